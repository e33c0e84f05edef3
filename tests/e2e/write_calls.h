// Today's write calls: the write(2) calls the program makes where each
// request of its writer goes out as it is made, as at a terminal or on a
// SOCK_SEQPACKET socket. A string, an integer or a name field is one call, a
// line with its line end one, each line end of new_line one, a single
// character one, and the close's line end one when the line is unfinished.
//
// `write_calls` writes them down for a dialogue from the requests the
// program makes, with the message a refusal of each raises and the writer's
// column at each; from these the tests know what a device that refuses a call
// holds and what the report says. `repeating_calls` holds the calls of a long
// run of one line again and again, as a run on a SOCK_SEQPACKET socket shows
// them, and tells whether the output of a run cut short ends where one of
// them ends.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/e2e/process_runner.h"
#include "tests/support/dialogue_texts.h"

namespace morvante_e2e {

/// One write call: its bytes, the message of the device error that a
/// refusal of it raises, and the writer's column when it is made.
struct write_call {
  std::string bytes;
  std::string_view refusal;
  int column;
};

/// The report when the device takes less than the whole of `call` and
/// nothing after it, for the system's `reason`. The writer's column is the
/// one at that call: on an unfinished line the close tries a line end, which
/// is refused too, and the program failure carries that refusal; otherwise
/// the refused call's own device error is reported.
inline std::string report_of_refusal(const write_call& call, std::string_view reason) {
  const std::string why = ": " + std::string(reason);
  return call.column != 1
             ? testing_support::report(
                   "FRAME.PROGRAM_FAILURE",
                   "standard output refused the line end closing its last line" + why)
             : testing_support::report("CONSOLE.DEVICE_ERROR", std::string(call.refusal) + why);
}

/// The calls of one run, built request by request as the dialogue makes
/// them.
class write_calls {
 public:
  /// A string, an integer field or a name field (fields of width 0, or no
  /// wider than their text, as every field of the dialogue is).
  write_calls& put(std::string_view text) {
    return add(text, "standard output refused a piece of text");
  }
  write_calls& put(char c) { return add({&c, 1}, "standard output refused a character"); }
  write_calls& put_line(std::string_view text) {
    add(std::string(text) + '\n', "standard output refused a line");
    column_ = 1;
    return *this;
  }
  write_calls& new_line(int spacing) {
    for (int i = 0; i < spacing; ++i)
      calls_.push_back({"\n", "standard output refused a line end", column_});
    column_ = 1;
    return *this;
  }
  /// The close of standard output at the end of the run.
  write_calls& close() {
    if (column_ != 1) add("\n", "standard output refused the line end closing its last line");
    column_ = 1;
    return *this;
  }

  // The dialogue's pieces.
  write_calls& opening_banner() {
    new_line(2).put_line("         *** READ AND WRITE DATES ***").new_line(1);
    put_line("A program for repeatedly reading and writing dates;");
    put_line("    - the year must be in the range 1700..2100").new_line(2);
    return put_line("  *** this program is meant to be robust !!! ***");
  }
  write_calls& prompt() { return new_line(2).put(testing_support::prompt_text); }
  /// The echo of an accepted date, the month in capitals.
  write_calls& ok(int day, std::string_view month, int year, std::string_view remark) {
    new_line(1).put("    OK: of course, ").put(std::to_string(day)).put(' ').put(month).put(' ');
    return put(std::to_string(year)).put_line(remark);
  }
  /// A whole error line (its text after "**** error: ") and the "try again".
  write_calls& refused(std::string_view text) {
    return put_line(std::string(error_start) + std::string(text)).try_again();
  }
  /// A day past the end of a 30-day month: start, month field, rest.
  write_calls& refused_month_length(std::string_view month) {
    return put(error_start).put(month).put_line(" only has 30 days").try_again();
  }
  /// 29 February of a common year: start, year field, rest.
  write_calls& refused_leap_year(int year) {
    return put(error_start).put(std::to_string(year)).put_line(" is not a leap year!").try_again();
  }
  write_calls& closing_banner() {
    return new_line(2).put_line("         *** EXIT FROM MORVANTE ***").new_line(2);
  }

  const std::vector<write_call>& calls() const { return calls_; }

  std::string bytes() const {
    std::string all;
    for (const write_call& call : calls_) all += call.bytes;
    return all;
  }

 private:
  static constexpr std::string_view error_start = "    **** error: ";

  write_calls& try_again() { return put_line("    try again ..."); }

  write_calls& add(std::string_view bytes, std::string_view refusal) {
    calls_.push_back({std::string(bytes), refusal, column_});
    column_ += static_cast<int>(bytes.size());
    return *this;
  }

  std::vector<write_call> calls_;
  int column_ = 1;
};

/// A transcript with today's calls and how it ends when no device refuses:
/// standard error and the exit status.
struct modelled_run {
  const char* name;
  std::string input;
  write_calls calls;
  std::string err;
  int status;
};

/// Where a long run's output ends: after how many of today's write calls,
/// and whether that is where a call ends.
struct cut {
  std::size_t calls = 0;
  bool at_call_end = false;
};

/// Today's write calls of a long run of one input line again and again: the
/// calls up to the first prompt, then those of one attempt (its answer and
/// the next prompt) repeated.
class repeating_calls {
 public:
  /// From the messages of a run of the line at least three times on a
  /// SOCK_SEQPACKET socket; nothing when they do not repeat so.
  static std::optional<repeating_calls> from_messages(const std::vector<std::string>& messages) {
    const auto prompt_end = [&](std::size_t from) {
      const auto at = std::find(messages.begin() + static_cast<std::ptrdiff_t>(from),
                                messages.end(), testing_support::prompt_text);
      return static_cast<std::size_t>(at - messages.begin()) + 1;
    };
    const std::size_t head = prompt_end(0);
    if (head >= messages.size()) return std::nullopt;
    const std::size_t cycle = prompt_end(head) - head;
    if (head + 2 * cycle > messages.size()) return std::nullopt;
    for (std::size_t i = 0; i < cycle; ++i) {
      if (messages[head + i] != messages[head + cycle + i]) return std::nullopt;
    }
    repeating_calls calls;
    for (std::size_t i = 0; i < head; ++i) calls.head_.push_back(messages[i]);
    for (std::size_t i = 0; i < cycle; ++i) calls.cycle_.push_back(messages[head + i]);
    calls.head_bytes_ = concatenated(calls.head_);
    calls.cycle_bytes_ = concatenated(calls.cycle_);
    return calls;
  }

  /// The output of the run's first `attempts` attempts, up to the prompt
  /// after them.
  std::string output(std::size_t attempts) const {
    std::string all = head_bytes_;
    for (std::size_t i = 0; i < attempts; ++i) all += cycle_bytes_;
    return all;
  }

  /// How far `out` gets if it is the start of the run's output; nothing if
  /// it is not.
  std::optional<cut> cut_of(std::string_view out) const {
    const std::size_t head = std::min(out.size(), head_bytes_.size());
    if (out.substr(0, head) != std::string_view(head_bytes_).substr(0, head)) return std::nullopt;
    if (out.size() <= head_bytes_.size()) return within(head_, out.size(), 0);
    const std::size_t rest = out.size() - head_bytes_.size();
    const std::size_t period = cycle_bytes_.size();
    for (std::size_t at = head_bytes_.size(); at < out.size(); at += period) {
      const std::size_t length = std::min(period, out.size() - at);
      if (std::memcmp(out.data() + at, cycle_bytes_.data(), length) != 0) return std::nullopt;
    }
    return within(cycle_, rest % period, head_.size() + rest / period * cycle_.size());
  }

  /// Succeeds when `out` is the start of the run's output and ends where one
  /// of today's write calls ends.
  testing::AssertionResult ends_at_a_call_end(std::string_view out) const {
    const auto got = cut_of(out);
    if (!got) return testing::AssertionFailure() << out.size() << " bytes that are not a prefix";
    if (!got->at_call_end) {
      return testing::AssertionFailure()
             << out.size() << " bytes, cut inside call " << got->calls + 1;
    }
    return testing::AssertionSuccess();
  }

 private:
  static std::string concatenated(const std::vector<std::string>& pieces) {
    std::string all;
    for (const auto& piece : pieces) all += piece;
    return all;
  }

  /// The calls of `pieces` that end within the first `bytes`, after
  /// `before` calls.
  static cut within(const std::vector<std::string>& pieces, std::size_t bytes, std::size_t before) {
    cut where{before, bytes == 0};
    std::size_t end = 0;
    for (const auto& piece : pieces) {
      end += piece.size();
      if (end > bytes) break;
      ++where.calls;
      if (end == bytes) where.at_call_end = true;
    }
    return where;
  }

  std::vector<std::string> head_;
  std::vector<std::string> cycle_;
  std::string head_bytes_;
  std::string cycle_bytes_;
};

/// Today's write calls of a long run of `line`, captured from a short run
/// of it on a SOCK_SEQPACKET socket, where each message is one call.
inline std::optional<repeating_calls> capture_repeating_calls(const std::string& line) {
  const std::string input = line + line + line + "\n";
  child_process child(input_mode::pipe, input, output_mode::seqpacket_socket);
  const outcome got = child.finish();
  if (!got.exited() || got.exit_code() != 0) return std::nullopt;
  return repeating_calls::from_messages(got.messages);
}

/// The line of a valid date that the long runs repeat, again and again.
inline constexpr std::string_view repeated_date = "12 march 2000\n";

/// `dates` of them and the empty line.
inline std::string repeated_dates(int dates) {
  std::string input;
  input.reserve(repeated_date.size() * static_cast<std::size_t>(dates) + 1);
  for (int i = 0; i < dates; ++i) input += repeated_date;
  return input + "\n";
}

/// Today's write calls of a run of `repeated_date` again and again, captured
/// once.
inline const std::optional<repeating_calls>& repeated_date_calls() {
  static const std::optional<repeating_calls> calls =
      capture_repeating_calls(std::string(repeated_date));
  return calls;
}

}  // namespace morvante_e2e
