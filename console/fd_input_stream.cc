/*
 * Reads a descriptor through a buffer and turns a carriage return and line feed into one line
 * feed; a pushed-back character goes out first, then a held byte, then the buffer.
 */
#include "console/fd_input_stream.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace console {

namespace {

bool names_regular_file(int fd) noexcept {
  struct stat status {};
  return ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
}

}  // namespace

fd_input_stream::fd_input_stream(int fd) noexcept : fd_(fd), regular_(names_regular_file(fd)) {}

int fd_input_stream::next_byte() noexcept {
  if (held_ != nothing) {
    const int c = held_;
    held_ = nothing;
    return c;
  }
  if (next_ == filled_) {
    if (ended_) return end_of_input;
    ssize_t got;
    do {
      got = ::read(fd_, buffer_.data(), buffer_.size());
    } while (got < 0 && errno == EINTR);
    // The buffer still counts as used up, so the next call tries the device again.
    if (got < 0) return read_failure;
    if (got == 0) {
      ended_ = true;
      return end_of_input;
    }
    next_ = 0;
    filled_ = static_cast<std::size_t>(got);
  }
  return buffer_[next_++];
}

int fd_input_stream::read() noexcept {
  if (pushed_ != nothing) {
    const int c = pushed_;
    pushed_ = nothing;
    return c;
  }
  const int c = next_byte();
  if (c != '\r') return c;
  const int after = next_byte();
  if (after == '\n') return '\n';
  // This may also be an end or failure code, delivered after the carriage return; in "\r\r\n" the
  // second return, once held, still pairs with the line feed.
  held_ = after;
  return c;
}

bool fd_input_stream::push_back(int c) noexcept {
  if (pushed_ != nothing) return false;
  pushed_ = c;
  return true;
}

}  // namespace console
