#include "console/output/output_file.h"

#include <algorithm>
#include <array>
#include <bit>
#include <limits>
#include <string>

#include "console/letter_case.h"

namespace console {

namespace {

constexpr std::int32_t max_width = 255;
// The image of -2147483648 in base 2: a sign, "2#", 32 digits and "#".
constexpr std::int32_t longest_image = 36;

void check_width(std::int32_t width) {
  if (width < 0 || width > max_width) throw range_failure("field width outside 0..255");
}

/// The image of an integer in a base: its digits, in the based form for any
/// base but 10 (as 16#1F#), after its sign. Its length is known before it
/// is formed, so that it is formed where its call puts it.
/// Performance-critical: measure with bench/run.sh before you change it.
class integer_image {
 public:
  integer_image(std::int32_t value, std::uint32_t radix) noexcept
      // Taken in unsigned arithmetic so that -2147483648 has one.
      : magnitude_(value < 0 ? 0U - static_cast<std::uint32_t>(value)
                             : static_cast<std::uint32_t>(value)),
        radix_(radix),
        negative_(value < 0) {
    if (radix == 10) {
      digits_ = decimal_digits(magnitude_);
    } else {
      digits_ = 1;
      for (std::uint32_t rest = magnitude_ / radix; rest != 0; rest /= radix) ++digits_;
      // The base and the two number signs.
      length_ = radix >= 10 ? 4 : 3;
    }
    length_ += digits_ + (negative_ ? 1 : 0);
  }

  std::size_t length() const noexcept { return length_; }

  /// Forms the image so that it ends at `end`: from its right end, the
  /// digits, the based form's number signs and base, then the sign. Returns
  /// where it begins, its length before `end`.
  char* form(char* end) const noexcept {
    char* first = end;
    const auto push = [&first](char c) { *--first = c; };
    std::uint32_t magnitude = magnitude_;
    if (radix_ == 10) {
      // Two digits at a time, from a table of the hundred pairs, with a
      // constant divisor, which costs no division.
      static constexpr char pairs[] =
          "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
          "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
          "8081828384858687888990919293949596979899";
      while (magnitude >= 10) {
        const std::uint32_t pair = magnitude % 100 * 2;
        magnitude /= 100;
        push(pairs[pair + 1]);
        push(pairs[pair]);
      }
      // An odd count of digits leaves one.
      if (digits_ % 2 != 0) push(static_cast<char>('0' + magnitude));
    } else {
      push('#');
      do {
        push("0123456789ABCDEF"[magnitude % radix_]);
        magnitude /= radix_;
      } while (magnitude != 0);
      push('#');
      push(static_cast<char>('0' + radix_ % 10));
      if (radix_ >= 10) push('1');
    }
    if (negative_) push('-');
    return first;
  }

 private:
  /// How many digits `magnitude` has in base 10: the bits it takes tell
  /// the count within one, and the power of ten it reaches tells which.
  static std::size_t decimal_digits(std::uint32_t magnitude) noexcept {
    static constexpr std::uint32_t powers_of_ten[] = {
        1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000, 1000000000};
    // 0 has a digit, as 1 does; and no power of ten but 1 is odd, so that
    // the lowest bit changes no other count.
    const std::uint32_t counted = magnitude | 1;
    // 1233 / 4096 is just below the common logarithm of 2.
    const auto at_most = static_cast<std::size_t>(std::bit_width(counted) * 1233 >> 12);
    return at_most + (counted >= powers_of_ten[at_most] ? 1 : 0);
  }

  std::uint32_t magnitude_;
  std::uint32_t radix_;
  bool negative_;
  std::size_t digits_ = 0;
  std::size_t length_ = 0;
};

/// The field of put_int, `size` bytes, formed in a buffer of its own, the
/// image right-justified after blanks, and written as any field is. Out of
/// line, and given the value rather than put_int's image, so that put_int
/// holds no array, lends out no address and fills no blanks: the stack
/// protector then guards this buffer alone, and no call to fill the blanks
/// makes put_int keep its values in registers that it must save and
/// restore.
[[gnu::noinline]] void put_formed_here(output_file& file, std::int32_t value, std::uint32_t radix,
                                       std::size_t size) {
  static_assert(longest_image <= max_width);
  std::array<char, max_width> field;
  char* const end = field.data() + size;
  std::fill(field.data(), integer_image(value, radix).form(end), ' ');
  file.put_item({field.data(), size});
}

}  // namespace

output_file::output_file(output_stream& stream, file_mode mode, std::int32_t line_length,
                         std::int32_t page_length)
    : stream_(stream),
      mode_(mode),
      writable_(mode != file_mode::input),
      plain_(writable_ && line_length == 0 && page_length == 0),
      line_length_(line_length),
      page_length_(page_length) {
  if (!plain_) stream_.count_every_room();
}

void output_file::refuse_use() const {
  if (!open_) throw status_error("standard output is not open");
  throw mode_error("writing to a file open for input");
}

void output_file::refuse_spacing() { throw range_failure("a count of line ends below 1"); }

const char* output_file::refused_at(std::size_t index) noexcept {
  const held_calls held = stream_.held();
  const call_tag tag = held.calls[index].tag();
  counters_ = effects_before(tag, after_calls({held.before, held.calls.first(index)}, page_length_),
                             page_length_);
  stream_.drop(counters_);
  return refusal_of(tag);
}

const char* output_file::write_line_and_page_end(call_tag tag) noexcept {
  // The column goes back to 1, if at all, after the form feed.
  const call_tag line_end = tag & ~call_tags::resets_col;
  if (const char* refused = call(line_end, 1, character_form{'\n'})) return refused;
  const call_tag page_end =
      (tag & (call_tags::message_bits | call_tags::resets_col)) | call_tags::ends_page;
  return call(page_end, 1, character_form{'\f'});
}

template <class Form>
const char* output_file::call_without_room(call_tag tag, std::size_t size, Form form) {
  if (call_in_room<room_found::counted>(tag, size, form)) return nullptr;
  // What is held goes first, with the counters before this call after it.
  if (const auto refused = stream_.hand_over(counters_)) return refused_at(*refused);
  if (call_in_room<room_found::counted>(tag, size, form)) return nullptr;
  // On a stream that holds nothing, or too long for its storage, the call
  // goes alone: formed here on the stack when it is short, as every call of
  // the dialogue is, and in a block of its own on the heap otherwise.
  constexpr std::size_t short_call = 128;
  std::array<char, short_call> short_block;
  std::string long_block;
  char* block = short_block.data();
  if (size > short_call) {
    long_block.resize(size);
    block = long_block.data();
  }
  form(block);
  const output_counters at_call = effects_before(tag, counters_, page_length_);
  if (!stream_.write_alone({block, size}, tag, counters_)) {
    counters_ = at_call;
    stream_.drop(counters_);
    return refusal_of(tag);
  }
  // Done and on the device: its record goes.
  counters_ = effects_after(tag, at_call, size);
  stream_.drop(counters_);
  return nullptr;
}

template const char* output_file::call_without_room(call_tag, std::size_t, character_form);
template const char* output_file::call_without_room(call_tag, std::size_t, string_form);
template const char* output_file::call_without_room(call_tag, std::size_t, text_line_form<false>);
template const char* output_file::call_without_room(call_tag, std::size_t, text_line_form<true>);

void output_file::put_each(std::string_view s) {
  for (char c : s) put(c);
}

void output_file::new_line_checked(std::int32_t spacing) {
  check_writable();
  write_line_ends<false>(spacing);
}

void output_file::put_checked(char c) {
  check_writable();
  if (line_length_ != 0 && col() > line_length_) new_line(1);
  raise_if(call(call_tags::character, 1, character_form{c}));
}

void output_file::put_checked(std::string_view s) {
  check_writable();
  if (line_length_ != 0) return put_each(s);
  if (s.empty()) return;
  raise_if(call(call_tags::string, s.size(), string_form{s}));
}

void output_file::put_line_checked(std::string_view s) {
  check_writable();
  if (line_length_ != 0) return put_line_bounded(s);
  if (page_ends_after(counters_.line, page_length_)) {
    raise_if(call(call_tags::text_line, s.size() + 2, text_line_form<true>{s}));
  } else {
    raise_if(call(call_tags::text_line, s.size() + 1, text_line_form<false>{s}));
  }
}

void output_file::put_item_checked(std::string_view field) {
  check_writable();
  if (line_length_ != 0) make_room_on_the_line(field.size());
  put(field);
}

void output_file::put_line_bounded(std::string_view s) {
  put(s);
  new_line(1);
}

void output_file::make_room_on_the_line(std::size_t length) {
  if (length > static_cast<std::size_t>(line_length_)) {
    throw layout_error("a field longer than the output line");
  }
  if (col() + static_cast<std::int64_t>(length) > std::int64_t{line_length_} + 1) new_line(1);
}

// Performance-critical: measure with bench/run.sh before you change it.
void output_file::put_int(std::int32_t value, std::int32_t width, std::int32_t base) {
  check_width(width);
  if (base < 2 || base > 16) throw range_failure("a number base outside 2..16");
  const integer_image image(value, static_cast<std::uint32_t>(base));
  const std::size_t length = image.length();
  // On a file with nothing to check, an image no shorter than its width is
  // formed where its call goes when the stream has room for it; a field
  // with blanks, or one on any other file or with no room, is formed in a
  // buffer of its own and written as any field is, as long as the image or
  // the width, whichever is longer.
  if (length >= static_cast<std::size_t>(width) &&
      call_in_room(call_tags::string, length, [&](char* at) { image.form(at + length); })) {
    return;
  }
  put_formed_here(*this, value, static_cast<std::uint32_t>(base),
                  std::max(length, static_cast<std::size_t>(width)));
}

// Performance-critical: measure with bench/run.sh before you change it.
void output_file::put(std::string_view name, std::int32_t width, type_set set) {
  check_width(width);
  if (set == type_set::lower_case && !name.starts_with('\'')) {
    std::string text(name);
    for (char& c : text) c = small_letter(c);
    put_item(text);
  } else {
    put_item(name);
  }
  for (std::size_t n = name.size(); n < static_cast<std::size_t>(width); ++n) put(' ');
}

std::optional<device_error> output_file::terminate_line() noexcept {
  if (counters_.col == 1) return std::nullopt;
  if (const char* refused = write_line_end(call_tags::closing_line_end, plain_)) {
    return device_error(refused);
  }
  return std::nullopt;
}

std::optional<device_error> output_file::hand_over() noexcept {
  if (const auto refused = stream_.hand_over(counters_)) return device_error(refused_at(*refused));
  return std::nullopt;
}

std::optional<device_error> output_file::close() noexcept {
  std::optional<device_error> refused;
  if (open_) {
    if (mode_ == file_mode::output) refused = terminate_line();
    if (!refused) refused = hand_over();
  }
  open_ = false;
  writable_ = false;
  plain_ = false;
  stream_.count_every_room();
  return refused;
}

std::optional<device_error> output_file::stop_at_last_complete_call() noexcept {
  if (stream_.in_device_call()) {
    stream_.fall_silent();
    return std::nullopt;
  }
  const auto out = stream_.put_out_at_once();
  if (out.refused) return device_error(refused_at(out.calls));
  const held_calls held = stream_.held();
  const auto done = held.calls.first(out.calls);
  counters_ = after_calls({held.before, done}, page_length_);
  if (out.part > 0) {
    // The device took the start of the next call, but not its end, where a
    // call that ends a line has its line end: the line is unfinished, as
    // after a string of that many bytes.
    counters_ = effects_before(held.calls[out.calls].tag(), counters_, page_length_);
    counters_.col += static_cast<std::int64_t>(out.part);
  } else if (!done.empty() &&
             (done.back().tag() & (call_tags::ends_line | call_tags::ends_page)) != 0) {
    // As if the request of the last call had ended with it: after a line
    // end of its own, its line is finished.
    counters_.col = 1;
  }
  stream_.drop(counters_);
  return std::nullopt;
}

}  // namespace console
