// The pieces of the program's output that the tests put together into whole
// expected transcripts: the banners, the prompt, an OK line, an error line
// with its "try again", and the failure report on standard error.
// Each piece is written as the dialogue writes it, line ends included, so a
// transcript is the plain concatenation of the pieces in the order written.
#pragma once

#include <string>
#include <string_view>

namespace testing_support {

/// The opening banner, from the program's first line feeds to the line end
/// after "robust".
inline std::string opening_banner() {
  return "\n\n"
         "         *** READ AND WRITE DATES ***\n"
         "\n"
         "A program for repeatedly reading and writing dates;\n"
         "    - the year must be in the range 1700..2100\n"
         "\n\n"
         "  *** this program is meant to be robust !!! ***\n";
}

inline constexpr std::string_view prompt_text =
    "Enter date in format dd month yyyy (C/R terminates): ";

/// The two line ends before each attempt and the prompt, left unfinished.
inline std::string prompt() { return "\n\n" + std::string(prompt_text); }

inline constexpr std::string_view past = " is past history";
inline constexpr std::string_view today = " is today!!";
inline constexpr std::string_view to_come = " is still to come";

/// The echo of an accepted date, printed as "29 FEBRUARY 2000", and its remark.
inline std::string ok(std::string_view date, std::string_view remark) {
  return "\n    OK: of course, " + std::string(date) + std::string(remark) + "\n";
}

/// The error line of a refused date (its text after "**** error: ") and the
/// "try again" that follows it; it stands right after the prompt.
inline std::string refused(std::string_view text) {
  return "    **** error: " + std::string(text) + "\n    try again ...\n";
}

inline constexpr std::string_view day_error = "day must be in the range 1..31";
inline constexpr std::string_view month_error = "month must be spelt in full";
inline constexpr std::string_view year_error = "year must be in the range 1700..2100";

/// The closing banner after an empty line or the end of input at the prompt:
/// two line ends, the banner line, then two more.
inline std::string closing_banner() { return "\n\n         *** EXIT FROM MORVANTE ***\n\n\n"; }

/// The one line end that closing standard output adds to an unfinished line
/// (the prompt's) when a failure ends the run.
inline constexpr std::string_view line_end_at_close = "\n";

/// A short dialogue, written out whole rather than put together from the
/// pieces above, so that it also checks them: an accepted date, a refused
/// one, and the empty line that ends it.
inline constexpr std::string_view sample_input = "29 february 2000\n31 april 2000\n\n";
inline constexpr std::string_view sample_output =
    "\n\n"
    "         *** READ AND WRITE DATES ***\n"
    "\n"
    "A program for repeatedly reading and writing dates;\n"
    "    - the year must be in the range 1700..2100\n"
    "\n\n"
    "  *** this program is meant to be robust !!! ***\n"
    "\n\nEnter date in format dd month yyyy (C/R terminates): "
    "\n    OK: of course, 29 FEBRUARY 2000 is still to come\n"
    "\n\nEnter date in format dd month yyyy (C/R terminates): "
    "    **** error: APRIL only has 30 days\n"
    "    try again ...\n"
    "\n\nEnter date in format dd month yyyy (C/R terminates): "
    "\n\n         *** EXIT FROM MORVANTE ***\n\n\n";

/// The report of a failure on standard error.
inline std::string report(std::string_view kind, std::string_view message) {
  return "\nraised " + std::string(kind) + " : " + std::string(message) + "\n";
}

inline std::string end_of_input_in_field() {
  return report("CONSOLE.END_ERROR", "end of input before the next field");
}
inline std::string end_of_input_in_skip_line() {
  return report("CONSOLE.END_ERROR", "end of input while skipping the rest of the line");
}

}  // namespace testing_support
