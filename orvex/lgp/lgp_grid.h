// The line-grid element: a light-guide plate engraved with a set of
// vertical and a set of horizontal lines. It lays out nothing itself: it
// configures up to two dot-grid children (one per direction) from its own
// parameters and lets them generate. The children are not written with the
// element; reading it generates them again.
#pragma once

#include "orvex/document/element_types.h"
#include "orvex/document/generation_budget.h"
#include "orvex/settings/engrave_setting.h"
#include "shapecore/model/element.h"

#include <vector>

class CKGenerationBudget;
struct CKGenerationPart;
class CKGridDot;
class CKLGPGridSetting;
class CDC;
class IKColorPalette;

class CKLGPGrid : public CKElement, public IKGeneratedRows {
    DECLARE_SERIAL(CKLGPGrid)
public:
    static constexpr int TYPE_LGP_GRID = element_types::TYPE_LGP_GRID;

    // mode: the LGP mode of children created later (every creator passes 1).
    explicit CKLGPGrid(int mode = 1);
    ~CKLGPGrid() override;

    CKElement* duplicate() override;
    // The first existing child's box (nothing without children).
    void updateBBox(CKRect& box, CKTransformer* t) override;
    // The element's and both children's.
    void transform(CKTransformer* t) override;
    void visit(CKElementVisitor* v, CKTransformer* t) override;
    bool InteractRect(const CKRect& r, CKTransformer* t, bool border) override;
    CKRect getBBox() override;
    void writeText(IKTextFeeder* f) override;
    // Reads the fields, then generates with colour 0.
    int fromText(IKTextFeeder* f, char* errorBuffer, IKClassFactory* factory) override;

    void setHorGrid(CKGridDot* g);
    void setVerGrid(CKGridDot* g);
    CKGridDot* getHorGrid() const { return m_pHorGrid; }
    CKGridDot* getVerGrid() const { return m_pVerGrid; }
    void setFillArea(CKElement* e);
    CKElement* getFillArea() const { return m_pFillArea; }
    // Each existing child gets the inset (the vertical one a duplicate when
    // both exist).
    void setInsetEle(CKElement* e);
    CKElement* getInsetEle() const;
    int getLGPMode() const;
    bool getGridTransformer(CKTransformer& out);
    void updateOutline();
    void deleteAllRows();
    void transformTransformer(CKTransformer* t);
    // Each existing child (horizontal first) takes the element's transformer
    // and draws itself in the line grid's layer, its preview never forced.
    void draw(CDC* dc, IKColorPalette* palette, CKTransformer* view, const CKRect* clip);
    void updatePreviewBitmap(CKTransformer* view, const CKRect* clip);

    CKLGPGrid* copyTo(CKLGPGrid* target) const;
    void copyInto(CKLGPGrid* target) const;
    void savePreset(CKLGPGridSetting& preset) const;
    void loadPreset(const CKLGPGridSetting& preset);

    // (Re)builds the enabled children from one budget (without one, a
    // budget of its own: the element alone); false when the last one built
    // failed, none was built, or a child was refused.
    bool generate(int colour, CKGenerationBudget* budget = nullptr);
    // Whether generation would refuse a child, without building anything
    // (both children's walks are counted and taken from the budget when
    // given); why holds the message naming the element and the direction.
    bool checkGeneration(CString& why, CKGenerationBudget* budget = nullptr);
    // The refusal of a child by the last generation (empty when none was
    // refused; see CKGridDot::generateDots), as "Line grid W x H mm,
    // vertical lines: reason.".
    const CString& getGenerateError() const { return m_sGenerateError; }
    // "Line grid W x H mm": how messages name the element.
    CString describe() const;
    // The rows and items both children hold.
    size_t getPieceCount() const;
    // Rows out of the drawing: both children's (see CKGridDot).
    size_t heldPieces() const override { return getPieceCount(); }
    size_t keptPieces() const override;
    void releaseRows() override;
    bool rowsReleased() const override;
    bool restoreRows() override;
    CString describeRows() const override { return describe(); }
    // duplicate, the children released copies (CKGridDot::releasedCopy).
    CKLGPGrid* releasedCopy() const;
    // What reading the element back takes of a document's budget: its
    // vertical lines, then its horizontal ones (each existing child, named
    // "Line grid W x H mm, vertical lines").
    void generationParts(std::vector<CKGenerationPart>& parts) const;

    CKEngraveSetting verEngraveSetting;
    CKEngraveSetting horEngraveSetting;
    double m_dWidth = 500.0, m_dHeight = 500.0, m_dShiftX = 0, m_dShiftY = 0;
    double m_dVerDistance = 1.0, m_dHorDistance = 1.0, m_dHorDotDist = 1.0;
    double m_dVerGrads = 0, m_dHorGrads = 0, m_dHorCurstomCrossDist = 0;
    int m_bGridVertical = 1, m_bGridHorizon = 1, m_iVerDir = 1, m_iHorDir = 1;
    int m_iVerEnergyMode = 0, m_iHorEnergyMode = 0, m_bHorAutoCross = 0, m_iLgpGridType = 1;

private:
    CKGridDot* firstChild() const;
    // The child of one direction created (or emptied) and set up from the
    // element's fields, ready to generate.
    void configureChild(CKGridDot*& child, bool vertical) const;
    bool buildChildGrid(CKGridDot*& child, bool vertical, int colour, CKGenerationBudget& budget);
    void noteRefusal(const CKGridDot& child, bool vertical);

    CKElement* m_pFillArea = nullptr;
    CKGridDot* m_pHorGrid = nullptr;
    CKGridDot* m_pVerGrid = nullptr;
    CString m_sGenerateError;
};
