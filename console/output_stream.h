// The stream beneath the console writer: a block write that tells whether the
// device took the whole block. The program's stream is `fd_output_stream`;
// tests put a recording stream in its place.
#pragma once

#include <cstddef>

namespace console {

class output_stream {
 public:
  virtual ~output_stream() = default;

  /// Hands the block to the device; false when it refused or took less.
  virtual bool write(const char* data, std::size_t size) noexcept = 0;
};

}  // namespace console
