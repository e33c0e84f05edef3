// The stream beneath the console reader: one-character reads that tell a
// character, the end of input and a read failure apart, a one-character
// push-back that may be refused, and whether the stream is a regular disk
// file. The program's stream is `fd_input_stream`; tests use
// `memory_input_stream`.
//
// A stream may hand out a run of its buffer, characters that need no more
// work (`hand_out`): `read` gives them one by one without a call, inline,
// and the stream is asked for more (`underflow`) only when the run is used
// up; a reader may also look at what is at hand, the run not read yet, and
// take a whole field of it in one step (`at_hand`, `take`). A stream that
// must see every read, as a test stream that refuses the n-th, hands out
// nothing, and then every character comes through `underflow`.
#pragma once

#include <cstddef>
#include <cstring>
#include <optional>
#include <span>

#include "console/shared/failure.h"

namespace console {

/// What `input_stream::read` returns besides a character 0..255.
inline constexpr int end_of_input = -1;
inline constexpr int read_failure = -2;

class input_stream {
 public:
  virtual ~input_stream() = default;

  /// The next character, `end_of_input` or `read_failure`.
  int read() noexcept {
    if (next_ != last_) return *next_++;
    return underflow();
  }

  /// Reads on up to and including the next `c`: returns `c`, or the end of
  /// input or a read failure met first. The same as `read` until one of them
  /// comes, but the run handed out is searched in one step.
  int read_through(int c) noexcept {
    for (;;) {
      if (next_ != last_) {
        const auto* found = static_cast<const unsigned char*>(
            std::memchr(next_, c, static_cast<std::size_t>(last_ - next_)));
        if (found != nullptr) {
          next_ = found + 1;
          return c;
        }
        next_ = last_;
      }
      const int got = underflow();
      if (got == c || got < 0) return got;
    }
  }

  /// Makes `c`, the character just read, the next one read; false if refused,
  /// as a second push-back before the first is read again is. The common
  /// case, the last character handed out, just steps back over it.
  bool push_back(int c) noexcept {
    if (next_ == stepped_back_ && next_ != nullptr) return false;
    if (next_ != first_ && next_[-1] == c) {
      stepped_back_ = --next_;
      return true;
    }
    return put_back(c);
  }

  /// The characters handed out and not read yet, for a reader that takes a
  /// field of them in one step; `take(n)` reads the first `n`, as `n` calls
  /// of `read` would. Empty when the stream hands out nothing.
  std::span<const unsigned char> at_hand() const noexcept {
    return {next_, static_cast<std::size_t>(last_ - next_)};
  }
  void take(std::size_t n) noexcept { next_ += n; }

  virtual bool is_regular_file() const noexcept = 0;
  /// The system's error number of the last read failure of the device, 0
  /// when it gave none.
  virtual int read_error() const noexcept { return 0; }

  /// The refusal of what had to be done before the stream could wait on its
  /// device, once that has been refused, and then no read was made. It is
  /// kept, never cleared: from then on every read failure is that refusal,
  /// and the reader raises it as it is (in the program it ends the run).
  /// Until then, a read failure is the device's own.
  const std::optional<device_error>& refused_before_read() const noexcept {
    return refused_before_read_;
  }

 protected:
  void refuse_before_read(const device_error& refusal) noexcept { refused_before_read_ = refusal; }

  /// Makes [first, last) the characters that `read` gives next, in order.
  void hand_out(const unsigned char* first, const unsigned char* last) noexcept {
    first_ = first;
    next_ = first;
    last_ = last;
    stepped_back_ = nullptr;
  }
  /// The next character handed out, and the end of what was handed out.
  const unsigned char* handed_next() const noexcept { return next_; }
  const unsigned char* handed_last() const noexcept { return last_; }

 private:
  /// The next character once everything handed out has been read.
  virtual int underflow() noexcept = 0;
  /// A push-back that is not a step back over the run handed out.
  virtual bool put_back(int c) noexcept = 0;

  const unsigned char* first_ = nullptr;
  const unsigned char* next_ = nullptr;
  const unsigned char* last_ = nullptr;
  // Where a step back left `next_`, until the next hand-out.
  const unsigned char* stepped_back_ = nullptr;
  std::optional<device_error> refused_before_read_;
};

}  // namespace console
