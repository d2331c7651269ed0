#ifndef BRIMDAY_SYNC_SYNC_RESULT_H_
#define BRIMDAY_SYNC_SYNC_RESULT_H_

// What the last sync did, kept in the sync state folder as the file
// "last-result" for `sync status` and the event window. Nothing here speaks
// to a server: the window reads the result without any HTTP library.

#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "eventfile/text_forms.h"

namespace brimday {

// An event (or a server's resource) a sync names to a person, kept as its
// parts: its date is written only when it is shown, in the form of the
// program that shows it, whoever ran the sync.
struct SyncNote {
  std::string name;              // the event's message, or the resource's name
  std::optional<DateValue> due;  // the event's date, when it has one
  std::string why;               // what the sync found of it
  // A note as an older program stored it: its whole text, with the date as
  // it was written then.
  static SyncNote Worded(std::string text) { return {std::move(text), std::nullopt, {}}; }
};
bool operator==(const SyncNote& a, const SyncNote& b);
inline bool operator!=(const SyncNote& a, const SyncNote& b) { return !(a == b); }

// note as a person reads it, its date in settings' form: "Dentist,
// 20/12/2026: changed on both sides; both versions kept".
std::string NoteText(const SyncNote& note, const DateSettings& settings);

// What one sync did, and what it found it must tell a person.
struct SyncResult {
  std::time_t finished = 0;  // when it ended (0: never ran)
  bool ok = false;           // false: it stopped with error
  std::string error;         // the sentence a person reads, when !ok
  int added_here = 0, changed_here = 0, removed_here = 0;     // in the file
  int added_there = 0, changed_there = 0, removed_there = 0;  // on the server
  int requests = 0;          // requests made to the server
  // Both sides changed the same event: each names it as a person finds it
  // ("Dentist, 20/12/2026: changed on both sides; both versions kept").
  std::vector<SyncNote> conflicts;
  // Resources on the server this program cannot hold as an event, left
  // untouched: each with its href and why ("…/abc.ics: every 2 weeks").
  std::vector<SyncNote> not_representable;
  // Events of the file the server cannot be given, left out of the sync
  // and kept as they are: each as a person finds it and why ("Rent,
  // 01/07/2026: marked as more than one kind").
  std::vector<SyncNote> not_sent;
  // Resources the server listed but did not give, or gave in a form that
  // could not be read: each with its href and why ("…/abc.ics: the server
  // did not give it"). Nothing was changed for them on either side, and the
  // next sync reads them again.
  std::vector<std::string> unread;
};

// The result of a sync as text, and read back (Error naming the file and
// the line for a text that is not a whole result). A result an older
// program wrote, its notes whole texts, reads as Worded notes.
std::string WriteSyncResult(const SyncResult& result);
SyncResult ReadSyncResult(std::string_view text, const std::string& path);

// The result the last sync recorded in state_dir (finished == 0: none).
// Throws Error when it is there but cannot be read.
SyncResult LastSyncResult(const std::string& state_dir);

// Records result as the last sync's in state_dir, atomically.
void SaveSyncResult(const std::string& state_dir, const SyncResult& result);

// What a sync did, in one line: "3 added here; 1 changed on the server";
// "nothing changed" when it changed nothing.
std::string WhatSyncDid(const SyncResult& result);
// when as every date shown to a person is (the locale's short form, or
// settings' where given: the event window's), with its time of day.
std::string SyncTimeText(std::time_t when);
std::string SyncTimeText(std::time_t when, const DateSettings& settings);
// The last sync as `sync status` and the event window tell it: "last sync:
// <when>, <what it did> (<n> requests)", or for a failure "last sync failed
// (<when>): <why> (<n> requests)", its error's first word without its
// capital; when as SyncTimeText writes it. What a server wrote in the error
// can neither end the line nor start another.
std::string LastSyncLine(const SyncResult& result);
std::string LastSyncLine(const SyncResult& result, const DateSettings& settings);

// A note as the sync's files hold it: the words after its keyword, and
// read back from them (internal to the sync's files; false: no note).
std::vector<std::string> NoteWords(const SyncNote& note);
namespace internal {
class TextReader;
bool ReadNote(TextReader& reader, const std::vector<std::string_view>& words, SyncNote& note);
}  // namespace internal

// The file of the state folder that holds the result.
inline constexpr char kSyncResultFile[] = "last-result";

}  // namespace brimday

#endif  // BRIMDAY_SYNC_SYNC_RESULT_H_
