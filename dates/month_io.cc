#include "dates/month_io.h"

#include <array>
#include <cstddef>

#include "console/current_files.h"
#include "console/enumeration_names.h"
#include "console/input_file.h"

namespace date_pack::month_io {

namespace {

/// The length of SEPTEMBER, the longest name: a longer word names no month.
constexpr std::size_t word_size = 9;

}  // namespace

void put(month_type item, std::int32_t width, console::type_set set) {
  const auto name =
      console::image_enumeration_8(static_cast<std::size_t>(item), month_names, month_starts);
  console::current_output().put(name, width, set);
}

console::field_result<month_type> get() {
  std::array<char, word_size> word{};
  const auto length = console::current_input().get_enum_lit(word);
  if (!length.accepted()) return console::refusal::data;
  const auto found = console::value_enumeration_8(month_names, month_starts, last_month,
                                                  {word.data(), length.value()});
  if (!found.accepted()) return console::refusal::data;
  return static_cast<month_type>(found.value());
}

}  // namespace date_pack::month_io
