// The finalisation, and the list of open files it closes, the most recently
// registered first.
#pragma once

#include <optional>

#include "console/input/input_file.h"
#include "console/output/output_file.h"
#include "console/shared/failure.h"

namespace frame {

/// Registers a file for the finalisation to close. The list has room for the
/// three standard files, all that the program opens: registering a fourth
/// is a fault of the program, and raises the program failure.
void chain_file(console::input_file& file);
void chain_file(console::output_file& file);

/// Closes every registered file, the last registered first: the current
/// reference to it is cleared, and an output file ends its unfinished line
/// and hands over what it holds. A failure there stops the finalisation and
/// comes back replaced by the program failure. A file leaves the list as its
/// close ends, so a second run, on the failure path or in the fault handler,
/// closes only what the first did not finish. Async-signal-safe.
std::optional<console::failure> finalize_program() noexcept;

}  // namespace frame
