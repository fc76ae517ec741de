#pragma once

// Checks on text and numbers that arrive from outside (peers, other servers), and the one way such
// text is written into a log line.

#include <string>
#include <string_view>

#include "platform/net/value.h"

namespace moto::net {

/// Well-formed UTF-8: no stray continuation bytes, no overlong forms, no surrogates, nothing past
/// U+10FFFF.
bool IsValidUtf8(std::string_view text);

/// Whether valid UTF-8 text holds a control character (C0, DEL, C1) or a line or paragraph
/// separator: none of them belongs in a name a player or a lobby shows.
bool HasControlCharacter(std::string_view text);

/// Whether valid UTF-8 text holds a character that shows nothing yet changes what is seen of the
/// rest: a mark or override of text direction (U+202E), a space of no width, a filler, a tag.
bool HasInvisibleCharacter(std::string_view text);

/// Why `text` cannot be a name, or empty when it can: it must be valid UTF-8 without control or
/// invisible characters.
std::string NameProblem(std::string_view text);

/// `text` without what NameProblem refuses (bytes that are not UTF-8, control and invisible
/// characters): what a player typed, as other players will see it.
std::string CleanName(std::string_view text);

/// False for NaN and the infinities, in a float or double value; other values are finite.
bool IsFinite(const Value& v);
bool AllFinite(const ValueList& values);
bool AllFinite(const PropertyTable& table);

/// Outside text made safe for one log line: quoted, with quotes, backslashes, control and
/// invisible characters and bytes that are not UTF-8 written as escapes (\", \\, \n, \x1b,
/// \u202e), so that no name can end the line, start a forged one, turn the rest of it around or
/// reach a terminal as an escape sequence.
std::string Quoted(std::string_view text);

/// A whole line that may hold outside text, with its control characters and stray bytes escaped
/// (quotes are left as they are: the line's own quoting stays readable).
std::string Escaped(std::string_view text);

}  // namespace moto::net
