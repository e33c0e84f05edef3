#include "frame/fault_hook.h"

#include <signal.h>

#include <array>
#include <cstddef>

#include "console/failure.h"
#include "frame/failure_report.h"
#include "frame/frame_failures.h"

namespace frame {

namespace {

// The handler's own stack, large enough for the finalisation and the report.
alignas(16) std::array<std::byte, 64 * 1024> handler_stack;

void error_handler(int signal_number) {
  switch (signal_number) {
    case SIGFPE: unhandled_exception_terminate(console::range_failure("integer fault (SIGFPE)"));
    case SIGILL: unhandled_exception_terminate(program_failure("illegal instruction (SIGILL)"));
    case SIGBUS: unhandled_exception_terminate(storage_failure("bad memory access (SIGBUS)"));
    default:
      unhandled_exception_terminate(
          storage_failure("stack overflow or bad memory access (SIGSEGV)"));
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
  sigemptyset(&action.sa_mask);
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
