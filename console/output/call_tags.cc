/*
 * Replays the tags of held calls, oldest first, on the counters saved before them, and finds a
 * refused call's message by its tag.
 */
#include "console/output/call_tags.h"

namespace console {

output_counters after_calls(const published_calls& held) noexcept {
  output_counters c = held.before;
  for (const call_record& done : held.calls) apply_effects(done.tag(), c, done.size());
  return c;
}

const char* refusal_of(call_tag tag) noexcept {
  static constexpr const char* messages[] = {
      "standard output refused a character",
      "standard output refused a piece of text",
      "standard output refused a line",
      "standard output refused a line end",
      "standard output refused the line end closing its last line",
  };
  // Masks off the effect bits: closing_line_end is 4 + 16 + 32 = 52, and 52 & 7 gives entry 4.
  return messages[tag & call_tags::message_bits];
}

}  // namespace console
