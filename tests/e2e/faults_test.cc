// The real program when its surroundings fail: standard output that refuses
// writes (a full device, a closed descriptor, a reader that goes away, a
// file-size limit), standard input that refuses reads (a directory, a closed
// descriptor), and signals sent while it waits at the prompt, also when the
// parent started it with the fault signals blocked. Each ends with one exact
// report on standard error and status 1, except the interrupt and
// termination signals, which end the process by the signal with no report.
// Where standard error shares standard output's file, the report comes after
// everything the dialogue wrote.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <string>
#include <tuple>

#include "tests/e2e/process_runner.h"
#include "tests/support/dialogue_texts.h"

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
  expect_failure_end(got, "",
                     report("CONSOLE.DEVICE_ERROR",
                            "standard output refused a line end: No space left on device"));
}

TEST(refused_output, closed_descriptor_ends_with_the_device_error) {
  const outcome got = run("12 march 2000\n\n", input_mode::pipe, output_mode::closed);
  expect_failure_end(
      got, "",
      report("CONSOLE.DEVICE_ERROR", "standard output refused a line end: Bad file descriptor"));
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
                     report("FRAME.PROGRAM_FAILURE",
                            "standard output refused the line end closing its last line: Broken "
                            "pipe"));
}

// A regular file as standard output under a file-size limit: the write that
// crosses it takes what fits, the next one is refused, and the process is not
// killed for it.

/// Forty valid dates and the empty line: more than 4 KiB of dialogue.
std::string forty_dates() {
  std::string input;
  for (int i = 0; i < 40; ++i) input += "12 march 2000\n";
  return input + "\n";
}

std::string forty_dates_dialogue() {
  std::string out = opening_banner();
  for (int i = 0; i < 40; ++i) out += prompt() + ok("12 MARCH 2000", to_come);
  return out + prompt() + closing_banner();
}

struct file_size_row {
  rlim_t limit;
  std::string report;
};

// Where the limit falls decides the report. Inside the remark line, or on
// the line end after the prompt, the line stays unfinished and the close's
// own line end is refused too: the program failure. Inside the prompt, which
// begins a line, the close has nothing to finish: the refused write itself.
TEST(refused_output, file_size_limit_keeps_what_fits_and_ends_through_the_report) {
  const file_size_row rows[] = {
      {1024, report("FRAME.PROGRAM_FAILURE",
                    "standard output refused the line end closing its last line: File too large")},
      {2048, report("FRAME.PROGRAM_FAILURE",
                    "standard output refused the line end closing its last line: File too large")},
      {3072,
       report("CONSOLE.DEVICE_ERROR", "standard output refused a piece of text: File too large")},
  };
  const std::string dialogue = forty_dates_dialogue();
  for (const auto& row : rows) {
    SCOPED_TRACE("limit " + std::to_string(row.limit));
    scratch_file file;
    child_setup setup;
    setup.file_size_limit = row.limit;
    child_process child(input_mode::pipe, forty_dates(), output_mode::path, file.path(), setup);
    const outcome got = child.finish();
    expect_failure_end(got, "", row.report);
    EXPECT_EQ(file.contents(), dialogue.substr(0, row.limit));
  }
}

// Standard error on the same file: the report meets the limit as well, and a
// refused report is lost without changing the status.
TEST(refused_output, report_past_the_file_size_limit_is_lost_and_the_status_stays_1) {
  struct row {
    const char* what;
    std::string input;
    std::string up_to_the_limit;
  };
  const std::string cut_in_date = up_to_first_prompt() + std::string(line_end_at_close);
  const row rows[] = {
      {"dialogue past the limit", forty_dates(), forty_dates_dialogue().substr(0, 1024)},
      // The input ends in a date; the limit lets five bytes of the report in.
      {"report cut by the limit", "12 march", cut_in_date + end_of_input_in_field().substr(0, 5)},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    scratch_file file;
    child_setup setup;
    setup.file_size_limit = r.up_to_the_limit.size();
    setup.error_to_output = true;
    child_process child(input_mode::pipe, r.input, output_mode::path, file.path(), setup);
    const outcome got = child.finish();
    expect_failure_end(got, "", "");
    EXPECT_EQ(file.contents(), r.up_to_the_limit);
  }
}

// Standard input refused at the first read, the line-end test at the first
// prompt: the prompt line gets its line end at the close.

TEST(refused_input, directory_ends_with_the_device_error) {
  const outcome got = run("", input_mode::directory);
  expect_failure_end(
      got, up_to_first_prompt() + std::string(line_end_at_close),
      report("CONSOLE.DEVICE_ERROR", "standard input cannot be read: Is a directory"));
}

TEST(refused_input, closed_descriptor_ends_with_the_device_error) {
  const outcome got = run("", input_mode::closed);
  expect_failure_end(
      got, up_to_first_prompt() + std::string(line_end_at_close),
      report("CONSOLE.DEVICE_ERROR", "standard input cannot be read: Bad file descriptor"));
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

// A signal mask survives exec: started with the fault signals blocked, the
// program unblocks them, so its hook still reports a fault.
TEST(signal_at_prompt, fault_signals_blocked_by_the_parent_are_unblocked) {
  child_setup setup;
  setup.blocked_signals = {SIGSEGV, SIGBUS, SIGFPE, SIGILL};
  child_process child(input_mode::pipe, {}, output_mode::pipe, {}, setup);
  ASSERT_NO_FATAL_FAILURE(start_waiting_at_prompt(child));
  const unsigned long long blocked = detail::signal_set_of(child.pid(), "SigBlk");
  for (int fault : setup.blocked_signals) {
    EXPECT_EQ(blocked & (1ULL << (fault - 1)), 0U) << "signal " << fault << " still blocked";
  }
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

INSTANTIATE_TEST_SUITE_P(signal_at_prompt, ending_signal,
                         testing::ValuesIn(detail::ending_signals()),
                         [](const testing::TestParamInfo<int>& info) {
                           return signal_name(info.param);
                         });

// Standard output and standard error on one file, as `2>&1` gives them: what
// the dialogue wrote, and the close's line end, are on the file before the
// report.

struct shared_file_row {
  const char* name;
  std::string input;
  std::string out;
  std::string err;
};

class shared_file : public testing::TestWithParam<std::tuple<shared_file_row, output_mode>> {};

TEST_P(shared_file, holds_the_output_before_the_report) {
  const auto& [row, device] = GetParam();
  scratch_file file;
  child_setup setup;
  setup.error_to_output = true;
  child_process child(input_mode::pipe, row.input, device,
                      device == output_mode::path ? file.path() : std::string(), setup);
  const outcome got = child.finish();
  ASSERT_FALSE(got.timed_out) << "killed after " << hard_timeout.count() << " s";
  EXPECT_EQ(device == output_mode::path ? file.contents() : got.out, row.out + row.err);
  EXPECT_EQ(got.err, "");
  ASSERT_TRUE(got.exited()) << "ended by signal " << got.signal_number();
  EXPECT_EQ(got.exit_code(), 1);
}

INSTANTIATE_TEST_SUITE_P(
    failure_report, shared_file,
    testing::Combine(
        testing::Values(shared_file_row{"input_ends_in_a_date", "29 february 2000\n12 march",
                                        up_to_first_prompt() + ok("29 FEBRUARY 2000", to_come) +
                                            prompt() + std::string(line_end_at_close),
                                        end_of_input_in_field()},
                        shared_file_row{"last_date_without_a_line_end", "29 february 2000",
                                        up_to_first_prompt() + ok("29 FEBRUARY 2000", to_come),
                                        end_of_input_in_skip_line()}),
        testing::Values(output_mode::pipe, output_mode::path)),
    [](const testing::TestParamInfo<shared_file::ParamType>& info) {
      return std::string(std::get<0>(info.param).name) +
             (std::get<1>(info.param) == output_mode::pipe ? "_on_a_pipe" : "_on_a_regular_file");
    });

// A fault at the prompt: the prompt and its line end, then the report.
TEST(signal_at_prompt, fault_report_follows_the_prompt_on_a_file_shared_with_the_output) {
  child_setup setup;
  setup.error_to_output = true;
  child_process child(input_mode::pipe, {}, output_mode::pipe, {}, setup);
  ASSERT_NO_FATAL_FAILURE(start_waiting_at_prompt(child));
  child.send(SIGSEGV);
  const outcome got = child.finish();
  expect_failure_end(
      got,
      up_to_first_prompt() + std::string(line_end_at_close) +
          report("FRAME.STORAGE_FAILURE", "stack overflow or bad memory access (SIGSEGV)"),
      "");
}

}  // namespace
}  // namespace morvante_e2e
