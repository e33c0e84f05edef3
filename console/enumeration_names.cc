#include "console/enumeration_names.h"

#include "console/letter_case.h"

namespace console {

namespace {

/// Whether `word` in lookup capitals is `name`, which is as long.
bool equal_in_capitals(std::string_view word, std::string_view name) noexcept {
  for (std::size_t i = 0; i < word.size(); ++i) {
    if (lookup_capital(static_cast<unsigned char>(word[i])) !=
        static_cast<unsigned char>(name[i])) {
      return false;
    }
  }
  return true;
}

}  // namespace

field_result<std::int32_t> value_enumeration_8(std::string_view names,
                                               std::span<const std::uint8_t> starts,
                                               std::int32_t last, std::string_view word) {
  // A typed word has no spaces, so they are looked for only when it begins
  // or ends with one.
  if (word.empty()) return refusal::range;
  if (word.front() == ' ' || word.back() == ' ') {
    const auto first = word.find_first_not_of(' ');
    if (first == std::string_view::npos) return refusal::range;
    word = word.substr(first, word.find_last_not_of(' ') + 1 - first);
  }
  // The word is compared in capitals as it goes, with no copy of it; only a
  // name as long as the word can be equal.
  const bool quoted = word.front() == '\'';
  for (std::int32_t j = 0; j <= last; ++j) {
    const std::size_t first = starts[static_cast<std::size_t>(j)];
    if (starts[static_cast<std::size_t>(j) + 1] - first != word.size()) continue;
    const char* name = names.data() + first - 1;
    if (quoted ? word.compare(0, word.size(), name, word.size()) == 0
               : equal_in_capitals(word, name)) {
      return j;
    }
  }
  return refusal::range;
}

}  // namespace console
