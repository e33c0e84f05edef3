// Standard input and output handed over with O_NONBLOCK set, as a parent
// may leave them: a read that finds nothing yet, or a write the device cannot
// take yet (EAGAIN), is a wait until the descriptor is ready, not a refusal.
// A slow writer feeds the input in small pieces with pauses; a slow reader
// lets the output pipe or terminal fill, then reads it in small pieces. The
// run's bytes and status are those of a normal run.
#include <gtest/gtest.h>

#include <chrono>
#include <ostream>
#include <string>

#include "tests/e2e/process_runner.h"
#include "tests/support/dialogue_texts.h"

namespace morvante_e2e {

using namespace testing_support;
namespace {

/// `dates` valid dates, a refused one and the empty line.
std::string dialogue_input(int dates) {
  std::string input;
  for (int i = 0; i < dates; ++i) input += "29 february 2000\n";
  return input + "31 april 2000\n\n";
}

std::string dialogue_output(int dates) {
  std::string out = opening_banner();
  for (int i = 0; i < dates; ++i) out += prompt() + ok("29 FEBRUARY 2000", to_come);
  return out + prompt() + refused("APRIL only has 30 days") + prompt() + closing_banner();
}

struct nonblocking_row {
  const char* name;
  input_mode in;
  output_mode out;
  bool nonblocking_input;
  bool nonblocking_output;
  int dates;
  pacing pace;
};

void PrintTo(const nonblocking_row& row, std::ostream* os) { *os << row.name; }

using std::chrono::microseconds;
using std::chrono::milliseconds;

// The slow reader lets the output fill the pipe (of one page) or the
// terminal until the program waits or ends, then reads in small pieces; with
// the input also in pieces it reads a quarter of what each piece of input
// brings, so the pipe fills again and again.
const nonblocking_row rows[] = {
    {"slow_writer",
     input_mode::pipe,
     output_mode::pipe,
     true,
     false,
     20,
     {5, 64 * 1024, milliseconds(0), microseconds(1000)}},
    {"slow_reader",
     input_mode::pipe,
     output_mode::pipe,
     false,
     true,
     300,
     {64 * 1024, 512, milliseconds(2000), microseconds(200)}},
    {"slow_writer_and_reader",
     input_mode::pipe,
     output_mode::pipe,
     true,
     true,
     100,
     {64, 128, milliseconds(0), microseconds(500)}},
    {"slow_reader_at_a_terminal",
     input_mode::regular_file,
     output_mode::terminal,
     false,
     true,
     1000,
     {64 * 1024, 4096, milliseconds(2000), microseconds(200)}},
};

class nonblocking : public testing::TestWithParam<nonblocking_row> {};

TEST_P(nonblocking, descriptor_waits_until_ready_and_the_run_ends_normally) {
  const nonblocking_row& row = GetParam();
  child_setup setup;
  setup.nonblocking_input = row.nonblocking_input;
  setup.nonblocking_output = row.nonblocking_output;
  setup.output_pipe_size = row.out == output_mode::pipe ? 4096 : 0;
  const std::string input = dialogue_input(row.dates);
  const bool from_pipe = row.in == input_mode::pipe;
  child_process child(row.in, from_pipe ? std::string() : input, row.out, {}, setup);
  const outcome got = child.finish_paced(row.pace, from_pipe ? input : std::string());
  ASSERT_FALSE(got.timed_out) << "killed after " << hard_timeout.count() << " s";
  EXPECT_TRUE(got.out == dialogue_output(row.dates))
      << got.out.size() << " bytes, not the dialogue's " << dialogue_output(row.dates).size();
  EXPECT_EQ(got.err, "");
  ASSERT_TRUE(got.exited()) << "ended by " << signal_name(got.signal_number());
  EXPECT_EQ(got.exit_code(), 0);
}

INSTANTIATE_TEST_SUITE_P(inherited_o_nonblock, nonblocking, testing::ValuesIn(rows),
                         [](const testing::TestParamInfo<nonblocking_row>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace morvante_e2e
