// The system's reason for a refused read or write, in the C locale's words,
// as a report gives it after the refusal's own text ("standard output refused
// a line end: No space left on device"). The words come from a fixed table,
// since the fault handler forms reports too and strerror(3) is not
// async-signal-safe.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "console/shared/failure.h"

namespace console {

class system_reason {
 public:
  /// The reason for `error`, an errno value: its words from the table, or
  /// "error N" for a number the table lacks. Async-signal-safe.
  explicit system_reason(int error) noexcept;

  /// Async-signal-safe.
  std::string_view text() const noexcept {
    if (!words_.empty()) return words_;
    return {number_.data() + number_start_, number_.size() - number_start_};
  }

 private:
  std::string_view words_;
  // "error " and the number, at the end of `number_`, for an error the
  // table lacks.
  std::array<char, 20> number_{};
  std::size_t number_start_ = 0;
};

/// The device error of a refused read or write: `message`, and the reason
/// for `error` after it where the system gave one (0: none, as for a call
/// that took nothing). Async-signal-safe.
device_error device_refusal(std::string_view message, int error) noexcept;

}  // namespace console
