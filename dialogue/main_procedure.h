// The program's dialogue: the opening banner, then one attempt after another
// (prompt, read a date, echo it with a remark on how it lies to
// `reference_date`, or "try again" after a bad one) until an empty line or
// the end of input at the prompt, then the closing banner.
#pragma once

#include "dates/date.h"

namespace dialogue {

/// Dates are remarked on against this fixed day; the clock is never read.
inline constexpr date_pack::date reference_date{1, date_pack::month_type::january, 2000};

/// Runs the dialogue on the current files. It returns only after an empty
/// line, or the end of input, at the prompt; every failure (the end of input
/// inside a date, a refused read or write) passes out.
void main_procedure();

}  // namespace dialogue
