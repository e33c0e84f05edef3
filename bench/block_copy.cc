// The whole-program benchmark's reference for putting bytes out: writes the
// bytes of a file (a run's recorded output) on standard output in blocks of
// 64 KiB, one read(2) of the file and one write(2) per block, and nothing
// else. Its time is what the program's output costs when it goes out in
// large blocks; it shares no code with the program.
//
//   block_copy FILE
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>

namespace {

constexpr std::size_t block_size = 64 * 1024;

/// The whole block, after EINTR or a partial count; false when the device
/// refuses it.
bool write_all(const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(STDOUT_FILENO, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: block_copy FILE\n", stderr);
    return 2;
  }
  const int fd = ::open(argv[1], O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    std::perror(argv[1]);
    return 2;
  }
  static char block[block_size];
  for (;;) {
    const ssize_t n = ::read(fd, block, sizeof block);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      std::perror(argv[1]);
      return 2;
    }
    if (n == 0) return 0;
    if (!write_all(block, static_cast<std::size_t>(n))) return 1;
  }
}
