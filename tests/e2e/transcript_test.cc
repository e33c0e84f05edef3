// Whole dialogues with the real program: input bytes in, the exact bytes of
// standard output and standard error and the exit status out. Every row runs
// twice, with standard input from a pipe and from a regular file; the two
// differ only where a form feed meets the reader, and such rows give the
// regular file's outcome of their own.
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "tests/e2e/process_runner.h"
#include "tests/support/dialogue_texts.h"

namespace morvante_e2e {

using namespace testing_support;
namespace {

struct expected {
  std::string out;
  std::string err;
  int status;
};

struct transcript {
  const char* name;
  std::string input;
  expected outcome;
  std::optional<expected> from_regular_file;  // when it differs from a pipe's
};

void PrintTo(const transcript& row, std::ostream* os) { *os << row.name; }

/// A run that ends normally: nothing on standard error, status 0.
expected normal(std::string out) { return {std::move(out), "", 0}; }

std::vector<transcript> transcripts() {
  const std::string banner = opening_banner();
  const std::string p = prompt();
  const std::string closing = closing_banner();
  const std::string close_lf(line_end_at_close);
  // clang-format off
  return {
      // The short dialogue as the user sees it.
      {"sample_dialogue", std::string(sample_input), normal(std::string(sample_output)), {}},

      // Classification against 1 JANUARY 2000, and the numerals and letter
      // case the fields accept.
      {"classification",
       "1 january 2000\n31 december 1999\n2 january 2000\n1 february 1999\n1 january 2001\n\n",
       normal(banner + p + ok("1 JANUARY 2000", today) + p + ok("31 DECEMBER 1999", past) + p +
              ok("2 JANUARY 2000", to_come) + p + ok("1 FEBRUARY 1999", past) + p +
              ok("1 JANUARY 2001", to_come) + p + closing),
       {}},
      {"numerals_and_letter_case", "16#C# MaRcH 2E3\n007april 1999\n\n",
       normal(banner + p + ok("12 MARCH 2000", to_come) + p + ok("7 APRIL 1999", past) + p +
              closing),
       {}},
      {"underscores_between_digits", "1_2 march 1_999\n\n",
       normal(banner + p + ok("12 MARCH 1999", past) + p + closing), {}},
      {"month_length_faults", "31 june 2000 tail\n30 february 2000\n29 february 1900\n\n",
       normal(banner + p + refused("JUNE only has 30 days") + p +
              refused("February never has that many days!") + p +
              refused("1900 is not a leap year!") + p + closing),
       {}},

      // What each outcome of reading a date consumed decides what the loop
      // then discards: the rest of the line on which the reader stopped.
      {"valid_date_rest_of_line_discarded", "12 march 2000 and more text\n1 january 2000\n\n",
       normal(banner + p + ok("12 MARCH 2000", to_come) + p + ok("1 JANUARY 2000", today) + p +
              closing),
       {}},
      {"second_date_on_the_line_discarded", "1 january 2000 2 january 2000\n\n",
       normal(banner + p + ok("1 JANUARY 2000", today) + p + closing), {}},
      {"fields_on_two_lines", "12 march\n2000\n\n",
       normal(banner + p + ok("12 MARCH 2000", to_come) + p + closing), {}},
      {"empty_line_ends_with_later_lines_unread", "\n12 march 2000\n",
       normal(banner + p + closing), {}},
      {"no_input_at_all", "", normal(banner + p + closing), {}},
      {"day_fault_nothing_consumed", "x march 2000\n1 january 2000\n\n",
       normal(banner + p + refused(day_error) + p + ok("1 JANUARY 2000", today) + p + closing),
       {}},
      {"day_fault_on_a_later_line", " \n  32 march\n1 january 2000\n\n",
       normal(banner + p + refused(day_error) + p + ok("1 JANUARY 2000", today) + p + closing),
       {}},
      {"month_fault_overlong_word", "12 septembers 2000\n1 january 2000\n\n",
       normal(banner + p + refused(month_error) + p + ok("1 JANUARY 2000", today) + p + closing),
       {}},
      {"month_fault_on_the_next_line", "12\nfoo 2000\n2 january 2000\n\n",
       normal(banner + p + refused(month_error) + p + ok("2 JANUARY 2000", to_come) + p +
              closing),
       {}},
      {"year_fault", "12 march 1699 extra\n31 december 1999\n\n",
       normal(banner + p + refused(year_error) + p + ok("31 DECEMBER 1999", past) + p + closing),
       {}},
      {"year_fault_on_the_next_line", "12 march\n2101 x\n31 december 2100\n\n",
       normal(banner + p + refused(year_error) + p + ok("31 DECEMBER 2100", to_come) + p +
              closing),
       {}},

      // The end of the input: at the prompt a normal end; inside a date, or
      // where the rest of a line is discarded, the failure report.
      {"end_in_the_middle_of_a_date", "12 march",
       {banner + p + close_lf, end_of_input_in_field(), 1}, {}},
      {"end_after_a_line_that_stops_before_the_year", "12 march\n",
       {banner + p + close_lf, end_of_input_in_field(), 1}, {}},
      {"date_as_the_last_bytes", "12 march 2000",
       {banner + p + ok("12 MARCH 2000", to_come), end_of_input_in_skip_line(), 1}, {}},
      {"date_and_line_end_as_the_last_bytes", "12 march 2000\n",
       normal(banner + p + ok("12 MARCH 2000", to_come) + p + closing), {}},
      {"date_and_blank_as_the_last_bytes", "12 march 2000 ",
       normal(banner + p + ok("12 MARCH 2000", to_come) + p + closing), {}},
      {"bad_day_as_the_last_bytes", "32",
       {banner + p + refused(day_error), end_of_input_in_skip_line(), 1}, {}},
      {"bad_month_as_the_last_bytes", "12 jan",
       {banner + p + refused(month_error), end_of_input_in_skip_line(), 1}, {}},
      {"invalid_date_as_the_last_bytes", "31 april 2000",
       {banner + p + refused("APRIL only has 30 days"), end_of_input_in_skip_line(), 1}, {}},
      // A field refused with more of its line after it: discarding the line
      // takes the rest, and the next prompt meets the end of input.
      {"bad_month_then_more_then_the_end", "12 jan 2000",
       normal(banner + p + refused(month_error) + p + closing), {}},
      {"bad_day_then_more_then_the_end", "0 march",
       normal(banner + p + refused(day_error) + p + closing), {}},
      // A last byte that cannot start a numeral stays unread by the day's
      // read, so discarding the line takes it, and the next prompt meets the
      // end of input: a normal end.
      {"number_sign_as_the_last_byte", "#",
       normal(banner + p + refused(day_error) + p + closing), {}},
      {"colon_as_the_last_byte", ":", normal(banner + p + refused(day_error) + p + closing), {}},
      {"capital_e_as_the_last_byte", "E",
       normal(banner + p + refused(day_error) + p + closing), {}},
      {"small_e_as_the_last_byte", "e", normal(banner + p + refused(day_error) + p + closing), {}},
      {"line_of_blanks_then_the_end", "   \n",
       {banner + p + close_lf, end_of_input_in_field(), 1}, {}},
      {"line_of_blanks_and_an_empty_line_then_the_end", " \t\n\n",
       {banner + p + close_lf, end_of_input_in_field(), 1}, {}},
      {"line_of_blanks_and_an_empty_line_then_a_date", "  \n\n12 march 2000\n\n",
       normal(banner + p + ok("12 MARCH 2000", to_come) + p + closing), {}},

      // Line ends: CR LF reaches the reader as one line feed; a lone CR is an
      // ordinary character, neither a separator nor a line end.
      {"crlf_lines", "29 february 2000\r\n31 april 2000\r\n\r\n",
       normal(banner + p + ok("29 FEBRUARY 2000", to_come) + p + refused("APRIL only has 30 days") +
              p + closing),
       {}},
      {"crlf_alone_is_an_empty_line", "\r\n12 march 2000\r\n", normal(banner + p + closing), {}},
      {"lone_cr_after_the_year", "12 march 2000\r",
       normal(banner + p + ok("12 MARCH 2000", to_come) + p + closing), {}},
      {"lone_cr_alone_is_not_an_empty_line", "\r",
       normal(banner + p + refused(day_error) + p + closing), {}},
      {"cr_before_crlf", "\r\r\n", normal(banner + p + refused(day_error) + p + closing), {}},
      {"cr_between_fields", "12 march\r2000\n\n",
       normal(banner + p + refused(year_error) + p + closing), {}},

      // Form feeds: on a regular file skipped before a field and taken with
      // the line before them; from a pipe an ordinary character.
      {"form_feed_after_a_line_end", "12 march 2000\n\f1 january 2000\n\n",
       normal(banner + p + ok("12 MARCH 2000", to_come) + p + refused(day_error) + p + closing),
       normal(banner + p + ok("12 MARCH 2000", to_come) + p + ok("1 JANUARY 2000", today) + p +
              closing)},
      {"form_feed_before_the_month", "12 \fmarch 2000\n\n",
       normal(banner + p + refused(month_error) + p + closing),
       normal(banner + p + ok("12 MARCH 2000", to_come) + p + closing)},
      {"form_feed_line_at_the_prompt", "\f\n\n",
       normal(banner + p + refused(day_error) + p + closing),
       expected{banner + p + close_lf, end_of_input_in_field(), 1}},
  };
  // clang-format on
}

const char* mode_name(input_mode mode) {
  return mode == input_mode::pipe ? "from_pipe" : "from_regular_file";
}

class transcript_test : public testing::TestWithParam<std::tuple<transcript, input_mode>> {};

TEST_P(transcript_test, writes_exactly_these_bytes_and_status) {
  const auto& [row, mode] = GetParam();
  const expected& want = mode == input_mode::regular_file && row.from_regular_file
                             ? *row.from_regular_file
                             : row.outcome;
  const outcome got = run(row.input, mode);
  ASSERT_FALSE(got.timed_out) << "killed after " << hard_timeout.count() << " s";
  EXPECT_EQ(got.out, want.out);
  EXPECT_EQ(got.err, want.err);
  ASSERT_TRUE(got.exited()) << "ended by signal " << got.signal_number();
  EXPECT_EQ(got.exit_code(), want.status);
}

INSTANTIATE_TEST_SUITE_P(dialogues, transcript_test,
                         testing::Combine(testing::ValuesIn(transcripts()),
                                          testing::Values(input_mode::pipe,
                                                          input_mode::regular_file)),
                         [](const testing::TestParamInfo<transcript_test::ParamType>& info) {
                           return std::string(std::get<0>(info.param).name) + "_" +
                                  mode_name(std::get<1>(info.param));
                         });

}  // namespace
}  // namespace morvante_e2e
