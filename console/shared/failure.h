// Failure occurrences: a kind, known by its full name "MODULE.KIND", and a
// message of at most 200 characters, each kind a C++ exception type made by
// `failure_kind`. What ends the run is raised as one of them (or handed back
// where nothing may be raised: a close, the hand-over before a read); what
// the user typed wrong is returned instead (field_result.h, dates/date_io.h), so the
// common bad date costs no raise. A failure keeps its message in place and
// never allocates, so that the fault handler can make one. Here are the
// console's kinds and the range failure, which the layers below the frame
// raise too; the storage and program failures are frame/frame_failures.h's.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <string_view>

namespace console {

class failure {
 public:
  static constexpr std::size_t max_message = 200;

  /// `full_name` must outlive the failure; a longer message is cut to 200.
  /// Async-signal-safe.
  failure(const char* full_name, std::string_view message) noexcept
      : full_name_(full_name), length_(std::min(message.size(), max_message)) {
    std::copy_n(message.data(), length_, text_.data());
  }
  /// The message followed by ": " and the system's `reason`, as a refused
  /// read or write is reported, cut to 200 as a whole. Async-signal-safe.
  failure(const char* full_name, std::string_view message, std::string_view reason) noexcept
      : failure(full_name, message) {
    append(": ");
    append(reason);
  }

  /// Async-signal-safe.
  const char* full_name() const noexcept { return full_name_; }
  /// Async-signal-safe.
  std::string_view message() const noexcept { return {text_.data(), length_}; }

 private:
  void append(std::string_view more) noexcept {
    const std::size_t added = std::min(more.size(), max_message - length_);
    std::copy_n(more.data(), added, text_.data() + length_);
    length_ += added;
  }

  const char* full_name_;
  std::array<char, max_message> text_{};
  std::size_t length_;
};

/// A kind's full name as a template argument, so each kind is its own type.
template <std::size_t N>
struct kind_name {
  constexpr kind_name(const char (&text)[N]) { std::copy_n(text, N, chars); }
  char chars[N];
};

template <kind_name Name>
class failure_kind : public failure {
 public:
  /// Async-signal-safe.
  explicit failure_kind(std::string_view message = {}) noexcept : failure(Name.chars, message) {}
  /// Async-signal-safe.
  failure_kind(std::string_view message, std::string_view reason) noexcept
      : failure(Name.chars, message, reason) {}
};

using range_failure = failure_kind<"FRAME.RANGE_FAILURE">;

using end_error = failure_kind<"CONSOLE.END_ERROR">;
using device_error = failure_kind<"CONSOLE.DEVICE_ERROR">;
using status_error = failure_kind<"CONSOLE.STATUS_ERROR">;
using mode_error = failure_kind<"CONSOLE.MODE_ERROR">;

}  // namespace console
