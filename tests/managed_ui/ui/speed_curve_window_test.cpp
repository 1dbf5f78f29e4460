// The Speed Curve dialog as the program shows it: its model run through the
// model layer (as the view's Speed debug command runs it) comes up in its
// own window, the chart at the place and size of its placeholder with both
// scroll bars, driven with real X events. Readin against the controller
// simulator (100 samples in 12 chunks) and Open of a stored curve each
// show their curve: the screen shows the rulers and the curve inside the
// chart's area, as the chart's own picture of that size; Zoom out changes
// it and Fit brings the fitted picture back; a mouse move over the chart
// puts the world point under the cursor on the status line.
#include "app_ui/ui/app_ui_test_support.h"
#include "armctl/armsim_fixture.h"
#include "orvex/armctl/socket_io_job_exporter.h"
#include "orvex/machine/speed_curve.h"
#include "orvex/machine/ui/speed_view_window.h"
#include "orvex/settings/device.h"
#include "platform/dc_cairo.h"
#include "platform/dialog_hook.h"
#include "platform/ui/wx_support.h"

#include <wx/panel.h>
#include <wx/uiaction.h>

#include <cmath>
#include <cstdio>

namespace fs = std::filesystem;

namespace {

constexpr COLORREF WHITE = RGB(255, 255, 255);
constexpr COLORREF RED = RGB(255, 0, 0);
constexpr COLORREF GREY = RGB(192, 192, 192);
constexpr COLORREF BLACK = RGB(0, 0, 0);

// The controller's record of 100 samples: 12 bytes a sample, channel 1 a
// sine wave about 500, channel 2 a cosine about 300 (channels 4 and 3 flat).
armsim::Bytes recordedCurve()
{
    armsim::Bytes bytes;
    for (int i = 0; i < 100; ++i) {
        const auto c1 = static_cast<uint16_t>(500 + 400 * std::sin(i / 10.0));
        const auto c2 = static_cast<uint16_t>(300 + 200 * std::cos(i / 7.0));
        for (uint16_t v : {c1, c2, uint16_t{100}, uint16_t{200}}) {
            bytes.push_back(static_cast<uint8_t>(v & 0xFF));
            bytes.push_back(static_cast<uint8_t>(v >> 8));
        }
        bytes.insert(bytes.end(), 4, 0);
    }
    return bytes;
}

COLORREF pixel(const wxImage& image, int x, int y)
{
    return RGB(image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y));
}

// The pixels of the screen that differ from the chart's own picture, left
// of and above the bands at the right and bottom edges where the toolkit
// shows its scroll bars over the chart while the mouse is on it.
int differing(const wxImage& screen, CImageDC& picture)
{
    int n = 0;
    for (int y = 0; y + 12 < screen.GetHeight(); ++y)
        for (int x = 0; x + 12 < screen.GetWidth(); ++x)
            n += pixel(screen, x, y) != picture.GetPixel(x, y);
    return n;
}

int differing(const wxImage& one, const wxImage& other)
{
    int n = 0;
    for (int y = 0; y + 12 < one.GetHeight(); ++y)
        for (int x = 0; x + 12 < one.GetWidth(); ++x)
            n += pixel(one, x, y) != pixel(other, x, y);
    return n;
}

// The pixels of a colour in the drawing area (right of the vertical ruler,
// above the horizontal one).
int count(const wxImage& screen, COLORREF colour)
{
    int n = 0;
    for (int y = 0; y + 20 < screen.GetHeight(); ++y)
        for (int x = 21; x < screen.GetWidth(); ++x)
            n += pixel(screen, x, y) == colour;
    return n;
}

class SpeedCurveWindowTest : public apptest::WindowTest {
protected:
    void SetUp() override
    {
        if (!startWindows())
            GTEST_SKIP() << "no display (run under xvfb-run)";
        CKSocketIOJobExporter::setDefaultReachability(&m_reach);
    }
    void TearDown() override
    {
        CKSocketIOJobExporter::setDefaultReachability(nullptr);
        apptest::WindowTest::TearDown();
    }

private:
    CKAlwaysReachable m_reach;
};

} // namespace

TEST_F(SpeedCurveWindowTest, ReadinAndOpenShowTheirCurvesInTheChartAtTheDialogsOwnSizeAndPlace)
{
    armsim::Options options;
    options.haveCurve = true;
    options.curve = recordedCurve();
    options.curveChunk = 100;
    Sim sim(options);
    CKDevice device;
    device.setIpAddress(0x7F000001u);
    device.setPort(sim.port());
    device.getNetSetting()->m_iTimeout = kLinkTimeoutMs;

    // A stored curve of 300 samples: a triangle wave and a flat line at 100.
    CKSpeedCurve stored;
    for (int i = 0; i < 300; ++i) {
        stored.channel[0].push_back(static_cast<uint16_t>(i % 100 < 50 ? 18 * (i % 50) : 900 - 18 * (i % 50)));
        stored.channel[1].push_back(100);
        stored.channel[2].push_back(0);
        stored.channel[3].push_back(0);
    }
    const fs::path storedFile =
        fs::temp_directory_path() / ("orvex-stored-curve-" + std::to_string(::getpid()) + ".txt");
    CString error;
    ASSERT_TRUE(writeSpeedCurveFile(platform::fromUtf8(storedFile.string()).c_str(), stored, error)) << error.ToUtf8();

    apptest::ModelWindowsShown windows;
    platform::DialogScript script;
    bool ownWindow = false;
    // The model's request, shown as the program shows it; then its window.
    script.answer(platform::DialogKind::Modal,
                  [](platform::DialogRequest& r) { return apptest::answered(r.runReal ? r.runReal() : IDCANCEL); });
    script.answer(platform::DialogKind::Modal, [&](platform::DialogRequest& r) {
        auto* window = dynamic_cast<CKSpeedViewWnd*>(r.dialog);
        ownWindow = window != nullptr;
        if (window == nullptr)
            return apptest::answered(IDCANCEL);
        return apptest::driveShownWindow(
            r,
            [&](CDialog* d) {
                CKSpeedViewDlg& model = window->model();
                CKReverseView& view = model.view();
                wxWindow* dialog = d->GetWx();
                wxPanel* chart = window->chartWindow();
                wxWindow* place = dialog->FindWindow(platform::ui::toWxId(CKSpeedViewDlg::ID_CHART));
                ASSERT_NE(chart, nullptr);
                ASSERT_NE(place, nullptr);
                // The chart stands where its placeholder was made, at its size,
                // with both scroll bars.
                EXPECT_EQ(chart->GetRect(), place->GetRect());
                EXPECT_TRUE(chart->IsShownOnScreen());
                // (The bars stand beside the client area.)
                EXPECT_LT(chart->GetClientSize().x, chart->GetSize().x);
                EXPECT_LT(chart->GetClientSize().y, chart->GetSize().y);
                for (int orient : {wxHORIZONTAL, wxVERTICAL})
                    EXPECT_EQ(chart->GetScrollRange(orient), 101) << orient;
                const wxSize size = chart->GetClientSize();
                ASSERT_GT(size.x, 200);
                ASSERT_GT(size.y, 200);

                wxUIActionSimulator ui;
                auto moveTo = [&](wxWindow* w, const wxPoint& client) {
                    ui.MouseMove(w->ClientToScreen(client));
                    pump(150);
                };
                auto click = [&](int id) {
                    wxWindow* button = dialog->FindWindow(platform::ui::toWxId(static_cast<UINT>(id)));
                    ASSERT_NE(button, nullptr) << id;
                    moveTo(button, wxPoint(button->GetClientSize().x / 2, button->GetClientSize().y / 2));
                    ui.MouseClick();
                    pump(150);
                };
                // The chart as the screen shows it, once painted, and the chart's
                // own picture of the same size.
                auto onScreen = [&] {
                    chart->Refresh(false);
                    chart->Update();
                    pump(300);
                    return apptest::screenImage(wxRect(chart->ClientToScreen(wxPoint(0, 0)), size));
                };
                auto picture = [&] {
                    view.setClientSize(size.x, size.y);
                    return renderChart(view);
                };

                // Before any curve: the rulers and the black data extent.
                const wxImage empty = onScreen();
                ASSERT_TRUE(empty.IsOk());
                EXPECT_EQ(pixel(empty, 10, size.y / 2), GREY) << "no vertical ruler";
                EXPECT_GT(count(empty, BLACK), size.x * size.y / 10) << "no data extent";

                click(CKSpeedViewDlg::ID_READIN);
                ASSERT_TRUE(pump(30000, [&] { return model.keptCurve().samples() == 100; })) << "Readin read no curve";
                EXPECT_EQ(sim.count("rx 15/5 "), 12u);
                EXPECT_EQ(view.getDataRect().right, 200);
                const wxImage read = onScreen();
                EXPECT_EQ(differing(read, *picture()), 0);
                EXPECT_GT(count(read, WHITE), 100) << "no channel 1 curve";
                EXPECT_GT(count(read, RED), 100) << "no channel 2 curve";
                int marks = 0;
                for (int y = 0; y + 20 < size.y; ++y)
                    marks += pixel(read, 19, y) == BLACK && pixel(read, 10, y) == GREY;
                EXPECT_GT(marks, 5) << "no marks on the vertical ruler";

                // Zoom out changes the picture; Fit brings the fitted one back.
                click(CKSpeedViewDlg::ID_ZOOM_OUT);
                const wxImage zoomed = onScreen();
                EXPECT_EQ(differing(zoomed, *picture()), 0);
                EXPECT_GT(differing(zoomed, read), size.x * size.y / 20) << "Zoom out changed nothing";
                click(CKSpeedViewDlg::ID_FIT);
                EXPECT_EQ(differing(onScreen(), read), 0) << "Fit did not bring the fitted picture back";

                // The status line follows the cursor over the chart.
                wxWindow* status = dialog->FindWindow(platform::ui::toWxId(CKSpeedViewDlg::ID_STATUS));
                ASSERT_NE(status, nullptr);
                for (const wxPoint& at : {wxPoint(size.x / 2, size.y / 2), wxPoint(size.x / 3, size.y / 4)}) {
                    moveTo(chart, at);
                    pump(1000, [&] { return !status->GetLabel().empty(); });
                    const auto& t = view.chart();
                    char expected[96];
                    std::snprintf(expected, sizeof expected, "X:%.3f, Y:%0.3f", (at.x - t.x0()) / t.scale(),
                                  (size.y - at.y - t.y0()) / t.scale());
                    EXPECT_EQ(status->GetLabel().utf8_string(), expected);
                }

                // Open of the stored curve shows it in place of the one read.
                script.answerPath(platform::DialogKind::FileOpen, platform::fromUtf8(storedFile.string()).c_str());
                click(CKSpeedViewDlg::ID_OPEN_CURVE);
                ASSERT_TRUE(pump(5000, [&] { return model.keptCurve().samples() == 300; })) << "Open showed no curve";
                EXPECT_EQ(view.getDataRect().right, 600);
                const wxImage opened = onScreen();
                EXPECT_EQ(differing(opened, *picture()), 0);
                EXPECT_GT(count(opened, WHITE), 100);
                EXPECT_GT(count(opened, RED), 100);
                EXPECT_GT(differing(opened, read), size.x * size.y / 50);
            },
            IDOK);
    });
    platform::CDialogModel owner(0);
    CKSpeedViewDlg model(&device);
    owner.runModal(model);
    EXPECT_TRUE(ownWindow) << "the model layer showed the Speed Curve model in a plain window";
    std::error_code ec;
    fs::remove(storedFile, ec);
}
