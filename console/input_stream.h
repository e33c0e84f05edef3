// The stream beneath the console reader: one-character reads that tell a
// character, the end of input and a read failure apart, a one-character
// push-back that may be refused, and whether the stream is a regular disk
// file. The program's stream is `fd_input_stream`; tests use
// `memory_input_stream`.
#pragma once

namespace console {

/// What `input_stream::read` returns besides a character 0..255.
inline constexpr int end_of_input = -1;
inline constexpr int read_failure = -2;

class input_stream {
 public:
  virtual ~input_stream() = default;

  /// The next character, `end_of_input` or `read_failure`.
  virtual int read() noexcept = 0;

  /// Makes `c`, the character just read, the next one read; false if refused.
  virtual bool push_back(int c) noexcept = 0;

  virtual bool is_regular_file() const noexcept = 0;
};

}  // namespace console
