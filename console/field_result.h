// The outcome of a field read whose scan, or lookup, may refuse what was
// loaded: the value, or the kind of failure that the refusal is.
//
// A refused field is ordinary input, which the caller handles at once by
// telling the user, so the refusal is returned rather than raised: raising it
// would cost more than the rest of the read. The failures of loading (a field
// longer than its buffer, the end of input, a refused read) are raised as
// usual.
#pragma once

#include <cstdint>
#include <optional>

namespace console {

enum class refusal : std::uint8_t {
  range_failure,  // a malformed literal, a value too large, a word naming nothing
  data_error,     // loaded characters that the literal does not use
};

template <class T>
class field_result {
 public:
  constexpr field_result(T value) noexcept : value_(value) {}
  constexpr field_result(refusal why) noexcept : refused_(why) {}

  constexpr bool accepted() const noexcept { return !refused_; }
  /// The value read; meaningful only when the field was accepted.
  constexpr T value() const noexcept { return value_; }
  constexpr std::optional<refusal> refused() const noexcept { return refused_; }

  friend constexpr bool operator==(const field_result&, const field_result&) = default;

 private:
  T value_{};
  std::optional<refusal> refused_;
};

}  // namespace console
