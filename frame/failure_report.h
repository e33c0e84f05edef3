// The way out of an unhandled failure: standard output handed over, the
// finalisation, the report on standard error and exit status 1.
#pragma once

#include "console/shared/failure.h"

namespace frame {

/// Hands over what standard output holds and runs the finalisation, which
/// closes only the files that no earlier finalisation closed. Then writes
/// the report of the failure, or of the refused write of standard output or
/// the program failure that replaced it, and ends the process with status 1.
/// The fault handler comes here too, also while a finalisation runs, which
/// it then finishes; a fault while the report is written ends the process
/// with that report. Async-signal-safe.
[[noreturn]] void unhandled_exception_terminate(const console::failure& occurrence) noexcept;

/// The same for the failure being handled in a catch block: a failure of
/// the program's kinds as it is, exhausted memory as the storage failure and
/// anything else as the program failure.
[[noreturn]] void terminate_on_current_exception() noexcept;

/// What std::terminate runs. With a failure under way that nothing could
/// catch, as terminate_on_current_exception; with none, the C++ run time
/// could not make the exception of a failure being raised, for want of
/// memory: the storage failure's report ends the run instead of an abort.
[[noreturn]] void terminate_without_a_handler() noexcept;

}  // namespace frame
