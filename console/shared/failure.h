// Failure occurrences, and the one rule for saying no. What ends the run is
// raised: the end of input where a character is needed (`end_error`), a
// stream that refuses a read or a write (`device_error`), and the process
// frame's failures. What the user typed wrong is returned: a refused field
// (console/shared/field_result.h) or a refused date (dates/date_io.h), so the common
// bad date costs no raise. Where nothing may be raised, a failure that ends
// the run is handed back instead, for its caller to raise or report: by the
// close of a file and the writer's last steps before it, which the fault
// handler runs too, and by the hand-over of standard output, which the input
// stream asks for before it waits.
//
// A failure is a kind, known by its full name "MODULE.KIND", and a message
// of at most 200 characters. Every kind is a C++ exception type made by
// `failure_kind`; a handler catches exactly the kinds it names. A failure
// keeps its message in place and never allocates, so the fault handler can
// build one and report it with async-signal-safe calls only.
//
// Here are the console's kinds and the range failure, which the writer and
// the reader raise for an argument outside its range (a spacing below 1, a
// field width beyond 255) and the fault handler for an integer fault. The
// range failure is declared here, at the bottom of the program, so that
// console/ can raise it; like the storage and program failures it belongs to
// the process frame's run time, whose module name it carries. Those two,
// the only kinds that can end the run and are not here, are
// frame/frame_failures.h's: only the frame raises them.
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
