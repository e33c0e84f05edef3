#include "frame/failure_report.h"

#include <unistd.h>

#include <csignal>
#include <exception>
#include <new>
#include <optional>

#include "console/output/fd_output_stream.h"
#include "frame/finalization.h"
#include "frame/frame_failures.h"
#include "frame/standard_files.h"

namespace frame {

namespace {

// Set just before the failure path hands over standard output and runs the
// finalisation, which it does at most once; the fault handler may read it at
// any moment.
volatile std::sig_atomic_t finalization_done = 0;

/// Async-signal-safe.
void report(const console::failure& occurrence) noexcept {
  to_stderr("\n");
  to_stderr("raised ");
  to_stderr(occurrence.full_name());
  if (!occurrence.message().empty()) {
    to_stderr(" : ");
    to_stderr(occurrence.message());
  }
  to_stderr("\n");
}

}  // namespace

void to_stderr(std::string_view text) noexcept {
  console::fd_output_stream error(STDERR_FILENO);
  for (char c : text) {
    if (c != '\r') static_cast<void>(error.write_alone({&c, 1}, 0, {}));
  }
}

void unhandled_exception_terminate(const console::failure& occurrence) noexcept {
  std::optional<console::failure> replaced;
  if (finalization_done == 0) {
    finalization_done = 1;
    // What standard output holds goes out before the report. A write that
    // the device refuses there came before the failure, and is the one the
    // report names: the run would have ended at it.
    if (const auto refused = hand_over_standard_output()) replaced = *refused;
    if (const auto failed = finalize_program()) replaced = failed;
  }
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
