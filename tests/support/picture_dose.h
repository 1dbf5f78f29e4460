// Real pictures for the engraving tests and the check that an engraving
// follows its picture: the picture's brightness read here from the file's
// own bytes (8 bits through the colour table, 24 bits as the mean of the
// three channels), and the dose an engraving gives each square cell of the
// picture (laser-on length over the length its rows cross the cell).
#pragma once

#include "orvex/document/bitmap.h"
#include "orvex/document/bmp_parser.h"
#include "shapecore/model/transformer.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace picturetest {

inline std::string path(const char* name) { return std::string(ORVEX_TEST_DATA) + "/pictures/" + name; }

inline std::vector<uint8_t> fileBytes(const std::string& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Brightness 0 (black) to 1 (white) of every pixel, row 0 the top.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<double> light;
    double at(int x, int y) const { return light[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)]; }
};

// An uncompressed bottom-up BMP of 8 or 24 bits with the 40-byte header.
inline Picture readPicture(const std::string& file)
{
    const std::vector<uint8_t> b = fileBytes(file);
    auto u32 = [&](size_t at) {
        return static_cast<uint32_t>(b[at]) | (static_cast<uint32_t>(b[at + 1]) << 8) |
               (static_cast<uint32_t>(b[at + 2]) << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
    };
    Picture p;
    const uint32_t pixels = u32(10);
    p.width = static_cast<int>(u32(18));
    p.height = static_cast<int>(u32(22));
    const int bits = b[28] | (b[29] << 8);
    const size_t stride = ((static_cast<size_t>(bits) * static_cast<size_t>(p.width) + 31) / 32) * 4;
    p.light.resize(static_cast<size_t>(p.width) * static_cast<size_t>(p.height));
    for (int y = 0; y < p.height; ++y) {
        const size_t row = pixels + stride * static_cast<size_t>(p.height - 1 - y);
        for (int x = 0; x < p.width; ++x) {
            const uint8_t* c = bits == 24 ? &b[row + 3 * static_cast<size_t>(x)] : &b[14 + 40 + 4 * size_t{b[row + static_cast<size_t>(x)]}];
            p.light[static_cast<size_t>(y) * static_cast<size_t>(p.width) + static_cast<size_t>(x)] = (c[0] + c[1] + c[2]) / 765.0;
        }
    }
    return p;
}

// The bytes of a BMP file of w x h pixels and `bits` bits (1 or 24), all
// zero but its headers and, for 1 bit, its colours (0 black, 1 white); the
// rows start at `pixels`, bottom row first.
inline std::vector<uint8_t> emptyBmp(int w, int h, int bits, size_t& pixels, size_t& stride)
{
    stride = ((static_cast<size_t>(bits) * static_cast<size_t>(w) + 31) / 32) * 4;
    pixels = bits == 1 ? 62 : 54;
    std::vector<uint8_t> b(pixels + stride * static_cast<size_t>(h), 0);
    auto put32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            b[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
    };
    b[0] = 'B';
    b[1] = 'M';
    put32(2, static_cast<uint32_t>(b.size()));
    put32(10, static_cast<uint32_t>(pixels));
    put32(14, 40);
    put32(18, static_cast<uint32_t>(w));
    put32(22, static_cast<uint32_t>(h));
    b[26] = 1;
    b[28] = static_cast<uint8_t>(bits);
    if (bits == 1) {
        put32(46, 2);
        b[58] = b[59] = b[60] = 255;
    }
    return b;
}

inline void writeBytes(const std::string& file, const std::vector<uint8_t>& b)
{
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

// Writes a 24-bit BMP file of w x h pixels whose pixel (x, y) (row 0 the
// top) has the grey value grey(x, y).
template <typename Grey> void writeGreyBmp24(const std::string& file, int w, int h, Grey grey)
{
    size_t pixels = 0, stride = 0;
    std::vector<uint8_t> b = emptyBmp(w, h, 24, pixels, stride);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c)
                b[pixels + stride * static_cast<size_t>(h - 1 - y) + 3 * static_cast<size_t>(x) + static_cast<size_t>(c)] =
                    static_cast<uint8_t>(grey(x, y));
    writeBytes(file, b);
}

// Writes a 1-bit BMP file of w x h pixels (colour 0 black, colour 1 white)
// whose pixel (x, y) (row 0 the top) is white when white(x, y).
template <typename White> void writeMonoBmp(const std::string& file, int w, int h, White white)
{
    size_t pixels = 0, stride = 0;
    std::vector<uint8_t> b = emptyBmp(w, h, 1, pixels, stride);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (white(x, y))
                b[pixels + stride * static_cast<size_t>(h - 1 - y) + static_cast<size_t>(x / 8)] |=
                    static_cast<uint8_t>(0x80 >> (x % 8));
    writeBytes(file, b);
}

// Writes a picture of one colour, white or black, of 24 bits or 1 bit.
inline void writeOneColour(const std::string& file, int bits, int w, int h, bool white)
{
    if (bits == 1)
        writeMonoBmp(file, w, h, [white](int, int) { return white; });
    else
        writeGreyBmp24(file, w, h, [white](int, int) { return white ? 255 : 0; });
}

// The part [from, to] of the line y that crosses the convex figure of the
// corners given in order; false when the line misses it.
inline bool chord(const std::vector<CKPoint>& corners, double y, double& from, double& to)
{
    from = HUGE_VAL;
    to = -HUGE_VAL;
    for (size_t k = 0; k < corners.size(); ++k) {
        const CKPoint a = corners[k], b = corners[(k + 1) % corners.size()];
        if ((a.y - y) * (b.y - y) > 0 || a.y == b.y)
            continue;
        const double x = a.x + (b.x - a.x) * (y - a.y) / (b.y - a.y);
        from = std::min(from, x);
        to = std::max(to, x);
    }
    return from <= to;
}

// The chords of the lines from y - half to y + half across a convex figure
// (the rounding of a line's y to whole pulses): the least and the greatest
// start and end among them. False when none of those lines crosses it.
struct ChordBand {
    double fromLo = HUGE_VAL, fromHi = -HUGE_VAL, toLo = HUGE_VAL, toHi = -HUGE_VAL;
};
inline bool chordBand(const std::vector<CKPoint>& corners, double y, double half, ChordBand& band)
{
    band = ChordBand{};
    bool any = false;
    const auto take = [&](double from, double to) {
        band.fromLo = std::min(band.fromLo, from);
        band.fromHi = std::max(band.fromHi, from);
        band.toLo = std::min(band.toLo, to);
        band.toHi = std::max(band.toHi, to);
        any = true;
    };
    // A chord's ends move linearly between the corners' heights: the
    // extremes lie at the band's ends or at a corner within it.
    std::vector<double> heights = {y - half, y, y + half};
    for (const CKPoint& c : corners)
        if (c.y > y - half && c.y < y + half)
            heights.push_back(c.y);
    for (double at : heights) {
        double from = 0.0, to = 0.0;
        if (chord(corners, at, from, to))
            take(from, to);
    }
    return any;
}

// The corners of a w x h rectangle at `at` turned by `degrees` about `at`.
inline std::vector<CKPoint> turnedCorners(const CKPoint& at, double w, double h, double degrees)
{
    const double c = std::cos(degrees * M_PI / 180), s = std::sin(degrees * M_PI / 180);
    return {at, {at.x + w * c, at.y + w * s}, {at.x + w * c - h * s, at.y + w * s + h * c}, {at.x - h * s, at.y + h * c}};
}

// The transformer turning by `degrees` about `at`.
inline CKTransformer turnAbout(const CKPoint& at, double degrees)
{
    const double c = std::cos(degrees * M_PI / 180), s = std::sin(degrees * M_PI / 180);
    return CKTransformer(c, -s, at.x - at.x * c + at.y * s, s, c, at.y - at.x * s - at.y * c);
}

// The picture as the program reads it: a bitmap element of widthMm x
// heightMm at origin.
inline CKBitmap* loadBitmap(const std::string& file, double widthMm, double heightMm, const CKPoint& origin)
{
    const std::vector<uint8_t> b = fileBytes(file);
    CKBmpParser::Image image;
    if (CKBmpParser::readBytes(b.data(), b.size(), image) != CKBmpParser::Outcome::Ok)
        return nullptr;
    auto* block = new BYTE[image.block.size()];
    std::memcpy(block, image.block.data(), image.block.size());
    return new CKBitmap(0, CString(L"picture"), static_cast<int>(image.block.size()), block, widthMm, heightMm, origin);
}

// One engraved line: its scan coordinate and laser-on intervals (mm).
struct Line {
    double y = 0.0;
    std::vector<std::pair<double, double>> on;
};

// The dose of the cells (side `cell` pixels) of a picture placed at
// (left, top) with `mm` millimetres a pixel and scanned every `pitch` mm
// from its top (lines without laser-on runs need not be listed), and what
// the picture asks of each: the darkness (negative) or brightness of the
// pixel at the cell's centre, where an ordered dither of cells of that
// size reads the picture.
struct Cells {
    std::vector<double> dose;
    std::vector<double> asked;
};

inline Cells cellDoses(const Picture& p, const std::vector<Line>& lines, double left, double top, double mm, int cell,
                       double pitch, bool negative)
{
    const int across = p.width / cell, down = p.height / cell;
    const double side = cell * mm;
    Cells out;
    out.dose.assign(static_cast<size_t>(across * down), 0.0);
    out.asked.assign(out.dose.size(), 0.0);
    // Every line of a cell crosses it once.
    const int linesPerCell = static_cast<int>(std::lround(side / pitch));
    const double crossed = linesPerCell * side;
    for (const Line& l : lines) {
        const long line = std::lround((l.y - top) / pitch);
        const int cy = line < 0 ? -1 : static_cast<int>(line / linesPerCell);
        if (cy < 0 || cy >= down)
            continue;
        for (int cx = 0; cx < across; ++cx) {
            const double a = left + cx * side, b = a + side;
            double burnt = 0.0;
            for (const auto& [s, e] : l.on)
                burnt += std::max(0.0, std::min(b, e) - std::max(a, s));
            out.dose[static_cast<size_t>(cy * across + cx)] += burnt;
        }
    }
    for (int cy = 0; cy < down; ++cy) {
        for (int cx = 0; cx < across; ++cx) {
            const double light = p.at(cx * cell + cell / 2, cy * cell + cell / 2);
            const size_t k = static_cast<size_t>(cy * across + cx);
            out.asked[k] = negative ? 1.0 - light : light;
            out.dose[k] /= crossed;
        }
    }
    return out;
}

// The burnt share of the strips of `strip` mm along the right and the
// bottom edge of a picture at (left, top) of w x h mm scanned every `pitch`
// mm (a line burns its strip's width whole: 1), and the burnt length beyond
// the picture (mm).
struct EdgeDose {
    double right = 0.0;
    double bottom = 0.0;
    double beyond = 0.0;
};

inline EdgeDose edgeDose(const std::vector<Line>& lines, double left, double top, double w, double h, double strip,
                         double pitch)
{
    EdgeDose d;
    const auto over = [](double a, double b, double from, double to) { return std::max(0.0, std::min(b, to) - std::max(a, from)); };
    // The lines over the picture, and over its bottom strip.
    const double all = std::ceil(h / pitch - 1e-9);
    const double rightLines = all, bottomLines = all - std::ceil((h - strip) / pitch - 1e-9);
    for (const Line& l : lines) {
        const bool inside = l.y >= top - 1e-9 && l.y < top + h;
        for (const auto& [a, b] : l.on) {
            const double on = over(a, b, left, left + w);
            d.beyond += inside ? (b - a) - on : b - a;
            if (!inside)
                continue;
            d.right += over(a, b, left + w - strip, left + w) / strip / rightLines;
            if (l.y >= top + h - strip)
                d.bottom += on / w / bottomLines;
        }
    }
    return d;
}

inline double correlation(const std::vector<double>& a, const std::vector<double>& b)
{
    const double n = static_cast<double>(a.size());
    double ma = 0.0, mb = 0.0;
    for (size_t i = 0; i < a.size(); ++i) {
        ma += a[i] / n;
        mb += b[i] / n;
    }
    double sab = 0.0, saa = 0.0, sbb = 0.0;
    for (size_t i = 0; i < a.size(); ++i) {
        sab += (a[i] - ma) * (b[i] - mb);
        saa += (a[i] - ma) * (a[i] - ma);
        sbb += (b[i] - mb) * (b[i] - mb);
    }
    return saa > 0.0 && sbb > 0.0 ? sab / std::sqrt(saa * sbb) : 0.0;
}

inline double meanError(const Cells& c)
{
    double sum = 0.0;
    for (size_t i = 0; i < c.dose.size(); ++i)
        sum += std::fabs(c.dose[i] - c.asked[i]);
    return c.dose.empty() ? 0.0 : sum / static_cast<double>(c.dose.size());
}

} // namespace picturetest
