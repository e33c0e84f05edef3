// The real program when its surroundings fail: standard output that refuses
// writes (a full device, a closed descriptor, a reader that goes away),
// standard input that refuses reads (a directory, a closed descriptor), and
// signals sent while it waits at the prompt. Each ends with one exact report
// on standard error and status 1, except the interrupt and termination
// signals, which end the process by the signal with no report.
#include <gtest/gtest.h>

#include <signal.h>

#include <string>

#include "tests/support/dialogue_texts.h"
#include "tests/e2e/process_runner.h"

namespace morvante_e2e {

using namespace testing_support;
namespace {

/// What the program has written when it waits for the first date.
std::string up_to_first_prompt() { return opening_banner() + prompt(); }

void expect_failure_end(const outcome& got, const std::string& out, const std::string& err) {
  ASSERT_FALSE(got.timed_out) << "killed after " << hard_timeout.count() << " s";
  EXPECT_EQ(got.out, out);
  EXPECT_EQ(got.err, err);
  ASSERT_TRUE(got.exited()) << "ended by signal " << got.signal_number();
  EXPECT_EQ(got.exit_code(), 1);
}

// Standard output refused from the first write on: the opening banner's line
// feeds. Nothing reached the device, so the close adds nothing and the report
// names the refused write itself.

TEST(refused_output, full_device_ends_with_the_device_error) {
  const outcome got = run("12 march 2000\n\n", input_mode::pipe, output_mode::path, "/dev/full");
  expect_failure_end(got, "", report("CONSOLE.DEVICE_ERROR", "new_line: line end refused"));
}

TEST(refused_output, closed_descriptor_ends_with_the_device_error) {
  const outcome got = run("12 march 2000\n\n", input_mode::pipe, output_mode::closed);
  expect_failure_end(got, "", report("CONSOLE.DEVICE_ERROR", "new_line: line end refused"));
}

// The reader of standard output goes away once the prompt is out; then the
// input ends inside a date. The end of input starts the failure path, and the
// line end that the close owes the unfinished prompt line is refused: the
// report names the program failure with that refusal's message instead.
TEST(refused_output, reader_gone_before_the_close_ends_with_the_program_failure) {
  child_process child(input_mode::pipe);
  ASSERT_TRUE(child.read_output_until(prompt())) << child.output();
  child.close_output();
  child.write_input("12 march");
  child.close_input();
  const outcome got = child.finish();
  expect_failure_end(got, up_to_first_prompt(),
                     report("FRAME.PROGRAM_FAILURE", "terminate_line: line end refused"));
}

// Standard input refused at the first read, the line-end test at the first
// prompt: the prompt line gets its line end at the close.

TEST(refused_input, directory_ends_with_the_device_error) {
  const outcome got = run("", input_mode::directory);
  expect_failure_end(got, up_to_first_prompt() + std::string(line_end_at_close),
                     report("CONSOLE.DEVICE_ERROR", "getc: read failed"));
}

TEST(refused_input, closed_descriptor_ends_with_the_device_error) {
  const outcome got = run("", input_mode::closed);
  expect_failure_end(got, up_to_first_prompt() + std::string(line_end_at_close),
                     report("CONSOLE.DEVICE_ERROR", "getc: read failed"));
}

// Signals that arrive while the program waits in its read at the prompt.

/// A child that has written its first prompt and sleeps in its read.
void start_waiting_at_prompt(child_process& child) {
  ASSERT_TRUE(child.read_output_until(prompt())) << child.output();
  ASSERT_TRUE(child.wait_until_blocked());
}

TEST(signal_at_prompt, bad_memory_access_ends_through_the_storage_failure_report) {
  child_process child(input_mode::pipe);
  ASSERT_NO_FATAL_FAILURE(start_waiting_at_prompt(child));
  child.send(SIGSEGV);
  const outcome got = child.finish();
  expect_failure_end(
      got, up_to_first_prompt() + std::string(line_end_at_close),
      report("FRAME.STORAGE_FAILURE", "stack overflow or bad memory access (SIGSEGV)"));
}

class ending_signal : public testing::TestWithParam<int> {};

TEST_P(ending_signal, ends_the_process_by_the_signal_with_no_report) {
  child_process child(input_mode::pipe);
  ASSERT_NO_FATAL_FAILURE(start_waiting_at_prompt(child));
  child.send(GetParam());
  const outcome got = child.finish();
  ASSERT_FALSE(got.timed_out) << "killed after " << hard_timeout.count() << " s";
  // No finalisation: the prompt line stays unfinished.
  EXPECT_EQ(got.out, up_to_first_prompt());
  EXPECT_EQ(got.err, "");
  ASSERT_TRUE(got.signalled()) << "exited with status " << got.exit_code();
  EXPECT_EQ(got.signal_number(), GetParam());
}

INSTANTIATE_TEST_SUITE_P(signal_at_prompt, ending_signal, testing::Values(SIGINT, SIGTERM),
                         [](const testing::TestParamInfo<int>& info) {
                           return std::string(info.param == SIGINT ? "SIGINT" : "SIGTERM");
                         });

}  // namespace
}  // namespace morvante_e2e
