// The floor of the whole-program benchmark: replays a block file recorded
// from a run of morvante (write_capture.cc), making the same write calls with
// the same bytes on standard output, each through the program's own output
// stream (EINTR retried, the rest written after a partial count). Nothing
// else: its time is what those calls cost.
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
#include "console/fd_output_stream.h"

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
  console::fd_output_stream out(STDOUT_FILENO);
  while (bench::next_block(file, position, data, size)) {
    if (!out.write(data, size)) return 1;
  }
  return position == file.size() ? 0 : 2;
}
