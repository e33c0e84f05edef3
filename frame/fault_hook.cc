#include "frame/fault_hook.h"

#include <signal.h>

#include <array>
#include <cerrno>
#include <cstddef>

#include "console/shared/failure.h"
#include "frame/ending_signals.h"
#include "frame/failure_report.h"
#include "frame/frame_failures.h"
#include "frame/standard_files.h"

namespace frame {

namespace {

// The handler's own stack, large enough for the finalisation and the report.
alignas(16) std::array<std::byte, 64 * 1024> handler_stack;

/// Whether the fault was sent rather than met at an instruction: by kill,
/// sigqueue or tgkill (si_code at most 0), or by the kernel for a tracer
/// (SI_KERNEL, which x86 also gives a general-protection fault: that one
/// comes again as its instruction runs again, and is real then, as a second
/// fault always is). Async-signal-safe.
bool was_sent(const siginfo_t& info) noexcept {
  return info.si_code <= 0 || info.si_code == SI_KERNEL;
}

/// The failure path for the fault `signal`. The writes standard output holds
/// come out first, up to the last complete one, and the close ends the line
/// that one left; a write the device refuses there came before the fault,
/// and is the failure reported. Async-signal-safe.
[[noreturn]] void terminate_on(int signal) noexcept {
  if (console::signal_gate* gate = ending_signal_gate()) gate->acting_on_fault(signal);
  if (const auto refused = stop_standard_output()) unhandled_exception_terminate(*refused);
  switch (signal) {
    case SIGFPE: unhandled_exception_terminate(console::range_failure("integer fault (SIGFPE)"));
    case SIGILL: unhandled_exception_terminate(program_failure("illegal instruction (SIGILL)"));
    case SIGBUS: unhandled_exception_terminate(storage_failure("bad memory access (SIGBUS)"));
    default:
      unhandled_exception_terminate(
          storage_failure("stack overflow or bad memory access (SIGSEGV)"));
  }
}

/// Async-signal-safe.
void fault_handler(int signal, siginfo_t* info, void*) {
  const int saved_errno = errno;
  console::signal_gate* gate = ending_signal_gate();
  if (was_sent(*info) && gate != nullptr && gate->note_sent_fault(signal)) {
    errno = saved_errno;
    return;
  }
  terminate_on(signal);
}

}  // namespace

void act_on_sent_fault(int signal) noexcept { terminate_on(signal); }

void install_fault_handler() noexcept {
  stack_t stack{};
  stack.ss_sp = handler_stack.data();
  stack.ss_size = handler_stack.size();
  sigaltstack(&stack, nullptr);

  struct sigaction action {};
  action.sa_sigaction = fault_handler;
  // No SA_RESTART: a write at a terminal that a sent fault interrupts
  // returns, and the fault is acted on then.
  action.sa_flags = SA_ONSTACK | SA_SIGINFO;
  action.sa_mask = handled_signals();
  sigset_t faults;
  sigemptyset(&faults);
  for (int fault : fault_signals) {
    sigaction(fault, &action, nullptr);
    sigaddset(&faults, fault);
  }
  // A signal mask survives exec: a parent that started the program with one
  // of these blocked would otherwise have a real fault kill the process
  // without the report, and a sent one wait unseen.
  sigprocmask(SIG_UNBLOCK, &faults, nullptr);
}

}  // namespace frame
