// The window of the System Setting dialog: it owns the dialog's model
// (orvex/machine/console_dialog.h) and mirrors it. The tab control shows the
// pages of the edited device's family, each page a panel of its own that
// passes its controls' events to its page model, so equal control ids of
// the dialog and its pages never meet.
#pragma once

#include "orvex/machine/console_dialog.h"
#include "platform/ui/dialog.h"

#include <map>
#include <memory>
#include <vector>

class wxWindow;
class CKHistoryLists;
class CKSettingsPageWnd;

class CKSystemSettingWnd : public CDialog {
public:
    CKSystemSettingWnd(CWnd* parent, CKSetting* setting, CKDevice* device, int startPage);
    ~CKSystemSettingWnd() override;

    CKConsoleDlg& model() { return m_Model; }
    // Shows the model (the dialog's controls, the tabs and the shown pages).
    void ShowModel();
    // The wx control of a page's id on the panel of that page model.
    wxWindow* pageControl(platform::CDialogModel* page, int id);
    // The drop-down lists of a shown page's history edits (null for a page
    // not shown yet).
    CKHistoryLists* historyLists(platform::CDialogModel* page);

    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;

    // After an event: the model shown again, the window ended when the
    // model has.
    void followResult();
    bool isShowingModel() const { return m_bShowing; }

private:
    CKSettingsPageWnd* panelOf(platform::CDialogModel* page);
    void syncTabs();
    // Moves the keyboard focus to the control an RD page sent it to (a
    // value it refused).
    void followPageFocus();

    // Shows the model once the event being handled is over (the window
    // still there then).
    void showLater();

    friend class CKSettingsPageWnd;

    CKConsoleDlg m_Model;
    std::map<int, wxWindow*> m_Own;  // the dialog's own controls by id
    std::map<platform::CDialogModel*, std::unique_ptr<CKSettingsPageWnd>> m_Panels;
    std::vector<platform::CDialogModel*> m_ShownTabs;
    bool m_bShowing = false;
    bool m_bInPageEvent = false;  // a page's control is reporting
    bool m_bRebuilding = false;   // the tabs' pages are being replaced
    bool m_bShowPending = false;
    std::shared_ptr<bool> m_pAlive = std::make_shared<bool>(true);
};

// Runs the dialog modally (the System Setting command, start-up); answers
// whether start-up may go on (the quit flag clear).
bool runSystemSettingWindow(CWnd* parent, CKSetting* setting, CKDevice* device, int startPage);
