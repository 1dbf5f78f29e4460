/*
 * Shows the speed chart as a child panel laid over a placeholder control and links it both ways
 * with the model's view. Mouse and scroll events go to the view first; chartChanged then copies
 * the view's scroll state and mouse mode back to the panel and asks for a repaint, and the paint
 * handler renders the view into an image kept in m_pLastPaint. The panel exists only once
 * OnInitDialog has found the placeholder, so chartChanged does nothing before that. A registration
 * run at program start makes this the window built for a CKSpeedViewDlg model.
 */
#include "orvex/machine/ui/speed_view_window.h"

#include "orvex/controls/ui/window_support.h"
#include "platform/dc_cairo.h"
#include "platform/scroll_info.h"
#include "platform/ui/wx_support.h"

#include <wx/dcclient.h>
#include <wx/panel.h>
#include <wx/utils.h>

CKSpeedViewWnd::CKSpeedViewWnd(CKSpeedViewDlg& model, CWnd* parent) : CModelDialog(&model, parent), m_model(model) {}

CKSpeedViewWnd::~CKSpeedViewWnd() = default;

BOOL CKSpeedViewWnd::OnInitDialog()
{
    CModelDialog::OnInitDialog();
    model().setBeeper([] { wxBell(); });
    createChart();
    return TRUE;
}

BOOL CKSpeedViewWnd::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const BOOL handled = CModelDialog::OnCommand(wParam, lParam);
    // Every command may have changed the chart (curve, visibility, zoom).
    chartChanged();
    return handled;
}

void CKSpeedViewWnd::chartChanged()
{
    if (m_pChart == nullptr)
        return;
    CKReverseView& view = model().view();
    // The highest position a wx bar reaches is its range less its page. With range 101 a page of 1
    // gives positions 0 to 100, and a page of 21 stops at 80.
    const CKChartScroll h = view.horizontalScroll(), v = view.verticalScroll();
    // The bars have range 0 to 100 (wx counts the page inside the range).
    m_pChart->SetScrollbar(wxHORIZONTAL, std::clamp(h.pos, 0, 100), std::clamp(h.page, 1, 101), 101);
    m_pChart->SetScrollbar(wxVERTICAL, std::clamp(v.pos, 0, 100), std::clamp(v.page, 1, 101), 101);
    // The zoom tool shows the zoom cursor over the chart.
    const int mode = view.mouseMode();
    // The cursor is set only when the mode changes; the initial -1 differs from mode 0, so the
    // first call sets it too.
    if (mode != m_iCursorMode) {
        m_iCursorMode = mode;
        m_pChart->SetCursor(mode == 1 ? programCursor(CKReverseView::ZOOM_CURSOR) : wxNullCursor);
    }
    m_pChart->Refresh(false);
}

void CKSpeedViewWnd::createChart()
{
    wxWindow* dialog = GetWx();
    wxWindow* place = dialog != nullptr ? dialog->FindWindow(platform::ui::toWxId(CKSpeedViewDlg::ID_CHART)) : nullptr;
    if (place == nullptr)
        return;
    // The panel is a child of the dialog, which destroys it; m_pChart is only a reference.
    m_pChart = new wxPanel(dialog, wxID_ANY, place->GetPosition(), place->GetSize(),
                           wxHSCROLL | wxVSCROLL | wxALWAYS_SHOW_SB | wxFULL_REPAINT_ON_RESIZE);
    m_pChart->SetBackgroundStyle(wxBG_STYLE_PAINT);
    platform::ui::keepScrollBarsShown(m_pChart);
    place->Hide();
    CKReverseView& view = model().view();
    const wxSize client = m_pChart->GetClientSize();
    view.setClientSize(client.x, client.y);

    BindWx(m_pChart, wxEVT_PAINT, [this](wxPaintEvent&) {
        wxPaintDC dc(m_pChart);
        CKReverseView& v = model().view();
        const wxSize size = m_pChart->GetClientSize();
        // The view takes the size at paint time, so the image matches the area it is drawn to.
        v.setClientSize(size.x, size.y);
        m_pLastPaint = renderChart(v);
        dc.DrawBitmap(platform::ui::imageBitmap(*m_pLastPaint), 0, 0);
    });
    m_pChart->Bind(wxEVT_ERASE_BACKGROUND, [](wxEraseEvent&) {});
    BindWx(m_pChart, wxEVT_SIZE, [this](wxSizeEvent& e) {
        const wxSize size = m_pChart->GetClientSize();
        model().view().setClientSize(size.x, size.y);
        chartChanged();
        e.Skip();
    });
    auto scroll = [this](wxScrollWinEvent& e, UINT code) {
        if (model().view().scroll(e.GetOrientation() == wxHORIZONTAL, code, e.GetPosition()))
            chartChanged();
    };
    bindWindowScrolls(*this, m_pChart, scroll, false);
    BindWx(m_pChart, wxEVT_LEFT_DOWN, [this](wxMouseEvent& e) {
        model().view().leftButtonDown(e.GetX(), e.GetY());
        // With the capture, a drag that leaves the chart still delivers its moves and the button
        // release here.
        m_pChart->CaptureMouse();
    });
    // The zoom tool's cursor over the chart.
    BindWx(m_pChart, wxEVT_SET_CURSOR, [this](wxSetCursorEvent& e) {
        const int cursor = model().view().cursorAt(e.GetX(), e.GetY());
        if (cursor != 0)
            e.SetCursor(programCursor(cursor));
        else
            e.Skip();
    });
    // A move only repaints the chart and updates the dialog's controls; scroll bars and cursor are
    // left until the button is released.
    BindWx(m_pChart, wxEVT_MOTION, [this](wxMouseEvent& e) {
        model().view().mouseMove(e.GetX(), e.GetY());
        model().chartMouseMoved();
        ShowModel();
        m_pChart->Refresh(false);
    });
    BindWx(m_pChart, wxEVT_LEFT_UP, [this](wxMouseEvent& e) {
        // wx asserts when a window without the capture releases it.
        if (m_pChart->HasCapture())
            m_pChart->ReleaseMouse();
        if (!model().view().leftButtonUp(e.GetX(), e.GetY()))
            model().beep();
        chartChanged();
    });
    chartChanged();
}

namespace {

[[maybe_unused]] const bool registered = [] {
    platform::ui::registerModelWindow([](platform::CDialogModel& model) -> std::unique_ptr<CModelDialog> {
        if (auto* dialog = dynamic_cast<CKSpeedViewDlg*>(&model))
            return std::make_unique<CKSpeedViewWnd>(*dialog);
        // Null declines any model of another type.
        return nullptr;
    });
    return true;
}();

} // namespace
