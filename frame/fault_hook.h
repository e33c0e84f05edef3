// The process's hook for processor faults. A bad memory access or a stack
// overflow (SIGSEGV, SIGBUS) becomes the storage failure, an integer fault
// (SIGFPE) the range failure and an illegal instruction (SIGILL) the program
// failure; as no handler of the program takes them, each ends through the
// failure report with exit status 1. Before it, the writes that standard
// output holds go out, up to the last complete one (`stop_standard_output`,
// standard_files.h), whose unfinished line the finalisation's close of
// standard output ends (finalization.h). The handler runs on a stack of its
// own, so a stack overflow is reported too, and every other signal the
// program handles waits until it is done.
//
// A real fault comes from an instruction, which can never be inside a
// write(2) (the kernel answers a bad buffer with EFAULT); one of these
// signals that another process or a tracer sent can come anywhere, in the
// middle of a write to standard output too. There it is noted and acted on
// as the write returns, as an ending signal is (termination_signals.h), so
// that the report's line end follows what the device took.
// console/output/held_output.md tells the rest. The interrupt key and the
// other ending signals are termination_signals.h's.
#pragma once

namespace frame {

/// Installs `error_handler` for the four faults and unblocks them, whatever
/// mask the process inherited. The processor faults' handler only, which
/// ends the run through the failure report; the ending signals, which end
/// it by the signal, are `install_termination_handlers`'
/// (termination_signals.h). `initialize` installs this first, so that a
/// fault in the rest of the start-up is caught.
void install_handler() noexcept;

}  // namespace frame
