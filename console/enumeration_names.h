// An enumeration's names, written and read: their layout, shared by the
// writer's name image and the reader's name lookup, and those two. The names
// stand back to back in one string, and an index table holds, for each value
// and one past the last, the 1-based position in that string where its name
// begins. With 8-bit entries (hence the _8) no name is longer than 254
// characters. The letter case of typed and written names is letter_case.h's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "console/field_result.h"

namespace console {

/// The name of the value at `position`; the table must lie within `names`.
constexpr std::string_view name_at(std::size_t position, std::string_view names,
                                   std::span<const std::uint8_t> indexes) {
  const std::size_t first = indexes[position];
  return {names.data() + first - 1, indexes[position + 1] - first};
}

/// The name of the value at `position`, a view into `names`.
constexpr std::string_view image_enumeration_8(std::size_t position, std::string_view names,
                                               std::span<const std::uint8_t> indexes) {
  return name_at(position, names, indexes);
}

/// The position (0..last) of the name equal to `word`, ignoring spaces (not
/// tabs) around it and letter case: the word is compared in
/// `lookup_capital`s, unless it is the quoted form ('A'), which is compared
/// as it is. An empty word, or one equal to no name, is refused as a range
/// failure.
field_result<std::int32_t> value_enumeration_8(std::string_view names,
                                               std::span<const std::uint8_t> starts,
                                               std::int32_t last, std::string_view word);

}  // namespace console
