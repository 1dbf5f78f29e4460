// Wide text in the string values of the text form. A string holds the
// narrow code page's bytes, a backslash before each backslash and double
// quote (see textable.h); a character the code page cannot hold is written
// \u{X}, X its code point in hexadecimal. The wide readers (the CString
// overloads of the string helpers) take such an escape back; a backslash of
// the text itself is always written doubled, so no text reads as an escape
// by chance, and older readers keep the escape as text.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

class CString;

// The inside of a string value (without its quotes) for wide text, at most
// `room` bytes, cut before a whole character or escape; `whole` says
// whether everything fitted.
std::string quoteWideText(const CString& text, size_t room, bool& whole);
// The inside of a string value back to wide text: \\ and \" stand for one
// character, \u{X} (1 to 6 hexadecimal digits, a code point outside the
// surrogates, not where a double-byte character's trail byte stands) for
// character X; every other byte is the narrow code page's, and any other
// backslash stays as it is.
CString unquoteWideText(std::string_view inside);
