// A regular file as standard output under a file-size limit, at every limit
// from none at all to the whole output of three short transcripts: one that
// ends normally at the prompt, one whose input ends inside a date, one whose
// last date has no line end. The file holds the output up to the limit. The
// refused request is the first of today's write calls that the file does not
// take whole, and the writer's column at that call decides the report: on an
// unfinished line the close's line end is refused as well, and the program
// failure says so; at the start of a line the refused call's own device
// error is reported. A limit the whole output fits in leaves the transcript's
// own end.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstddef>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "tests/e2e/process_runner.h"
#include "tests/e2e/write_calls.h"
#include "tests/support/dialogue_texts.h"

namespace morvante_e2e {

using namespace testing_support;
namespace {

struct expected_end {
  std::string out;
  std::string err;
  int status;
};

/// How `run` ends when its standard output takes `limit` bytes and no more.
expected_end under_limit(const modelled_run& run, std::size_t limit) {
  const std::string all = run.calls.bytes();
  std::size_t end = 0;
  for (const write_call& call : run.calls.calls()) {
    end += call.bytes.size();
    if (end > limit) return {all.substr(0, limit), report_of_refusal(call, "File too large"), 1};
  }
  return {all, run.err, run.status};
}

std::vector<modelled_run> transcripts() {
  write_calls at_the_prompt;
  at_the_prompt.opening_banner().prompt().ok(29, "FEBRUARY", 2000, to_come);
  at_the_prompt.prompt().refused_month_length("APRIL").prompt().closing_banner().close();
  write_calls in_a_date;
  in_a_date.opening_banner().prompt().close();
  write_calls no_last_line_end;
  no_last_line_end.opening_banner().prompt().ok(1, "JANUARY", 2000, today).close();
  return {
      {"ends_at_the_prompt", std::string(sample_input), at_the_prompt, "", 0},
      {"input_ends_in_a_date", "12 march", in_a_date, end_of_input_in_field(), 1},
      {"last_date_without_a_line_end", "1 january 2000", no_last_line_end,
       end_of_input_in_skip_line(), 1},
  };
}

/// Children run side by side, so that the sweep of some thousand runs takes
/// a fraction of a second.
constexpr std::size_t runs_at_once = 16;

class file_size_sweep : public testing::TestWithParam<std::tuple<modelled_run, input_mode>> {};

TEST_P(file_size_sweep, every_limit_ends_as_todays_write_calls_say) {
  const auto& [run, in] = GetParam();
  const std::size_t whole = run.calls.bytes().size();
  for (std::size_t first = 0; first <= whole; first += runs_at_once) {
    const std::size_t last = std::min(whole, first + runs_at_once - 1);
    std::vector<std::unique_ptr<scratch_file>> files;
    std::vector<std::unique_ptr<child_process>> children;
    for (std::size_t limit = first; limit <= last; ++limit) {
      files.push_back(std::make_unique<scratch_file>());
      child_setup setup;
      setup.file_size_limit = static_cast<rlim_t>(limit);
      children.push_back(std::make_unique<child_process>(in, run.input, output_mode::path,
                                                         files.back()->path(), setup));
    }
    for (std::size_t limit = first; limit <= last; ++limit) {
      SCOPED_TRACE("limit " + std::to_string(limit));
      const outcome got = children[limit - first]->finish();
      const expected_end want = under_limit(run, limit);
      ASSERT_FALSE(got.timed_out) << "killed after " << hard_timeout.count() << " s";
      EXPECT_EQ(files[limit - first]->contents(), want.out);
      EXPECT_EQ(got.err, want.err);
      ASSERT_TRUE(got.exited()) << "ended by signal " << got.signal_number();
      EXPECT_EQ(got.exit_code(), want.status);
    }
    if (HasFailure()) return;  // one limit's failures say enough
  }
}

INSTANTIATE_TEST_SUITE_P(
    refused_output, file_size_sweep,
    testing::Combine(testing::ValuesIn(transcripts()),
                     testing::Values(input_mode::pipe, input_mode::regular_file)),
    [](const testing::TestParamInfo<file_size_sweep::ParamType>& info) {
      return std::string(std::get<0>(info.param).name) +
             (std::get<1>(info.param) == input_mode::pipe ? "_from_pipe" : "_from_regular_file");
    });

}  // namespace
}  // namespace morvante_e2e
