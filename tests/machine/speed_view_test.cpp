// The speed-curve chart painted into an image, its scroll moves, and the
// Speed Curve dialog's model.
#include "machine_link_fixture.h"
#include "orvex/machine/reverse_view.h"
#include "orvex/machine/speed_view_dialog.h"
#include "platform/dc_cairo.h"
#include "platform/file_dialog.h"
#include "platform/path_map.h"
#include "platform/scroll_info.h"

#include <gtest/gtest.h>

namespace {

constexpr COLORREF GREY = RGB(192, 192, 192);

// 420 x 320 fits 0..1000 both ways at 0.28 with x0 80, y0 30: the data
// extent covers device x 80..360, y 10..290.
struct Fitted : CKReverseView {
    explicit Fitted(bool fit = true)
    {
        setClientSize(420, 320);
        if (fit)
            fitData();
    }
};

} // namespace

TEST(SpeedView, EmptyChartShowsRulersAndTheBlackExtent)
{
    Fitted v(false);
    EXPECT_TRUE(v.isFitPending());
    auto image = renderChart(v);
    EXPECT_FALSE(v.isFitPending());
    EXPECT_DOUBLE_EQ(v.chart().scale(), 0.28);
    EXPECT_DOUBLE_EQ(v.chart().x0(), 80);
    EXPECT_DOUBLE_EQ(v.chart().y0(), 30);
    EXPECT_EQ(image->GetPixel(200, 150), RGB(0, 0, 0));
    EXPECT_EQ(image->GetPixel(81, 11), RGB(0, 0, 0));
    EXPECT_EQ(image->GetPixel(78, 150), GREY);  // drawing area left of the extent
    EXPECT_EQ(image->GetPixel(200, 292), GREY); // below it
    EXPECT_EQ(image->GetPixel(0, 0), RGB(0, 0, 0)); // the client frame
    EXPECT_EQ(image->GetPixel(20, 150), RGB(0, 0, 0)); // the drawing area's frame
    // A long mark of the horizontal ruler at world 0 (step 20 at 0.28):
    // 7 pixels up from the ruler's edge.
    EXPECT_EQ(image->GetPixel(80, 320 - 20 + 6), RGB(0, 0, 0));
    EXPECT_EQ(image->GetPixel(80, 320 - 20 + 8), GREY);
}

TEST(SpeedView, CurvesInTheirColoursAndTheMagnitudeOfThreeAndFour)
{
    struct Case {
        bool ch1, ch2, magnitude;
        COLORREF at500;
    };
    // Channel 1 holds 500s, channel 2 holds 300s: world y 500 is device row
    // 150, world y 300 is row 206; the magnitude of (300, 400) is 500.
    for (Case k : {Case{true, false, false, RGB(255, 255, 255)}, Case{false, true, false, RGB(0, 0, 0)},
                   Case{false, false, true, RGB(255, 255, 0)}}) {
        Fitted v;
        v.setChannel(1, std::vector<uint16_t>(400, 500));
        v.setChannel(2, std::vector<uint16_t>(400, 300));
        v.setChannelVisible(1, k.ch1);
        v.setChannelVisible(2, k.ch2);
        v.setMagnitudeVisible(k.magnitude);
        if (k.magnitude) {
            v.setChannel(1, std::vector<uint16_t>(400, 300));
            v.setChannel(2, std::vector<uint16_t>(400, 400));
        }
        auto image = renderChart(v);
        EXPECT_EQ(image->GetPixel(200, 150), k.at500);
        EXPECT_EQ(image->GetPixel(200, 206), k.ch2 ? RGB(255, 0, 0) : RGB(0, 0, 0));
    }
    EXPECT_DOUBLE_EQ(CKSpeedChartModel::magnitude(3, 4), 5);
}

TEST(SpeedView, ScrollMovesStopWhereTheExtentEnds)
{
    Fitted v;
    // The extent: logical x -60..500, y -110..450; the area 20..420, 20..320.
    struct Case {
        bool horizontal;
        UINT code;
        double dx, dy;
    };
    for (Case k : {Case{true, SB_LINELEFT, 40, 0}, Case{true, SB_LINERIGHT, -40, 0}, Case{true, SB_PAGELEFT, 400, 0},
                   Case{true, SB_PAGERIGHT, -400, 0}, Case{true, SB_LEFT, 80, 0}, Case{true, SB_RIGHT, -80, 0},
                   Case{false, SB_LINEUP, 0, -30}, Case{false, SB_LINEDOWN, 0, 30}, Case{false, SB_PAGEUP, 0, -130},
                   Case{false, SB_PAGEDOWN, 0, 130}, Case{false, SB_TOP, 0, -130}, Case{false, SB_BOTTOM, 0, 130},
                   Case{true, SB_THUMBTRACK, 0, 0}, Case{false, SB_ENDSCROLL, 0, 0}}) {
        SCOPED_TRACE(k.code);
        Fitted s;
        EXPECT_EQ(s.scroll(k.horizontal, k.code, 50), k.dx != 0 || k.dy != 0);
        EXPECT_DOUBLE_EQ(s.chart().x0() - v.chart().x0(), k.dx);
        EXPECT_DOUBLE_EQ(s.chart().y0() - v.chart().y0(), k.dy);
    }
    // A vertical page step stops with the edges together; then nothing moves.
    Fitted s;
    s.scroll(false, SB_PAGEUP, 0);
    EXPECT_FALSE(s.scroll(false, SB_PAGEUP, 0));
    EXPECT_FALSE(s.scroll(false, SB_LINEUP, 0));
    // The bar's top end shows the extent's upper end, its bottom end the lower.
    EXPECT_EQ(s.verticalScroll().pos, 0);
    s.scroll(false, SB_BOTTOM, 0);
    EXPECT_EQ(s.verticalScroll().pos, 100 - s.verticalScroll().page);
    // The thumb's final position is where the bar then stands.
    for (int p : {0, 17, 40}) {
        Fitted t;
        t.scroll(true, SB_THUMBPOSITION, p);
        EXPECT_NEAR(t.horizontalScroll().pos, p, 1);
        t.scroll(false, SB_THUMBPOSITION, p);
        EXPECT_NEAR(t.verticalScroll().pos, p, 1);
    }
}

TEST(SpeedView, MouseZoomAndWorldPoint)
{
    Fitted v;
    v.mouseMove(80, 290);
    EXPECT_NEAR(v.worldX(), 0, 1e-9);
    EXPECT_NEAR(v.worldY(), 0, 1e-9);
    // Mode 0: a drag only repaints.
    v.leftButtonDown(100, 100);
    v.mouseMove(200, 200);
    EXPECT_TRUE(v.leftButtonUp(200, 200));
    EXPECT_DOUBLE_EQ(v.chart().scale(), 0.28);
    // Mode 1: a click doubles the zoom about the point; a drag of 3 pixels
    // is a click.
    v.toggleZoomTool();
    v.leftButtonDown(200, 150);
    EXPECT_TRUE(v.leftButtonUp(203, 153));
    EXPECT_DOUBLE_EQ(v.chart().scale(), 0.56);
}

TEST(SpeedView, DialogReadsTheDumpFileOpensSavesAndShowsTheMouse)
{
    Boxes boxes;
    CKSpeedCurve curve;
    curve.channel[0] = {1, 2, 3};
    curve.channel[1] = {4, 5, 6};
    curve.channel[2] = {7, 8, 9};
    curve.channel[3] = {10, 11, 12};
    CString error;
    ASSERT_TRUE(writeSpeedCurveFile(SPEED_CURVE_DUMP_FILE, curve, error));

    CKSpeedViewDlg dlg(nullptr); // no device: a connection attempt would fail
    dlg.init();
    dlg.view().setClientSize(420, 320);
    EXPECT_TRUE(dlg.view().isChannelVisible(1));
    EXPECT_TRUE(dlg.view().isChannelVisible(2));
    EXPECT_FALSE(dlg.view().isChannelVisible(3));
    EXPECT_FALSE(dlg.view().isMagnitudeVisible());
    dlg.setCheck(CKSpeedViewDlg::ID_READ_FROM_FILE, 1);
    dlg.click(CKSpeedViewDlg::ID_READIN);
    EXPECT_EQ(dlg.keptCurve().channel[3], curve.channel[3]);
    EXPECT_EQ(dlg.view().getDataRect().right, 6);
    EXPECT_EQ(dlg.view().getChannel(2), curve.channel[1]);
    EXPECT_TRUE(boxes.texts().empty());

    // The data extent 0..6 x 0..1000 is fitted at 0.28 with x0 219.16:
    // client point (237, 150) is world (63.714..., 500).
    dlg.view().mouseMove(237, 150);
    dlg.chartMouseMoved();
    EXPECT_EQ(dlg.getText(CKSpeedViewDlg::ID_STATUS).ToUtf8(), "X:63.714, Y:500.000");

    dlg.click(CKSpeedViewDlg::ID_ZOOM_TOOL);
    EXPECT_EQ(dlg.getCheck(CKSpeedViewDlg::ID_ZOOM_TOOL), 1);
    EXPECT_EQ(dlg.view().mouseMode(), 1);

    // The tool bar's save writes the kept curve; the open refuses 100001.
    const std::wstring saved = L"C:\\saved-curve.txt";
    auto previous = platform::setFileDialogHandler([&](const platform::FileDialogRequest&, CString& path) {
        path = CString(saved.c_str());
        return IDOK;
    });
    dlg.click(CKSpeedViewDlg::ID_SAVE_CURVE);
    CKSpeedCurve back;
    ASSERT_TRUE(readSpeedCurveFile(saved, back, error));
    EXPECT_EQ(back.channel[0], curve.channel[0]);
    CKSpeedCurve big;
    for (auto& ch : big.channel)
        ch.assign(100001, 1);
    ASSERT_TRUE(writeSpeedCurveFile(saved, big, error));
    dlg.click(CKSpeedViewDlg::ID_OPEN_CURVE);
    EXPECT_EQ(dlg.keptCurve().samples(), 0u);
    EXPECT_EQ(boxes.texts(), std::vector<std::string>{"\xE6\x89\x93\xE5\xBC\x80\xE6\x96\x87\xE4\xBB\xB6\xE5\xA4\xB1\xE8\xB4\xA5"});
    platform::setFileDialogHandler(previous);
}
