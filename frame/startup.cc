#include "frame/startup.h"

#include <malloc.h>
#include <unistd.h>

#include <csignal>
#include <cstddef>
#include <cstdlib>
#include <exception>
#if defined(__x86_64__)
#include <xmmintrin.h>
#else
#include <cfenv>
#endif

#include "frame/ending_signals.h"
#include "frame/failure_report.h"
#include "frame/fault_hook.h"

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

namespace {

/// Makes sure that a failure can be raised wherever memory can be had at
/// all. The C++ run time makes each failure's exception on the heap, and
/// where it cannot (under an address-space or data limit so tight that its
/// emergency pool could not be made either) it calls std::terminate, which
/// would abort with no report. So the heap grows by no more than an
/// allocation needs, and room for the exceptions is taken here and given
/// back, where they find it; where even that cannot be had, the failure that
/// cannot be made ends the run with the storage failure's report.
void reserve_memory_for_failures() noexcept {
  // glibc's malloc asks for 128 KiB more than an allocation needs, and
  // where it cannot have that it takes nothing.
  mallopt(M_TOP_PAD, 0);
  // The heap keeps a free top of less than 128 KiB, where the run's
  // exceptions are made. The volatile keeps the pair, which would otherwise
  // be left out as doing nothing.
  constexpr std::size_t failure_room = 4096;
  void* volatile room = std::malloc(failure_room);
  std::free(room);
  std::set_terminate(terminate_without_a_handler);
}

}  // namespace

void initialize() noexcept {
  install_fault_handler();
  reserve_memory_for_failures();
  reset_floating_point_unit();
  // A write to a vanished reader, or past the file-size limit, then fails
  // with an error instead of killing the process: an ordinary refused write,
  // which ends through the finalisation and the report.
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
  block_ending_signals();
}

}  // namespace frame
