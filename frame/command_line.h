// The command line. The program reads dates from standard input and takes
// no arguments, but, as users of GNU programs expect, `--help` or
// `--version` as the only argument is answered on standard output, without
// reading standard input and before the start-up of the dialogue. Every
// other argument list is ignored: the dialogue runs as without arguments, so
// scripts that pass some keep working.
#pragma once

namespace frame {

/// Writes the usage for `--help` or the version for `--version` when that is
/// the only argument, and returns true; otherwise writes nothing and returns
/// false. A refused write raises the device error, which ends the run
/// through the failure report like any other refused write.
bool answer_command_line(int argc, const char* const argv[]);

}  // namespace frame
