#include "orvex/machine/ui/face_plate_dlg.h"

#include "orvex/app/message_bus.h"
#include "orvex/app/ui/app.h"
#include "orvex/layers/colour_items.h"
#include "orvex/machine/console_bar.h"
#include "platform/ui/wx_support.h"

#include <wx/dcclient.h>
#include <wx/panel.h>

namespace {

// One arrow button: the arrow model decides press and release; the window
// draws its triangle and hands the mouse to it.
class ArrowButton : public wxPanel {
public:
    ArrowButton(wxWindow* parent, int id, int direction, const wxRect& rect, CKDirectionButton::Notify notify)
        : wxPanel(parent, id, rect.GetPosition(), rect.GetSize()),
          m_model(direction, rect.width, rect.height, std::move(notify))
    {
        Bind(wxEVT_PAINT, &ArrowButton::onPaint, this);
        Bind(wxEVT_LEFT_DOWN, [this](wxMouseEvent& e) {
            m_model.buttonDown(e.GetX(), e.GetY());
            if (m_model.hasCapture() && !HasCapture())
                CaptureMouse();
            Refresh();
        });
        Bind(wxEVT_LEFT_UP, [this](wxMouseEvent& e) {
            if (HasCapture())
                ReleaseMouse();
            m_model.buttonUp(e.GetX(), e.GetY());
            Refresh();
        });
        Bind(wxEVT_MOUSE_CAPTURE_LOST, [this](wxMouseCaptureLostEvent&) {
            m_model.buttonUp(-1, -1);
            Refresh();
        });
    }
    CKDirectionButton& model() { return m_model; }

private:
    void onPaint(wxPaintEvent&)
    {
        wxPaintDC dc(this);
        dc.SetBackground(wxBrush(GetParent()->GetBackgroundColour()));
        dc.Clear();
        int x[3], y[3];
        m_model.corners(x, y);
        wxPoint points[3] = {{x[0], y[0]}, {x[1], y[1]}, {x[2], y[2]}};
        const bool pressed = m_model.isPressed();
        dc.SetPen(wxPen(wxColour(0, 0, 255)));
        dc.SetBrush(wxBrush(pressed ? wxColour(0, 120, 0) : wxColour(250, 207, 194)));
        dc.DrawPolygon(3, points);
    }
    CKDirectionButton m_model;
};

} // namespace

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
        if (CKApp* app = getApp()) {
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
    ScreenToClient(&r);
    const int cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
    const wxRect rects[4] = {
        {cx - 25, r.top - 60, 50, 50},
        {cx - 25, r.bottom + 10, 50, 50},
        {r.left - 60, cy - 25, 50, 50},
        {r.right + 10, cy - 25, 50, 50},
    };
    for (int d = 0; d < 4; ++d) {
        auto* button = new ArrowButton(GetWx(), platform::ui::toWxId(CKTabFacePlateModel::ID_ARROW_UP + d), d,
                                       rects[d], [this](int first, int second) {
                                           SendMessage(KM_PANEL_JOG, static_cast<WPARAM>(first),
                                                       static_cast<LPARAM>(second));
                                       });
        m_arrows.push_back(button);
    }
}

wxWindow* CKTabFacePlateDlg::arrowButton(int direction) const
{
    return direction >= 0 && static_cast<size_t>(direction) < m_arrows.size() ? m_arrows[direction] : nullptr;
}

void CKTabFacePlateDlg::OnTimer(UINT_PTR id)
{
    model().onTimer(static_cast<UINT>(id));
    ShowModel();
}

void CKTabFacePlateDlg::setTimer(UINT id, UINT periodMs) { SetTimer(id, periodMs); }

void CKTabFacePlateDlg::killTimer(UINT id) { KillTimer(id); }
