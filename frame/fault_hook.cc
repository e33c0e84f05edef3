#include "frame/fault_hook.h"

#include <signal.h>

#include <array>
#include <cerrno>
#include <cstddef>

#include "console/failure.h"
#include "console/output/fd_output_stream.h"
#include "frame/failure_report.h"
#include "frame/frame_failures.h"
#include "frame/standard_files.h"
#include "frame/termination_signals.h"

namespace frame {

namespace {

// The handler's own stack, large enough for the finalisation and the report.
alignas(16) std::array<std::byte, 64 * 1024> handler_stack;

// Set once a fault has been left to standard output's stream, which raises
// it again as its write returns: the handler acts on the fault the next time
// it comes, whatever the stream says then, so that a real fault that the
// handler took for a sent one, and that comes again as its instruction runs
// again, ends in the report rather than in a loop.
volatile std::sig_atomic_t fault_left_to_the_stream = 0;

/// Whether the fault was sent rather than met at an instruction: by kill,
/// sigqueue or tgkill (si_code at most 0), or by the kernel for a tracer
/// (SI_KERNEL, which x86 also gives a general-protection fault).
/// Async-signal-safe.
bool sent(const siginfo_t& info) noexcept { return info.si_code <= 0 || info.si_code == SI_KERNEL; }

/// The failure path for `fault`. The writes standard output holds come out
/// first, up to the last complete one, and the close ends the line that one
/// left; a write the device refuses there came before the fault, and is the
/// failure reported. Async-signal-safe.
[[noreturn]] void terminate_on(const console::failure& fault) noexcept {
  if (const auto refused = stop_standard_output()) unhandled_exception_terminate(*refused);
  unhandled_exception_terminate(fault);
}

/// Async-signal-safe.
void error_handler(int signal_number, siginfo_t* info, void*) {
  const int saved_errno = errno;
  console::fd_output_stream* output = standard_output_stream();
  // A sent fault that comes during a write to standard output, or just
  // after one with another signal noted, waits for the stream, once.
  if (sent(*info) && output != nullptr && output->note_signal(signal_number) &&
      fault_left_to_the_stream == 0) {
    fault_left_to_the_stream = 1;
    errno = saved_errno;
    return;
  }
  switch (signal_number) {
    case SIGFPE: terminate_on(console::range_failure("integer fault (SIGFPE)"));
    case SIGILL: terminate_on(program_failure("illegal instruction (SIGILL)"));
    case SIGBUS: terminate_on(storage_failure("bad memory access (SIGBUS)"));
    default: terminate_on(storage_failure("stack overflow or bad memory access (SIGSEGV)"));
  }
}

}  // namespace

void install_handler() noexcept {
  stack_t stack{};
  stack.ss_sp = handler_stack.data();
  stack.ss_size = handler_stack.size();
  sigaltstack(&stack, nullptr);

  struct sigaction action {};
  action.sa_sigaction = error_handler;
  // No SA_RESTART: a write that a sent fault interrupts must return.
  action.sa_flags = SA_ONSTACK | SA_SIGINFO;
  // No other signal comes until the report is out.
  action.sa_mask = handled_signals();
  sigset_t faults;
  sigemptyset(&faults);
  for (int fault : {SIGSEGV, SIGBUS, SIGFPE, SIGILL}) {
    sigaction(fault, &action, nullptr);
    sigaddset(&faults, fault);
  }
  // A signal mask survives exec: a parent that started the program with one
  // of these blocked would otherwise have a real fault kill the process
  // without the report, and a sent one wait unseen.
  sigprocmask(SIG_UNBLOCK, &faults, nullptr);
}

}  // namespace frame
