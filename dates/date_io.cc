#include "dates/date_io.h"

#include <optional>
#include <string_view>

#include "console/current_files.h"
#include "dates/int_io.h"
#include "dates/month_io.h"

namespace date_pack {

namespace {

constexpr std::string_view error_start = "    **** error: ";

/// Ends the read with its error line.
date_error refuse(std::string_view error_line) {
  console::current_output().put_line(error_line);
  return date_error::date_format;
}

/// Reads an integer field; nothing when it is malformed or outside
/// first..last.
std::optional<std::int32_t> field_within(std::int32_t first, std::int32_t last) {
  const auto value = int_io::get();
  if (value && *value >= first && *value <= last) return value;
  return std::nullopt;
}

std::optional<date_error> check_month_length(const date& item) {
  auto& out = console::current_output();
  switch (item.month) {
    case month_type::april:
    case month_type::june:
    case month_type::september:
    case month_type::november:
      if (item.day > 30) {
        out.put(error_start);
        month_io::put(item.month);
        return refuse(" only has 30 days");
      }
      break;
    case month_type::february:
      if (item.day > 29) return refuse("    **** error: February never has that many days!");
      if (item.day == 29 && !leap_year(item.year)) {
        out.put(error_start);
        int_io::put(item.year, 4);
        return refuse(" is not a leap year!");
      }
      break;
    default:
      break;
  }
  return std::nullopt;
}

}  // namespace

void put(const date& item) {
  auto& out = console::current_output();
  int_io::put(item.day, 1);
  out.put(' ');
  month_io::put(item.month);
  out.put(' ');
  int_io::put(item.year, 4);
}

std::optional<date_error> get(date& item) {
  if (console::current_input().end_of_line()) return date_error::date_blank;

  const auto day = field_within(1, 31);
  if (!day) return refuse("    **** error: day must be in the range 1..31");
  item.day = *day;

  const auto month = month_io::get();
  if (!month) return refuse("    **** error: month must be spelt in full");
  item.month = *month;

  const auto year = field_within(1700, 2100);
  if (!year) return refuse("    **** error: year must be in the range 1700..2100");
  item.year = *year;

  return check_month_length(item);
}

}  // namespace date_pack
