#include "tests/sync/sync_world.h"

#include "calendar/vevent.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>
#include <sstream>

#include "eventfile/error.h"
#include "eventfile/event_file.h"

namespace brimday {
namespace test {

namespace {

// The message of a described event ("2026-03-20 7 once no Dentist").
std::string MessageOf(const std::string& described) {
  size_t at = 0;
  for (int i = 0; i < 4; ++i) at = described.find(' ', at) + 1;
  return described.substr(at);
}

// The messages of the events one side holds and the other does not.
std::set<std::string> Unshared(const std::vector<std::string>& a,
                               const std::vector<std::string>& b) {
  std::multiset<std::string> in_a, in_b;
  for (const std::string& line : a) in_a.insert(MessageOf(line));
  for (const std::string& line : b) in_b.insert(MessageOf(line));
  std::set<std::string> out;
  for (const std::string& m : in_a) {
    if (in_b.count(m) != in_a.count(m)) out.insert(m);
  }
  for (const std::string& m : in_b) {
    if (in_b.count(m) != in_a.count(m)) out.insert(m);
  }
  return out;
}

}  // namespace

World::World(unsigned seed, Server server)
    : rng_(seed),
      server_(std::move(server)),
      a_(dir_.File("a"), nullptr, &day_),
      b_(dir_.File("b"), nullptr, &day_) {}

void World::Note(const std::string& line) { record_ += std::to_string(step_) + " " + line + "\n"; }

std::string World::Told(const std::set<std::string>& words) const {
  // A message as a whole word: "e4" is neither "e45" nor part of an ETag.
  const auto names = [&words](const std::string& line) {
    for (const std::string& w : words) {
      for (size_t at = line.find(w); at != std::string::npos; at = line.find(w, at + 1)) {
        const size_t end = at + w.size();
        const bool word_before = at > 0 && std::isalnum(static_cast<unsigned char>(line[at - 1]));
        const bool digit_after =
            end < line.size() && std::isdigit(static_cast<unsigned char>(line[end]));
        if (!word_before && !digit_after) return true;
      }
    }
    return false;
  };
  const std::string path = ::testing::TempDir() + "brimday-" + name_ + "-record.txt";
  std::ofstream(path) << record_;
  std::string told = "the world's record: " + path + "; its lines about it:\n";
  std::istringstream lines(record_);
  for (std::string line; std::getline(lines, line);) {
    if (names(line)) told += line + "\n";
  }
  return told;
}

void World::Step() {
  ++step_;
  Machine& m = Pick(2) == 0 ? a_ : b_;
  switch (Pick(12)) {
    case 0:
    case 1:
      Add(m);
      break;
    case 2:
    case 3:
      Edit(m);
      break;
    case 4:
      RemoveOne(m);
      break;
    case 5:
      CheckOn(m);
      break;
    case 9:
      Phone();
      break;
    case 10:
      if (day_ < FirstDay() + 40) day_ += Pick(3);
      Note("today " + WriteIsoDate(day_));
      break;
    default:
      Sync(m, kill_one_in_ > 0 && Pick(kill_one_in_) == 0);
      break;
  }
}

int World::Finish(int& events_compared) {
  // Each file's check finishes its own one-off events and moves its own
  // series on, which the server never hears of: both files are checked on
  // the same day before they are compared, and the server is read from the
  // day after, its history (what is past) left out.
  // (Twice: an event one file receives after its check is moved on by the
  // next, as the next login's check does.)
  for (int i = 0; i < 4; ++i) {
    Sync(a_, false);
    Sync(b_, false);
    if (i < 2) {
      CheckOn(a_);
      CheckOn(b_);
    }
  }
  const std::vector<std::string> a = a_.Events();
  const std::vector<std::string> b = b_.Events();
  std::vector<std::string> server;
  for (std::string& line : ServerEvents(server_.resources(), day_ + 1)) {
    if (line != std::string("skipped: ") + kInThePast) server.push_back(std::move(line));
  }
  events_compared += static_cast<int>(a.size() + b.size() + server.size());
  int differences = 0;
  if (a != b) {
    ++differences;
    ADD_FAILURE() << name_ << ": A and B differ\nA:\n"
                  << Lines(a) << "B:\n"
                  << Lines(b) << Told(Unshared(a, b));
  }
  if (a != server) {
    ++differences;
    ADD_FAILURE() << name_ << ": A and the server differ\nA:\n"
                  << Lines(a) << "server:\n"
                  << Lines(server) << Told(Unshared(a, server));
  }
  std::multiset<std::string> messages;
  for (const std::string& line : a) messages.insert(MessageOf(line));
  for (const std::string& version : created_) {
    if (superseded_.count(version) == 0 && messages.count(version) == 0) {
      ++differences;
      ADD_FAILURE() << name_ << ": lost: " << version << "\n" << Lines(a) << Told({version});
    }
  }
  for (size_t i = 1; i < a.size(); ++i) {
    if (a[i] == a[i - 1] && conflicts_.count(MessageOf(a[i])) == 0) {
      ++differences;
      ADD_FAILURE() << name_ << ": doubled: " << a[i] << "\n" << Told({MessageOf(a[i])});
    }
  }
  return differences;
}

SyncFields World::RandomFields(DateValue from) {
  const EventKind kind = kEventKinds[Pick(4)];
  return Fields(from + Pick(40), Pick(6), kind, NewMessage(), false);
}

std::vector<Event> World::Readable(Machine& m) {
  std::vector<Event> out;
  try {
    for (const Event& e : m.List()) {
      if (!e.problem && OneKind(e.flags)) out.push_back(e);
    }
  } catch (const Error&) {
    // No file yet: no events.
  }
  return out;
}

void World::Add(Machine& m) {
  const SyncFields f = RandomFields(day_);
  created_.insert(f.message);
  Note(std::string(NameOf(m)) + " adds " + Describe(f));
  m.Add(f);
}

void World::Edit(Machine& m) {
  const std::vector<Event> events = Readable(m);
  if (events.empty()) return;
  const Event& e = events[static_cast<size_t>(Pick(static_cast<int>(events.size())))];
  SyncFields f =
      Fields(e.due_date, e.warn_days, *OneKind(e.flags), NewMessage(), e.flags.acknowledged);
  switch (Pick(5)) {
    case 0:
      f.due_date = day_ + Pick(40);
      break;
    case 1:
      f.warn_days = Pick(6);
      break;
    case 2:
      f.kind = kEventKinds[Pick(4)];
      break;
    case 3:
      f.acknowledged = !f.acknowledged;
      break;
    default:
      break;  // the message alone
  }
  superseded_.insert(e.message);
  created_.insert(f.message);
  Note(std::string(NameOf(m)) + " edits " + e.message + " into " + Describe(f));
  m.Edit(e.number, f);
}

void World::RemoveOne(Machine& m) {
  const std::vector<Event> events = Readable(m);
  if (events.empty()) return;
  const Event& e = events[static_cast<size_t>(Pick(static_cast<int>(events.size())))];
  superseded_.insert(e.message);
  Note(std::string(NameOf(m)) + " removes " + e.message);
  m.Remove(e.number);
}

void World::CheckOn(Machine& m) {
  if (!EventFileExists(m.path())) return;
  std::multiset<std::string> before, after;
  for (const Event& e : Readable(m)) before.insert(e.message);
  std::vector<bool> answers;
  for (int i = 0; i < 20; ++i) answers.push_back(Pick(2) == 0);
  m.Check(answers);
  for (const Event& e : Readable(m)) after.insert(e.message);
  // A one-off event whose day has come is removed: that version ends.
  std::string moved;
  for (const std::string& message : before) {
    if (after.count(message) < before.count(message)) {
      superseded_.insert(message);
      moved += " " + message;
    }
  }
  Note(std::string(NameOf(m)) + " checks on " + WriteIsoDate(day_) +
       (moved.empty() ? std::string() : ", finished:" + moved));
}

void World::Phone() {
  const std::map<std::string, std::string> resources = server_.resources();
  const int choice = Pick(3);
  if (choice == 0 || resources.empty()) {
    // Far enough ahead that no day of the run makes it past.
    const SyncFields f = RandomFields(day_ + 60);
    created_.insert(f.message);
    const std::string name = "phone-" + std::to_string(next_);
    Note("phone adds " + server_.href_for(name + ".ics") + ": " + Describe(f));
    server_.write(server_.href_for(name + ".ics"), PhoneEvent(f, name));
    return;
  }
  auto it = resources.begin();
  std::advance(it, Pick(static_cast<int>(resources.size())));
  const std::string summary = IcsProperty(it->second, "SUMMARY");
  if (summary.empty()) return;
  superseded_.insert(summary);
  if (choice == 1) {
    Note("phone removes " + it->first + " (" + summary + ")");
    server_.erase(it->first);
  } else {
    const SyncFields f = RandomFields(day_ + 60);
    created_.insert(f.message);
    Note("phone changes " + it->first + " (" + summary + ") into " + Describe(f));
    // A phone keeps the event's UID.
    server_.write(it->first, PhoneEvent(f, IcsProperty(it->second, "UID")));
  }
}

void World::Sync(Machine& m, bool kill) {
  ++syncs_;
  std::vector<std::string> conflicts;
  const bool finished = server_.sync(m, kill, rng_, conflicts);
  if (!finished) ++kills_;
  Note(std::string(NameOf(m)) + " syncs" + (kill ? ", to be killed" : "") +
       (finished ? "" : ": killed"));
  if (server_.told) {
    std::istringstream told(server_.told());
    for (std::string line; std::getline(told, line);) Note("  " + line);
  }
  for (const std::string& c : conflicts) Note("  conflict: " + c);
  for (const std::string& c : conflicts) conflicts_.insert(c.substr(0, c.find(", ")));
}

}  // namespace test
}  // namespace brimday
