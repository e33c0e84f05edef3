// The image of an integer field's value: a sign, then its digits in base 10,
// or the based form (16#1F#) in any other base from 2 to 16. Its length is
// known before it is formed, so that the writer (output_file.h) forms it
// where its write call puts it, and right-justifies it in its field. The
// width and the blanks are the writer's.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

namespace console {

class integer_image {
 public:
  /// The image of -2147483648 in base 2: a sign, "2#", 32 digits and "#".
  static constexpr std::size_t longest = 36;

  /// `radix` is from 2 to 16.
  integer_image(std::int32_t value, std::uint32_t radix) noexcept
      // Taken in unsigned arithmetic so that -2147483648 has one.
      : magnitude_(value < 0 ? 0U - static_cast<std::uint32_t>(value)
                             : static_cast<std::uint32_t>(value)),
        radix_(radix),
        negative_(value < 0) {
    if (radix == 10) {
      digits_ = decimal_digits(magnitude_);
    } else {
      digits_ = 1;
      for (std::uint32_t rest = magnitude_ / radix; rest != 0; rest /= radix) ++digits_;
      // The base and the two number signs.
      length_ = radix >= 10 ? 4 : 3;
    }
    length_ += digits_ + (negative_ ? 1 : 0);
  }

  std::size_t length() const noexcept { return length_; }

  /// Forms the image so that it ends at `end`: from its right end, the
  /// digits, the based form's number signs and base, then the sign. Returns
  /// where it begins, its length before `end`.
  char* form(char* end) const noexcept {
    char* first = end;
    const auto push = [&first](char c) { *--first = c; };
    std::uint32_t magnitude = magnitude_;
    if (radix_ == 10) {
      // Two digits at a time, from a table of the hundred pairs, with a
      // constant divisor, which costs no division.
      static constexpr char pairs[] =
          "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
          "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
          "8081828384858687888990919293949596979899";
      while (magnitude >= 10) {
        const std::uint32_t pair = magnitude % 100 * 2;
        magnitude /= 100;
        push(pairs[pair + 1]);
        push(pairs[pair]);
      }
      // An odd count of digits leaves one.
      if (digits_ % 2 != 0) push(static_cast<char>('0' + magnitude));
    } else {
      push('#');
      do {
        push("0123456789ABCDEF"[magnitude % radix_]);
        magnitude /= radix_;
      } while (magnitude != 0);
      push('#');
      push(static_cast<char>('0' + radix_ % 10));
      if (radix_ >= 10) push('1');
    }
    if (negative_) push('-');
    return first;
  }

 private:
  /// How many digits `magnitude` has in base 10: the bits it takes tell
  /// the count within one, and the power of ten it reaches tells which.
  static std::size_t decimal_digits(std::uint32_t magnitude) noexcept {
    static constexpr std::uint32_t powers_of_ten[] = {
        1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000, 1000000000};
    // 0 has a digit, as 1 does; and no power of ten but 1 is odd, so that
    // the lowest bit changes no other count.
    const std::uint32_t counted = magnitude | 1;
    // 1233 / 4096 is just below the common logarithm of 2.
    const auto at_most = static_cast<std::size_t>(std::bit_width(counted) * 1233 >> 12);
    return at_most + (counted >= powers_of_ten[at_most] ? 1 : 0);
  }

  std::uint32_t magnitude_;
  std::uint32_t radix_;
  bool negative_;
  std::size_t digits_ = 0;
  std::size_t length_ = 0;
};

}  // namespace console
