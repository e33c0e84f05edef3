/*
 * Answers a lone `--help` or `--version` with a fixed text on standard output and tells the caller
 * whether it did so. The texts are constants joined at compile time, and one helper writes either
 * of them through a stream of its own. The answer comes before the standard files are set up, so
 * it can't go through the current output file. Signals must already be blocked by then, as the
 * stream takes the gate made at start-up.
 */
#include "frame/command_line.h"

#include <unistd.h>

#include <string_view>

#include "console/output/fd_output_stream.h"
#include "console/shared/failure.h"
#include "console/shared/system_reason.h"
#include "frame/ending_signals.h"

namespace frame {

namespace {

// MORVANTE_VERSION is the project's version and MORVANTE_COPYRIGHT the
// holder line of the licence, both handed in by the build, so the program,
// the manual and the package say the same.
constexpr std::string_view usage =
    "Usage: morvante [--help | --version]\n"
    "Read calendar dates at the console and write each one back with a remark.\n"
    "\n"
    "After a short banner, morvante asks for a date again and again:\n"
    "  Enter date in format dd month yyyy (C/R terminates):\n"
    "Type a day 1..31, a month name spelt in full in any letter case and a year\n"
    "1700..2100, separated by blanks, tabs or line ends (a date may span lines);\n"
    "the day and the year may also be written as 1_999, 16#1F# or 2E3. A valid\n"
    "date is echoed with a remark on whether it lies before, on or after\n"
    "1 JANUARY 2000; a bad one gets an error line, and the prompt comes again.\n"
    "An empty line, or the end of the input, at the prompt ends the dialogue.\n"
    "\n"
    "  --help     display this help and exit\n"
    "  --version  output version information and exit\n"
    "Each option counts only as the one argument: any other arguments, an\n"
    "option with more after it too, are ignored and the dialogue runs.\n"
    "\n"
    "Exit status: 0 when the dialogue ends at the prompt; 1, with a short report\n"
    "on standard error, when standard input or output fails or the input ends\n"
    "anywhere else: before the next field of a date (also after a line of\n"
    "blanks or tabs), or right where the reading of a date stopped, with not\n"
    "even a line end after it (12 march 2000, 12 jan). The rest of the line\n"
    "after that place is thrown away, so x march or 12 jan 2000 as the last\n"
    "line ends with 0.\n"
    "\n"
    "Full documentation: man morvante\n";

// Adjacent literals are joined by the compiler, so both macros must expand to quoted strings.
constexpr std::string_view version =
    "morvante " MORVANTE_VERSION
    "\n"
    "Copyright (C) " MORVANTE_COPYRIGHT
    "\n"
    "License MIT: <https://opensource.org/license/mit>.\n"
    "This is free software: you are free to change and redistribute it.\n"
    "There is NO WARRANTY, to the extent permitted by law.\n";

/// One write of the whole text to standard output.
void write_answer(std::string_view text, const char* refusal) {
  console::fd_output_stream out(STDOUT_FILENO, ending_signal_gate());
  // The throw reaches main's catch block, which reports the failure and ends with status 1.
  if (!out.write_alone(text, 0, {})) throw console::device_refusal(refusal, out.refusal_error());
}

}  // namespace

// `argc` counts the program name too: `morvante --help x` gives 3 and returns false before
// `argv[1]` is read.
bool answer_command_line(int argc, const char* const argv[]) {
  if (argc != 2) return false;
  const std::string_view option = argv[1];
  if (option == "--help") {
    write_answer(usage, "standard output refused the usage text");
  } else if (option == "--version") {
    write_answer(version, "standard output refused the version text");
  } else {
    // The match is exact, so `--Help` or an empty argument lands here with nothing written.
    return false;
  }
  // Reached only after an accepted write; main then skips the dialogue, and the finalisation finds
  // no registered file.
  return true;
}

}  // namespace frame
