#include "dates/date_io.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <string_view>

#include "console/current_files.h"
#include "console/shared/field_result.h"
#include "dates/int_io.h"
#include "dates/month_io.h"

namespace date_pack {

namespace {

// Every error line begins so.
constexpr std::string_view error_start = "    **** error: ";

/// A whole error line as one constant, `error_start` then the text, so that
/// it is one `put_line`. The two error lines that show a month or a year are
/// made of three calls instead: `error_start`, the field, and the rest of
/// the line.
template <std::size_t N>
struct error_line {
  consteval error_line(const char (&text)[N]) {
    std::copy(error_start.begin(), error_start.end(), chars.begin());
    std::copy(text, text + N - 1, chars.begin() + error_start.size());
  }
  constexpr operator std::string_view() const noexcept { return {chars.data(), chars.size()}; }

  std::array<char, error_start.size() + N - 1> chars{};
};

constexpr error_line day_error("day must be in the range 1..31");
constexpr error_line month_error("month must be spelt in full");
constexpr error_line year_error("year must be in the range 1700..2100");
constexpr error_line february_error("February never has that many days!");

/// Ends the read with its error line, or with the rest of one whose start
/// and field are already written.
date_outcome refuse(std::string_view line) {
  console::current_output().put_line(line);
  return date_outcome::date_format;
}

/// Reads an integer field; refused when it is malformed or outside
/// first..last.
console::field_result<std::int32_t> field_within(std::int32_t first, std::int32_t last) {
  const auto field = int_io::get();
  if (field.accepted() && (field.value() < first || field.value() > last)) {
    return console::refusal::range;
  }
  return field;
}

date_outcome check_month_length(const date& item) {
  // Every month has 28 days, so that most days need no look at the month.
  if (item.day <= 28) return date_outcome::date_read;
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
      if (item.day > 29) return refuse(february_error);
      if (item.day == 29 && !leap_year(item.year)) {
        out.put(error_start);
        int_io::put(item.year, 4);
        return refuse(" is not a leap year!");
      }
      break;
    default: break;
  }
  return date_outcome::date_read;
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

date_outcome get(date& item) {
  if (console::current_input().end_of_line()) return date_outcome::date_blank;

  const auto day = field_within(1, 31);
  if (!day.accepted()) return refuse(day_error);
  item.day = day.value();

  const auto month = month_io::get();
  if (!month.accepted()) return refuse(month_error);
  item.month = month.value();

  const auto year = field_within(1700, 2100);
  if (!year.accepted()) return refuse(year_error);
  item.year = year.value();

  return check_month_length(item);
}

}  // namespace date_pack
