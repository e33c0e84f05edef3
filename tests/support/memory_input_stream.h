// An input stream over bytes held in memory, for tests and fuzz targets: the
// regular-file flag is chosen, the bytes are either handed out in runs of a
// chosen length or not at all, the n-th read or push-back can be refused, and
// what is still unread can be looked at.
//
// A stream that hands out nothing sees every read and push-back, as a stream
// over a device that gives one character at a time. A stream that hands out
// runs lets the reader take fields from what is at hand, as it does on the
// program's own stream: the first run is at hand from the start, and once a
// run is read `underflow` gives the next character itself and hands out the
// next run after it. A push-back of the character `underflow` gave goes to
// the stream's one-character slot, and the run after it goes back unread; a
// push-back of one read from a run is a step back over it.
#pragma once

#include <algorithm>
#include <cstddef>
#include <limits>
#include <string>
#include <utility>

#include "console/input/input_stream.h"

namespace testing_support {

/// A run length: hand out nothing; hand out all there is.
inline constexpr std::size_t nothing_handed_out = 0;
inline constexpr std::size_t whole_input = std::numeric_limits<std::size_t>::max();

class memory_input_stream final : public console::input_stream {
 public:
  explicit memory_input_stream(std::string bytes, bool regular_file = false,
                               std::size_t run_length = nothing_handed_out)
      : bytes_(std::move(bytes)), regular_(regular_file), run_length_(run_length) {
    if (run_length_ != nothing_handed_out) hand_out_run();
  }
  // The runs handed out point into the bytes held.
  memory_input_stream(const memory_input_stream&) = delete;
  memory_input_stream& operator=(const memory_input_stream&) = delete;

  /// Refuse the n-th read (counted from 1), or the n-th push-back; 0: never.
  /// Only a stream that hands out nothing sees every read and push-back, so
  /// only there is the n-th the n-th that the reader makes.
  void refuse_read(std::size_t n) { refused_read_ = n; }
  void refuse_push_back(std::size_t n) { refused_push_back_ = n; }

  bool is_regular_file() const noexcept override { return regular_; }

  /// The characters not read yet, a pushed-back one first; those handed out
  /// and not read are unread too.
  std::string unread() const {
    std::string rest = pushed_ >= 0 ? std::string(1, static_cast<char>(pushed_)) : "";
    return rest + bytes_.substr(unread_from());
  }

  /// How many characters have been taken and not pushed back.
  std::size_t consumed() const { return unread_from() - (pushed_ >= 0 ? 1 : 0); }

 private:
  int underflow() noexcept override {
    if (++reads_ == refused_read_) return console::read_failure;
    if (pushed_ >= 0) {
      const int c = pushed_;
      pushed_ = -1;
      return c;
    }
    if (next_ == bytes_.size()) return console::end_of_input;
    const int c = static_cast<unsigned char>(bytes_[next_++]);
    if (run_length_ != nothing_handed_out) hand_out_run();
    return c;
  }

  /// Hands out the next run, of at most `run_length_` bytes.
  void hand_out_run() noexcept {
    const std::size_t first = next_;
    next_ += std::min(run_length_, bytes_.size() - next_);
    hand_out(at(first), at(next_));
  }

  bool put_back(int c) noexcept override {
    if (++push_backs_ == refused_push_back_ || pushed_ >= 0) return false;
    if (run_length_ != nothing_handed_out) {
      // The run at hand goes back unread, so that `c` is read before it.
      next_ = unread_from();
      hand_out(at(next_), at(next_));
    }
    pushed_ = c;
    return true;
  }

  const unsigned char* at(std::size_t index) const noexcept {
    return reinterpret_cast<const unsigned char*>(bytes_.data()) + index;
  }

  /// Where the unread bytes begin, a pushed-back character aside: a run
  /// handed out always ends at `next_`.
  std::size_t unread_from() const noexcept { return next_ - at_hand().size(); }

  std::string bytes_;
  bool regular_;
  std::size_t run_length_;
  std::size_t next_ = 0;  // the next byte neither given nor handed out
  int pushed_ = -1;
  std::size_t reads_ = 0;
  std::size_t push_backs_ = 0;
  std::size_t refused_read_ = 0;
  std::size_t refused_push_back_ = 0;
};

}  // namespace testing_support
