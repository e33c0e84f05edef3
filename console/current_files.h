// `current_input` and `current_output`: the files that the reading and
// writing operations of the program use. They refer to standard input and
// standard output from start-up until the finalisation closes those files;
// after that, or before start-up, an operation on them is refused with
// `status_error`. Nothing writes through the record of standard error, so it
// is never current.
#pragma once

#include "console/input/input_file.h"
#include "console/output/output_file.h"

namespace console {

namespace current_files_detail {
extern input_file* input;
extern output_file* output;
[[noreturn]] void refuse_input();
[[noreturn]] void refuse_output();
}  // namespace current_files_detail

/// The current files; with none, a `status_error`. Inline, since every read
/// and write of a date asks for them.
inline input_file& current_input() {
  if (current_files_detail::input == nullptr) current_files_detail::refuse_input();
  return *current_files_detail::input;
}
inline output_file& current_output() {
  if (current_files_detail::output == nullptr) current_files_detail::refuse_output();
  return *current_files_detail::output;
}

/// Makes `file` current; nullptr leaves no current file.
void set_current_input(input_file* file) noexcept;
void set_current_output(output_file* file) noexcept;

/// Clears every reference to `file`, as its close does. Async-signal-safe.
void clear_current(const input_file& file) noexcept;
void clear_current(const output_file& file) noexcept;

}  // namespace console
