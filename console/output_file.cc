#include "console/output_file.h"

#include <algorithm>
#include <array>
#include <limits>
#include <string>

#include "console/enumeration_names.h"

namespace console {

namespace {

constexpr std::int32_t max_width = 255;
// The image of -2147483648 in base 2: a sign, "2#", 32 digits and "#".
constexpr std::int32_t longest_image = 36;

// The counters stop at the largest count rather than overflow: a pipe may
// carry more lines than a count holds, and nothing but the bounded rules reads
// them.
constexpr std::int32_t advanced(std::int32_t counter, std::size_t by = 1) noexcept {
  const auto room = static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max() - counter);
  return counter + static_cast<std::int32_t>(std::min(by, room));
}

void check_width(std::int32_t width) {
  if (width < 0 || width > max_width) throw range_failure("field width outside 0..255");
}

}  // namespace

output_file::output_file(output_stream& stream, file_mode mode, std::int32_t line_length,
                         std::int32_t page_length)
    : stream_(stream),
      mode_(mode),
      writable_(mode != file_mode::input),
      line_length_(line_length),
      page_length_(page_length) {}

void output_file::refuse_use() const {
  if (!open_) throw status_error("output file not open");
  throw mode_error("output to a file open for input");
}

void output_file::refuse(const write_call& refused) { throw refusal_of(refused); }

device_error output_file::refusal_of(const write_call& refused) noexcept {
  counters_ = refused.at_call;
  return device_error(refused.refusal);
}

const write_call* output_file::write_line_end(const char* refusal) noexcept {
  const std::int32_t line = advanced(counters_.line);
  if (const write_call* refused =
          stream_.write("\n", {refusal, counters_, {1, line, counters_.page}})) {
    return refused;
  }
  counters_.line = line;
  if (page_length_ != 0 && line > page_length_) {
    const std::int32_t page = advanced(counters_.page);
    if (const write_call* refused = stream_.write("\f", {refusal, counters_, {1, 1, page}})) {
      return refused;
    }
    counters_.line = 1;
    counters_.page = page;
  }
  return nullptr;
}

void output_file::put(char c) {
  check_writable();
  if (line_length_ != 0 && counters_.col > line_length_) new_line(1);
  const output_counters after{advanced(counters_.col), counters_.line, counters_.page};
  write({&c, 1}, "put: character refused", after);
  counters_ = after;
}

void output_file::put(std::string_view s) {
  check_writable();
  if (s.empty()) return;
  if (line_length_ != 0) {
    for (char c : s) put(c);
    return;
  }
  const output_counters after{advanced(counters_.col, s.size()), counters_.line, counters_.page};
  write(s, "put: string refused", after);
  counters_ = after;
}

void output_file::put_line(std::string_view s) {
  check_writable();
  if (line_length_ != 0) {
    put(s);
    new_line(1);
    return;
  }
  // The block is formed on the stack when the line is short, as every line
  // of the dialogue is (the longest, the year's error line, has 52), with
  // room for the line feed and a possible form feed; 126 makes the block 128
  // bytes. A longer line gets a block of its own on the heap.
  constexpr std::size_t short_line = 126;
  std::array<char, short_line + 2> short_block;
  std::string long_block;
  char* block = short_block.data();
  if (s.size() > short_line) {
    long_block.resize(s.size() + 2);
    block = long_block.data();
  }
  std::size_t length = std::copy(s.begin(), s.end(), block) - block;
  block[length++] = '\n';
  // The line and the page move on as the block is formed, before its write.
  counters_.line = advanced(counters_.line);
  if (page_length_ != 0 && counters_.line > page_length_) {
    block[length++] = '\f';
    counters_.line = 1;
    counters_.page = advanced(counters_.page);
  }
  write({block, length}, "put_line: line refused", {1, counters_.line, counters_.page});
  counters_.col = 1;
}

void output_file::new_line(std::int32_t spacing) {
  check_writable();
  if (spacing < 1) throw range_failure("new_line: spacing below 1");
  for (std::int32_t i = 0; i < spacing; ++i) {
    if (const write_call* refused = write_line_end("new_line: line end refused")) {
      refuse(*refused);
    }
  }
  counters_.col = 1;
}

void output_file::put_int(std::int32_t value, std::int32_t width, std::int32_t base) {
  check_width(width);
  if (base < 2 || base > 16) throw range_failure("put_int: base outside 2..16");
  // The field is formed from its right end: digits, the based form's number
  // signs and base, the sign, then the blanks. It is as long as the image or
  // the width, whichever is longer, so the widest width holds it.
  static_assert(longest_image <= max_width);
  std::array<char, max_width> field;
  auto first = field.end();
  const auto push = [&first](char c) { *--first = c; };
  const auto radix = static_cast<std::uint32_t>(base);
  if (radix != 10) push('#');
  // The magnitude is taken in unsigned arithmetic so that -2147483648 has one.
  const auto bits = static_cast<std::uint32_t>(value);
  std::uint32_t magnitude = value < 0 ? 0U - bits : bits;
  do {
    push("0123456789ABCDEF"[magnitude % radix]);
    magnitude /= radix;
  } while (magnitude != 0);
  if (radix != 10) {
    push('#');
    push(static_cast<char>('0' + radix % 10));
    if (radix >= 10) push('1');
  }
  if (value < 0) push('-');
  while (field.end() - first < width) push(' ');
  put_item({first, field.end()});
}

void output_file::put(std::string_view name, std::int32_t width, type_set set) {
  check_width(width);
  if (set == type_set::lower_case && !name.starts_with('\'')) {
    std::string text(name);
    for (char& c : text) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    put_item(text);
  } else {
    put_item(name);
  }
  for (auto n = static_cast<std::int32_t>(name.size()); n < width; ++n) put(' ');
}

void output_file::put_item(std::string_view field) {
  check_writable();
  if (line_length_ != 0) {
    const auto length = static_cast<std::int32_t>(field.size());
    if (length > line_length_) throw layout_error("put_item: field longer than the line");
    if (counters_.col + length > line_length_ + 1) new_line(1);
  }
  put(field);
}

std::optional<device_error> output_file::terminate_line() noexcept {
  if (counters_.col == 1) return std::nullopt;
  if (const write_call* refused = write_line_end("terminate_line: line end refused")) {
    return refusal_of(*refused);
  }
  counters_.col = 1;
  return std::nullopt;
}

std::optional<device_error> output_file::hand_over() noexcept {
  if (const write_call* refused = stream_.hand_over()) return refusal_of(*refused);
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
  return refused;
}

std::optional<device_error> output_file::stop_at_last_complete_call() noexcept {
  if (stream_.in_device_call()) {
    stream_.fall_silent();
    return std::nullopt;
  }
  if (const write_call* refused = stream_.put_out_at_once()) return refusal_of(*refused);
  counters_ = stream_.after_last_complete();
  return std::nullopt;
}

std::string_view image_enumeration_8(std::size_t position, std::string_view names,
                                     std::span<const std::uint8_t> indexes) {
  return name_at(position, names, indexes);
}

}  // namespace console
