// The writer's counters on a long run: they stop at the largest count
// instead of overflowing, and writing goes on.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "console/output/output_file.h"

namespace {

// Takes every block and counts the characters.
class counting_stream final : public console::output_stream {
 public:
  counting_stream() noexcept : output_stream({}, {}) {}
  std::uint64_t characters = 0;

 private:
  console::delivery deliver(const char*, std::size_t size, std::size_t& taken,
                            bool) noexcept override {
    characters += size;
    taken += size;
    return console::delivery::all;
  }
};

TEST(OutputCounters, ColumnStopsAtTheLargestCount) {
  constexpr auto largest = std::numeric_limits<std::int32_t>::max();
  counting_stream stream;
  console::output_file file(stream);
  const std::string mebibyte(std::size_t{1} << 20, 'x');
  for (int i = 0; i < 2048; ++i) file.put(mebibyte);  // 2^31 characters
  EXPECT_EQ(file.col(), largest);
  file.put('x');
  file.put(mebibyte);
  EXPECT_EQ(file.col(), largest);
  EXPECT_EQ(stream.characters, (std::uint64_t{1} << 31) + 1 + mebibyte.size());
  file.put_line("");
  EXPECT_EQ(file.col(), 1);
}

}  // namespace
