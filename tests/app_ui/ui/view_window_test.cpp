// The main view's window in the program: a document opened in the main
// frame shows the rulers, the black work area and the drawing in its layer
// colours; the window's picture is saved as a screenshot.
#include "app_ui_test_support.h"

#include "orvex/document/document.h"
#include "orvex/layers/ui/ele_attribute_bar.h"
#include "orvex/view/ui/view_wnd.h"
#include "platform/codepage.h"
#include "platform/dc_cairo.h"
#include "platform/ui/wx_support.h"
#include "shapecore/model/line_to.h"
#include "shapecore/model/path.h"
#include "shapecore/model/root_compound.h"

#include <cstdlib>

#include <wx/event.h>
#include <wx/textctrl.h>
#include <wx/window.h>

using apptest::AppUiTest;
using apptest::home;

namespace {

CKViewWnd* viewOf(CDocument* doc)
{
    if (doc == nullptr)
        return nullptr;
    POSITION pos = doc->GetFirstViewPosition();
    return pos != nullptr ? dynamic_cast<CKViewWnd*>(doc->GetNextView(pos)) : nullptr;
}

}  // namespace

TEST_F(AppUiTest, OpenedDocumentShowsRulersWorkAreaAndLayerColours)
{
    // A drawing of one red square, stored as the program stores it.
    const std::string file = (home() / "square.dru").string();
    {
        CKDoc source;
        const int red = source.getColorPalette()->findOrAddColor(RGB(255, 0, 0));
        auto* path = new CKPath(CKRect(100, 100, 500, 400));
        path->setColorIndex(red);
        source.getRootCompound()->addChildElement(path);
        ASSERT_TRUE(source.OnSaveDocument(platform::fromUtf8(file).c_str()));
    }
    CKApp app;
    platform::DialogScript script;
    ASSERT_TRUE(app.InitInstance());
    CDocument* doc = app.OpenDocumentFile(platform::fromUtf8(file).c_str());
    ASSERT_NE(doc, nullptr);
    CKViewWnd* wnd = viewOf(doc);
    ASSERT_NE(wnd, nullptr) << "the template makes the main view's window";
    ASSERT_NE(wnd->getView(), nullptr);
    pump(300);
    wnd->paintPicture();
    CImageDC* picture = wnd->getPicture();
    ASSERT_NE(picture, nullptr);
    ASSERT_GT(picture->GetWidth(), 100);
    ASSERT_GT(picture->GetHeight(), 100);

    // The first paint fitted the square: its left edge lies 10 pixels
    // inside the drawing area or further (the height may limit the zoom).
    CKView* view = wnd->getView();
    EXPECT_FALSE(view->m_bFitOnPaint);
    CKPoint corner(100, 100), opposite(500, 400), centre(300, 250);
    view->transformer().transform(corner);
    view->transformer().transform(opposite);
    view->transformer().transform(centre);
    EXPECT_EQ(picture->GetPixel(5, 5), 0xC0C0C0u) << "rulers";
    EXPECT_EQ(picture->GetPixel(static_cast<int>(centre.x), static_cast<int>(centre.y)), 0u) << "work area";
    EXPECT_EQ(picture->GetPixel(static_cast<int>(centre.x), static_cast<int>(corner.y + 0.5)), RGB(255, 0, 0))
        << "the square's top edge in its layer colour";

    // The bars follow the view.
    CCmdUI ui;
    ui.m_nID = ID_VIEW_ALL;
    EXPECT_TRUE(wnd->OnCmdMsg(ID_VIEW_ALL, CN_UPDATE_COMMAND_UI, &ui, nullptr));
    EXPECT_TRUE(ui.m_bEnabled);

    const char* shot = std::getenv("ORVEX_VIEW_SCREENSHOT");
    EXPECT_TRUE(picture->SaveAsPng(shot != nullptr ? shot : (home() / "view.png").string().c_str()));
    // The opened document asks before it closes: No.
    script.answerButton(platform::DialogKind::MessageBox, IDNO);
    closeAndExit(app);
}

// The program started with a drawing's name opens that drawing: an absolute
// name (its leading '/' is not a switch) and a name relative to the folder
// the program was started in (not to the program folder).
TEST_F(AppUiTest, StartsWithTheDrawingNamedOnTheCommandLine)
{
    const std::filesystem::path folder = home() / "drawings";
    std::filesystem::create_directories(folder);
    const std::string file = (folder / "named.dru").string();
    {
        CKDoc source;
        source.getRootCompound()->addChildElement(new CKPath(CKRect(0, 0, 10, 10)));
        ASSERT_TRUE(source.OnSaveDocument(platform::fromUtf8(file).c_str()));
    }
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(folder);
    for (const std::string& given : {file, std::string("named.dru")}) {
        SCOPED_TRACE(given);
        CKApp app;
        platform::DialogScript script;
        app.SetCommandLine({CString(platform::fromUtf8(given).c_str())});
        ASSERT_TRUE(app.InitInstance());
        CMainFrame* frame = mainFrame(app);
        ASSERT_NE(frame, nullptr);
        CMDIChildWnd* child = frame->MDIGetActive();
        ASSERT_NE(child, nullptr);
        CDocument* doc = child->GetActiveDocument();
        ASSERT_NE(doc, nullptr);
        EXPECT_EQ(doc->GetPathName(), CString(platform::fromUtf8(file).c_str()));
        ASSERT_EQ(viewOf(doc)->getView()->getDocument()->getRootCompound()->getChildElementList()->GetCount(), 1);
        // The opened document asks before it closes: No.
        script.answerButton(platform::DialogKind::MessageBox, IDNO);
        closeAndExit(app);
    }
    std::filesystem::current_path(before);
}

namespace {

// A mouse message sent to the view's window as the toolkit sends it.
void sendMouse(wxWindow* window, wxEventType type, int x, int y, bool leftDown)
{
    wxMouseEvent e(type);
    e.SetPosition(wxPoint(x, y));
    e.m_x = x;
    e.m_y = y;
    e.m_leftDown = leftDown;
    e.SetEventObject(window);
    window->GetEventHandler()->ProcessEvent(e);
}

}  // namespace

TEST_F(AppUiTest, DragInTheWindowMovesTheSelectionAndRightClickShowsTheEditMenu)
{
    const std::string file = (home() / "drag.dru").string();
    {
        CKDoc source;
        source.getRootCompound()->addChildElement(new CKPath(CKRect(100, 100, 500, 400)));
        ASSERT_TRUE(source.OnSaveDocument(platform::fromUtf8(file).c_str()));
    }
    CKApp app;
    platform::DialogScript script;
    script.answer(platform::DialogKind::PopupMenu, [](platform::DialogRequest&) {
        platform::DialogAnswer a;
        a.result = 0;  // the menu is closed without a choice
        return a;
    });
    ASSERT_TRUE(app.InitInstance());
    auto* doc = dynamic_cast<CKDoc*>(app.OpenDocumentFile(platform::fromUtf8(file).c_str()));
    ASSERT_NE(doc, nullptr);
    CKViewWnd* wnd = viewOf(doc);
    ASSERT_NE(wnd, nullptr);
    pump(300);
    wnd->paintPicture();
    CKView* view = wnd->getView();
    doc->selectAll(0xFFFF);
    ASSERT_EQ(doc->getSelectCount(), 1);

    // Press on the centre handle, drag 40 pixels right and 20 down.
    CKPoint centre(300, 250);
    view->transformer().transform(centre);
    const int x = static_cast<int>(centre.x), y = static_cast<int>(centre.y);
    wxWindow* panel = wnd->GetWx();
    sendMouse(panel, wxEVT_LEFT_DOWN, x, y, true);
    EXPECT_EQ(view->getMode(), CKView::MODE_HANDLE_DRAG);
    sendMouse(panel, wxEVT_MOTION, x + 20, y + 10, true);
    sendMouse(panel, wxEVT_MOTION, x + 40, y + 20, true);
    sendMouse(panel, wxEVT_LEFT_UP, x + 40, y + 20, false);
    pump(100);
    const CKRect box = doc->getSelectionBBox();
    EXPECT_NEAR(box.left, 100 + 40 / view->getZoom(), 1e-6);
    EXPECT_NEAR(box.top, 100 + 20 / view->getZoom(), 1e-6);
    EXPECT_EQ(doc->getUndoList().GetCount(), 1);
    EXPECT_EQ(view->getMode(), CKView::MODE_SELECT);
    EXPECT_EQ(wnd->m_iCursor, 139) << "the move cursor over the centre handle";

    // A right click shows menu 381 with the selection's items enabled.
    sendMouse(panel, wxEVT_RIGHT_DOWN, x, y, false);
    sendMouse(panel, wxEVT_RIGHT_UP, x, y, false);
    const auto shown = script.shown();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].kind, platform::DialogKind::PopupMenu);
    EXPECT_EQ(shown[0].resourceId, 381u);
    EXPECT_EQ(shown[0].text, CString(L"32994,33244,33025,32944,33079,33073,32960,33094"));

    // The attribute bar shows the moved selection; an x typed into it moves
    // the selection again, as one more undo step.
    CKEleAttributeBar& bar = mainFrame(app)->m_wndAttributeBar;
    ASSERT_NE(bar.getModel(), nullptr);
    auto* xEdit = dynamic_cast<wxTextCtrl*>(bar.GetWx()->FindWindow(platform::ui::toWxId(1027)));
    ASSERT_NE(xEdit, nullptr);
    double xShown = 0;
    ASSERT_TRUE(xEdit->GetValue().ToCDouble(&xShown)) << xEdit->GetValue();
    EXPECT_NEAR(xShown, box.left, 1e-3);
    xEdit->SetValue("250");
    bar.SendMessage(WM_COMMAND, MAKEWPARAM(1027, EN_KILLFOCUS), 0);
    pump(50);
    EXPECT_NEAR(doc->getSelectionBBox().left, 250.0, 1e-6);
    EXPECT_NEAR(doc->getSelectionBBox().right - doc->getSelectionBBox().left, 400.0, 1e-6);
    EXPECT_EQ(doc->getUndoList().GetCount(), 2);
    // Mirror left to right keeps the box where it is, one step more.
    bar.SendMessage(WM_COMMAND, MAKEWPARAM(1422, BN_CLICKED), 0);
    EXPECT_NEAR(doc->getSelectionBBox().left, 250.0, 1e-6);
    EXPECT_EQ(doc->getUndoList().GetCount(), 3);
    // The opened document asks before it closes: No.
    script.answerButton(platform::DialogKind::MessageBox, IDNO);
    closeAndExit(app);
}

// The rectangle tool chosen from the frame's command and dragged in the
// view's window adds a rectangle to the drawing, as one undo step.
TEST_F(AppUiTest, RectangleDrawnWithTheToolInTheWindowLandsInTheDocument)
{
    const std::string file = (home() / "draw.dru").string();
    {
        CKDoc source;
        source.getRootCompound()->addChildElement(new CKPath(CKRect(100, 100, 500, 400)));
        ASSERT_TRUE(source.OnSaveDocument(platform::fromUtf8(file).c_str()));
    }
    CKApp app;
    platform::DialogScript script;
    ASSERT_TRUE(app.InitInstance());
    auto* doc = dynamic_cast<CKDoc*>(app.OpenDocumentFile(platform::fromUtf8(file).c_str()));
    ASSERT_NE(doc, nullptr);
    CKViewWnd* wnd = viewOf(doc);
    ASSERT_NE(wnd, nullptr);
    pump(300);
    wnd->paintPicture();
    CKView* view = wnd->getView();

    // "Draw Rectangle" as the menu sends it.
    mainFrame(app)->SendMessage(WM_COMMAND, MAKEWPARAM(32924, 0), 0);
    ASSERT_EQ(view->getMode(), CKView::MODE_DRAW);
    CKPoint a(150, 150), b(300, 250);
    view->transformer().transform(a);
    view->transformer().transform(b);
    wxWindow* panel = wnd->GetWx();
    sendMouse(panel, wxEVT_LEFT_DOWN, static_cast<int>(a.x), static_cast<int>(a.y), true);
    sendMouse(panel, wxEVT_MOTION, static_cast<int>(b.x), static_cast<int>(b.y), true);
    sendMouse(panel, wxEVT_LEFT_UP, static_cast<int>(b.x), static_cast<int>(b.y), false);
    pump(100);
    CKObList* children = doc->getRootCompound()->getChildElementList();
    ASSERT_EQ(children->GetCount(), 2);
    auto* drawn = dynamic_cast<CKPath*>(static_cast<CKElement*>(children->GetTail()));
    ASSERT_NE(drawn, nullptr);
    EXPECT_TRUE(drawn->isClosed());
    const CKRect box = drawn->getBBox();
    const double pixel = 1.0 / view->getZoom();
    EXPECT_NEAR(box.left, 150.0, pixel);
    EXPECT_NEAR(box.bottom, 250.0, pixel);
    EXPECT_EQ(doc->getUndoList().GetCount(), 1);
    EXPECT_EQ(view->getMode(), CKView::MODE_SELECT);
    // The drawing changed, so closing asks whether to save it: No.
    script.answerButton(platform::DialogKind::MessageBox, IDNO);
    closeAndExit(app);
}
