// Small bitmaps for the vectoriser tests, drawn as rows of text.
#pragma once

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "shapecore/vectorize/bitmap.h"

// A holder of `bits` bits per pixel over a DIB with the given palette
// (blue, green, red, 0 per entry) and pixel rows listed top first as raw
// row bytes (each padded to the stride here).
inline GeoBitmap* makeHolder(int width, int height, int bits, const std::vector<uint8_t>& palette,
                             const std::vector<std::vector<uint8_t>>& rowsTopFirst, uint16_t kind)
{
    GeoBitmap* bmp = geoBitmapInit(new GeoBitmap);
    bmp->id = geoBitmapNextId();
    bmp->right = width;
    bmp->bottom = height;
    bmp->bitsPerPixel = static_cast<int16_t>(bits);
    bmp->pixelKind = kind;
    bmp->rowStride = ((width * bits + 31) >> 3) & ~3;
    bmp->bitsOffset = static_cast<uint32_t>(40 + palette.size());
    size_t bytes = bmp->bitsOffset + static_cast<size_t>(bmp->rowStride) * height;
    bmp->dib = GlobalAlloc(GHND, bytes);
    auto* base = static_cast<uint8_t*>(GlobalLock(bmp->dib));
    GeoDibHeader h;
    h.width = width;
    h.height = height;
    h.bitCount = static_cast<uint16_t>(bits);
    h.clrUsed = static_cast<uint32_t>(palette.size() / 4);
    std::memcpy(base, &h, 40);
    if (!palette.empty())
        std::memcpy(base + 40, palette.data(), palette.size());
    for (int y = 0; y < height; ++y) {
        const auto& r = rowsTopFirst[static_cast<size_t>(y)];
        std::memcpy(base + bmp->bitsOffset + static_cast<size_t>(height - 1 - y) * bmp->rowStride, r.data(),
                    std::min(r.size(), static_cast<size_t>(bmp->rowStride)));
    }
    GlobalUnlock(bmp->dib);
    return bmp;
}

// A one-bit holder (set bit = ink) drawn with '#' for ink, top row first.
inline GeoBitmap* makeInkBitmap(const std::vector<std::string>& rows)
{
    int width = static_cast<int>(rows.empty() ? 0 : rows[0].size());
    std::vector<std::vector<uint8_t>> bytes;
    for (const auto& r : rows) {
        std::vector<uint8_t> line(static_cast<size_t>((width + 7) / 8), 0);
        for (int x = 0; x < width; ++x)
            if (r[static_cast<size_t>(x)] == '#')
                line[static_cast<size_t>(x >> 3)] |= static_cast<uint8_t>(0x80 >> (x & 7));
        bytes.push_back(line);
    }
    return makeHolder(width, static_cast<int>(rows.size()), 1, {255, 255, 255, 0, 0, 0, 0, 0}, bytes, 1);
}

// A one-bit holder's pixels drawn back as makeInkBitmap takes them.
inline std::vector<std::string> rowsOf(const GeoBitmap* b)
{
    std::vector<std::string> rows;
    std::vector<uint8_t> line(static_cast<size_t>(b->rowStride));
    for (int y = 0; y < b->bottom; ++y) {
        geoBitmapReadLine(line.data(), b, b->bottom - 1 - y);
        std::string r;
        for (int x = 0; x < b->right; ++x)
            r += ((line[static_cast<size_t>(x >> 3)] >> (7 - (x & 7))) & 1) ? '#' : '.';
        rows.push_back(r);
    }
    return rows;
}
