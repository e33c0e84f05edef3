#include "console/output/output_file.h"

#include <algorithm>
#include <array>
#include <string>

#include "console/output/integer_image.h"
#include "console/shared/system_reason.h"

namespace console {

namespace {

constexpr std::int32_t max_width = 255;

void check_width(std::int32_t width) {
  if (width < 0 || width > max_width) throw range_failure("field width outside 0..255");
}

/// The field of put_int, `size` bytes, formed in a buffer of its own, the
/// image right-justified after blanks, and written as any field is. Why it
/// is out of line, and given the value rather than put_int's image:
/// bench/README.md, "put_int's field with blanks".
[[gnu::noinline]] void put_field_with_blanks(output_file& file, std::int32_t value,
                                             std::uint32_t radix, std::size_t size) {
  static_assert(integer_image::longest <= max_width);
  std::array<char, max_width> field;
  char* const end = field.data() + size;
  std::fill(field.data(), integer_image(value, radix).form(end), ' ');
  file.put_item({field.data(), size});
}

}  // namespace

void output_file::refuse_use() { throw status_error("standard output is not open"); }

void output_file::refuse_spacing() { throw range_failure("a count of line ends below 1"); }

const char* output_file::refused_at(std::size_t index) noexcept {
  const published_calls held = stream_.published();
  counters_ = after_calls({held.before, held.calls.first(index)});
  stream_.drop(counters_);
  return refusal_of(held.calls[index].tag());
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
  if (!stream_.write_alone({block, size}, tag, counters_)) {
    stream_.drop(counters_);
    return refusal_of(tag);
  }
  // Done and on the device: its record goes.
  apply_effects(tag, counters_, size);
  stream_.drop(counters_);
  return nullptr;
}

template const char* output_file::call_without_room(call_tag, std::size_t, character_form);
template const char* output_file::call_without_room(call_tag, std::size_t, string_form);
template const char* output_file::call_without_room(call_tag, std::size_t, text_line_form);

void output_file::put_checked(char c) {
  check_open();
  raise_if(call(call_tags::character, 1, character_form{c}));
}

void output_file::put_checked(std::string_view s) {
  check_open();
  if (s.empty()) return;
  raise_if(call(call_tags::string, s.size(), string_form{s}));
}

void output_file::put_line_checked(std::string_view s) {
  check_open();
  raise_if(call(call_tags::text_line, s.size() + 1, text_line_form{s}));
}

// Performance-critical (19.8 % of a valid date's instructions, bench/run.sh):
// `int_io::put` in the profile, which this is inlined into.
void output_file::put_int(std::int32_t value, std::int32_t width, std::int32_t base) {
  check_width(width);
  if (base < 2 || base > 16) throw range_failure("a number base outside 2..16");
  const integer_image image(value, static_cast<std::uint32_t>(base));
  const std::size_t length = image.length();
  // An image no shorter than its width is formed where its call goes when
  // the stream has room for it at a glance; a field with blanks, or one on
  // a closed file or with no room, is formed in a buffer of its own and
  // written as any field is, as long as the image or the width, whichever
  // is longer.
  if (length >= static_cast<std::size_t>(width) &&
      call_in_room(call_tags::string, length, [&](char* at) { image.form(at + length); })) {
    return;
  }
  put_field_with_blanks(*this, value, static_cast<std::uint32_t>(base),
                        std::max(length, static_cast<std::size_t>(width)));
}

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

device_error output_file::refusal(const char* refused) const noexcept {
  return device_refusal(refused, stream_.refusal_error());
}

std::optional<device_error> output_file::terminate_line() noexcept {
  if (counters_.col == 1) return std::nullopt;
  if (const char* refused = write_line_end(call_tags::closing_line_end)) return refusal(refused);
  return std::nullopt;
}

std::optional<device_error> output_file::hand_over() noexcept {
  if (const auto refused = stream_.hand_over(counters_)) return refusal(refused_at(*refused));
  return std::nullopt;
}

std::optional<device_error> output_file::close() noexcept {
  std::optional<device_error> refused;
  if (open_) {
    refused = terminate_line();
    if (!refused) refused = hand_over();
  }
  open_ = false;
  stream_.count_every_room();
  return refused;
}

std::optional<device_error> output_file::stop_at_last_complete_call() noexcept {
  if (stream_.in_device_call()) {
    stream_.fall_silent();
    return std::nullopt;
  }
  const auto out = stream_.put_out_at_once();
  if (out.refused) return refusal(refused_at(out.calls));
  const published_calls held = stream_.published();
  const auto done = held.calls.first(out.calls);
  counters_ = after_calls({held.before, done});
  if (out.part > 0) {
    // The device took the start of the next call, but not its end, where a
    // call that ends a line has its line end: the line is unfinished, as
    // after a string of that many bytes.
    counters_.col += static_cast<std::int64_t>(out.part);
  } else if (!done.empty() && (done.back().tag() & call_tags::ends_line) != 0) {
    // As if the request of the last call had ended with it: after a line
    // end of its own, its line is finished.
    counters_.col = 1;
  }
  stream_.drop(counters_);
  return std::nullopt;
}

}  // namespace console
