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

#include <cstdint>
#include <optional>
#include <span>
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
  void put(char c);
  /// The string's characters; nothing for an empty string.
  void put(std::string_view s);
  /// The string and one line end.
  void put_line(std::string_view s);
  /// `spacing` line ends; a spacing below 1 is a range failure.
  void new_line(std::int32_t spacing);
  /// An integer field: the image right-justified in `width` (0..255), in
  /// `base` (2..16); any base but 10 writes the based form, as 16#1F#.
  void put_int(std::int32_t value, std::int32_t width, std::int32_t base);
  /// A name field: the name, left-justified in `width` (0..255).
  void put(std::string_view name, std::int32_t width, type_set set);
  /// A field (an integer image or a name), written whole: with a bounded
  /// line it goes to the next line rather than be split, and a field longer
  /// than the line is a `layout_error`.
  void put_item(std::string_view field);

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
  /// Every request checks first that the file is open and not for input.
  void check_writable() const {
    if (!writable_) refuse_use();
  }
  [[noreturn]] void refuse_use() const;
  /// One write call of `block`, which leaves the counters at `after`; a
  /// refusal raises `device_error` with the refused call's message.
  void write(std::string_view block, const char* refusal, const output_counters& after) {
    if (const write_call* refused = stream_.write(block, {refusal, counters_, after})) {
      refuse(*refused);
    }
  }
  [[noreturn]] void refuse(const write_call& refused);
  /// Puts the counters back as they were at the refused call.
  device_error refusal_of(const write_call& refused) noexcept;
  /// One line feed, and a form feed when it fills a bounded page; moves the
  /// line and the page on, not the column. Returns the refused call.
  const write_call* write_line_end(const char* refusal) noexcept;

  output_stream& stream_;
  file_mode mode_;
  bool open_ = true;
  bool writable_;
  output_counters counters_;
  std::int32_t line_length_;
  std::int32_t page_length_;
};

/// The name of the value at `position`, a view into `names`, which are laid
/// out as enumeration_names.h says with 8-bit entries in `indexes` (hence the
/// _8).
std::string_view image_enumeration_8(std::size_t position, std::string_view names,
                                     std::span<const std::uint8_t> indexes);

}  // namespace console
