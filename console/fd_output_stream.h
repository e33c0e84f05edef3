// The process's standard output (or standard error) as an unbuffered
// output stream: every block is one write(2) of exactly that block.
#pragma once

#include "console/output_stream.h"

namespace console {

class fd_output_stream final : public output_stream {
 public:
  explicit fd_output_stream(int fd) noexcept : fd_(fd) {}

  /// One write(2), retried on EINTR; a failed or short write is a refusal.
  bool write(const char* data, std::size_t size) noexcept override;

 private:
  int fd_;
};

}  // namespace console
