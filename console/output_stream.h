// The stream beneath the console writer. The writer makes its output as a
// fixed pattern of write calls (output_file.h) and hands each to the stream
// with a record of its own: the message of the device error that a refusal of
// that call raises, the writer's counters at the call, to restore then, and
// the counters once it is done, on which a fault closes an unfinished line.
//
// A stream either puts each call on the device as it is made, or holds the
// calls' bytes, with their records, in storage it is given, and hands them to
// the device together when it is told to (`hand_over`), when the next call
// does not fit, and at the close. Nobody can tell the two apart as long as
// the program hands over before every wait, before it writes to standard
// error and before it ends: the bytes on the device at those moments are the
// same, and a refusal is reported as the call the device did not take, with
// its own record, with nothing after it reaching the device. A call larger
// than the storage goes to the device on its own, after what is held.
//
// The streams are used from signal handlers too: what a handler may call is
// marked so, and the held bytes, their records and how far the device has
// taken them are published in an order a handler can rely on.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>

namespace console {

/// The column, line and page counters of an output file.
struct output_counters {
  std::int32_t col = 1;
  std::int32_t line = 1;
  std::int32_t page = 1;

  friend constexpr bool operator==(const output_counters&, const output_counters&) = default;
};

/// What the writer hands the stream with each of its write calls.
struct write_call {
  /// The message of the device error when the device refuses this call.
  const char* refusal;
  /// The writer's counters as it makes the call: restored when it is refused.
  output_counters at_call;
  /// The counters once the call is done, as if the request ended with it.
  output_counters after;
};

/// One held call: where its bytes end in the held bytes, and its record.
struct held_call {
  std::size_t end;
  write_call call;
};

/// How far an offer to the device got.
enum class delivery : std::uint8_t {
  all,      // the device took every byte
  refused,  // it gave an error, or a call took nothing
  not_now,  // it could not take the rest without a wait, and none was allowed
};

class output_stream {
 public:
  output_stream(const output_stream&) = delete;
  output_stream& operator=(const output_stream&) = delete;
  virtual ~output_stream() = default;

  /// Takes one write call of `block`, which is not empty. Returns null, or
  /// the record of the call the device refused: this one, or one held before
  /// it that the device would not take when this one needed the room; then
  /// nothing after the refused call reaches the device.
  const write_call* write(std::string_view block, const write_call& call) noexcept {
    if (const room at = room_for(block.size())) {
      std::memcpy(at.bytes, block.data(), block.size());
      take(at, block.size(), call);
      return nullptr;
    }
    return write_beyond_room(block, call);
  }

  /// Room among the held bytes for one call of a given size: where to form
  /// it, so that it costs no copy of its own, and where its record goes.
  struct room {
    char* bytes;
    held_call* record;
    std::size_t fill;
    std::size_t count;
    explicit operator bool() const noexcept { return bytes != nullptr; }
  };
  /// Room for a call of `size` bytes; none when it does not fit now, and
  /// then the call goes through `write`.
  room room_for(std::size_t size) noexcept {
    const std::size_t fill = fill_;
    const std::size_t count = this->count();
    if (size > held_bytes_.size() - fill || count == held_calls_.size()) return {};
    return {held_bytes_.data() + fill, held_calls_.data() + count, fill, count};
  }
  /// Takes the call of `size` bytes formed in `at`.
  void take(const room& at, std::size_t size, const write_call& call) noexcept {
    const std::size_t end = at.fill + size;
    *at.record = {end, call};
    fill_ = end;
    publish(at.count + 1);
  }

  /// Puts what the stream holds on the device. Returns null, or the record of
  /// the first call the device did not take whole; what it held after that
  /// is dropped.
  const write_call* hand_over() noexcept;

  /// Whether the stream holds calls between hand-overs.
  bool holds() const noexcept { return !held_bytes_.empty(); }

  // For signal handlers: async-signal-safe, and meant for a process that is
  // ending.

  /// The counters after the last call that is complete: held whole, or on
  /// the device.
  output_counters after_last_complete() const noexcept;
  /// Puts the complete calls that the device takes at once on it, in whole
  /// calls, and drops the rest; from then on every hand-over does the same.
  /// Returns null, or the record of a call the device refused.
  const write_call* put_out_at_once() noexcept;
  /// From now on nothing more reaches the device, and nothing is refused.
  void fall_silent() noexcept;
  /// Whether a call to the device is under way, so that nobody can know how
  /// far the device got.
  virtual bool in_device_call() const noexcept { return false; }

 protected:
  /// A stream that holds its calls in `bytes` and `calls`; with empty
  /// storage each call goes to the device as it is made.
  output_stream(std::span<char> bytes, std::span<held_call> calls) noexcept;

 private:
  /// Offers the device `size` bytes, adding to `taken` what each of its calls
  /// takes as soon as it has taken it, until it has taken them all or refuses
  /// the rest. It waits while the device cannot take them yet, unless
  /// `at_once`.
  virtual delivery deliver(const char* data, std::size_t size, std::size_t& taken,
                           bool at_once) noexcept = 0;
  /// How many bytes the device takes now without waiting.
  virtual std::size_t room_at_once() noexcept { return 0; }

  const write_call* write_beyond_room(std::string_view block, const write_call& call) noexcept;
  /// Hands the complete calls to the device, waiting for it or not.
  const write_call* put_out(bool at_once) noexcept;
  /// Forgets every held call; `left` are the counters that the last call on
  /// the device left, or, after a refusal, those at the refused call.
  void clear(const output_counters& left) noexcept;

  std::size_t count() const noexcept { return complete_.load(std::memory_order_relaxed); }
  void publish(std::size_t complete) noexcept {
    complete_.store(complete, std::memory_order_release);
  }

  std::span<char> held_bytes_;
  std::span<held_call> held_calls_;
  // The storage of a stream that holds nothing: no bytes, and the record of
  // the call under way.
  char no_bytes_[1]{};
  held_call own_call_[1]{};
  std::size_t fill_ = 0;
  // The calls whose bytes and records are in place; a signal handler looks
  // no further.
  std::atomic<std::size_t> complete_ = 0;
  // How many of the held bytes the device has taken.
  std::size_t sent_ = 0;
  output_counters last_after_{};
  write_call refused_{};
  bool at_once_ = false;
  bool silent_ = false;
};

}  // namespace console
