// Makes in-memory files the current input and output while it lives, and
// leaves no current file after, so that no test or fuzz run hands its files
// on to the next.
#pragma once

#include "console/current_files.h"

namespace testing_support {

class current_files_guard {
 public:
  /// Either file may be null: that one is left with no current file.
  current_files_guard(console::input_file* in, console::output_file* out) noexcept {
    console::set_current_input(in);
    console::set_current_output(out);
  }
  ~current_files_guard() {
    console::set_current_input(nullptr);
    console::set_current_output(nullptr);
  }
  current_files_guard(const current_files_guard&) = delete;
  current_files_guard& operator=(const current_files_guard&) = delete;
};

}  // namespace testing_support
