// Fuzzes the integer field reader over an in-memory standard input, and holds
// it to what it promises besides not crashing: it reads nothing past the
// input; it raises nothing but `end_error`, and that only when nothing but
// blanks and line ends was left; a stream that hands out runs reads the same
// as one that hands out nothing, to the outcome and the characters consumed,
// so that the pass over the characters at hand and the loader over them
// agree with the loader over the file and the scanner; an accepted value
// reads back unchanged from its own decimal image and from the characters it
// was loaded from; and the character that stopped the loading could not have
// continued the literal.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "console/input/get_int.h"
#include "console/input/input_file.h"
#include "console/output/output_file.h"
#include "console/shared/character_classes.h"
#include "console/shared/failure.h"
#include "fuzz/fuzz_input.h"
#include "tests/support/memory_input_stream.h"
#include "tests/support/recording_output_stream.h"

namespace {

using console::is_digit;

/// Whether the loader, having loaded the accepted literal `field`, would
/// have gone on to take `c`. An accepted literal ends in one of three places:
/// in its decimal numeral, where a digit, an underscore (after a digit), a
/// base delimiter or an exponent mark would still be taken; on the closing
/// delimiter of its based part, where only an exponent mark would; or in the
/// digits of its exponent, where only a digit or an underscore would.
bool continues_literal(const std::string& field, int c) {
  const bool exponent_mark = c == 'E' || c == 'e';
  const auto opening = field.find_first_of("#:");
  if (opening == std::string::npos) {
    if (field.find_first_of("Ee") != std::string::npos) return is_digit(c) || c == '_';
    return is_digit(c) || c == '_' || c == '#' || c == ':' || exponent_mark;
  }
  // A based part is accepted only with its closing delimiter, and an E or e
  // inside it is an extended digit, not an exponent.
  const auto closing = field.find(field[opening], opening + 1);
  FUZZ_REQUIRE(closing != std::string::npos);
  if (closing + 1 == field.size()) return exponent_mark;
  return is_digit(c) || c == '_';
}

std::string decimal_image(std::int32_t value) {
  testing_support::recording_output_stream recorded;
  console::output_file out(recorded);
  out.put_int(value, 0, 10);
  return recorded.text();
}

/// Reads `text` as a whole input with get_int; the value must be `value` and
/// every character must have been used.
void require_reads_back(const std::string& text, bool regular_file, std::int32_t value) {
  testing_support::memory_input_stream stream(text, regular_file);
  console::input_file file(stream);
  try {
    FUZZ_REQUIRE(console::get_int(file) == value);
  } catch (const console::failure& failure) {
    fuzzing::escaped(failure);
  }
  FUZZ_REQUIRE(stream.consumed() == text.size());
}

void check_accepted(const fuzzing::fuzz_input& input, std::size_t skipped, std::size_t consumed,
                    std::int32_t value) {
  FUZZ_REQUIRE(consumed > skipped);
  const std::string field = input.bytes.substr(skipped, consumed - skipped);

  const std::string image = decimal_image(value);
  FUZZ_REQUIRE(image == std::to_string(value));
  require_reads_back(image, false, value);

  // The loaded characters alone make the same literal: the stopping
  // character was left unread rather than taken and lost.
  require_reads_back(field, input.regular_file, value);

  if (consumed < input.bytes.size()) {
    FUZZ_REQUIRE(!continues_literal(field, static_cast<unsigned char>(input.bytes[consumed])));
  }
}

/// What one get_int came to: the field, or nothing for `end_error`, and how
/// many characters it consumed.
struct read_result {
  std::optional<console::field_result<std::int32_t>> field;
  std::size_t consumed;

  friend bool operator==(const read_result&, const read_result&) = default;
};

read_result read_field(const testing_support::memory_input_stream& stream,
                       console::input_file& file) {
  read_result result{std::nullopt, 0};
  try {
    result.field = console::get_int(file);
  } catch (const console::end_error&) {
  } catch (const console::failure& failure) {
    fuzzing::escaped(failure);
  }
  result.consumed = stream.consumed();
  return result;
}

void check_get_int(const fuzzing::fuzz_input& input,
                   const testing_support::memory_input_stream& stream, console::input_file& file) {
  const std::size_t skipped = fuzzing::skipped_length(input.bytes, input.regular_file);

  const read_result result = read_field(stream, file);
  FUZZ_REQUIRE(result.consumed <= input.bytes.size());
  FUZZ_REQUIRE(result.consumed >= skipped);
  if (input.run_length != testing_support::nothing_handed_out) {
    testing_support::memory_input_stream each_read(input.bytes, input.regular_file);
    console::input_file from_each_read(each_read);
    FUZZ_REQUIRE(result == read_field(each_read, from_each_read));
  }

  // The end of input is a failure only while skipping towards the field,
  // and then all of the input is gone.
  const bool ended = !result.field;
  FUZZ_REQUIRE(ended == (skipped == input.bytes.size()));
  if (ended) {
    FUZZ_REQUIRE(result.consumed == input.bytes.size());
  } else if (result.field->accepted()) {
    check_accepted(input, skipped, result.consumed, result.field->value());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return fuzzing::run_on_input(data, size, check_get_int);
}
