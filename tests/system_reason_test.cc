// The system's reason for a refusal, in the C locale's words: each error the
// table names reads as the C library says it, one it lacks as its number;
// and a report's message with the reason after it stays within 200
// characters.
#include "console/shared/system_reason.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <clocale>
#include <cstring>
#include <string>

#include "console/shared/failure.h"

namespace {

TEST(SystemReason, SaysWhatTheCLibrarySaysOrTheNumber) {
  ASSERT_NE(std::setlocale(LC_MESSAGES, "C"), nullptr);
  int named = 0;
  for (int error = 1; error < 134; ++error) {
    SCOPED_TRACE(error);
    const std::string text(console::system_reason(error).text());
    if (text == "error " + std::to_string(error)) continue;
    ++named;
    EXPECT_EQ(text, std::strerror(error));
  }
  // The errors that the program's devices give are named.
  for (int error : {EIO, ENOSPC, EPIPE, EBADF, EFBIG, EISDIR, EDQUOT, ECONNRESET, EINVAL}) {
    EXPECT_EQ(console::system_reason(error).text(), std::strerror(error));
  }
  EXPECT_GT(named, 0);
  EXPECT_EQ(console::system_reason(0).text(), "error 0");
  EXPECT_EQ(console::system_reason(4321).text(), "error 4321");
  EXPECT_EQ(console::system_reason(-7).text(), "error -7");
  // A copy keeps its own words.
  const console::system_reason first(4321);
  const console::system_reason copy = first;
  EXPECT_EQ(copy.text(), "error 4321");
}

TEST(SystemReason, FollowsTheMessageWithinTheBound) {
  EXPECT_EQ(console::device_error("standard output refused a line end", "Broken pipe").message(),
            "standard output refused a line end: Broken pipe");
  const std::string long_message(195, 'x');
  EXPECT_EQ(console::device_error(long_message, "No space left on device").message(),
            long_message + ": No ");
  EXPECT_EQ(console::device_error(std::string(250, 'y'), "Broken pipe").message(),
            std::string(200, 'y'));
}

}  // namespace
