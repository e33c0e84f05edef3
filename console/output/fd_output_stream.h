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
// A held pipe or socket is written in pieces of whole calls of at most
// PIPE_BUF bytes, which a pipe takes whole or not at all, and a longer call
// in a write of its own, so that whatever stops its reader or the program,
// what the pipe holds ends where a call ends, unless it stopped inside a
// call longer than a piece.
//
// Signals. A write(2), and the poll(2) by which a non-blocking descriptor
// waits, may wait for the device as long as it likes; the handler of an
// ending signal or of a sent fault that arrives while a write(2) is under
// way (`note_signal`) cannot know how far the device got, so it returns at
// once: the handlers are installed without SA_RESTART, so that the write
// returns then, with what it took, and the stream raises the first signal
// noted again as soon as it has counted that. A real fault, which can come
// while a write is under way only from the program's own code around the
// write(2), lets nothing more out instead (`fall_silent`).
// held_output.md tells the rest.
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

  /// A stream that writes each call as it is made. Async-signal-safe.
  explicit fd_output_stream(int fd, device_write call = ::write) noexcept;
  /// A stream that holds its calls in `bytes` and `calls` when `fd` is a
  /// device where that cannot be seen; it looks at `fd` once, here.
  fd_output_stream(int fd, std::span<char> bytes, std::span<held_call> calls,
                   device_write call = ::write) noexcept;

  /// Async-signal-safe.
  bool in_device_call() const noexcept override {
    return in_call_.load(std::memory_order_acquire) != 0;
  }

  /// For a signal's handler, before it does anything else: true when the
  /// handler must leave the signal to the stream and return, because a
  /// write(2) is under way, or because one has just returned with another
  /// signal noted, which the stream is about to raise. The first signal
  /// noted is raised again as soon as the write returns. False when the
  /// handler is to act now: then nothing is noted any more, so that its own
  /// writes raise nothing. Async-signal-safe.
  bool note_signal(int signal) noexcept;
  /// The first signal noted, or 0. Async-signal-safe.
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

  /// Async-signal-safe.
  delivery deliver(const char* data, std::size_t size, std::size_t& taken,
                   bool at_once) noexcept override;
  /// Async-signal-safe.
  std::size_t room_at_once() noexcept override;
  /// Async-signal-safe.
  std::size_t largest_piece() const noexcept override;
  /// Waits until the device can take bytes; false when it cannot at once
  /// and `at_once` allows no wait. Async-signal-safe.
  bool wait_for_room(bool at_once) const noexcept;

  int fd_;
  device_kind kind_;
  device_write call_;
  // 1 from just before a write(2) to just after its count is in `taken`.
  std::atomic<int> in_call_ = 0;
  // The first signal noted during a write, until its handler, raised as
  // the write returns, acts on it.
  std::atomic<int> noted_ = 0;
  static_assert(std::atomic<int>::is_always_lock_free, "a signal handler reads and notes them");
};

}  // namespace console
