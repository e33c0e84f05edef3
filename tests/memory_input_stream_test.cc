// The tests' own input stream, which the reader's tables and the fuzz targets
// trust to say what is unread and how much was consumed: in every way of
// handing out its bytes, reads, push-backs of both kinds and takes from what
// is at hand must give the bytes in order and keep that count right.
#include "tests/support/memory_input_stream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <string>

#include "console/input/input_stream.h"
#include "tests/support/run_lengths.h"

namespace {

using testing_support::memory_input_stream;

/// What is handed out is what comes next, and the counts agree with `rest`,
/// the bytes not read yet.
void expect_rest(const memory_input_stream& stream, const std::string& input,
                 const std::string& rest) {
  EXPECT_EQ(stream.unread(), rest);
  EXPECT_EQ(stream.consumed(), input.size() - rest.size());
  const auto run = stream.at_hand();
  EXPECT_EQ(std::string(run.begin(), run.end()), rest.substr(0, run.size()));
}

TEST(MemoryInputStream, ReadsPushBacksAndTakesKeepTheRest) {
  const std::string input = "abcdefghijklmnopqrstuvwxyz0123";
  testing_support::for_each_run_length([&](std::size_t run_length) {
    memory_input_stream stream(input, false, run_length);
    std::string rest = input;
    expect_rest(stream, input, rest);
    // Every third character read is pushed back and read again, wherever it
    // lies in a run; then one or two of those at hand are taken at once.
    for (std::size_t step = 0; !rest.empty(); ++step) {
      SCOPED_TRACE("step " + std::to_string(step));
      const int c = stream.read();
      ASSERT_EQ(c, static_cast<unsigned char>(rest.front()));
      rest.erase(0, 1);
      expect_rest(stream, input, rest);
      if (step % 3 == 0) {
        ASSERT_TRUE(stream.push_back(c));
        EXPECT_FALSE(stream.push_back(c));  // one at a time
        rest.insert(rest.begin(), static_cast<char>(c));
        expect_rest(stream, input, rest);
        ASSERT_EQ(stream.read(), c);
        rest.erase(0, 1);
        expect_rest(stream, input, rest);
      }
      const std::size_t taken = std::min<std::size_t>(step % 2 + 1, stream.at_hand().size());
      stream.take(taken);
      rest.erase(0, taken);
      expect_rest(stream, input, rest);
    }
    EXPECT_EQ(stream.read(), console::end_of_input);
    EXPECT_EQ(stream.read(), console::end_of_input);
    expect_rest(stream, input, "");
  });
}

}  // namespace
