// The floor of the whole-program benchmark: replays a block file recorded
// from a run of morvante (write_capture.cc), making the same write calls with
// the same bytes on standard output, each retried on EINTR and checked for a
// short write as the program's own output stream does. Nothing else: its time
// is what those calls cost.
//
//   write_floor BLOCKS          replay
//   write_floor --load BLOCKS   load the file only, to show what loading costs
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "bench/block_file.h"

namespace {

bool load(const char* path, std::string& file) {
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat status {};
  if (::fstat(fd, &status) == 0) file.reserve(static_cast<std::size_t>(status.st_size));
  char chunk[1 << 16];
  for (;;) {
    const ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) break;
    file.append(chunk, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return true;
}

bool write_block(const char* data, std::size_t size) {
  ssize_t written;
  do {
    written = ::write(STDOUT_FILENO, data, size);
  } while (written < 0 && errno == EINTR);
  return written >= 0 && static_cast<std::size_t>(written) == size;
}

}  // namespace

int main(int argc, char** argv) {
  const bool load_only = argc == 3 && std::strcmp(argv[1], "--load") == 0;
  if (argc != 2 && !load_only) {
    std::fputs("usage: write_floor [--load] BLOCKS\n", stderr);
    return 2;
  }
  std::string file;
  if (!load(argv[argc - 1], file)) {
    std::perror(argv[argc - 1]);
    return 2;
  }
  if (load_only) return 0;
  std::size_t position = 0;
  const char* data = nullptr;
  std::size_t size = 0;
  while (bench::next_block(file, position, data, size)) {
    if (!write_block(data, size)) return 1;
  }
  return position == file.size() ? 0 : 2;
}
