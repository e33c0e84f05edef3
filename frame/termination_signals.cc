#include "frame/termination_signals.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include "console/output/fd_output_stream.h"
#include "frame/standard_files.h"

namespace frame {

namespace {

// The ending signals but the real-time ones, whose range the C library
// decides as the program runs, and SIGSTKFLT, which is Linux's alone.
constexpr int ending[] = {SIGHUP,  SIGINT,  SIGQUIT,   SIGTRAP, SIGABRT, SIGUSR1, SIGUSR2, SIGALRM,
                          SIGTERM, SIGXCPU, SIGVTALRM, SIGPROF, SIGPOLL, SIGPWR,  SIGSYS};

template <class Each>
void for_each_ending_signal(Each each) {
  for (int signal : ending) each(signal);
#ifdef SIGSTKFLT
  each(SIGSTKFLT);
#endif
  for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) each(signal);
}

/// Ends the process by `signal`, with its default action. The signal is
/// blocked while its handler runs, so it is raised first and then unblocked;
/// the others stay blocked, and cannot come first. Async-signal-safe.
[[noreturn]] void end_by(int signal) noexcept {
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  sigaction(signal, &action, nullptr);
  raise(signal);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal);
  sigprocmask(SIG_UNBLOCK, &only, nullptr);
  _exit(128 + signal);  // a default action that does not end the process
}

/// Async-signal-safe.
void on_termination(int signal) {
  const int saved_errno = errno;
  console::fd_output_stream* output = standard_output_stream();
  if (output != nullptr) {
    // In the middle of a write(2) nobody knows how far the device got: the
    // write returns at once, and the stream raises the first signal noted
    // then. Just after one, with another signal noted, that one came first.
    // Either way this handler returns, and the signal that ends the process
    // may be another than its own: the first noted, whose handler acts.
    if (output->note_signal(signal)) {
      errno = saved_errno;
      return;
    }
    static_cast<void>(output->put_out_at_once());
  }
  end_by(signal);
}

}  // namespace

sigset_t handled_signals() noexcept {
  sigset_t set;
  sigemptyset(&set);
  for_each_ending_signal([&set](int signal) { sigaddset(&set, signal); });
  for (int fault : {SIGSEGV, SIGBUS, SIGFPE, SIGILL}) sigaddset(&set, fault);
  return set;
}

void install_termination_handlers() noexcept {
  struct sigaction action {};
  action.sa_handler = on_termination;
  // No SA_RESTART: a write that the signal interrupts must return.
  action.sa_flags = SA_ONSTACK;
  action.sa_mask = handled_signals();
  // One call a signal, which installs the handler and tells what the parent
  // left, and a second only for one it ignored, which is ignored again. The
  // signals are blocked meanwhile, so that none reaches the handler over an
  // ignored one: one that came meanwhile is discarded as it is ignored
  // again. Then the parent's mask is back, with what it blocked.
  sigset_t ending;
  sigemptyset(&ending);
  for_each_ending_signal([&ending](int signal) { sigaddset(&ending, signal); });
  sigset_t inherited_mask;
  sigprocmask(SIG_BLOCK, &ending, &inherited_mask);
  for_each_ending_signal([&action](int signal) {
    struct sigaction inherited {};
    if (sigaction(signal, &action, &inherited) == 0 && inherited.sa_handler == SIG_IGN) {
      sigaction(signal, &inherited, nullptr);
    }
  });
  sigprocmask(SIG_SETMASK, &inherited_mask, nullptr);
}

}  // namespace frame
