// The ending signals: every catchable signal whose default action ends the
// process, but the four processor faults (fault_hook.h) and SIGPIPE and
// SIGXFSZ, which start-up ignores. They are SIGHUP, SIGINT, SIGQUIT, SIGTRAP,
// SIGABRT, SIGUSR1, SIGUSR2, SIGALRM, SIGTERM, SIGSTKFLT, SIGXCPU, SIGVTALRM,
// SIGPROF, SIGPOLL, SIGPWR, SIGSYS and the real-time signals that the C
// library leaves to programs, SIGRTMIN to SIGRTMAX; SIGABRT is also how the
// C library ends a program that it finds broken. Each still ends the process
// by that signal, with no finalisation and no report; but standard output may
// hold writes that nobody has seen yet, and those would be lost. So the
// handler first puts the complete ones on the device, as far as it takes
// them at once, in whole writes, never waiting on it; then the process ends
// by the first signal that came. SIGKILL, which no program can catch, is
// the one signal that can still end it with some of its output unwritten.
//
// A signal that the parent set to be ignored stays ignored, and one that it
// blocked stays blocked: the handler is installed only over the default.
// console/output/held_output.md tells where a signal can arrive and why
// nothing is lost or doubled there.
#pragma once

#include <csignal>

namespace frame {

/// Every signal that a handler of the program takes: the ending signals and
/// the four faults. Each handler blocks them all while it runs, so that no
/// handler runs inside another.
sigset_t handled_signals() noexcept;

/// Installs the handler for each ending signal the parent left at its
/// default.
void install_termination_handlers() noexcept;

}  // namespace frame
