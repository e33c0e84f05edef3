#include "console/output/fd_output_stream.h"

#include <fcntl.h>
#include <limits.h>
#include <linux/major.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>

#include <cerrno>

namespace console {

namespace {

/// A terminal by its device numbers (a console, a serial line, a
/// pseudo-terminal), or by the terminal ioctl where a driver of another
/// number answers it: the numbers tell even where the ioctl is refused.
bool is_terminal(int fd, dev_t device) noexcept {
  const unsigned int number = major(device);
  if (number == PTY_SLAVE_MAJOR || number == TTY_MAJOR || number == TTYAUX_MAJOR ||
      (number >= UNIX98_PTY_SLAVE_MAJOR &&
       number < UNIX98_PTY_SLAVE_MAJOR + UNIX98_PTY_MAJOR_COUNT)) {
    return true;
  }
  termios mode{};
  return ::tcgetattr(fd, &mode) == 0;
}

bool in_packet_mode(int fd) noexcept {
  const int flags = ::fcntl(fd, F_GETFL);
  return flags == -1 || (flags & O_DIRECT) != 0;
}

}  // namespace

ssize_t fd_output_stream::system_write(int fd, const void* data, std::size_t size,
                                       int flags) noexcept {
  return flags == 0 ? ::write(fd, data, size) : ::send(fd, data, size, flags);
}

fd_output_stream::device_seen fd_output_stream::look_at(int fd) noexcept {
  struct stat status {};
  if (::fstat(fd, &status) != 0) return {device_kind::device, false};
  if (S_ISREG(status.st_mode)) return {device_kind::never_waits, true};
  if (S_ISCHR(status.st_mode)) {
    if (status.st_rdev == makedev(1, 3)) return {device_kind::never_waits, true};  // /dev/null
    return {is_terminal(fd, status.st_rdev) ? device_kind::terminal : device_kind::device, false};
  }
  if (S_ISFIFO(status.st_mode)) return {device_kind::pipe, !in_packet_mode(fd)};
  if (S_ISSOCK(status.st_mode)) {
    int type = 0;
    socklen_t length = sizeof type;
    const bool stream =
        ::getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &length) == 0 && type == SOCK_STREAM;
    return {device_kind::socket, stream};
  }
  return {device_kind::device, false};
}

fd_output_stream::fd_output_stream(int fd, signal_gate* gate, device_write call) noexcept
    : fd_output_stream(fd, {look_at(fd).kind, false}, {}, {}, gate, call) {}

fd_output_stream::fd_output_stream(int fd, std::span<char> bytes, std::span<call_record> calls,
                                   signal_gate* gate, device_write call) noexcept
    : fd_output_stream(fd, look_at(fd), bytes, calls, gate, call) {}

fd_output_stream::fd_output_stream(int fd, device_seen seen, std::span<char> bytes,
                                   std::span<call_record> calls, signal_gate* gate,
                                   device_write call) noexcept
    : output_stream(seen.holds ? bytes : std::span<char>(),
                    seen.holds ? calls : std::span<call_record>(), gate),
      fd_(fd),
      kind_(seen.kind),
      call_(call) {}

bool fd_output_stream::ready_now() const noexcept {
  pollfd ready{fd_, POLLOUT, 0};
  int got;
  while ((got = ::poll(&ready, 1, 0)) < 0 && errno == EINTR) {
  }
  // An error or a hang-up is for the write to meet.
  return got != 0;
}

std::size_t fd_output_stream::room_at_once() noexcept {
  if (kind_ == device_kind::never_waits || kind_ == device_kind::device) return unbounded;
  // What POLLOUT promises on each: held_output.md, "What the kernel does".
  return ready_now() ? PIPE_BUF : 0;
}

std::size_t fd_output_stream::largest_piece() const noexcept {
  return kind_ == device_kind::pipe || kind_ == device_kind::socket ? PIPE_BUF : unbounded;
}

bool fd_output_stream::one_call_a_write() noexcept {
  return kind_ == device_kind::pipe && in_packet_mode(fd_);
}

ssize_t fd_output_stream::write_once(const char* data, std::size_t size, bool at_once) noexcept {
  signal_gate* const gate = output_stream::gate();
  const bool socket = kind_ == device_kind::socket;
  // A pipe takes a write of at most PIPE_BUF bytes whole, once it has room.
  if (kind_ == device_kind::pipe && size > PIPE_BUF) size = PIPE_BUF;
  if (at_once || gate == nullptr || kind_ == device_kind::never_waits) {
    return call_(fd_, data, size, at_once && socket ? MSG_DONTWAIT : 0);
  }
  if ((kind_ == device_kind::pipe || socket) && gate->wait(fd_, POLLOUT)) {
    return call_(fd_, data, size, socket ? MSG_DONTWAIT : 0);
  }
  // A device that promises nothing of how long a write waits, or one whose
  // wait was refused: the write itself waits, with the signals let in.
  return gate->let_in_around([&] { return call_(fd_, data, size, 0); });
}

void fd_output_stream::wait_for_room() noexcept {
  if (signal_gate* const gate = output_stream::gate()) {
    static_cast<void>(gate->wait(fd_, POLLOUT));
    return;
  }
  pollfd ready{fd_, POLLOUT, 0};
  static_cast<void>(::poll(&ready, 1, -1));
}

delivery fd_output_stream::deliver(const char* data, std::size_t size, std::size_t& out,
                                   bool at_once) noexcept {
  for (std::size_t done = 0; done < size;) {
    // At once, and so past a fault's put-out, a write goes only where the
    // device has room now.
    at_once = at_once || past_put_out();
    if (at_once && room_at_once() == 0) return delivery::not_now;
    in_call_.store(1, std::memory_order_release);
    const ssize_t written = write_once(data + done, size - done, at_once);
    const int error = errno;
    if (written > 0) {
      done += static_cast<std::size_t>(written);
      out += static_cast<std::size_t>(written);
    }
    // Counted before it says so: the fault handler, finding no write under
    // way, finds what the last one took.
    in_call_.store(0, std::memory_order_release);
    if (signal_gate* const gate = output_stream::gate()) gate->act_on_noted_fault();
    if (written > 0) continue;
    if (written < 0 && error == EINTR) continue;
    if (written < 0 && (error == EAGAIN || error == EWOULDBLOCK)) {
      // A descriptor left non-blocking, or a socket written without
      // waiting: wait for room, as a blocking one would.
      if (at_once) return delivery::not_now;
      wait_for_room();
      continue;
    }
    // A call that takes nothing would take nothing again: that is a refusal
    // too, not a reason to spin.
    refusal_error_ = written < 0 ? error : 0;
    return delivery::refused;
  }
  return delivery::all;
}

}  // namespace console
