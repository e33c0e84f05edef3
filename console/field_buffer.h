// A field buffer: the characters a field read has loaded, in storage the
// caller gives, with `store_char` refusing a character beyond its size.
#pragma once

#include <cstddef>
#include <span>

#include "console/failure.h"

namespace console {

class field_buffer {
 public:
  explicit field_buffer(std::span<char> storage) noexcept : storage_(storage) {}

  /// Appends `c`; a full buffer raises `data_error`, and `c` is lost.
  void store_char(int c) {
    if (count_ == storage_.size()) throw data_error("store_char: field longer than its buffer");
    storage_[count_++] = static_cast<char>(c);
  }

  std::size_t size() const noexcept { return count_; }
  bool empty() const noexcept { return count_ == 0; }
  /// The stored character at 0-based `index`, as a code 0..255.
  int operator[](std::size_t index) const noexcept {
    return static_cast<unsigned char>(storage_[index]);
  }
  int last() const noexcept { return (*this)[count_ - 1]; }

 private:
  std::span<char> storage_;
  std::size_t count_ = 0;
};

}  // namespace console
