// The console output writer: the output file state of one file (whether it
// is open, and its column, line and page counters) and the requests that
// turn characters, strings, line ends, integer fields and name fields into
// write calls on its stream, each tagged with what it is (call_tags.h).
// Lines and pages are unbounded: the writer never ends a line or a page of
// its own. A refused call raises `device_error` with that call's message and
// the counters as they were at it. The fault handler runs the writer too
// (held_output.md).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <string_view>

#include "console/output/call_tags.h"
#include "console/output/output_stream.h"
#include "console/shared/failure.h"
#include "console/shared/letter_case.h"

namespace console {

class output_file {
 public:
  explicit output_file(output_stream& stream) noexcept : stream_(stream) {}

  /// One character.
  void put(char c) {
    if (!call_in_room(call_tags::character, 1, character_form{c})) put_checked(c);
  }
  /// The string's characters; nothing for an empty string.
  void put(std::string_view s) {
    if (!call_in_room(call_tags::string, s.size(), string_form{s})) put_checked(s);
  }
  /// The string and one line end.
  void put_line(std::string_view s) {
    if (!call_in_room(call_tags::text_line, s.size() + 1, text_line_form{s})) {
      put_line_checked(s);
    }
  }
  /// `spacing` line ends; a spacing below 1 is a range failure.
  void new_line(std::int32_t spacing) {
    if (!open_) refuse_use();
    if (spacing < 1) refuse_spacing();
    for (std::int32_t i = 1; i < spacing; ++i) raise_if(write_line_end(call_tags::new_line_end));
    raise_if(write_line_end(call_tags::last_new_line_end));
  }
  /// An integer field: the image right-justified in `width` (0..255), in
  /// `base` (2..16); any base but 10 writes the based form, as 16#1F#.
  void put_int(std::int32_t value, std::int32_t width, std::int32_t base);
  /// A name field: the name, left-justified in `width` (0..255).
  void put(std::string_view name, std::int32_t width, type_set set);
  /// A field (an integer image or a name), written whole in one call.
  void put_item(std::string_view field) { put(field); }

  /// Ends an unfinished line. Its one caller is the close of the file, which
  /// may run inside the fault handler, so a refused line end comes back as
  /// the failure instead of being raised. Async-signal-safe.
  std::optional<device_error> terminate_line() noexcept;

  /// Puts what the stream holds on the device. A refusal comes back as the
  /// device error of the call the device did not take, with the counters as
  /// they were at that call; it is not raised, since the input stream asks
  /// for this before it waits, where nothing may be raised.
  /// Async-signal-safe.
  std::optional<device_error> hand_over() noexcept;

  /// Runs `terminate_line` and hands over what is held; then the file is no
  /// longer open and every request on it is refused with `status_error`.
  /// Async-signal-safe.
  std::optional<device_error> close() noexcept;

  /// For the fault handler, before the close: puts the complete calls that
  /// the device takes at once on it, and takes the counters that the last of
  /// them left, as if its request had ended with it, so that the close ends
  /// the line it left unfinished; when the device has taken the start of
  /// the next call, that line is unfinished too. When a write to the device
  /// is under way, which only a real fault in the program's own code around
  /// it can find, nobody can know how far it got: then nothing more reaches
  /// the device. Returns the refusal of a call the device did not take.
  /// Async-signal-safe.
  std::optional<device_error> stop_at_last_complete_call() noexcept;

  std::int32_t col() const noexcept { return saturated(counters_.col); }
  std::int32_t line() const noexcept { return saturated(counters_.line); }
  std::int32_t page() const noexcept { return saturated(counters_.page); }

 private:
  // A counter is given out stopped at the largest count rather than
  // overflowed: a pipe may carry more lines than a count holds.
  static constexpr std::int32_t saturated(std::int64_t counter) noexcept {
    constexpr std::int64_t largest = std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(counter < largest ? counter : largest);
  }

  /// Every request checks that the file is open where its call finds no
  /// room at a glance.
  void check_open() const {
    if (!open_) refuse_use();
  }
  [[noreturn]] static void refuse_use();
  [[noreturn]] static void refuse_spacing();

  /// How a call finds room among the bytes its stream holds: at a glance,
  /// the fast path, or counted from the bytes and records left.
  enum class room_found : bool { at_a_glance, counted };

  /// One write call of `size` bytes tagged `tag`, which `form` puts at the
  /// address it is given, in the stream's room when it has room. Returns the
  /// message of a refusal, after which the counters are as they were at the
  /// refused call. Only a call longer than 128 bytes may raise, when memory
  /// is exhausted. Async-signal-safe for a call of at most 128 bytes.
  template <class Form>
  const char* call(call_tag tag, std::size_t size, Form form) {
    if (call_in_room(tag, size, form)) return nullptr;
    return call_without_room(tag, size, form);
  }
  /// The same call when the stream has room for it, found as `found` says,
  /// and then true; false, with nothing done, when it has none.
  /// Async-signal-safe.
  template <room_found found = room_found::at_a_glance, class Form>
  bool call_in_room(call_tag tag, std::size_t size, Form form) noexcept {
    // Kept here, so that the bytes formed, which might alias anything, do
    // not make the stream be looked up again.
    output_stream& stream = stream_;
    output_stream::slot slot;
    if constexpr (found == room_found::at_a_glance) {
      if (!stream.room_for(size, slot)) return false;
    } else {
      if (!stream.room_counted(size, slot)) return false;
    }
    form(slot.bytes);
    stream.commit(slot, size, tag);
    apply_effects(tag, counters_, size);
    return true;
  }
  /// The same call, where the stream has no room for it at a glance: it is
  /// held if the bytes and records left take it; if not, what is held goes
  /// first, then the call is held, or goes alone. Only a call longer than
  /// 128 bytes may raise. Async-signal-safe for a call of at most 128 bytes.
  template <class Form>
  [[gnu::noinline]] const char* call_without_room(call_tag tag, std::size_t size, Form form);
  /// The refusal of the held call at `index`: the counters are put back as
  /// they were at it, and the held calls dropped. Async-signal-safe.
  const char* refused_at(std::size_t index) noexcept;

  /// One line feed tagged `tag`. Returns the message of a refusal.
  /// Async-signal-safe.
  const char* write_line_end(call_tag tag) noexcept { return call(tag, 1, character_form{'\n'}); }

  /// The device error of a refused call with message `refused`, and the
  /// system's reason for it where the device gave one. Async-signal-safe.
  device_error refusal(const char* refused) const noexcept;
  void raise_if(const char* refused) const {
    if (refused != nullptr) throw refusal(refused);
  }

  // How the calls of the requests are formed.
  struct character_form {
    char c;
    /// Async-signal-safe.
    void operator()(char* at) const noexcept { *at = c; }
  };
  struct string_form {
    std::string_view s;
    void operator()(char* at) const noexcept { std::memcpy(at, s.data(), s.size()); }
  };
  /// The text and its line feed.
  struct text_line_form {
    std::string_view s;
    void operator()(char* at) const noexcept {
      std::memcpy(at, s.data(), s.size());
      at[s.size()] = '\n';
    }
  };

  // The requests where their call finds no room at a glance in the stream,
  // which a closed file keeps it from finding: they check that the file is
  // open, and make their calls, or make none. Out of line, so that a request
  // inlined where it is made brings only its fast path there.
  [[gnu::noinline]] void put_checked(char c);
  [[gnu::noinline]] void put_checked(std::string_view s);
  [[gnu::noinline]] void put_line_checked(std::string_view s);

  output_stream& stream_;
  bool open_ = true;
  output_counters counters_;
};

// The calls without room are made in output_file.cc, for the forms that
// `call` is given.
extern template const char* output_file::call_without_room(call_tag, std::size_t,
                                                           output_file::character_form);
extern template const char* output_file::call_without_room(call_tag, std::size_t,
                                                           output_file::string_form);
extern template const char* output_file::call_without_room(call_tag, std::size_t,
                                                           output_file::text_line_form);

}  // namespace console
