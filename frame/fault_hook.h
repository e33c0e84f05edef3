// The process's hook for processor faults. A bad memory access or a stack
// overflow (SIGSEGV, SIGBUS) becomes the storage failure, an integer fault
// (SIGFPE) the range failure and an illegal instruction (SIGILL) the program
// failure; as no handler of the program takes them, each ends through the
// failure report with exit status 1. Before it, the writes that standard
// output holds go out, up to the last complete one, whose unfinished line the
// close ends (standard_files.h). The handler runs on a stack of its own, so a
// stack overflow is reported too, and the termination signals wait until it
// is done. The interrupt key and the termination signals are
// termination_signals.h's.
#pragma once

namespace frame {

/// Installs `error_handler` for the four faults and unblocks them, whatever
/// mask the process inherited. The processor faults' handler only, which
/// ends the run through the failure report; the termination signals, which
/// end it by the signal, are `install_termination_handlers`'
/// (termination_signals.h). `initialize` installs this first, so that a
/// fault in the rest of the start-up is caught.
void install_handler() noexcept;

}  // namespace frame
