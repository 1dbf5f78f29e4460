// Shapes, mix modes, text and block copies of the image device context.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "platform/dc_cairo.h"

namespace {

// Draws on in-memory image contexts and checks the result pixel by pixel, either at chosen points
// through GetPixel or over the whole picture by comparing two copies of its rows. Most tests first
// go through hardEdged, so that a pixel holds an exact colour that can be compared for equality.
// The copy made here spans the row stride from GetPixelRows times the height and owns its bytes,
// so later drawing leaves it unchanged; the tests that draw twice and expect the old picture back
// rely on that.
std::vector<unsigned char> snapshot(CImageDC& dc)
{
    int stride = 0;
    const unsigned char* rows = dc.GetPixelRows(stride);
    return std::vector<unsigned char>(rows, rows + static_cast<size_t>(stride) * dc.GetHeight());
}

// Returns the pointer it was given; the context still belongs to the caller. Without antialiasing
// an edge pixel is either drawn in full or not at all, which the exact colour comparisons need.
CImageDC* hardEdged(CImageDC* dc)
{
    dc->setRecording(false);
    dc->SetAntialias(false);
    return dc;
}

TEST(DcMix, NotAndXorTwiceRestoreThePicture)
{
    // Both mixes undo themselves when repeated. NOT flips the same bits back, and XOR with the
    // same colour cancels: for the red channel of the ground, 0x0A ^ 0x12 = 0x18 and 0x18 ^ 0x12 =
    // 0x0A.
    for (int mode : {R2_NOT, R2_XORPEN}) {
        CImageDC dc(60, 40, RGB(10, 200, 30));
        hardEdged(&dc);
        dc.FillSolidRect(10, 10, 20, 20, RGB(250, 0, 0));
        const auto before = snapshot(dc);
        dc.SetROP2(mode);
        CPen pen(PS_SOLID, 3, RGB(0x12, 0x34, 0x56));
        CBrush brush(RGB(0x12, 0x34, 0x56));
        dc.SelectObject(&pen);
        dc.SelectObject(&brush);
        auto draw = [&] {
            dc.MoveTo(2, 2);
            // The line crosses the rectangle drawn next, so some pixels are mixed more than once
            // in a pass. The second pass repeats those mixes too, so they still cancel.
            dc.LineTo(55, 35);
            dc.Rectangle(5, 20, 40, 38);
            dc.Ellipse(30, 2, 58, 18);
        };
        draw();
        // Without this check, drawing that changed nothing would also pass the comparison after
        // the second draw.
        EXPECT_NE(snapshot(dc), before) << mode;
        draw();
        EXPECT_EQ(snapshot(dc), before) << mode;
    }
}

TEST(DcMix, NotInvertsAndXorFlipsByThePenColour)
{
    CImageDC dc(20, 20, RGB(0x10, 0x20, 0x30));
    hardEdged(&dc);
    dc.SetROP2(R2_NOT);
    dc.MoveTo(2, 5);
    dc.LineTo(15, 5);
    // Each channel is inverted on its own and no pen colour takes part: 0xFF - 0x10 = 0xEF, 0xFF -
    // 0x20 = 0xDF, 0xFF - 0x30 = 0xCF.
    EXPECT_EQ(dc.GetPixel(8, 5), RGB(0xEF, 0xDF, 0xCF));
    EXPECT_EQ(dc.GetPixel(8, 6), RGB(0x10, 0x20, 0x30));
    dc.SetROP2(R2_XORPEN);
    CPen pen(PS_SOLID, 0, RGB(0xFF, 0x00, 0x0F));
    dc.SelectObject(&pen);
    dc.MoveTo(2, 10);
    dc.LineTo(15, 10);
    // Channel by channel: 0x10 ^ 0xFF = 0xEF, 0x20 ^ 0x00 = 0x20, 0x30 ^ 0x0F = 0x3F.
    EXPECT_EQ(dc.GetPixel(8, 10), RGB(0xEF, 0x20, 0x3F));
    // SaveDC keeps the mode; RestoreDC brings copying back.
    dc.SetROP2(R2_COPYPEN);
    const int level = dc.SaveDC();
    dc.SetROP2(R2_NOT);
    dc.RestoreDC(level);
    EXPECT_EQ(dc.GetROP2(), R2_COPYPEN);
    // SetROP2 answers an unknown mode with 0.
    EXPECT_EQ(dc.SetROP2(99), 0);
}

TEST(DcShapes, RectangleFillsInsideItsFrame)
{
    CImageDC dc(20, 20, 0xFFFFFF);
    hardEdged(&dc);
    dc.SelectStockObject(LTGRAY_BRUSH);
    dc.SelectStockObject(BLACK_PEN);
    dc.Rectangle(2, 3, 10, 8);  // pixels x 2..9, y 3..7
    EXPECT_EQ(dc.GetPixel(2, 3), 0u);
    EXPECT_EQ(dc.GetPixel(9, 7), 0u);
    EXPECT_EQ(dc.GetPixel(5, 3), 0u);
    EXPECT_EQ(dc.GetPixel(5, 5), 0xC0C0C0u);
    EXPECT_EQ(dc.GetPixel(10, 5), 0xFFFFFFu);
    EXPECT_EQ(dc.GetPixel(5, 8), 0xFFFFFFu);
    // With no brush only the frame is redrawn, here in white, so the grey left by the first
    // rectangle has to survive inside it.
    dc.SelectStockObject(NULL_BRUSH);
    dc.SelectStockObject(WHITE_PEN);
    dc.Rectangle(2, 3, 10, 8);
    EXPECT_EQ(dc.GetPixel(2, 3), 0xFFFFFFu);
    EXPECT_EQ(dc.GetPixel(5, 5), 0xC0C0C0u);
    dc.SelectStockObject(BLACK_BRUSH);
    // With no pen the brush alone covers the rectangle, still up to but not including column and
    // row 15.
    dc.SelectStockObject(NULL_PEN);
    dc.Rectangle(12, 12, 15, 15);
    EXPECT_EQ(dc.GetPixel(12, 12), 0u);
    EXPECT_EQ(dc.GetPixel(14, 14), 0u);
    EXPECT_EQ(dc.GetPixel(15, 14), 0xFFFFFFu);
    EXPECT_FALSE(dc.SelectStockObject(42));
}

TEST(DcShapes, FillSolidRectPolylineAndClip)
{
    CImageDC dc(20, 20, 0xFFFFFF);
    hardEdged(&dc);
    dc.IntersectClipRect(0, 0, 10, 20);
    dc.SetROP2(R2_NOT);  // ignored by FillSolidRect
    // Asks for x 5..14 and y 5..6; the clip cuts that to x 5..9. Had the NOT mix applied, the
    // white ground would have turned black instead of taking the colour.
    dc.FillSolidRect(5, 5, 10, 2, RGB(1, 2, 3));
    EXPECT_EQ(dc.GetPixel(5, 5), RGB(1, 2, 3));
    EXPECT_EQ(dc.GetPixel(9, 6), RGB(1, 2, 3));
    EXPECT_EQ(dc.GetPixel(10, 6), 0xFFFFFFu);  // clipped
    dc.SetROP2(R2_COPYPEN);
    dc.MoveTo(1, 1);
    const POINT points[] = {{2, 15}, {8, 15}, {8, 18}};
    EXPECT_TRUE(dc.Polyline(points, 3));
    // Polyline starts from its own first point and leaves the current position alone, unlike
    // LineTo.
    EXPECT_EQ(dc.GetCurrentPosition(), CPoint(1, 1));
    EXPECT_EQ(dc.GetPixel(5, 15), 0u);
    // One pixel short of the last point (8, 18), so the check does not depend on whether the end
    // pixel itself is drawn.
    EXPECT_EQ(dc.GetPixel(8, 17), 0u);
}

TEST(DcShapes, DragRectInvertsItsFrameInHalftoneAndTwiceRestores)
{
    CImageDC dc(30, 30, 0);
    hardEdged(&dc);
    const auto before = snapshot(dc);
    const CRect r(5, 5, 20, 15);
    // A null last rectangle means there is no earlier frame to erase.
    dc.DrawDragRect(&r, CSize(1, 1), nullptr, CSize(1, 1));
    // The halftone pattern: pixels whose x + y is odd are inverted, the others
    // along the frame keep their colour; the inside is untouched.
    EXPECT_EQ(dc.GetPixel(5, 5), 0u);
    EXPECT_EQ(dc.GetPixel(6, 5), 0xFFFFFFu);
    EXPECT_EQ(dc.GetPixel(5, 6), 0xFFFFFFu);
    EXPECT_EQ(dc.GetPixel(19, 14), 0xFFFFFFu);
    EXPECT_EQ(dc.GetPixel(18, 14), 0u);
    // 11 + 10 is odd, so only its place inside the frame keeps this pixel black.
    EXPECT_EQ(dc.GetPixel(11, 10), 0u);
    const CRect moved(7, 7, 22, 17);
    // Inverts the frame of r a second time, which erases it, and draws the new one: (6, 5) goes
    // back to black, and (8, 7), whose sum is 15, turns white.
    dc.DrawDragRect(&moved, CSize(1, 1), &r, CSize(1, 1));
    EXPECT_EQ(dc.GetPixel(6, 5), 0u);
    EXPECT_EQ(dc.GetPixel(8, 7), 0xFFFFFFu);
    // A null new rectangle only erases. The picture comes back only when each call names the
    // rectangle and size that the call before it drew.
    dc.DrawDragRect(nullptr, CSize(1, 1), &moved, CSize(1, 1));
    EXPECT_EQ(snapshot(dc), before);
}

TEST(DcShapes, DragRectWithABrushInvertsTheWholeBand)
{
    CImageDC dc(30, 30, 0);
    hardEdged(&dc);
    const auto before = snapshot(dc);
    CBrush brush(RGB(255, 255, 255));
    const CRect r(5, 5, 20, 15);
    // The white brush takes the place of the halftone, so pixels with an even sum such as (5, 5)
    // and (6, 6) are inverted as well. The band is two pixels wide, which leaves (7, 7) inside it.
    dc.DrawDragRect(&r, CSize(2, 2), nullptr, CSize(2, 2), &brush);
    EXPECT_EQ(dc.GetPixel(5, 5), 0xFFFFFFu);
    EXPECT_EQ(dc.GetPixel(6, 6), 0xFFFFFFu);
    EXPECT_EQ(dc.GetPixel(7, 7), 0u);
    // The brush that drew the band is passed as the last brush. With the halftone in its place
    // only part of the band would be inverted back.
    dc.DrawDragRect(nullptr, CSize(2, 2), &r, CSize(2, 2), nullptr, &brush);
    EXPECT_EQ(snapshot(dc), before);
}

// The escapement counts tenths of a degree, so 900 is a quarter turn. The caller owns the font and
// releases it with DeleteObject.
HFONT makeFont(int height, int escapement)
{
    LOGFONTW lf{};
    lf.lfHeight = height;
    lf.lfEscapement = escapement;
    lf.lfWeight = FW_NORMAL;
    const wchar_t* face = L"Times New Roman";
    // Copies no terminator, as the zeroed LOGFONTW already supplies it; the name has to fit
    // lfFaceName together with that zero.
    for (int i = 0; face[i] != 0; ++i)
        lf.lfFaceName[i] = face[i];
    return CreateFontIndirectW(&lf);
}

// The box of the pixels in the colour; false when there are none.
bool inkBox(CImageDC& dc, COLORREF colour, CRect& box)
{
    // Starts inside out, so the first matching pixel sets all four sides. A single match at (3, 4)
    // gives the box 3, 4, 5 wide bounds exclusive: left 3, top 4, right 4, bottom 5.
    box.SetRect(dc.GetWidth(), dc.GetHeight(), -1, -1);
    for (int y = 0; y < dc.GetHeight(); ++y)
        for (int x = 0; x < dc.GetWidth(); ++x)
            if (dc.GetPixel(x, y) == colour) {
                box.left = std::min<LONG>(box.left, x);
                box.top = std::min<LONG>(box.top, y);
                box.right = std::max<LONG>(box.right, x + 1);
                box.bottom = std::max<LONG>(box.bottom, y + 1);
            }
    // Right stays -1 unless a pixel matched, and a match makes it at least 1.
    return box.right > 0;
}

TEST(DcText, AlignmentBackgroundAndTurnedFonts)
{
    HFONT flat = makeFont(12, 0);
    HFONT turned = makeFont(10, 900);
    ASSERT_NE(flat, nullptr);
    CImageDC dc(120, 80, 0xFFFFFF);
    hardEdged(&dc);
    dc.SelectObject(flat);
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(RGB(0, 0, 255));
    dc.SetTextAlign(TA_RIGHT | TA_TOP);
    dc.TextOut(100, 10, L"1000");
    CRect box;
    ASSERT_TRUE(inkBox(dc, RGB(0, 0, 255), box));
    EXPECT_LE(box.right, 100);
    // The last digit's ink may stop a little short of the reference point, so a few pixels are
    // allowed for.
    EXPECT_GE(box.right, 97);
    EXPECT_GE(box.top, 10);
    EXPECT_LE(box.bottom, 22);
    EXPECT_GT(box.Width(), box.Height());
    const CSize extent = dc.GetTextExtent(L"1000");
    EXPECT_NEAR(extent.cx, 24, 3);  // four digits of half an em each
    EXPECT_EQ(extent.cy, 12);

    // Opaque: the cell is filled with the background colour first.
    CImageDC opaque(40, 20, 0xFFFFFF);
    hardEdged(&opaque);
    opaque.SelectObject(flat);
    opaque.SetBkColor(RGB(0x80, 0x80, 0x80));
    opaque.SetTextColor(0xFFFFFF);
    opaque.TextOut(2, 2, L"7");
    EXPECT_EQ(opaque.GetPixel(3, 3), RGB(0x80, 0x80, 0x80));
    // Column 30 lies past the single digit's cell, so the background fill is limited to the text.
    EXPECT_EQ(opaque.GetPixel(30, 3), 0xFFFFFFu);

    // Turned by 90 degrees the text runs upward: taller than wide, and with
    // right alignment it ends at the reference point.
    CImageDC up(40, 80, 0xFFFFFF);
    hardEdged(&up);
    up.SelectObject(turned);
    up.SetBkMode(TRANSPARENT);
    up.SetTextAlign(TA_RIGHT | TA_TOP);
    up.TextOut(2, 30, L"1000");
    ASSERT_TRUE(inkBox(up, 0, box));
    EXPECT_GT(box.Height(), box.Width());
    // The end of upward text is its top edge. Right alignment puts that edge at y = 30 and the ink
    // below it, with one pixel allowed for rounding.
    EXPECT_GE(box.top, 29);
    EXPECT_GE(box.left, 2);
    EXPECT_LE(box.right, 13);
    DeleteObject(flat);
    DeleteObject(turned);
}

TEST(DcBlit, CopiesFromAnotherImageInsideTheClip)
{
    CImageDC source(10, 10, RGB(9, 8, 7));
    source.FillSolidRect(0, 0, 5, 5, RGB(200, 100, 50));
    CImageDC target(20, 20, 0xFFFFFF);
    target.IntersectClipRect(0, 0, 18, 18);
    // The copy would cover 10..19 both ways. (16, 16), taken from source (6, 6), is inside the
    // clip, while (18, 18) is cut off.
    EXPECT_TRUE(target.BitBlt(10, 10, 10, 10, &source, 0, 0, SRCCOPY));
    EXPECT_EQ(target.GetPixel(10, 10), RGB(200, 100, 50));
    EXPECT_EQ(target.GetPixel(16, 16), RGB(9, 8, 7));
    EXPECT_EQ(target.GetPixel(18, 18), 0xFFFFFFu);
    EXPECT_EQ(target.GetPixel(9, 9), 0xFFFFFFu);
    CDC recording;
    EXPECT_FALSE(target.BitBlt(0, 0, 5, 5, &recording, 0, 0, SRCCOPY));
    // SRCPAINT ORs the source onto the picture; other mixes are refused.
    CImageDC painted(5, 5, RGB(0x0F, 0x00, 0x80));
    EXPECT_TRUE(painted.BitBlt(0, 0, 5, 5, &source, 0, 0, SRCPAINT));
    // (2, 2) lies in the source's filled corner: 200 | 0x0F = 207 and 50 | 0x80 = 178.
    EXPECT_EQ(painted.GetPixel(2, 2), RGB(200 | 0x0F, 100, 50 | 0x80));
    EXPECT_FALSE(target.BitBlt(0, 0, 5, 5, &source, 0, 0, 0x00660046));
    EXPECT_EQ(GetSysColor(COLOR_BTNSHADOW), 0xA0A0A0u);
}

}  // namespace

TEST(DcMix, LinesDrawnBeforeAMixChangeKeepTheirMix)
{
    // Lines collected under XOR are stroked under XOR even when the mix
    // goes back to copying right after them.
    CImageDC dc(20, 20);
    const COLORREF before = dc.GetPixel(5, 5);
    for (int pass = 0; pass < 2; ++pass) {
        dc.SetROP2(R2_XORPEN);
        dc.SetPen(RGB(255, 255, 255));
        dc.MoveTo(0, 5);
        dc.LineTo(19, 5);
        dc.SetROP2(R2_COPYPEN);
        // White XOR white gives black on the first pass, and black XOR white brings the white back
        // on the second.
        EXPECT_EQ(dc.GetPixel(5, 5), pass == 0 ? RGB(0, 0, 0) : before) << pass;
    }
}

TEST(DcShapes, FillRectTakesTheBrushColour)
{
    CImageDC dc(10, 10);
    CBrush red(RGB(255, 0, 0));
    // Covers pixels 2..4 both ways, as right and bottom are exclusive.
    const RECT r{2, 2, 5, 5};
    EXPECT_TRUE(dc.FillRect(&r, &red));
    EXPECT_EQ(dc.GetPixel(2, 2), RGB(255, 0, 0));
    EXPECT_EQ(dc.GetPixel(5, 5), RGB(255, 255, 255));
    // A default-constructed brush carries no colour: the fill reports success and the pixel stays
    // white.
    CBrush hollow;
    const RECT all{0, 0, 10, 10};
    EXPECT_TRUE(dc.FillRect(&all, &hollow));
    EXPECT_EQ(dc.GetPixel(0, 0), RGB(255, 255, 255));
}
