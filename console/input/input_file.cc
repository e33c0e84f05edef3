/*
 * Skips blanks and lines and reads word fields from a stream, with two routes to the same outcome.
 * Where the stream has bytes at hand, they are inspected in place and taken in one step; otherwise
 * characters come one by one through `getc`, and one read too far goes back through `ungetc`. Both
 * routes share the stream's position, so a reader can start on the first and finish on the second.
 * Failures of the stream or its use are thrown, while a word too long for its buffer is returned
 * as a refusal.
 */
#include "console/input/input_file.h"

#include <cstddef>

#include "console/input/field_buffer.h"
#include "console/shared/character_classes.h"
#include "console/shared/failure.h"
#include "console/shared/letter_case.h"
#include "console/shared/system_reason.h"

namespace console {

input_file::input_file(input_stream& stream, file_mode mode) noexcept
    : stream_(stream),
      regular_(stream.is_regular_file()),
      // On a disk file a form feed ends a page, which a field may follow.
      skipped_(char_class::blank | char_class::line_terminator |
               (regular_ ? char_class::page_terminator : 0)),
      readable_(mode == file_mode::input) {}

// `close` clears `readable_` as well, so `open_` is tested first to tell a closed file from one
// opened in another mode.
void input_file::refuse_use() const {
  if (!open_) throw status_error("standard input is not open");
  throw mode_error("reading from a file not open for input");
}

void input_file::refuse_read() const {
  if (const auto& refused = stream_.refused_before_read()) throw *refused;
  throw device_refusal("standard input cannot be read", stream_.read_error());
}

void input_file::refuse_push_back() {
  throw device_error("standard input cannot take back the character read ahead");
}

// On false the whole run has been taken, so the next `getc` asks the stream for more. A file that
// cannot be read shows an empty run, and that `getc` then raises.
bool input_file::skip_at_hand() noexcept {
  const auto run = at_hand();
  const unsigned char* at = run.data();
  const unsigned char* const end = at + run.size();
  while (at != end && in_class(*at, skipped_)) ++at;
  take(static_cast<std::size_t>(at - run.data()));
  return at != end;
}

int input_file::take_after_skip() {
  if (skip_at_hand()) {
    const int c = at_hand().front();
    take(1);
    return c;
  }
  for (;;) {
    const int c = getc();
    if (c == end_of_input) throw end_error("end of input before the next field");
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
  if (spacing < 1) throw range_failure("a count of lines to skip below 1");
  for (std::int32_t i = 0; i < spacing; ++i) {
    int c = getc();
    if (c == end_of_input) throw end_error("end of input while skipping the rest of the line");
    // The input may end inside a line, which still counts as skipped: with "ab" left and a spacing
    // of 2, the first pass succeeds and the second raises `end_error`.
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

// A field that starts with neither a letter nor a quote gives 0 and stays unread. Quoted forms may
// stop early: a lone quote gives 1, 'a without its closing quote 2, and 'a' 3, with the a kept
// small.
field_result<std::size_t> input_file::get_enum_lit(std::span<char> buffer) {
  field_buffer word(buffer);
  if (skip_at_hand()) {
    if (const auto whole = word_at_hand(buffer.size()); !whole.empty()) {
      for (const char c : whole) word.store_char(word_capital(static_cast<unsigned char>(c)));
      take(whole.size());
      return word.size();
    }
  }
  // Also reached with the field's first character at hand, when the word runs to the end of the
  // run or exceeds the buffer; the skip then passes over nothing more.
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
    if (!word.store_char(word_capital(c))) return refusal::data;
    for (;;) {
      const int next = getc();
      if (!continues_word(next, word.last())) {
        ungetc(next);  // nothing, at the end of input
        break;
      }
      if (!word.store_char(word_capital(next))) return refusal::data;
    }
  } else {
    ungetc(c);
  }
  return word.size();
}

}  // namespace console
