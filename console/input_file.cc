#include "console/input_file.h"

#include <algorithm>
#include <array>
#include <cstddef>

#include "console/character_classes.h"
#include "console/enumeration_names.h"
#include "console/failure.h"
#include "console/field_buffer.h"

namespace console {

namespace {

// What may follow the first letter of a word.
constexpr std::uint8_t word_continuation =
    char_class::letter | char_class::digit | char_class::underscore;

/// Whether `c` continues a word whose last character is `last`: a letter,
/// a digit, or an underscore that does not follow another.
bool continues_word(int c, int last) {
  return in_class(c, word_continuation) && !(c == '_' && last == '_');
}

/// The rest of a word begun in `word`, when it ends among the characters at
/// hand and fits: stored in capitals and taken, the character after it left
/// unread. Otherwise nothing is stored or taken, and false.
bool take_word_at_hand(input_file& file, field_buffer& word) {
  const auto run = file.at_hand();
  int last = word.last();
  for (std::size_t length = 0; length < run.size(); ++length) {
    if (continues_word(run[length], last)) {
      last = run[length];
      continue;
    }
    if (length > word.room()) return false;
    for (std::size_t i = 0; i < length; ++i) word.store_char(to_capital(run[i]));
    file.take(length);
    return true;
  }
  return false;
}

}  // namespace

input_file::input_file(input_stream& stream, file_mode mode) noexcept
    : stream_(stream),
      mode_(mode),
      regular_(stream.is_regular_file()),
      // On a disk file a form feed ends a page, which a field may follow.
      skipped_(char_class::blank | char_class::line_terminator |
               (regular_ ? char_class::page_terminator : 0)),
      readable_(mode == file_mode::input) {}

void input_file::refuse_use() const {
  if (!open_) throw status_error("input file not open");
  throw mode_error("input from a file not open for input");
}

void input_file::refuse_read() const {
  if (const auto& refused = stream_.refused_before_read()) throw *refused;
  throw device_error("getc: read failed");
}

void input_file::refuse_push_back() { throw device_error("ungetc: push-back refused"); }

int input_file::take_after_skip() {
  // The blanks at hand are passed over, and the field's first character
  // taken, without a read for each.
  const auto run = at_hand();
  std::size_t skipped = 0;
  while (skipped < run.size() && in_class(run[skipped], skipped_)) ++skipped;
  if (skipped < run.size()) {
    take(skipped + 1);
    return run[skipped];
  }
  take(skipped);
  for (;;) {
    const int c = getc();
    if (c == end_of_input) throw end_error("load_skip: end of input");
    if (!in_class(c, skipped_)) return c;
  }
}

void input_file::load_skip() { ungetc(take_after_skip()); }

bool input_file::end_of_line() {
  if (const auto run = at_hand(); !run.empty()) return is_line_terminator(run.front());
  const int c = getc();
  if (c == end_of_input) return true;
  ungetc(c);
  return is_line_terminator(c);
}

void input_file::skip_line(std::int32_t spacing) {
  if (spacing < 1) throw range_failure("skip_line: spacing below 1");
  for (std::int32_t i = 0; i < spacing; ++i) {
    int c = getc();
    if (c == end_of_input) throw end_error("skip_line: end of input");
    if (!is_line_terminator(c)) c = read_through('\n');
    // On a disk file a page ends with a form feed after its last line end,
    // and it goes with that line.
    if (regular_) {
      if (const auto run = at_hand(); !run.empty()) {
        if (is_page_terminator(run.front())) take(1);
        continue;
      }
      c = getc();
      if (!is_page_terminator(c)) ungetc(c);
    }
  }
}

field_result<std::size_t> input_file::get_enum_lit(std::span<char> buffer) {
  field_buffer word(buffer);
  const int c = take_after_skip();
  if (c == '\'') {
    if (!word.store_char(c)) return refusal::data;
    const int quoted = getc();
    if (!is_graphic(quoted)) {
      ungetc(quoted);
      return word.size();
    }
    if (!word.store_char(quoted)) return refusal::data;
    const int closing = getc();
    if (closing != '\'') {
      ungetc(closing);
      return word.size();
    }
    if (!word.store_char(closing)) return refusal::data;
  } else if (is_letter(c)) {
    if (!word.store_char(to_capital(c))) return refusal::data;
    if (take_word_at_hand(*this, word)) return word.size();
    for (;;) {
      const int next = getc();
      if (next == end_of_input) break;
      if (!continues_word(next, word.last())) {
        ungetc(next);
        break;
      }
      if (!word.store_char(to_capital(next))) return refusal::data;
    }
  } else {
    ungetc(c);
  }
  return word.size();
}

namespace {

// A name whose entries in an 8-bit index table both lie in 1..255 is at
// most 254 characters long, so a longer word equals no name.
constexpr std::size_t longest_name = 254;

/// A normalized word: the characters compared with the names.
class normalized_word {
 public:
  std::string_view text() const noexcept { return {chars_.data(), length_}; }

  /// Makes `word`, which is not empty and fits, the normalized word: in
  /// capitals unless it is the quoted form.
  void assign(std::string_view word) noexcept {
    length_ = word.size();
    if (word.front() == '\'') {
      std::copy(word.begin(), word.end(), chars_.begin());
      return;
    }
    for (std::size_t i = 0; i < length_; ++i) {
      chars_[i] = capitals[static_cast<unsigned char>(word[i])];
    }
  }

 private:
  // The capital of every code: a to z and the small letters 224..246 and
  // 248..254 are 32 below theirs; every other code is its own.
  static constexpr std::array<char, 256> capitals = [] {
    std::array<char, 256> table{};
    for (int c = 0; c < 256; ++c) {
      const bool small = (c >= 'a' && c <= 'z') || (c >= 224 && c <= 246) || (c >= 248 && c <= 254);
      table[static_cast<std::size_t>(c)] = static_cast<char>(small ? c - 32 : c);
    }
    return table;
  }();

  std::array<char, longest_name> chars_;  // filled only as far as assigned
  std::size_t length_ = 0;
};

/// Leaves out the spaces around the word and makes it `normalized`; false
/// for a word that is empty without them, or too long for any name.
bool normalize_string(std::string_view word, normalized_word& normalized) noexcept {
  const auto first = word.find_first_not_of(' ');
  if (first == std::string_view::npos) return false;
  word = word.substr(first, word.find_last_not_of(' ') + 1 - first);
  if (word.size() > longest_name) return false;
  normalized.assign(word);
  return true;
}

}  // namespace

field_result<std::int32_t> value_enumeration_8(std::string_view names,
                                               std::span<const std::uint8_t> starts,
                                               std::int32_t last, std::string_view word) {
  normalized_word normalized;
  if (!normalize_string(word, normalized)) return refusal::range;
  for (std::int32_t j = 0; j <= last; ++j) {
    if (name_at(static_cast<std::size_t>(j), names, starts) == normalized.text()) return j;
  }
  return refusal::range;
}

}  // namespace console
