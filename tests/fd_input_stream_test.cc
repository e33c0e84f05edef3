// The standard-input stream on real descriptors, a pipe and a regular file:
// a carriage return and line feed arrive as one line feed and a lone carriage
// return as it is, every byte 0..255 gets through, input longer than the
// stream's buffer arrives whole, the end of input is final without another
// read(2), the regular-file test, a read failure, and the one-character
// push-back. Over a read(2) that a test scripts: an interrupted read is made
// again, and a descriptor left non-blocking is waited on; and the step run
// before every read(2), whose refusal means no read.
#include "console/input/fd_input_stream.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "console/input/input_file.h"
#include "console/shared/failure.h"

namespace {

/// Closes a descriptor when it goes out of scope.
class descriptor {
 public:
  explicit descriptor(int fd = -1) noexcept : fd_(fd) {}
  descriptor(const descriptor&) = delete;
  descriptor& operator=(const descriptor&) = delete;
  ~descriptor() { reset(); }

  int get() const noexcept { return fd_; }
  void reset(int fd = -1) noexcept {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }

 private:
  int fd_;
};

void write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t put = ::write(fd, bytes.data(), bytes.size());
    ASSERT_GT(put, 0) << "write failed";
    bytes.remove_prefix(static_cast<std::size_t>(put));
  }
}

/// A pipe: `read_end` for the stream, `write_end` for the test.
struct pipe_pair {
  descriptor read_end;
  descriptor write_end;

  pipe_pair() {
    int fds[2];
    if (::pipe(fds) == 0) {
      read_end.reset(fds[0]);
      write_end.reset(fds[1]);
    }
    EXPECT_GE(read_end.get(), 0) << "pipe failed";
  }
};

/// A temporary regular file, already unlinked, holding `bytes`, positioned
/// at its start.
int temporary_file_with(std::string_view bytes) {
  std::string name = ::testing::TempDir() + "fd_input_stream_XXXXXX";
  const int fd = ::mkstemp(name.data());
  EXPECT_GE(fd, 0) << "mkstemp failed";
  if (fd < 0) return fd;
  ::unlink(name.c_str());
  write_all(fd, bytes);
  EXPECT_EQ(::lseek(fd, 0, SEEK_SET), 0);
  return fd;
}

enum class source { pipe, regular_file };

/// A descriptor that holds `bytes` and then ends: a pipe whose write end is
/// closed (so `bytes` must fit the pipe's capacity), or a regular file.
int descriptor_with(source kind, std::string_view bytes) {
  if (kind == source::regular_file) return temporary_file_with(bytes);
  pipe_pair p;
  write_all(p.write_end.get(), bytes);
  const int fd = ::dup(p.read_end.get());
  EXPECT_GE(fd, 0);
  return fd;
}

/// Everything the stream delivers up to the end of input, which must come
/// within `limit` reads and is then reported twice more.
std::string read_to_end(console::input_stream& stream, std::size_t limit = 4096) {
  std::string delivered;
  for (std::size_t i = 0; i < limit; ++i) {
    const int c = stream.read();
    if (c == console::end_of_input) {
      EXPECT_EQ(stream.read(), console::end_of_input);
      EXPECT_EQ(stream.read(), console::end_of_input);
      return delivered;
    }
    EXPECT_GE(c, 0) << "read failure after " << delivered.size() << " characters";
    EXPECT_LE(c, 255);
    if (c < 0) return delivered;
    delivered += static_cast<char>(c);
  }
  ADD_FAILURE() << "no end of input within " << limit << " reads";
  return delivered;
}

/// The bytes with every carriage return and line feed made one line feed.
std::string with_line_feeds(std::string_view bytes) {
  std::string lines;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') continue;
    lines += bytes[i];
  }
  return lines;
}

/// Compares long texts by the first position where they differ, since a
/// full diff of 200 KiB would take the test's time.
::testing::AssertionResult same_text(const std::string& got, const std::string& expected) {
  const std::size_t common = std::min(got.size(), expected.size());
  std::size_t i = 0;
  while (i < common && got[i] == expected[i]) ++i;
  if (i == common && got.size() == expected.size()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "delivered " << got.size() << " characters, expected "
                                       << expected.size() << "; first difference at offset " << i;
}

std::string all_bytes() {
  std::string bytes;
  for (int c = 0; c <= 255; ++c) bytes += static_cast<char>(c);
  return bytes;
}

struct delivery_row {
  const char* what;
  std::string bytes;
  std::string delivered;
};

class FdInputStreamDelivery : public ::testing::TestWithParam<source> {};

TEST_P(FdInputStreamDelivery, Table) {
  const std::string bytes_0_to_255 = all_bytes();
  const delivery_row rows[] = {
      // line ends
      {"carriage return and line feed", "a\r\nb", "a\nb"},
      {"only a line end", "\r\n", "\n"},
      {"two line ends", "\r\n\r\n", "\n\n"},
      {"line end at the end of the input", "12 MAY 2000\r\n", "12 MAY 2000\n"},
      {"a line feed stays", "a\nb", "a\nb"},
      {"line feed, then carriage return", "\n\r", "\n\r"},
      // a lone carriage return is an ordinary character
      {"lone carriage return", "a\rb", "a\rb"},
      {"carriage return as the last byte", "a\r", "a\r"},
      {"only a carriage return", "\r", "\r"},
      {"two carriage returns, then a line feed", "\r\r\n", "\r\n"},
      {"two carriage returns", "\r\r", "\r\r"},
      {"carriage return before a form feed", "\r\f\n", "\r\f\n"},
      {"carriage return before a NUL", std::string("\r\0x", 3), std::string("\r\0x", 3)},
      // every code
      {"bytes 0 to 255", bytes_0_to_255, bytes_0_to_255},
      {"bytes 255 down to 0", std::string(bytes_0_to_255.rbegin(), bytes_0_to_255.rend()),
       std::string(bytes_0_to_255.rbegin(), bytes_0_to_255.rend())},
      {"nothing", "", ""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    descriptor fd(descriptor_with(GetParam(), row.bytes));
    console::fd_input_stream stream(fd.get());
    EXPECT_EQ(read_to_end(stream), row.delivered);
  }
}

INSTANTIATE_TEST_SUITE_P(Sources, FdInputStreamDelivery,
                         ::testing::Values(source::pipe, source::regular_file),
                         [](const auto& info) {
                           return info.param == source::pipe ? "Pipe" : "RegularFile";
                         });

// 200 KiB with carriage returns and line feeds everywhere, so that some pair
// straddles the end of whatever the stream reads at once.
std::string long_input() {
  std::string bytes;
  std::uint32_t state = 12345;
  const char alphabet[] = {'a', '\r', '\n', '\r', 'b'};
  while (bytes.size() < 200 * 1024) {
    state = state * 1103515245u + 12345u;
    bytes += alphabet[(state >> 16) % sizeof alphabet];
  }
  return bytes;
}

TEST(FdInputStream, LongRegularFileDeliveredWhole) {
  const std::string bytes = long_input();
  descriptor fd(temporary_file_with(bytes));
  console::fd_input_stream stream(fd.get());
  EXPECT_TRUE(same_text(read_to_end(stream, bytes.size() + 1), with_line_feeds(bytes)));
}

TEST(FdInputStream, LongPipeDeliveredWhole) {
  const std::string bytes = long_input();
  pipe_pair p;
  // The writer sends blocks of odd sizes, more than the pipe holds, while
  // the stream reads.
  std::thread writer([&] {
    std::string_view rest = bytes;
    while (!rest.empty()) {
      const std::size_t block = rest.size() < 4093 ? rest.size() : 4093;
      write_all(p.write_end.get(), rest.substr(0, block));
      rest.remove_prefix(block);
    }
    p.write_end.reset();
  });
  console::fd_input_stream stream(p.read_end.get());
  const std::string delivered = read_to_end(stream, bytes.size() + 1);
  // Whatever happened, let the writer finish before the pipe goes.
  char sink[4096];
  while (::read(p.read_end.get(), sink, sizeof sink) > 0) {
  }
  writer.join();
  EXPECT_TRUE(same_text(delivered, with_line_feeds(bytes)));
}

// A carriage return that ends one read(2) of a pipe is decided by the first
// byte of the next.
TEST(FdInputStream, CarriageReturnAtTheEndOfAPipeRead) {
  struct case_ {
    const char* what;
    std::string later;  // written after the first read; then the pipe ends
    std::string delivered;
  };
  const case_ cases[] = {
      {"line feed comes later", "\nb", "\nb"},
      {"another byte comes later", "b\n", "\rb\n"},
      {"the end comes later", "", "\r"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    pipe_pair p;
    console::fd_input_stream stream(p.read_end.get());
    write_all(p.write_end.get(), "a\r");
    EXPECT_EQ(stream.read(), 'a');
    write_all(p.write_end.get(), c.later);
    p.write_end.reset();
    EXPECT_EQ(read_to_end(stream), c.delivered);
  }
}

// Once the end was seen the stream never reads the device again: input that
// turns up on the same descriptor afterwards is not delivered.
TEST(FdInputStream, EndOfInputIsFinalOnAPipe) {
  pipe_pair p;
  write_all(p.write_end.get(), "ab");
  p.write_end.reset();
  console::fd_input_stream stream(p.read_end.get());
  EXPECT_EQ(read_to_end(stream), "ab");

  pipe_pair other;
  write_all(other.write_end.get(), "X\n");
  other.write_end.reset();
  ASSERT_EQ(::dup2(other.read_end.get(), p.read_end.get()), p.read_end.get());
  EXPECT_EQ(stream.read(), console::end_of_input);
  EXPECT_EQ(stream.read(), console::end_of_input);
  char c = 0;
  EXPECT_EQ(::read(p.read_end.get(), &c, 1), 1) << "the new input was read by the stream";
  EXPECT_EQ(c, 'X');
}

TEST(FdInputStream, EndOfInputIsFinalOnAGrowingFile) {
  descriptor fd(temporary_file_with("ab"));
  console::fd_input_stream stream(fd.get());
  EXPECT_EQ(read_to_end(stream), "ab");
  ASSERT_EQ(::pwrite(fd.get(), "cd", 2, 2), 2);
  EXPECT_EQ(stream.read(), console::end_of_input);
}

TEST(FdInputStream, EndOfInputIsFinalOnAClosedDescriptor) {
  pipe_pair p;
  p.write_end.reset();
  console::fd_input_stream stream(p.read_end.get());
  EXPECT_EQ(stream.read(), console::end_of_input);
  p.read_end.reset();
  EXPECT_EQ(stream.read(), console::end_of_input);
}

TEST(FdInputStream, IsRegularFile) {
  descriptor file(temporary_file_with("x"));
  EXPECT_TRUE(console::fd_input_stream(file.get()).is_regular_file());

  pipe_pair p;
  EXPECT_FALSE(console::fd_input_stream(p.read_end.get()).is_regular_file());

  descriptor null_device(::open("/dev/null", O_RDONLY));
  ASSERT_GE(null_device.get(), 0);
  EXPECT_FALSE(console::fd_input_stream(null_device.get()).is_regular_file());

  descriptor directory(::open(".", O_RDONLY | O_DIRECTORY));
  ASSERT_GE(directory.get(), 0);
  EXPECT_FALSE(console::fd_input_stream(directory.get()).is_regular_file());

  const int closed = ::dup(file.get());
  ASSERT_GE(closed, 0);
  ::close(closed);
  EXPECT_FALSE(console::fd_input_stream(closed).is_regular_file());
  EXPECT_FALSE(console::fd_input_stream(-1).is_regular_file());
}

// The flag is taken once, when the stream is made.
TEST(FdInputStream, RegularFileFlagIsTakenOnce) {
  descriptor file(temporary_file_with("x"));
  pipe_pair p;
  console::fd_input_stream stream(file.get());
  ASSERT_EQ(::dup2(p.read_end.get(), file.get()), file.get());
  EXPECT_TRUE(stream.is_regular_file());
}

// read(2) on a directory fails, and the reader turns that into device_error.
TEST(FdInputStream, DirectoryGivesReadFailure) {
  descriptor directory(::open(".", O_RDONLY | O_DIRECTORY));
  ASSERT_GE(directory.get(), 0);
  {
    console::fd_input_stream stream(directory.get());
    EXPECT_EQ(stream.read(), console::read_failure);
  }
  {
    console::fd_input_stream stream(directory.get());
    console::input_file file(stream);
    EXPECT_THROW(file.getc(), console::device_error);
    EXPECT_THROW(file.end_of_line(), console::device_error);
  }
}

TEST(FdInputStream, ClosedDescriptorGivesReadFailure) {
  pipe_pair p;
  const int closed = ::dup(p.read_end.get());
  ASSERT_GE(closed, 0);
  ::close(closed);
  console::fd_input_stream stream(closed);
  EXPECT_EQ(stream.read(), console::read_failure);
}

TEST(FdInputStream, PushBackHoldsOneCharacter) {
  descriptor fd(descriptor_with(source::pipe, "ab"));
  console::fd_input_stream stream(fd.get());
  EXPECT_EQ(stream.read(), 'a');
  EXPECT_TRUE(stream.push_back('a'));
  EXPECT_FALSE(stream.push_back('z'));
  EXPECT_EQ(stream.read(), 'a');
  EXPECT_EQ(stream.read(), 'b');
  EXPECT_TRUE(stream.push_back('b'));
  EXPECT_EQ(stream.read(), 'b');
  EXPECT_EQ(read_to_end(stream), "");
}

// Pushing back the character just read, at every point of an input with
// line ends and lone carriage returns, gives back exactly what followed it; a
// second push-back before it is read again is refused. The long input puts
// carriage returns and line ends on both sides of the end of one read(2).
TEST(FdInputStream, PushBackAtEveryPoint) {
  std::string long_bytes(64 * 1024 - 3, 'x');
  long_bytes += "\r\n\r\ra\r\nb\r";
  const std::string inputs[] = {"ab\r\ncd\re\r\r\nf\n", long_bytes};
  for (const auto& bytes : inputs) {
    const std::string delivered = with_line_feeds(bytes);
    const std::size_t from = delivered.size() > 64 ? delivered.size() - 12 : 1;
    for (std::size_t k = from; k <= delivered.size(); ++k) {
      SCOPED_TRACE("push-back after " + std::to_string(k) + " characters");
      descriptor fd(temporary_file_with(bytes));
      console::fd_input_stream stream(fd.get());
      int last = 0;
      for (std::size_t i = 0; i < k; ++i) last = stream.read();
      ASSERT_EQ(last, static_cast<unsigned char>(delivered[k - 1]));
      EXPECT_TRUE(stream.push_back(last));
      EXPECT_FALSE(stream.push_back(last));
      EXPECT_TRUE(same_text(read_to_end(stream, bytes.size() + 1), delivered.substr(k - 1)));
    }
  }
}

// Reading through each line end in turn stops right after it, whether it was
// a line feed or a carriage return and line feed, and across the end of one
// read(2); after the last, the end of input comes.
TEST(FdInputStream, ReadThroughLineEnds) {
  std::string long_bytes(64 * 1024 - 2, 'x');
  long_bytes += "\r\nab\rc\n\r\r\nd";
  const std::string inputs[] = {"ab\r\ncd\re\n\r\r\nf", long_bytes, "\n\n"};
  for (const auto& bytes : inputs) {
    const std::string delivered = with_line_feeds(bytes);
    descriptor fd(temporary_file_with(bytes));
    console::fd_input_stream stream(fd.get());
    for (std::size_t at = delivered.find('\n'); at != std::string::npos;
         at = delivered.find('\n', at + 1)) {
      SCOPED_TRACE("line end at " + std::to_string(at));
      ASSERT_EQ(stream.read_through('\n'), '\n');
      const int next = stream.read();
      ASSERT_EQ(next, at + 1 < delivered.size() ? static_cast<unsigned char>(delivered[at + 1])
                                                : console::end_of_input);
      if (next >= 0) {
        EXPECT_TRUE(stream.push_back(next));
      }
    }
    EXPECT_EQ(stream.read_through('\n'), console::end_of_input);
  }
}

// A pushed-back character comes first even after the end, which stays final.
TEST(FdInputStream, PushBackAfterTheEnd) {
  descriptor fd(descriptor_with(source::pipe, ""));
  console::fd_input_stream stream(fd.get());
  EXPECT_EQ(stream.read(), console::end_of_input);
  EXPECT_TRUE(stream.push_back('x'));
  EXPECT_EQ(stream.read(), 'x');
  EXPECT_EQ(read_to_end(stream), "");
}

// A pushed-back line end or lone carriage return comes back as it was
// delivered, and the bytes after it follow unchanged.
TEST(FdInputStream, PushBackAroundLineEnds) {
  {
    SCOPED_TRACE("line end");
    descriptor fd(descriptor_with(source::regular_file, "\r\nx"));
    console::fd_input_stream stream(fd.get());
    EXPECT_EQ(stream.read(), '\n');
    EXPECT_TRUE(stream.push_back('\n'));
    EXPECT_EQ(read_to_end(stream), "\nx");
  }
  {
    SCOPED_TRACE("lone carriage return");
    descriptor fd(descriptor_with(source::regular_file, "\rx\r\n"));
    console::fd_input_stream stream(fd.get());
    EXPECT_EQ(stream.read(), '\r');
    EXPECT_TRUE(stream.push_back('\r'));
    EXPECT_FALSE(stream.push_back('\r'));
    EXPECT_EQ(read_to_end(stream), "\rx\n");
  }
}

// --- over a scripted read(2) ---

// What the scripted read(2) does at each call, in order: a negative number
// fails with that errno, anything else makes the real call. It counts the
// calls.
struct scripted_reads {
  std::vector<int> script;
  std::size_t calls = 0;
};

// The script of the running test; read(2) offers no way to pass one.
scripted_reads* reads = nullptr;

ssize_t scripted_read(int fd, void* data, std::size_t size) {
  const int step = reads->calls < reads->script.size() ? reads->script[reads->calls] : 0;
  ++reads->calls;
  if (step < 0) {
    errno = -step;
    return -1;
  }
  return ::read(fd, data, size);
}

class FdInputStreamRead : public ::testing::Test {
 protected:
  void SetUp() override { reads = &reads_; }
  void TearDown() override { reads = nullptr; }

  scripted_reads reads_;
};

// A stop and continue at the prompt makes read(2) on a socket with a receive
// timeout return EINTR: the read is made again, and nothing is lost or
// refused.
TEST_F(FdInputStreamRead, InterruptedReadIsMadeAgain) {
  for (const source kind : {source::pipe, source::regular_file}) {
    SCOPED_TRACE(kind == source::pipe ? "pipe" : "regular file");
    reads_ = {{-EINTR, -EINTR}, 0};
    descriptor fd(descriptor_with(kind, "12 march 2000\n"));
    console::fd_input_stream stream(fd.get(), nullptr, scripted_read);
    EXPECT_EQ(read_to_end(stream), "12 march 2000\n");
    EXPECT_EQ(reads_.calls, 4U);  // two interrupted, the bytes, the end
  }
}

TEST_F(FdInputStreamRead, OtherErrorsAreReadFailures) {
  for (const int error : {EIO, EBADF, EISDIR, EINVAL}) {
    SCOPED_TRACE(error);
    reads_ = {{-error}, 0};
    descriptor fd(descriptor_with(source::pipe, "x"));
    console::fd_input_stream stream(fd.get(), nullptr, scripted_read);
    EXPECT_EQ(stream.read(), console::read_failure);
    EXPECT_EQ(reads_.calls, 1U);
  }
}

// A parent may hand over standard input with O_NONBLOCK set: EAGAIN is a
// wait until there is input, not a refusal.
TEST(FdInputStream, NonBlockingPipeIsWaitedOn) {
  pipe_pair p;
  ASSERT_EQ(::fcntl(p.read_end.get(), F_SETFL, ::fcntl(p.read_end.get(), F_GETFL) | O_NONBLOCK), 0);
  console::fd_input_stream stream(p.read_end.get());
  std::thread writer([&] {
    for (std::string_view piece : {"12 ma", "rch\r", "\n2000\n"}) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      write_all(p.write_end.get(), piece);
    }
    p.write_end.reset();
  });
  const std::string delivered = read_to_end(stream);
  writer.join();
  EXPECT_EQ(delivered, "12 march\n2000\n");
}

// --- the step before every read(2) ---

/// Counts the calls of the step and can refuse the n-th, as a refused hand
/// over of standard output.
struct before_read_log {
  std::size_t calls = 0;
  std::size_t refuse_at = 0;  // 0: never
  // The reads made by the time of each call of the step.
  std::vector<std::size_t> reads_before;
};

std::optional<console::device_error> logged_step(void* context) noexcept {
  auto& log = *static_cast<before_read_log*>(context);
  log.reads_before.push_back(reads->calls);
  if (++log.calls == log.refuse_at) return console::device_error("standard output refused a line");
  return std::nullopt;
}

/// A stream over a pipe that the test writes to, with the logged step
/// before each of its reads.
struct stepped_pipe {
  stepped_pipe() { stream.set_before_read({&logged_step, &log}); }
  pipe_pair p;
  console::fd_input_stream stream{p.read_end.get(), nullptr, scripted_read};
  before_read_log log;
};

// The step runs before each read(2), the one that finds the end included,
// and never once the end is known, when no read is made.
TEST_F(FdInputStreamRead, StepRunsBeforeEveryRead) {
  // A pipe whose writer leaves the line in two reads.
  stepped_pipe piped;
  pipe_pair& p = piped.p;
  console::fd_input_stream& stream = piped.stream;
  const before_read_log& log = piped.log;
  write_all(p.write_end.get(), "12 ");
  EXPECT_EQ(stream.read(), '1');
  EXPECT_EQ(log.reads_before, (std::vector<std::size_t>{0}));
  EXPECT_EQ(stream.read(), '2');
  EXPECT_EQ(stream.read(), ' ');
  write_all(p.write_end.get(), "may");
  p.write_end.reset();
  EXPECT_EQ(read_to_end(stream), "may");
  EXPECT_EQ(log.reads_before, (std::vector<std::size_t>{0, 1, 2}));
  EXPECT_EQ(reads_.calls, 3U);
}

// A carriage return that ends what one read gave is decided by the next
// read, and that read too waits: the step runs before it.
TEST_F(FdInputStreamRead, StepRunsBeforeTheLookAfterACarriageReturn) {
  stepped_pipe piped;
  pipe_pair& p = piped.p;
  console::fd_input_stream& stream = piped.stream;
  const before_read_log& log = piped.log;
  write_all(p.write_end.get(), "x\r");
  EXPECT_EQ(stream.read(), 'x');
  std::thread writer([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    write_all(p.write_end.get(), "\ny");
    p.write_end.reset();
  });
  EXPECT_EQ(stream.read(), '\n');
  writer.join();
  EXPECT_EQ(log.reads_before, (std::vector<std::size_t>{0, 1}));
  EXPECT_EQ(read_to_end(stream), "y");
}

// A refused step means no read: the read fails with the step's refusal,
// which the reader raises as it is, and the input stays unread. That holds
// for the look after a carriage return too, which then does not hand out the
// carriage return first.
TEST_F(FdInputStreamRead, RefusedStepMeansNoRead) {
  struct row {
    const char* what;
    std::string input;
    std::size_t refuse_at;
    std::string delivered_first;
  };
  const row rows[] = {
      {"the first read", "12 march\n", 1, ""},
      {"a later read", "12 march\n", 2, "12 march\n"},
      {"the look after a carriage return", "12\r", 2, "12"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    reads_ = {};
    descriptor fd(descriptor_with(source::pipe, r.input));
    console::fd_input_stream stream(fd.get(), nullptr, scripted_read);
    before_read_log log;
    log.refuse_at = r.refuse_at;
    stream.set_before_read({&logged_step, &log});
    console::input_file file(stream);
    std::string delivered;
    try {
      for (;;) {
        const int c = file.getc();
        ASSERT_NE(c, console::end_of_input);
        delivered += static_cast<char>(c);
      }
    } catch (const console::device_error& refused) {
      EXPECT_EQ(refused.message(), "standard output refused a line");
    }
    EXPECT_EQ(delivered, r.delivered_first);
    EXPECT_EQ(reads_.calls, r.refuse_at - 1) << "a read was made after the refusal";
  }
}

}  // namespace
