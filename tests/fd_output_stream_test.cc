// The standard-output stream over a write(2) that a test scripts: a device
// that takes a block in pieces, is interrupted, refuses with an error or
// takes nothing. The whole block must reach the device exactly once, or the
// write must be refused with what was taken before staying taken; and the
// writer above it raises `device_error` with its column unmoved.
#include "console/fd_output_stream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "console/failure.h"
#include "console/output_file.h"

namespace {

// What the scripted device does at each call, in order: a positive number
// takes at most that many bytes, 0 takes nothing, a negative number fails
// with that errno. Past the end of the script it takes the whole rest.
struct scripted_device {
  std::vector<long> script;
  std::size_t calls = 0;
  std::string taken;
};

// The device of the running test; write(2) offers no way to pass one.
scripted_device* device = nullptr;

ssize_t scripted_write(int, const void* data, std::size_t size) {
  const long step = device->calls < device->script.size() ? device->script[device->calls]
                                                          : std::numeric_limits<long>::max();
  ++device->calls;
  if (step < 0) {
    errno = static_cast<int>(-step);
    return -1;
  }
  const std::size_t n = std::min(size, static_cast<std::size_t>(step));
  device->taken.append(static_cast<const char*>(data), n);
  return static_cast<ssize_t>(n);
}

class FdOutputStream : public testing::Test {
 protected:
  void SetUp() override { device = &device_; }
  void TearDown() override { device = nullptr; }

  scripted_device device_;
  console::fd_output_stream stream_{1, scripted_write};
};

constexpr std::string_view block = "Enter date in format dd month yyyy (C/R terminates): ";
constexpr console::write_call call{"put: string refused", {1, 1, 1}, {54, 1, 1}};

struct write_row {
  const char* what;
  std::vector<long> script;
  bool written;
  std::size_t taken;  // leading bytes of the block on the device
  std::size_t calls;
};

TEST_F(FdOutputStream, BlockInPiecesInterruptionsAndRefusals) {
  const write_row rows[] = {
      // taken whole, at once or in pieces
      {"at once", {}, true, block.size(), 1},
      {"three bytes per call", std::vector<long>(18, 3), true, block.size(), 18},
      {"one byte, then the rest", {1}, true, block.size(), 2},
      {"all but the last byte, then it", {long{block.size()} - 1, 1}, true, block.size(), 2},
      {"interrupted before anything", {-EINTR, -EINTR}, true, block.size(), 3},
      {"interrupted between pieces", {10, -EINTR, 10, -EINTR}, true, block.size(), 5},

      // refused: what went before stays, nothing more is tried
      {"an error at once", {-EIO}, false, 0, 1},
      {"the second call refuses", {5, -EIO}, false, 5, 2},
      {"the file reaches its size limit", {20, -EFBIG}, false, 20, 2},
      {"the reader is gone", {7, 7, -EPIPE}, false, 14, 3},
      {"a call that takes nothing", {4, 0}, false, 4, 2},
      {"refused after an interruption", {-EINTR, -ENOSPC}, false, 0, 2},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    device_ = {row.script, 0, {}};
    EXPECT_EQ(stream_.write(block, call) == nullptr, row.written);
    EXPECT_EQ(device_.taken, block.substr(0, row.taken));
    EXPECT_EQ(device_.calls, row.calls);
  }
}

TEST_F(FdOutputStream, EmptyBlockCallsNothing) {
  EXPECT_EQ(stream_.write({block.data(), 0}, call), nullptr);
  EXPECT_EQ(device_.calls, 0U);
}

// The writer over the stream: a block that arrives in pieces moves the
// column once, by its length; a refusal in the middle of one raises
// device_error and leaves the column where it was, with the first piece on
// the device.
TEST_F(FdOutputStream, WriterRaisesDeviceErrorWithTheColumnUnmoved) {
  console::output_file file(stream_);
  device_.script = std::vector<long>(18, 3);
  file.put(block);
  EXPECT_EQ(file.col(), static_cast<std::int32_t>(block.size()) + 1);
  EXPECT_EQ(device_.taken, block);

  device_ = {{3, -EIO}, 0, {}};
  EXPECT_THROW(file.put("    OK: of course, "), console::device_error);
  EXPECT_EQ(file.col(), static_cast<std::int32_t>(block.size()) + 1);
  EXPECT_EQ(device_.taken, "   ");
  EXPECT_EQ(device_.calls, 2U);
}

}  // namespace
