// Packed device-independent bitmaps (a 40-byte-or-larger info header, the
// palette, the rows bottom-up) handed in by callers, turned into bitmap
// holders, and the clean-up passes run over such a DIB in place.
#pragma once

#include <cstddef>
#include <cstdint>

#include "shapecore/kernel/status.h"

struct GeoBitmap;

// A holder around a copy of the DIB of `bytes` bytes: image rectangle
// 0, 0, width, height, the given resolution (at least 1), origin y = height
// in drawing units, kind 1 for one bit per pixel, 2 up to 8 bits, 0 above.
// The first row lies after the header and the palette (the used-colour
// count, or 2^bits entries below 24 bits when it is 0). Null for a short or
// compressed DIB, a depth other than 1, 4, 8, 24, or no memory.
GeoBitmap* geoBitmapFromDib(const void* dib, size_t bytes, uint32_t resolution);

// Hole filling or noise cleaning over a one-bit DIB in place. `rect`
// (left, top, right, bottom; rows from the top) is shrunk by one pixel on
// each side; null = the whole image less its one-pixel border. False when
// the DIB is unreadable or not one bit per pixel, or the pass fails (the
// DIB is then unchanged).
bool geoBmpHoleFillingDib(void* dib, size_t bytes, const int32_t* rect);
bool geoBmpNoiseCleaningDib(void* dib, size_t bytes, const int32_t* rect);
