// The reader's character classes, written out by code so that no locale can
// change them. A character is a code 0..255; the end of input (negative)
// belongs to no class.
#pragma once

namespace console {

constexpr bool is_blank(int c) { return c == ' ' || c == '\t'; }
constexpr bool is_line_terminator(int c) { return c == '\n'; }
constexpr bool is_page_terminator(int c) { return c == '\f'; }
constexpr bool is_digit(int c) { return c >= '0' && c <= '9'; }
constexpr bool is_extended_digit(int c) {
  return is_digit(c) || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}
/// A to Z, a to z and the accented letters 192..255 but for 215 and 247.
constexpr bool is_letter(int c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
         (c >= 192 && c <= 255 && c != 215 && c != 247);
}
constexpr bool is_graphic(int c) { return (c >= 32 && c <= 126) || (c >= 128 && c <= 255); }

/// a to z become A to Z; every other code, letters from 192 up included,
/// stays as it is.
constexpr int to_capital(int c) { return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c; }

/// The value of an extended digit: 0..9, then A to F and a to f as 10..15.
constexpr unsigned digit_value(int c) {
  if (is_digit(c)) return static_cast<unsigned>(c - '0');
  if (c >= 'a') return static_cast<unsigned>(c - 'a' + 10);
  return static_cast<unsigned>(c - 'A' + 10);
}

}  // namespace console
