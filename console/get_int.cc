#include "console/get_int.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <optional>

#include "console/character_classes.h"
#include "console/field_buffer.h"

namespace console {

namespace {

constexpr std::size_t field_size = 255;
constexpr std::uint64_t max_unsigned = 4294967295U;

// Loading. Once a character has not fit the field, loading stops for good:
// every later step reads nothing, so the characters after the lost one stay
// unread.

/// Loads the next character if it is `a` or `b`; returns it, or 0.
int load(input_file& file, field_buffer& field, int a, int b) {
  if (field.overflowed()) return 0;
  const int c = file.getc();
  if (c == a || c == b) return field.store_char(c) ? c : 0;
  file.ungetc(c);
  return 0;
}

/// Loads a run of `is_member` characters with single underscores after
/// members; the run must begin with a member. Returns whether it loaded a
/// run that ended normally: false too when a character did not fit.
template <bool (*is_member)(int)>
bool load_run(input_file& file, field_buffer& field) {
  if (field.overflowed()) return false;
  int c = file.getc();
  if (!is_member(c)) {
    file.ungetc(c);
    return false;
  }
  do {
    if (!field.store_char(c)) return false;
    c = file.getc();
  } while (is_member(c) || (c == '_' && is_member(field.last())));
  file.ungetc(c);
  return true;
}

bool load_digits(input_file& file, field_buffer& field) { return load_run<is_digit>(file, field); }

void load_extended_digits(input_file& file, field_buffer& field) {
  load_run<is_extended_digit>(file, field);
}

void load_integer(input_file& file, field_buffer& field) {
  file.load_skip();
  load(file, field, '+', '-');
  if (!load_digits(file, field)) return;
  if (const int delimiter = load(file, field, '#', ':')) {
    load_extended_digits(file, field);
    load(file, field, delimiter, delimiter);
  }
  if (load(file, field, 'E', 'e')) {
    load(file, field, '+', '-');
    load_digits(file, field);
  }
}

// Scanning. A refusal is a value here: nothing is raised, since a refused
// field is ordinary input and its caller handles it at once.

/// A number under construction; nothing once the literal is refused.
using number = std::optional<std::uint64_t>;

class scanner {
 public:
  explicit scanner(const field_buffer& field) noexcept : field_(field) {}

  field_result<std::int32_t> scan_integer() {
    if (field_.empty()) return refusal::range;
    const bool negative = at('-');
    if (at('+') || negative) ++position_;
    number value = scan_unsigned(10, is_digit);
    std::uint64_t base = 10;
    if (value && (at('#') || at(':')) && position_ + 1 < field_.size()) {
      base = *value;
      if (base < 2 || base > 16) return refusal::range;
      if (is_extended_digit(field_[position_ + 1])) value = scan_based(base);
    }
    if (value && (at('E') || at('e')) && position_ + 1 < field_.size()) {
      value = scan_exponent(*value, base);
    }
    if (!value) return refusal::range;
    if (negative) {
      if (*value > 2147483648U) return refusal::range;
      return static_cast<std::int32_t>(0U - static_cast<std::uint32_t>(*value));
    }
    if (*value > 2147483647U) return refusal::range;
    return static_cast<std::int32_t>(*value);
  }

  /// Whether the literal used every loaded character.
  bool check_end_of_field() const noexcept { return position_ == field_.size(); }

 private:
  bool at(int c) const noexcept { return position_ < field_.size() && field_[position_] == c; }

  /// Passes `add` each digit of the numeral at the position, which must
  /// begin with a digit; an underscore must stand between two digits. Stops
  /// at the first character that can continue neither, or when `add`
  /// refuses a digit. Returns false when the numeral is refused.
  template <class Add>
  bool scan_numeral(bool (*is_member)(int), Add add) {
    if (position_ == field_.size() || !is_member(field_[position_])) return false;
    for (; position_ < field_.size(); ++position_) {
      if (field_[position_] == '_') {
        // The digit after it is scanned in its place.
        if (position_ + 1 == field_.size() || !is_member(field_[position_ + 1])) return false;
        ++position_;
      }
      const int c = field_[position_];
      if (!is_member(c)) break;
      if (!add(digit_value(c))) return false;
    }
    return true;
  }

  /// A numeral in `base`, which must stay within the unsigned 32-bit range.
  number scan_unsigned(std::uint64_t base, bool (*is_member)(int)) {
    std::uint64_t value = 0;
    const bool scanned = scan_numeral(is_member, [&](std::uint64_t digit) {
      value = value * base + digit;
      return digit < base && value <= max_unsigned;
    });
    if (!scanned) return std::nullopt;
    return value;
  }

  /// The part between the delimiters; the position is on the opening one.
  number scan_based(std::uint64_t base) {
    const int delimiter = field_[position_++];
    const number value = scan_unsigned(base, is_extended_digit);
    if (!value || !at(delimiter)) return std::nullopt;
    ++position_;
    return value;
  }

  /// Multiplies by the base as often as a complete exponent says; an
  /// incomplete one is no exponent, and the position stays on the mark.
  number scan_exponent(std::uint64_t value, std::uint64_t base) {
    const std::size_t mark = position_++;
    if (at('+')) ++position_;
    if (position_ == field_.size() || !is_digit(field_[position_])) {
      position_ = mark;
      return value;
    }
    // Any exponent past 32 overflows a value other than 0, and 0 stays 0
    // whatever the exponent, so the count saturates.
    std::uint64_t exponent = 0;
    const bool scanned = scan_numeral(is_digit, [&](std::uint64_t digit) {
      exponent = std::min<std::uint64_t>(exponent * 10 + digit, 64);
      return true;
    });
    if (!scanned) return std::nullopt;
    if (value == 0) return 0;
    for (std::uint64_t i = 0; i < exponent; ++i) {
      value *= base;
      if (value > max_unsigned) return std::nullopt;
    }
    return value;
  }

  const field_buffer& field_;
  std::size_t position_ = 0;
};

}  // namespace

field_result<std::int32_t> get_int(input_file& file) {
  std::array<char, field_size> storage;  // filled only as far as it is loaded
  field_buffer field(storage);
  load_integer(file, field);
  if (field.overflowed()) return refusal::data;
  scanner scan(field);
  const field_result<std::int32_t> result = scan.scan_integer();
  if (result.accepted() && !scan.check_end_of_field()) return refusal::data;
  return result;
}

}  // namespace console
