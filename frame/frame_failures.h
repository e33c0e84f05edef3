// The two failure kinds that only the process frame raises: the storage
// failure (a bad memory access, a stack overflow, memory exhausted) and the
// program failure (another fault, a failure inside the finalisation, or a
// fourth file registered for it). Every other kind that can end the run,
// the range failure among them, is console/shared/failure.h's, where the layers
// below can raise it.
#pragma once

#include "console/shared/failure.h"

namespace frame {

using storage_failure = console::failure_kind<"FRAME.STORAGE_FAILURE">;
using program_failure = console::failure_kind<"FRAME.PROGRAM_FAILURE">;

}  // namespace frame
