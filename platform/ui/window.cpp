// CWnd over wx windows, and the layer's shared internals.
#include "platform/ui/window.h"

#include "platform/ui/menu.h"
#include "platform/ui/model_dialog.h"
#include "platform/ui/window_report.h"
#include "platform/ui/wx_support.h"

#include <wx/arrstr.h>
#include <wx/checkbox.h>
#include <wx/combobox.h>
#include <wx/display.h>
#include <wx/filedlg.h>
#include <wx/frame.h>
#include <wx/panel.h>
#include <wx/radiobut.h>
#include <wx/textctrl.h>
#include <wx/tglbtn.h>
#include <wx/timer.h>
#include <wx/weakref.h>
#include <wx/wx.h>

#include <atomic>
#include <climits>
#include <cwctype>
#include <mutex>
#include <unordered_map>

// Puts the CWnd interface on top of wx windows. A map leads from a wx window to its object and
// another records which objects exist, so events, timers and posted messages reach an object only
// while it is entered there. AttachWx makes the link and DetachWx cuts it; both teardown paths,
// from the object and from the toolkit, end in DetachWx. Messages run from SendMessage through
// WindowProc, where registered handlers come first, to DefWindowProc, which turns commands,
// notifications, timers and close into virtual calls. The remaining methods translate ids, text,
// placement, focus and monitors between the two conventions.
IMPLEMENT_DYNAMIC(CWnd, CCmdTarget)

namespace platform::ui {

namespace {

// Entries go in as a pair under the one mutex and are not removed, so an id keeps its wx id for
// the life of the process.
struct IdMap {
    std::mutex mutex;
    std::unordered_map<UINT, int> toWx;
    std::unordered_map<int, UINT> fromWx;
};

IdMap& idMap()
{
    static IdMap m;
    return m;
}

// No mutex guards these maps, unlike the id map, so windows and their objects must be handled on
// the interface thread.
struct WindowMap {
    std::unordered_map<const wxWindow*, CWnd*> objects;
    // The objects that exist, each with its serial number.
    std::unordered_map<const CWnd*, unsigned long long> live;
};

WindowMap& windowMap()
{
    static WindowMap m;
    return m;
}

} // namespace

// An id below 0x7FFF outside wx's own range (4999 to 5999) passes unchanged: 100 stays 100. An id
// such as 5000 would mean a stock item to wx, so it gets a reserved number instead. The same
// happens to -1 passed as UINT, which wx would otherwise read as "any id".
int toWxId(UINT id)
{
    bool plain = id < 0x7FFF && !(static_cast<int>(id) >= wxID_LOWEST && static_cast<int>(id) <= wxID_HIGHEST);
    if (plain)
        return static_cast<int>(id);
    IdMap& m = idMap();
    std::lock_guard lock(m.mutex);
    auto it = m.toWx.find(id);
    if (it != m.toWx.end())
        return it->second;
    // Still under the lock taken for the lookup, so two threads asking for the same new id cannot
    // reserve two numbers for it.
    int wxId = wxIdManager::ReserveId(1);
    m.toWx.emplace(id, wxId);
    m.fromWx.emplace(wxId, id);
    return wxId;
}

// The inverse of toWxId: reserved numbers are looked up and all others pass through. A negative id
// that wx gave by itself therefore comes back as a large UINT.
UINT fromWxId(int wxId)
{
    IdMap& m = idMap();
    std::lock_guard lock(m.mutex);
    auto it = m.fromWx.find(wxId);
    if (it != m.fromWx.end())
        return it->second;
    return static_cast<UINT>(wxId);
}

// The pointer is only compared, never followed, so a null or already deleted window is simply not
// found.
CWnd* windowOf(const wxWindow* window)
{
    auto& objects = windowMap().objects;
    auto it = objects.find(window);
    return it == objects.end() ? nullptr : it->second;
}

// A window has one object at a time: a second attach replaces the first object's entry. The first
// must be detached beforehand, since its later detach would erase the entry of its successor.
void attach(wxWindow* window, CWnd* wnd)
{
    windowMap().objects[window] = wnd;
}

void detach(wxWindow* window)
{
    windowMap().objects.erase(window);
}

bool isLive(const CWnd* wnd)
{
    return windowMap().live.count(wnd) != 0;
}

namespace {

// The object made with that serial number still exists (not merely another
// object at its address).
bool isLive(const CWnd* wnd, unsigned long long serial)
{
    auto it = windowMap().live.find(wnd);
    return it != windowMap().live.end() && it->second == serial;
}

unsigned long long nextSerial()
{
    static std::atomic<unsigned long long> last{0};
    return ++last;
}

} // namespace

// Turns the platform's filter string into the wildcard form of wx. "Drawings|*.abc; *.xyz||"
// splits at the bars, loses its empty tail and has its patterns trimmed, giving
// "Drawings|*.abc;*.xyz". The zero passed to split and join switches escaping off, so backslashes
// stay as they are.
wxString fileDialogFilter(const CString& filter)
{
    wxArrayString fields = wxSplit(toWx(filter), L'|', 0);
    // This also drops an empty pattern in the last place, so "Name|" leaves one field and gets its
    // pattern from the odd-count case below.
    while (!fields.empty() && fields.back().empty())
        fields.pop_back();
    if (fields.empty())
        return wxFileSelectorDefaultWildcardStr;
    // A last description without its patterns takes those it names in
    // parentheses ("Font(*.shx)"), else every file.
    if (fields.size() % 2 != 0) {
        const wxString& description = fields.back();
        // Both searches run from the end, so the last parentheses count. In "Font(*.shx)" they
        // stand at 4 and 10, and Mid(5, 5) yields "*.shx".
        const int open = description.Find(L'(', true);
        const int close = description.Find(L')', true);
        fields.push_back(open != wxNOT_FOUND && close > open ? description.Mid(open + 1, close - open - 1)
                                                             : wxString(L"*"));
    }
    // Descriptions at even places, their patterns after them.
    for (size_t i = 1; i < fields.size(); i += 2) {
        wxArrayString patterns;
        for (wxString pattern : wxSplit(fields[i], L';', 0)) {
            pattern.Trim(true).Trim(false);
            if (!pattern.empty())
                patterns.push_back(pattern);
        }
        fields[i] = patterns.empty() ? wxString(L"*") : wxJoin(patterns, L';', 0);
    }
    return wxJoin(fields, L'|', 0);
}

// Dialog units scale with the font of the given window, so its font must be set before positions
// are converted.
int dluX(wxWindow* window, int x)
{
    return window->ConvertDialogToPixels(wxPoint(x, 0)).x;
}

int dluY(wxWindow* window, int y)
{
    return window->ConvertDialogToPixels(wxPoint(0, y)).y;
}

namespace {

// All direct children are compared before any is descended into. With a duplicate id, a direct
// child therefore wins over one nested in an earlier panel.
wxWindow* findChild(wxWindow* parent, int wxId)
{
    for (wxWindow* child : parent->GetChildren()) {
        if (child->GetId() == wxId)
            return child;
    }
    for (wxWindow* child : parent->GetChildren()) {
        // Top-level children (dialogs, frames) are windows of their own.
        if (child->IsTopLevel())
            continue;
        if (wxWindow* found = findChild(child, wxId))
            return found;
    }
    return nullptr;
}

// Edits and combo boxes hold their content as a text entry's value; their label is something else,
// so the entry is tried first.
CString windowText(const wxWindow* w)
{
    if (auto* entry = dynamic_cast<const wxTextEntry*>(w))
        return fromWx(entry->GetValue());
    return fromWx(w->GetLabel());
}

void setWindowText(wxWindow* w, const CString& text)
{
    if (auto* entry = dynamic_cast<wxTextEntry*>(w)) {
        // Setting the text of an edit reports a change, as the platform does.
        entry->SetValue(toWx(text));
        return;
    }
    if (auto* top = dynamic_cast<wxTopLevelWindow*>(w)) {
        top->SetTitle(toWx(text));
        return;
    }
    w->SetLabel(toWx(text));
}

} // namespace

} // namespace platform::ui

using namespace platform::ui;

// Timers owned by a window; each reports WM_TIMER to it.
struct CWnd::Timers {
    class Timer : public wxTimer {
    public:
        Timer(CWnd* owner, UINT_PTR id) : m_owner(owner), m_id(id) {}
        void Notify() override
        {
            // The send must stay the last thing done here: a handler may call KillTimer, which
            // deletes this timer while Notify is still on the stack.
            if (isLive(m_owner))
                m_owner->SendMessage(WM_TIMER, m_id, 0);
        }

    private:
        CWnd* m_owner;
        UINT_PTR m_id;
    };
    // Keyed by timer id. Erasing an entry destroys the wx timer and thereby stops it, which is how
    // KillTimer and the teardown paths silence timers.
    std::map<UINT_PTR, std::unique_ptr<Timer>> timers;
};

CWnd::CWnd() : m_timers(std::make_unique<Timers>()), m_serial(nextSerial())
{
    windowMap().live.emplace(this, m_serial);
}

// Sends this object no WM_DESTROY and no PostNcDestroy, since a virtual call would no longer reach
// the derived class; a class that needs them must be ended with DestroyWindow first. Objects of
// descendant windows are still told, through releaseDescendants, when this object owns its window.
CWnd::~CWnd()
{
    m_life.reset();
    windowMap().live.erase(this);
    m_timers->timers.clear();
    m_wrappers.clear();
    if (m_pWx != nullptr) {
        // Both values are copied because DetachWx clears them.
        wxWindow* w = m_pWx;
        bool owns = m_bOwnsWx;
        DetachWx();
        if (owns) {
            releaseDescendants(w);
            w->Destroy();
        }
    }
}

// Answers null for a wx window without an object and makes no temporary one; GetDlgItem is the
// call that creates wrappers.
CWnd* CWnd::FromHandle(HWND hWnd)
{
    return windowOf(static_cast<wxWindow*>(hWnd));
}

BOOL IsWindow(HWND hWnd)
{
    return hWnd != nullptr && windowOf(static_cast<wxWindow*>(hWnd)) != nullptr;
}

namespace {
// The objects of a window's descendants stop owning their wx windows: wx
// destroys them with their parent, whatever order the objects go in.
void disownDescendants(wxWindow* w)
{
    for (wxWindow* child : w->GetChildren()) {
        if (CWnd* wnd = windowOf(child))
            wnd->DisownWx();
        disownDescendants(child);
    }
}

// Takes a parent-first snapshot, because handlers run during the release may change the live child
// lists. A weak reference turns null when its window is deleted in the meantime.
void collectDescendants(wxWindow* w, std::vector<wxWeakRef<wxWindow>>& out)
{
    for (wxWindow* child : w->GetChildren()) {
        out.emplace_back(child);
        collectDescendants(child, out);
    }
}
} // namespace

void CWnd::releaseDescendants(wxWindow* w)
{
    // Parents before their children, as the toolkit reports their end; a
    // released object may end windows or objects of its own, so each window
    // is looked at again when its turn comes. A control that mirrors a model
    // (an owner-drawn list or colour box, holding the model) hears nothing
    // more either: the model may go before the toolkit deletes the control.
    std::vector<wxWeakRef<wxWindow>> descendants;
    collectDescendants(w, descendants);
    for (const wxWeakRef<wxWindow>& child : descendants) {
        if (child == nullptr)
            continue;
        if (CWnd* wnd = windowOf(child))
            wnd->releaseWx();
        else if (dynamic_cast<ModelMirror*>(child.get()) != nullptr)
            child->SetEvtHandlerEnabled(false);
    }
}

// Ends the object's side without destroying the wx window, for a window that the toolkit or a
// parent is taking down. WM_DESTROY goes out while the handle is still valid. PostNcDestroy comes
// last because an override may delete the object, so no member may be touched after it.
void CWnd::releaseWx()
{
    WindowProc(WM_DESTROY, 0, 0);
    m_timers->timers.clear();
    m_wrappers.clear();
    DetachWx();
    PostNcDestroy();
}

void CWnd::AttachWx(wxWindow* window, bool owns)
{
    m_pWx = window;
    m_hWnd = window;
    m_bOwnsWx = owns;
    attach(window, this);
    if (auto* top = dynamic_cast<wxTopLevelWindow*>(window)) {
        // Remembers the normal place, which a maximised window no longer shows.
        auto track = [top](wxEvent& e) {
            e.Skip();
            CWnd* wnd = windowOf(top);
            if (wnd != nullptr && !top->IsMaximized() && !top->IsIconized() && !top->IsFullScreen())
                wnd->m_rcNormal = top->GetRect();
        };
        // The handlers capture the wx window and look its object up on every event. They stay
        // bound after a detach and then find nothing, instead of calling into a deleted object.
        top->Bind(wxEVT_SIZE, track);
        top->Bind(wxEVT_MOVE, track);
        m_rcNormal = top->GetRect();
    }
    window->Bind(wxEVT_DESTROY, [window](wxWindowDestroyEvent& e) {
        e.Skip();
        // Destroy events travel up from child windows, so a parent also sees those of its children
        // and must ignore them.
        if (e.GetEventObject() != window)
            return;
        CWnd* wnd = windowOf(window);
        // After DestroyWindow or the destructor the window is no longer in the map, so WM_DESTROY
        // is not sent a second time.
        if (wnd == nullptr)
            return;
        // Comes before releaseWx: its handlers may delete child objects, and one that still owned
        // its window would destroy it while wx is doing the same.
        disownDescendants(window);
        wnd->releaseWx();
    });
}

// Leaves the wx window itself alone and may be called without one. The life token is replaced
// rather than dropped because the object can attach another window later; in the destructor it is
// already null and stays so.
void CWnd::DetachWx()
{
    if (m_pWx != nullptr)
        detach(m_pWx);
    m_pWx = nullptr;
    m_hWnd = nullptr;
    m_bOwnsWx = false;
    // What was bound for that window stops reaching this object.
    if (m_life != nullptr)
        m_life = std::make_shared<int>(0);
}

// Makes a frame for a popup or when no parent window exists, otherwise a panel inside the parent.
// The window name is used for the frame only. Fails when the object already has a window. The
// rectangle holds corners: (10, 20, 110, 70) becomes 100 by 50 at (10, 20).
BOOL CWnd::Create(LPCTSTR /*className*/, LPCTSTR windowName, DWORD style, const RECT& rect, CWnd* parent, UINT id)
{
    if (m_pWx != nullptr)
        return FALSE;
    wxPoint pos(rect.left, rect.top);
    wxSize size(rect.right - rect.left, rect.bottom - rect.top);
    wxWindow* w = nullptr;
    if ((style & WS_POPUP) != 0 || parent == nullptr || parent->m_pWx == nullptr) {
        long wxStyle = (style & WS_CAPTION) != 0 ? wxDEFAULT_FRAME_STYLE : wxFRAME_NO_TASKBAR | wxBORDER_NONE;
        w = new wxFrame(parent != nullptr ? parent->m_pWx : nullptr, toWxId(id), toWx(windowName), pos, size,
                        wxStyle);
    } else {
        w = new wxPanel(parent->m_pWx, toWxId(id), pos, size);
    }
    m_dwStyle = style;
    m_nID = static_cast<int>(id);
    AttachWx(w, true);
    if ((style & WS_VISIBLE) != 0)
        w->Show();
    return TRUE;
}

BOOL CWnd::CreateEx(DWORD exStyle, LPCTSTR className, LPCTSTR windowName, DWORD style, int x, int y, int width,
                    int height, HWND parent, UINT id)
{
    CRect rect(x, y, x + width, y + height);
    // The comparison counts as 0 or 1, so WS_POPUP is added exactly when WS_CHILD is absent, which
    // sends Create to its frame branch. A parent handle without an object becomes a null parent
    // and also gives a frame.
    if (!Create(className, windowName, style | WS_POPUP * ((style & WS_CHILD) == 0), rect, FromHandle(parent), id))
        return FALSE;
    if ((exStyle & WS_EX_TOPMOST) != 0)
        m_pWx->SetWindowStyleFlag(m_pWx->GetWindowStyleFlag() | wxSTAY_ON_TOP);
    return TRUE;
}

BOOL CWnd::DestroyWindow()
{
    return destroyWx(false);
}

BOOL CWnd::DestroyWindowNow()
{
    return destroyWx(true);
}

BOOL CWnd::destroyWx(bool now)
{
    if (m_pWx == nullptr)
        return FALSE;
    wxWindow* w = m_pWx;
    // The object hears of its end while it still holds its window; then the
    // objects of the descendants end theirs, and the object lets its window
    // go before the toolkit hides it: nothing the toolkit reports on these
    // windows from now on (the focus leaving with the hide, the window
    // system's configure events for a top-level window that wx deletes only
    // later) reaches any of them.
    WindowProc(WM_DESTROY, 0, 0);
    releaseDescendants(w);
    m_timers->timers.clear();
    m_wrappers.clear();
    DetachWx();
    // The immediate form deletes the window before returning, but not one that wx is already
    // deleting, which would then be deleted twice.
    if (now && !w->IsBeingDeleted()) {
        delete w;
    } else {
        // A top-level window is deleted by wx later: it is hidden now.
        if (w->IsTopLevel())
            w->Hide();
        w->Destroy();
    }
    PostNcDestroy();
    return TRUE;
}

BOOL CWnd::SubclassDlgItem(UINT id, CWnd* parent)
{
    if (parent == nullptr || parent->m_pWx == nullptr)
        return FALSE;
    wxWindow* w = findChild(parent->m_pWx, toWxId(id));
    if (w == nullptr)
        return FALSE;
    // The wrapper that GetDlgItem may have made for this control must go before the attach. Its
    // destructor detaches the control, which afterwards would erase this object's own entry in the
    // window map.
    parent->m_wrappers.erase(static_cast<int>(id));
    m_nID = static_cast<int>(id);
    AttachWx(w, false);
    return TRUE;
}

int CWnd::GetDlgCtrlID() const
{
    return m_pWx != nullptr ? static_cast<int>(fromWxId(m_pWx->GetId())) : m_nID;
}

void CWnd::SetDlgCtrlID(int id)
{
    m_nID = id;
    if (m_pWx != nullptr)
        m_pWx->SetId(toWxId(static_cast<UINT>(id)));
}

// Searches nested panels too, not just direct children. A control without an object gets a wrapper
// that does not own it. Later calls find that wrapper through windowOf and return the same
// pointer, which stays valid until this window ends, the control is subclassed or a new control
// with the same id replaces it.
CWnd* CWnd::GetDlgItem(int id) const
{
    if (m_pWx == nullptr)
        return nullptr;
    wxWindow* w = findChild(m_pWx, toWxId(static_cast<UINT>(id)));
    if (w == nullptr)
        return nullptr;
    if (CWnd* own = windowOf(w))
        return own;
    auto wrapper = std::make_unique<CWnd>();
    wrapper->m_nID = id;
    wrapper->AttachWx(w, false);
    CWnd* result = wrapper.get();
    m_wrappers[id] = std::move(wrapper);
    return result;
}

CWnd* CWnd::GetParent() const
{
    if (m_pWx == nullptr)
        return nullptr;
    // Skips wx windows that have no object, such as helper panels between a control and its
    // dialog.
    for (wxWindow* p = m_pWx->GetParent(); p != nullptr; p = p->GetParent())
        if (CWnd* wnd = windowOf(p))
            return wnd;
    return nullptr;
}

CWnd* CWnd::GetTopLevelParent() const
{
    if (m_pWx == nullptr)
        return nullptr;
    return windowOf(wxGetTopLevelParent(m_pWx));
}

void CWnd::SetWindowText(LPCTSTR text)
{
    if (m_pWx != nullptr)
        setWindowText(m_pWx, CString(text));
}

void CWnd::GetWindowText(CString& text) const
{
    text = m_pWx != nullptr ? windowText(m_pWx) : CString();
}

int CWnd::GetWindowTextLength() const
{
    CString text;
    GetWindowText(text);
    return text.GetLength();
}

void CWnd::SetDlgItemText(int id, LPCTSTR text)
{
    if (CWnd* item = GetDlgItem(id))
        item->SetWindowText(text);
}

int CWnd::GetDlgItemText(int id, CString& text) const
{
    text.Empty();
    if (CWnd* item = GetDlgItem(id))
        item->GetWindowText(text);
    return text.GetLength();
}

// The flag decides how the same bits are read: 0xFFFFFFFF is written as "-1" when signed and as
// "4294967295" when not.
void CWnd::SetDlgItemInt(int id, UINT value, BOOL isSigned)
{
    CString text;
    if (isSigned)
        text.Format(L"%d", static_cast<int>(value));
    else
        text.Format(L"%u", value);
    SetDlgItemText(id, text);
}

// Accepts a whole number with blanks around it and nothing else: "12a" and "12 3" give 0 with ok
// FALSE, while "0" gives 0 with ok TRUE. A signed " -12 " returns 4294967284, which the caller
// casts back to int. ok is set TRUE only at the very end, so each early return reports failure.
UINT CWnd::GetDlgItemInt(int id, BOOL* ok, BOOL isSigned) const
{
    if (ok != nullptr)
        *ok = FALSE;
    CString text;
    if (GetDlgItem(id) == nullptr)
        return 0;
    GetDlgItemText(id, text);
    const wchar_t* p = text.GetString();
    while (*p == L' ' || *p == L'\t')
        ++p;
    bool negative = false;
    if (*p == L'-' || *p == L'+') {
        negative = *p == L'-';
        if (negative && !isSigned)
            return 0;
        ++p;
    }
    if (!std::iswdigit(*p))
        return 0;
    long long value = 0;
    for (; std::iswdigit(*p); ++p) {
        value = value * 10 + (*p - L'0');
        // Checked at every digit, so a long input cannot overflow the sum. The signed limit is one
        // above INT_MAX to let -2147483648 through; the same number without a minus is refused
        // after the loop.
        if (value > (isSigned ? static_cast<long long>(INT_MAX) + 1 : static_cast<long long>(UINT_MAX)))
            return 0;
    }
    while (*p == L' ' || *p == L'\t')
        ++p;
    if (*p != 0)
        return 0;
    if (isSigned && !negative && value > INT_MAX)
        return 0;
    if (ok != nullptr)
        *ok = TRUE;
    return static_cast<UINT>(negative ? -value : value);
}

// Any value but 0 checks the button, so a third state is not kept. Setting the value this way
// sends no click event.
void CWnd::CheckDlgButton(int id, UINT check)
{
    CWnd* item = GetDlgItem(id);
    if (item == nullptr || item->m_pWx == nullptr)
        return;
    if (auto* box = dynamic_cast<wxCheckBox*>(item->m_pWx))
        box->SetValue(check != 0);
    else if (auto* radio = dynamic_cast<wxRadioButton*>(item->m_pWx))
        radio->SetValue(check != 0);
    else if (auto* toggle = dynamic_cast<wxToggleButton*>(item->m_pWx))
        toggle->SetValue(check != 0);
}

UINT CWnd::IsDlgButtonChecked(int id) const
{
    CWnd* item = GetDlgItem(id);
    if (item == nullptr || item->m_pWx == nullptr)
        return 0;
    if (auto* box = dynamic_cast<wxCheckBox*>(item->m_pWx))
        return box->GetValue() ? 1 : 0;
    if (auto* radio = dynamic_cast<wxRadioButton*>(item->m_pWx))
        return radio->GetValue() ? 1 : 0;
    if (auto* toggle = dynamic_cast<wxToggleButton*>(item->m_pWx))
        return toggle->GetValue() ? 1 : 0;
    return 0;
}

// Returns whether the window was shown before, not whether the call worked. The maximised or
// minimised state is set before Show, so the window appears in its final state.
BOOL CWnd::ShowWindow(int cmd)
{
    if (m_pWx == nullptr)
        return FALSE;
    BOOL wasVisible = m_pWx->IsShown();
    auto* top = dynamic_cast<wxTopLevelWindow*>(m_pWx);
    switch (cmd) {
    case SW_HIDE:
        m_pWx->Hide();
        break;
    case SW_SHOWMAXIMIZED:
        if (top != nullptr)
            top->Maximize(true);
        m_pWx->Show();
        break;
    case SW_SHOWMINIMIZED:
    case SW_MINIMIZE:
        if (top != nullptr)
            top->Iconize(true);
        m_pWx->Show();
        break;
    case SW_RESTORE:
        if (top != nullptr) {
            top->Iconize(false);
            top->Maximize(false);
        }
        m_pWx->Show();
        break;
    default:
        m_pWx->Show();
        break;
    }
    return wasVisible;
}

BOOL CWnd::IsWindowVisible() const
{
    return m_pWx != nullptr && m_pWx->IsShown();
}

// Returns TRUE when the window was disabled before. The test looks at the window's own flag, so a
// control under a disabled parent still counts as enabled.
BOOL CWnd::EnableWindow(BOOL enable)
{
    if (m_pWx == nullptr)
        return FALSE;
    BOOL wasDisabled = !m_pWx->IsThisEnabled();
    m_pWx->Enable(enable != FALSE);
    return wasDisabled;
}

BOOL CWnd::IsWindowEnabled() const
{
    return m_pWx != nullptr && m_pWx->IsThisEnabled();
}

BOOL CWnd::IsIconic() const
{
    auto* top = dynamic_cast<wxTopLevelWindow*>(m_pWx);
    return top != nullptr && top->IsIconized();
}

BOOL CWnd::IsZoomed() const
{
    auto* top = dynamic_cast<wxTopLevelWindow*>(m_pWx);
    return top != nullptr && top->IsMaximized();
}

void CWnd::MoveWindow(int x, int y, int width, int height, BOOL /*repaint*/)
{
    // Without the flag wx reads -1 as "leave unchanged", and a window could not be placed at
    // coordinate -1.
    if (m_pWx != nullptr)
        m_pWx->SetSize(x, y, width, height, wxSIZE_ALLOW_MINUS_ONE);
}

void CWnd::MoveWindow(LPCRECT rect, BOOL repaint)
{
    MoveWindow(rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top, repaint);
}

BOOL CWnd::SetWindowPos(const CWnd* /*insertAfter*/, int x, int y, int cx, int cy, UINT flags)
{
    if (m_pWx == nullptr)
        return FALSE;
    if ((flags & SWP_NOMOVE) == 0)
        m_pWx->Move(x, y);
    if ((flags & SWP_NOSIZE) == 0)
        m_pWx->SetSize(cx, cy);
    if ((flags & SWP_SHOWWINDOW) != 0)
        m_pWx->Show();
    if ((flags & SWP_HIDEWINDOW) != 0)
        m_pWx->Hide();
    return TRUE;
}

namespace {
// The right and bottom edges lie just outside the area, by the platform's rule: x 10 with width
// 100 gives right 110, where GetRight of wx would give 109.
void toRect(const wxRect& r, LPRECT rect)
{
    rect->left = r.x;
    rect->top = r.y;
    rect->right = r.x + r.width;
    rect->bottom = r.y + r.height;
}
} // namespace

void CWnd::GetWindowRect(LPRECT rect) const
{
    if (m_pWx == nullptr) {
        *rect = RECT{0, 0, 0, 0};
        return;
    }
    toRect(m_pWx->GetScreenRect(), rect);
}

void CWnd::GetClientRect(LPRECT rect) const
{
    if (m_pWx == nullptr) {
        *rect = RECT{0, 0, 0, 0};
        return;
    }
    wxSize s = m_pWx->GetClientSize();
    *rect = RECT{0, 0, s.x, s.y};
}

void CWnd::ClientToScreen(LPPOINT point) const
{
    if (m_pWx == nullptr)
        return;
    wxPoint p = m_pWx->ClientToScreen(wxPoint(point->x, point->y));
    point->x = p.x;
    point->y = p.y;
}

void CWnd::ClientToScreen(LPRECT rect) const
{
    POINT a{rect->left, rect->top};
    POINT b{rect->right, rect->bottom};
    ClientToScreen(&a);
    ClientToScreen(&b);
    *rect = RECT{a.x, a.y, b.x, b.y};
}

void CWnd::ScreenToClient(LPPOINT point) const
{
    if (m_pWx == nullptr)
        return;
    wxPoint p = m_pWx->ScreenToClient(wxPoint(point->x, point->y));
    point->x = p.x;
    point->y = p.y;
}

void CWnd::ScreenToClient(LPRECT rect) const
{
    POINT a{rect->left, rect->top};
    POINT b{rect->right, rect->bottom};
    ScreenToClient(&a);
    ScreenToClient(&b);
    *rect = RECT{a.x, a.y, b.x, b.y};
}

void CWnd::CenterWindow(CWnd* /*alternateOwner*/)
{
    if (m_pWx != nullptr)
        m_pWx->Centre();
}

BOOL CWnd::GetWindowPlacement(WINDOWPLACEMENT* placement) const
{
    auto* top = dynamic_cast<wxTopLevelWindow*>(m_pWx);
    if (top == nullptr || placement == nullptr)
        return FALSE;
    // Minimised is tested first, so a window that is both minimised and maximised is reported as
    // minimised.
    placement->showCmd = top->IsIconized() ? SW_SHOWMINIMIZED : top->IsMaximized() ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL;
    // The place it had when last shown normally.
    wxRect normal = top->IsMaximized() || top->IsIconized() ? m_rcNormal : top->GetRect();
    if (normal.IsEmpty())
        normal = top->GetRect();
    toRect(normal, &placement->rcNormalPosition);
    return TRUE;
}

BOOL CWnd::SetWindowPlacement(const WINDOWPLACEMENT* placement)
{
    auto* top = dynamic_cast<wxTopLevelWindow*>(m_pWx);
    if (top == nullptr || placement == nullptr)
        return FALSE;
    const RECT& r = placement->rcNormalPosition;
    // An empty or inverted rectangle is ignored and the window keeps its place; the show command
    // is still applied.
    if (r.right > r.left && r.bottom > r.top) {
        if (top->IsMaximized())
            top->Maximize(false);
        top->SetSize(r.left, r.top, r.right - r.left, r.bottom - r.top);
        // Recorded here before a maximise below, because the size event that would record it may
        // arrive only when the window is no longer in its normal state.
        m_rcNormal = top->GetRect();
    }
    switch (placement->showCmd) {
    case SW_SHOWMAXIMIZED:
        top->Maximize(true);
        break;
    case SW_SHOWMINIMIZED:
    case SW_MINIMIZE:
        top->Iconize(true);
        break;
    case SW_HIDE:
        break;
    default:
        if (top->IsMaximized())
            top->Maximize(false);
        break;
    }
    return TRUE;
}

CWnd* CWnd::SetFocus()
{
    CWnd* previous = GetFocus();
    if (m_pWx != nullptr)
        m_pWx->SetFocus();
    return previous;
}

CWnd* CWnd::GetFocus()
{
    wxWindow* w = wxWindow::FindFocus();
    return w != nullptr ? windowOf(w) : nullptr;
}

void CWnd::Invalidate(BOOL erase)
{
    if (m_pWx != nullptr)
        m_pWx->Refresh(erase != FALSE);
}

void CWnd::UpdateWindow()
{
    if (m_pWx != nullptr)
        m_pWx->Update();
}

void CWnd::DragAcceptFiles(BOOL accept)
{
    if (m_pWx != nullptr)
        m_pWx->DragAcceptFiles(accept != FALSE);
}

CMenu* CWnd::GetMenu() const
{
    return nullptr;
}

LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message != WM_COMMAND)
        return WindowProc(message, wParam, lParam);
    // The window report counts the commands begun and ended (a test that
    // drives the program from outside learns so that one has run).
    platform::ui::noteCommand(LOWORD(wParam), true);
    // The destructor notes the end after WindowProc has returned, or when it throws. It uses
    // nothing of the window, so a command may delete this object.
    struct Ended {
        ~Ended() { platform::ui::noteCommand(0, false); }
    } ended;
    return WindowProc(message, wParam, lParam);
}

// TRUE means queued, not handled. The message is dropped if the object is gone, if another object
// now has its address, or if it holds a different window by then. Anything lParam points to must
// live until the queue is processed.
BOOL CWnd::PostMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    const HWND window = m_hWnd;
    if (window == nullptr || wxTheApp == nullptr)
        return FALSE;
    wxTheApp->CallAfter([this, serial = m_serial, window, message, wParam, lParam] {
        // The serial is tested first, so m_hWnd is never read from a deleted object.
        if (isLive(this, serial) && m_hWnd == window)
            SendMessage(message, wParam, lParam);
    });
    return TRUE;
}

// Setting an id that is already in use restarts that timer with the new interval instead of adding
// a second one. An interval of 0 becomes 1 millisecond. The timer repeats until it is killed or
// the window ends.
UINT_PTR CWnd::SetTimer(UINT_PTR id, UINT elapse, void* /*unused*/)
{
    if (m_pWx == nullptr)
        return 0;
    auto& timer = m_timers->timers[id];
    if (!timer)
        timer = std::make_unique<Timers::Timer>(this, id);
    timer->Start(static_cast<int>(elapse > 0 ? elapse : 1));
    return id;
}

BOOL CWnd::KillTimer(UINT_PTR id)
{
    return m_timers->timers.erase(id) != 0;
}

bool CWnd::HasTimer(UINT_PTR id) const
{
    return m_timers->timers.count(id) != 0;
}

void CWnd::OnMessageId(UINT message, std::function<LRESULT(WPARAM, LPARAM)> handler)
{
    m_messageHandlers[message] = std::move(handler);
}

void CWnd::OnNotifyCode(UINT id, UINT code, std::function<void()> handler)
{
    m_notifyCodes[{id, code}] = std::move(handler);
}

void CWnd::OnNotifyMsg(UINT id, int code, std::function<void(NMHDR*, LRESULT*)> handler)
{
    m_notifyMsgs[{id, code}] = std::move(handler);
}

// A registered handler replaces the default handling altogether: one for WM_TIMER keeps OnTimer
// from being called unless it does so itself. The handler runs out of the map, so it must not
// replace its own entry while running.
LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    auto it = m_messageHandlers.find(message);
    if (it != m_messageHandlers.end())
        return it->second(wParam, lParam);
    return DefWindowProc(message, wParam, lParam);
}

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_COMMAND:
        return OnCommand(wParam, lParam);
    case WM_NOTIFY: {
        LRESULT result = 0;
        OnNotify(wParam, lParam, &result);
        return result;
    }
    case WM_TIMER:
        OnTimer(wParam);
        return 0;
    case WM_CLOSE:
        OnClose();
        return 0;
    default:
        return 0;
    }
}

// The low word is the id and the high word the code: 0x00010064 with lParam 0 is accelerator code
// 1 for id 100. A handler registered for exactly this id and code wins and ends the search.
// Otherwise only clicks, menu items and accelerators go on to OnCmdMsg.
BOOL CWnd::OnCommand(WPARAM wParam, LPARAM lParam)
{
    UINT id = LOWORD(static_cast<DWORD>(wParam));
    UINT code = HIWORD(static_cast<DWORD>(wParam));
    auto it = m_notifyCodes.find({id, code});
    if (it != m_notifyCodes.end()) {
        it->second();
        return TRUE;
    }
    // A menu item, accelerator (code 1 without a control) or button click.
    if (code == BN_CLICKED || (code == 1 && lParam == 0))
        return OnCmdMsg(id, CN_COMMAND, nullptr, nullptr);
    return FALSE;
}

// lParam carries the address of the sender's header, which must stay valid during the call.
// Without a matching handler the result stays at the 0 that DefWindowProc set.
BOOL CWnd::OnNotify(WPARAM /*wParam*/, LPARAM lParam, LRESULT* result)
{
    auto* header = reinterpret_cast<NMHDR*>(lParam);
    if (header == nullptr)
        return FALSE;
    auto it = m_notifyMsgs.find({static_cast<UINT>(header->idFrom), header->code});
    if (it == m_notifyMsgs.end())
        return FALSE;
    it->second(header, result);
    return TRUE;
}

void CWnd::OnTimer(UINT_PTR /*id*/) {}

void CWnd::OnClose()
{
    DestroyWindow();
}

BOOL CWnd::PreTranslateMessage(MSG* /*msg*/)
{
    return FALSE;
}

// Id and code are cut to 16 bits each. The child's handle makes lParam non-zero, which keeps a
// control's notification code 1 from being taken for an accelerator in OnCommand.
void CWnd::NotifyFromChild(CWnd* child, int id, UINT code)
{
    SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), static_cast<WORD>(code)),
                reinterpret_cast<LPARAM>(child != nullptr ? child->m_hWnd : nullptr));
}

// Picks the display with the largest overlap; on a tie the first stays. Overlaps of 200 by 600 on
// display 0 and 600 by 600 on display 1 select index 1. Without any overlap the primary display is
// used, unless the caller asked for null.
HMONITOR MonitorFromRect(LPCRECT rect, DWORD flags)
{
    wxRect r(rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top);
    unsigned count = wxDisplay::GetCount();
    int best = -1;
    long bestArea = 0;
    for (unsigned i = 0; i < count; ++i) {
        wxRect overlap = wxDisplay(i).GetGeometry().Intersect(r);
        long area = static_cast<long>(overlap.width) * overlap.height;
        if (overlap.width > 0 && overlap.height > 0 && area > bestArea) {
            best = static_cast<int>(i);
            bestArea = area;
        }
    }
    if (best < 0) {
        if (flags == MONITOR_DEFAULTTONULL || count == 0)
            return nullptr;
        best = 0;
        for (unsigned i = 0; i < count; ++i)
            if (wxDisplay(i).IsPrimary())
                best = static_cast<int>(i);
    }
    // The handle is the display index plus one, so index 0 differs from null. GetMonitorInfo
    // subtracts it again and refuses a number beyond the current display count.
    return reinterpret_cast<HMONITOR>(static_cast<uintptr_t>(best + 1));
}

BOOL GetMonitorInfo(HMONITOR monitor, MONITORINFO* info)
{
    auto index = reinterpret_cast<uintptr_t>(monitor);
    if (index == 0 || index > wxDisplay::GetCount() || info == nullptr)
        return FALSE;
    wxDisplay display(static_cast<unsigned>(index - 1));
    toRect(display.GetGeometry(), &info->rcMonitor);
    toRect(display.GetClientArea(), &info->rcWork);
    info->dwFlags = display.IsPrimary() ? MONITORINFOF_PRIMARY : 0;
    return TRUE;
}

// Measures the display with index 0; a metric other than the two screen sizes answers 0.
int GetSystemMetrics(int index)
{
    wxRect r = wxDisplay(0u).GetGeometry();
    switch (index) {
    case SM_CXSCREEN: return r.width;
    case SM_CYSCREEN: return r.height;
    default: return 0;
    }
}
