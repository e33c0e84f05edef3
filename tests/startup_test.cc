// The reset of the floating-point unit at start-up: from any environment it
// leaves the one that fesetenv(FE_DFL_ENV) leaves.
#include <gtest/gtest.h>

#include <cfenv>
#include <functional>
#include <ostream>
#include <string>
#include <vector>
#if defined(__x86_64__)
#include <fpu_control.h>
#include <xmmintrin.h>
#endif

#include "frame/startup.h"

namespace {

// Checks that the start-up reset gives the same floating-point environment as
// fesetenv(FE_DFL_ENV), whatever was set before. Each row disturbs the environment in one way. The
// test applies it twice, undoing it first with the library call to get the expected state, then
// with the reset under test, and compares the two snapshots. The environment outlives a test, so
// teardown restores the default.
struct floating_point_state {
  int rounding;
  int raised;
  int trapped;
  // These three stay zero off x86-64, so the comparison then rests on the portable fields alone.
  unsigned x87_control = 0;
  unsigned x87_flags = 0;
  unsigned mxcsr = 0;

  bool operator==(const floating_point_state&) const = default;
};

std::ostream& operator<<(std::ostream& out, const floating_point_state& state) {
  return out << "rounding " << state.rounding << ", raised " << state.raised << ", trapped "
             << state.trapped << std::hex << ", x87 control 0x" << state.x87_control
             << ", x87 flags 0x" << state.x87_flags << ", mxcsr 0x" << state.mxcsr << std::dec;
}

floating_point_state current_state() {
  floating_point_state state{std::fegetround(), std::fetestexcept(FE_ALL_EXCEPT), fegetexcept()};
#if defined(__x86_64__)
  std::fenv_t environment;
  std::fegetenv(&environment);
  state.x87_control = environment.__control_word;
  // The status word also holds condition and stack bits; the mask keeps just the exception flags.
  state.x87_flags = environment.__status_word & FE_ALL_EXCEPT;
  state.mxcsr = environment.__mxcsr;
#endif
  return state;
}

struct disturbance {
  std::string name;
  std::function<void()> apply;
};

void PrintTo(const disturbance& row, std::ostream* out) { *out << row.name; }

class reset_floating_point_unit_test : public testing::TestWithParam<disturbance> {
 protected:
  void TearDown() override { std::fesetenv(FE_DFL_ENV); }
};

TEST_P(reset_floating_point_unit_test, leaves_the_default_environment) {
  GetParam().apply();
  // Starting from the same disturbance means that a bit fesetenv leaves as it found it is expected
  // of the reset too.
  std::fesetenv(FE_DFL_ENV);
  const floating_point_state expected = current_state();
  ASSERT_EQ(expected.rounding, FE_TONEAREST);
  ASSERT_EQ(expected.raised, 0);
  ASSERT_EQ(expected.trapped, 0);

  GetParam().apply();
  frame::reset_floating_point_unit();
  EXPECT_EQ(current_state(), expected);
}

std::vector<disturbance> disturbances() {
  std::vector<disturbance> rows = {
      {"untouched", [] {}},
      {"rounding_upward", [] { std::fesetround(FE_UPWARD); }},
      {"rounding_toward_zero", [] { std::fesetround(FE_TOWARDZERO); }},
      {"every_flag_raised", [] { std::feraiseexcept(FE_ALL_EXCEPT); }},
      {"traps_enabled", [] { feenableexcept(FE_DIVBYZERO | FE_INVALID | FE_OVERFLOW); }},
  };
#if defined(__x86_64__)
  rows.push_back({"x87_double_precision", [] {
                    fpu_control_t control;
                    _FPU_GETCW(control);
                    // _FPU_EXTENDED covers both precision bits, so they are cleared first: 0x037f
                    // becomes 0x007f, then 0x027f. Or-ing alone would leave extended precision.
                    control = (control & ~_FPU_EXTENDED) | _FPU_DOUBLE;
                    _FPU_SETCW(control);
                  }});
  rows.push_back(
      {"sse_flush_to_zero_and_denormals_as_zero", [] { _mm_setcsr(_mm_getcsr() | 0x8040); }});
#endif
  return rows;
}

INSTANTIATE_TEST_SUITE_P(disturbed, reset_floating_point_unit_test,
                         testing::ValuesIn(disturbances()),
                         [](const testing::TestParamInfo<disturbance>& info) {
                           // Row names become test names, so they must be unique and hold only
                           // letters, digits and underscores.
                           return info.param.name;
                         });

}  // namespace
