// CKEngraveArea: a group of elements that are engraved line by line as one
// region. Its colour index is an index into the document's engraving
// palette. An optional clip path bounds the region: when present it is the
// region's extent for boxes, hit tests and rasterising.
#pragma once

#include "orvex/document/element_types.h"
#include "shapecore/model/compound.h"

class CBitmap;
class CKPath;

class CKEngraveArea : public CKCompound {
    DECLARE_SERIAL(CKEngraveArea)
public:
    static constexpr int TYPE_ENGRAVE_AREA = element_types::TYPE_ENGRAVE_AREA;

    // Engrave type 0, no clip path.
    CKEngraveArea();
    explicit CKEngraveArea(int engraveType);
    // Takes ownership of the clip path (may be null).
    CKEngraveArea(CKPath* clipPath, int engraveType);
    ~CKEngraveArea() override;

    // Archive form: the compound's, then the engrave type and the clip path
    // as an object (the null tag when there is none).
    void Serialize(CArchive& ar) override;

    CKEngraveArea* duplicate() override;
    void updateBBox(CKRect& box, CKTransformer* t) override;
    void transform(CKTransformer* t) override;
    void applyTransformer(CKTransformer* t) override;
    // beginElement's count of passes over the children (own-then-t), then
    // endElement; 0 passes visits nothing.
    void visit(CKElementVisitor* v, CKTransformer* t) override;
    bool InteractRect(const CKRect& r, CKTransformer* t, bool exact) override;
    CKRect getBBox() override;

    // "CKEngraveArea(engraveIndex=%d,m_iEngraveType=%d", ",trf=", ",cl=",
    // ",clipPath=", ")".
    void writeText(IKTextFeeder* f) override;
    int fromText(IKTextFeeder* f, char* errorBuffer, IKClassFactory* factory) override;

    CKPath* getClipPath() const { return m_pClipPath; }
    int getEngraveType() const { return m_iEngraveType; }
    // The clip path's box under the own transformer; the empty rectangle
    // without a clip path.
    CKRect getClipBBox();
    // A new all-zero 1-bit DIB section of w x h pixels (entry 0 black, 1
    // white) whose resolution is the pixels per whole millimetre of the
    // area's box x 1000; null when the sizes are not positive or the box is
    // under 1 mm in either direction.
    CBitmap* createMonoBitmap(int width, int height);

    // Ascending x of two CKPoint pointers (equal x compare equal), the sort
    // order of the engravers' crossing lists.
    static int comparePointsByX(void* a, void* b);

protected:
    CKPath* m_pClipPath = nullptr;
    int m_iEngraveType = 0;
};
