// What a read of the console reader gave, as one comparable value for test
// tables: the value read, or the kind of the refusal it returned or of the
// failure it raised.
#pragma once

#include <cstdint>
#include <ostream>
#include <type_traits>

#include "console/shared/failure.h"
#include "console/shared/field_result.h"

namespace testing_support {

struct outcome {
  enum class kind { value, data_error, range_failure, end_error, device_error };
  kind what;
  std::int32_t value = 0;

  friend bool operator==(const outcome&, const outcome&) = default;
  friend std::ostream& operator<<(std::ostream& os, const outcome& o) {
    switch (o.what) {
      case kind::value: return os << "value " << o.value;
      case kind::data_error: return os << "data_error";
      case kind::range_failure: return os << "range_failure";
      case kind::end_error: return os << "end_error";
      case kind::device_error: return os << "device_error";
    }
    return os;
  }
};

constexpr outcome value(std::int32_t v) { return {outcome::kind::value, v}; }
constexpr outcome data_error_out{outcome::kind::data_error};
constexpr outcome range_failure_out{outcome::kind::range_failure};
constexpr outcome end_error_out{outcome::kind::end_error};
constexpr outcome device_error_out{outcome::kind::device_error};

/// Runs `read`, which returns a number or a field result, and tells what it
/// gave; any other failure escapes the test.
template <class Read>
outcome outcome_of(Read read) {
  try {
    const auto result = read();
    if constexpr (std::is_integral_v<decltype(result)>) {
      return value(static_cast<std::int32_t>(result));
    } else {
      if (result.accepted()) return value(result.value());
      return result.refused() == console::refusal::data ? data_error_out : range_failure_out;
    }
  } catch (const console::range_failure&) {
    return range_failure_out;
  } catch (const console::end_error&) {
    return end_error_out;
  } catch (const console::device_error&) {
    return device_error_out;
  }
}

}  // namespace testing_support
