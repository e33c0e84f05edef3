#include "console/input_file.h"

#include <optional>
#include <string>

#include "console/character_classes.h"
#include "console/enumeration_names.h"
#include "console/failure.h"
#include "console/field_buffer.h"

namespace console {

input_file::input_file(input_stream& stream, file_mode mode) noexcept
    : stream_(stream), mode_(mode), regular_(stream.is_regular_file()) {}

int input_file::getc() {
  if (!open_) throw status_error("input file not open");
  if (mode_ != file_mode::input) throw mode_error("input from a file not open for input");
  const int c = stream_.read();
  if (c == read_failure) throw device_error("getc: read failed");
  return c;
}

void input_file::ungetc(int c) {
  if (c == end_of_input) return;
  if (!stream_.push_back(c)) throw device_error("ungetc: push-back refused");
}

void input_file::load_skip() {
  for (;;) {
    const int c = getc();
    if (c == end_of_input) throw end_error("load_skip: end of input");
    if (is_line_terminator(c) || is_blank(c) || (regular_ && is_page_terminator(c))) continue;
    ungetc(c);
    return;
  }
}

bool input_file::end_of_line() {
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
    while (!is_line_terminator(c) && c != end_of_input) c = getc();
    // On a disk file a page ends with a form feed after its last line end,
    // and it goes with that line.
    if (regular_) {
      c = getc();
      if (!is_page_terminator(c)) ungetc(c);
    }
  }
}

field_result<std::size_t> input_file::get_enum_lit(std::span<char> buffer) {
  field_buffer word(buffer);
  load_skip();
  const int c = getc();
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
    for (;;) {
      const int next = getc();
      if (next == end_of_input) break;
      const bool continues = is_letter(next) || is_digit(next) || next == '_';
      if (!continues || (next == '_' && word.last() == '_')) {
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

/// The word without the spaces around it, in capitals unless it is the
/// quoted form; nothing for an empty word.
std::optional<std::string> normalize_string(std::string_view word) {
  const auto first = word.find_first_not_of(' ');
  if (first == std::string_view::npos) return std::nullopt;
  std::string text(word.substr(first, word.find_last_not_of(' ') + 1 - first));
  if (text.front() == '\'') return text;
  for (char& ch : text) {
    const int c = static_cast<unsigned char>(ch);
    if ((c >= 'a' && c <= 'z') || (c >= 224 && c <= 246) || (c >= 248 && c <= 254)) {
      ch = static_cast<char>(c - 32);
    }
  }
  return text;
}

}  // namespace

field_result<std::int32_t> value_enumeration_8(std::string_view names,
                                               std::span<const std::uint8_t> starts,
                                               std::int32_t last, std::string_view word) {
  const auto normalized = normalize_string(word);
  if (!normalized) return refusal::range;
  for (std::int32_t j = 0; j <= last; ++j) {
    if (name_at(static_cast<std::size_t>(j), names, starts) == *normalized) return j;
  }
  return refusal::range;
}

}  // namespace console
