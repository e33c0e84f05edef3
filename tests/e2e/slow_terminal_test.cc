// The real program writing to a terminal whose reader falls behind: a long
// input streams from a file while nobody reads the screen, so the program
// blocks in a write; stopped and continued there (Ctrl-Z, then fg), the write
// returns the part the terminal took. The program must write the rest and go
// on, ending exactly as the same run to a pipe does.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <string>

#include "tests/e2e/process_runner.h"

namespace morvante_e2e {
namespace {

/// Bad dates: their error lines and the prompts are blocks of several
/// lengths, so the terminal's buffer fills inside a block, not between two.
std::string long_input() {
  std::string input;
  for (int i = 0; i < 2000; ++i) input += i % 3 == 0 ? "12 march 2000\n" : "x march 2000\n";
  return input + "\n";
}

/// The program with standard input from a regular file, standard output on
/// a pseudo-terminal that passes bytes unchanged, and standard error on a
/// pipe.
class slow_terminal {
 public:
  explicit slow_terminal(const std::string& input) : deadline_(hard_timeout) {
    detail::ignore_sigpipe();
    const auto [master, slave] =
        detail::open_terminal([](termios& mode) { mode.c_oflag &= ~static_cast<tcflag_t>(OPOST); });
    master_ = master;
    const int in = detail::regular_file_holding(input);
    int ends[2];
    if (::pipe(ends) != 0) detail::fail("pipe");
    err_ = detail::lift(ends[0]);
    const int err_end = detail::lift(ends[1]);
    pid_ = ::fork();
    if (pid_ < 0) detail::fail("fork");
    if (pid_ == 0) {
      ::dup2(in, STDIN_FILENO);
      ::dup2(slave, STDOUT_FILENO);
      ::dup2(err_end, STDERR_FILENO);
      detail::reset_signals_in_child();
      detail::exec_program_in_child();
    }
    deadline_.watch(pid_);
    ::close(in);
    ::close(slave);
    ::close(err_end);
  }

  slow_terminal(const slow_terminal&) = delete;
  slow_terminal& operator=(const slow_terminal&) = delete;

  ~slow_terminal() {
    detail::close_fd(master_);
    detail::close_fd(err_);
    if (pid_ > 0) detail::reap_now(pid_);
  }

  pid_t pid() const { return pid_; }

  /// Waits, reading nothing, until the program sleeps in its write.
  bool wait_until_blocked_in_write() {
    while (!deadline_.passed()) {
      if (detail::blocked_in_output_write(pid_)) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  }

  /// Waits until the program is stopped.
  bool wait_until_stopped() {
    while (!deadline_.passed()) {
      if (detail::process_state(pid_) == 'T') return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  }

  /// Reads the screen and standard error to their ends and reaps the child.
  outcome finish() {
    outcome result;
    while (master_ >= 0 || err_ >= 0) {
      pollfd fds[2];
      nfds_t count = 0;
      if (master_ >= 0) fds[count++] = {master_, POLLIN, 0};
      if (err_ >= 0) fds[count++] = {err_, POLLIN, 0};
      const int timeout = deadline_.remaining_ms();
      if (timeout == 0) break;
      const int ready = ::poll(fds, count, timeout);
      if (ready < 0 && errno == EINTR) continue;
      if (ready < 0) detail::fail("poll");
      for (nfds_t i = 0; i < count; ++i) {
        if (fds[i].revents == 0) continue;
        const bool screen = fds[i].fd == master_;
        char buffer[4096];
        const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        // Once the program has ended, the master reads EIO.
        if (n <= 0) {
          detail::close_fd(screen ? master_ : err_);
          continue;
        }
        (screen ? result.out : result.err).append(buffer, static_cast<std::size_t>(n));
      }
    }
    result.timed_out = !detail::reap(pid_, deadline_, result.status);
    pid_ = -1;
    return result;
  }

 private:
  deadline deadline_;
  int master_ = -1;
  int err_ = -1;
  pid_t pid_ = -1;
};

TEST(slow_terminal, stopped_and_continued_in_a_write_the_program_writes_the_rest) {
  const std::string input = long_input();
  const outcome to_pipe = run(input, input_mode::regular_file);
  ASSERT_TRUE(to_pipe.exited());
  ASSERT_EQ(to_pipe.exit_code(), 0);

  slow_terminal term(input);
  ASSERT_TRUE(term.wait_until_blocked_in_write()) << "never blocked in its write";
  ::kill(term.pid(), SIGSTOP);
  ASSERT_TRUE(term.wait_until_stopped());
  ::kill(term.pid(), SIGCONT);
  const outcome got = term.finish();
  ASSERT_FALSE(got.timed_out) << "killed after " << hard_timeout.count() << " s";
  EXPECT_EQ(got.err, "");
  EXPECT_TRUE(got.out == to_pipe.out)
      << got.out.size() << " bytes on the screen, " << to_pipe.out.size() << " to a pipe";
  ASSERT_TRUE(got.exited()) << "ended by signal " << got.signal_number();
  EXPECT_EQ(got.exit_code(), 0);
}

}  // namespace
}  // namespace morvante_e2e
