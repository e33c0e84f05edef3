// Printing a date in the program's form, and reading one typed as
// "dd month yyyy" with its checks and error lines.
#pragma once

#include "dates/date.h"

namespace date_pack {

/// Writes the day, a blank, the month in capitals, a blank and the year in
/// four digits; no line end.
void put(const date& item);

/// Reads and checks one date, field by field: empty line, day, month, year,
/// then the month's length. An empty line (or exhausted input) raises
/// `date_blank` and consumes nothing; the first fault found writes its error
/// line and raises `date_format`. The end of input while skipping to a field
/// passes out as `end_error`. `item` is filled field by field and must not be
/// used after a failure.
void get(date& item);

}  // namespace date_pack
