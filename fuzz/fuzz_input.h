// What the fuzz targets share: the opening of every target, which makes one
// fuzz input an in-memory standard input and hands it to the target's check,
// and `FUZZ_REQUIRE`, which stops the run on a broken promise so that
// libFuzzer keeps the input as a finding.
//
// The first byte of a fuzz input is the mode byte: its lowest bit set makes
// the stream a regular disk file (form feeds are then skipped like blanks),
// clear makes it a pipe. Its next three bits choose how the stream hands out
// its bytes: 0 nothing, so that every character is read on its own; 1 to 6
// runs of that many; 7 the whole input at once. The seed files use '1' and
// '0', which hand out nothing. Every other byte is input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "console/input/input_file.h"
#include "console/shared/character_classes.h"
#include "console/shared/failure.h"
#include "tests/support/memory_input_stream.h"

namespace fuzzing {

struct fuzz_input {
  bool regular_file;
  std::size_t run_length;
  std::string bytes;
};

/// The run length that the mode byte `mode` chooses.
inline std::size_t run_length_of(std::uint8_t mode) {
  const std::size_t chosen = (mode >> 1) & 7U;
  return chosen == 7 ? testing_support::whole_input : chosen;
}

/// Runs `check(input, stream, file)` on the fuzz input, read through `file`
/// from `stream`; an empty fuzz input has no mode byte and is passed over.
/// Returns what libFuzzer expects of its entry.
template <class Check>
int run_on_input(const std::uint8_t* data, std::size_t size, Check check) {
  if (size == 0) return 0;
  const fuzz_input input{(data[0] & 1U) != 0, run_length_of(data[0]),
                         std::string(reinterpret_cast<const char*>(data) + 1, size - 1)};
  testing_support::memory_input_stream stream(input.bytes, input.regular_file, input.run_length);
  console::input_file file(stream);
  check(input, stream, file);
  return 0;
}

[[noreturn]] inline void broken(const char* what, const char* file, int line) {
  std::fprintf(stderr, "%s:%d: broken: %s\n", file, line, what);
  std::abort();
}

/// A failure of a kind that the code under test must not let out.
[[noreturn]] inline void escaped(const console::failure& failure) {
  std::fprintf(stderr, "broken: %s escaped: %.*s\n", failure.full_name(),
               static_cast<int>(failure.message().size()), failure.message().data());
  std::abort();
}

/// What `load_skip` passes over before a field.
inline bool is_skipped(int c, bool regular_file) {
  return console::is_blank(c) || console::is_line_terminator(c) ||
         (regular_file && console::is_page_terminator(c));
}

/// How many characters at the start of `bytes` `load_skip` passes over.
inline std::size_t skipped_length(const std::string& bytes, bool regular_file) {
  std::size_t n = 0;
  while (n < bytes.size() && is_skipped(static_cast<unsigned char>(bytes[n]), regular_file)) ++n;
  return n;
}

}  // namespace fuzzing

#define FUZZ_REQUIRE(condition) \
  ((condition) ? static_cast<void>(0) : ::fuzzing::broken(#condition, __FILE__, __LINE__))
