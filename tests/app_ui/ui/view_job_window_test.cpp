// The view's Preview in the program's window: the command reaches the view
// through the window, the job is drawn onto the window's picture, the
// statistics are shown.
#include "app_ui_test_support.h"

#include "orvex/app/ui/app.h"
#include "orvex/document/document.h"
#include "orvex/view/ui/view_wnd.h"
#include "platform/codepage.h"
#include "platform/dc_cairo.h"
#include "shapecore/model/path.h"
#include "shapecore/model/root_compound.h"

#include <wx/event.h>
#include <wx/window.h>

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
    ui.m_nID = CKView::ID_JOB_PREVIEW;
    ASSERT_TRUE(wnd->OnCmdMsg(CKView::ID_JOB_PREVIEW, CN_UPDATE_COMMAND_UI, &ui, nullptr));
    EXPECT_TRUE(ui.m_bEnabled);
    script.answerButton(platform::DialogKind::MessageBox, IDOK);
    ASSERT_TRUE(wnd->OnCmdMsg(CKView::ID_JOB_PREVIEW, CN_COMMAND, nullptr, nullptr));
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
    ASSERT_TRUE(wnd->OnCmdMsg(CKView::ID_JOB_PREVIEW, CN_COMMAND, nullptr, nullptr));
    std::string shownTexts;
    for (const auto& shown : script.shown())
        shownTexts += shown.text.ToUtf8() + "\n";
    EXPECT_TRUE(script.shown().empty()) << shownTexts;  // no statistics: stopped
    // The opened document asks before it closes: No.
    script.answerButton(platform::DialogKind::MessageBox, IDNO);
    closeAndExit(app);
}
