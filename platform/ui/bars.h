// Control bars docked around a frame: toolbars (buttons from a toolbar
// resource, with update requests for enable and check), the status bar
// (panes by indicator id), dialog bars (a dialog template on a bar) and the
// resizable docking bar with a caption whose size is kept with the frame's
// bar state. A bar passes its controls' commands and notifications on to
// its frame.
#pragma once

#include "platform/ui/frame.h"
#include "platform/ui/window.h"

#include <vector>

class wxToolBar;
class wxStatusBar;

inline constexpr UINT TBBS_BUTTON = 0x0000;
inline constexpr UINT TBBS_SEPARATOR = 0x0001;
inline constexpr UINT TBBS_CHECKBOX = 0x0002;
inline constexpr UINT SBPS_NORMAL = 0x0000;
inline constexpr UINT SBPS_STRETCH = 0x0800;

class CControlBar : public CWnd {
    DECLARE_DYNAMIC(CControlBar)
public:
    CControlBar();
    ~CControlBar() override;

    void EnableDocking(DWORD dockStyle);
    DWORD GetEnabledDocking() const { return m_dwDockStyle; }
    DWORD GetBarStyle() const { return m_dwBarStyle; }
    void SetBarStyle(DWORD style) { m_dwBarStyle = style; }
    // Shown in its frame (docked or floating).
    BOOL IsVisible() const;
    CFrameWnd* GetDockingFrame() const { return m_pDockSite; }
    // The side it was created for (CBRS_ALIGN_*).
    DWORD GetCreationSide() const;
    // The name under which the frame's layout keeps the bar.
    CString GetPaneName() const;
    CString m_strTitle;

    // Commands and notifications of the bar's controls go on to the frame.
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, void* pHandlerInfo) override;

    // Internal: visibility before the bar has joined the frame's layout.
    bool m_bVisible = true;
    // The frame's layout treats the bar as a toolbar (fixed rows of buttons).
    bool m_bToolbarPane = false;
    bool m_bResizable = false;

protected:
    // Joins the frame: the bar's wx window becomes a pane of its layout.
    void JoinFrame(CFrameWnd* frame, wxWindow* window, UINT id, DWORD style);

    CFrameWnd* m_pDockSite = nullptr;
    DWORD m_dwDockStyle = 0;
    DWORD m_dwBarStyle = 0;
};

class CToolBar : public CControlBar {
    DECLARE_DYNAMIC(CToolBar)
public:
    BOOL CreateEx(CFrameWnd* parent, DWORD ctrlStyle = TBSTYLE_FLAT,
                  DWORD style = WS_CHILD | WS_VISIBLE | CBRS_ALIGN_TOP, const RECT* borders = nullptr,
                  UINT id = AFX_IDW_TOOLBAR);
    BOOL Create(CFrameWnd* parent, DWORD style = WS_CHILD | WS_VISIBLE | CBRS_TOP, UINT id = AFX_IDW_TOOLBAR)
    {
        return CreateEx(parent, TBSTYLE_FLAT, style, nullptr, id);
    }
    // The buttons of the toolbar resource (their tooltips from the string
    // table: the text after '\n' of the command's string).
    BOOL LoadToolBar(UINT resourceId);
    int GetCount() const;
    UINT GetItemID(int index) const;
    int CommandToIndex(UINT id) const;
    void GetButtonInfo(int index, UINT& id, UINT& style, int& image) const;
    // A separator of `width` pixels (TBBS_SEPARATOR) or a button.
    void SetButtonInfo(int index, UINT id, UINT style, int width);
    void GetItemRect(int index, LPRECT rect) const;
    // Places a control (made as a child of this bar) at the button's index,
    // in place of the separator there.
    BOOL InsertControl(int index, CWnd* control);
    // State after the last update request.
    BOOL IsButtonEnabled(UINT id) const;
    BOOL IsButtonChecked(UINT id) const;
    // Runs the update requests of every button now.
    void UpdateButtons();

    wxToolBar* GetWxToolBar() const;

private:
    std::vector<UINT> m_ids;
};

class CStatusBar : public CControlBar {
    DECLARE_DYNAMIC(CStatusBar)
public:
    BOOL Create(CFrameWnd* parent, DWORD style = WS_CHILD | WS_VISIBLE | CBRS_BOTTOM, UINT id = AFX_IDW_STATUS_BAR);
    BOOL CreateEx(CFrameWnd* parent, DWORD ctrlStyle = 0, DWORD style = WS_CHILD | WS_VISIBLE | CBRS_BOTTOM,
                  UINT id = AFX_IDW_STATUS_BAR)
    {
        (void)ctrlStyle;
        return Create(parent, style, id);
    }
    // One pane per id: ID_SEPARATOR the stretching message pane, any other
    // id a fixed pane as wide as its string (from the string table).
    BOOL SetIndicators(const UINT* ids, int count);
    int GetCount() const { return static_cast<int>(m_ids.size()); }
    UINT GetItemID(int index) const;
    int CommandToIndex(UINT id) const;
    BOOL SetPaneText(int index, LPCTSTR text, BOOL update = TRUE);
    CString GetPaneText(int index) const;
    void GetPaneInfo(int index, UINT& id, UINT& style, int& width) const;
    void SetPaneInfo(int index, UINT id, UINT style, int width);
    void GetItemRect(int index, LPRECT rect) const;
    // The framework's idle update of the panes: each pane with an id (not
    // the message pane) asks the frame's command routing (the active view
    // first) for its text, which SetText on the update puts into the pane.
    // The window runs it whenever it updates its user interface.
    void UpdatePanes();

    wxStatusBar* GetWxStatusBar() const;

private:
    void applyWidths();

    std::vector<UINT> m_ids;
    std::vector<int> m_widths;  // -1 stretch
};

class CDialogBar : public CControlBar {
    DECLARE_DYNAMIC(CDialogBar)
public:
    // The bar holds the controls of the dialog template.
    virtual BOOL Create(CFrameWnd* parent, UINT templateId, UINT style, UINT id);
};

// A docking bar with a caption that the user resizes; its size is part of
// the frame's bar state. Content goes into the bar's window (GetWx()).
class CSizingControlBar : public CControlBar {
    DECLARE_DYNAMIC(CSizingControlBar)
public:
    virtual BOOL Create(LPCTSTR title, CFrameWnd* parent, UINT id,
                        DWORD style = WS_CHILD | WS_VISIBLE | CBRS_TOP);
    // The size it takes when docked (and its best size when floating).
    void SetDockedSize(int width, int height);
    CSize GetDockedSize() const;
};
