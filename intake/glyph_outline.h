// TrueType text to paths: the native glyph outline of each character of a
// text, in the font selected into a device context, becomes one closed path
// per contour of lines and cubic Bezier curves (quadratic pieces raised to
// cubics, cubic records taken as they are).
//
// This file is built into the import library and, a second time, into the
// program's core library, so that imported texts and the program's own text
// elements are outlined by the same code.
#pragma once

#include "platform/cstring.h"
#include "shapecore/model/point.h"

class CDC;
class CKCompound;
class CKPath;

// One path per glyph contour of each character of the text, in the font
// selected into the device context, appended to the compound; glyph y is
// negated (the outline's upward direction becomes negative y). The pen starts
// at (0, 0) and advances by each glyph's cell increments plus the spacing,
// whether or not the character had an outline. A glyph's buffer is as large
// as the glyph needs: no record or contour is cut.
void outlineTrueTypeText(CDC* dc, CKCompound* out, const CString& text, int colorIndex, double spacing);

// Appends the segments of one native outline record (TT_PRIM_LINE,
// TT_PRIM_QSPLINE or TT_PRIM_CSPLINE) to the path and answers the new
// current point; other record types add nothing. contourStart and last serve
// the one-point quadratic record that closes a contour.
CKPoint convertGlyphRecord(CKPath* path, int type, int count, const CKPoint* points, const CKPoint& contourStart,
                           bool last, const CKPoint& current);
