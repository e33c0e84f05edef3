// The reader's character classes, written out by code so that no locale can
// change them. A character is a code 0..255; the end of input (negative)
// belongs to no class. Most classes are bits of a table of one byte per code
// (`char_classes`), worked out at compile time, so that a test of one class,
// or of several together, is a single look-up. The line feed, the form feed
// and the digits, one code or one run of codes each, are tested by
// comparison, which costs less than the look-up, and so are the graphic
// characters of the quoted form, which have no bit. A second table
// (`digit_values`) gives every code's value as a digit, for the integer
// reader.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace console {

/// The classes, as bits of a code's entry; a set of them tests several at
/// once.
namespace char_class {
inline constexpr std::uint8_t blank = 1;            // space, horizontal tab
inline constexpr std::uint8_t line_terminator = 2;  // line feed
inline constexpr std::uint8_t page_terminator = 4;  // form feed
inline constexpr std::uint8_t digit = 8;            // 0 to 9
inline constexpr std::uint8_t extended_digit = 16;  // 0 to 9, A to F, a to f
/// A to Z, a to z and the accented letters 192..255 but for 215 and 247.
inline constexpr std::uint8_t letter = 32;
/// The delimiters of a based part, # and :, and the exponent marks E and e:
/// what may follow the digits of a numeral in an integer literal.
inline constexpr std::uint8_t numeral_mark = 64;
}  // namespace char_class

inline constexpr std::array<std::uint8_t, 256> char_classes = [] {
  std::array<std::uint8_t, 256> table{};
  for (int c = 0; c < 256; ++c) {
    std::uint8_t bits = 0;
    if (c == ' ' || c == '\t') bits |= char_class::blank;
    if (c == '\n') bits |= char_class::line_terminator;
    if (c == '\f') bits |= char_class::page_terminator;
    if (c >= '0' && c <= '9') bits |= char_class::digit | char_class::extended_digit;
    if ((c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f')) bits |= char_class::extended_digit;
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= 192 && c != 215 && c != 247)) {
      bits |= char_class::letter;
    }
    if (c == '#' || c == ':' || c == 'E' || c == 'e') bits |= char_class::numeral_mark;
    table[static_cast<std::size_t>(c)] = bits;
  }
  return table;
}();

/// Whether `c` belongs to one of the classes in `classes`.
constexpr bool in_class(int c, std::uint8_t classes) {
  return static_cast<unsigned>(c) < 256 &&
         (char_classes[static_cast<std::size_t>(c)] & classes) != 0;
}

constexpr bool is_blank(int c) { return in_class(c, char_class::blank); }
constexpr bool is_line_terminator(int c) { return c == '\n'; }
constexpr bool is_page_terminator(int c) { return c == '\f'; }
// A range test: cheaper than the look-up for this one class.
constexpr bool is_digit(int c) { return c >= '0' && c <= '9'; }
constexpr bool is_extended_digit(int c) { return in_class(c, char_class::extended_digit); }
constexpr bool is_letter(int c) { return in_class(c, char_class::letter); }
constexpr bool is_graphic(int c) { return (c >= 32 && c <= 126) || (c >= 128 && c <= 255); }

/// The value of every code as an extended digit: 0..9, then A to F and a to
/// f as 10..15; `underscore_digit` for the underscore that may stand between
/// digits, and `no_digit` for every other code. One look-up tells whether a
/// code is a digit of a base and its value, or else whether the numeral may
/// go on past it.
inline constexpr std::uint8_t underscore_digit = 16;
inline constexpr std::uint8_t no_digit = 17;
inline constexpr std::array<std::uint8_t, 256> digit_values = [] {
  std::array<std::uint8_t, 256> table{};
  for (int c = 0; c < 256; ++c) {
    std::uint8_t value = no_digit;
    if (c >= '0' && c <= '9') value = static_cast<std::uint8_t>(c - '0');
    if (c >= 'A' && c <= 'F') value = static_cast<std::uint8_t>(c - 'A' + 10);
    if (c >= 'a' && c <= 'f') value = static_cast<std::uint8_t>(c - 'a' + 10);
    if (c == '_') value = underscore_digit;
    table[static_cast<std::size_t>(c)] = value;
  }
  return table;
}();

}  // namespace console
