// The machine panel's window (dialog 234, a modeless child of the Console
// bar's container) over CKTabFacePlateModel: its timer 1 is the model's
// timer, window message 1129 is the jog, and four arrow buttons around
// "Keyboard Control" send that message when pressed and released. The
// stored-file information dialog (dialog 102) is a plain model window.
#pragma once

#include "orvex/machine/face_plate.h"
#include "orvex/machine/file_inform.h"
#include "platform/ui/model_dialog.h"

#include <memory>
#include <vector>

class CKSetting;
class wxWindow;

class CKTabFacePlateDlg : public CModelWindow<CKTabFacePlateModel>, public IKPanelTimer {
public:
    CKTabFacePlateDlg(CWnd* parent, CKSetting* setting);
    ~CKTabFacePlateDlg() override;

    BOOL OnInitDialog() override;
    void OnTimer(UINT_PTR id) override;

    // IKPanelTimer: the window's timers.
    void setTimer(UINT id, UINT periodMs) override;
    void killTimer(UINT id) override;

    // The arrow button of a direction (0 up, 1 down, 2 left, 3 right).
    wxWindow* arrowButton(int direction) const;

private:
    void createArrowButtons();
    std::vector<wxWindow*> m_arrows;
};

class CKFileInformDlg : public CModelWindow<CKFileInformModel> {
public:
    CKFileInformDlg(const CKArmFileRecord* record, CWnd* parent) : CModelWindow(parent, record) {}
};
