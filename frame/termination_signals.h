// The termination signals: SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGALRM,
// SIGUSR1, SIGUSR2, SIGXCPU, SIGVTALRM, SIGPROF, SIGPOLL and SIGPWR. Each
// still ends the process by that signal, with no finalisation and no report;
// but standard output may hold writes that nobody has seen yet, and those
// would be lost. So the handler first puts the complete ones on the device,
// as far as it takes them at once, in whole writes, never waiting on it; then
// the process ends by the first signal it noted.
//
// A signal that the parent set to be ignored stays ignored, and one that it
// blocked stays blocked: the handler is installed only over the default.
#pragma once

#include <csignal>

namespace frame {

/// The signals, for the handlers that must not be interrupted by them.
sigset_t termination_signals() noexcept;

/// Installs the handler for each termination signal the parent left at its
/// default.
void install_termination_handlers() noexcept;

}  // namespace frame
