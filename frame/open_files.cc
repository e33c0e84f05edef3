/*
 * Keeps the open files as a stack that registration fills and the finalisation empties from the
 * top. A file stops being the current one before it is closed, and a refused close ends the walk
 * as a program failure.
 */
#include "frame/open_files.h"

#include <array>
#include <cstddef>
#include <string_view>

#include "console/current_files.h"
#include "frame/frame_failures.h"

namespace frame {

namespace {

// One pointer is set, the other null; the finalisation tests `input` to tell which.
struct open_file {
  console::input_file* input;
  console::output_file* output;
};

// The three standard files are all the program ever opens.
std::array<open_file, 3> open_list{};
std::size_t open_count = 0;

/// The program failure that replaces `occurred`, built without allocating.
console::failure replacement_for(const console::failure& occurred) noexcept {
  if (!occurred.message().empty()) return program_failure(occurred.message());
  std::array<char, console::failure::max_message> text{};
  std::size_t length = 0;
  for (std::string_view piece : {std::string_view("exception "),
                                 std::string_view(occurred.full_name()),
                                 std::string_view(" raised during finalization")}) {
    for (char c : piece) {
      // Text beyond `max_message` is cut off, the end of the sentence first.
      if (length < text.size()) text[length++] = c;
    }
  }
  return program_failure({text.data(), length});
}

}  // namespace

void chain_file(console::input_file& file) noexcept { open_list[open_count++] = {&file, nullptr}; }

void chain_file(console::output_file& file) noexcept { open_list[open_count++] = {nullptr, &file}; }

std::optional<console::failure> finalize_program() noexcept {
  while (open_count > 0) {
    // The count drops before the close, so a refused file is not retried: if entry 1 refuses, a
    // second run closes entry 0 alone.
    const open_file file = open_list[--open_count];
    if (file.input != nullptr) {
      console::release(*file.input);
      file.input->close();
    } else {
      console::release(*file.output);
      if (const auto refused = file.output->close()) return replacement_for(*refused);
    }
  }
  return std::nullopt;
}

}  // namespace frame
