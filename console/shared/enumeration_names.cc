#include "console/shared/enumeration_names.h"

#include <array>

#include "console/shared/letter_case.h"

namespace console {

namespace {

/// `word` without the spaces around it: empty when it is nothing else.
std::string_view without_spaces(std::string_view word) noexcept {
  // A typed word has no spaces, so they are looked for only when it begins
  // or ends with one.
  if (word.empty() || (word.front() != ' ' && word.back() != ' ')) return word;
  const auto first = word.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  return word.substr(first, word.find_last_not_of(' ') + 1 - first);
}

/// Every code as it is: the "capitals" of the quoted form, which is
/// compared as typed.
constexpr std::array<unsigned char, 256> as_typed = [] {
  std::array<unsigned char, 256> table{};
  for (std::size_t c = 0; c < table.size(); ++c) table[c] = static_cast<unsigned char>(c);
  return table;
}();

/// The capitals that `word` is compared in: the lookup's, but for the quoted
/// form, which is compared as it is.
const unsigned char* capitals_of(std::string_view word) noexcept {
  return word.front() == '\'' ? as_typed.data() : lookup_capitals.data();
}

/// Whether `word` in `capitals` is `name`, which is as long: compared as it
/// goes, with no copy of it.
bool equal_to_name(std::string_view word, const unsigned char* capitals,
                   const char* name) noexcept {
  // Counted from the word's length up to its end at 0: bench/README.md,
  // "Loops that count up to 0".
  const char* word_end = word.data() + word.size();
  const char* name_end = name + word.size();
  for (auto i = -static_cast<std::ptrdiff_t>(word.size()); i != 0; ++i) {
    if (capitals[static_cast<unsigned char>(word_end[i])] !=
        static_cast<unsigned char>(name_end[i])) {
      return false;
    }
  }
  return true;
}

}  // namespace

field_result<std::int32_t> value_enumeration_8(std::string_view names,
                                               std::span<const std::uint8_t> starts,
                                               std::span<const std::uint8_t> groups,
                                               std::int32_t last, std::string_view word) {
  word = without_spaces(word);
  // No name of an 8-bit table is longer than 254 characters.
  if (word.empty() || word.size() > 254) return refusal::range;
  const unsigned char* capitals = capitals_of(word);
  const std::size_t group =
      name_group(word.size(), capitals[static_cast<unsigned char>(word.front())]);
  const std::size_t end = groups[group + 1];
  for (std::size_t k = groups[group]; k < end; ++k) {
    // The names of a group stand in order of position.
    const std::size_t j = groups[name_group_count + 1 + k];
    if (static_cast<std::int32_t>(j) > last) break;
    if (static_cast<std::size_t>(starts[j + 1] - starts[j]) == word.size() &&
        equal_to_name(word, capitals, names.data() + starts[j] - 1)) {
      return static_cast<std::int32_t>(j);
    }
  }
  return refusal::range;
}

}  // namespace console
