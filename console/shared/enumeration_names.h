// An enumeration's names, written and read: their layout, shared by the
// writer's name image and the reader's name lookup, and those two. The names
// stand back to back in one string, and an index table holds, for each value
// and one past the last, the 1-based position in that string where its name
// begins. With 8-bit entries (hence the _8) no name is longer than 254
// characters. A table keeps beside them its names in groups by their length
// and first character (`name_groups`), worked out from the names when the
// program is compiled, so that the lookup compares a word only with the few
// names of its group. The letter case of typed and written names is
// letter_case.h's.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "console/shared/field_result.h"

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

/// How many groups `name_groups` makes.
inline constexpr std::size_t name_group_count = 64;

/// The group of a name `length` characters long that begins with `first`.
constexpr std::size_t name_group(std::size_t length, unsigned char first) {
  return (length * 8 + first) % name_group_count;
}

/// The names of a table with `Entries - 1` values in their groups: entry g
/// (0..name_group_count) is how many names stand in the groups before g,
/// and after those entries stand the values' positions, group after group,
/// in order of position within a group.
template <std::size_t Entries>
constexpr std::array<std::uint8_t, name_group_count + Entries> name_groups(
    std::string_view names, const std::array<std::uint8_t, Entries>& starts) {
  static_assert(Entries >= 2 && Entries <= 256, "an 8-bit table has 1 to 255 values");
  std::array<std::uint8_t, name_group_count + Entries> index{};
  std::size_t placed = 0;
  for (std::size_t g = 0; g < name_group_count; ++g) {
    index[g] = static_cast<std::uint8_t>(placed);
    for (std::size_t j = 0; j + 1 < Entries; ++j) {
      // An empty name, which no word is equal to, is in no group.
      const auto name = name_at(j, names, starts);
      if (!name.empty() && name_group(name.size(), static_cast<unsigned char>(name.front())) == g) {
        index[name_group_count + 1 + placed++] = static_cast<std::uint8_t>(j);
      }
    }
  }
  index[name_group_count] = static_cast<std::uint8_t>(placed);
  return index;
}

/// The position (0..last) of the name equal to `word`, ignoring spaces (not
/// tabs) around it and letter case: the word is compared in
/// `lookup_capitals`, unless it is the quoted form ('A'), which is compared
/// as it is, and only with the names of its group (`groups`, the table's
/// `name_groups`), in order of position. An empty word, or one equal to no
/// name, is refused as a range failure.
field_result<std::int32_t> value_enumeration_8(std::string_view names,
                                               std::span<const std::uint8_t> starts,
                                               std::span<const std::uint8_t> groups,
                                               std::int32_t last, std::string_view word);

}  // namespace console
