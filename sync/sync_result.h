#ifndef BRIMDAY_SYNC_SYNC_RESULT_H_
#define BRIMDAY_SYNC_SYNC_RESULT_H_

// What the last sync did, kept in the sync state folder as the file
// "last-result" for `sync status` and the event window. Nothing here speaks
// to a server: the window reads the result without any HTTP library.

#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include "eventfile/text_forms.h"

namespace brimday {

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
  std::vector<std::string> conflicts;
  // Resources on the server this program cannot hold as an event, left
  // untouched: each with its href and why ("…/abc.ics: every 2 weeks").
  std::vector<std::string> not_representable;
  // Events of the file the server cannot be given, left out of the sync
  // and kept as they are: each as a person finds it and why ("Rent,
  // 01/07/2026: marked as more than one kind").
  std::vector<std::string> not_sent;
  // Resources the server listed but did not give, or gave in a form that
  // could not be read: each with its href and why ("…/abc.ics: the server
  // did not give it"). Nothing was changed for them on either side, and the
  // next sync reads them again.
  std::vector<std::string> unread;
};

// The result of a sync as text, and read back (Error naming the file and
// the line for a text that is not a whole result).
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

// The file of the state folder that holds the result.
inline constexpr char kSyncResultFile[] = "last-result";

}  // namespace brimday

#endif  // BRIMDAY_SYNC_SYNC_RESULT_H_
