// The device-refusal sweep for the reader's operations: refuse the n-th read,
// then the n-th push-back, for n = 1, 2, ... until the operation completes.
// Every refusal must raise device_error and leave the file reading on from
// the next unread character; the completed run must give the outcome and
// leave the input of a run with no refusal.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <string>

#include "console/input/input_file.h"
#include "tests/support/memory_input_stream.h"
#include "tests/support/read_outcome.h"

namespace testing_support {

inline void sweep_refusals(const std::string& input, bool regular_file,
                           const std::function<outcome(console::input_file&)>& operation,
                           const outcome& expected, const std::string& unread) {
  const std::pair<const char*, void (memory_input_stream::*)(std::size_t)> refusals[] = {
      {"read", &memory_input_stream::refuse_read},
      {"push-back", &memory_input_stream::refuse_push_back},
  };
  for (const auto& [refused, refuse] : refusals) {
    bool completed = false;
    for (std::size_t n = 1; n <= 64 && !completed; ++n) {
      SCOPED_TRACE(std::string(refused) + " " + std::to_string(n) + " refused");
      memory_input_stream stream(input, regular_file);
      (stream.*refuse)(n);
      console::input_file file(stream);
      const outcome got = operation(file);
      if (got == device_error_out) {
        const std::string rest = stream.unread();
        EXPECT_EQ(file.getc(),
                  rest.empty() ? console::end_of_input : static_cast<unsigned char>(rest.front()));
        continue;
      }
      completed = true;
      // Every operation reads, so refusing its first read must have been
      // met; an operation may push nothing back.
      if (refuse == &memory_input_stream::refuse_read) {
        EXPECT_GT(n, 1u);
      }
      EXPECT_EQ(got, expected);
      EXPECT_EQ(stream.unread(), unread);
    }
    EXPECT_TRUE(completed) << refused;
  }
}

}  // namespace testing_support
