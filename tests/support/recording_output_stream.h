// An output stream over a recording device, for tests and fuzz targets: each
// call to the device is kept as its own block, and the device can refuse from
// its n-th call on, or take a given number of bytes in all and then refuse.
// Without storage every write call goes to the device as it is made, so the
// blocks are the writer's calls; with storage the stream holds the calls,
// with their records, until it hands them over, as standard output does.
#pragma once

#include <algorithm>
#include <cstddef>
#include <limits>
#include <span>
#include <string>
#include <vector>

#include "console/output/output_stream.h"

namespace testing_support {

class recording_output_stream final : public console::output_stream {
 public:
  recording_output_stream() noexcept : output_stream({}, {}) {}
  recording_output_stream(std::span<char> bytes, std::span<console::call_record> calls) noexcept
      : output_stream(bytes, calls) {}

  /// Refuse the n-th call to the device (counted from 1) and every later
  /// one; 0: never.
  void refuse_write(std::size_t n) { refused_from_ = n; }
  /// Take `n` bytes in all, then refuse: a file at its size limit.
  void take_at_most(std::size_t n) { capacity_ = n; }
  /// How many bytes in all the device takes at once, without a wait, for
  /// the fault's put-out; all by default.
  void take_at_once(std::size_t n) { at_once_ = n; }
  /// The longest write that the device takes whole, as a pipe does PIPE_BUF
  /// bytes, so that held calls go in pieces of at most `n` bytes; any
  /// length by default.
  void piece_at_most(std::size_t n) { piece_ = n; }

  /// The bytes each call to the device took, one block per call that took
  /// any.
  const std::vector<std::string>& writes() const { return writes_; }

  /// Everything the device took, in order.
  std::string text() const {
    std::string all;
    for (const auto& block : writes_) all += block;
    return all;
  }

 private:
  console::delivery deliver(const char* data, std::size_t size, std::size_t& taken,
                            bool at_once) noexcept override {
    ++calls_;
    if (refused_from_ != 0 && calls_ >= refused_from_) return console::delivery::refused;
    std::size_t n = std::min(size, capacity_ - total_);
    if (at_once) n = std::min(n, at_once_);
    if (n > 0) {
      writes_.emplace_back(data, n);
      total_ += n;
      taken += n;
      if (at_once) at_once_ -= n;
    }
    if (n == size) return console::delivery::all;
    // Short: refused, unless only the room it had at once ran out.
    const bool room_ran_out = at_once && at_once_ == 0 && total_ < capacity_;
    return room_ran_out ? console::delivery::not_now : console::delivery::refused;
  }

  std::size_t room_at_once() noexcept override { return at_once_; }
  std::size_t largest_piece() const noexcept override { return piece_; }

  std::vector<std::string> writes_;
  std::size_t calls_ = 0;
  std::size_t refused_from_ = 0;
  std::size_t total_ = 0;
  std::size_t capacity_ = std::numeric_limits<std::size_t>::max();
  std::size_t at_once_ = std::numeric_limits<std::size_t>::max();
  std::size_t piece_ = console::unbounded;
};

}  // namespace testing_support
