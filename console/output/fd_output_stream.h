// The process's standard output (or standard error) as an output stream over
// its descriptor. This is the one place in the program that calls write(2).
//
// Given storage, it holds the writer's calls between hand-overs where nobody
// can see the output before the program's next wait: on a regular file, a
// pipe or FIFO that is not in packet mode, a stream socket, or a character
// device that is not a terminal (/dev/null). At a terminal, where a person
// reads as the program writes, and on a datagram or sequenced-packet socket
// or a packet-mode pipe, where each write is a message of its own, every call
// goes to the device as it is made, as it does without storage.
//
// A device may take a block in pieces: a terminal or a pipe whose reader is
// slow, a socket, a process stopped and continued in the middle of a write,
// a file that reaches its size limit. A partial count is no refusal: the rest
// is written. A descriptor left non-blocking makes the stream wait until the
// device is ready, as a blocking one would. Only an error, or a call that
// takes nothing, refuses the rest; what the device took before stays taken.
//
// Termination signals. A held pipe or socket is written in pieces of at most
// PIPE_BUF bytes, each once poll(2) says there is room, so that no write(2)
// ever waits: a signal handler that finds a write(2) under way
// (`note_signal`) can let it return, and the stream raises the signal again
// at once, when its handler can see how far the device got. Everywhere else a
// handler finds the stream at rest, or waiting in poll(2), which it leaves.
#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <span>

#include "console/output/output_stream.h"

namespace console {

class fd_output_stream final : public output_stream {
 public:
  /// The system call that takes the bytes. Only tests pass another: no real
  /// device takes a block in pieces, or fails at a chosen call, on demand.
  using device_write = ssize_t (*)(int fd, const void* data, std::size_t size);

  /// A stream that writes each call as it is made.
  explicit fd_output_stream(int fd, device_write call = ::write) noexcept;
  /// A stream that holds its calls in `bytes` and `calls` when `fd` is a
  /// device where that cannot be seen; it looks at `fd` once, here.
  fd_output_stream(int fd, std::span<char> bytes, std::span<held_call> calls,
                   device_write call = ::write) noexcept;

  bool in_device_call() const noexcept override {
    return in_call_.load(std::memory_order_acquire) != 0;
  }

  /// For a termination signal's handler: true when a write(2) of held bytes
  /// is under way, and then the first signal noted is raised again as soon
  /// as it returns.
  bool note_signal(int signal) noexcept;
  /// The first signal noted, or 0.
  int noted_signal() const noexcept { return noted_.load(std::memory_order_acquire); }

 private:
  /// How the device behaves for a stream that holds.
  enum class device_kind {
    seen,     // each call must go out as it is made
    file,     // a regular file or a character device: takes all, never waits
    channel,  // a pipe or a stream socket: may wait for room
  };

  fd_output_stream(int fd, device_kind kind, std::span<char> bytes, std::span<held_call> calls,
                   device_write call) noexcept;
  /// What the device behind `fd` is, for a stream that would hold.
  static device_kind kind_of(int fd) noexcept;

  delivery deliver(const char* data, std::size_t size, std::size_t& taken,
                   bool at_once) noexcept override;
  std::size_t room_at_once() noexcept override;
  /// Waits until the device can take bytes; false when it cannot at once
  /// and `at_once` allows no wait.
  bool wait_for_room(bool at_once) const noexcept;

  int fd_;
  device_kind kind_;
  device_write call_;
  std::atomic<int> in_call_ = 0;
  std::atomic<int> noted_ = 0;
};

}  // namespace console
