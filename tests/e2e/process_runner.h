// Runs the real morvante program as a child process for the end-to-end
// tests. Its standard input comes from a pipe, a regular file, a directory or
// nothing at all; its standard output goes to a pipe (also one in packet
// mode), a socket (stream, datagram or SOCK_SEQPACKET), a pseudo-terminal, a
// given path, or is closed; its standard error is captured, or shares
// standard output's file. The captures are drained concurrently with poll, so
// a full pipe never blocks the child unless a test holds its reading back. A
// `child_setup` hands down what a parent may: a signal mask, ignored signals,
// resource limits, descriptors left non-blocking, and a launcher (a tracer)
// that runs the program.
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
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <optional>
#include <ostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

namespace morvante_e2e {

/// The path of the program under test, from the build.
inline constexpr const char* program_path = MORVANTE_BINARY;

/// The longest any one child may live; the program answers in milliseconds.
inline constexpr std::chrono::seconds hard_timeout{10};

using steady = std::chrono::steady_clock;

/// Where standard input comes from. From a packet pipe each read(2) takes
/// at most one of the test's writes.
enum class input_mode { pipe, packet_pipe, regular_file, directory, closed };

/// Where standard output goes. The packet pipe and the two message sockets
/// keep the boundaries of the program's write calls: each is one message.
enum class output_mode {
  pipe,
  packet_pipe,
  stream_socket,
  seqpacket_socket,
  datagram_socket,
  terminal,
  path,
  closed,
};

inline void PrintTo(input_mode mode, std::ostream* os) {
  constexpr const char* names[] = {"pipe", "packet pipe", "regular file", "directory", "closed"};
  *os << "standard input from " << names[static_cast<int>(mode)];
}

inline const char* name_of(output_mode mode) {
  constexpr const char* names[] = {
      "pipe",     "packet_pipe", "stream_socket", "seqpacket_socket", "datagram_socket",
      "terminal", "path",        "closed"};
  return names[static_cast<int>(mode)];
}

inline void PrintTo(output_mode mode, std::ostream* os) {
  *os << "standard output to " << name_of(mode);
}

/// How the child is started besides its files: the arguments after the
/// program's path, and what a parent may hand it down: a signal mask,
/// signals set to be ignored, a file-size, an address-space, a data and a
/// CPU-time limit, standard error on standard output's file (as `2>&1` gives
/// it), standard input or output left non-blocking, a launcher that runs the
/// program. The default is a fresh process's, with no arguments.
struct child_setup {
  std::vector<std::string> arguments;
  std::vector<int> blocked_signals;
  std::vector<int> ignored_signals;
  rlim_t file_size_limit = RLIM_INFINITY;  // bytes
  // RLIMIT_AS and RLIMIT_DATA, in bytes.
  rlim_t address_space_limit = RLIM_INFINITY;
  rlim_t data_limit = RLIM_INFINITY;
  // RLIMIT_CPU in seconds, and the CPU time the child spends before the
  // exec, which the program's clock goes on from: so a test meets a limit of
  // a whole second after a few milliseconds of the program's own work.
  rlim_t cpu_soft_limit = RLIM_INFINITY;
  rlim_t cpu_hard_limit = RLIM_INFINITY;
  std::chrono::milliseconds cpu_spent_before_exec{0};
  bool error_to_output = false;
  bool nonblocking_input = false;
  bool nonblocking_output = false;
  // The capacity of a standard output pipe, when not the system's default.
  int output_pipe_size = 0;
  // A program that runs morvante (a tracer) and its arguments; the program's
  // path and arguments follow them. The first word is a path.
  std::vector<std::string> launcher;
};

/// What a finished child left: its two outputs and how it ended.
struct outcome {
  std::string out;
  // Each read of standard output as it came; on a packet pipe or a message
  // socket, one write call of the program each.
  std::vector<std::string> messages;
  std::string err;
  int status = 0;  // as waitpid gives it
  bool timed_out = false;

  bool exited() const { return !timed_out && WIFEXITED(status); }
  int exit_code() const { return exited() ? WEXITSTATUS(status) : -1; }
  bool signalled() const { return !timed_out && WIFSIGNALED(status); }
  int signal_number() const { return signalled() ? WTERMSIG(status) : 0; }
};

/// How `child_process::finish_paced` moves the bytes: the input in pieces,
/// the output read in pieces, a pause after every step. With `output_held`
/// the output is not read at first, until the child waits (for a device
/// that has filled, say) or has ended, for at most that long.
struct pacing {
  std::size_t input_piece = std::numeric_limits<std::size_t>::max();
  std::size_t output_piece = 64 * 1024;
  std::chrono::milliseconds output_held{0};
  std::chrono::microseconds pause{0};
};

/// The name of a signal as the tests print it, "SIGTERM", "SIGRTMIN_3".
inline std::string signal_name(int signal_number) {
  switch (signal_number) {
    case SIGHUP: return "SIGHUP";
    case SIGINT: return "SIGINT";
    case SIGQUIT: return "SIGQUIT";
    case SIGTRAP: return "SIGTRAP";
    case SIGABRT: return "SIGABRT";
    case SIGTERM: return "SIGTERM";
    case SIGALRM: return "SIGALRM";
    case SIGUSR1: return "SIGUSR1";
    case SIGUSR2: return "SIGUSR2";
#ifdef SIGSTKFLT
    case SIGSTKFLT: return "SIGSTKFLT";
#endif
    case SIGXCPU: return "SIGXCPU";
    case SIGPROF: return "SIGPROF";
    case SIGVTALRM: return "SIGVTALRM";
    case SIGPOLL: return "SIGPOLL";
    case SIGPWR: return "SIGPWR";
    case SIGSYS: return "SIGSYS";
    case SIGSEGV: return "SIGSEGV";
    case SIGBUS: return "SIGBUS";
    case SIGFPE: return "SIGFPE";
    case SIGILL: return "SIGILL";
    case SIGKILL: return "SIGKILL";
    default:
      if (signal_number >= SIGRTMIN && signal_number <= SIGRTMAX) {
        return "SIGRTMIN_" + std::to_string(signal_number - SIGRTMIN);
      }
      return "signal_" + std::to_string(signal_number);
  }
}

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

/// The signals that end a process by default, but the four faults and
/// SIGPIPE and SIGXFSZ, with the real-time ones the C library leaves to
/// programs: each ends the program by that signal, after its output.
inline std::vector<int> ending_signals() {
  std::vector<int> signals = {SIGHUP,    SIGINT,  SIGQUIT, SIGTRAP, SIGABRT,
                              SIGUSR1,   SIGUSR2, SIGALRM, SIGTERM, SIGXCPU,
                              SIGVTALRM, SIGPROF, SIGPOLL, SIGPWR,  SIGSYS};
#ifdef SIGSTKFLT
  signals.push_back(SIGSTKFLT);
#endif
  for (int s = SIGRTMIN; s <= SIGRTMAX; ++s) signals.push_back(s);
  return signals;
}

/// In the child, before exec: the program must meet the signal dispositions
/// of a fresh process, whatever the test runner ignored or blocked (a shell
/// starts background jobs with SIGINT ignored; the test process ignores
/// SIGPIPE): every signal at its default, none blocked. A signal that dumps
/// core leaves no core file behind. Async-signal-safe.
inline void reset_signals_in_child() noexcept {
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  // Those that cannot be caught, or that the C library keeps, refuse.
  for (int s = 1; s < NSIG; ++s) sigaction(s, &dfl, nullptr);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  const rlimit no_core{0, 0};
  ::setrlimit(RLIMIT_CORE, &no_core);
}

inline void set_nonblocking(int fd) noexcept {
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
}

/// The CPU time this process has spent.
inline std::chrono::nanoseconds cpu_time() noexcept {
  timespec now{};
  ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

/// In the child, after the signal reset: what `setup` hands down. Only
/// async-signal-safe calls; the vectors are only read.
inline void apply_in_child(const child_setup& setup) noexcept {
  if (setup.error_to_output) ::dup2(STDOUT_FILENO, STDERR_FILENO);
  if (setup.nonblocking_input) set_nonblocking(STDIN_FILENO);
  if (setup.nonblocking_output) set_nonblocking(STDOUT_FILENO);
  if (setup.file_size_limit != RLIM_INFINITY) {
    const rlimit limit{setup.file_size_limit, setup.file_size_limit};
    ::setrlimit(RLIMIT_FSIZE, &limit);
  }
  for (const auto& [resource, limit] : {std::pair{RLIMIT_AS, setup.address_space_limit},
                                        std::pair{RLIMIT_DATA, setup.data_limit}}) {
    if (limit == RLIM_INFINITY) continue;
    const rlimit both{limit, limit};
    ::setrlimit(resource, &both);
  }
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  for (int s : setup.ignored_signals) sigaction(s, &ignore, nullptr);
  while (cpu_time() < setup.cpu_spent_before_exec) {
  }
  if (setup.cpu_soft_limit != RLIM_INFINITY) {
    const rlimit limit{setup.cpu_soft_limit, setup.cpu_hard_limit};
    ::setrlimit(RLIMIT_CPU, &limit);
  }
  sigset_t blocked;
  sigemptyset(&blocked);
  for (int s : setup.blocked_signals) sigaddset(&blocked, s);
  sigprocmask(SIG_BLOCK, &blocked, nullptr);
}

/// In the child, before exec: the program starts without LD_PRELOAD. A
/// library preloaded into it, as faketime's is into every process of a
/// build run under faketime, may open a file before the program starts and
/// so take a descriptor that a test left closed. Async-signal-safe: the
/// child's own copy of the environment's list is closed up, nothing is
/// allocated.
inline void drop_preloads_in_child() noexcept {
  char** kept = environ;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    if (!std::string_view(*entry).starts_with("LD_PRELOAD=")) *kept++ = *entry;
  }
  *kept = nullptr;
}

/// `argv` is the program's path (or a launcher's), its arguments and a null
/// pointer.
[[noreturn]] inline void exec_program_in_child(char* const argv[]) noexcept {
  drop_preloads_in_child();
  ::execv(argv[0], argv);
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

/// Waits for `pid` to end until `until`; true if it ended, with its status.
inline bool wait_for_end(pid_t pid, steady::time_point until, int& status) {
  for (;;) {
    const pid_t got = ::waitpid(pid, &status, WNOHANG);
    if (got == pid) return true;
    if (got < 0 && errno != EINTR) fail("waitpid");
    if (steady::now() >= until) return false;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
}

/// Reaps `pid` by the deadline; past it the child is killed. True if it
/// ended by itself in time.
inline bool reap(pid_t pid, steady::time_point deadline, int& status) {
  if (wait_for_end(pid, deadline, status)) return true;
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

inline std::string proc_file(pid_t pid, const char* name) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/" + name);
  return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

/// The state letter of /proc/<pid>/stat ('R', 'S', ...), or 0.
inline char process_state(pid_t pid) {
  const std::string text = proc_file(pid, "stat");
  const auto paren = text.rfind(')');
  if (paren == std::string::npos || paren + 2 >= text.size()) return 0;
  return text[paren + 2];
}

/// Whether process `pid` is in a write(2) to its standard output: sleeping
/// in it, or stopped as it returns.
inline bool in_output_write(pid_t pid) {
  std::istringstream syscall(proc_file(pid, "syscall"));
  long number = -1;
  std::string fd;
  syscall >> number >> fd;
  return number == SYS_write && fd == "0x1";
}

/// Whether process `pid` sleeps in a write(2) to its standard output.
inline bool blocked_in_output_write(pid_t pid) {
  return in_output_write(pid) && process_state(pid) == 'S';
}

/// Whether process `pid` sleeps waiting on its standard output: in a
/// write(2) to it, or in the poll(2) by which a held pipe waits for room
/// before each write, so that no write of its own ever waits. With standard
/// input a regular file, a poll can only be for standard output.
inline bool waiting_on_output(pid_t pid) {
  std::istringstream syscall(proc_file(pid, "syscall"));
  long number = -1;
  syscall >> number;
  const bool polls = number == SYS_poll || number == SYS_ppoll;
  return (polls || in_output_write(pid)) && process_state(pid) == 'S';
}

/// How many write(2) calls (and the like) process `pid` has made, to any
/// descriptor: syscw of /proc/<pid>/io.
inline unsigned long long write_calls_of(pid_t pid) {
  std::istringstream io(proc_file(pid, "io"));
  for (std::string name; io >> name;) {
    unsigned long long value = 0;
    io >> value;
    if (name == "syscw:") return value;
  }
  throw std::runtime_error("no syscw in /proc/" + std::to_string(pid) + "/io");
}

/// A signal set of process `pid` from its /proc status, `field` "SigBlk"
/// (blocked) or "SigIgn" (ignored): signal s at bit s - 1.
inline unsigned long long signal_set_of(pid_t pid, std::string_view field) {
  std::istringstream status(proc_file(pid, "status"));
  for (std::string line; std::getline(status, line);) {
    if (line.size() > field.size() && line.compare(0, field.size(), field) == 0 &&
        line[field.size()] == ':') {
      unsigned long long set = 0;
      std::istringstream(line.substr(field.size() + 1)) >> std::hex >> set;
      return set;
    }
  }
  throw std::runtime_error("no " + std::string(field) + " in /proc/" + std::to_string(pid) +
                           "/status");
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

/// The two ends of a connected pair for `mode`: the test's end to read from
/// first, the child's end second.
inline std::pair<int, int> output_channel(output_mode mode, int pipe_size) {
  int ends[2];
  switch (mode) {
    case output_mode::pipe:
    case output_mode::packet_pipe: {
      if (::pipe2(ends, mode == output_mode::packet_pipe ? O_DIRECT : 0) != 0) fail("pipe2");
      const int test_end = lift(ends[0]);
      const int child_end = lift(ends[1]);
      if (pipe_size > 0 && ::fcntl(child_end, F_SETPIPE_SZ, pipe_size) < 0) {
        ::close(test_end);
        ::close(child_end);
        fail("F_SETPIPE_SZ");
      }
      return {test_end, child_end};
    }
    case output_mode::stream_socket:
    case output_mode::seqpacket_socket:
    case output_mode::datagram_socket: {
      const int type = mode == output_mode::stream_socket      ? SOCK_STREAM
                       : mode == output_mode::seqpacket_socket ? SOCK_SEQPACKET
                                                               : SOCK_DGRAM;
      if (::socketpair(AF_UNIX, type, 0, ends) != 0) fail("socketpair");
      return {lift(ends[0]), lift(ends[1])};
    }
    case output_mode::terminal: {
      // Output passed on unchanged: the screen holds the program's bytes.
      const auto [master, slave] =
          open_terminal([](termios& mode) { mode.c_oflag &= ~static_cast<tcflag_t>(OPOST); });
      return {master, slave};
    }
    case output_mode::path:
    case output_mode::closed: break;
  }
  return {-1, -1};
}

}  // namespace detail

/// An empty regular file for the child to write to: unlinked from the start,
/// and reached by its path in /proc through this process's descriptor, also
/// from another process (a tracer writing its log).
class scratch_file {
 public:
  scratch_file() : fd_(detail::regular_file_holding({})) {}
  scratch_file(const scratch_file&) = delete;
  scratch_file& operator=(const scratch_file&) = delete;
  ~scratch_file() { detail::close_fd(fd_); }

  std::string path() const {
    return "/proc/" + std::to_string(::getpid()) + "/fd/" + std::to_string(fd_);
  }

  std::size_t size() const {
    struct stat status {};
    if (::fstat(fd_, &status) != 0) detail::fail("fstat");
    return static_cast<std::size_t>(status.st_size);
  }

  std::string contents() const {
    std::string bytes(size(), '\0');
    std::size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n =
          ::pread(fd_, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) detail::fail("pread");
      if (n == 0) break;
      done += static_cast<std::size_t>(n);
    }
    bytes.resize(done);
    return bytes;
  }

 private:
  int fd_;
};

/// One run of the program, steered step by step: feed its input, wait for a
/// text on its output, let its output reader go away, send it a signal, and
/// finally collect everything it wrote and how it ended.
class child_process {
 public:
  /// Starts the program. With an input pipe the pipe stays open
  /// until close_input or finish; `input` is written to it at once as far as
  /// the pipe takes it, the rest as the child reads. With
  /// input_mode::regular_file `input` is the whole file.
  explicit child_process(input_mode in, std::string_view input = {},
                         output_mode out = output_mode::pipe, std::string output_path = {},
                         child_setup setup = {})
      : deadline_(steady::now() + hard_timeout), out_mode_(out), buffer_(64 * 1024) {
    detail::ignore_sigpipe();
    // Built before the fork: the child may not allocate.
    std::vector<char*> argv;
    for (std::string& word : setup.launcher) argv.push_back(word.data());
    argv.push_back(const_cast<char*>(program_path));
    for (std::string& argument : setup.arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    int child_in = -1;
    int child_out = -1;
    int child_err = -1;
    try {
      switch (in) {
        case input_mode::pipe:
        case input_mode::packet_pipe: {
          int ends[2];
          if (::pipe2(ends, in == input_mode::packet_pipe ? O_DIRECT : 0) != 0) {
            detail::fail("pipe2");
          }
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
      if (out == output_mode::path) {
        child_out = detail::lift(::open(output_path.c_str(), O_WRONLY | O_CLOEXEC));
      } else if (out != output_mode::closed) {
        std::tie(out_, child_out) = detail::output_channel(out, setup.output_pipe_size);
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
    feed_input(pending_.size());
  }

  child_process(const child_process&) = delete;
  child_process& operator=(const child_process&) = delete;

  ~child_process() { release(); }

  pid_t pid() const { return pid_; }

  /// What the child has written to its standard output so far.
  const std::string& output() const { return result_.out; }

  /// Reads standard output until `text` has appeared in it; false if the
  /// output ended, or `within` or the deadline passed first.
  bool read_output_until(std::string_view text,
                         std::chrono::milliseconds within = std::chrono::hours(1)) {
    const auto until = std::min(deadline_, steady::now() + within);
    return pump([&] { return result_.out.find(text) != std::string::npos; }, until);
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
    return wait_for_state([this] { return detail::process_state(pid_) == 'S'; });
  }

  /// Waits, moving no bytes, until the child sleeps waiting on its standard
  /// output: a reader that has stalled.
  bool wait_until_waiting_on_output() {
    return wait_for_state([this] { return detail::waiting_on_output(pid_); });
  }

  /// Waits until the child is stopped (by SIGSTOP).
  bool wait_until_stopped() {
    return wait_for_state([this] { return detail::process_state(pid_) == 'T'; });
  }

  void send(int signal_number) { ::kill(pid_, signal_number); }

  /// The write(2) calls the child has made so far, to any descriptor.
  unsigned long long write_calls_made() const { return detail::write_calls_of(pid_); }

  /// Waits, moving no bytes, for the child to end within `within`; true if
  /// it did. The outcome then keeps its status.
  bool ended_within(std::chrono::milliseconds within) {
    if (reaped_ || pid_ <= 0) return reaped_;
    reaped_ =
        detail::wait_for_end(pid_, std::min(deadline_, steady::now() + within), result_.status);
    return reaped_;
  }

  /// Writes the rest of the input and ends it, reads both outputs to their
  /// end and reaps the child; past the deadline the child is killed.
  outcome finish() {
    close_input();
    pump([] { return false; });
    return reaped_outcome();
  }

  /// As finish, with `input` added to the input and the bytes moved as
  /// `pace` says.
  outcome finish_paced(const pacing& pace, std::string_view input = {}) {
    pending_.append(input);
    const auto held_until = steady::now() + pace.output_held;
    bool reading = pace.output_held.count() == 0;
    while ((out_ >= 0 || err_ >= 0) && steady::now() < deadline_) {
      if (in_ >= 0 && pending_.empty()) detail::close_fd(in_);
      if (!reading) {
        const char state = detail::process_state(pid_);
        reading = state == 'S' || state == 'Z' || state == 0 || steady::now() >= held_until;
      }
      pollfd fds[3];
      nfds_t count = 0;
      if (out_ >= 0 && reading) fds[count++] = {out_, POLLIN, 0};
      if (err_ >= 0) fds[count++] = {err_, POLLIN, 0};
      if (in_ >= 0) fds[count++] = {in_, POLLOUT, 0};
      if (::poll(fds, count, 1) > 0) {
        for (nfds_t i = 0; i < count; ++i) {
          if (fds[i].revents == 0) continue;
          if (fds[i].fd == in_) {
            feed_input(pace.input_piece);
          } else {
            take(fds[i].fd, fds[i].fd == out_ ? pace.output_piece : 4096);
          }
        }
      }
      end_message_output_once_ended();
      if (pace.pause.count() > 0) std::this_thread::sleep_for(pace.pause);
    }
    return reaped_outcome();
  }

 private:
  template <class Condition>
  bool wait_for_state(Condition reached) {
    while (steady::now() < deadline_) {
      if (reached()) return true;
      const char state = detail::process_state(pid_);
      if (state == 0 || state == 'Z') return false;
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return false;
  }

  /// Writes at most `most` bytes of the pending input, as far as the pipe
  /// takes them now.
  void feed_input(std::size_t most) {
    if (in_ < 0 || pending_.empty()) return;
    const ssize_t n = ::write(in_, pending_.data(), std::min(most, pending_.size()));
    if (n > 0) {
      pending_.erase(0, static_cast<std::size_t>(n));
    } else if (n < 0 && errno != EINTR && errno != EAGAIN) {
      pending_.clear();  // the child's input end is gone
      detail::close_fd(in_);
    }
  }

  /// One read of at most `most` bytes from `fd`, standard output or error.
  void take(int fd, std::size_t most) {
    const bool output = fd == out_;
    const ssize_t n = ::read(fd, buffer_.data(), std::min(most, buffer_.size()));
    if (n > 0) {
      const auto size = static_cast<std::size_t>(n);
      (output ? result_.out : result_.err).append(buffer_.data(), size);
      if (output) result_.messages.emplace_back(buffer_.data(), size);
    } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
      // A terminal's master reads EIO once the last slave descriptor closes.
      detail::close_fd(output ? out_ : err_);
    }
  }

  /// A datagram socket has no end of its own: once the child has ended, what
  /// it sent is all there, and the socket is drained and closed.
  void end_message_output_once_ended() {
    if (out_mode_ != output_mode::datagram_socket || out_ < 0 || err_ >= 0) return;
    if (!reaped_) reaped_ = detail::wait_for_end(pid_, steady::now(), result_.status);
    if (!reaped_) return;
    for (;;) {
      const ssize_t n = ::recv(out_, buffer_.data(), buffer_.size(), MSG_DONTWAIT);
      if (n <= 0) break;
      result_.out.append(buffer_.data(), static_cast<std::size_t>(n));
      result_.messages.emplace_back(buffer_.data(), static_cast<std::size_t>(n));
    }
    detail::close_fd(out_);
  }

  outcome reaped_outcome() {
    if (!reaped_) result_.timed_out = !detail::reap(pid_, deadline_, result_.status);
    pid_ = -1;
    detail::close_fd(in_);
    detail::close_fd(out_);
    detail::close_fd(err_);
    return std::move(result_);
  }

  /// Moves bytes between the test and the child until `done`, until nothing
  /// is left to move, or until `until` (the deadline unless given). Returns
  /// `done()`.
  bool pump(const std::function<bool()>& done, std::optional<steady::time_point> until = {}) {
    const steady::time_point stop = until.value_or(deadline_);
    while (!done()) {
      end_message_output_once_ended();
      pollfd fds[3];
      nfds_t count = 0;
      if (out_ >= 0) fds[count++] = {out_, POLLIN, 0};
      if (err_ >= 0) fds[count++] = {err_, POLLIN, 0};
      if (in_ >= 0 && !pending_.empty()) fds[count++] = {in_, POLLOUT, 0};
      if (count == 0) return done();
      int timeout = detail::remaining_ms(stop);
      if (timeout == 0) return done();
      // A datagram socket is looked at again once the child may have ended.
      if (out_mode_ == output_mode::datagram_socket && err_ < 0) timeout = std::min(timeout, 5);
      const int ready = ::poll(fds, count, timeout);
      if (ready < 0 && errno == EINTR) continue;
      if (ready < 0) detail::fail("poll");
      for (nfds_t i = 0; i < count; ++i) {
        if (fds[i].revents == 0) continue;
        if (fds[i].fd == in_) {
          feed_input(pending_.size());
        } else {
          take(fds[i].fd, buffer_.size());
        }
      }
    }
    return true;
  }

  void release() noexcept {
    detail::close_fd(in_);
    detail::close_fd(out_);
    detail::close_fd(err_);
    if (pid_ > 0 && !reaped_) {
      ::kill(pid_, SIGKILL);
      int status = 0;
      while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
      }
    }
    pid_ = -1;
  }

  steady::time_point deadline_;
  output_mode out_mode_;
  std::vector<char> buffer_;
  pid_t pid_ = -1;
  bool reaped_ = false;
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
