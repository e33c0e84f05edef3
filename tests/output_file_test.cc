// The console output writer on a recording stream: the exact bytes of every
// request and the write calls that carry them, integer and name fields, the
// column, line and page counters, the line end at close, refused writes at
// every point of a run, and a closed file.
#include "console/output/output_file.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "console/shared/enumeration_names.h"
#include "console/shared/failure.h"
#include "dates/date.h"
#include "tests/support/recording_output_stream.h"

namespace {

using console::output_file;
using console::type_set;
using testing_support::recording_output_stream;

using blocks = std::vector<std::string>;
using request = std::function<void(output_file&)>;

// Its magnitude, 2147483648, does not fit in a positive std::int32_t, so plain negation would
// overflow. The rows below use it as a value, a width, a base-10 row's value and a spacing.
constexpr std::int32_t most_negative = std::numeric_limits<std::int32_t>::min();

/// The message of the `Kind` that `run` raises; another kind, or none, fails.
template <class Kind>
std::string message_of(const std::function<void()>& run) {
  // Only `Kind` is caught. An exception of another type leaves the helper and the test body, and
  // GoogleTest reports it as a failure of the test.
  try {
    run();
  } catch (const Kind& raised) {
    // The text is copied while the exception is still alive, since `raised` ends with the handler.
    return std::string(raised.message());
  }
  // ADD_FAILURE records the failure without returning, so it can stand in a function that has a
  // result. The empty string returned next also differs from every message the callers expect.
  ADD_FAILURE() << "nothing was raised";
  return {};
}

/// The name's block, then `blanks` one-blank writes.
blocks name_then_blanks(const std::string& name, std::size_t blanks) {
  // The name is a block of its own even when blanks follow: ("MAY", 6) gives seven blocks, "MAY"
  // and six of " ".
  blocks b{name};
  b.insert(b.end(), blanks, " ");
  return b;
}

/// The column that the characters written since the last line feed put the
/// file at.
std::int32_t column_after(const std::string& text) {
  // "ab" has no line feed and gives 3; "end\n" gives 1; "\n\nz" gives 2. The result matches the
  // file's column only when the line feeds came from put_line, new_line or a line end at close: a
  // line feed passed to `put` as a character advances the column instead of resetting it.
  const auto last = text.rfind('\n');
  const auto since = last == std::string::npos ? text.size() : text.size() - last - 1;
  return static_cast<std::int32_t>(since) + 1;
}

// --- requests ---

struct simple_row {
  const char* what;
  request run;
  // One element for each write call, so the split is checked as well as the text: {"ab", "cd\n"}
  // is not equal to {"abcd\n"}.
  blocks writes;
  std::int32_t col;
  std::int32_t line;
};

// The line feed row shows that `put` of a character does not interpret it: the column goes to 2
// and the line stays 1. In these rows only put_line and new_line move the line counter, by one for
// each line end they write.
TEST(OutputFile, EachRequestIsAFixedPatternOfWrites) {
  // clang-format off
  const std::vector<simple_row> rows = {
      // characters: one one-character write each
      {"a blank", [](output_file& f) { f.put(' '); }, {" "}, 2, 1},
      {"a letter", [](output_file& f) { f.put('x'); }, {"x"}, 2, 1},
      {"a zero byte", [](output_file& f) { f.put('\0'); }, {std::string(1, '\0')}, 2, 1},
      {"a byte above 127", [](output_file& f) { f.put('\xE9'); }, {"\xE9"}, 2, 1},
      {"a line feed passes as it is", [](output_file& f) { f.put('\n'); }, {"\n"}, 2, 1},
      // strings: one block, nothing for an empty one
      {"a string", [](output_file& f) { f.put("Enter a date: "); }, {"Enter a date: "}, 15, 1},
      {"an empty string", [](output_file& f) { f.put(""); }, {}, 1, 1},
      {"a one-character string", [](output_file& f) { f.put("a"); }, {"a"}, 2, 1},
      // put_line: the text and its line feed in one block
      {"put_line", [](output_file& f) { f.put_line("    try again ..."); },
       {"    try again ...\n"}, 1, 2},
      {"put_line of an empty string", [](output_file& f) { f.put_line(""); }, {"\n"}, 1, 2},
      {"put_line after a string", [](output_file& f) { f.put("ab"); f.put_line("cd"); },
       {"ab", "cd\n"}, 1, 2},
      // new_line: one one-character write per line end
      {"new_line 1", [](output_file& f) { f.new_line(1); }, {"\n"}, 1, 2},
      {"new_line 2", [](output_file& f) { f.new_line(2); }, {"\n", "\n"}, 1, 3},
      {"new_line 3 after a string", [](output_file& f) { f.put("ab"); f.new_line(3); },
       {"ab", "\n", "\n", "\n"}, 1, 4},
  };
  // clang-format on
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    // A new stream and file for each row, so that the counters start at 1 and the expected column
    // and line are not sums over earlier rows.
    recording_output_stream stream;
    output_file file(stream);
    row.run(file);
    EXPECT_EQ(stream.writes(), row.writes);
    EXPECT_EQ(file.col(), row.col);
    EXPECT_EQ(file.line(), row.line);
    EXPECT_EQ(file.page(), 1);
  }
}

// The spacing is checked before anything is written, so a refused call leaves both the stream and
// the counters as they were.
TEST(OutputFile, SpacingBelowOneIsARangeFailure) {
  for (const std::int32_t spacing : {0, -1, most_negative}) {
    SCOPED_TRACE(spacing);
    recording_output_stream stream;
    output_file file(stream);
    // Moves the column off 1 first; otherwise a column wrongly reset by the refused new_line would
    // go unnoticed.
    file.put("ab");
    EXPECT_EQ(message_of<console::range_failure>([&] { file.new_line(spacing); }),
              "a count of line ends below 1");
    EXPECT_EQ(stream.writes(), blocks{"ab"});
    EXPECT_EQ(file.col(), 3);
    EXPECT_EQ(file.line(), 1);
  }
}

// Length does not split a block: 600 characters arrive as one write and put the column at 601, and
// put_line then sends 601 characters, the text with its line feed, as one more.
TEST(OutputFile, ALongLineComesOutWhole) {
  recording_output_stream stream;
  output_file file(stream);
  const std::string long_text(600, 'x');
  file.put(long_text);
  EXPECT_EQ(file.col(), 601);
  file.put_line(long_text);
  EXPECT_EQ(stream.writes(), (blocks{long_text, long_text + "\n"}));
  EXPECT_EQ(file.col(), 1);
  EXPECT_EQ(file.line(), 2);
}

// --- integer fields ---

struct int_row {
  std::int32_t value;
  // The least number of characters in the field, not a limit: 1000 in width 3 still comes out with
  // all four digits.
  std::int32_t width;
  // Base 10 is written as bare digits. Another base is written as the base in decimal, then the
  // digits between two # signs, and all of that counts towards the width: 255 in base 16 is the
  // six characters "16#FF#", so width 10 puts four blanks before it.
  std::int32_t base;
  std::string field;
};

// The leading blanks, the sign and the digits go out together in a single write, unlike a name
// field, whose blanks are written one at a time.
TEST(OutputFile, IntegerFieldIsOneBlock) {
  const std::vector<int_row> rows = {
      // base 10, as the program writes days and years
      {7, 1, 10, "7"},
      {31, 1, 10, "31"},
      {2000, 4, 10, "2000"},
      {5, 4, 10, "   5"},
      {0, 1, 10, "0"},
      {0, 0, 10, "0"},
      {12, 0, 10, "12"},
      {2147483647, 0, 10, "2147483647"},
      // each count of digits, from its first value and its last
      {9, 0, 10, "9"},
      {10, 0, 10, "10"},
      {99, 0, 10, "99"},
      {100, 0, 10, "100"},
      {999, 3, 10, "999"},
      {1000, 3, 10, "1000"},
      {9999, 5, 10, " 9999"},
      {10000, 5, 10, "10000"},
      {99999, 0, 10, "99999"},
      {100000, 0, 10, "100000"},
      {999999, 0, 10, "999999"},
      {1000000, 0, 10, "1000000"},
      {9999999, 0, 10, "9999999"},
      {10000000, 0, 10, "10000000"},
      {99999999, 0, 10, "99999999"},
      {100000000, 0, 10, "100000000"},
      {999999999, 0, 10, "999999999"},
      {1000000000, 0, 10, "1000000000"},
      // negatives: the sign sits right before the digits, and a narrow field
      // grows rather than cutting
      {-5, 4, 10, "  -5"},
      {-123, 1, 10, "-123"},
      {-123, 0, 10, "-123"},
      {-1, 2, 10, "-1"},
      {-10, 0, 10, "-10"},
      {-99, 4, 10, " -99"},
      {-1000000000, 0, 10, "-1000000000"},
      {most_negative, 1, 10, "-2147483648"},
      {most_negative, 12, 10, " -2147483648"},
      // right-justified in a wider field, up to the widest
      {42, 8, 10, "      42"},
      {5, 255, 10, std::string(254, ' ') + "5"},
      // other bases: the based form, capitals for digits above 9
      {31, 0, 16, "16#1F#"},
      {10, 0, 2, "2#1010#"},
      {0, 0, 2, "2#0#"},
      {48, 1, 7, "7#66#"},
      {0xABCDEF, 0, 16, "16#ABCDEF#"},
      {255, 10, 16, "    16#FF#"},
      {-31, 0, 16, "-16#1F#"},
      {-31, 9, 16, "  -16#1F#"},
      {2147483647, 0, 2, "2#1111111111111111111111111111111#"},
      {most_negative, 0, 16, "-16#80000000#"},
      {most_negative, 0, 2, "-2#10000000000000000000000000000000#"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(testing::Message() << row.value << " width " << row.width << " base " << row.base);
    recording_output_stream stream;
    output_file file(stream);
    file.put_int(row.value, row.width, row.base);
    EXPECT_EQ(stream.writes(), blocks{row.field});
    // The column moves by the whole field, padding included: -5 in width 4 is "  -5" and leaves
    // the column at 5.
    EXPECT_EQ(file.col(), static_cast<std::int32_t>(row.field.size()) + 1);
  }
}

TEST(OutputFile, IntegerWidthOrBaseOutsideItsRangeIsARangeFailure) {
  struct row {
    std::int32_t width;
    std::int32_t base;
    const char* message;
  };
  // Each row breaks one limit and keeps the other argument valid, so the message tells which check
  // refused it. -1, 256, 1 and 17 lie just outside the limits; 0, 255, 2 and 16 are accepted in
  // the test above.
  const std::vector<row> rows = {
      {-1, 10, "field width outside 0..255"},
      {256, 10, "field width outside 0..255"},
      {most_negative, 10, "field width outside 0..255"},
      {1, 1, "a number base outside 2..16"},
      {1, 0, "a number base outside 2..16"},
      {1, -10, "a number base outside 2..16"},
      {1, 17, "a number base outside 2..16"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(testing::Message() << "width " << r.width << " base " << r.base);
    recording_output_stream stream;
    output_file file(stream);
    EXPECT_EQ(message_of<console::range_failure>([&] { file.put_int(7, r.width, r.base); }),
              r.message);
    // Both arguments are checked before any output, so no part of a field is written and the
    // column stays at 1.
    EXPECT_TRUE(stream.writes().empty());
    EXPECT_EQ(file.col(), 1);
  }
}

// --- name fields ---

struct name_row {
  const char* what;
  std::string name;
  // Counts the name and the blanks after it, so a name is left-justified where an integer is
  // right-justified. A name longer than the width is neither cut nor padded.
  std::int32_t width;
  // Only lower_case changes letters, and then just A to Z; a name whose first character is an
  // apostrophe is left as it is.
  type_set set;
  blocks writes;
};

// "MAY" in width 9 gives one write of the name and six of a blank. An empty name gives no write
// for itself, so width 3 leaves just the three blanks.
TEST(OutputFile, NameFieldIsTheNameThenOneWritePerBlank) {
  // clang-format off
  const std::vector<name_row> rows = {
      {"capitals, width 0, unchanged", "JANUARY", 0, type_set::upper_case, {"JANUARY"}},
      {"upper_case changes no letter", "AbC_d9", 0, type_set::upper_case, {"AbC_d9"}},
      {"a width equal to the name adds nothing", "MAY", 3, type_set::upper_case, {"MAY"}},
      {"a name longer than its width is whole", "SEPTEMBER", 4, type_set::upper_case,
       {"SEPTEMBER"}},
      {"three letters in width 9", "MAY", 9, type_set::upper_case, name_then_blanks("MAY", 6)},
      {"lower_case in width 9", "MAY", 9, type_set::lower_case, name_then_blanks("may", 6)},
      {"lower_case, width 0", "DECEMBER", 0, type_set::lower_case, {"december"}},
      {"lower_case touches only A to Z", "MIX_ed9\xC0Z", 0, type_set::lower_case,
       {"mix_ed9\xC0z"}},
      {"an apostrophe inside does not stop lowering", "A'B", 0, type_set::lower_case, {"a'b"}},
      // a character literal's name keeps its case
      {"a leading apostrophe is not lowered", "'A'", 0, type_set::lower_case, {"'A'"}},
      {"a leading apostrophe in a wider field", "'A'", 5, type_set::lower_case,
       {"'A'", " ", " "}},
      {"an empty name writes only blanks", "", 3, type_set::upper_case, {" ", " ", " "}},
  };
  // clang-format on
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    recording_output_stream stream;
    output_file file(stream);
    file.put(row.name, row.width, row.set);
    EXPECT_EQ(stream.writes(), row.writes);
    // No name here contains a line feed, so the column is one more than the characters written: 10
    // after "MAY" and six blanks.
    EXPECT_EQ(file.col(), column_after(stream.text()));
  }
}

// The same limits and message as for an integer field, again checked before the name is written.
TEST(OutputFile, NameWidthOutsideItsRangeIsARangeFailure) {
  for (const std::int32_t width : {-1, 256}) {
    SCOPED_TRACE(width);
    recording_output_stream stream;
    output_file file(stream);
    EXPECT_EQ(
        message_of<console::range_failure>([&] { file.put("MAY", width, type_set::upper_case); }),
        "field width outside 0..255");
    EXPECT_TRUE(stream.writes().empty());
  }
}

TEST(OutputFile, ImageOfEachMonth) {
  const std::vector<std::string> names = {"JANUARY",   "FEBRUARY", "MARCH",    "APRIL",
                                          "MAY",       "JUNE",     "JULY",     "AUGUST",
                                          "SEPTEMBER", "OCTOBER",  "NOVEMBER", "DECEMBER"};
  // Positions count from 0, so JANUARY is 0 and DECEMBER is 11, one less than the usual month
  // numbers.
  for (std::size_t p = 0; p < names.size(); ++p) {
    SCOPED_TRACE(p);
    EXPECT_EQ(console::image_enumeration_8(p, date_pack::month_names, date_pack::month_starts),
              names[p]);
  }
}

TEST(OutputFile, ImageOfAnotherEnumeration) {
  // Names of one and of several letters, the last one ending the string.
  constexpr std::string_view names = "RGREENBLUE";
  // Start positions count from 1, and name p runs from starts[p] up to just before starts[p + 1].
  // GREEN is position 1 and takes characters 2 to 6; BLUE takes 7 to 10. Three names therefore
  // need four entries, the last being one past the end of the string.
  constexpr std::uint8_t starts[] = {1, 2, 7, 11};
  EXPECT_EQ(console::image_enumeration_8(0, names, starts), "R");
  EXPECT_EQ(console::image_enumeration_8(1, names, starts), "GREEN");
  EXPECT_EQ(console::image_enumeration_8(2, names, starts), "BLUE");
}

// --- counters ---

TEST(OutputFile, CountersAfterEachKindOfRequest) {
  // The expected counters are those of the whole run up to and including the step, not of the step
  // alone.
  struct step {
    const char* what;
    request run;
    std::int32_t col;
    std::int32_t line;
  };
  // The order matters, as each step starts from the column the one before it left: the five
  // characters of "  -12" take it from 5 to 10, "16#FF#" takes it to 16, and "MAY" with three
  // blanks to 22.
  const std::vector<step> steps = {
      {"a character", [](output_file& f) { f.put('a'); }, 2, 1},
      {"a string", [](output_file& f) { f.put("bcd"); }, 5, 1},
      {"an empty string", [](output_file& f) { f.put(""); }, 5, 1},
      {"an integer field", [](output_file& f) { f.put_int(-12, 5, 10); }, 10, 1},
      {"a based integer field", [](output_file& f) { f.put_int(255, 0, 16); }, 16, 1},
      {"a name field with blanks", [](output_file& f) { f.put("MAY", 6, type_set::upper_case); },
       22, 1},
      {"put_line", [](output_file& f) { f.put_line("x"); }, 1, 2},
      {"new_line 2", [](output_file& f) { f.new_line(2); }, 1, 4},
      {"terminate_line at column 1", [](output_file& f) { (void)f.terminate_line(); }, 1, 4},
      {"a string again", [](output_file& f) { f.put("yz"); }, 3, 4},
      {"terminate_line", [](output_file& f) { (void)f.terminate_line(); }, 1, 5},
      {"put_line of an empty string", [](output_file& f) { f.put_line(""); }, 1, 6},
  };
  // One file serves all the steps, so inserting or moving a step changes the expected counters
  // after it and the text checked at the end.
  recording_output_stream stream;
  output_file file(stream);
  EXPECT_EQ(file.col(), 1);
  EXPECT_EQ(file.line(), 1);
  EXPECT_EQ(file.page(), 1);
  for (const auto& s : steps) {
    SCOPED_TRACE(s.what);
    s.run(file);
    EXPECT_EQ(file.col(), s.col);
    EXPECT_EQ(file.line(), s.line);
    EXPECT_EQ(file.page(), 1);
  }
  // The terminate_line at column 1 adds nothing to this text. The one after "yz" adds the line
  // feed that ends it, and the last line feed is the empty put_line's.
  EXPECT_EQ(stream.text(), "abcd  -1216#FF#MAY   x\n\n\nyz\n\n");
}

// --- the line end at close ---

TEST(OutputFile, TerminateLineAtColumnOneWritesNothing) {
  // Covers both ways of standing at column 1: a file nothing was written to, and one whose last
  // line was just ended. An empty result means that no write was refused.
  recording_output_stream stream;
  output_file file(stream);
  EXPECT_FALSE(file.terminate_line().has_value());
  file.put_line("done");
  EXPECT_FALSE(file.terminate_line().has_value());
  EXPECT_EQ(stream.writes(), blocks{"done\n"});
}

TEST(OutputFile, TerminateLineEndsAnUnfinishedLine) {
  recording_output_stream stream;
  output_file file(stream);
  // Leaves the column at 15. A column other than 1 is what marks the line as unfinished.
  file.put("Enter a date: ");
  EXPECT_FALSE(file.terminate_line().has_value());
  EXPECT_EQ(stream.writes(), (blocks{"Enter a date: ", "\n"}));
  EXPECT_EQ(file.col(), 1);
  EXPECT_EQ(file.line(), 2);
}

TEST(OutputFile, RefusedTerminateLineIsReturnedNotRaised) {
  recording_output_stream stream;
  output_file file(stream);
  file.put("x");
  // Write 1 is the "x"; write 2 is the line feed that terminate_line tries to add.
  stream.refuse_write(2);
  std::optional<console::device_error> refused;
  EXPECT_NO_THROW(refused = file.terminate_line());
  // An ASSERT, not an EXPECT: the lines below dereference `refused`, which must not happen when it
  // is empty.
  ASSERT_TRUE(refused.has_value());
  EXPECT_STREQ(refused->full_name(), "CONSOLE.DEVICE_ERROR");
  EXPECT_EQ(refused->message(), "standard output refused the line end closing its last line");
  EXPECT_EQ(stream.writes(), blocks{"x"});
}

/// Every request the writer takes, each with arguments that would write.
std::vector<std::pair<const char*, request>> every_request() {
  // Putting an empty string writes nothing on an open file, yet on a closed one it must raise like
  // the others, so the open check cannot depend on there being something to write.
  return {
      {"put of a character", [](output_file& f) { f.put('x'); }},
      {"put of a string", [](output_file& f) { f.put("xy"); }},
      {"put of an empty string", [](output_file& f) { f.put(""); }},
      {"put_line", [](output_file& f) { f.put_line("xy"); }},
      {"put_line of an empty string", [](output_file& f) { f.put_line(""); }},
      {"new_line", [](output_file& f) { f.new_line(1); }},
      {"put_int", [](output_file& f) { f.put_int(7, 1, 10); }},
      {"put of a name field", [](output_file& f) { f.put("MAY", 5, type_set::upper_case); }},
      {"put_item", [](output_file& f) { f.put_item("xy"); }},
  };
}

TEST(OutputFile, CloseEndsTheLineThenRefusesEveryRequest) {
  for (const auto& [what, run_request] : every_request()) {
    SCOPED_TRACE(what);
    // C++17 does not let a lambda capture a structured binding, so the request is copied into an
    // ordinary variable for the lambda below.
    const request run = run_request;
    recording_output_stream stream;
    output_file file(stream);
    file.put("Enter a date: ");
    EXPECT_FALSE(file.close().has_value());
    EXPECT_EQ(stream.writes(), (blocks{"Enter a date: ", "\n"}));
    EXPECT_EQ(message_of<console::status_error>([&] { run(file); }), "standard output is not open");
    // Closing again is allowed: it reports no error and adds no second line end.
    EXPECT_FALSE(file.close().has_value());
    EXPECT_EQ(stream.writes(), (blocks{"Enter a date: ", "\n"}));
  }
}

TEST(OutputFile, CloseAtColumnOneWritesNothing) {
  recording_output_stream stream;
  output_file file(stream);
  // new_line writes its own line end and returns the column to 1, so close has nothing to add.
  file.new_line(1);
  EXPECT_FALSE(file.close().has_value());
  EXPECT_EQ(stream.writes(), blocks{"\n"});
}

TEST(OutputFile, RefusedLineEndAtCloseIsReturnedAndTheFileIsClosed) {
  recording_output_stream stream;
  output_file file(stream);
  file.put('x');
  // Write 2 is the line end that close adds after the unfinished "x".
  stream.refuse_write(2);
  const auto refused = file.close();
  ASSERT_TRUE(refused.has_value());
  EXPECT_EQ(refused->message(), "standard output refused the line end closing its last line");
  EXPECT_EQ(stream.writes(), blocks{"x"});
  // The file counts as closed even though its line end was refused: the next request raises
  // status_error, not the device_error of another attempt to write.
  EXPECT_EQ(message_of<console::status_error>([&] { file.put('y'); }),
            "standard output is not open");
}

// --- refused writes ---

// Refuse the n-th write and every later one, for n = 1, 2, 3, ... past the
// last write of a run: each run must end in a device_error from the request
// that made that write, with exactly the blocks before it written, or in full
// success.
TEST(OutputFile, RefusedWriteAtEveryPointOfARun) {
  struct expected_write {
    // The exact characters of one write call, in the order in which the call makes them.
    std::string block;
    const char* message;  // the device_error's when this write is refused
  };
  struct call {
    const char* what;
    request run;
    // Empty for a request that writes nothing. Such a call takes no write number, so no refusal
    // can fall on it.
    std::vector<expected_write> writes;
  };
  // The message depends on how the text is written, not on which request was made: in a name field
  // a refused name is a piece of text, while a refused blank after it is a character.
  const char* string_refused = "standard output refused a piece of text";
  const char* character_refused = "standard output refused a character";
  const char* line_end_refused = "standard output refused a line end";
  // clang-format off
  const std::vector<call> calls = {
      {"put of a string", [](output_file& f) { f.put("ab"); }, {{"ab", string_refused}}},
      {"put of an empty string", [](output_file& f) { f.put(""); }, {}},
      {"put of a character", [](output_file& f) { f.put(' '); }, {{" ", character_refused}}},
      {"put_int", [](output_file& f) { f.put_int(5, 4, 10); }, {{"   5", string_refused}}},
      {"put of a name field", [](output_file& f) { f.put("MAY", 5, type_set::upper_case); },
       {{"MAY", string_refused}, {" ", character_refused}, {" ", character_refused}}},
      {"put_line", [](output_file& f) { f.put_line("end"); },
       {{"end\n", "standard output refused a line"}}},
      {"new_line 2", [](output_file& f) { f.new_line(2); },
       {{"\n", line_end_refused}, {"\n", line_end_refused}}},
      {"put of a string after the line ends", [](output_file& f) { f.put("z"); },
       {{"z", string_refused}}},
  };
  // clang-format on
  blocks all;
  // Points into `calls`, which is const and outlives this vector, so the pointers stay valid.
  std::vector<const expected_write*> by_number;  // index n - 1
  // Maps a write to the call that makes it. Write 5 is the first blank after "MAY", so call_of[4]
  // is 4, the index of the name field call.
  std::vector<std::size_t> call_of;              // index n - 1
  for (std::size_t c = 0; c < calls.size(); ++c) {
    for (const auto& w : calls[c].writes) {
      all.push_back(w.block);
      by_number.push_back(&w);
      call_of.push_back(c);
    }
  }

  // The calls make ten writes in all, so n goes from 1 to 11; at 11 the refused write is never
  // reached and the run must succeed.
  for (std::size_t n = 1; n <= all.size() + 1; ++n) {
    SCOPED_TRACE(testing::Message() << "write " << n << " refused");
    recording_output_stream stream;
    stream.refuse_write(n);
    output_file file(stream);
    std::optional<std::size_t> failed_call;
    std::string message;
    // Stops at the first call that fails, so the blocks and the column checked below are those
    // left by that failure, with no later request in between.
    for (std::size_t c = 0; c < calls.size() && !failed_call; ++c) {
      try {
        calls[c].run(file);
      } catch (const console::device_error& refused) {
        failed_call = c;
        message = refused.message();
      }
    }
    // The last call puts "z" right after a line end, hence column 2.
    if (n > all.size()) {
      EXPECT_FALSE(failed_call.has_value());
      EXPECT_EQ(stream.writes(), all);
      EXPECT_EQ(file.col(), 2);
      continue;
    }
    // Ends the test here if no call failed, as the next check dereferences `failed_call`.
    ASSERT_TRUE(failed_call.has_value());
    EXPECT_EQ(*failed_call, call_of[n - 1]) << calls[*failed_call].what;
    EXPECT_EQ(message, by_number[n - 1]->message);
    const auto kept = static_cast<std::ptrdiff_t>(n - 1);
    // With n = 5 the first four blocks must be there: "ab", " ", "   5" and "MAY". The refused
    // blank must not be.
    EXPECT_EQ(stream.writes(), blocks(all.begin(), all.begin() + kept));
    // The column counts what reached the stream and nothing that did not.
    EXPECT_EQ(file.col(), column_after(stream.text()));
  }
}

}  // namespace
