#include "frame/standard_files.h"

#include <sys/mman.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cstddef>
#include <new>
#include <span>

#include "console/current_files.h"
#include "console/input/fd_input_stream.h"
#include "console/input/input_file.h"
#include "console/output/fd_output_stream.h"
#include "console/output/output_file.h"
#include "frame/ending_signals.h"
#include "frame/finalization.h"

namespace frame {

namespace {

// Room for the writes standard output holds between two hand-overs: 64 KiB
// of bytes, and a record of 8 bytes for each of 8192 write calls, so that the
// dialogue fills the bytes first (a valid date writes 106 bytes in 11 calls,
// an error line and its "try again" more in fewer).
constexpr std::size_t held_bytes_capacity = 64 * 1024;
constexpr std::size_t held_calls_capacity = 8192;

// The records of the three standard files and their streams, in the order of
// their set-up. Standard error is written straight to its descriptor; standard
// input reads ahead into its buffer, which changes nothing the program reads.
struct standard_files {
  explicit standard_files(console::signal_gate* gate) noexcept
      : error_stream(STDERR_FILENO, gate),
        input_stream(STDIN_FILENO, gate),
        output_stream(STDOUT_FILENO, output_bytes, output_calls, gate) {}

  console::fd_output_stream error_stream;
  console::output_file standard_error{error_stream};
  console::fd_input_stream input_stream;
  console::input_file standard_input{input_stream};
  // Each on pages of its own, which madvise takes whole.
  alignas(4096) std::array<char, held_bytes_capacity> output_bytes;
  alignas(4096) std::array<console::call_record, held_calls_capacity> output_calls;
  console::fd_output_stream output_stream;
  console::output_file standard_output{output_stream};
};

// The files live in storage of their own, never destroyed: the fault handler
// may read them until the process has ended, after the exit's destructors
// too.
alignas(standard_files) std::byte storage[sizeof(standard_files)];

// Where the fault handler finds the files once they are set up.
std::atomic<standard_files*> set_up{nullptr};
static_assert(std::atomic<standard_files*>::is_always_lock_free, "the fault handler reads it");

std::optional<console::device_error> hand_over_before_read(void* output) noexcept {
  return static_cast<console::output_file*>(output)->hand_over();
}

/// Takes every page of the held storage, so that the memory is the
/// process's before its first byte goes out: under a memory limit too tight
/// for it, the run then ends before it has said anything, rather than after
/// the banner. One madvise(2) takes them all; a kernel older than 5.14
/// refuses it, and each page is touched instead, at a fault a page.
void take_storage(std::span<std::byte> memory) noexcept {
  if (::madvise(memory.data(), memory.size(), MADV_POPULATE_WRITE) == 0) return;
  const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  for (std::size_t at = 0; at < memory.size(); at += page) {
    static_cast<volatile std::byte&>(memory[at]) = std::byte{0};
  }
}

}  // namespace

void set_up_standard_files() {
  auto* files = new (storage) standard_files(ending_signal_gate());
  take_storage(std::as_writable_bytes(std::span(files->output_bytes)));
  take_storage(std::as_writable_bytes(std::span(files->output_calls)));
  files->input_stream.set_before_read({&hand_over_before_read, &files->standard_output});
  chain_file(files->standard_input);
  chain_file(files->standard_output);
  chain_file(files->standard_error);
  console::set_current_input(&files->standard_input);
  console::set_current_output(&files->standard_output);
  set_up.store(files, std::memory_order_release);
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

}  // namespace frame
