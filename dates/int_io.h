// The date module's integer field converter on the current files: its writer
// for a day or a year, and its free-format reader.
#pragma once

#include <cstdint>

#include "console/shared/field_result.h"

namespace date_pack::int_io {

/// Writes `item` right-justified in `width`, in `base`.
void put(std::int32_t item, std::int32_t width, std::int32_t base = 10);

/// Reads one integer field. Every refusal of the integer reader (a
/// malformed literal, a value outside the signed 32-bit range, a field too
/// long) is a data error here. The end of input and a refused read are
/// raised.
console::field_result<std::int32_t> get();

}  // namespace date_pack::int_io
