// The three letter-case rules, together because they decide between them
// which typed words name which values, and how names are written:
// - the word reader stores a word with a to z in capitals and every other
//   code as it is (`word_capital`);
// - the name lookup compares a word in capitals that take in the Latin-1
//   small letters too (`lookup_capitals`), so that it finds a name whatever
//   the case it was typed in, whoever gave it the word;
// - a name field written in small letters (`type_set::lower_case`) has
//   only A to Z lowered (`small_letter`).
// Written out by code, so that no locale can change them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace console {

/// a to z become A to Z; every other code, letters from 192 up included,
/// stays as it is.
constexpr int word_capital(int c) { return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c; }

/// The capital of every code for the name lookup: a to z and the small
/// letters 224..246 and 248..254 are 32 below theirs; every other code is
/// its own.
inline constexpr std::array<unsigned char, 256> lookup_capitals = [] {
  std::array<unsigned char, 256> table{};
  for (int c = 0; c < 256; ++c) {
    const bool small = (c >= 'a' && c <= 'z') || (c >= 224 && c <= 246) || (c >= 248 && c <= 254);
    table[static_cast<std::size_t>(c)] = static_cast<unsigned char>(small ? c - 32 : c);
  }
  return table;
}();

/// Letter case of a name field.
enum class type_set : std::uint8_t { lower_case = 0, upper_case = 1 };

/// A to Z become a to z; every other code stays as it is.
constexpr char small_letter(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace console
