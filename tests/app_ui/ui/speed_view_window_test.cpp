// The Speed Curve window opens once, shown at its own size, and its chart,
// at the place and size of its placeholder, paints the pixels of the image
// `renderChart` paints for the same client size (the image `orvextool
// speedcurve chart` writes). The Firmware page's template
// gives every control of its model.
#include "app_ui_test_support.h"

#include "orvex/machine/firmware_page.h"
#include "orvex/machine/ui/controller_windows.h"
#include "orvex/machine/ui/speed_view_window.h"
#include "platform/dc_cairo.h"
#include "platform/dialog_hook.h"
#include "platform/resources.h"
#include "platform/ui/wx_support.h"

#include <wx/panel.h>

using apptest::SharedAppTest;

TEST_F(SharedAppTest, SpeedCurveWindowPaintsTheChartImage)
{
    int opened = 0;
    platform::DialogScript script;
    script.answer(platform::DialogKind::Modal, [&](platform::DialogRequest& r) {
        platform::DialogAnswer a;
        auto* window = dynamic_cast<CKSpeedViewWnd*>(r.dialog);
        EXPECT_NE(window, nullptr);
        if (window == nullptr)
            return a;
        ++opened;
        CKSpeedCurve curve;
        for (int k = 0; k < 4; ++k)
            for (int i = 0; i < 200; ++i)
                curve.channel[k].push_back(static_cast<uint16_t>(100 + k * 200 + (i * 7 + k * 50) % 300));
        window->model().showCurve(curve);
        window->model().setCheck(CKSpeedViewDlg::ID_XY, 1);
        window->model().click(CKSpeedViewDlg::ID_XY);
        wxPanel* chart = window->chartWindow();
        wxWindow* place = window->GetWx()->FindWindow(platform::ui::toWxId(CKSpeedViewDlg::ID_CHART));
        EXPECT_NE(chart, nullptr);
        EXPECT_NE(place, nullptr);
        if (chart == nullptr || place == nullptr)
            return a;
        // The window shown as it opens: the chart at the place and size of
        // its placeholder, painted there.
        window->GetWx()->Show();
        window->GetWx()->Raise();
        pump(3000, [&] { return chart->IsShownOnScreen(); });
        EXPECT_EQ(chart->GetRect(), place->GetRect());
        chart->Refresh(false);
        chart->Update();
        pump(1000, [&] { return window->lastPaint() != nullptr; });
        const wxSize size = chart->GetClientSize();
        EXPECT_GT(size.x, 200);
        EXPECT_GT(size.y, 200);
        // The same chart painted into an image of the client size.
        CKReverseView& view = window->model().view();
        view.setClientSize(size.x, size.y);
        std::unique_ptr<CImageDC> image = renderChart(view);
        // What the window's paint drew onto the window is the image of the
        // same size, pixel for pixel.
        CImageDC* painted = window->lastPaint();
        EXPECT_NE(painted, nullptr);
        if (painted != nullptr) {
            EXPECT_EQ(painted->GetWidth(), size.x);
            EXPECT_EQ(painted->GetHeight(), size.y);
            int different = 0;
            for (int y = 0; y < size.y; ++y)
                for (int x = 0; x < size.x; ++x)
                    different += painted->GetPixel(x, y) != image->GetPixel(x, y);
            EXPECT_EQ(different, 0);
            // Not a blank picture: the black data extent and the grey rulers.
            EXPECT_EQ(painted->GetPixel(5, size.y / 2), RGB(192, 192, 192));
        }
        // The zoom tool: the chart shows the zoom cursor.
        EXPECT_EQ(view.cursorAt(size.x / 2, size.y / 2), 0);
        window->OnCommand(MAKEWPARAM(CKSpeedViewDlg::ID_ZOOM_TOOL, BN_CLICKED), 0);
        EXPECT_EQ(view.mouseMode(), 1);
        EXPECT_EQ(view.cursorAt(size.x / 2, size.y / 2), CKReverseView::ZOOM_CURSOR);
        EXPECT_EQ(view.cursorAt(size.x, size.y / 2), 0);
        EXPECT_TRUE(chart->GetCursor().IsOk());
        // A drag shows its band, inverted, while the mouse moves.
        std::unique_ptr<CImageDC> before = renderChart(view);
        auto mouse = [chart](wxEventType type, int x, int y) {
            wxMouseEvent e(type);
            e.m_x = x;
            e.m_y = y;
            e.m_leftDown = type != wxEVT_LEFT_UP;
            e.SetEventObject(chart);
            chart->GetEventHandler()->ProcessEvent(e);
        };
        mouse(wxEVT_LEFT_DOWN, 60, 40);
        mouse(wxEVT_MOTION, 140, 110);
        chart->Update();
        pump(200);
        EXPECT_TRUE(view.isDragging());
        painted = window->lastPaint();
        EXPECT_NE(painted, nullptr);
        if (painted == nullptr)
            return a;
        int inverted = 0;
        for (int x = 60; x <= 140; ++x)
            inverted += painted->GetPixel(x, 40) != before->GetPixel(x, 40);
        EXPECT_GT(inverted, 20);
        std::unique_ptr<CImageDC> dragging = renderChart(view);
        EXPECT_EQ(painted->GetPixel(61, 40), dragging->GetPixel(61, 40));
        EXPECT_EQ(painted->GetPixel(100, 75), before->GetPixel(100, 75)); // inside: untouched
        mouse(wxEVT_LEFT_UP, 140, 110);
        EXPECT_FALSE(view.isDragging());
        r.dialog->ClickButton(IDOK);
        a.result = r.dialog->IsEnded() ? r.dialog->GetResult() : IDCANCEL;
        return a;
    });
    CKSpeedViewDlg model(nullptr);
    CKSpeedViewWnd window(model);
    window.DoModal();
    EXPECT_EQ(opened, 1);
}

TEST(FirmwarePageTemplate, HoldsEveryControlOfTheModel)
{
    const platform::DialogTemplate* t = platform::findDialogTemplate(CKFirmwareUpgraderDlg::IDD);
    ASSERT_NE(t, nullptr);
    CKFirmwareUpgraderDlg page(nullptr, nullptr);
    for (const platform::ModelControl* c : page.allControls()) {
        bool found = false;
        for (const platform::ControlTemplate& ct : t->controls)
            found = found || ct.id == c->id;
        EXPECT_TRUE(found) << c->id;
    }
}

// The System Log, FirmwareInfo and Firmware windows open once from their
// templates and show their models' controls.
TEST_F(SharedAppTest, ControllerDialogWindowsOpen)
{
    std::vector<UINT> opened;
    // Each window runs under its own script: its controls are looked up,
    // then it is cancelled.
    auto openOnce = [&](CDialog& window) {
        platform::DialogScript script;
        script.answer(platform::DialogKind::Modal, [&](platform::DialogRequest& r) {
            platform::DialogAnswer a;
            if (r.dialog == nullptr)
                return a;
            opened.push_back(r.resourceId);
            auto* model = dynamic_cast<CModelDialog*>(r.dialog);
            EXPECT_NE(model, nullptr);
            if (model != nullptr) {
                for (const platform::ModelControl* c : model->GetModel()->allControls()) {
                    EXPECT_NE(r.dialog->GetWx()->FindWindow(platform::ui::toWxId(static_cast<UINT>(c->id))), nullptr)
                        << r.resourceId << " " << c->id;
                }
            }
            r.dialog->ClickButton(IDCANCEL);
            a.result = IDCANCEL;
            return a;
        });
        window.DoModal();
    };
    CKTabSyslogWnd log(nullptr, nullptr);
    openOnce(log);
    CKFirmwareInfoWnd info(nullptr, nullptr);
    openOnce(info);
    CKFirmwareUpgraderWnd page(nullptr, nullptr, nullptr);
    openOnce(page);
    EXPECT_EQ(opened, (std::vector<UINT>{239, 350, 163}));
}
