#include "frame/finalization.h"

#include <array>
#include <cstddef>

#include "console/current_files.h"
#include "frame/frame_failures.h"

namespace frame {

namespace {

struct open_file {
  console::input_file* input;
  console::output_file* output;
};

// The three standard files are all the program ever opens, so the list is
// fixed in size: the finalisation walks it inside the fault handler too,
// where nothing may allocate.
std::array<open_file, 3> open_list{};
std::size_t open_count = 0;

void chain(open_file file) {
  // A fourth file is a fault of the program, never of its input.
  if (open_count == open_list.size())
    throw program_failure("a fourth file opened beside the three standard ones");
  open_list[open_count++] = file;
}

}  // namespace

void chain_file(console::input_file& file) { chain({&file, nullptr}); }

void chain_file(console::output_file& file) { chain({nullptr, &file}); }

std::optional<console::failure> finalize_program() noexcept {
  // A file leaves the list once its close is over, refused or not: a fault
  // in the middle of a close finishes the finalisation from that file on,
  // and its close ends, from what the fault's stop left, the line that the
  // file was left on.
  while (open_count > 0) {
    const open_file file = open_list[open_count - 1];
    std::optional<console::failure> failed;
    if (file.input != nullptr) {
      console::clear_current(*file.input);
      file.input->close();
    } else {
      console::clear_current(*file.output);
      // The one failure a close can meet is a refused line end, whose
      // message says so; the program failure carries it.
      if (const auto refused = file.output->close()) failed = program_failure(refused->message());
    }
    --open_count;
    if (failed) return failed;
  }
  return std::nullopt;
}

}  // namespace frame
