// The standard-output stream over a write(2) that a test scripts: a device
// that takes a block in pieces, is interrupted, refuses with an error, takes
// nothing or is not ready. The whole block must reach the device exactly
// once, or the write must be refused with what was taken before staying
// taken; and the writer above it raises `device_error` with its column
// unmoved. Then the devices where the stream holds its calls and those where
// each call goes out as it is made; held calls going out together, a held
// pipe in pieces, a full pipe that the fault's put-out does not wait on;
// the signal gate: an ending signal that ends the process at a hand-over or
// in the wait after a write, never in a write that blocks, a sent fault
// acted on as the write it came in returns, and a real fault during a
// write, after which nothing more goes out.
#include "console/output/fd_output_stream.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <limits.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/output/output_file.h"
#include "console/shared/failure.h"
#include "console/shared/signal_gate.h"

namespace {

// What the scripted device does at each call, in order: a positive number
// takes at most that many bytes, 0 takes nothing, a negative number fails
// with that errno. Past the end of the script it takes the whole rest.
struct scripted_device {
  std::vector<long> script;
  std::size_t calls = 0;
  std::string taken;
  // What each call was offered.
  std::vector<std::size_t> offered{};
  // Run inside the call, before it takes anything: what a signal that
  // arrives during the write(2) finds.
  std::function<void()> during{};
};

// The device of the running test; write(2) offers no way to pass one.
scripted_device* device = nullptr;

ssize_t scripted_write(int, const void* data, std::size_t size, int) {
  const long step = device->calls < device->script.size() ? device->script[device->calls]
                                                          : std::numeric_limits<long>::max();
  ++device->calls;
  device->offered.push_back(size);
  if (device->during) device->during();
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
  console::fd_output_stream stream_{1, nullptr, scripted_write};
};

constexpr std::string_view block = "Enter date in format dd month yyyy (C/R terminates): ";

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
    EXPECT_EQ(stream_.write_alone(block, 0, {}), row.written);
    EXPECT_EQ(device_.taken, block.substr(0, row.taken));
    EXPECT_EQ(device_.calls, row.calls);
  }
}

TEST_F(FdOutputStream, EmptyBlockCallsNothing) {
  EXPECT_TRUE(stream_.write_alone({block.data(), 0}, 0, {}));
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

// --- where the stream holds ---

/// Closes descriptors when it goes out of scope.
struct descriptors {
  std::vector<int> fds;
  descriptors() = default;
  descriptors(const descriptors&) = delete;
  descriptors& operator=(const descriptors&) = delete;
  ~descriptors() {
    for (int fd : fds) ::close(fd);
  }
  int keep(int fd) {
    EXPECT_GE(fd, 0) << std::strerror(errno);
    fds.push_back(fd);
    return fd;
  }
};

std::array<char, 1024> bytes_room;
std::array<console::call_record, 16> calls_room;

/// Whether a stream given storage holds its calls on the descriptor that
/// `make` opens.
TEST(FdOutputStreamDevice, HoldsWhereNobodyCanSeeTheOutputBeforeAWait) {
  struct row {
    const char* what;
    std::function<int(descriptors&)> make;
    bool holds;
  };
  const auto pair_of = [](int type) {
    return [type](descriptors& open) {
      int ends[2] = {-1, -1};
      EXPECT_EQ(::socketpair(AF_UNIX, type, 0, ends), 0);
      open.keep(ends[1]);
      return open.keep(ends[0]);
    };
  };
  const auto pipe_with = [](int flags) {
    return [flags](descriptors& open) {
      int ends[2] = {-1, -1};
      EXPECT_EQ(::pipe2(ends, flags), 0);
      open.keep(ends[0]);
      return open.keep(ends[1]);
    };
  };
  const row rows[] = {
      {"a regular file",
       [](descriptors& open) {
         std::string name = ::testing::TempDir() + "fd_output_stream_XXXXXX";
         const int fd = open.keep(::mkstemp(name.data()));
         ::unlink(name.c_str());
         return fd;
       },
       true},
      {"/dev/null", [](descriptors& open) { return open.keep(::open("/dev/null", O_WRONLY)); },
       true},
      {"a pipe", pipe_with(0), true},
      {"a pipe left non-blocking", pipe_with(O_NONBLOCK), true},
      {"a stream socket", pair_of(SOCK_STREAM), true},
      // Each write is a message of its own.
      {"a pipe in packet mode", pipe_with(O_DIRECT), false},
      {"a sequenced-packet socket", pair_of(SOCK_SEQPACKET), false},
      {"a datagram socket", pair_of(SOCK_DGRAM), false},
      // A person reads as the program writes.
      {"a terminal",
       [](descriptors& open) {
         const int master = open.keep(::posix_openpt(O_RDWR | O_NOCTTY));
         EXPECT_EQ(::grantpt(master), 0);
         EXPECT_EQ(::unlockpt(master), 0);
         return open.keep(::open(::ptsname(master), O_RDWR | O_NOCTTY));
       },
       false},
      // Any other character device may take records, not a stream of bytes
      // (/dev/kmsg takes a record of at most 1 KiB a write).
      {"another character device",
       [](descriptors& open) { return open.keep(::open("/dev/zero", O_WRONLY)); }, false},
      // Every write fails there, as the first one does today.
      {"a closed descriptor", [](descriptors&) { return 1000; }, false},
      {"a directory",
       [](descriptors& open) { return open.keep(::open("/", O_RDONLY | O_DIRECTORY)); }, false},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    descriptors open;
    const int fd = r.make(open);
    console::fd_output_stream stream(fd, bytes_room, calls_room);
    EXPECT_EQ(stream.holds(), r.holds);
    EXPECT_FALSE(console::fd_output_stream(fd).holds()) << "without storage it never holds";
  }
}

/// A held stream over /dev/null whose write(2) the test scripts.
class HeldFdOutputStream : public FdOutputStream {
 protected:
  void SetUp() override {
    FdOutputStream::SetUp();
    null_ = ::open("/dev/null", O_WRONLY);
    ASSERT_GE(null_, 0);
  }
  void TearDown() override {
    ::close(null_);
    FdOutputStream::TearDown();
  }

  int null_ = -1;
};

// The writer's calls reach the device only at the hand-over, all in one
// write(2); a call larger than the storage goes out on its own, after what
// is held.
TEST_F(HeldFdOutputStream, HeldCallsGoOutTogetherAtTheHandOver) {
  console::fd_output_stream stream(null_, bytes_room, calls_room, nullptr, scripted_write);
  ASSERT_TRUE(stream.holds());
  console::output_file file(stream);
  file.new_line(2);
  file.put(block);
  file.put_line("    try again ...");
  EXPECT_EQ(device_.calls, 0U);
  EXPECT_FALSE(file.hand_over().has_value());
  EXPECT_EQ(device_.offered, (std::vector<std::size_t>{2 + block.size() + 18}));
  EXPECT_EQ(device_.taken, "\n\n" + std::string(block) + "    try again ...\n");

  const std::string large(bytes_room.size() + 1, 'x');
  file.put("ab");
  file.put(large);
  EXPECT_EQ(device_.offered.size(), 3U);
  EXPECT_EQ(device_.offered[1], 2U);
  EXPECT_EQ(device_.offered[2], large.size());
  EXPECT_FALSE(file.hand_over().has_value());
  EXPECT_EQ(device_.calls, 3U) << "nothing was held after the large call";
}

// A descriptor left non-blocking: EAGAIN is a wait, then the write goes on,
// whether the stream holds or not.
TEST_F(HeldFdOutputStream, NotReadyIsAWaitNotARefusal) {
  for (const bool held : {false, true}) {
    SCOPED_TRACE(held ? "held" : "each call alone");
    device_ = {{-EAGAIN, 5, -EWOULDBLOCK, -EAGAIN}, 0, {}};
    console::fd_output_stream stream =
        held ? console::fd_output_stream(null_, bytes_room, calls_room, nullptr, scripted_write)
             : console::fd_output_stream(null_, nullptr, scripted_write);
    console::output_file file(stream);
    file.put(block);
    EXPECT_FALSE(file.hand_over().has_value());
    EXPECT_EQ(device_.taken, block);
    EXPECT_EQ(device_.calls, 5U);
    EXPECT_EQ(file.col(), static_cast<std::int32_t>(block.size()) + 1);
  }
}

// Held on a pipe, the bytes go in pieces of whole calls of at most PIPE_BUF
// bytes, which a pipe takes whole or not at all, so that whatever stops its
// reader, the pipe holds calls up to where one ends.
TEST_F(FdOutputStream, HeldPipeIsWrittenInPiecesThatEndAtCallEnds) {
  struct row {
    const char* what;
    std::vector<std::size_t> calls;
    std::vector<long> script;
    std::vector<std::size_t> offered;
  };
  constexpr std::size_t piece = PIPE_BUF;
  const row rows[] = {
      {"short calls fill a piece", std::vector<std::size_t>(5, 1000), {}, {4000, 1000}},
      {"a piece exactly", {piece - 1, 1, 1}, {}, {piece, 1}},
      {"no two fit", std::vector<std::size_t>(3, 3001), {}, {3001, 3001, 3001}},
      // A longer call goes in writes of its own, each at most a piece.
      {"a longer call goes alone", {10, piece + 1, 10}, {}, {10, piece, 1, 10}},
      // A socket that takes part of a piece: its rest, then the next piece.
      {"a piece taken in part", std::vector<std::size_t>(5, 1000), {2500}, {4000, 1500, 1000}},
  };
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    device_ = {r.script, 0, {}};
    std::vector<char> bytes(16 * 1024);
    std::vector<console::call_record> calls(16);
    console::fd_output_stream stream(ends[1], bytes, calls, nullptr, scripted_write);
    ASSERT_TRUE(stream.holds());
    console::output_file file(stream);
    std::string all;
    for (std::size_t i = 0; i < r.calls.size(); ++i) {
      const std::string call(r.calls[i], static_cast<char>('a' + i));
      file.put(call);
      all += call;
    }
    EXPECT_FALSE(file.hand_over().has_value());
    EXPECT_EQ(device_.taken, all);
    EXPECT_EQ(device_.offered, r.offered);
  }
  ::close(ends[0]);
  ::close(ends[1]);
}

// A pipe that the parent switches to packet mode as the program runs: from
// the next hand-over on, each held call goes in a write of its own, a
// message of its own, as it would if each call went out as it was made.
TEST_F(FdOutputStream, PipeSwitchedToPacketModeGetsOneCallAWrite) {
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  std::vector<char> bytes(1024);
  std::vector<console::call_record> calls(16);
  console::fd_output_stream stream(ends[1], bytes, calls, nullptr, scripted_write);
  ASSERT_TRUE(stream.holds());
  console::output_file file(stream);
  file.put("ab");
  file.put_line("cd");
  EXPECT_FALSE(file.hand_over().has_value());
  EXPECT_EQ(device_.offered, (std::vector<std::size_t>{5}));
  ASSERT_EQ(::fcntl(ends[1], F_SETFL, O_DIRECT), 0);
  file.put("ef");
  file.put_line("gh");
  file.new_line(1);
  EXPECT_FALSE(file.hand_over().has_value());
  EXPECT_EQ(device_.offered, (std::vector<std::size_t>{5, 2, 3, 1}));
  EXPECT_EQ(device_.taken, "abcd\nefgh\n\n");
  ::close(ends[0]);
  ::close(ends[1]);
}

// The fault's put-out never waits: on a pipe that is full it puts
// out nothing and returns; with room, the whole calls go.
TEST(FdOutputStreamDevice, PutOutAtOnceDoesNotWaitOnAFullPipe) {
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  // Fill the pipe, then leave its writing end blocking again.
  ASSERT_EQ(::fcntl(ends[1], F_SETFL, O_NONBLOCK), 0);
  std::size_t filler = 0;
  const std::string piece(4096, 'f');
  for (ssize_t n; (n = ::write(ends[1], piece.data(), piece.size())) > 0;) {
    filler += static_cast<std::size_t>(n);
  }
  ASSERT_EQ(::fcntl(ends[1], F_SETFL, 0), 0);

  std::vector<char> bytes(1024);
  std::vector<console::call_record> calls(16);
  console::fd_output_stream stream(ends[1], bytes, calls);
  console::output_file file(stream);
  file.put("ab");
  file.put_line("cd");
  EXPECT_FALSE(file.stop_at_last_complete_call().has_value());
  ASSERT_EQ(::fcntl(ends[0], F_SETFL, O_NONBLOCK), 0);
  std::string drained(filler + 100, '\0');
  std::size_t got = 0;
  for (ssize_t n; (n = ::read(ends[0], drained.data() + got, drained.size() - got)) > 0;) {
    got += static_cast<std::size_t>(n);
  }
  EXPECT_EQ(got, filler) << "the held calls went out to a full pipe";

  // With room now, what the writer holds goes, whole.
  file.put("ef");
  file.put_line("gh");
  EXPECT_FALSE(file.stop_at_last_complete_call().has_value());
  char tail[16] = {};
  EXPECT_EQ(::read(ends[0], tail, sizeof tail), 5);
  EXPECT_EQ(std::string(tail, 5), "efgh\n");
  ::close(ends[0]);
  ::close(ends[1]);
}

// --- the signal gate ---

/// A gate over the test process's own mask, which it puts back when it goes:
/// the gate's waits and calls set the mask, and blocking leaves the ending
/// signals blocked.
class test_gate {
 public:
  explicit test_gate(console::signal_gate::fault_action act) {
    sigprocmask(SIG_SETMASK, nullptr, &before_);
    gate_.emplace(before_, act);
  }
  test_gate(const test_gate&) = delete;
  test_gate& operator=(const test_gate&) = delete;
  ~test_gate() { sigprocmask(SIG_SETMASK, &before_, nullptr); }

  console::signal_gate* get() { return &*gate_; }
  /// Blocks the ending signals, as the program works.
  void block() { sigprocmask(SIG_SETMASK, &gate_->working_mask(), nullptr); }

 private:
  sigset_t before_{};
  std::optional<console::signal_gate> gate_;
};

/// A pipe of one page whose reading end the test keeps: the device a held
/// stream writes in pieces and waits on.
struct one_page_pipe {
  int ends[2] = {-1, -1};
  one_page_pipe() {
    EXPECT_EQ(::pipe(ends), 0);
    EXPECT_EQ(::fcntl(ends[1], F_SETPIPE_SZ, 4096), 4096);
  }
  one_page_pipe(const one_page_pipe&) = delete;
  one_page_pipe& operator=(const one_page_pipe&) = delete;
  ~one_page_pipe() {
    ::close(ends[0]);
    ::close(ends[1]);
  }
  /// What the pipe holds, read without waiting.
  std::string drain() const {
    EXPECT_EQ(::fcntl(ends[0], F_SETFL, O_NONBLOCK), 0);
    std::string got;
    char chunk[4096];
    for (ssize_t n; (n = ::read(ends[0], chunk, sizeof chunk)) > 0;) {
      got.append(chunk, static_cast<std::size_t>(n));
    }
    return got;
  }
};

/// 100 lines of the writer, each in two calls: more than the pipe takes.
constexpr std::string_view line_start = "    OK: of course, ";
constexpr std::string_view line_rest = "12 MARCH 2000 is still to come";
constexpr std::size_t line_size = line_start.size() + line_rest.size() + 1;
bool ends_at_a_call_end(std::size_t size) {
  return size % line_size == 0 || size % line_size == line_start.size();
}
void put_lines(console::output_file& file) {
  for (int i = 0; i < 100; ++i) {
    file.put(line_start);
    file.put_line(line_rest);
  }
}

/// In a death test's child: the lines held on `fd`, written through `call`,
/// and handed over with the ending signals blocked at `gate`, after `before`;
/// status 0 if that returns.
void hand_over_lines(
    int fd, test_gate& gate,
    console::fd_output_stream::device_write call = console::fd_output_stream::system_write,
    void (*before)() = [] {}) {
  gate.block();
  std::vector<char> bytes(16 * 1024);
  std::vector<console::call_record> calls(256);
  console::fd_output_stream stream(fd, bytes, calls, gate.get(), call);
  console::output_file file(stream);
  put_lines(file);
  before();
  static_cast<void>(file.hand_over());
  std::_Exit(0);
}

// An ending signal pending at a hand-over: what the device takes at once
// goes out, in whole calls, and then the signal ends the process; nobody
// reads the pipe meanwhile.
TEST(SignalGate, EndingSignalPendingAtAHandOverEndsTheProcessAfterWhatTheDeviceTakes) {
  one_page_pipe pipe;
  EXPECT_EXIT(
      {
        test_gate gate(nullptr);
        hand_over_lines(pipe.ends[1], gate, console::fd_output_stream::system_write,
                        [] { std::raise(SIGTERM); });
      },
      testing::KilledBySignal(SIGTERM), "");
  const std::string out = pipe.drain();
  EXPECT_GT(out.size(), 0U) << "nothing was put out before the signal";
  EXPECT_LE(out.size(), std::size_t{PIPE_BUF});
  EXPECT_TRUE(ends_at_a_call_end(out.size())) << out.size();
}

// Just before a write: an ending signal, or a fault another process sent.
// The write cannot block, as it is no longer than the wait before it
// promised; at the next wait, on the full pipe that nobody reads, the
// ending signal ends the process, and the fault is acted on as soon as the
// write returns.
ssize_t raise_sigterm_then_write(int fd, const void* data, std::size_t size, int flags) {
  std::raise(SIGTERM);
  return console::fd_output_stream::system_write(fd, data, size, flags);
}

console::signal_gate* noting_gate = nullptr;

ssize_t note_fault_then_write(int fd, const void* data, std::size_t size, int flags) {
  noting_gate->note_sent_fault(SIGSEGV);
  return console::fd_output_stream::system_write(fd, data, size, flags);
}

TEST(SignalGate, SignalJustBeforeAWriteEndsTheProcessWithoutWaitingOnAStalledReader) {
  one_page_pipe pipe;
  EXPECT_EXIT(
      {
        test_gate gate(nullptr);
        hand_over_lines(pipe.ends[1], gate, raise_sigterm_then_write);
      },
      testing::KilledBySignal(SIGTERM), "");
  EXPECT_TRUE(ends_at_a_call_end(pipe.drain().size()));
  EXPECT_EXIT(
      {
        test_gate gate([](int signal) noexcept { std::_Exit(signal == SIGSEGV ? 3 : 4); });
        noting_gate = gate.get();
        hand_over_lines(pipe.ends[1], gate, note_fault_then_write);
      },
      testing::ExitedWithCode(3), "");
}

// The fault's stop, as the gate acts on a sent fault once the write that it
// came in has returned: the file gets exactly the bytes up to that write
// and, when they end inside a line, one line end.
console::output_file* stopping = nullptr;
std::string stopped_with;

void stop_and_close(int) noexcept {
  EXPECT_FALSE(stopping->stop_at_last_complete_call().has_value());
  EXPECT_FALSE(stopping->close().has_value());
  stopped_with = device->taken;
  stopping = nullptr;
}

TEST_F(HeldFdOutputStream, SentFaultNotedDuringAWriteEndsTheLineAsTheDeviceTookIt) {
  // The requests of a short dialogue; the held stream hands over after
  // each, as it would before a read.
  const std::vector<std::function<void(console::output_file&)>> requests = {
      [](console::output_file& f) { f.new_line(2); },
      [](console::output_file& f) { f.put_line("         *** READ AND WRITE DATES ***"); },
      [](console::output_file& f) { f.new_line(2); },
      [](console::output_file& f) { f.put(block); },
      [](console::output_file& f) { f.new_line(1); },
      [](console::output_file& f) { f.put("    OK: of course, "); },
      [](console::output_file& f) { f.put_int(29, 1, 10); },
      [](console::output_file& f) { f.put(' '); },
      [](console::output_file& f) { f.put("FEBRUARY", 0, console::type_set::upper_case); },
      [](console::output_file& f) { f.put_line(" is still to come"); },
  };
  struct row {
    const char* what;
    bool held;
    bool hand_over_each;
    // What the device takes of the write the fault comes in: all, or part
    // and then, from the stop's put-out, the rest.
    long takes;
  };
  constexpr long all = std::numeric_limits<long>::max();
  const row rows[] = {
      {"each call alone", false, false, all},
      {"each call alone, taken in part", false, false, 3},
      {"held, a hand-over after each request", true, true, all},
      {"held, taken in part", true, true, 3},
      {"held, handed over once", true, false, all},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    // Runs the requests; with `fault_at`, the fault comes in that write.
    const auto run = [&](std::size_t fault_at) {
      test_gate gate(stop_and_close);
      console::fd_output_stream stream =
          r.held
              ? console::fd_output_stream(null_, bytes_room, calls_room, gate.get(), scripted_write)
              : console::fd_output_stream(null_, gate.get(), scripted_write);
      console::output_file file(stream);
      stopping = fault_at == 0 ? nullptr : &file;
      stopped_with.clear();
      device_ = {{}, 0, {}, {}, {}};
      if (fault_at != 0) {
        device_.script.assign(fault_at - 1, all);
        device_.script.push_back(r.takes);
      }
      device_.during = [&] {
        if (device_.calls == fault_at) {
          EXPECT_TRUE(stream.in_device_call());
          EXPECT_TRUE(gate.get()->note_sent_fault(SIGSEGV));
          EXPECT_FALSE(gate.get()->note_sent_fault(SIGBUS)) << "a second fault is real";
        }
      };
      // Until the gate has acted, once the fault comes.
      const auto going_on = [&] { return fault_at == 0 || stopping == &file; };
      for (const auto& request : requests) {
        if (!going_on()) break;
        request(file);
        if (r.hand_over_each && going_on()) {
          EXPECT_FALSE(file.hand_over().has_value());
        }
      }
      if (going_on()) {
        EXPECT_FALSE(file.hand_over().has_value());
      }
      stopping = nullptr;
    };
    run(0);
    const std::string whole = device_.taken;
    const std::vector<std::size_t> writes = device_.offered;
    std::size_t through = 0;
    for (std::size_t k = 1; k <= writes.size(); ++k) {
      SCOPED_TRACE(testing::Message() << "the fault comes in write " << k);
      through += writes[k - 1];
      run(k);
      const std::string written = whole.substr(0, through);
      EXPECT_EQ(stopped_with, written + (written.back() != '\n' ? "\n" : ""));
    }
  }
}

// The stop after a write that the device took in part, with no room for
// the rest at once (the pipe filled meanwhile): the line of that call is
// unfinished, and the column has moved by what the device took.
struct counters_seen {
  std::int32_t col = 0;
  std::int32_t line = 0;
};
counters_seen at_stop;

void stop_and_look(int) noexcept {
  EXPECT_FALSE(stopping->stop_at_last_complete_call().has_value());
  at_stop = {stopping->col(), stopping->line()};
  stopped_with = device->taken;
}

TEST(FdOutputStreamDevice, StopAfterACallTakenInPartLeavesItsLineUnfinished) {
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  test_gate gate(stop_and_look);
  std::vector<char> bytes(1024);
  std::vector<console::call_record> calls(16);
  console::fd_output_stream stream(ends[1], bytes, calls, gate.get(), scripted_write);
  scripted_device part{{5}, 0, {}, {}, [&] {
                         if (device->calls != 1) return;
                         // The pipe fills as the device takes part of the call.
                         ASSERT_EQ(::fcntl(ends[1], F_SETFL, O_NONBLOCK), 0);
                         const std::string piece(4096, 'f');
                         while (::write(ends[1], piece.data(), piece.size()) > 0) {
                         }
                         gate.get()->note_sent_fault(SIGSEGV);
                       }};
  device = &part;
  console::output_file file(stream);
  stopping = &file;
  file.put_line("xy");
  file.put("abcdefgh");
  static_cast<void>(file.hand_over());
  EXPECT_EQ(stopped_with, "xy\nab");
  EXPECT_EQ(at_stop.col, 3);
  EXPECT_EQ(at_stop.line, 2);
  stopping = nullptr;
  device = nullptr;
  ::close(ends[0]);
  ::close(ends[1]);
}

// A real fault in the program's own code around a write(2), with the call
// under way: nobody knows how far the device got, so nothing more goes out,
// not even the line end that the close would add. At rest, the close adds
// it.
TEST_F(HeldFdOutputStream, RealFaultDuringAWriteLetsNothingMoreOut) {
  for (const bool during : {false, true}) {
    SCOPED_TRACE(during ? "during the write" : "at rest");
    console::fd_output_stream stream(null_, bytes_room, calls_room, nullptr, scripted_write);
    console::output_file file(stream);
    device_ = {};
    if (during) {
      device_.during = [&] { EXPECT_FALSE(file.stop_at_last_complete_call().has_value()); };
    }
    file.put(block);
    EXPECT_FALSE(file.hand_over().has_value());
    device_.during = nullptr;
    if (!during) {
      EXPECT_FALSE(file.stop_at_last_complete_call().has_value());
    }
    EXPECT_FALSE(file.close().has_value());
    EXPECT_EQ(device_.taken, std::string(block) + (during ? "" : "\n"));
  }
}

}  // namespace
