// The process's standard input as an input stream: read(2) into a buffer,
// handed out in runs, with a slot of its own for one pushed-back character;
// the one place in the program that calls read(2). Before each read it runs
// the step it is given (the frame hands standard output over there); a read
// that can wait waits at the signal gate (held_output.md, "The waits"). A
// carriage return directly followed by a line feed is delivered as the line
// feed alone; once the device has reported the end of input, every later
// read reports it again without touching the device.
#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <array>
#include <cstddef>
#include <optional>

#include "console/input/input_stream.h"
#include "console/shared/failure.h"
#include "console/shared/signal_gate.h"

namespace console {

class fd_input_stream final : public input_stream {
 public:
  /// The system call that reads the bytes. Only tests pass another: no real
  /// device is interrupted, or fails, at a chosen call on demand.
  using device_read = ssize_t (*)(int fd, void* data, std::size_t size);

  /// What must be done before each read(2): a function and what it works on.
  /// A refusal it returns means that the read is not made.
  struct before_read {
    std::optional<device_error> (*call)(void* context) noexcept = nullptr;
    void* context = nullptr;
  };

  /// Takes the regular-file flag from fstat of `fd`, once; waits at `gate`
  /// where there is one.
  explicit fd_input_stream(int fd, signal_gate* gate = nullptr, device_read call = ::read) noexcept;

  void set_before_read(before_read step) noexcept { before_read_ = step; }

  bool is_regular_file() const noexcept override { return regular_; }
  int read_error() const noexcept override { return read_error_; }

 private:
  static constexpr int nothing = -3;

  int underflow() noexcept override;
  bool put_back(int c) noexcept override;
  /// Runs the step before a read, then read(2) into the whole buffer: 0 when
  /// it gave bytes, else `end_of_input` or `read_failure`. A refused step is
  /// a `read_failure` too, with no read made (`refused_before_read`).
  int refill() noexcept;
  /// Hands out the buffer from `at` to the next carriage return, so that a
  /// carriage return always comes through `underflow`, which looks at the
  /// byte after it.
  void hand_out_from(std::size_t at) noexcept;
  const unsigned char* pushed_end() const noexcept { return &pushed_ + 1; }

  /// One read(2) into the whole buffer, after the wait where it can wait.
  ssize_t read_once() noexcept;

  int fd_;
  signal_gate* gate_;
  device_read call_;
  bool regular_;
  int read_error_ = 0;
  before_read before_read_;
  bool ended_ = false;
  // The device's read failure met while looking past a carriage return: the
  // carriage return is delivered first, and this at the next read.
  int deferred_failure_ = nothing;
  std::size_t filled_ = 0;
  // The pushed-back character is handed out on its own; the run it
  // interrupted resumes once it has been read.
  unsigned char pushed_ = 0;
  const unsigned char* resume_next_ = nullptr;
  const unsigned char* resume_last_ = nullptr;
  std::array<unsigned char, 64 * 1024> buffer_{};
};

}  // namespace console
