#include "console/get_int.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <optional>
#include <span>

#include "console/character_classes.h"
#include "console/field_buffer.h"

namespace console {

namespace {

constexpr std::size_t field_size = 255;
constexpr std::uint64_t max_unsigned = 4294967295U;

// Loading. The loader holds the character after what it has loaded, read
// but not yet taken: each step takes it when it can continue the literal and
// reads the next, and the first that cannot is left unread when loading
// ends. Once a character has not fit the field, loading stops at once: that
// character is lost and the rest stays unread.
//
// The loader reads from a source: the file itself, a `getc` for each
// character and a push-back at the end, or the characters at hand, which
// it only looks at and takes once the literal has ended among them.

/// The file, read a character at a time.
class from_file {
 public:
  explicit from_file(input_file& file) noexcept : file_(file) {}
  int read() { return file_.getc(); }
  void leave_unread(int c) { file_.ungetc(c); }

 private:
  input_file& file_;
};

/// The characters at hand. Past them it gives `beyond`, which no literal
/// takes; then loading has ended too early to tell, and nothing is taken.
class from_hand {
 public:
  explicit from_hand(input_file& file) noexcept : file_(file), run_(file.at_hand()) {}
  int read() noexcept {
    if (at_ == run_.size()) {
      ran_out_ = true;
      return beyond;
    }
    return run_[at_++];
  }
  void leave_unread(int c) {
    if (ran_out_) return;
    // Nothing read here yet: `c` is the field's first character, which
    // came from the file.
    if (at_ == 0) {
      file_.ungetc(c);
    } else {
      --at_;
    }
  }
  /// Takes what loading read, as the reads from the file would have; false,
  /// with nothing taken, when the characters at hand ran out first.
  bool finish() noexcept {
    if (ran_out_) return false;
    file_.take(at_);
    return true;
  }

 private:
  // Neither a character nor the end of input or a read failure.
  static constexpr int beyond = -3;

  input_file& file_;
  std::span<const unsigned char> run_;
  std::size_t at_ = 0;
  bool ran_out_ = false;
};

template <class Source>
class loader {
 public:
  /// Loads from `first`, the field's first character, already read.
  loader(Source& source, field_buffer& field, int first)
      : source_(source), field_(field), next_(first) {}

  /// The loading phase of get_int: an optional sign, digits, a based part
  /// between two equal delimiters, an exponent.
  void load_integer() {
    load('+', '-');
    if (load_digits()) {
      if (const int delimiter = load('#', ':')) {
        load_extended_digits();
        load(delimiter, delimiter);
      }
      if (load('E', 'e')) {
        load('+', '-');
        load_digits();
      }
    }
    if (!field_.overflowed()) source_.leave_unread(next_);
  }

 private:
  /// Stores the held character and reads the next; false when it did not
  /// fit, and then nothing more is read.
  bool take() {
    if (!field_.store_char(next_)) return false;
    next_ = source_.read();
    return true;
  }

  /// Loads the held character if it is `a` or `b`; returns it, or 0.
  int load(int a, int b) {
    const int c = next_;
    if (field_.overflowed() || (c != a && c != b)) return 0;
    return take() ? c : 0;
  }

  /// Loads a run of `is_member` characters with single underscores after
  /// members; the run must begin with a member. Returns whether it loaded
  /// one that ended normally: false too when a character did not fit.
  template <bool (*is_member)(int)>
  bool load_run() {
    if (field_.overflowed() || !is_member(next_)) return false;
    do {
      if (!take()) return false;
    } while (is_member(next_) || (next_ == '_' && is_member(field_.last())));
    return true;
  }

  bool load_digits() { return load_run<is_digit>(); }
  void load_extended_digits() { load_run<is_extended_digit>(); }

  Source& source_;
  field_buffer& field_;
  int next_;  // read, not yet loaded
};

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

/// Whether a literal that has loaded digits goes on with `c`: another digit,
/// an underscore, a based part or an exponent.
bool continues_digits(int c) noexcept {
  return is_digit(c) || c == '_' || c == '#' || c == ':' || c == 'E' || c == 'e';
}

/// The value of a decimal field: an optional sign, then one to nine digits
/// with single underscores between them, as nearly every day and year is,
/// when the character that ends it is at hand. Such a field fits and is in
/// range, so loading and scanning it would give this value and leave the
/// same character unread; its characters after `first` are taken. Nothing is
/// taken, and nothing returned, for any other field.
std::optional<std::int32_t> decimal_at_hand(input_file& file, int first) noexcept {
  const auto run = file.at_hand();
  std::size_t at = 0;
  const bool negative = first == '-';
  int c = first;
  if (negative || first == '+') {
    if (run.empty()) return std::nullopt;
    c = run[at++];
  }
  if (!is_digit(c)) return std::nullopt;
  std::int32_t value = c - '0';
  constexpr int most_digits = 9;
  int digits = 1;
  for (; at < run.size(); ++at) {
    c = run[at];
    if (c == '_') {
      if (at + 1 == run.size() || !is_digit(run[at + 1])) return std::nullopt;
      c = run[++at];
    }
    if (is_digit(c)) {
      if (++digits > most_digits) return std::nullopt;
      value = value * 10 + (c - '0');
      continue;
    }
    if (continues_digits(c)) return std::nullopt;
    file.take(at);
    return negative ? -value : value;
  }
  return std::nullopt;
}

}  // namespace

field_result<std::int32_t> get_int(input_file& file) {
  const int first = file.take_after_skip();
  if (const auto value = decimal_at_hand(file, first)) return *value;
  std::array<char, field_size> storage;  // filled only as far as it is loaded
  field_buffer field(storage);
  from_hand hand(file);
  loader(hand, field, first).load_integer();
  // A literal that runs past the bytes at hand has taken nothing from the
  // file: it is loaded again, read from the file itself.
  if (!hand.finish()) {
    field = field_buffer(storage);
    from_file source(file);
    loader(source, field, first).load_integer();
  }
  if (field.overflowed()) return refusal::data;
  scanner scan(field);
  const field_result<std::int32_t> result = scan.scan_integer();
  if (result.accepted() && !scan.check_end_of_field()) return refusal::data;
  return result;
}

}  // namespace console
