#include "console/shared/signal_gate.h"

#include <poll.h>

namespace console {

sigset_t ending_signal_set() noexcept {
  sigset_t set;
  sigemptyset(&set);
  for_each_ending_signal([&set](int signal) { sigaddset(&set, signal); });
  return set;
}

signal_gate::signal_gate(const sigset_t& inherited, fault_action act) noexcept
    : let_in_(inherited), working_(inherited), ending_(ending_signal_set()), act_(act) {
  sigorset(&working_, &inherited, &ending_);
  // A signal the parent blocked stays blocked everywhere: it is no ending
  // signal that the gate lets in.
  for_each_ending_signal([this](int signal) {
    if (sigismember(&let_in_, signal) == 1) sigdelset(&ending_, signal);
  });
}

bool signal_gate::wait(int fd, short events) noexcept {
  pollfd ready{fd, events, 0};
  for (;;) {
    if (::ppoll(&ready, 1, nullptr, &let_in_) > 0) return true;
    // Where ppoll is refused, poll(2) waits with the signals let in around
    // it; where that is refused too, the caller's own call does.
    if (errno != EINTR && let_in_around([&ready] { return ::poll(&ready, 1, -1); }) > 0) {
      return true;
    }
    if (errno != EINTR) return false;
    // A sent fault that the wait let in is acted on here, the wait over.
    act_on_noted_fault();
  }
}

bool signal_gate::ending_signal_pending() const noexcept {
  // A fault being acted on decides how the run ends.
  if (noted_ < 0) return false;
  sigset_t pending;
  if (sigpending(&pending) != 0) return false;
  bool any = false;
  for_each_ending_signal([&](int signal) {
    any = any || (sigismember(&pending, signal) == 1 && sigismember(&ending_, signal) == 1);
  });
  return any;
}

void signal_gate::let_pending_in() const noexcept {
  if (!ending_signal_pending()) return;
  // The first pending signal ends the process as the mask lets it in.
  sigprocmask(SIG_SETMASK, &let_in_, nullptr);
  sigprocmask(SIG_SETMASK, &working_, nullptr);
}

bool signal_gate::note_sent_fault(int signal) noexcept {
  if (noted_ != 0) return false;
  noted_ = signal;
  return true;
}

void signal_gate::act_now() noexcept {
  const int signal = noted_;
  acting_on_fault(signal);
  act_(signal);
}

}  // namespace console
