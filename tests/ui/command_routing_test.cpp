// Command routing view -> document -> child frame -> main frame ->
// application, update requests on menu items and toolbar buttons, the
// document template's open and new, and the framework's save question.
#include "ui_test_support.h"

#include "platform/afx_format.h"
#include "platform/dc_cairo.h"
#include "platform/file.h"
#include "platform/ui/wx_support.h"

#include <cstdio>

#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/image.h>
#include <wx/window.h>

using uitest::UiTest;

namespace {

// Assembles a small multi-document program and checks which of its objects answers a command. The
// handlers in the document, view, child frame, main frame and application each add a word to the
// shared g_trail, so a test sends a command to the main frame and reads there who took it. Program
// does the wiring in a fixed order: resources, document template, main window. Menu states are
// read after an explicit update pass, while file dialogs and message boxes are answered and
// recorded by a DialogScript.
constexpr UINT kMenu = 700;
constexpr UINT kDocOnly = 33001, kViewAndDoc = 33002, kChildOnly = 33003, kMainOnly = 33004, kAppOnly = 33005;
// Nothing handles kNobody, and kRenamed has only an update handler; the two show how items without
// a command handler are treated.
constexpr UINT kToggle = 33006, kNobody = 33007, kRenamed = 33008;

// Shared by the handlers and never emptied by them, so a test clears it before each command it
// wants to judge.
std::vector<CString> g_trail;

class RoutedDoc : public CDocument {
    DECLARE_DYNCREATE(RoutedDoc)
public:
    RoutedDoc()
    {
        OnCommandId(kDocOnly, [] { g_trail.push_back(L"doc"); });
        // The view registers the same command. The view comes earlier on the route, so this
        // handler must stay silent while a view is active.
        OnCommandId(kViewAndDoc, [] { g_trail.push_back(L"doc"); });
    }
    // One function serves both directions, so the value must be written and read in the same order
    // and type.
    void Serialize(CArchive& ar) override
    {
        if (ar.IsStoring())
            ar << m_value;
        else
            ar >> m_value;
    }
    int m_value = 0;
};
IMPLEMENT_DYNCREATE(RoutedDoc, CDocument)

class RoutedView : public CView {
    // The document template creates the view from its runtime class, which needs this macro and a
    // constructor without arguments.
    DECLARE_DYNCREATE(RoutedView)
public:
    RoutedView()
    {
        OnCommandId(kViewAndDoc, [] { g_trail.push_back(L"view"); });
    }
    // A red square from (10, 10) to (40, 40) and a blue line along y = 50.
    void OnDraw(CDC* dc) override
    {
        // On another kind of device context nothing is drawn and the paint is not counted.
        auto* image = dynamic_cast<CImageDC*>(dc);
        if (image == nullptr)
            return;
        // Without smoothing the pixels keep the pure colours that the paint test compares exactly.
        image->SetAntialias(false);
        image->SetPen(RGB(255, 0, 0), 1);
        image->BeginPath();
        image->MoveTo(10, 10);
        image->LineTo(40, 10);
        image->LineTo(40, 40);
        image->LineTo(10, 40);
        // Draws the fourth side, from (10, 40) back to (10, 10), so that the path encloses an area
        // to fill.
        image->CloseFigure();
        image->EndPath();
        CBrush red(RGB(255, 0, 0));
        CBrush* old = image->SelectObject(&red);
        image->FillPath();
        // The old brush goes back before red is destroyed at the end of the function, since a GDI
        // object must not be deleted while it is selected.
        image->SelectObject(old);
        // A width of 3 around y = 50 covers about y = 49 to 51, so the row the test samples lies
        // well inside the line.
        image->SetPen(RGB(0, 0, 255), 3);
        image->MoveTo(5, 50);
        image->LineTo(100, 50);
        // Counted last, so a count above zero means that a whole drawing has been made.
        ++m_paints;
    }
    int m_paints = 0;
};
IMPLEMENT_DYNCREATE(RoutedView, CView)

class RoutedChild : public CMDIChildWnd {
    DECLARE_DYNCREATE(RoutedChild)
public:
    RoutedChild()
    {
        OnCommandId(kChildOnly, [] { g_trail.push_back(L"child"); });
    }
};
IMPLEMENT_DYNCREATE(RoutedChild, CMDIChildWnd)

class RoutedMain : public CMDIFrameWnd {
public:
    RoutedMain()
    {
        OnCommandId(kMainOnly, [] { g_trail.push_back(L"main"); });
        // The command only flips the flag. The menu item changes its check mark at the next update
        // pass, through the handler below.
        OnCommandId(kToggle, [this] { m_on = !m_on; });
        OnUpdateId(kToggle, [this](CCmdUI* ui) { ui->SetCheck(m_on ? 1 : 0); });
        // Enables the item explicitly, because a command without a command handler is otherwise
        // greyed.
        OnUpdateId(kRenamed, [](CCmdUI* ui) {
            ui->Enable(TRUE);
            ui->SetText(L"New text");
        });
    }
    bool m_on = false;
};

class RoutedApp : public CWinApp {
public:
    RoutedApp() : CWinApp(L"RouteTest")
    {
        OnCommandId(kAppOnly, [] { g_trail.push_back(L"app"); });
        // New and Open are tied by hand to the functions CWinApp provides for them.
        OnCommandId(ID_FILE_NEW, [this] { OnFileNew(); });
        OnCommandId(ID_FILE_OPEN, [this] { OnFileOpen(); });
    }
};

// An empty text with id 0 gives a separator; check marks an item that can carry a check mark.
platform::MenuTemplate item(const wchar_t* text, UINT id, bool check = false)
{
    return platform::MenuTemplate{text, id, check, {}};
}

void registerResources()
{
    platform::MenuTemplate file{L"&File", 0, false, {item(L"&New", ID_FILE_NEW), item(L"&Open...", ID_FILE_OPEN)}};
    platform::MenuTemplate cmds{L"&Commands", 0, false,
                                {item(L"Doc", kDocOnly), item(L"View", kViewAndDoc), item(L"Child", kChildOnly),
                                 item(L"Main", kMainOnly), item(L"App", kAppOnly), item(L"", 0),
                                 item(L"Toggle", kToggle, true), item(L"Nobody", kNobody),
                                 item(L"Old text", kRenamed)}};
    platform::registerMenuTemplate(kMenu, {L"", 0, false, {file, cmds}});
    // The template's fields, separated by line breaks. The second names new documents, giving
    // "Route1"; the fourth and fifth form the file dialog's filter, "Route(*.rte)|*.rte|", to
    // which the entry for all files is added.
    platform::setStringResource(kMenu, L"\nRoute\nRoute\nRoute(*.rte)\n.rte\nRoute.Document\nRoute Document");
}

// The application is the first member, so it exists before the main window is made and outlives
// the code in the destructor.
struct Program {
    RoutedApp app;
    RoutedMain* main = new RoutedMain;
    CMultiDocTemplate* docs = nullptr;

    Program()
    {
        // Comes first, because the document template and LoadFrame below both refer to kMenu.
        registerResources();
        docs = new CMultiDocTemplate(kMenu, RUNTIME_CLASS(RoutedDoc), RUNTIME_CLASS(RoutedChild),
                                     RUNTIME_CLASS(RoutedView));
        app.AddDocTemplate(docs);
        // Keeps up to four recent files; the open test reads this list.
        app.LoadStdProfileSettings(4);
        app.m_pMainWnd = main;
        main->LoadFrame(kMenu);
    }
    // A test may already have closed the main window. m_pMainWnd is null then, and main must not
    // be used any more.
    ~Program()
    {
        if (app.m_pMainWnd != nullptr)
            main->DestroyWindow();
    }
    // SendMessage returns after the handler has run, so callers can check results at once. The low
    // word carries the command id and the high word 0 marks a menu choice.
    void command(UINT id) { main->SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), 0), 0); }
};

} // namespace

TEST_F(UiTest, CommandsTakeTheRouteFromViewToApplication)
{
    Program p;
    ASSERT_NE(p.main->GetWx(), nullptr);
    p.command(ID_FILE_NEW);
    ASSERT_NE(p.main->MDIGetActive(), nullptr);
    EXPECT_EQ(p.main->GetActiveDocument()->GetTitle(), L"Route1");
    struct Case {
        UINT id;
        const wchar_t* handler;
    };
    // Exactly one entry is expected each time. For kViewAndDoc this shows that the route ends at
    // the first handler: "view" is recorded and "doc" is not.
    for (const Case& c : {Case{kDocOnly, L"doc"}, Case{kViewAndDoc, L"view"}, Case{kChildOnly, L"child"},
                          Case{kMainOnly, L"main"}, Case{kAppOnly, L"app"}}) {
        g_trail.clear();
        p.command(c.id);
        ASSERT_EQ(g_trail.size(), 1u) << c.id;
        EXPECT_EQ(g_trail[0], c.handler) << c.id;
    }
    // Without a document window only the frame and the application remain.
    p.main->MDIGetActive()->SendMessage(WM_CLOSE);
    // The new document is unmodified, so it closes without a question and no dialog script is
    // needed.
    ASSERT_EQ(p.main->MDIGetActive(), nullptr);
    g_trail.clear();
    // Finds no handler now and leaves the trail empty, so the only entry comes from the second
    // command.
    p.command(kDocOnly);
    p.command(kAppOnly);
    EXPECT_EQ(g_trail, std::vector<CString>({L"app"}));
}

TEST_F(UiTest, UpdateRequestsCheckEnableAndRenameMenuItems)
{
    Program p;
    CMenu* menu = p.main->GetMenu();
    ASSERT_NE(menu, nullptr);
    p.main->UpdateMenusAndBars();
    EXPECT_EQ(menu->GetMenuState(kToggle, MF_BYCOMMAND) & MF_CHECKED, 0u);
    p.command(kToggle);
    // The command alone does not touch the menu, so a second update pass is needed before the
    // check mark is read.
    p.main->UpdateMenusAndBars();
    EXPECT_EQ(menu->GetMenuState(kToggle, MF_BYCOMMAND) & MF_CHECKED, MF_CHECKED);
    // A command nobody handles is disabled; one with a handler is not.
    EXPECT_EQ(menu->GetMenuState(kNobody, MF_BYCOMMAND) & MF_GRAYED, MF_GRAYED);
    EXPECT_EQ(menu->GetMenuState(kMainOnly, MF_BYCOMMAND) & MF_GRAYED, 0u);
    CString text;
    menu->GetMenuString(kRenamed, text, MF_BYCOMMAND);
    EXPECT_EQ(text, L"New text");
    // The same request, read directly.
    CCmdUI ui;
    // True means a handler answered. The one toggle above left m_on true, hence a check value of
    // 1.
    EXPECT_TRUE(p.main->UpdateCommandUI(kToggle, ui));
    EXPECT_EQ(ui.m_nCheck, 1);
    CCmdUI none;
    EXPECT_FALSE(p.main->UpdateCommandUI(kNobody, none));
    EXPECT_FALSE(none.m_bEnabled);
}

TEST_F(UiTest, OpenGoesThroughTheFileDialogAndOpensOnce)
{
    Program p;
    // A file the document writes itself.
    CString path = CString(platform::programFolder().c_str()) + L"route.rte";
    {
        RoutedDoc doc;
        // Differs from the default 0, so finding 77 later proves the value was read from the file.
        doc.m_value = 77;
        ASSERT_TRUE(doc.OnSaveDocument(path));
    }
    platform::DialogScript script;
    script.answerPath(platform::DialogKind::FileOpen, path);
    p.command(ID_FILE_OPEN);
    ASSERT_EQ(script.shown().size(), 1u);
    EXPECT_EQ(script.shown()[0].filter, L"Route(*.rte)|*.rte|All Files (*.*)|*.*||");
    auto* doc = dynamic_cast<RoutedDoc*>(p.main->GetActiveDocument());
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(doc->m_value, 77);
    EXPECT_EQ(doc->GetTitle(), L"route.rte");
    EXPECT_EQ(p.app.GetRecentFileList()->GetCount(), 1);
    // Opening it again only activates it.
    EXPECT_EQ(p.app.OpenDocumentFile(path), doc);
    EXPECT_EQ(p.main->GetChildFrames().size(), 1u);
    // A file that cannot be read: the framework's box, no new window.
    EXPECT_EQ(p.app.OpenDocumentFile(L"missing.rte"), nullptr);
    EXPECT_EQ(p.main->GetChildFrames().size(), 1u);
    EXPECT_EQ(script.shown().back().kind, platform::DialogKind::MessageBox);
    EXPECT_NE(script.shown().back().text.Find(L"missing.rte"), -1);
}

TEST_F(UiTest, ClosingAModifiedDocumentAsksAndCancelKeepsIt)
{
    Program p;
    p.command(ID_FILE_NEW);
    CDocument* doc = p.main->GetActiveDocument();
    ASSERT_NE(doc, nullptr);
    doc->SetModifiedFlag(TRUE);
    platform::DialogScript script;
    // One answer is queued for each close: Cancel for the first, and No only after the first
    // result has been checked.
    script.answerButton(platform::DialogKind::MessageBox, IDCANCEL);
    p.main->SendMessage(WM_CLOSE);
    // Must stop the test on failure, because p.main is used again below.
    ASSERT_NE(p.app.m_pMainWnd, nullptr) << "Cancel keeps the program";
    ASSERT_EQ(script.shown().size(), 1u);
    EXPECT_EQ(script.shown()[0].text, AfxFormatText(L"Save changes to %1?", L"Route1"));
    script.answerButton(platform::DialogKind::MessageBox, IDNO);
    p.main->SendMessage(WM_CLOSE);
    EXPECT_EQ(p.app.m_pMainWnd, nullptr) << "No closes without saving";
}

// A view paints through OnDraw on an image of its size, shown on its window
// over the white background.
TEST_F(UiTest, AViewPaintsWhatItsOnDrawDraws)
{
    Program p;
    p.main->ShowWindow(SW_SHOW);
    p.command(ID_FILE_NEW);
    ASSERT_NE(p.main->MDIGetActive(), nullptr);
    auto* view = dynamic_cast<RoutedView*>(p.main->MDIGetActive()->GetActiveView());
    ASSERT_NE(view, nullptr);
    wxWindow* window = view->GetWx();
    // Refresh only asks for a paint; OnDraw runs while events are pumped, so the pixels are read
    // after that.
    window->Refresh();
    pump(30000, [view] { return view->m_paints > 0; });
    pump(50);
    ASSERT_GT(view->m_paints, 0);
    wxClientDC client(window);
    wxBitmap shot(120, 80);
    {
        // The inner block ends the memory context, which releases the bitmap before it is
        // converted to an image.
        wxMemoryDC memory(shot);
        memory.Blit(0, 0, 120, 80, &client, 0, 0);
    }
    wxImage image = shot.ConvertToImage();
    // Packs red into the highest byte, the reverse of the RGB macro, so RGB(255, 0, 0) reads back
    // as 0xFF0000.
    auto rgb = [&image](int x, int y) {
        return static_cast<unsigned>(image.GetRed(x, y) << 16 | image.GetGreen(x, y) << 8 | image.GetBlue(x, y));
    };
    EXPECT_EQ(rgb(25, 25), 0xFF0000u) << "inside the square";
    EXPECT_EQ(rgb(80, 20), 0xFFFFFFu) << "the background";
    EXPECT_EQ(rgb(60, 50), 0x0000FFu) << "on the line";
}
