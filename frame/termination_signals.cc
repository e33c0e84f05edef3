#include "frame/termination_signals.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include "console/output/fd_output_stream.h"
#include "frame/standard_files.h"

namespace frame {

namespace {

constexpr int handled[] = {SIGHUP,  SIGINT,  SIGQUIT,   SIGTERM, SIGALRM, SIGUSR1,
                           SIGUSR2, SIGXCPU, SIGVTALRM, SIGPROF, SIGPOLL, SIGPWR};

/// Ends the process by `signal`, with its default action. The signal is
/// blocked while its handler runs, so it is raised first and then unblocked;
/// the others stay blocked, and cannot come first.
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

void on_termination(int signal) {
  const int saved_errno = errno;
  console::fd_output_stream* output = standard_output_stream();
  // In the middle of a write(2) nobody knows how far the device got: the
  // write returns at once, and the stream raises the signal again then.
  if (output != nullptr && output->note_signal(signal)) {
    errno = saved_errno;
    return;
  }
  int first = signal;
  if (output != nullptr) {
    if (const int noted = output->noted_signal()) first = noted;
    static_cast<void>(output->put_out_at_once());
  }
  end_by(first);
}

}  // namespace

sigset_t termination_signals() noexcept {
  sigset_t set;
  sigemptyset(&set);
  for (int signal : handled) sigaddset(&set, signal);
  return set;
}

void install_termination_handlers() noexcept {
  struct sigaction action {};
  action.sa_handler = on_termination;
  // No SA_RESTART: a write that the signal interrupts must return.
  action.sa_flags = SA_ONSTACK;
  action.sa_mask = termination_signals();
  for (int signal : handled) {
    struct sigaction inherited {};
    if (sigaction(signal, nullptr, &inherited) != 0 || inherited.sa_handler == SIG_IGN) continue;
    sigaction(signal, &action, nullptr);
  }
}

}  // namespace frame
