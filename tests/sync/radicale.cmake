# The CalDAV server fixtures (caldav_server.h: Radicale's and Xandikos') as
# the library radicale_server, for the sync tests and the sync benchmark
# alike (the benchmark's build may have no tests). Radicale is Debian's
# python3-radicale, which the system's own Python imports; a Python of
# another installation first in PATH does not. Xandikos is Debian's
# xandikos, whose program names its own Python.
if(TARGET radicale_server)
  return()
endif()

set(BRIMDAY_RADICALE_PYTHON "" CACHE FILEPATH
    "The Python interpreter that imports Radicale (Debian's python3-radicale)")
if(NOT BRIMDAY_RADICALE_PYTHON)
  find_program(brimday_path_python3 python3)
  foreach(candidate /usr/bin/python3 ${brimday_path_python3})
    execute_process(COMMAND ${candidate} -c "import radicale" RESULT_VARIABLE imported
                    OUTPUT_QUIET ERROR_QUIET)
    if(imported EQUAL 0)
      set(BRIMDAY_RADICALE_PYTHON ${candidate} CACHE FILEPATH
          "The Python interpreter that imports Radicale (Debian's python3-radicale)" FORCE)
      break()
    endif()
  endforeach()
  if(NOT BRIMDAY_RADICALE_PYTHON)
    message(FATAL_ERROR "No Python here imports radicale: install python3-radicale "
                        "(scripts/packages.txt)")
  endif()
endif()

find_program(BRIMDAY_XANDIKOS xandikos PATHS /usr/bin NO_DEFAULT_PATH)
if(NOT BRIMDAY_XANDIKOS)
  message(FATAL_ERROR "No xandikos program here: install xandikos (scripts/packages.txt)")
endif()

add_library(radicale_server STATIC
  ${PROJECT_SOURCE_DIR}/tests/sync/caldav_server.cc
  ${PROJECT_SOURCE_DIR}/tests/sync/radicale_server.cc
  ${PROJECT_SOURCE_DIR}/tests/sync/xandikos_server.cc
  ${PROJECT_SOURCE_DIR}/tests/common/child_process.cc
)
target_include_directories(radicale_server PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(radicale_server PUBLIC PkgConfig::LIBCURL)
target_compile_definitions(radicale_server PRIVATE
  BRIMDAY_RADICALE_PYTHON="${BRIMDAY_RADICALE_PYTHON}"
  BRIMDAY_XANDIKOS="${BRIMDAY_XANDIKOS}"
  BRIMDAY_KEEPALIVE_FRONT="${PROJECT_SOURCE_DIR}/tests/sync/keepalive_front.py")
