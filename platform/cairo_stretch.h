// StretchDIBits for the device contexts that paint pixels into a cairo image
// surface (CImageDC into colour, CMemoryDC into 1 bit): the picture's pixel
// under each destination pixel inside the clip (see StretchPlan) goes to
// `put(row, x, colour)`, `row` the surface's row of that pixel. The caller
// strokes what it has pending first.
#pragma once

#include "platform/dib_stretch.h"

#include <cairo.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>

namespace platform {

// The destination rows painted, [first, second); none when no destination
// pixel inside the clip is covered.
template <class Put>
std::optional<std::pair<int64_t, int64_t>>
stretchIntoSurface(cairo_surface_t* surface, const BITMAPINFO* info, const void* bits, int xDest, int yDest, int wDest,
                   int hDest, int xSrc, int ySrc, int wSrc, int hSrc, const RECT& clip, Put put)
{
    DibView view;
    view.attach(info, bits);
    cairo_surface_flush(surface);
    StretchPlan plan;
    if (!plan.plan(view, xDest, yDest, wDest, hDest, xSrc, ySrc, wSrc, hSrc, clip))
        return std::nullopt;
    unsigned char* data = cairo_image_surface_get_data(surface);
    const size_t stride = static_cast<size_t>(cairo_image_surface_get_stride(surface));
    for (int64_t py = plan.y0(); py < plan.y1(); ++py) {
        const int sy = plan.sourceRow(py);
        if (sy < 0)
            continue;
        const BYTE* row = view.pictureRow(sy);
        unsigned char* out = data + static_cast<size_t>(py) * stride;
        for (int64_t px = plan.x0(); px < plan.x1(); ++px) {
            const int sx = plan.sourceColumn(px);
            if (sx >= 0)
                put(out, px, view.pixelColor(row, sx));
        }
    }
    cairo_surface_mark_dirty(surface);
    return std::make_pair(plan.y0(), plan.y1());
}

} // namespace platform
