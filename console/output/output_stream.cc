#include "console/output/output_stream.h"

#include <algorithm>
#include <cstddef>

namespace console {

output_stream::output_stream(std::span<char> bytes, std::span<held_call> calls) noexcept
    : held_bytes_(bytes.empty() || calls.empty() ? std::span<char>(no_bytes_, 0) : bytes),
      held_calls_(bytes.empty() || calls.empty() ? std::span<held_call>(own_call_) : calls),
      next_byte_(held_bytes_.data()),
      bytes_end_(held_bytes_.data() + held_bytes_.size()),
      // A stream that holds nothing has no room for a call, and keeps its
      // one record for a call made alone.
      records_end_(held_calls_.data() + (held_bytes_.empty() ? 0 : held_calls_.size())),
      // The first call counts the room.
      room_end_(next_byte_),
      next_record_(held_calls_.data()) {}

void output_stream::glance_from(char* from, std::ptrdiff_t bytes_left,
                                std::ptrdiff_t records_left) noexcept {
  room_end_ = from + (count_every_room_ ? 0 : std::min(bytes_left, records_left));
}

bool output_stream::room_counted(std::size_t size, room& at) noexcept {
  held_call* const record = next_record_.load(std::memory_order_relaxed);
  const std::ptrdiff_t bytes_left = bytes_end_ - next_byte_;
  const std::ptrdiff_t records_left = records_end_ - record;
  if (size > static_cast<std::size_t>(bytes_left) || records_left <= 0) return false;
  // After this call, `room_for` passes no more bytes than are left, and
  // no more calls than there are records left.
  const auto call_size = static_cast<std::ptrdiff_t>(size);
  glance_from(next_byte_ + call_size, bytes_left - call_size, records_left - 1);
  at = {next_byte_, record};
  return true;
}

bool output_stream::write_alone(std::string_view block, std::uint8_t tag,
                                const output_counters& before) noexcept {
  drop(before);
  // Its record is taken, with no byte: nothing more is held until the drop.
  room_end_ = next_byte_;
  held_calls_[0] = {block.size(), tag};
  alone_ = true;
  if (!silent_) {
    std::size_t taken = 0;
    const bool at_once = at_once_;
    // Past a fault or a termination signal, a call the device does not take
    // at once is dropped, with no refusal.
    if (at_once && room_at_once() < block.size()) return true;
    const delivery got = deliver(block.data(), block.size(), taken, at_once);
    if (got == delivery::refused) return false;
    if (got == delivery::not_now) return true;
  }
  // Complete: a fault now finds what it left.
  next_record_.store(held_calls_.data() + 1, std::memory_order_release);
  return true;
}

output_stream::put_out output_stream::put_out_held(bool at_once) noexcept {
  const held_calls now = held();
  const std::size_t complete = now.calls.size();
  // How many of the held bytes are a call's; a call made alone has none.
  const auto bytes_of = [&](std::size_t i) -> std::size_t {
    return i == 0 && alone_ ? 0 : now.calls[i].size();
  };
  // The calls before `next` are on the device, and their bytes end at `end`.
  std::size_t next = 0;
  std::size_t end = 0;
  const auto pass_what_is_out = [&] {
    while (next < complete && end + bytes_of(next) <= sent_) end += bytes_of(next++);
  };
  pass_what_is_out();
  if (silent_ || next == complete) return {complete, false};
  if (!at_once) {
    // Every complete call's bytes, to where the last ends: the held bytes
    // that are complete.
    const auto held_end = static_cast<std::size_t>(next_byte_ - held_bytes_.data());
    if (deliver(held_bytes_.data() + sent_, held_end - sent_, sent_, false) == delivery::all) {
      return {complete, false};
    }
    pass_what_is_out();
    return {next, true};
  }
  // Runs of whole calls, each as long as the device takes at once; the call
  // the device has taken part of counts its rest.
  while (next < complete) {
    const std::size_t room = room_at_once();
    std::size_t last = next;
    std::size_t upto = end;
    while (last < complete && upto + bytes_of(last) - sent_ <= room) upto += bytes_of(last++);
    if (last == next) return {next, false};
    const delivery got = deliver(held_bytes_.data() + sent_, upto - sent_, sent_, true);
    pass_what_is_out();
    if (got != delivery::all) return {next, got == delivery::refused};
  }
  return {complete, false};
}

std::optional<std::size_t> output_stream::hand_over(const output_counters& left) noexcept {
  const put_out out = put_out_held(at_once_);
  if (out.refused) return out.calls;
  drop(left);
  return std::nullopt;
}

output_stream::put_out output_stream::put_out_at_once() noexcept {
  at_once_ = true;
  return put_out_held(true);
}

void output_stream::drop(const output_counters& left) noexcept {
  // A signal handler reads the records below the published one with
  // `before_`; while `before_` is rewritten it finds no record, and the
  // counters put in `dropped_` first. The fence keeps the rewrite after the
  // word says so, as a release store alone would let it move up.
  dropped_ = left;
  next_record_.store(nullptr, std::memory_order_release);
  std::atomic_signal_fence(std::memory_order_seq_cst);
  before_ = left;
  next_record_.store(held_calls_.data(), std::memory_order_release);
  next_byte_ = held_bytes_.data();
  glance_from(next_byte_, static_cast<std::ptrdiff_t>(held_bytes_.size()),
              records_end_ - held_calls_.data());
  sent_ = 0;
  alone_ = false;
}

}  // namespace console
