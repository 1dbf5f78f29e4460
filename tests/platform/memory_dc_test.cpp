// Memory device contexts drawing into 1-bit device bitmaps: the bitmap's
// rows as GetBitmapBits gives them, fills by the fill mode's rule at pixel
// centres, one-pixel lines, Bezier curves, block fills, colour pictures
// made black and white, and the stock objects.
#include <gtest/gtest.h>

#include "platform/memory_dc.h"

#include <cairo.h>

#include <string>
#include <vector>

namespace {

// The rows of the bitmap as text, '#' for 1 and '.' for 0.
std::vector<std::string> picture(CBitmap& bitmap)
{
    BITMAP info{};
    EXPECT_EQ(GetObjectW(&bitmap, sizeof info, &info), static_cast<int>(sizeof info));
    // Sized by the row stride, not the width, so the padding that ends each row is read as well.
    std::vector<BYTE> bits(static_cast<size_t>(info.bmWidthBytes * info.bmHeight));
    EXPECT_EQ(GetBitmapBits(&bitmap, static_cast<LONG>(bits.size()), bits.data()), static_cast<LONG>(bits.size()));
    std::vector<std::string> rows;
    for (int y = 0; y < info.bmHeight; ++y) {
        std::string row;
        // Stops at bmWidth, so padding bits never reach the text. The leftmost pixel is the
        // highest bit of its byte: x = 10 is byte 1, mask 0x80 >> 2 = 0x20.
        for (int x = 0; x < info.bmWidth; ++x)
            row += (bits[static_cast<size_t>(y * info.bmWidthBytes + x / 8)] & (0x80 >> (x % 8))) != 0 ? '#' : '.';
        rows.push_back(row);
    }
    return rows;
}

TEST(MemoryDC, DeviceBitmapRowsAndDescription)
{
    // Ten pixels a row: 1111000011 and 0000111101. The six bits left over in each row are 0, so
    // whole bytes can be compared below.
    const BYTE rows[] = {0xF0, 0xC0, 0x0F, 0x40};
    CBitmap bitmap;
    ASSERT_TRUE(bitmap.CreateBitmap(10, 2, 1, 1, rows));
    BITMAP info{};
    ASSERT_EQ(GetObjectW(&bitmap, sizeof info, &info), static_cast<int>(sizeof info));
    EXPECT_EQ(info.bmWidth, 10);
    EXPECT_EQ(info.bmHeight, 2);
    EXPECT_EQ(info.bmWidthBytes, 2);  // rows of whole 16-bit words
    EXPECT_EQ(info.bmBitsPixel, 1);
    EXPECT_EQ(info.bmBits, nullptr);
    BYTE out[4] = {};
    EXPECT_EQ(GetBitmapBits(&bitmap, 4, out), 4);
    EXPECT_EQ(std::vector<BYTE>(out, out + 4), std::vector<BYTE>(rows, rows + 4));
    EXPECT_EQ(GetBitmapBits(&bitmap, 3, out), 3);
    EXPECT_EQ(GetObjectW(&bitmap, 4, &info), 4);
    EXPECT_EQ(GetObjectW(&bitmap, sizeof info, nullptr), static_cast<int>(sizeof info));
    CBitmap wide;
    // 17 pixels need three bytes, which whole 16-bit words round up to four.
    ASSERT_TRUE(wide.CreateBitmap(17, 1, 1, 1, nullptr));
    wide.GetBitmap(&info);
    EXPECT_EQ(info.bmWidthBytes, 4);
    CBitmap colour;
    // Eight bits a pixel and a width of zero are both refused. The object then holds no bitmap, so
    // asking for its bits gives 0 bytes.
    EXPECT_FALSE(colour.CreateBitmap(4, 4, 1, 8, nullptr));
    EXPECT_FALSE(colour.CreateBitmap(0, 4, 1, 1, nullptr));
    EXPECT_EQ(GetBitmapBits(&colour, 4, out), 0);
    EXPECT_EQ(GetObjectW(nullptr, sizeof info, &info), 0);
}

TEST(MemoryDC, FillsByTheFillModeAtPixelCentres)
{
    CBitmap bitmap;
    ASSERT_TRUE(bitmap.CreateBitmap(10, 8, 1, 1, nullptr));
    CMemoryDC dc;
    ASSERT_TRUE(dc.CreateCompatibleDC(nullptr));
    CBitmap* old = dc.SelectObject(&bitmap);
    ASSERT_NE(old, nullptr);
    CRect clip;
    dc.GetClipBox(&clip);
    EXPECT_EQ(clip, CRect(0, 0, 10, 8));
    dc.SelectObject(GetStockBrush(WHITE_BRUSH));
    // Two squares of the same direction, one in the other.
    const auto square = [&](int l, int t, int r, int b) {
        // Both squares run right, down, left and up. Inside the inner one the winding number is
        // therefore 2, which WINDING fills, while the even number of crossings makes it a hole
        // under ALTERNATE.
        dc.MoveTo(l, t);
        dc.LineTo(r, t);
        dc.LineTo(r, b);
        dc.LineTo(l, b);
        dc.CloseFigure();
    };
    for (int mode : {ALTERNATE, WINDING}) {
        // Clears what the previous mode drew, so that each picture shows one fill alone.
        dc.PatBlt(0, 0, 10, 8, BLACKNESS);
        dc.SetPolyFillMode(mode);
        dc.BeginPath();
        square(1, 1, 9, 7);
        square(3, 3, 6, 5);
        dc.EndPath();
        EXPECT_TRUE(dc.FillPath());
        // A pixel is filled when its centre is inside: edges 1 and 9 give columns 1 to 8 (centres
        // 1.5 to 8.5). The hole from 3 to 6 leaves columns 3, 4 and 5 empty in rows 3 and 4.
        const std::vector<std::string> alternate = {"..........", ".########.", ".########.", ".##...###.",
                                                    ".##...###.", ".########.", ".########.", ".........."};
        const std::vector<std::string> winding = {"..........", ".########.", ".########.", ".########.",
                                                  ".########.", ".########.", ".########.", ".........."};
        EXPECT_EQ(picture(bitmap), mode == ALTERNATE ? alternate : winding);
    }
    EXPECT_EQ(dc.SelectObject(old), &bitmap);
}

TEST(MemoryDC, LinesCurvesAndBlocks)
{
    CBitmap bitmap;
    ASSERT_TRUE(bitmap.CreateBitmap(12, 5, 1, 1, nullptr));
    CMemoryDC dc;
    CBitmap* old = dc.SelectObject(&bitmap);
    dc.PatBlt(0, 0, 12, 5, WHITENESS);
    dc.PatBlt(1, 1, 10, 3, BLACKNESS);
    dc.SelectObject(GetStockPen(WHITE_PEN));
    dc.MoveTo(2, 2);
    dc.LineTo(9, 2);  // the last pixel is not drawn
    dc.SelectObject(old);
    EXPECT_EQ(picture(bitmap),
              (std::vector<std::string>{"############", "#..........#", "#.#######..#", "#..........#",
                                        "############"}));
    EXPECT_FALSE(dc.PatBlt(0, 0, 1, 1, 0x00CC0020));

    // A Bezier curve flattened by cairo: the same pixels as cairo's own
    // fill of the curve at the same integers.
    CBitmap round;
    // Nothing clears this bitmap before the fill, so the match with cairo's new, empty surface
    // needs it to start as all 0.
    ASSERT_TRUE(round.CreateBitmap(40, 40, 1, 1, nullptr));
    dc.SelectObject(&round);
    dc.SelectObject(GetStockBrush(WHITE_BRUSH));
    // Four curves, each of two control points and an end point. From (36, 20) they go round a near
    // circle of radius 16 about (20, 20).
    const POINT quarter[] = {{36, 11}, {29, 4}, {20, 4}, {11, 4}, {4, 11}, {4, 20},
                             {4, 29}, {11, 36}, {20, 36}, {29, 36}, {36, 29}, {36, 20}};
    dc.BeginPath();
    dc.MoveTo(36, 20);
    EXPECT_TRUE(dc.PolyBezierTo(quarter, 12));
    EXPECT_FALSE(dc.PolyBezierTo(quarter, 4));
    dc.EndPath();
    dc.FillPath();
    dc.Flush();
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_A1, 40, 40);
    cairo_t* cr = cairo_create(s);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    cairo_move_to(cr, 36, 20);
    for (int i = 0; i < 12; i += 3)
        cairo_curve_to(cr, quarter[i].x, quarter[i].y, quarter[i + 1].x, quarter[i + 1].y, quarter[i + 2].x,
                       quarter[i + 2].y);
    cairo_fill(cr);
    // cairo asks for a flush before the surface's memory is read directly.
    cairo_surface_flush(s);
    const std::vector<std::string> mine = picture(round);
    int set = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x) {
            const uint32_t word = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(s) +
                                                                    y * cairo_image_surface_get_stride(s))[x / 32];
            // An A1 row is 32-bit words in the machine's byte order, its first pixel in the lowest
            // bit on little-endian machines and in the highest on big-endian ones: x = 35 is word
            // 1, bit 3 or bit 28.
            const int bit = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ ? x % 32 : 31 - x % 32;
            EXPECT_EQ(mine[static_cast<size_t>(y)][static_cast<size_t>(x)] == '#', ((word >> bit) & 1u) != 0)
                << x << "," << y;
            set += mine[static_cast<size_t>(y)][static_cast<size_t>(x)] == '#' ? 1 : 0;
        }
    // Two empty pictures would match as well, so the number of set pixels is held near the
    // circle's area, about 804.
    EXPECT_NEAR(set, 3.14159 * 256, 40);
    cairo_destroy(cr);
    cairo_surface_destroy(s);
    // round is declared after dc and so destroyed before it; it has to leave the context first.
    dc.SelectObject(old);
}

TEST(MemoryDC, ColourPicturesBecomeBlackAndWhite)
{
    // A 24-bit picture of four pixels: grey values around the threshold
    // R + G + B >= 383.
    struct Pixel {
        BYTE b, g, r;
    };
    // The sums are 383, 382, 765 and 200, giving white, black, white, black; the first two lie on
    // either side of the threshold.
    const Pixel pixels[4] = {{127, 128, 128}, {127, 128, 127}, {255, 255, 255}, {0, 0, 200}};
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = 4;
    info.bmiHeader.biHeight = 1;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    // Four pixels of three bytes make 12, already a multiple of 4, so the DIB row needs no
    // padding.
    BYTE row[12];
    for (int i = 0; i < 4; ++i) {
        row[i * 3] = pixels[i].b;
        row[i * 3 + 1] = pixels[i].g;
        row[i * 3 + 2] = pixels[i].r;
    }
    CBitmap bitmap;
    ASSERT_TRUE(bitmap.CreateBitmap(8, 2, 1, 1, nullptr));
    CMemoryDC dc;
    CBitmap* old = dc.SelectObject(&bitmap);
    // Stretched two to one across and over both rows.
    EXPECT_EQ(dc.StretchDIBits(0, 0, 8, 2, 0, 0, 4, 1, row, &info, DIB_RGB_COLORS, SRCCOPY), 1);
    dc.SelectObject(old);
    EXPECT_EQ(picture(bitmap), (std::vector<std::string>{"##..##..", "##..##.."}));
}

TEST(MemoryDC, StockObjects)
{
    LOGPEN pen{};
    ASSERT_NE(GetStockPen(WHITE_PEN), nullptr);
    GetStockPen(WHITE_PEN)->GetLogPen(&pen);
    EXPECT_EQ(pen.lopnColor, RGB(255, 255, 255));
    GetStockPen(BLACK_PEN)->GetLogPen(&pen);
    EXPECT_EQ(pen.lopnColor, RGB(0, 0, 0));
    EXPECT_EQ(GetStockBrush(BLACK_BRUSH)->getColor(), RGB(0, 0, 0));
    EXPECT_EQ(GetStockBrush(WHITE_BRUSH)->getColor(), RGB(255, 255, 255));
    EXPECT_TRUE(GetStockBrush(NULL_BRUSH)->isHollow());
    // A stock number of the other kind gives null, not an object of the wrong type.
    EXPECT_EQ(GetStockPen(WHITE_BRUSH), nullptr);
    EXPECT_EQ(GetStockBrush(WHITE_PEN), nullptr);
    // Only 1-bit device bitmaps are selected.
    CMemoryDC dc;
    CBitmap section;
    // A refused selection returns null, and the context still has a current bitmap afterwards.
    EXPECT_EQ(dc.SelectObject(&section), nullptr);
    EXPECT_NE(dc.GetCurrentBitmap(), nullptr);
}

} // namespace

TEST(MemoryDC, DottedAndDashDotPensAndFillRect)
{
    CBitmap bitmap;
    ASSERT_TRUE(bitmap.CreateBitmap(40, 3, 1, 1, nullptr));
    CMemoryDC dc;
    CBitmap* old = dc.SelectObject(&bitmap);
    // A dotted pen of width 1: three pixels on, three off.
    CPen dotted(PS_DOT, 1, RGB(255, 255, 255));
    dc.SelectObject(&dotted);
    dc.MoveTo(0, 0);
    dc.LineTo(24, 0);
    // Dash-dot of width 0: nine on, six off, three on, six off.
    CPen dashDot(PS_DASHDOT, 0, RGB(255, 255, 255));
    dc.SelectObject(&dashDot);
    dc.MoveTo(0, 1);
    // The pattern is 24 pixels long and starts again at x = 24: nine on up to 32, six off up to
    // 38, and pixel 39 is the first of a run the line's end cuts short.
    dc.LineTo(40, 1);
    // FillRect with a brush, and nothing with the hollow one.
    CBrush white(RGB(255, 255, 255));
    CBrush hollow;
    const RECT row{30, 2, 36, 3};
    EXPECT_TRUE(dc.FillRect(&row, &white));
    // Ends where the white block begins. The hollow brush counts as success but paints nothing, so
    // columns 0 to 29 of this row must stay 0.
    const RECT all{0, 2, 30, 3};
    EXPECT_TRUE(dc.FillRect(&all, &hollow));
    EXPECT_FALSE(dc.FillRect(nullptr, &white));
    dc.SelectObject(old);
    EXPECT_EQ(picture(bitmap), (std::vector<std::string>{"###...###...###...###...................",
                                                         "#########......###......#########......#",
                                                         "..............................######...."}));
}
