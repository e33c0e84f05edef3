#include "console/output/fd_output_stream.h"

#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>

#include <cerrno>
#include <csignal>

namespace console {

namespace {

bool is_terminal(int fd) noexcept {
  termios mode{};
  return ::tcgetattr(fd, &mode) == 0;
}

}  // namespace

fd_output_stream::device_kind fd_output_stream::kind_of(int fd) noexcept {
  struct stat status {};
  if (::fstat(fd, &status) != 0) return device_kind::seen;
  if (S_ISREG(status.st_mode)) return device_kind::file;
  if (S_ISCHR(status.st_mode)) return is_terminal(fd) ? device_kind::seen : device_kind::file;
  if (S_ISFIFO(status.st_mode)) {
    // A pipe in packet mode makes each write a message of its own.
    const int flags = ::fcntl(fd, F_GETFL);
    return flags != -1 && (flags & O_DIRECT) == 0 ? device_kind::channel : device_kind::seen;
  }
  if (S_ISSOCK(status.st_mode)) {
    int type = 0;
    socklen_t length = sizeof type;
    const bool stream =
        ::getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &length) == 0 && type == SOCK_STREAM;
    return stream ? device_kind::channel : device_kind::seen;
  }
  return device_kind::seen;
}

fd_output_stream::fd_output_stream(int fd, device_write call) noexcept
    : fd_output_stream(fd, device_kind::seen, {}, {}, call) {}

fd_output_stream::fd_output_stream(int fd, std::span<char> bytes, std::span<held_call> calls,
                                   device_write call) noexcept
    : fd_output_stream(fd, kind_of(fd), bytes, calls, call) {}

fd_output_stream::fd_output_stream(int fd, device_kind kind, std::span<char> bytes,
                                   std::span<held_call> calls, device_write call) noexcept
    : output_stream(kind == device_kind::seen ? std::span<char>() : bytes,
                    kind == device_kind::seen ? std::span<held_call>() : calls),
      fd_(fd),
      kind_(kind),
      call_(call) {}

bool fd_output_stream::note_signal(int signal) noexcept {
  if (in_device_call()) {
    int none = 0;
    noted_.compare_exchange_strong(none, signal);
    return true;
  }
  // Between the write's return and the raise of the signal noted during
  // it: that one came first, and ends the process.
  const int first = noted_signal();
  if (first != 0 && first != signal) return true;
  // The handler acts now, and its own writes raise nothing.
  noted_.store(0, std::memory_order_release);
  return false;
}

bool fd_output_stream::wait_for_room(bool at_once) const noexcept {
  for (;;) {
    pollfd ready{fd_, POLLOUT, 0};
    const int got = ::poll(&ready, 1, at_once ? 0 : -1);
    if (got > 0) return true;  // room, or an error that the write will meet
    if (got == 0) return false;
    if (errno != EINTR) return true;
  }
}

std::size_t fd_output_stream::room_at_once() noexcept {
  if (kind_ == device_kind::file) return unbounded;
  // POLLOUT on a pipe means a free page of its buffer, so room for PIPE_BUF
  // bytes; on a stream socket, that most of its send buffer is free.
  return wait_for_room(true) ? PIPE_BUF : 0;
}

std::size_t fd_output_stream::largest_piece() const noexcept {
  return kind_ == device_kind::file ? unbounded : PIPE_BUF;
}

delivery fd_output_stream::deliver(const char* data, std::size_t size, std::size_t& taken,
                                   bool at_once) noexcept {
  for (std::size_t done = 0; done < size;) {
    // Past a handler's put-out, a write goes only where the device has room
    // now.
    if (at_once && kind_ != device_kind::file && !wait_for_room(true)) return delivery::not_now;
    in_call_.store(1, std::memory_order_release);
    const ssize_t written = call_(fd_, data + done, size - done);
    const int error = errno;
    if (written > 0) {
      done += static_cast<std::size_t>(written);
      taken += static_cast<std::size_t>(written);
    }
    // Counted before it says so: a handler that finds no write under way
    // finds what the last one took.
    in_call_.store(0, std::memory_order_release);
    // A signal that came during the call: its handler runs now, with the
    // count taken, and ends the process.
    if (const int signal = noted_signal()) std::raise(signal);
    if (written > 0) continue;
    if (written < 0 && error == EINTR) continue;
    if (written < 0 && (error == EAGAIN || error == EWOULDBLOCK)) {
      if (!wait_for_room(at_once)) return delivery::not_now;
      continue;
    }
    // A call that takes nothing would take nothing again: that is a refusal
    // too, not a reason to spin.
    return delivery::refused;
  }
  return delivery::all;
}

}  // namespace console
