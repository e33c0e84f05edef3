// The failure kinds of the process frame's run time that no program code
// raises: the storage failure (a bad memory access, a stack overflow, memory
// exhausted) and the program failure (another fault, or a failure inside the
// finalisation). The range failure is console/failure.h's.
#pragma once

#include "console/failure.h"

namespace frame {

using storage_failure = console::failure_kind<"FRAME.STORAGE_FAILURE">;
using program_failure = console::failure_kind<"FRAME.PROGRAM_FAILURE">;

}  // namespace frame
