// The controls the program drives by id: edit, button (push, check, radio),
// static text, combo box, list box, list control (report view), progress
// bar, slider, spin button and tab strip. Each can be created on its own
// (Create) or bound to a control of a dialog template (SubclassDlgItem,
// DDX_Control). Controls report to their parent as the platform does:
// WM_COMMAND notifications (BN_CLICKED, EN_CHANGE, EN_KILLFOCUS,
// CBN_SELCHANGE, LBN_SELCHANGE) and WM_NOTIFY (NM_CUSTOMDRAW for sliders,
// LVN_ITEMCHANGED, TCN_SELCHANGE, UDN_DELTAPOS); sliders and spins also send
// WM_HSCROLL/WM_VSCROLL.
#pragma once

#include "platform/resources.h"
#include "platform/ui/window.h"

class wxWindow;

// Styles of the controls (as far as the layer honours them).
inline constexpr DWORD ES_NUMBER = 0x2000;
inline constexpr DWORD ES_READONLY = 0x0800;
inline constexpr DWORD ES_PASSWORD = 0x0020;
inline constexpr DWORD ES_MULTILINE = 0x0004;
inline constexpr DWORD TBS_VERT = 0x0002;
inline constexpr DWORD PBS_SMOOTH = 0x0001;
inline constexpr DWORD LVS_REPORT = 0x0001;
inline constexpr DWORD LVS_SINGLESEL = 0x0004;
inline constexpr DWORD CBS_DROPDOWNLIST = 0x0003;
inline constexpr DWORD CBS_DROPDOWN = 0x0002;

inline constexpr int CB_ERR = -1;
inline constexpr int LB_ERR = -1;
inline constexpr UINT BST_UNCHECKED = 0;
inline constexpr UINT BST_CHECKED = 1;
inline constexpr UINT LVNI_ALL = 0;
inline constexpr UINT LVNI_SELECTED = 2;
inline constexpr UINT LVIS_SELECTED = 2;
inline constexpr int LVCFMT_LEFT = 0;

namespace platform::ui {
// Makes the wx control for a template entry (parented to `parent`, placed
// in dialog units) and wires its notifications.
wxWindow* createControl(wxWindow* parent, const platform::ControlTemplate& control);
// Wires a control's wx events to the notifications its parent gets.
void bindControlEvents(wxWindow* control);
// An edit shown masked (a password): a plain edit is replaced by a masked
// one of the same id, place, text, state and tab place, which is answered
// (any other window is answered as it is).
wxWindow* maskEdit(wxWindow* control);
// The range of an up-down control (lower end first; it may run downward,
// as the default 100 to 0 does), which sets the way its arrows step; false
// for a window that is no up-down control.
bool setUpDownRange(wxWindow* control, int lower, int upper);
} // namespace platform::ui

class CStatic : public CWnd {
public:
    BOOL Create(LPCTSTR text, DWORD style, const RECT& rect, CWnd* parent, UINT id = 0xFFFF);
};

class CButton : public CWnd {
public:
    // A push button (or a check box with BS_AUTOCHECKBOX in style).
    BOOL Create(LPCTSTR text, DWORD style, const RECT& rect, CWnd* parent, UINT id);
    int GetCheck() const;
    void SetCheck(int check);
};
inline constexpr DWORD BS_AUTOCHECKBOX = 0x0003;

class CEdit : public CWnd {
public:
    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
    void SetSel(int start, int end, BOOL noScroll = FALSE);
    void LimitText(int maxChars);
    void SetReadOnly(BOOL readOnly = TRUE);
};

class CComboBox : public CWnd {
public:
    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
    int AddString(LPCTSTR text);
    int InsertString(int index, LPCTSTR text);
    int DeleteString(UINT index);
    void ResetContent();
    int GetCount() const;
    int GetCurSel() const;
    int SetCurSel(int index);
    void GetLBText(int index, CString& text) const;
    int FindStringExact(int startAfter, LPCTSTR text) const;
    int SetItemData(int index, DWORD_PTR data);
    DWORD_PTR GetItemData(int index) const;
};

class CListBox : public CWnd {
public:
    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
    int AddString(LPCTSTR text);
    int InsertString(int index, LPCTSTR text);
    int DeleteString(UINT index);
    void ResetContent();
    int GetCount() const;
    int GetCurSel() const;
    int SetCurSel(int index);
    void GetText(int index, CString& text) const;
    int SetItemData(int index, DWORD_PTR data);
    DWORD_PTR GetItemData(int index) const;
};

class CListCtrl : public CWnd {
public:
    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
    int InsertColumn(int column, LPCTSTR heading, int format = LVCFMT_LEFT, int width = -1);
    int GetColumnCount() const;
    int InsertItem(int index, LPCTSTR text);
    BOOL SetItemText(int item, int subItem, LPCTSTR text);
    CString GetItemText(int item, int subItem) const;
    int GetItemCount() const;
    BOOL DeleteItem(int item);
    BOOL DeleteAllItems();
    int GetNextItem(int start, UINT flags) const;
    int GetSelectionMark() const;
    BOOL SetItemState(int item, UINT state, UINT mask);
    UINT GetItemState(int item, UINT mask) const;
    BOOL SetItemData(int item, DWORD_PTR data);
    DWORD_PTR GetItemData(int item) const;
    BOOL EnsureVisible(int item, BOOL partialOk);
};

class CProgressCtrl : public CWnd {
public:
    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
    void SetRange(short lower, short upper) { SetRange32(lower, upper); }
    void SetRange32(int lower, int upper);
    void GetRange(int& lower, int& upper) const;
    int SetPos(int pos);
    int GetPos() const;
    int SetStep(int step);
    int StepIt();

private:
    int m_lower = 0;
    int m_upper = 100;
    int m_step = 10;
};

class CSliderCtrl : public CWnd {
public:
    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
    void SetRange(int minimum, int maximum, BOOL redraw = FALSE);
    int GetRangeMin() const;
    int GetRangeMax() const;
    void SetPos(int pos);
    int GetPos() const;
    // Reports NM_CUSTOMDRAW to the parent, as a repaint of the slider does.
    void NotifyDrawn();
};

class CSpinButtonCtrl : public CWnd {
public:
    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
    void SetRange32(int lower, int upper);
    void SetRange(short lower, short upper) { SetRange32(lower, upper); }
    void GetRange32(int& lower, int& upper) const;
    int SetPos32(int pos);
    int SetPos(int pos) { return SetPos32(pos); }
    int GetPos32(BOOL* error = nullptr) const;
    int GetPos() const { return GetPos32(); }
};

class CTabCtrl : public CWnd {
public:
    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
    int InsertItem(int index, LPCTSTR text);
    int GetItemCount() const;
    int GetCurSel() const;
    int SetCurSel(int index);
    BOOL DeleteAllItems();
};

// The header sent with a slider's NM_CUSTOMDRAW.
struct NMCUSTOMDRAW {
    NMHDR hdr;
    DWORD dwDrawStage = 0;
};
inline constexpr DWORD CDDS_PREPAINT = 0x00000001;
inline constexpr LRESULT CDRF_DODEFAULT = 0;

// The header of UDN_DELTAPOS.
struct NMUPDOWN {
    NMHDR hdr;
    int iPos = 0;
    int iDelta = 0;
};
