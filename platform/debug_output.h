// Debugger output: trace lines go to standard error when ORVEX_DEBUG is set
// in the environment, otherwise nowhere.
#pragma once

#include "platform/types.h"

void OutputDebugStringA(const char* text);
void OutputDebugStringW(const wchar_t* text);
inline void OutputDebugString(const wchar_t* text) { OutputDebugStringW(text); }

// printf-style convenience that formats one line and passes it on.
void DebugTrace(const char* format, ...) __attribute__((format(printf, 1, 2)));
