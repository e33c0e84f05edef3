// A run that ends in a failure under a tight address-space or data limit.
// Each failure is a C++ exception, which the run time makes on the heap;
// under a limit just above the least the program starts with, neither the
// heap nor the run time's emergency pool had room for it, and the run
// aborted with "terminate called without an active exception" instead of
// its report. Where that window lies moves with the build and the C
// library, so the test finds the least limit the program starts with and
// runs it at every page from there up: at each, the loader cannot start the
// program (as it never could), or the run ends with its own report, after
// the whole of its output, and status 1: never by a signal, and never with
// the storage failure that a heap grown by more than an allocation needs,
// or no room kept for the failures, would give at the lowest pages.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cstddef>
#include <optional>
#include <string>
#include <utility>

#include "tests/e2e/process_runner.h"
#include "tests/support/dialogue_texts.h"

namespace morvante_e2e {

using namespace testing_support;
namespace {

constexpr rlim_t page = 4096;
// From the least limit the program starts with, this far up: well past the
// 128 KiB by which the C library's allocator grows its heap at a time, and
// its emergency pool's size.
constexpr rlim_t scanned = 512 * 1024;

/// The input ends in a date: the end of input is the failure.
constexpr std::string_view cut_in_a_date = "12 march";

enum class limited { address_space, data };

outcome run_under(limited resource, rlim_t limit) {
  child_setup setup;
  (resource == limited::address_space ? setup.address_space_limit : setup.data_limit) = limit;
  child_process child(input_mode::pipe, cut_in_a_date, output_mode::pipe, {}, setup);
  return child.finish();
}

/// The program never ran: the loader could not map it, or its libraries, in
/// the limit (the child exits 127), or the kernel could not finish the exec
/// and killed it. A program that runs writes its banner before anything
/// else.
bool did_not_start(const outcome& got) {
  return got.out.empty() && !got.timed_out && (got.signalled() || got.exit_code() == 127);
}

/// The least limit, to a page, at which the program starts; nothing when it
/// starts under none up to 1 GiB (a sanitizer reserves far more).
std::optional<rlim_t> least_to_start(limited resource) {
  rlim_t low = 0;  // does not start
  rlim_t high = rlim_t{1} << 30;
  if (did_not_start(run_under(resource, high))) return std::nullopt;
  while (high - low > page) {
    const rlim_t middle = (low + high) / 2 / page * page;
    (did_not_start(run_under(resource, middle)) ? low : high) = middle;
  }
  return high;
}

class memory_limit : public testing::TestWithParam<limited> {};

TEST_P(memory_limit, failure_ends_with_a_report_at_every_limit_the_program_starts_with) {
  const auto least = least_to_start(GetParam());
  if (!least) GTEST_SKIP() << "the program starts under no limit up to 1 GiB in this build";
  const std::string out = opening_banner() + prompt() + std::string(line_end_at_close);
  const std::string its_report = end_of_input_in_field();
  int reported = 0;
  for (rlim_t limit = *least; limit < *least + scanned; limit += page) {
    SCOPED_TRACE("limit " + std::to_string(limit / 1024) + " KiB");
    const outcome got = run_under(GetParam(), limit);
    ASSERT_FALSE(got.timed_out) << "killed after " << hard_timeout.count() << " s";
    // The loader's limit is not quite a line: a little more room may be
    // laid out so that it fails after all.
    if (did_not_start(got)) continue;
    ASSERT_TRUE(got.exited()) << "ended by " << signal_name(got.signal_number()) << ": " << got.err;
    EXPECT_EQ(got.exit_code(), 1);
    EXPECT_EQ(got.err, its_report);
    EXPECT_EQ(got.out, out);
    ++reported;
  }
  EXPECT_GT(reported, 0);
}

INSTANTIATE_TEST_SUITE_P(failure_report, memory_limit,
                         testing::Values(limited::address_space, limited::data),
                         [](const testing::TestParamInfo<limited>& info) {
                           return std::string(info.param == limited::address_space ? "address_space"
                                                                                   : "data");
                         });

}  // namespace
}  // namespace morvante_e2e
