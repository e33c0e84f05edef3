#include "console/fd_output_stream.h"

#include <cerrno>

namespace console {

bool fd_output_stream::write(const char* data, std::size_t size) noexcept {
  while (size > 0) {
    const ssize_t written = call_(fd_, data, size);
    if (written < 0 && errno == EINTR) continue;
    // A call that takes nothing would take nothing again: that is a refusal
    // too, not a reason to spin.
    if (written <= 0) return false;
    data += written;
    size -= static_cast<std::size_t>(written);
  }
  return true;
}

}  // namespace console
