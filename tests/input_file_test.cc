// The console input reader on an in-memory stream: word fields and the name
// lookup with the month table, the quoted one-character form, the letters
// 192..255, the line-end test and line skipping on a pipe and on a regular
// file, blank skipping, the end of input, refused reads and push-backs, and a
// file that is closed or not open for input. Every row checks the outcome and
// exactly what is left unread, since that decides what the dialogue discards.
// The tables of words, line ends and skipping are read from a stream that
// hands out nothing and from streams that hand out runs of several lengths,
// and must read the same from each.
#include "console/input/input_file.h"

#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "console/shared/enumeration_names.h"
#include "console/shared/failure.h"
#include "dates/date.h"
#include "tests/support/memory_input_stream.h"
#include "tests/support/read_outcome.h"
#include "tests/support/refusal_sweep.h"
#include "tests/support/run_lengths.h"

namespace {

using testing_support::for_each_pipe_and_file;
using testing_support::for_each_run_length;
using testing_support::memory_input_stream;

using testing_support::data_error_out;
using testing_support::device_error_out;
using testing_support::end_error_out;
using testing_support::outcome;
using testing_support::outcome_of;
using testing_support::range_failure_out;

constexpr outcome month(date_pack::month_type m) {
  return testing_support::value(static_cast<std::int32_t>(m));
}

/// The name lookup in a table, with its names in their groups.
template <std::size_t Entries>
console::field_result<std::int32_t> looked_up(std::string_view names,
                                              const std::array<std::uint8_t, Entries>& starts,
                                              std::int32_t last, std::string_view word) {
  return console::value_enumeration_8(names, starts, console::name_groups(names, starts), last,
                                      word);
}

console::field_result<std::int32_t> month_named(std::string_view word) {
  return looked_up(date_pack::month_names, date_pack::month_starts, date_pack::last_month, word);
}

/// The month reader's two steps: a word into a buffer of 9, then the lookup.
console::field_result<std::int32_t> read_month(console::input_file& file) {
  std::array<char, 9> buffer{};
  const auto stored = file.get_enum_lit(buffer);
  if (!stored.accepted()) return console::refusal::data;
  return month_named(std::string_view(buffer.data(), stored.value()));
}

/// The word `get_enum_lit` stores from `input` with a buffer of 9, which
/// must hold it.
std::string stored_word(memory_input_stream& stream) {
  console::input_file file(stream);
  std::array<char, 9> buffer{};
  const auto stored = file.get_enum_lit(buffer);
  EXPECT_TRUE(stored.accepted());
  return std::string(buffer.data(), stored.value());
}

struct month_row {
  const char* what;
  std::string input;
  outcome expected;
  std::string unread;
};

TEST(InputFileWord, MonthTable) {
  using enum date_pack::month_type;
  const month_row rows[] = {
      // any letter case, spelt in full
      {"capitals", "JANUARY ", month(january), " "},
      {"small letters", "january ", month(january), " "},
      {"mixed case", "JaNuArY ", month(january), " "},
      {"a comma ends the word", "January, 1", month(january), ", 1"},
      {"longest name fills the buffer", "SEPTEMBER ", month(september), " "},
      {"longest name at the end of the input", "SEPTEMBER", month(september), ""},
      {"every month: february", "february ", month(february), " "},
      {"every month: december", "December ", month(december), " "},
      {"same length, other letters", "JUNE JULY", month(june), " JULY"},
      // names not spelt in full
      {"prefix JAN", "JAN ", range_failure_out, " "},
      {"prefix SEPT", "SEPT ", range_failure_out, " "},
      {"one letter too many", "JUNEE ", range_failure_out, " "},
      // the buffer of 9
      {"tenth letter", "SEPTEMBERS ", data_error_out, " "},
      {"tenth character an underscore", "SEPTEMBER_ ", data_error_out, " "},
      {"tenth character a digit", "JANUARY2000 ", data_error_out, "0 "},
      {"tenth letter at the end of the input", "SEPTEMBERS", data_error_out, ""},
      {"two underscores after a full buffer", "SEPTEMBER__ ", data_error_out, "_ "},
      // underscores and digits belong to the word
      {"trailing underscore", "MAY_ ", range_failure_out, " "},
      {"two underscores stop the word", "MAY__X ", range_failure_out, "_X "},
      {"two underscores at the end of the input", "MAY__", range_failure_out, "_"},
      {"digits after the name", "MAY2000 ", range_failure_out, " "},
      // no word at all
      {"quoted character", "'A' ", range_failure_out, " "},
      {"a number is no word", "12 ", range_failure_out, "12 "},
      {"a carriage return is no word", "\rMAY", range_failure_out, "\rMAY"},
      {"215 is not a letter", "\xD7MAY", range_failure_out, "\xD7MAY"},
      // blanks and line ends before the word
      {"blanks and an empty line first", "  \t\n\n \tMARCH ", month(march), " "},
      {"last characters of the input", "DECEMBER", month(december), ""},
      {"a short name at the end of the input", "  may", month(may), ""},
      {"only blanks to the end", "  \t ", end_error_out, ""},
      {"only line ends to the end", "\n\n \n", end_error_out, ""},
      {"nothing at all", "", end_error_out, ""},
  };
  for_each_pipe_and_file([&](bool regular_file, std::size_t run_length) {
    for (const auto& row : rows) {
      SCOPED_TRACE(row.what);
      memory_input_stream stream(row.input, regular_file, run_length);
      console::input_file file(stream);
      EXPECT_EQ(outcome_of([&] { return read_month(file); }), row.expected);
      EXPECT_EQ(stream.unread(), row.unread);
    }
  });
}

// A form feed before a word is skipped on a regular file only; on a pipe it
// is the first character of the field, and no word begins with it.
TEST(InputFileWord, FormFeedBeforeTheWord) {
  memory_input_stream pipe("\fMAY ", false);
  console::input_file from_pipe(pipe);
  EXPECT_EQ(outcome_of([&] { return read_month(from_pipe); }), range_failure_out);
  EXPECT_EQ(pipe.unread(), "\fMAY ");

  memory_input_stream file("\f\n\fMAY ", true);
  console::input_file from_file(file);
  EXPECT_EQ(outcome_of([&] { return read_month(from_file); }), month(date_pack::month_type::may));
  EXPECT_EQ(file.unread(), " ");
}

struct stored_row {
  const char* what;
  std::string input;
  std::string stored;
  std::string unread;
};

TEST(InputFileWord, WhatIsStored) {
  const stored_row rows[] = {
      // a word is kept in capitals, digits and single underscores inside
      {"small letters in capitals", "abc_1z9 ", "ABC_1Z9", " "},
      {"an underscore after a digit", "a1_2_b ", "A1_2_B", " "},
      {"underscore pair stops it", "a__b", "A_", "_b"},
      {"the buffer's size", "abcdefghi ", "ABCDEFGHI", " "},
      {"the buffer's size at the end of the input", "abcdefghi", "ABCDEFGHI", ""},
      {"the buffer's size, its last an underscore, then another", "abcdefgh__", "ABCDEFGH_", "_"},
      {"an underscore at the end of the input", "ab_", "AB_", ""},
      {"digit first is no word", "9a", "", "9a"},
      {"underscore first is no word", "_a", "", "_a"},
      {"a hyphen ends the word", "ab-c", "AB", "-c"},
      {"a carriage return ends the word", "may\r\n", "MAY", "\r\n"},
      // the quoted one-character form keeps its character as typed
      {"quoted letter", "'a' ", "'a'", " "},
      {"quoted blank", "' ' ", "' '", " "},
      {"quoted apostrophe", "''' ", "'''", " "},
      {"quoted tilde", "'~'", "'~'", ""},
      {"quoted code 128", "'\x80'", "'\x80'", ""},
      {"quoted code 255", "'\xFF' ", "'\xFF'", " "},
      {"no closing apostrophe", "'ab", "'a", "b"},
      {"quote at the end of the input", "'a", "'a", ""},
      {"quote and nothing after", "'", "'", ""},
      {"a line feed cannot be quoted", "'\nx", "'", "\nx"},
      {"a tab cannot be quoted", "'\t'", "'", "\t'"},
      {"code 127 cannot be quoted", "'\x7F'", "'", "\x7F'"},
      {"code 31 cannot be quoted", "'\x1F'", "'", "\x1F'"},
  };
  for_each_run_length([&](std::size_t run_length) {
    for (const auto& row : rows) {
      SCOPED_TRACE(row.what);
      memory_input_stream stream(row.input, false, run_length);
      EXPECT_EQ(stored_word(stream), row.stored);
      EXPECT_EQ(stream.unread(), row.unread);
    }
  });
}

// The quoted form fills a buffer like any word: its third character does not
// fit in two, and is lost.
TEST(InputFileWord, QuotedFormBeyondTheBuffer) {
  memory_input_stream stream("'a' ");
  console::input_file file(stream);
  std::array<char, 2> buffer{};
  EXPECT_EQ(file.get_enum_lit(buffer).refused(), console::refusal::data);
  EXPECT_EQ(stream.unread(), " ");
}

// The codes 192..255 but 215 and 247 are letters; they begin and continue a
// word and are stored as they are, never raised to capitals by the reader.
TEST(InputFileWord, LettersFrom192AreStoredUnchanged) {
  for_each_run_length([](std::size_t run_length) {
    for (int c = 128; c <= 255; ++c) {
      SCOPED_TRACE("code " + std::to_string(c));
      const bool letter = c >= 192 && c != 215 && c != 247;
      const std::string ch(1, static_cast<char>(c));

      memory_input_stream first(ch + "a ", false, run_length);
      EXPECT_EQ(stored_word(first), letter ? ch + "A" : "");
      EXPECT_EQ(first.unread(), letter ? " " : ch + "a ");

      memory_input_stream inside("a" + ch + "b ", false, run_length);
      EXPECT_EQ(stored_word(inside), letter ? "A" + ch + "B" : "A");
      EXPECT_EQ(inside.unread(), letter ? " " : ch + "b ");
    }
  });
}

// The word rule over every character, and the end of input, after every
// previous character: a letter (A to Z, a to z, and 192..255 but 215 and
// 247) or a digit continues a word, an underscore does unless it follows
// another, and nothing else does. Where the previous character can be in a
// word, both word readers keep to it: the one that reads a character at a
// time, and the one over the characters at hand.
TEST(InputFileWord, EveryCharacterAfterEveryPrevious) {
  const auto letter = [](int c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= 192 && c != 215 && c != 247);
  };
  const auto digit = [](int c) { return c >= '0' && c <= '9'; };
  const auto capitals = [](std::string text) {
    for (char& ch : text) {
      if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
    }
    return text;
  };
  for (int previous = 0; previous <= 255; ++previous) {
    for (int c = console::end_of_input; c <= 255; ++c) {
      const bool continues = letter(c) || digit(c) || (c == '_' && previous != '_');
      ASSERT_EQ(console::continues_word(c, previous), continues)
          << "code " << c << " after code " << previous;
      if (!letter(previous) && !digit(previous) && previous != '_') continue;

      // A word of three characters, or of two and then `c`: after the word
      // comes a blank, or the end of input for `c` itself.
      const std::string before = std::string("a") + static_cast<char>(previous);
      const std::string next =
          c == console::end_of_input ? "" : std::string(1, static_cast<char>(c));
      const std::string input = before + next + (continues ? " " : "");
      const std::string word = continues ? before + next : before;

      memory_input_stream each_read(input);
      ASSERT_EQ(stored_word(each_read), capitals(word))
          << "code " << c << " after code " << previous;
      ASSERT_EQ(each_read.unread(), input.substr(word.size()));

      // Where the input ends with the word, the characters at hand cannot
      // tell that it ends.
      memory_input_stream whole(input, false, testing_support::whole_input);
      const console::input_file file(whole);
      ASSERT_EQ(file.word_at_hand(9), input.size() > word.size() ? word : "")
          << "code " << c << " after code " << previous;
    }
  }
}

// A table of the 64 one-character names 192..255, so that the lookup's
// normalisation of each code shows in the position it finds.
struct upper_codes_table {
  std::string names;
  std::array<std::uint8_t, 65> starts{};

  upper_codes_table() {
    for (int c = 192; c <= 255; ++c) names += static_cast<char>(c);
    for (std::size_t j = 0; j < starts.size(); ++j) starts[j] = static_cast<std::uint8_t>(j + 1);
  }
  console::field_result<std::int32_t> find(std::string_view word) const {
    return looked_up(names, starts, 63, word);
  }
};

TEST(ValueEnumeration, CodesFrom224AreLoweredBy32) {
  const upper_codes_table table;
  for (int c = 192; c <= 255; ++c) {
    SCOPED_TRACE("code " + std::to_string(c));
    const bool lowered = (c >= 224 && c <= 246) || (c >= 248 && c <= 254);
    const int capital = lowered ? c - 32 : c;
    EXPECT_EQ(table.find(std::string(1, static_cast<char>(c))), capital - 192);
  }
}

// The reader stores a small accented letter as typed; the lookup finds its
// capital.
TEST(ValueEnumeration, AccentedWordFromTheReader) {
  const std::string_view names = "\xC0\xC9T\xC9";  // "ÀÉTÉ" in Latin-1
  const std::array<std::uint8_t, 2> starts{1, 5};
  memory_input_stream stream("\xE0\xE9t\xE9 ");
  const std::string word = stored_word(stream);
  EXPECT_EQ(word, "\xE0\xE9T\xE9");
  EXPECT_EQ(looked_up(names, starts, 0, word), 0);
}

struct lookup_row {
  const char* what;
  std::string word;
  outcome expected;
};

TEST(ValueEnumeration, MonthWords) {
  using enum date_pack::month_type;
  const lookup_row rows[] = {
      {"spaces around the word", "  MAY   ", month(may)},
      {"small letters", "november", month(november)},
      {"the last position", "DECEMBER", month(december)},
      {"the first position", "January", month(january)},
      {"empty word", "", range_failure_out},
      {"only spaces", "   ", range_failure_out},
      {"a space inside", "MA Y", range_failure_out},
      {"a tab is not a space", "\tMAY", range_failure_out},
      {"two names run together", "JANUARYFEBRUARY", range_failure_out},
      {"the quoted form is not raised", "'may'", range_failure_out},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    EXPECT_EQ(outcome_of([&] { return month_named(row.word); }), row.expected);
  }
}

// Every month's name is found in small letters; a last position below it
// hides it.
TEST(ValueEnumeration, EveryMonthAndTheLastPosition) {
  for (std::int32_t j = 0; j <= date_pack::last_month; ++j) {
    const std::size_t first = date_pack::month_starts[static_cast<std::size_t>(j)];
    const std::size_t next = date_pack::month_starts[static_cast<std::size_t>(j) + 1];
    std::string name(date_pack::month_names.substr(first - 1, next - first));
    SCOPED_TRACE(name);
    for (char& ch : name) ch = static_cast<char>(ch - 'A' + 'a');
    EXPECT_EQ(month_named(name), j);
    if (j > 0) {
      EXPECT_EQ(looked_up(date_pack::month_names, date_pack::month_starts, j - 1, name),
                console::refusal::range);
    }
  }
}

// A quoted word is compared as typed, so a table may hold both cases of it.
TEST(ValueEnumeration, QuotedFormKeepsItsCase) {
  const std::string_view names = "'A''a'";
  const std::array<std::uint8_t, 3> starts{1, 4, 7};
  EXPECT_EQ(looked_up(names, starts, 1, "'a'"), 1);
  EXPECT_EQ(looked_up(names, starts, 1, " 'A' "), 0);
}

// An 8-bit table holds names of up to 254 characters (entries 1 and 255):
// such a name is found whatever the case and the spaces around it, and a
// word one character longer or shorter, or with another last character,
// names nothing.
TEST(ValueEnumeration, TheLongestNameAnEightBitTableHolds) {
  std::string longest(254, 'X');
  longest.back() = 'Z';
  const std::array<std::uint8_t, 2> starts{1, 255};
  std::string small(254, 'x');
  small.back() = 'z';
  const lookup_row rows[] = {
      {"the longest name", longest, testing_support::value(0)},
      {"in small letters, among spaces", "  " + small + " ", testing_support::value(0)},
      {"one character more", longest + "Z", range_failure_out},
      {"one character less", longest.substr(1), range_failure_out},
      {"another last character", longest.substr(0, 253) + "Y", range_failure_out},
      {"far longer than any 8-bit name", std::string(300, 'X'), range_failure_out},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    EXPECT_EQ(outcome_of([&] { return looked_up(longest, starts, 0, row.word); }), row.expected);
  }
}

// A table whose names of one length stand apart, out of the order of their
// lengths, one twice and one empty: the lookup finds the first of the names
// equal to the word, up to the last position it is given.
TEST(ValueEnumeration, NamesOfOneLengthApart) {
  const std::string_view names = "BBAACCCCCCAABB";
  // BB, A, (empty), ACC, CC, CC, AA, BB
  const std::array<std::uint8_t, 9> starts{1, 3, 4, 4, 7, 9, 11, 13, 15};
  struct row {
    const char* what;
    std::int32_t last;
    std::string word;
    outcome expected;
  };
  const row rows[] = {
      {"the first name", 7, "bb", testing_support::value(0)},
      {"a name between longer ones", 7, "a", testing_support::value(1)},
      {"the longer name of its letter", 7, "acc", testing_support::value(3)},
      {"the first of two equal names", 7, "cc", testing_support::value(4)},
      {"a name after others as long", 7, "aa", testing_support::value(6)},
      {"no name of that length", 7, "abcd", range_failure_out},
      {"no name of that length with these letters", 7, "ab", range_failure_out},
      {"an empty name is found by no word", 7, " ", range_failure_out},
      {"a last position below the name", 5, "aa", range_failure_out},
      {"a last position at the name", 6, "aa", testing_support::value(6)},
      {"a last position below the second of two equal names", 4, "cc", testing_support::value(4)},
      {"the last position the first name", 0, "bb", testing_support::value(0)},
      {"the last position the first name, another word", 0, "cc", range_failure_out},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    EXPECT_EQ(outcome_of([&] { return looked_up(names, starts, r.last, r.word); }), r.expected);
  }
}

// Names of different lengths share a group when their lengths are 8 apart
// and they begin alike, as ABCDEFGHIJ and AB do: a word is equal only to the
// name as long as it, even where it is the beginning of another.
TEST(ValueEnumeration, NamesOfOneGroup) {
  const std::string_view names = "ABCDEFGHIJABQRSTUVWXYZAB";
  // ABCDEFGHIJ, AB, QR, STUVWXYZAB: the first two in one group
  const std::array<std::uint8_t, 5> starts{1, 11, 13, 15, 25};
  static_assert(console::name_group(10, 'A') == console::name_group(2, 'A'));
  const lookup_row rows[] = {
      {"the longer name of the group", "abcdefghij", testing_support::value(0)},
      {"the shorter, the beginning of the longer", "ab", testing_support::value(1)},
      {"the longer name but for its last letter", "abcdefghi", range_failure_out},
      {"a name of another group", "qr", testing_support::value(2)},
      {"a name ending as another begins", "stuvwxyzab", testing_support::value(3)},
      {"the beginning of no name", "abc", range_failure_out},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    EXPECT_EQ(outcome_of([&] { return looked_up(names, starts, 3, row.word); }), row.expected);
  }
}

// Line operations from the current position. `after_skip` is what skip_line(1)
// leaves unread, or nothing when it raises end_error (and then consumes
// nothing).
struct line_row {
  const char* what;
  std::string input;
  bool end_of_line;
  std::optional<std::string> after_skip_on_pipe;
  std::optional<std::string> after_skip_on_file;
};

TEST(InputFileLine, EndOfLineAndSkipLine) {
  const line_row rows[] = {
      {"input exhausted", "", true, std::nullopt, std::nullopt},
      {"a line feed", "\n", true, "", ""},
      {"a line feed, then the next line", "\nX\n", true, "X\n", "X\n"},
      {"an empty line, then another", "\n\nX", true, "\nX", "\nX"},
      {"a space, then a line feed", " \n", false, "", ""},
      {"a tab, then a line feed", "\t\nX", false, "X", "X"},
      {"abc, then the end of the input", "abc", false, "", ""},
      {"a line feed, a form feed, then 1", "\n\f1", true, "\f1", "1"},
      {"only one form feed goes with the line", "\n\f\f1", true, "\f\f1", "\f1"},
      {"a form feed", "\fab\nX", false, "X", "X"},
      {"a line of one form feed", "\f\n\f1", false, "\f1", "1"},
      {"a form feed after a blank", "\n \f1", true, " \f1", " \f1"},
      {"a carriage return is ordinary", "\r\nX", false, "X", "X"},
      {"a lone carriage return", "\rX\nY", false, "Y", "Y"},
      {"a blank, then the end", " ", false, "", ""},
  };
  for_each_pipe_and_file([&](bool regular_file, std::size_t run_length) {
    for (const auto& row : rows) {
      SCOPED_TRACE(row.what);
      memory_input_stream stream(row.input, regular_file, run_length);
      console::input_file file(stream);
      EXPECT_EQ(file.end_of_line(), row.end_of_line);
      EXPECT_EQ(stream.unread(), row.input);
      const auto& after = regular_file ? row.after_skip_on_file : row.after_skip_on_pipe;
      if (after) {
        EXPECT_NO_THROW(file.skip_line(1));
        EXPECT_EQ(stream.unread(), *after);
      } else {
        EXPECT_THROW(file.skip_line(1), console::end_error);
        EXPECT_EQ(stream.unread(), row.input);
      }
    }
  });
}

struct spacing_row {
  const char* what;
  std::string input;
  std::int32_t spacing;
  std::optional<std::string> after_skip_on_pipe;
  std::optional<std::string> after_skip_on_file;
};

TEST(InputFileLine, SkipSeveralLines) {
  const spacing_row rows[] = {
      {"two lines", "a\nb\nc", 2, "c", "c"},
      {"two lines, form feeds after each", "\n\f\n\fX", 2, "\fX", "X"},
      {"the last line without its line feed", "a\nb", 2, "", ""},
      {"the end of input where a line should begin", "a\n", 2, std::nullopt, std::nullopt},
      {"three lines of two", "a\n\n", 3, std::nullopt, std::nullopt},
  };
  for_each_pipe_and_file([&](bool regular_file, std::size_t run_length) {
    for (const auto& row : rows) {
      SCOPED_TRACE(row.what);
      memory_input_stream stream(row.input, regular_file, run_length);
      console::input_file file(stream);
      const auto& after = regular_file ? row.after_skip_on_file : row.after_skip_on_pipe;
      if (after) {
        EXPECT_NO_THROW(file.skip_line(row.spacing));
        EXPECT_EQ(stream.unread(), *after);
      } else {
        EXPECT_THROW(file.skip_line(row.spacing), console::end_error);
        EXPECT_EQ(stream.unread(), "");
      }
    }
  });
}

TEST(InputFileLine, SpacingBelowOneIsARangeFailure) {
  for (const std::int32_t spacing : {0, -1}) {
    SCOPED_TRACE("spacing " + std::to_string(spacing));
    memory_input_stream stream("abc\n");
    console::input_file file(stream);
    EXPECT_THROW(file.skip_line(spacing), console::range_failure);
    EXPECT_EQ(stream.unread(), "abc\n");
  }
}

// On a pipe skip_line returns as soon as the line feed is read, so it never
// waits for the next line; on a regular file it looks at one more character.
TEST(InputFileLine, SkipLineReadsPastTheLineFeedOnlyOnARegularFile) {
  memory_input_stream pipe("\nX", false);
  pipe.refuse_read(2);
  console::input_file from_pipe(pipe);
  EXPECT_NO_THROW(from_pipe.skip_line(1));
  EXPECT_EQ(pipe.unread(), "X");

  memory_input_stream file("\nX", true);
  file.refuse_read(2);
  console::input_file from_file(file);
  EXPECT_THROW(from_file.skip_line(1), console::device_error);
  EXPECT_EQ(file.unread(), "X");
}

struct skip_row {
  const char* what;
  std::string input;
  std::optional<std::string> unread_on_pipe;  // nothing: end_error
  std::optional<std::string> unread_on_file;
};

TEST(InputFileSkip, LoadSkip) {
  const skip_row rows[] = {
      {"nothing to skip", "X ", "X ", "X "},
      {"blanks, tabs and line feeds", " \t\n\n \tX ", "X ", "X "},
      {"a form feed", "\fX", "\fX", "X"},
      {"form feeds among blanks and line feeds", " \n\f \f\n X", "\f \f\n X", "X"},
      {"a carriage return is not skipped", "\r\nX", "\r\nX", "\r\nX"},
      {"a vertical tab is not skipped", " \vX", "\vX", "\vX"},
      {"code 160 is not skipped", " \xA0X", "\xA0X", "\xA0X"},
      {"nothing at all", "", std::nullopt, std::nullopt},
      {"only blanks and line feeds", " \t\n \n", std::nullopt, std::nullopt},
      {"only a form feed", "\n\f", "\f", std::nullopt},
  };
  for_each_pipe_and_file([&](bool regular_file, std::size_t run_length) {
    for (const auto& row : rows) {
      SCOPED_TRACE(row.what);
      memory_input_stream stream(row.input, regular_file, run_length);
      console::input_file file(stream);
      const auto& after = regular_file ? row.unread_on_file : row.unread_on_pipe;
      if (after) {
        EXPECT_NO_THROW(file.load_skip());
        EXPECT_EQ(stream.unread(), *after);
      } else {
        EXPECT_THROW(file.load_skip(), console::end_error);
        EXPECT_EQ(stream.unread(), "");
      }
    }
  });
}

// Once the input is exhausted every operation meets the end again.
TEST(InputFileEnd, EndIsReportedAgain) {
  memory_input_stream stream("a");
  console::input_file file(stream);
  EXPECT_EQ(file.getc(), 'a');
  EXPECT_EQ(file.getc(), console::end_of_input);
  EXPECT_EQ(file.getc(), console::end_of_input);
  EXPECT_TRUE(file.end_of_line());
  EXPECT_THROW(file.skip_line(1), console::end_error);
  EXPECT_THROW(file.load_skip(), console::end_error);
  EXPECT_EQ(outcome_of([&] { return read_month(file); }), end_error_out);
  file.ungetc(console::end_of_input);
  EXPECT_EQ(file.getc(), console::end_of_input);
}

// A word that ends the input leaves nothing pushed back; the next read still
// meets the end.
TEST(InputFileEnd, WordAtTheEndOfTheInput) {
  memory_input_stream stream("MAY");
  console::input_file file(stream);
  EXPECT_EQ(outcome_of([&] { return read_month(file); }), month(date_pack::month_type::may));
  EXPECT_TRUE(file.end_of_line());
  EXPECT_EQ(file.getc(), console::end_of_input);
}

// One operation on a fresh file over `input`, as a sweep runs it.
struct sweep_case {
  const char* what;
  std::string input;
  outcome (*operation)(console::input_file&);
  outcome expected;
  std::string unread;
};

outcome month_of(console::input_file& file) {
  return outcome_of([&] { return read_month(file); });
}
outcome end_of_line_of(console::input_file& file) {
  return outcome_of([&] { return file.end_of_line() ? 1 : 0; });
}
outcome skip_line_of(console::input_file& file) {
  return outcome_of([&] { return (file.skip_line(1), 0); });
}
outcome load_skip_of(console::input_file& file) {
  return outcome_of([&] { return (file.load_skip(), 0); });
}

const sweep_case sweep_cases[] = {
    {"word", "  \n MARCH X", month_of, month(date_pack::month_type::march), " X"},
    {"quoted word", "'a' ", month_of, range_failure_out, " "},
    {"end_of_line", "X\n", end_of_line_of, {outcome::kind::value, 0}, "X\n"},
    {"skip_line", "ab\nX", skip_line_of, {outcome::kind::value, 0}, "X"},
    {"load_skip", " \t\n\fX", load_skip_of, {outcome::kind::value, 0}, "X"},
};

// Every refused read or push-back raises device_error, and the file reads on.
TEST(InputFileDevice, EveryRefusalRaisesDeviceError) {
  for (const auto& test : sweep_cases) {
    SCOPED_TRACE(test.what);
    testing_support::sweep_refusals(test.input, true, test.operation, test.expected, test.unread);
  }
}

// The refused read of the first character consumes nothing: the same word is
// read whole by the next attempt.
TEST(InputFileDevice, RefusedFirstReadLosesNothing) {
  memory_input_stream stream("MAY ");
  stream.refuse_read(1);
  console::input_file file(stream);
  EXPECT_EQ(outcome_of([&] { return read_month(file); }), device_error_out);
  EXPECT_EQ(stream.unread(), "MAY ");
  EXPECT_EQ(outcome_of([&] { return read_month(file); }), month(date_pack::month_type::may));
  EXPECT_EQ(stream.unread(), " ");
}

// A refused push-back loses the character that was to go back, and only it.
TEST(InputFileDevice, RefusedPushBackLosesThatCharacter) {
  memory_input_stream stream("XY\n");
  stream.refuse_push_back(1);
  console::input_file file(stream);
  EXPECT_THROW(file.end_of_line(), console::device_error);
  EXPECT_EQ(stream.unread(), "Y\n");
  EXPECT_FALSE(file.end_of_line());
  EXPECT_EQ(file.getc(), 'Y');
  EXPECT_TRUE(file.end_of_line());
}

// A closed file, or one not open for input, is refused by every operation
// before anything is read.
TEST(InputFileState, ClosedFileRaisesStatusError) {
  memory_input_stream stream("MAY\n");
  console::input_file file(stream);
  file.close();
  std::array<char, 9> buffer{};
  EXPECT_THROW(file.getc(), console::status_error);
  EXPECT_THROW(file.end_of_line(), console::status_error);
  EXPECT_THROW(file.skip_line(1), console::status_error);
  EXPECT_THROW(file.load_skip(), console::status_error);
  EXPECT_THROW(file.get_enum_lit(buffer), console::status_error);
  EXPECT_EQ(stream.unread(), "MAY\n");
}

TEST(InputFileState, FileNotOpenForInputRaisesModeError) {
  for (const auto mode : {console::file_mode::output, console::file_mode::append}) {
    SCOPED_TRACE(mode == console::file_mode::output ? "output" : "append");
    memory_input_stream stream("MAY\n");
    console::input_file file(stream, mode);
    std::array<char, 9> buffer{};
    EXPECT_THROW(file.getc(), console::mode_error);
    EXPECT_THROW(file.end_of_line(), console::mode_error);
    EXPECT_THROW(file.skip_line(1), console::mode_error);
    EXPECT_THROW(file.load_skip(), console::mode_error);
    EXPECT_THROW(file.get_enum_lit(buffer), console::mode_error);
    EXPECT_EQ(stream.unread(), "MAY\n");
  }
}

}  // namespace
