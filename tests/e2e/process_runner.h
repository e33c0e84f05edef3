// Runs the real morvante program as a child process for the end-to-end
// tests. Its standard input comes from a pipe, a regular file, a directory or
// nothing at all; its standard output is captured through a pipe, sent to a
// given path or closed; its standard error is captured, or shares standard
// output's file. Both captures are drained concurrently with poll, so a full
// pipe never blocks the child. A `child_setup` hands down what a parent may:
// a signal mask and a file-size limit.
//
// Every wait has one deadline per child (hard_timeout from its start): past
// it the child is killed and the outcome says so, and a child still running
// when the test lets go of it is killed and reaped, so no test can hang.
//
// The terminal tests share the low-level pieces (the deadline, lifting
// descriptors above 2, the child's signal reset, reaping with a deadline).
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace morvante_e2e {

/// The path of the program under test, from the build.
inline constexpr const char* program_path = MORVANTE_BINARY;

/// The longest any one child may live; the program answers in milliseconds.
inline constexpr std::chrono::seconds hard_timeout{10};

using steady = std::chrono::steady_clock;

enum class input_mode { pipe, regular_file, directory, closed };
enum class output_mode { pipe, path, closed };

inline void PrintTo(input_mode mode, std::ostream* os) {
  constexpr const char* names[] = {"pipe", "regular file", "directory", "closed"};
  *os << "standard input from " << names[static_cast<int>(mode)];
}

/// How the child is started besides its files: the arguments after the
/// program's path, and what a parent may hand it down: a signal mask, a
/// file-size limit, and standard error on standard output's file (as `2>&1`
/// gives it). The default is a fresh process's, with no arguments.
struct child_setup {
  std::vector<std::string> arguments;
  std::vector<int> blocked_signals;
  rlim_t file_size_limit = RLIM_INFINITY;  // bytes
  bool error_to_output = false;
};

/// What a finished child left: its two outputs and how it ended.
struct outcome {
  std::string out;
  std::string err;
  int status = 0;  // as waitpid gives it
  bool timed_out = false;

  bool exited() const { return !timed_out && WIFEXITED(status); }
  int exit_code() const { return exited() ? WEXITSTATUS(status) : -1; }
  bool signalled() const { return !timed_out && WIFSIGNALED(status); }
  int signal_number() const { return signalled() ? WTERMSIG(status) : 0; }
};

namespace detail {

[[noreturn]] inline void fail(const char* what) {
  throw std::runtime_error(std::string(what) + ": " + std::strerror(errno));
}

/// Moves `fd` above the standard descriptors, close-on-exec. A test process
/// started with a standard descriptor closed gets its pipes at 0..2, where
/// the child's dup2 onto them would be no move at all and keep close-on-exec.
inline int lift(int fd) {
  if (fd < 0) fail("descriptor");
  const int lifted = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
  const int saved = errno;
  ::close(fd);
  errno = saved;
  if (lifted < 0) fail("fcntl(F_DUPFD_CLOEXEC)");
  return lifted;
}

inline void close_fd(int& fd) noexcept {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

/// In the child, before exec: the program must meet the signal dispositions
/// of a fresh process, whatever the test runner ignored or blocked (a shell
/// starts background jobs with SIGINT ignored; the test process ignores
/// SIGPIPE). Async-signal-safe.
inline void reset_signals_in_child() noexcept {
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  for (int s : {SIGPIPE, SIGINT, SIGTERM, SIGQUIT, SIGHUP, SIGSEGV, SIGXFSZ}) {
    sigaction(s, &dfl, nullptr);
  }
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
}

/// In the child, after the signal reset: what `setup` hands down. Only
/// async-signal-safe calls; the vector is only read.
inline void apply_in_child(const child_setup& setup) noexcept {
  if (setup.error_to_output) ::dup2(STDOUT_FILENO, STDERR_FILENO);
  if (setup.file_size_limit != RLIM_INFINITY) {
    const rlimit limit{setup.file_size_limit, setup.file_size_limit};
    ::setrlimit(RLIMIT_FSIZE, &limit);
  }
  sigset_t blocked;
  sigemptyset(&blocked);
  for (int s : setup.blocked_signals) sigaddset(&blocked, s);
  sigprocmask(SIG_BLOCK, &blocked, nullptr);
}

/// `argv` is the program's path, its arguments and a null pointer.
[[noreturn]] inline void exec_program_in_child(char* const argv[]) noexcept {
  ::execv(program_path, argv);
  _exit(127);
}

[[noreturn]] inline void exec_program_in_child() noexcept {
  char* const argv[] = {const_cast<char*>(program_path), nullptr};
  exec_program_in_child(argv);
}

/// A write to a child that closed its input must fail with EPIPE, not kill
/// the test process.
inline void ignore_sigpipe() noexcept { ::signal(SIGPIPE, SIG_IGN); }

inline int remaining_ms(steady::time_point deadline) {
  const auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(deadline - steady::now()).count();
  return left <= 0 ? 0 : static_cast<int>(left);
}

/// Reaps `pid` by the deadline; past it the child is killed. True if it
/// ended by itself in time.
inline bool reap(pid_t pid, steady::time_point deadline, int& status) {
  for (;;) {
    const pid_t got = ::waitpid(pid, &status, WNOHANG);
    if (got == pid) return true;
    if (got < 0 && errno != EINTR) fail("waitpid");
    if (steady::now() >= deadline) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ::kill(pid, SIGKILL);
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return false;
}

/// A pseudo-terminal whose line mode `set_mode` adjusts; both descriptors
/// above the standard ones, close-on-exec.
struct terminal_pair {
  int master = -1;
  int slave = -1;
};

template <class Adjust>
terminal_pair open_terminal(Adjust set_mode) {
  int master = -1;
  int slave = -1;
  if (::openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) fail("openpty");
  terminal_pair pair;
  pair.master = lift(master);
  pair.slave = lift(slave);
  termios mode{};
  if (::tcgetattr(pair.slave, &mode) != 0) fail("tcgetattr");
  set_mode(mode);
  if (::tcsetattr(pair.slave, TCSANOW, &mode) != 0) fail("tcsetattr");
  return pair;
}

/// The state letter of /proc/<pid>/stat ('R', 'S', ...), or 0.
inline char process_state(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  const std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  const auto paren = text.rfind(')');
  if (paren == std::string::npos || paren + 2 >= text.size()) return 0;
  return text[paren + 2];
}

/// An unlinked temporary regular file holding `bytes`, positioned at its
/// start, close-on-exec.
inline int regular_file_holding(std::string_view bytes) {
  const char* dir = std::getenv("TMPDIR");
  std::string name =
      std::string(dir != nullptr && *dir != '\0' ? dir : "/tmp") + "/morvante-e2e-input-XXXXXX";
  const int fd = lift(::mkstemp(name.data()));
  ::unlink(name.c_str());
  for (std::size_t done = 0; done < bytes.size();) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) fail("write to the input file");
    done += static_cast<std::size_t>(n);
  }
  if (::lseek(fd, 0, SEEK_SET) != 0) fail("lseek");
  return fd;
}

}  // namespace detail

/// One run of the program, steered step by step: feed its input, wait for a
/// text on its output, let its output reader go away, send it a signal, and
/// finally collect everything it wrote and how it ended.
class child_process {
 public:
  /// Starts the program. With input_mode::pipe the input pipe stays open
  /// until close_input or finish; `input` is written to it as the child
  /// reads. With input_mode::regular_file `input` is the whole file.
  explicit child_process(input_mode in, std::string_view input = {},
                         output_mode out = output_mode::pipe, std::string output_path = {},
                         child_setup setup = {})
      : deadline_(steady::now() + hard_timeout) {
    detail::ignore_sigpipe();
    // Built before the fork: the child may not allocate.
    std::vector<char*> argv{const_cast<char*>(program_path)};
    for (std::string& argument : setup.arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    int child_in = -1;
    int child_out = -1;
    int child_err = -1;
    try {
      switch (in) {
        case input_mode::pipe: {
          int ends[2];
          if (::pipe(ends) != 0) detail::fail("pipe");
          child_in = detail::lift(ends[0]);
          in_ = detail::lift(ends[1]);
          ::fcntl(in_, F_SETFL, ::fcntl(in_, F_GETFL) | O_NONBLOCK);
          pending_.assign(input);
          break;
        }
        case input_mode::regular_file: child_in = detail::regular_file_holding(input); break;
        case input_mode::directory:
          child_in = detail::lift(::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
          break;
        case input_mode::closed: break;
      }
      switch (out) {
        case output_mode::pipe: {
          int ends[2];
          if (::pipe(ends) != 0) detail::fail("pipe");
          out_ = detail::lift(ends[0]);
          child_out = detail::lift(ends[1]);
          break;
        }
        case output_mode::path:
          child_out = detail::lift(::open(output_path.c_str(), O_WRONLY | O_CLOEXEC));
          break;
        case output_mode::closed: break;
      }
      int ends[2];
      if (::pipe(ends) != 0) detail::fail("pipe");
      err_ = detail::lift(ends[0]);
      child_err = detail::lift(ends[1]);

      pid_ = ::fork();
      if (pid_ < 0) detail::fail("fork");
      if (pid_ == 0) {
        // Only async-signal-safe calls from here to the exec.
        if (child_in >= 0) ::dup2(child_in, STDIN_FILENO);
        if (child_out >= 0) ::dup2(child_out, STDOUT_FILENO);
        ::dup2(child_err, STDERR_FILENO);
        if (in == input_mode::closed) ::close(STDIN_FILENO);
        if (out == output_mode::closed) ::close(STDOUT_FILENO);
        detail::reset_signals_in_child();
        detail::apply_in_child(setup);
        detail::exec_program_in_child(argv.data());
      }
    } catch (...) {
      detail::close_fd(child_in);
      detail::close_fd(child_out);
      detail::close_fd(child_err);
      release();
      throw;
    }
    detail::close_fd(child_in);
    detail::close_fd(child_out);
    detail::close_fd(child_err);
  }

  child_process(const child_process&) = delete;
  child_process& operator=(const child_process&) = delete;

  ~child_process() { release(); }

  pid_t pid() const { return pid_; }

  /// What the child has written to its standard output so far.
  const std::string& output() const { return result_.out; }

  /// Reads standard output until `text` has appeared in it; false if the
  /// output ended or the deadline passed first.
  bool read_output_until(std::string_view text) {
    return pump([&] { return result_.out.find(text) != std::string::npos; });
  }

  /// Writes `bytes` to the input pipe; false if the child stopped reading.
  bool write_input(std::string_view bytes) {
    if (in_ < 0) return false;
    pending_.append(bytes);
    return pump([&] { return pending_.empty(); }) && pending_.empty();
  }

  /// Ends the input, after what is still to be written.
  void close_input() {
    pump([&] { return pending_.empty(); });
    detail::close_fd(in_);
  }

  /// The reader of standard output goes away: later writes of the child fail.
  void close_output() { detail::close_fd(out_); }

  /// Waits until the child sleeps, which after a prompt means it waits in
  /// its read; a signal sent then finds it there, after the prompt's write
  /// and the bookkeeping that follows it.
  bool wait_until_blocked() {
    while (steady::now() < deadline_) {
      const char state = detail::process_state(pid_);
      if (state == 'S') return true;
      if (state == 0 || state == 'Z') return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  }

  void send(int signal_number) { ::kill(pid_, signal_number); }

  /// Writes the rest of the input and ends it, reads both outputs to their
  /// end and reaps the child; past the deadline the child is killed.
  outcome finish() {
    close_input();
    pump([] { return false; });
    result_.timed_out = !detail::reap(pid_, deadline_, result_.status);
    pid_ = -1;
    detail::close_fd(out_);
    detail::close_fd(err_);
    return std::move(result_);
  }

 private:
  /// Moves bytes between the test and the child until `done`, until nothing
  /// is left to move, or until the deadline. Returns `done()`.
  bool pump(const std::function<bool()>& done) {
    while (!done()) {
      pollfd fds[3];
      std::string* sinks[3] = {nullptr, nullptr, nullptr};
      nfds_t count = 0;
      if (out_ >= 0) {
        fds[count] = {out_, POLLIN, 0};
        sinks[count++] = &result_.out;
      }
      if (err_ >= 0) {
        fds[count] = {err_, POLLIN, 0};
        sinks[count++] = &result_.err;
      }
      if (in_ >= 0 && !pending_.empty()) fds[count++] = {in_, POLLOUT, 0};
      if (count == 0) return done();
      const int timeout = detail::remaining_ms(deadline_);
      if (timeout == 0) return done();
      const int ready = ::poll(fds, count, timeout);
      if (ready < 0 && errno == EINTR) continue;
      if (ready < 0) detail::fail("poll");
      for (nfds_t i = 0; i < count; ++i) {
        if (fds[i].revents == 0) continue;
        if (sinks[i] != nullptr) {
          char buffer[4096];
          const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
          if (n > 0) {
            sinks[i]->append(buffer, static_cast<std::size_t>(n));
          } else if (n == 0 || errno != EINTR) {
            detail::close_fd(fds[i].fd == out_ ? out_ : err_);
          }
        } else {
          const ssize_t n = ::write(in_, pending_.data(), pending_.size());
          if (n > 0) {
            pending_.erase(0, static_cast<std::size_t>(n));
          } else if (n < 0 && errno != EINTR && errno != EAGAIN) {
            pending_.clear();  // the child's input end is gone
            detail::close_fd(in_);
          }
        }
      }
    }
    return true;
  }

  void release() noexcept {
    detail::close_fd(in_);
    detail::close_fd(out_);
    detail::close_fd(err_);
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      int status = 0;
      while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
      }
      pid_ = -1;
    }
  }

  steady::time_point deadline_;
  pid_t pid_ = -1;
  int in_ = -1;
  int out_ = -1;
  int err_ = -1;
  std::string pending_;
  outcome result_;
};

/// Runs the program on `input` to its end.
inline outcome run(std::string_view input, input_mode in = input_mode::pipe,
                   output_mode out = output_mode::pipe, std::string output_path = {}) {
  child_process child(in, input, out, std::move(output_path));
  return child.finish();
}

/// The same with `arguments` after the program's path.
inline outcome run_with_arguments(std::vector<std::string> arguments, std::string_view input,
                                  input_mode in = input_mode::pipe,
                                  output_mode out = output_mode::pipe,
                                  std::string output_path = {}) {
  child_setup setup;
  setup.arguments = std::move(arguments);
  child_process child(in, input, out, std::move(output_path), std::move(setup));
  return child.finish();
}

}  // namespace morvante_e2e
