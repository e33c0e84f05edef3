// The date module's month field converter on the current files: a month
// written by its name, and a month read as its name spelt in full in any
// letter case.
#pragma once

#include <cstdint>

#include "console/shared/field_result.h"
#include "console/shared/letter_case.h"
#include "dates/date.h"

namespace date_pack::month_io {

/// Writes the month's name left-justified in `width`.
void put(month_type item, std::int32_t width = 0,
         console::type_set set = console::type_set::upper_case);

/// Reads a month word. A word that is not one of the twelve names (an
/// overlong word among them) is a data error. The end of input and a
/// refused read are raised.
console::field_result<month_type> get();

}  // namespace date_pack::month_io
