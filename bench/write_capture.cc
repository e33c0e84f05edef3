// A library loaded into morvante with LD_PRELOAD that records every write
// call on standard output, as a block file (block_file.h) named by the
// environment variable MORVANTE_CAPTURE, and then makes the call itself. The
// floor program replays that file, so that both make the same calls with the
// same bytes.
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "bench/block_file.h"

namespace {

class capture {
 public:
  capture() {
    if (const char* path = std::getenv("MORVANTE_CAPTURE")) {
      fd_ = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    }
  }
  ~capture() { flush(); }

  void record(const void* data, std::size_t size) {
    if (fd_ < 0) return;
    bench::append_block(pending_, static_cast<const char*>(data), size);
    if (pending_.size() >= 1 << 20) flush();
  }

 private:
  void flush() {
    std::size_t done = 0;
    while (fd_ >= 0 && done < pending_.size()) {
      const long n = ::syscall(SYS_write, fd_, pending_.data() + done, pending_.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) std::abort();
      done += static_cast<std::size_t>(n);
    }
    pending_.clear();
  }

  int fd_ = -1;
  std::string pending_;
};

capture& the_capture() {
  static capture instance;
  return instance;
}

}  // namespace

extern "C" ssize_t write(int fd, const void* data, size_t size) {
  if (fd == STDOUT_FILENO) the_capture().record(data, size);
  return ::syscall(SYS_write, fd, data, size);
}
