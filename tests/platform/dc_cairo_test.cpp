#include "platform/dc_cairo.h"

#include <gtest/gtest.h>
#include <cairo.h>

#include <cstdlib>
#include <memory>
#include <string>

namespace {

constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kBlack = RGB(0, 0, 0);

std::string tempPng(const char* name)
{
    const char* home = std::getenv("ORVEX_HOME");
    return std::string(home != nullptr ? home : "/tmp") + "/" + name;
}

// Hard edges, so that a pixel is either the pen's or the background's.
CImageDC* crisp(int w, int h)
{
    CImageDC* dc = new CImageDC(w, h);
    dc->SetAntialias(false);
    return dc;
}

}  // namespace

TEST(CImageDCTest, NewImageHasTheBackgroundAndClipBounds)
{
    CImageDC dc(40, 30, RGB(10, 20, 30));
    ASSERT_TRUE(dc.IsValid());
    EXPECT_EQ(dc.GetPixel(0, 0), RGB(10, 20, 30));
    EXPECT_EQ(dc.GetPixel(39, 29), RGB(10, 20, 30));
    EXPECT_EQ(dc.GetPixel(40, 0), CImageDC::CLR_INVALID);
    EXPECT_EQ(dc.GetPixel(-1, 0), CImageDC::CLR_INVALID);
    RECT clip{};
    EXPECT_EQ(dc.GetClipBox(&clip), SIMPLEREGION);
    EXPECT_EQ(CRect(clip), CRect(0, 0, 40, 30));

    for (const auto& size : {std::pair{0, 10}, std::pair{10, -1}, std::pair{CImageDC::MAX_SIDE + 1, 1}}) {
        CImageDC bad(size.first, size.second);
        EXPECT_FALSE(bad.IsValid());
        bad.MoveTo(0, 0);
        bad.LineTo(5, 5);  // draws nothing, still keeps the state
        EXPECT_EQ(bad.GetCurrentPosition(), CPoint(5, 5));
        EXPECT_FALSE(bad.SaveAsPng(tempPng("bad.png").c_str()));
    }
}

TEST(CImageDCTest, LinesPaintThePixelsBetweenTheirEnds)
{
    std::unique_ptr<CImageDC> dc(crisp(20, 20));
    dc->SetPen(kRed);
    dc->MoveTo(2, 5);
    dc->LineTo(17, 5);
    dc->LineTo(17, 15);
    for (int x = 3; x <= 16; ++x)
        EXPECT_EQ(dc->GetPixel(x, 5), kRed) << x;
    for (int y = 6; y <= 14; ++y)
        EXPECT_EQ(dc->GetPixel(17, y), kRed) << y;
    EXPECT_EQ(dc->GetPixel(10, 6), kWhite);
    EXPECT_EQ(dc->GetPixel(10, 4), kWhite);
    EXPECT_EQ(dc->GetCurrentPosition(), CPoint(17, 15));
    // The calls are recorded as the base device context records them.
    ASSERT_EQ(dc->getCalls().size(), 3u);
    EXPECT_EQ(dc->getCalls()[1].kind, CDC::CALL_LINETO);

    // A wide pen covers its width.
    dc->SetPen(kRed, 5);
    dc->MoveTo(5, 12);
    dc->LineTo(12, 12);
    EXPECT_EQ(dc->GetPixel(8, 10), kRed);
    EXPECT_EQ(dc->GetPixel(8, 14), kRed);
    EXPECT_EQ(dc->GetPixel(8, 16), kWhite);
}

TEST(CImageDCTest, ArcsFollowTheEllipseInTheGivenDirection)
{
    // The circle inscribed in (10, 10)-(50, 50): centre (30, 30), radius 20.
    struct Case {
        int direction;
        bool top;  // whether the half through the top is drawn
    };
    // From the right point (50, 30) to the left point (10, 30): counter-
    // clockwise on the device (y downward) runs through the top.
    for (const Case c : {Case{AD_COUNTERCLOCKWISE, true}, Case{AD_CLOCKWISE, false}}) {
        std::unique_ptr<CImageDC> dc(crisp(60, 60));
        dc->SetArcDirection(c.direction);
        dc->MoveTo(50, 30);
        dc->ArcTo(10, 10, 50, 50, 55, 30, 5, 30);
        EXPECT_EQ(dc->GetPixel(30, 10) == kBlack, c.top) << c.direction;
        EXPECT_EQ(dc->GetPixel(30, 50) == kBlack, !c.top) << c.direction;
        EXPECT_EQ(dc->GetCurrentPosition(), CPoint(10, 30));
    }
}

TEST(CImageDCTest, EqualRaysDrawTheWholeEllipse)
{
    std::unique_ptr<CImageDC> dc(crisp(60, 40));
    dc->MoveTo(50, 20);
    dc->ArcTo(10, 10, 50, 30, 60, 20, 60, 20);  // half axes 20 and 10
    EXPECT_EQ(dc->GetPixel(30, 10), kBlack);
    EXPECT_EQ(dc->GetPixel(30, 30), kBlack);
    EXPECT_EQ(dc->GetPixel(10, 20), kBlack);
    EXPECT_EQ(dc->GetPixel(30, 20), kWhite);
    // A flat box draws a line to where the arc would end.
    dc->MoveTo(5, 35);
    dc->ArcTo(5, 35, 25, 35, 0, 35, 30, 35);
    EXPECT_EQ(dc->GetPixel(15, 35), kBlack);
}

TEST(CImageDCTest, ClipKeepsDrawingInside)
{
    std::unique_ptr<CImageDC> dc(crisp(30, 30));
    EXPECT_EQ(dc->IntersectClipRect(10, 0, 20, 30), SIMPLEREGION);
    dc->MoveTo(0, 15);
    dc->LineTo(29, 15);
    EXPECT_EQ(dc->GetPixel(5, 15), kWhite);
    EXPECT_EQ(dc->GetPixel(15, 15), kBlack);
    EXPECT_EQ(dc->GetPixel(25, 15), kWhite);
}

TEST(CImageDCTest, ManyLinesAndPenChangesAreAllDrawn)
{
    // More lines than are collected before a stroke, and a pen change in
    // the middle of a contour: the contour goes on unbroken.
    std::unique_ptr<CImageDC> dc(crisp(200, 200));
    dc->setRecording(false);
    dc->MoveTo(0, 0);
    for (int i = 0; i < 10000; ++i)
        dc->LineTo(i % 2 == 0 ? 199 : 0, (i / 50) % 200);
    dc->SetPen(kRed);
    dc->LineTo(100, 199);
    EXPECT_TRUE(dc->getCalls().empty());
    EXPECT_EQ(dc->GetPixel(100, 199), kRed);
    EXPECT_EQ(dc->GetPixel(150, 0), kBlack);
}

TEST(CImageDCTest, SavesAPngThatReadsBack)
{
    CImageDC dc(32, 16);
    dc.SetPen(kRed, 3);
    dc.MoveTo(2, 8);
    dc.LineTo(29, 8);
    const std::string path = tempPng("line.png");
    ASSERT_TRUE(dc.SaveAsPng(path.c_str()));
    EXPECT_FALSE(dc.SaveAsPng((tempPng("no such folder") + "/x.png").c_str()));

    cairo_surface_t* png = cairo_image_surface_create_from_png(path.c_str());
    ASSERT_EQ(cairo_surface_status(png), CAIRO_STATUS_SUCCESS);
    EXPECT_EQ(cairo_image_surface_get_width(png), 32);
    EXPECT_EQ(cairo_image_surface_get_height(png), 16);
    const unsigned char* data = cairo_image_surface_get_data(png);
    const int stride = cairo_image_surface_get_stride(png);
    const uint32_t middle = *reinterpret_cast<const uint32_t*>(data + 8 * stride + 16 * 4);
    const uint32_t corner = *reinterpret_cast<const uint32_t*>(data);
    EXPECT_EQ(middle & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(corner & 0xFFFFFF, 0xFFFFFFu);
    cairo_surface_destroy(png);
}
