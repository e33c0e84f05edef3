/*
 * Passes integer fields between the date code and the current files, looked up at each call, and
 * folds the reader's refusals into `data`.
 */
#include "dates/int_io.h"

#include "console/current_files.h"
#include "console/input/get_int.h"

namespace date_pack::int_io {

void put(std::int32_t item, std::int32_t width, std::int32_t base) {
  console::current_output().put_int(item, width, base);
}

console::field_result<std::int32_t> get() {
  const auto field = console::get_int(console::current_input());
  if (!field.accepted()) return console::refusal::data;
  return field;
}

}  // namespace date_pack::int_io
