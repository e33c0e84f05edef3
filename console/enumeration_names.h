// An enumeration's names, written and read: their layout, shared by the
// writer's name image and the reader's name lookup, and those two. The names
// stand back to back in one string, and an index table holds, for each value
// and one past the last, the 1-based position in that string where its name
// begins. With 8-bit entries (hence the _8) no name is longer than 254
// characters. A table keeps beside them its names by length
// (`names_by_length`), worked out from the index table when the program is
// compiled, so that the lookup compares a word only with the names as long as
// it. The letter case of typed and written names is letter_case.h's.
#pragma once

#include <array>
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

/// The names of a table with `Entries - 1` values by length: entry n
/// (0..255) is how many names are shorter than n characters, and from entry
/// 256 on stand the values' positions in order of their names' lengths, and
/// in order of position among names as long.
template <std::size_t Entries>
constexpr std::array<std::uint8_t, 256 + Entries - 1> names_by_length(
    const std::array<std::uint8_t, Entries>& starts) {
  static_assert(Entries >= 2 && Entries <= 256, "an 8-bit table has 1 to 255 values");
  std::array<std::uint8_t, 256 + Entries - 1> index{};
  std::size_t placed = 0;
  for (std::size_t n = 0; n < 256; ++n) {
    index[n] = static_cast<std::uint8_t>(placed);
    for (std::size_t j = 0; j + 1 < Entries; ++j) {
      if (static_cast<std::size_t>(starts[j + 1] - starts[j]) == n) {
        index[256 + placed++] = static_cast<std::uint8_t>(j);
      }
    }
  }
  return index;
}

/// The position (0..last) of the name equal to `word`, ignoring spaces (not
/// tabs) around it and letter case: the word is compared in
/// `lookup_capitals`, unless it is the quoted form ('A'), which is compared
/// as it is, and only with the names as long as it (`by_length`, the
/// table's `names_by_length`), in order of position. An empty word, or one
/// equal to no name, is refused as a range failure.
field_result<std::int32_t> value_enumeration_8(std::string_view names,
                                               std::span<const std::uint8_t> starts,
                                               std::span<const std::uint8_t> by_length,
                                               std::int32_t last, std::string_view word);

}  // namespace console
