// The date module's own failure kinds, both handled by the dialogue loop:
// `date_format` (a date was malformed or invalid, and its error line is
// already written) and `date_blank` (an empty line, or exhausted input, where
// a date should begin).
#pragma once

#include "console/failure.h"

namespace date_pack {

using date_format = console::failure_kind<"DATE_PACK.DATE_FORMAT">;
using date_blank = console::failure_kind<"DATE_PACK.DATE_BLANK">;

}  // namespace date_pack
