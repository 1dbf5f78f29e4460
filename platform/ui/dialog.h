// Dialogs made from dialog templates, modal (DoModal) and modeless
// (Create), with the framework's data exchange: DoDataExchange moves member
// values to the controls (UpdateData(FALSE)) and back with validation
// (UpdateData(TRUE)); a failed conversion or range check shows the
// framework's prompt, puts the focus on the control and makes UpdateData
// answer FALSE. IDOK and IDCANCEL (buttons, Enter, Escape, the close box)
// reach OnOK and OnCancel.
//
// DoModal goes through the dialog hook: the windowed program shows the
// dialog modally; a test's script gets the live dialog (controls made,
// OnInitDialog run), drives it and answers, or runs the real modal loop.
#pragma once

#include "platform/ui/controls.h"
#include "platform/ui/window.h"

#include <functional>

class CDataExchange;

class CDialog : public CWnd {
    DECLARE_DYNAMIC(CDialog)
public:
    CDialog();
    explicit CDialog(UINT templateId, CWnd* parent = nullptr);
    ~CDialog() override;

    virtual INT_PTR DoModal();
    // Modeless: makes the window from the template (hidden unless the
    // template is visible) and runs OnInitDialog.
    virtual BOOL Create(UINT templateId, CWnd* parent = nullptr);
    // A dialog whose template is a child form (a panel hosted inside another
    // window, as a control bar's page): Create then makes a child window of
    // the parent, without caption, border or the dialog's own key handling.
    void SetChildForm(bool child) { m_bChildForm = child; }
    bool IsChildForm() const { return m_bChildForm; }
    virtual BOOL OnInitDialog();
    virtual void OnOK();
    virtual void OnCancel();
    // Ends a modal dialog with the result (a modeless one is hidden).
    void EndDialog(int result);
    // A modeless dialog was shown or hidden (by ShowWindow, EndDialog or the
    // window system); shown again, it is open again (no longer ended).
    virtual void OnShowModeless(bool shown);
    BOOL UpdateData(BOOL saveAndValidate = TRUE);
    virtual void DoDataExchange(CDataExchange* pDX);

    UINT GetTemplateId() const { return m_nIDTemplate; }
    bool IsEnded() const { return m_bEnded; }
    int GetResult() const { return m_nModalResult; }
    // Test and script helper: presses the button (a BN_CLICKED from it).
    void ClickButton(int id);
    // Test and script helper: the control loses the focus (EN_KILLFOCUS).
    void KillFocus(int id);
    // Test and script helper: the Escape key.
    void PressEscape();

    BOOL PreTranslateMessage(MSG* msg) override;

    // A control of the dialog lost the keyboard focus: `report` tells its
    // owner the control was left (which may check the value typed). Cancel
    // never checks values: a control left while the dialog is ending or
    // has ended is not reported, and one left for a press on the Cancel
    // button is reported only when the focus goes on from Cancel without
    // the dialog having ended.
    static void ReportControlLeft(wxWindow* control, std::function<void()> report);

protected:
    // Makes the wx dialog with the template's controls.
    BOOL CreateFromTemplate(CWnd* parent);

    UINT m_nIDTemplate = 0;
    CWnd* m_pParentWnd = nullptr;
    int m_nModalResult = -1;
    bool m_bEnded = false;
    bool m_bModal = false;
    bool m_bChildForm = false;

private:
    // The Cancel button's press and the leave it holds back (see
    // ReportControlLeft).
    void BindCancelButton(wxWindow* container);
    bool m_bCancelPressed = false;
    std::function<void()> m_PendingLeave;
};

// Thrown by a failed exchange step; UpdateData catches it.
struct CUserException {};

class CDataExchange {
public:
    CDataExchange(CWnd* dialog, BOOL saveAndValidate) : m_bSaveAndValidate(saveAndValidate), m_pDlgWnd(dialog) {}

    // Records the control the next checks report on.
    HWND PrepareCtrl(int id);
    HWND PrepareEditCtrl(int id);
    // Focuses the last prepared control (selecting an edit's text) and
    // throws CUserException.
    [[noreturn]] void Fail();

    BOOL m_bSaveAndValidate;
    CWnd* m_pDlgWnd;
    int m_idLastControl = 0;
    BOOL m_bEditLastControl = FALSE;
};

// Text exchange with conversion. Integers read as the framework reads them
// (spaces, a sign, decimal digits, spaces); reals as a decimal number in
// the C locale. A text that does not convert shows "Please enter an
// integer." / "Please enter a number." and fails.
void DDX_Text(CDataExchange* pDX, int id, CString& value);
void DDX_Text(CDataExchange* pDX, int id, int& value);
void DDX_Text(CDataExchange* pDX, int id, UINT& value);
void DDX_Text(CDataExchange* pDX, int id, long long& value);
void DDX_Text(CDataExchange* pDX, int id, double& value);
void DDX_Text(CDataExchange* pDX, int id, float& value);
void DDX_Check(CDataExchange* pDX, int id, int& value);
// The index of the checked button of the group starting at id (-1: none).
void DDX_Radio(CDataExchange* pDX, int id, int& value);
void DDX_CBIndex(CDataExchange* pDX, int id, int& index);
void DDX_CBString(CDataExchange* pDX, int id, CString& value);
void DDX_LBIndex(CDataExchange* pDX, int id, int& index);
void DDX_Slider(CDataExchange* pDX, int id, int& value);
// Binds the object to the control (once).
void DDX_Control(CDataExchange* pDX, int id, CWnd& control);

// Range and length checks, run after the matching DDX_Text when saving:
// "Please enter an integer between %1 and %2." / "Please enter a number
// between %1 and %2." / "Please enter no more than %1 characters.".
void DDV_MinMaxInt(CDataExchange* pDX, int value, int minimum, int maximum);
void DDV_MinMaxUInt(CDataExchange* pDX, UINT value, UINT minimum, UINT maximum);
void DDV_MinMaxDouble(CDataExchange* pDX, double const& value, double minimum, double maximum);
void DDV_MinMaxFloat(CDataExchange* pDX, float const& value, float minimum, float maximum);
void DDV_MaxChars(CDataExchange* pDX, const CString& value, int count);
