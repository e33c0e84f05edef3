// The integer field reader: one integer field read from an input file, in two
// phases. Loading takes the longest beginning of the input (after blanks and
// line ends) that has the shape of an integer literal: a sign, digits with
// single underscores, a based part between two equal delimiters (# or :) and
// an exponent; the character after it stays unread. Scanning then accepts or
// refuses what was loaded, and everything loaded stays consumed either way.
// A field that lies whole among the characters at hand is read there, and
// one that loading and scanning would accept is read in one pass, with the
// same outcome.
#pragma once

#include <cstdint>

#include "console/input/input_file.h"
#include "console/shared/field_result.h"

namespace console {

/// Reads one integer field delimited by its own syntax. A malformed literal
/// or a value outside the signed 32-bit range is refused as a range failure;
/// loaded characters that the literal does not use, or a field longer than
/// 255 characters (whose 256th is lost), as a data error. The end of input
/// before the field raises `end_error`.
field_result<std::int32_t> get_int(input_file& file);

}  // namespace console
