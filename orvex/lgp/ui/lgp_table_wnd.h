// The windows of the table tool: "Table Distribution" (433) paints its
// model's picture (preview and ruler strips) and passes the wheel, double
// clicks and its timers in; "Table Control" (424) lays an edit box over the
// double-clicked cell of its list, an owner-drawn list control whose cells
// that take no typing show grey; "Engrave Setting" (434) shows the
// engraving page on its tab. Each mirrors its model
// (orvex/lgp/lgp_table_dlg.h, orvex/lgp/lgp_table.h).
#pragma once

#include "orvex/controls/ui/list_ctrl_wnd.h"
#include "orvex/lgp/lgp_table.h"
#include "orvex/lgp/lgp_table_dlg.h"
#include "platform/ui/model_dialog.h"

class wxTextCtrl;

class CKLGPTableWnd : public CModelDialog, private IKLGPTableTimer {
public:
    explicit CKLGPTableWnd(CKLGPTableDlg& model, CWnd* parent = nullptr);
    ~CKLGPTableWnd() override;
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnTimer(UINT_PTR id) override;
    // The model's layout from the window's controls.
    void takeLayout();

private:
    void setTimer(UINT id, UINT periodMs) override;
    void killTimer(UINT id) override;
    void showCount();

    CKLGPTableDlg& m_Model;
};

class CKLGPTableSettingDlg : public CModelDialog {
public:
    explicit CKLGPTableSettingDlg(CKLGPTableControlModel& model, CWnd* parent = nullptr);
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnOK() override;
    // A double click on a cell (row, column of the list): the edit box over
    // it when the cell takes typing.
    bool beginEdit(int row, int column);
    // Enter in the edit box.
    bool endEdit();
    wxTextCtrl* editBox() const { return m_pEdit; }
    // The owner-drawn value table (null before the dialog opens).
    CKListCtrl* list() const { return m_pList; }

private:
    void hideEdit();
    // The column widths of the mode, and the dialog grown or shrunk around
    // the list (up to 15 points), Apply, OK and Cancel moving with its
    // bottom edge.
    void fitList();
    CKLGPTableControlModel& m_Model;
    CKListCtrl* m_pList = nullptr;
    wxTextCtrl* m_pEdit = nullptr;
};

class CKLGPTableEngraveSettingDlg : public CModelDialog {
public:
    explicit CKLGPTableEngraveSettingDlg(CKLGPTableEngraveModel& model, CWnd* parent = nullptr);
    BOOL OnInitDialog() override;
};

// Lets the program show the table tool's models in these windows.
void registerLgpTableWindows();
