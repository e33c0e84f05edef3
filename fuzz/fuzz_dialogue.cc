// Fuzzes the whole dialogue over an in-memory standard input and a recording
// standard output. Besides not crashing: the output is made only of the
// dialogue's own texts, in their order (opening banner; per attempt the
// prompt, then an OK line with a valid date and the right remark, or one of
// the six error lines and "    try again ..."; the closing banner), and the
// run ends either normally after the closing banner, with the empty line
// that ended it still unread, or with `end_error` once the input is
// exhausted. No other failure gets out. A run from a stream that hands out
// runs writes, consumes and ends exactly as a run over the same input read
// one character at a time.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "console/input/input_file.h"
#include "console/output/output_file.h"
#include "console/shared/enumeration_names.h"
#include "console/shared/failure.h"
#include "dates/date.h"
#include "dialogue/main_procedure.h"
#include "fuzz/fuzz_input.h"
#include "tests/support/current_files_guard.h"
#include "tests/support/dialogue_texts.h"
#include "tests/support/memory_input_stream.h"
#include "tests/support/recording_output_stream.h"

namespace {

const std::string opening_banner = testing_support::opening_banner();
const std::string prompt = testing_support::prompt();
const std::string closing_banner = testing_support::closing_banner();
constexpr std::string_view ok_start = "\n    OK: of course, ";
constexpr std::string_view error_start = "    **** error: ";
constexpr std::string_view try_again = "    try again ...\n";

constexpr int february = 1;

// Written out here rather than taken from the dates module, so that the
// checker does not share a fault with the code it checks.
bool is_leap(std::int32_t year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

std::int32_t days_in(int month, std::int32_t year) {
  constexpr std::int32_t days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month == february && is_leap(year)) return 29;
  return days[month];
}

bool has_30_days(int month) { return month == 3 || month == 5 || month == 8 || month == 10; }

/// Walks the recorded output from its start.
class output_walker {
 public:
  explicit output_walker(std::string_view text) : rest_(text) {}

  bool at_end() const { return rest_.empty(); }

  bool take(std::string_view text) {
    if (!rest_.starts_with(text)) return false;
    rest_.remove_prefix(text.size());
    return true;
  }

  /// A decimal numeral of at most `max_digits` digits without a leading 0.
  std::optional<std::int32_t> take_number(std::size_t max_digits) {
    std::size_t n = 0;
    while (n < rest_.size() && rest_[n] >= '0' && rest_[n] <= '9') ++n;
    if (n == 0 || n > max_digits || rest_[0] == '0') return std::nullopt;
    std::int32_t value = 0;
    for (std::size_t i = 0; i < n; ++i) value = value * 10 + (rest_[i] - '0');
    rest_.remove_prefix(n);
    return value;
  }

  /// A year as the dialogue prints one: four digits, 1700..2100.
  std::optional<std::int32_t> take_year() {
    const auto year = take_number(4);
    if (!year || *year < 1700 || *year > 2100) return std::nullopt;
    return year;
  }

  /// A month name in capitals; its position 0..11.
  std::optional<int> take_month() {
    for (int j = 0; j <= date_pack::last_month; ++j) {
      if (take(console::name_at(static_cast<std::size_t>(j), date_pack::month_names,
                                date_pack::month_starts))) {
        return j;
      }
    }
    return std::nullopt;
  }

 private:
  std::string_view rest_;
};

/// After "    OK: of course, ": a valid date, its remark and the line end.
void check_ok_line(output_walker& out) {
  const auto day = out.take_number(2);
  FUZZ_REQUIRE(day && *day >= 1 && *day <= 31);
  FUZZ_REQUIRE(out.take(" "));
  const auto month = out.take_month();
  FUZZ_REQUIRE(month);
  FUZZ_REQUIRE(out.take(" "));
  const auto year = out.take_year();
  FUZZ_REQUIRE(year);
  FUZZ_REQUIRE(*day <= days_in(*month, *year));

  // Against 1 JANUARY 2000, compared by year, then month, then day.
  std::string_view remark = " is still to come\n";
  if (*year < 2000) {
    remark = " is past history\n";
  } else if (*year == 2000 && *month == 0 && *day == 1) {
    remark = " is today!!\n";
  }
  FUZZ_REQUIRE(out.take(remark));
}

/// One of the six error lines of a bad date.
void check_error_line(output_walker& out) {
  FUZZ_REQUIRE(out.take(error_start));
  if (out.take("day must be in the range 1..31\n") || out.take("month must be spelt in full\n") ||
      out.take("year must be in the range 1700..2100\n") ||
      out.take("February never has that many days!\n")) {
    return;
  }
  if (const auto month = out.take_month()) {
    FUZZ_REQUIRE(has_30_days(*month));
    FUZZ_REQUIRE(out.take(" only has 30 days\n"));
    return;
  }
  const auto year = out.take_year();
  FUZZ_REQUIRE(year && !is_leap(*year));
  FUZZ_REQUIRE(out.take(" is not a leap year!\n"));
}

enum class ending { closing_banner, after_prompt, after_attempt };

/// Checks the whole output; tells where it stops.
ending walk(std::string_view output) {
  output_walker out(output);
  FUZZ_REQUIRE(out.take(opening_banner));
  for (;;) {
    FUZZ_REQUIRE(out.take(prompt));
    if (out.at_end()) return ending::after_prompt;
    if (out.take(closing_banner)) {
      FUZZ_REQUIRE(out.at_end());
      return ending::closing_banner;
    }
    if (out.take(ok_start)) {
      check_ok_line(out);
    } else {
      check_error_line(out);
      FUZZ_REQUIRE(out.take(try_again));
    }
    if (out.at_end()) return ending::after_attempt;
  }
}

/// What one run of the dialogue did.
struct dialogue_run {
  bool returned;  // rather than ended by `end_error`
  std::string output;
  std::size_t consumed;

  friend bool operator==(const dialogue_run&, const dialogue_run&) = default;
};

dialogue_run run_dialogue(const testing_support::memory_input_stream& in_stream,
                          console::input_file& in_file) {
  testing_support::recording_output_stream out_stream;
  console::output_file out_file(out_stream);

  bool returned = false;
  {
    const testing_support::current_files_guard current(&in_file, &out_file);
    try {
      dialogue::main_procedure();
      returned = true;
    } catch (const console::end_error&) {
    } catch (const console::failure& failure) {
      fuzzing::escaped(failure);
    }
  }
  return {returned, out_stream.text(), in_stream.consumed()};
}

void check_dialogue(const fuzzing::fuzz_input& input,
                    const testing_support::memory_input_stream& in_stream,
                    console::input_file& in_file) {
  const dialogue_run run = run_dialogue(in_stream, in_file);
  FUZZ_REQUIRE(run.consumed <= input.bytes.size());
  const ending how = walk(run.output);
  if (run.returned) {
    // Ended by an empty line, whose line end stays unread, or by the end of
    // input at the prompt.
    FUZZ_REQUIRE(how == ending::closing_banner);
    FUZZ_REQUIRE(run.consumed == input.bytes.size() || input.bytes[run.consumed] == '\n');
  } else {
    FUZZ_REQUIRE(how != ending::closing_banner);
    FUZZ_REQUIRE(run.consumed == input.bytes.size());
  }

  if (input.run_length != testing_support::nothing_handed_out) {
    testing_support::memory_input_stream by_character(input.bytes, input.regular_file);
    console::input_file file(by_character);
    FUZZ_REQUIRE(run == run_dialogue(by_character, file));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return fuzzing::run_on_input(data, size, check_dialogue);
}
