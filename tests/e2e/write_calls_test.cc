// Where each write call goes out as it is made: on a packet pipe, a
// SOCK_SEQPACKET or datagram socket (where each message is one call) and at a
// terminal (where strace records each call's size), the program makes
// exactly today's write calls, with the same bytes in each.
#include "tests/e2e/write_calls.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "tests/e2e/process_runner.h"
#include "tests/e2e/tracer.h"
#include "tests/support/dialogue_texts.h"

namespace morvante_e2e {

using namespace testing_support;
namespace {

/// Every kind of call: lines, line ends, strings, integer and name fields,
/// single blanks, and the close's line end after the input ends in a date.
modelled_run short_transcript() {
  write_calls calls;
  calls.opening_banner().prompt().ok(29, "FEBRUARY", 2000, to_come);
  calls.prompt().refused_month_length("APRIL").prompt().refused_leap_year(1900);
  calls.prompt().close();
  return {"short", "29 february 2000\n31 april 2000\n29 february 1900\n12 march", calls,
          end_of_input_in_field(), 1};
}

std::vector<std::string> bytes_of_each(const write_calls& model) {
  std::vector<std::string> bytes;
  for (const write_call& call : model.calls()) bytes.push_back(call.bytes);
  return bytes;
}

class message_device : public testing::TestWithParam<std::tuple<output_mode, input_mode>> {};

TEST_P(message_device, receives_one_message_for_each_of_todays_write_calls) {
  const auto [device, in] = GetParam();
  const modelled_run run = short_transcript();
  child_process child(in, run.input, device);
  const outcome got = child.finish();
  ASSERT_FALSE(got.timed_out) << "killed after " << hard_timeout.count() << " s";
  EXPECT_EQ(got.messages, bytes_of_each(run.calls));
  EXPECT_EQ(got.err, run.err);
  ASSERT_TRUE(got.exited()) << "ended by signal " << got.signal_number();
  EXPECT_EQ(got.exit_code(), run.status);
}

INSTANTIATE_TEST_SUITE_P(
    write_calls, message_device,
    testing::Combine(testing::Values(output_mode::seqpacket_socket, output_mode::datagram_socket,
                                     output_mode::packet_pipe),
                     testing::Values(input_mode::pipe, input_mode::regular_file)),
    [](const testing::TestParamInfo<message_device::ParamType>& info) {
      return std::string(name_of(std::get<0>(info.param))) +
             (std::get<1>(info.param) == input_mode::pipe ? "_from_pipe" : "_from_regular_file");
    });

// A terminal keeps no boundaries; strace records the size of every write
// the program makes to it. A terminal is known by its device numbers, also
// where the terminal ioctl is refused.
class terminal_output : public testing::TestWithParam<bool> {};

TEST_P(terminal_output, gets_todays_write_calls_one_by_one) {
  if (!strace().why_not.empty()) GTEST_SKIP() << strace().why_not;
  const modelled_run run = short_transcript();
  scratch_file log;
  child_setup setup;
  setup.launcher = traced(log.path(), "write");
  if (GetParam()) {
    for (const char* word :
         {"/usr/bin/env", "LD_PRELOAD=" STEER_CALLS_LIBRARY, "MORVANTE_TEST_REFUSE=tcgetattr",
          "ASAN_OPTIONS=verify_asan_link_order=0"}) {
      setup.launcher.push_back(word);
    }
  }
  child_process child(input_mode::pipe, run.input, output_mode::terminal, {}, setup);
  const outcome got = child.finish();
  ASSERT_FALSE(got.timed_out) << "killed after " << hard_timeout.count() << " s";
  EXPECT_EQ(got.out, run.calls.bytes());
  EXPECT_EQ(got.err, run.err);
  ASSERT_TRUE(got.exited()) << "ended by signal " << got.signal_number();
  EXPECT_EQ(got.exit_code(), run.status);

  std::vector<std::size_t> written;
  for (const traced_call& call : traced_calls(log.contents())) {
    if (call.name == "write" && call.fd == 1) written.push_back(call.size);
  }
  std::vector<std::size_t> today;
  for (const write_call& call : run.calls.calls()) today.push_back(call.bytes.size());
  EXPECT_EQ(written, today);
}

INSTANTIATE_TEST_SUITE_P(each_call_alone, terminal_output, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) {
                           return std::string(info.param ? "terminal_ioctl_refused" : "terminal");
                         });

}  // namespace
}  // namespace morvante_e2e
