// Date values: the leap-year rule, the ordering and equality of dates
// against the calendar of <chrono>, and the month table.
#include "dates/date.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

using date_pack::date;
using date_pack::leap_year;
using date_pack::month_type;

// --- leap years ---

static_assert(!leap_year(1700) && !leap_year(1800) && !leap_year(1900) && !leap_year(2100));
static_assert(!leap_year(2001) && !leap_year(1999));
static_assert(leap_year(1704) && leap_year(1996) && leap_year(2000) && leap_year(2004));
static_assert(leap_year(0) && leap_year(-4) && leap_year(-400) && !leap_year(-100) &&
              !leap_year(-1));
// Defined for every integer, the extremes too.
static_assert(leap_year(std::numeric_limits<std::int32_t>::min()));
static_assert(!leap_year(std::numeric_limits<std::int32_t>::max()));

TEST(LeapYear, AgreesWithTheGregorianCalendarOfChrono) {
  for (int y = -10000; y <= 10000; ++y) {
    ASSERT_EQ(leap_year(y), std::chrono::year{y}.is_leap()) << "year " << y;
  }
}

// --- ordering and equality ---

constexpr date d(std::int32_t day, month_type month, std::int32_t year) {
  return {day, month, year};
}

static_assert(d(31, month_type::december, 1999) < d(1, month_type::january, 2000));
static_assert(!(d(1, month_type::january, 2000) < d(1, month_type::january, 2000)));

/// A date as a failure message shows it, with the month as its position.
std::string image(const date& item) {
  return std::to_string(item.day) + " month " + std::to_string(static_cast<int>(item.month)) + " " +
         std::to_string(item.year);
}

TEST(DateOrder, EdgeCases) {
  struct row {
    date left;
    date right;
    bool less;     // left < right
    bool greater;  // right < left
    bool equal;
  };
  using m = month_type;
  const std::vector<row> rows = {
      // the year decides first
      {d(31, m::december, 1999), d(1, m::january, 2000), true, false, false},
      {d(31, m::january, 2001), d(1, m::february, 2000), false, true, false},
      {d(1, m::january, 1700), d(31, m::december, 2100), true, false, false},
      // then the month, by calendar position
      {d(2, m::january, 2000), d(1, m::february, 2000), true, false, false},
      {d(1, m::february, 2000), d(1, m::january, 2000), false, true, false},
      {d(1, m::november, 2000), d(1, m::december, 2000), true, false, false},
      // then the day
      {d(1, m::march, 2000), d(2, m::march, 2000), true, false, false},
      {d(31, m::may, 2000), d(30, m::may, 2000), false, true, false},
      // the same date is equal and not before itself
      {d(1, m::january, 2000), d(1, m::january, 2000), false, false, true},
      {d(31, m::december, 2100), d(31, m::december, 2100), false, false, true},
      // a date is equal only when all three fields are
      {d(1, m::january, 2001), d(1, m::january, 2000), false, true, false},
      {d(2, m::january, 2000), d(1, m::january, 2000), false, true, false},
      // the fields alone order a day that no month has
      {d(31, m::february, 2001), d(1, m::march, 2001), true, false, false},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(image(r.left) + " against " + image(r.right));
    EXPECT_EQ(r.left < r.right, r.less);
    EXPECT_EQ(r.right < r.left, r.greater);
    EXPECT_EQ(r.left == r.right, r.equal);
    EXPECT_EQ(r.right == r.left, r.equal);
    EXPECT_EQ(r.left != r.right, !r.equal);
  }
}

struct calendar_day {
  date value;
  std::chrono::year_month_day ymd;
};

/// Every valid date 1700..2100, in calendar order.
std::vector<calendar_day> every_date() {
  using namespace std::chrono;
  std::vector<calendar_day> all;
  const sys_days first{year{1700} / January / 1};
  const sys_days last{year{2100} / December / 31};
  for (sys_days day = first; day <= last; day += days{1}) {
    const year_month_day ymd{day};
    all.push_back({{static_cast<std::int32_t>(static_cast<unsigned>(ymd.day())),
                    static_cast<month_type>(static_cast<unsigned>(ymd.month()) - 1),
                    static_cast<std::int32_t>(ymd.year())},
                   ymd});
  }
  return all;
}

TEST(DateOrder, AgreesWithChronoForEveryDate1700To2100) {
  const auto all = every_date();
  ASSERT_EQ(all.size(), 146462U);  // 401 years, 97 of them leap
  // Each date against itself and against later dates at a few distances:
  // the next day, across a month and across a year.
  for (std::size_t i = 0; i < all.size(); ++i) {
    const date& left = all[i].value;
    const date copy = left;
    ASSERT_TRUE(left == copy) << image(left);
    ASSERT_FALSE(left < copy) << image(left);
    for (const std::size_t distance : {1U, 31U, 366U}) {
      if (i + distance >= all.size()) continue;
      const date& right = all[i + distance].value;
      ASSERT_TRUE(left < right) << image(left) << " < " << image(right);
      ASSERT_FALSE(right < left) << image(right) << " < " << image(left);
      ASSERT_FALSE(left == right) << image(left) << " == " << image(right);
    }
  }
  // And pairs drawn at random, in both orders, against chrono's comparison.
  std::mt19937 draw(20000101);
  std::uniform_int_distribution<std::size_t> index(0, all.size() - 1);
  for (int k = 0; k < 200000; ++k) {
    const auto& a = all[index(draw)];
    const auto& b = all[index(draw)];
    ASSERT_EQ(a.value < b.value, a.ymd < b.ymd) << image(a.value) << " < " << image(b.value);
    ASSERT_EQ(a.value == b.value, a.ymd == b.ymd) << image(a.value) << " == " << image(b.value);
  }
}

// --- the month table ---

TEST(MonthTable, NamesAndStartsAgree) {
  static_assert(date_pack::month_names.size() == 74);
  static_assert(date_pack::month_starts.front() == 1 && date_pack::month_starts.back() == 75);
  static_assert(date_pack::last_month == 11);
  static_assert(static_cast<int>(month_type::december) == date_pack::last_month);
  struct row {
    month_type month;
    const char* name;
    std::size_t length;
  };
  using m = month_type;
  const std::vector<row> rows = {
      {m::january, "JANUARY", 7}, {m::february, "FEBRUARY", 8}, {m::march, "MARCH", 5},
      {m::april, "APRIL", 5},     {m::may, "MAY", 3},           {m::june, "JUNE", 4},
      {m::july, "JULY", 4},       {m::august, "AUGUST", 6},     {m::september, "SEPTEMBER", 9},
      {m::october, "OCTOBER", 7}, {m::november, "NOVEMBER", 8}, {m::december, "DECEMBER", 8},
  };
  ASSERT_EQ(rows.size(), date_pack::month_starts.size() - 1);
  std::string joined;
  for (std::size_t p = 0; p < rows.size(); ++p) {
    SCOPED_TRACE(rows[p].name);
    EXPECT_EQ(static_cast<std::size_t>(rows[p].month), p);
    const std::size_t start = date_pack::month_starts[p];
    const std::size_t next = date_pack::month_starts[p + 1];
    EXPECT_EQ(next - start, rows[p].length);
    EXPECT_EQ(date_pack::month_names.substr(start - 1, next - start), rows[p].name);
    joined += rows[p].name;
  }
  EXPECT_EQ(joined, date_pack::month_names);
}

}  // namespace
