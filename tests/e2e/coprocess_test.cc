// The program as a coprocess: the parent writes one line, reads until the
// whole answer and the next prompt have arrived, and only then writes the
// next line. On a pipe, a stream socket or a regular file, everything the
// program wrote is on the device before it waits for more input; output
// held past that read would leave both sides waiting, and the step's
// deadline fails the test.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/e2e/process_runner.h"
#include "tests/support/dialogue_texts.h"

namespace morvante_e2e {

using namespace testing_support;
namespace {

/// Far more than a step takes, far less than the runner's deadline; both
/// leave out the waits for a processor.
constexpr std::chrono::seconds step_deadline{2};

/// The lines of the sample dialogue, each with the output that answers it.
std::vector<std::pair<std::string, std::string>> steps() {
  return {
      {"29 february 2000\n", ok("29 FEBRUARY 2000", to_come) + prompt()},
      {"31 april 2000\n", refused("APRIL only has 30 days") + prompt()},
      {"\n", closing_banner()},
  };
}

/// Waits until the regular file that `child` writes holds `text` whole; its
/// contents then.
std::string wait_for_contents(const child_process& child, const scratch_file& file,
                              const std::string& text) {
  deadline step(step_deadline, child.pid());
  std::string contents = file.contents();
  while (contents.size() < text.size() && !step.passed()) {
    std::this_thread::sleep_for(std::chrono::microseconds(200));
    contents = file.contents();
  }
  return contents;
}

class coprocess : public testing::TestWithParam<output_mode> {};

TEST_P(coprocess, each_answer_and_the_next_prompt_arrive_before_the_next_line_is_sent) {
  const output_mode device = GetParam();
  scratch_file file;
  child_process child(input_mode::pipe, {}, device,
                      device == output_mode::path ? file.path() : std::string());
  std::string shown = opening_banner() + prompt();
  const auto wait_for = [&](const std::string& text) {
    if (device == output_mode::path) return wait_for_contents(child, file, text);
    child.read_output_until(text, step_deadline);
    return child.output();
  };
  ASSERT_EQ(wait_for(shown), shown) << "the prompt is not there before the first read";
  for (const auto& [line, answer] : steps()) {
    ASSERT_TRUE(child.write_input(line));
    shown += answer;
    ASSERT_EQ(wait_for(shown), shown) << "after " << line;
  }
  const outcome got = child.finish();
  ASSERT_FALSE(got.timed_out) << "killed after " << hard_timeout.count() << " s";
  EXPECT_EQ(device == output_mode::path ? file.contents() : got.out, std::string(sample_output));
  EXPECT_EQ(got.err, "");
  ASSERT_TRUE(got.exited()) << "ended by signal " << got.signal_number();
  EXPECT_EQ(got.exit_code(), 0);
}

INSTANTIATE_TEST_SUITE_P(prompt_before_the_read, coprocess,
                         testing::Values(output_mode::pipe, output_mode::stream_socket,
                                         output_mode::path),
                         [](const testing::TestParamInfo<output_mode>& info) {
                           return info.param == output_mode::path ? std::string("regular_file")
                                                                  : name_of(info.param);
                         });

}  // namespace
}  // namespace morvante_e2e
