#include "console/output/output_stream.h"

#include <algorithm>
#include <cstddef>

namespace console {

namespace {

/// How far the device has got through the held calls, as a put-out offers
/// them: the calls that are out, whole, and where their bytes end; of the
/// next call, the device has taken the bytes out past that end.
class calls_out {
 public:
  /// None of `calls` out yet. Async-signal-safe.
  explicit calls_out(std::span<const call_record> calls) noexcept : calls_(calls) {}

  /// Passes over the calls that `out` bytes cover whole. Async-signal-safe.
  void pass(std::size_t out) noexcept {
    while (next_ < calls_.size() && bytes_ + calls_[next_].size() <= out) {
      bytes_ += calls_[next_++].size();
    }
  }
  /// Whether every call is out. Async-signal-safe.
  bool all() const noexcept { return next_ == calls_.size(); }
  /// Where the bytes of the calls out end. Async-signal-safe.
  std::size_t bytes() const noexcept { return bytes_; }
  /// Where the next call ends. Async-signal-safe.
  std::size_t next_end() const noexcept { return bytes_ + calls_[next_].size(); }
  /// Where the longest piece of whole calls from the next one on ends that
  /// has at most `room` bytes past `out`, the rest of the next call counted;
  /// `bytes()` when the next call's rest alone is longer. Async-signal-safe.
  std::size_t piece_end(std::size_t out, std::size_t room) const noexcept {
    std::size_t end = bytes_;
    for (std::size_t last = next_; last < calls_.size() && end + calls_[last].size() - out <= room;
         ++last) {
      end += calls_[last].size();
    }
    return end;
  }
  /// The put-out that got this far, with `out` bytes out; `refused` when
  /// the device refused the rest. Async-signal-safe.
  output_stream::put_out got_to(std::size_t out, bool refused) const noexcept {
    return {next_, out - bytes_, refused};
  }

 private:
  std::span<const call_record> calls_;
  std::size_t next_ = 0;
  std::size_t bytes_ = 0;
};

}  // namespace

output_stream::output_stream(std::span<char> bytes, std::span<call_record> calls,
                             signal_gate* gate) noexcept
    : held_bytes_(bytes.empty() || calls.empty() ? std::span<char>(no_bytes_, 0) : bytes),
      records_(bytes.empty() || calls.empty() ? std::span<call_record>(own_call_) : calls),
      next_byte_(held_bytes_.data()),
      bytes_end_(held_bytes_.data() + held_bytes_.size()),
      // A stream that holds nothing has no room for a call, and keeps its
      // one record for a call made alone.
      records_end_(records_.data() + (held_bytes_.empty() ? 0 : records_.size())),
      // The first call counts the room.
      room_end_(next_byte_),
      next_record_(records_.data()),
      published_bytes_(held_bytes_.data()),
      gate_(gate) {}

void output_stream::glance_from(char* from, std::ptrdiff_t bytes_left,
                                std::ptrdiff_t records_left) noexcept {
  room_end_ = from + (count_every_room_ ? 0 : std::min(bytes_left, records_left));
}

bool output_stream::room_counted(std::size_t size, slot& at) noexcept {
  call_record* const record = next_record_.load(std::memory_order_relaxed);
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
  // Nothing more is held until the drop.
  room_end_ = next_byte_;
  records_[0] = {block.size(), tag};
  published_bytes_ = block.data();
  // Complete, with none of it on the device yet: published before the
  // write, so that a signal from here on finds the call, and how far the
  // device got with it in `bytes_out_`.
  next_record_.store(records_.data() + 1, std::memory_order_release);
  if (silent_) return true;
  // Past a handler's put-out, a call the device does not take at once is
  // left unwritten, and is no refusal: the writer drops it.
  if (at_once_ && room_at_once() < block.size()) return true;
  return deliver(block.data(), block.size(), bytes_out_, at_once_) != delivery::refused;
}

output_stream::put_out output_stream::put_out_held(bool at_once) noexcept {
  const std::span<const call_record> calls = published().calls;
  calls_out out(calls);
  out.pass(bytes_out_);
  if (silent_ || out.all()) return out.got_to(bytes_out_, false);
  const std::size_t largest = largest_piece();
  if (!at_once && largest == unbounded) {
    // A device that takes a write of any length whole: every complete
    // call's bytes at once, to where the last one ends, with no record read.
    const auto complete_end = published_bytes_ == held_bytes_.data()
                                  ? static_cast<std::size_t>(next_byte_ - held_bytes_.data())
                                  : calls[0].size();
    if (deliver(published_bytes_ + bytes_out_, complete_end - bytes_out_, bytes_out_, false) ==
        delivery::all) {
      return {calls.size(), 0, false};
    }
    out.pass(bytes_out_);
    return out.got_to(bytes_out_, true);
  }
  // Pieces of whole calls, each as long as the device takes whole (and, at
  // once, as long as it takes now); one call a piece on a device that keeps
  // each write a message of its own.
  const std::size_t piece = one_call_a_write() ? 0 : largest;
  while (!out.all()) {
    const std::size_t now = at_once ? room_at_once() : unbounded;
    std::size_t upto = out.piece_end(bytes_out_, std::min(now, piece));
    if (upto == out.bytes()) {
      // A call longer than any piece goes in a write of its own, as it
      // would if it were made alone; at once only where the device takes
      // the whole of its rest now.
      upto = out.next_end();
      if (now < upto - bytes_out_) break;
    }
    const delivery got =
        deliver(published_bytes_ + bytes_out_, upto - bytes_out_, bytes_out_, at_once);
    out.pass(bytes_out_);
    if (got != delivery::all) return out.got_to(bytes_out_, got == delivery::refused);
  }
  return out.got_to(bytes_out_, false);
}

std::optional<std::size_t> output_stream::hand_over(const output_counters& left) noexcept {
  // A fault noted first decides how the run ends.
  if (gate_ != nullptr) {
    gate_->act_on_noted_fault();
    if (gate_->ending_signal_pending()) {
      static_cast<void>(put_out_held(true));
      gate_->let_pending_in();
    }
  }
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
  // `before_`, `published_bytes_` and `bytes_out_`; while they are rewritten it finds no
  // record, and the counters put in `dropped_` first. The fence keeps the
  // rewrite after the word says so, as a release store alone would let it
  // move up.
  dropped_ = left;
  next_record_.store(nullptr, std::memory_order_release);
  std::atomic_signal_fence(std::memory_order_seq_cst);
  before_ = left;
  published_bytes_ = held_bytes_.data();
  bytes_out_ = 0;
  next_record_.store(records_.data(), std::memory_order_release);
  next_byte_ = held_bytes_.data();
  glance_from(next_byte_, static_cast<std::ptrdiff_t>(held_bytes_.size()),
              records_end_ - records_.data());
}

}  // namespace console
