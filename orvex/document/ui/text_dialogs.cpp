#include "orvex/document/ui/text_dialogs.h"

#include "platform/dc_cairo.h"
#include "platform/ui/wx_support.h"

#include <wx/bitmap.h>
#include <wx/dcclient.h>
#include <wx/panel.h>

CKTextDlg::CKTextDlg(CKDoc* doc, CKText* text, CKSetting* setting, int mode, CWnd* parent)
    : CKListCtrlWindow<CKTextModel>(parent, doc, text, setting, mode)
{
}

BOOL CKTextDlg::OnInitDialog()
{
    // The preview is painted on a panel laid over the preview frame, of
    // its size, so the model draws at that size from the start.
    wxWindow* frame = GetWx() != nullptr
                          ? GetWx()->FindWindow(platform::ui::toWxId(static_cast<UINT>(CKTextModel::ID_PREVIEW)))
                          : nullptr;
    if (frame != nullptr) {
        m_pPreview = new wxPanel(frame->GetParent(), wxID_ANY, frame->GetPosition(), frame->GetSize());
        m_pPreview->SetBackgroundStyle(wxBG_STYLE_PAINT);
        frame->Hide();
        const wxSize size = m_pPreview->GetClientSize();
        model().setPreviewSize(size.x, size.y);
        BindWx(m_pPreview, wxEVT_PAINT, [this](wxPaintEvent&) {
            wxPaintDC dc(m_pPreview);
            if (CImageDC* picture = model().getPreviewImage(); picture != nullptr && picture->IsValid())
                dc.DrawBitmap(platform::ui::imageBitmap(*picture), 0, 0);
        });
    }
    const BOOL result = CKListCtrlWindow<CKTextModel>::OnInitDialog();
    // A colour chosen in the owner-drawn combo builds a new preview.
    if (CKColorComboBox* colour = colourCombo())
        colour->setAfterEvent(Guarded([this] {
            ShowModel();
            if (m_pPreview != nullptr)
                m_pPreview->Refresh(false);
        }));
    return result;
}

BOOL CKTextDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const BOOL handled = CKListCtrlWindow<CKTextModel>::OnCommand(wParam, lParam);
    // Every event may have built a new preview.
    if (m_pPreview != nullptr && IsWindowVisible())
        m_pPreview->Refresh(false);
    return handled;
}

namespace {

[[maybe_unused]] const bool g_colourCombos = [] {
    registerColourCombo(IDD_TEXT, CKTextModel::ID_COLOUR);
    registerColourCombo(IDD_FONT, CKFontModel::ID_COLOUR);
    return true;
}();

} // namespace
