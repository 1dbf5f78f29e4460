/*
 * Implements a line grid element that owns up to two CKGridDot children, one for vertical and one
 * for horizontal lines. The grid holds the parameters; generate copies them into the children
 * through configureChild and lets each child make its dots within one shared budget. Drawing, row
 * handling and transforms are passed on to both children, while questions such as the bounding box
 * go to one of them. The text form stores parameters only, so fromText generates the children
 * again. A refused child leaves its reason in m_sGenerateError, which then fails the whole
 * element.
 */
#include "orvex/lgp/lgp_grid.h"

#include "orvex/document/dru_class_factory.h"
#include "orvex/document/generation_budget.h"
#include "orvex/lgp/grid_dot.h"
#include "orvex/settings/lgp_settings.h"
#include "shapecore/model/compound.h"
#include "shapecore/model/path.h"
#include "shapecore/model/text_feeder.h"
#include "shapecore/model/transformer.h"
#include "shapecore/model/visitor.h"

#include <cstring>
#include <memory>
#include <variant>

IMPLEMENT_SERIAL(CKLGPGrid, CKElement, 1)

namespace {

// What a grid takes of its document's budget when the document is read: a
// dot grid as one part, a line grid as its vertical and then its horizontal
// lines (the order its read generates them in).
bool lgpGenerationParts(CKElement* element, std::vector<CKGenerationPart>& parts)
{
    // The type mask sorts out other elements before the casts; false means that no part was added.
    if (!element->isElementType(element_types::TYPE_GRID_DOT | element_types::TYPE_LGP_GRID))
        return false;
    if (auto* dot = dynamic_cast<CKGridDot*>(element)) {
        parts.push_back({dot->describe(), dot->getReadPieces(), dot->getReadSteps()});
        return true;
    }
    if (auto* line = dynamic_cast<CKLGPGrid*>(element)) {
        line->generationParts(parts);
        return true;
    }
    return false;
}

// Documents read grids through the document's class factory, and count
// them against their budget through the document's registry.
[[maybe_unused]] const bool registered = [] {
    // Runs while static objects are initialised, as the initializer of a constant that nothing
    // reads, so no explicit call is needed.
    registerProgramClass(L"CKLGPGrid", []() -> CObject* { return new CKLGPGrid; });
    registerGenerationParts(lgpGenerationParts);
    return true;
}();

constexpr const char* kLgpClass = "CKLGPGrid";

using Member = std::variant<double CKLGPGrid::*, int CKLGPGrid::*>;
// The fields from index 3 of the reader's names on.
const Member kFields[] = {
    &CKLGPGrid::m_dWidth, &CKLGPGrid::m_dHeight, &CKLGPGrid::m_dShiftX, &CKLGPGrid::m_dShiftY,
    &CKLGPGrid::m_dVerDistance, &CKLGPGrid::m_dHorDistance, &CKLGPGrid::m_dHorDotDist, &CKLGPGrid::m_dVerGrads,
    &CKLGPGrid::m_dHorGrads, &CKLGPGrid::m_dHorCurstomCrossDist, &CKLGPGrid::m_bGridVertical,
    &CKLGPGrid::m_bGridHorizon, &CKLGPGrid::m_iVerDir, &CKLGPGrid::m_iHorDir, &CKLGPGrid::m_iVerEnergyMode,
    &CKLGPGrid::m_iHorEnergyMode, &CKLGPGrid::m_bHorAutoCross, &CKLGPGrid::m_iLgpGridType,
};
// Names 0 to 2 in fromText are the transformer and the two settings, so name i belongs to
// kFields[i - 3]: m_dWidth is name 3 and entry 0, m_iLgpGridType is name 20 and entry 17. The next
// name, 21, is the fill area and lies past the table. A new field must go to the same place in
// both lists; copyTo uses the table as well.
constexpr int kFirstField = 3;
constexpr int kFieldCount = static_cast<int>(sizeof(kFields) / sizeof(kFields[0]));

// Access to the text helpers for the reader below.
class Reader : public IKTextable {
public:
    using IKTextable::itCheckEqual;
    using IKTextable::itCheckLP;
    using IKTextable::itGetToken;
    using IKTextable::itGetTokenSkipComma;
    using IKTextable::itParseEquValDouble;
    using IKTextable::itParseEquValInt;
    using IKTextable::itParseName;
    using IKTextable::itReportError;
    // Reader is used only for its static helpers, so these overrides have nothing to do.
    void writeText(IKTextFeeder*) override {}
    int fromText(IKTextFeeder*, char*, IKClassFactory*) override { return PARSE_OK; }
};

// Consumes the equal sign and the class name of a nested value, after which the value's own
// fromText continues. An error code from the equal sign check is handed back unchanged.
int expectWord(IKTextFeeder* f, char* tok, char* err, const char* word)
{
    int rc = Reader::itCheckEqual(kLgpClass, f, tok, err);
    if (rc != IKTextable::PARSE_OK)
        return rc;
    if (Reader::itGetToken(f, tok) != IKTextable::TK_WORD || std::strcmp(tok, word) != 0) {
        Reader::itReportError(err, kLgpClass, "Wrong value", tok);
        return IKTextable::PARSE_SYNTAX_ERROR;
    }
    return IKTextable::PARSE_OK;
}

} // namespace

// The mode is passed on to each child as its m_iLGPMode when configureChild creates it.
CKLGPGrid::CKLGPGrid(int mode) : m_iLgpGridType(mode) { m_iType = TYPE_LGP_GRID; }

// The grid owns both children and the fill area, which is why the copy methods duplicate them and
// never share a pointer.
CKLGPGrid::~CKLGPGrid()
{
    delete m_pHorGrid;
    delete m_pVerGrid;
    delete m_pFillArea;
}

// Picks the child that answers for the whole grid: the horizontal one if there is one, otherwise
// the vertical one, or null before anything was generated.
CKGridDot* CKLGPGrid::firstChild() const { return m_pHorGrid != nullptr ? m_pHorGrid : m_pVerGrid; }

// Takes ownership of g and deletes the child it replaces. Passing the current child again changes
// nothing; without the test it would be deleted and then kept.
void CKLGPGrid::setHorGrid(CKGridDot* g)
{
    if (g != m_pHorGrid) {
        delete m_pHorGrid;
        m_pHorGrid = g;
    }
}

void CKLGPGrid::setVerGrid(CKGridDot* g)
{
    if (g != m_pVerGrid) {
        delete m_pVerGrid;
        m_pVerGrid = g;
    }
}

void CKLGPGrid::setFillArea(CKElement* e)
{
    if (e != m_pFillArea) {
        delete m_pFillArea;
        m_pFillArea = e;
    }
}

// Takes e over in every case. With two children each needs an element of its own, so the vertical
// one gets a duplicate, made before e is handed to the horizontal one; with no child e is deleted.
void CKLGPGrid::setInsetEle(CKElement* e)
{
    if (m_pHorGrid != nullptr && m_pVerGrid != nullptr) {
        m_pVerGrid->setInsetEle(e != nullptr ? e->duplicate() : nullptr);
        m_pHorGrid->setInsetEle(e);
    } else if (CKGridDot* c = firstChild()) {
        c->setInsetEle(e);
    } else {
        delete e;
    }
}

CKElement* CKLGPGrid::getInsetEle() const
{
    CKGridDot* c = firstChild();
    return c != nullptr ? c->getInsetEle() : nullptr;
}

// Without a child the answer is 1, whatever m_iLgpGridType holds.
int CKLGPGrid::getLGPMode() const
{
    CKGridDot* c = firstChild();
    return c != nullptr ? c->m_iLGPMode : 1;
}

bool CKLGPGrid::getGridTransformer(CKTransformer& out)
{
    CKGridDot* c = firstChild();
    return c != nullptr && c->getGridTransformer(out);
}

void CKLGPGrid::updateOutline()
{
    if (m_pHorGrid)
        m_pHorGrid->updateOutline();
    if (m_pVerGrid)
        m_pVerGrid->updateOutline();
}

void CKLGPGrid::deleteAllRows()
{
    if (m_pHorGrid)
        m_pHorGrid->deleteAllRows();
    if (m_pVerGrid)
        m_pVerGrid->deleteAllRows();
}

// Applies the same change to the grid's own transformer and to both children, so that they stay in
// step.
void CKLGPGrid::transformTransformer(CKTransformer* t)
{
    CKElement::transformTransformer(t);
    if (m_pHorGrid)
        m_pHorGrid->transformTransformer(t);
    if (m_pVerGrid)
        m_pVerGrid->transformTransformer(t);
}

void CKLGPGrid::transform(CKTransformer* t)
{
    transformTransformer(t);
}

// Measures one child only, as configureChild gives both the same width and height. The grid's
// transformer is set first, or a default one if it has none, so that the child does not measure
// with an outdated one.
CKRect CKLGPGrid::getBBox()
{
    CKGridDot* c = firstChild();
    if (c == nullptr)
        return CKElement::getBBox();
    if (m_pTransformer != nullptr)
        c->setTransformer(*m_pTransformer);
    else
        c->setTransformer(CKTransformer());
    return c->getBBox();
}

void CKLGPGrid::updateBBox(CKRect& box, CKTransformer* t)
{
    CKGridDot* c = firstChild();
    if (c != nullptr)
        c->updateBBox(box, t);
}

bool CKLGPGrid::InteractRect(const CKRect& r, CKTransformer* t, bool border)
{
    CKGridDot* c = firstChild();
    return c != nullptr ? c->InteractRect(r, t, border) : CKElement::InteractRect(r, t, border);
}

// The settings are copied down again because the grid's own may have changed since the children
// were generated; a visitor then finds the current values in the children.
void CKLGPGrid::visit(CKElementVisitor* v, CKTransformer* t)
{
    if (m_pVerGrid != nullptr)
        m_pVerGrid->engraveSetting.copyFrom(verEngraveSetting);
    if (m_pHorGrid != nullptr)
        m_pHorGrid->engraveSetting.copyFrom(horEngraveSetting);
    // endElement is called only if beginElement accepted the element with a non-zero result.
    if (v != nullptr && v->beginElement(this, t) != 0)
        v->endElement(this);
}

// Copies the parameters, settings, transformer and fill area, but neither the children nor the
// colour index; the callers add those as they need them. With a null target a new grid is made,
// and the caller owns it.
CKLGPGrid* CKLGPGrid::copyTo(CKLGPGrid* target) const
{
    if (target == nullptr)
        target = new CKLGPGrid(1);
    // Each table entry points to a double or an int member, and std::visit runs the same
    // assignment for either type.
    for (const Member& m : kFields)
        std::visit([&](auto p) { target->*p = this->*p; }, m);
    target->verEngraveSetting.copyFrom(verEngraveSetting);
    target->horEngraveSetting.copyFrom(horEngraveSetting);
    if (m_pTransformer != nullptr)
        target->setTransformer(*m_pTransformer);
    // The target gets its own duplicate, and setFillArea deletes the one it had.
    target->setFillArea(m_pFillArea != nullptr ? m_pFillArea->duplicate() : nullptr);
    return target;
}

// The colour index is set here because copyTo leaves it out. copyInto then writes the parameters
// once more and adds duplicates of the children, so the copy needs no generate call.
CKElement* CKLGPGrid::duplicate()
{
    CKLGPGrid* copy = copyTo(nullptr);
    copy->m_iColorIndex = m_iColorIndex;
    copyInto(copy);
    return copy;
}

// Differs from duplicate only in the children, which come from their own releasedCopy.
CKLGPGrid* CKLGPGrid::releasedCopy() const
{
    CKLGPGrid* copy = copyTo(nullptr);
    copy->m_iColorIndex = m_iColorIndex;
    copy->setHorGrid(m_pHorGrid != nullptr ? m_pHorGrid->releasedCopy() : nullptr);
    copy->setVerGrid(m_pVerGrid != nullptr ? m_pVerGrid->releasedCopy() : nullptr);
    return copy;
}

// Replaces the target's children as well: where this grid has none, the target's child is deleted.
// The target keeps its colour index.
void CKLGPGrid::copyInto(CKLGPGrid* target) const
{
    if (target == nullptr || target == this)
        return;
    copyTo(target);
    target->setHorGrid(m_pHorGrid != nullptr ? static_cast<CKGridDot*>(m_pHorGrid->duplicate()) : nullptr);
    target->setVerGrid(m_pVerGrid != nullptr ? static_cast<CKGridDot*>(m_pVerGrid->duplicate()) : nullptr);
}

// A preset holds the dimensions, line parameters and engrave settings. The grid type, transformer,
// fill area and colour index belong to the element and are not written.
void CKLGPGrid::savePreset(CKLGPGridSetting& p) const
{
    p.verEngraveSetting.copyFrom(verEngraveSetting);
    p.horEngraveSetting.copyFrom(horEngraveSetting);
    p.m_dWidth = m_dWidth;
    p.m_dHeight = m_dHeight;
    p.m_dShiftX = m_dShiftX;
    p.m_dShiftY = m_dShiftY;
    p.m_bGridVertical = m_bGridVertical;
    p.m_dVerDistance = m_dVerDistance;
    p.m_dVerGrads = m_dVerGrads;
    p.m_iVerDir = m_iVerDir;
    p.m_iVerEnergyMode = m_iVerEnergyMode;
    p.m_bGridHorizon = m_bGridHorizon;
    p.m_dHorDistance = m_dHorDistance;
    p.m_dHorGrads = m_dHorGrads;
    p.m_dHorDotDist = m_dHorDotDist;
    p.m_bHorAutoCross = m_bHorAutoCross;
    p.m_dHorCurstomCrossDist = m_dHorCurstomCrossDist;
    p.m_iHorDir = m_iHorDir;
    p.m_iHorEnergyMode = m_iHorEnergyMode;
}

// Changes the parameters only. Existing children keep their old dots until generate is called.
void CKLGPGrid::loadPreset(const CKLGPGridSetting& p)
{
    verEngraveSetting.copyFrom(p.verEngraveSetting);
    horEngraveSetting.copyFrom(p.horEngraveSetting);
    m_dWidth = p.m_dWidth;
    m_dHeight = p.m_dHeight;
    m_dShiftX = p.m_dShiftX;
    m_dShiftY = p.m_dShiftY;
    m_bGridVertical = p.m_bGridVertical;
    m_dVerDistance = p.m_dVerDistance;
    m_dVerGrads = p.m_dVerGrads;
    m_iVerDir = p.m_iVerDir;
    m_iVerEnergyMode = p.m_iVerEnergyMode;
    m_bGridHorizon = p.m_bGridHorizon;
    m_dHorDistance = p.m_dHorDistance;
    m_dHorGrads = p.m_dHorGrads;
    m_dHorDotDist = p.m_dHorDotDist;
    m_bHorAutoCross = p.m_bHorAutoCross;
    m_dHorCurstomCrossDist = p.m_dHorCurstomCrossDist;
    m_iHorDir = p.m_iHorDir;
    m_iHorEnergyMode = p.m_iHorEnergyMode;
}

// Translates the grid's parameters into the row and column terms of a child: a line is a row, so
// the line pitch becomes the row distance and the dot pitch the column distance. Vertical lines
// have a fixed dot pitch of 1.0 and no cross positions.
void CKLGPGrid::configureChild(CKGridDot*& child, bool vertical) const
{
    const int direction = vertical ? m_iVerDir : m_iHorDir;
    const int energyMode = vertical ? m_iVerEnergyMode : m_iHorEnergyMode;
    const double shift = vertical ? m_dShiftX : m_dShiftY;
    const double linePitch = vertical ? m_dVerDistance : m_dHorDistance;
    const double pitchGrads = vertical ? m_dVerGrads : m_dHorGrads;
    const double dotPitch = vertical ? 1.0 : m_dHorDotDist;
    const int autoCross = vertical ? 0 : m_bHorAutoCross;
    const double crossDist = vertical ? 0.0 : m_dHorCurstomCrossDist;
    if (child != nullptr) {
        // A reused child loses its rows but keeps the fill area and mode it was created with;
        // those two are set only on a new child.
        child->deleteAllRows();
    } else {
        child = new CKGridDot();
        if (m_pFillArea != nullptr)
            child->setAreaEle(m_pFillArea->duplicate());
        child->m_iLGPMode = m_iLgpGridType;
    }
    child->m_dGridWidth = m_dWidth;
    child->m_dGridHeight = m_dHeight;
    child->m_bGridVert = vertical ? 1 : 0;
    // Vertical lines are shifted along x and horizontal ones along y; the child's other shift is
    // not touched.
    if (vertical) {
        child->m_dShiftX = shift;
        child->engraveSetting.copyFrom(verEngraveSetting);
    } else {
        child->m_dShiftY = shift;
        child->engraveSetting.copyFrom(horEngraveSetting);
    }
    child->m_dColDistance = dotPitch;
    child->m_bCrossPosition = autoCross;
    child->m_dColCrossDistance = crossDist;
    child->m_dRowDistance = linePitch;
    child->m_dRowGrads = pitchGrads;
    child->m_iDotDirection = direction;
    // The mode becomes two flags that are never set together here: 0 clears both, 1 sets reverse
    // only and 2 sets gradient only. Any other value leaves the child's flags as they are.
    if (energyMode == 0) {
        child->m_bEnergyGrads = 0;
        child->m_bEnergyReverse = 0;
    } else if (energyMode == 1) {
        child->m_bEnergyGrads = 0;
        child->m_bEnergyReverse = 1;
    } else if (energyMode == 2) {
        child->m_bEnergyGrads = 1;
        child->m_bEnergyReverse = 0;
    }
}

// "%g" drops needless zeros: 300.0 and 200.5 give "Line grid 300 x 200.5 mm".
CString CKLGPGrid::describe() const
{
    CString text;
    text.Format(L"Line grid %g x %g mm", m_dWidth, m_dHeight);
    return text;
}

// Keeps the first reason only and adds which lines it concerns, as in "Line grid 300 x 200 mm,
// vertical lines: " followed by the child's reason and a full stop. A child without a reason
// leaves the text empty.
void CKLGPGrid::noteRefusal(const CKGridDot& child, bool vertical)
{
    if (m_sGenerateError.IsEmpty() && !child.getGenerateReason().IsEmpty())
        m_sGenerateError = describe() + (vertical ? L", vertical lines: " : L", horizontal lines: ") +
                           child.getGenerateReason() + L".";
}

// The child is passed by reference, so on failure the grid's own pointer is reset and no deleted
// child stays reachable. A failure without a reason, such as an invalid bounding box alone, drops
// the child but leaves m_sGenerateError empty, so generate still goes on to the other direction.
bool CKLGPGrid::buildChildGrid(CKGridDot*& child, bool vertical, int colour, CKGenerationBudget& budget)
{
    configureChild(child, vertical);
    if (child->generateDots(colour, 0, 0, 0, &budget) && CKElement::isBBoxValid(child->getBBox()))
        return true;
    // Must come before the delete, as the reason is read from the child.
    noteRefusal(*child, vertical);
    delete child;
    child = nullptr;
    return false;
}

// Rebuilds the children from the current parameters. It gives false if a child was refused and
// also if neither direction is switched on.
bool CKLGPGrid::generate(int colour, CKGenerationBudget* budget)
{
    m_iColorIndex = colour;
    m_sGenerateError.Empty();
    // Used only if the caller passes no budget; a caller's budget is charged directly, so several
    // elements can share it.
    CKGenerationBudget own = CKGridDot::documentBudget();
    CKGenerationBudget& b = budget != nullptr ? *budget : own;
    CKTransformer t;
    if (m_pTransformer != nullptr)
        t = *m_pTransformer;
    bool result = false;
    // Both children draw on the one budget; once one is refused the other
    // is not built (the element is refused as a whole).
    if (m_bGridVertical) {
        result = buildChildGrid(m_pVerGrid, true, colour, b);
        if (m_pVerGrid != nullptr)
            m_pVerGrid->setTransformer(t);
    } else {
        // A direction that is switched off loses the child of an earlier run.
        setVerGrid(nullptr);
    }
    // After a refused vertical child the else branch also removes an existing horizontal one, so
    // no lines from older parameters remain.
    if (m_bGridHorizon && m_sGenerateError.IsEmpty()) {
        result = buildChildGrid(m_pHorGrid, false, colour, b);
        if (m_pHorGrid != nullptr)
            m_pHorGrid->setTransformer(t);
    } else {
        setHorGrid(nullptr);
    }
    // The children may have changed, so a remembered bounding box must not be used again.
    invalidateBBox();
    return result && m_sGenerateError.IsEmpty();
}

// Tests the current parameters without touching the grid's own children. The directions run in the
// same order as in generate and draw on the same budget, so the second one has only what the first
// left over.
bool CKLGPGrid::checkGeneration(CString& why, CKGenerationBudget* budget)
{
    why.Empty();
    CKGenerationBudget own = CKGridDot::documentBudget();
    CKGenerationBudget& b = budget != nullptr ? *budget : own;
    for (const bool vertical : {true, false}) {
        if (!(vertical ? m_bGridVertical : m_bGridHorizon))
            continue;
        // A child made for the walk alone (the fill area is left out: it
        // only removes lines).
        CKGridDot* probe = nullptr;
        // configureChild would duplicate the fill area into the probe, so it is called on a copy
        // of the grid that has none.
        CKLGPGrid bare(m_iLgpGridType);
        copyTo(&bare);
        bare.setFillArea(nullptr);
        bare.configureChild(probe, vertical);
        // Takes over the probe that configureChild has just created, so it is freed on either way
        // out of the loop body.
        std::unique_ptr<CKGridDot> owned(probe);
        CString childWhy;
        if (!probe->checkGeneration(childWhy, &b)) {
            // m_sGenerateError only carries the text over to why and is emptied again, since
            // nothing was generated.
            noteRefusal(*probe, vertical);
            why = m_sGenerateError;
            m_sGenerateError.Empty();
            return false;
        }
    }
    return true;
}

void CKLGPGrid::generationParts(std::vector<CKGenerationPart>& parts) const
{
    if (m_pVerGrid != nullptr)
        parts.push_back({describe() + L", vertical lines", m_pVerGrid->getReadPieces(), m_pVerGrid->getReadSteps()});
    if (m_pHorGrid != nullptr)
        parts.push_back(
            {describe() + L", horizontal lines", m_pHorGrid->getReadPieces(), m_pHorGrid->getReadSteps()});
}

size_t CKLGPGrid::getPieceCount() const
{
    return (m_pHorGrid != nullptr ? m_pHorGrid->getPieceCount() : 0) +
           (m_pVerGrid != nullptr ? m_pVerGrid->getPieceCount() : 0);
}

size_t CKLGPGrid::keptPieces() const
{
    return (m_pHorGrid != nullptr ? m_pHorGrid->keptPieces() : 0) +
           (m_pVerGrid != nullptr ? m_pVerGrid->keptPieces() : 0);
}

void CKLGPGrid::releaseRows()
{
    for (CKGridDot* child : {m_pVerGrid, m_pHorGrid}) {
        if (child != nullptr)
            child->releaseRows();
    }
}

// One released child is enough for true, as the grid is then no longer complete.
bool CKLGPGrid::rowsReleased() const
{
    return (m_pHorGrid != nullptr && m_pHorGrid->rowsReleased()) ||
           (m_pVerGrid != nullptr && m_pVerGrid->rowsReleased());
}

// Tries the second child even if the first one failed, and gives true only if no child failed; a
// grid without children counts as whole.
bool CKLGPGrid::restoreRows()
{
    bool whole = true;
    for (CKGridDot* child : {m_pVerGrid, m_pHorGrid}) {
        if (child != nullptr && !child->restoreRows())
            whole = false;
    }
    return whole;
}

// The children and their dots are not written, since reading generates them again. The transformer
// and fill area appear only if present. The names must match the list in fromText, and "%f" limits
// the numbers to six decimals: 0.1234567 is written as 0.123457.
void CKLGPGrid::writeText(IKTextFeeder* f)
{
    if (f == nullptr)
        return;
    f->write("CKLGPGrid(");
    if (m_pTransformer != nullptr) {
        f->write("trf=");
        m_pTransformer->writeText(f);
        f->write(",");
    }
    f->write("verEngraveSetting=");
    verEngraveSetting.writeText(f);
    f->write("horEngraveSetting=");
    horEngraveSetting.writeText(f);
    f->writeFormat("m_dWidth=%f, m_dHeight=%f, m_dShiftX=%f, m_dShiftY=%f, m_dVerDistance=%f, m_dHorDistance=%f, "
                   "m_dHorDotDist=%f, m_dVerGrads=%f, m_dHorGrads=%f, m_dHorCurstomCrossDist=%f, "
                   "m_bGridVertical=%d, m_bGridHorizon=%d, m_iVerDir=%d, m_iHorDir=%d, m_iVerEnergyMode=%d , "
                   "m_iHorEnergyMode=%d, m_bHorAutoCross=%d, m_iLgpGridType=%d",
                   m_dWidth, m_dHeight, m_dShiftX, m_dShiftY, m_dVerDistance, m_dHorDistance, m_dHorDotDist,
                   m_dVerGrads, m_dHorGrads, m_dHorCurstomCrossDist, m_bGridVertical, m_bGridHorizon, m_iVerDir,
                   m_iHorDir, m_iVerEnergyMode, m_iHorEnergyMode, m_bHorAutoCross, m_iLgpGridType);
    if (m_pFillArea != nullptr) {
        f->write(",m_pFillArea=");
        m_pFillArea->writeText(f);
    }
    f->write(")");
}

// Starts at the opening bracket, so the class name must have been consumed already. Properties are
// matched by name up to the closing bracket and may come in any order; one that is missing leaves
// its member unchanged.
int CKLGPGrid::fromText(IKTextFeeder* f, char* err, IKClassFactory* factory)
{
    invalidateBBox();
    char tok[TOKEN_SIZE] = "";
    int rc = Reader::itCheckLP(kLgpClass, f, tok, err);
    if (rc != PARSE_OK)
        return rc;
    int kind = Reader::itGetToken(f, tok);
    while (kind != TK_RP) {
        const int index = Reader::itParseName(
            kLgpClass, err, kind, tok,
            "trf,verEngraveSetting,horEngraveSetting,m_dWidth,m_dHeight,m_dShiftX,m_dShiftY,m_dVerDistance,"
            "m_dHorDistance,m_dHorDotDist,m_dVerGrads,m_dHorGrads,m_dHorCurstomCrossDist,m_bGridVertical,"
            "m_bGridHorizon,m_iVerDir,m_iHorDir,m_iVerEnergyMode,m_iHorEnergyMode,m_bHorAutoCross,m_iLgpGridType,"
            "m_pFillArea");
        // A negative index is itself the error code. An unknown name gets its message here, the
        // other codes are returned as they are.
        if (index < 0) {
            if (index == PARSE_UNKNOWN_PROPERTY)
                Reader::itReportError(err, kLgpClass, "Wrong property name", tok);
            return index;
        }
        if (index == 0) {
            rc = expectWord(f, tok, err, "CKTransformer");
            if (rc == PARSE_OK) {
                CKTransformer t;
                rc = t.fromText(f, err, factory);
                // The transformer is read into a local first, so a failed read leaves the grid's
                // own one as it was.
                if (rc == PARSE_OK)
                    setTransformer(t);
            }
        } else if (index == 1 || index == 2) {
            rc = expectWord(f, tok, err, "CKEngraveSetting");
            if (rc == PARSE_OK)
                rc = (index == 1 ? verEngraveSetting : horEngraveSetting).fromText(f, err, factory);
        } else if (index < kFirstField + kFieldCount) {
            std::visit(
                [&](auto p) {
                    using T = std::remove_reference_t<decltype(this->*p)>;
                    // The member's type picks the parser at compile time, so the table alone
                    // decides how a field is read.
                    if constexpr (std::is_same_v<T, double>)
                        rc = Reader::itParseEquValDouble(kLgpClass, f, tok, err, this->*p);
                    else
                        rc = Reader::itParseEquValInt(kLgpClass, f, tok, err, this->*p);
                },
                kFields[index - kFirstField]);
        } else {
            rc = Reader::itCheckEqual(kLgpClass, f, tok, err);
            if (rc == PARSE_OK) {
                CKElement* e = nullptr;
                // Only a path or a compound can be a fill area; any other word or token leaves e
                // null and ends in a syntax error.
                if (Reader::itGetToken(f, tok) == TK_WORD) {
                    if (std::strcmp(tok, "CKPath") == 0)
                        e = new CKPath();
                    else if (std::strcmp(tok, "CKCompound") == 0)
                        e = new CKCompound();
                }
                if (e == nullptr) {
                    Reader::itReportError(err, kLgpClass, "Wrong value", tok);
                    rc = PARSE_SYNTAX_ERROR;
                } else {
                    rc = e->fromText(f, err, factory);
                    // On success the grid takes the element over, and a second m_pFillArea in the
                    // text replaces the first. On failure nobody else owns it, so it is deleted
                    // here.
                    if (rc == PARSE_OK)
                        setFillArea(e);
                    else
                        delete e;
                }
            }
        }
        // Negative codes are passed on; any other code that is not PARSE_OK becomes a syntax
        // error, so the caller gets a uniform result.
        if (rc != PARSE_OK)
            return rc < 0 ? rc : PARSE_SYNTAX_ERROR;
        kind = Reader::itGetTokenSkipComma(f, tok);
    }
    // Has to wait for the closing bracket because the lines depend on all the properties. The
    // returned bool is not used: a grid with both directions off gives false without a reason and
    // is still read successfully.
    generate(0, CKGridDot::readBudget(factory));
    // A child out of bounds (a damaged document) refuses the element.
    if (!m_sGenerateError.IsEmpty()) {
        CString reason = m_sGenerateError;
        reason.TrimRight(L'.');  // the message form puts its own
        Reader::itReportError(err, kLgpClass, reason.ToNarrow().c_str(), "");
        return PARSE_SYNTAX_ERROR;
    }
    return PARSE_OK;
}

void CKLGPGrid::draw(CDC* dc, IKColorPalette* palette, CKTransformer* view, const CKRect* clip)
{
    for (CKGridDot* child : {m_pHorGrid, m_pVerGrid}) {
        if (child == nullptr)
            continue;
        // Hands the grid's current transformer down before each drawing, because it may have been
        // replaced since the children were generated.
        child->setTransformer(m_pTransformer != nullptr ? *m_pTransformer : CKTransformer());
        child->draw(dc, palette, view, clip, false, m_iColorIndex);
    }
}

void CKLGPGrid::updatePreviewBitmap(CKTransformer* view, const CKRect* clip)
{
    // No transformer is set here, so the children work with the one they already hold.
    for (CKGridDot* child : {m_pHorGrid, m_pVerGrid}) {
        if (child != nullptr)
            child->updatePreviewBitmap(view, clip);
    }
}
