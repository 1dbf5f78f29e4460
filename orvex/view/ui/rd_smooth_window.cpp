// The RD smoothing dialog's window (see rd_smooth_window.h).
#include "orvex/view/ui/rd_smooth_window.h"

#include "orvex/view/ui/view_ctrl_wnd.h"
#include "platform/ui/wx_support.h"

#include <wx/slider.h>
#include <wx/window.h>

using platform::ui::toWxId;

namespace {

// The preview window of the dialog: its wx window goes with the dialog's,
// whenever wx gets to it, and the object with it.
class CKSmoothPreviewWnd : public CKViewCtrlWnd {
protected:
    void PostNcDestroy() override { delete this; }
};

} // namespace

CKRdlcSmoothWnd::CKRdlcSmoothWnd(CKRdlcSmoothDlg* model, CWnd* parent)
    : CModelDialog(model, parent), m_pDialog(model)
{
}

CKRdlcSmoothWnd::~CKRdlcSmoothWnd()
{
    // The model lets go of the preview before its window goes.
    if (m_pDialog != nullptr)
        m_pDialog->attachPreview(nullptr);
    // A preview whose window is still ours goes now (it deletes itself).
    if (GetWx() != nullptr && m_pPreview != nullptr && m_pPreview->GetWx() != nullptr)
        m_pPreview->DestroyWindow();
}

BOOL CKRdlcSmoothWnd::OnInitDialog()
{
    CModelDialog::OnInitDialog();
    auto* preview = new CKSmoothPreviewWnd;
    if (preview->createOver(this, CKRdlcSmoothDlg::ID_PREVIEW)) {
        m_pPreview = preview;
        m_pDialog->attachPreview(&m_pPreview->ctrl());
    } else {
        delete preview;  // the dialog goes on without a preview
    }
    showSlider();
    if (GetWx() != nullptr) {
        if (auto* slider = dynamic_cast<wxSlider*>(GetWx()->FindWindow(toWxId(CKRdlcSmoothDlg::ID_SLIDER)))) {
            // The thumb let go (or any release of the mouse over the slider):
            // the percentage takes the last position and the keyboard goes to
            // the preview.
            auto release = [this, slider](wxEvent& e) {
                if (slider->GetValue() != m_pDialog->sliderPosition())
                    m_pDialog->slide(slider->GetValue());
                m_pDialog->releaseSlider();
                ShowModel();
                followFocus();
                e.Skip();
            };
            BindWx(slider, wxEVT_SCROLL_THUMBRELEASE, release);
            BindWx(slider, wxEVT_LEFT_UP, release);
        }
        bindWheel(GetWx());
    }
    return TRUE;
}

void CKRdlcSmoothWnd::bindWheel(wxWindow* window)
{
    if (window == nullptr || (m_pPreview != nullptr && window == m_pPreview->GetWx()))
        return;
    BindWx(window, wxEVT_MOUSEWHEEL, [this, window](wxMouseEvent& e) {
        const wxPoint screen = window->ClientToScreen(e.GetPosition());
        m_pDialog->wheel(static_cast<short>(e.GetWheelRotation() >= 0 ? 120 : -120), POINT{screen.x, screen.y});
        followFocus();
    });
    for (wxWindow* child : window->GetChildren())
        bindWheel(child);
}

void CKRdlcSmoothWnd::followFocus()
{
    const int id = m_pDialog->takeFocusRequest();
    if (id == 0 || GetWx() == nullptr)
        return;
    wxWindow* target = nullptr;
    if (id == CKRdlcSmoothDlg::ID_PREVIEW)
        target = m_pPreview != nullptr ? m_pPreview->GetWx() : nullptr;
    else
        target = GetWx()->FindWindow(toWxId(id));
    if (target != nullptr)
        target->SetFocus();
}

BOOL CKRdlcSmoothWnd::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const BOOL handled = CModelDialog::OnCommand(wParam, lParam);
    followFocus();
    return handled;
}

void CKRdlcSmoothWnd::showSlider()
{
    if (GetWx() == nullptr)
        return;
    if (auto* slider = dynamic_cast<wxSlider*>(GetWx()->FindWindow(toWxId(CKRdlcSmoothDlg::ID_SLIDER)))) {
        slider->SetRange(1, 100);
        if (slider->GetValue() != m_pDialog->sliderPosition())
            slider->SetValue(m_pDialog->sliderPosition());
    }
}

BOOL CKRdlcSmoothWnd::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    auto* header = reinterpret_cast<NMHDR*>(lParam);
    if (static_cast<int>(wParam) == CKRdlcSmoothDlg::ID_SLIDER && header != nullptr &&
        header->code == NM_CUSTOMDRAW && GetWx() != nullptr) {
        // While the slider draws, the percentage follows the thumb.
        if (auto* slider = dynamic_cast<wxSlider*>(GetWx()->FindWindow(toWxId(CKRdlcSmoothDlg::ID_SLIDER))))
            if (slider->GetValue() != m_pDialog->sliderPosition()) {
                m_pDialog->slide(slider->GetValue());
                ShowModel();
            }
        return TRUE;
    }
    return CModelDialog::OnNotify(wParam, lParam, result);
}

namespace {

[[maybe_unused]] const bool registered = [] {
    platform::ui::registerModelWindow([](platform::CDialogModel& model) -> std::unique_ptr<CModelDialog> {
        if (auto* dialog = dynamic_cast<CKRdlcSmoothDlg*>(&model))
            return std::make_unique<CKRdlcSmoothWnd>(dialog);
        return nullptr;
    });
    return true;
}();

} // namespace
