// Start-up: the steps that ready the process, in their fixed order, before
// the command line is looked at and the standard files are set up.
#pragma once

namespace frame {

/// Installs the fault hook, so that faults in the rest of the start-up are
/// caught, keeps room for the failures, resets the floating-point
/// environment, ignores SIGPIPE and SIGXFSZ, so that a write to a vanished
/// reader or past the file-size limit is a refused write, and blocks the
/// ending signals, which from then on come in only where the program waits.
/// It runs first of all, outside main's `try`, touches no file and cannot
/// fail.
void initialize() noexcept;

/// Gives the floating-point unit its default environment: the one
/// `fesetenv(FE_DFL_ENV)` sets, with every exception masked and no flag raised.
void reset_floating_point_unit() noexcept;

}  // namespace frame
