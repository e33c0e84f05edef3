// The failure path of the process frame: the finalisation before the report,
// the replacement of a failure met by the finalisation, the exact report on
// standard error and exit status 1. Each case ends its process, so each runs
// as a death test in a child of its own.
#include "frame/failure_report.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <cstddef>
#include <cstdlib>
#include <exception>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "console/current_files.h"
#include "console/output/output_file.h"
#include "console/shared/failure.h"
#include "frame/fault_hook.h"
#include "frame/finalization.h"
#include "frame/frame_failures.h"
#include "frame/standard_files.h"
#include "frame/startup.h"
#include "tests/support/current_files_guard.h"
#include "tests/support/recording_output_stream.h"

namespace {

using ::testing::Eq;
using ::testing::ExitedWithCode;

// Standard output as the failure path finds it at the prompt: registered for
// the finalisation, current, and with its line unfinished.
struct output_at_prompt {
  testing_support::recording_output_stream recorded;
  console::output_file out{recorded};
  testing_support::current_files_guard current{nullptr, &out};

  output_at_prompt() {
    frame::chain_file(out);
    out.put("prompt: ");
  }
};

class FailureReport : public ::testing::Test {
 protected:
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST(FailureMessage, IsCutToItsFirst200Characters) {
  const std::string long_message(250, 'm');
  const console::failure cut("FRAME.PROGRAM_FAILURE", long_message);
  EXPECT_EQ(cut.message(), long_message.substr(0, 200));
  EXPECT_EQ(console::end_error("short").message(), "short");
  EXPECT_STREQ(console::end_error().full_name(), "CONSOLE.END_ERROR");
}

TEST_F(FailureReport, NamesTheKindAndItsMessage) {
  EXPECT_EXIT(frame::unhandled_exception_terminate(
                  console::end_error("end of input before the next field")),
              ExitedWithCode(1),
              Eq("\nraised CONSOLE.END_ERROR : end of input before the next field\n"));
}

TEST_F(FailureReport, LeavesOutAnEmptyMessage) {
  EXPECT_EXIT(frame::unhandled_exception_terminate(frame::storage_failure()), ExitedWithCode(1),
              Eq("\nraised FRAME.STORAGE_FAILURE\n"));
}

TEST_F(FailureReport, LeavesOutCarriageReturns) {
  EXPECT_EXIT(frame::unhandled_exception_terminate(frame::program_failure("one\rtwo\r\n")),
              ExitedWithCode(1), Eq("\nraised FRAME.PROGRAM_FAILURE : onetwo\n\n"));
}

TEST_F(FailureReport, ShowsTheFirst200CharactersOfALongMessage) {
  const std::string message(300, 'x');
  EXPECT_EXIT(frame::unhandled_exception_terminate(console::device_error(message)),
              ExitedWithCode(1),
              Eq("\nraised CONSOLE.DEVICE_ERROR : " + message.substr(0, 200) + "\n"));
}

// The close of standard output ends its unfinished line, and a closed file
// leaves the list: the failure path's finalisation then adds nothing.
TEST_F(FailureReport, ClosedFilesLeaveTheList) {
  EXPECT_EXIT(
      {
        output_at_prompt standard_output;
        const auto failed = frame::finalize_program();
        if (failed || standard_output.recorded.text() != "prompt: \n") std::_Exit(2);
        if (frame::finalize_program()) std::_Exit(3);
        frame::unhandled_exception_terminate(console::end_error("after"));
      },
      ExitedWithCode(1), Eq("\nraised CONSOLE.END_ERROR : after\n"));
}

// A line end refused at the close replaces the failure being reported by the
// program failure, which carries the refusal's message.
TEST_F(FailureReport, ReplacesAFailureMetInTheFinalisation) {
  EXPECT_EXIT(
      {
        output_at_prompt standard_output;
        standard_output.recorded.refuse_write(2);
        frame::unhandled_exception_terminate(
            console::end_error("end of input before the next field"));
      },
      ExitedWithCode(1),
      Eq("\nraised FRAME.PROGRAM_FAILURE : standard output refused the line end closing its last "
         "line\n"));
}

// The list of open files holds the three standard files; a fourth is a
// fault of the program, reported, not written past the list's end.
TEST_F(FailureReport, AFourthOpenFileIsTheProgramFailure) {
  EXPECT_EXIT(
      {
        testing_support::recording_output_stream recorded;
        std::vector<std::unique_ptr<console::output_file>> files;
        for (int i = 0; i < 4; ++i) {
          files.push_back(std::make_unique<console::output_file>(recorded));
        }
        try {
          for (const auto& file : files) frame::chain_file(*file);
        } catch (...) {
          frame::terminate_on_current_exception();
        }
      },
      ExitedWithCode(1),
      Eq("\nraised FRAME.PROGRAM_FAILURE : a fourth file opened beside the three standard ones\n"));
}

TEST_F(FailureReport, OtherExceptionsBecomeTheProgramFailure) {
  EXPECT_EXIT(
      {
        try {
          throw std::runtime_error("unexpected");
        } catch (...) {
          frame::terminate_on_current_exception();
        }
      },
      ExitedWithCode(1), Eq("\nraised FRAME.PROGRAM_FAILURE : unexpected\n"));
}

// Processor faults end through the same report with the kind of their fault.
TEST_F(FailureReport, ProcessorFaultsAreReported) {
  struct fault {
    int signal_number;
    const char* report;
  };
  const fault faults[] = {
      {SIGSEGV, "\nraised FRAME.STORAGE_FAILURE : stack overflow or bad memory access (SIGSEGV)\n"},
      {SIGBUS, "\nraised FRAME.STORAGE_FAILURE : bad memory access (SIGBUS)\n"},
      {SIGFPE, "\nraised FRAME.RANGE_FAILURE : integer fault (SIGFPE)\n"},
      {SIGILL, "\nraised FRAME.PROGRAM_FAILURE : illegal instruction (SIGILL)\n"},
  };
  for (const auto& f : faults) {
    SCOPED_TRACE(f.signal_number);
    EXPECT_EXIT(
        {
          frame::install_fault_handler();
          std::raise(f.signal_number);
        },
        ExitedWithCode(1), Eq(f.report));
  }
}

// A stack overflow after start-up: the handler runs on a stack of its own,
// so the overflow is reported as any bad memory access is.
volatile std::size_t never = 0;

[[gnu::noinline]] std::size_t deeper(std::size_t depth) {
  volatile char frame[512] = {};
  frame[depth % sizeof frame] = 1;
  if (depth + 1 == never) return 0;
  return deeper(depth + 1) + frame[0];
}

TEST_F(FailureReport, StackOverflowAfterStartUpIsTheStorageFailure) {
  EXPECT_EXIT(
      {
        frame::initialize();
        static_cast<void>(deeper(0));
      },
      ExitedWithCode(1),
      Eq("\nraised FRAME.STORAGE_FAILURE : stack overflow or bad memory access (SIGSEGV)\n"));
}

// std::terminate with no failure under way: the run time could not make a
// failure's exception, for want of memory, and the storage failure's report
// ends the run rather than an abort. With a failure under way, one that left
// a function that may raise none, that failure's report.
void (*volatile raise_end_error)() = [] {
  throw console::end_error("end of input before the next field");
};

void call_raising_nothing() noexcept { raise_end_error(); }

TEST_F(FailureReport, TerminateEndsWithAReport) {
  EXPECT_EXIT(
      {
        frame::initialize();
        std::terminate();
      },
      ExitedWithCode(1), Eq("\nraised FRAME.STORAGE_FAILURE : memory exhausted\n"));
  EXPECT_EXIT(
      {
        frame::initialize();
        call_raising_nothing();
      },
      ExitedWithCode(1), Eq("\nraised CONSOLE.END_ERROR : end of input before the next field\n"));
}

}  // namespace

// A real fault while a call's bytes are formed, from a string that is not
// there: the complete calls before it go out, the call being formed does
// not, and the close ends the line that the last complete call left before
// the report. Standard output is a regular file, where the calls are held.
TEST_F(FailureReport, RealFaultWhileACallIsFormedPutsOutTheCompleteCallsAndEndsTheirLine) {
  // Forked, not started again, so that the child writes to this file.
  GTEST_FLAG_SET(death_test_style, "fast");
  char name[] = "/tmp/morvante_fault_while_formed_XXXXXX";
  const int file = ::mkstemp(name);
  ASSERT_GE(file, 0);
  EXPECT_EXIT(
      {
        ::dup2(file, STDOUT_FILENO);
        frame::initialize();
        frame::set_up_standard_files();
        console::output_file& out = console::current_output();
        out.put_line("a whole line");
        out.put("an unfinished one");
        const char* volatile nowhere = reinterpret_cast<const char*>(16);
        out.put(std::string_view(nowhere, 8));
        std::_Exit(0);
      },
      ExitedWithCode(1),
      Eq("\nraised FRAME.STORAGE_FAILURE : stack overflow or bad memory access (SIGSEGV)\n"));
  std::string written(64, '\0');
  written.resize(static_cast<std::size_t>(::pread(file, written.data(), written.size(), 0)));
  ::close(file);
  ::unlink(name);
  EXPECT_EQ(written, "a whole line\nan unfinished one\n");
}
