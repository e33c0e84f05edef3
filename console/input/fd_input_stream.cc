#include "console/input/fd_input_stream.h"

#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace console {

namespace {

bool names_regular_file(int fd) noexcept {
  struct stat status {};
  return ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
}

}  // namespace

fd_input_stream::fd_input_stream(int fd, signal_gate* gate, device_read call) noexcept
    : fd_(fd), gate_(gate), call_(call), regular_(names_regular_file(fd)) {
  hand_out_from(0);
}

ssize_t fd_input_stream::read_once() noexcept {
  const auto read = [this] { return call_(fd_, buffer_.data(), buffer_.size()); };
  if (gate_ == nullptr) return read();
  if (!regular_ && !gate_->wait(fd_, POLLIN)) return gate_->let_in_around(read);
  // A read of a regular file never waits: an ending signal that came while
  // the program worked is let in here. After a wait, one that came as the
  // input did: the wait let it in only if the input came no sooner, and the
  // kernel delivers a signal that dumps core only as the wait returns. A
  // fault noted first decides.
  gate_->act_on_noted_fault();
  gate_->let_pending_in();
  return read();
}

int fd_input_stream::refill() noexcept {
  if (ended_) return end_of_input;
  if (before_read_.call != nullptr) {
    if (const auto refused = before_read_.call(before_read_.context)) {
      refuse_before_read(*refused);
      filled_ = 0;
      return read_failure;
    }
  }
  ssize_t got;
  for (;;) {
    got = read_once();
    const int error = errno;
    if (gate_ != nullptr) gate_->act_on_noted_fault();
    if (got >= 0) break;
    if (error == EINTR) continue;
    if (error != EAGAIN && error != EWOULDBLOCK) {
      read_error_ = error;
      filled_ = 0;
      return read_failure;
    }
    // A descriptor left non-blocking: wait for input, as a blocking one
    // would.
    if (gate_ != nullptr) {
      static_cast<void>(gate_->wait(fd_, POLLIN));
    } else {
      pollfd ready{fd_, POLLIN, 0};
      static_cast<void>(::poll(&ready, 1, -1));
    }
  }
  filled_ = static_cast<std::size_t>(got);
  if (got == 0) {
    ended_ = true;
    return end_of_input;
  }
  return 0;
}

void fd_input_stream::hand_out_from(std::size_t at) noexcept {
  const unsigned char* first = buffer_.data() + at;
  const unsigned char* last = buffer_.data() + filled_;
  const void* carriage_return = std::memchr(first, '\r', static_cast<std::size_t>(last - first));
  hand_out(first,
           carriage_return != nullptr ? static_cast<const unsigned char*>(carriage_return) : last);
}

int fd_input_stream::underflow() noexcept {
  if (handed_next() == pushed_end()) {
    hand_out(resume_next_, resume_last_);
    return read();
  }
  if (deferred_failure_ != nothing) {
    const int failure = deferred_failure_;
    deferred_failure_ = nothing;
    return failure;
  }
  // Everything handed out is read: the next byte is a carriage return, or
  // the buffer is used up.
  std::size_t at = static_cast<std::size_t>(handed_next() - buffer_.data());
  if (at == filled_) {
    const int got = refill();
    hand_out_from(0);
    if (got != 0) return got;
    at = 0;
    if (buffer_[0] != '\r') return read();
  }
  // A carriage return, decided by the byte after it.
  if (at + 1 == filled_) {
    const int got = refill();
    hand_out_from(0);
    // A refused step before the read fails it straight away, before the
    // carriage return, so that nothing more is read after the output was
    // refused, as if it had been refused as it was written. The device's own
    // failure comes after the carriage return, which was read already.
    if (got == read_failure) {
      if (refused_before_read()) return got;
      deferred_failure_ = got;
    }
    if (got != 0 || buffer_[0] != '\n') return '\r';
    hand_out_from(1);
    return '\n';
  }
  if (buffer_[at + 1] == '\n') {
    hand_out_from(at + 2);
    return '\n';
  }
  hand_out_from(at + 1);
  return '\r';
}

bool fd_input_stream::put_back(int c) noexcept {
  if (handed_next() == &pushed_) return false;  // one is waiting to be read
  if (handed_next() != pushed_end()) {
    resume_next_ = handed_next();
    resume_last_ = handed_last();
  }
  pushed_ = static_cast<unsigned char>(c);
  hand_out(&pushed_, pushed_end());
  return true;
}

}  // namespace console
