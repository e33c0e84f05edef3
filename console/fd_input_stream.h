// The process's standard input as an input stream: read(2) into a buffer,
// handed out one character at a time, with room for one pushed-back
// character.
//
// A carriage return directly followed by a line feed is delivered as the line
// feed alone, as a text-mode stream delivers a line end; a lone carriage
// return is an ordinary character. Once the device has reported the end of
// input, every later read reports it again without touching the device, so a
// terminal's end-of-input key is final.
#pragma once

#include <array>
#include <cstddef>

#include "console/input_stream.h"

namespace console {

class fd_input_stream final : public input_stream {
 public:
  /// Takes the regular-file flag from fstat of `fd`, once.
  explicit fd_input_stream(int fd) noexcept;

  int read() noexcept override;
  bool push_back(int c) noexcept override;
  bool is_regular_file() const noexcept override { return regular_; }

 private:
  static constexpr int nothing = -3;

  int next_byte() noexcept;

  int fd_;
  bool regular_;
  bool ended_ = false;
  int pushed_ = nothing;
  // A byte read to see whether a carriage return ends a line, when it did not.
  int held_ = nothing;
  std::size_t next_ = 0;
  std::size_t filled_ = 0;
  std::array<unsigned char, 64 * 1024> buffer_{};
};

}  // namespace console
