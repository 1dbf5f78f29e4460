/*
 * Shows a model of the selected elements' attributes in a dialog bar and carries input back into
 * it. A refresh makes the model read the selection and showModel() puts the result into the
 * controls; a command or Enter goes to the model and is followed by showModel() again. A flag
 * keeps that loop from feeding itself. Without a model, commands take the base class's way.
 */
#include "orvex/layers/ui/ele_attribute_bar.h"

#include "orvex/controls/ui/colour_boxes.h"
#include "orvex/layers/attribute_bar_operations.h"
#include "orvex/layers/ele_attribute_bar_model.h"
#include "platform/ui/model_dialog.h"
#include "platform/ui/wx_support.h"

#include <wx/event.h>
#include <wx/window.h>

CKEleAttributeBar::CKEleAttributeBar(CKSetting* setting)
    : m_pSetting(setting), m_pOperations(std::make_unique<CKAttributeBarOperations>())
{
    if (setting != nullptr)
        m_pModel = std::make_unique<CKEleAttributeBarModel>(setting, m_pOperations.get());
}

// Defined here because the unique_ptr members need the complete types, which the header merely
// declares.
CKEleAttributeBar::~CKEleAttributeBar() = default;

BOOL CKEleAttributeBar::Create(CFrameWnd* parent, UINT templateId, UINT style, UINT id)
{
    if (!CDialogBar::Create(parent, templateId, style, id))
        return FALSE;
    // The controls exist once the base has created the window, so the model is connected after
    // that.
    if (m_pModel != nullptr) {
        m_pModel->init();
        // The layer colour is an owner-drawn colour combo; getting the focus
        // refills it with the palette's layers (the model's focus event).
        if (auto* combo = replaceColourControl<CKColorComboBox>(GetWx(), m_pModel.get(), ID_LAYER_COLOUR))
            combo->setAfterEvent(Guarded([this] { showModel(); }));
        // Enter in an edit of the bar applies that edit.
        BindWx(GetWx(), wxEVT_CHAR_HOOK, [this](wxKeyEvent& e) {
            wxWindow* focus = wxWindow::FindFocus();
            const int code = e.GetKeyCode();
            if (m_pModel != nullptr && focus != nullptr && (code == WXK_RETURN || code == WXK_NUMPAD_ENTER)) {
                const int control = static_cast<int>(platform::ui::fromWxId(focus->GetId()));
                if (m_pModel->findAnyControl(control) != nullptr) {
                    m_pModel->key(control, VK_RETURN);
                    showModel();
                    // Returning without Skip() ends the key here; otherwise Enter would go on to
                    // the window's usual handling.
                    return;
                }
            }
            e.Skip();
        });
    }
    showModel();
    return TRUE;
}

void CKEleAttributeBar::bindView(CView* view, CKDoc* doc, IKOperationView* operationView)
{
    // The same view with another document still goes through. Without a model there is no document
    // to compare, so the view alone decides.
    if (view == m_pView && (m_pModel == nullptr || m_pModel->getDocument() == doc))
        return;
    m_pView = view;
    m_pOperations->setView(operationView);
    if (m_pModel != nullptr)
        m_pModel->setDocument(doc);
    refresh();
}

void CKEleAttributeBar::refresh()
{
    ++m_iRefreshCount;
    if (m_pModel == nullptr)
        return;
    m_pModel->updateFromSelection();
    showModel();
}

void CKEleAttributeBar::showModel()
{
    if (m_pModel == nullptr || GetWx() == nullptr)
        return;
    // Filling controls can send WM_COMMAND back to the bar. WindowProc passes such messages by
    // while this is set, or showing a value would count as editing it.
    m_bShowing = true;
    platform::ui::showModelControls(GetWx(), m_pModel.get());
    m_bShowing = false;
}

LRESULT CKEleAttributeBar::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_COMMAND && !m_bShowing && m_pModel != nullptr && GetWx() != nullptr &&
        platform::ui::passCommandToModel(GetWx(), m_pModel.get(), wParam)) {
        showModel();
        return 0;
    }
    return CDialogBar::WindowProc(message, wParam, lParam);
}
