// The window of a dialog model: a dialog made from the model's template (the
// pages of the model become the pages of its tab control), showing the
// model's controls and passing every user event to the model; after each
// event the window shows the model's state again. The model decides
// everything; the window only mirrors it.
#pragma once

#include "platform/dialog_model.h"
#include "platform/ui/dialog.h"

#include <functional>
#include <memory>
#include <utility>

class CModelDialog : public CDialog {
public:
    CModelDialog(platform::CDialogModel* model, CWnd* parent = nullptr);

    platform::CDialogModel* GetModel() const { return m_pModel; }
    // Shows the model's controls again (texts, checks, enable states,
    // items and rows).
    void ShowModel();

    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    // Shown or hidden as a modeless window: the model is shown or hidden
    // with it (shown again, it is open again and shows its values afresh).
    void OnShowModeless(bool shown) override;

protected:
    // For windows that own their model: the model is attached after it was
    // made.
    void AttachModel(platform::CDialogModel* model);

private:
    void addPages();
    // Ends a modal run (hides a modeless window) once the model has ended.
    void followResult();

    platform::CDialogModel* m_pModel = nullptr;
    bool m_bShowing = false;
};

// A model window that owns its model (the dialogs' classes in ui/ folders).
template <class Model>
class CModelWindow : public CModelDialog {
public:
    template <class... Args>
    explicit CModelWindow(CWnd* parent, Args&&... args)
        : CModelDialog(nullptr, parent), m_Model(std::forward<Args>(args)...)
    {
        AttachModel(&m_Model);
    }
    Model& model() { return m_Model; }

private:
    Model m_Model;
};

namespace platform::ui {
// A window of a model's control that draws itself from the model (an
// owner-drawn control): showModelControls asks it to mirror the model.
class ModelMirror {
public:
    virtual ~ModelMirror() = default;
    virtual void mirrorModel() = 0;
};
// Lets nested dialog models show as real windows (a modal CModelDialog).
void installModelWindows();
// A window of its own for the models of one template (a dialog that paints
// or resizes itself): the runner installModelWindows sets up shows the
// model through `show` (answering the dialog's result) instead of a plain
// CModelDialog.
using ModelWindowShow = std::function<int(platform::CDialogModel& model)>;
void registerModelWindow(UINT templateId, ModelWindowShow show);
// A window of its own for some models (null for a model it does not show);
// the makers are asked in registration order before the plain window.
using ModelWindowMaker = std::function<std::unique_ptr<CModelDialog>(platform::CDialogModel& model)>;
void registerModelWindow(ModelWindowMaker maker);
// Shows the model's controls in the windows of the same ids under root
// (see showModelControl).
void showModelControls(wxWindow* root, platform::CDialogModel* model);
// Shows one control of a model on its window: enabled and shown states, and
// by the window's kind its text or caption, check, picture, items and
// selection, or rows.
void showModelControl(wxWindow* w, const platform::ModelControl& control);
// Shows masked every edit of the model (and its pages) that holds a
// password, as a window made from a template shows its edits plain.
void showMaskedEdits(wxWindow* root, platform::CDialogModel* model);
// Passes a control's WM_COMMAND notification (id and code in wParam) to the
// model as its event; false when the model has no such control.
bool passCommandToModel(wxWindow* root, platform::CDialogModel* model, WPARAM wParam);
} // namespace platform::ui
