// The process's standard output (or standard error) as an output stream over
// its descriptor: the one place in the program that writes to a device.
//
// Given storage, it holds the writer's calls only where the device takes a
// stream of bytes that nobody sees before the program's next wait: a regular
// file, a pipe not in packet mode, a stream socket, /dev/null. Everywhere
// else (a terminal, any other character device, a packet pipe, a datagram or
// sequenced-packet socket) each call goes out as it is made.
//
// A partial count is no refusal: the rest is written. Only an error, or a
// call that takes nothing, refuses the rest. How each device is waited on,
// with the ending signals let in, and how much one write may then carry:
// held_output.md, "The waits".
#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <span>

#include "console/output/output_stream.h"
#include "console/shared/signal_gate.h"

namespace console {

class fd_output_stream final : public output_stream {
 public:
  /// The system call that takes the bytes, with send(2)'s `flags` for a
  /// socket (0: write(2)). Only tests pass another: no real device takes a
  /// block in pieces, or fails at a chosen call, on demand.
  using device_write = ssize_t (*)(int fd, const void* data, std::size_t size, int flags);
  /// write(2), or send(2) with `flags` when they are not 0.
  static ssize_t system_write(int fd, const void* data, std::size_t size, int flags) noexcept;

  /// A stream that writes each call as it is made, waiting at `gate`.
  /// Async-signal-safe.
  explicit fd_output_stream(int fd, signal_gate* gate = nullptr,
                            device_write call = system_write) noexcept;
  /// A stream that holds its calls in `bytes` and `calls` where the device
  /// takes a stream of bytes; it looks at `fd` here, and for a pipe's packet
  /// mode again at each put-out.
  fd_output_stream(int fd, std::span<char> bytes, std::span<call_record> calls,
                   signal_gate* gate = nullptr, device_write call = system_write) noexcept;

  /// Async-signal-safe.
  bool in_device_call() const noexcept override {
    return in_call_.load(std::memory_order_acquire) != 0;
  }
  /// Async-signal-safe.
  int refusal_error() const noexcept override { return refusal_error_; }

 private:
  /// The device, as it decides how a write waits and how much it carries.
  enum class device_kind {
    never_waits,  // a regular file or /dev/null: takes every write at once
    pipe,         // waited on in ppoll, written at most PIPE_BUF at a time
    socket,       // waited on in ppoll, written without waiting
    terminal,     // written with the ending signals let in
    device,       // any other: written with the ending signals let in
  };
  /// What the device behind `fd` is, and whether it takes a stream of bytes
  /// that may be held.
  struct device_seen {
    device_kind kind;
    bool holds;
  };
  static device_seen look_at(int fd) noexcept;

  fd_output_stream(int fd, device_seen seen, std::span<char> bytes, std::span<call_record> calls,
                   signal_gate* gate, device_write call) noexcept;

  /// Async-signal-safe.
  delivery deliver(const char* data, std::size_t size, std::size_t& out,
                   bool at_once) noexcept override;
  /// Async-signal-safe.
  std::size_t room_at_once() noexcept override;
  /// Async-signal-safe.
  std::size_t largest_piece() const noexcept override;
  /// Async-signal-safe.
  bool one_call_a_write() noexcept override;
  /// Whether the device has room now, asked without a wait and with the
  /// ending signals kept out. Async-signal-safe.
  bool ready_now() const noexcept;
  /// One write(2) or send(2) of the next bytes, after the device's wait, or
  /// at once; the count, or -1 with errno. Async-signal-safe.
  ssize_t write_once(const char* data, std::size_t size, bool at_once) noexcept;
  /// Waits until the device has room, after a write that found none.
  /// Async-signal-safe.
  void wait_for_room() noexcept;

  int fd_;
  device_kind kind_;
  device_write call_;
  // 1 from just before a write(2) to just after its count is in `out`.
  std::atomic<int> in_call_ = 0;
  static_assert(std::atomic<int>::is_always_lock_free, "the fault handler reads it");
  int refusal_error_ = 0;
};

}  // namespace console
