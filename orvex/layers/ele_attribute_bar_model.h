// The model of the element attribute bar: position, size, zoom and rotation
// of the document's selection, mirroring, the nine alignments to the work
// area, the current layer colour and the polygon tool's side count. Every
// change to the drawing goes through the operations it is given (the
// transform, mirror and bitmap-change operations of the document's
// history). The bar's window mirrors this model.
#pragma once

#include "platform/dialog_model.h"
#include "shapecore/model/point.h"
#include "shapecore/model/transformer.h"

class CKDoc;
class CKSetting;

// The operations and the view the bar works through.
class IKAttributeBarHost {
public:
    virtual ~IKAttributeBarHost() = default;
    // The selection's current transformer t0 becomes t1, as one undoable
    // operation on the document's history.
    virtual void transformSelection(CKDoc* doc, const CKTransformer& t0, const CKTransformer& t1) = 0;
    // Mirrors the selection: direction 0 about x = axis, 1 about y = axis.
    virtual void mirrorSelection(CKDoc* doc, int direction, double axis) = 0;
    // Flips the one selected bitmap: 2 left-right, 1 top-bottom.
    virtual void changeBitmap(CKDoc* doc, int mode) = 0;
    virtual void repaintView() = 0;
};

inline constexpr UINT IDD_ELE_ATTRIBUTE_BAR = 279;

class CKEleAttributeBarModel : public platform::CDialogModel {
public:
    CKEleAttributeBarModel(CKSetting* setting, IKAttributeBarHost* host);

    // Binds the document of the view (null: none); a change refreshes.
    void setDocument(CKDoc* doc);
    CKDoc* getDocument() const { return m_pDoc; }
    // The view's refresh after the selection or the drawing changed.
    void updateFromSelection();
    void doDataExchange(platform::CModelExchange& dx) override;
    int getReference() const { return m_iReference; }

    double m_dAngle = 0;
    double m_dX = 0, m_dY = 0;
    double m_dHeight = 0, m_dWidth = 0;
    double m_dXZoom = 100.0, m_dYZoom = 100.0;
    int m_iKeepRatio = 1;
    int m_iPolygonSides = 6;

protected:
    bool onClick(int id) override;
    void onLeave(int id) override;
    bool onKey(int id, int vkey) override;
    void onSelect(int id, int index) override;
    // The colour combo got the focus: one item per layer, the first
    // selected (with no layers the enable states are set again).
    void onFocus(int id) override;

private:
    bool hasSelection() const;
    // The current transformer; false when nothing is selected.
    bool currentTransformer(CKTransformer& t0);
    // The placement values back to their start (nothing selected).
    void clearPlacement();
    void refresh();
    void setEnableStates();
    void showFields();
    void applyEdit(int id);
    void apply(const CKTransformer& t0, const CKTransformer& t1, int reference);
    void align(int reference);
    void rotate();
    void mirror(int id);
    // The start-position rule: true with the device's start position type.
    bool startPositionRule(int& k) const;

    CKSetting* m_pSetting;
    IKAttributeBarHost* m_pHost;
    CKDoc* m_pDoc = nullptr;
    CKTransformer m_OwnTransformer;
    int m_iReference = 0;
    bool m_bBound = false;
};
