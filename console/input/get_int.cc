// Three readers of an integer literal, which must agree on every input:
// - the loader (`loader`), the loading phase: it takes the longest beginning
//   of the input that has the shape of a literal, from the file a character
//   at a time or from the characters at hand;
// - the scanner (`scanner`), the scanning phase: it accepts what was loaded,
//   with its value, or refuses it;
// - the pass over the characters at hand (`accepted_at_hand`), the fast
//   path: in one pass it reads a field that lies whole at hand and that the
//   loader and the scanner would accept, with their value, and takes what
//   they would take; it refuses nothing itself, and leaves every other field
//   to them.
// The numeral's underscore rule, an underscore only between two digits, is
// `read_numeral`'s, which the scanner and the pass at hand both read their
// numerals with. The loader has the shape's half of it: it loads an
// underscore only after a digit, and leaves the rest to the scanner.
//
// What keeps the three equal: the tables of tests/get_int_test.cc, each row
// read from a stream that hands out nothing (the loader over the file, then
// the scanner), from streams that hand out runs of 1, 2, 3 and 5 characters
// (a field that ends within a run read at hand, one cut by the end of a run
// loaded from the file) and from one that hands out the whole input (every
// field read at hand); and fuzz/fuzz_get_int.cc, which reads every input
// also from a stream that hands out nothing and requires the same outcome
// and the same characters consumed, and reads an accepted value back from
// its loaded characters and from its decimal image.
#include "console/input/get_int.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <optional>
#include <span>

#include "console/input/field_buffer.h"
#include "console/shared/character_classes.h"

namespace console {

namespace {

constexpr std::size_t field_size = 255;
// The largest value of the unsigned 32-bit number the scanner accumulates,
// held in 64 bits so that a step beyond it can be seen.
constexpr std::uint64_t largest_value = 4294967295U;

// Loading. The loader keeps the next character, the one after what it has
// loaded, read but not loaded yet: each step loads it when it can continue
// the literal and reads the one after, and the first that cannot is left
// unread when loading ends. Once a character has not fit the field, loading
// stops there: that character is lost and the rest stays unread.
//
// The loader reads from a source: the file itself, a `getc` for each
// character and a push-back at the end, into the field buffer; or the
// characters at hand, which it only looks at, counting what it loads, since
// the field is then those characters themselves; they are taken once the
// literal has ended among them.

/// The file, read a character at a time.
class from_file {
 public:
  explicit from_file(input_file& file) noexcept : file_(file) {}
  int read() { return file_.getc(); }
  void leave_unread(int c) { file_.ungetc(c); }

 private:
  input_file& file_;
};

/// The characters at hand, the field's first one already read. Past them it
/// gives `beyond`, which no literal takes; then loading has ended too early
/// to tell, and nothing may be taken.
class from_hand {
 public:
  explicit from_hand(std::span<const unsigned char> run) noexcept : run_(run) {}
  int read() noexcept {
    if (at_ == run_.size()) {
      ran_out_ = true;
      return beyond;
    }
    return run_[at_++];
  }
  void leave_unread(int) noexcept {
    if (!ran_out_) --at_;
  }
  bool ran_out() const noexcept { return ran_out_; }
  /// How many characters loading has consumed: those it loaded, and the one
  /// that did not fit.
  std::size_t consumed() const noexcept { return at_; }

 private:
  // Neither a character nor the end of input or a read failure.
  static constexpr int beyond = -3;

  std::span<const unsigned char> run_;
  std::size_t at_ = 1;
  bool ran_out_ = false;
};

/// What loading from the characters at hand keeps of the field: its length.
class counted_field {
 public:
  bool store_char(int) noexcept {
    if (size_ == field_size) {
      overflowed_ = true;
      return false;
    }
    ++size_;
    return true;
  }
  bool overflowed() const noexcept { return overflowed_; }
  std::size_t size() const noexcept { return size_; }

 private:
  std::size_t size_ = 0;
  bool overflowed_ = false;
};

template <class Source, class Field>
class loader {
 public:
  /// Loads from `first`, the field's first character, already read.
  loader(Source& source, Field& field, int first) : source_(source), field_(field), next_(first) {}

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
  /// Stores the next character and reads the one after it; false when it
  /// did not fit, and then nothing more is read.
  bool load_next() {
    if (!field_.store_char(next_)) return false;
    previous_ = next_;
    next_ = source_.read();
    return true;
  }

  /// Loads the next character if it is `a` or `b`; returns it, or 0.
  int load(int a, int b) {
    const int c = next_;
    if (field_.overflowed() || (c != a && c != b)) return 0;
    return load_next() ? c : 0;
  }

  /// Loads a run of `is_member` characters, with an underscore loaded only
  /// after a member; the run must begin with a member. Returns whether it
  /// loaded one that ended normally: false too when a character did not fit.
  template <bool (*is_member)(int)>
  bool load_run() {
    if (field_.overflowed() || !is_member(next_)) return false;
    do {
      if (!load_next()) return false;
    } while (is_member(next_) || (next_ == '_' && is_member(previous_)));
    return true;
  }

  bool load_digits() { return load_run<is_digit>(); }
  void load_extended_digits() { load_run<is_extended_digit>(); }

  Source& source_;
  Field& field_;
  int next_;          // read, not yet loaded
  int previous_ = 0;  // the last character loaded
};

// The numeral, for the scanner and the pass at hand.

static_assert(underscore_digit >= 16 && no_digit > underscore_digit);

/// How a numeral read by `read_numeral` ended.
enum class numeral_end : std::uint8_t {
  ended,                 // before a character that continues it neither way
  refused,               // no digit first, a refused digit, no digit after an underscore
  cut,                   // the characters ran out after a digit
  cut_after_underscore,  // they ran out after an underscore
};

/// Reads the numeral at `at`, which is before `end`: digits with single
/// underscores between them, a digit being a code whose `digit_values`
/// entry is below `digits` (at most 16, so that the underscore is never
/// one). Passes `add` the value of each digit, which it may refuse, and
/// leaves `at` where the numeral ended.
template <class Add>
numeral_end read_numeral(const unsigned char*& at, const unsigned char* end, std::uint64_t digits,
                         Add add) {
  std::uint64_t digit = digit_values[*at];
  if (digit >= digits) return numeral_end::refused;
  for (;;) {
    if (!add(digit)) return numeral_end::refused;
    if (++at == end) return numeral_end::cut;
    digit = digit_values[*at];
    if (digit < digits) continue;
    if (digit != underscore_digit) return numeral_end::ended;
    // The underscore rule: the digit after it is read in its place.
    if (++at == end) return numeral_end::cut_after_underscore;
    digit = digit_values[*at];
    if (digit >= digits) return numeral_end::refused;
  }
}

// Scanning. A refusal is a value here: nothing is raised, since a refused
// field is ordinary input and its caller handles it next.

/// The unsigned value of a literal under construction; nothing once the
/// literal is refused.
using partial_value = std::optional<std::uint64_t>;

class scanner {
 public:
  explicit scanner(std::span<const unsigned char> field) noexcept : field_(field) {}

  field_result<std::int32_t> scan_integer() {
    if (field_.empty()) return refusal::range;
    const bool negative = is_at('-');
    if (is_at('+') || negative) ++position_;
    partial_value value = scan_unsigned(10, decimal_digits);
    std::uint64_t base = 10;
    if (value && (is_at('#') || is_at(':')) && position_ + 1 < field_.size()) {
      base = *value;
      if (base < 2 || base > 16) return refusal::range;
      if (is_extended_digit(field_[position_ + 1])) value = scan_based(base);
    }
    if (value && (is_at('E') || is_at('e')) && position_ + 1 < field_.size()) {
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
  // The digits of a numeral, as `read_numeral` counts them: those of base
  // 10, and the extended digits of a based part, which are refused there if
  // not below its base.
  static constexpr std::uint64_t decimal_digits = 10;
  static constexpr std::uint64_t extended_digits = 16;

  /// Whether the character at the position is `c`.
  bool is_at(int c) const noexcept { return position_ < field_.size() && field_[position_] == c; }

  /// Passes `add` each digit of the numeral at the position, which must
  /// begin with a digit, and moves the position past it; `add` may refuse
  /// a digit. Returns false when the numeral is refused.
  template <class Add>
  bool scan_numeral(std::uint64_t digits, Add add) {
    if (position_ == field_.size()) return false;
    const unsigned char* at = field_.data() + position_;
    const numeral_end ended = read_numeral(at, field_.data() + field_.size(), digits, add);
    position_ = static_cast<std::size_t>(at - field_.data());
    // The field is whole, so a numeral cut by its end after a digit ends
    // there.
    return ended == numeral_end::ended || ended == numeral_end::cut;
  }

  /// A numeral in `base`, which must stay within the unsigned 32-bit range.
  partial_value scan_unsigned(std::uint64_t base, std::uint64_t digits) {
    std::uint64_t value = 0;
    const bool scanned = scan_numeral(digits, [&](std::uint64_t digit) {
      value = value * base + digit;
      return digit < base && value <= largest_value;
    });
    if (!scanned) return std::nullopt;
    return value;
  }

  /// The part between the delimiters; the position is on the opening one.
  partial_value scan_based(std::uint64_t base) {
    const int delimiter = field_[position_++];
    const partial_value value = scan_unsigned(base, extended_digits);
    if (!value || !is_at(delimiter)) return std::nullopt;
    ++position_;
    return value;
  }

  /// Multiplies by the base as often as a complete exponent says; an
  /// incomplete one is no exponent, and the position stays on the mark.
  partial_value scan_exponent(std::uint64_t value, std::uint64_t base) {
    const std::size_t mark = position_++;
    if (is_at('+')) ++position_;
    if (position_ == field_.size() || !is_digit(field_[position_])) {
      position_ = mark;
      return value;
    }
    // Any exponent past 32 overflows a value other than 0, and 0 stays 0
    // whatever the exponent, so the count saturates.
    std::uint64_t exponent = 0;
    const bool scanned = scan_numeral(decimal_digits, [&](std::uint64_t digit) {
      exponent = std::min<std::uint64_t>(exponent * 10 + digit, 64);
      return true;
    });
    if (!scanned) return std::nullopt;
    if (value == 0) return 0;
    for (std::uint64_t i = 0; i < exponent; ++i) {
      value *= base;
      if (value > largest_value) return std::nullopt;
    }
    return value;
  }

  std::span<const unsigned char> field_;
  std::size_t position_ = 0;
};

/// Scans the loaded field; loaded characters that the literal does not use
/// refuse it as a data error.
field_result<std::int32_t> scanned(std::span<const unsigned char> field) {
  scanner scan(field);
  const field_result<std::int32_t> result = scan.scan_integer();
  if (result.accepted() && !scan.check_end_of_field()) return refusal::data;
  return result;
}

/// A field found whole at hand and accepted: its value and its length.
struct accepted_field {
  std::int32_t value;
  std::size_t length;
};

// The longest field read at hand: 17 characters, a sign included. No
// numeral in it has more than 17 digits of base 10 or 14 of a base up to 16,
// so none can pass 64 bits however its digits are accumulated, and its range
// is checked once the field has ended rather than at every digit. A longer
// field is read by the loader and the scanner.
constexpr std::size_t longest_at_hand = 17;

/// Reads a numeral at `at`, before `end`, into `value`: digits below `base`
/// with single underscores between them, up to the first character that can
/// continue it neither way, where `at` is left. False when there is no
/// numeral, and when it may go on past `end`. A digit of the literal that is
/// not below the base ends the numeral where no delimiter can.
bool numeral_at_hand(const unsigned char*& at, const unsigned char* end, std::uint64_t base,
                     std::uint64_t& value) noexcept {
  value = 0;
  return read_numeral(at, end, base, [&](std::uint64_t digit) {
           value = value * base + digit;
           return true;
         }) == numeral_end::ended;
}

/// The field that `run` begins with, when it is a literal that loading and
/// scanning would accept, and the character that ends it is at hand too: an
/// optional sign, digits with single underscores, optionally a based part
/// (a base 2..16, the same delimiter either side, extended digits below the
/// base), optionally an exponent (a mark, an optional +, digits), with a
/// value in range. Loading would take exactly these characters, and leave
/// the same one unread; scanning would give this value. Nothing, and
/// nothing taken, for any other field, which the loader and the scanner then
/// read as always.
std::optional<accepted_field> accepted_at_hand(std::span<const unsigned char> run) noexcept {
  const unsigned char* at = run.data();
  // A field that reaches the end of what is read here is left to the loader,
  // whether the bytes at hand end there or it is too long.
  const unsigned char* const end = at + std::min(run.size(), longest_at_hand + 1);
  const bool negative = *at == '-';
  if ((negative || *at == '+') && ++at == end) return std::nullopt;
  std::uint64_t value = 0;
  if (!numeral_at_hand(at, end, 10, value)) return std::nullopt;
  // The numeral ended at hand: `at` is on the character after it.
  std::uint64_t base = 10;
  std::uint64_t exponent = 0;
  if (in_class(*at, char_class::numeral_mark)) {
    if (const int delimiter = *at; delimiter == '#' || delimiter == ':') {
      if (value < 2 || value > 16) return std::nullopt;
      base = value;
      if (++at == end || !numeral_at_hand(at, end, base, value) || *at != delimiter ||
          ++at == end) {
        return std::nullopt;
      }
    }
    if (*at == 'E' || *at == 'e') {
      if (++at == end) return std::nullopt;
      if (*at == '+' && ++at == end) return std::nullopt;
      if (!numeral_at_hand(at, end, 10, exponent)) return std::nullopt;
    }
  }
  // Loading stops where these steps stopped: after the decimal part it goes
  // on only into a based part or an exponent, after a based part only into
  // an exponent, and after an exponent not at all.
  //
  // A value beyond the limit stays beyond it when multiplied, and one within
  // it cannot pass 64 bits in one step.
  const std::uint64_t limit = negative ? 2147483648U : 2147483647U;
  if (value > limit) return std::nullopt;
  for (std::uint64_t i = 0; i < exponent && value != 0; ++i) {
    value *= base;
    if (value > limit) return std::nullopt;
  }
  const auto magnitude = static_cast<std::uint32_t>(value);
  const auto length = static_cast<std::size_t>(at - run.data());
  return accepted_field{static_cast<std::int32_t>(negative ? 0U - magnitude : magnitude), length};
}

/// The field loaded from the file, a character at a time, and scanned.
[[gnu::noinline]] field_result<std::int32_t> loaded_from_file(input_file& file) {
  const int first = file.take_after_skip();
  std::array<char, field_size> storage;  // filled only as far as it is loaded
  field_buffer field(storage);
  from_file source(file);
  loader(source, field, first).load_integer();
  if (field.overflowed()) return refusal::data;
  return scanned(field.chars());
}

/// The field loaded and scanned: from the characters at hand when it ends
/// among them, else from the file. Why it is out of line: bench/README.md,
/// "get_int's loader out of line".
[[gnu::noinline]] field_result<std::int32_t> loaded(input_file& file) {
  if (const auto run = file.at_hand(); !run.empty()) {
    from_hand hand(run);
    counted_field field;
    loader(hand, field, run[0]).load_integer();
    if (!hand.ran_out()) {
      file.take(hand.consumed());
      if (field.overflowed()) return refusal::data;
      return scanned(run.first(field.size()));
    }
  }
  return loaded_from_file(file);
}

}  // namespace

// Performance-critical (24.6 % of a valid date's instructions, bench/run.sh).
[[gnu::noinline]] field_result<std::int32_t> get_int(input_file& file) {
  // A field that ends among the characters at hand is read there, without a
  // read or a copy for each character; its characters are taken once it has
  // ended. One that runs past them has taken nothing, and is loaded from the
  // file.
  if (file.skip_at_hand()) {
    if (const auto accepted = accepted_at_hand(file.at_hand())) {
      file.take(accepted->length);
      return accepted->value;
    }
  }
  return loaded(file);
}

}  // namespace console
