// The stream beneath the console writer: a block write that puts the whole
// block on the device or tells that the device refused it. The program's
// stream is `fd_output_stream`; tests put a recording stream in its place.
#pragma once

#include <cstddef>

namespace console {

class output_stream {
 public:
  virtual ~output_stream() = default;

  /// Puts the whole block on the device; false when the device refused it,
  /// and then what it took before stays taken.
  virtual bool write(const char* data, std::size_t size) noexcept = 0;
};

}  // namespace console
