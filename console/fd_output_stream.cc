#include "console/fd_output_stream.h"

#include <unistd.h>

#include <cerrno>

namespace console {

bool fd_output_stream::write(const char* data, std::size_t size) noexcept {
  ssize_t written;
  do {
    written = ::write(fd_, data, size);
  } while (written < 0 && errno == EINTR);
  return written >= 0 && static_cast<std::size_t>(written) == size;
}

}  // namespace console
