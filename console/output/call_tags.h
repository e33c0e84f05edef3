// The writer's call tags: what each write call of a request is, the message
// of its refusal, and what it does to the column, line and page counters.
// The writer tags every call it hands its stream (output_file.h), and the
// stream keeps the tag beside the call's length without reading it. The
// counters move by the tags' effects alone, so that from the counters before
// the first call a stream holds and the tags of the calls after it, the
// writer works out the counters at any held call: at the one the device
// refused, when the stream hands the calls over later, and after the last
// complete one, on which a fault closes an unfinished line.
//
// The fault handler reads the tags too: every function here is
// async-signal-safe (console/output/held_output.md).
#pragma once

#include <cstddef>
#include <cstdint>

#include "console/output/output_stream.h"

namespace console {

/// A call's tag: in its low bits, which message its refusal raises; above
/// them, what it does to the counters.
using call_tag = std::uint8_t;

namespace call_tags {

inline constexpr call_tag message_bits = 7;
/// Before the call: the line moves on, and the page when it is full, as
/// put_line forms its block.
inline constexpr call_tag moves_line = 8;
/// After the call: the column moves on by its length.
inline constexpr call_tag moves_col = 16;
/// After the call: the line moves on, for a line end.
inline constexpr call_tag ends_line = 32;
/// After the call: line 1 of the next page, for a form feed.
inline constexpr call_tag ends_page = 64;
/// After the call: the column goes back to 1, as its request ends.
inline constexpr call_tag resets_col = 128;

// The calls of the requests. A line end of new_line resets the column only
// as the request ends, after its last line end (or the form feed that
// follows it).
inline constexpr call_tag character = 0 | moves_col;
inline constexpr call_tag string = 1 | moves_col;
inline constexpr call_tag text_line = 2 | moves_line | resets_col;
inline constexpr call_tag new_line_end = 3 | ends_line;
inline constexpr call_tag last_new_line_end = 3 | ends_line | resets_col;
inline constexpr call_tag closing_line_end = 4 | ends_line | resets_col;

}  // namespace call_tags

/// Whether a line end after line `line` fills a page of `page_length` lines
/// (0: unbounded), so that a form feed follows it and the next line is the
/// first of the next page. The one page-end test of the writer.
/// Async-signal-safe.
constexpr bool page_ends_after(std::int64_t line, std::int32_t page_length) noexcept {
  return page_length != 0 && line + 1 > page_length;
}

/// The counters as a call tagged `tag` is made, from those before it, on a
/// file of `page_length` lines to a page. Async-signal-safe.
/// Performance-critical: measure with bench/run.sh before you change it.
constexpr output_counters effects_before(call_tag tag, output_counters c,
                                         std::int32_t page_length) noexcept {
  if ((tag & call_tags::moves_line) != 0) {
    if (page_ends_after(c.line, page_length)) {
      c.line = 1;
      ++c.page;
    } else {
      ++c.line;
    }
  }
  return c;
}

/// The counters once a call of `size` bytes tagged `tag` is done, from those
/// as it is made. Async-signal-safe.
/// Performance-critical: measure with bench/run.sh before you change it.
constexpr output_counters effects_after(call_tag tag, output_counters c,
                                        std::size_t size) noexcept {
  if ((tag & call_tags::moves_col) != 0) c.col += static_cast<std::int64_t>(size);
  if ((tag & call_tags::ends_line) != 0) ++c.line;
  if ((tag & call_tags::ends_page) != 0) {
    c.line = 1;
    ++c.page;
  }
  if ((tag & call_tags::resets_col) != 0) c.col = 1;
  return c;
}

/// The counters after the held calls, from those before them, on a file of
/// `page_length` lines to a page. Async-signal-safe.
output_counters after_calls(const held_calls& held, std::int32_t page_length) noexcept;

/// The message of a refused call. Async-signal-safe.
const char* refusal_of(call_tag tag) noexcept;

}  // namespace console
