// Signals at chosen points of the program's work, sent by the program itself
// through a preloaded library (raise_before.cc) or by the test at a wait: an
// ending signal just before a write on a pipe that nobody reads ends the
// process without waiting on that reader; a fault sent during a write, by
// kill, tgkill or sigqueue, is acted on once the write returns, with the
// close's line end; a sent fault and then at once an ending signal end with
// the fault's report; a fault during either finalisation ends once, with
// the close's line end and one report; a fault's report to a standard error
// that nobody reads waits as any write does, and an ending signal ends that
// wait; a fault with standard output full to its last byte does not wait
// for room for the close's line end; and a refused ppoll, or poll too, still
// lets the ending signals in.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <ostream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "tests/e2e/process_runner.h"
#include "tests/e2e/tracer.h"
#include "tests/e2e/write_calls.h"
#include "tests/support/dialogue_texts.h"

namespace morvante_e2e {

using namespace testing_support;
namespace {

/// The launcher that preloads steer_calls.cc's library with `setting`, as
/// "MORVANTE_TEST_RAISE=..." or "MORVANTE_TEST_REFUSE=...".
std::vector<std::string> steered(const std::string& setting) {
  const char* options = std::getenv("ASAN_OPTIONS");
  return {"/usr/bin/env", std::string("LD_PRELOAD=") + STEER_CALLS_LIBRARY, setting,
          // A sanitized program's run time must come first otherwise.
          std::string("ASAN_OPTIONS=") + (options != nullptr ? options : "") +
              (options != nullptr && *options != '\0' ? ":" : "") + "verify_asan_link_order=0"};
}

/// The launcher that sends the signal of `plan` (steer_calls.cc).
std::vector<std::string> raising(const std::string& plan) {
  return steered("MORVANTE_TEST_RAISE=" + plan);
}

struct fault_kind {
  int signal;
  const char* kind;
  const char* message;
};

const fault_kind faults[] = {
    {SIGSEGV, "FRAME.STORAGE_FAILURE", "stack overflow or bad memory access (SIGSEGV)"},
    {SIGBUS, "FRAME.STORAGE_FAILURE", "bad memory access (SIGBUS)"},
    {SIGFPE, "FRAME.RANGE_FAILURE", "integer fault (SIGFPE)"},
    {SIGILL, "FRAME.PROGRAM_FAILURE", "illegal instruction (SIGILL)"},
};

std::string fault_report(const fault_kind& fault) { return report(fault.kind, fault.message); }
std::string segv_report() { return fault_report(faults[0]); }

void expect_report_and_status_1(const outcome& got, const std::string& err) {
  ASSERT_FALSE(got.timed_out) << "killed after " << hard_timeout.count() << " s";
  EXPECT_EQ(got.err, err);
  ASSERT_TRUE(got.exited()) << "ended by " << signal_name(got.signal_number());
  EXPECT_EQ(got.exit_code(), 1);
}

/// A stalled reader: standard output a pipe of one page that nobody reads.
child_setup stalled(const std::string& plan) {
  child_setup setup;
  setup.output_pipe_size = 4096;
  setup.launcher = raising(plan);
  return setup;
}

// Each ending signal, raised just before the first write to standard output,
// which fills its pipe: the write cannot wait, as it is no longer than what
// the wait before it promised, and the next wait lets the signal in. The
// process ends by it while nobody reads, and the pipe holds whole calls.
class signal_before_a_write : public testing::TestWithParam<int> {};

TEST_P(signal_before_a_write, ends_the_process_at_the_next_wait_while_nobody_reads) {
  ASSERT_TRUE(repeated_date_calls());
  child_process child(input_mode::regular_file, repeated_dates(200), output_mode::pipe, {},
                      stalled(std::to_string(GetParam()) + " kill write 1 1"));
  ASSERT_TRUE(child.ended_within(hard_timeout)) << "waited on the stalled pipe";
  const outcome got = child.finish();
  ASSERT_TRUE(got.signalled()) << "exited with status " << got.exit_code();
  EXPECT_EQ(got.signal_number(), GetParam()) << signal_name(got.signal_number());
  EXPECT_EQ(got.err, "");
  EXPECT_TRUE(repeated_date_calls()->ends_at_a_call_end(got.out));
}

INSTANTIATE_TEST_SUITE_P(stalled_reader, signal_before_a_write,
                         testing::ValuesIn(detail::ending_signals()),
                         [](const testing::TestParamInfo<int>& info) {
                           return signal_name(info.param);
                         });

// A fault sent just before that write: it is acted on as the write
// returns, with its report, while nobody reads; the close's line end, for
// which the pipe has no room, does not wait.
TEST(stalled_reader, fault_before_a_write_ends_at_once_with_the_report) {
  ASSERT_TRUE(repeated_date_calls());
  child_process child(input_mode::regular_file, repeated_dates(200), output_mode::pipe, {},
                      stalled(std::to_string(SIGSEGV) + " kill write 1 1"));
  ASSERT_TRUE(child.ended_within(hard_timeout)) << "waited on the stalled pipe";
  const outcome got = child.finish();
  ASSERT_NO_FATAL_FAILURE(expect_report_and_status_1(got, segv_report()));
  EXPECT_TRUE(repeated_date_calls()->ends_at_a_call_end(got.out));
}

// A fault another process sent during a write, by each way of sending one,
// not only a tracer's: the write that hands over the banner and the prompt
// goes, and then the close ends the prompt's line before the report. A
// program that took it for a real fault would leave the line unfinished.
class fault_sent_during_a_write
    : public testing::TestWithParam<std::tuple<fault_kind, const char*>> {};

TEST_P(fault_sent_during_a_write, is_acted_on_as_it_returns_with_the_line_end) {
  const auto& [fault, how] = GetParam();
  child_setup setup;
  setup.launcher = raising(std::to_string(fault.signal) + " " + how + " write 1 1");
  child_process child(input_mode::pipe, "12 march", output_mode::pipe, {}, setup);
  const outcome got = child.finish();
  EXPECT_EQ(got.out, opening_banner() + prompt() + std::string(line_end_at_close));
  ASSERT_NO_FATAL_FAILURE(expect_report_and_status_1(got, fault_report(fault)));
}

INSTANTIATE_TEST_SUITE_P(
    sent_fault, fault_sent_during_a_write,
    testing::Combine(testing::ValuesIn(faults), testing::Values("kill", "tkill", "queue")),
    [](const testing::TestParamInfo<fault_sent_during_a_write::ParamType>& info) {
      return signal_name(std::get<0>(info.param).signal) + "_by_" + std::get<1>(info.param);
    });

// A sent fault and, at once after it, an ending signal, while the program
// works (stopped mid-run between a regular file and another): the first
// decides, and the run ends with the fault's report. (While the program
// waits, the kernel ends it by an ending signal as it is sent, before a
// fault sent just before it is handled.)
struct signal_pair {
  fault_kind fault;
  int ending;
};

class fault_then_ending_signal : public testing::TestWithParam<signal_pair> {};

TEST_P(fault_then_ending_signal, ends_with_the_faults_report) {
  ASSERT_TRUE(repeated_date_calls());
  const std::string input = repeated_dates(200000);
  for (int attempt = 0; attempt < 8; ++attempt) {
    scratch_file file;
    child_process child(input_mode::regular_file, input, output_mode::path, file.path());
    deadline under_way(std::chrono::seconds(2), child.pid());
    while (file.size() == 0 && !under_way.passed()) {
      std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    child.send(SIGSTOP);
    if (!child.wait_until_stopped()) continue;
    child.send(GetParam().fault.signal);
    child.send(GetParam().ending);
    child.send(SIGCONT);
    const outcome got = child.finish();
    if (file.contents().find("*** EXIT FROM MORVANTE ***") != std::string::npos) continue;
    ASSERT_NO_FATAL_FAILURE(expect_report_and_status_1(got, fault_report(GetParam().fault)));
    // The complete calls, and the line end by which the close ends the line
    // that the last of them left unfinished.
    const std::string out = file.contents();
    ASSERT_FALSE(out.empty());
    const std::string_view calls = std::string_view(out).substr(0, out.size() - 1);
    EXPECT_TRUE(repeated_date_calls()->ends_at_a_call_end(out) ||
                (out.back() == '\n' && calls.back() != '\n' &&
                 repeated_date_calls()->ends_at_a_call_end(calls)));
    return;
  }
  FAIL() << "the run kept ending before the stop";
}

INSTANTIATE_TEST_SUITE_P(sent_fault, fault_then_ending_signal,
                         testing::Values(signal_pair{faults[0], SIGTERM},
                                         signal_pair{faults[1], SIGINT},
                                         signal_pair{faults[2], SIGHUP}),
                         [](const testing::TestParamInfo<signal_pair>& info) {
                           return signal_name(info.param.fault.signal) + "_then_" +
                                  signal_name(info.param.ending);
                         });

// A fault during the finalisation: on the failure path, as the close writes
// the line end that the prompt's line is owed; after the normal end, as the
// close of standard error hands it over. Either way the finalisation runs
// to its end once, the close's line end comes once, and the fault's report
// is the one report.
TEST(fault_in_the_finalisation, of_the_failure_path_ends_once_with_the_line_end) {
  child_setup setup;
  setup.launcher = raising(std::to_string(SIGSEGV) + " kill write 1 2");
  child_process child(input_mode::pipe, "12 march", output_mode::pipe, {}, setup);
  const outcome got = child.finish();
  EXPECT_EQ(got.out, opening_banner() + prompt() + std::string(line_end_at_close));
  ASSERT_NO_FATAL_FAILURE(expect_report_and_status_1(got, segv_report()));
}

// A signal as the program looks for one once the closing banner is out: at
// the first look, in the finalisation's close of standard error; at the
// second, in the close of standard output, after the last hand-over; at the
// third, the last. A fault ends the run once, with its report; an ending
// signal ends it by the signal. Either way after the whole output, and not
// with status 0 as if it had not come.
struct after_the_banner_row {
  const char* name;
  int signal;
  int look;
};

void PrintTo(const after_the_banner_row& row, std::ostream* os) { *os << row.name; }

class signal_after_the_banner : public testing::TestWithParam<after_the_banner_row> {};

TEST_P(signal_after_the_banner, ends_the_run_after_its_whole_output) {
  const after_the_banner_row& row = GetParam();
  child_setup setup;
  setup.launcher = raising(std::to_string(row.signal) + " kill sigpending-after " +
                           std::to_string(row.look) + " *** EXIT FROM MORVANTE ***");
  child_process child(input_mode::pipe, sample_input, output_mode::pipe, {}, setup);
  const outcome got = child.finish();
  EXPECT_EQ(got.out, std::string(sample_output));
  if (row.signal == SIGSEGV) {
    ASSERT_NO_FATAL_FAILURE(expect_report_and_status_1(got, segv_report()));
  } else {
    EXPECT_EQ(got.err, "");
    ASSERT_TRUE(got.signalled()) << "exited with status " << got.exit_code();
    EXPECT_EQ(got.signal_number(), row.signal);
  }
}

INSTANTIATE_TEST_SUITE_P(
    normal_end, signal_after_the_banner,
    testing::Values(after_the_banner_row{"fault_in_the_finalisation", SIGSEGV, 1},
                    after_the_banner_row{"fault_after_the_last_hand_over", SIGSEGV, 2},
                    after_the_banner_row{"ending_signal_at_the_last_look", SIGTERM, 3}),
    [](const testing::TestParamInfo<after_the_banner_row>& info) {
      return std::string(info.param.name);
    });

// Standard error on standard output's pipe, which nobody reads, so that the
// dialogue fills it and waits: a fault sent then ends the dialogue, and its
// report waits for the stalled reader as any write does, until an ending
// signal ends that wait.
TEST(stalled_reader, faults_report_waits_as_any_write_and_an_ending_signal_ends_it) {
  child_setup setup;
  setup.output_pipe_size = 4096;
  setup.error_to_output = true;
  child_process child(input_mode::regular_file, repeated_dates(200), output_mode::pipe, {}, setup);
  ASSERT_TRUE(child.wait_until_waiting_on_output()) << "never waited on its output";
  child.send(SIGSEGV);
  ASSERT_FALSE(child.ended_within(std::chrono::milliseconds(200)))
      << "the report did not wait for its reader";
  ASSERT_TRUE(child.wait_until_waiting_on_output());
  child.send(SIGTERM);
  ASSERT_TRUE(child.ended_within(hard_timeout)) << "the ending signal waited for the reader";
  const outcome got = child.finish();
  ASSERT_TRUE(got.signalled()) << "exited with status " << got.exit_code();
  EXPECT_EQ(got.signal_number(), SIGTERM);
}

// The report is one write to standard error.
TEST(report, is_written_in_one_write) {
  if (!strace().why_not.empty()) GTEST_SKIP() << strace().why_not;
  scratch_file log;
  child_setup setup;
  setup.launcher = traced(log.path(), "write");
  child_process child(input_mode::pipe, "12 march", output_mode::pipe, {}, setup);
  const outcome got = child.finish();
  EXPECT_EQ(got.err, end_of_input_in_field());
  std::size_t to_standard_error = 0;
  for (const traced_call& call : traced_calls(log.contents())) {
    if (call.fd == 2) ++to_standard_error;
  }
  EXPECT_EQ(to_standard_error, 1U);
}

// Standard output a FIFO of one page that the test holds open but does not
// read: once the program waits for room, the test fills what is left of the
// page, so that the pipe is full to its last byte. A fault sent then ends
// the run at once: neither the held calls nor the close's line end wait for
// room. The pipe holds whole calls of the program, then the test's filler.
TEST(stalled_reader, fault_with_the_pipe_full_to_its_last_byte_does_not_wait) {
  ASSERT_TRUE(repeated_date_calls());
  const std::string fifo = testing::TempDir() + "morvante_full_fifo_" + std::to_string(::getpid());
  ::unlink(fifo.c_str());
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const int held = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::fcntl(held, F_SETPIPE_SZ, 4096), 4096);
  child_process child(input_mode::regular_file, repeated_dates(200), output_mode::path, fifo);
  ASSERT_TRUE(child.wait_until_waiting_on_output()) << "never waited on its output";
  std::size_t filler = 0;
  while (::write(held, "f", 1) == 1) ++filler;
  child.send(SIGSEGV);
  ASSERT_TRUE(child.ended_within(hard_timeout)) << "waited for room in the full pipe";
  const outcome got = child.finish();
  ASSERT_NO_FATAL_FAILURE(expect_report_and_status_1(got, segv_report()));
  std::string in_pipe;
  char chunk[4096];
  for (ssize_t n; (n = ::read(held, chunk, sizeof chunk)) > 0;) {
    in_pipe.append(chunk, static_cast<std::size_t>(n));
  }
  ::close(held);
  ::unlink(fifo.c_str());
  ASSERT_GE(in_pipe.size(), filler);
  EXPECT_EQ(in_pipe.substr(in_pipe.size() - filler), std::string(filler, 'f'));
  EXPECT_TRUE(
      repeated_date_calls()->ends_at_a_call_end(in_pipe.substr(0, in_pipe.size() - filler)));
}

// ppoll refused, and poll too: the waits still let the ending signals in,
// in poll or in the write itself, and SIGTERM ends the run on a stalled
// pipe at once.
class refused_wait : public testing::TestWithParam<const char*> {};

TEST_P(refused_wait, still_lets_the_ending_signals_in) {
  child_setup setup;
  setup.output_pipe_size = 4096;
  setup.launcher = steered(std::string("MORVANTE_TEST_REFUSE=") + GetParam());
  child_process child(input_mode::regular_file, repeated_dates(200), output_mode::pipe, {}, setup);
  ASSERT_TRUE(child.wait_until_waiting_on_output()) << "never waited on its output";
  child.send(SIGTERM);
  ASSERT_TRUE(child.ended_within(hard_timeout)) << "waited on the stalled pipe";
  const outcome got = child.finish();
  ASSERT_TRUE(got.signalled()) << "exited with status " << got.exit_code();
  EXPECT_EQ(got.signal_number(), SIGTERM);
}

INSTANTIATE_TEST_SUITE_P(stalled_reader, refused_wait, testing::Values("ppoll", "ppoll poll"),
                         [](const testing::TestParamInfo<const char*>& info) {
                           return std::string(info.param) == "ppoll" ? "ppoll_refused"
                                                                     : "ppoll_and_poll_refused";
                         });

}  // namespace
}  // namespace morvante_e2e
