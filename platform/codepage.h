// Code pages: narrow <-> wide text conversions. The narrow code page ("ANSI",
// "OEM" and the thread's code page alike) is CP936 (GBK), converted with
// iconv. wchar_t holds one Unicode code point (UTF-32).
//
// Substitutions (no conversion ever fails or crashes on bad input):
//   - a character CP936 lacks becomes '?' (or the caller's default char);
//   - an invalid narrow byte (or a lead byte cut off at the end) becomes
//     U+FFFD, one per bad byte; invalid UTF-8 becomes U+FFFD per maximal bad
//     subsequence; a lone surrogate or a value beyond U+10FFFF in wide text
//     becomes U+FFFD in UTF-8 / UTF-16 output.
// Wide text goes to files and the wire as UTF-16LE bytes (toUtf16le), never
// as raw wchar_t.
#pragma once

#include "platform/types.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

inline constexpr UINT CP_ACP = 0;
inline constexpr UINT CP_OEMCP = 1;
inline constexpr UINT CP_MACCP = 2;
inline constexpr UINT CP_THREAD_ACP = 3;
inline constexpr UINT CP_UTF8 = 65001;
inline constexpr UINT CP_GBK = 936;

inline constexpr DWORD MB_PRECOMPOSED = 0x00000001;
inline constexpr DWORD MB_COMPOSITE = 0x00000002;
inline constexpr DWORD MB_USEGLYPHCHARS = 0x00000004;
inline constexpr DWORD MB_ERR_INVALID_CHARS = 0x00000008;

inline constexpr DWORD WC_COMPOSITECHECK = 0x00000200;
inline constexpr DWORD WC_DISCARDNS = 0x00000010;
inline constexpr DWORD WC_SEPCHARS = 0x00000020;
inline constexpr DWORD WC_DEFAULTCHAR = 0x00000040;
inline constexpr DWORD WC_NO_BEST_FIT_CHARS = 0x00000400;
inline constexpr DWORD WC_ERR_INVALID_CHARS = 0x00000080;

// Narrow to wide. codePage: CP_ACP, CP_OEMCP, CP_MACCP, CP_THREAD_ACP (all
// CP936), CP_UTF8, or a numbered code page iconv knows ("CP<n>").
// srcBytes == -1: src is zero-terminated and the terminator is converted and
// counted too. dstChars == 0: returns the characters needed, writes nothing.
// Returns the characters written, or 0 on failure (bad arguments, unknown
// code page, dst too small - then nothing is written past dstChars - or, with
// MB_ERR_INVALID_CHARS, invalid input).
int MultiByteToWideChar(UINT codePage, DWORD flags, const char* src, int srcBytes, wchar_t* dst, int dstChars);

// Wide to narrow, the same conventions. A character the code page lacks
// becomes defaultChar's first byte (or '?'), and *usedDefaultChar (when
// given) tells whether that happened. For CP_UTF8, defaultChar and
// usedDefaultChar must be null (as the platform requires); WC_ERR_INVALID_CHARS
// makes a lone surrogate fail the call.
int WideCharToMultiByte(UINT codePage, DWORD flags, const wchar_t* src, int srcChars, char* dst, int dstBytes,
                        const char* defaultChar, BOOL* usedDefaultChar);

// The code pages the framework reports: both CP936.
inline UINT GetACP() { return CP_GBK; }
inline UINT GetOEMCP() { return CP_GBK; }

namespace platform {

// CP936 text to wide and back ('?' for characters CP936 lacks).
std::wstring fromNarrow(std::string_view cp936);
std::string toNarrow(std::wstring_view wide);
// As toNarrow, also telling whether any character had to become '?'.
std::string toNarrow(std::wstring_view wide, bool& lossy);

// UTF-8 (file names, text files).
std::wstring fromUtf8(std::string_view utf8);
std::string toUtf8(std::wstring_view wide);

// UTF-16LE bytes (files, the wire): characters beyond U+FFFF as surrogate
// pairs. fromUtf16le ignores an odd last byte and turns a lone surrogate
// into U+FFFD.
std::string toUtf16le(std::wstring_view wide);
std::wstring fromUtf16le(std::string_view bytes);
std::wstring fromUtf16(std::u16string_view units);
std::u16string toUtf16(std::wstring_view wide);

// Number of bytes at the start of `cp936` that form whole characters, taking
// at most maxBytes (a lead byte whose trail byte lies beyond is left out).
size_t narrowPrefixBytes(std::string_view cp936, size_t maxBytes);
// True for a CP936 lead byte (0x81..0xFE).
inline bool isNarrowLeadByte(unsigned char b) { return b >= 0x81 && b <= 0xFE; }

} // namespace platform

inline BOOL IsDBCSLeadByte(BYTE b) { return platform::isNarrowLeadByte(b) ? TRUE : FALSE; }
