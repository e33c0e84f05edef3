// The benchmark's input generator: writes on standard output either a
// deterministic mix of valid and invalid date lines ending with an empty
// line, or one of the two large inputs of the memory check, streamed so that
// nothing large need land on disk.
//
//   bench_input dates COUNT [SEED]   COUNT lines, about 6 in 10 valid dates
//   bench_input valid COUNT [SEED]   COUNT valid dates only
//   bench_input plain COUNT [SEED]   COUNT valid dates as "day month year" in
//                                    plain decimals, one blank apart, and no
//                                    empty line: what date -f and strptime
//                                    read too
//   bench_input dates-plain COUNT [SEED]
//   bench_input valid-plain COUNT [SEED]
//                                    the lines of dates or valid with the
//                                    same seed, each valid date in the plain
//                                    form above (its month word as typed),
//                                    each invalid line as it is, and no empty
//                                    line: the same dates for date -f
//   bench_input long-line BYTES      a bad date, then BYTES letters, no line end
//   bench_input blanks BYTES         BYTES blanks and tabs, then one date and an
//                                    empty line
//
// Every date line is a whole attempt: no line leaves a field to the next
// line, so the dialogue asks once per line and ends at the final empty line.
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>
#include <string_view>

namespace {

// splitmix64: fully specified, so a seed gives the same file everywhere.
class random_source {
 public:
  explicit random_source(std::uint64_t seed) : state_(seed) {}

  std::uint64_t next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
  }

  /// A number in 0..n-1; the bias of the modulo does not matter here.
  int below(int n) { return static_cast<int>(next() % static_cast<std::uint64_t>(n)); }
  bool chance(int percent) { return below(100) < percent; }

 private:
  std::uint64_t state_;
};

/// Standard output in large blocks; a refused write ends the generator, as
/// when the reader of a pipe has gone.
class block_writer {
 public:
  ~block_writer() { flush(); }

  void add(std::string_view text) {
    buffer_.append(text);
    if (buffer_.size() >= 1 << 20) flush();
  }

  void flush() {
    std::size_t done = 0;
    while (done < buffer_.size()) {
      const ssize_t n = ::write(STDOUT_FILENO, buffer_.data() + done, buffer_.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) std::_Exit(0);
      done += static_cast<std::size_t>(n);
    }
    buffer_.clear();
  }

 private:
  std::string buffer_;
};

constexpr std::array<std::string_view, 12> month_words{
    "january", "february", "march",     "april",   "may",      "june",
    "july",    "august",   "september", "october", "november", "december"};
constexpr std::array<int, 12> month_days{31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

/// The parts one after the other (g++ 12 warns wrongly on `"text" + string`).
std::string joined(std::initializer_list<std::string_view> parts) {
  std::string text;
  for (const std::string_view part : parts) text.append(part);
  return text;
}

bool leap(int year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

std::string in_base(int value, int base) {
  std::string digits;
  do {
    digits.insert(digits.begin(), "0123456789ABCDEF"[value % base]);
    value /= base;
  } while (value > 0);
  return digits;
}

/// One of the numeral forms the reader accepts for `value` (1 or more).
std::string numeral(int value, random_source& random) {
  switch (random.below(10)) {
    case 0: return joined({"0", std::to_string(value)});
    case 1: return joined({"+", std::to_string(value)});
    case 2: return joined({"16#", in_base(value, 16), "#"});
    case 3: return joined({"2:", in_base(value, 2), ":"});
    case 4: {
      if (value % 10 == 0) return joined({std::to_string(value / 10), "E1"});
      const std::string digits = std::to_string(value);
      if (digits.size() == 1) return digits;
      return joined(
          {std::string_view(digits).substr(0, 1), "_", std::string_view(digits).substr(1)});
    }
    default: return std::to_string(value);
  }
}

std::string month_word(int month, random_source& random) {
  std::string word(month_words[static_cast<std::size_t>(month)]);
  switch (random.below(4)) {
    case 0:
      for (char& c : word) c = static_cast<char>(c - 'a' + 'A');
      break;
    case 1: word[0] = static_cast<char>(word[0] - 'a' + 'A'); break;
    default: break;
  }
  return word;
}

std::string separator(random_source& random) {
  constexpr std::array<std::string_view, 4> forms{" ", " ", "  ", "\t"};
  return std::string(forms[static_cast<std::size_t>(random.below(4))]);
}

struct date_fields {
  int day;
  int month;  // 0..11
  int year;
};

date_fields random_date(random_source& random) {
  const int month = random.below(12);
  const int year = 1700 + random.below(401);
  int last = month_days[static_cast<std::size_t>(month)];
  if (month == 1 && !leap(year)) last = 28;
  return {1 + random.below(last), month, year};
}

struct valid_line {
  std::string typed;
  // The same date as date -f reads it; the random draws are the typed form's.
  std::string plain;
};

valid_line valid_date(random_source& random) {
  const date_fields date = random_date(random);
  const std::string day = numeral(date.day, random);
  const std::string after_day = separator(random);
  const std::string month = month_word(date.month, random);
  const std::string after_month = separator(random);
  const std::string year = numeral(date.year, random);
  valid_line line{joined({day, after_day, month, after_month, year}),
                  joined({std::to_string(date.day), " ", month, " ", std::to_string(date.year)})};
  if (random.chance(10)) line.typed += " and more";
  return line;
}

std::string plain_date(random_source& random) {
  const date_fields date = random_date(random);
  return joined({std::to_string(date.day), " ", month_word(date.month, random), " ",
                 std::to_string(date.year)});
}

std::string invalid_date(random_source& random) {
  const std::string month = month_word(random.below(12), random);
  switch (random.below(12)) {
    case 0: return joined({"0 ", month, " 2000"});
    case 1: return joined({"32 ", month, " 1999"});
    case 2: return joined({"-5 ", month, " 2000"});
    case 3: return joined({"x ", month, " 2000"});
    case 4: return joined({"99999999999 ", month, " 2000"});
    case 5: return "12 jan 2000";
    case 6: return "12 septembers 2000";
    case 7: return joined({"12 ", month, " 1699"});
    case 8: return joined({"12 ", month, " 2_101"});
    case 9: {
      constexpr std::array<std::string_view, 4> short_months{"april", "june", "september",
                                                             "november"};
      return joined({"31 ", short_months[static_cast<std::size_t>(random.below(4))], " 2000"});
    }
    case 10: return random.chance(50) ? "30 february 2000" : "31 FEBRUARY 2001";
    default: return random.chance(50) ? "29 february 1900" : "29 February 2001";
  }
}

/// The invalid lines are already plain (decimals or a word, one blank apart),
/// so the plain form keeps them: date -f refuses nearly all of them too.
void write_dates(long count, std::uint64_t seed, int valid_percent, bool plain) {
  random_source random(seed);
  block_writer out;
  for (long i = 0; i < count; ++i) {
    if (random.chance(valid_percent)) {
      const valid_line line = valid_date(random);
      out.add(plain ? line.plain : line.typed);
    } else {
      out.add(invalid_date(random));
    }
    out.add("\n");
  }
  if (!plain) out.add("\n");
}

void write_plain_dates(long count, std::uint64_t seed) {
  random_source random(seed);
  block_writer out;
  for (long i = 0; i < count; ++i) {
    out.add(plain_date(random));
    out.add("\n");
  }
}

void write_repeated(long long bytes, std::string_view pattern) {
  block_writer out;
  std::string block;
  while (block.size() < (1 << 16)) block.append(pattern);
  for (long long left = bytes; left > 0;) {
    const auto n = static_cast<std::size_t>(
        left < static_cast<long long>(block.size()) ? left : static_cast<long long>(block.size()));
    out.add(std::string_view(block).substr(0, n));
    left -= static_cast<long long>(n);
  }
}

int usage() {
  std::fputs(
      "usage: bench_input dates|valid|plain|dates-plain|valid-plain COUNT [SEED]\n"
      "       bench_input long-line|blanks BYTES\n",
      stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return usage();
  const std::string_view mode = argv[1];
  const long long amount = std::strtoll(argv[2], nullptr, 10);
  const std::uint64_t seed = argc > 3 ? std::strtoull(argv[3], nullptr, 10) : 20000101;
  if (amount < 0) return usage();
  if (mode == "dates" || mode == "dates-plain") {
    write_dates(static_cast<long>(amount), seed, 60, mode == "dates-plain");
  } else if (mode == "valid" || mode == "valid-plain") {
    write_dates(static_cast<long>(amount), seed, 100, mode == "valid-plain");
  } else if (mode == "plain") {
    write_plain_dates(static_cast<long>(amount), seed);
  } else if (mode == "long-line") {
    // The day is refused at once, and the loop throws the rest of the line
    // away; the input ends without a line end.
    {
      block_writer out;
      out.add("32 march 2000 ");
    }
    write_repeated(amount, "z");
  } else if (mode == "blanks") {
    // The day reader skips all the blanks before it finds the day.
    write_repeated(amount, "    \t");
    block_writer out;
    out.add("1 january 2000\n\n");
  } else {
    return usage();
  }
  return 0;
}
