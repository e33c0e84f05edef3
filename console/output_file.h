// The console output writer: the output file state of one file (its mode,
// the column, line and page counters and the line and page lengths) and the
// requests that turn characters, strings, line ends, integer fields and name
// fields into writes on its stream.
//
// With both lengths 0, as for standard output, the writer emits exactly what
// it is asked for and never a line end of its own. Each request is a fixed
// pattern of write calls on the stream: a string, an integer field, a name
// and a `put_line` (text and line feed together) are one call each; a
// character, each line feed of `new_line` and each blank after a name are
// one-character calls. Each call goes with its record (output_stream.h), so
// that a stream that holds calls reports a refusal as the call the device did
// not take: it raises `device_error` with that call's message and puts the
// counters back as they were at that call, and what the device took before it
// stays written.
//
// The dialogue uses only part of the writer: standard output with both
// lengths 0, strings, `put_line`, `new_line` with 1 and 2, a blank, integer
// fields of width 1 and 4 in base 10, month names of width 0 in capitals,
// and `terminate_line` at the close. The rest is the writer as a whole and
// is kept for its other files: bounded lines and pages (a line end or a page
// end of the writer's own, a field never split across lines), the modes and
// the closed state, names in small letters and the based form of other
// bases.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "console/failure.h"
#include "console/file_mode.h"
#include "console/output_stream.h"

namespace console {

/// Letter case of a name field.
enum class type_set : std::uint8_t { lower_case = 0, upper_case = 1 };

class output_file {
 public:
  explicit output_file(output_stream& stream, file_mode mode = file_mode::output,
                       std::int32_t line_length = 0, std::int32_t page_length = 0);

  /// One character.
  void put(char c) {
    check_writable();
    if (line_length_ != 0 && counters_.col > line_length_) new_line(1);
    const output_counters after{advanced(counters_.col), counters_.line, counters_.page};
    raise_if(write_formed(1, "put: character refused", after, [c](char* at) { *at = c; }));
    counters_ = after;
  }
  /// The string's characters; nothing for an empty string.
  void put(std::string_view s) {
    check_writable();
    if (s.empty()) return;
    if (line_length_ != 0) return put_each(s);
    const output_counters after{advanced(counters_.col, s.size()), counters_.line, counters_.page};
    raise_if(stream_.write(s, {"put: string refused", counters_, after}));
    counters_ = after;
  }
  /// The string and one line end.
  void put_line(std::string_view s) {
    check_writable();
    if (line_length_ != 0) return put_line_bounded(s);
    // The text and its line feed are one call, with the form feed when the
    // line fills a bounded page; the line and the page move on as the block
    // is formed, before its write.
    counters_.line = advanced(counters_.line);
    const bool page_ends = page_length_ != 0 && counters_.line > page_length_;
    if (page_ends) {
      counters_.line = 1;
      counters_.page = advanced(counters_.page);
    }
    const auto form = [s, page_ends](char* at) {
      std::memcpy(at, s.data(), s.size());
      at[s.size()] = '\n';
      if (page_ends) at[s.size() + 1] = '\f';
    };
    raise_if(write_formed(s.size() + 1 + (page_ends ? 1 : 0), "put_line: line refused",
                          {1, counters_.line, counters_.page}, form));
    counters_.col = 1;
  }
  /// `spacing` line ends; a spacing below 1 is a range failure.
  void new_line(std::int32_t spacing) {
    check_writable();
    if (spacing < 1) refuse_spacing();
    for (std::int32_t i = 0; i < spacing; ++i) {
      raise_if(write_line_end("new_line: line end refused"));
    }
    counters_.col = 1;
  }
  /// An integer field: the image right-justified in `width` (0..255), in
  /// `base` (2..16); any base but 10 writes the based form, as 16#1F#.
  void put_int(std::int32_t value, std::int32_t width, std::int32_t base);
  /// A name field: the name, left-justified in `width` (0..255).
  void put(std::string_view name, std::int32_t width, type_set set);
  /// A field (an integer image or a name), written whole: with a bounded
  /// line it goes to the next line rather than be split, and a field longer
  /// than the line is a `layout_error`.
  void put_item(std::string_view field) {
    check_writable();
    if (line_length_ != 0) make_room_on_the_line(field.size());
    put(field);
  }

  /// Ends an unfinished line. Its one caller is the close of the file, which
  /// may run inside the fault handler, so a refused line end comes back as
  /// the failure instead of being raised.
  std::optional<device_error> terminate_line() noexcept;

  /// Puts what the stream holds on the device. A refusal comes back as the
  /// device error of the call the device did not take, with the counters as
  /// they were at that call; it is not raised, since the input stream asks
  /// for this before it waits, where nothing may be raised.
  std::optional<device_error> hand_over() noexcept;

  /// Runs `terminate_line` for a file of mode output and hands over what is
  /// held; then the file is no longer open and every request on it is
  /// refused with `status_error`.
  std::optional<device_error> close() noexcept;

  /// For the fault handler, before the close: puts the complete calls that
  /// the device takes at once on it, and takes the counters that the last of
  /// them left, so that the close ends the line it left unfinished. When a
  /// write to the device is under way nobody can know how far it got: then
  /// nothing more reaches the device. Returns the refusal of a call the
  /// device did not take. Async-signal-safe.
  std::optional<device_error> stop_at_last_complete_call() noexcept;

  std::int32_t col() const noexcept { return counters_.col; }
  std::int32_t line() const noexcept { return counters_.line; }
  std::int32_t page() const noexcept { return counters_.page; }
  std::int32_t line_length() const noexcept { return line_length_; }
  std::int32_t page_length() const noexcept { return page_length_; }

 private:
  // The counters stop at the largest count rather than overflow: a pipe may
  // carry more lines than a count holds, and nothing but the bounded rules
  // reads them.
  static constexpr std::int32_t advanced(std::int32_t counter, std::size_t by = 1) noexcept {
    // A counter is at least 1, and `by` is the length of a block in memory,
    // so the sum fits 64 bits.
    constexpr auto largest = static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max());
    const std::uint64_t sum = static_cast<std::uint64_t>(counter) + by;
    return static_cast<std::int32_t>(sum < largest ? sum : largest);
  }

  /// Every request checks first that the file is open and not for input.
  void check_writable() const {
    if (!writable_) refuse_use();
  }
  [[noreturn]] void refuse_use() const;
  [[noreturn]] static void refuse_spacing();

  /// One write call of `size` bytes, which `form` puts at the address it is
  /// given: in the stream's room, or where it can be handed to the stream.
  /// `after` are the counters once it is done; returns the refused call.
  /// Only a call longer than 128 bytes may raise, when memory is exhausted.
  template <class Form>
  const write_call* write_formed(std::size_t size, const char* refusal,
                                 const output_counters& after, Form form) {
    const write_call call{refusal, counters_, after};
    if (const auto room = stream_.room_for(size)) {
      form(room.bytes);
      stream_.take(room, size, call);
      return nullptr;
    }
    return write_formed_elsewhere(size, call, form);
  }
  template <class Form>
  [[gnu::noinline]] const write_call* write_formed_elsewhere(std::size_t size,
                                                             const write_call& call, Form form);

  /// One line feed, and a form feed when it fills a bounded page; moves the
  /// line and the page on, not the column. Returns the refused call.
  const write_call* write_line_end(const char* refusal) noexcept {
    const std::int32_t line = advanced(counters_.line);
    if (const write_call* refused =
            write_formed(1, refusal, {1, line, counters_.page}, [](char* at) { *at = '\n'; })) {
      return refused;
    }
    counters_.line = line;
    if (page_length_ != 0 && line > page_length_) return write_page_end(refusal);
    return nullptr;
  }
  const write_call* write_page_end(const char* refusal) noexcept;

  /// Raises the device error of a refused call, with the counters put back
  /// as they were at that call.
  void raise_if(const write_call* refused) {
    if (refused != nullptr) refuse(*refused);
  }
  [[noreturn]] void refuse(const write_call& refused);
  /// Puts the counters back as they were at the refused call.
  device_error refusal_of(const write_call& refused) noexcept;

  // The bounded rules, which standard output never uses.
  void put_each(std::string_view s);
  void put_line_bounded(std::string_view s);
  void make_room_on_the_line(std::size_t length);

  output_stream& stream_;
  file_mode mode_;
  bool open_ = true;
  bool writable_;
  output_counters counters_;
  std::int32_t line_length_;
  std::int32_t page_length_;
};

template <class Form>
const write_call* output_file::write_formed_elsewhere(std::size_t size, const write_call& call,
                                                      Form form) {
  // A stream without room for it takes the call as a block: formed here on
  // the stack when it is short, as every call of the dialogue is, and in a
  // block of its own on the heap otherwise.
  constexpr std::size_t short_call = 128;
  std::array<char, short_call> short_block;
  std::string long_block;
  char* block = short_block.data();
  if (size > short_call) {
    long_block.resize(size);
    block = long_block.data();
  }
  form(block);
  return stream_.write({block, size}, call);
}

}  // namespace console
