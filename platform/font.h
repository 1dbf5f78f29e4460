// Fonts and glyph outlines: logical fonts created from a LOGFONTW (the face
// found through fontconfig, the glyphs read by FreeType), selected into a
// device context, and the native glyph outline of a character.
//
// Units: a font created with a positive lfHeight has that cell height
// (ascent plus descent); the outline is the font's unhinted outline scaled
// by lfHeight / (usWinAscent + usWinDescent) of its OS/2 table (the
// horizontal header's ascender and descender when it has none). A negative
// lfHeight is the em height instead. Coordinates are 16.16 fixed point with y
// upward from the baseline.
//
// Native outline (GGO_NATIVE): for each contour a TTPOLYGONHEADER (its byte
// size, TT_POLYGON_TYPE, the start point) and then curve records
// (TTPOLYCURVE: type, point count, points) until the contour's bytes are
// used. Every contour starts on an on-curve point (a quadratic contour of
// off-curve points only at the midpoint of its first two). A character the
// face lacks gives the face's glyph 0. Metrics: gmCellIncX is the advance
// rounded to a whole unit, gmCellIncY 0, the black box and origin those of
// the outline. Quadratic outlines give TT_PRIM_LINE and TT_PRIM_QSPLINE records
// (the off-curve points with implied on-curve midpoints between them, the
// last point on the curve); cubic outlines give TT_PRIM_CSPLINE records of
// (control, control, end) triples. The contour closes back to its start:
// a closing curve is part of the records, a closing straight line is not.
#pragma once

#include "platform/types.h"

class CDC;

inline constexpr int LF_FACESIZE = 32;

struct LOGFONTW {
    LONG lfHeight;
    LONG lfWidth;
    LONG lfEscapement;
    LONG lfOrientation;
    LONG lfWeight;
    BYTE lfItalic;
    BYTE lfUnderline;
    BYTE lfStrikeOut;
    BYTE lfCharSet;
    BYTE lfOutPrecision;
    BYTE lfClipPrecision;
    BYTE lfQuality;
    BYTE lfPitchAndFamily;
    WCHAR lfFaceName[LF_FACESIZE];
};

// A logical font; opaque.
struct HFONT__;
using HFONT = HFONT__*;

struct FIXED {
    WORD fract;
    SHORT value;
};
struct POINTFX {
    FIXED x;
    FIXED y;
};
struct MAT2 {
    FIXED eM11;
    FIXED eM12;
    FIXED eM21;
    FIXED eM22;
};
struct GLYPHMETRICS {
    UINT gmBlackBoxX;
    UINT gmBlackBoxY;
    POINT gmptGlyphOrigin;
    SHORT gmCellIncX;
    SHORT gmCellIncY;
};
struct TTPOLYGONHEADER {
    DWORD cb;
    DWORD dwType;
    POINTFX pfxStart;
};
struct TTPOLYCURVE {
    WORD wType;
    WORD cpfx;
    POINTFX apfx[1];
};

inline constexpr UINT GGO_METRICS = 0;
inline constexpr UINT GGO_NATIVE = 2;
inline constexpr DWORD TT_POLYGON_TYPE = 24;
inline constexpr WORD TT_PRIM_LINE = 1;
inline constexpr WORD TT_PRIM_QSPLINE = 2;
inline constexpr WORD TT_PRIM_CSPLINE = 3;
inline constexpr DWORD GDI_ERROR = 0xFFFFFFFF;
inline constexpr LONG FW_NORMAL = 400;
inline constexpr LONG FW_BOLD = 700;

// A 16.16 value as a double and back (truncated toward zero).
inline double fixedToDouble(FIXED f) { return f.value + f.fract / 65536.0; }
FIXED doubleToFixed(double d);

// Finds the face named by lfFaceName (fontconfig's default sans face when
// the name is empty or unknown, as font substitution does). Weight 700 or
// more takes the family's bold face, emboldened by a 24th of the em when the
// family has none (the advance grows by as much); any lighter weight takes
// its regular face. Italic takes the italic or oblique face, else slants the
// regular one as FreeType does (x += 0.2126 y). Underline and strike-out
// change no outline. Null when no face can be loaded at all.
HFONT CreateFontIndirectW(const LOGFONTW* logFont);
// Font families, as the font table lists them (fontconfig's fonts of this
// system and the font files added below). Character sets: ANSI_CHARSET
// lists each family that covers the Latin letters once, DEFAULT_CHARSET
// lists a family once for each of its faces (so a caller sorts and drops
// duplicates). lfFaceName names one family to list, or is empty for all.
// fontType is TRUETYPE_FONTTYPE for outline faces of TrueType or OpenType
// files, RASTER_FONTTYPE for others. The callback answers 0 to stop; the
// result is the callback's last answer (1 when it never ran).
inline constexpr BYTE ANSI_CHARSET = 0;
inline constexpr BYTE DEFAULT_CHARSET = 1;
inline constexpr DWORD RASTER_FONTTYPE = 0x0001;
inline constexpr DWORD TRUETYPE_FONTTYPE = 0x0004;
struct ENUMLOGFONTEXW {
    LOGFONTW elfLogFont;
    WCHAR elfFullName[64];
    WCHAR elfStyle[32];
    WCHAR elfScript[32];
};
using FONTENUMPROCW = int (*)(const LOGFONTW* logFont, const void* textMetric, DWORD fontType, LPARAM lParam);
int EnumFontFamiliesExW(CDC* dc, LOGFONTW* logFont, FONTENUMPROCW proc, LPARAM lParam, DWORD flags);
// Adds the faces of a font file to the process's font table (fonts made
// from then on can use them): the number of faces added, 0 when the file
// holds none. Adding a file twice counts it twice.
int AddFontResourceW(LPCWSTR fileName);
// Takes one addition of the file back; the faces leave the table with the
// last one. FALSE when the file was not added.
BOOL RemoveFontResourceW(LPCWSTR fileName);

// Releases a font created above; FALSE for null.
BOOL DeleteObject(HFONT font);
// The family name of the face a font was created on (for tests and tools).
const char* GetFontFamilyName(HFONT font);

// GGO_METRICS or GGO_NATIVE of the character in the font selected into the
// device context. With bufferSize 0 (or no buffer) answers the size the
// outline needs; otherwise fills the buffer and answers the bytes written.
// GDI_ERROR when no font is selected, the format is not supported, the
// matrix is not the identity, or the buffer is too small. A glyph without
// outline (a space) needs 0 bytes; its metrics are still filled.
DWORD GetGlyphOutlineW(CDC* dc, UINT ch, UINT format, GLYPHMETRICS* metrics, DWORD bufferSize, void* buffer,
                       const MAT2* matrix);
