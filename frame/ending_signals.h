// The ending signals at start-up (console/shared/signal_gate.h lists them): blocked
// from then on, their dispositions left as the parent set them, and the
// signal gate through which the streams' waits let them in.
#pragma once

#include <signal.h>

#include "console/shared/signal_gate.h"

namespace frame {

/// Blocks the ending signals and makes the gate, with the mask the process
/// inherited as the one it waits with, less the four faults, which
/// `install_fault_handler` unblocked before. Once, at start-up.
void block_ending_signals() noexcept;

/// The gate, or null before `block_ending_signals`. Async-signal-safe.
console::signal_gate* ending_signal_gate() noexcept;

/// The last check, once everything is out and the files are closed: a fault
/// noted since the check before ends the run with its report, and an ending
/// signal that came since then ends it by the signal, as each would have in
/// a run that went on. A fault sent after this comes after the run: it is
/// held back, and the process ends with status 0.
void check_signals_at_the_end() noexcept;

/// Every signal that the fault handler holds back while it runs: the ending
/// signals and the four faults, so that neither another fault nor an ending
/// signal that a wait had let in comes before its report.
sigset_t handled_signals() noexcept;

}  // namespace frame
