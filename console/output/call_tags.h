// The writer's call tags: what each write call of a request is, the message
// of its refusal, and what it does to the column and line counters. The
// writer tags every call it hands its stream (output_file.h), and the stream
// keeps the tag beside the call's length without reading it. The counters
// move by the tags' effects alone, so that from the counters before the
// first call a stream holds and the tags of the calls after it, the writer
// works out the counters at any held call: at the one the device refused,
// when the stream hands the calls over later, and after the last complete
// one, on which a fault closes an unfinished line.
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
/// The column moves on by the call's length.
inline constexpr call_tag moves_col = 8;
/// The line moves on, for a line end.
inline constexpr call_tag ends_line = 16;
/// The column goes back to 1, as its request ends.
inline constexpr call_tag resets_col = 32;

// The calls of the requests. A line end of new_line resets the column only
// as the request ends, after its last line end.
inline constexpr call_tag character = 0 | moves_col;
inline constexpr call_tag string = 1 | moves_col;
inline constexpr call_tag text_line = 2 | ends_line | resets_col;
inline constexpr call_tag new_line_end = 3 | ends_line;
inline constexpr call_tag last_new_line_end = 3 | ends_line | resets_col;
inline constexpr call_tag closing_line_end = 4 | ends_line | resets_col;

}  // namespace call_tags

/// Moves the counters `c` on by what a call of `size` bytes tagged `tag`
/// does, once it is done; a refused call leaves them as they were. Each
/// counter is changed in place, so that a call that moves only the column
/// costs one addition. Async-signal-safe.
constexpr void apply_effects(call_tag tag, output_counters& c, std::size_t size) noexcept {
  if ((tag & call_tags::moves_col) != 0) c.col += static_cast<std::int64_t>(size);
  if ((tag & call_tags::ends_line) != 0) ++c.line;
  if ((tag & call_tags::resets_col) != 0) c.col = 1;
}

/// The counters after the held calls, from those before them.
/// Async-signal-safe.
output_counters after_calls(const published_calls& held) noexcept;

/// The message of a refused call. Async-signal-safe.
const char* refusal_of(call_tag tag) noexcept;

}  // namespace console
