// The integer field reader on an in-memory stream: which numerals it accepts
// and what each read consumes. Every row gives the input, the value or the
// failure, and exactly what is left unread; unless a row says otherwise the
// input ends in a space, which is then the next unread character. Every
// table is read from a stream that hands out nothing and from streams that
// hand out runs of several lengths, and must read the same from each.
#include "console/input/get_int.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>

#include "console/input/input_file.h"
#include "console/shared/failure.h"
#include "tests/support/memory_input_stream.h"
#include "tests/support/read_outcome.h"
#include "tests/support/refusal_sweep.h"
#include "tests/support/run_lengths.h"

namespace {

using testing_support::for_each_pipe_and_file;
using testing_support::for_each_run_length;
using testing_support::memory_input_stream;

using testing_support::data_error_out;
using testing_support::device_error_out;
using testing_support::end_error_out;
using testing_support::outcome;
using testing_support::range_failure_out;
using testing_support::value;

// Gives the loops below one callable whose result can be compared with a row, whether the read
// returned a number or failed. It is also handed as it stands to the refusal sweep near the end.
outcome read_int(console::input_file& file) {
  // The call sits inside a lambda so that outcome_of runs it and can turn a raised failure into an
  // outcome. The capture is by reference, so the read moves the caller's own file forward and the
  // caller can look at the stream afterwards.
  return testing_support::outcome_of([&] { return console::get_int(file); });
}

// One case of the main table. Rows are filled by position, and what, input and unread are all
// strings, so two of them swapped would still compile and only show up as a failing row.
struct int_row {
  std::string what;
  // Held as a std::string because the rows about very long fields are put together at run time
  // from repeated() and a tail.
  std::string input;
  outcome expected;
  // The whole remainder of the input, not just its next character. It is checked for failures too,
  // and tells two kinds of refusal apart: "x " fails with nothing taken and leaves "x ", while
  // "8#9# " fails after the literal has been consumed to its end and leaves " ".
  std::string unread;
};

// The parentheses matter: they choose the constructor taking a count and a character, so
// repeated(3, '0') gives "000". Braces would ask for a list of characters instead.
std::string repeated(std::size_t count, char c) { return std::string(count, c); }

// The rows fix which failure belongs to which fault. No digit, a misplaced underscore, a missing
// or mismatched closing delimiter, a bad base, a digit outside the base and a number out of range
// give the range failure. A delimiter or exponent mark with no digit after it, a negative exponent
// and a field over 255 characters give data_error. Blanks and line feeds up to the end give
// end_error. Where two faults meet the order shows: "17## " is refused for its base, although
// "16## " is a data_error for its empty part.
TEST(GetInt, Table) {
  // Some numbers worked out: "16#1F#E1 " is 31 times 16, so 496, as the exponent counts in the
  // literal's base. "429496730E1 " is 4294967300, five above the largest 32-bit unsigned value. Of
  // 300 ones, 44 stay unread: the 256th character is still taken, then the read gives up, and
  // data_error wins although the digits are also far out of range. The smallest value is written
  // -2147483647 - 1 because 2147483648 does not fit a 32-bit int, and the minus sign applies only
  // after the literal has its type.
  const int_row rows[] = {
      // decimal numerals
      {"plain", "12 ", value(12), " "},
      {"blanks, tabs and empty lines first", " \t\n\n\t 7 ", value(7), " "},
      {"plus sign", "+5 ", value(5), " "},
      {"minus sign", "-5 ", value(-5), " "},
      {"minus zero", "-0 ", value(0), " "},
      {"leading zeros", "007 ", value(7), " "},
      {"a point ends the field", "1.5 ", value(1), ".5 "},
      {"a word after the digits", "12JANUARY ", value(12), "JANUARY "},
      {"a letter that is a digit of base 16 after the digits", "12A ", value(12), "A "},
      {"a carriage return ends the field", "12\r\n", value(12), "\r\n"},
      {"a plus sign ends the field", "12+3 ", value(12), "+3 "},
      {"no digit", "x ", range_failure_out, "x "},
      // nothing is loaded past a character that cannot start a numeral
      {"a # first", "#1# ", range_failure_out, "#1# "},
      {"a : first", ":1: ", range_failure_out, ":1: "},
      {"an E first", "E1 ", range_failure_out, "E1 "},
      {"an e first", "e1 ", range_failure_out, "e1 "},

      // underscores
      {"underscore between digits", "1_000 ", value(1000), " "},
      {"several underscores", "214_748_364_7 ", value(2147483647), " "},
      {"two underscores", "1__0 ", range_failure_out, "_0 "},
      {"trailing underscore", "15_ ", range_failure_out, " "},
      {"leading underscore", "_5 ", range_failure_out, "_5 "},
      {"underscore after the sign", "-_5 ", range_failure_out, "_5 "},
      {"underscore in the base", "1_6#F# ", value(15), " "},
      {"an underscore between every digit", "-1_2_3_4_5_6_7_8_9 ", value(-123456789), " "},

      // signs
      {"sign, blank, digit", "+ 5 ", range_failure_out, " 5 "},
      {"a sign alone", "- ", range_failure_out, " "},
      {"a sign before a letter", "+x ", range_failure_out, "x "},
      {"two signs", "+-5 ", range_failure_out, "-5 "},
      {"two minus signs", "--5 ", range_failure_out, "-5 "},

      // based literals
      {"base 16 with #", "16#1F# ", value(31), " "},
      {"base 16, small letters", "16#1f# ", value(31), " "},
      {"a small letter alone", "16#a# ", value(10), " "},
      {"small letters a to e", "16#abcde# ", value(703710), " "},
      {"base 16 with :", "16:1F: ", value(31), " "},
      {"base 2", "2#1010# ", value(10), " "},
      {"underscore in the based part", "16#F_F# ", value(255), " "},
      {"E is a digit in base 16", "16#1E1# ", value(481), " "},
      {"digits after the closing delimiter", "2#1#2 ", value(1), "2 "},
      {"a second closing delimiter", "16#1F## ", value(31), "# "},
      {"closed by the other delimiter", "16#1F: ", range_failure_out, ": "},
      {"opened by :, closed by #", "16:1F# ", range_failure_out, "# "},
      {"no closing delimiter", "16#1F ", range_failure_out, " "},
      {"digit not below base 8", "8#9# ", range_failure_out, " "},
      {"digit not below base 2", "2#12# ", range_failure_out, " "},
      {"A in base 10", "10#A# ", range_failure_out, " "},
      {"base 17", "17#1# ", range_failure_out, " "},
      {"base 1", "1#0# ", range_failure_out, " "},
      {"base 0", "0#0# ", range_failure_out, " "},
      {"base 1 before an empty based part", "1## ", range_failure_out, " "},
      {"base 17 before an empty based part", "17## ", range_failure_out, " "},
      {"empty based part", "16## ", data_error_out, " "},
      {"delimiter followed by nothing", "16# ", data_error_out, " "},
      {"based part begins with an underscore", "16#_F# ", data_error_out, "_F# "},
      {"based part begins with no digit", "16#G# ", data_error_out, "G# "},
      {"two underscores in the based part", "16#F__F# ", range_failure_out, "_F# "},
      {"underscore before the closing delimiter", "16#F_# ", range_failure_out, " "},

      // exponents
      {"E", "1E1 ", value(10), " "},
      {"e", "1e1 ", value(10), " "},
      {"E3", "2E3 ", value(2000), " "},
      {"E+3", "2E+3 ", value(2000), " "},
      {"underscore in the exponent", "2E0_3 ", value(2000), " "},
      {"exponent of a base 2 literal", "2#1#E3 ", value(8), " "},
      {"exponent of a base 16 literal", "16#1F#E1 ", value(496), " "},
      {"e+ after a based literal", "16#1F#e+1 ", value(496), " "},
      {"negative with exponent", "-1E1 ", value(-10), " "},
      {"exponent 0", "5E0 ", value(5), " "},
      {"a delimiter after the exponent ends the field", "2E1#1# ", value(20), "#1# "},
      {"zero with a large exponent", "0E99 ", value(0), " "},
      {"zero with an enormous exponent", "0E99999999999999 ", value(0), " "},
      {"long exponent of leading zeros", "1E00000000000000000001 ", value(10), " "},
      {"mark alone", "1E ", data_error_out, " "},
      {"mark and plus alone", "1E+ ", data_error_out, " "},
      {"negative exponent", "1E-1 ", data_error_out, " "},
      {"mark and minus alone", "1E- ", data_error_out, " "},
      {"mark before a letter", "5Ex ", data_error_out, "x "},
      {"mark before an underscore", "1E_1 ", data_error_out, "_1 "},
      {"underscore ends the exponent", "1E1_ ", range_failure_out, " "},
      {"exponent too large", "1E10 ", range_failure_out, " "},

      // overflow of the unsigned value, at each step
      {"decimal beyond 4294967295", "4294967296 ", range_failure_out, " "},
      {"decimal that would wrap to 1", "4294967297 ", range_failure_out, " "},
      {"decimal one digit too many", "42949672950 ", range_failure_out, " "},
      {"twenty nines", "99999999999999999999 ", range_failure_out, " "},
      {"base that would wrap to 16", "4294967312#1# ", range_failure_out, " "},
      {"based part beyond 4294967295", "16#100000000# ", range_failure_out, " "},
      {"based part that would wrap to 1", "16#100000001# ", range_failure_out, " "},
      {"33 binary digits", "2#1_0000_0000_0000_0000_0000_0000_0000_0001# ", range_failure_out, " "},
      {"exponent beyond 4294967295", "429496730E1 ", range_failure_out, " "},
      {"largest unsigned, times 10", "4294967295E1 ", range_failure_out, " "},
      {"2 to the 32", "2#1#E32 ", range_failure_out, " "},
      {"minus 2 to the 32, by exponent", "-2#1#E32 ", range_failure_out, " "},
      {"3 times 2 to the 31", "2#11#E31 ", range_failure_out, " "},
      {"exponent beyond any count", "1E99999999999 ", range_failure_out, " "},
      {"exponent beyond 32 bits", "1E4294967297 ", range_failure_out, " "},
      {"exponent that would wrap 64 bits to 0", "1E18446744073709551616 ", range_failure_out, " "},
      // at or above 2^64, where a 64-bit accumulator would wrap to a small value
      {"decimal that would wrap 64 bits to 1", "18446744073709551617 ", range_failure_out, " "},
      {"base that would wrap 64 bits to 16", "18446744073709551632#1# ", range_failure_out, " "},
      {"based part that would wrap 64 bits to 1", "16#10000000000000001# ", range_failure_out, " "},

      // the signed range
      {"largest", "2147483647 ", value(2147483647), " "},
      {"largest with plus", "+2147483647 ", value(2147483647), " "},
      {"largest, based", "16#7FFFFFFF# ", value(2147483647), " "},
      {"one above the largest", "2147483648 ", range_failure_out, " "},
      {"one above, based", "16#80000000# ", range_failure_out, " "},
      {"one above, by exponent", "2#1#E31 ", range_failure_out, " "},
      {"largest unsigned, based", "16#FFFFFFFF# ", range_failure_out, " "},
      {"3E9 fits unsigned only", "3E9 ", range_failure_out, " "},
      {"2E9 fits", "2E9 ", value(2000000000), " "},
      {"smallest", "-2147483648 ", value(-2147483647 - 1), " "},
      {"smallest, based", "-16#80000000# ", value(-2147483647 - 1), " "},
      {"smallest, by exponent", "-2#1#E31 ", value(-2147483647 - 1), " "},
      {"one below the smallest", "-2147483649 ", range_failure_out, " "},
      {"minus largest unsigned", "-4294967295 ", range_failure_out, " "},
      {"minus 2 to the 32", "-4294967296 ", range_failure_out, " "},

      // nine digits and ten: the longest plain field, and one digit more
      {"nine digits", "123456789 ", value(123456789), " "},
      {"nine digits, plus sign", "+123456789 ", value(123456789), " "},
      {"nine digits, minus sign", "-999999999 ", value(-999999999), " "},
      {"nine digits with underscores", "123_456_789 ", value(123456789), " "},
      {"ten digits", "1234567890 ", value(1234567890), " "},
      {"ten digits, plus sign", "+1234567890 ", value(1234567890), " "},
      {"ten digits, minus sign", "-1234567890 ", value(-1234567890), " "},
      {"ten digits with underscores", "1_234_567_890 ", value(1234567890), " "},
      {"ten digits with underscores, minus sign", "-2_147_483_648 ", value(-2147483647 - 1), " "},
      {"ten leading zeros", "0000000007 ", value(7), " "},
      {"nine digits, then an underscore", "123456789_ ", range_failure_out, " "},
      {"nine digits, then two underscores", "123456789__1 ", range_failure_out, "_1 "},
      {"nine digits, then a based part", "000000016#F# ", value(15), " "},
      {"nine digits, then an exponent", "100000000E1 ", value(1000000000), " "},
      {"nine digits, then a plus sign", "123456789+ ", value(123456789), "+ "},

      // seventeen characters and eighteen: the longest field read where it
      // lies at hand, and one more, whose digits go on past that
      {"seventeen digits", "00000000000000042 ", value(42), " "},
      {"eighteen digits", "000000000000000042 ", value(42), " "},
      {"sign and sixteen digits", "-0000000000000042 ", value(-42), " "},
      {"sign and seventeen digits", "-00000000000000042 ", value(-42), " "},
      {"seventeen nines", "99999999999999999 ", range_failure_out, " "},
      {"eighteen nines", "999999999999999999 ", range_failure_out, " "},
      {"seventeen with underscores", "1_2_3_4_5_6_7_8_9 ", value(123456789), " "},
      {"eighteen with underscores", "-1_2_3_4_5_6_7_8_9 ", value(-123456789), " "},
      {"seventeen, based", "16#00000000000FF# ", value(255), " "},
      {"eighteen, based", "16#000000000000FF# ", value(255), " "},
      {"seventeen, based beyond 32 bits", "16#FFFFFFFFFFFFF# ", range_failure_out, " "},
      {"seventeen, the closing delimiter last", "2#111111111111_1# ", value(8191), " "},
      {"eighteen, the closing delimiter last", "2#1111111111111_1# ", value(16383), " "},
      {"seventeen with an exponent", "000000000000002E9 ", value(2000000000), " "},
      {"eighteen with an exponent", "0000000000000002E9 ", value(2000000000), " "},
      {"seventeen, the exponent too large", "000000000000003E9 ", range_failure_out, " "},
      {"seventeen, an exponent of zeros", "1E000000000000009 ", value(1000000000), " "},
      {"seventeen, then a based part", "00000000000000016#F# ", value(15), " "},
      {"seventeen, then an exponent", "00000000000000001E1 ", value(10), " "},
      {"seventeen, then an underscore", "00000000000000001_ ", range_failure_out, " "},

      // the field of 255 characters
      {"255 zeros", repeated(255, '0') + " ", value(0), " "},
      {"254 zeros and 7", repeated(254, '0') + "7 ", value(7), " "},
      {"sign and 254 digits", "-" + repeated(253, '0') + "9 ", value(-9), " "},
      {"256 digits", repeated(256, '1') + " ", data_error_out, " "},
      {"sign and 255 digits", "+" + repeated(255, '0') + " ", data_error_out, " "},
      {"255 digits and an underscore", repeated(255, '1') + "_2 ", data_error_out, "2 "},
      {"255 digits and a delimiter", repeated(255, '0') + "#1# ", data_error_out, "1# "},
      {"255 digits and a mark", repeated(255, '0') + "E1 ", data_error_out, "1 "},
      {"a long field refused is all consumed", repeated(300, '1') + " ", data_error_out,
       repeated(44, '1') + " "},

      // the end of the input
      {"last characters of the input", "12", value(12), ""},
      {"only blanks and line feeds to the end", "  \t\n \n", end_error_out, ""},
      {"nothing at all", "", end_error_out, ""},
      {"a sign at the end", "-", range_failure_out, ""},
      {"a plus sign at the end", "+", range_failure_out, ""},
      {"blanks and a sign at the end", "  \n+", range_failure_out, ""},
      {"a signed number at the end", "-7", value(-7), ""},
      {"nine digits at the end", "123456789", value(123456789), ""},
      {"ten digits at the end", "1234567890", value(1234567890), ""},
      {"an underscore at the end", "12_", range_failure_out, ""},
      {"two underscores at the end", "12__", range_failure_out, "_"},
      {"digits and a # at the end", "12#", data_error_out, ""},
      {"digits and a : at the end", "12:", data_error_out, ""},
      {"digits and an E at the end", "12E", data_error_out, ""},
      {"digits and an e at the end", "12e", data_error_out, ""},
      {"digits and a plus sign at the end", "12+", value(12), "+"},
      {"an exponent and its plus sign at the end", "12E+", data_error_out, ""},
      {"a based part cut by the end", "16#1F", range_failure_out, ""},
      {"a mark at the end", "1E", data_error_out, ""},
      {"a delimiter at the end", "16#", data_error_out, ""},
      {"only a #", "#", range_failure_out, "#"},
      {"only a :", ":", range_failure_out, ":"},
      {"only an E", "E", range_failure_out, "E"},
      {"only an e", "e", range_failure_out, "e"},
  };
  // One expected result serves pipes and regular files alike, which holds because no row here
  // contains a form feed. A row with one before the field belongs in the next table, which has a
  // column pair for each kind.
  for_each_pipe_and_file([&](bool regular_file, std::size_t run_length) {
    for (const auto& row : rows) {
      // Adds the row's name to a failure message raised in this pass of the loop; without it a
      // mismatch would show only the shared line numbers below.
      SCOPED_TRACE(row.what);
      // Stream and file are built anew for each row, so that leftovers of one row cannot be read
      // by the next. The stream comes first because the file is built on it, and it is therefore
      // also destroyed last.
      memory_input_stream stream(row.input, regular_file, run_length);
      console::input_file file(stream);
      // This must run before the next check, which looks at what the read left behind. EXPECT
      // rather than ASSERT lets that check and the remaining rows run even after a mismatch.
      EXPECT_EQ(read_int(file), row.expected);
      // Asked of the stream, so looking ahead must not show: "12 " has to leave " " even if its
      // three characters were handed out together.
      EXPECT_EQ(stream.unread(), row.unread);
    }
  });
}

// A form feed before the field is skipped on a regular file only; on a pipe
// it is the first character of the field, which then holds nothing.
struct form_feed_row {
  const char* what;
  std::string input;
  // The pipe and file columns are separate because the same input may fail on one and give a
  // number on the other: "\f12 " is refused on a pipe and reads as 12 from a file.
  outcome on_pipe;
  // A failed read may still have consumed something. In "\n \f 12 " the line feed and the blank
  // are skipped before the form feed stops the read, so "\f 12 " remains.
  std::string unread_on_pipe;
  // With form feeds skipped, an input of nothing else runs out before a field starts, so "\f\f"
  // gives end_error here and a range failure on a pipe.
  outcome on_file;
  std::string unread_on_file;
};

TEST(GetInt, FormFeedBeforeTheField) {
  // The third row has equal columns on purpose: after the digits a form feed is only the character
  // that stops the field, and it is left unread on both kinds.
  const form_feed_row rows[] = {
      {"a form feed, then 12", "\f12 ", range_failure_out, "\f12 ", value(12), " "},
      {"after a line feed and a blank", "\n \f 12 ", range_failure_out, "\f 12 ", value(12), " "},
      {"after the digits it ends the field", "12\f", value(12), "\f", value(12), "\f"},
      {"only form feeds to the end", "\f\f", range_failure_out, "\f\f", end_error_out, ""},
  };
  // Only the run length varies from outside; the body sets up the pipe and the file itself, since
  // they are held to different columns.
  for_each_run_length([&](std::size_t run_length) {
    for (const auto& row : rows) {
      SCOPED_TRACE(row.what);
      // The second argument is the regular_file flag, so false makes this the pipe.
      memory_input_stream pipe(row.input, false, run_length);
      console::input_file from_pipe(pipe);
      EXPECT_EQ(read_int(from_pipe), row.on_pipe);
      EXPECT_EQ(pipe.unread(), row.unread_on_pipe);

      // A second stream over the same input, this time as a regular file. It needs its own
      // input_file as well, since the pipe's read has already used up its characters.
      memory_input_stream file(row.input, true, run_length);
      console::input_file from_file(file);
      EXPECT_EQ(read_int(from_file), row.on_file);
      EXPECT_EQ(file.unread(), row.unread_on_file);
    }
  });
}

// Fields one after another: each read leaves the stopping character for the
// next, as the date reader relies on.
TEST(GetInt, FieldsInARow) {
  // One stream and one file serve the whole sequence, so the steps depend on their order: each
  // starts where the one before stopped, and an early mismatch can upset those after it.
  for_each_run_length([](std::size_t run_length) {
    // The blanks, line feeds and tab lie between fields, while the x directly follows one, so both
    // a skipped separator and a character that blocks the next read are met.
    memory_input_stream stream("12 -3\n\n\t16#FF#E1x123456789 7", false, run_length);
    console::input_file file(stream);
    EXPECT_EQ(read_int(file), value(12));
    // The blank that ended 12 is still there; it is the next read that skips it.
    EXPECT_EQ(stream.unread(), " -3\n\n\t16#FF#E1x123456789 7");
    EXPECT_EQ(read_int(file), value(-3));
    // Two line feeds and a tab are skipped first. 16#FF# is 255, and E1 multiplies it by 16,
    // giving 4080; the x ends the exponent.
    EXPECT_EQ(read_int(file), value(4080));
    EXPECT_EQ(stream.unread(), "x123456789 7");
    // The x cannot start a numeral, so the read fails without taking it. Repeating the read would
    // fail at the same place again.
    EXPECT_EQ(read_int(file), range_failure_out);
    EXPECT_EQ(stream.unread(), "x123456789 7");
    // Taking the x by hand is what gets past it. It also shows that getc and the field reader
    // share one position in the input.
    EXPECT_EQ(file.getc(), 'x');
    EXPECT_EQ(read_int(file), value(123456789));
    // This field is ended by the end of the input instead of a stopping character, which still
    // counts as a good read and leaves nothing.
    EXPECT_EQ(read_int(file), value(7));
    EXPECT_EQ(stream.unread(), "");
  });
}

// Refusing the n-th read or push-back, for n = 1, 2, ... until the field is
// read: each refusal raises device_error, and the next read goes on from the
// next unread character.
TEST(GetInt, EveryRefusalRaisesDeviceError) {
  // The field has leading blanks, a sign, a base, both delimiters and a signed exponent, so a
  // refusal can fall in many different parts of it. Its value is 31 times 16, negated: -496. The
  // blank before the X stops the field and must remain.
  testing_support::sweep_refusals(" \n-16#1F#E+1 X", false, read_int, value(-496), " X");
}

TEST(GetInt, ClosedFileRaisesStatusError) {
  // The input is a valid field, so a failure can only come from the file being closed.
  memory_input_stream stream("12 ");
  console::input_file file(stream);
  file.close();
  // Calls get_int directly instead of through read_int, because EXPECT_THROW has to see the
  // exception itself to check its type.
  EXPECT_THROW(console::get_int(file), console::status_error);
  // The refusal must come before anything is consumed, so the input is still whole.
  EXPECT_EQ(stream.unread(), "12 ");
}

}  // namespace
