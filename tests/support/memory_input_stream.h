// An input stream over bytes held in memory, for tests and fuzz targets: the
// regular-file flag is chosen, the n-th read or push-back can be refused, and
// what is still unread can be looked at.
#pragma once

#include <cstddef>
#include <string>

#include "console/input_stream.h"

namespace testing_support {

class memory_input_stream final : public console::input_stream {
 public:
  explicit memory_input_stream(std::string bytes, bool regular_file = false)
      : bytes_(std::move(bytes)), regular_(regular_file) {}

  /// Refuse the n-th read (counted from 1), or the n-th push-back; 0: never.
  void refuse_read(std::size_t n) { refused_read_ = n; }
  void refuse_push_back(std::size_t n) { refused_push_back_ = n; }

  bool is_regular_file() const noexcept override { return regular_; }

  /// The characters not read yet, a pushed-back one first.
  std::string unread() const {
    std::string rest = pushed_ >= 0 ? std::string(1, static_cast<char>(pushed_)) : "";
    return rest + bytes_.substr(next_);
  }

  /// How many characters have been taken and not pushed back.
  std::size_t consumed() const { return next_ - (pushed_ >= 0 ? 1 : 0); }

 private:
  // Nothing is handed out, so every read and push-back comes here and can
  // be refused.
  int underflow() noexcept override {
    if (++reads_ == refused_read_) return console::read_failure;
    if (pushed_ >= 0) {
      const int c = pushed_;
      pushed_ = -1;
      return c;
    }
    if (next_ == bytes_.size()) return console::end_of_input;
    return static_cast<unsigned char>(bytes_[next_++]);
  }

  bool put_back(int c) noexcept override {
    if (++push_backs_ == refused_push_back_ || pushed_ >= 0) return false;
    pushed_ = c;
    return true;
  }

  std::string bytes_;
  bool regular_;
  std::size_t next_ = 0;
  int pushed_ = -1;
  std::size_t reads_ = 0;
  std::size_t push_backs_ = 0;
  std::size_t refused_read_ = 0;
  std::size_t refused_push_back_ = 0;
};

}  // namespace testing_support
