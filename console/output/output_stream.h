// Held output: the buffer beneath the console writer. The writer makes its
// output as a fixed pattern of write calls (output_file.h), each tagged with
// what it is (call_tags.h). A stream either puts each call on the device as
// it is made, or holds the calls, with their lengths and tags, and flushes
// them together when the writer hands them over: before every wait, when a
// call does not fit, and at the close. A refusal is reported as the call the
// device did not take, with the counters at it and nothing after it out.
//
// The fault handler reads the stream at any point of its work:
// held_output.md, beside this file, lists its states, what the handler
// reads, every point where a fault can arrive and every function the
// handler reaches (each says "Async-signal-safe." where it is declared).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string_view>

#include "console/shared/signal_gate.h"

namespace console {

/// The column, line and page counters of an output file. They are held in
/// 64 bits, which no output can fill, so that a call only adds to them; the
/// writer gives them out in 32 bits, where they stop at the largest count.
struct output_counters {
  std::int64_t col = 1;
  std::int64_t line = 1;
  std::int64_t page = 1;

  friend constexpr bool operator==(const output_counters&, const output_counters&) = default;
};

/// One call that a stream holds: its length, and the writer's tag, in one
/// word, so that a call is recorded with one store.
class call_record {
 public:
  // Storage for records is left as it is until a call is recorded there.
  call_record() noexcept = default;
  constexpr call_record(std::size_t size, std::uint8_t tag) noexcept
      : word_(static_cast<std::uint64_t>(size) << 8 | tag) {}

  /// Async-signal-safe.
  constexpr std::size_t size() const noexcept { return static_cast<std::size_t>(word_ >> 8); }
  /// Async-signal-safe.
  constexpr std::uint8_t tag() const noexcept { return static_cast<std::uint8_t>(word_); }

 private:
  std::uint64_t word_;
};

/// The calls a stream holds, complete, and the writer's counters before the
/// first of them.
struct published_calls {
  output_counters before;
  std::span<const call_record> calls;
};

/// How far an offer to the device got.
enum class delivery : std::uint8_t {
  all,      // the device took every byte
  refused,  // it gave an error, or a call took nothing
  not_now,  // it could not take the rest without a wait, and none was allowed
};

/// A piece of any length: a device that takes every write whole.
inline constexpr std::size_t unbounded = std::numeric_limits<std::size_t>::max();

class output_stream {
 public:
  output_stream(const output_stream&) = delete;
  output_stream& operator=(const output_stream&) = delete;
  virtual ~output_stream() = default;

  /// The place of one call among the held ones: where its bytes are formed,
  /// so that it costs no copy of its own, and where its record goes.
  struct slot {
    char* bytes;
    call_record* record;
  };

  /// Finds room for a call of `size` bytes at a glance, where there is
  /// plenty, and its slot; false when there may be none, which
  /// `room_counted` tells. Async-signal-safe.
  bool room_for(std::size_t size, slot& at) noexcept {
    // One test, of the bytes up to `room_end_`, finds room for the bytes
    // and a record; a call of no bytes, which it cannot tell, fails it.
    if (size - 1 >= static_cast<std::size_t>(room_end_ - next_byte_)) return false;
    at = {next_byte_, next_record_.load(std::memory_order_relaxed)};
    return true;
  }
  /// Finds room for a call of `size` bytes from the bytes and records left;
  /// false when it does not fit now, or when the stream holds nothing.
  /// Async-signal-safe.
  bool room_counted(std::size_t size, slot& at) noexcept;
  /// From now on `room_for` finds no room at a glance, and so every call's
  /// room is counted: for a writer that checks something before each call,
  /// and makes it only where the glance finds none. It stays so, whatever
  /// other writer the stream serves, so that no writer's checks are passed.
  /// Async-signal-safe.
  void count_every_room() noexcept {
    count_every_room_ = true;
    room_end_ = next_byte_;
  }

  /// Commits the call of `size` bytes formed in the slot `at`, tagged `tag`:
  /// records it among the held calls, and publishes it, complete. The
  /// counters before it, when it is the first held call, are those the last
  /// drop left. Async-signal-safe.
  void commit(const slot& at, std::size_t size, std::uint8_t tag) noexcept {
    *at.record = {size, tag};
    next_byte_ = at.bytes + size;
    // One more complete call, beside the same counters: published last,
    // once its bytes and its record are stored.
    next_record_.store(at.record + 1, std::memory_order_release);
  }

  /// Writes a call that goes to the device on its own: on a stream that
  /// holds nothing, or one too long for the storage, once nothing is held.
  /// False when the device refused it. It is published before the write, as
  /// the one held call, whose bytes are the caller's `block`, so that a
  /// signal finds it complete, with as much of it on the device as the
  /// device has taken; it stays held, as its record, until the writer drops
  /// it. Past a handler's put-out, a call the device does not take at once
  /// is left unwritten, or written in part, and on a silent stream nothing
  /// is written: neither is a refusal, and both give true.
  /// Async-signal-safe.
  bool write_alone(std::string_view block, std::uint8_t tag,
                   const output_counters& before) noexcept;

  /// Puts what the stream holds on the device, and drops it; `left` are the
  /// writer's counters after it. When the device refused a call: its index
  /// among the held calls, which stay held, as records, until `drop`. First,
  /// unless a fault's put-out came before, the signal gate's checks: with an
  /// ending signal pending, what the device takes at once goes out and the
  /// signal is let in; a noted fault is acted on. Async-signal-safe past a
  /// fault's put-out.
  std::optional<std::size_t> hand_over(const output_counters& left) noexcept;

  /// Forgets every held call; `left` are the writer's counters now, and so
  /// those before the next call held. Async-signal-safe.
  void drop(const output_counters& left) noexcept;

  /// Whether the stream holds calls between hand-overs.
  bool holds() const noexcept { return !held_bytes_.empty(); }

  /// The complete calls held, and the counters before them.
  /// Async-signal-safe.
  published_calls published() const noexcept {
    const call_record* const record = next_record_.load(std::memory_order_acquire);
    if (record == nullptr) return {dropped_, {}};
    return {before_, {records_.data(), static_cast<std::size_t>(record - records_.data())}};
  }

  // For the fault's stop, and at a hand-over that an ending signal ends.

  /// How far a put-out got: how many of the held calls are on the device,
  /// how many bytes of the next one the device has taken, and whether it
  /// refused the rest of that one.
  struct put_out {
    std::size_t calls;
    std::size_t part;
    bool refused;
  };
  /// Puts the complete calls that the device takes at once on it, in whole
  /// calls; they stay held, as records, until `drop`. From then on every
  /// hand-over takes only what the device takes at once, and drops the rest.
  /// Async-signal-safe.
  put_out put_out_at_once() noexcept;
  /// From now on nothing more reaches the device, and nothing is refused.
  /// Async-signal-safe.
  void fall_silent() noexcept { silent_ = true; }
  /// Whether a call to the device is under way, so that nobody can know how
  /// far the device got. Async-signal-safe.
  virtual bool in_device_call() const noexcept { return false; }
  /// The system's error number of the last refusal, 0 when the device gave
  /// none (a call that took nothing). Async-signal-safe.
  virtual int refusal_error() const noexcept { return 0; }

 protected:
  /// A stream that holds its calls in `bytes` and `calls`; with empty
  /// storage each call goes to the device as it is made. `gate`, where the
  /// process has one, is checked at each hand-over. Async-signal-safe.
  output_stream(std::span<char> bytes, std::span<call_record> calls,
                signal_gate* gate = nullptr) noexcept;

  /// The gate that the device's waits let the ending signals in at, or null.
  signal_gate* gate() const noexcept { return gate_; }
  /// Whether a fault's put-out has come: from then on nothing waits.
  /// Async-signal-safe.
  bool past_put_out() const noexcept { return at_once_; }

 private:
  /// Offers the device `size` bytes, adding to `out` what each of its calls
  /// takes as soon as it has taken it, until it has taken them all or refuses
  /// the rest. It waits while the device cannot take them yet, unless
  /// `at_once`. Async-signal-safe.
  virtual delivery deliver(const char* data, std::size_t size, std::size_t& out,
                           bool at_once) noexcept = 0;
  /// How many bytes the device takes now without waiting. Async-signal-safe.
  virtual std::size_t room_at_once() noexcept { return 0; }
  /// The longest piece of held calls that one offer to the device may hold:
  /// where a device can stop taking bytes in the middle of a long write, a
  /// piece short enough that the device takes it whole or not at all, so
  /// that what it has taken always ends where a call ends. Async-signal-safe.
  virtual std::size_t largest_piece() const noexcept { return unbounded; }
  /// Whether the device, as it is now, keeps each write a message of its
  /// own, so that each held call goes in a write of its own. Asked once a
  /// put-out: a parent may switch a pipe to packet mode as the program runs.
  /// Async-signal-safe.
  virtual bool one_call_a_write() noexcept { return false; }

  /// Offers the held calls to the device, waiting for it or not.
  /// Async-signal-safe.
  put_out put_out_held(bool at_once) noexcept;
  /// Lets `room_for` pass calls from `from` on, up to the bytes and the
  /// records left there, unless every room is counted. Async-signal-safe.
  void glance_from(char* from, std::ptrdiff_t bytes_left, std::ptrdiff_t records_left) noexcept;

  std::span<char> held_bytes_;
  std::span<call_record> records_;
  // The storage of a stream that holds nothing: no bytes, and the record of
  // a call made alone.
  char no_bytes_[1]{};
  call_record own_call_[1]{};
  // Where the next call's bytes go, and where the bytes end; and where the
  // records for held calls end: past the last record, or at the first for a
  // stream that holds nothing, whose one record is for a call made alone.
  char* next_byte_;
  char* bytes_end_;
  call_record* records_end_;
  // How far calls may go among the bytes before their room is counted
  // again: no further than the storage, and no further than a byte for
  // each record left, as every call that passes `room_for`'s test takes a
  // byte at least and a record.
  char* room_end_;
  bool count_every_room_ = false;
  // The held calls are published in one word, the address of the next
  // call's record: a call is recorded there, and published by moving the
  // word on, so that recording it needs nothing but the word. The counters
  // before the calls are in `before_`; while a drop rewrites them the word
  // is null, and a signal handler finds no call and the counters the drop
  // leaves, in `dropped_`.
  std::atomic<call_record*> next_record_;
  static_assert(std::atomic<call_record*>::is_always_lock_free,
                "a signal handler reads the published calls");
  output_counters before_{};
  output_counters dropped_{};
  // Where the published calls' bytes begin: the held bytes, or the block of
  // the call made alone. Set before the calls are published, like `bytes_out_`.
  const char* published_bytes_;
  // How many of those bytes the device has taken, counted as each write
  // returns and before the stream says that no write is under way.
  std::size_t bytes_out_ = 0;
  bool at_once_ = false;
  bool silent_ = false;
  signal_gate* gate_;
};

}  // namespace console
