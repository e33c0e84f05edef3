#include "console/get_int.h"

#include <algorithm>
#include <array>
#include <cstddef>

#include "console/character_classes.h"
#include "console/failure.h"
#include "console/field_buffer.h"

namespace console {

namespace {

constexpr std::size_t field_size = 255;
constexpr std::uint64_t max_unsigned = 4294967295U;

// Loading

/// Loads the next character if it is `a` or `b`; returns it, or 0.
int load(input_file& file, field_buffer& field, int a, int b) {
  const int c = file.getc();
  if (c == a || c == b) {
    field.store_char(c);
    return c;
  }
  file.ungetc(c);
  return 0;
}

/// Loads a run of `is_member` characters with single underscores after
/// members; the run must begin with a member. Returns whether it loaded any.
template <bool (*is_member)(int)>
bool load_run(input_file& file, field_buffer& field) {
  int c = file.getc();
  if (!is_member(c)) {
    file.ungetc(c);
    return false;
  }
  do {
    field.store_char(c);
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

// Scanning

class scanner {
 public:
  explicit scanner(const field_buffer& field) noexcept : field_(field) {}

  std::int32_t scan_integer() {
    const bool negative = scan_sign();
    std::uint64_t value = scan_unsigned(10, is_digit);
    std::uint64_t base = 10;
    if (at('#') || at(':')) {
      if (position_ + 1 < field_.size()) {
        base = value;
        if (base < 2 || base > 16) throw range_failure("get_int: base outside 2..16");
        if (is_extended_digit(field_[position_ + 1])) value = scan_based(base);
      }
    }
    if ((at('E') || at('e')) && position_ + 1 < field_.size()) value = scan_exponent(value, base);
    if (negative) {
      if (value > 2147483648U) throw range_failure("get_int: value below the integer range");
      return static_cast<std::int32_t>(0U - static_cast<std::uint32_t>(value));
    }
    if (value > 2147483647U) throw range_failure("get_int: value above the integer range");
    return static_cast<std::int32_t>(value);
  }

  /// The literal must use every loaded character.
  void check_end_of_field() const {
    if (position_ < field_.size()) throw data_error("get_int: characters after the literal");
  }

 private:
  bool at(int c) const noexcept { return position_ < field_.size() && field_[position_] == c; }

  bool scan_sign() {
    if (field_.empty()) throw range_failure("get_int: no literal");
    const bool negative = at('-');
    if (at('+') || negative) ++position_;
    if (position_ == field_.size()) throw range_failure("get_int: sign without digits");
    return negative;
  }

  /// Moves from an underscore to the digit that must follow it.
  void scan_underscore(bool (*is_member)(int)) {
    if (position_ + 1 == field_.size() || !is_member(field_[position_ + 1])) {
      throw range_failure("get_int: underscore not followed by a digit");
    }
    ++position_;
  }

  static std::uint64_t checked(std::uint64_t value) {
    if (value > max_unsigned) throw range_failure("get_int: literal too large");
    return value;
  }

  /// Passes `add` each digit of the numeral at the position, which must
  /// begin with a digit; single underscores may stand between digits. Stops
  /// at the first character that can continue neither.
  template <class Add>
  void scan_numeral(bool (*is_member)(int), Add add) {
    if (position_ == field_.size() || !is_member(field_[position_])) {
      throw range_failure("get_int: digit expected");
    }
    for (; position_ < field_.size(); ++position_) {
      if (field_[position_] == '_') scan_underscore(is_member);
      const int c = field_[position_];
      if (!is_member(c)) break;
      add(digit_value(c));
    }
  }

  std::uint64_t scan_unsigned(std::uint64_t base, bool (*is_member)(int)) {
    std::uint64_t value = 0;
    scan_numeral(is_member, [&](std::uint64_t digit) {
      if (digit >= base) throw range_failure("get_int: digit not below the base");
      value = checked(value * base + digit);
    });
    return value;
  }

  /// The part between the delimiters; the position is on the opening one.
  std::uint64_t scan_based(std::uint64_t base) {
    const int delimiter = field_[position_++];
    const std::uint64_t value = scan_unsigned(base, is_extended_digit);
    if (!at(delimiter)) throw range_failure("get_int: based literal not closed");
    ++position_;
    return value;
  }

  /// Multiplies by the base as often as a complete exponent says; an
  /// incomplete one is no exponent, and the position stays on the mark.
  std::uint64_t scan_exponent(std::uint64_t value, std::uint64_t base) {
    const std::size_t mark = position_++;
    if (at('+')) ++position_;
    if (position_ == field_.size() || !is_digit(field_[position_])) {
      position_ = mark;
      return value;
    }
    // Any exponent past 32 overflows a value other than 0, and 0 stays 0
    // whatever the exponent, so the count saturates.
    std::uint64_t exponent = 0;
    scan_numeral(is_digit, [&](std::uint64_t digit) {
      exponent = std::min<std::uint64_t>(exponent * 10 + digit, 64);
    });
    if (value == 0) return 0;
    for (std::uint64_t i = 0; i < exponent; ++i) value = checked(value * base);
    return value;
  }

  const field_buffer& field_;
  std::size_t position_ = 0;
};

}  // namespace

std::int32_t get_int(input_file& file) {
  std::array<char, field_size> storage{};
  field_buffer field(storage);
  load_integer(file, field);
  scanner scan(field);
  const std::int32_t value = scan.scan_integer();
  scan.check_end_of_field();
  return value;
}

}  // namespace console
