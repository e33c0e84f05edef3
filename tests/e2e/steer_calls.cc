// A library that the end-to-end tests preload into the program to steer its
// system calls. It sends the program a signal of its own at a chosen call,
// just before the call is made, so that a test can stop the program at
// exactly that point; and it refuses the waits, as a seccomp filter or a
// kernel without them would, and the terminal ioctl, as a filter that
// allows no ioctl would. MORVANTE_TEST_REFUSE names the calls refused:
// "ppoll", "poll" (a poll that waits), with ENOMEM; "tcgetattr", with
// ENOTTY; several, with blanks between them. MORVANTE_TEST_RAISE says what to
// send and when, as "SIGNAL HOW WHEN":
// SIGNAL a number; HOW "kill" (SI_USER), "tkill" (SI_TKILL) or "queue"
// (SI_QUEUE); WHEN "write FD N", before the N-th write(2) or send(2) to
// descriptor FD, or "sigpending-after N TEXT", before the N-th sigpending(2)
// after a write to standard output that holds TEXT (TEXT to the end of the
// variable). Once sent, it sends nothing more.
#include <dlfcn.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace {

struct plan {
  int signal = 0;
  int how = 0;  // 0 kill, 1 tkill, 2 queue
  bool on_write = false;
  int fd = -1;
  long nth = 0;
  const char* after_text = nullptr;
};

plan read_plan() {
  plan p;
  const char* text = std::getenv("MORVANTE_TEST_RAISE");
  if (text == nullptr) return p;
  char* rest = nullptr;
  p.signal = static_cast<int>(std::strtol(text, &rest, 10));
  while (*rest == ' ') ++rest;
  const std::string_view words(rest);
  if (words.starts_with("tkill")) p.how = 1;
  if (words.starts_with("queue")) p.how = 2;
  rest = std::strchr(rest, ' ');
  if (rest == nullptr) return {};
  ++rest;
  if (std::strncmp(rest, "write ", 6) == 0) {
    p.on_write = true;
    p.fd = static_cast<int>(std::strtol(rest + 6, &rest, 10));
    p.nth = std::strtol(rest, nullptr, 10);
  } else if (std::strncmp(rest, "sigpending-after ", 17) == 0) {
    p.nth = std::strtol(rest + 17, &rest, 10);
    p.after_text = rest + 1;
  } else {
    return {};
  }
  return p;
}

plan the_plan = read_plan();

bool refused(const char* wait) {
  const char* names = std::getenv("MORVANTE_TEST_REFUSE");
  if (names == nullptr) return false;
  const std::string_view list(names);
  for (std::size_t at = 0; at <= list.size();) {
    const std::size_t end = std::min(list.find(' ', at), list.size());
    if (list.substr(at, end - at) == wait) return true;
    at = end + 1;
  }
  return false;
}
long calls_seen = 0;
bool text_seen = false;
bool sent = false;

void send_now() {
  sent = true;
  switch (the_plan.how) {
    case 1: ::syscall(SYS_tgkill, ::getpid(), ::gettid(), the_plan.signal); break;
    case 2: ::sigqueue(::getpid(), the_plan.signal, sigval{0}); break;
    default: ::kill(::getpid(), the_plan.signal);
  }
}

void before_write(int fd, const void* data, std::size_t size) {
  if (sent || the_plan.signal == 0) return;
  if (the_plan.on_write && fd == the_plan.fd && ++calls_seen == the_plan.nth) send_now();
  if (the_plan.after_text != nullptr && fd == STDOUT_FILENO &&
      std::string_view(static_cast<const char*>(data), size).find(the_plan.after_text) !=
          std::string_view::npos) {
    text_seen = true;
  }
}

template <class Function>
Function next(const char* name) {
  return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" {

ssize_t write(int fd, const void* data, std::size_t size) {
  static const auto real = next<ssize_t (*)(int, const void*, std::size_t)>("write");
  before_write(fd, data, size);
  return real(fd, data, size);
}

ssize_t send(int fd, const void* data, std::size_t size, int flags) {
  static const auto real = next<ssize_t (*)(int, const void*, std::size_t, int)>("send");
  before_write(fd, data, size);
  return real(fd, data, size, flags);
}

int ppoll(pollfd* fds, nfds_t count, const timespec* timeout, const sigset_t* mask) {
  static const auto real =
      next<int (*)(pollfd*, nfds_t, const timespec*, const sigset_t*)>("ppoll");
  if (refused("ppoll")) {
    errno = ENOMEM;
    return -1;
  }
  return real(fds, count, timeout, mask);
}

int poll(pollfd* fds, nfds_t count, int timeout) {
  static const auto real = next<int (*)(pollfd*, nfds_t, int)>("poll");
  // A look that does not wait is left alone: only the waits are refused.
  if (timeout != 0 && refused("poll")) {
    errno = ENOMEM;
    return -1;
  }
  return real(fds, count, timeout);
}

int tcgetattr(int fd, termios* mode) {
  static const auto real = next<int (*)(int, termios*)>("tcgetattr");
  if (refused("tcgetattr")) {
    errno = ENOTTY;
    return -1;
  }
  return real(fd, mode);
}

int sigpending(sigset_t* set) {
  static const auto real = next<int (*)(sigset_t*)>("sigpending");
  if (!sent && text_seen && ++calls_seen == the_plan.nth) send_now();
  return real(set);
}

}  // extern "C"
