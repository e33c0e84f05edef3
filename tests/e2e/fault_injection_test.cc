// Processor faults at chosen system calls, sent by strace as the call
// returns: at the first read of standard input, and after the k-th write.
// The fault handler puts out what the completed write calls hold and closes
// an unfinished line before its report; but a fault that arrives while a
// write(2) to standard output is under way adds nothing more to standard
// output, only the report. strace logs to a file of its own, so standard
// error holds the report alone.
#include <gtest/gtest.h>

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/e2e/process_runner.h"
#include "tests/e2e/tracer.h"
#include "tests/e2e/write_calls.h"
#include "tests/support/dialogue_texts.h"

namespace morvante_e2e {

using namespace testing_support;
namespace {

const std::string input = "29 february 2000\n\n";

std::string fault_report() {
  return report("FRAME.STORAGE_FAILURE", "stack overflow or bad memory access (SIGSEGV)");
}

/// Where the program's own calls begin among the process's reads and writes,
/// which strace counts from the exec on: the dynamic loader reads the
/// libraries first.
struct call_offsets {
  std::size_t first_input_read = 0;  // its number among the reads, from 1
  std::size_t writes_before_output = 0;
};

std::optional<call_offsets> find_offsets() {
  scratch_file log;
  child_setup setup;
  setup.launcher = traced(log.path(), "read,write");
  child_process child(input_mode::pipe, input, output_mode::pipe, {}, setup);
  const outcome got = child.finish();
  if (!got.exited() || got.exit_code() != 0) return std::nullopt;
  std::optional<std::size_t> read;
  std::optional<std::size_t> write;
  std::size_t reads = 0;
  std::size_t writes = 0;
  for (const traced_call& call : traced_calls(log.contents())) {
    if (call.name == "read" && ++reads && call.fd == 0 && !read) read = reads;
    if (call.name == "write" && call.fd == 1 && !write) write = writes;
    if (call.name == "write") ++writes;
  }
  if (!read || !write) return std::nullopt;
  return call_offsets{*read, *write};
}

/// The offsets, found once; the test skips where strace is not at hand.
const std::optional<call_offsets>& offsets() {
  static const std::optional<call_offsets> found = find_offsets();
  return found;
}

/// The program started under strace, with SIGSEGV sent at the `when`-th
/// `call`.
std::unique_ptr<child_process> start_with_fault(const std::string& call, std::size_t when,
                                                output_mode device, const scratch_file& file) {
  child_setup setup;
  setup.launcher = {strace().path,
                    "-o",
                    "/dev/null",
                    "-e",
                    "trace=" + call,
                    "-e",
                    "inject=" + call + ":signal=SEGV:when=" + std::to_string(when),
                    "-E",
                    sanitizer_options()};
  return std::make_unique<child_process>(input_mode::pipe, input, device,
                                         device == output_mode::path ? file.path() : std::string(),
                                         setup);
}

outcome run_with_fault(const std::string& call, std::size_t when, output_mode device,
                       const scratch_file& file) {
  return start_with_fault(call, when, device, file)->finish();
}

void expect_fault_end(const outcome& got, const std::string& out) {
  ASSERT_FALSE(got.timed_out) << "killed after " << hard_timeout.count() << " s";
  EXPECT_EQ(got.out, out);
  EXPECT_EQ(got.err, fault_report());
  ASSERT_TRUE(got.exited()) << "ended by " << signal_name(got.signal_number());
  EXPECT_EQ(got.exit_code(), 1);
}

#define SKIP_WITHOUT_STRACE()                                                     \
  do {                                                                            \
    if (!strace().why_not.empty()) GTEST_SKIP() << strace().why_not;              \
    ASSERT_TRUE(offsets()) << "strace logged no read of standard input or write " \
                           << "to standard output";                               \
  } while (false)

class fault_on_device : public testing::TestWithParam<output_mode> {};

// At the first read the banner and the prompt are out; the fault closes the
// prompt's line before the report.
TEST_P(fault_on_device, at_the_first_read_follows_the_prompt_and_its_line_end) {
  SKIP_WITHOUT_STRACE();
  scratch_file file;
  const outcome got = run_with_fault("read", offsets()->first_input_read, GetParam(), file);
  const std::string out = opening_banner() + prompt() + std::string(line_end_at_close);
  if (GetParam() == output_mode::path) {
    EXPECT_EQ(file.contents(), out);
    ASSERT_NO_FATAL_FAILURE(expect_fault_end(got, ""));
  } else {
    ASSERT_NO_FATAL_FAILURE(expect_fault_end(got, out));
  }
}

// The first write(2) to a pipe or a file hands over the banner and the
// prompt before the first read. The fault comes as it returns: what it put
// out stays, and nothing is added, not even the prompt line's line end.
TEST_P(fault_on_device, during_the_first_hand_over_adds_nothing_to_standard_output) {
  SKIP_WITHOUT_STRACE();
  scratch_file file;
  const outcome got =
      run_with_fault("write", offsets()->writes_before_output + 1, GetParam(), file);
  const std::string out = opening_banner() + prompt();
  if (GetParam() == output_mode::path) {
    EXPECT_EQ(file.contents(), out);
    ASSERT_NO_FATAL_FAILURE(expect_fault_end(got, ""));
  } else {
    ASSERT_NO_FATAL_FAILURE(expect_fault_end(got, out));
  }
}

INSTANTIATE_TEST_SUITE_P(processor_fault, fault_on_device,
                         testing::Values(output_mode::pipe, output_mode::path),
                         [](const testing::TestParamInfo<output_mode>& info) {
                           return std::string(info.param == output_mode::pipe ? "pipe"
                                                                              : "regular_file");
                         });

// On a SOCK_SEQPACKET socket each of today's write calls is one write(2):
// a fault as the k-th returns leaves exactly calls 1..k, for every k through
// the first date and the prompt after it.
TEST(processor_fault, after_the_kth_write_call_leaves_exactly_the_first_k) {
  SKIP_WITHOUT_STRACE();
  write_calls model;
  model.opening_banner().prompt().ok(29, "FEBRUARY", 2000, to_come).prompt();
  const std::vector<write_call>& calls = model.calls();
  // All at once: a traced run takes a while to start.
  scratch_file unused;
  std::vector<std::unique_ptr<child_process>> children;
  for (std::size_t k = 1; k <= calls.size(); ++k) {
    children.push_back(start_with_fault("write", offsets()->writes_before_output + k,
                                        output_mode::seqpacket_socket, unused));
  }
  std::vector<std::string> expected;
  for (std::size_t k = 1; k <= calls.size(); ++k) {
    SCOPED_TRACE("fault after write call " + std::to_string(k));
    expected.push_back(calls[k - 1].bytes);
    const outcome got = children[k - 1]->finish();
    ASSERT_FALSE(got.timed_out) << "killed after " << hard_timeout.count() << " s";
    EXPECT_EQ(got.messages, expected);
    EXPECT_EQ(got.err, fault_report());
    ASSERT_TRUE(got.exited()) << "ended by " << signal_name(got.signal_number());
    EXPECT_EQ(got.exit_code(), 1);
  }
}

}  // namespace
}  // namespace morvante_e2e
