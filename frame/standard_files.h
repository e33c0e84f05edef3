// The three standard files: the records of standard input, standard output
// and standard error over the process's own descriptors, made once at
// start-up and never destroyed. Where nobody can see standard output before
// the program waits (console/output/fd_output_stream.h says where), it holds
// its writes, and standard input hands it over before each read(2); the
// frame hands it over before it writes to standard error and when the run
// ends. The fault handler reaches standard output here.
#pragma once

#include <optional>

#include "console/shared/failure.h"

namespace frame {

/// Makes the records of standard error, standard input and standard output,
/// in that order, with standard output's held storage taken; registers them
/// for the finalisation in the order standard input, standard output,
/// standard error; and makes standard input and standard output the current
/// files.
void set_up_standard_files();

/// Puts what standard output holds on the device: the refusal of a held
/// write, with the writer's counters as they were at that write. Nothing
/// before the set-up. Async-signal-safe.
std::optional<console::device_error> hand_over_standard_output() noexcept;

/// For the fault handler, before the finalisation: standard output's
/// `stop_at_last_complete_call`. Async-signal-safe.
std::optional<console::device_error> stop_standard_output() noexcept;

}  // namespace frame
