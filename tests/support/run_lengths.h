// The ways of handing out its bytes that a test stream runs a reader's table
// in: nothing at all, so that every character comes through a read; runs of
// 1, 2, 3 and 5 characters, so that a field ends inside a run, exactly at its
// end, and across runs; and the whole input at once, so that every field
// lies whole at hand. Each row must read the same in every one of them, from
// a pipe and from a regular file alike.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <string>

#include "tests/support/memory_input_stream.h"

namespace testing_support {

inline constexpr std::size_t run_lengths[] = {nothing_handed_out, 1, 2, 3, 5, whole_input};

inline std::string run_length_name(std::size_t run_length) {
  if (run_length == nothing_handed_out) return "nothing handed out";
  if (run_length == whole_input) return "whole input handed out";
  return "runs of " + std::to_string(run_length);
}

/// Calls `body(run_length)` for each run length, traced with its name.
template <class Body>
void for_each_run_length(Body body) {
  for (const std::size_t run_length : run_lengths) {
    SCOPED_TRACE(run_length_name(run_length));
    body(run_length);
  }
}

/// Calls `body(regular_file, run_length)` for a pipe and for a regular file
/// in each run length, traced.
template <class Body>
void for_each_pipe_and_file(Body body) {
  for_each_run_length([&](std::size_t run_length) {
    for (const bool regular_file : {false, true}) {
      SCOPED_TRACE(regular_file ? "regular file" : "pipe");
      body(regular_file, run_length);
    }
  });
}

}  // namespace testing_support
