/*
 * Turns a sync's outcome into text and back: a record of keyword lines for the state folder, and
 * one-line sentences for a person. SaveSyncResult stores what WriteSyncResult builds;
 * LastSyncResult loads that file and hands its text to ReadSyncResult. Notes pass through
 * NoteWords on the way out and ReadNote on the way in, so those two, like the writer's and the
 * reader's keys, must change together. LastSyncLine joins SyncTimeText and WhatSyncDid into the
 * sentence and works on the result it is given, without touching the state folder.
 */
#include "sync/sync_result.h"

#include <cstdint>
#include <ctime>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

#include "eventfile/error.h"
#include "eventfile/text_forms.h"
#include "sync/shown_text.h"
#include "sync/state_text.h"

namespace brimday {

using internal::AddLine;
using internal::JoinPath;
using internal::TextReader;
using internal::YesNoWord;

namespace {

constexpr char kResultHead[] = "brimday-sync-result";
// 1: each note one worded text; 2: a note's name, date and why apart.
constexpr int kResultVersion = 2;

std::string Count(int n, const char* what) { return std::to_string(n) + " " + what; }

// "2 added and 1 changed" from the counts that are not 0; empty when all are.
std::string Counts(int added, int changed, int removed) {
  // The non-zero parts are gathered first because a separator depends on how many there are: 3, 1
  // and 2 give "3 added, 1 changed and 2 removed", while 3, 0 and 2 give "3 added and 2 removed".
  std::vector<std::string> parts;
  if (added != 0) parts.push_back(Count(added, "added"));
  if (changed != 0) parts.push_back(Count(changed, "changed"));
  if (removed != 0) parts.push_back(Count(removed, "removed"));
  std::string text;
  for (size_t i = 0; i < parts.size(); ++i) {
    text += (i == 0 ? "" : i + 1 == parts.size() ? " and " : ", ") + parts[i];
  }
  return text;
}

}  // namespace

// Compares the parts, not the shown text: a Worded note differs from a note in parts even when
// NoteText gives the same sentence for both.
bool operator==(const SyncNote& a, const SyncNote& b) {
  return a.name == b.name && a.due == b.due && a.why == b.why;
}

// A note with only a name comes out as that name unchanged, so a Worded note keeps the date form
// it was stored with.
std::string NoteText(const SyncNote& note, const DateSettings& settings) {
  std::string text = note.name;
  if (note.due) text += ", " + ShortDateForm(*note.due, settings);
  if (!note.why.empty()) text += ": " + note.why;
  return text;
}

std::vector<std::string> NoteWords(const SyncNote& note) {
  // A note with nothing but its name is written as an older program wrote
  // every note, which reads the same.
  if (!note.due && note.why.empty()) return {EscapeField(note.name)};
  // The "-" holds the date's place, so a note with a why but no date still has three words and
  // ReadNote can go by the count alone.
  return {EscapeField(note.name), note.due ? WriteIsoDate(*note.due) : "-", EscapeField(note.why)};
}

namespace internal {

// Here words starts with the keyword, which NoteWords leaves out: its one or three words arrive as
// two or four. Another count gives false with note untouched, and the caller decides what that
// means.
bool ReadNote(TextReader& reader, const std::vector<std::string_view>& words, SyncNote& note) {
  if (words.size() == 2) {
    note = SyncNote::Worded(reader.Field(words[1]));
    return true;
  }
  if (words.size() != 4) return false;
  note.name = reader.Field(words[1]);
  note.due.reset();
  if (words[2] != "-") {
    try {
      note.due = ReadIsoDate(words[2]);
    } catch (const Error&) {
      note.due.reset();  // a day that does not exist: the text is damaged
    }
    // Reached with no date both when ReadIsoDate threw and when it gave none, so either way a word
    // other than "-" that is no date is refused.
    if (!note.due) reader.Fail();
  }
  note.why = reader.Field(words[3]);
  return true;
}

}  // namespace internal

std::string WhatSyncDid(const SyncResult& r) {
  const std::string here = Counts(r.added_here, r.changed_here, r.removed_here);
  const std::string there = Counts(r.added_there, r.changed_there, r.removed_there);
  if (here.empty() && there.empty()) return "nothing changed";
  std::string text;
  if (!here.empty()) text = here + " here";
  // The "; " is written only when the file's part stands before it.
  if (!there.empty()) text += (text.empty() ? "" : "; ") + there + " on the server";
  return text;
}

std::string SyncTimeText(std::time_t when) {
  return SyncTimeText(when, DateSettings::FromLocale());
}

std::string SyncTimeText(std::time_t when, const DateSettings& settings) {
  std::tm local{};
  char time_of_day[16];
  // If the time cannot be split into local date and time, the bare number is shown instead, so the
  // caller still gets a text.
  if (::localtime_r(&when, &local) == nullptr ||
      std::strftime(time_of_day, sizeof time_of_day, "%H:%M", &local) == 0) {
    return std::to_string(when);
  }
  // tm counts years from 1900 and months from 0: 126 and 11 mean December 2026.
  const DateValue day = EncodeDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
  return ShortDateForm(day, settings) + " " + time_of_day;
}

std::string LastSyncLine(const SyncResult& r) {
  return LastSyncLine(r, DateSettings::FromLocale());
}

std::string LastSyncLine(const SyncResult& r, const DateSettings& settings) {
  const std::string when = SyncTimeText(r.finished, settings);
  const std::string requests =
      " (" + Count(r.requests, r.requests == 1 ? "request" : "requests") + ")";
  if (r.ok) return "last sync: " + when + ", " + WhatSyncDid(r) + requests;
  // The error goes on the line's sentence after a colon: its first word
  // loses its capital, unless the word is written all in capitals (HTTP).
  std::string why = ShownText(r.error, kShownSentenceChars);
  // "Cannot connect" becomes "cannot connect", while "HTTP 500" stays because its second letter is
  // a capital too. The size check comes first since why[1] is read.
  if (why.size() >= 2 && why[0] >= 'A' && why[0] <= 'Z' && !(why[1] >= 'A' && why[1] <= 'Z')) {
    why[0] = static_cast<char>(why[0] - 'A' + 'a');
  }
  return "last sync failed (" + when + "): " + why + requests;
}

std::string WriteSyncResult(const SyncResult& r) {
  std::string out;
  AddLine(out, {kResultHead, std::to_string(kResultVersion)});
  AddLine(out, {"finished", std::to_string(static_cast<int64_t>(r.finished))});
  AddLine(out, {"ok", YesNoWord(r.ok)});
  AddLine(out, {"error", EscapeField(r.error)});
  AddLine(out, {"here", std::to_string(r.added_here), std::to_string(r.changed_here),
                std::to_string(r.removed_here)});
  AddLine(out, {"there", std::to_string(r.added_there), std::to_string(r.changed_there),
                std::to_string(r.removed_there)});
  AddLine(out, {"requests", std::to_string(r.requests)});
  // Each note gets its own line with the key repeated, so list order is kept and an empty list
  // writes nothing.
  const auto notes = [&out](const char* key, const std::vector<SyncNote>& list) {
    for (const SyncNote& note : list) {
      std::vector<std::string> words{key};
      for (std::string& word : NoteWords(note)) words.push_back(std::move(word));
      AddLine(out, words);
    }
  };
  notes("conflict", r.conflicts);
  notes("not-representable", r.not_representable);
  notes("not-sent", r.not_sent);
  for (const std::string& n : r.unread) AddLine(out, {"unread", EscapeField(n)});
  // Marks the record as whole: the reader notes whether it met this line.
  AddLine(out, {"end"});
  return out;
}

SyncResult ReadSyncResult(std::string_view text, const std::string& path) {
  TextReader reader(text, path, "record of the last sync");
  const int version = reader.Head(kResultHead, 1, kResultVersion);
  SyncResult r;
  std::vector<std::string_view> w;
  bool ended = false;
  // Counts are kept as int, so this bound makes the casts below lossless.
  constexpr int64_t kMaxCount = std::numeric_limits<int>::max();
  while (!ended && reader.Next(w)) {
    const std::string_view key = w[0];
    if (key == "finished" && w.size() == 2) {
      r.finished = static_cast<std::time_t>(
          reader.IntegerOrFail(w[1], 0, std::numeric_limits<int64_t>::max()));
    } else if (key == "ok" && w.size() == 2) {
      r.ok = reader.YesNo(w[1]);
    } else if (key == "error" && w.size() == 2) {
      r.error = reader.Field(w[1]);
    } else if ((key == "here" || key == "there") && w.size() == 4) {
      const bool here = key == "here";
      (here ? r.added_here : r.added_there) =
          static_cast<int>(reader.IntegerOrFail(w[1], 0, kMaxCount));
      (here ? r.changed_here : r.changed_there) =
          static_cast<int>(reader.IntegerOrFail(w[2], 0, kMaxCount));
      (here ? r.removed_here : r.removed_there) =
          static_cast<int>(reader.IntegerOrFail(w[3], 0, kMaxCount));
    } else if (key == "requests" && w.size() == 2) {
      r.requests = static_cast<int>(reader.IntegerOrFail(w[1], 0, kMaxCount));
    } else if (key == "conflict" || key == "not-representable" || key == "not-sent") {
      // A version 1 record may hold only the two-word form; version 2 may hold both, as NoteWords
      // still writes the short one for a bare name.
      SyncNote note;
      // An older program's result has each note whole, in one word.
      if ((version < 2 && w.size() != 2) || !internal::ReadNote(reader, w, note)) reader.Fail();
      (key == "conflict" ? r.conflicts : key == "not-sent" ? r.not_sent : r.not_representable)
          .push_back(std::move(note));
    } else if (key == "unread" && w.size() == 2) {
      r.unread.push_back(reader.Field(w[1]));
    } else if (key == "end" && w.size() == 1) {
      ended = true;
    } else {
      // An unknown key and a known key with the wrong number of words both end here, so a new kind
      // of line needs its branch above before it is written.
      reader.Fail();
    }
  }
  reader.End(ended);
  return r;
}

SyncResult LastSyncResult(const std::string& state_dir) {
  const std::string path = JoinPath(state_dir, kSyncResultFile);
  std::string text;
  // With no text to read, the default result is returned, whose finished of 0 says that no sync is
  // recorded.
  if (!internal::ReadWholeFile(path, text)) return SyncResult();
  return ReadSyncResult(text, path);
}

void SaveSyncResult(const std::string& state_dir, const SyncResult& result) {
  internal::SaveFile(state_dir, JoinPath(state_dir, kSyncResultFile), WriteSyncResult(result));
}

}  // namespace brimday
