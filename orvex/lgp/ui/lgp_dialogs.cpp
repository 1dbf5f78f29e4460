/*
 * Puts the models of the measuring, info, engraving and line grid dialogs into windows; most of
 * the behaviour stays in the model and the window base classes. The engraving page adds the most
 * here: its paint handler asks the model for the sketch geometry and draws it. Since the model
 * only counts its repaint requests, the page compares that count after a command and refreshes
 * itself when it has moved.
 */
#include "orvex/lgp/ui/lgp_dialogs.h"

#include <wx/dc.h>
#include <wx/dcclient.h>
#include <wx/pen.h>
#include <wx/window.h>

#include "platform/ui/wx_support.h"

CKLGPMeasureDlg::CKLGPMeasureDlg(CWnd* parent, std::function<void()> closed)
    : CModelWindow<CKLGPMeasureModel>(parent, std::move(closed))
{
}

BOOL CKLGPMeasureDlg::OnInitDialog()
{
    const BOOL result = CModelDialog::OnInitDialog();
    if (wxWindow* window = GetWx())
        window->CentreOnParent();
    return result;
}

CKLGPStatDlg::CKLGPStatDlg(CWnd* parent) : CModelWindow<CKLGPStatModel>(parent) {}

CKLGPPageGridDotEngraveSettingDlg::CKLGPPageGridDotEngraveSettingDlg(CWnd* parent)
    : CKListCtrlWindow<CKLGPEngravePageModel>(parent)
{
}

BOOL CKLGPPageGridDotEngraveSettingDlg::OnInitDialog()
{
    const BOOL result = CKListCtrlWindow<CKLGPEngravePageModel>::OnInitDialog();
    if (wxWindow* window = GetWx()) {
        BindWx(window, wxEVT_PAINT, [this, window](wxPaintEvent&) {
            wxPaintDC dc(window);
            drawSketch(dc);
        });
    }
    // Read after the base set-up, so requests counted during it don't trigger a refresh at the
    // first command.
    m_iRepaintsShown = model().getRepaints();
    return result;
}

BOOL CKLGPPageGridDotEngraveSettingDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const BOOL handled = CModelDialog::OnCommand(wParam, lParam);
    // Several requests within one command end in a single Refresh, because only a difference from
    // the last count seen matters.
    if (model().getRepaints() != m_iRepaintsShown && GetWx() != nullptr) {
        m_iRepaintsShown = model().getRepaints();
        GetWx()->Refresh();
    }
    return handled;
}

void CKLGPPageGridDotEngraveSettingDlg::drawSketch(wxDC& dc)
{
    wxWindow* window = GetWx();
    if (window == nullptr)
        return;
    auto rectOf = [window](int id) {
        RECT r{0, 0, 0, 0};
        if (wxWindow* w = window->FindWindow(platform::ui::toWxId(static_cast<UINT>(id)))) {
            const wxRect g = w->GetRect();
            // wxRect's right and bottom are inclusive, RECT's exclusive: left 10 and width 100
            // give GetRight() 109, so 110 is stored.
            r = RECT{g.GetLeft(), g.GetTop(), g.GetRight() + 1, g.GetBottom() + 1};
        }
        return r;
    };
    const CKLGPEngravePageModel::Sketch s = model().sketch(rectOf(CKLGPEngravePageModel::ID_SKETCH_H),
                                                           rectOf(CKLGPEngravePageModel::ID_SKETCH_V));
    const wxColour blue(0, 0, 255);
    for (const auto& line : s.lines) {
        dc.SetPen(wxPen(blue, 1, line.dotted ? wxPENSTYLE_DOT : wxPENSTYLE_SOLID));
        dc.DrawLine(line.x0, line.y0, line.x1, line.y1);
    }
    if (s.arc) {
        dc.SetPen(wxPen(blue, 1, wxPENSTYLE_SOLID));
        dc.SetBrush(*wxTRANSPARENT_BRUSH);
        // DrawArc runs counter-clockwise from the first point to the second, so swapping them
        // would draw the complementary arc.
        const int cx = (s.arcBox.left + s.arcBox.right) / 2, cy = (s.arcBox.top + s.arcBox.bottom) / 2;
        dc.DrawArc(s.arcFrom.x, s.arcFrom.y, s.arcTo.x, s.arcTo.y, cx, cy);
    }
}

CKLGPPageGridSettingDlg::CKLGPPageGridSettingDlg(CWnd* parent) : CKListCtrlWindow<CKLGPLineGridPageModel>(parent) {}
