// The program's calendar date: the value type `date`, the months with their
// printed names, the Gregorian leap-year rule and the ordering of dates. All
// of it is constant and needs no input or output; printing and reading a date
// are date_io.h's.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "console/shared/enumeration_names.h"

namespace date_pack {

/// The months in calendar order; a month is stored as its position 0..11.
// clang-format off
enum class month_type : std::uint8_t {
  january, february, march, april, may, june,
  july, august, september, october, november, december,
};
// clang-format on

/// The twelve names in capitals, back to back, in calendar order.
inline constexpr std::string_view month_names =
    "JANUARYFEBRUARYMARCHAPRILMAYJUNEJULYAUGUSTSEPTEMBEROCTOBERNOVEMBERDECEMBER";

/// The 1-based position in `month_names` where each name begins, and one
/// entry just past the last name.
inline constexpr std::array<std::uint8_t, 13> month_starts{1,  8,  16, 21, 26, 29, 33,
                                                           37, 43, 52, 59, 67, 75};

/// The length of the longest name, SEPTEMBER's: a longer word names no month.
inline constexpr std::size_t longest_month_name = 9;
static_assert([] {
  std::size_t longest = 0;
  for (std::size_t j = 0; j + 1 < month_starts.size(); ++j) {
    longest = std::max(longest, console::name_at(j, month_names, month_starts).size());
  }
  return longest == longest_month_name;
}());

/// The months in groups by their names' length and first letter, for the
/// name lookup: eleven groups, with JUNE and JULY in one, so that the lookup
/// seldom compares a month word with a second name.
inline constexpr auto month_name_groups = console::name_groups(month_names, month_starts);
static_assert([] {
  std::size_t groups = 0;
  for (std::size_t g = 0; g < console::name_group_count; ++g) {
    if (month_name_groups[g + 1] != month_name_groups[g]) ++groups;
  }
  return groups == 11;
}());
static_assert([] {
  const std::size_t g = console::name_group(4, 'J');
  const std::size_t first = console::name_group_count + 1 + month_name_groups[g];
  return month_name_groups[g + 1] - month_name_groups[g] == 2 &&
         month_name_groups[first] == static_cast<std::uint8_t>(month_type::june) &&
         month_name_groups[first + 1] == static_cast<std::uint8_t>(month_type::july);
}());

/// The position of the last month, for the name lookup.
inline constexpr std::int32_t last_month = 11;

/// A day 1..31 and a year 1700..2100; whether the day exists in its month is
/// checked only when a date is read.
struct date {
  std::int32_t day;
  month_type month;
  std::int32_t year;

  friend constexpr bool operator==(const date&, const date&) = default;
};

constexpr bool leap_year(std::int32_t year) {
  const bool a = year % 4 == 0;
  const bool b = year % 100 != 0;
  const bool c = year % 400 == 0;
  return a && (b || c);
}

/// Whether `left` lies strictly before `right`: by year, then month, then day.
constexpr bool operator<(const date& left, const date& right) {
  if (left.year != right.year) return left.year < right.year;
  if (left.month != right.month) return left.month < right.month;
  return left.day < right.day;
}

}  // namespace date_pack
