// A field buffer: the characters a field read has loaded, in storage the
// caller gives. A character beyond its size does not fit: it is lost, the
// buffer is marked overflowed, and the read that loads it stops there and
// refuses the field as a data error.
#pragma once

#include <cstddef>
#include <span>

namespace console {

class field_buffer {
 public:
  explicit field_buffer(std::span<char> storage) noexcept : storage_(storage) {}

  /// Appends `c`; false, and `c` lost, when the buffer is full.
  bool store_char(int c) noexcept {
    if (count_ == storage_.size()) {
      overflowed_ = true;
      return false;
    }
    storage_[count_++] = static_cast<char>(c);
    return true;
  }

  /// Whether a character did not fit.
  bool overflowed() const noexcept { return overflowed_; }

  std::size_t size() const noexcept { return count_; }
  /// The stored character at 0-based `index`, as a code 0..255.
  int operator[](std::size_t index) const noexcept {
    return static_cast<unsigned char>(storage_[index]);
  }
  int last() const noexcept { return (*this)[count_ - 1]; }
  /// The stored characters, as codes 0..255.
  std::span<const unsigned char> chars() const noexcept {
    return {reinterpret_cast<const unsigned char*>(storage_.data()), count_};
  }

 private:
  std::span<char> storage_;
  std::size_t count_ = 0;
  bool overflowed_ = false;
};

}  // namespace console
