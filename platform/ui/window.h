// Windows: CWnd over a wx window, with the framework's behaviour the program
// relies on: child controls found by numeric id, numbered messages sent
// (handled at once) and posted (handled by the message loop, also from
// worker threads), timers by id, placement, text, visibility and focus.
//
// A window's handlers are registered by its constructors: numbered messages
// with OnMessageId, control notifications (WM_COMMAND codes such as
// EN_KILLFOCUS) with OnNotifyCode, WM_NOTIFY codes with OnNotifyMsg, and
// commands and update requests as every command target does. Timer and
// notification handlers are plain functions, so tests may call them too.
//
// An object and its toolkit window do not end together: a top-level window
// the object destroys is deleted by the toolkit later (and hears the window
// system until then), and the object of a modal dialog often lives on the
// stack. So a handler bound on a toolkit window that reaches an object goes
// through BindWx (a callback handed to a control through Guarded): it runs
// only while the object holds the window it holds now.
#pragma once

#include "platform/cmd_target.h"
#include "platform/cstring.h"
#include "platform/int_geometry.h"
#include "platform/process.h"
#include "platform/scroll_info.h"
#include "platform/types.h"

#include <wx/event.h>
#include <wx/gdicmn.h>

#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <vector>

class wxWindow;
class CMenu;

using LPRECT = RECT*;
using LPCRECT = const RECT*;
using LPPOINT = POINT*;

// Numbered messages.
inline constexpr UINT WM_NULL = 0x0000;
inline constexpr UINT WM_CREATE = 0x0001;
inline constexpr UINT WM_DESTROY = 0x0002;
inline constexpr UINT WM_SIZE = 0x0005;
inline constexpr UINT WM_SETFOCUS = 0x0007;
inline constexpr UINT WM_KILLFOCUS = 0x0008;
inline constexpr UINT WM_PAINT = 0x000F;
inline constexpr UINT WM_CLOSE = 0x0010;
inline constexpr UINT WM_NOTIFY = 0x004E;
inline constexpr UINT WM_KEYDOWN = 0x0100;
inline constexpr UINT WM_KEYUP = 0x0101;
inline constexpr UINT WM_CHAR = 0x0102;
inline constexpr UINT WM_SYSKEYDOWN = 0x0104;
inline constexpr UINT WM_SYSKEYUP = 0x0105;
inline constexpr UINT WM_INITDIALOG = 0x0110;
inline constexpr UINT WM_COMMAND = 0x0111;
inline constexpr UINT WM_TIMER = 0x0113;
inline constexpr UINT WM_HSCROLL = 0x0114;
inline constexpr UINT WM_VSCROLL = 0x0115;
inline constexpr UINT WM_LBUTTONDOWN = 0x0201;
inline constexpr UINT WM_LBUTTONUP = 0x0202;
inline constexpr UINT WM_DROPFILES = 0x0233;
inline constexpr UINT WM_USER = 0x0400;

// ShowWindow commands (SW_HIDE, SW_SHOWNORMAL and SW_SHOW are in process.h).
inline constexpr int SW_SHOWMINIMIZED = 2;
inline constexpr int SW_SHOWMAXIMIZED = 3;
inline constexpr int SW_MAXIMIZE = 3;
inline constexpr int SW_SHOWNOACTIVATE = 4;
inline constexpr int SW_MINIMIZE = 6;
inline constexpr int SW_SHOWNA = 8;
inline constexpr int SW_RESTORE = 9;
inline constexpr int SW_SHOWDEFAULT = 10;

// Control notification codes (the high word of WM_COMMAND's wParam).
inline constexpr UINT BN_CLICKED = 0;
inline constexpr UINT BN_DOUBLECLICKED = 5;
inline constexpr UINT EN_SETFOCUS = 0x0100;
inline constexpr UINT EN_KILLFOCUS = 0x0200;
inline constexpr UINT EN_CHANGE = 0x0300;
inline constexpr UINT CBN_SELCHANGE = 1;
inline constexpr UINT CBN_EDITCHANGE = 5;
inline constexpr UINT CBN_KILLFOCUS = 4;
inline constexpr UINT LBN_SELCHANGE = 1;
inline constexpr UINT LBN_DBLCLK = 2;

// WM_NOTIFY codes.
inline constexpr int NM_CLICK = -2;
inline constexpr int NM_DBLCLK = -3;
inline constexpr int NM_CUSTOMDRAW = -12;
inline constexpr int LVN_ITEMCHANGED = -101;
inline constexpr int TCN_SELCHANGE = -551;
inline constexpr int UDN_DELTAPOS = -722;

// Scroll codes (low word of WM_HSCROLL/WM_VSCROLL's wParam): platform/scroll_info.h.

// Window styles the layer looks at.
inline constexpr DWORD WS_OVERLAPPED = 0x00000000;
inline constexpr DWORD WS_POPUP = 0x80000000;
inline constexpr DWORD WS_CHILD = 0x40000000;
inline constexpr DWORD WS_VISIBLE = 0x10000000;
inline constexpr DWORD WS_DISABLED = 0x08000000;
inline constexpr DWORD WS_CAPTION = 0x00C00000;
inline constexpr DWORD WS_BORDER = 0x00800000;
inline constexpr DWORD WS_THICKFRAME = 0x00040000;
inline constexpr DWORD WS_SYSMENU = 0x00080000;
inline constexpr DWORD WS_MINIMIZEBOX = 0x00020000;
inline constexpr DWORD WS_MAXIMIZEBOX = 0x00010000;
inline constexpr DWORD WS_TABSTOP = 0x00010000;
inline constexpr DWORD WS_OVERLAPPEDWINDOW = 0x00CF0000;
inline constexpr DWORD WS_EX_TOPMOST = 0x00000008;
inline constexpr DWORD WS_EX_ACCEPTFILES = 0x00000010;
inline constexpr DWORD FWS_ADDTOTITLE = 0x00008000;

// SetWindowPos flags.
inline constexpr UINT SWP_NOSIZE = 0x0001;
inline constexpr UINT SWP_NOMOVE = 0x0002;
inline constexpr UINT SWP_NOZORDER = 0x0004;
inline constexpr UINT SWP_SHOWWINDOW = 0x0040;
inline constexpr UINT SWP_HIDEWINDOW = 0x0080;

struct MSG {
    HWND hwnd = nullptr;
    UINT message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    DWORD time = 0;
    POINT pt{0, 0};
};
using LPMSG = MSG*;

// The header of a WM_NOTIFY message.
struct NMHDR {
    HWND hwndFrom = nullptr;
    UINT_PTR idFrom = 0;
    int code = 0;
};

// A window's placement: how it shows and where it lies when shown normally.
struct WINDOWPLACEMENT {
    UINT length = sizeof(WINDOWPLACEMENT);
    UINT flags = 0;
    UINT showCmd = SW_SHOWNORMAL;
    POINT ptMinPosition{-1, -1};
    POINT ptMaxPosition{-1, -1};
    RECT rcNormalPosition{0, 0, 0, 0};
};

inline constexpr WPARAM MAKEWPARAM(WORD lo, WORD hi)
{
    return static_cast<WPARAM>(MAKELONG(lo, hi));
}

class CWnd : public CCmdTarget {
    DECLARE_DYNAMIC(CWnd)
public:
    CWnd();
    ~CWnd() override;
    CWnd(const CWnd&) = delete;
    CWnd& operator=(const CWnd&) = delete;

    // The window's handle: the wx window, null before creation and after
    // destruction.
    HWND m_hWnd = nullptr;
    HWND GetSafeHwnd() const { return m_hWnd; }
    wxWindow* GetWx() const { return m_pWx; }
    static CWnd* FromHandle(HWND hWnd);

    // A plain child window (a panel), or a pop-up top-level window when the
    // style has WS_POPUP.
    virtual BOOL Create(LPCTSTR className, LPCTSTR windowName, DWORD style, const RECT& rect, CWnd* parent,
                        UINT id);
    virtual BOOL CreateEx(DWORD exStyle, LPCTSTR className, LPCTSTR windowName, DWORD style, int x, int y,
                          int width, int height, HWND parent, UINT id);
    // The object lets go of its window and of the objects of the window's
    // descendants (each hears WM_DESTROY and PostNcDestroy now); from then
    // on nothing the toolkit reports on those windows reaches them. A child
    // window is deleted at once, a top-level one by the toolkit later.
    virtual BOOL DestroyWindow();
    // Binds this object to the parent's control with that id (the control
    // then reports to and is driven through this object).
    BOOL SubclassDlgItem(UINT id, CWnd* parent);

    int GetDlgCtrlID() const;
    void SetDlgCtrlID(int id);
    // The child (at any depth) with that id: its own object when it has one,
    // else a wrapper kept by this window. Null when there is none.
    CWnd* GetDlgItem(int id) const;
    CWnd* GetParent() const;
    CWnd* GetTopLevelParent() const;

    void SetWindowText(LPCTSTR text);
    void GetWindowText(CString& text) const;
    int GetWindowTextLength() const;
    void SetDlgItemText(int id, LPCTSTR text);
    int GetDlgItemText(int id, CString& text) const;
    // The framework's number reading: optional spaces, an optional sign and
    // decimal digits; *ok false (and 0) for anything else or an overflow.
    void SetDlgItemInt(int id, UINT value, BOOL isSigned = TRUE);
    UINT GetDlgItemInt(int id, BOOL* ok = nullptr, BOOL isSigned = TRUE) const;
    void CheckDlgButton(int id, UINT check);
    UINT IsDlgButtonChecked(int id) const;

    BOOL ShowWindow(int cmd);
    BOOL IsWindowVisible() const;
    BOOL EnableWindow(BOOL enable = TRUE);
    BOOL IsWindowEnabled() const;
    BOOL IsIconic() const;
    BOOL IsZoomed() const;
    void MoveWindow(int x, int y, int width, int height, BOOL repaint = TRUE);
    void MoveWindow(LPCRECT rect, BOOL repaint = TRUE);
    BOOL SetWindowPos(const CWnd* insertAfter, int x, int y, int cx, int cy, UINT flags);
    void GetWindowRect(LPRECT rect) const;
    void GetClientRect(LPRECT rect) const;
    void ClientToScreen(LPPOINT point) const;
    void ClientToScreen(LPRECT rect) const;
    void ScreenToClient(LPPOINT point) const;
    void ScreenToClient(LPRECT rect) const;
    void CenterWindow(CWnd* alternateOwner = nullptr);
    BOOL GetWindowPlacement(WINDOWPLACEMENT* placement) const;
    BOOL SetWindowPlacement(const WINDOWPLACEMENT* placement);
    CWnd* SetFocus();
    static CWnd* GetFocus();
    void Invalidate(BOOL erase = TRUE);
    void UpdateWindow();
    DWORD GetStyle() const { return m_dwStyle; }
    void ModifyStyle(DWORD remove, DWORD add) { m_dwStyle = (m_dwStyle & ~remove) | add; }
    void DragAcceptFiles(BOOL accept = TRUE);
    CMenu* GetMenu() const;

    // Handles the message now, on the calling thread (the user-interface
    // thread).
    LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
    // Queues the message for the message loop; safe from any thread. False
    // when there is no window or no message loop. A message whose object or
    // window is gone by the time it comes up is dropped (another object made
    // at the same address, or another window of this object, does not get
    // it).
    BOOL PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
    // Starts (or restarts) timer `id`; WM_TIMER then arrives every `elapse`
    // milliseconds. Answers the id, 0 when there is no window.
    UINT_PTR SetTimer(UINT_PTR id, UINT elapse, void* unused = nullptr);
    BOOL KillTimer(UINT_PTR id);
    bool HasTimer(UINT_PTR id) const;

    // The message dispatch: registered message handlers first, then the
    // defaults (WM_COMMAND to OnCommand, WM_TIMER to OnTimer, WM_NOTIFY to
    // the notification handlers, WM_CLOSE to OnClose).
    virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    virtual LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    // WM_COMMAND: a control notification handler when one matches, else the
    // command (menu, accelerator, button click) is routed with OnCmdMsg.
    virtual BOOL OnCommand(WPARAM wParam, LPARAM lParam);
    virtual BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result);
    virtual void OnTimer(UINT_PTR id);
    virtual void OnClose();
    virtual BOOL PreTranslateMessage(MSG* msg);

    // Called by the layer when the wx window is gone (after WM_DESTROY).
    virtual void PostNcDestroy() {}

    // Binds a handler that reaches this object (or what it owns) to an event
    // of a toolkit window: its own, a child's or another window's. The
    // handler runs only while this object holds the window it holds now;
    // once the object has let that window go (DestroyWindow, the window's
    // end) or has ended, the event goes on to the toolkit's own handling as
    // if nothing were bound.
    template <typename Tag, typename Handler>
    void BindWx(wxEvtHandler* source, const Tag& type, Handler handler, int id = wxID_ANY, int lastId = wxID_ANY)
    {
        source->Bind(
            type,
            [life = LifeToken(), handler = std::move(handler)](auto& event) {
                if (life.expired()) {
                    event.Skip();
                    return;
                }
                handler(event);
            },
            id, lastId);
    }
    // A callback handed to a toolkit window (a control's drag or after-event
    // hook) that reaches this object: it does nothing once the object has let
    // go of the window it holds now, or has ended.
    template <typename Function>
    auto Guarded(Function function) const
    {
        return [life = LifeToken(), function = std::move(function)](auto&&... args) {
            if (!life.expired())
                function(std::forward<decltype(args)>(args)...);
        };
    }
    // Alive while this object holds the window it holds now (or, before it
    // has one, until it lets its first window go or ends).
    std::weak_ptr<const void> LifeToken() const { return m_life; }

    // Internal: binds an existing wx window to this object. With `owns` the
    // object destroys the window when it is deleted first.
    void AttachWx(wxWindow* window, bool owns);
    // Internal: the object lets go of its window (the handlers bound for it
    // through BindWx and Guarded stop reaching the object).
    void DetachWx();
    // The wx window is destroyed by its parent, not by this object.
    void DisownWx() { m_bOwnsWx = false; }
    // Internal: reports a control's notification to this (parent) window.
    void NotifyFromChild(CWnd* child, int id, UINT code);

protected:
    void OnMessageId(UINT message, std::function<LRESULT(WPARAM, LPARAM)> handler);
    void OnNotifyCode(UINT id, UINT code, std::function<void()> handler);
    void OnNotifyMsg(UINT id, int code, std::function<void(NMHDR*, LRESULT*)> handler);

    bool HasMessageHandler(UINT message) const { return m_messageHandlers.count(message) != 0; }
    bool HasNotifyCode(UINT id, UINT code) const { return m_notifyCodes.count({id, code}) != 0; }
    bool HasNotifyMsg(UINT id, int code) const { return m_notifyMsgs.count({id, code}) != 0; }

    wxWindow* m_pWx = nullptr;
    bool m_bOwnsWx = false;
    DWORD m_dwStyle = 0;
    int m_nID = 0;

    // A top-level window's place when last shown normally.
    wxRect m_rcNormal;

    // Destroys the window as DestroyWindow does, a top-level window too at
    // once: only for a window none of whose handlers is running (a modal
    // dialog after its run), which then leaves nothing behind that the
    // window system could still report to.
    BOOL DestroyWindowNow();

private:
    BOOL destroyWx(bool now);
    // The object hears WM_DESTROY, stops its timers, lets go of its window
    // and hears PostNcDestroy.
    void releaseWx();
    // releaseWx for the object of each descendant of the window.
    static void releaseDescendants(wxWindow* w);

    struct Timers;
    std::unique_ptr<Timers> m_timers;
    // Replaced each time the object lets a window go, reset when it ends.
    std::shared_ptr<const void> m_life = std::make_shared<int>(0);
    // This object's number among all objects ever made (posted messages
    // check it before delivery).
    const unsigned long long m_serial;
    std::map<UINT, std::function<LRESULT(WPARAM, LPARAM)>> m_messageHandlers;
    std::map<std::pair<UINT, UINT>, std::function<void()>> m_notifyCodes;
    std::map<std::pair<UINT, int>, std::function<void(NMHDR*, LRESULT*)>> m_notifyMsgs;
    // Wrappers handed out by GetDlgItem for controls without an object.
    mutable std::map<int, std::unique_ptr<CWnd>> m_wrappers;
};

BOOL IsWindow(HWND hWnd);

// Displays.
using HMONITOR = void*;
inline constexpr DWORD MONITOR_DEFAULTTONULL = 0;
inline constexpr DWORD MONITOR_DEFAULTTOPRIMARY = 1;
inline constexpr DWORD MONITOR_DEFAULTTONEAREST = 2;
struct MONITORINFO {
    DWORD cbSize = sizeof(MONITORINFO);
    RECT rcMonitor{0, 0, 0, 0};
    RECT rcWork{0, 0, 0, 0};
    DWORD dwFlags = 0;  // MONITORINFOF_PRIMARY
};
inline constexpr DWORD MONITORINFOF_PRIMARY = 1;
// The display the rectangle overlaps most; with MONITOR_DEFAULTTONULL null
// when it overlaps none.
HMONITOR MonitorFromRect(LPCRECT rect, DWORD flags);
BOOL GetMonitorInfo(HMONITOR monitor, MONITORINFO* info);
inline constexpr int SM_CXSCREEN = 0;
inline constexpr int SM_CYSCREEN = 1;
int GetSystemMetrics(int index);
