// The bodies of the child runner's pieces; what each does is said in
// process_runner.h.
#include "tests/e2e/process_runner.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <tuple>

#include "console/shared/signal_gate.h"

namespace morvante_e2e {

// Starts the program under test as a child, feeds its input, gathers its outputs and reports how
// it ended. The child_process constructor lays out the descriptors, forks and execs. After that
// pump or finish_paced polls the test's ends, calling feed_input to write and take to read into
// result_, and reaped_outcome collects the status and hands the result over. Each wait is bounded
// by a deadline that moves later by the processor waits read from /proc. Other helpers look up a
// process's state, its current system call and its signal sets there, so a test can act at a known
// moment.
void PrintTo(input_mode mode, std::ostream* os) {
  // Indexed by the enumerator's value, so the order must follow input_mode: directory has value 3
  // and gives the fourth entry.
  constexpr const char* names[] = {"pipe", "packet pipe", "regular file", "directory", "closed"};
  *os << "standard input from " << names[static_cast<int>(mode)];
}

const char* name_of(output_mode mode) {
  // Same order as output_mode; a new enumerator needs its name at the same position, or the index
  // picks a wrong entry or runs past the end.
  constexpr const char* names[] = {
      "pipe",     "packet_pipe", "stream_socket", "seqpacket_socket", "datagram_socket",
      "terminal", "path",        "closed"};
  return names[static_cast<int>(mode)];
}

std::string signal_name(int signal_number) {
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
      // The real-time range is tested here and not in a case label because the C library may work
      // out SIGRTMIN at run time. SIGRTMIN + 3 gives "SIGRTMIN_3".
      if (signal_number >= SIGRTMIN && signal_number <= SIGRTMAX) {
        return "SIGRTMIN_" + std::to_string(signal_number - SIGRTMIN);
      }
      return "signal_" + std::to_string(signal_number);
  }
}

namespace detail {

// Reads errno, so it has to be called before anything else can overwrite the failed call's error.
[[noreturn]] void fail(const char* what) {
  throw std::runtime_error(std::string(what) + ": " + std::strerror(errno));
}

int lift(int fd) {
  if (fd < 0) fail("descriptor");
  // Takes the lowest free descriptor from 3 up. The one passed in is closed whether or not this
  // succeeds, so the caller must use only the returned number.
  const int lifted = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
  // The close below may change errno, which fail still has to report for the fcntl.
  const int saved = errno;
  ::close(fd);
  errno = saved;
  if (lifted < 0) fail("fcntl(F_DUPFD_CLOEXEC)");
  return lifted;
}

std::vector<int> ending_signals() {
  std::vector<int> signals;
  console::for_each_ending_signal([&signals](int signal) { signals.push_back(signal); });
  return signals;
}

void reset_signals_in_child() noexcept {
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  // Those that cannot be caught, or that the C library keeps, refuse.
  for (int s = 1; s < NSIG; ++s) sigaction(s, &dfl, nullptr);
  // The mask is opened only after the dispositions are back at their defaults, so a signal let
  // through here cannot run a handler inherited from the test process.
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  const rlimit no_core{0, 0};
  ::setrlimit(RLIMIT_CORE, &no_core);
}

void set_nonblocking(int fd) noexcept {
  // The present flags are read first so that setting O_NONBLOCK keeps the others. The flag belongs
  // to the open file description: it is shared by duplicates of the descriptor and survives the
  // exec.
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
}

std::chrono::nanoseconds cpu_time() noexcept {
  timespec now{};
  ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

std::chrono::nanoseconds processor_wait(const std::string& who) {
  std::ifstream stat("/proc/" + who + "/schedstat");
  unsigned long long running = 0;
  unsigned long long waiting = 0;
  // The first figure is time spent running and is read only to get past it; both are in
  // nanoseconds.
  if (!(stat >> running >> waiting)) return std::chrono::nanoseconds(0);
  return std::chrono::nanoseconds(waiting);
}

// Runs after the dup2 calls and after reset_signals_in_child: it works on descriptors 0 to 2, and
// a later reset would undo the ignored and blocked signals.
void apply_in_child(const child_setup& setup) noexcept {
  // This replaces the standard error pipe, so the test's end of it reads as ended once the exec
  // closes the child's remaining copy.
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
  // An ignored signal stays ignored across an exec, whereas a handler would be put back to the
  // default.
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  for (int s : setup.ignored_signals) sigaction(s, &ignore, nullptr);
  // Spins because sleeping uses no CPU time. The process's CPU clock carries on through the exec,
  // and with the default of 0 the loop ends at its first test.
  while (cpu_time() < setup.cpu_spent_before_exec) {
  }
  // Set after the spin, so the limit cannot be met by a signal before the CPU time asked for has
  // been spent.
  if (setup.cpu_soft_limit != RLIM_INFINITY) {
    const rlimit limit{setup.cpu_soft_limit, setup.cpu_hard_limit};
    ::setrlimit(RLIMIT_CPU, &limit);
  }
  sigset_t blocked;
  sigemptyset(&blocked);
  // Added to the empty mask that the reset left, so exactly these signals are blocked when the
  // program starts.
  for (int s : setup.blocked_signals) sigaddset(&blocked, s);
  sigprocmask(SIG_BLOCK, &blocked, nullptr);
}

void drop_preloads_in_child() noexcept {
  // Closes up the list in place: kept never overtakes entry, so no entry is overwritten before it
  // is read. The list A, LD_PRELOAD=x, B becomes A, B and the null pointer.
  char** kept = environ;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    if (!std::string_view(*entry).starts_with("LD_PRELOAD=")) *kept++ = *entry;
  }
  *kept = nullptr;
}

[[noreturn]] void exec_program_in_child(char* const argv[]) noexcept {
  drop_preloads_in_child();
  ::execv(argv[0], argv);
  // Reached only if execv failed. _exit skips the exit handlers and the stdio buffers copied from
  // the test process, which exit would run and flush a second time; 127 is the shell's status for
  // a command not found.
  _exit(127);
}

[[noreturn]] void exec_program_in_child() noexcept {
  char* const argv[] = {const_cast<char*>(program_path), nullptr};
  exec_program_in_child(argv);
}

}  // namespace detail

// The members are initialised in the order they are declared, and end_ needs start_ and length, so
// start_ must stay declared before end_.
deadline::deadline(std::chrono::nanoseconds length, pid_t child)
    : length_(length),
      start_(steady::now()),
      end_(start_ + length),
      own_wait_at_start_(detail::processor_wait("thread-self")) {
  if (child > 0) watch(child);
}

void deadline::watch(pid_t child) {
  child_ = child;
  child_wait_at_start_ = detail::processor_wait(std::to_string(child));
}

// Looks once more before letting go. If the child is already reaped its figure reads 0, and
// look_at_waits keeps the larger value seen earlier.
void deadline::forget_child() {
  look_at_waits();
  child_ = 0;
}

bool deadline::passed() {
  const auto now = steady::now();
  if (now < end_) return false;
  look_at_waits();
  // Worked out from start_ each time, not added to the old end, so no wait is counted twice. With
  // a length of 10 s, a child that waited 2 s and a test thread that waited 1 s, the end moves
  // from 10 s to 13 s; if it is reached again, the waits are looked up again.
  end_ = start_ + length_ + child_waited_ + own_waited_;
  return now >= end_;
}

int deadline::remaining_ms() {
  if (passed()) return 0;
  // Rounded up and kept at 1 or more, so that 0 means only "passed" and a poll with 0.3 ms left
  // waits 1 ms and does not spin.
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(end_ - steady::now()).count();
  return static_cast<int>(std::max<long long>(left, 1));
}

void deadline::look_at_waits() {
  if (child_ > 0) {
    // Once the child is gone its figure reads 0: what was seen stays.
    child_waited_ = std::max(child_waited_,
                             detail::processor_wait(std::to_string(child_)) - child_wait_at_start_);
  }
  // The figure is that of the calling thread, so a deadline has to be asked from the thread that
  // built it; another thread's figure would not match the starting one.
  own_waited_ = detail::processor_wait("thread-self") - own_wait_at_start_;
}

namespace detail {

bool has_ended(pid_t pid, int& status) {
  // A condition that holds at once makes this a single look without waiting.
  return wait_for_end(
      pid, [] { return true; }, status);
}

void kill_and_reap(pid_t pid, int& status) {
  ::kill(pid, SIGKILL);
  // SIGKILL cannot be caught or blocked, so this wait needs no limit; it is repeated only when a
  // signal interrupts it. A child that had already ended keeps its own status.
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
}

// Looks at the child before the limit, so one that has ended counts as in time even if the limit
// has passed. Either way the child is reaped and status is filled in.
bool reap(pid_t pid, deadline& limit, int& status) {
  if (wait_for_end(
          pid, [&] { return limit.passed(); }, status))
    return true;
  kill_and_reap(pid, status);
  return false;
}

void reap_now(pid_t pid) {
  int status = 0;
  // Kills only when the look did not reap: after a reap the number may belong to another process.
  if (!has_ended(pid, status)) kill_and_reap(pid, status);
}

// Gives an empty string when the file cannot be opened, as when the process is gone; the callers
// take that as no state or no matching field.
std::string proc_file(pid_t pid, const char* name) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/" + name);
  return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

char process_state(pid_t pid) {
  const std::string text = proc_file(pid, "stat");
  // The command name stands in parentheses and may itself hold spaces and parentheses, so the last
  // one is searched for. In "42 (a) b) S 1" the state is two characters after it: 'S'.
  const auto paren = text.rfind(')');
  if (paren == std::string::npos || paren + 2 >= text.size()) return 0;
  return text[paren + 2];
}

// The file holds the call's number and then its arguments in hexadecimal, so descriptor 1 reads
// "0x1". For a process that is not in a call it says "running": no number is read, fd stays empty
// and the answer is false.
bool in_output_write(pid_t pid) {
  std::istringstream syscall(proc_file(pid, "syscall"));
  long number = -1;
  std::string fd;
  syscall >> number >> fd;
  return number == SYS_write && fd == "0x1";
}

bool blocked_in_output_write(pid_t pid) {
  // The state rules out a child stopped on its way out of the write, which in_output_write alone
  // would accept.
  return in_output_write(pid) && process_state(pid) == 'S';
}

bool waiting_on_output(pid_t pid) {
  std::istringstream syscall(proc_file(pid, "syscall"));
  long number = -1;
  syscall >> number;
  // The first argument of these calls is an address in the child's memory, so which descriptors
  // are polled is not checked here.
  const bool polls = number == SYS_poll || number == SYS_ppoll;
  return (polls || in_output_write(pid)) && process_state(pid) == 'S';
}

unsigned long long write_calls_of(pid_t pid) {
  std::istringstream io(proc_file(pid, "io"));
  // The file is a list of names and values, "syscw: 12", so each round takes one pair.
  for (std::string name; io >> name;) {
    unsigned long long value = 0;
    io >> value;
    if (name == "syscw:") return value;
  }
  throw std::runtime_error("no syscw in /proc/" + std::to_string(pid) + "/io");
}

unsigned long long signal_set_of(pid_t pid, std::string_view field) {
  std::istringstream status(proc_file(pid, "status"));
  for (std::string line; std::getline(status, line);) {
    // The colon must follow directly, so a field that is only the beginning of a longer name does
    // not match. "SigBlk: 0000000000004000" read as hexadecimal has bit 14 set, which is signal
    // 15, SIGTERM.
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

int regular_file_holding(std::string_view bytes) {
  const char* dir = std::getenv("TMPDIR");
  // An empty TMPDIR counts as unset. mkstemp writes the chosen name over the X's, which is why the
  // string is writable and why the unlink below finds the right file.
  std::string name =
      std::string(dir != nullptr && *dir != '\0' ? dir : "/tmp") + "/morvante-e2e-input-XXXXXX";
  const int fd = lift(::mkstemp(name.data()));
  ::unlink(name.c_str());
  for (std::size_t done = 0; done < bytes.size();) {
    // One write may take only part of the bytes, so done moves on by what was taken. An empty
    // `bytes` skips the loop and leaves an empty file.
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) fail("write to the input file");
    done += static_cast<std::size_t>(n);
  }
  // The child inherits the file position along with the descriptor; without the rewind it would
  // start at the end and read nothing.
  if (::lseek(fd, 0, SEEK_SET) != 0) fail("lseek");
  return fd;
}

// The caller owns both descriptors. A pipe_size of 0 keeps the system's capacity, and the size is
// used for the two pipe modes only.
std::pair<int, int> output_channel(output_mode mode, int pipe_size) {
  int ends[2];
  switch (mode) {
    case output_mode::pipe:
    case output_mode::packet_pipe: {
      // O_DIRECT puts the pipe in packet mode, where a read does not join the bytes of separate
      // writes.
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
  // These modes have no test end to read from; the constructor opens the path or closes the
  // descriptor itself.
  return {-1, -1};
}

}  // namespace detail

std::string scratch_file::path() const {
  // Names this process's number and not "self", which in the child or a tracer would mean their
  // own descriptors.
  return "/proc/" + std::to_string(::getpid()) + "/fd/" + std::to_string(fd_);
}

std::size_t scratch_file::size() const {
  struct stat status {};
  if (::fstat(fd_, &status) != 0) detail::fail("fstat");
  return static_cast<std::size_t>(status.st_size);
}

std::string scratch_file::contents() const {
  std::string bytes(size(), '\0');
  std::size_t done = 0;
  while (done < bytes.size()) {
    // pread takes its offset explicitly and leaves the file position alone. The size is taken once
    // at the start: bytes added later are left out, and a file that shrank ends the loop early and
    // is trimmed to what was read.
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

// `setup` is held by value because argv points into its strings, which must stay in place until
// the exec. The deadline starts before the fork and begins to count the child's waits only once
// there is a process number.
child_process::child_process(input_mode in, std::string_view input, output_mode out,
                             std::string output_path, child_setup setup)
    : deadline_(hard_timeout), out_mode_(out), buffer_(64 * 1024) {
  detail::ignore_sigpipe();
  // Built before the fork: the child may not allocate.
  std::vector<char*> argv;
  // The launcher's words come first, so argv[0], the path that is run, is the launcher's if there
  // is one and the program's otherwise.
  for (std::string& word : setup.launcher) argv.push_back(word.data());
  argv.push_back(const_cast<char*>(program_path));
  for (std::string& argument : setup.arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  int child_in = -1;
  int child_out = -1;
  int child_err = -1;
  // The destructor does not run for an object whose constructor throws, so the handler below has
  // to close what was opened and end a child already forked.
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
        fed_ = 0;
        break;
      }
      case input_mode::regular_file: child_in = detail::regular_file_holding(input); break;
      case input_mode::directory:
        child_in = detail::lift(::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        break;
      case input_mode::closed: break;
    }
    if (out == output_mode::path) {
      // Opened without O_CREAT, so the path must already exist.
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
      // The copy made by dup2 does not close on exec, while the lifted original does, so the
      // program sees only the standard number.
      if (child_out >= 0) ::dup2(child_out, STDOUT_FILENO);
      ::dup2(child_err, STDERR_FILENO);
      // No descriptor was made for a closed input, so without this the program would get the test
      // process's own.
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
  deadline_.watch(pid_);
  // The parent must give up the child's ends: while it held a write end itself, reading an output
  // pipe would never come to its end.
  detail::close_fd(child_in);
  detail::close_fd(child_out);
  detail::close_fd(child_err);
  feed_input(unfed());
}

bool child_process::read_output_until(std::string_view text, std::chrono::milliseconds within) {
  // A second, shorter limit beside the child's own. The text is searched for in all output so far,
  // so it is found when split over two reads, or at once if it came before this call.
  deadline step(within, pid_);
  return pump([&] { return result_.out.find(text) != std::string::npos; }, &step);
}

bool child_process::write_input(std::string_view bytes) {
  if (in_ < 0) return false;
  pending_.append(bytes);
  return pump([&] { return unfed() == 0; }) && unfed() == 0;
}

void child_process::close_input() {
  // The outputs are read meanwhile too, so a child held up by a full output pipe can go on and
  // take the rest of its input.
  pump([&] { return unfed() == 0; });
  detail::close_fd(in_);
}

bool child_process::wait_until_blocked() {
  return wait_for_state([this] { return detail::process_state(pid_) == 'S'; });
}

bool child_process::wait_until_waiting_on_output() {
  return wait_for_state([this] { return detail::waiting_on_output(pid_); });
}

bool child_process::wait_until_stopped() {
  return wait_for_state([this] { return detail::process_state(pid_) == 'T'; });
}

bool child_process::ended_within(std::chrono::milliseconds within) {
  // A reaped child cannot be waited for again: waitpid would fail with ECHILD. The stored answer
  // is given instead.
  if (reaped_ || pid_ <= 0) return reaped_;
  deadline limit(within, pid_);
  reaped_ = detail::wait_for_end(
      pid_, [&] { return limit.passed() || deadline_.passed(); }, result_.status);
  if (reaped_) deadline_.forget_child();
  return reaped_;
}

outcome child_process::finish() {
  close_input();
  // The condition never holds, so this goes on until both outputs have ended or the deadline has
  // passed.
  pump([] { return false; });
  return reaped_outcome();
}

outcome child_process::finish_paced(const pacing& pace, std::string_view input) {
  pending_.append(input);
  const auto held_until = steady::now() + pace.output_held;
  bool reading = pace.output_held.count() == 0;
  while ((out_ >= 0 || err_ >= 0) && !deadline_.passed()) {
    // Closing is what tells the child that its input has ended; with no input at all this happens
    // in the first round.
    if (in_ >= 0 && unfed() == 0) detail::close_fd(in_);
    if (!reading) {
      const char state = detail::process_state(pid_);
      // Any sleep ends the hold, not only one in a write to the output; so does the child's end,
      // or the time limit if it keeps running. Once set, reading stays on.
      reading = state == 'S' || state == 'Z' || state == 0 || steady::now() >= held_until;
    }
    pollfd fds[3];
    nfds_t count = 0;
    // While held, the output is left out of the poll so that it can fill; standard error is still
    // read.
    if (out_ >= 0 && reading) fds[count++] = {out_, POLLIN, 0};
    if (err_ >= 0) fds[count++] = {err_, POLLIN, 0};
    if (in_ >= 0) fds[count++] = {in_, POLLOUT, 0};
    // The wait is 1 ms at most, so the child's state and the deadline are looked at again even if
    // no descriptor becomes ready.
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

void child_process::feed_input(std::size_t most) {
  if (in_ < 0 || unfed() == 0) return;
  // One write that may take only part; the rest stays pending from fed_ on. If the pipe is full
  // (EAGAIN), nothing changes and the caller polls again.
  const ssize_t n = ::write(in_, pending_.data() + fed_, std::min(most, unfed()));
  if (n > 0) {
    fed_ += static_cast<std::size_t>(n);
    if (fed_ == pending_.size()) {
      pending_.clear();
      fed_ = 0;
    }
  } else if (n < 0 && errno != EINTR && errno != EAGAIN) {
    pending_.clear();  // the child's input end is gone
    fed_ = 0;
    detail::close_fd(in_);
  }
}

void child_process::take(int fd, std::size_t most) {
  // Settled before the read because close_fd sets out_ to -1, after which the comparison would no
  // longer tell the two streams apart.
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

void child_process::end_message_output_once_ended() {
  // The end of standard error is taken as the hint that the child may be done, so no status is
  // asked for before it.
  if (out_mode_ != output_mode::datagram_socket || out_ < 0 || err_ >= 0) return;
  // The child must be reaped before the socket is drained: a drain done first could miss a message
  // sent just after it.
  if (!reaped_) reaped_ = detail::has_ended(pid_, result_.status);
  if (!reaped_) return;
  deadline_.forget_child();
  for (;;) {
    // MSG_DONTWAIT turns an empty socket into an error return, which ends the loop where a plain
    // recv would wait.
    const ssize_t n = ::recv(out_, buffer_.data(), buffer_.size(), MSG_DONTWAIT);
    if (n <= 0) break;
    result_.out.append(buffer_.data(), static_cast<std::size_t>(n));
    result_.messages.emplace_back(buffer_.data(), static_cast<std::size_t>(n));
  }
  detail::close_fd(out_);
}

outcome child_process::reaped_outcome() {
  if (!reaped_) result_.timed_out = !detail::reap(pid_, deadline_, result_.status);
  // Tells release that no child is left to kill. The result is moved out below, so the object has
  // nothing more to give after this.
  pid_ = -1;
  detail::close_fd(in_);
  detail::close_fd(out_);
  detail::close_fd(err_);
  return std::move(result_);
}

bool child_process::pump(const std::function<bool()>& done, deadline* step) {
  while (!done()) {
    end_message_output_once_ended();
    pollfd fds[3];
    nfds_t count = 0;
    if (out_ >= 0) fds[count++] = {out_, POLLIN, 0};
    if (err_ >= 0) fds[count++] = {err_, POLLIN, 0};
    // Polled only while bytes are pending: a pipe with room is always writable, and poll would
    // return at once in every round.
    if (in_ >= 0 && unfed() > 0) fds[count++] = {in_, POLLOUT, 0};
    if (count == 0) return done();
    // Asked afresh each round because the deadline can move later; the nearer of the two limits
    // bounds the poll.
    int timeout = deadline_.remaining_ms();
    if (step != nullptr) timeout = std::min(timeout, step->remaining_ms());
    if (timeout == 0) return done();
    // A datagram socket is looked at again once the child may have ended.
    if (out_mode_ == output_mode::datagram_socket && err_ < 0) timeout = std::min(timeout, 5);
    const int ready = ::poll(fds, count, timeout);
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) detail::fail("poll");
    for (nfds_t i = 0; i < count; ++i) {
      if (fds[i].revents == 0) continue;
      if (fds[i].fd == in_) {
        feed_input(unfed());
      } else {
        take(fds[i].fd, buffer_.size());
      }
    }
  }
  return true;
}

void child_process::release() noexcept {
  detail::close_fd(in_);
  detail::close_fd(out_);
  detail::close_fd(err_);
  // The process number must be checked: kill with -1 would signal every process the test may
  // signal, and a reaped number may have been reused.
  if (pid_ > 0 && !reaped_) {
    ::kill(pid_, SIGKILL);
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
  }
  pid_ = -1;
}

outcome run(std::string_view input, input_mode in, output_mode out, std::string output_path) {
  child_process child(in, input, out, std::move(output_path));
  return child.finish();
}

outcome run_with_arguments(std::vector<std::string> arguments, std::string_view input,
                           input_mode in, output_mode out, std::string output_path) {
  child_setup setup;
  setup.arguments = std::move(arguments);
  child_process child(in, input, out, std::move(output_path), std::move(setup));
  return child.finish();
}

}  // namespace morvante_e2e
