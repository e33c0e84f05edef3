// The writer over a stream that holds its write calls until a hand-over,
// against the same writer over one that makes each call as it comes: a
// record for each call and nothing for an empty request; the same device
// bytes, failure, message and counters when the device refuses at any byte
// of a transcript, whatever the storage; and the fault handler's stop, which
// puts out the complete calls and closes the line on the last one's counters.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "console/output/output_file.h"
#include "console/output/output_stream.h"
#include "console/shared/failure.h"
#include "tests/support/recording_output_stream.h"

namespace {

using console::call_record;
using console::output_counters;
using console::output_file;
using console::type_set;
using testing_support::recording_output_stream;

/// Storage for a held stream of the given size.
struct storage {
  explicit storage(std::size_t bytes_size, std::size_t calls_size)
      : bytes(bytes_size), calls(calls_size) {}
  std::vector<char> bytes;
  std::vector<call_record> calls;
};

// --- room ---

/// Commits calls of `sizes` on a stream holding `bytes` bytes and `calls`
/// records as the writer does, at a glance or else counted: how many fit
/// before the first that does not. Twice, with a hand-over between, which
/// gives all the room back; and the same when every room is counted, as
/// for a closed file, where no glance finds any.
std::size_t calls_that_fit(std::size_t bytes, std::size_t calls,
                           const std::vector<std::size_t>& sizes) {
  std::vector<std::size_t> fit;
  for (const bool count_every : {false, true}) {
    SCOPED_TRACE(count_every ? "every room counted" : "at a glance");
    storage room(bytes, calls);
    recording_output_stream stream(room.bytes, room.calls);
    if (count_every) stream.count_every_room();
    for (int run = 0; run < 2; ++run) {
      std::size_t n = 0;
      for (const std::size_t size : sizes) {
        console::output_stream::slot at{};
        const bool glanced = stream.room_for(size, at);
        EXPECT_FALSE(glanced && count_every);
        if (!glanced && !stream.room_counted(size, at)) break;
        stream.commit(at, size, 0);
        ++n;
        EXPECT_EQ(stream.published().calls.size(), n);
      }
      EXPECT_FALSE(stream.hand_over({}).has_value());
      fit.push_back(n);
    }
  }
  for (const std::size_t n : fit) EXPECT_EQ(n, fit[0]) << "after a hand-over, or counted";
  return fit[0];
}

// A held call takes its bytes and a record: as many fit as both allow, up
// to the last byte and the last record, whichever comes first, and a call
// of no bytes takes a record all the same.
TEST(HeldOutput, CallsFitWhileBytesAndRecordsAreLeft) {
  struct row {
    std::size_t bytes;
    std::size_t calls;
    std::vector<std::size_t> sizes;
    std::size_t fit;
  };
  const row rows[] = {
      // the records run out first
      {8, 3, {1, 1, 1, 1}, 3},
      {16, 4, {3, 3, 3, 3, 1}, 4},
      // the bytes run out first, at their last or past it
      {8, 3, {3, 5, 1}, 2},
      {8, 3, {3, 6}, 1},
      {8, 8, {9}, 0},
      {16, 4, {4, 4, 4, 5}, 3},
      // both at once
      {16, 4, {4, 4, 4, 4, 1}, 4},
      {16, 4, {4, 4, 4, 4, 0}, 4},
      // calls of no bytes
      {8, 3, {0, 0, 0, 0}, 3},
      {8, 3, {0, 1, 1, 1}, 3},
      {8, 3, {1, 0, 1, 1}, 3},
      {2, 8, {1, 0, 0, 1, 1}, 4},
      {2, 8, {2, 0, 0, 1}, 3},
      // a stream that holds nothing
      {0, 8, {1}, 0},
      {0, 8, {0}, 0},
      {8, 0, {1}, 0},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(testing::Message()
                 << r.bytes << " bytes, " << r.calls << " calls, " << r.fit << " fit");
    EXPECT_EQ(calls_that_fit(r.bytes, r.calls, r.sizes), r.fit);
  }
}

// --- the records ---

struct record_row {
  const char* what;
  std::function<void(output_file&)> run;
  // Each of its write calls: its bytes, the message of its refusal, the
  // counters at it (which a refusal leaves) and after it, as if its request
  // ended there (on which a fault closes the line).
  struct call {
    std::string bytes;
    std::string refusal;
    output_counters at_call;
    output_counters after;
  };
  std::vector<call> calls;
};

/// Runs `row` on a held stream whose device takes `taken` bytes in all, or
/// `at_once` bytes in all without a wait.
struct held_run {
  held_run(const record_row& row, std::size_t taken, std::size_t at_once)
      : stream(room.bytes, room.calls), file(stream) {
    stream.take_at_most(taken);
    stream.take_at_once(at_once);
    row.run(file);
  }
  storage room{1024, 16};
  recording_output_stream stream;
  output_file file;
};

// Each write call is held as a call of its own, whatever its request: the
// device refusing any one of them is reported as that call, with the
// counters at it; and a fault after any one of them closes the line on the
// counters it left.
TEST(HeldOutput, EachWriteCallIsHeldAsItself) {
  const std::string string_refused = "standard output refused a piece of text";
  const std::string line_end_refused = "standard output refused a line end";
  constexpr std::size_t all = std::size_t(-1);
  // clang-format off
  const std::vector<record_row> rows = {
      {"a string", [](output_file& f) { f.put("ab"); },
       {{"ab", string_refused, {1, 1, 1}, {3, 1, 1}}}},
      {"an empty string makes no call", [](output_file& f) { f.put(""); }, {}},
      {"a character", [](output_file& f) { f.put(' '); },
       {{" ", "standard output refused a character", {1, 1, 1}, {2, 1, 1}}}},
      // Two line ends, two calls: the column moves back to 1 only once both
      // are written, but each ends a line.
      {"new_line 2 after a string", [](output_file& f) { f.put("ab"); f.new_line(2); },
       {{"ab", string_refused, {1, 1, 1}, {3, 1, 1}},
        {"\n", line_end_refused, {3, 1, 1}, {1, 2, 1}},
        {"\n", line_end_refused, {3, 2, 1}, {1, 3, 1}}}},
      {"put_line", [](output_file& f) { f.put("ab"); f.put_line("cd"); },
       {{"ab", string_refused, {1, 1, 1}, {3, 1, 1}},
        {"cd\n", "standard output refused a line", {3, 1, 1}, {1, 2, 1}}}},
      {"a name field and its blanks", [](output_file& f) { f.put("MAY", 5, type_set::upper_case); },
       {{"MAY", string_refused, {1, 1, 1}, {4, 1, 1}},
        {" ", "standard output refused a character", {4, 1, 1}, {5, 1, 1}},
        {" ", "standard output refused a character", {5, 1, 1}, {6, 1, 1}}}},
      {"an integer field", [](output_file& f) { f.put_int(-5, 4, 10); },
       {{"  -5", string_refused, {1, 1, 1}, {5, 1, 1}}}},
      {"terminate_line", [](output_file& f) { f.put("x"); (void)f.terminate_line(); },
       {{"x", string_refused, {1, 1, 1}, {2, 1, 1}},
        {"\n", "standard output refused the line end closing its last line", {2, 1, 1}, {1, 2, 1}}}},
  };
  // clang-format on
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    {
      held_run whole(row, all, all);
      EXPECT_TRUE(whole.stream.writes().empty()) << "nothing goes out before a hand-over";
      EXPECT_FALSE(whole.file.hand_over().has_value());
      std::string text;
      for (const auto& c : row.calls) text += c.bytes;
      EXPECT_EQ(whole.stream.text(), text);
    }
    std::size_t before = 0;
    for (std::size_t k = 0; k < row.calls.size(); ++k) {
      const auto& call = row.calls[k];
      SCOPED_TRACE(testing::Message() << "call " << k << ", " << call.bytes.size() << " bytes");
      {
        // The device takes every byte before the call, and none of it.
        held_run refused(row, before, all);
        const auto failure = refused.file.hand_over();
        ASSERT_TRUE(failure.has_value());
        EXPECT_EQ(failure->message(), call.refusal);
        const output_counters counters{refused.file.col(), refused.file.line(),
                                       refused.file.page()};
        EXPECT_EQ(counters, call.at_call);
      }
      before += call.bytes.size();
      {
        // A fault after it, with the device taking at once what comes to it.
        held_run stopped(row, all, before);
        EXPECT_FALSE(stopped.file.stop_at_last_complete_call().has_value());
        const output_counters counters{stopped.file.col(), stopped.file.line(),
                                       stopped.file.page()};
        EXPECT_EQ(counters, call.after);
      }
    }
  }
}

// --- fields formed in the held bytes ---

// An integer field is formed where its call goes among the held bytes: it
// ends at the end of the storage, or continues past it and goes after a
// hand-over, or alone, exactly as the string of its image would; with the
// bytes before it, and the call after it, untouched.
TEST(HeldOutput, IntegerFieldIsHeldAsItsImageWouldBe) {
  struct row {
    std::int32_t value;
    std::int32_t width;
    std::int32_t base;
    std::string field;
  };
  const row rows[] = {
      {7, 1, 10, "7"},
      {31, 1, 10, "31"},
      {2000, 4, 10, "2000"},
      {5, 4, 10, "   5"},
      {-12, 0, 10, "-12"},
      {123456789, 0, 10, "123456789"},
      {-2147483647 - 1, 12, 10, " -2147483648"},
      {255, 8, 16, "  16#FF#"},
  };
  for (const auto& r : rows) {
    for (std::size_t bytes = 1; bytes <= r.field.size() + 4; ++bytes) {
      SCOPED_TRACE(testing::Message() << r.value << " width " << r.width << " base " << r.base
                                      << " held in " << bytes << " bytes");
      const auto run = [&](const std::function<void(output_file&)>& field) {
        storage room(bytes, 4);
        recording_output_stream stream(room.bytes, room.calls);
        output_file file(stream);
        file.put("ab");
        field(file);
        file.put('.');
        const output_counters counters{file.col(), file.line(), file.page()};
        EXPECT_FALSE(file.hand_over().has_value());
        return std::make_pair(stream.writes(), counters);
      };
      const auto image = run([&](output_file& f) { f.put(r.field); });
      std::string text;
      for (const auto& block : image.first) text += block;
      ASSERT_EQ(text, "ab" + r.field + ".");
      EXPECT_EQ(run([&](output_file& f) { f.put_int(r.value, r.width, r.base); }), image);
    }
  }
}

// --- a closed file ---

// A closed file refuses every request, on a held stream as on one that
// makes each call alone: the same bytes, the same failures, the same
// counters.
TEST(HeldOutput, AClosedFileRefusesWhenHeld) {
  const std::vector<std::function<void(output_file&)>> requests = {
      [](output_file& f) { f.put("abcdefg"); },
      [](output_file& f) { f.put('h'); },
      [](output_file& f) { f.put(""); },
      [](output_file& f) { f.put_item("wxyz"); },
      [](output_file& f) { f.put_int(-12, 4, 10); },
      [](output_file& f) { f.put("MAY", 6, type_set::upper_case); },
      [](output_file& f) { f.put_line("abcdefghijkl"); },
      [](output_file& f) { f.new_line(3); },
  };
  /// The bytes and the failure of each request in turn, and the counters
  /// after each.
  const auto run = [&](recording_output_stream& stream, bool open_beside) {
    output_file file(stream);
    file.put("ab");
    // An open file, made later on the same stream, does not open it again.
    std::optional<output_file> beside;
    if (open_beside) beside.emplace(stream);
    EXPECT_FALSE(file.close().has_value());
    std::vector<std::string> outcome;
    for (const auto& request : requests) {
      std::string failure = "none";
      try {
        request(file);
      } catch (const console::failure& raised) {
        failure = std::string(raised.message());
      }
      EXPECT_FALSE(file.hand_over().has_value());
      outcome.push_back(stream.text() + " | " + failure + " | " + std::to_string(file.col()) + "/" +
                        std::to_string(file.line()) + "/" + std::to_string(file.page()));
    }
    return outcome;
  };
  recording_output_stream direct;
  const auto expected = run(direct, false);
  EXPECT_EQ(expected.front(), "ab\n | standard output is not open | 1/2/1");
  for (const bool open_beside : {false, true}) {
    SCOPED_TRACE(open_beside ? "an open file beside it" : "alone on its stream");
    storage room(1024, 64);
    recording_output_stream held(room.bytes, room.calls);
    EXPECT_EQ(run(held, open_beside), expected);
  }
}

// --- refusals ---

/// A step of a transcript: a request, and whether the program then waits
/// for input, where a held stream is handed over.
struct step {
  std::function<void(output_file&)> run;
  bool waits = false;
};

/// A short dialogue: the opening banner and prompt, an accepted date, a date
/// refused for its month's length, and the closing banner after a prompt,
/// whose two line ends come while the prompt's line is unfinished. It has
/// every kind of write call the program makes, and a name field with blanks.
std::vector<step> transcript() {
  const auto prompt = [](output_file& f) {
    f.new_line(2);
    f.put("Enter date in format dd month yyyy (C/R terminates): ");
  };
  return {
      {[](output_file& f) {
        f.new_line(2);
        f.put_line("         *** READ AND WRITE DATES ***");
        f.new_line(1);
        f.put_line("A program for repeatedly reading and writing dates;");
      }},
      {prompt, true},
      {[](output_file& f) {
        f.new_line(1);
        f.put("    OK: of course, ");
        f.put_int(29, 1, 10);
        f.put(' ');
        f.put("FEBRUARY", 0, type_set::upper_case);
        f.put(' ');
        f.put_int(2000, 4, 10);
        f.put_line(" is still to come");
      }},
      {prompt, true},
      {[](output_file& f) {
        f.put("    **** error: ");
        f.put("APRIL", 7, type_set::upper_case);
        f.put_line(" only has 30 days");
        f.put_line("    try again ...");
      }},
      {prompt, true},
      {[](output_file& f) {
        f.new_line(2);
        f.put_line("         *** EXIT FROM MORVANTE ***");
        f.new_line(2);
      }},
  };
}

/// What a run of the transcript left: the device's bytes, the device error
/// that ended it, the counters then, and the close's refusal.
struct run_outcome {
  std::string device;
  std::optional<std::string> failure;
  output_counters counters;
  std::optional<std::string> close;

  friend bool operator==(const run_outcome&, const run_outcome&) = default;
  friend std::ostream& operator<<(std::ostream& os, const run_outcome& o) {
    os << o.device.size() << " bytes, failure " << o.failure.value_or("none") << ", counters "
       << o.counters.col << "/" << o.counters.line << "/" << o.counters.page << ", close "
       << o.close.value_or("fine");
    return os;
  }
};

/// Runs the transcript as the program does, with a device that takes
/// `taken` bytes and then refuses: a hand-over before each wait and at the
/// end, a refusal raised, then the close.
run_outcome run(recording_output_stream& stream, std::size_t taken) {
  stream.take_at_most(taken);
  output_file file(stream);
  run_outcome outcome;
  try {
    for (const auto& s : transcript()) {
      s.run(file);
      if (!s.waits) continue;
      if (const auto refused = file.hand_over()) throw *refused;
    }
    if (const auto refused = file.hand_over()) throw *refused;
  } catch (const console::device_error& refused) {
    outcome.failure = std::string(refused.message());
  }
  outcome.counters = {file.col(), file.line(), file.page()};
  if (const auto refused = file.close()) outcome.close = std::string(refused->message());
  outcome.device = stream.text();
  return outcome;
}

// The device takes 0, 1, 2, ... bytes and then refuses, up to past the whole
// output: whatever the storage, the held stream ends exactly as the one that
// makes each call alone, with the refused call's message and the counters at
// that call, and the close then does what it does there.
TEST(HeldOutput, RefusedAtEveryByteAsIfEachCallWereMadeAlone) {
  recording_output_stream whole;
  const std::size_t total = run(whole, std::size_t(-1)).device.size();
  ASSERT_GT(total, 300U);
  struct room {
    std::size_t bytes;
    std::size_t calls;
    std::size_t piece;
  };
  // Smaller than a call, a few calls, one call at a time, and the program's;
  // the program's again, as on a pipe, in pieces shorter than some calls.
  const room rooms[] = {{4, 2, console::unbounded},
                        {40, 3, console::unbounded},
                        {100, 1, console::unbounded},
                        {64 * 1024, 4096, console::unbounded},
                        {64 * 1024, 4096, 30}};
  for (std::size_t taken = 0; taken <= total + 1; ++taken) {
    SCOPED_TRACE(testing::Message() << "the device takes " << taken << " bytes");
    recording_output_stream direct;
    const run_outcome expected = run(direct, taken);
    if (taken < total) {
      EXPECT_TRUE(expected.failure.has_value());
    }
    for (const auto& r : rooms) {
      SCOPED_TRACE(testing::Message() << "held in " << r.bytes << " bytes, " << r.calls
                                      << " calls, pieces of " << r.piece);
      storage held_room(r.bytes, r.calls);
      recording_output_stream held(held_room.bytes, held_room.calls);
      held.piece_at_most(r.piece);
      EXPECT_EQ(run(held, taken), expected);
    }
  }
}

// --- pieces ---

// Held calls go in pieces of whole calls, each as long as the device takes
// whole, so that whatever the device takes ends where a call ends; a call
// longer than a piece goes in a write of its own. For every piece length,
// each write of a hand-over ends at a call end and is no longer than a
// piece, unless it is one call; and the device gets the same bytes.
TEST(HeldOutput, PiecesEndAtCallEnds) {
  recording_output_stream direct;
  const std::string whole = run(direct, std::size_t(-1)).device;
  std::vector<std::size_t> call_ends;
  std::size_t end = 0;
  for (const auto& call : direct.writes()) call_ends.push_back(end += call.size());
  std::size_t longest_call = 0;
  for (const auto& call : direct.writes()) longest_call = std::max(longest_call, call.size());
  for (std::size_t piece = 1; piece <= longest_call + 1; ++piece) {
    SCOPED_TRACE(testing::Message() << "pieces of " << piece);
    storage room(64 * 1024, 4096);
    recording_output_stream held(room.bytes, room.calls);
    held.piece_at_most(piece);
    EXPECT_EQ(run(held, std::size_t(-1)).device, whole);
    std::size_t at = 0;
    for (const auto& write : held.writes()) {
      at += write.size();
      const auto one_call = std::find(call_ends.begin(), call_ends.end(), at);
      ASSERT_NE(one_call, call_ends.end()) << "a write ends at byte " << at << ", inside a call";
      const std::size_t call_start = one_call == call_ends.begin() ? 0 : *(one_call - 1);
      EXPECT_TRUE(write.size() <= piece || call_start == at - write.size())
          << "a write of " << write.size() << " bytes holds more than one call";
    }
  }
}

// --- the fault handler's stop ---

// A fault after any request: the complete calls go out, and the close ends
// the line that the last one left unfinished, and no other.
TEST(HeldOutput, StopPutsOutTheCompleteCallsAndClosesTheirLine) {
  const auto steps = transcript();
  std::vector<std::function<void(output_file&)>> requests;
  for (const auto& s : steps) requests.push_back(s.run);
  for (std::size_t done = 0; done <= requests.size(); ++done) {
    SCOPED_TRACE(testing::Message() << done << " steps done");
    recording_output_stream direct;
    output_file reference(direct);
    for (std::size_t i = 0; i < done; ++i) requests[i](reference);
    const std::string line_end = reference.col() != 1 ? "\n" : "";
    for (const bool holds : {false, true}) {
      SCOPED_TRACE(holds ? "held" : "each call alone");
      storage room(64 * 1024, 4096);
      recording_output_stream stream =
          holds ? recording_output_stream(room.bytes, room.calls) : recording_output_stream();
      output_file file(stream);
      for (std::size_t i = 0; i < done; ++i) requests[i](file);
      EXPECT_FALSE(file.stop_at_last_complete_call().has_value());
      EXPECT_FALSE(file.close().has_value());
      EXPECT_EQ(stream.text(), direct.text() + line_end);
    }
  }
}

// Held calls go out in runs of whole calls, as far as the device takes
// them at once; a call that does not fit ends the put-out there, and the
// line end of the close follows only what went out.
TEST(HeldOutput, StopPutsOutOnlyWholeCallsTheDeviceTakesAtOnce) {
  struct row {
    std::size_t at_once;
    std::string device;
  };
  const row rows[] = {
      {0, ""},
      // "ab" goes, "cdefgh" and its line end do not fit; "ab" left the
      // line open, so the close ends it.
      {3, "ab\n"},
      {8, "ab\n"},
      {9, "abcdefgh\n"},
      // The line that put_line ended needs no other.
      {15, "abcdefgh\n"},
      {100, "abcdefgh\nijklmnop\n"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.at_once);
    storage room(1024, 16);
    recording_output_stream stream(room.bytes, room.calls);
    stream.take_at_once(r.at_once);
    output_file file(stream);
    file.put("ab");
    file.put_line("cdefgh");
    file.put("ijklmnop");
    EXPECT_FALSE(file.stop_at_last_complete_call().has_value());
    EXPECT_FALSE(file.close().has_value());
    EXPECT_EQ(stream.text(), r.device);
  }
}

}  // namespace
