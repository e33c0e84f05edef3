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
// Every wait has one deadline per child (hard_timeout from its start, not
// counting the time the test or the child waited for a processor): past it
// the child is killed and the outcome says so, and a child still running
// when the test lets go of it is killed and reaped, so no test can hang.
//
// The terminal tests share the low-level pieces (the deadline, lifting
// descriptors above 2, the child's signal reset, reaping with a deadline).
#pragma once

#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstddef>
#include <functional>
#include <limits>
#include <ostream>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace morvante_e2e {

/// The path of the program under test, from the build.
inline constexpr const char* program_path = MORVANTE_BINARY;

/// The longest any one child may live, waits for a processor left out (see
/// `deadline`); the program answers in milliseconds.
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

void PrintTo(input_mode mode, std::ostream* os);

const char* name_of(output_mode mode);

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
std::string signal_name(int signal_number);

namespace detail {

[[noreturn]] void fail(const char* what);

/// Moves `fd` above the standard descriptors, close-on-exec. A test process
/// started with a standard descriptor closed gets its pipes at 0..2, where
/// the child's dup2 onto them would be no move at all and keep close-on-exec.
int lift(int fd);

inline void close_fd(int& fd) noexcept {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

/// The ending signals, from the program's own list (console/shared/signal_gate.h).
std::vector<int> ending_signals();

/// In the child, before exec: the program must meet the signal dispositions
/// of a fresh process, whatever the test runner ignored or blocked (a shell
/// starts background jobs with SIGINT ignored; the test process ignores
/// SIGPIPE): every signal at its default, none blocked. A signal that dumps
/// core leaves no core file behind. Async-signal-safe.
void reset_signals_in_child() noexcept;

void set_nonblocking(int fd) noexcept;

/// The CPU time this process has spent.
std::chrono::nanoseconds cpu_time() noexcept;

/// How long the thread or process that /proc/`who` names ("thread-self", or
/// a process id) has waited for a processor: the second figure of its
/// schedstat. Zero where the kernel keeps none or the process is gone.
std::chrono::nanoseconds processor_wait(const std::string& who);

/// In the child, after the signal reset: what `setup` hands down. Only
/// async-signal-safe calls; the vectors are only read.
void apply_in_child(const child_setup& setup) noexcept;

/// In the child, before exec: the program starts without LD_PRELOAD. A
/// library preloaded into it, as faketime's is into every process of a
/// build run under faketime, may open a file before the program starts and
/// so take a descriptor that a test left closed. Async-signal-safe: the
/// child's own copy of the environment's list is closed up, nothing is
/// allocated.
void drop_preloads_in_child() noexcept;

/// `argv` is the program's path (or a launcher's), its arguments and a null
/// pointer.
[[noreturn]] void exec_program_in_child(char* const argv[]) noexcept;

[[noreturn]] void exec_program_in_child() noexcept;

/// A write to a child that closed its input must fail with EPIPE, not kill
/// the test process.
inline void ignore_sigpipe() noexcept { ::signal(SIGPIPE, SIG_IGN); }

}  // namespace detail

/// A time limit that a busy machine does not bring closer: `length` of wall
/// time, not counting the time that the test, or the child it watches,
/// waited for a processor. With parallel tests on two cores a child gets as
/// much time to run, and the test as much to answer it, as on an idle
/// machine; the limit is met only where something waits for what never
/// comes, or runs far longer than it should. The waits are looked up only
/// once the wall time has run out, and each look moves the end later.
class deadline {
 public:
  explicit deadline(std::chrono::nanoseconds length, pid_t child = 0);

  /// Counts the waits of `child`, from now on.
  void watch(pid_t child);

  /// Stops looking at the child once it is reaped, when its number may
  /// name another process; what it waited stays counted.
  void forget_child();

  bool passed();

  /// Milliseconds until the deadline may pass, at least 1; 0 once it has.
  int remaining_ms();

 private:
  void look_at_waits();

  std::chrono::nanoseconds length_;
  steady::time_point start_;
  steady::time_point end_;
  std::chrono::nanoseconds own_wait_at_start_;
  std::chrono::nanoseconds own_waited_{0};
  pid_t child_ = 0;
  std::chrono::nanoseconds child_wait_at_start_{0};
  std::chrono::nanoseconds child_waited_{0};
};

namespace detail {

/// Waits for `pid` to end until `over()` holds; true if it ended, with its
/// status.
template <class Over>
bool wait_for_end(pid_t pid, Over over, int& status) {
  for (;;) {
    const pid_t got = ::waitpid(pid, &status, WNOHANG);
    if (got == pid) return true;
    if (got < 0 && errno != EINTR) fail("waitpid");
    if (over()) return false;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
}

/// Whether `pid` has ended, reaping it if so.
bool has_ended(pid_t pid, int& status);

void kill_and_reap(pid_t pid, int& status);

/// Reaps `pid` by `limit`; past it the child is killed. True if it ended by
/// itself in time.
bool reap(pid_t pid, deadline& limit, int& status);

/// Reaps `pid` at once, killed first if it is still running.
void reap_now(pid_t pid);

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

std::string proc_file(pid_t pid, const char* name);

/// The state letter of /proc/<pid>/stat ('R', 'S', ...), or 0.
char process_state(pid_t pid);

/// Whether process `pid` is in a write(2) to its standard output: sleeping
/// in it, or stopped as it returns.
bool in_output_write(pid_t pid);

/// Whether process `pid` sleeps in a write(2) to its standard output.
bool blocked_in_output_write(pid_t pid);

/// Whether process `pid` sleeps waiting on its standard output: in a
/// write(2) to it, or in the poll(2) by which a held pipe waits for room
/// before each write, so that no write of its own ever waits. With standard
/// input a regular file, a poll can only be for standard output.
bool waiting_on_output(pid_t pid);

/// How many write(2) calls (and the like) process `pid` has made, to any
/// descriptor: syscw of /proc/<pid>/io.
unsigned long long write_calls_of(pid_t pid);

/// A signal set of process `pid` from its /proc status, `field` "SigBlk"
/// (blocked) or "SigIgn" (ignored): signal s at bit s - 1.
unsigned long long signal_set_of(pid_t pid, std::string_view field);

/// An unlinked temporary regular file holding `bytes`, positioned at its
/// start, close-on-exec.
int regular_file_holding(std::string_view bytes);

/// The two ends of a connected pair for `mode`: the test's end to read from
/// first, the child's end second.
std::pair<int, int> output_channel(output_mode mode, int pipe_size);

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

  std::string path() const;

  std::size_t size() const;

  std::string contents() const;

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
                         child_setup setup = {});

  child_process(const child_process&) = delete;
  child_process& operator=(const child_process&) = delete;

  ~child_process() { release(); }

  pid_t pid() const { return pid_; }

  /// What the child has written to its standard output so far.
  const std::string& output() const { return result_.out; }

  /// Reads standard output until `text` has appeared in it; false if the
  /// output ended, or `within` (as a `deadline` counts it) or the deadline
  /// passed first.
  bool read_output_until(std::string_view text,
                         std::chrono::milliseconds within = std::chrono::hours(1));

  /// Writes `bytes` to the input pipe; false if the child stopped reading.
  bool write_input(std::string_view bytes);

  /// Ends the input, after what is still to be written.
  void close_input();

  /// The reader of standard output goes away: later writes of the child fail.
  void close_output() { detail::close_fd(out_); }

  /// Waits until the child sleeps, which after a prompt means it waits in
  /// its read; a signal sent then finds it there, after the prompt's write
  /// and the bookkeeping that follows it.
  bool wait_until_blocked();

  /// Waits, moving no bytes, until the child sleeps waiting on its standard
  /// output: a reader that has stalled.
  bool wait_until_waiting_on_output();

  /// Waits until the child is stopped (by SIGSTOP).
  bool wait_until_stopped();

  void send(int signal_number) { ::kill(pid_, signal_number); }

  /// The write(2) calls the child has made so far, to any descriptor.
  unsigned long long write_calls_made() const { return detail::write_calls_of(pid_); }

  /// Waits, moving no bytes, for the child to end within `within`, as a
  /// `deadline` counts it; true if it did. The outcome then keeps its status.
  bool ended_within(std::chrono::milliseconds within);

  /// Writes the rest of the input and ends it, reads both outputs to their
  /// end and reaps the child; past the deadline the child is killed.
  outcome finish();

  /// As finish, with `input` added to the input and the bytes moved as
  /// `pace` says.
  outcome finish_paced(const pacing& pace, std::string_view input = {});

 private:
  template <class Condition>
  bool wait_for_state(Condition reached) {
    while (!deadline_.passed()) {
      if (reached()) return true;
      const char state = detail::process_state(pid_);
      if (state == 0 || state == 'Z') return false;
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return false;
  }

  /// The bytes of the pending input not yet written.
  std::size_t unfed() const { return pending_.size() - fed_; }

  /// Writes at most `most` bytes of the pending input, as far as the pipe
  /// takes them now. What was written is counted off, not cut from the front
  /// of the pending bytes, which a byte at a time of a long input would make
  /// the test's own work grow with the square of its length.
  void feed_input(std::size_t most);

  /// One read of at most `most` bytes from `fd`, standard output or error.
  void take(int fd, std::size_t most);

  /// A datagram socket has no end of its own: once the child has ended, what
  /// it sent is all there, and the socket is drained and closed.
  void end_message_output_once_ended();

  outcome reaped_outcome();

  /// Moves bytes between the test and the child until `done`, until nothing
  /// is left to move, or until the deadline or `step` passes. Returns
  /// `done()`.
  bool pump(const std::function<bool()>& done, deadline* step = nullptr);

  void release() noexcept;

  deadline deadline_;
  output_mode out_mode_;
  std::vector<char> buffer_;
  pid_t pid_ = -1;
  bool reaped_ = false;
  int in_ = -1;
  int out_ = -1;
  int err_ = -1;
  // The input still to be written: the bytes from fed_ on.
  std::string pending_;
  std::size_t fed_ = 0;
  outcome result_;
};

/// Runs the program on `input` to its end.
outcome run(std::string_view input, input_mode in = input_mode::pipe,
            output_mode out = output_mode::pipe, std::string output_path = {});

/// The same with `arguments` after the program's path.
outcome run_with_arguments(std::vector<std::string> arguments, std::string_view input,
                           input_mode in = input_mode::pipe, output_mode out = output_mode::pipe,
                           std::string output_path = {});

}  // namespace morvante_e2e
