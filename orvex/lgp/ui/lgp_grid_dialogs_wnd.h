// The windows of the dot-grid and line-grid dialogs and of the "Help" box:
// each mirrors its model (orvex/lgp/lgp_grid_dialogs.h). The grid dialogs
// fold their project panel away, keep their offset from the centre and
// (dot grid) open the help box on the help key, and the edits of their
// pages keep their drop-down histories; the help box shows the picture of
// the dot-grid parameters, drawn by the program.
#pragma once

#include "orvex/controls/ui/list_wnd_window.h"
#include "orvex/lgp/lgp_grid_dialogs.h"
#include "platform/ui/model_dialog.h"

#include <memory>

#include <wx/bitmap.h>

class CKLGPGridDlgWnd : public CModelDialog {
public:
    explicit CKLGPGridDlgWnd(CKLGPGridDlgBase& model, CWnd* parent = nullptr);
    // The drop-downs go while the pages they show are still there.
    ~CKLGPGridDlgWnd() override { m_pHistoryLists.reset(); }
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    // The width for the panel's state: whole, or up to the project group.
    void fitPanel();
    int getFullWidth() const { return m_iFullWidth; }
    int getNarrowWidth() const { return m_iNarrowWidth; }
    // The drop-down lists of the pages' history edits.
    CKHistoryLists* historyLists() const { return m_pHistoryLists.get(); }

private:
    CKLGPGridDlgBase& m_Model;
    std::unique_ptr<CKHistoryLists> m_pHistoryLists;
    int m_iFullWidth = 0;
    int m_iNarrowWidth = 0;
};

class CKParamHelpDlg : public CModelDialog {
public:
    explicit CKParamHelpDlg(CKParamHelpModel& model, CWnd* parent = nullptr);
    BOOL OnInitDialog() override;
};

// The help picture (bitmap 369): 500 x 400, black, three lines of dashes
// with the dot sizes, the dot pitches ("End" and "Center") and the line
// pitches, and below them the increments as differences of those measures.
wxBitmap makeParamHelpBitmap();

// Lets the program show these models in their own windows.
void registerLgpGridWindows();
