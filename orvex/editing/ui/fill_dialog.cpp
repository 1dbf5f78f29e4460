/*
 * Shows the fill model's dialog and paints the chosen pattern in it. A command goes through the
 * base dialog first; if the model's repaint counter has moved by then, the window is refreshed,
 * and the paint handler asks the model for the current figure and draws it. A static registration
 * lets the model layer create this window for such models.
 */
#include "orvex/editing/ui/fill_dialog.h"

#include <wx/dc.h>
#include <wx/dcclient.h>
#include <wx/window.h>

#include "platform/ui/wx_support.h"

CKGraphicsFillDlg::CKGraphicsFillDlg(CKGraphicsFillModel& model, CWnd* parent)
    : CModelDialog(&model, parent), m_model(model)
{
}

BOOL CKGraphicsFillDlg::OnInitDialog()
{
    const BOOL result = CModelDialog::OnInitDialog();
    if (wxWindow* window = GetWx()) {
        BindWx(window, wxEVT_PAINT, [this, window](wxPaintEvent&) {
            wxPaintDC dc(window);
            drawPreview(dc);
        });
    }
    // Taking the count after initialisation keeps repaints requested during it from causing a
    // refresh at the first command.
    m_iRepaintsShown = model().getRepaints();
    return result;
}

BOOL CKGraphicsFillDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const BOOL handled = CModelDialog::OnCommand(wParam, lParam);
    if (model().getRepaints() != m_iRepaintsShown && GetWx() != nullptr) {
        m_iRepaintsShown = model().getRepaints();
        GetWx()->Refresh();
    }
    return handled;
}

CKFillPreview CKGraphicsFillDlg::previewFigure()
{
    RECT group{0, 0, 0, 0};
    if (GetWx() != nullptr) {
        if (wxWindow* box = GetWx()->FindWindow(platform::ui::toWxId(CKGraphicsFillModel::ID_PREVIEW))) {
            const wxRect r = box->GetRect();
            // wxRect's right and bottom are inclusive, RECT's exclusive: left 10 and width 100
            // give GetRight 109, hence 110.
            group = RECT{r.GetLeft(), r.GetTop(), r.GetRight() + 1, r.GetBottom() + 1};
        }
    }
    return model().previewFigure(group);
}

void CKGraphicsFillDlg::drawPreview(wxDC& dc)
{
    const CKFillPreview figure = previewFigure();
    dc.SetPen(*wxBLACK_PEN);
    dc.SetBrush(*wxTRANSPARENT_BRUSH);
    const RECT& r = figure.box;
    const wxRect box(r.left, r.top, r.right - r.left, r.bottom - r.top);
    switch (figure.kind) {
    case FILL_ELLIPSE:
        dc.DrawEllipse(box);
        break;
    case FILL_RECTANGLE:
        dc.DrawRectangle(box);
        break;
    case FILL_TRIANGLE: {
        wxPoint corners[3];
        for (int i = 0; i < 3; ++i)
            corners[i] = wxPoint(figure.triangle[i].x, figure.triangle[i].y);
        dc.DrawPolygon(3, corners);
        break;
    }
    default:
        break;
    }
}

namespace {

[[maybe_unused]] const bool registered = [] {
    // Returning null for any other model tells the caller that this factory has no window for it.
    platform::ui::registerModelWindow([](platform::CDialogModel& model) -> std::unique_ptr<CModelDialog> {
        if (auto* fill = dynamic_cast<CKGraphicsFillModel*>(&model))
            return std::make_unique<CKGraphicsFillDlg>(*fill);
        return nullptr;
    });
    return true;
}();

} // namespace
