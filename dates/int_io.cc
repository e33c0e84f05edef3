#include "dates/int_io.h"

#include "console/current_files.h"
#include "console/failure.h"
#include "console/get_int.h"

namespace date_pack::int_io {

void put(std::int32_t item, std::int32_t width, std::int32_t base) {
  console::current_output().put_int(item, width, base);
}

std::int32_t get() {
  try {
    return console::get_int(console::current_input());
  } catch (const console::range_failure& refused) {
    throw console::data_error(refused.message());
  }
}

}  // namespace date_pack::int_io
