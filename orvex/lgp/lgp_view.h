// What the grid dialogs and the dot-grid value tables ask of the view they
// run over: its document and settings, the palette's current layer, the
// repaint and mode of the operations they run (IKOperationView), and the
// grid it shows as a preview while a dialog is open. The main view
// implements it.
#pragma once

#include "orvex/editing/operation_view.h"

class CKDoc;
class CKElement;
class CKSetting;

class IKLgpView : public IKOperationView {
public:
    virtual CKDoc* getDocument() const = 0;
    virtual CKSetting* getSetting() const = 0;
    // The palette's current layer (0 for none).
    virtual int currentLayerIndex() const = 0;
    // The grid drawn as the dialog's preview (not owned; null: none).
    virtual CKElement* getPreviewLgp() const = 0;
    virtual void setPreviewLgp(CKElement* grid) = 0;
    // A dialog's element regenerated in place for its preview (no history
    // entry): true when generated with a valid box, then centred on the
    // reference's box; false clears the preview element.
    virtual bool previewLgpFill(bool newElement, CKElement* element, CKElement* reference) = 0;
    // Commits a dialog's working element in place of the target as one
    // history entry; the working element is taken (deleted on failure).
    virtual bool applyLgpFill(CKElement* target, CKElement* working) = 0;
};
