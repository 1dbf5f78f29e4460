// Vectorising a packed device-independent bitmap into a compound of paths:
// the bitmap is wrapped into a holder, traced within the clip rectangle and
// every outline becomes a path mapped onto the image rectangle.
#pragma once

#include <cstddef>

class CKCompound;
class CKRect;
class CKVectorizingPara;

// The byte length a packed DIB claims: header, palette (the used-colour
// count, or 2^bits below 24 bits) and rows. 0 when the header is not one
// that can be read (size below 40, compression, depth other than 1, 4, 8,
// 24, a width or height of 0 or below).
size_t geoDibByteLength(const void* dib);

// The outlines of the DIB as a new compound (one path per outline, each
// with the colour index). The image rectangle is where the whole bitmap
// lies in drawing units (top to bottom running down the rows); the clip
// rectangle selects the columns and rows traced. A tolerance below 1e-8
// traces in polygon mode (paths along the pixel edges), any other fits lines
// and cubic Beziers. Null for a null or unreadable DIB, an empty or inverted
// image rectangle, or when tracing fails.
CKCompound* geoVectorize(const void* dib, CKVectorizingPara* para, const CKRect& imageRect, const CKRect& clipRect,
                         int colour);
