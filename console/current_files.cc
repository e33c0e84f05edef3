#include "console/current_files.h"

#include "console/failure.h"

namespace console {

namespace {

input_file* input = nullptr;
output_file* output = nullptr;

template <class File>
File& refer(File* file, const char* what) {
  if (file == nullptr) throw status_error(what);
  return *file;
}

}  // namespace

input_file& current_input() { return refer(input, "no current input file"); }
output_file& current_output() { return refer(output, "no current output file"); }

void set_current_input(input_file* file) noexcept { input = file; }
void set_current_output(output_file* file) noexcept { output = file; }

void release(const input_file& file) noexcept {
  if (input == &file) input = nullptr;
}

void release(const output_file& file) noexcept {
  if (output == &file) output = nullptr;
}

}  // namespace console
