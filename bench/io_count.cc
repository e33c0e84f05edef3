// A library loaded into morvante with LD_PRELOAD that counts its read and
// write calls on the three standard descriptors, with the bytes they moved,
// in the file named by the environment variable MORVANTE_IO_COUNT. The
// file is mapped shared and each call adds to it as it is made, so the
// counts are whole however the program ends, with no flush at exit.
//
// The file holds twelve 64-bit counters in the machine's byte order: for
// descriptors 0, 1 and 2 in turn, the read calls, the bytes they gave, the
// write calls and the bytes they took. A call counts when it is made,
// whatever it returns; only what it moved counts as bytes. The runner checks
// the bytes against the output it captured, so a write that reached the
// device some other way than these calls shows as a mismatch instead of a
// low count.
//
// read(2) is wrapped by the C library's checked read when the build knows
// the buffer's size, so that name is counted too; this file is built
// without the checks, which would define read inline in its place.
#undef _FORTIFY_SOURCE

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

constexpr int descriptors = 3;

struct io_counts {
  struct per_descriptor {
    std::uint64_t reads;
    std::uint64_t read_bytes;
    std::uint64_t writes;
    std::uint64_t write_bytes;
  };
  per_descriptor fd[descriptors];
};

io_counts* counts = nullptr;

// Runs before the program's own start-up, since the program depends on
// this library once it is preloaded.
__attribute__((constructor)) void map_counts() {
  const char* path = std::getenv("MORVANTE_IO_COUNT");
  if (path == nullptr) return;
  const int fd = ::open(path, O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0 || ::ftruncate(fd, sizeof(io_counts)) != 0) std::abort();
  void* mapped = ::mmap(nullptr, sizeof(io_counts), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (mapped == MAP_FAILED) std::abort();
  ::close(fd);
  counts = static_cast<io_counts*>(mapped);
}

io_counts::per_descriptor* counted(int fd) {
  return counts != nullptr && fd >= 0 && fd < descriptors ? &counts->fd[fd] : nullptr;
}

ssize_t counted_read(int fd, long moved) {
  if (io_counts::per_descriptor* c = counted(fd)) {
    ++c->reads;
    if (moved > 0) c->read_bytes += static_cast<std::uint64_t>(moved);
  }
  return moved;
}

ssize_t counted_write(int fd, long moved) {
  if (io_counts::per_descriptor* c = counted(fd)) {
    ++c->writes;
    if (moved > 0) c->write_bytes += static_cast<std::uint64_t>(moved);
  }
  return moved;
}

}  // namespace

extern "C" {

ssize_t read(int fd, void* data, size_t size) {
  return counted_read(fd, ::syscall(SYS_read, fd, data, size));
}

ssize_t __read_chk(int fd, void* data, size_t size, size_t) {
  return counted_read(fd, ::syscall(SYS_read, fd, data, size));
}

ssize_t readv(int fd, const struct iovec* pieces, int count) {
  return counted_read(fd, ::syscall(SYS_readv, fd, pieces, count));
}

ssize_t write(int fd, const void* data, size_t size) {
  return counted_write(fd, ::syscall(SYS_write, fd, data, size));
}

ssize_t writev(int fd, const struct iovec* pieces, int count) {
  return counted_write(fd, ::syscall(SYS_writev, fd, pieces, count));
}

}  // extern "C"
