/*
 * Shows the grid dialogs and the parameter help picture as modal windows over their models. The
 * grid window measures a full and a narrow width once at start-up, then switches between them
 * after commands as the model's panel opens or closes. It also places itself at a stored offset
 * from the centred position and reports later moves to the model. The help picture is drawn in
 * memory and scaled into its frame. Window factories are registered by dialog id during static
 * initialisation, so a model can be shown without its caller naming a window class.
 */
#include "orvex/lgp/ui/lgp_grid_dialogs_wnd.h"

#include <wx/dcmemory.h>
#include <wx/pen.h>
#include <wx/statbmp.h>
#include <wx/window.h>

#include "platform/ui/wx_support.h"

using platform::ui::toWxId;

CKLGPGridDlgWnd::CKLGPGridDlgWnd(CKLGPGridDlgBase& model, CWnd* parent) : CModelDialog(&model, parent), m_Model(model)
{
}

BOOL CKLGPGridDlgWnd::OnInitDialog()
{
    const BOOL result = CModelDialog::OnInitDialog();
    wxWindow* w = GetWx();
    if (w == nullptr)
        return result;
    m_iFullWidth = w->GetSize().GetWidth();
    m_iNarrowWidth = m_iFullWidth;
    // The narrow width ends where the project group begins. The group's x is in client
    // coordinates, so the window's borders are added: x 400 in a 620 wide window with a 604 wide
    // client area gives 416. Without the group both widths are equal and the panel never changes
    // the size.
    if (wxWindow* group = w->FindWindow(toWxId(CKLGPGridDlgBase::ID_PROJECT_GROUP)))
        m_iNarrowWidth = group->GetPosition().x + (w->GetSize().GetWidth() - w->GetClientSize().GetWidth());
    w->Centre();
    const wxPoint centred = w->GetPosition();
    // The model gets the centred position as the base for the offset: centre (300, 200) with
    // offset (40, -10) puts the window at (340, 190). The move handler is bound only afterwards,
    // so the starting position is handed over explicitly.
    m_Model.setCentredPosition(centred.x, centred.y);
    const POINT offset = m_Model.getStoredOffset();
    w->Move(centred.x + offset.x, centred.y + offset.y);
    m_Model.setWindowPosition(centred.x + offset.x, centred.y + offset.y);
    BindWx(w, wxEVT_MOVE, [this, w](wxMoveEvent& e) {
        const wxPoint p = w->GetPosition();
        m_Model.setWindowPosition(p.x, p.y);
        e.Skip();
    });
    if (auto* dot = dynamic_cast<CKLGPGridDotDlgModel*>(&m_Model)) {
        BindWx(w, wxEVT_HELP, [this, dot](wxHelpEvent&) {
            dot->openHelp();
            ShowModel();
        });
    }
    m_pHistoryLists = std::make_unique<CKHistoryLists>(w, &m_Model, Guarded([this] { ShowModel(); }));
    fitPanel();
    return result;
}

BOOL CKLGPGridDlgWnd::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const BOOL handled = CModelDialog::OnCommand(wParam, lParam);
    fitPanel();
    return handled;
}

// A full width of 0 means nothing has been measured yet, and resizing then would collapse the
// window. The height is kept, and an unchanged width causes no resize.
void CKLGPGridDlgWnd::fitPanel()
{
    wxWindow* w = GetWx();
    if (w == nullptr || m_iFullWidth == 0)
        return;
    const int width = m_Model.isPanelExpanded() ? m_iFullWidth : m_iNarrowWidth;
    if (w->GetSize().GetWidth() != width)
        w->SetSize(width, w->GetSize().GetHeight());
}

CKParamHelpDlg::CKParamHelpDlg(CKParamHelpModel& model, CWnd* parent) : CModelDialog(&model, parent) {}

BOOL CKParamHelpDlg::OnInitDialog()
{
    const BOOL result = CModelDialog::OnInitDialog();
    wxWindow* w = GetWx();
    wxWindow* frame = w != nullptr ? w->FindWindow(toWxId(CKParamHelpModel::ID_PICTURE)) : nullptr;
    if (frame != nullptr) {
        wxImage picture = makeParamHelpBitmap().ConvertToImage();
        const wxSize size = frame->GetSize();
        // wxImage can only be rescaled to positive sizes, so a collapsed frame skips this step.
        if (size.GetWidth() > 0 && size.GetHeight() > 0)
            picture.Rescale(size.GetWidth(), size.GetHeight(), wxIMAGE_QUALITY_HIGH);
        // The parent window owns the new control and destroys it, so no pointer is kept. It takes
        // the place of the frame, which is then hidden.
        new wxStaticBitmap(frame->GetParent(), wxID_ANY, wxBitmap(picture), frame->GetPosition(), size);
        frame->Hide();
    }
    return result;
}

wxBitmap makeParamHelpBitmap()
{
    wxBitmap bitmap(500, 400, 32);
    wxMemoryDC dc(bitmap);
    dc.SetBackground(*wxBLACK_BRUSH);
    dc.Clear();
    dc.SetTextForeground(*wxWHITE);
    const wxColour dotColour(255, 200, 0), measure(0, 200, 255);
    // Three lines of dashes (dots of growing size) with their measures.
    const int lines[3] = {60, 140, 220};
    for (int k = 0; k < 3; ++k) {
        int x = 40;
        for (int i = 0; i < 6; ++i) {
            // Dashes grow by 4 pixels along a line and by 6 from line to line: the first line runs
            // 24, 28 up to 44, and the second starts at 30.
            const int length = 24 + 4 * i + 6 * k;
            dc.SetPen(wxPen(dotColour, 6));
            dc.DrawLine(x, lines[k], x + length, lines[k]);
            if (k == 0 && i < 2) {
                // Dot size, and the pitch of dots for "End" (gap) and
                // "Center" (centre to centre).
                dc.SetPen(wxPen(measure, 1));
                dc.DrawLine(x, lines[k] - 14, x + length, lines[k] - 14);
                dc.DrawText(i == 0 ? L"S1" : L"S2", x + length / 2 - 6, lines[k] - 32);
            }
            const int gap = 30 + 6 * i + 4 * k;
            if (k == 1 && i == 1) {
                dc.SetPen(wxPen(measure, 1));
                dc.DrawLine(x + length, lines[k] + 14, x + length + gap, lines[k] + 14);
                dc.DrawText(L"P (End)", x + length, lines[k] + 18);
                // Half of the next dash is (length + 4) / 2, as dashes grow by 4. Here x is 104,
                // length 34 and gap 40, so the measure runs from centre 121 to centre 197, while
                // the "End" measure spans just the gap of 40.
                dc.DrawLine(x + length / 2, lines[k] - 14, x + length + gap + (length + 4) / 2, lines[k] - 14);
                dc.DrawText(L"P (Center)", x + length / 2, lines[k] - 32);
            }
            x += length + gap;
        }
    }
    dc.SetPen(wxPen(measure, 1));
    dc.DrawLine(20, lines[0], 20, lines[1]);
    dc.DrawText(L"L1", 4, (lines[0] + lines[1]) / 2 - 8);
    // Starts 4 pixels lower so that the L1 and L2 measures don't merge into one stroke.
    dc.DrawLine(20, lines[1] + 4, 20, lines[2]);
    dc.DrawText(L"L2", 4, (lines[1] + lines[2]) / 2 - 8);
    // The increments as differences.
    const wchar_t* formulas[] = {
        L"Size increment of dots = S2 - S1 (same line)",
        L"Size increment of lines = size on next line - size on this line",
        L"Pitch increment of dots = next pitch - this pitch (same line)",
        L"Pitch increment of lines = pitch on next line - pitch on this line",
        L"Line pitch increment = L2 - L1",
    };
    int y = 270;
    for (const wchar_t* f : formulas) {
        dc.DrawText(f, 20, y);
        y += 22;
    }
    // Releases the bitmap from the drawing context before it is handed out, since wxWidgets
    // expects a bitmap not to be selected into a context while used elsewhere.
    dc.SelectObject(wxNullBitmap);
    return bitmap;
}

void registerLgpGridWindows()
{
    // The downcast is unchecked, so these ids must only ever be used by models derived from
    // CKLGPGridDlgBase.
    auto showGrid = [](platform::CDialogModel& model) {
        CKLGPGridDlgWnd window(static_cast<CKLGPGridDlgBase&>(model));
        return static_cast<int>(window.DoModal());
    };
    platform::ui::registerModelWindow(IDD_LGP_DOT_GRID_DLG, showGrid);
    platform::ui::registerModelWindow(IDD_LGP_LINE_GRID_DLG, showGrid);
    platform::ui::registerModelWindow(IDD_PARAM_HELP, [](platform::CDialogModel& model) {
        CKParamHelpDlg window(static_cast<CKParamHelpModel&>(model));
        return static_cast<int>(window.DoModal());
    });
}

namespace {

// The variable exists for its initialiser, which performs the registration when the program loads.
[[maybe_unused]] const bool registered = [] {
    registerLgpGridWindows();
    return true;
}();

} // namespace
