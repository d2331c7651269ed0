#!/usr/bin/env bash
# Builds Brimday and runs the whole test suite: the unit tests once under
# AddressSanitizer and UndefinedBehaviorSanitizer, the fuzz targets for a
# bounded time, then every test (window tests under Xvfb) on the normal build.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/ensure-packages.sh

jobs=2
fuzz_seconds="${BRIMDAY_FUZZ_SECONDS:-20}"

echo "== unit tests under the sanitizers"
cmake -S . -B build/asan -DCMAKE_BUILD_TYPE=Debug -DBRIMDAY_SANITIZE=ON -DBRIMDAY_WERROR=ON \
  -DBRIMDAY_BENCH=OFF >/dev/null
cmake --build build/asan -j"$jobs"
ctest --test-dir build/asan -L unit --output-on-failure -j"$jobs"

if [ -d fuzz ]; then
  echo "== fuzz targets, ${fuzz_seconds}s each"
  CC=clang CXX=clang++ cmake -S . -B build/fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBRIMDAY_FUZZ=ON \
    -DBRIMDAY_GUI=OFF -DBRIMDAY_TESTS=OFF -DBRIMDAY_BENCH=OFF >/dev/null
  cmake --build build/fuzz -j"$jobs"
  for f in build/fuzz/fuzz/fuzz_*; do
    [ -x "$f" ] || continue
    corpus="build/fuzz/corpus/$(basename "$f")"
    mkdir -p "$corpus"
    # The calendar readers, the WebDAV reader and the sync state's readers
    # start from the test fixtures.
    case "$(basename "$f")" in
      fuzz_ics) cp tests/calendar/fixtures/*.ics "$corpus"/ ;;
      fuzz_sidecar) cp tests/calendar/fixtures/sidecar/*.ics "$corpus"/ ;;
      fuzz_vcard) cp tests/calendar/fixtures/*.vcf "$corpus"/ ;;
      fuzz_text_encoding)
        cp tests/calendar/fixtures/*.vcf "$corpus"/
        printf 'KOI8-R\n\341\316\301' >"$corpus"/koi8-r
        printf 'SHIFT_JIS\n\210\244\210' >"$corpus"/shift-jis ;;
      fuzz_multistatus) cp tests/sync/fixtures/*.xml "$corpus"/ ;;
      fuzz_sync_state) cp tests/sync/fixtures/*.state tests/sync/fixtures/*.result "$corpus"/ ;;
    esac
    "$f" -max_total_time="$fuzz_seconds" -print_final_stats=0 "$corpus" 2>&1 | tail -n 2
  done
fi

echo "== the whole suite"
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBRIMDAY_WERROR=ON >/dev/null
cmake --build build/release -j"$jobs"
ctest --test-dir build/release --output-on-failure -j"$jobs"
