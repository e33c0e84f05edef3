// The console input reader: the input file state of one file (its stream,
// whether it is open for input, its regular-file flag and the stream's
// one-character look-ahead) and the operations that read it: the line-end
// test, line skipping, and word fields. The character steps `getc`,
// `ungetc`, `take_after_skip` (`load_skip` with the field's first character
// read) and `skip_at_hand` also carry the integer field reader (get_int.h).
//
// Every operation reads its characters in order, as `getc` gives them one at
// a time; nothing consumed is ever put back, and a failure leaves the file
// ready for the next operation, which goes on from the next unread
// character. Where the stream has handed out the bytes that come next (they
// are at hand), the common cases look at them first and take in one step as
// many as those reads would have taken, which comes to the same: the blanks
// before a field, a word or an integer field that ends there, the rest of a
// line, and the one character that the line-end test and a line skipped on a
// disk file look at without taking.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "console/input/input_stream.h"
#include "console/shared/character_classes.h"
#include "console/shared/field_result.h"
#include "console/shared/file_mode.h"

namespace console {

/// The word rule, the one source for both word readers (`get_enum_lit`, a
/// character at a time, and `word_at_hand`, over the characters at hand):
/// whether `c`, a character or `end_of_input`, continues a word whose last
/// character is `previous`. A letter or a digit does, an underscore does
/// unless `previous` is one too, and nothing else does. Letters and digits,
/// nearly every character a word reader meets, are told by one test.
constexpr bool continues_word(int c, int previous) noexcept {
  return in_class(c, char_class::letter | char_class::digit) || (c == '_' && previous != '_');
}

class input_file {
 public:
  explicit input_file(input_stream& stream, file_mode mode = file_mode::input) noexcept;

  /// True when the next character is a line feed or the input is exhausted;
  /// consumes nothing.
  bool end_of_line();
  /// Discards the rest of `spacing` lines, line terminators included, and on
  /// a regular file a form feed directly after each. The end of input before
  /// the first character of a line raises `end_error`.
  void skip_line(std::int32_t spacing);
  /// Reads a word (a letter, then letters, digits and single underscores,
  /// with a to z in capitals) or the quoted one-character form into
  /// `buffer`; returns how many characters were stored. A character beyond
  /// the buffer is lost and refuses the word as a data error; the rest of
  /// the word stays unread.
  field_result<std::size_t> get_enum_lit(std::span<char> buffer);

  /// The next character (0..255) or `end_of_input`. Nearly every character
  /// that is not taken from the bytes at hand comes through here (the rest
  /// of a line skipped through `read_through`), so it is inline and its
  /// refusals are raised out of line.
  int getc() {
    if (!readable_) refuse_use();
    const int c = stream_.read();
    if (c == read_failure) refuse_read();
    return c;
  }
  /// Reads on through the next `c` as `getc` would: returns `c`, or
  /// `end_of_input` when the input ends first.
  int read_through(int c) {
    if (!readable_) refuse_use();
    const int got = stream_.read_through(c);
    if (got == read_failure) refuse_read();
    return got;
  }
  /// Makes `c` the next character read; the end of input is not pushed back.
  void ungetc(int c) {
    if (c != end_of_input && !stream_.push_back(c)) refuse_push_back();
  }
  /// The characters at hand in the stream, which `take(n)` reads as `n`
  /// calls of `getc` would: a field found whole among them is taken in one
  /// step, without a call or a push-back for each character. Nothing is at
  /// hand on a file that cannot be read, so that its next `getc` raises.
  std::span<const unsigned char> at_hand() const noexcept {
    if (!readable_) return {};
    return stream_.at_hand();
  }
  void take(std::size_t n) noexcept { stream_.take(n); }
  /// Consumes blanks, line feeds and, on a regular file, form feeds, and
  /// leaves the first other character unread; the end of input raises
  /// `end_error`.
  void load_skip();
  /// `load_skip` and then `getc`: the first character of a field, read.
  int take_after_skip();
  /// The word that the characters at hand begin with, as typed, when it
  /// ends among them and is at most `longest` characters long: the one that
  /// `get_enum_lit` with a buffer of `longest` would store, in capitals, and
  /// take. Nothing is taken; an empty view for any other field. Inline, so
  /// that the month reader finds its word and looks it up with no call.
  std::string_view word_at_hand(std::size_t longest) const noexcept;
  /// `load_skip` over the characters at hand, without a read for each: true
  /// when the field's first character is at hand then, not yet taken; false
  /// when the skipping must go on from the file.
  bool skip_at_hand() noexcept;

  /// Ends the use of the file; every later operation raises `status_error`.
  /// Async-signal-safe.
  void close() noexcept {
    open_ = false;
    readable_ = false;
  }

 private:
  [[noreturn]] void refuse_use() const;
  [[noreturn]] void refuse_read() const;
  [[noreturn]] static void refuse_push_back();

  input_stream& stream_;
  bool regular_;
  std::uint8_t skipped_;  // the classes that load_skip passes over
  bool open_ = true;
  bool readable_;  // open, and for input: what every read checks first
};

inline std::string_view input_file::word_at_hand(std::size_t longest) const noexcept {
  const auto run = at_hand();
  if (run.empty() || !is_letter(run[0])) return {};
  // The run is searched for the word's end up to one character past the
  // longest word, the most that can tell a longer word.
  const std::size_t searched = std::min(run.size(), longest + 1);
  // Counted up to the searched end at 0: bench/README.md, "Loops that count
  // up to 0".
  const unsigned char* end = run.data() + searched;
  for (auto i = 1 - static_cast<std::ptrdiff_t>(searched); i < 0; ++i) {
    if (!continues_word(end[i], end[i - 1])) {
      return {reinterpret_cast<const char*>(run.data()), searched - static_cast<std::size_t>(-i)};
    }
  }
  return {};
}

}  // namespace console
