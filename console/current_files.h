// `current_input` and `current_output`: the files that the reading and
// writing operations of the program use. They refer to standard input and
// standard output from start-up until the finalisation closes those files;
// after that, or before start-up, an operation on them is refused with
// `status_error`. Nothing writes through the record of standard error, so it
// is never current.
#pragma once

#include "console/input_file.h"
#include "console/output_file.h"

namespace console {

input_file& current_input();
output_file& current_output();

/// Makes `file` current; nullptr leaves no current file.
void set_current_input(input_file* file) noexcept;
void set_current_output(output_file* file) noexcept;

/// Clears every reference to `file`, as its close does.
void release(const input_file& file) noexcept;
void release(const output_file& file) noexcept;

}  // namespace console
