// Fuzzes the month field as the date reader reads it: a word into a buffer of
// 9 with get_enum_lit, then the lookup in the month table. Besides not
// crashing: nothing is read past the input; the word read raises nothing but
// `end_error` and refuses only a word too long, at its 10th character; the
// lookup refuses only as a range failure; the stored word is exactly what was
// consumed after the blanks (capitalised, but for the quoted form); a month is
// found exactly when the word, in capitals, is one of the twelve names, and
// the character after it could not have continued the word.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "console/input/input_file.h"
#include "console/shared/character_classes.h"
#include "console/shared/enumeration_names.h"
#include "console/shared/failure.h"
#include "console/shared/letter_case.h"
#include "dates/date.h"
#include "fuzz/fuzz_input.h"
#include "tests/support/memory_input_stream.h"

namespace {

constexpr std::size_t word_size = 9;

/// a to z in capitals; every other code as it is.
std::string ascii_capitals(std::string_view text) {
  std::string capitals(text);
  for (char& c : capitals) {
    c = static_cast<char>(console::word_capital(static_cast<unsigned char>(c)));
  }
  return capitals;
}

/// The month whose name `capitals` is, or -1.
std::int32_t month_named(const std::string& capitals) {
  for (std::int32_t j = 0; j <= date_pack::last_month; ++j) {
    const auto name = console::name_at(static_cast<std::size_t>(j), date_pack::month_names,
                                       date_pack::month_starts);
    if (name == capitals) return j;
  }
  return -1;
}

void check_lookup(const fuzzing::fuzz_input& input, std::size_t consumed, std::string_view word) {
  const std::int32_t named = month_named(ascii_capitals(word));
  const auto found =
      console::value_enumeration_8(date_pack::month_names, date_pack::month_starts,
                                   date_pack::month_name_groups, date_pack::last_month, word);
  if (!found.accepted()) {
    FUZZ_REQUIRE(named == -1);
    return;
  }
  const std::int32_t position = found.value();
  FUZZ_REQUIRE(position >= 0 && position <= date_pack::last_month);
  FUZZ_REQUIRE(position == named);
  if (consumed < input.bytes.size()) {
    // A month name ends in a letter, after which the word would go on over
    // a letter, a digit or an underscore.
    const int next = static_cast<unsigned char>(input.bytes[consumed]);
    FUZZ_REQUIRE(!console::is_letter(next) && !console::is_digit(next) && next != '_');
  }
}

void check_month(const fuzzing::fuzz_input& input,
                 const testing_support::memory_input_stream& stream, console::input_file& file) {
  const std::size_t skipped = fuzzing::skipped_length(input.bytes, input.regular_file);

  std::array<char, word_size> buffer{};
  std::size_t stored = 0;
  try {
    const auto word = file.get_enum_lit(buffer);
    if (!word.accepted()) {
      // The 10th character of the word was read and lost; the 9 before it
      // are in the buffer.
      FUZZ_REQUIRE(word.refused() == console::refusal::data);
      FUZZ_REQUIRE(stream.consumed() == skipped + word_size + 1);
      FUZZ_REQUIRE(stream.consumed() <= input.bytes.size());
      const std::string_view full(buffer.data(), buffer.size());
      FUZZ_REQUIRE(full ==
                   ascii_capitals(std::string_view(input.bytes).substr(skipped, word_size)));
      return;
    }
    stored = word.value();
  } catch (const console::end_error&) {
    FUZZ_REQUIRE(skipped == input.bytes.size());
    FUZZ_REQUIRE(stream.consumed() == input.bytes.size());
    return;
  } catch (const console::failure& failure) {
    fuzzing::escaped(failure);
  }

  FUZZ_REQUIRE(stored <= word_size);
  FUZZ_REQUIRE(skipped < input.bytes.size());
  FUZZ_REQUIRE(stream.consumed() == skipped + stored);
  FUZZ_REQUIRE(stream.consumed() <= input.bytes.size());
  const std::string_view word(buffer.data(), stored);
  const std::string_view taken = std::string_view(input.bytes).substr(skipped, stored);
  FUZZ_REQUIRE(word == (word.starts_with('\'') ? std::string(taken) : ascii_capitals(taken)));

  check_lookup(input, stream.consumed(), word);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return fuzzing::run_on_input(data, size, check_month);
}
