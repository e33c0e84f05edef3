// The outcome of a field read: the value, or why the field was refused. A
// refused field is what the user typed wrong, so it is returned, not raised
// (console/shared/failure.h states the rule); everything loaded for it stays
// consumed either way.
#pragma once

#include <cstdint>
#include <optional>

namespace console {

/// Why a field was refused: the two kinds of bad field that the reader
/// tells apart, returned where they would otherwise be raised.
enum class refusal : std::uint8_t {
  /// The range failure: a malformed literal, a value too large, a word
  /// naming nothing.
  range,
  /// The data error: loaded characters that the literal does not use, or a
  /// field longer than its buffer.
  data,
};

template <class T>
class field_result {
 public:
  constexpr field_result(T value) noexcept : value_(value) {}
  constexpr field_result(refusal why) noexcept
      : refused_(static_cast<std::uint8_t>(static_cast<std::uint8_t>(why) + 1)) {}

  constexpr bool accepted() const noexcept { return refused_ == 0; }
  /// The value read; meaningful only when the field was accepted.
  constexpr T value() const noexcept { return value_; }
  constexpr std::optional<refusal> refused() const noexcept {
    if (refused_ == 0) return std::nullopt;
    return static_cast<refusal>(refused_ - 1);
  }

  friend constexpr bool operator==(const field_result&, const field_result&) = default;

 private:
  T value_{};
  // 0 for an accepted field, else the refusal and 1: one byte to test.
  std::uint8_t refused_ = 0;
};

}  // namespace console
