// The dialogue as a whole on in-memory files: every byte it writes for a run
// of attempts, how it goes on after a bad date, when it ends normally, and
// which failures leave it without the closing banner.
#include "dialogue/main_procedure.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "console/shared/failure.h"
#include "tests/support/current_files_fixture.h"
#include "tests/support/dialogue_texts.h"

namespace {

using namespace testing_support;

class MainProcedure : public testing_support::current_files_fixture {
 protected:
  /// Runs the dialogue to its normal end on `input`; returns what it wrote.
  std::string converse(std::string input, bool regular_file = false) {
    use_input(std::move(input), regular_file);
    const std::size_t before = out().text().size();
    dialogue::main_procedure();
    return out().text().substr(before);
  }

  /// Runs the dialogue on `input`, expecting the end of input to break it
  /// off; returns what it wrote before.
  std::string converse_until_end_error(std::string input) {
    use_input(std::move(input));
    const std::size_t before = out().text().size();
    EXPECT_THROW(dialogue::main_procedure(), console::end_error);
    return out().text().substr(before);
  }
};

TEST_F(MainProcedure, SampleDialogue) {
  EXPECT_EQ(converse(std::string(sample_input)), sample_output);
  // The empty line that ended the dialogue is not discarded.
  EXPECT_EQ(in().unread(), "\n");
}

TEST_F(MainProcedure, NoInputOrAnEmptyFirstLineEndsAtOnce) {
  EXPECT_EQ(converse(""), opening_banner() + prompt() + closing_banner());
  EXPECT_EQ(converse("\n"), opening_banner() + prompt() + closing_banner());
  EXPECT_EQ(in().unread(), "\n");
}

TEST_F(MainProcedure, EmptyLineEndsTheDialogueAndTheRestStaysUnread) {
  EXPECT_EQ(
      converse("12 march 2000\n\n1 may 2001\n"),
      opening_banner() + prompt() + ok("12 MARCH 2000", to_come) + prompt() + closing_banner());
  EXPECT_EQ(in().unread(), "\n1 may 2001\n");
}

// Each date is remarked on against 1 JANUARY 2000, by year, then month, then
// day, and echoed in the program's own form.
TEST_F(MainProcedure, RemarkAgainstTheReferenceDate) {
  struct case_ {
    std::string input;
    std::string printed;
    std::string_view remark;
  };
  const std::vector<case_> cases = {
      {"1 january 2000\n", "1 JANUARY 2000", today},
      {"31 december 1999\n", "31 DECEMBER 1999", past},
      {"1 february 1999\n", "1 FEBRUARY 1999", past},
      {"1 january 1700\n", "1 JANUARY 1700", past},
      {"2 january 2000\n", "2 JANUARY 2000", to_come},
      {"1 february 2000\n", "1 FEBRUARY 2000", to_come},
      {"1 january 2001\n", "1 JANUARY 2001", to_come},
      {"007 MaRcH 1850\n", "7 MARCH 1850", past},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(converse(c.input),
              opening_banner() + prompt() + ok(c.printed, c.remark) + prompt() + closing_banner());
  }
}

TEST_F(MainProcedure, RestOfTheLineAfterADateIsDiscarded) {
  EXPECT_EQ(
      converse("12 march 2000 13 march 2001\n"),
      opening_banner() + prompt() + ok("12 MARCH 2000", to_come) + prompt() + closing_banner());
  EXPECT_EQ(converse("12 march 2000 and more\n5 may 1800\n"),
            opening_banner() + prompt() + ok("12 MARCH 2000", to_come) + prompt() +
                ok("5 MAY 1800", past) + prompt() + closing_banner());
}

// After a bad field the rest of the line where the reading stopped goes, and
// the next prompt reads the line after it.
TEST_F(MainProcedure, BadDateThenAFreshPromptOnTheNextLine) {
  struct case_ {
    std::string bad_line;
    std::string_view error;
  };
  const std::vector<case_> cases = {
      {"x march 2000\n", day_error},
      {"32 march 2000\n", day_error},
      {"12 marc 2000\n", month_error},
      {"12 septembers 2000\n", month_error},
      {"12 march 1699 more\n", year_error},
      {"31 june 2000\n", "JUNE only has 30 days"},
      {"30 february 2000\n", "February never has that many days!"},
      {"29 february 1900\n", "1900 is not a leap year!"},
      // literals that a 64-bit accumulator would wrap to a valid day or year
      {"18446744073709551617 march 2000\n", day_error},
      {"18446744073709551632#1# march 2000\n", day_error},
      {"16#10000000000000001# march 2000\n", day_error},
      {"12 march 18446744073709553616\n", year_error},
      {"12 march 18446744073709551626#2000#\n", year_error},
      {"12 march 16#100000000000007D0#\n", year_error},
      // the fields spread over lines: only the last of them is discarded
      {"12\nmarch\n1699 1 may 2001\n", year_error},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bad_line);
    EXPECT_EQ(converse(c.bad_line + "1 may 2001\n"),
              opening_banner() + prompt() + refused(c.error) + prompt() +
                  ok("1 MAY 2001", to_come) + prompt() + closing_banner());
  }
}

TEST_F(MainProcedure, LineOfBlanksDoesNotEndTheDialogue) {
  EXPECT_EQ(
      converse("  \t\n\n12 march 2000\n"),
      opening_banner() + prompt() + ok("12 MARCH 2000", to_come) + prompt() + closing_banner());
}

// A date that runs to the very end of the input leaves nothing for the
// discarding of its line, which fails; a blank after it leaves something.
TEST_F(MainProcedure, DateAsTheLastBytesOfTheInput) {
  EXPECT_EQ(converse_until_end_error("12 march 2000"),
            opening_banner() + prompt() + ok("12 MARCH 2000", to_come));
  EXPECT_EQ(converse_until_end_error("12 march 1699"),
            opening_banner() + prompt() + refused(year_error));
  EXPECT_EQ(converse("12 march 2000 "), opening_banner() + prompt() + ok("12 MARCH 2000", to_come) +
                                            prompt() + closing_banner());
  EXPECT_EQ(converse("32 march 2000"),
            opening_banner() + prompt() + refused(day_error) + prompt() + closing_banner());
}

TEST_F(MainProcedure, InputEndingInsideADateWritesNoErrorLine) {
  EXPECT_EQ(converse_until_end_error("12 march"), opening_banner() + prompt());
  EXPECT_EQ(converse_until_end_error("12 march\n"), opening_banner() + prompt());
  EXPECT_EQ(converse_until_end_error("1 may 2001\n  \n"),
            opening_banner() + prompt() + ok("1 MAY 2001", to_come) + prompt());
}

// In a disk file a form feed right after a line end goes with that line, so
// the empty line after it ends the dialogue; from a pipe the form feed is the
// next line's first character, and no number can begin with it.
TEST_F(MainProcedure, FormFeedAfterALineEnd) {
  const std::string input = "12 march 2000\n\f\n";
  EXPECT_EQ(converse(input, true), opening_banner() + prompt() + ok("12 MARCH 2000", to_come) +
                                       prompt() + closing_banner());
  EXPECT_EQ(in().unread(), "\n");
  EXPECT_EQ(converse(input, false), opening_banner() + prompt() + ok("12 MARCH 2000", to_come) +
                                        prompt() + refused(day_error) + prompt() +
                                        closing_banner());
  EXPECT_EQ(in().unread(), "");
}

// One accepted date is eleven writes: the two line ends and the prompt, one
// line end, the OK text, the five pieces of the date and the remark.
TEST_F(MainProcedure, WritesOfOneAcceptedDate) {
  converse("12 march 2000\n");
  const auto& writes = out().writes();
  const auto prompt_at = std::find(writes.begin(), writes.end(), prompt_text);
  ASSERT_NE(prompt_at, writes.end());
  ASSERT_GE(prompt_at - writes.begin(), 2);
  ASSERT_GE(writes.end() - prompt_at, 9);
  const std::vector<std::string> attempt(prompt_at - 2, prompt_at + 9);
  const std::string prompted(prompt_text);
  const std::vector<std::string> expected = {
      "\n", "\n",    prompted, "\n",   "    OK: of course, ", "12",
      " ",  "MARCH", " ",      "2000", " is still to come\n"};
  EXPECT_EQ(attempt, expected);
  // The next attempt begins straight after it.
  ASSERT_GE(writes.end() - prompt_at, 12);
  EXPECT_EQ(std::vector<std::string>(prompt_at + 9, prompt_at + 12),
            (std::vector<std::string>{"\n", "\n", prompted}));
}

}  // namespace
