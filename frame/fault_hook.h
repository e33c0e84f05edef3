// The process's hook for processor faults. A bad memory access or a stack
// overflow (SIGSEGV, SIGBUS) becomes the storage failure, an integer fault
// (SIGFPE) the range failure and an illegal instruction (SIGILL) the program
// failure; as no handler of the program takes them, each ends through the
// failure report with exit status 1, after the held writes of standard
// output up to the last complete one and the line end that closes the line
// it left (`stop_standard_output`, standard_files.h). The handler runs on a
// stack of its own, so a stack overflow is reported too.
//
// A fault that another process sent, rather than one an instruction met,
// is only noted by the handler, which returns; the program acts on it at
// the signal gate's next check, in ordinary code (console/shared/signal_gate.h).
// console/output/held_output.md tells where a fault can arrive.
#pragma once

#include <signal.h>

namespace frame {

/// The four processor faults.
inline constexpr int fault_signals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL};

/// Installs the fault handler for the four faults and unblocks them,
/// whatever mask the process inherited. `initialize` installs it first, so
/// that a fault in the rest of the start-up is caught.
void install_fault_handler() noexcept;

/// Acts on a noted fault that another process sent, as on one that an
/// instruction met: the signal gate's action.
[[noreturn]] void act_on_sent_fault(int signal) noexcept;

}  // namespace frame
