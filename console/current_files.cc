/*
 * Holds the two pointers that the header's inline accessors test on each call, entering this code
 * only to throw when one is null.
 */
#include "console/current_files.h"

#include "console/shared/failure.h"

namespace console {

namespace current_files_detail {

input_file* input = nullptr;
output_file* output = nullptr;

void refuse_input() { throw status_error("standard input is not in use"); }
void refuse_output() { throw status_error("standard output is not in use"); }

}  // namespace current_files_detail

using current_files_detail::input;
using current_files_detail::output;

void set_current_input(input_file* file) noexcept { input = file; }
void set_current_output(output_file* file) noexcept { output = file; }

// Compares addresses, so clearing a file that another has already replaced leaves the newer one
// current.
void clear_current(const input_file& file) noexcept {
  if (input == &file) input = nullptr;
}

void clear_current(const output_file& file) noexcept {
  if (output == &file) output = nullptr;
}

}  // namespace console
