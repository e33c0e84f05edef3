// The real program on a pseudo-terminal, used as a person would: wait until
// the prompt is on the screen, type a line and Enter, read the answer, end
// the input with the end-of-input key or interrupt with the interrupt key.
// The terminal echoes what is typed and shows each line feed the program
// writes as CR LF, so the expected screen is the program's output with its
// line feeds so shown, and the typed lines between.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>
#include <utmp.h>

#include <string>
#include <string_view>

#include "tests/e2e/process_runner.h"
#include "tests/support/dialogue_texts.h"

namespace morvante_e2e {

using namespace testing_support;
namespace {

constexpr char end_of_input_key = 0x04;  // ^D
constexpr char interrupt_key = 0x03;     // ^C

/// `text` as the terminal shows it: every line feed as CR LF.
std::string on_screen(std::string_view text) {
  std::string shown;
  for (char c : text) {
    if (c == '\n') shown += '\r';
    shown += c;
  }
  return shown;
}

/// The program with standard input, output and error on the slave side of a
/// pseudo-terminal that it has as its controlling terminal, in the usual
/// line mode: canonical input with echo and signal keys, CR turned into LF on
/// input, LF into CR LF on output.
class terminal_session {
 public:
  terminal_session() : deadline_(hard_timeout) {
    detail::ignore_sigpipe();
    const auto [master, slave] = detail::open_terminal([](termios& mode) {
      mode.c_iflag |= ICRNL;
      mode.c_iflag &= ~static_cast<tcflag_t>(INLCR | IGNCR);
      mode.c_oflag |= OPOST | ONLCR;
      mode.c_lflag |= ICANON | ECHO | ISIG;
      mode.c_cc[VEOF] = end_of_input_key;
      mode.c_cc[VINTR] = interrupt_key;
    });
    master_ = master;
    pid_ = ::fork();
    if (pid_ < 0) detail::fail("fork");
    if (pid_ == 0) {
      ::close(master_);
      if (::login_tty(slave) != 0) _exit(126);
      detail::reset_signals_in_child();
      detail::exec_program_in_child();
    }
    deadline_.watch(pid_);
    ::close(slave);
  }

  terminal_session(const terminal_session&) = delete;
  terminal_session& operator=(const terminal_session&) = delete;

  ~terminal_session() {
    detail::close_fd(master_);
    if (pid_ > 0) detail::reap_now(pid_);
  }

  const std::string& screen() const { return screen_; }

  /// Reads the screen until it holds `text`; false if the terminal closed or
  /// the deadline passed first.
  bool read_until(std::string_view text) {
    while (screen_.find(text) == std::string::npos) {
      if (!read_some()) return false;
    }
    return true;
  }

  void type(std::string_view keys) {
    for (std::size_t done = 0; done < keys.size();) {
      const ssize_t n = ::write(master_, keys.data() + done, keys.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) detail::fail("write to the terminal");
      done += static_cast<std::size_t>(n);
    }
  }

  /// Reads the screen until the program has closed the terminal and reaps it.
  outcome finish() {
    while (read_some()) {
    }
    outcome result;
    result.timed_out = !detail::reap(pid_, deadline_, result.status);
    pid_ = -1;
    result.out = screen_;
    return result;
  }

 private:
  /// Adds what the terminal shows next to the screen; false once every
  /// slave descriptor is closed (the master then reads EIO) or at the
  /// deadline.
  bool read_some() {
    if (master_ < 0) return false;
    for (;;) {
      const int timeout = deadline_.remaining_ms();
      if (timeout == 0) return false;
      pollfd ready{master_, POLLIN, 0};
      const int n = ::poll(&ready, 1, timeout);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) detail::fail("poll");
      if (n == 0) return false;
      char buffer[4096];
      const ssize_t got = ::read(master_, buffer, sizeof buffer);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) {
        detail::close_fd(master_);
        return false;
      }
      screen_.append(buffer, static_cast<std::size_t>(got));
      return true;
    }
  }

  deadline deadline_;
  int master_ = -1;
  pid_t pid_ = -1;
  std::string screen_;
};

/// The Enter key as a terminal sends it (CR) and as a line feed.
class enter_key : public testing::TestWithParam<const char*> {};

TEST_P(enter_key, date_typed_at_the_prompt_is_answered_and_end_of_input_closes) {
  terminal_session term;
  // Type only once the prompt is on the screen, as a person would.
  std::string shown = on_screen(opening_banner() + prompt());
  ASSERT_TRUE(term.read_until(shown)) << term.screen();
  ASSERT_EQ(term.screen(), shown);

  term.type(std::string("29 february 2000") + GetParam());
  // The terminal echoes the line and its line end; the program's own line end
  // then leaves an empty screen line before the OK line.
  shown += "29 february 2000\r\n" + on_screen(ok("29 FEBRUARY 2000", to_come) + prompt());
  ASSERT_TRUE(term.read_until("    OK: of course, 29 FEBRUARY 2000 is still to come\r\n"))
      << term.screen();
  ASSERT_TRUE(term.read_until(shown)) << term.screen();
  ASSERT_EQ(term.screen(), shown);

  term.type(std::string(1, end_of_input_key));
  const outcome got = term.finish();
  ASSERT_FALSE(got.timed_out) << "killed after " << hard_timeout.count() << " s";
  EXPECT_EQ(got.out, shown + on_screen(closing_banner()));
  ASSERT_TRUE(got.exited()) << "ended by signal " << got.signal_number();
  EXPECT_EQ(got.exit_code(), 0);
}

INSTANTIATE_TEST_SUITE_P(terminal, enter_key, testing::Values("\r", "\n"),
                         [](const testing::TestParamInfo<const char*>& info) {
                           return std::string(*info.param == '\r' ? "CR" : "LF");
                         });

// The end-of-input key in the middle of a line first hands over what was
// typed; pressed again it ends the input, inside the date. Standard output
// and standard error share the screen, so the close's line end comes before
// the report.
TEST(terminal, end_of_input_key_inside_a_date_ends_through_the_report) {
  terminal_session term;
  const std::string before = on_screen(opening_banner() + prompt());
  ASSERT_TRUE(term.read_until(before)) << term.screen();

  term.type(std::string("12 march") + end_of_input_key + end_of_input_key);
  const outcome got = term.finish();
  ASSERT_FALSE(got.timed_out) << "killed after " << hard_timeout.count() << " s";
  EXPECT_EQ(got.out, before + "12 march" +
                         on_screen(std::string(line_end_at_close) + end_of_input_in_field()));
  ASSERT_TRUE(got.exited()) << "ended by signal " << got.signal_number();
  EXPECT_EQ(got.exit_code(), 1);
}

// The interrupt key at the prompt ends the process by the signal: no
// finalisation and no report.
TEST(terminal, interrupt_key_at_the_prompt_ends_the_process_by_sigint) {
  terminal_session term;
  const std::string before = on_screen(opening_banner() + prompt());
  ASSERT_TRUE(term.read_until(before)) << term.screen();

  term.type(std::string(1, interrupt_key));
  const outcome got = term.finish();
  ASSERT_FALSE(got.timed_out) << "killed after " << hard_timeout.count() << " s";
  EXPECT_EQ(got.out.find("raised"), std::string::npos) << got.out;
  ASSERT_TRUE(got.signalled()) << "exited with status " << got.exit_code();
  EXPECT_EQ(got.signal_number(), SIGINT);
}

}  // namespace
}  // namespace morvante_e2e
