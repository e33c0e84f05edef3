// The date module's integer field converter on the current files: its writer
// for a day or a year, and its free-format reader.
#pragma once

#include <cstdint>
#include <optional>

namespace date_pack::int_io {

/// Writes `item` right-justified in `width`, in `base`.
void put(std::int32_t item, std::int32_t width, std::int32_t base = 10);

/// Reads one integer field; nothing when the field is malformed: a literal
/// the reader refuses, a value outside the signed 32-bit range, or a field
/// too long for the reader. The end of input and a refused read are raised.
std::optional<std::int32_t> get();

}  // namespace date_pack::int_io
