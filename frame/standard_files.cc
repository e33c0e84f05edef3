#include "frame/standard_files.h"

#include <unistd.h>

#include <array>
#include <atomic>
#include <cstddef>

#include "console/current_files.h"
#include "console/input/fd_input_stream.h"
#include "console/input/input_file.h"
#include "console/output/output_file.h"
#include "frame/finalization.h"

namespace frame {

namespace {

// Room for the writes standard output holds between two hand-overs: 64 KiB
// of bytes, and a record of 8 bytes for each of 8192 write calls, so that the
// dialogue fills the bytes first (a valid date writes 106 bytes in 11 calls,
// an error line and its "try again" more in fewer).
constexpr std::size_t held_byte_room = 64 * 1024;
constexpr std::size_t held_call_room = 8192;

// The records of the three standard files and their streams, in the order of
// their set-up. Standard error is written straight to its descriptor; standard
// input reads ahead into its buffer, which changes nothing the program reads.
struct standard_files {
  console::fd_output_stream error_stream{STDERR_FILENO};
  console::output_file standard_error{error_stream};
  console::fd_input_stream input_stream{STDIN_FILENO};
  console::input_file standard_input{input_stream};
  std::array<char, held_byte_room> output_bytes;
  std::array<console::held_call, held_call_room> output_calls;
  console::fd_output_stream output_stream{STDOUT_FILENO, output_bytes, output_calls};
  console::output_file standard_output{output_stream};
};

// Where the signal handlers find the files once they are set up.
std::atomic<standard_files*> set_up{nullptr};
static_assert(std::atomic<standard_files*>::is_always_lock_free, "the signal handlers read it");

std::optional<console::device_error> hand_over_before_read(void* output) noexcept {
  return static_cast<console::output_file*>(output)->hand_over();
}

}  // namespace

void set_up_standard_files() {
  static standard_files files;
  files.input_stream.set_before_read({&hand_over_before_read, &files.standard_output});
  chain_file(files.standard_input);
  chain_file(files.standard_output);
  chain_file(files.standard_error);
  console::set_current_input(&files.standard_input);
  console::set_current_output(&files.standard_output);
  set_up.store(&files, std::memory_order_release);
}

std::optional<console::device_error> hand_over_standard_output() noexcept {
  standard_files* files = set_up.load(std::memory_order_acquire);
  if (files == nullptr) return std::nullopt;
  return files->standard_output.hand_over();
}

std::optional<console::device_error> stop_standard_output() noexcept {
  standard_files* files = set_up.load(std::memory_order_acquire);
  if (files == nullptr) return std::nullopt;
  return files->standard_output.stop_at_last_complete_call();
}

console::fd_output_stream* standard_output_stream() noexcept {
  standard_files* files = set_up.load(std::memory_order_acquire);
  return files == nullptr ? nullptr : &files->output_stream;
}

}  // namespace frame
