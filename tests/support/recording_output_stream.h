// An output stream that records every write call as its own block, for tests
// and fuzz targets, and can refuse the n-th write.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "console/output_stream.h"

namespace testing_support {

class recording_output_stream final : public console::output_stream {
 public:
  /// Refuse the n-th write (counted from 1) and every later one; 0: never.
  void refuse_write(std::size_t n) { refused_from_ = n; }

  bool write(const char* data, std::size_t size) noexcept override {
    ++calls_;
    if (refused_from_ != 0 && calls_ >= refused_from_) return false;
    writes_.emplace_back(data, size);
    return true;
  }

  /// The blocks written, one per accepted write call.
  const std::vector<std::string>& writes() const { return writes_; }

  /// Everything written, in order.
  std::string text() const {
    std::string all;
    for (const auto& block : writes_) all += block;
    return all;
  }

 private:
  std::vector<std::string> writes_;
  std::size_t calls_ = 0;
  std::size_t refused_from_ = 0;
};

}  // namespace testing_support
