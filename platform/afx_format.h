// The framework's prompt formatting: "%1" and "%2" in a text replaced by
// arguments, and the framework's own prompts.
#pragma once

#include "platform/cstring.h"

// Replaces every "%1" (and "%2") in `text` by the arguments.
CString AfxFormatText(const wchar_t* text, const wchar_t* arg1, const wchar_t* arg2 = nullptr);

// The framework's own prompts. The program's string table may replace them;
// otherwise the built-in English text is used.
inline constexpr UINT AFX_IDP_ASK_TO_SAVE = 0xF102;
inline constexpr UINT AFX_IDP_PARSE_INT = 0xF110;
inline constexpr UINT AFX_IDP_PARSE_REAL = 0xF111;
inline constexpr UINT AFX_IDP_PARSE_INT_RANGE = 0xF112;
inline constexpr UINT AFX_IDP_PARSE_REAL_RANGE = 0xF113;
inline constexpr UINT AFX_IDP_PARSE_STRING_SIZE = 0xF114;
inline constexpr UINT AFX_IDP_PARSE_RADIO_BUTTON = 0xF115;
inline constexpr UINT AFX_IDP_PARSE_UINT = 0xF116;
CString AfxFrameworkString(UINT id);
