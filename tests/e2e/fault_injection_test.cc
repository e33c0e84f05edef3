// Processor faults at chosen system calls, sent by strace as the call
// returns: at the first read of standard input, and after the k-th write to
// standard output. A fault sent during a write waits until the write has
// returned; then the fault handler puts out what the completed write calls
// hold and closes an unfinished line before its report, so that the line end
// follows what the device took, neither missing nor doubled, on a file, a
// pipe, a terminal and a packet socket. A write that the device refuses
// while the handler puts out what is held is the failure reported. strace
// logs to a file of its own, so standard error holds the report alone.
#include <gtest/gtest.h>

#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/e2e/process_runner.h"
#include "tests/e2e/tracer.h"
#include "tests/support/dialogue_texts.h"

namespace morvante_e2e {

using namespace testing_support;
namespace {

const std::string input = "29 february 2000\n\n";

std::string fault_report() {
  return report("FRAME.STORAGE_FAILURE", "stack overflow or bad memory access (SIGSEGV)");
}

/// A run without a fault, as strace counts its calls from the exec on (the
/// dynamic loader reads the libraries first): where the program's own calls
/// begin, and the sizes of its writes to standard output.
struct traced_run {
  std::size_t first_input_read = 0;  // its number among the reads, from 1
  // The call that writes standard output, write or (on a socket) sendto,
  // and how many of those calls went elsewhere before its first.
  std::string write_call;
  std::size_t writes_before_output = 0;
  std::vector<std::size_t> output_writes;
  std::string out;
};

/// Where standard output goes, and how the test reads it back.
std::string output_of(const outcome& got, output_mode device, const scratch_file& file) {
  return device == output_mode::path ? file.contents() : got.out;
}

std::optional<traced_run> trace_a_run(output_mode device) {
  scratch_file log;
  scratch_file file;
  child_setup setup;
  setup.launcher = traced(log.path(), "read,write,sendto");
  child_process child(input_mode::pipe, input, device,
                      device == output_mode::path ? file.path() : std::string(), setup);
  const outcome got = child.finish();
  if (!got.exited() || got.exit_code() != 0) return std::nullopt;
  traced_run run;
  run.out = output_of(got, device, file);
  std::size_t reads = 0;
  std::map<std::string, std::size_t> writes;
  for (const traced_call& call : traced_calls(log.contents())) {
    if (call.name == "read" && ++reads && call.fd == 0 && run.first_input_read == 0) {
      run.first_input_read = reads;
    }
    if (call.name == "read") continue;
    if (call.fd == 1) {
      if (run.output_writes.empty()) {
        run.write_call = call.name;
        run.writes_before_output = writes[call.name];
      }
      run.output_writes.push_back(call.size);
    }
    ++writes[call.name];
  }
  if (run.first_input_read == 0 || run.output_writes.empty()) return std::nullopt;
  return run;
}

/// The program started under strace, with SIGSEGV sent as the `when`-th
/// `call` returns.
std::unique_ptr<child_process> start_with_fault(const std::string& call, std::size_t when,
                                                output_mode device, const scratch_file& file,
                                                child_setup setup = {}) {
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

void expect_end_by(const outcome& got, const std::string& err) {
  ASSERT_FALSE(got.timed_out) << "killed after " << hard_timeout.count() << " s";
  EXPECT_EQ(got.err, err);
  ASSERT_TRUE(got.exited()) << "ended by " << signal_name(got.signal_number());
  EXPECT_EQ(got.exit_code(), 1);
}

#define SKIP_WITHOUT_STRACE()                                        \
  do {                                                               \
    if (!strace().why_not.empty()) GTEST_SKIP() << strace().why_not; \
  } while (false)

class fault_on_device : public testing::TestWithParam<output_mode> {
 protected:
  /// The traced run on this device, made once for each.
  const traced_run& untouched() {
    static std::map<output_mode, std::optional<traced_run>> runs;
    if (!runs.contains(GetParam())) runs[GetParam()] = trace_a_run(GetParam());
    const std::optional<traced_run>& run = runs[GetParam()];
    if (!run) ADD_FAILURE() << "strace logged no read of standard input or write to it";
    return *run;
  }
};

// At the first read the banner and the prompt are out; the fault closes the
// prompt's line before the report.
TEST_P(fault_on_device, at_the_first_read_follows_the_prompt_and_its_line_end) {
  SKIP_WITHOUT_STRACE();
  const traced_run& run = untouched();
  ASSERT_FALSE(HasFailure());
  scratch_file file;
  const outcome got = start_with_fault("read", run.first_input_read, GetParam(), file)->finish();
  EXPECT_EQ(output_of(got, GetParam(), file),
            opening_banner() + prompt() + std::string(line_end_at_close));
  ASSERT_NO_FATAL_FAILURE(expect_end_by(got, fault_report()));
}

// A fault as the k-th write to standard output returns, for every k of the
// run: where each call goes alone (a terminal, a packet socket) the k-th
// write is the k-th call; where the calls are held (a file, a pipe) it is the
// k-th hand-over. Either way the device has exactly what those writes
// carried and, when it ends inside a line, one line end.
TEST_P(fault_on_device, after_the_kth_write_leaves_those_writes_and_one_line_end_if_unfinished) {
  SKIP_WITHOUT_STRACE();
  const traced_run& run = untouched();
  ASSERT_FALSE(HasFailure());
  // All at once: a traced run takes a while to start.
  std::vector<scratch_file> files(run.output_writes.size());
  std::vector<std::unique_ptr<child_process>> children;
  for (std::size_t k = 1; k <= run.output_writes.size(); ++k) {
    children.push_back(
        start_with_fault(run.write_call, run.writes_before_output + k, GetParam(), files[k - 1]));
  }
  std::size_t through = 0;
  for (std::size_t k = 1; k <= run.output_writes.size(); ++k) {
    SCOPED_TRACE("fault after write " + std::to_string(k) + " of " +
                 std::to_string(run.output_writes.size()));
    through += run.output_writes[k - 1];
    const std::string written = run.out.substr(0, through);
    const bool unfinished = written.back() != '\n';
    const outcome got = children[k - 1]->finish();
    EXPECT_EQ(output_of(got, GetParam(), files[k - 1]), written + (unfinished ? "\n" : ""));
    if (GetParam() == output_mode::seqpacket_socket) {
      // Each write a message, the close's line end one more.
      EXPECT_EQ(got.messages.size(), k + (unfinished ? 1 : 0));
    }
    ASSERT_NO_FATAL_FAILURE(expect_end_by(got, fault_report()));
  }
}

INSTANTIATE_TEST_SUITE_P(processor_fault, fault_on_device,
                         testing::Values(output_mode::path, output_mode::pipe,
                                         output_mode::terminal, output_mode::seqpacket_socket),
                         [](const testing::TestParamInfo<output_mode>& info) {
                           return std::string(info.param == output_mode::path
                                                  ? "regular_file"
                                                  : name_of(info.param));
                         });

// A regular file whose size limit falls inside the first prompt: the first
// hand-over takes what fits, and the fault comes as it returns. The fault
// handler puts out the rest of the prompt, which the device refuses: that
// refusal came first, so the report names it, in the fault's place.
TEST(processor_fault, refused_while_the_handler_puts_out_what_is_held_reports_the_refusal) {
  SKIP_WITHOUT_STRACE();
  const auto run = trace_a_run(output_mode::path);
  ASSERT_TRUE(run) << "strace logged no write to standard output";
  const std::string up_to_the_prompt = opening_banner() + "\n\n";
  const std::size_t limit = up_to_the_prompt.size() + 5;
  scratch_file file;
  child_setup setup;
  setup.file_size_limit = limit;
  const outcome got =
      start_with_fault("write", run->writes_before_output + 1, output_mode::path, file, setup)
          ->finish();
  EXPECT_EQ(file.contents(), (opening_banner() + prompt()).substr(0, limit));
  ASSERT_NO_FATAL_FAILURE(expect_end_by(
      got,
      report("CONSOLE.DEVICE_ERROR", "standard output refused a piece of text: File too large")));
}

}  // namespace
}  // namespace morvante_e2e
