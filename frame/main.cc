// The process entry: start-up, the dialogue once, the finalisation, and
// status 0; an unhandled failure ends through the failure report instead.
#include "dialogue/main_procedure.h"
#include "frame/failure_report.h"
#include "frame/open_files.h"
#include "frame/startup.h"

int main() {
  frame::initialize();
  try {
    frame::initialize_program();
    dialogue::main_procedure();
  } catch (...) {
    frame::terminate_on_current_exception();
  }
  if (const auto failed = frame::finalize_program()) frame::unhandled_exception_terminate(*failed);
  return 0;
}
