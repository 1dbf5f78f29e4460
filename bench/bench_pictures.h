// A photo-like 24-bit picture for the engraving benchmarks: smooth shading
// with a few sharp rings, so that every dither cell differs from its
// neighbours and many rows have many short runs.
#pragma once

#include "platform/dib.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

// A packed picture (header and rows) of side x side pixels; *size is its
// byte count. The caller owns the block (new BYTE[]).
inline BYTE* shadedPicture24(int side, size_t* size)
{
    const size_t stride = ((24 * static_cast<size_t>(side) + 31) / 32) * 4;
    *size = 40 + stride * static_cast<size_t>(side);
    auto* block = new BYTE[*size]();
    BITMAPINFOHEADER h{40, side, side, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
    std::memcpy(block, &h, sizeof h);
    BYTE* bits = block + 40;
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            const double dx = x - side * 0.4, dy = y - side * 0.55;
            const double r = std::sqrt(dx * dx + dy * dy) / side;
            const int ring = static_cast<int>(r * 12.0) % 3 == 0 ? 40 : 0;
            const int v = std::clamp(static_cast<int>(255.0 * (1.0 - r) - ring), 0, 255);
            BYTE* p = bits + static_cast<size_t>(y) * stride + 3 * static_cast<size_t>(x);
            p[0] = static_cast<BYTE>(v);
            p[1] = static_cast<BYTE>((v + x) & 0xFF);
            p[2] = static_cast<BYTE>(255 - v / 2);
        }
    }
    return block;
}
