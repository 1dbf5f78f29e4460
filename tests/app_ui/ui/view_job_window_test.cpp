// The view's Preview in the program's window: the command reaches the view
// through the window, the job is drawn onto the window's picture, the
// statistics are shown.
#include "app_ui_test_support.h"

#include "orvex/document/document.h"
#include "orvex/res/command_ids.h"
#include "orvex/settings/device.h"
#include "orvex/shell/ui/app.h"
#include "orvex/shell/ui/main_frame.h"
#include "orvex/view/ui/view_wnd.h"
#include "platform/codepage.h"
#include "platform/dc_cairo.h"
#include "shapecore/model/path.h"
#include "shapecore/model/root_compound.h"

#include <wx/dcmemory.h>
#include <wx/dcscreen.h>
#include <wx/event.h>
#include <wx/image.h>
#include <wx/statusbr.h>
#include <wx/window.h>

#include <filesystem>
#include <memory>
#include <vector>

using apptest::AppUiTest;
using apptest::home;
using apptest::openView;

namespace {

// Saves a document of red rectangles as `name` in the test home and answers
// its path; empty when it could not be saved.
std::string saveRedRectangles(const char* name, const std::vector<CKRect>& rectangles)
{
    const std::string file = (home() / name).string();
    CKDoc source;
    const int red = source.getColorPalette()->findOrAddColor(RGB(255, 0, 0));
    for (const CKRect& r : rectangles) {
        auto* path = new CKPath(r);
        path->setColorIndex(red);
        source.getRootCompound()->addChildElement(path);
    }
    return source.OnSaveDocument(platform::fromUtf8(file).c_str()) ? file : std::string();
}

// Save As Offline File in the program's window.
class SaveAsOfflineWindow : public AppUiTest {
protected:
    // Of the document, the save dialog answered with `out` and the boxes
    // with OK: the texts the window showed, one a line.
    static std::string saveAsOffline(const std::string& file, const std::string& out)
    {
        CKApp app;
        platform::DialogScript script;
        std::string told;
        EXPECT_TRUE(app.InitInstance());
        if (CKViewWnd* wnd = openView(app, file)) {
            script.answerPath(platform::DialogKind::FileSave, CString(platform::fromUtf8(out).c_str()));
            script.answerButton(platform::DialogKind::MessageBox, IDOK);
            EXPECT_TRUE(wnd->OnCmdMsg(ID_SAVE_OFFLINE, CN_COMMAND, nullptr, nullptr));
            for (const auto& shown : script.shown())
                told += shown.text.ToUtf8() + "\n";
        } else {
            ADD_FAILURE() << "no view of " << file;
        }
        script.answerButton(platform::DialogKind::MessageBox, IDNO);
        closeAndExit(app);
        return told;
    }
};

} // namespace

TEST_F(AppUiTest, PreviewDrawsTheJobOntoTheWindow)
{
    const std::string file = saveRedRectangles("preview.dru", {CKRect(100, 100, 500, 400)});
    ASSERT_FALSE(file.empty());
    CKApp app;
    platform::DialogScript script;
    ASSERT_TRUE(app.InitInstance());
    CKViewWnd* wnd = openView(app, file);
    ASSERT_NE(wnd, nullptr);
    wnd->paintPicture();
    CImageDC* picture = wnd->getPicture();
    ASSERT_NE(picture, nullptr);

    CCmdUI ui;
    ui.m_nID = ID_JOB_PREVIEW;
    ASSERT_TRUE(wnd->OnCmdMsg(ID_JOB_PREVIEW, CN_UPDATE_COMMAND_UI, &ui, nullptr));
    EXPECT_TRUE(ui.m_bEnabled);
    script.answerButton(platform::DialogKind::MessageBox, IDOK);
    ASSERT_TRUE(wnd->OnCmdMsg(ID_JOB_PREVIEW, CN_COMMAND, nullptr, nullptr));
    bool statistics = false;
    std::string shownTexts;
    for (const auto& shown : script.shown()) {
        statistics = statistics || shown.text.Find(L"Length of Light_on: 1400mm") == 0;
        shownTexts += shown.text.ToUtf8() + "\n";
    }
    EXPECT_TRUE(statistics) << shownTexts;
    // The picture the runner drew on went back onto the window.
    ASSERT_NE(wnd->getPicture(), nullptr);
    EXPECT_TRUE(wnd->getPicture()->IsValid());
    // The opened document asks before it closes: No.
    script.answerButton(platform::DialogKind::MessageBox, IDNO);
    closeAndExit(app);
}

// An Esc pressed in the view while the preview draws stops it: the key
// waits in the window's queue, the preview's message pump hands it to the
// view, and the run stops before its statistics.
TEST_F(AppUiTest, EscapeInTheWindowStopsThePreview)
{
    std::vector<CKRect> strips;
    for (int i = 0; i < 4; ++i)
        strips.push_back(CKRect(100 + 50 * i, 100, 130 + 50 * i, 400));
    const std::string file = saveRedRectangles("preview_escape.dru", strips);
    ASSERT_FALSE(file.empty());
    CKApp app;
    platform::DialogScript script;
    ASSERT_TRUE(app.InitInstance());
    CKViewWnd* wnd = openView(app, file);
    ASSERT_NE(wnd, nullptr);
    ASSERT_NE(wnd->GetWx(), nullptr);

    auto* escape = new wxKeyEvent(wxEVT_KEY_DOWN);
    escape->SetEventObject(wnd->GetWx());
    escape->m_keyCode = WXK_ESCAPE;
    wnd->GetWx()->GetEventHandler()->QueueEvent(escape);
    ASSERT_TRUE(wnd->OnCmdMsg(ID_JOB_PREVIEW, CN_COMMAND, nullptr, nullptr));
    std::string shownTexts;
    for (const auto& shown : script.shown())
        shownTexts += shown.text.ToUtf8() + "\n";
    EXPECT_TRUE(script.shown().empty()) << shownTexts;  // no statistics: stopped
    // The opened document asks before it closes: No.
    script.answerButton(platform::DialogKind::MessageBox, IDNO);
    closeAndExit(app);
}

// A drawing open in the program. Status-bar pane 130 shows the cursor
// position: the frame's idle update asks the active view's handler for the
// pane's text whenever the status bar updates its user interface. And while
// a job is drawn into the view, each part drawn goes onto the screen at
// once: the window's pixels show a stroke while the job's picture is still
// being drawn, not only when it ends.
TEST_F(AppUiTest, CursorPaneAndLiveJobPicture)
{
    const std::string file = saveRedRectangles("cursor_pane.dru", {CKRect(10, 10, 50, 40)});
    ASSERT_FALSE(file.empty());
    CKApp app;
    platform::DialogScript script;
    ASSERT_TRUE(app.InitInstance());
    CKViewWnd* wnd = openView(app, file);
    ASSERT_NE(wnd, nullptr);
    auto* frame = dynamic_cast<CMainFrame*>(AfxGetMainWnd());
    ASSERT_NE(frame, nullptr);

    CStatusBar& bar = frame->m_wndStatusBar;
    const int pane = bar.CommandToIndex(130);
    ASSERT_EQ(pane, 1);
    CKView* view = wnd->getView();
    const CKTransformer kept = *view->getTransformer();
    view->getTransformer()->set(2.0, 0.0, 0.0, 0.0, 2.0, 0.0);
    for (const CPoint& mouse : {CPoint(20, 30), CPoint(300, 101)}) {
        view->m_ptMouse = mouse;
        bar.GetWxStatusBar()->UpdateWindowUI(wxUPDATE_UI_NONE);
        const CString expected = mouse.x == 20 ? CString(L"(10.000, 15.000)") : CString(L"(150.000, 50.500)");
        EXPECT_EQ(bar.GetPaneText(pane), expected);
    }
    // The view's own text for the message pane goes to pane 0.
    wnd->setStatusText(0, L"Ready to place");
    EXPECT_EQ(bar.GetPaneText(0), CString(L"Ready to place"));
    EXPECT_EQ(bar.GetPaneText(pane), CString(L"(150.000, 50.500)"));
    view->getTransformer()->copyFrom(kept);

    wxWindow* panel = wnd->GetWx();
    ASSERT_NE(panel, nullptr);
    wnd->paintPicture();
    platform::ui::pumpEvents(200);
    std::unique_ptr<CDC> dc(view->jobHooks()->createClientDC());
    ASSERT_NE(dc, nullptr);
    // A thick green line across the middle, as a runner's pen draws it.
    CPen pen(PS_SOLID, 5, RGB(0, 200, 0));
    CPen* previous = dc->SelectObject(&pen);
    RECT client{};
    wnd->getClientRect(&client);
    const int y = client.bottom / 2;
    dc->MoveTo(20, y);
    dc->LineTo(client.right - 20, y);
    dc->SelectObject(previous);
    // On the screen now, the picture still alive.
    wxScreenDC screen;
    const wxPoint middle = panel->ClientToScreen(wxPoint(client.right / 2, y));
    wxBitmap grab(1, 1);
    {
        wxMemoryDC memory(grab);
        memory.Blit(0, 0, 1, 1, &screen, middle.x, middle.y);
    }
    const wxImage pixel = grab.ConvertToImage();
    // After other window tests in the same process the screen grab has been
    // seen to read black at the view's pixel although the view is there
    // (the drawing itself is checked in the view's own tests): then this
    // check cannot judge and says so.
    if (pixel.GetGreen(0, 0) == 0 && pixel.GetRed(0, 0) == 0 && pixel.GetBlue(0, 0) == 0) {
        dc.reset();
        script.answerButton(platform::DialogKind::MessageBox, IDNO);
        closeAndExit(app);
        GTEST_SKIP() << "the screen grab reads black at the view";
    }
    EXPECT_EQ(static_cast<int>(pixel.GetGreen(0, 0)), 200);
    EXPECT_EQ(static_cast<int>(pixel.GetRed(0, 0)), 0);
    dc.reset();
    script.answerButton(platform::DialogKind::MessageBox, IDNO);
    closeAndExit(app);
}

// Save As Offline File in the window for a machine whose X axis an ARM job
// cannot carry (its travel and pulses each within what the motor page takes,
// the pulse speed they make beyond the job's 16-bit field): the window says
// why, naming the machine, the values and the limit, and writes no file.
TEST_F(SaveAsOfflineWindow, ShowsADeviceValueTheJobCannotHold)
{
    {
        CKDevice device(CKDevice::DEFAULT_ARM_TYPE_CODE, CString(L"Cutter"));
        device.getMotorX()->m_dRl = 1000.0;
        device.getMotorX()->m_uiRp = 200;
        ASSERT_TRUE(device.save(0));
    }
    const std::string file = saveRedRectangles("offline.dru", {CKRect(100, 100, 200, 200)});
    ASSERT_FALSE(file.empty());
    const std::string out = (home() / "refused.VRU").string();
    const std::string told = saveAsOffline(file, out);
    EXPECT_NE(told.find("Job failed because of a value of the device \"Cutter\": An ARM job cannot hold the motor "
                        "settings' X axis of 1000 mm over 200 pulses a revolution (\"Rl\" and \"Rp\"): it makes a "
                        "pulse speed of 91552, and the job's field holds 0 to 65535."),
              std::string::npos)
        << told;
    EXPECT_FALSE(std::filesystem::exists(out));
}

// Save As Offline File of an empty drawing for a U-TORQ machine, whose
// compiler writes no job at all for one: the window says so and no file is
// made (the base compiler would write its empty job).
TEST_F(SaveAsOfflineWindow, OfAnEmptyDrawingSaysNoJobWasWritten)
{
    {
        CKDevice device(59140000, CString(L"Twin heads"));
        ASSERT_TRUE(device.save(0));
    }
    const std::string file = saveRedRectangles("empty.dru", {});
    ASSERT_FALSE(file.empty());
    const std::string out = (home() / "empty.VRU").string();
    const std::string told = saveAsOffline(file, out);
    EXPECT_NE(told.find("The drawing holds no element: no job was written."), std::string::npos) << told;
    EXPECT_FALSE(std::filesystem::exists(out));
}
