// Frames, views and document templates over wx frames, the AUI layout and
// its notebook.
#include "platform/ui/frame.h"

#include "platform/dc_cairo.h"
#include "platform/ui/bars.h"
#include "platform/ui/winapp.h"
#include "platform/ui/wx_support.h"

#include <wx/aui/aui.h>
#include <wx/aui/auibook.h>
#include <wx/dcclient.h>
#include <wx/frame.h>
#include <wx/image.h>
#include <wx/menu.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/statusbr.h>
#include <wx/toolbar.h>
#include <wx/wx.h>

#include <algorithm>
#include <cstring>
#include <set>

using namespace platform::ui;

// Puts the framework's frames, views and document templates on top of wx windows. A document
// template's OpenDocumentFile makes the document, then its frame and view, then loads the file,
// and InitialUpdateFrame finally shows the result; a failure on the way takes back what was made.
// Menu, toolbar and accelerator events become WM_COMMAND messages, which OnCmdMsg offers from the
// inside out: active child frame, view, document, frame, application. The active view of a frame
// and the active child of the main frame decide that route and also which document the captions
// name. Windows own their C++ objects here: destroying a window can delete its view or frame, so
// values needed afterwards are copied to locals first.
IMPLEMENT_DYNAMIC(CView, CWnd)
IMPLEMENT_DYNAMIC(CFrameWnd, CWnd)
IMPLEMENT_DYNAMIC(CMDIChildWnd, CFrameWnd)
IMPLEMENT_DYNAMIC(CMDIFrameWnd, CFrameWnd)
IMPLEMENT_DYNAMIC(CDocTemplate, CCmdTarget)
IMPLEMENT_DYNAMIC(CMultiDocTemplate, CDocTemplate)

namespace {


// Cuts the links between a document and its views (a view's window may go
// after its document).
std::set<CFrameWnd*> detachViews(CDocument* doc)
{
    // A set, so that a frame holding two views of the document is handed back, and later
    // destroyed, once.
    std::set<CFrameWnd*> frames;
    // The views are gathered before the first removal, because RemoveView changes the list that
    // GetNextView is walking.
    std::vector<CView*> views;
    POSITION pos = doc->GetFirstViewPosition();
    while (pos != nullptr)
        if (CView* view = doc->GetNextView(pos))
            views.push_back(view);
    for (CView* view : views) {
        if (CFrameWnd* frame = view->GetParentFrame())
            frames.insert(frame);
        doc->RemoveView(view);
        // With the pointer cleared, the view's destructor no longer calls RemoveView on a document
        // that may be deleted by then.
        view->m_pDocument = nullptr;
    }
    return frames;
}

void closeDocumentFrames(CDocument* doc)
{
    // Views are detached before their frames are destroyed, so the destruction of a view does not
    // reach back into the document. The document leaves the template's list at the end but is not
    // deleted here.
    std::set<CFrameWnd*> frames = detachViews(doc);
    for (CFrameWnd* frame : frames)
        frame->DestroyWindow();
    if (CDocTemplate* t = doc->GetDocTemplate())
        t->RemoveDocument(doc);
}

// How documents of the window layer reach their views and close their
// frames.
class ViewHost : public CDocumentHost {
public:
    void UpdateAllViews(CDocument* doc, CObject* sender, LPARAM hint, CObject* hintObject) override
    {
        std::vector<CView*> views;  // a view may close itself
        POSITION pos = doc->GetFirstViewPosition();
        while (pos != nullptr)
            views.push_back(doc->GetNextView(pos));
        // A sender that is not a view (or null) gives null here, and then no view is skipped. A
        // view that sent the change is left out, since it is expected to have updated itself.
        auto* from = dynamic_cast<CView*>(sender);
        for (CView* v : views)
            if (v != nullptr && v != from)
                v->OnUpdate(from, hint, hintObject);
    }
    void OnTitleChanged(CDocument* doc) override
    {
        // The title goes through the virtual OnUpdateFrameTitle, so a child frame also renames its
        // tab. A frame with two views of the document is simply retitled twice.
        POSITION pos = doc->GetFirstViewPosition();
        while (pos != nullptr)
            if (CView* v = doc->GetNextView(pos))
                if (CFrameWnd* frame = v->GetParentFrame())
                    frame->OnUpdateFrameTitle(TRUE);
    }
    void OnCloseDocument(CDocument* doc) override { closeDocumentFrames(doc); }
    void OnPathNameSet(CDocument* /*doc*/, LPCTSTR path, BOOL addToMRU) override
    {
        if (CWinApp* app = AfxGetApp(); app != nullptr && addToMRU)
            app->AddToRecentFileList(path);
    }
} g_viewHost;

// An update request applied to a menu item or toolbar tool through wx's
// update event.
class WxCmdUI : public CCmdUI {
public:
    // Keeps a reference to the wx event, so the object must not outlive the event's handler. Base
    // class calls record the state as well, for callers that read it after the update.
    WxCmdUI(wxUpdateUIEvent& e, bool checkable) : m_e(e), m_checkable(checkable) {}
    void Enable(BOOL on) override
    {
        CCmdUI::Enable(on);
        m_e.Enable(on != FALSE);
    }
    void SetCheck(int check) override
    {
        // The check is recorded even for an item that cannot show one: the toolbar code in
        // BindFrameEvents reads m_nCheck afterwards. The event itself is checked only for
        // checkable items, as wx asserts when a plain menu item is checked.
        CCmdUI::SetCheck(check);
        if (m_checkable)
            m_e.Check(check != 0);
    }
    void SetRadio(BOOL on) override { SetCheck(on ? 1 : 0); }
    void SetText(LPCTSTR text) override
    {
        CCmdUI::SetText(text);
        m_e.SetText(toWx(text));
    }

private:
    wxUpdateUIEvent& m_e;
    bool m_checkable;
};

// Translates a virtual key code of an accelerator to wx's. Letters and digits have the same code
// in both; function keys keep their distance from F1, so VK_F5 becomes WXK_F1 + 4, which is
// WXK_F5. An unknown key gives 0, and LoadFrame leaves such an entry out.
int wxKeyOf(WORD vk)
{
    if ((vk >= 'A' && vk <= 'Z') || (vk >= '0' && vk <= '9'))
        return vk;
    if (vk >= VK_F1 && vk <= VK_F12)
        return WXK_F1 + (vk - VK_F1);
    switch (vk) {
    case VK_BACK: return WXK_BACK;
    case VK_TAB: return WXK_TAB;
    case VK_RETURN: return WXK_RETURN;
    case VK_ESCAPE: return WXK_ESCAPE;
    case VK_SPACE: return WXK_SPACE;
    case VK_PRIOR: return WXK_PAGEUP;
    case VK_NEXT: return WXK_PAGEDOWN;
    case VK_END: return WXK_END;
    case VK_HOME: return WXK_HOME;
    case VK_LEFT: return WXK_LEFT;
    case VK_UP: return WXK_UP;
    case VK_RIGHT: return WXK_RIGHT;
    case VK_DOWN: return WXK_DOWN;
    case VK_INSERT: return WXK_INSERT;
    case VK_DELETE: return WXK_DELETE;
    default: return 0;
    }
}

} // namespace

// ---- CView ----

CView::CView() = default;

CView::~CView()
{
    if (m_pDocument != nullptr)
        m_pDocument->RemoveView(this);
    // The frame must not keep a pointer to a dead view. The notification is off because it would
    // call OnActivateView on this view while it is being destroyed.
    if (CFrameWnd* frame = GetParentFrame())
        if (frame->GetActiveView() == this)
            frame->SetActiveView(nullptr, FALSE);
}

CFrameWnd* CView::GetParentFrame() const
{
    // The search starts at the parent and stops at the nearest frame, so a view inside a tab finds
    // its child frame and not the main window.
    for (CWnd* p = GetParent(); p != nullptr; p = p->GetParent())
        if (auto* frame = dynamic_cast<CFrameWnd*>(p))
            return frame;
    return nullptr;
}

wxBitmap platform::ui::imageBitmap(CImageDC& picture)
{
    const int width = picture.GetWidth(), height = picture.GetHeight();
    if (width <= 0 || height <= 0)
        return wxBitmap();
    wxImage image(width, height, false);
    int stride = 0;
    const unsigned char* rows = picture.GetPixelRows(stride);
    unsigned char* rgb = image.GetData();
    for (int y = 0; y < height && rows != nullptr; ++y) {
        // Rows are stride bytes apart, which need not equal width * 4. The offset is computed in
        // size_t so that a large picture does not overflow int.
        const unsigned char* row = rows + static_cast<size_t>(y) * static_cast<size_t>(stride);
        for (int x = 0; x < width; ++x) {
            // Each pixel is a 32-bit word with red in bits 16 to 23, green in 8 to 15 and blue in
            // 0 to 7; the top byte is dropped. The word 0x00FF8000 yields the bytes FF, 80, 00. It
            // is copied with memcpy to avoid an unaligned or aliased read.
            uint32_t word;
            std::memcpy(&word, row + static_cast<size_t>(x) * 4, sizeof word);
            *rgb++ = static_cast<unsigned char>(word >> 16);
            *rgb++ = static_cast<unsigned char>(word >> 8);
            *rgb++ = static_cast<unsigned char>(word);
        }
    }
    return wxBitmap(image);
}

namespace {

// Runs the view's OnDraw on an image device context as large as the window
// (white, as a view's window is) and draws the image on the window.
void paintThroughImage(CView* view, wxDC& dc, const wxSize& size)
{
    if (size.x <= 0 || size.y <= 0)
        return;
    // A fresh image of the whole client area is made for every paint, so OnDraw has to draw
    // everything and cannot rely on what an earlier paint left.
    CImageDC image(size.x, size.y, 0xFFFFFF);
    if (!image.IsValid())
        return;
    image.setRecording(false);
    view->OnDraw(&image);
    dc.DrawBitmap(platform::ui::imageBitmap(image), 0, 0);
}

} // namespace

BOOL CView::Create(CFrameWnd* frame, CCreateContext* context)
{
    // This failure comes before any window exists, which is why CreateView can delete the view
    // directly instead of destroying a window.
    if (frame == nullptr || frame->GetWx() == nullptr)
        return FALSE;
    // wxWANTS_CHARS lets the view receive keys such as Tab, Enter and the arrows, which wx would
    // otherwise take for moving between controls.
    auto* panel = new wxPanel(frame->GetWx(), wxID_ANY, wxDefaultPosition, wxDefaultSize, wxWANTS_CHARS);
    // A child frame's page already has a sizer from CreateFrameWindow; another frame gets one with
    // its first view. Replacing an existing sizer would drop the layout of what it already holds.
    auto* sizer = frame->GetWx()->GetSizer();
    if (sizer == nullptr) {
        sizer = new wxBoxSizer(wxVERTICAL);
        frame->GetWx()->SetSizer(sizer);
    }
    sizer->Add(panel, 1, wxEXPAND);
    // The view paints through OnDraw into an image of its size on the
    // window's background, which then goes to the window in one piece.
    BindWx(panel, wxEVT_PAINT, [this, panel](wxPaintEvent&) {
        wxPaintDC dc(panel);
        paintThroughImage(this, dc, panel->GetClientSize());
    });
    BindWx(panel, wxEVT_KEY_DOWN, [this](wxKeyEvent& e) {
        // A result of 0 counts as unhandled, and the event is passed on so that wx can still turn
        // the key into a character event.
        if (SendMessage(WM_KEYDOWN, static_cast<WPARAM>(e.GetKeyCode()), 0) == 0)
            e.Skip();
    });
    AttachWx(panel, true);
    m_dwStyle = WS_CHILD | WS_VISIBLE;
    // The pointer and the document's own list are set as a pair; the destructor and detachViews
    // undo both. Without a context document the view works with a null m_pDocument.
    if (context != nullptr && context->m_pCurrentDoc != nullptr) {
        m_pDocument = context->m_pCurrentDoc;
        m_pDocument->AddView(this);
    }
    frame->GetWx()->Layout();
    return TRUE;
}

void CView::OnDraw(CDC* /*pDC*/) {}

void CView::PostNcDestroy()
{
    // The view deletes itself once its window is gone, so it must come from the heap, as
    // CreateObject provides, and nobody may use it after its window is destroyed.
    delete this;
}

void CFrameWnd::PostNcDestroy()
{
    // A frame that is a member or a local must have m_bAutoDelete clear. With it set, the frame
    // may be gone when DestroyWindow returns.
    if (m_bAutoDelete)
        delete this;
}

void CView::OnInitialUpdate()
{
    // The first update has no sender and no hint, which an override of OnUpdate should take as a
    // request to refresh everything.
    OnUpdate(nullptr, 0, nullptr);
}

void CView::OnUpdate(CView* /*sender*/, LPARAM /*hint*/, CObject* /*hintObject*/)
{
    // The default ignores the hint and repaints the whole view; an override can use the hint to
    // repaint less.
    Invalidate(TRUE);
}

void CView::OnActivateView(BOOL /*activate*/, CView* /*activated*/, CView* /*deactivated*/) {}

BOOL CView::OnCmdMsg(UINT nID, int nCode, void* pExtra, void* pHandlerInfo)
{
    // The view's own handlers come first, so a view can take over a command that its document also
    // handles.
    if (DispatchOwn(nID, nCode, pExtra, pHandlerInfo))
        return TRUE;
    return m_pDocument != nullptr && m_pDocument->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

// ---- CFrameWnd ----

CFrameWnd::CFrameWnd() = default;

CFrameWnd::~CFrameWnd()
{
    if (m_pDock)
        m_pDock->UnInit();
}

BOOL CFrameWnd::PreCreateWindow(CREATESTRUCT& /*cs*/)
{
    // An override that answers FALSE stops LoadFrame before any window is made; changes to the
    // style in the structure are used for the window.
    return TRUE;
}

int CFrameWnd::OnCreate(LPCREATESTRUCT /*cs*/)
{
    // An override that answers -1 makes LoadFrame destroy the window again and fail.
    return 0;
}

BOOL CFrameWnd::CreateFrameWindow(DWORD style, CWnd* parent)
{
    CWinApp* app = AfxGetApp();
    CString title = app != nullptr ? app->m_pszAppName : CString();
    // A first start opens at a size that fits the display, wide enough for
    // a main toolbar of some forty buttons where the display allows.
    wxRect area = wxGetClientDisplayRect();
    // Nine tenths of the usable display, capped at 1600 by 1000. A usable area of 1366 by 768
    // gives 1229 by 691; one 1920 wide gives 1728, cut to 1600.
    wxSize size(std::min(1600, area.width * 9 / 10), std::min(1000, area.height * 9 / 10));
    auto* frame = new wxFrame(parent != nullptr ? parent->GetWx() : nullptr, wxID_ANY, toWx(title), wxDefaultPosition,
                              size);
    frame->Centre();
    m_dwStyle = style;
    // Kept apart from the window's caption, because OnUpdateFrameTitle builds each new caption
    // from this base text.
    m_strTitle = title;
    AttachWx(frame, true);
    return TRUE;
}

void CFrameWnd::BindFrameEvents()
{
    wxWindow* w = m_pWx;
    // Menu items, toolbar buttons and accelerators all arrive as this event. They are sent with a
    // zero lParam and code, which is how OnCommand recognizes a command that needs its enabling
    // check.
    BindWx(w, wxEVT_MENU, [this](wxCommandEvent& e) {
        UINT id = fromWxId(e.GetId());
        SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), 0), 0);
    });
    BindWx(w, wxEVT_UPDATE_UI, [this](wxUpdateUIEvent& e) {
        UINT id = fromWxId(e.GetId());
        auto* frame = dynamic_cast<wxFrame*>(m_pWx);
        // The same id can belong to a menu item, a tool or both, so both places are consulted
        // before deciding whether the event concerns a command and whether it can carry a check.
        wxMenuItem* item = frame != nullptr && frame->GetMenuBar() != nullptr ? frame->GetMenuBar()->FindItem(e.GetId())
                                                                               : nullptr;
        bool isTool = false;
        bool checkable = item != nullptr && item->IsCheckable();
        if (auto* tb = dynamic_cast<wxToolBar*>(e.GetEventObject())) {
            if (const wxToolBarToolBase* tool = tb->FindById(e.GetId())) {
                isTool = !tool->IsControl() && !tool->IsSeparator();
                checkable = checkable || tool->CanBeToggled();
            }
        }
        // A pop-up's own item is no command: it stays enabled.
        if ((item == nullptr && !isTool) || (item != nullptr && item->IsSubMenu())) {
            // Update events also come from ordinary child windows. They are passed on, since
            // running them through the command handlers could disable a window that is no command.
            e.Skip();
            return;
        }
        WxCmdUI ui(e, checkable);
        ui.m_nID = id;
        ui.DoUpdate(this, TRUE);
        // A button is pressed exactly while its command is checked: a click
        // on a button whose command carries no check springs back here.
        if (isTool)
            e.Check(ui.m_nCheck != 0);
    });
    BindWx(w, wxEVT_CLOSE_WINDOW, [this](wxCloseEvent& e) {
        // When the close cannot be refused there is no point in asking about unsaved changes, so
        // the window goes at once. Otherwise WM_CLOSE leads to OnClose, which may return and leave
        // the window open. The event is not skipped, so wx does not destroy the frame on its own.
        if (!e.CanVeto()) {
            DestroyWindow();
            return;
        }
        SendMessage(WM_CLOSE, 0, 0);
    });
    w->Bind(wxEVT_DROP_FILES, [](wxDropFilesEvent& e) {
        CWinApp* app = AfxGetApp();
        for (int i = 0; i < e.GetNumberOfFiles() && app != nullptr; ++i)
            app->OpenDocumentFile(fromWx(e.GetFiles()[i]));
    });
}

BOOL CFrameWnd::LoadFrame(UINT resourceId, DWORD style, CWnd* parent, CCreateContext* context)
{
    m_nIDHelp = resourceId;
    CREATESTRUCT cs;
    cs.style = style;
    // The steps depend on each other: the window first, then menu, keys and docking layout, then
    // events, then the client area or view, and last OnCreate, where a derived frame can add bars
    // to the finished layout.
    if (!PreCreateWindow(cs))
        return FALSE;
    if (!CreateFrameWindow(cs.style, parent))
        return FALSE;
    if (auto* frame = dynamic_cast<wxFrame*>(m_pWx)) {
        if (platform::findMenuTemplate(resourceId) != nullptr) {
            m_pMenu = std::make_unique<CMenu>();
            m_pMenu->LoadMenu(resourceId);
            // The wx frame takes over the menu bar, while m_pMenu stays with this object for
            // GetMenu.
            frame->SetMenuBar(m_pMenu->TakeBar());
        }
        if (const auto* table = platform::findAccelerators(resourceId)) {
            std::vector<wxAcceleratorEntry> entries;
            for (const platform::AcceleratorEntry& a : *table) {
                int flags = wxACCEL_NORMAL;
                if ((a.flags & platform::FCONTROL) != 0)
                    flags |= wxACCEL_CTRL;
                if ((a.flags & platform::FSHIFT) != 0)
                    flags |= wxACCEL_SHIFT;
                if ((a.flags & platform::FALT) != 0)
                    flags |= wxACCEL_ALT;
                int key = wxKeyOf(a.key);
                if (key != 0)
                    entries.emplace_back(flags, key, toWxId(a.command));
            }
            frame->SetAcceleratorTable(wxAcceleratorTable(static_cast<int>(entries.size()), entries.data()));
        }
        // Made before OnFrameCreated, because the main frame's notebook is added to this layout as
        // its centre pane.
        m_pDock = std::make_unique<wxAuiManager>(frame, wxAUI_MGR_DEFAULT);
        // A docked bar may take up to half the frame (the layout's own limit
        // of a third cuts a panel bar narrower than its contents).
        m_pDock->SetDockSizeConstraint(0.5, 0.5);
    }
    BindFrameEvents();
    OnFrameCreated(context);
    // DestroyWindow may delete this frame, so nothing but the return follows it.
    if (OnCreate(&cs) == -1) {
        DestroyWindow();
        return FALSE;
    }
    // Panes added or moved so far take effect with this one update; DockControlBar skips its own
    // while the frame is hidden.
    if (m_pDock)
        m_pDock->Update();
    return TRUE;
}

void CFrameWnd::OnFrameCreated(CCreateContext* context)
{
    // The result of CreateView is not passed on. A child frame's LoadFrame notices a failure by
    // finding no active view.
    if (context != nullptr && context->m_pNewViewClass != nullptr)
        CreateView(context);
}

BOOL CFrameWnd::CreateView(CCreateContext* context)
{
    CObject* object = context->m_pNewViewClass->CreateObject();
    // The runtime class may name something that is not a view; the object is then deleted through
    // its CObject base. Deleting null, after a failed CreateObject, does nothing.
    auto* view = dynamic_cast<CView*>(object);
    if (view == nullptr) {
        delete object;
        return FALSE;
    }
    if (!view->Create(this, context)) {
        delete view;
        return FALSE;
    }
    // The view is deleted with its window (below, PostNcDestroy of views).
    SetActiveView(view, FALSE);
    return TRUE;
}

BOOL CFrameWnd::DestroyWindow()
{
    if (m_pWx == nullptr)
        return FALSE;
    // The layout lets go of the frame before the frame goes.
    if (m_pDock)
        m_pDock->UnInit();
    // Both values are taken before the window is destroyed, because PostNcDestroy may delete the
    // frame and its members with it.
    CWinApp* app = AfxGetApp();
    bool isMain = app != nullptr && app->m_pMainWnd == this;
    BOOL done = CWnd::DestroyWindow();
    if (isMain)
        app->OnMainWindowDestroyed(this);
    return done;
}

void CFrameWnd::OnClose()
{
    CWinApp* app = AfxGetApp();
    if (app != nullptr && app->m_pMainWnd == this) {
        // One refusal keeps the program open with all its documents. Only after every document has
        // agreed are they closed, so a cancel halfway does not leave some of them gone.
        if (!app->SaveAllModified())
            return;
        app->CloseAllDocuments(FALSE);
    } else if (CDocument* doc = GetActiveDocument()) {
        // Any other frame asks just its own document, which can refuse the close.
        if (!doc->CanCloseFrame(this))
            return;
    }
    DestroyWindow();
}

CDocument* CFrameWnd::GetActiveDocument()
{
    return m_pViewActive != nullptr ? m_pViewActive->GetDocument() : nullptr;
}

void CFrameWnd::SetActiveView(CView* view, BOOL notify)
{
    CView* previous = m_pViewActive;
    // The new view is stored before either view is told, so a handler that asks for the active
    // view gets the new one. The old view is told first. Setting the same view again sends
    // nothing.
    m_pViewActive = view;
    if (notify && previous != view) {
        if (previous != nullptr)
            previous->OnActivateView(FALSE, view, previous);
        if (view != nullptr)
            view->OnActivateView(TRUE, view, previous);
    }
}

CFrameWnd* CFrameWnd::GetParentFrame() const
{
    for (CWnd* p = GetParent(); p != nullptr; p = p->GetParent())
        if (auto* frame = dynamic_cast<CFrameWnd*>(p))
            return frame;
    return nullptr;
}

void CFrameWnd::InitialUpdateFrame(CDocument* doc, BOOL makeVisible)
{
    // The view gets its first update before the frame is shown, so the window does not appear with
    // unprepared contents. Only the active view is updated here.
    if (m_pViewActive != nullptr)
        m_pViewActive->OnInitialUpdate();
    (void)doc;
    OnUpdateFrameTitle(TRUE);
    if (makeVisible && m_pWx != nullptr && !m_pWx->IsShown())
        m_pWx->Show();
}

void CFrameWnd::OnUpdateFrameTitle(BOOL addToTitle)
{
    CDocument* doc = GetActiveDocument();
    CString title = m_strTitle;
    // With the document title \"Plan1\" and the base text \"Main\" the caption becomes \"Plan1 -
    // Main\". GetActiveDocument is virtual, so the main frame names the document of its active
    // child.
    if (addToTitle && (m_dwStyle & FWS_ADDTOTITLE) != 0 && doc != nullptr)
        title = doc->GetTitle() + L" - " + m_strTitle;
    // A child frame is a panel without a caption; only a top-level window gets the text.
    if (m_pWx != nullptr && dynamic_cast<wxTopLevelWindow*>(m_pWx) != nullptr)
        SetWindowText(title);
}

CMenu* CFrameWnd::GetMenu() const
{
    return m_pMenu.get();
}

void CFrameWnd::SetMessageText(LPCTSTR text)
{
    if (auto* frame = dynamic_cast<wxFrame*>(m_pWx))
        if (frame->GetStatusBar() != nullptr)
            frame->GetStatusBar()->SetStatusText(toWx(text), 0);
}

BOOL CFrameWnd::OnCmdMsg(UINT nID, int nCode, void* pExtra, void* pHandlerInfo)
{
    // The view, and through it the document, is asked before the frame's own handlers. The first
    // to answer TRUE ends the search, and update requests take the same route as the commands
    // themselves.
    if (m_pViewActive != nullptr && m_pViewActive->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo))
        return TRUE;
    if (DispatchOwn(nID, nCode, pExtra, pHandlerInfo))
        return TRUE;
    CWinApp* app = AfxGetApp();
    // The application is asked last and only by the main window; commands of another frame stop at
    // that frame.
    if (app != nullptr && app->m_pMainWnd == this && app->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo))
        return TRUE;
    return FALSE;
}

BOOL CFrameWnd::OnCommand(WPARAM wParam, LPARAM lParam)
{
    // A command of a menu item, toolbar button or accelerator runs only when
    // its update handler leaves it enabled: an accelerator works whatever
    // the item showed when it was last drawn, and the handlers assume their
    // enabling rules.
    const UINT id = LOWORD(static_cast<DWORD>(wParam));
    const UINT code = HIWORD(static_cast<DWORD>(wParam));
    // A zero lParam means no control sent it; code 0 stands for a menu item and 1 for an
    // accelerator. Notifications from controls skip the check.
    if (lParam == 0 && id != 0 && (code == 0 || code == 1)) {
        CCmdUI state;
        state.m_nID = id;
        OnCmdMsg(id, CN_UPDATE_COMMAND_UI, &state, nullptr);
        // TRUE reports a disabled command as handled, so it is swallowed and not offered
        // elsewhere.
        if (!state.m_bEnabled)
            return TRUE;
    }
    return CWnd::OnCommand(wParam, lParam);
}

BOOL CFrameWnd::UpdateCommandUI(UINT id, CCmdUI& ui)
{
    ui.m_nID = id;
    return ui.DoUpdate(this, TRUE);
}

void CFrameWnd::UpdateMenusAndBars()
{
    GetActiveDocument();
    if (auto* frame = dynamic_cast<wxFrame*>(m_pWx))
        if (wxMenuBar* bar = frame->GetMenuBar())
            bar->UpdateMenus();
    for (CControlBar* bar : m_bars)
        if (auto* tb = dynamic_cast<CToolBar*>(bar))
            tb->UpdateButtons();
}

void CFrameWnd::EnableDocking(DWORD dockStyle)
{
    m_dwDockStyle = dockStyle;
}

void CFrameWnd::AddBar(CControlBar* bar)
{
    // Adding a bar twice would update it twice, so a known one is ignored.
    if (std::find(m_bars.begin(), m_bars.end(), bar) == m_bars.end())
        m_bars.push_back(bar);
}

void CFrameWnd::RemoveBar(CControlBar* bar)
{
    m_bars.erase(std::remove(m_bars.begin(), m_bars.end(), bar), m_bars.end());
}

CControlBar* CFrameWnd::GetControlBar(UINT id) const
{
    for (CControlBar* bar : m_bars)
        if (static_cast<UINT>(bar->GetDlgCtrlID()) == id)
            return bar;
    return nullptr;
}

void CFrameWnd::DockControlBar(CControlBar* bar, UINT dockBarId, LPCRECT /*rect*/)
{
    if (!m_pDock || bar == nullptr || bar->GetWx() == nullptr)
        return;
    wxAuiPaneInfo& pane = m_pDock->GetPane(bar->GetWx());
    if (!pane.IsOk())
        return;
    // The side the bar was created with applies when the caller names no particular dock bar.
    DWORD side = bar->GetCreationSide();
    switch (dockBarId) {
    case AFX_IDW_DOCKBAR_TOP: side = CBRS_ALIGN_TOP; break;
    case AFX_IDW_DOCKBAR_LEFT: side = CBRS_ALIGN_LEFT; break;
    case AFX_IDW_DOCKBAR_RIGHT: side = CBRS_ALIGN_RIGHT; break;
    case AFX_IDW_DOCKBAR_BOTTOM: side = CBRS_ALIGN_BOTTOM; break;
    default: break;
    }
    // The first side the bar may dock at when the requested one is not allowed.
    DWORD allowed = bar->GetEnabledDocking() & m_dwDockStyle;
    // Both the bar and the frame have to allow a side. A bar asked to the top that allows just
    // left and right goes left, the first match in the order top, left, right, bottom. When
    // nothing is allowed the requested side stays.
    if ((allowed & side) == 0) {
        for (DWORD s : {CBRS_ALIGN_TOP, CBRS_ALIGN_LEFT, CBRS_ALIGN_RIGHT, CBRS_ALIGN_BOTTOM})
            if ((allowed & s) != 0) {
                side = s;
                break;
            }
    }
    // Picks the row counter of the side. The counter is shared by toolbars and other bars and only
    // grows here: the first bar docked at the top gets row 0, the next row 1. The higher layer
    // places toolbars outside the other bars, farther from the centre.
    int index = side == CBRS_ALIGN_TOP ? 0 : side == CBRS_ALIGN_LEFT ? 1 : side == CBRS_ALIGN_RIGHT ? 2 : 3;
    switch (side) {
    case CBRS_ALIGN_TOP: pane.Top(); break;
    case CBRS_ALIGN_LEFT: pane.Left(); break;
    case CBRS_ALIGN_RIGHT: pane.Right(); break;
    default: pane.Bottom(); break;
    }
    // Toolbars docked one after another each get a row of their own, as a
    // docking without a place does; other bars take the next layer.
    if (bar->m_bToolbarPane)
        pane.Layer(10).Row(m_rows[index]++).Position(0);
    else
        pane.Layer(0).Row(m_rows[index]++);
    pane.Dock();
    // While the frame is being made the layout is done once at the end.
    if (m_pWx->IsShown())
        m_pDock->Update();
}

void CFrameWnd::ShowControlBar(CControlBar* bar, BOOL show, BOOL delay)
{
    if (bar == nullptr)
        return;
    // The wish is recorded before the early returns, so it is kept even when the bar has no window
    // yet.
    bar->m_bVisible = show != FALSE;
    if (!m_pDock || bar->GetWx() == nullptr)
        return;
    wxAuiPaneInfo& pane = m_pDock->GetPane(bar->GetWx());
    if (!pane.IsOk()) {
        // The status bar is the frame's own, outside the docking layout.
        bar->GetWx()->Show(show != FALSE);
        // The frame lays out its own status bar on a size event, so one is sent to give or reclaim
        // the space.
        if (auto* frame = dynamic_cast<wxFrame*>(m_pWx))
            frame->SendSizeEvent();
        return;
    }
    pane.Show(show != FALSE);
    // With a delay or a hidden frame the pane is just marked; the next layout update shows the
    // change.
    if (!delay && m_pWx->IsShown())
        m_pDock->Update();
}

void CFrameWnd::RecalcLayout(BOOL /*notify*/)
{
    if (m_pDock)
        m_pDock->Update();
}

void CFrameWnd::SaveBarState(LPCTSTR profileName) const
{
    CWinApp* app = AfxGetApp();
    if (!m_pDock || app == nullptr)
        return;
    app->WriteProfileString(profileName, L"Layout", fromWx(m_pDock->SavePerspective()));
}

BOOL CFrameWnd::BarStateMatches(LPCTSTR profileName) const
{
    CWinApp* app = AfxGetApp();
    if (!m_pDock || app == nullptr)
        return FALSE;
    // No stored text means there is nothing to restore, and the bars stay where the program put
    // them.
    CString layout = app->GetProfileString(profileName, L"Layout", L"");
    if (layout.IsEmpty())
        return FALSE;
    // Every "name=" of the saved layout must be a bar of this frame.
    wxString text = toWx(layout);
    size_t at = 0;
    bool any = false;
    // Each pane's name runs from after \"name=\" to the next semicolon or bar sign. In
    // \"name=Tools;caption=X\" the position moves 5 past the match and the text up to the
    // semicolon gives \"Tools\".
    while ((at = text.find(wxT("name="), at)) != wxString::npos) {
        at += 5;
        size_t end = text.find_first_of(wxT(";|"), at);
        wxString name = text.substr(at, end == wxString::npos ? wxString::npos : end - at);
        const wxAuiPaneInfo& pane = m_pDock->GetPane(name);
        if (!pane.IsOk())
            return FALSE;
        any = true;
    }
    // A text without a single name counts as no match, so a damaged entry is not loaded.
    return any;
}

BOOL CFrameWnd::LoadBarState(LPCTSTR profileName)
{
    CWinApp* app = AfxGetApp();
    // The check runs before any pane moves, so a layout naming an unknown bar is refused as a
    // whole. Its success also guarantees that m_pDock exists below.
    if (!BarStateMatches(profileName) || app == nullptr)
        return FALSE;
    CString layout = app->GetProfileString(profileName, L"Layout", L"");
    if (!m_pDock->LoadPerspective(toWx(layout), true))
        return FALSE;
    // Loading sets the panes directly, past ShowControlBar, so the bars' own flags are brought in
    // line. Bars outside the layout, such as the status bar, keep theirs.
    for (CControlBar* bar : m_bars) {
        const wxAuiPaneInfo& pane = m_pDock->GetPane(bar->GetWx());
        if (pane.IsOk())
            bar->m_bVisible = pane.IsShown();
    }
    return TRUE;
}

// ---- CMDIChildWnd ----

CMDIChildWnd::CMDIChildWnd() = default;

CMDIChildWnd::~CMDIChildWnd()
{
    // The main frame may have been destroyed first, hence the check that it is still live. After
    // DestroyWindow the pointer is already null and nothing happens here.
    if (m_pMDIFrame != nullptr && isLive(m_pMDIFrame))
        m_pMDIFrame->RemoveChild(this);
}

BOOL CMDIChildWnd::CreateFrameWindow(DWORD style, CWnd* parent)
{
    CWinApp* app = AfxGetApp();
    auto* mdi = dynamic_cast<CMDIFrameWnd*>(parent);
    // Document templates pass no parent, so their child frames attach to the application's main
    // window. Its notebook must exist by now, or the creation fails.
    if (mdi == nullptr && app != nullptr)
        mdi = dynamic_cast<CMDIFrameWnd*>(app->m_pMainWnd);
    if (mdi == nullptr || mdi->GetClientNotebook() == nullptr)
        return FALSE;
    m_pMDIFrame = mdi;
    // The page is made as a child of the notebook but gets its tab later, in AddChild.
    auto* page = new wxPanel(mdi->GetClientNotebook(), wxID_ANY);
    page->SetSizer(new wxBoxSizer(wxVERTICAL));
    m_dwStyle = style | WS_CHILD;
    AttachWx(page, true);
    return TRUE;
}

BOOL CMDIChildWnd::LoadFrame(UINT resourceId, DWORD style, CWnd* parent, CCreateContext* context)
{
    m_nIDHelp = resourceId;
    CREATESTRUCT cs;
    cs.style = style;
    if (!PreCreateWindow(cs) || !CreateFrameWindow(cs.style, parent))
        return FALSE;
    // Unlike the base version, OnCreate runs before the view is made, and there is no menu, key
    // table or docking layout: those belong to the main frame.
    if (OnCreate(&cs) == -1) {
        DestroyWindow();
        return FALSE;
    }
    OnFrameCreated(context);
    // A view was asked for but none became active, so its creation failed and the empty frame is
    // taken down again.
    if (context != nullptr && context->m_pNewViewClass != nullptr && m_pViewActive == nullptr) {
        DestroyWindow();
        return FALSE;
    }
    // A frame for a document shows once the document is there: a file
    // that fails to open (its message up) leaves no empty tab behind and
    // no untitled caption on the main window.
    if (context != nullptr && context->m_pCurrentDoc != nullptr) {
        m_bAwaitingDocument = true;
        m_pWx->Hide();
        return TRUE;
    }
    m_pMDIFrame->AddChild(this);
    return TRUE;
}

void CMDIChildWnd::InitialUpdateFrame(CDocument* doc, BOOL makeVisible)
{
    // The flag makes the tab appear once, on the first call. The tab is added before the base call
    // so that the title update there finds the page in the notebook.
    if (m_bAwaitingDocument && m_pMDIFrame != nullptr) {
        m_bAwaitingDocument = false;
        m_pMDIFrame->AddChild(this);
    }
    CFrameWnd::InitialUpdateFrame(doc, makeVisible);
}

BOOL CMDIChildWnd::DestroyWindow()
{
    if (m_pWx == nullptr)
        return FALSE;
    // Kept in locals because deleting the page may delete this object. Leaving the main frame's
    // list first also keeps the main frame from holding a pointer to a dead child.
    CMDIFrameWnd* mdi = m_pMDIFrame;
    wxWindow* page = m_pWx;
    if (mdi != nullptr)
        mdi->RemoveChild(this);
    m_pMDIFrame = nullptr;
    if (mdi != nullptr && mdi->GetClientNotebook() != nullptr) {
        int index = mdi->GetClientNotebook()->GetPageIndex(page);
        // A frame still waiting for its document has no tab, so it is not found here and is
        // destroyed as a plain window at the end.
        if (index != wxNOT_FOUND) {
            // Deletes the page window, which reports its destruction.
            mdi->GetClientNotebook()->DeletePage(static_cast<size_t>(index));
            // The last drawing gone: the main window's title names none.
            if (mdi->MDIGetActive() == nullptr)
                mdi->OnUpdateFrameTitle(TRUE);
            return TRUE;
        }
    }
    return CWnd::DestroyWindow();
}

void CMDIChildWnd::OnClose()
{
    CDocument* doc = GetActiveDocument();
    if (doc != nullptr) {
        // The document closes with its last frame.
        std::set<CFrameWnd*> frames;
        POSITION pos = doc->GetFirstViewPosition();
        while (pos != nullptr)
            if (CView* view = doc->GetNextView(pos))
                frames.insert(view->GetParentFrame());
        // Frames are counted, not views: two views in one frame still make this the last frame.
        // The document is then asked to save, and closing it destroys this frame too, so nothing
        // may follow but the return. With another frame open, just this one goes and no question
        // is asked.
        if (frames.size() <= 1) {
            if (!doc->SaveModified())
                return;
            doc->OnCloseDocument();
            return;
        }
    }
    DestroyWindow();
}

void CMDIChildWnd::MDIActivate()
{
    if (m_pMDIFrame != nullptr)
        m_pMDIFrame->ActivateChild(this);
}

void CMDIChildWnd::OnUpdateFrameTitle(BOOL /*addToTitle*/)
{
    CDocument* doc = GetActiveDocument();
    if (doc == nullptr || m_pMDIFrame == nullptr || m_pMDIFrame->GetClientNotebook() == nullptr)
        return;
    wxAuiNotebook* book = m_pMDIFrame->GetClientNotebook();
    int index = book->GetPageIndex(m_pWx);
    // The page is not found while the frame waits for its document; its tab then gets the title in
    // AddChild. The main window's caption is refreshed afterwards because it may name this
    // document.
    if (index != wxNOT_FOUND)
        book->SetPageText(static_cast<size_t>(index), toWx(doc->GetTitle()));
    m_pMDIFrame->OnUpdateFrameTitle(TRUE);
}

BOOL CMDIChildWnd::OnCmdMsg(UINT nID, int nCode, void* pExtra, void* pHandlerInfo)
{
    if (m_pViewActive != nullptr && m_pViewActive->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo))
        return TRUE;
    // The application is not asked here: the main frame offers the command to this child first and
    // then goes on with its own handlers and the application.
    return DispatchOwn(nID, nCode, pExtra, pHandlerInfo);
}

// ---- CMDIFrameWnd ----

CMDIFrameWnd::CMDIFrameWnd() = default;

CMDIFrameWnd::~CMDIFrameWnd() = default;

void CMDIFrameWnd::OnFrameCreated(CCreateContext* /*context*/)
{
    // The main frame's client area is a notebook of child frames, so the context is ignored and no
    // view is made here.
    m_pClient = new wxAuiNotebook(m_pWx, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                  wxAUI_NB_TOP | wxAUI_NB_TAB_MOVE | wxAUI_NB_SCROLL_BUTTONS |
                                      wxAUI_NB_CLOSE_ON_ACTIVE_TAB);
    BindWx(m_pClient, wxEVT_AUINOTEBOOK_PAGE_CHANGED, [this](wxAuiNotebookEvent& e) {
        e.Skip();
        int sel = m_pClient->GetSelection();
        // With no page selected the active child becomes null, and the caption falls back to the
        // program's name alone.
        CWnd* wnd = sel == wxNOT_FOUND ? nullptr : windowOf(m_pClient->GetPage(static_cast<size_t>(sel)));
        m_pActiveChild = dynamic_cast<CMDIChildWnd*>(wnd);
        OnUpdateFrameTitle(TRUE);
    });
    // Closing a tab closes its child frame the framework's way.
    BindWx(m_pClient, wxEVT_AUINOTEBOOK_PAGE_CLOSE, [this](wxAuiNotebookEvent& e) {
        // The veto stops the notebook from deleting the page itself. WM_CLOSE is posted, not sent,
        // so the page is not destroyed while the notebook is still handling its event, and OnClose
        // can still ask about unsaved changes and keep the tab.
        e.Veto();
        CWnd* wnd = windowOf(m_pClient->GetPage(static_cast<size_t>(e.GetSelection())));
        if (wnd != nullptr)
            wnd->PostMessage(WM_CLOSE);
    });
    if (m_pDock)
        m_pDock->AddPane(m_pClient, wxAuiPaneInfo().Name(wxT("MDIClient")).CenterPane().PaneBorder(false));
}

CMDIChildWnd* CMDIFrameWnd::MDIGetActive(BOOL* maximized) const
{
    // Tabbed children fill the client area, so an active child counts as maximized.
    if (maximized != nullptr)
        *maximized = m_pActiveChild != nullptr;
    return m_pActiveChild;
}

std::vector<CMDIChildWnd*> CMDIFrameWnd::GetChildFrames() const
{
    return m_children;
}

void CMDIFrameWnd::AddChild(CMDIChildWnd* child)
{
    // The child is listed before its page is added, since adding a selected page can already raise
    // the page-changed event.
    m_children.push_back(child);
    CString title;
    if (CDocument* doc = child->GetActiveDocument())
        title = doc->GetTitle();
    m_pClient->AddPage(child->GetWx(), toWx(title), true);
    ActivateChild(child);
}

void CMDIFrameWnd::RemoveChild(CMDIChildWnd* child)
{
    m_children.erase(std::remove(m_children.begin(), m_children.end(), child), m_children.end());
    // The child added last among the remaining ones takes over: of A, B and C with C active,
    // removing C makes B active. This keeps commands from going to a closed child.
    if (m_pActiveChild == child)
        m_pActiveChild = m_children.empty() ? nullptr : m_children.back();
}

void CMDIFrameWnd::ActivateChild(CMDIChildWnd* child)
{
    m_pActiveChild = child;
    if (m_pClient != nullptr && child != nullptr && child->GetWx() != nullptr) {
        int index = m_pClient->GetPageIndex(child->GetWx());
        // The page is selected only if it is not already, which avoids a needless page-changed
        // event.
        if (index != wxNOT_FOUND && index != m_pClient->GetSelection())
            m_pClient->SetSelection(static_cast<size_t>(index));
    }
    OnUpdateFrameTitle(TRUE);
}

CFrameWnd* CMDIFrameWnd::GetActiveFrame()
{
    // Without a child the main frame itself is the answer, so callers need no null check.
    return m_pActiveChild != nullptr ? static_cast<CFrameWnd*>(m_pActiveChild) : this;
}

CDocument* CMDIFrameWnd::GetActiveDocument()
{
    return m_pActiveChild != nullptr ? m_pActiveChild->GetActiveDocument() : nullptr;
}

BOOL CMDIFrameWnd::OnCmdMsg(UINT nID, int nCode, void* pExtra, void* pHandlerInfo)
{
    // The active child has the first say; the base call then tries this frame and, if it is the
    // main window, the application.
    if (m_pActiveChild != nullptr && m_pActiveChild->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo))
        return TRUE;
    return CFrameWnd::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

void CMDIFrameWnd::OnClose()
{
    CFrameWnd::OnClose();
}

// ---- CDocTemplate ----

CDocTemplate::CDocTemplate(UINT resourceId, CRuntimeClass* docClass, CRuntimeClass* frameClass,
                           CRuntimeClass* viewClass)
    : m_nIDResource(resourceId), m_pDocClass(docClass), m_pFrameClass(frameClass), m_pViewClass(viewClass)
{
    m_strDocStrings.LoadString(resourceId);
}

CDocTemplate::~CDocTemplate()
{
    // Documents still open when the template goes are closed without
    // questions.
    std::vector<CDocument*> docs = m_docs;
    // The loop runs over a copy of the list and owns each document from here on. The template
    // pointer is cleared first, so a document being deleted no longer refers to the template that
    // is going away.
    for (CDocument* doc : docs) {
        doc->m_pDocTemplate = nullptr;
        detachViews(doc);
        delete doc;
    }
}

BOOL CDocTemplate::GetDocString(CString& text, DocStringIndex index) const
{
    text.Empty();
    int start = 0;
    int part = 0;
    const CString& all = m_strDocStrings;
    // Parts are separated by newlines and counted from 0. For \"Main\\nPlan\\nFile\" and index 1
    // the first newline is at 4, so the part starts at 5; the next is at 9, giving 4 characters,
    // \"Plan\". The last part runs to the end. A missing part and an empty one both answer FALSE.
    while (part < index) {
        int nl = all.Find(L'\n', start);
        if (nl < 0)
            return FALSE;
        start = nl + 1;
        ++part;
    }
    int nl = all.Find(L'\n', start);
    text = nl < 0 ? all.Mid(start) : all.Mid(start, nl - start);
    return !text.IsEmpty();
}

CDocument* CDocTemplate::CreateNewDocument()
{
    CObject* object = m_pDocClass != nullptr ? m_pDocClass->CreateObject() : nullptr;
    auto* doc = dynamic_cast<CDocument*>(object);
    if (doc == nullptr) {
        delete object;
        return nullptr;
    }
    // From here the template lists the document, so a caller that gives it up must call
    // RemoveDocument before deleting it.
    AddDocument(doc);
    // A document that brought its own host keeps it; otherwise the shared view host connects it to
    // views and frames.
    if (doc->GetHost() == nullptr)
        doc->SetHost(&g_viewHost);
    return doc;
}

CFrameWnd* CDocTemplate::CreateNewFrame(CDocument* doc, CFrameWnd* /*other*/)
{
    CCreateContext context;
    context.m_pCurrentDoc = doc;
    context.m_pNewViewClass = m_pViewClass;
    context.m_pNewDocTemplate = this;
    CObject* object = m_pFrameClass != nullptr ? m_pFrameClass->CreateObject() : nullptr;
    auto* frame = dynamic_cast<CFrameWnd*>(object);
    if (frame == nullptr) {
        delete object;
        return nullptr;
    }
    // The null parent makes a child frame look up the main window, and FWS_ADDTOTITLE lets the
    // caption include the document's title.
    if (!frame->LoadFrame(m_nIDResource, WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE, nullptr, &context)) {
        // A frame whose window was never made is deleted here.
        if (frame->GetWx() == nullptr && isLive(frame))
            delete frame;
        return nullptr;
    }
    return frame;
}

CDocument* CDocTemplate::OpenDocumentFile(LPCTSTR path, BOOL makeVisible)
{
    CDocument* doc = CreateNewDocument();
    if (doc == nullptr)
        return nullptr;
    CFrameWnd* frame = CreateNewFrame(doc, nullptr);
    if (frame == nullptr) {
        RemoveDocument(doc);
        delete doc;
        return nullptr;
    }
    bool ok;
    // No path means a new document, named from the template's text and a running number: the first
    // without such a text is \"Untitled1\". The number is used up even if the document then fails
    // to start.
    if (path == nullptr || *path == 0) {
        CString name;
        GetDocString(name, docName);
        if (name.IsEmpty())
            name = L"Untitled";
        CString title;
        title.Format(L"%s%u", name.GetString(), ++m_nUntitledCount);
        doc->SetTitle(title);
        ok = doc->OnNewDocument() != FALSE;
    } else {
        ok = doc->OnOpenDocument(path) != FALSE;
        // The path is set after a successful load, so a file that failed to open does not become
        // the document's path.
        if (ok)
            doc->SetPathName(path);
    }
    if (!ok) {
        // Views are detached before the frame goes, so none of them touches the document, which is
        // deleted last.
        detachViews(doc);
        frame->DestroyWindow();
        RemoveDocument(doc);
        delete doc;
        return nullptr;
    }
    frame->InitialUpdateFrame(doc, makeVisible);
    return doc;
}

void CDocTemplate::AddDocument(CDocument* doc)
{
    doc->m_pDocTemplate = this;
    m_docs.push_back(doc);
}

void CDocTemplate::RemoveDocument(CDocument* doc)
{
    m_docs.erase(std::remove(m_docs.begin(), m_docs.end(), doc), m_docs.end());
}

POSITION CDocTemplate::GetFirstDocPosition() const
{
    // A position is a 1-based index dressed as a pointer, because null has to mean the end of the
    // walk.
    return m_docs.empty() ? nullptr : reinterpret_cast<POSITION>(static_cast<uintptr_t>(1));
}

CDocument* CDocTemplate::GetNextDoc(POSITION& pos) const
{
    auto index = reinterpret_cast<uintptr_t>(pos);
    // With two documents, position 1 gives m_docs[0] and moves on to 2, which gives m_docs[1] and
    // ends with null. A position past the end after removals gives null instead of a bad read, but
    // removing during a walk shifts the indexes and can skip a document.
    if (index == 0 || index > m_docs.size()) {
        pos = nullptr;
        return nullptr;
    }
    CDocument* doc = m_docs[index - 1];
    pos = index < m_docs.size() ? reinterpret_cast<POSITION>(index + 1) : nullptr;
    return doc;
}

void CDocTemplate::CloseAllDocuments(BOOL /*endSession*/)
{
    // A copy is walked because closing a document takes it out of m_docs.
    std::vector<CDocument*> docs = m_docs;
    for (CDocument* doc : docs)
        doc->OnCloseDocument();
}

BOOL CDocTemplate::SaveAllModified()
{
    std::vector<CDocument*> docs = m_docs;
    // The first refusal ends the loop; documents saved before it stay saved, and those after it
    // are not asked.
    for (CDocument* doc : docs)
        if (!doc->SaveModified())
            return FALSE;
    return TRUE;
}
