// Start-up: the steps that run before the dialogue, in their fixed order.
#pragma once

namespace frame {

/// Installs the fault hook, so that faults in the rest of the start-up are
/// caught, keeps room for the failures, resets the floating-point
/// environment, ignores SIGPIPE and SIGXFSZ, so that a write to a vanished
/// reader or past the file-size limit is a refused write, and installs the
/// ending signals' handler.
void initialize() noexcept;

/// Gives the floating-point unit its default environment: the one
/// `fesetenv(FE_DFL_ENV)` sets, with every exception masked and no flag raised.
void reset_floating_point_unit() noexcept;

/// Sets up the three standard files (standard_files.h).
void initialize_program();

}  // namespace frame
