// The program's string table: messages, prompts and titles by number. The
// texts are compiled into the core library from orvex/res/strings.txt (one
// string a line: the number, a tab, the text with \n, \t and \\ escapes).
// Loading the core library also enters them into the platform's string
// resources, so CString::LoadString and message boxes by number find them.
#pragma once

#include "platform/cstring.h"
#include "platform/types.h"

// The text of the string, or "" when the table has no such number.
CString LoadString(UINT id);
// Whether the table holds the number; the text goes to `text`.
BOOL LoadString(UINT id, CString& text);
// As the framework's: copies at most bufferChars-1 characters and a NUL,
// returns the characters copied (0 for an unknown number).
int LoadStringW(HINSTANCE instance, UINT id, LPWSTR buffer, int bufferChars);

// The string with "%1" (and "%2") replaced by the arguments.
void AfxFormatString1(CString& result, UINT id, LPCTSTR arg1);
void AfxFormatString2(CString& result, UINT id, LPCTSTR arg1, LPCTSTR arg2);
// The same on a given text (the placeholders %1 to %9).
CString formatPlaceholders(LPCTSTR text, const LPCTSTR* args, int count);
