// The one-bit working copy: any image the tracer cannot read directly
// (deeper pixels, or one-bit pixels whose set bit is not ink) becomes a
// one-bit copy of a pixel rectangle at twice the resolution, each source
// pixel giving four sub-pixels decided from a weighted 3x3 neighbourhood of
// ink levels.
#pragma once

#include <cstdint>

#include "shapecore/kernel/status.h"

struct GeoBitmap;

// Builds the empty copy of the rectangle x0 .. x1-1, y0 .. y1-1 (source
// pixels): -5 when the record cannot be made, -23 when its DIB memory is
// refused, -4 for an empty rectangle.
GeoStatus geoCreateWorkingBitmap(int32_t x0, int32_t x1, int32_t y0, int32_t y1, const GeoBitmap* src,
                                 GeoBitmap** out);
// Ink levels of columns x0-1 .. x1 of `row` (x1 - x0 + 2 bytes), repeating
// the edge value where the image ends.
GeoStatus geoReadPaddedRow(int32_t x0, int32_t x1, int32_t row, const GeoBitmap* src, uint8_t* buffer);
// Writes the two output lines of source row m (from the rectangle's top)
// from three padded rows; `upper` and `lower` are line buffers of the copy's
// row stride.
GeoStatus geoUpsampleRow(int32_t width, int32_t m, const uint8_t* above, const uint8_t* row, const uint8_t* below,
                         uint8_t* upper, uint8_t* lower, GeoBitmap* copy);
// The whole conversion; on success the caller owns *out (geoBitmapFree).
// A source whose pixels are in its swap file is read through its band
// cache, open for the call over the rectangle widened by one pixel where
// the image reaches that far.
GeoStatus geoMakeWorkingCopy(int32_t x0, int32_t x1, int32_t y0, int32_t y1, GeoBitmap* src, GeoBitmap** out);
