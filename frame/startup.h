// Start-up: the steps that run before the dialogue, in their fixed order.
#pragma once

namespace frame {

/// Installs the fault hook, so that faults in the rest of the start-up are
/// caught, keeps room for the failures, resets the floating-point
/// environment, ignores SIGPIPE and SIGXFSZ, so that a write to a vanished
/// reader or past the file-size limit is a refused write, and installs the
/// ending signals' handler. The process's start-up: it runs first of all,
/// before the command line is looked at and outside main's `try`, touches no
/// file and cannot fail. The program's own start-up, its files, is
/// `initialize_program`.
void initialize() noexcept;

/// Gives the floating-point unit its default environment: the one
/// `fesetenv(FE_DFL_ENV)` sets, with every exception masked and no flag raised.
void reset_floating_point_unit() noexcept;

/// Sets up the three standard files (standard_files.h): the program's
/// start-up, after `initialize`, which readies the process. It runs once the
/// command line has asked for the dialogue, inside main's `try`, so
/// that a failure here ends through the report.
void initialize_program();

}  // namespace frame
