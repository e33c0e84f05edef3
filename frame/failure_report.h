// The way out of an unhandled failure: the finalisation (once), the report
// on standard error and exit status 1.
#pragma once

#include <string_view>

#include "console/failure.h"

namespace frame {

/// Writes `text` to the process's standard error one character at a time,
/// leaving out carriage returns; a refused write is ignored.
void to_stderr(std::string_view text) noexcept;

/// Runs the finalisation unless it has run, writes the report of the failure
/// (or of the program failure that replaced a failure inside the
/// finalisation) and ends the process with status 1. Makes only
/// async-signal-safe calls, so the fault handler comes here too.
[[noreturn]] void unhandled_exception_terminate(const console::failure& occurrence) noexcept;

/// The same for the failure being handled in a catch block: a failure of
/// the program's kinds as it is, exhausted memory as the storage failure and
/// anything else as the program failure.
[[noreturn]] void terminate_on_current_exception() noexcept;

}  // namespace frame
