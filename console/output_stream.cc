#include "console/output_stream.h"

namespace console {

output_stream::output_stream(std::span<char> bytes, std::span<held_call> calls) noexcept
    : held_bytes_(bytes.empty() || calls.empty() ? std::span<char>(no_bytes_, 0) : bytes),
      held_calls_(bytes.empty() || calls.empty() ? std::span<held_call>(own_call_) : calls) {}

const write_call* output_stream::write_beyond_room(std::string_view block,
                                                   const write_call& call) noexcept {
  if (const write_call* refused = hand_over()) return refused;
  if (block.size() <= held_bytes_.size()) return write(block, call);
  // Nothing is held now: the call goes to the device on its own, its bytes
  // where they are. Its record stands first, so that once it is complete a
  // fault finds what it left.
  held_calls_[0] = {0, call};
  if (!silent_) {
    std::size_t taken = 0;
    const bool at_once = at_once_;
    if (at_once && room_at_once() < block.size()) return nullptr;
    const delivery got = deliver(block.data(), block.size(), taken, at_once);
    if (got == delivery::refused) {
      refused_ = call;
      last_after_ = call.at_call;
      return &refused_;
    }
    if (got == delivery::not_now) return nullptr;
  }
  publish(1);
  return nullptr;
}

const write_call* output_stream::put_out(bool at_once) noexcept {
  const std::size_t complete = complete_.load(std::memory_order_acquire);
  const std::size_t end = complete > 0 ? held_calls_[complete - 1].end : 0;
  // The calls before `next` are on the device.
  std::size_t next = complete;
  delivery got = delivery::all;
  if (!silent_ && sent_ < end) {
    next = 0;
    while (held_calls_[next].end <= sent_) ++next;
    if (!at_once) {
      got = deliver(held_bytes_.data() + sent_, end - sent_, sent_, false);
    } else {
      // Runs of whole calls, each as long as the device takes at once; the
      // call the device has taken part of counts its rest.
      while (next < complete && got == delivery::all) {
        const std::size_t room = room_at_once();
        std::size_t last = next;
        while (last < complete && held_calls_[last].end - sent_ <= room) ++last;
        if (last == next) {
          got = delivery::not_now;
        } else {
          got = deliver(held_bytes_.data() + sent_, held_calls_[last - 1].end - sent_, sent_, true);
          next = last;
        }
      }
    }
    if (got == delivery::all) {
      next = complete;
    } else {
      while (held_calls_[next].end <= sent_) ++next;
    }
  }
  if (got == delivery::refused) {
    refused_ = held_calls_[next].call;
    clear(refused_.at_call);
    return &refused_;
  }
  clear(next > 0 ? held_calls_[next - 1].call.after : last_after_);
  return nullptr;
}

const write_call* output_stream::hand_over() noexcept { return put_out(at_once_); }

const write_call* output_stream::put_out_at_once() noexcept {
  at_once_ = true;
  return put_out(true);
}

void output_stream::fall_silent() noexcept { silent_ = true; }

output_counters output_stream::after_last_complete() const noexcept {
  const std::size_t complete = complete_.load(std::memory_order_acquire);
  return complete > 0 ? held_calls_[complete - 1].call.after : last_after_;
}

void output_stream::clear(const output_counters& left) noexcept {
  // A signal handler reads the records below `complete_`, or, with none,
  // what the last of them left; so that is in place before they go.
  last_after_ = left;
  publish(0);
  sent_ = 0;
  fill_ = 0;
}

}  // namespace console
