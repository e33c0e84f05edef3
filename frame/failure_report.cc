#include "frame/failure_report.h"

#include <unistd.h>

#include <array>
#include <csignal>
#include <cstddef>
#include <exception>
#include <new>
#include <optional>
#include <string_view>

#include "console/output/fd_output_stream.h"
#include "frame/ending_signals.h"
#include "frame/finalization.h"
#include "frame/frame_failures.h"
#include "frame/standard_files.h"

namespace frame {

namespace {

// How far the way out has got. The fault handler may come at any moment, and
// a fault during the report leaves that report the one written.
enum : int { working, finishing, reporting };
volatile std::sig_atomic_t stage = working;

/// The report, in one write to standard error, which waits for a stalled
/// reader as any write does. Carriage returns are left out. A refused write
/// is ignored: the status is 1 all the same. Async-signal-safe.
void report(const console::failure& occurrence) noexcept {
  // A line end, "raised ", the name, " : " and the message, and a line end.
  std::array<char, 256 + console::failure::max_message> text;
  std::size_t length = 0;
  const auto add = [&](std::string_view piece) {
    for (char c : piece) {
      if (c != '\r' && length < text.size()) text[length++] = c;
    }
  };
  add("\nraised ");
  add(occurrence.full_name());
  if (!occurrence.message().empty()) {
    add(" : ");
    add(occurrence.message());
  }
  add("\n");
  console::fd_output_stream error(STDERR_FILENO, ending_signal_gate());
  static_cast<void>(error.write_alone({text.data(), length}, 0, {}));
}

}  // namespace

void unhandled_exception_terminate(const console::failure& occurrence) noexcept {
  if (stage == reporting) _exit(1);
  stage = finishing;
  std::optional<console::failure> replaced;
  // What standard output holds goes out before the report. A write that
  // the device refuses there came before the failure, and is the one the
  // report names: the run would have ended at it.
  if (const auto refused = hand_over_standard_output()) replaced = *refused;
  if (const auto failed = finalize_program()) replaced = failed;
  stage = reporting;
  report(replaced ? *replaced : occurrence);
  _exit(1);
}

void terminate_on_current_exception() noexcept {
  try {
    throw;
  } catch (const console::failure& occurrence) {
    unhandled_exception_terminate(occurrence);
  } catch (const std::bad_alloc&) {
    unhandled_exception_terminate(storage_failure("memory exhausted"));
  } catch (const std::exception& unknown) {
    unhandled_exception_terminate(program_failure(unknown.what()));
  } catch (...) {
    unhandled_exception_terminate(program_failure("unknown failure"));
  }
}

void terminate_without_a_handler() noexcept {
  // The program raises no failure inside a catch block, so that a failure
  // under way here is one that left a function that may raise none.
  if (std::current_exception() != nullptr) terminate_on_current_exception();
  unhandled_exception_terminate(storage_failure("memory exhausted"));
}

}  // namespace frame
