// Printing a date in the program's form, and reading one typed as
// "dd month yyyy" with its checks and error lines.
#pragma once

#include <cstdint>

#include "dates/date.h"

namespace date_pack {

/// Writes the day, a blank, the month in capitals, a blank and the year in
/// four digits; no line end.
void put(const date& item);

/// How a read of a date ended. The two refusals are ordinary outcomes of a
/// dialogue, so they are returned, not raised: a bad date costs no more than
/// its error line.
enum class date_outcome : std::uint8_t {
  date_read,    // the date holds the date read, and it is valid
  date_format,  // malformed or invalid; its error line has been written
  date_blank,   // an empty line, or exhausted input, where a date should begin
};

/// Reads and checks one date, field by field: empty line, day, month, year,
/// then the month's length, and fills `item` with it. An empty line (or
/// exhausted input) gives `date_blank` and consumes nothing; the first fault
/// found writes its error line and gives `date_format`, and then `item` must
/// not be used. The end of input while skipping to a field raises
/// `end_error`.
[[nodiscard]] date_outcome get(date& item);

}  // namespace date_pack
