#include "frame/fault_hook.h"

#include <signal.h>

#include <array>
#include <cstddef>

#include "console/failure.h"
#include "frame/failure_report.h"
#include "frame/frame_failures.h"
#include "frame/standard_files.h"
#include "frame/termination_signals.h"

namespace frame {

namespace {

// The handler's own stack, large enough for the finalisation and the report.
alignas(16) std::array<std::byte, 64 * 1024> handler_stack;

/// The failure path for `fault`. The writes standard output holds come out
/// first, up to the last complete one, and the close ends the line that one
/// left; a write the device refuses there came before the fault, and is the
/// failure reported.
[[noreturn]] void terminate_on(const console::failure& fault) noexcept {
  if (const auto refused = stop_standard_output()) unhandled_exception_terminate(*refused);
  unhandled_exception_terminate(fault);
}

void error_handler(int signal_number) {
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
  action.sa_handler = error_handler;
  action.sa_flags = SA_ONSTACK;
  // A termination signal waits until the report is out.
  action.sa_mask = termination_signals();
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
