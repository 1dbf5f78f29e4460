// Reading and writing single registry values the way the document's
// remembered choices keep them: DWORDs, and strings as UTF-16LE units with
// or without a terminating null, read back through a buffer of a given
// size.
#pragma once

#include "platform/cstring.h"
#include "platform/last_error.h"
#include "platform/registry.h"

namespace registry_values {

void setDword(HKEY key, const wchar_t* name, DWORD value);
// The characters, followed by a null unit when `terminator` is set.
void setString(HKEY key, const wchar_t* name, const CString& text, bool terminator);
// False (out unchanged) when the value is absent or not 4 bytes long.
bool getDword(HKEY key, const wchar_t* name, DWORD& out);
// False (out unchanged) when the value is absent or longer than the
// buffer; the string ends at the length read or at a stored null.
bool getString(HKEY key, const wchar_t* name, CString& out, DWORD bufferBytes);

} // namespace registry_values
