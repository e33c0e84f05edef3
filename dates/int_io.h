// The date module's integer field converter on the current files: its writer
// for a day or a year, and its free-format reader.
#pragma once

#include <cstdint>

namespace date_pack::int_io {

/// Writes `item` right-justified in `width`, in `base`.
void put(std::int32_t item, std::int32_t width, std::int32_t base = 10);

/// Reads one integer field. A malformed literal or a value outside the
/// signed 32-bit range raises `data_error`, like every other malformed field.
std::int32_t get();

}  // namespace date_pack::int_io
