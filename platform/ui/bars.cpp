// Toolbars, the status bar, dialog bars and resizable docking bars as panes
// of the frame's AUI layout.
#include "platform/ui/bars.h"
#include "platform/ui/face_bitmap.h"

#include "platform/resources.h"
#include "platform/ui/controls.h"
#include "platform/ui/wx_support.h"

#include <wx/artprov.h>
#include <wx/aui/aui.h>
#include <wx/bmpbndl.h>
#include <wx/dcmemory.h>
#include <wx/frame.h>
#include <wx/panel.h>
#include <wx/statusbr.h>
#include <wx/toolbar.h>

using namespace platform::ui;

// Puts bars around a frame by giving each one a wxWidgets window and, for those that go through
// JoinFrame, a pane in the frame's wxAuiManager. A bar's create method builds the window and sets
// its flags and title first, because JoinFrame reads them when it describes the pane. Later calls
// for docking, visibility and size look that pane up again by its window. Messages and commands
// from a bar's controls go on to the frame when the bar has no handler of its own. Toolbars and
// the status bar keep their ids in a vector in the same order as the wx tools or fields, so one
// index serves both.
IMPLEMENT_DYNAMIC(CControlBar, CWnd)
IMPLEMENT_DYNAMIC(CToolBar, CControlBar)
IMPLEMENT_DYNAMIC(CStatusBar, CControlBar)
IMPLEMENT_DYNAMIC(CDialogBar, CControlBar)
IMPLEMENT_DYNAMIC(CSizingControlBar, CControlBar)

namespace {

// The size of toolbar pictures; a display scaled by 1.5 draws them at 24.
const wxSize kPictureSize(16, 16);

// The switch has no default, so None and an enumerator without a case both end at the empty art
// id. buttonPicture tests for None before it calls this.
wxArtID artOf(platform::StockPicture stock)
{
    switch (stock) {
    case platform::StockPicture::New: return wxART_NEW;
    case platform::StockPicture::Open: return wxART_FILE_OPEN;
    case platform::StockPicture::Save: return wxART_FILE_SAVE;
    case platform::StockPicture::Undo: return wxART_UNDO;
    case platform::StockPicture::Redo: return wxART_REDO;
    case platform::StockPicture::Copy: return wxART_COPY;
    case platform::StockPicture::Paste: return wxART_PASTE;
    case platform::StockPicture::Delete: return wxART_DELETE;
    case platform::StockPicture::Help: return wxART_HELP;
    case platform::StockPicture::None: break;
    }
    return wxArtID();
}

// The framework's own commands show the desktop's standard pictures unless
// the program gives them faces of its own.
platform::StockPicture frameworkStock(UINT id)
{
    // buttonPicture asks this for commands without a face, so None here leads straight to the
    // drawn tile.
    switch (id) {
    case ID_FILE_NEW: return platform::StockPicture::New;
    case ID_FILE_OPEN: return platform::StockPicture::Open;
    case ID_FILE_SAVE: return platform::StockPicture::Save;
    case ID_EDIT_UNDO: return platform::StockPicture::Undo;
    case ID_EDIT_REDO: return platform::StockPicture::Redo;
    case ID_APP_ABOUT: return platform::StockPicture::Help;
    default: return platform::StockPicture::None;
    }
}

// A tile of the command's own colour with the text of its face (or the
// first letter of its tooltip), or a tile filled with the face's colour.
wxBitmap tileBitmap(UINT id, const CString& tip, const platform::ButtonFace* face)
{
    const wxSize size = kPictureSize;
    wxBitmap bitmap(size.x, size.y);
    wxMemoryDC dc(bitmap);
    dc.SetBackground(*wxWHITE_BRUSH);
    dc.Clear();
    // A filled face is a 14 by 14 rectangle at (1, 1), which leaves a white margin one pixel wide
    // around it.
    if (face != nullptr && face->filled) {
        wxColour fill(GetRValue(face->fill), GetGValue(face->fill), GetBValue(face->fill));
        dc.SetBrush(wxBrush(fill));
        dc.SetPen(wxPen(wxColour(64, 64, 64)));
        dc.DrawRectangle(1, 1, size.x - 2, size.y - 2);
    } else {
        // A colour of its own per command, the same on every run.
        unsigned h = id * 2654435761u;
        // The multiplication wraps at 32 bits and spreads neighbouring ids apart. Taking % 120 and
        // adding 60 keeps a channel between 60 and 179, dark enough for the white text. Id 1 gives
        // h = 0x9E3779B1 and the colour (109, 123, 98).
        wxColour fill(static_cast<unsigned char>(60 + (h >> 8) % 120), static_cast<unsigned char>(60 + (h >> 16) % 120),
                      static_cast<unsigned char>(60 + (h >> 24) % 120));
        dc.SetBrush(wxBrush(fill));
        // A lightness below 100 darkens, so the outline is a deeper shade of the fill.
        dc.SetPen(wxPen(fill.ChangeLightness(70)));
        dc.DrawRoundedRectangle(0, 0, size.x, size.y, 3);
    }
    // A face decides the text even when its own text is empty; the tooltip counts only without a
    // face. The tooltip "open" gives "O", and an empty one leaves the tile blank.
    wxString text = face != nullptr ? toWx(face->text) : tip.IsEmpty() ? wxString() : toWx(tip).Left(1).Upper();
    if (!text.empty()) {
        dc.SetTextForeground(face != nullptr && face->filled ? *wxBLACK : *wxWHITE);
        // Texts of two or more characters use the smaller font to fit the 16-pixel tile.
        wxFont font(wxFontInfo(text.length() > 1 ? 6 : 8).Bold());
        dc.SetFont(font);
        wxSize extent = dc.GetTextExtent(text);
        // Half of the space left over goes on each side: a text 8 pixels wide starts at 4. A text
        // wider than the tile gets a negative start and is cut at both ends, so 20 pixels start at
        // -2.
        dc.DrawText(text, (size.x - extent.x) / 2, (size.y - extent.y) / 2);
    }
    // The bitmap has to be released from the drawing context before it is used elsewhere.
    dc.SelectObject(wxNullBitmap);
    return bitmap;
}

} // namespace

namespace platform::ui {

// Tries the sources in order: stock art, then the face's SVG, then a tile. A source that yields
// nothing usable falls through to the next, and the tile needs no outside resource, so a button
// gets a picture in the end.
wxBitmapBundle buttonPicture(UINT id, const CString& tip)
{
    const platform::ButtonFace* face = platform::findButtonFace(id);
    // A face without a stock picture of its own also switches off the framework's standard one;
    // otherwise that would hide the face's SVG, text or colour.
    const platform::StockPicture stock = face != nullptr && face->stock != platform::StockPicture::None
                                             ? face->stock
                                             : face == nullptr ? frameworkStock(id) : platform::StockPicture::None;
    if (stock != platform::StockPicture::None) {
        wxBitmapBundle art = wxArtProvider::GetBitmapBundle(artOf(stock), wxART_TOOLBAR, kPictureSize);
        // The desktop's art provider may have no picture for this art id.
        if (art.IsOk())
            return art;
    }
    if (face != nullptr && !face->picture.empty()) {
        wxBitmapBundle drawn = wxBitmapBundle::FromSVG(face->picture.c_str(), kPictureSize);
        if (drawn.IsOk())
            return drawn;
    }
    return wxBitmapBundle(tileBitmap(id, tip, face));
}

} // namespace platform::ui

namespace {

// The result is also null when the frame has no wx window yet or its window is not a wxFrame, so
// one null test covers these cases for the caller.
wxFrame* frameWx(CFrameWnd* frame)
{
    return frame != nullptr ? dynamic_cast<wxFrame*>(frame->GetWx()) : nullptr;
}

} // namespace

// ---- CControlBar ----

CControlBar::CControlBar() = default;

CControlBar::~CControlBar()
{
    // m_pDockSite is a plain pointer and the frame can be destroyed before the bar, so isLive is
    // asked before the frame is touched.
    if (m_pDockSite != nullptr && isLive(m_pDockSite)) {
        m_pDockSite->RemoveBar(this);
        // The manager must drop its pane for this window, or its layout would keep referring to a
        // bar that is gone. A manager without a managed window has already been shut down and is
        // left alone.
        if (wxAuiManager* dock = m_pDockSite->GetDockManager())
            if (m_pWx != nullptr && dock->GetManagedWindow() != nullptr)
                dock->DetachPane(m_pWx);
    }
}

// The name comes from the id alone, so id 300 gives "bar300". Changing a bar's id therefore
// changes the name its saved layout is found under.
CString CControlBar::GetPaneName() const
{
    CString name;
    name.Format(L"bar%d", GetDlgCtrlID());
    return name;
}

// The sides are tested in the order top, left, right, bottom and the first one set wins: a style
// with both the left and top bits answers top. A style with no side bit also answers top.
DWORD CControlBar::GetCreationSide() const
{
    for (DWORD s : {CBRS_ALIGN_TOP, CBRS_ALIGN_LEFT, CBRS_ALIGN_RIGHT, CBRS_ALIGN_BOTTOM})
        if ((m_dwBarStyle & s) != 0)
            return s;
    return CBRS_ALIGN_TOP;
}

// The frame and window must not be null. m_strTitle, m_bToolbarPane and m_bResizable have to be
// set before the call, because the pane is described from them here and they are not read again
// later.
void CControlBar::JoinFrame(CFrameWnd* frame, wxWindow* window, UINT id, DWORD style)
{
    m_pDockSite = frame;
    // The id and bar style are stored before the pane is built, since GetPaneName and
    // GetCreationSide work from them.
    m_nID = static_cast<int>(id);
    m_dwBarStyle = style;
    m_dwStyle = style;
    m_bVisible = (style & WS_VISIBLE) != 0;
    AttachWx(window, true);
    frame->AddBar(this);
    // Without a dock manager the bar is still attached and known to the frame; it just gets no
    // pane.
    wxAuiManager* dock = frame->GetDockManager();
    if (dock == nullptr)
        return;
    wxAuiPaneInfo info;
    info.Name(toWx(GetPaneName())).Caption(toWx(m_strTitle)).BestSize(window->GetBestSize());
    // The toolbar flag wins over the resizable one. A bar with neither flag becomes a fixed pane
    // without caption or border, and a resizable one cannot shrink below 80 by 80.
    if (m_bToolbarPane)
        info.ToolbarPane().Gripper((style & CBRS_GRIPPER) != 0);
    else if (m_bResizable)
        info.CaptionVisible(true).CloseButton(true).MinSize(wxSize(80, 80)).Resizable(true);
    else
        info.CaptionVisible(false).Fixed().Gripper((style & CBRS_GRIPPER) != 0).PaneBorder(false);
    switch (GetCreationSide()) {
    case CBRS_ALIGN_LEFT: info.Left(); break;
    case CBRS_ALIGN_RIGHT: info.Right(); break;
    case CBRS_ALIGN_BOTTOM: info.Bottom(); break;
    default: info.Top(); break;
    }
    // Until EnableDocking says otherwise a bar stays where it was put.
    info.TopDockable(false).BottomDockable(false).LeftDockable(false).RightDockable(false).Floatable(false);
    // From here on the pane's shown state is what IsVisible reports; m_bVisible only supplies the
    // starting value.
    info.Show(m_bVisible);
    // The manager keeps its own copy of info, so later changes must go through GetPane, as in
    // EnableDocking.
    dock->AddPane(window, info);
}

// Call this after the bar has been created. JoinFrame does not read m_dwDockStyle and makes the
// new pane undockable, so an earlier call records the style but leaves the pane fixed. A style of
// 0 forbids floating as well as docking.
void CControlBar::EnableDocking(DWORD dockStyle)
{
    m_dwDockStyle = dockStyle;
    if (m_pDockSite == nullptr || m_pDockSite->GetDockManager() == nullptr || m_pWx == nullptr)
        return;
    wxAuiPaneInfo& pane = m_pDockSite->GetDockManager()->GetPane(m_pWx);
    // For a window it does not manage, GetPane returns an invalid pane, which must not be changed.
    if (!pane.IsOk())
        return;
    pane.TopDockable((dockStyle & CBRS_ALIGN_TOP) != 0)
        .BottomDockable((dockStyle & CBRS_ALIGN_BOTTOM) != 0)
        .LeftDockable((dockStyle & CBRS_ALIGN_LEFT) != 0)
        .RightDockable((dockStyle & CBRS_ALIGN_RIGHT) != 0)
        .Floatable(dockStyle != 0);
}

// Asks the pane first, because the layout can hide or show a bar without m_bVisible being changed.
BOOL CControlBar::IsVisible() const
{
    if (m_pDockSite != nullptr && m_pDockSite->GetDockManager() != nullptr && m_pWx != nullptr) {
        const wxAuiPaneInfo& pane = m_pDockSite->GetDockManager()->GetPane(m_pWx);
        if (pane.IsOk())
            return pane.IsShown();
    }
    // In a frame without a dock manager the window itself knows whether it is shown.
    if (m_pWx != nullptr && m_pDockSite != nullptr && m_pDockSite->GetDockManager() == nullptr)
        return m_pWx->IsShown();
    // Reached before the bar has a window and frame, and when the manager has no pane for the
    // window.
    return m_bVisible;
}

LRESULT CControlBar::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    // What the bar's controls report goes to the frame unless the bar
    // handles it itself.
    bool forward = m_pDockSite != nullptr && isLive(m_pDockSite) && !HasMessageHandler(message);
    if (forward) {
        // The id is in the low half of wParam and the notification code in the high half:
        // 0x00030064 is id 100 with code 3.
        if (message == WM_COMMAND) {
            UINT id = LOWORD(static_cast<DWORD>(wParam));
            UINT code = HIWORD(static_cast<DWORD>(wParam));
            // A click can be handled in two ways, by a notification entry or by a plain command
            // handler, so both are checked before the message leaves the bar. A forwarded message
            // returns the frame's result and skips CWnd::WindowProc.
            if (!HasNotifyCode(id, code) && !(code == BN_CLICKED && HasCommandHandler(id)))
                return m_pDockSite->SendMessage(message, wParam, lParam);
        } else if (message == WM_NOTIFY) {
            auto* header = reinterpret_cast<NMHDR*>(lParam);
            // A null header has no id to look up and goes to the base class instead.
            if (header != nullptr && !HasNotifyMsg(static_cast<UINT>(header->idFrom), header->code))
                return m_pDockSite->SendMessage(message, wParam, lParam);
        } else if (message == WM_HSCROLL || message == WM_VSCROLL) {
            // No further test is needed here, since forward is already false when the bar handles
            // the scroll message itself.
            return m_pDockSite->SendMessage(message, wParam, lParam);
        }
    }
    return CWnd::WindowProc(message, wParam, lParam);
}

BOOL CControlBar::OnCmdMsg(UINT nID, int nCode, void* pExtra, void* pHandlerInfo)
{
    // The bar comes first, so its handler for an id takes precedence over the frame's.
    if (DispatchOwn(nID, nCode, pExtra, pHandlerInfo))
        return TRUE;
    return m_pDockSite != nullptr && m_pDockSite->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

// ---- CToolBar ----

BOOL CToolBar::CreateEx(CFrameWnd* parent, DWORD /*ctrlStyle*/, DWORD style, const RECT* /*borders*/, UINT id)
{
    // A bar that already has a window refuses a second creation.
    if (parent == nullptr || parent->GetWx() == nullptr || m_pWx != nullptr)
        return FALSE;
    // Top wins over left and right here just as in GetCreationSide, so the buttons run in the
    // direction of the side where the pane is placed.
    bool vertical = (style & (CBRS_ALIGN_LEFT | CBRS_ALIGN_RIGHT)) != 0 && (style & CBRS_ALIGN_TOP) == 0;
    auto* tb = new wxToolBar(parent->GetWx(), toWxId(id), wxDefaultPosition, wxDefaultSize,
                             wxTB_FLAT | wxTB_NODIVIDER | (vertical ? wxTB_VERTICAL : wxTB_HORIZONTAL));
    tb->SetToolBitmapSize(wxSize(16, 16));
    // Keeps the toolbar receiving update events even when wxWidgets is set to send them only to
    // windows that ask for them. The buttons' enabled and checked states depend on those events.
    tb->SetExtraStyle(tb->GetExtraStyle() | wxWS_EX_PROCESS_UI_UPDATES);
    // Must be set before JoinFrame, which picks the kind of pane from it.
    m_bToolbarPane = true;
    JoinFrame(parent, tb, id, style);
    return TRUE;
}

// Null until CreateEx has made the window, which is why the other methods test the result.
wxToolBar* CToolBar::GetWxToolBar() const
{
    return dynamic_cast<wxToolBar*>(m_pWx);
}

// Replaces the present buttons. Both lookups come before ClearTools, so a failed call leaves the
// old buttons and ids in place.
BOOL CToolBar::LoadToolBar(UINT resourceId)
{
    const platform::ToolbarTemplate* tmpl = platform::findToolbarTemplate(resourceId);
    wxToolBar* tb = GetWxToolBar();
    if (tmpl == nullptr || tb == nullptr)
        return FALSE;
    tb->ClearTools();
    m_ids.clear();
    for (UINT id : tmpl->buttons) {
        // Id 0 marks a separator. It is stored in m_ids too, so that positions agree with the wx
        // tools: for 100, 0, 200 the last button has index 2.
        if (id == 0) {
            tb->AddSeparator();
        } else {
            // The tooltip on hover; the prompt goes to the status bar. Every
            // button can show its command's check state pressed, as the menu
            // shows its mark; the frame's update handler sets that state from
            // the command's own update, and clears what a click toggled on a
            // command that carries no check.
            CString prompt, tip;
            commandTexts(id, prompt, tip);
            tb->AddTool(toWxId(id), toWx(tip), buttonPicture(id, tip), wxBitmapBundle(), wxITEM_CHECK, toWx(tip),
                        toWx(prompt));
        }
        m_ids.push_back(id);
    }
    // wxWidgets lays out added tools only in Realize, so the best size below has to be read after
    // it.
    tb->Realize();
    if (m_pDockSite != nullptr && m_pDockSite->GetDockManager() != nullptr) {
        // The pane was described while the toolbar was still empty and needs the new size.
        wxAuiPaneInfo& pane = m_pDockSite->GetDockManager()->GetPane(tb);
        if (pane.IsOk())
            pane.BestSize(tb->GetBestSize());
    }
    return TRUE;
}

int CToolBar::GetCount() const
{
    return static_cast<int>(m_ids.size());
}

// Answers 0 for a separator and also for an index out of range.
UINT CToolBar::GetItemID(int index) const
{
    return index >= 0 && index < GetCount() ? m_ids[static_cast<size_t>(index)] : 0;
}

// The first match counts, so looking up 0 finds the first separator. -1 means the id is not on the
// bar.
int CToolBar::CommandToIndex(UINT id) const
{
    for (size_t i = 0; i < m_ids.size(); ++i)
        if (m_ids[i] == id)
            return static_cast<int>(i);
    return -1;
}

void CToolBar::GetButtonInfo(int index, UINT& id, UINT& style, int& image) const
{
    id = GetItemID(index);
    wxToolBar* tb = GetWxToolBar();
    const wxToolBarToolBase* tool = tb != nullptr && index >= 0 ? tb->GetToolByPos(index) : nullptr;
    // The style comes from the wx tool, not from m_ids: a control placed by InsertControl has a
    // nonzero id there but still reports as a separator.
    style = tool != nullptr && (tool->IsSeparator() || tool->IsControl()) ? TBBS_SEPARATOR : TBBS_BUTTON;
    image = index;
}

void CToolBar::SetButtonInfo(int index, UINT id, UINT style, int width)
{
    wxToolBar* tb = GetWxToolBar();
    if (tb == nullptr || index < 0 || index >= GetCount())
        return;
    if ((style & TBBS_SEPARATOR) != 0) {
        // A place of `width` pixels: a separator that a control fills later.
        tb->DeleteToolByPos(static_cast<size_t>(index));
        // Inserting at the position just emptied keeps the later tools in step with their entries
        // in m_ids.
        tb->InsertSeparator(static_cast<size_t>(index));
        tb->Realize();
        (void)width;
    }
    m_ids[static_cast<size_t>(index)] = id;
}

// Swaps the tool at index for the control, so the number of entries and the later indexes stay the
// same.
BOOL CToolBar::InsertControl(int index, CWnd* control)
{
    wxToolBar* tb = GetWxToolBar();
    if (tb == nullptr || control == nullptr || control->GetWx() == nullptr || index < 0 || index >= GetCount())
        return FALSE;
    tb->DeleteToolByPos(static_cast<size_t>(index));
    tb->InsertControl(static_cast<size_t>(index), dynamic_cast<wxControl*>(control->GetWx()));
    control->DisownWx();  // the toolbar destroys its controls
    tb->Realize();
    // Recording the control's id lets CommandToIndex find its place.
    m_ids[static_cast<size_t>(index)] = static_cast<UINT>(control->GetDlgCtrlID());
    // The control can be wider than the tool it replaced, so the pane's best size is read again.
    if (m_pDockSite != nullptr && m_pDockSite->GetDockManager() != nullptr) {
        wxAuiPaneInfo& pane = m_pDockSite->GetDockManager()->GetPane(tb);
        if (pane.IsOk())
            pane.BestSize(tb->GetBestSize());
    }
    return TRUE;
}

void CToolBar::GetItemRect(int index, LPRECT rect) const
{
    *rect = RECT{0, 0, 0, 0};
    wxToolBar* tb = GetWxToolBar();
    if (tb == nullptr || index < 0 || index >= GetCount())
        return;
    const wxToolBarToolBase* tool = tb->GetToolByPos(index);
    if (tool != nullptr && tool->IsControl()) {
        // A control reports its own rectangle: x 10 and width 20 give left 10 and right 30.
        wxRect r = tool->GetControl()->GetRect();
        *rect = RECT{r.x, r.y, r.x + r.width, r.y + r.height};
        return;
    }
    wxSize s = tb->GetToolSize();
    bool vertical = (tb->GetWindowStyle() & wxTB_VERTICAL) != 0;
    // A button's place is worked out as index times the tool size along the bar: index 3 with
    // tools 24 pixels wide gives left 72 and right 96. A vertical bar counts downwards by the tool
    // height.
    int at = index * (vertical ? s.y : s.x);
    *rect = vertical ? RECT{0, at, s.x, at + s.y} : RECT{at, 0, at + s.x, s.y};
}

BOOL CToolBar::IsButtonEnabled(UINT id) const
{
    wxToolBar* tb = GetWxToolBar();
    return tb != nullptr && tb->GetToolEnabled(toWxId(id));
}

BOOL CToolBar::IsButtonChecked(UINT id) const
{
    wxToolBar* tb = GetWxToolBar();
    return tb != nullptr && tb->GetToolState(toWxId(id));
}

// Sends the update events at once instead of waiting for the next idle time.
void CToolBar::UpdateButtons()
{
    if (wxToolBar* tb = GetWxToolBar())
        tb->UpdateWindowUI(wxUPDATE_UI_NONE);
}

// ---- CStatusBar ----

BOOL CStatusBar::Create(CFrameWnd* parent, DWORD style, UINT id)
{
    // A wxFrame is required because the frame itself takes and places the status bar. JoinFrame is
    // not used, so the fields it would set are filled in below.
    wxFrame* frame = frameWx(parent);
    if (frame == nullptr || m_pWx != nullptr)
        return FALSE;
    auto* sb = new wxStatusBar(frame, toWxId(id));
    frame->SetStatusBar(sb);
    m_pDockSite = parent;
    m_nID = static_cast<int>(id);
    m_dwBarStyle = style;
    m_dwStyle = style;
    m_bVisible = (style & WS_VISIBLE) != 0;
    AttachWx(sb, true);
    parent->AddBar(this);
    sb->Show(m_bVisible);
    BindWx(sb, wxEVT_UPDATE_UI, [this](wxUpdateUIEvent& e) {
        e.Skip();
        // Update events travel up from child windows too; the id check limits the pane update to
        // the status bar's own event.
        if (e.GetId() == m_pWx->GetId())
            UpdatePanes();
    });
    return TRUE;
}

wxStatusBar* CStatusBar::GetWxStatusBar() const
{
    return dynamic_cast<wxStatusBar*>(m_pWx);
}

namespace {

// The update of one status pane: its text goes into the pane.
class PaneCmdUI : public CCmdUI {
public:
    PaneCmdUI(CStatusBar& bar, int index) : m_bar(bar) { m_nIndex = static_cast<UINT>(index); }
    void SetText(LPCTSTR text) override
    {
        CCmdUI::SetText(text);
        // This runs on each user interface update, so the pane is written only when its text
        // differs, which avoids needless repainting.
        if (m_bar.GetPaneText(static_cast<int>(m_nIndex)) != CString(text))
            m_bar.SetPaneText(static_cast<int>(m_nIndex), text, FALSE);
    }

private:
    CStatusBar& m_bar;
};

} // namespace

// Builds one PaneCmdUI per pane and sends it through the frame; a handler that calls SetText on it
// thereby writes into the pane. The message pane is skipped so that prompts stay in place.
void CStatusBar::UpdatePanes()
{
    CFrameWnd* frame = m_pDockSite;
    if (frame == nullptr)
        return;
    for (int i = 0; i < GetCount(); ++i) {
        const UINT id = m_ids[static_cast<size_t>(i)];
        if (id == ID_SEPARATOR)
            continue;
        PaneCmdUI ui(*this, i);
        ui.m_nID = id;
        ui.DoUpdate(frame, FALSE);
    }
}

BOOL CStatusBar::SetIndicators(const UINT* ids, int count)
{
    wxStatusBar* sb = GetWxStatusBar();
    // Refusing an empty list also guarantees that m_ids.front() below has an element.
    if (sb == nullptr || count <= 0)
        return FALSE;
    m_ids.assign(ids, ids + count);
    m_widths.clear();
    for (UINT id : m_ids) {
        if (id == ID_SEPARATOR) {
            // wxWidgets reads a negative width as a share of the space the fixed panes leave over.
            m_widths.push_back(-1);
            continue;
        }
        // A fixed pane as wide as its string.
        CString text;
        text.LoadString(id);
        // The 12 pixels are room around the text: a string 40 pixels wide gets a pane of 52.
        m_widths.push_back(sb->GetTextExtent(toWx(text)).x + 12);
    }
    // The field count has to be set before applyWidths, as wxWidgets expects one width per field.
    sb->SetFieldsCount(count);
    applyWidths();
    // The first pane says the program is idle until a prompt replaces it.
    CString idle;
    if (m_ids.front() == ID_SEPARATOR && idle.LoadString(AFX_IDS_IDLEMESSAGE))
        sb->SetStatusText(toWx(idle), 0);
    return TRUE;
}

// Passes the whole vector on, so m_widths must keep as many entries as the bar has fields.
void CStatusBar::applyWidths()
{
    if (wxStatusBar* sb = GetWxStatusBar())
        sb->SetStatusWidths(static_cast<int>(m_widths.size()), m_widths.data());
}

UINT CStatusBar::GetItemID(int index) const
{
    return index >= 0 && index < GetCount() ? m_ids[static_cast<size_t>(index)] : 0;
}

int CStatusBar::CommandToIndex(UINT id) const
{
    for (size_t i = 0; i < m_ids.size(); ++i)
        if (m_ids[i] == id)
            return static_cast<int>(i);
    return -1;
}

BOOL CStatusBar::SetPaneText(int index, LPCTSTR text, BOOL update)
{
    wxStatusBar* sb = GetWxStatusBar();
    if (sb == nullptr || index < 0 || index >= GetCount())
        return FALSE;
    sb->SetStatusText(toWx(text), index);
    // Repaints right away, so the text appears even while the program is busy and not handling
    // events.
    if (update)
        sb->Update();
    return TRUE;
}

CString CStatusBar::GetPaneText(int index) const
{
    wxStatusBar* sb = GetWxStatusBar();
    if (sb == nullptr || index < 0 || index >= GetCount())
        return {};
    return fromWx(sb->GetStatusText(index));
}

void CStatusBar::GetPaneInfo(int index, UINT& id, UINT& style, int& width) const
{
    id = GetItemID(index);
    // A negative stored width is what marks a stretching pane. An index out of range reports id 0,
    // normal style and width 0.
    style = index >= 0 && index < GetCount() && m_widths[static_cast<size_t>(index)] < 0 ? SBPS_STRETCH : SBPS_NORMAL;
    width = index >= 0 && index < GetCount() ? m_widths[static_cast<size_t>(index)] : 0;
}

void CStatusBar::SetPaneInfo(int index, UINT id, UINT style, int width)
{
    if (index < 0 || index >= GetCount())
        return;
    m_ids[static_cast<size_t>(index)] = id;
    // A stretching pane drops the given width and stores -1, so GetPaneInfo later reports -1 and
    // not the caller's number.
    m_widths[static_cast<size_t>(index)] = (style & SBPS_STRETCH) != 0 ? -1 : width;
    applyWidths();
}

void CStatusBar::GetItemRect(int index, LPRECT rect) const
{
    *rect = RECT{0, 0, 0, 0};
    wxStatusBar* sb = GetWxStatusBar();
    wxRect r;
    // The rectangle stays all zero when the index is out of range or wxWidgets cannot give the
    // field's place.
    if (sb != nullptr && index >= 0 && index < GetCount() && sb->GetFieldRect(index, r))
        *rect = RECT{r.x, r.y, r.x + r.width, r.y + r.height};
}

// Passes an empty tooltip, so a command with neither face nor stock art comes out as a coloured
// tile without a letter.
wxBitmap platform::ui::faceBitmap(UINT id)
{
    return buttonPicture(id, CString()).GetBitmap(kPictureSize);
}

// ---- CDialogBar ----

BOOL CDialogBar::Create(CFrameWnd* parent, UINT templateId, UINT style, UINT id)
{
    const platform::DialogTemplate* tmpl = platform::findDialogTemplate(templateId);
    if (tmpl == nullptr || parent == nullptr || parent->GetWx() == nullptr || m_pWx != nullptr)
        return FALSE;
    auto* panel = new wxPanel(parent->GetWx(), toWxId(id));
    // The template's size is converted with the help of the panel, so the panel has to exist
    // first.
    panel->SetClientSize(dluX(panel, tmpl->cx), dluY(panel, tmpl->cy));
    // Makes the template's size a lower bound for the best size that JoinFrame reads from the
    // panel.
    panel->SetMinSize(panel->GetSize());
    for (const platform::ControlTemplate& control : tmpl->controls)
        createControl(panel, control);
    // Set before JoinFrame, which copies the title into the pane's caption.
    m_strTitle = tmpl->caption;
    JoinFrame(parent, panel, id, style);
    return TRUE;
}

// ---- CSizingControlBar ----

BOOL CSizingControlBar::Create(LPCTSTR title, CFrameWnd* parent, UINT id, DWORD style)
{
    if (parent == nullptr || parent->GetWx() == nullptr || m_pWx != nullptr)
        return FALSE;
    auto* panel = new wxPanel(parent->GetWx(), toWxId(id), wxDefaultPosition, wxSize(220, 300));
    m_strTitle = title;
    // Has to come before JoinFrame to give the pane its caption, close button and resizing.
    m_bResizable = true;
    JoinFrame(parent, panel, id, style);
    // Replaces the best size JoinFrame took from the still empty panel. It needs the pane, so it
    // cannot come earlier.
    SetDockedSize(220, 300);
    return TRUE;
}

void CSizingControlBar::SetDockedSize(int width, int height)
{
    if (m_pDockSite == nullptr || m_pDockSite->GetDockManager() == nullptr || m_pWx == nullptr)
        return;
    wxAuiPaneInfo& pane = m_pDockSite->GetDockManager()->GetPane(m_pWx);
    // One size serves both states, so the bar keeps it when it is pulled out of the dock to float.
    if (pane.IsOk())
        pane.BestSize(width, height).FloatingSize(width, height);
}

// Reads the window's present size, not the one last given to SetDockedSize, so resizing by the
// user is included. Without a window the answer is 0 by 0.
CSize CSizingControlBar::GetDockedSize() const
{
    if (m_pWx == nullptr)
        return CSize(0, 0);
    wxSize s = m_pWx->GetSize();
    return CSize(s.x, s.y);
}
