// The TABLES section (layers, text styles, viewports, line types), the
// colour and line-type lookups of the entity readers, and the dash builder.
#include "intake/dxf_reader.h"

#include <cmath>

#include "shapecore/model/compound.h"
#include "shapecore/model/curve_to.h"
#include "shapecore/model/exception.h"
#include "shapecore/model/line_to.h"
#include "shapecore/model/palette.h"
#include "shapecore/model/path.h"

namespace {

// Folds ASCII a to z alone, so any other byte must match exactly. resolveLineType uses it to
// accept ByLayer and ByBlock in whatever case the entity spells them.
bool equalsNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i];
        char y = b[i];
        if (x >= 'a' && x <= 'z')
            x = static_cast<char>(x - 'a' + 'A');
        if (y >= 'a' && y <= 'z')
            y = static_cast<char>(y - 'a' + 'A');
        if (x != y)
            return false;
    }
    return true;
}

// More pieces than this for one segment means a pattern far too fine for
// the segment (or a scale gone astray); such a segment is drawn whole. The
// whole drawing gets at most kMaxDrawingDashPieces pieces; later segments
// are drawn whole.
constexpr double kMaxDashPieces = 100000.0;
constexpr long kMaxDrawingDashPieces = 4000000;

} // namespace

// ---------------------------------------------------------------------------
// TABLES

void CKDxfParser::resetTables()
{
    // The layer and style lists are kept, so layers of an earlier section stay findable. The
    // line-type cache holds pointers into m_lineTypes and must be emptied together with it.
    m_lineTypes.clear();
    m_bHasLineTypes = true;
    m_layerCache.clear();
    m_lineTypeCache.clear();
}

// Works one group ahead: each record reader here stops once it has read the code 0 of the next
// record, leaving that record's name unread. The readValue at the loop's foot then fetches the
// name. A new reader must stop at the same place, or the loop takes some other value for a record
// name.
void CKDxfParser::readTables()
{
    m_in.readCode();
    if (!m_in.isCode("0")) {
        CString message(DXF_EXPECTING_0);
        message += CKDxfLineReader::messageText(m_in.codeLine());
        message += L"'";
        throw CKException(message);
    }
    // Each TABLES section starts a line-type table of its own.
    resetTables();
    // This is the value that belongs to the code 0 checked above, the first record's name.
    if (!m_in.readValue())
        return;
    for (;;) {
        if (m_in.valueStartsWith("ENDSEC"))
            return;
        const std::string_view name = m_in.valueTrimmedRight();
        if (name == "LAYER")
            readLayer();
        else if (name == "STYLE")
            readStyle();
        else if (name == "VPORT")
            readViewport();
        else if (name == "LTYPE")
            readLineType();
        else
            skipRecord();
        if (!m_in.readValue())
            return;
    }
}

// A layer is stored as soon as name, colour, flags and line type have all been seen, in whatever
// order. A record lacking one of them stores nothing. With colour -7, for example, hasColor stays
// false, findLayer later gives null for the name, and an entity relying on that layer's colour
// resolves to number 0.
void CKDxfParser::readLayer()
{
    CString name;
    CString lineType;
    std::string lineTypeKey;
    int color = 0;
    int flags = 0;
    bool hasName = false;
    bool hasColor = false;
    bool hasFlags = false;
    bool hasLineType = false;
    while (m_in.readCode() && m_in.codeNumber() != 0) {
        m_in.readValue();
        switch (m_in.codeNumber()) {
        case 2:
            name = trimText(m_in.valueLine(), false);
            hasName = true;
            break;
        case 62: {
            const int value = m_in.valueInt();
            // A layer switched off has a negative number; it is not taken.
            if (value > 0) {
                color = value;
                hasColor = true;
            }
            break;
        }
        case 6:
            // Kept in two forms: the converted text answers getLayerLineType, and the file's own
            // bytes are the key that resolveLineType hands to findLineType.
            lineType = trimText(m_in.valueLine(), true);
            lineTypeKey = std::string(m_in.valueTrimmed());
            hasLineType = true;
            break;
        case 70:
            flags = m_in.valueInt();
            hasFlags = true;
            break;
        default:
            break;
        }
        if (hasName && hasColor && hasFlags && hasLineType) {
            auto* layer = new CKLayerColor;
            layer->m_sName = name;
            layer->m_iColor = color;
            layer->m_iFlags = flags;
            layer->m_sLineType = lineType;
            layer->m_lineTypeKey = lineTypeKey;
            m_layerList.AddTail(layer);
            // Starting over lets a further set of four groups in the same record make another
            // layer, and stops later groups from storing this one again.
            hasName = hasColor = hasFlags = hasLineType = false;
        }
    }
    // Misses are cached as null, so a name asked for before its layer was read would otherwise
    // stay unknown.
    m_layerCache.clear();
}

// The style belongs to the unique_ptr until a name has been seen; without one it is freed on
// return. With one, the list receives the raw pointer.
void CKDxfParser::readStyle()
{
    auto style = std::make_unique<CKDxfStyle>();
    bool hasName = false;
    while (m_in.readCode() && m_in.codeNumber() != 0) {
        m_in.readValue();
        if (m_in.codeNumber() == 2) {
            style->m_sName = trimText(m_in.valueLine(), false);
            hasName = true;
        } else if (m_in.codeNumber() == 41) {
            style->m_dWidthFactor = m_in.valueDouble();
        }
    }
    if (hasName)
        m_styleList.AddTail(style.release());
}

// Groups 16, 26 and 36 are the view direction. (0, 0, 1) selects XY, (0, -1, 0) selects XZ and
// (-1, 0, 0) selects YZ. Directions that fit no case, such as (1, 0, 0), leave the plane as it
// was, so among several viewports the last one that fits decides.
void CKDxfParser::readViewport()
{
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
    bool hadGroups = false;
    while (m_in.readCode() && m_in.codeNumber() != 0) {
        m_in.readValue();
        hadGroups = true;
        switch (m_in.codeNumber()) {
        case 16:
            x = m_in.valueDouble();
            break;
        case 26:
            y = m_in.valueDouble();
            break;
        case 36:
            z = m_in.valueDouble();
            break;
        default:
            break;
        }
    }
    constexpr double tol = 0.0001;
    const bool xZero = std::fabs(x) <= tol;
    const bool yZero = std::fabs(y) <= tol;
    // Tested first, so any direction with a clearly negative x counts as YZ, whatever its y and z:
    // (-1, -1, 1) does too.
    if (hadGroups && x < -tol)
        m_iViewPlane = PLANE_YZ;
    else if (xZero && yZero && std::fabs(z - 1.0) <= tol)
        m_iViewPlane = PLANE_XY;
    else if (xZero && !yZero)
        m_iViewPlane = PLANE_XZ;
}

// A name opens a line type, and the next name or the record's end stores it. Lengths and dashes
// that come before a name are dropped.
void CKDxfParser::readLineType()
{
    LineType current;
    bool pending = false;
    while (m_in.readCode() && m_in.codeNumber() != 0) {
        m_in.readValue();
        switch (m_in.codeNumber()) {
        case 2:
            if (pending)
                m_lineTypes.push_back(std::move(current));
            // The old object may just have been moved from; a fresh one keeps dashes and pattern
            // length from leaking into the next type.
            current = LineType();
            current.m_sName = trimText(m_in.valueLine(), true);
            pending = true;
            break;
        case 40:
            if (pending)
                current.m_dPatternLength = m_in.valueDouble();
            break;
        case 49:
            if (pending)
                current.m_dashes.push_back(m_in.valueDouble());
            break;
        default:
            break;
        }
    }
    if (pending)
        m_lineTypes.push_back(std::move(current));
    // Adding to the vector can move its elements, which leaves cached pointers dangling, and a
    // cached miss may now have a match.
    m_lineTypeCache.clear();
}

// ---------------------------------------------------------------------------
// Lookups

int CKDxfParser::getLayerColor(const CString& name) const
{
    // Trailing blanks of the asked name are ignored, leading ones count. If a name occurs twice in
    // the list, the layer stored first answers.
    CString asked(name);
    asked.TrimRight(L" \t\r\n");
    POSITION pos = m_layerList.GetHeadPosition();
    while (pos != nullptr) {
        const auto* layer = static_cast<const CKLayerColor*>(m_layerList.GetNext(pos));
        if (layer->m_sName == asked)
            return layer->m_iColor;
    }
    // readLayer stores positive colours alone, so -1 cannot be mistaken for the colour of a layer
    // it stored.
    return -1;
}

CString CKDxfParser::getLayerLineType(const CString& name) const
{
    CString asked(name);
    asked.TrimRight(L" \t\r\n");
    POSITION pos = m_layerList.GetHeadPosition();
    while (pos != nullptr) {
        const auto* layer = static_cast<const CKLayerColor*>(m_layerList.GetNext(pos));
        if (layer->m_sName == asked)
            return layer->m_sLineType;
    }
    return CString();
}

// Each spelling is searched in the list once, and a miss is remembered as null as well. The list
// keeps ownership of the layer returned.
const CKLayerColor* CKDxfParser::findLayer(std::string_view name)
{
    const auto found = m_layerCache.find(name);
    if (found != m_layerCache.end())
        return found->second;
    const CString asked = trimText(name, false);
    const CKLayerColor* result = nullptr;
    POSITION pos = m_layerList.GetHeadPosition();
    while (pos != nullptr) {
        const auto* layer = static_cast<const CKLayerColor*>(m_layerList.GetNext(pos));
        if (layer->m_sName == asked) {
            result = layer;
            break;
        }
    }
    // The key views the file's bytes, which outlive the parse's lookups.
    m_layerCache.emplace(name, result);
    return result;
}

// Null means "draw solid": no table, one of the plain names, an unknown name, or a type whose
// pattern length is practically zero. The first type of that name decides. The pointer refers into
// m_lineTypes and holds until that vector is changed.
const LineType* CKDxfParser::findLineTypeByName(const CString& name) const
{
    if (!m_bHasLineTypes)
        return nullptr;
    static const wchar_t* const kPlain[] = {L"ByBlock", L"ByLayer", L"Continuous",
                                            L"BYBLOCK", L"BYLAYER", L"CONTINUOUS"};
    for (const wchar_t* plain : kPlain) {
        if (name == plain)
            return nullptr;
    }
    for (const LineType& type : m_lineTypes) {
        if (type.m_sName == name)
            return std::fabs(type.m_dPatternLength) <= 1e-8 ? nullptr : &type;
    }
    return nullptr;
}

bool CKDxfParser::hasDashPattern(const CString& name) const
{
    return findLineTypeByName(name) != nullptr;
}

// Cached front of findLineTypeByName for names in the file's bytes. Null is cached too, so solid
// and unknown types cost one search each.
const LineType* CKDxfParser::findLineType(std::string_view name)
{
    if (!m_bHasLineTypes || name.empty())
        return nullptr;
    const auto found = m_lineTypeCache.find(name);
    if (found != m_lineTypeCache.end())
        return found->second;
    const LineType* result = findLineTypeByName(trimText(name, true));
    // The cache owns a copy of the key here, unlike the layer cache, because a name may also come
    // from a layer's m_lineTypeKey and not straight from the file.
    m_lineTypeCache.emplace(std::string(name), result);
    return result;
}

// Expects the group's value to have been read already. True tells the caller that the group is
// used up; if a group repeats, the later value replaces the earlier.
bool CKDxfParser::Attributes::take(const CKDxfLineReader& in)
{
    switch (in.codeNumber()) {
    case 8:
        layer = in.valueTrimmed();
        hasLayer = true;
        return true;
    case 62:
        color = in.valueInt();
        hasColor = true;
        return true;
    case 6:
        lineType = in.valueTrimmed();
        hasLineType = true;
        return true;
    case 48:
        lineTypeScale = in.valueDouble();
        hasLineTypeScale = true;
        return true;
    default:
        return false;
    }
}

// With a layer of colour 3 inside a block of colour 5, an entity without colour gives 3, as do 256
// and -7; 0 gives 5 and 7 gives 7. A missing or unknown layer counts as 0, which colorIndex treats
// as white.
int CKDxfParser::resolveColorNumber(const Attributes& a)
{
    int layerColor = 0;
    if (a.hasLayer) {
        const CKLayerColor* layer = findLayer(a.layer);
        if (layer != nullptr)
            layerColor = layer->m_iColor;
    }
    if (!a.hasColor)
        return layerColor;
    if (a.color == 256)  // by layer
        return layerColor;
    // A negative m_iBlockColor means there is no block colour to inherit.
    if (a.color == 0)    // by block: the block's colour, or the layer's outside blocks
        return m_iBlockColor >= 0 ? m_iBlockColor : layerColor;
    if (a.color < 0)
        return layerColor;
    return a.color;
}

// Null stands for a solid line. A named type that is not found is therefore drawn solid and does
// not fall back to the layer's type.
const LineType* CKDxfParser::resolveLineType(const Attributes& a)
{
    const CKLayerColor* layer = a.hasLayer ? findLayer(a.layer) : nullptr;
    auto layerLineType = [&]() -> const LineType* {
        return layer != nullptr ? findLineType(layer->m_lineTypeKey) : nullptr;
    };
    if (!a.hasLineType || equalsNoCase(a.lineType, "BYLAYER"))
        return layerLineType();
    if (equalsNoCase(a.lineType, "BYBLOCK"))
        return m_pBlockLineType;
    return findLineType(a.lineType);
}

int CKDxfParser::colorIndex(int colorNumber)
{
    if (m_pPalette == nullptr)
        return -1;
    // Every number outside 1 to 255 is white, like number 0.
    const int key = colorNumber >= 1 && colorNumber <= 255 ? colorNumber : 0;
    int& cached = m_colorIndexCache[key];
    // -2 marks a number not yet asked for. The palette thus receives a colour when it is first
    // used, and later calls return the stored index.
    if (cached == -2)
        cached = m_pPalette->findOrAddColor(aciToRgb(key));
    return cached;
}

// ---------------------------------------------------------------------------
// The dash builder

namespace {

// What remains of the segment being dashed, from the current point on: a
// straight piece or a Bezier piece.
class DashCursor {
public:
    // Copies the points it needs and keeps no reference, so the segment may be freed while the
    // cursor lives. Anything but a CKCurveTo is treated as a straight line to its end point.
    DashCursor(const CKPoint& start, const CKSegment& segment) : m_current(start)
    {
        if (const auto* curve = dynamic_cast<const CKCurveTo*>(&segment)) {
            m_bCurve = true;
            auto* c = const_cast<CKCurveTo*>(curve);
            m_control1 = c->getControlPt1();
            m_control2 = c->getControlPt2();
            m_end = c->getEndPt();
        } else {
            m_end = const_cast<CKSegment&>(segment).getEndPt();
        }
    }

    const CKPoint& current() const { return m_current; }

    double length() const
    {
        if (!m_bCurve)
            return m_current.distance(m_end);
        CKCurveTo curve(m_control1, m_control2, m_end);
        return curve.calculateLength(m_current, nullptr);
    }

    // The piece from the current point to the given fraction of what
    // remains; the current point moves there.
    CKSegment* cutFirst(double fraction)
    {
        // Fractions refer to what remains, not to the original segment: cutting 2 from a line of
        // 10 takes 0.2, and cutting 2 more takes 0.25.
        fraction = clampFraction(fraction);
        if (!m_bCurve) {
            const CKPoint to = CKCurveTo::SubDivideLine(m_current, m_end, fraction);
            m_current = to;
            return new CKLineTo(to);
        }
        CKCurveTo whole(m_control1, m_control2, m_end);
        CKCurveTo left;
        CKCurveTo right;
        whole.subDivide(m_current, fraction, left, right);
        m_current = left.getEndPt();
        // The right half becomes the new remainder. Its end is the old end, so m_end needs no
        // change.
        m_control1 = right.getControlPt1();
        m_control2 = right.getControlPt2();
        return new CKCurveTo(left.getControlPt1(), left.getControlPt2(), left.getEndPt());
    }

    // Moves the current point to the fraction without drawing.
    void skip(double fraction) { delete cutFirst(fraction); }

    // What remains, whole.
    CKSegment* rest() const
    {
        if (!m_bCurve)
            return new CKLineTo(m_end);
        return new CKCurveTo(m_control1, m_control2, m_end);
    }

    // A cursor over the next piece of the given fraction; this cursor moves
    // to the piece's end.
    DashCursor cutPiece(double fraction)
    {
        // Saved before cutFirst moves the current point, since the piece itself does not store its
        // start.
        const CKPoint from = m_current;
        std::unique_ptr<CKSegment> piece(cutFirst(fraction));
        return DashCursor(from, *piece);
    }

private:
    static double clampFraction(double f)
    {
        // Written as a negation so that a NaN fraction also becomes 0.
        if (!(f > 0.0))
            return 0.0;
        return f < 1.0 ? f : 1.0;
    }

    CKPoint m_current;
    CKPoint m_control1;
    CKPoint m_control2;
    CKPoint m_end;
    bool m_bCurve = false;
};

enum class MarkKind { Plain, Center, Dot };

} // namespace

// Takes over the path: it is either deleted here or handed to the target, and the caller must not
// touch it afterwards.
void CKDxfParser::addUnlessDegenerate(CKCompound* target, CKPath* path)
{
    if (path->isDegenerated(0.00005))
        delete path;
    else
        target->addChildElement(path);
}

// Takes over the segment, which goes either into one solid path or on to dashPieces.
void CKDxfParser::dashSegment(CKCompound* target, int colorIndex, CKSegment* segment, const CString& lineType,
                              const CKPoint& start, double lineTypeScale)
{
    const LineType* type = findLineTypeByName(lineType);
    if (type == nullptr) {
        auto* path = new CKPath(start);
        path->setColorIndex(colorIndex);
        path->addSegment(segment);
        addUnlessDegenerate(target, path);
        return;
    }
    dashPieces(target, colorIndex, segment, *type, start, lineTypeScale);
}

// Lays the pattern out evenly so that the segment starts and ends with a dash, which keeps corners
// closed. With length h = 10, pattern d = 3 and gap e = 1, the plain dashes run 0 to 1.5, 2.5 to
// 4.5, 5.5 to 7.5 and 8.5 to 10. Takes over the segment.
void CKDxfParser::dashPieces(CKCompound* target, int colorIndex, CKSegment* segment, const LineType& type,
                             const CKPoint& start, double lineTypeScale)
{
    // Frees the segment on each return where whole() has not released it into a path. For that
    // reason whole() may run once at most.
    std::unique_ptr<CKSegment> owned(segment);
    auto emit = [&](const CKPoint& from, CKSegment* piece) {
        ++m_lDashPieces;
        auto* path = new CKPath(from);
        path->setColorIndex(colorIndex);
        path->addSegment(piece);
        addUnlessDegenerate(target, path);
    };
    auto whole = [&]() { emit(start, owned.release()); };

    // An arc (a polyline bulge) is dashed as the Bezier curves that make
    // it up, each curve starting the pattern afresh; an arc that gives no
    // curves keeps its line.
    if (segment->isArc()) {
        CKObList curves(8);
        CKPoint from = start;
        if (!segment->toCurve(curves, &from, nullptr) || curves.IsEmpty()) {
            whole();
            return;
        }
        while (!curves.IsEmpty()) {
            auto* curve = static_cast<CKSegment*>(curves.RemoveHead());
            // Read before the call below, which takes over the curve and may free it.
            const CKPoint end = curve->getEndPt();
            dashPieces(target, colorIndex, curve, type, from, lineTypeScale);
            from = end;
        }
        return;
    }
    if (!segment->isLine() && !segment->isCurveTo()) {
        whole();
        return;
    }
    DashCursor cursor(start, *segment);
    const double h = cursor.length();
    const double d = type.m_dPatternLength * lineTypeScale;
    // The gap is the second dash value; a pattern with a single value (or a
    // second value that is no gap) draws the segment whole.
    const double e = type.m_dashes.size() >= 2 ? -type.m_dashes[1] * lineTypeScale : 0.0;
    // The negated comparisons also catch NaN. Order matters: d is known to be positive before h /
    // d is formed, and h / d to be bounded before it is cast to long. Three pieces per pattern is
    // a generous estimate: h / d = 4 gives up to 9 pieces with marks, counted as 12.
    if (type.m_dashes.empty() || !(h >= d) || !(d > 0.0) || !(e > 0.0) || !std::isfinite(h) ||
        h / d > kMaxDashPieces || m_lDashPieces + 3 * static_cast<long>(h / d) > kMaxDrawingDashPieces) {
        whole();
        return;
    }
    MarkKind kind = MarkKind::Plain;
    if (type.m_sName.Find(L"CENTER") >= 0)
        kind = MarkKind::Center;
    else if (type.m_sName.Find(L"DASHDOTX2") >= 0)
        kind = MarkKind::Dot;
    // Room the layout sets aside for one gap with its mark. For e = 1 that is 3 for CENTER, 2 for
    // a dot and 1 for an empty gap.
    const double middleWidth = kind == MarkKind::Center ? 3.0 * e : (kind == MarkKind::Dot ? 2.0 * e : e);

    // The first part of what remains, drawn: fraction of the remaining length.
    auto drawFirst = [&](DashCursor& c, double fraction) {
        const CKPoint from = c.current();
        emit(from, c.cutFirst(fraction));
    };
    // Drops the fraction and draws the rest to the end.
    auto drawRest = [&](DashCursor& c, double fraction) {
        c.skip(fraction);
        emit(c.current(), c.rest());
    };
    // The mark in the middle of a gap: CENTER a short dash, DOT a dot.
    auto middle = [&](DashCursor& c, double gap, double remaining) {
        if (kind == MarkKind::Plain)
            return;
        // The second fraction must allow for the part just skipped: with a gap of 1 and 4
        // remaining, 1/4 is skipped and then 1/3 of the remaining 3 is drawn, again a length of 1.
        c.skip(gap / remaining);
        if (kind == MarkKind::Center) {
            drawFirst(c, gap / (remaining - gap));
        } else {
            const CKPoint p = c.current();
            // The dot is a tiny stroke of fixed size, long enough to pass the degeneracy test in
            // addUnlessDegenerate. It does not move the cursor.
            emit(p, new CKLineTo(p.x + 0.1, p.y + 0.1));
        }
    };

    if (h < 2.0 * d) {
        // Too short for a full repeat, so there is one gap in the middle. For h = 5, d = 3 and e =
        // 1 plain, l is 2: dash 0 to 2, gap 2 to 3, dash 3 to 5.
        const double l = (h - middleWidth) / 2.0;
        if (!(l > 0.0)) {
            whole();
            return;
        }
        drawFirst(cursor, l / h);
        const double r = h - l;
        middle(cursor, e, r);
        drawRest(cursor, e / r);
        return;
    }
    // At least 1 here, because h is no less than 2d, and small enough for int thanks to the piece
    // limit. For h = 10 and d = 3 it is floor(7 / 3) = 2, and with e = 1 plain l = (10 - 6 - 1) /
    // 2 = 1.5.
    const int n = static_cast<int>(std::floor((h - d) / d));
    const double l = (h - n * d - middleWidth) / 2.0;
    if (!(l > 0.0)) {
        whole();
        return;
    }
    drawFirst(cursor, l / h);
    for (int i = 0; i < n; ++i) {
        // Measured anew each round, because a cut takes a fraction of what remains and that
        // shrinks with each piece.
        const double remaining = cursor.length();
        if (!(remaining > 0.0))
            break;
        // Each repeat is cut off as a cursor of its own, so that drawing its dash "to the end"
        // stops at the end of the repeat and not of the segment.
        DashCursor piece = cursor.cutPiece(d / remaining);
        middle(piece, e, d);
        drawRest(piece, e / d);
    }
    // About l plus middleWidth is left: 2.5 in the example of h = 10, which gives the last gap of
    // 1 and a closing dash of 1.5 to match the first.
    const double left = cursor.length();
    if (left > 0.0) {
        middle(cursor, e, left);
        // A mark may have moved the cursor, so the length is taken again before the closing gap is
        // turned into a fraction.
        const double last = cursor.length();
        if (last > 0.0)
            drawRest(cursor, e / last);
    }
}
