#include "frame/startup.h"

#include <unistd.h>

#include <csignal>
#if defined(__x86_64__)
#include <xmmintrin.h>
#else
#include <cfenv>
#endif

#include "frame/fault_hook.h"
#include "frame/standard_files.h"
#include "frame/termination_signals.h"

namespace frame {

void reset_floating_point_unit() noexcept {
#if defined(__x86_64__)
  // The default environment set directly: <cfenv> lives in the shared math
  // library, and loading that library alone would cost a one-date run about
  // a fifth of its CPU time. fninit gives the x87 unit its default control
  // word (every exception masked, extended precision, round to nearest) and
  // clears its flags; 0x1F80 is the same for SSE: every exception masked,
  // round to nearest, no flag raised, denormals kept.
  __asm__ __volatile__("fninit" ::: "memory");
  _mm_setcsr(0x1F80);
#else
  std::fesetenv(FE_DFL_ENV);
#endif
}

void initialize() noexcept {
  install_handler();
  reset_floating_point_unit();
  // A write to a vanished reader, or past the file-size limit, then fails
  // with an error instead of killing the process: an ordinary refused write,
  // which ends through the finalisation and the report.
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
  install_termination_handlers();
}

void initialize_program() { set_up_standard_files(); }

}  // namespace frame
