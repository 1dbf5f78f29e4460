// The element attribute bar: a dialog bar on template 279 that mirrors
// CKEleAttributeBarModel. It is bound to the active view (its document and
// the view the operations refresh); the view's refresh after a change of
// the selection or the drawing refreshes the model, and every edit, click
// and choice in the bar goes to the model, which changes the drawing
// through undoable operations on the document's history.
#pragma once

#include "platform/ui/bars.h"

#include <memory>

class CKDoc;
class CKSetting;
class CKEleAttributeBarModel;
class CKAttributeBarOperations;
class CView;
class IKOperationView;

class CKEleAttributeBar : public CDialogBar {
public:
    // The layer colour combo (an owner-drawn CKColorComboBox).
    static constexpr int ID_LAYER_COLOUR = 1090;

    // Without settings (a frame made outside the program) the bar has no
    // model and shows nothing.
    explicit CKEleAttributeBar(CKSetting* setting);
    ~CKEleAttributeBar() override;

    BOOL Create(CFrameWnd* parent, UINT templateId, UINT style, UINT id) override;

    // Binds the view with its document and the view its operations
    // refresh; binding another view refreshes the bar.
    void bindView(CView* view, CKDoc* doc, IKOperationView* operationView);
    CView* getView() const { return m_pView; }
    // The view's refresh: the model reads the selection again, the bar
    // shows it.
    void refresh();
    int getRefreshCount() const { return m_iRefreshCount; }
    CKEleAttributeBarModel* getModel() const { return m_pModel.get(); }

    // The notifications of the bar's own controls go to the model; the
    // others (and everything else) go on as a control bar passes them.
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void showModel();

    CKSetting* m_pSetting;
    std::unique_ptr<CKAttributeBarOperations> m_pOperations;
    std::unique_ptr<CKEleAttributeBarModel> m_pModel;
    CView* m_pView = nullptr;
    int m_iRefreshCount = 0;
    bool m_bShowing = false;
};
