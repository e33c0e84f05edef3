// The real program's command line. `--help` or `--version` as the only
// argument is answered on standard output with status 0, whatever standard
// input holds, since it is never read; a refused answer ends through the
// failure report. Every other argument list is ignored: the dialogue's bytes
// and status are those of a run without arguments.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "tests/e2e/process_runner.h"
#include "tests/support/dialogue_texts.h"

namespace morvante_e2e {

using namespace testing_support;
namespace {

std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const auto end = text.find('\n');
    lines.push_back(text.substr(0, end));
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
  }
  return lines;
}

/// A run that ended by itself with `status` and `err` on standard error.
void expect_end(const outcome& got, const std::string& err, int status) {
  ASSERT_FALSE(got.timed_out) << "killed after " << hard_timeout.count() << " s";
  EXPECT_EQ(got.err, err);
  ASSERT_TRUE(got.exited()) << "ended by signal " << got.signal_number();
  EXPECT_EQ(got.exit_code(), status);
}

/// An answer: whole lines on standard output, status 0 and nothing else.
void expect_answered(const outcome& got) {
  ASSERT_NO_FATAL_FAILURE(expect_end(got, "", 0));
  ASSERT_FALSE(got.out.empty());
  EXPECT_EQ(got.out.back(), '\n') << "the last line is unfinished";
}

TEST(help_option, usage_first_then_what_the_program_does_then_the_manual) {
  const outcome got = run_with_arguments({"--help"}, "");
  ASSERT_NO_FATAL_FAILURE(expect_answered(got));
  const auto lines = lines_of(got.out);
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines.front(), "Usage: morvante [--help | --version]");
  EXPECT_EQ(lines.back(), "Full documentation: man morvante");
  for (std::string_view fact : {"dd month yyyy", "1..31", "1700..2100", "1 JANUARY 2000",
                                "An empty line", "Exit status: 0", "--help", "--version"}) {
    EXPECT_NE(got.out.find(fact), std::string::npos) << "the usage does not say " << fact;
  }
  for (std::string_view line : lines) EXPECT_LE(line.size(), 79u) << line;
}

TEST(version_option, version_of_the_build_then_copyright_and_licence) {
  const outcome got = run_with_arguments({"--version"}, "");
  ASSERT_NO_FATAL_FAILURE(expect_answered(got));
  const auto lines = lines_of(got.out);
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[0], "morvante " MORVANTE_VERSION);
  EXPECT_EQ(lines[1], "Copyright (C) 2026 The morvante developers");
  EXPECT_EQ(lines[2].substr(0, 12), "License MIT:");
}

// Standard input is never read: the answer is the same from an open pipe
// that holds a dialogue, from a closed descriptor and from a directory,
// where the first read would fail.
class answer_without_input : public testing::TestWithParam<const char*> {};

TEST_P(answer_without_input, does_not_depend_on_standard_input) {
  const std::string option = GetParam();
  const outcome from_pipe = run_with_arguments({option}, sample_input);
  ASSERT_NO_FATAL_FAILURE(expect_answered(from_pipe));
  for (input_mode mode : {input_mode::closed, input_mode::directory}) {
    const outcome got = run_with_arguments({option}, "", mode);
    ASSERT_NO_FATAL_FAILURE(expect_answered(got));
    EXPECT_EQ(got.out, from_pipe.out) << testing::PrintToString(mode);
  }
}

INSTANTIATE_TEST_SUITE_P(options, answer_without_input, testing::Values("--help", "--version"),
                         [](const testing::TestParamInfo<const char*>& info) {
                           return std::string(info.param + 2);
                         });

// A refused answer is a refused write like any other: nothing reaches
// standard output, the report names the device error, and the status is 1.
struct refused_row {
  const char* name;
  const char* option;
  output_mode out;
  const char* message;
};

void PrintTo(const refused_row& row, std::ostream* os) { *os << row.name; }

class refused_answer : public testing::TestWithParam<refused_row> {};

TEST_P(refused_answer, ends_with_the_device_error_report) {
  const refused_row& row = GetParam();
  const outcome got = run_with_arguments({row.option}, "", input_mode::pipe, row.out, "/dev/full");
  EXPECT_EQ(got.out, "");
  expect_end(got, report("CONSOLE.DEVICE_ERROR", row.message), 1);
}

INSTANTIATE_TEST_SUITE_P(
    options, refused_answer,
    testing::Values(refused_row{"help_to_a_full_device", "--help", output_mode::path,
                                "standard output refused the usage text: No space left on device"},
                    refused_row{"help_to_a_closed_descriptor", "--help", output_mode::closed,
                                "standard output refused the usage text: Bad file descriptor"},
                    refused_row{
                        "version_to_a_full_device", "--version", output_mode::path,
                        "standard output refused the version text: No space left on device"}),
    [](const testing::TestParamInfo<refused_row>& info) { return std::string(info.param.name); });

// Every other argument list, on a whole dialogue and on one that the end of
// the input cuts short.
struct arguments_row {
  const char* name;
  std::vector<std::string> arguments;
};

void PrintTo(const arguments_row& row, std::ostream* os) { *os << row.name; }

struct dialogue_row {
  const char* name;
  std::string input;
  std::string out;
  std::string err;
  int status;
};

void PrintTo(const dialogue_row& row, std::ostream* os) { *os << row.name; }

const arguments_row ignored_arguments[] = {
    {"one_word", {"extra"}},
    {"option_and_value", {"-x", "y"}},
    {"help_and_more", {"--help", "more"}},
    {"version_and_help", {"--version", "--help"}},
    {"help_twice", {"--help", "--help"}},
    {"help_in_capitals", {"--HELP"}},
    {"help_cut_short", {"--hel"}},
    {"help_with_a_value", {"--help="}},
    {"short_h", {"-h"}},
    {"short_v", {"-V"}},
    {"double_dash", {"--"}},
    {"empty_argument", {""}},
};

std::vector<dialogue_row> dialogues() {
  return {
      {"sample_dialogue", std::string(sample_input), std::string(sample_output), "", 0},
      {"end_inside_a_date", "12 march",
       opening_banner() + prompt() + std::string(line_end_at_close), end_of_input_in_field(), 1},
  };
}

class ignored_argument_list
    : public testing::TestWithParam<std::tuple<arguments_row, dialogue_row>> {};

TEST_P(ignored_argument_list, runs_the_dialogue_as_without_arguments) {
  const auto& [args, dialogue] = GetParam();
  const outcome got = run_with_arguments(args.arguments, dialogue.input);
  EXPECT_EQ(got.out, dialogue.out);
  expect_end(got, dialogue.err, dialogue.status);
}

INSTANTIATE_TEST_SUITE_P(arguments, ignored_argument_list,
                         testing::Combine(testing::ValuesIn(ignored_arguments),
                                          testing::ValuesIn(dialogues())),
                         [](const testing::TestParamInfo<ignored_argument_list::ParamType>& info) {
                           return std::string(std::get<0>(info.param).name) + "_" +
                                  std::get<1>(info.param).name;
                         });

}  // namespace
}  // namespace morvante_e2e
