// Printing and reading a date. Printing: the bytes and write calls of a
// printed date and of the field converters' writers. Reading: what
// `date_pack::get` returns or raises for each kind of input, the exact error
// line it writes, and how much of the input it leaves for the dialogue to
// discard; the reading side of `int_io` and `month_io` beneath it; and the
// failures of the streams passing through it. The reading tables are read
// from a stream that hands out nothing and from streams that hand out runs
// of several lengths, and must read the same from each.
#include "dates/date_io.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "console/current_files.h"
#include "console/output/output_file.h"
#include "console/shared/failure.h"
#include "console/shared/field_result.h"
#include "dates/date.h"
#include "dates/int_io.h"
#include "dates/month_io.h"
#include "tests/support/current_files_fixture.h"
#include "tests/support/current_files_guard.h"
#include "tests/support/memory_input_stream.h"
#include "tests/support/recording_output_stream.h"
#include "tests/support/run_lengths.h"

namespace {

using date_pack::date;
using month = date_pack::month_type;
using blocks = std::vector<std::string>;

constexpr date date_of(std::int32_t day, date_pack::month_type month, std::int32_t year) {
  return {day, month, year};
}

// --- printing a date ---

struct put_row {
  date item;
  blocks writes;  // day, blank, month, blank, year
};

void PrintTo(const put_row& row, std::ostream* os) {
  for (const auto& block : row.writes) *os << block;
}

class DatePut : public testing_support::current_files_fixture,
                public testing::WithParamInterface<put_row> {};

TEST_P(DatePut, WritesFiveBlocksAndNoLineEnd) {
  const put_row& row = GetParam();
  date_pack::put(row.item);
  EXPECT_EQ(out().writes(), row.writes);
  std::string text;
  for (const auto& block : row.writes) text += block;
  EXPECT_EQ(out().text(), text);
  EXPECT_EQ(out_file().col(), static_cast<std::int32_t>(text.size()) + 1);
  EXPECT_EQ(out_file().line(), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Dates, DatePut,
    testing::Values(
        put_row{date_of(1, month::january, 2000), {"1", " ", "JANUARY", " ", "2000"}},
        put_row{date_of(25, month::december, 1999), {"25", " ", "DECEMBER", " ", "1999"}},
        put_row{date_of(9, month::september, 1752), {"9", " ", "SEPTEMBER", " ", "1752"}},
        put_row{date_of(31, month::december, 2100), {"31", " ", "DECEMBER", " ", "2100"}},
        put_row{date_of(1, month::january, 1700), {"1", " ", "JANUARY", " ", "1700"}},
        put_row{date_of(29, month::february, 2000), {"29", " ", "FEBRUARY", " ", "2000"}},
        put_row{date_of(10, month::may, 1999), {"10", " ", "MAY", " ", "1999"}}),
    [](const testing::TestParamInfo<put_row>& info) {
      const blocks& w = info.param.writes;
      return w[0] + "_" + w[2] + "_" + w[4];
    });

class DatePrinting : public testing_support::current_files_fixture {};

TEST_F(DatePrinting, ContinuesTheLineItIsOn) {
  out_file().put("    OK: of course, ");
  date_pack::put(date_of(9, month::september, 1752));
  out_file().put_line(" is past history");
  EXPECT_EQ(out().text(), "    OK: of course, 9 SEPTEMBER 1752 is past history\n");
  EXPECT_EQ(out_file().col(), 1);
}

// Refusing the n-th write of the five stops the date there: device_error
// passes out unchanged, and the blocks before it stay written.
TEST(DatePutRefused, KeepsWhatWasWritten) {
  const blocks all = {"25", " ", "DECEMBER", " ", "1999"};
  const char* messages[] = {
      "standard output refused a piece of text", "standard output refused a character",
      "standard output refused a piece of text", "standard output refused a character",
      "standard output refused a piece of text"};
  for (std::size_t n = 1; n <= all.size() + 1; ++n) {
    SCOPED_TRACE(testing::Message() << "write " << n << " refused");
    testing_support::recording_output_stream stream;
    stream.refuse_write(n);
    console::output_file file(stream);
    const testing_support::current_files_guard current(nullptr, &file);
    std::string message;
    bool refused = false;
    try {
      date_pack::put(date_of(25, month::december, 1999));
    } catch (const console::device_error& failure) {
      refused = true;
      message = failure.message();
    }
    EXPECT_EQ(refused, n <= all.size());
    if (refused) {
      EXPECT_EQ(message, messages[n - 1]);
    }
    const auto kept = static_cast<std::ptrdiff_t>(std::min(n - 1, all.size()));
    EXPECT_EQ(stream.writes(), blocks(all.begin(), all.begin() + kept));
  }
}

TEST_F(DatePrinting, WithoutACurrentOutputIsAStatusError) {
  console::set_current_output(nullptr);
  EXPECT_THROW(date_pack::put(date_of(1, month::january, 2000)), console::status_error);
  EXPECT_TRUE(out().writes().empty());
}

// --- the field converters' writers ---

TEST_F(DatePrinting, MonthFieldWidthAndCase) {
  struct row {
    date_pack::month_type month;
    std::int32_t width;
    console::type_set set;
    blocks writes;
  };
  using m = month;
  using console::type_set;
  const std::vector<row> rows = {
      {m::september, 0, type_set::upper_case, {"SEPTEMBER"}},
      {m::june, 2, type_set::upper_case, {"JUNE"}},
      {m::may, 9, type_set::lower_case, {"may", " ", " ", " ", " ", " ", " "}},
      {m::may, 5, type_set::upper_case, {"MAY", " ", " "}},
      {m::february, 0, type_set::lower_case, {"february"}},
      {m::december, 8, type_set::lower_case, {"december"}},
  };
  std::size_t seen = 0;
  for (const auto& r : rows) {
    SCOPED_TRACE(testing::Message()
                 << "month " << static_cast<int>(r.month) << " width " << r.width);
    date_pack::month_io::put(r.month, r.width, r.set);
    const auto& writes = out().writes();
    ASSERT_GE(writes.size(), seen);
    EXPECT_EQ(blocks(writes.begin() + static_cast<std::ptrdiff_t>(seen), writes.end()), r.writes);
    seen = writes.size();
  }
}

TEST_F(DatePrinting, MonthFieldDefaultsToWidthZeroInCapitals) {
  date_pack::month_io::put(month::march);
  EXPECT_EQ(out().writes(), blocks{"MARCH"});
}

TEST_F(DatePrinting, IntegerFieldDefaultsToBaseTen) {
  date_pack::int_io::put(5, 4);
  date_pack::int_io::put(-123, 1);
  date_pack::int_io::put(31, 0, 16);
  EXPECT_EQ(out().writes(), (blocks{"   5", "-123", "16#1F#"}));
}

// --- reading a date ---

const std::string day_line = "    **** error: day must be in the range 1..31\n";
const std::string month_line = "    **** error: month must be spelt in full\n";
const std::string year_line = "    **** error: year must be in the range 1700..2100\n";
const std::string february_line = "    **** error: February never has that many days!\n";

std::string thirty_days_line(const std::string& name) {
  return "    **** error: " + name + " only has 30 days\n";
}

std::string common_year_line(const std::string& year) {
  return "    **** error: " + year + " is not a leap year!\n";
}

enum class outcome { valid, date_format, date_blank, end_error };

struct row {
  std::string name;  // the test's name: letters, digits and underscores
  std::string input;
  outcome result;
  date value;           // what a valid date reads as
  std::string written;  // the error line of a date_format; nothing otherwise
  std::string unread;
  bool regular_file;
};

void PrintTo(const row& r, std::ostream* os) { *os << r.name; }

row valid(std::string name, std::string input, date value, std::string unread,
          bool regular_file = false) {
  return {std::move(name),   std::move(input), outcome::valid, value, "",
          std::move(unread), regular_file};
}

row refused(std::string name, std::string input, std::string line, std::string unread,
            bool regular_file = false) {
  return {std::move(name), std::move(input),  outcome::date_format, {},
          std::move(line), std::move(unread), regular_file};
}

/// An empty line consumes nothing, so the whole input is still unread.
row blank(std::string name, std::string input) {
  std::string unread = input;
  return {std::move(name), std::move(input), outcome::date_blank, {}, "", std::move(unread), false};
}

/// The end of input while skipping to a field: everything has been consumed.
row ended(std::string name, std::string input) {
  return {std::move(name), std::move(input), outcome::end_error, {}, "", "", false};
}

// clang-format off
const std::vector<row> rows = {
    // What is consumed at each outcome.
    valid("valid_date_leaves_the_line_end", "12 march 2000\n", {12, month::march, 2000}, "\n"),
    blank("empty_line_leaves_its_line_end", "\n12 march 2000\n"),
    refused("day_fault_consumes_the_number", "32 march 2000\n", day_line, " march 2000\n"),
    refused("day_fault_consumes_nothing_that_cannot_begin_a_number", "x march 2000\n", day_line,
            "x march 2000\n"),
    refused("month_fault_consumes_the_word", "12 jan 2000\n", month_line, " 2000\n"),
    refused("month_fault_consumes_nothing_that_cannot_begin_a_word", "12 3 2000\n", month_line,
            "3 2000\n"),
    refused("overlong_word_consumes_up_to_its_tenth_letter", "12 septemberxy 2000\n",
            month_line, "y 2000\n"),
    refused("year_fault_consumes_the_year", "12 march 1699 x\n", year_line, " x\n"),
    refused("month_length_fault_consumes_the_whole_date", "31 april 2000 x\n",
            thirty_days_line("APRIL"), " x\n"),
    ended("end_while_skipping_consumes_everything", "12 march \n \n"),

    // Empty and blank lines.
    blank("no_input_at_all", ""),
    blank("lone_line_end", "\n"),
    valid("blank_line_and_empty_line_before_the_date", " \t\n\n12 march 2000\n",
          {12, month::march, 2000}, "\n"),
    ended("only_blanks_up_to_the_end", "  \t\n"),

    // Leap years and February.
    valid("february_29_in_a_leap_year", "29 february 2000\n", {29, month::february, 2000}, "\n"),
    valid("february_29_in_a_year_divisible_by_4", "29 february 1904\n",
          {29, month::february, 1904}, "\n"),
    valid("february_28_in_a_common_year", "28 february 1900\n", {28, month::february, 1900},
          "\n"),
    refused("february_29_in_1900", "29 february 1900\n", common_year_line("1900"), "\n"),
    refused("february_29_in_2100", "29 february 2100\n", common_year_line("2100"), "\n"),
    refused("february_30", "30 february 2000\n", february_line, "\n"),
    refused("february_31", "31 february 2001\n", february_line, "\n"),

    // The 30-day months.
    refused("april_31", "31 april 2000\n", thirty_days_line("APRIL"), "\n"),
    refused("june_31", "31 june 2000\n", thirty_days_line("JUNE"), "\n"),
    refused("september_31", "31 september 2000\n", thirty_days_line("SEPTEMBER"), "\n"),
    refused("november_31", "31 november 2000\n", thirty_days_line("NOVEMBER"), "\n"),
    valid("april_30", "30 april 2000\n", {30, month::april, 2000}, "\n"),
    valid("may_31", "31 may 2000\n", {31, month::may, 2000}, "\n"),
    refused("year_is_checked_before_the_month_length", "31 april 1600\n", year_line, "\n"),

    // The day.
    refused("day_0", "0 march 2000\n", day_line, " march 2000\n"),
    refused("day_minus_5", "-5 march 2000\n", day_line, " march 2000\n"),
    refused("day_beyond_the_integer_range", "2147483648 march 2000\n", day_line,
            " march 2000\n"),
    refused("day_beyond_32_bits", "4294967296 march 2000\n", day_line, " march 2000\n"),
    valid("day_with_leading_zeros", "007 march 2000\n", {7, month::march, 2000}, "\n"),
    valid("month_right_after_the_day", "12april 2000\n", {12, month::april, 2000}, "\n"),

    // The month.
    refused("month_jan", "12 jan 2000\n", month_line, " 2000\n"),
    refused("month_sept", "12 sept 2000\n", month_line, " 2000\n"),
    refused("month_septembers", "12 septembers 2000\n", month_line, " 2000\n"),
    refused("year_joined_to_the_month", "12 march2000\n", month_line, "\n"),
    valid("month_in_mixed_case", "12 MaRcH 2000\n", {12, month::march, 2000}, "\n"),
    valid("longest_month_name", "12 SEPTEMBER 2000\n", {12, month::september, 2000}, "\n"),

    // The year.
    refused("year_1699", "12 march 1699\n", year_line, "\n"),
    refused("year_2101", "12 march 2101\n", year_line, "\n"),
    refused("year_that_cannot_begin_a_number", "12 march x\n", year_line, "x\n"),
    valid("first_day_of_1700", "1 january 1700\n", {1, month::january, 1700}, "\n"),
    valid("last_day_of_2100", "31 december 2100\n", {31, month::december, 2100}, "\n"),

    // Text after the date, and fields over several lines.
    valid("text_after_the_year_stays_unread", "12 march 2000 and more\n",
          {12, month::march, 2000}, " and more\n"),
    valid("year_on_the_next_line", "12 march\n2000\n", {12, month::march, 2000}, "\n"),
    valid("date_as_the_last_bytes", "12 march 2000", {12, month::march, 2000}, ""),

    // The end of input inside a date.
    ended("end_after_the_month_with_a_line_end", "12 march\n"),
    ended("end_after_the_month", "12 march"),
    ended("end_after_the_day", "12\n"),

    // Form feeds are skipped before a field only in a regular file.
    valid("form_feed_before_the_day_in_a_file", "\f12 march 2000\n", {12, month::march, 2000},
          "\n", true),
    refused("form_feed_before_the_day_in_a_pipe", "\f12 march 2000\n", day_line,
            "\f12 march 2000\n"),
    valid("form_feeds_between_fields_in_a_file", "12\fmarch\f\f2000\n",
          {12, month::march, 2000}, "\n", true),
};
// clang-format on

class DateGet : public testing_support::current_files_fixture,
                public ::testing::WithParamInterface<row> {};

TEST_P(DateGet, OutcomeWrittenAndUnread) {
  const row& r = GetParam();
  testing_support::for_each_run_length([&](std::size_t run_length) {
    use_input(r.input, r.regular_file, run_length);
    const std::size_t written_before = out().text().size();
    date item{};
    std::optional<outcome> result;
    try {
      switch (date_pack::get(item)) {
        case date_pack::date_outcome::date_read: result = outcome::valid; break;
        case date_pack::date_outcome::date_format: result = outcome::date_format; break;
        case date_pack::date_outcome::date_blank: result = outcome::date_blank; break;
      }
    } catch (const console::end_error&) {
      result = outcome::end_error;
    }
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(*result, r.result);
    if (r.result == outcome::valid && result == outcome::valid) {
      EXPECT_EQ(item.day, r.value.day);
      EXPECT_EQ(item.month, r.value.month);
      EXPECT_EQ(item.year, r.value.year);
    }
    EXPECT_EQ(out().text().substr(written_before), r.written);
    EXPECT_EQ(in().unread(), r.unread);
  });
}

INSTANTIATE_TEST_SUITE_P(Inputs, DateGet, ::testing::ValuesIn(rows),
                         [](const auto& info) { return info.param.name; });

using DateGetWrites = testing_support::current_files_fixture;

// The two error lines that hold a month or a year are put together from
// three writes: the start, the field, and the rest with its line end.
TEST_F(DateGetWrites, ErrorLinesAreWrittenInTheirBlocks) {
  struct case_ {
    std::string input;
    std::vector<std::string> blocks;
  };
  const std::vector<case_> cases = {
      {"31 april 2000\n", {"    **** error: ", "APRIL", " only has 30 days\n"}},
      {"31 november 2000\n", {"    **** error: ", "NOVEMBER", " only has 30 days\n"}},
      {"29 february 1900\n", {"    **** error: ", "1900", " is not a leap year!\n"}},
      {"30 february 2000\n", {february_line}},
      {"12 march 1699\n", {year_line}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    use_input(c.input);
    const std::size_t before = out().writes().size();
    date item{};
    EXPECT_EQ(date_pack::get(item), date_pack::date_outcome::date_format);
    const std::vector<std::string> blocks(out().writes().begin() + static_cast<long>(before),
                                          out().writes().end());
    EXPECT_EQ(blocks, c.blocks);
  }
}

// A refused write of any block of an error line is the device's failure and
// passes out of `get` as it is; what was written before it stays written.
TEST_F(DateGetWrites, RefusedWriteOfTheErrorLineIsADeviceError) {
  struct case_ {
    std::string input;
    std::size_t blocks;
  };
  const std::vector<case_> cases = {
      {"32 march 2000\n", 1},
      {"31 april 2000\n", 3},
      {"29 february 1900\n", 3},
  };
  for (const auto& c : cases) {
    for (std::size_t n = 1; n <= c.blocks; ++n) {
      SCOPED_TRACE(c.input + " refused write " + std::to_string(n));
      use_input(c.input);
      testing_support::recording_output_stream stream;
      console::output_file file(stream);
      const testing_support::current_files_guard current(&in_file(), &file);
      stream.refuse_write(n);
      date item{};
      EXPECT_THROW(static_cast<void>(date_pack::get(item)), console::device_error);
      EXPECT_EQ(stream.writes().size(), n - 1);
    }
  }
}

// A refused read or push-back at any point of a date passes out of `get` as
// `device_error` and writes nothing; no field's handler takes it for a fault.
TEST_F(DateGetWrites, RefusedReadOrPushBackIsADeviceError) {
  const std::vector<std::string> inputs = {"12 march 2000\n", "32 march 2000\n", "12 jan 2000\n",
                                           "31 april 2000\n"};
  for (const bool push_back : {false, true}) {
    for (const auto& input : inputs) {
      // Refuse the first, second, ... operation until the date is read through.
      for (std::size_t n = 1;; ++n) {
        SCOPED_TRACE(input + (push_back ? " refused push-back " : " refused read ") +
                     std::to_string(n));
        ASSERT_LT(n, 200U);
        use_input(input);
        if (push_back) {
          in().refuse_push_back(n);
        } else {
          in().refuse_read(n);
        }
        const std::size_t before = out().text().size();
        date item{};
        try {
          static_cast<void>(date_pack::get(item));
          break;
        } catch (const console::device_error&) {
          EXPECT_EQ(out().text().size(), before);
        }
      }
    }
  }
}

/// A converter's field is `value`, or refused as a data error, which is the
/// one refusal that the converters pass on.
template <class T>
void expect_field(const console::field_result<T>& field, const std::optional<T>& value) {
  if (value) {
    EXPECT_EQ(field, console::field_result<T>(*value));
  } else {
    EXPECT_EQ(field.refused(), console::refusal::data);
  }
}

// int_io's reader: the integer as read, with no range but the integer's own;
// a literal the integer reader refuses for its value or form, or a field too
// long for it, is refused.
using IntIoGet = testing_support::current_files_fixture;

TEST_F(IntIoGet, RefusedFieldsGiveNothing) {
  struct case_ {
    std::string input;
    std::optional<std::int32_t> value;
    std::string unread;
  };
  const std::vector<case_> cases = {
      // accepted
      {"12 ", 12, " "},
      {"-5 ", -5, " "},
      {"2000\n", 2000, "\n"},
      {"-2147483648 ", -2147483647 - 1, " "},
      // range failures of the integer reader
      {"x", std::nullopt, "x"},
      {"2147483648 ", std::nullopt, " "},
      {"1E10 ", std::nullopt, " "},
      {"+ 5", std::nullopt, " 5"},
      {"17#1# ", std::nullopt, " "},
      // characters the literal does not use; a field too long
      {"1E ", std::nullopt, " "},
      {std::string(256, '1'), std::nullopt, ""},
  };
  testing_support::for_each_run_length([&](std::size_t run_length) {
    for (const auto& c : cases) {
      SCOPED_TRACE(c.input);
      use_input(c.input, false, run_length);
      expect_field(date_pack::int_io::get(), c.value);
      EXPECT_EQ(in().unread(), c.unread);
    }
  });
}

TEST_F(IntIoGet, EndOfInputWhileSkippingPasses) {
  use_input(" \n\t\n");
  EXPECT_THROW(date_pack::int_io::get(), console::end_error);
  EXPECT_EQ(in().unread(), "");
}

// month_io's reader: one of the twelve names in full, in any case; anything
// else read as a word is refused.
using MonthIoGet = testing_support::current_files_fixture;

TEST_F(MonthIoGet, NamesAndRefusedWords) {
  struct case_ {
    std::string input;
    std::optional<month> value;
    std::string unread;
  };
  const std::vector<case_> cases = {
      // the names
      {"MaRcH,", month::march, ","},
      {"january ", month::january, " "},
      {"\n  december", month::december, ""},
      {"September\n", month::september, "\n"},
      // words that name no month
      {"jan ", std::nullopt, " "},
      {"sept ", std::nullopt, " "},
      {"march2000 ", std::nullopt, " "},
      {"may_ ", std::nullopt, " "},
      {"'a' ", std::nullopt, " "},
      {"12 ", std::nullopt, "12 "},
      // longer than the longest name: the tenth character is lost
      {"septembers ", std::nullopt, " "},
      {"septemberxy ", std::nullopt, "y "},
      {"january2000 ", std::nullopt, "0 "},
      {"SEPTEMBER_ ", std::nullopt, " "},
      // where the word ends: the last name at the end of the input, at its
      // longest, and the underscores and blanks that end it
      {"JuLy", month::july, ""},
      {"SEPTEMBER", month::september, ""},
      {"june\tjuly", month::june, "\tjuly"},
      {"may__x ", std::nullopt, "_x "},
      {"may__", std::nullopt, "_"},
  };
  testing_support::for_each_run_length([&](std::size_t run_length) {
    for (const auto& c : cases) {
      SCOPED_TRACE(c.input);
      use_input(c.input, false, run_length);
      expect_field(date_pack::month_io::get(), c.value);
      EXPECT_EQ(in().unread(), c.unread);
    }
  });
}

TEST_F(MonthIoGet, EndOfInputWhileSkippingPasses) {
  use_input("  \n");
  EXPECT_THROW(date_pack::month_io::get(), console::end_error);
  EXPECT_EQ(in().unread(), "");
}

}  // namespace
