/*
 * Keeps a grid of marking dots and lines as one drawing element: its parameters, the sub-elements
 * and tables it owns, and the rows generated from them. Reading from text fills the parameters,
 * perhaps also rows, and then runs the generation against a budget. Rows proven by a digest to be
 * what the generation made can be released and built again from the stored inputs. Copying takes
 * two steps in a fixed order: parameters first, which clears the row state, then the rows with
 * their state. One table of member pointers drives both the copying and the reading of numbers.
 */
#include "orvex/lgp/grid_dot.h"

#include "orvex/document/dru_class_factory.h"
#include "orvex/document/generation_budget.h"
#include "orvex/settings/lgp_settings.h"
#include "shapecore/model/compound.h"
#include "shapecore/model/path.h"
#include "shapecore/model/text_feeder.h"
#include "shapecore/model/visitor.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <variant>

IMPLEMENT_SERIAL(CKGridDot, CKElement, 1)

namespace {

// Documents read grids through the document's class factory.
[[maybe_unused]] const bool registered = [] {
    // Runs while the program's statics are initialised, so the class name is known before a
    // document is read. The lambda hands over a new grid, which belongs to whoever asked for it.
    registerProgramClass(L"CKGridDot", []() -> CObject* { return new CKGridDot; });
    return true;
}();

constexpr const char* kGridClass = "CKGridDot";
constexpr const char* kRowClass = "CKGridDotRow";
constexpr double kPi = 3.14159265358979323846;

// Takes the pointer by reference and leaves it null, so a second call, or a later test of the
// member, meets null and not a freed object.
template <class T>
void deleteOwned(T*& p)
{
    delete p;
    p = nullptr;
}

// Null stays null and does not become an empty vector: copyTo and writeText take a null table as
// "the grid has none".
template <class T>
std::vector<T>* copyArray(const std::vector<T>* a)
{
    return a != nullptr ? new std::vector<T>(*a) : nullptr;
}

// The list holds plain pointers, so the rows are freed one by one before the vector that names
// them.
void deleteRowList(CKGridDotRowList*& rows)
{
    if (rows == nullptr)
        return;
    for (CKGridDotRow* r : *rows)
        delete r;
    delete rows;
    rows = nullptr;
}

// Makes deep copies that the caller owns. Unlike copyArray it answers an empty list for null, so
// copyIntoCommon tests for null before it calls.
CKGridDotRowList* cloneRowList(const CKGridDotRowList* rows)
{
    auto* out = new CKGridDotRowList();
    if (rows != nullptr) {
        out->reserve(rows->size());
        for (const CKGridDotRow* r : *rows)
            out->push_back(r->clone());
    }
    return out;
}

CKElement* duplicateOrNull(CKElement* e) { return e != nullptr ? e->duplicate() : nullptr; }

// The design parameters as the reader finds them by name index (from 2 on).
using NumberMember = std::variant<double CKGridDot::*, int CKGridDot::*>;
// The order must be that of kGridNames from its third name on: fromText subtracts kFirstNumber
// from the name's index and looks here. m_dRotate is name 4 and so entry 2. A parameter put into
// one list alone would send the values after it to the wrong members. copyParameters walks the
// same table, so an entry here is copied too.
const NumberMember kNumbers[] = {
    &CKGridDot::m_dShiftX, &CKGridDot::m_dShiftY, &CKGridDot::m_dRotate, &CKGridDot::m_dGridWidth,
    &CKGridDot::m_dGridHeight, &CKGridDot::m_dGridSize, &CKGridDot::m_dGridGrads, &CKGridDot::m_dGridGradsInLine,
    &CKGridDot::m_dColCrossDistance, &CKGridDot::m_dRowDistance, &CKGridDot::m_dColDistance, &CKGridDot::m_dRowGrads,
    &CKGridDot::m_dGridDistanceRowGrads, &CKGridDot::m_dColGrads, &CKGridDot::m_dGapX, &CKGridDot::m_dGapY,
    &CKGridDot::m_iRowNum, &CKGridDot::m_iColNum, &CKGridDot::m_iDotDirection, &CKGridDot::m_bEnergyGrads,
    &CKGridDot::m_bEnergyReverse, &CKGridDot::m_bOutSet, &CKGridDot::m_bGridVert, &CKGridDot::m_bIlluminateVer,
    &CKGridDot::m_bCrossMark, &CKGridDot::m_bCrossPosition, &CKGridDot::m_bCrossCol,
    &CKGridDot::m_bTransformCurveDist, &CKGridDot::m_bTransformCurveSize, &CKGridDot::m_bColCutLine,
    &CKGridDot::m_bRowCutLine, &CKGridDot::m_bDotDistanceStyle, &CKGridDot::m_iLGPMode, &CKGridDot::m_bEvenGrads,
    &CKGridDot::m_iMarkTime, &CKGridDot::m_dMkTimeGrads, &CKGridDot::m_dMkTimeGradsInLine,
    &CKGridDot::m_iMkTimeLimited, &CKGridDot::m_bLimitMkTime, &CKGridDot::m_bDisplayMkTime, &CKGridDot::m_bRandMark,
    &CKGridDot::m_iRandMarkMode, &CKGridDot::m_bEnableSline, &CKGridDot::m_dSlineAmplitude, &CKGridDot::m_iSlope,
    &CKGridDot::m_dLMargin, &CKGridDot::m_dTMargin, &CKGridDot::m_dRMargin, &CKGridDot::m_dBMargin,
    &CKGridDot::m_bEnableDivideMode, &CKGridDot::m_iDivideInterval,
};
constexpr int kFirstNumber = 2;
constexpr int kNumberCount = static_cast<int>(sizeof(kNumbers) / sizeof(kNumbers[0]));

constexpr const char* kGridNames =
    "trf,engraveSetting,m_dShiftX,m_dShiftY,m_dRotate,m_dGridWidth,m_dGridHeight,m_dGridSize,m_dGridGrads,"
    "m_dGridGradsInLine,m_dColCrossDistance,m_dRowDistance,m_dColDistance,m_dRowGrads,m_dGridDistanceRowGrads,"
    "m_dColGrads,m_dGapX,m_dGapY,m_iRowNum,m_iColNum,m_iDotDirection,m_bEnergyGrads,m_bEnergyReverse,m_bOutSet,"
    "m_bGridVert,m_bIlluminateVer,m_bCrossMark,m_bCrossPosition,m_bCrossCol,m_bTransformCurveDist,"
    "m_bTransformCurveSize,m_bColCutLine,m_bRowCutLine,m_bDotDistanceStyle,m_iLGPMode,m_bEvenGrads,m_iMarkTime,"
    "m_dMkTimeGrads,m_dMkTimeGradsInLine,m_iMkTimeLimited,m_bLimitMkTime,m_bDisplayMkTime,m_bRandMark,"
    "m_iRandMarkMode,m_bEnableSline,m_dSlineAmplitude,m_iSlope,m_dLMargin,m_dTMargin,m_dRMargin,m_dBMargin,"
    "m_bEnableDivideMode,m_iDivideInterval,m_pInsetEle,m_pAreaEle,m_pFilterArea,gridDotRow,XDistArray,XSizeArray,"
    "YDistArray,YSizeArray,densityTableX,densityTableY,densityRatioArray";
// Positions within kGridNames. The table has 51 numbers, at 2 to 52, so NAME_INSET is 53 and
// NAME_DENSITY 63. The names behind the numbers must follow the order of these enumerators;
// fromText also relies on every number lying below NAME_INSET.
enum {
    NAME_TRF = 0,
    NAME_SETTING = 1,
    NAME_INSET = kFirstNumber + kNumberCount,
    NAME_AREA,
    NAME_FILTER,
    NAME_ROW,
    NAME_XDIST,
    NAME_XSIZE,
    NAME_YDIST,
    NAME_YSIZE,
    NAME_DENSITY_X,
    NAME_DENSITY_Y,
    NAME_DENSITY,
};

// A run of four tabs and three blanks that the written form carries between
// its blocks of values.
#define GRID_TAB_RUN "\t\t\t\t   "

// Reads "=CKPath(...)" or "=CKCompound(...)" into a new element.
class ElementValueReader : public IKTextable {
public:
    // The word after the equals sign chooses the class, and the new element then reads its own
    // bracket. On success the caller owns `out`; on failure `out` is left as it was, so a caller's
    // null stays null.
    static int read(const char* cls, IKTextFeeder* f, char* tok, char* err, IKClassFactory* factory, CKElement*& out)
    {
        int rc = itCheckEqual(cls, f, tok, err);
        if (rc != PARSE_OK)
            return rc;
        CKElement* e = nullptr;
        if (itGetToken(f, tok) == TK_WORD) {
            if (std::strcmp(tok, "CKPath") == 0)
                e = new CKPath();
            else if (std::strcmp(tok, "CKCompound") == 0)
                e = new CKCompound();
        }
        if (e == nullptr) {
            itReportError(err, cls, "Wrong value", tok);
            return PARSE_SYNTAX_ERROR;
        }
        rc = e->fromText(f, err, factory);
        if (rc != PARSE_OK) {
            // The half-read element has not been handed out yet, so it is freed here. Negative
            // codes keep their meaning; other failures become a syntax error.
            delete e;
            return rc < 0 ? rc : PARSE_SYNTAX_ERROR;
        }
        out = e;
        return PARSE_OK;
    }
    // Reads the equals sign and one exact word, and stops before the bracket. The opening bracket
    // is left for the reader of the value, as readRowText and fromText check it themselves.
    static int word(const char* cls, const char* expected, IKTextFeeder* f, char* tok, char* err)
    {
        int rc = itCheckEqual(cls, f, tok, err);
        if (rc != PARSE_OK)
            return rc;
        if (itGetToken(f, tok) != TK_WORD || std::strcmp(tok, expected) != 0) {
            itReportError(err, cls, "Wrong value", tok);
            return PARSE_SYNTAX_ERROR;
        }
        return PARSE_OK;
    }
    static int number(const char* cls, IKTextFeeder* f, char* tok, char* err, double& out)
    {
        return itParseEquValDouble(cls, f, tok, err, out);
    }
    static int integer(const char* cls, IKTextFeeder* f, char* tok, char* err, int& out)
    {
        return itParseEquValInt(cls, f, tok, err, out);
    }
    static int checkLP(const char* cls, IKTextFeeder* f, char* tok, char* err) { return itCheckLP(cls, f, tok, err); }
    static int name(const char* cls, char* err, int kind, const char* tok, const char* names)
    {
        return itParseName(cls, err, kind, tok, names);
    }
    static int skip(int code, const char* cls, IKTextFeeder* f, char* tok, char* err, int& next)
    {
        return itSkipUnknownProp(code, cls, f, tok, err, next);
    }
    // Passes over the comma between two properties, whereas first() takes the token right behind
    // the opening bracket, where no comma stands.
    static int next(IKTextFeeder* f, char* tok) { return itGetTokenSkipComma(f, tok); }
    static int first(IKTextFeeder* f, char* tok) { return itGetToken(f, tok); }
    static void report(char* err, const char* cls, const char* reason, const char* tok)
    {
        itReportError(err, cls, reason, tok);
    }
    // The reader is used through its static members, so these overrides of the base's text
    // interface have nothing to carry.
    void writeText(IKTextFeeder*) override {}
    int fromText(IKTextFeeder*, char*, IKClassFactory*) override { return PARSE_OK; }
};
using Rd = ElementValueReader;

} // namespace

// ------------------------------------------------------------------ items

CKGridDotLine::CKGridDotLine(double start, double end, double y)
    : isLIne(1), dotStartx(start), dotEndx(end), markPt((start + end) / 2.0, y), markTime(10)
{
}

// A dot has its start and end at its own x, a span of no length. A line, made by the constructor
// above, takes the middle as its mark instead: from 10 to 30 it lies at 20. isLIne tells the two
// apart, also in the written text.
CKGridDotLine::CKGridDotLine(const CKPoint& p, int time)
    : isLIne(0), dotStartx(p.x), dotEndx(p.x), markPt(p), markTime(time)
{
}

CKGridDotRow::~CKGridDotRow() { deleteLines(); }

// The row owns its items. The vector is emptied as well, so the row can be filled again and the
// destructor does not meet freed items.
void CKGridDotRow::deleteLines()
{
    for (CKGridDotLine* l : m_pLines)
        delete l;
    m_pLines.clear();
}

// The items are cloned too, so changing or freeing either row leaves the other alone. The energy
// is copied separately because the constructor takes just the row's y.
CKGridDotRow* CKGridDotRow::clone() const
{
    auto* r = new CKGridDotRow(rowY);
    r->rowEnergy = rowEnergy;
    r->m_pLines.reserve(m_pLines.size());
    for (const CKGridDotLine* l : m_pLines)
        r->m_pLines.push_back(l->clone());
    return r;
}

// ------------------------------------------------------------------ element

CKGridDot::CKGridDot() { m_iType = TYPE_GRID_DOT; }

CKGridDot::CKGridDot(const CKEngraveSetting& setting) : engraveSetting(setting) { m_iType = TYPE_GRID_DOT; }

// The grid owns what is freed here. The display setting is not among it: the grid merely points to
// that one, and copyTo shares the pointer between copies.
CKGridDot::~CKGridDot()
{
    deleteRowList(m_pGridDotRows);
    deleteOwned(m_pInsetEle);
    deleteOwned(m_pAreaEle);
    deleteOwned(m_pFilterArea);
    deleteOwned(m_pOutline);
    deleteOwned(XDistArray);
    deleteOwned(XSizeArray);
    deleteOwned(YDistArray);
    deleteOwned(YSizeArray);
    deleteOwned(densityRatioArray);
    deleteOwned(m_pDensityBase);
    deleteOwned(m_pDivideIntervals);
    deletePreview();
}

// A display setting attached to this grid goes before the current one. The latter is asked for at
// each call, so a change of it reaches grids without their own.
const CKLGPDisplaySetting& CKGridDot::display() const
{
    return m_pDisplaySetting != nullptr ? *m_pDisplaySetting : currentLGPDisplaySetting();
}

// Takes over e and frees the element held before. The test for the same pointer comes first, since
// otherwise the grid would free the element and go on holding it. Null just removes the old one.
void CKGridDot::setInsetEle(CKElement* e)
{
    if (e == m_pInsetEle)
        return;
    delete m_pInsetEle;
    m_pInsetEle = e;
    if (e != nullptr)
        e->setParent(this);
}

// Ownership passes as in setInsetEle, but the grid is not made the parent; the same holds for the
// filter area, while the outline does get it.
void CKGridDot::setAreaEle(CKElement* e)
{
    if (e == m_pAreaEle)
        return;
    delete m_pAreaEle;
    m_pAreaEle = e;
}

void CKGridDot::setFilterArea(CKElement* e)
{
    if (e == m_pFilterArea)
        return;
    delete m_pFilterArea;
    m_pFilterArea = e;
}

void CKGridDot::setOutline(CKElement* e)
{
    if (e == m_pOutline)
        return;
    delete m_pOutline;
    m_pOutline = e;
    if (e != nullptr)
        e->setParent(this);
}

// Both flags go with the rows. A released flag left standing would make restoreRows build again
// what was meant to be gone.
void CKGridDot::deleteAllRows()
{
    deleteRowList(m_pGridDotRows);
    m_bRowsGenerated = false;
    m_bRowsReleased = false;
}

// Counts the items of all rows, lines as well as dots. Released rows have no list, so they count
// as 0 here; m_nReleasedPieces remembers a released grid's size.
int CKGridDot::getDotCount() const
{
    if (m_pGridDotRows == nullptr)
        return 0;
    size_t n = 0;
    for (const CKGridDotRow* r : *m_pGridDotRows)
        n += r->m_pLines.size();
    return static_cast<int>(n);
}

void CKGridDot::buildRotation(double degrees, const CKPoint& centre, CKTransformer* base, CKTransformer& out)
{
    const double a = degrees / 360.0 * 2.0 * kPi;
    const double c = std::cos(a);
    const double s = std::sin(a);
    // Moving the centre to the origin, turning and moving back, in one matrix, so the centre stays
    // put. For 90 degrees about (10, 0) the offsets are 10 and -10: (10, 0) maps to itself and
    // (12, 0) to (10, 2).
    out.set(c, -s, centre.x - c * centre.x + s * centre.y, s, c, centre.y - s * centre.x - c * centre.y);
    if (base != nullptr)
        out.transformedBy(base);
}

// Answers false, with `out` untouched, when the grid has no transformer of its own, so the caller
// has to test the result before using `out`.
bool CKGridDot::getGridTransformer(CKTransformer& out)
{
    if (m_pTransformer == nullptr)
        return false;
    if (m_bGridVert) {
        // The turn is about the middle of a square whose side is the grid's height, set at the
        // origin corner. With origin (0, 0) and extent (100, 40) the centre is (20, 20), and the
        // left edge comes to lie on y = 40 from x = 0 to 40.
        const double h = m_ptExtent.y - m_ptOrigin.y;
        buildRotation(-90.0, CKPoint(m_ptOrigin.x + h / 2.0, m_ptOrigin.y + h / 2.0), m_pTransformer, out);
    } else {
        out = *m_pTransformer;
    }
    return true;
}

// Gives the corners in order round the box, before the grid's own transformer. Shear and rotation
// apply in mode 2 alone; in other modes the plain box is the answer.
void CKGridDot::slantedCorners(CKPoint c[4]) const
{
    c[0] = CKPoint(m_ptOrigin.x, m_ptOrigin.y);
    c[1] = CKPoint(m_ptExtent.x, m_ptOrigin.y);
    c[2] = CKPoint(m_ptExtent.x, m_ptExtent.y);
    c[3] = CKPoint(m_ptOrigin.x, m_ptExtent.y);
    if (m_iLGPMode != 2)
        return;
    const double width = m_ptExtent.x - m_ptOrigin.x;
    if (m_iSlope != 0) {
        // Dots are sheared by tan(|s|) * x, upwards for a positive slope and
        // downwards for a negative one: the right-hand corners follow so the
        // box bounds them.
        const double d = std::tan(std::abs(m_iSlope) / 180.0 * kPi) * width;
        // Up is towards smaller y, hence the minus for a positive slope. With slope 45 and width
        // 100, d is 100 and both right-hand corners rise by 100, while the left-hand ones stay.
        c[1].y += m_iSlope > 0 ? -d : d;
        c[2].y += m_iSlope > 0 ? -d : d;
    }
    if (m_dRotate != 0.0) {
        CKTransformer r;
        // The shear has already moved the corners, but the centre of the turn is still that of the
        // unsheared box. Swapping the two steps would give other corners.
        buildRotation(m_dRotate, CKPoint((m_ptOrigin.x + m_ptExtent.x) / 2.0, (m_ptOrigin.y + m_ptExtent.y) / 2.0),
                      nullptr, r);
        for (int i = 0; i < 4; ++i)
            r.transform(c[i]);
    }
}

// Maps the four corners, first by the grid's own transformer and then by t, the one above it, and
// takes the upright box round them. For a turned grid this box is larger than the grid itself.
// updateBBox and InteractRect both build on it.
CKRect CKGridDot::transformedBox(CKTransformer* t)
{
    CKPoint c[4];
    slantedCorners(c);
    CKRect box;
    for (CKPoint& p : c) {
        if (m_pTransformer != nullptr)
            m_pTransformer->transform(p);
        if (t != nullptr)
            t->transform(p);
        box.unionPoint(p);
    }
    return box;
}

void CKGridDot::updateBBox(CKRect& box, CKTransformer* t)
{
    // Extents below the origin mean the grid covers nothing. The box is then left as it came,
    // since joining those corners would stretch it to a place where nothing lies.
    if (m_ptExtent.x < m_ptOrigin.x || m_ptExtent.y < m_ptOrigin.y)
        return;
    box.unionRect(transformedBox(t));
}

// The box is computed on demand and kept. Code that changes the placement or the extents must
// therefore call invalidateBBox(), as the copying, reading and restoring here do, or the old box
// is answered again.
CKRect CKGridDot::getBBox()
{
    if (!isBBoxValid(m_rcBox)) {
        CKRect box;
        updateBBox(box, nullptr);
        m_rcBox = box;
    }
    return m_rcBox;
}

// Tests against the grid's box, not its single dots, so a gap between dots counts as a hit. With
// `border`, just the four sides of r are tested: a grid lying wholly inside r without touching a
// side is not hit.
bool CKGridDot::InteractRect(const CKRect& r, CKTransformer* t, bool border)
{
    const CKRect box = transformedBox(t);
    if (!border)
        return box.Intersects(r);
    const CKPoint tl(r.left, r.top), tr(r.right, r.top), br(r.right, r.bottom), bl(r.left, r.bottom);
    return box.IntersectLine(tl, tr) || box.IntersectLine(tr, br) || box.IntersectLine(br, bl) ||
           box.IntersectLine(bl, tl);
}

void CKGridDot::visit(CKElementVisitor* v, CKTransformer* t)
{
    // endElement is called just when beginElement answered non-zero, so a visitor that declines
    // the grid gets no closing call. The grid is visited as one element; its rows are not walked
    // here.
    if (v != nullptr && v->beginElement(this, t) != 0)
        v->endElement(this);
}

// ------------------------------------------------------------------ copies

void CKGridDot::copyParameters(const CKGridDot& s)
{
    m_dShiftX = s.m_dShiftX;
    m_dShiftY = s.m_dShiftY;
    for (const NumberMember& m : kNumbers) {
        // The generic lambda is instantiated for double and for int members, so both kinds are
        // assigned in their own type without a conversion.
        std::visit([&](auto p) { this->*p = s.*p; }, m);
    }
    // The old intervals are freed before the source's are copied, so s must be another grid;
    // otherwise they would be lost.
    deleteOwned(m_pDivideIntervals);
    m_pDivideIntervals = copyArray(s.m_pDivideIntervals);
}

// Copies what the rows are made from, not the rows. With null a new grid is made and the caller
// owns it; a given target keeps its own engraveSetting, as that is passed to the constructor
// alone.
CKGridDot* CKGridDot::copyTo(CKGridDot* target)
{
    if (target == nullptr)
        target = new CKGridDot(engraveSetting);
    target->copyParameters(*this);
    if (m_pTransformer != nullptr)
        target->setTransformer(*m_pTransformer);
    else
        target->removeTransformer();
    // The sub-elements are duplicated, since both grids free theirs. The setters also free what
    // the target held before.
    target->setAreaEle(duplicateOrNull(m_pAreaEle));
    target->setFilterArea(duplicateOrNull(m_pFilterArea));
    // XDistArray stands for the whole set: when it exists all four tables are replaced together,
    // so the target does not mix its old tables with new ones.
    if (XDistArray != nullptr) {
        deleteOwned(target->XDistArray);
        deleteOwned(target->XSizeArray);
        deleteOwned(target->YDistArray);
        deleteOwned(target->YSizeArray);
        target->XDistArray = copyArray(XDistArray);
        target->XSizeArray = copyArray(XSizeArray);
        target->YDistArray = copyArray(YDistArray);
        target->YSizeArray = copyArray(YSizeArray);
    }
    target->m_pDisplaySetting = m_pDisplaySetting;
    // Rows the target holds are no longer what its parameters give.
    target->m_bRowsGenerated = false;
    target->m_bRowsReleased = false;
    target->invalidateBBox();
    return target;
}

// Has to run after copyTo, which clears the row flags that are set here. Swapped, a copy of
// generated or released rows would lose that state, and a released one could not be restored.
void CKGridDot::copyIntoCommon(CKGridDot* target)
{
    deleteRowList(target->m_pGridDotRows);
    // With released rows there is no list to clone: the target's stays null, and the flags and
    // inputs below let it build the rows itself.
    if (m_pGridDotRows != nullptr)
        target->m_pGridDotRows = cloneRowList(m_pGridDotRows);
    target->m_iColorIndex = m_iColorIndex;
    target->m_nTakenPieces = m_nTakenPieces;
    target->m_nTakenSteps = m_nTakenSteps;
    // A copy of released rows builds the same rows again.
    target->m_Inputs = m_Inputs;
    target->m_bRowsGenerated = m_bRowsGenerated;
    target->m_bRowsReleased = m_bRowsReleased;
    target->m_nReleasedPieces = m_nReleasedPieces;
    // The cloned rows hold the same values bit for bit, so the source's digest fits them without
    // being computed again.
    target->m_nRowsDigest = m_nRowsDigest;
    target->m_ptOrigin = m_ptOrigin;
    target->m_ptExtent = m_ptExtent;
    target->setInsetEle(duplicateOrNull(m_pInsetEle));
    target->setOutline(duplicateOrNull(m_pOutline));
    if (densityRatioArray != nullptr) {
        target->densityTableX = densityTableX;
        target->densityTableY = densityTableY;
        deleteOwned(target->densityRatioArray);
        target->densityRatioArray = copyArray(densityRatioArray);
    }
    target->invalidateBBox();
}

CKElement* CKGridDot::duplicate()
{
    // The rows are cloned once (by copyIntoCommon).
    CKGridDot* copy = copyTo(nullptr);
    copyIntoCommon(copy);
    return copy;
}

void CKGridDot::copyInto(CKGridDot* target)
{
    // A grid copied onto itself would have its rows and tables freed before they could be read, so
    // that case ends here.
    if (target == nullptr || target == this)
        return;
    copyTo(target);
    copyIntoCommon(target);
    movePreviewTo(target);
}

// Takes absolute values and stores them relative to the base table: 30 over a base of 20 is kept
// as 1.5. Without a ratio table, a base or rows in the table nothing changes.
void CKGridDot::setDensityRatios(const std::vector<double>& values)
{
    if (densityRatioArray == nullptr || m_pDensityBase == nullptr || densityTableY <= 0)
        return;
    const size_t n = static_cast<size_t>(densityTableX) * static_cast<size_t>(densityTableY);
    // The loop stops at the shortest of the table's size and the three vectors, so a short
    // `values` sets the first entries and leaves the rest as they were.
    for (size_t k = 0; k < n && k < values.size() && k < densityRatioArray->size() && k < m_pDensityBase->size(); ++k)
        (*densityRatioArray)[k] = values[k] / (*m_pDensityBase)[k];
}

// ------------------------------------------------------------------ rows out of the drawing

namespace {

// A running mix of 64-bit words: each value's bits (a double's exactly).
struct Digest {
    uint64_t h = 14695981039346656037ull;
    void word(uint64_t v)
    {
        // Multiplying carries differences upwards only, so the shift brings the high bits down
        // again for the next word. The order of the words counts: the same values in another order
        // give another result, apart from rare collisions.
        h = (h ^ v) * 0x100000001b3ull;
        h ^= h >> 31;
    }
    // Works on the bits, not the number: 0.0 and -0.0 compare equal but give different digests, so
    // even such a change to a row is noticed.
    void add(double v) { word(std::bit_cast<uint64_t>(v)); }
    void add(int v) { word(static_cast<uint64_t>(static_cast<int64_t>(v))); }
    void add(size_t v) { word(v); }
};

} // namespace

// Mixes in all that rows and items hold, so a change to one of these values shows. A member added
// to either type has to be added here too, or editing it would go unnoticed and releaseRows could
// throw the edit away.
uint64_t CKGridDot::rowsDigest() const
{
    Digest d;
    if (m_pGridDotRows == nullptr)
        return d.h;
    d.add(m_pGridDotRows->size());
    for (const CKGridDotRow* r : *m_pGridDotRows) {
        d.add(r->rowY);
        d.add(r->rowEnergy);
        // The number of items goes in before the items. Moving an item from the end of one row to
        // the start of the next therefore changes the digest, even with the same items in the same
        // order.
        d.add(r->m_pLines.size());
        for (const CKGridDotLine* l : r->m_pLines) {
            d.add(l->isLIne);
            d.add(l->dotStartx);
            d.add(l->dotEndx);
            d.add(l->markPt.x);
            d.add(l->markPt.y);
            d.add(l->markTime);
        }
    }
    return d.h;
}

// The flag says that a generation made the rows, the digest that nobody has changed them since. It
// walks all items, so it costs time on a large grid; the flag is tested first to spare that.
// Released rows fail here, having no list, so callers test m_bRowsReleased before.
bool CKGridDot::rowsGenerated() const
{
    return m_bRowsGenerated && rowsDigest() == m_nRowsDigest;
}

// Counts the pieces that have to stay in memory. Rows that are released, or could be generated
// again, count as 0; edited or read ones count in full.
size_t CKGridDot::keptPieces() const
{
    return m_bRowsReleased || rowsGenerated() ? 0 : getPieceCount();
}

void CKGridDot::releaseRows()
{
    // Rows that differ from the generated ones stay, because deleting them would lose what cannot
    // be built again. An empty or absent list has nothing to release.
    if (m_bRowsReleased || m_pGridDotRows == nullptr || m_pGridDotRows->empty() || !rowsGenerated())
        return;
    // Counted before the rows are deleted, since restoreRows compares its result with this number.
    // The digest stays in its member for the same purpose.
    m_nReleasedPieces = getPieceCount();
    deleteRowList(m_pGridDotRows);
    deletePreview();
    m_bRowsReleased = true;
}

// Builds released rows again and answers whether they are the same as before. A grid whose rows
// are not released answers true at once, so it can be called without a test.
bool CKGridDot::restoreRows()
{
    if (!m_bRowsReleased)
        return true;
    // Taken as local copies because the generation can set these members anew. m_pReplay points at
    // the local `inputs`, so it has to be null again before this method returns.
    const Inputs inputs = m_Inputs;
    const size_t expected = m_nReleasedPieces;
    const uint64_t digest = m_nRowsDigest;
    // The outline is the one the grid had (it follows the placement at the
    // time it was made, which the generation does not read).
    CKElement* outline = m_pOutline;
    // Detached so that the generation cannot free it. setOutline puts it back afterwards and frees
    // an outline the generation may have made meanwhile.
    m_pOutline = nullptr;
    m_pReplay = &inputs;
    // The history has counted these rows against the document already.
    CKGenerationBudget own = documentBudget();
    generateDots(m_iColorIndex, 0, 0, 0, &own);
    m_pReplay = nullptr;
    setOutline(outline);
    invalidateBBox();
    // Both have to agree: the same number of pieces and the same digest. False tells the caller
    // that the rows now present are not those that were released.
    return getPieceCount() == expected && m_nRowsDigest == digest;
}

// Gives a copy without rows that can restore them, while this grid keeps its own. Rows that could
// not be generated again are cloned by a full duplicate; the caller owns the copy either way.
CKGridDot* CKGridDot::releasedCopy()
{
    if (m_bRowsReleased || m_pGridDotRows == nullptr || m_pGridDotRows->empty() || !rowsGenerated())
        return static_cast<CKGridDot*>(duplicate());
    // The rows stand aside while everything else is copied.
    CKGridDotRowList* rows = m_pGridDotRows;
    // With a null list, duplicate() clones no rows but still passes on the inputs and the digest,
    // which the copy needs for restoreRows.
    m_pGridDotRows = nullptr;
    auto* copy = static_cast<CKGridDot*>(duplicate());
    m_pGridDotRows = rows;
    // Counted on this grid, whose rows are back in place by now; the copy has none to count.
    copy->m_nReleasedPieces = getPieceCount();
    copy->m_bRowsReleased = true;
    return copy;
}

// ------------------------------------------------------------------ text form

void CKGridDot::writeRowText(IKTextFeeder* f, const CKGridDotRow& row)
{
    // rowY comes first because readRowText makes the row when it meets that name; an energy or an
    // item in front of it would have no row to go to.
    f->writeFormat("CKGridDotRow(rowY=%f, rowEnergy=%f", row.rowY, row.getEnergy(100.0));
    for (const CKGridDotLine* l : row.m_pLines) {
        // isLIne closes each item: the reader gathers the values before it and makes the item when
        // isLIne arrives. Moved forward, it would build an item from the values of the one before.
        f->writeFormat(", dotStartx=%f, dotEndx=%f, markTime=%d, markPtx=%f, markPty=%f, isLIne=%d", l->dotStartx,
                       l->dotEndx, l->markTime, l->markPt.x, l->markPt.y, l->isLIne);
    }
    f->write(")");
}

void CKGridDot::writeText(IKTextFeeder* f)
{
    if (f == nullptr)
        return;
    f->write("CKGridDot(");
    if (m_pTransformer != nullptr) {
        f->write("trf=");
        m_pTransformer->writeText(f);
        f->write(",");
    }
    f->write("engraveSetting=");
    engraveSetting.writeText(f);
    // The names must be spelt as in kGridNames, and the arguments must match the conversions in
    // number, order and type, as the compiler may not check them. %f writes six decimals, so
    // 0.1234567 comes back as 0.123457.
    f->writeFormat(", m_dShiftX=%f, m_dShiftY=%f, m_dRotate=%f, m_dGridWidth=%f, m_dGridHeight=%f, m_dGridSize=%f"
                   GRID_TAB_RUN
                   ", m_dGridGrads=%f, m_dGridGradsInLine=%f, m_dColCrossDistance=%f, m_dRowDistance=%f, "
                   "m_dColDistance=%f, m_dRowGrads=%f" GRID_TAB_RUN
                   ", m_dGridDistanceRowGrads=%f, m_dColGrads=%f, m_dGapX=%f, m_dGapY=%f, m_iRowNum=%d, "
                   "m_iColNum=%d, m_iDotDirection=%d" GRID_TAB_RUN
                   ", m_bEnergyGrads=%d, m_bEnergyReverse=%d, m_bOutSet=%d, m_bGridVert=%d, m_bIlluminateVer=%d, "
                   "m_bCrossMark=%d, m_bCrossPosition=%d, m_bCrossCol=%d",
                   m_dShiftX, m_dShiftY, m_dRotate, m_dGridWidth, m_dGridHeight, m_dGridSize, m_dGridGrads,
                   m_dGridGradsInLine, m_dColCrossDistance, m_dRowDistance, m_dColDistance, m_dRowGrads,
                   m_dGridDistanceRowGrads, m_dColGrads, m_dGapX, m_dGapY, m_iRowNum, m_iColNum, m_iDotDirection,
                   m_bEnergyGrads, m_bEnergyReverse, m_bOutSet, m_bGridVert, m_bIlluminateVer, m_bCrossMark,
                   m_bCrossPosition, m_bCrossCol);
    f->writeFormat(", m_bTransformCurveDist=%d, m_bTransformCurveSize=%d,m_bColCutLine=%d, m_bRowCutLine=%d, "
                   "m_bDotDistanceStyle=%d" GRID_TAB_RUN
                   ", m_iLGPMode=%d, m_bEvenGrads=%d, m_iMarkTime=%d, m_dMkTimeGrads=%f, m_dMkTimeGradsInLine=%f, "
                   "m_iMkTimeLimited=%d" GRID_TAB_RUN
                   ", m_bLimitMkTime=%d, m_bDisplayMkTime=%d, m_bRandMark=%d, m_iRandMarkMode=%d, "
                   "m_bEnableSline=%d, m_dSlineAmplitude=%f" GRID_TAB_RUN
                   ", m_iSlope=%d, m_dLMargin=%f, m_dTMargin=%f, m_dRMargin=%f, m_dBMargin=%f, "
                   "m_bEnableDivideMode=%d, m_iDivideInterval=%d",
                   m_bTransformCurveDist, m_bTransformCurveSize, m_bColCutLine, m_bRowCutLine, m_bDotDistanceStyle,
                   m_iLGPMode, m_bEvenGrads, m_iMarkTime, m_dMkTimeGrads, m_dMkTimeGradsInLine, m_iMkTimeLimited,
                   m_bLimitMkTime, m_bDisplayMkTime, m_bRandMark, m_iRandMarkMode, m_bEnableSline,
                   m_dSlineAmplitude, m_iSlope, m_dLMargin, m_dTMargin, m_dRMargin, m_dBMargin,
                   m_bEnableDivideMode, m_iDivideInterval);
    if (m_pInsetEle != nullptr) {
        f->write(", m_pInsetEle=");
        m_pInsetEle->writeText(f);
    }
    if (m_pAreaEle != nullptr) {
        f->write(", m_pAreaEle=");
        m_pAreaEle->writeText(f);
    }
    // The tables are written whenever they exist (also without an area
    // element), so a table layout survives a save.
    if (XDistArray != nullptr) {
        // A distance and its size go out as a pair. Where the size table is absent or shorter, 0
        // is written, so that reading gives two arrays of equal length.
        for (size_t i = 0; i < XDistArray->size(); ++i)
            f->writeFormat(", XDistArray=%f, XSizeArray=%f", (*XDistArray)[i],
                           XSizeArray != nullptr && i < XSizeArray->size() ? (*XSizeArray)[i] : 0.0);
        if (YDistArray != nullptr) {
            for (size_t j = 0; j < YDistArray->size(); ++j)
                f->writeFormat(", YDistArray=%f, YSizeArray=%f", (*YDistArray)[j],
                               YSizeArray != nullptr && j < YSizeArray->size() ? (*YSizeArray)[j] : 0.0);
        }
    }
    if (m_pFilterArea != nullptr) {
        f->write(", m_pFilterArea=");
        m_pFilterArea->writeText(f);
        // Rows are written just for a grid with a filter area; fromText generates the others from
        // their parameters. Released rows are a null list here, so none of them are written.
        if (m_pGridDotRows != nullptr) {
            for (const CKGridDotRow* r : *m_pGridDotRows) {
                f->write(", gridDotRow=");
                writeRowText(f, *r);
            }
        }
    }
    // The density table follows the rows whenever it exists.
    if (densityRatioArray != nullptr) {
        f->writeFormat(", densityTableX=%d, densityTableY=%d", densityTableX, densityTableY);
        for (double r : *densityRatioArray)
            f->writeFormat(", densityRatioArray=%f", r);
    }
    f->write(")");
}

// Reads the bracket of one row. rowY makes the row, the item values are gathered in locals, and
// isLIne makes an item from them. "rowY=5, dotStartx=0, dotEndx=10, isLIne=1" gives a row at 5
// with one line marked at (5, 5).
int CKGridDot::readRowText(IKTextFeeder* f, char* err, CKGenerationBudget& budget, const CKGenerationBudget& before)
{
    // Rows and items read with the grid are held as generated ones are:
    // they take from the document's budget, and one past it refuses the
    // grid (stating the budget as it was before the grid) before it is made.
    auto take = [&]() {
        if (budget.takePieces(1))
            return true;
        refuse(before.piecesRefusal());
        return false;
    };
    char tok[TOKEN_SIZE] = "";
    int rc = Rd::checkLP(kRowClass, f, tok, err);
    if (rc != PARSE_OK)
        return rc;
    CKGridDotRow* row = nullptr;
    // These live for the whole bracket, so a value left out of an item is that of the item before
    // it, or the starting value for the first one.
    double start = 0, end = 0, mx = 0, my = 0;
    int time = 100;
    int kind = Rd::first(f, tok);
    while (kind != TK_RP) {
        const int index = Rd::name(kRowClass, err, kind, tok, "rowY,rowEnergy,dotStartx,dotEndx,markTime,markPtx,markPty,isLIne");
        if (index < 0) {
            if (index == PARSE_UNKNOWN_PROPERTY)
                Rd::report(err, kRowClass, "Wrong property name", tok);
            return 0;
        }
        double v = 0;
        int iv = 0;
        switch (index) {
        case 0:
            rc = Rd::number(kRowClass, f, tok, err, v);
            if (rc == PARSE_OK) {
                // The piece is taken before the row is made, so a refused row uses no memory. The
                // syntax error returned goes together with the message set by refuse(), which
                // fromText looks for.
                if (!take())
                    return PARSE_SYNTAX_ERROR;
                if (m_pGridDotRows == nullptr)
                    m_pGridDotRows = new CKGridDotRowList();
                row = new CKGridDotRow(v);
                // From here the grid owns the row, so the early returns below leave nothing behind
                // that would have to be freed.
                m_pGridDotRows->push_back(row);
            }
            break;
        case 1:
            rc = Rd::number(kRowClass, f, tok, err, v);
            if (rc == PARSE_OK) {
                // An energy without a row before it ends the reading with 0, as does an item
                // without one.
                if (row == nullptr)
                    return 0;
                row->rowEnergy = v;
            }
            break;
        case 2: rc = Rd::number(kRowClass, f, tok, err, start); break;
        case 3: rc = Rd::number(kRowClass, f, tok, err, end); break;
        case 4: rc = Rd::integer(kRowClass, f, tok, err, time); break;
        case 5: rc = Rd::number(kRowClass, f, tok, err, mx); break;
        case 6: rc = Rd::number(kRowClass, f, tok, err, my); break;
        default:
            rc = Rd::integer(kRowClass, f, tok, err, iv);
            if (rc == PARSE_OK) {
                if (row == nullptr)
                    return 0;
                if (!take())
                    return PARSE_SYNTAX_ERROR;
                // A line takes start, end and the row's y; its mark is computed as the middle, and
                // the mark and time read for it are not used. A dot takes the mark and the time,
                // and start and end follow from its x.
                if (iv != 0)
                    row->m_pLines.push_back(new CKGridDotLine(start, end, row->rowY));
                else
                    row->m_pLines.push_back(new CKGridDotLine(CKPoint(mx, my), time));
            }
            break;
        }
        if (rc != PARSE_OK)
            return rc;
        kind = Rd::next(f, tok);
    }
    return PARSE_OK;
}

// Reads the properties in whatever order they come, then generates the rows, then settles what the
// grid has used. Expects a newly made grid: table values are appended, so tables already present
// would grow.
int CKGridDot::fromText(IKTextFeeder* f, char* errorBuffer, IKClassFactory* factory)
{
    invalidateBBox();
    char tok[TOKEN_SIZE] = "";
    int rc = Rd::checkLP(kGridClass, f, tok, errorBuffer);
    if (rc != PARSE_OK)
        return rc;
    bool rowsRead = false;
    m_sGenerateError.Empty();
    CKGenerationBudget alone = documentBudget();
    CKGenerationBudget* budget = readBudget(factory);
    if (budget == nullptr)
        budget = &alone;
    // A copy by value, taken before the grid uses anything. It gives the difference for the grid's
    // own use later on and lets a refusal state what was left beforehand.
    const CKGenerationBudget before = *budget;
    int kind = Rd::first(f, tok);
    while (kind != TK_RP) {
        const int index = Rd::name(kGridClass, errorBuffer, kind, tok, kGridNames);
        if (index < 0) {
            // On success skip() has already put the next token's kind into `kind`, so the loop
            // goes on without next(), which would swallow a token.
            rc = Rd::skip(index, kGridClass, f, tok, errorBuffer, kind);
            if (rc != PARSE_OK)
                return rc;
            continue;
        }
        std::vector<double>** array = nullptr;
        CKElement* element = nullptr;
        if (index == NAME_TRF) {
            rc = Rd::word(kGridClass, "CKTransformer", f, tok, errorBuffer);
            if (rc == PARSE_OK) {
                auto* t = new CKTransformer();
                rc = t->fromText(f, errorBuffer, factory);
                if (rc == PARSE_OK)
                    setTransformer(*t);
                // Freed whether reading succeeded or not: setTransformer receives the object
                // itself, not the pointer, so the grid does not hold on to t.
                delete t;
            }
        } else if (index == NAME_SETTING) {
            rc = Rd::word(kGridClass, "CKEngraveSetting", f, tok, errorBuffer);
            if (rc == PARSE_OK)
                rc = engraveSetting.fromText(f, errorBuffer, factory);
        } else if (index < NAME_INSET) {
            std::visit(
                [&](auto p) {
                    using T = std::remove_reference_t<decltype(this->*p)>;
                    // Chosen at compile time from the member's type, because number() needs a
                    // double reference and integer() an int reference; an ordinary if would have
                    // to compile both calls for both types.
                    if constexpr (std::is_same_v<T, double>)
                        rc = Rd::number(kGridClass, f, tok, errorBuffer, this->*p);
                    else
                        rc = Rd::integer(kGridClass, f, tok, errorBuffer, this->*p);
                },
                kNumbers[index - kFirstNumber]);
        } else if (index == NAME_INSET || index == NAME_AREA || index == NAME_FILTER) {
            rc = Rd::read(kGridClass, f, tok, errorBuffer, factory, element);
            if (rc == PARSE_OK) {
                if (index == NAME_INSET)
                    setInsetEle(element);
                else if (index == NAME_AREA)
                    setAreaEle(element);
                else
                    setFilterArea(element);
            }
        } else if (index == NAME_ROW) {
            rc = Rd::word(kGridClass, "CKGridDotRow", f, tok, errorBuffer);
            if (rc == PARSE_OK) {
                rc = readRowText(f, errorBuffer, *budget, before);
                rowsRead = true;
                // 0 is not PARSE_OK but the row reader's own way of stopping, and it is passed on
                // as it is. The general test further down would turn it into a syntax error.
                if (rc == 0)
                    return 0;
                // A row refused by the budget leaves the loop instead of returning, so that the
                // rows read so far are deleted and the reason is reported at the end.
                if (!m_sGenerateError.IsEmpty())
                    break;
            }
        } else if (index == NAME_DENSITY_X) {
            rc = Rd::integer(kGridClass, f, tok, errorBuffer, densityTableX);
        } else if (index == NAME_DENSITY_Y) {
            rc = Rd::integer(kGridClass, f, tok, errorBuffer, densityTableY);
        } else {
            // The repeated names each carry one number, and it is appended to the table of that
            // name. The written order of the values is thus the order in the table, and the first
            // value creates it.
            array = index == NAME_XDIST   ? &XDistArray
                    : index == NAME_XSIZE ? &XSizeArray
                    : index == NAME_YDIST ? &YDistArray
                    : index == NAME_YSIZE ? &YSizeArray
                                          : &densityRatioArray;
            double v = 0;
            rc = Rd::number(kGridClass, f, tok, errorBuffer, v);
            if (rc == PARSE_OK) {
                if (*array == nullptr)
                    *array = new std::vector<double>();
                (*array)->push_back(v);
            }
        }
        if (rc != PARSE_OK)
            return rc < 0 ? rc : PARSE_SYNTAX_ERROR;
        kind = Rd::next(f, tok);
    }
    if (m_sGenerateError.IsEmpty())
        generateDots(0, 0, rowsRead ? 1 : 0, 0, budget);
    else
        deleteAllRows();
    // Rows read with the grid took their pieces while they were read. Only
    // a grid with a filter area writes them back; any other is generated
    // when it is read again, so what that generation takes is counted now
    // (a whole document's budget at most).
    if (rowsRead && m_sGenerateError.IsEmpty()) {
        // The budget may be shared with other grids, so the difference counts: 500 pieces used
        // before and 620 now make 120 for this grid.
        m_nTakenPieces = budget->piecesUsed() - before.piecesUsed();
        m_nTakenSteps = budget->stepsUsed() - before.stepsUsed();
        if (m_pFilterArea == nullptr) {
            // A fresh budget, separate from the shared one: this run measures what a later
            // generation would take and must not charge the document again for rows already
            // counted.
            CKGenerationBudget alone = documentBudget();
            CString why;
            if (checkGeneration(why, &alone)) {
                m_nTakenPieces = alone.piecesUsed();
                m_nTakenSteps = alone.stepsUsed();
            } else {
                deleteAllRows();
            }
        }
    }
    // A grid out of bounds (a damaged document) is refused with the reason,
    // never opened as something else.
    if (!m_sGenerateError.IsEmpty()) {
        CString reason = m_sGenerateError;
        reason.TrimRight(L'.');  // the message form puts its own
        Rd::report(errorBuffer, kGridClass, reason.ToNarrow().c_str(), "");
        return PARSE_SYNTAX_ERROR;
    }
    return PARSE_OK;
}

// ------------------------------------------------------------------ presets

namespace {

using P = CKLGPGridDotSetting;
using G = CKGridDot;
// The design parameters a preset carries (margins, divide mode, the inset
// side and the sub-elements are not part of one).
const std::pair<double G::*, double P::*> kPresetDoubles[] = {
    {&G::m_dShiftX, &P::m_dShiftX}, {&G::m_dShiftY, &P::m_dShiftY}, {&G::m_dRotate, &P::m_dRotate},
    {&G::m_dGridWidth, &P::m_dGridWidth}, {&G::m_dGridHeight, &P::m_dGridHeight}, {&G::m_dGridSize, &P::m_dGridSize},
    {&G::m_dGridGrads, &P::m_dGridGrads}, {&G::m_dGridGradsInLine, &P::m_dGridGradsInLine},
    {&G::m_dColDistance, &P::m_dColDistance}, {&G::m_dColGrads, &P::m_dColGrads},
    {&G::m_dGridDistanceRowGrads, &P::m_dGridDistanceRowGrads}, {&G::m_dRowDistance, &P::m_dRowDistance},
    {&G::m_dRowGrads, &P::m_dRowGrads}, {&G::m_dColCrossDistance, &P::m_dColCrossDistance},
    {&G::m_dGapX, &P::m_dGapX}, {&G::m_dGapY, &P::m_dGapY}, {&G::m_dMkTimeGrads, &P::m_dMkTimeGrads},
    {&G::m_dMkTimeGradsInLine, &P::m_dMkTimeGradsInLine}, {&G::m_dSlineAmplitude, &P::m_dSlineAmplitude},
};
// Each pair ties a grid member to its preset member. loadPreset and savePreset both walk these
// tables, so a parameter entered once goes both ways, and one left out goes neither way.
const std::pair<int G::*, int P::*> kPresetInts[] = {
    {&G::m_iLGPMode, &P::m_iLGPMode}, {&G::m_bEvenGrads, &P::m_bEvenGrads},
    {&G::m_bDotDistanceStyle, &P::m_bDotDistanceStyle}, {&G::m_bCrossPosition, &P::m_bCrossPosition},
    {&G::m_bCrossCol, &P::m_bCrossCol}, {&G::m_bCrossMark, &P::m_bCrossMark},
    {&G::m_bTransformCurveDist, &P::m_bTransformCurveDist}, {&G::m_bTransformCurveSize, &P::m_bTransformCurveSize},
    {&G::m_iColNum, &P::m_iColNum}, {&G::m_bColCutLine, &P::m_bColCutLine}, {&G::m_iRowNum, &P::m_iRowNum},
    {&G::m_bRowCutLine, &P::m_bRowCutLine}, {&G::m_bGridVert, &P::m_bGridVert},
    {&G::m_bIlluminateVer, &P::m_bIlluminateVer}, {&G::m_iDotDirection, &P::m_iDotDirection},
    {&G::m_bEnergyGrads, &P::m_bEnergyGrads}, {&G::m_bEnergyReverse, &P::m_bEnergyReverse},
    {&G::m_iMarkTime, &P::m_iMarkTime}, {&G::m_iMkTimeLimited, &P::m_iMkTimeLimited},
    {&G::m_bLimitMkTime, &P::m_bLimitMkTime}, {&G::m_bDisplayMkTime, &P::m_bDisplayMkTime},
    {&G::m_bRandMark, &P::m_bRandMark}, {&G::m_iRandMarkMode, &P::m_iRandMarkMode},
    {&G::m_bEnableSline, &P::m_bEnableSline}, {&G::m_iSlope, &P::m_iSlope},
};

} // namespace

// Sets the parameters without generating; members outside the tables keep their values, apart from
// the engrave setting copied below.
void CKGridDot::loadPreset(const CKLGPGridDotSetting& preset)
{
    for (const auto& [g, p] : kPresetDoubles)
        this->*g = preset.*p;
    for (const auto& [g, p] : kPresetInts)
        this->*g = preset.*p;
    engraveSetting.copyFrom(preset.engraveSetting);
    // Rows still held no longer follow from the new parameters, so they must not pass as
    // generated. Clearing the released flag also keeps restoreRows from building rows for the old
    // inputs; the caller has to generate anew.
    m_bRowsGenerated = false;
    m_bRowsReleased = false;
}

// The mirror of loadPreset over the same tables: the grid stays unchanged, and preset members that
// are in neither table keep what they held.
void CKGridDot::savePreset(CKLGPGridDotSetting& preset) const
{
    for (const auto& [g, p] : kPresetDoubles)
        preset.*p = this->*g;
    for (const auto& [g, p] : kPresetInts)
        preset.*p = this->*g;
    preset.engraveSetting.copyFrom(engraveSetting);
}
