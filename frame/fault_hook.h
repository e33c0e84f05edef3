// The process's hook for processor faults. A bad memory access or a stack
// overflow (SIGSEGV, SIGBUS) becomes the storage failure, an integer fault
// (SIGFPE) the range failure and an illegal instruction (SIGILL) the program
// failure; as no handler of the program takes them, each ends through the
// failure report with exit status 1. The handler runs on a stack of its own,
// so a stack overflow is reported too. Nothing here handles the interrupt key
// or termination signals.
#pragma once

namespace frame {

/// Installs `error_handler` for the four faults and unblocks them, whatever
/// mask the process inherited.
void install_handler() noexcept;

}  // namespace frame
