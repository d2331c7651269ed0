#include "sync/sync_plan.h"

#include <algorithm>
#include <unordered_map>

#include "calendar/text_encoding.h"
#include "calendar/vevent.h"
#include "engine/record_flags.h"
#include "sync/shown_text.h"

namespace brimday {

namespace {

// A key that equal fields, and only they, share.
std::string KeyOf(const SyncFields& f) {
  std::string key = WriteIsoDate(f.due_date);
  key += ' ';
  key += std::to_string(f.warn_days);
  key += ' ';
  key += static_cast<char>('0' + static_cast<int>(f.kind));
  key += f.acknowledged ? 'y' : 'n';
  key += ' ';
  key += f.message;
  return key;
}

// The kind and the due date alone.
std::string DayKey(const SyncFields& f) {
  return WriteIsoDate(f.due_date) + static_cast<char>('0' + static_cast<int>(f.kind));
}

// The UID the event's fields give: it stays while the check moves the
// event on.
std::string UidOf(const SyncFields& f) { return EventUid(f.kind, f.due_date, f.message); }

std::string ShownSummary(const std::string& summary) {
  return ShownText(summary, kShownNameChars);
}

// What a state's event, whose resource is r, reads as now; nullopt with
// *reason when the file cannot hold it.
std::optional<SyncFields> ReadAgainst(const Fetched& r, const SyncFields& agreed,
                                      DateValue today, const DateSettings& settings,
                                      std::string* reason, bool* as_agreed) {
  *as_agreed = false;
  const std::optional<SyncFields> now =
      EventOfResource(r.data, ReadingDay(r.text, agreed.due_date, today), settings, reason);
  if (!now) return now;
  std::string unused;
  const std::optional<SyncFields> form = ServerForm(agreed, today, settings, &unused);
  if (form && *form == *now) {
    *as_agreed = true;
    return now;
  }
  // A series the check moved on past today whose next occurrence after
  // today is the agreed date: the earlier one is today's, which the check
  // is done with.
  if (form && agreed.kind != EventKind::kOnce && agreed.due_date > today) {
    const std::optional<SyncFields> next = EventOfResource(r.data, today + 1, settings, &unused);
    if (next && *next == *form) *as_agreed = true;
  }
  return now;
}

}  // namespace

Action Decide(ServerDid server, FileDid file) {
  using A = Action;
  // Rows: what the server did; columns: what the file did, in the order
  // kNothing, kMovedOn, kChanged, kRemoved, kFinished.
  static const Action kTable[6][5] = {
      /* kNothing */ {A::kKeep, A::kSendChange, A::kSendChange, A::kRemoveThere, A::kForget},
      /* kChanged */
      {A::kTakeChange, A::kTakeMovedChange, A::kBothKept, A::kBringBack, A::kForget},
      /* kCannotHold */ {A::kKeepApart, A::kKeepApart, A::kBothKept, A::kForget, A::kForget},
      /* kStillCannotHold */
      {A::kKeepApart, A::kKeepApart, A::kKeepApart, A::kForget, A::kForget},
      /* kRemoved */ {A::kRemoveHere, A::kRemoveHere, A::kSendAsNew, A::kForget, A::kForget},
      /* kUnread */ {A::kWait, A::kWait, A::kWait, A::kWait, A::kWait},
  };
  return kTable[static_cast<int>(server)][static_cast<int>(file)];
}

SyncNote Note(const std::string& message, std::optional<DateValue> due, std::string why) {
  return {Utf8FromLegacy(message), due, std::move(why)};
}

SyncNote NamedResource(const std::string& href, const std::string& summary,
                       const std::string& reason) {
  std::string name = ShownText(href, kShownNameChars);
  if (!summary.empty()) name += " (" + ShownText(summary, kShownNameChars) + ")";
  return {std::move(name), std::nullopt, ShownText(reason, kShownNameChars)};
}

std::string NewUid(const SyncFields& fields) { return UidOf(fields); }

std::vector<Local> LocalsOf(std::vector<Event> events) {
  std::vector<Local> locals;
  locals.reserve(events.size());
  for (Event& event : events) {
    Local local;
    const std::optional<EventKind> kind = OneKind(event.flags);
    if (event.problem) {
      local.why_not = event.problem->message;
    } else if (!kind) {
      local.why_not = "marked as more than one kind, or as none";
    } else if (DecodeDate(event.due_date).year > kLastIcalYear) {
      local.why_not = "due after the year " + std::to_string(kLastIcalYear);
    } else {
      SyncFields f;
      f.due_date = event.due_date;
      f.warn_days = event.warn_days;
      f.kind = *kind;
      f.acknowledged = event.flags.acknowledged;
      f.message = event.message;
      local.fields = std::move(f);
    }
    local.event = std::move(event);
    locals.push_back(std::move(local));
  }
  return locals;
}

std::vector<PairedEvent> KnownEvents(const SyncState& state) {
  std::vector<PairedEvent> known = state.events;
  for (const SkippedResource& s : state.skipped) {
    if (s.kept) known.push_back({s.href, s.etag, s.uid, *s.kept});
  }
  return known;
}

std::vector<ServerSide> ServerSides(const SyncState& state, const RemoteChanges& remote,
                                    DateValue today, const DateSettings& settings) {
  const std::vector<PairedEvent> known = KnownEvents(state);
  // The skipped resources whose file's event is kept apart, in known's order.
  std::vector<const SkippedResource*> apart;
  for (const SkippedResource& s : state.skipped) {
    if (s.kept) apart.push_back(&s);
  }
  std::vector<ServerSide> sides(known.size());
  for (size_t i = 0; i < known.size(); ++i) {
    const PairedEvent& e = known[i];
    const SkippedResource* kept_apart =
        i >= state.events.size() ? apart[i - state.events.size()] : nullptr;
    ServerSide& side = sides[i];
    side.etag = e.etag;
    side.uid = e.uid;
    if (remote.gone.count(e.href) != 0) {
      side.did = ServerDid::kRemoved;
      continue;
    }
    if (remote.unread.count(e.href) != 0) {
      side.did = ServerDid::kUnread;
      continue;
    }
    const auto it = remote.changed.find(e.href);
    if (it == remote.changed.end()) {
      if (kept_apart != nullptr) {
        side.did = ServerDid::kStillCannotHold;
        side.summary = kept_apart->summary;
        side.reason = kept_apart->reason;
      }
      continue;
    }
    const Fetched& r = it->second;
    side.etag = r.etag;
    side.uid = r.text.uid.empty() ? e.uid : r.text.uid;
    // Kept only to name it by: no more than is shown.
    side.summary = ShownSummary(r.text.summary);
    std::string reason = r.text.problem;
    bool as_agreed = false;
    std::optional<SyncFields> now;
    if (reason.empty()) now = ReadAgainst(r, e.fields, today, settings, &reason, &as_agreed);
    if (!now) {
      // Changed again into what the file still cannot hold: the file's
      // event stays apart as it was.
      side.did = kept_apart != nullptr ? ServerDid::kStillCannotHold : ServerDid::kCannotHold;
      side.reason = reason;
      continue;
    }
    if (as_agreed) continue;  // only its ETag changed
    side.did = ServerDid::kChanged;
    side.fields = *now;
  }
  return sides;
}

std::vector<int> MatchEvents(const std::vector<PairedEvent>& known,
                             const std::vector<ServerSide>& server, std::vector<Local>& locals) {
  const size_t n = known.size();
  std::vector<int> match(n, -1);
  std::unordered_map<std::string, std::vector<int>> by_fields, by_uid, by_message, by_day;
  for (int i = static_cast<int>(locals.size()) - 1; i >= 0; --i) {
    const Local& l = locals[static_cast<size_t>(i)];
    if (!l.fields) continue;
    by_fields[KeyOf(*l.fields)].push_back(i);
    by_uid[UidOf(*l.fields)].push_back(i);
    by_message[l.fields->message].push_back(i);
    by_day[DayKey(*l.fields)].push_back(i);
  }
  const auto take = [&locals](std::unordered_map<std::string, std::vector<int>>& index,
                              const std::string& key) {
    const auto it = index.find(key);
    if (it == index.end()) return -1;
    std::vector<int>& list = it->second;
    while (!list.empty()) {
      const int i = list.back();
      list.pop_back();
      if (!locals[static_cast<size_t>(i)].taken) {
        locals[static_cast<size_t>(i)].taken = true;
        return i;
      }
    }
    return -1;
  };
  // First an event of the file that already is what the server changed it
  // to (a sync killed after its save), then the same fields, the same UID,
  // the same message, the same kind and day (a one-off event whose message
  // changed keeps its day). An event changed beyond all of these is taken
  // for one removed and one added.
  for (size_t i = 0; i < n; ++i) {
    if (server[i].did == ServerDid::kChanged) match[i] = take(by_fields, KeyOf(server[i].fields));
  }
  for (size_t i = 0; i < n; ++i) {
    if (match[i] < 0) match[i] = take(by_fields, KeyOf(known[i].fields));
  }
  for (size_t i = 0; i < n; ++i) {
    if (match[i] < 0) match[i] = take(by_uid, UidOf(known[i].fields));
  }
  for (size_t i = 0; i < n; ++i) {
    if (match[i] < 0) match[i] = take(by_message, known[i].fields.message);
  }
  for (size_t i = 0; i < n; ++i) {
    if (match[i] < 0) match[i] = take(by_day, DayKey(known[i].fields));
  }
  return match;
}

FileDid FileDidTo(const SyncFields& agreed, const SyncFields* local, DateValue today) {
  if (local == nullptr) {
    return agreed.kind == EventKind::kOnce && agreed.due_date <= today ? FileDid::kFinished
                                                                        : FileDid::kRemoved;
  }
  if (*local == agreed) return FileDid::kNothing;
  if (agreed.kind != EventKind::kOnce && local->kind == agreed.kind &&
      local->due_date > agreed.due_date && local->warn_days == agreed.warn_days &&
      local->message == agreed.message) {
    return FileDid::kMovedOn;
  }
  return FileDid::kChanged;
}

Plan MakePlan(const SyncState& state, const RemoteChanges& remote,
              const std::vector<ServerSide>& server, std::vector<Local>& locals, DateValue today,
              const DateSettings& settings) {
  Plan plan;
  const std::vector<PairedEvent> known = KnownEvents(state);
  const size_t n = known.size();
  const std::vector<int> match = MatchEvents(known, server, locals);
  const auto form = [&](const SyncFields& f, std::string* reason) {
    return ServerForm(f, today, settings, reason);
  };

  // An event the file still holds in a form the server cannot be given (a
  // bad date typed into the file, two kinds): left alone on both sides
  // until it is mended.
  std::vector<bool> held(n, false);
  for (size_t i = 0; i < n; ++i) {
    if (match[i] >= 0) continue;
    for (Local& l : locals) {
      if (!l.fields && !l.taken && l.event.message == known[i].fields.message) {
        l.taken = true;
        held[i] = true;
        plan.not_sent.push_back(
            Note(l.event.message, std::nullopt, l.why_not + "; not synced until mended"));
        break;
      }
    }
  }

  // The file's events that go to the server as new resources.
  std::vector<const SyncFields*> pool;
  for (size_t i = 0; i < n; ++i) {
    const PairedEvent& e = known[i];
    const ServerSide& side = server[i];
    const PairedEvent now{e.href, side.etag, side.uid, side.fields};
    const SkippedResource left{e.href, side.etag, side.uid, side.summary, side.reason, {}};
    if (held[i]) {
      // The file's version is kept as it is; the server's, when it changed,
      // arrives beside it.
      switch (side.did) {
        case ServerDid::kNothing:
          plan.events.push_back({e.href, side.etag, e.uid, e.fields});
          break;
        case ServerDid::kChanged:
          plan.adds.push_back(side.fields);
          plan.events.push_back(now);
          ++plan.added_here;
          break;
        case ServerDid::kCannotHold:
        case ServerDid::kStillCannotHold:
          plan.skipped.push_back(left);
          break;
        case ServerDid::kRemoved:
          break;
        case ServerDid::kUnread:
          plan.events.push_back(e);
          break;
      }
      continue;
    }
    const Local* matched = match[i] >= 0 ? &locals[static_cast<size_t>(match[i])] : nullptr;
    const SyncFields* local = matched != nullptr ? &*matched->fields : nullptr;
    const int number = matched != nullptr ? matched->event.number : 0;
    const FileDid file = FileDidTo(e.fields, local, today);
    Action action = Decide(side.did, file);
    // What the table's cells leave to the details.
    if (action == Action::kBothKept && side.did == ServerDid::kChanged) {
      std::string unused;
      const std::optional<SyncFields> local_form = form(*local, &unused);
      if (*local == side.fields || (local_form && *local_form == side.fields)) {
        action = Action::kPaired;
      }
    }
    if (action == Action::kForget && file == FileDid::kFinished &&
        side.did == ServerDid::kChanged && side.fields.due_date >= today &&
        side.fields.due_date != e.fields.due_date) {
      action = Action::kBringBack;  // moved on to a day still to come
    }
    switch (action) {
      case Action::kKeep:
        plan.events.push_back({e.href, side.etag, e.uid, e.fields});
        break;
      case Action::kSendChange: {
        std::string reason;
        PairedEvent agreed = e;
        agreed.etag = side.etag;
        if (form(*local, &reason)) {
          const auto read = remote.changed.find(e.href);
          plan.changes.push_back(
              {agreed, *local, read != remote.changed.end() ? read->second.data : std::string()});
        } else {
          // Kept as agreed until the file's event can be sent.
          plan.events.push_back(agreed);
          plan.not_sent.push_back(Note(local->message, local->due_date, reason));
        }
        break;
      }
      case Action::kRemoveThere: {
        PairedEvent agreed = e;
        agreed.etag = side.etag;
        plan.removals.push_back(agreed);
        break;
      }
      case Action::kForget:
        // The resource stays as it is on the server: history there. Known as
        // left alone, it is not read again until it changes.
        if (side.did == ServerDid::kNothing || side.did == ServerDid::kChanged) {
          plan.skipped.push_back({e.href, side.etag, side.uid,
                                  side.summary.empty() ? ShownSummary(Utf8FromLegacy(e.fields.message))
                                                       : side.summary,
                                  kInThePast,
                                  {}});
        } else if (side.did != ServerDid::kRemoved) {
          plan.skipped.push_back(left);
        }
        break;
      case Action::kTakeMovedChange: {
        // The server's change, on the date the check moved the event to
        // where its series still comes round on it.
        SyncFields taken = side.fields;
        const auto read = remote.changed.find(e.href);
        std::string unused;
        if (read != remote.changed.end()) {
          // Read from the day after today on for an event moved past today,
          // so that no occurrence still to come is skipped.
          const DateValue from = local->due_date > today ? today + 1 : local->due_date;
          const std::optional<SyncFields> on_date =
              EventOfResource(read->second.data, from, settings, &unused);
          if (on_date && on_date->due_date == local->due_date) taken = *on_date;
        }
        if (taken != *local) {
          plan.edits[number] = taken;
          ++plan.changed_here;
        }
        plan.events.push_back({e.href, side.etag, side.uid, taken});
        break;
      }
      case Action::kTakeChange:
        plan.edits[number] = side.fields;
        plan.events.push_back(now);
        ++plan.changed_here;
        break;
      case Action::kBringBack:
        // Removed here, changed there: the change stays.
        if (local != nullptr) {
          plan.edits[number] = side.fields;
          ++plan.changed_here;
        } else {
          plan.adds.push_back(side.fields);
          ++plan.added_here;
        }
        plan.events.push_back(now);
        break;
      case Action::kPaired:
        plan.events.push_back({e.href, side.etag, side.uid, *local});
        break;
      case Action::kBothKept:
        if (side.did == ServerDid::kChanged) {
          plan.adds.push_back(side.fields);
          plan.events.push_back(now);
          ++plan.added_here;
          plan.conflicts.push_back(Note(local->message, local->due_date,
                                        "changed on both sides; both versions kept"));
        } else {
          plan.skipped.push_back(left);
          plan.conflicts.push_back(Note(local->message, local->due_date,
                                        "changed on the server into what Brimday cannot hold (" +
                                            side.reason + "); both versions kept"));
        }
        pool.push_back(local);
        break;
      case Action::kKeepApart: {
        // Only the server changed it, into what the file cannot hold: the
        // file's event stays as it is, apart, and nothing goes back.
        SkippedResource apart = left;
        apart.kept = *local;
        plan.skipped.push_back(apart);
        plan.not_representable.push_back(
            Note(local->message, local->due_date,
                 "changed on the server to " + ShownText(side.reason, kShownNameChars) +
                     ", which the file cannot hold; kept here as it was, and not synced"));
        break;
      }
      case Action::kRemoveHere:
        plan.edits[number] = std::nullopt;
        ++plan.removed_here;
        break;
      case Action::kSendAsNew:
        // Changed here, removed there: the change stays.
        pool.push_back(local);
        break;
      case Action::kWait:
        // Left as both sides last agreed until the server gives it: the
        // file's change, or removal, waits for the next sync.
        if (i < state.events.size()) {
          plan.events.push_back(e);
        } else {
          SkippedResource apart = left;
          apart.etag = e.etag;
          apart.kept = e.fields;
          plan.skipped.push_back(apart);
        }
        break;
    }
  }
  for (Local& l : locals) {
    if (l.taken) continue;
    if (l.fields) {
      pool.push_back(&*l.fields);
    } else {
      const Event& ev = l.event;
      plan.not_sent.push_back(
          Note(ev.message, ev.problem ? std::nullopt : std::optional<DateValue>(ev.due_date),
               l.why_not));
    }
  }

  // The file's new events as the server would hold them, by their fields:
  // a new resource with the same fields is the same event (added on both
  // sides, or by a sync killed before it saved its state).
  std::unordered_map<std::string, std::vector<size_t>> pool_by_form;
  std::vector<bool> paired(pool.size(), false);
  for (size_t k = pool.size(); k-- > 0;) {
    std::string reason;
    const std::optional<SyncFields> f = form(*pool[k], &reason);
    if (!f) {
      paired[k] = true;  // never sent
      plan.not_sent.push_back(Note(pool[k]->message, pool[k]->due_date, reason));
      continue;
    }
    pool_by_form[KeyOf(*f)].push_back(k);
    if (*f != *pool[k]) pool_by_form[KeyOf(*pool[k])].push_back(k);
  }

  // The server's resources the state does not know, and those it skipped
  // that have changed.
  std::set<std::string> in_state;
  for (const PairedEvent& e : known) in_state.insert(e.href);
  for (const SkippedResource& s : state.skipped) {
    if (s.kept) continue;  // decided above
    if (remote.gone.count(s.href) != 0) continue;
    if (remote.changed.count(s.href) != 0) continue;  // read again below
    plan.skipped.push_back(s);
  }
  for (const auto& [href, r] : remote.changed) {
    if (in_state.count(href) != 0) continue;
    std::string reason = r.text.problem;
    std::optional<SyncFields> fields;
    // Whoever wrote it, a resource is read as an import reads it, from
    // today on: a series at its next occurrence.
    if (reason.empty()) fields = EventOfResource(r.data, today, settings, &reason);
    if (!fields) {
      plan.skipped.push_back({href, r.etag, r.text.uid, ShownSummary(r.text.summary), reason, {}});
      continue;
    }
    bool done = false;
    const auto it = pool_by_form.find(KeyOf(*fields));
    if (it != pool_by_form.end()) {
      for (const size_t k : it->second) {
        if (paired[k]) continue;
        paired[k] = true;
        plan.events.push_back({href, r.etag, r.text.uid, *pool[k]});
        done = true;
        break;
      }
    }
    if (done) continue;
    plan.adds.push_back(*fields);
    plan.events.push_back({href, r.etag, r.text.uid, *fields});
    ++plan.added_here;
  }
  for (size_t k = 0; k < pool.size(); ++k) {
    if (!paired[k]) plan.news.push_back(*pool[k]);
  }
  // What is history on the server needs no word.
  for (const SkippedResource& s : plan.skipped) {
    if (s.kept || s.reason == kInThePast) continue;
    plan.not_representable.push_back(NamedResource(s.href, s.summary, s.reason));
  }
  return plan;
}

}  // namespace brimday
