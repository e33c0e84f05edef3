// The process entry: start-up, the dialogue once, the finalisation, and
// status 0; an unhandled failure ends through the failure report instead.
// `--help` or `--version` alone is answered in place of the dialogue.
#include "dialogue/main_procedure.h"
#include "frame/command_line.h"
#include "frame/ending_signals.h"
#include "frame/failure_report.h"
#include "frame/finalization.h"
#include "frame/standard_files.h"
#include "frame/startup.h"

int main(int argc, char* argv[]) {
  frame::initialize();
  try {
    if (!frame::answer_command_line(argc, argv)) {
      frame::set_up_standard_files();
      dialogue::main_procedure();
      // Everything written goes out before the run ends; a write the device
      // refuses ends it through the report, as it would have at the write.
      if (const auto refused = frame::hand_over_standard_output()) throw *refused;
    }
  } catch (...) {
    frame::terminate_on_current_exception();
  }
  if (const auto failed = frame::finalize_program()) frame::unhandled_exception_terminate(*failed);
  frame::check_signals_at_the_end();
  return 0;
}
