// Device-independent bitmaps on device contexts: the checked DIB view,
// stretching by nearest pixel (mirrored by negative extents), paths filled
// by the alternate rule, dashed pens, saved states and DIB sections.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "platform/dc_cairo.h"
#include "platform/dib.h"
#include "platform/last_error.h"

namespace {

using Bytes = std::vector<BYTE>;

// Low byte first, the order in which DIB header fields lie in memory. Bits above the lowest 16 are
// dropped.
void put16(Bytes& b, uint32_t v)
{
    b.push_back(static_cast<BYTE>(v));
    b.push_back(static_cast<BYTE>(v >> 8));
}
// Low byte first too. Signed fields arrive cast to unsigned and keep their bit pattern, so a
// height of -2 is stored as FE FF FF FF and reads back as -2.
void put32(Bytes& b, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b.push_back(static_cast<BYTE>(v >> (8 * i)));
}

// A packed DIB: 40-byte header, the table (0xRRGGBB entries), then rows.
Bytes packed(int w, int h, int bits, const std::vector<uint32_t>& table, const Bytes& rows, uint32_t compression = 0)
{
    Bytes b;
    put32(b, 40);
    put32(b, static_cast<uint32_t>(w));
    put32(b, static_cast<uint32_t>(h));
    // The order of these pushes is the layout of the header: size, width, height, planes, depth,
    // compression, image size, two resolutions, colours used, colours important. Moving one shifts
    // every field after it.
    put16(b, 1);
    put16(b, static_cast<uint32_t>(bits));
    put32(b, compression);
    put32(b, 0);
    put32(b, 0);
    put32(b, 0);
    // The colour count is the real table length, even one that does not suit the depth. The case
    // with three colours for 1 bit depends on this.
    put32(b, static_cast<uint32_t>(table.size()));
    put32(b, 0);
    // An entry 0xRRGGBB written low byte first comes out as blue, green, red, 0, which is the byte
    // order of RGBQUAD.
    for (uint32_t c : table)
        put32(b, c);
    b.insert(b.end(), rows.begin(), rows.end());
    return b;
}

// The result points into the vector's own buffer, so `b` must outlive it and must not grow while
// it is in use.
const BITMAPINFO* info(const Bytes& b)
{
    return reinterpret_cast<const BITMAPINFO*>(b.data());
}

const COLORREF kRed = RGB(255, 0, 0), kGreen = RGB(0, 255, 0), kBlue = RGB(0, 0, 255), kWhite = RGB(255, 255, 255);

} // namespace

// Each refused case spoils one property of a good picture, so a failure names the check that is
// missing. The accessors are then read from a picture that parsed.
TEST(DibView, ChecksEveryFieldThatPlacesBytes)
{
    const Bytes rows1(4 * 2, 0);  // 2 rows of a 1-bit picture 3 wide
    struct Case {
        const char* what;
        Bytes dib;
        bool ok;
    };
    // The core header is 12 bytes with 16-bit fields: width 2, height 1, one plane, 24 bits. Its
    // single row takes 2 * 3 = 6 bytes, padded to 8.
    Bytes coreOk;
    put32(coreOk, 12);
    put16(coreOk, 2);
    put16(coreOk, 1);
    put16(coreOk, 1);
    put16(coreOk, 24);
    coreOk.insert(coreOk.end(), 8, 0);
    Bytes wrongSize = packed(3, 2, 1, {0, 0xFFFFFF}, rows1);
    // Only the low byte of the size field changes. The other three are already 0, so the header
    // now claims 108 bytes.
    wrongSize[0] = 108;
    const std::vector<Case> cases = {
        {"1-bit", packed(3, 2, 1, {0, 0xFFFFFF}, rows1), true},
        {"top-down", packed(3, -2, 1, {0, 0xFFFFFF}, rows1), true},
        {"core header, 24 bits", coreOk, true},
        {"width 0", packed(0, 2, 1, {0, 0xFFFFFF}, rows1), false},
        {"height 0", packed(3, 0, 1, {0, 0xFFFFFF}, rows1), false},
        {"depth 3", packed(3, 2, 3, {0, 0xFFFFFF}, rows1), false},
        {"three colours for 1 bit", packed(3, 2, 1, {0, 0xFFFFFF, 0x808080}, rows1), false},
        {"a row missing", packed(3, 2, 1, {0, 0xFFFFFF}, Bytes(4, 0)), false},
        {"compressed", packed(3, 2, 1, {0, 0xFFFFFF}, rows1, 1), false},
        {"108-byte header", wrongSize, false},
        {"rows beyond 4 GiB", packed(0x7FFFFFFF, 0x7FFFFFFF, 32, {}, rows1), false},
    };
    for (const Case& c : cases) {
        // A fresh view for each case, so that nothing from an earlier parse can affect the answer.
        platform::DibView view;
        EXPECT_EQ(view.parse(c.dib.data(), c.dib.size()), c.ok) << c.what;
    }
    platform::DibView view;
    ASSERT_TRUE(view.parse(cases[1].dib.data(), cases[1].dib.size()));
    EXPECT_TRUE(view.topDown());
    // The header holds -2: the sign shows up in topDown() and height() gives the plain count. A
    // row of 3 bits is padded to 4 bytes, and the bits start after 40 header bytes and two 4-byte
    // table entries, at 48.
    EXPECT_EQ(view.height(), 2);
    EXPECT_EQ(view.rowBytes(), 4u);
    EXPECT_EQ(view.bitsOffset(), 48u);
}

TEST(StretchDIBits, DrawsEveryDepthByNearestPixel)
{
    // Picture 2 x 1: left red, right blue, in each depth.
    struct Case {
        int bits;
        std::vector<uint32_t> table;
        Bytes row;
    };
    // Pixels are packed from the high bits down: 0x40 is 01 in 1-bit indices (0, 1), 0x60 is 01 10
    // in 2-bit ones (1, 2), and 0x01 is 0, 1 in 4-bit ones. The 16-bit words are 0x7C00 and
    // 0x001F, red and blue with five bits each. At 24 and 32 bits the bytes run blue, green, red.
    // Zeros fill each row to a multiple of 4 bytes.
    const std::vector<Case> cases = {
        {1, {0xFF0000, 0x0000FF}, {0x40, 0, 0, 0}},
        {2, {0, 0xFF0000, 0x0000FF, 0}, {0x60, 0, 0, 0}},
        {4, {0xFF0000, 0x0000FF}, {0x01, 0, 0, 0}},
        {8, {0xFF0000, 0x0000FF}, {0, 1, 0, 0}},
        {16, {}, {0x00, 0x7C, 0x1F, 0x00}},
        {24, {}, {0, 0, 255, 255, 0, 0, 0, 0}},
        {32, {}, {0, 0, 255, 0, 255, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        const Bytes d = packed(2, 1, c.bits, c.table, c.row);
        CImageDC dc(8, 4, kWhite);
        // The call takes header and pixels separately, so the header and the 4-byte table entries
        // are skipped here.
        const BYTE* bits = d.data() + 40 + 4 * c.table.size();
        // The answer is the number of source lines, 1, not the 4 rows painted. Each source pixel
        // covers four columns, so columns 3 and 4 are the two sides of a hard edge with no blended
        // colour.
        ASSERT_EQ(dc.StretchDIBits(0, 0, 8, 4, 0, 0, 2, 1, bits, info(d), DIB_RGB_COLORS, SRCCOPY), 1) << c.bits;
        EXPECT_EQ(dc.GetPixel(0, 0), kRed) << c.bits;
        EXPECT_EQ(dc.GetPixel(3, 3), kRed) << c.bits;
        EXPECT_EQ(dc.GetPixel(4, 0), kBlue) << c.bits;
        EXPECT_EQ(dc.GetPixel(7, 3), kBlue) << c.bits;
    }
}

TEST(StretchDIBits, NegativeExtentsMirrorAndRowsCountFromTheTop)
{
    // 2 x 2, stored bottom row first: bottom row green green, top row red blue.
    const Bytes d = packed(2, 2, 24, {}, {0, 255, 0, 0, 255, 0, 0, 0, 0, 0, 255, 255, 0, 0, 0, 0});
    const BYTE* bits = d.data() + 40;
    struct Case {
        int xSrc, ySrc, wSrc, hSrc;
        COLORREF topLeft, topRight, bottomLeft;
    };
    // A negative extent starts at the far edge and walks back: xSrc 2 with wSrc -2 reads column 1,
    // then column 0, so blue comes first. The third case does the same with rows and brings the
    // green bottom row to the top.
    const Case cases[] = {
        {0, 0, 2, 2, kRed, kBlue, kGreen},
        {2, 0, -2, 2, kBlue, kRed, kGreen},
        {0, 2, 2, -2, kGreen, kGreen, kRed},
    };
    for (const Case& c : cases) {
        CImageDC dc(2, 2, kWhite);
        dc.StretchDIBits(0, 0, 2, 2, c.xSrc, c.ySrc, c.wSrc, c.hSrc, bits, info(d), DIB_RGB_COLORS, SRCCOPY);
        EXPECT_EQ(dc.GetPixel(0, 0), c.topLeft) << c.wSrc << "," << c.hSrc;
        EXPECT_EQ(dc.GetPixel(1, 0), c.topRight) << c.wSrc << "," << c.hSrc;
        EXPECT_EQ(dc.GetPixel(0, 1), c.bottomLeft) << c.wSrc << "," << c.hSrc;
    }
    // A clip keeps the rest of the image.
    CImageDC dc(2, 2, kWhite);
    // Only column 1 is left open. The source is not shifted to fit the clip, so pixel (1, 0) still
    // gets the top right colour, blue.
    dc.IntersectClipRect(1, 0, 2, 2);
    dc.StretchDIBits(0, 0, 2, 2, 0, 0, 2, 2, bits, info(d), DIB_RGB_COLORS, SRCCOPY);
    EXPECT_EQ(dc.GetPixel(0, 0), kWhite);
    EXPECT_EQ(dc.GetPixel(1, 0), kBlue);
    // Refused calls draw nothing and say why.
    SetLastError(0);
    // A destination of width 0 is refused as an invalid parameter. The last error was cleared just
    // before, so the code must come from this call.
    EXPECT_EQ(dc.StretchDIBits(0, 0, 0, 2, 0, 0, 2, 2, bits, info(d), DIB_RGB_COLORS, SRCCOPY), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    // A raster operation other than SRCCOPY is refused as well.
    EXPECT_EQ(dc.StretchDIBits(0, 0, 2, 2, 0, 0, 2, 2, bits, info(d), DIB_RGB_COLORS, 0x00EE0086), 0);
}

TEST(DeviceContextPaths, AlternateRuleLeavesTheInnerSquareEmpty)
{
    // Both squares run the same way round. A point in the inner one is enclosed twice: an even
    // count leaves it empty under ALTERNATE, while a winding number of 2 is not zero and fills it
    // under WINDING.
    for (int mode : {ALTERNATE, WINDING}) {
        CImageDC dc(40, 40, kWhite);
        dc.SetAntialias(false);
        CBrush grey(RGB(144, 144, 144));
        dc.SelectObject(&grey);
        dc.SetPolyFillMode(mode);
        dc.BeginPath();
        dc.MoveTo(0, 0);
        dc.LineTo(39, 0);
        dc.LineTo(39, 39);
        dc.LineTo(0, 39);
        dc.CloseFigure();
        dc.MoveTo(10, 10);
        dc.LineTo(29, 10);
        dc.LineTo(29, 29);
        dc.LineTo(10, 29);
        dc.CloseFigure();
        // Nothing is drawn inside the bracket.
        EXPECT_EQ(dc.GetPixel(5, 5), kWhite);
        // The bracket must be closed before FillPath can use the path.
        dc.EndPath();
        EXPECT_TRUE(dc.FillPath());
        EXPECT_EQ(dc.GetPixel(5, 5), RGB(144, 144, 144)) << mode;
        EXPECT_EQ(dc.GetPixel(20, 20), mode == ALTERNATE ? kWhite : RGB(144, 144, 144)) << mode;
        // The path is used up.
        EXPECT_FALSE(dc.FillPath());
    }
}

TEST(DeviceContextPens, DashDotLeavesGapsAndSaveRestoreBringsThePenBack)
{
    CImageDC dc(200, 5, kWhite);
    dc.SetAntialias(false);
    CPen dashDot(PS_DASHDOT, 1, kRed);
    // Saved before the pen and the fill mode change, so the restore has both to bring back. The
    // first save on a new context is level 1.
    const int level = dc.SaveDC();
    EXPECT_EQ(level, 1);
    dc.SelectObject(&dashDot);
    dc.SetPolyFillMode(WINDING);
    dc.MoveTo(0, 2);
    dc.LineTo(199, 2);
    // -1 undoes the latest save. The pixels of the dashed line are read only after this, so the
    // line must keep the pen it was drawn with even if its painting was put off until now.
    EXPECT_TRUE(dc.RestoreDC(-1));
    EXPECT_EQ(dc.GetPolyFillMode(), ALTERNATE);
    EXPECT_EQ(dc.GetCurrentLogPen().lopnStyle, static_cast<UINT>(PS_SOLID));
    int red = 0, white = 0;
    for (int x = 0; x < 200; ++x) {
        const COLORREF c = dc.GetPixel(x, 2);
        red += c == kRed;
        white += c == kWhite;
    }
    // The bounds are loose on purpose: they ask for both dashes and gaps in the 200 pixels without
    // fixing exact dash lengths. With antialiasing off no blended colours blur the count.
    EXPECT_GT(red, 60);
    EXPECT_GT(white, 40);
    // After the restore the solid black pen draws every pixel.
    dc.MoveTo(0, 4);
    // The loop below leaves out columns 0 and 199, so the test does not depend on how the end
    // pixels of a line are treated.
    dc.LineTo(199, 4);
    for (int x = 1; x < 199; ++x)
        ASSERT_EQ(dc.GetPixel(x, 4), RGB(0, 0, 0)) << x;
    // The one saved state was used up above, so there is no level 1 to return to.
    EXPECT_FALSE(dc.RestoreDC(1));
}

TEST(DibSection, OneBitSectionHasZeroedBitsAndItsTable)
{
    // The table must lie directly behind the header, as BITMAPINFO expects. The braces zero
    // everything, so biClrUsed is 0 and the two colours counted below follow from the 1-bit depth.
    struct {
        BITMAPINFOHEADER h;
        RGBQUAD c[2];
    } bi{};
    bi.h.biSize = 40;
    bi.h.biWidth = 33;
    bi.h.biHeight = 3;
    bi.h.biPlanes = 1;
    bi.h.biBitCount = 1;
    bi.c[1] = RGBQUAD{255, 255, 255, 0};
    CBitmap bitmap;
    void* bits = nullptr;
    ASSERT_TRUE(bitmap.CreateDIBSection(reinterpret_cast<BITMAPINFO*>(&bi), DIB_RGB_COLORS, &bits));
    BITMAP b{};
    ASSERT_NE(bitmap.GetBitmap(&b), 0);
    EXPECT_EQ(b.bmWidth, 33);
    EXPECT_EQ(b.bmHeight, 3);
    // 33 pixels need 5 bytes, padded to 8. Three such rows make the 24 bytes checked below.
    EXPECT_EQ(b.bmWidthBytes, 8);
    EXPECT_EQ(b.bmBitsPixel, 1);
    EXPECT_EQ(b.bmBits, bits);
    EXPECT_EQ(bitmap.GetBitsSize(), 24u);
    EXPECT_EQ(bitmap.GetColorTable().size(), 2u);
    for (size_t i = 0; i < bitmap.GetBitsSize(); ++i)
        ASSERT_EQ(bitmap.GetBits()[i], 0);
    // A failed creation must also clear the caller's pointer, which still holds the address of the
    // first section's bits.
    bi.h.biWidth = 0;
    EXPECT_FALSE(bitmap.CreateDIBSection(reinterpret_cast<BITMAPINFO*>(&bi), DIB_RGB_COLORS, &bits));
    EXPECT_EQ(bits, nullptr);
}

namespace {

// A header with room for a full colour table; `table` holds 0xRRGGBB.
struct LineInfo {
    BITMAPINFOHEADER h{};
    // 256 entries are enough for 8 bits, the deepest format here that uses a table.
    RGBQUAD c[256]{};
    // The cast relies on `h` being first with `c` right behind it. The pointer is good only while
    // this object lives, and a call may write through it into the table.
    BITMAPINFO* get() { return reinterpret_cast<BITMAPINFO*>(this); }
};
LineInfo lineInfo(int w, int h, int bits, const std::vector<uint32_t>& table)
{
    LineInfo i;
    i.h.biSize = 40;
    i.h.biWidth = w;
    i.h.biHeight = h;
    i.h.biPlanes = 1;
    i.h.biBitCount = static_cast<WORD>(bits);
    i.h.biClrUsed = static_cast<DWORD>(table.size());
    // `table` must not hold more than 256 entries. RGBQUAD starts with blue, so 0xFF0000 becomes
    // {0, 0, 255, 0}.
    for (size_t k = 0; k < table.size(); ++k)
        i.c[k] = RGBQUAD{static_cast<BYTE>(table[k]), static_cast<BYTE>(table[k] >> 8),
                         static_cast<BYTE>(table[k] >> 16), 0};
    return i;
}

// A 10 x 3 one-bit section, black then white, stored bottom line first as
// C0 00 / 55 40 / FF C0 (`height` -3 stores the same lines top-down).
CBitmap* lineSection(int height = 3)
{
    LineInfo i = lineInfo(10, height, 1, {0x000000, 0xFFFFFF});
    auto* b = new CBitmap;
    void* bits = nullptr;
    EXPECT_TRUE(b->CreateDIBSection(i.get(), DIB_RGB_COLORS, &bits));
    // Ten pixels fill two bytes, high bit first, and the other two bytes of each 4-byte line are
    // padding. C0 00 is two white pixels and eight black, 55 40 is white at the odd columns, FF C0
    // is all white.
    const BYTE lines[3][2] = {{0xC0, 0x00}, {0x55, 0x40}, {0xFF, 0xC0}};
    for (int l = 0; l < 3; ++l)
        std::memcpy(static_cast<BYTE*>(bits) + 4 * (height > 0 ? l : 2 - l), lines[l], 2);
    // The caller owns the bitmap.
    return b;
}

} // namespace

TEST(DibLines, GetDIBitsCopiesAndConvertsLines)
{
    CDC dc;
    struct Case {
        int sectionHeight;
        LineInfo info;
        UINT start, lines;
        int answer;
        Bytes expect; // the first bytes of the buffer
    } cases[] = {
        // Same depth: the bytes as stored, the caller's table replaced.
        {3, lineInfo(10, 3, 1, {0xFF0000, 0x00FF00}), 0, 3, 3, {0xC0, 0x00, 0, 0, 0x55, 0x40, 0, 0, 0xFF, 0xC0}},
        {-3, lineInfo(10, 3, 1, {0, 0xFFFFFF}), 0, 1, 1, {0xC0, 0x00}},
        // Clamped to the lines there are.
        {3, lineInfo(10, 3, 1, {0, 0xFFFFFF}), 1, 5, 2, {0x55, 0x40, 0, 0, 0xFF, 0xC0}},
        // To 24 bits through the section's colours: white, black, white.
        {3, lineInfo(10, 1, 24, {}), 1, 1, 1, {0, 0, 0, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0xFF, 0xFF, 0xFF}},
        // To 8 bits: the nearest of white, grey, black.
        {3, lineInfo(10, 1, 8, {0xFFFFFF, 0x808080, 0}), 0, 1, 1, {0, 0, 2, 2, 2, 2, 2, 2, 2, 2}},
    };
    for (Case& c : cases) {
        std::unique_ptr<CBitmap> section(lineSection(c.sectionHeight));
        Bytes buffer(64, 0);
        EXPECT_EQ(GetDIBits(&dc, section.get(), c.start, c.lines, buffer.data(), c.info.get(), DIB_RGB_COLORS),
                  c.answer);
        // Only the expected prefix is compared; what follows it in the buffer is not checked.
        EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + static_cast<long>(c.expect.size())), c.expect);
        if (c.info.h.biBitCount == 1) {
            // The first case passes red as entry 0, so a red part of 0 here shows that the
            // section's black has replaced it.
            EXPECT_EQ(c.info.c[0].rgbRed, 0);
            EXPECT_EQ(c.info.c[1].rgbGreen, 255);
        }
    }
}

TEST(DibLines, SetDIBitsMapsColoursIntoTheSection)
{
    CDC dc;
    struct Case {
        LineInfo info;
        Bytes bits;
        UINT start;
        Bytes line; // section line `start` afterwards (its first two bytes)
    } cases[] = {
        {lineInfo(10, 1, 1, {0, 0xFFFFFF}), {0xAA, 0x80, 0, 0}, 1, {0xAA, 0x80}},
        // White then black: the indices turn over; bits past the width stay.
        {lineInfo(10, 1, 1, {0xFFFFFF, 0}), {0xF0, 0x00, 0, 0}, 1, {0x0F, 0xC0}},
        // 24 bits to the nearest of black and white.
        {lineInfo(10, 1, 24, {}),
         {0x20, 0x20, 0x20, 0xE0, 0xE0, 0xE0, 0x20, 0x20, 0x20, 0xE0, 0xE0, 0xE0, 0xE0, 0xE0, 0xE0,
          0xE0, 0xE0, 0xE0, 0xE0, 0xE0, 0xE0, 0xE0, 0xE0, 0xE0, 0xE0, 0xE0, 0xE0, 0x20, 0x20, 0x20, 0, 0},
         2, {0x5F, 0x80}},
    };
    for (Case& c : cases) {
        // A new section for each case, since the call writes into it. In the second case F0 00
        // means four black and six white pixels under its own table, which the section stores as
        // 0F C0. In the third, 0x20 goes to black and 0xE0 to white: 0101 1111 10, or 5F 80.
        std::unique_ptr<CBitmap> section(lineSection());
        EXPECT_EQ(SetDIBits(&dc, section.get(), c.start, 1, c.bits.data(), c.info.get(), DIB_RGB_COLORS), 1);
        // The section is stored bottom line first, so line `start` begins 4 * start bytes in.
        EXPECT_EQ(Bytes(section->GetBits() + 4 * c.start, section->GetBits() + 4 * c.start + 2), c.line);
    }
}

TEST(DibLines, RefusedTransfersAnswerZero)
{
    CDC dc;
    std::unique_ptr<CBitmap> section(lineSection());
    // A bitmap for which no section was created, so it has no lines to copy.
    CBitmap empty;
    LineInfo good = lineInfo(10, 3, 1, {0, 0xFFFFFF});
    LineInfo narrow = lineInfo(9, 3, 1, {0, 0xFFFFFF});
    LineInfo sixteen = lineInfo(10, 3, 16, {});
    // The section itself may be stored top-down, as the test of GetDIBits shows, but a header that
    // describes the transferred lines that way is refused.
    LineInfo topDown = lineInfo(10, -3, 1, {0, 0xFFFFFF});
    LineInfo packed8 = lineInfo(10, 3, 8, {0, 0xFFFFFF});
    packed8.h.biCompression = BI_RLE8;
    struct Case {
        HDC dc;
        HBITMAP bitmap;
        UINT start, lines;
        LineInfo* info;
        UINT usage;
    } cases[] = {
        {nullptr, section.get(), 0, 1, &good, DIB_RGB_COLORS},  {&dc, nullptr, 0, 1, &good, DIB_RGB_COLORS},
        {&dc, &empty, 0, 1, &good, DIB_RGB_COLORS},             {&dc, section.get(), 3, 1, &good, DIB_RGB_COLORS},
        {&dc, section.get(), 0, 0, &good, DIB_RGB_COLORS},      {&dc, section.get(), 0, 1, &good, DIB_PAL_COLORS},
        {&dc, section.get(), 0, 1, &narrow, DIB_RGB_COLORS},    {&dc, section.get(), 0, 1, &sixteen, DIB_RGB_COLORS},
        {&dc, section.get(), 0, 1, &topDown, DIB_RGB_COLORS},   {&dc, section.get(), 0, 1, &packed8, DIB_RGB_COLORS},
        {&dc, section.get(), 0, 1, nullptr, DIB_RGB_COLORS},
    };
    // A copy of the section's bytes, compared after all the cases to show that no refused
    // SetDIBits wrote to it.
    const Bytes before(section->GetBits(), section->GetBits() + section->GetBitsSize());
    for (Case& c : cases) {
        // Filled with a pattern rather than zeros, so that a refused GetDIBits that still wrote
        // black pixels would be noticed.
        Bytes buffer(64, 0x5A);
        BITMAPINFO* info = c.info != nullptr ? c.info->get() : nullptr;
        EXPECT_EQ(GetDIBits(c.dc, c.bitmap, c.start, c.lines, buffer.data(), info, c.usage), 0);
        EXPECT_EQ(SetDIBits(c.dc, c.bitmap, c.start, c.lines, buffer.data(), info, c.usage), 0);
        EXPECT_EQ(buffer, Bytes(64, 0x5A));
    }
    EXPECT_EQ(Bytes(section->GetBits(), section->GetBits() + section->GetBitsSize()), before);
    // release() gives the bitmap up to DeleteObject; with get() the unique_ptr would delete it a
    // second time.
    EXPECT_TRUE(DeleteObject(section.release()));
    // A typed null handle and a bare nullptr both answer false. The second call also has to
    // compile without ambiguity.
    EXPECT_FALSE(DeleteObject(static_cast<HGDIOBJ>(nullptr)));
    EXPECT_FALSE(DeleteObject(nullptr));
}
