// The process's standard output (or standard error) as an unbuffered
// output stream: every block goes straight to the descriptor. This is the one
// place in the program that calls write(2).
//
// A device may take a block in pieces: a terminal or a pipe whose reader is
// slow, a socket, a process stopped and continued in the middle of a write,
// a file that reaches its size limit. A partial count is no refusal: the rest
// is written, as a buffered stream of the C library does. Only an error, or a
// call that takes nothing, refuses the block; what the device took before it
// stays written.
#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <cstddef>

#include "console/output_stream.h"

namespace console {

class fd_output_stream final : public output_stream {
 public:
  /// The system call that takes the bytes. Only tests pass another: no real
  /// device takes a block in pieces, or fails at a chosen call, on demand.
  using write_call = ssize_t (*)(int fd, const void* data, std::size_t size);

  explicit fd_output_stream(int fd, write_call call = ::write) noexcept : fd_(fd), call_(call) {}

  /// Writes the whole block, retrying EINTR and going on after a partial
  /// count; false when the device gives an error or takes nothing.
  bool write(const char* data, std::size_t size) noexcept override;

 private:
  int fd_;
  write_call call_;
};

}  // namespace console
