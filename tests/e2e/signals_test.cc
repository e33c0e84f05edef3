// The ending signals during a run (console/shared/signal_gate.h lists them): the
// process dies by the signal, with nothing on standard error and no
// finalisation, at its next wait or hand-over, after what it has written so
// far, up to where one of today's write calls ends, as far as the device
// takes it. A signal never waits on a device whose reader has stalled, and
// leaves that device with calls that end where a call ends; of two signals
// the first one ends the process; a signal the parent blocked or ignored
// stays so; a soft CPU limit ends the run as SIGTERM does.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstddef>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <tuple>
#include <utility>

#include "tests/e2e/process_runner.h"
#include "tests/e2e/write_calls.h"
#include "tests/support/dialogue_texts.h"

namespace morvante_e2e {

using namespace testing_support;
namespace {

void expect_death_by(const outcome& got, int signal_number) {
  ASSERT_FALSE(got.timed_out) << "killed after " << hard_timeout.count() << " s";
  EXPECT_EQ(got.err, "");
  ASSERT_TRUE(got.signalled()) << "exited with status " << got.exit_code();
  EXPECT_EQ(got.signal_number(), signal_number) << signal_name(got.signal_number());
}

/// A child that has written its first prompt and sleeps in its read.
void start_waiting_at_prompt(child_process& child) {
  ASSERT_TRUE(child.read_output_until(prompt())) << child.output();
  ASSERT_TRUE(child.wait_until_blocked());
}

// A long run from a regular file into a regular file, stopped at a random
// moment: what the process has written by then is on the file (its size
// then; the process's write count would also count a sanitizer runtime's own
// writes), and the signal sent while it is stopped puts out whatever it
// holds beyond that. A program that holds output and drops it on the signal
// leaves the file at that size in every run; one that writes each call as it
// is made holds nothing, and then there is nothing more to see. Stopped as a
// write(2) of what it held returns, a program may hold nothing either, so
// the runs go on until one shows what was held, at most 32, which a busy
// machine that starts each child late may need.
class signal_mid_run : public testing::TestWithParam<int> {};

TEST_P(signal_mid_run, leaves_a_prefix_cut_at_a_call_end_with_nothing_held_lost) {
  ASSERT_TRUE(repeated_date_calls()) << "no repeating calls on a SOCK_SEQPACKET socket";
  const repeating_calls& calls = *repeated_date_calls();
  const std::string input = repeated_dates(200000);
  const unsigned seed = std::random_device{}();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);
  // Stopped so early, the run is most likely still going (it takes some
  // tens of milliseconds); should it have ended, the next try stops it
  // sooner.
  std::chrono::microseconds latest{10000};
  int cut_runs = 0;
  int outside_a_write = 0;
  bool batched = false;
  bool held_put_out = false;
  for (int attempt = 0; attempt < 32 && (cut_runs < 3 || (batched && !held_put_out)); ++attempt) {
    scratch_file file;
    child_process child(input_mode::regular_file, input, output_mode::path, file.path());
    std::uniform_int_distribution<long> delay(latest.count() / 4, latest.count());
    std::this_thread::sleep_for(std::chrono::microseconds(delay(random)));
    child.send(SIGSTOP);
    if (!child.wait_until_stopped()) {
      static_cast<void>(child.finish());
      latest /= 2;
      continue;
    }
    const std::size_t written = file.size();
    const unsigned long long calls_made = child.write_calls_made();
    if (!detail::in_output_write(child.pid())) ++outside_a_write;
    child.send(GetParam());
    child.send(SIGCONT);
    const outcome got = child.finish();
    ASSERT_NO_FATAL_FAILURE(expect_death_by(got, GetParam()));
    const std::string out = file.contents();
    if (out.find("*** EXIT FROM MORVANTE ***") != std::string::npos) {
      // Stopped on its way out, after the dialogue: the run had ended.
      latest /= 2;
      continue;
    }
    ASSERT_TRUE(calls.ends_at_a_call_end(out));
    ASSERT_GE(out.size(), written) << "the file lost what the process wrote";
    ++cut_runs;
    // Fewer write(2) calls than today's calls in the bytes written: the
    // program holds its output between hand-overs.
    if (calls_made < calls.cut_of(std::string_view(out).substr(0, written))->calls) {
      batched = true;
    }
    if (out.size() > written) held_put_out = true;
  }
  ASSERT_GE(cut_runs, 3) << "the run kept ending before the stop";
  if (batched) {
    EXPECT_TRUE(held_put_out) << "in " << cut_runs << " runs stopped mid-way, " << outside_a_write
                              << " of them outside a write to standard output, nothing held "
                              << "was put out at the signal";
  }
}

INSTANTIATE_TEST_SUITE_P(termination, signal_mid_run, testing::ValuesIn(detail::ending_signals()),
                         [](const testing::TestParamInfo<int>& info) {
                           return signal_name(info.param);
                         });

// Nobody reads standard output: the process waits in its write to the full
// pipe. The signal ends it at once, without waiting on the pipe: the child
// ends while nobody reads. The pipe then holds pieces of whole calls, so that
// what the reader drains ends where a call ends.
TEST(termination, signal_with_the_reader_stalled_ends_the_process_at_once_at_a_call_end) {
  ASSERT_TRUE(repeated_date_calls()) << "no repeating calls on a SOCK_SEQPACKET socket";
  child_process child(input_mode::regular_file, repeated_dates(20000));
  ASSERT_TRUE(child.wait_until_waiting_on_output()) << "never waited on its output";
  child.send(SIGTERM);
  ASSERT_TRUE(child.ended_within(hard_timeout)) << "waited on the stalled pipe";
  const outcome got = child.finish();
  ASSERT_NO_FATAL_FAILURE(expect_death_by(got, SIGTERM));
  EXPECT_TRUE(repeated_date_calls()->ends_at_a_call_end(got.out));
}

// A fault sent while the program waits for room on a pipe whose reader has
// stalled, with the prompt's line unfinished: the input comes from a pipe, so
// that the program hands over its answers, up to the prompt, before each
// read, and the output pipe has room for one page. The fault ends the run at
// once, while nobody reads, with its report: the close's line end, for which
// the pipe has no room, does not wait, and what the reader then drains ends
// where a call ends.
TEST(fault_while_waiting, on_a_stalled_pipe_ends_at_once_with_the_report) {
  ASSERT_TRUE(repeated_date_calls()) << "no repeating calls on a SOCK_SEQPACKET socket";
  std::string dates;
  for (int i = 0; i < 200; ++i) dates += repeated_date;
  child_setup setup;
  setup.output_pipe_size = 4096;
  child_process child(input_mode::pipe, dates, output_mode::pipe, {}, setup);
  ASSERT_TRUE(child.wait_until_waiting_on_output()) << "never waited on its output";
  child.send(SIGSEGV);
  ASSERT_TRUE(child.ended_within(hard_timeout)) << "waited on the stalled pipe";
  const outcome got = child.finish();
  ASSERT_FALSE(got.timed_out) << "killed after " << hard_timeout.count() << " s";
  EXPECT_EQ(got.err,
            report("FRAME.STORAGE_FAILURE", "stack overflow or bad memory access (SIGSEGV)"));
  ASSERT_TRUE(got.exited()) << "ended by " << signal_name(got.signal_number());
  EXPECT_EQ(got.exit_code(), 1);
  EXPECT_TRUE(repeated_date_calls()->ends_at_a_call_end(got.out));
  EXPECT_LT(got.out.size(), repeated_date_calls()->output(200).size())
      << "the pipe was not stalled";
}

// Two signals back to back, the lower-numbered first: Linux would deliver
// that one first even if both were pending at once, so the process dies by
// it whichever it notes first.
struct signal_pair {
  int first;
  int second;
};

class two_signals : public testing::TestWithParam<std::tuple<signal_pair, bool>> {};

TEST_P(two_signals, end_the_process_by_the_first) {
  const auto [pair, mid_run] = GetParam();
  ASSERT_TRUE(repeated_date_calls()) << "no repeating calls on a SOCK_SEQPACKET socket";
  scratch_file file;
  std::optional<child_process> child;
  if (mid_run) {
    child.emplace(input_mode::regular_file, repeated_dates(200000), output_mode::path, file.path());
    // Sent as soon as the dialogue is under way: long before it ends.
    deadline under_way(std::chrono::seconds(2), child->pid());
    while (file.size() == 0 && !under_way.passed()) {
      std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
  } else {
    child.emplace(input_mode::pipe);
    ASSERT_NO_FATAL_FAILURE(start_waiting_at_prompt(*child));
  }
  child->send(pair.first);
  child->send(pair.second);
  const outcome got = child->finish();
  ASSERT_NO_FATAL_FAILURE(expect_death_by(got, pair.first));
  if (mid_run) {
    EXPECT_TRUE(repeated_date_calls()->ends_at_a_call_end(file.contents()));
  } else {
    EXPECT_EQ(got.out, opening_banner() + prompt());
  }
}

INSTANTIATE_TEST_SUITE_P(termination, two_signals,
                         testing::Combine(testing::Values(signal_pair{SIGINT, SIGTERM},
                                                          signal_pair{SIGHUP, SIGPWR},
                                                          signal_pair{SIGUSR1, SIGUSR2}),
                                          testing::Bool()),
                         [](const testing::TestParamInfo<two_signals::ParamType>& info) {
                           const signal_pair pair = std::get<0>(info.param);
                           return signal_name(pair.first) + "_then_" + signal_name(pair.second) +
                                  (std::get<1>(info.param) ? "_mid_run" : "_at_the_prompt");
                         });

// A signal that the parent blocked or set to be ignored, sent at the prompt:
// it stays blocked or ignored, and the dialogue goes on to its normal end.
class inherited_disposition : public testing::TestWithParam<std::tuple<int, bool>> {};

TEST_P(inherited_disposition, leaves_the_signal_as_the_parent_set_it) {
  const auto [signal_number, blocked] = GetParam();
  child_setup setup;
  (blocked ? setup.blocked_signals : setup.ignored_signals).push_back(signal_number);
  child_process child(input_mode::pipe, {}, output_mode::pipe, {}, setup);
  ASSERT_NO_FATAL_FAILURE(start_waiting_at_prompt(child));
  const unsigned long long set = detail::signal_set_of(child.pid(), blocked ? "SigBlk" : "SigIgn");
  EXPECT_NE(set & (1ULL << (signal_number - 1)), 0U)
      << "no longer " << (blocked ? "blocked" : "ignored");
  child.send(signal_number);
  child.write_input(sample_input);
  const outcome got = child.finish();
  ASSERT_FALSE(got.timed_out) << "killed after " << hard_timeout.count() << " s";
  EXPECT_EQ(got.out, std::string(sample_output));
  EXPECT_EQ(got.err, "");
  ASSERT_TRUE(got.exited()) << "ended by " << signal_name(got.signal_number());
  EXPECT_EQ(got.exit_code(), 0);
}

INSTANTIATE_TEST_SUITE_P(termination, inherited_disposition,
                         testing::Combine(testing::ValuesIn(detail::ending_signals()),
                                          testing::Bool()),
                         [](const testing::TestParamInfo<inherited_disposition::ParamType>& info) {
                           return signal_name(std::get<0>(info.param)) +
                                  (std::get<1>(info.param) ? "_blocked" : "_ignored");
                         });

// A blocked signal waits unseen; the one that follows it ends the process.
TEST(termination, signal_after_a_blocked_one_ends_the_process) {
  child_setup setup;
  setup.blocked_signals = {SIGUSR1};
  child_process child(input_mode::pipe, {}, output_mode::pipe, {}, setup);
  ASSERT_NO_FATAL_FAILURE(start_waiting_at_prompt(child));
  child.send(SIGUSR1);
  child.send(SIGTERM);
  const outcome got = child.finish();
  ASSERT_NO_FATAL_FAILURE(expect_death_by(got, SIGTERM));
  EXPECT_EQ(got.out, opening_banner() + prompt());
}

// A soft CPU limit of one second (the hard one higher) on a long run into a
// regular file: SIGXCPU ends it as SIGTERM does. The child spends most of the
// second before the exec, so the limit comes some milliseconds into the
// dialogue. The input comes a byte at a time from a packet pipe, one read(2)
// for each, so that those milliseconds, and however late the limit is
// noticed, bring a few thousand dates at most and the run never reaches the
// end of its input.
TEST(termination, soft_cpu_limit_ends_the_run_by_sigxcpu_at_a_call_end) {
  ASSERT_TRUE(repeated_date_calls()) << "no repeating calls on a SOCK_SEQPACKET socket";
  scratch_file file;
  child_setup setup;
  setup.cpu_soft_limit = 1;
  setup.cpu_hard_limit = 3;
  setup.cpu_spent_before_exec = std::chrono::milliseconds(950);
  child_process child(input_mode::packet_pipe, {}, output_mode::path, file.path(), setup);
  pacing one_byte_at_a_time;
  one_byte_at_a_time.input_piece = 1;
  const outcome got = child.finish_paced(one_byte_at_a_time, repeated_dates(200000));
  ASSERT_NO_FATAL_FAILURE(expect_death_by(got, SIGXCPU));
  const std::string out = file.contents();
  ASSERT_TRUE(repeated_date_calls()->ends_at_a_call_end(out));
  EXPECT_GT(out.size(), repeated_date_calls()->output(1).size())
      << "the limit came before the dialogue";
}

}  // namespace
}  // namespace morvante_e2e
