// The signal gate: where the ending signals come into the process, and where
// a fault that another process sent is acted on. The ending signals are the
// asynchronous signals whose default action ends the process (the table
// below); no handler of the program runs for them. The frame blocks them at
// start-up, and the devices' streams let them in only where the program
// waits on a device, with the mask the process inherited, so that each ends
// the process there by its default action, and never in the middle of the
// program's own work. console/output/held_output.md tells why, and what each
// device's wait promises.
#pragma once

#include <signal.h>

#include <cerrno>

namespace console {

/// The ending signals but SIGSTKFLT, which is Linux's alone, and the
/// real-time signals, whose range the C library decides as the program runs.
/// SIGABRT, SIGTRAP and SIGSYS are here too: blocking them holds back only
/// one that another process sent, since abort() unblocks SIGABRT before it
/// raises it and the kernel forces the SIGTRAP of an instruction and the
/// SIGSYS of a seccomp filter through any mask. SIGPIPE and SIGXFSZ are not:
/// the program ignores them, so that a write to a vanished reader or past
/// the file-size limit is a refused write.
inline constexpr int ending_signal_table[] = {SIGHUP,    SIGINT,  SIGQUIT, SIGTRAP, SIGABRT,
                                              SIGUSR1,   SIGUSR2, SIGALRM, SIGTERM, SIGXCPU,
                                              SIGVTALRM, SIGPROF, SIGPOLL, SIGPWR,  SIGSYS};

/// Runs `each` on every ending signal: the table, SIGSTKFLT where there is
/// one, and SIGRTMIN to SIGRTMAX.
template <class Each>
void for_each_ending_signal(Each each) {
  for (int signal : ending_signal_table) each(signal);
#ifdef SIGSTKFLT
  each(SIGSTKFLT);
#endif
  for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) each(signal);
}

/// The ending signals as a set.
sigset_t ending_signal_set() noexcept;

class signal_gate {
 public:
  /// What acts on a sent fault: the program's ends the run.
  using fault_action = void (*)(int signal) noexcept;

  /// The gate of a process that works with the ending signals blocked
  /// beside what `inherited` (the mask it was started with, less the faults
  /// it unblocked) blocks, and waits with `inherited`; `act` acts on a sent
  /// fault. The caller blocks them.
  signal_gate(const sigset_t& inherited, fault_action act) noexcept;

  /// The mask the program works with.
  const sigset_t& working_mask() const noexcept { return working_; }

  /// Waits in ppoll(2) until `fd` is ready for `events` (or has an error or a
  /// hang-up that the call will meet), with the ending signals let in; true
  /// then. Where ppoll is refused, poll(2) waits with them let in around it.
  /// False when both are refused: the caller then makes its call with
  /// `let_in_around`, so that the signals still come in while it waits. A
  /// sent fault that the wait lets in is acted on before it returns.
  bool wait(int fd, short events) noexcept;

  /// Makes `call` with the ending signals let in, and keeps its errno: for a
  /// call on a device that may wait and promises nothing of how long.
  template <class Call>
  auto let_in_around(Call call) const noexcept {
    sigprocmask(SIG_SETMASK, &let_in_, nullptr);
    const auto got = call();
    const int error = errno;
    sigprocmask(SIG_SETMASK, &working_, nullptr);
    errno = error;
    return got;
  }

  /// Whether an ending signal that the parent did not block is pending;
  /// never once a fault is acted on, which decides how the run ends.
  /// Async-signal-safe.
  bool ending_signal_pending() const noexcept;
  /// Lets the pending ending signals in, if there are any: the process ends
  /// by the first. Async-signal-safe.
  void let_pending_in() const noexcept;

  /// For the fault handler: notes a fault that another process sent, to be
  /// acted on at the next check. False when a fault was noted already, or is
  /// being acted on: then this one is real. Async-signal-safe.
  bool note_sent_fault(int signal) noexcept;
  /// From now on the fault `signal` is acted on: nothing noted is acted on
  /// any more, and a later fault is real. Async-signal-safe.
  void acting_on_fault(int signal) noexcept { noted_ = -signal; }
  /// The check after each wait and each call on a device, and at each
  /// hand-over: acts on a noted fault, once.
  void act_on_noted_fault() noexcept {
    if (noted_ > 0) act_now();
  }

 private:
  void act_now() noexcept;

  // The mask the program waits with, and the one it works with.
  sigset_t let_in_;
  sigset_t working_;
  // The ending signals the parent did not block.
  sigset_t ending_;
  fault_action act_;
  // The sent fault noted; its negative once it is acted on.
  volatile sig_atomic_t noted_ = 0;
};

}  // namespace console
