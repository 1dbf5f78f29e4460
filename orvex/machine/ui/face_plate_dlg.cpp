/*
 * Connects the panel's model to window messages, timers and four arrow buttons placed around one
 * control. An arrow's press or release arrives as KM_PANEL_JOG, as does a jog from the Console
 * bar; the constructor's handler passes it to the model and then shows the model again. Timer
 * ticks reach the model the same way through OnTimer. The model starts and stops timers through
 * this window, so the destructor detaches it first.
 */
#include "orvex/machine/ui/face_plate_dlg.h"

#include "orvex/controls/ui/direction_bt.h"
#include "orvex/machine/console_bar.h"
#include "orvex/settings/message_bus.h"
#include "orvex/settings/program.h"
#include "platform/ui/wx_support.h"

#include <wx/dcclient.h>
#include <wx/panel.h>


CKTabFacePlateDlg::CKTabFacePlateDlg(CWnd* parent, CKSetting* setting)
    : CModelWindow(parent, setting, static_cast<IKPanelTimer*>(this))
{
    OnMessageId(KM_PANEL_JOG, [this](WPARAM w, LPARAM l) -> LRESULT {
        model().onJog(w, l);
        ShowModel();
        return 0;
    });
    // A device change goes over the bus, which reloads the panel through
    // the Console bar.
    model().setPublisher([](int id) {
        if (IKProgram* app = getProgram()) {
            CKMessage message(id, CString());
            app->publishMessage(&message, nullptr, 0);
        }
    });
    model().setFileInformOpener([this](const CKArmFileRecord& record) {
        CKFileInformDlg info(&record, this);
        info.DoModal();
    });
}

CKTabFacePlateDlg::~CKTabFacePlateDlg()
{
    // This window is the model's timer and ends before the model.
    if (GetWx() != nullptr)
        KillTimer(CKTabFacePlateModel::TIMER_STATUS);
    model().detachTimer();
}

BOOL CKTabFacePlateDlg::OnInitDialog()
{
    CModelWindow::OnInitDialog();
    createArrowButtons();
    return TRUE;
}

void CKTabFacePlateDlg::createArrowButtons()
{
    CWnd* keyboard = GetDlgItem(CKTabFacePlateModel::ID_KEYBOARD);
    if (keyboard == nullptr || GetWx() == nullptr)
        return;
    CRect r;
    keyboard->GetWindowRect(&r);
    // The buttons are children of this window, so their places need client coordinates.
    ScreenToClient(&r);
    const int cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
    // Each button keeps a 10 pixel gap from the control and is centred on its side. With the
    // control at left 100, right 200 and top 80, cx is 150 and the up button covers x 125 to 175,
    // y 20 to 70.
    const wxRect rects[4] = {
        {cx - 25, r.top - 60, 50, 50},
        {cx - 25, r.bottom + 10, 50, 50},
        {r.left - 60, cy - 25, 50, 50},
        {r.right + 10, cy - 25, 50, 50},
    };
    for (int d = 0; d < 4; ++d) {
        // 50 x 50 pixels, no caption, the two-pixel edge, the panel's
        // colours.
        auto* button =
            new CKDirectionBt(GetWx(), platform::ui::toWxId(CKTabFacePlateModel::ID_ARROW_UP + d), CString(), rects[d],
                              d, 2, CKDirectionBt::Colours{}, Guarded([this](int first, int second) {
                                  SendMessage(KM_PANEL_JOG, static_cast<WPARAM>(first), static_cast<LPARAM>(second));
                              }));
        m_arrows.push_back(button);
    }
}

wxWindow* CKTabFacePlateDlg::arrowButton(int direction) const
{
    // The list stays empty until OnInitDialog has run, or when the keyboard control is absent;
    // each direction then gives null.
    return direction >= 0 && static_cast<size_t>(direction) < m_arrows.size() ? m_arrows[direction] : nullptr;
}

void CKTabFacePlateDlg::OnTimer(UINT_PTR id)
{
    model().onTimer(static_cast<UINT>(id));
    ShowModel();
}

void CKTabFacePlateDlg::setTimer(UINT id, UINT periodMs) { SetTimer(id, periodMs); }

void CKTabFacePlateDlg::killTimer(UINT id) { KillTimer(id); }
