/*
 * Decides whether what a person gives for an event can be taken, and refuses it with an Error of
 * kind kInvalidInput. Date texts go through the library's readers, whose refusals are thrown again
 * with that kind; due dates then pass CheckDueDateStorable. LineStorageProblem returns its reason
 * instead of throwing, so it also serves to list the problems of a whole file. CheckMessage calls
 * it last, after the tests that can give a more exact reason.
 */
#include "events/validation.h"

#include <cstdio>

#include "eventfile/error.h"
#include "eventfile/event_file_format.h"
#include "eventfile/scramble.h"
#include "events/date_words.h"

namespace brimday {

namespace {

Error InvalidInput(const std::string& text) { return Error(text, Error::Kind::kInvalidInput); }

}  // namespace

// The ISO form is tried first, and a text that is not in it goes to the file's own date reader. An
// Error from either gets the accepted forms added, with the separator in use: '/' gives
// dd/mm/yyyy.
DateValue ReadDay(const std::string& text, const DateSettings& settings, int current_year) {
  try {
    const std::optional<DateValue> iso = ReadIsoDate(text);
    return iso ? *iso : ReadDate(text, settings, current_year);
  } catch (const Error& e) {
    const std::string sep(1, settings.separator);
    throw InvalidInput(std::string(e.what()) + " (write YYYY-MM-DD or dd" + sep + "mm" + sep +
                       "yyyy)");
  }
}

DateValue ReadDueDate(const std::string& text, const DateSettings& settings, int current_year) {
  const DateValue due = ReadDay(text, settings, current_year);
  CheckDueDateStorable(due, "'" + text + "'", settings, current_year);
  return due;
}

void CheckDueDateStorable(DateValue due, const std::string& quoted, const DateSettings& settings,
                          int current_year) {
  // Writes the date as the file would hold it and reads it back. In 2024 the year 50 comes back as
  // 2050, which differs, so the date is refused.
  if (ReadDate(WriteDate(due, settings), settings, current_year) != due) {
    throw InvalidInput(quoted +
                       " cannot be stored: the event file reads a year below 100 as one of the "
                       "current century");
  }
}

int32_t ReadWarnDays(const std::string& text) {
  const std::string range = "0 to " + std::to_string(kMaxWarnDays);
  const std::string rule = "warning days are " + range;
  // Only spaces are trimmed; a tab stays part of the number. A text of nothing but spaces ends
  // here, so the search for the last character below always finds one.
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) {
    throw InvalidInput("the warning days are empty; give a whole number from " + range);
  }
  // For "  12 " first is 2 and the last digit is at 3, which makes a view of 2 characters. It
  // points into text and copies nothing.
  const std::string_view number =
      std::string_view(text).substr(first, text.find_last_not_of(' ') + 1 - first);
  // A number too long for the file's integers is still a number: its sign
  // says why it is refused.
  int64_t days = 0;
  try {
    days = ReadInteger(number);
  } catch (const Error&) {
    // number is not empty, so number[0] exists. A sign alone leaves no digits and is not a number.
    const std::string_view digits = number.substr(number[0] == '-' || number[0] == '+' ? 1 : 0);
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos) {
      throw InvalidInput("'" + text + "' is not a whole number; " + rule);
    }
    // Only the side of the range matters now: -1 leads to the refusal as negative, 367 to the one
    // as above the maximum.
    days = number[0] == '-' ? -1 : int64_t{kMaxWarnDays} + 1;
  }
  if (days < 0) throw InvalidInput("'" + text + "' is negative; " + rule);
  if (days > kMaxWarnDays) throw InvalidInput("'" + text + "' is above the maximum; " + rule);
  return static_cast<int32_t>(days);
}

DateValue ReadDayWords(const std::string& text, const DateWords& words, DateValue today) {
  // The reader's sentence is kept as it is; only the kind of the error changes.
  try {
    return ReadDateWords(text, today, words);
  } catch (const Error& e) {
    throw InvalidInput(e.what());
  }
}

DateValue ReadDueDateWords(const std::string& text, const DateWords& words, DateValue today) {
  // Tested before reading, so that an empty field is asked for a date instead of being quoted as a
  // wrong one.
  if (text.find_first_not_of(" \t") == std::string::npos) {
    throw InvalidInput("the date is empty; say when the event is");
  }
  const DateValue due = ReadDayWords(text, words, today);
  // The current century is taken from today, the same day the words were read against.
  CheckDueDateStorable(due, "'" + text + "'", words.settings(), DecodeDate(today).year);
  return due;
}

void CheckMessage(const std::string& message) {
  if (message.empty()) throw InvalidInput("the message is empty; say what the event is");
  if (message.find('\0') != std::string::npos) {
    throw InvalidInput("the message holds a zero byte");
  }
  if (message.find_first_of("\r\n") != std::string::npos) {
    throw InvalidInput("the message holds a line break; a message is one line");
  }
  for (const char ch : message) {
    // Where char is signed, bytes from 0x80 up are negative and would pass for control characters,
    // refusing any message with non-ASCII UTF-8 text.
    const auto byte = static_cast<unsigned char>(ch);
    if ((byte < 32 && byte != '\t') || byte == 127) {
      char code[8];
      std::snprintf(code, sizeof code, "0x%02X", byte);
      throw InvalidInput(std::string("the message holds a control character (") + code +
                         "); leave it out");
    }
  }
  // Counts bytes, not characters: an accented letter in UTF-8 takes two or more.
  if (message.size() > kMaxMessageBytes) {
    throw InvalidInput("the message is " + std::to_string(message.size()) +
                       " bytes long; at most " + std::to_string(kMaxMessageBytes) + " fit");
  }
  // As a line of the file it would start another record and cut this one short.
  if (message == kSeparator) {
    throw InvalidInput("the message cannot be the separator line of twenty asterisks");
  }
  // Length, line breaks and zero bytes are ruled out by now, so a reason given here can only
  // concern the scrambled form.
  if (LineStorageProblem(message)) {
    throw InvalidInput(
        "the message cannot be stored: its scrambled form would hold a line break or a zero "
        "byte (leave out control characters)");
  }
}

// Has no test of its own for an empty line or the separator, which CheckMessage refuses, because
// FindProblems runs it on every line of a file, separators included. Exactly kMaxMessageBytes
// bytes still pass.
std::optional<std::string> LineStorageProblem(std::string_view plain) {
  if (plain.size() > kMaxMessageBytes) {
    return "line is " + std::to_string(plain.size()) + " bytes long; at most " +
           std::to_string(kMaxMessageBytes) + " can be stored";
  }
  // The plain text is tested before its scrambled form, so the reason tells which of the two holds
  // the byte.
  if (HoldsBreakOrZero(plain)) return std::string("line holds a CR, LF or zero byte");
  if (!LineCanBeStored(plain)) {
    return std::string(
        "line cannot be stored: its scrambled form would hold a CR, LF or zero byte");
  }
  return std::nullopt;
}

}  // namespace brimday
