// The layout of an enumeration's names, shared by the writer's name image and
// the reader's name lookup: the names stand back to back in one string, and an
// index table holds, for each value and one past the last, the 1-based
// position in that string where its name begins.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace console {

/// The name of the value at `position`.
constexpr std::string_view name_at(std::size_t position, std::string_view names,
                                   std::span<const std::uint8_t> indexes) {
  const std::size_t first = indexes[position];
  return names.substr(first - 1, indexes[position + 1] - first);
}

}  // namespace console
