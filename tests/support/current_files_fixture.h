// A test fixture that makes an in-memory input and a recording output the
// current files for the code under test, and leaves no current file after.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <memory>
#include <optional>
#include <string>

#include "console/input/input_file.h"
#include "console/output/output_file.h"
#include "tests/support/current_files_guard.h"
#include "tests/support/memory_input_stream.h"
#include "tests/support/recording_output_stream.h"

namespace testing_support {

class current_files_fixture : public ::testing::Test {
 protected:
  /// Makes `input` the current input, read as a pipe or as a regular file,
  /// its bytes handed out in runs of `run_length` or not at all.
  void use_input(std::string input, bool regular_file = false,
                 std::size_t run_length = nothing_handed_out) {
    current_.reset();
    in_stream_ = std::make_unique<memory_input_stream>(std::move(input), regular_file, run_length);
    in_file_ = std::make_unique<console::input_file>(*in_stream_);
    current_.emplace(in_file_.get(), &out_file_);
  }

  void SetUp() override { use_input(""); }

  void TearDown() override { current_.reset(); }

  memory_input_stream& in() { return *in_stream_; }
  console::input_file& in_file() { return *in_file_; }
  recording_output_stream& out() { return out_stream_; }
  console::output_file& out_file() { return out_file_; }

 private:
  std::unique_ptr<memory_input_stream> in_stream_;
  std::unique_ptr<console::input_file> in_file_;
  recording_output_stream out_stream_;
  console::output_file out_file_{out_stream_};
  std::optional<current_files_guard> current_;
};

}  // namespace testing_support
