// The process's standard input as an input stream: read(2) into a buffer,
// handed out one character at a time, with room for one pushed-back
// character.
//
// A carriage return directly followed by a line feed is delivered as the line
// feed alone, as a text-mode stream delivers a line end; a lone carriage
// return is an ordinary character. Once the device has reported the end of
// input, every later read reports it again without touching the device, so a
// terminal's end-of-input key is final.
//
// The buffer is handed out to `read` a run at a time: from the next unread
// byte up to the next carriage return or the end of what read(2) gave, so
// that a carriage return always comes through `underflow`, which looks at
// the byte after it.
#pragma once

#include <array>
#include <cstddef>

#include "console/input_stream.h"

namespace console {

class fd_input_stream final : public input_stream {
 public:
  /// Takes the regular-file flag from fstat of `fd`, once.
  explicit fd_input_stream(int fd) noexcept;

  bool is_regular_file() const noexcept override { return regular_; }

 private:
  static constexpr int nothing = -3;

  int underflow() noexcept override;
  bool put_back(int c) noexcept override;
  /// read(2) into the whole buffer: 0 when it gave bytes, else `end_of_input`
  /// or `read_failure`.
  int refill() noexcept;
  /// Hands out the buffer from `at` to the next carriage return.
  void hand_out_from(std::size_t at) noexcept;
  const unsigned char* pushed_end() const noexcept { return &pushed_ + 1; }

  int fd_;
  bool regular_;
  bool ended_ = false;
  // A read failure met while looking past a carriage return, reported after it.
  int held_ = nothing;
  std::size_t filled_ = 0;
  // The pushed-back character is handed out on its own; the run it
  // interrupted resumes once it has been read.
  unsigned char pushed_ = 0;
  const unsigned char* resume_next_ = nullptr;
  const unsigned char* resume_last_ = nullptr;
  std::array<unsigned char, 64 * 1024> buffer_{};
};

}  // namespace console
