#include "dates/month_io.h"

#include <array>
#include <cstddef>
#include <string_view>

#include "console/current_files.h"
#include "console/input/input_file.h"
#include "console/shared/enumeration_names.h"

namespace date_pack::month_io {

// Performance-critical (6.4 % of a valid date's instructions, bench/run.sh),
// with the name field's put inlined.
void put(month_type item, std::int32_t width, console::type_set set) {
  const auto name =
      console::image_enumeration_8(static_cast<std::size_t>(item), month_names, month_starts);
  // No name is longer than SEPTEMBER; why it is cut there: bench/README.md,
  // "A month's name, bounded".
  console::current_output().put(name.substr(0, longest_month_name), width, set);
}

console::field_result<month_type> get() {
  auto& file = console::current_input();
  // A word whole at hand is looked up where it lies, and taken: the lookup
  // compares in capitals, so it needs no copy in the word reader's.
  std::string_view word;
  // A word longer than any name is refused at the character that does not fit.
  std::array<char, longest_month_name> stored;  // filled only as far as the word is read
  if (file.skip_at_hand()) word = file.word_at_hand(longest_month_name);
  if (!word.empty()) {
    file.take(word.size());
  } else {
    const auto length = file.get_enum_lit(stored);
    if (!length.accepted()) return console::refusal::data;
    word = {stored.data(), length.value()};
  }
  const auto found =
      console::value_enumeration_8(month_names, month_starts, month_name_groups, last_month, word);
  if (!found.accepted()) return console::refusal::data;
  return static_cast<month_type>(found.value());
}

}  // namespace date_pack::month_io
