// Block definitions and inserts: the block pass that notes where each block
// begins, and INSERT at the top level and inside blocks.
//
// A block is not read into memory as geometry: each INSERT reads the
// block's entities from where the block begins into a compound, transforms
// it (base point to the origin, scale, rotation, insertion point) and puts it
// into the drawing, the compound's elements one by one at the top level, the
// compound whole inside another block. An INSERT met while its block is
// already being expanded adds nothing, and the blocks of one drawing expand
// to at most BLOCK_LIMIT segments and inserts, so that neither a block that
// inserts itself nor a fan of inserts of inserts can run without end.
#include "intake/dxf_reader.h"

#include <cmath>
#include <exception>

#include "platform/codepage.h"
#include "platform/message_box.h"
#include "shapecore/model/compound.h"
#include "shapecore/model/exception.h"
#include "shapecore/model/math_util.h"
#include "shapecore/model/path.h"
#include "shapecore/model/transformer.h"

namespace {

// A name as the file gives it: the value line without its line end.
std::string_view withoutLineEnd(std::string_view line)
{
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.remove_suffix(1);
    return line;
}

// Block names compare ignoring case.
std::string foldName(std::string_view name)
{
    std::string key(name);
    for (char& c : key) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return key;
}

CString nameText(std::string_view name)
{
    constexpr size_t kMaxNameChars = 256;
    std::wstring wide = platform::fromNarrow(name);
    if (wide.size() > kMaxNameChars)
        wide.resize(kMaxNameChars);
    return CString(std::move(wide));
}

// Arcs cannot carry a transform that is not a similarity: their paths are
// turned into Bezier curves, whose affine image is exact.
void arcsToCurves(CKCompound* compound)
{
    CKObList* children = compound->getChildElementList();
    if (children == nullptr)
        return;
    for (POSITION pos = children->GetHeadPosition(); pos != nullptr;) {
        CObject* child = children->GetNext(pos);
        if (auto* path = dynamic_cast<CKPath*>(child)) {
            if (path->hasArc())
                path->toCurve();
        } else if (auto* inner = dynamic_cast<CKCompound*>(child)) {
            arcsToCurves(inner);
        }
    }
}

// A copy of an expanded block's elements into the target, nested compounds
// with their names.
void copyExpanded(CKRootCompound& from, CKRootCompound& to)
{
    to.setName(from.getName());
    CKObList* children = from.getChildElementList();
    if (children == nullptr)
        return;
    for (POSITION pos = children->GetHeadPosition(); pos != nullptr;) {
        auto* child = static_cast<CKElement*>(children->GetNext(pos));
        if (child == nullptr)
            continue;
        if (auto* nested = dynamic_cast<CKRootCompound*>(child)) {
            auto* copy = new CKRootCompound();
            copyExpanded(*nested, *copy);
            to.addChildElement(copy);
        } else if (CKElement* copy = child->duplicate()) {
            to.addChildElement(copy);
        }
    }
}

// The segments of the compound's own paths (nested compounds were counted
// when they were expanded).
long countOwnSegments(CKCompound* compound)
{
    long count = 0;
    CKObList* children = compound->getChildElementList();
    if (children == nullptr)
        return 0;
    for (POSITION pos = children->GetHeadPosition(); pos != nullptr;) {
        if (auto* path = dynamic_cast<CKPath*>(children->GetNext(pos)))
            count += path->getSegmentCount();
    }
    return count;
}

} // namespace

// ---------------------------------------------------------------------------
// Counting

const char* CKDxfReadCounts::kindName(int kind)
{
    static const char* const kNames[KIND_COUNT] = {"ARC", "SPLINE", "TEXT", "INSERT"};
    return kind >= 0 && kind < KIND_COUNT ? kNames[kind] : "?";
}

const char* CKDxfReadCounts::reasonName(int reason)
{
    static const char* const kNames[REASON_COUNT] = {"degenerate",     "bad data",   "unknown block",
                                                     "empty block",    "self-insertion", "over the limit",
                                                     "no font",        "not supported",
                                                     "kernel failure"};
    return reason >= 0 && reason < REASON_COUNT ? kNames[reason] : "?";
}

void CKDxfParser::tally(int kind, int reason)
{
    const int where = m_iCountWhere;
    if (where < 0 || kind < 0 || kind >= CKDxfReadCounts::KIND_COUNT)
        return;
    ++m_counts.read[where][kind];
    if (reason < 0)
        ++m_counts.drawn[where][kind];
    else if (reason < CKDxfReadCounts::REASON_COUNT)
        ++m_counts.dropped[where][kind][reason];
}

void CKDxfParser::addCounted(int kind, CKCompound* target, CKPath* path)
{
    if (path->isDegenerated(0.00005)) {
        delete path;
        tally(kind, CKDxfReadCounts::DEGENERATE);
        return;
    }
    target->addChildElement(path);
    tally(kind, -1);
}

// ---------------------------------------------------------------------------
// The block pass

CString CKDxfParser::readBlockTable()
{
    try {
        for (;;) {
            const std::string_view name = CKDxfLineReader::trimRight(readSectionName());
            if (name == "EOF")
                break;
            if (name == "BLOCKS")
                readBlocksSection();
            else if (name == "HEADER")
                readHeader();  // its end is found as the main pass finds it
            else
                skipSection();
        }
    } catch (const CKException& e) {
        return e.getMessage();
    } catch (CException* e) {
        e->Delete();
    } catch (...) {
    }
    return CString();
}

void CKDxfParser::readBlocksSection()
{
    m_in.readCode();
    if (!m_in.isCode("0")) {
        CString message(DXF_EXPECTING_0);
        message += CKDxfLineReader::messageText(m_in.codeLine());
        message += L"'";
        throw CKException(message);
    }
    // Each BLOCKS section starts a new table.
    m_blockTable.clear();
    m_blockIndex.clear();
    m_bHasBlockTable = true;
    if (!m_in.readValue())
        return;
    for (;;) {
        if (m_in.valueStartsWith("ENDSEC"))
            return;
        if (m_in.valueTrimmedRight() == "BLOCK")
            readBlockCard(m_in.position());
        else if (!skipRecord())
            return;
        if (m_in.codeNumber() != 0 || !m_in.readValue())
            return;
    }
}

void CKDxfParser::readBlockCard(size_t position)
{
    while (m_in.readCode() && m_in.codeNumber() != 0) {
        m_in.readValue();
        if (m_in.codeNumber() != 2)
            continue;
        const std::string_view name = withoutLineEnd(m_in.valueLine());
        blockCard card;
        card.m_iFilePos = position;
        card.m_sName = nameText(name);
        card.m_key = foldName(name);
        // Of two definitions of one name the first is used.
        m_blockIndex.emplace(card.m_key, m_blockTable.size());
        m_blockTable.push_back(std::move(card));
    }
}

// ---------------------------------------------------------------------------
// Expansion

int CKDxfParser::expandBlock(CKRootCompound* compound, std::string_view name, CKPoint& basePoint)
{
    basePoint = CKPoint(0.0, 0.0);
    if (!m_bHasBlockTable || name.empty())
        return CKDxfReadCounts::UNKNOWN_BLOCK;
    const auto found = m_blockIndex.find(foldName(name));
    if (found == m_blockIndex.end())
        return CKDxfReadCounts::UNKNOWN_BLOCK;
    const size_t card = found->second;
    if (m_blockTable[card].m_iFilePos == 0)
        return CKDxfReadCounts::UNKNOWN_BLOCK;
    for (size_t open : m_expanding) {
        if (open == card) {
            ++m_lSelfInsertions;
            return CKDxfReadCounts::SELF_INSERTION;
        }
    }
    if (m_lBlockBudget >= m_lBlockLimit) {
        if (!m_bBlockLimitReported) {
            m_bBlockLimitReported = true;
            CString message;
            message.Format(L"The blocks of this drawing expand to more than %ld segments; the inserts past that "
                           L"were left out.",
                           m_lBlockLimit);
            AfxMessageBox(message.GetString(), MB_OK);
        }
        return CKDxfReadCounts::OVER_LIMIT;
    }
    const ExpandedKey key{card, m_iBlockColor, m_pBlockLineType};
    if (const auto cached = m_expanded.find(key); cached != m_expanded.end()) {
        const ExpandedBlock& done = cached->second;
        copyExpanded(*done.compound, *compound);
        basePoint = done.basePoint;
        m_lBlockBudget += done.budget;
        return done.outcome;
    }
    const long budgetBefore = m_lBlockBudget;
    const long dashesBefore = m_lDashPieces;
    const long selfInsertionsBefore = m_lSelfInsertions;
    const int outcome = readBlock(card, compound, basePoint);
    // Dashes count against a limit of the whole drawing, so a block that
    // drew some may come out differently later: it is read again each time.
    if (m_lSelfInsertions == selfInsertionsBefore && !m_bBlockLimitReported && m_lDashPieces == dashesBefore) {
        ExpandedBlock& done = m_expanded[key];
        done.compound = std::make_unique<CKRootCompound>();
        copyExpanded(*compound, *done.compound);
        done.basePoint = basePoint;
        done.outcome = outcome;
        done.budget = m_lBlockBudget - budgetBefore;
    }
    return outcome;
}

int CKDxfParser::readBlock(size_t card, CKRootCompound* compound, CKPoint& basePoint)
{
    if (m_blockCounted.size() < m_blockTable.size())
        m_blockCounted.resize(m_blockTable.size(), false);

    const CKDxfLineReader::State back = m_in.save();
    const int where = m_iCountWhere;
    // A block's entities are counted the first time it is expanded.
    m_iCountWhere = m_blockCounted[card] ? -1 : CKDxfReadCounts::IN_BLOCKS;
    m_blockCounted[card] = true;
    m_expanding.push_back(card);
    struct Restore {
        CKDxfParser* reader;
        CKDxfLineReader::State state;
        int where;
        ~Restore()
        {
            reader->m_expanding.pop_back();
            reader->m_iCountWhere = where;
            reader->m_in.restore(state);
        }
    } restore{this, back, where};

    m_in.seek(m_blockTable[card].m_iFilePos);
    // The header: the name (groups 2 and 3) and the base point.
    CString blockName;
    while (m_in.readCode() && m_in.codeNumber() != 0) {
        m_in.readValue();
        switch (m_in.codeNumber()) {
        case 2:
        case 3: {
            const std::string_view value = withoutLineEnd(m_in.valueLine());
            if (!value.empty())
                blockName = nameText(value);
            break;
        }
        case 10: basePoint.x = m_in.valueDouble(); break;
        case 20: basePoint.y = m_in.valueDouble(); break;
        default: break;
        }
    }
    compound->setName(blockName);
    if (m_in.codeNumber() != 0)
        return CKDxfReadCounts::EMPTY_BLOCK;  // the header ends the file
    if (!std::isfinite(basePoint.x) || !std::isfinite(basePoint.y))
        basePoint = CKPoint(0.0, 0.0);
    // The entities, up to the block's end; a block without ENDBLK ends at
    // the next block or the section's end.
    if (m_in.readValue()) {
        for (;;) {
            const std::string_view record = m_in.valueTrimmedRight();
            if (record == "ENDBLK" || record == "BLOCK" || record == "EOF" || m_in.valueStartsWith("ENDSEC"))
                break;
            readEntity(record, compound, &blockName);
            if (m_in.codeNumber() != 0 || !m_in.readValue())
                break;
        }
    }
    m_lBlockBudget += 1 + countOwnSegments(compound);
    return compound->isEmpty() ? CKDxfReadCounts::EMPTY_BLOCK : -1;
}

std::unique_ptr<CKRootCompound> CKDxfParser::insertBlock(bool nested, const CString* enclosingName)
{
    Attributes a;
    std::string_view name;
    double x = 0.0, y = 0.0, z = 0.0;
    double xScale = 1.0, yScale = 1.0;
    double rotation = 0.0;
    double extrusionZ = 1.0;
    while (m_in.readCode() && m_in.codeNumber() != 0) {
        m_in.readValue();
        switch (m_in.codeNumber()) {
        case 2: name = withoutLineEnd(m_in.valueLine()); break;
        case 10: x = m_in.valueDouble(); break;
        case 20: y = m_in.valueDouble(); break;
        case 30: z = m_in.valueDouble(); break;
        case 41: xScale = m_in.valueDouble(); break;
        case 42: yScale = m_in.valueDouble(); break;
        case 50: rotation = m_in.valueDouble(); break;
        case 230: extrusionZ = m_in.valueDouble(); break;
        default: a.take(m_in); break;
        }
    }
    if (name.empty() || (nested && (enclosingName == nullptr || enclosingName->IsEmpty()))) {
        tally(CKDxfReadCounts::INSERT, CKDxfReadCounts::UNKNOWN_BLOCK);
        return nullptr;
    }
    if (!nested)
        fold(x, y, z);
    if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(xScale) || !std::isfinite(yScale) ||
        !std::isfinite(rotation)) {
        tally(CKDxfReadCounts::INSERT, CKDxfReadCounts::BAD_DATA);
        return nullptr;
    }
    if (xScale == 0.0 || yScale == 0.0) {
        tally(CKDxfReadCounts::INSERT, CKDxfReadCounts::DEGENERATE);
        return nullptr;
    }

    // The insert's colour and line type are those of its by-block entities;
    // an insert of colour 0 or line type BYBLOCK passes on the enclosing
    // block's.
    const int blockColor = resolveColorNumber(a);
    const LineType* blockLineType = resolveLineType(a);
    const int savedColor = m_iBlockColor;
    const LineType* savedLineType = m_pBlockLineType;
    m_iBlockColor = blockColor;
    m_pBlockLineType = blockLineType;
    auto compound = std::make_unique<CKRootCompound>();
    CKPoint base;
    const int outcome = expandBlock(compound.get(), name, base);
    m_iBlockColor = savedColor;
    m_pBlockLineType = savedLineType;
    if (outcome >= 0) {
        tally(CKDxfReadCounts::INSERT, outcome);
        return nullptr;
    }

    // Base point to the origin, then the scale, the rotation and the move to
    // the insertion point.
    double c = 1.0;
    double s = 0.0;
    if (std::fabs(rotation) > 1e-8) {
        const double angle = rotation / 360.0 * CKMathUtil::TWO_PI;
        c = std::cos(angle);
        s = std::sin(angle);
    }
    CKTransformer place;
    place.xx = c * xScale;
    place.xy = -s * yScale;
    place.yx = s * xScale;
    place.yy = c * yScale;
    place.x0 = x - (place.xx * base.x + place.xy * base.y);
    place.y0 = y - (place.yx * base.x + place.yy * base.y);
    // An insert seen from below (extrusion z -1) is mirrored in x, as ARC
    // and CIRCLE are.
    if (std::fabs(extrusionZ + 1.0) < 0.00005) {
        place.xx = -place.xx;
        place.xy = -place.xy;
        place.x0 = -place.x0;
    }
    if (std::fabs(std::fabs(xScale) - std::fabs(yScale)) > 1e-9 * std::max(std::fabs(xScale), std::fabs(yScale)))
        arcsToCurves(compound.get());
    compound->transform(&place);
    tally(CKDxfReadCounts::INSERT, -1);
    return compound;
}

void CKDxfParser::readInsert(CKCompound* target)
{
    std::unique_ptr<CKRootCompound> compound = insertBlock(false, nullptr);
    if (compound == nullptr)
        return;
    std::unique_ptr<CKObList> children(compound->removeAllChildElements());
    if (children == nullptr)
        return;
    while (!children->IsEmpty())
        target->addChildElement(static_cast<CKElement*>(children->RemoveHead()));
}

void CKDxfParser::readNestedInsert(CKCompound* enclosing, const CString& enclosingName)
{
    std::unique_ptr<CKRootCompound> compound = insertBlock(true, &enclosingName);
    if (compound == nullptr)
        return;
    // Point marks go up to the drawing, where the finishing steps take them.
    if (m_iMarkCount > 0) {
        CKObList marks(16);
        compound->removeMarks(marks);
        while (!marks.IsEmpty())
            enclosing->addChildElement(static_cast<CKElement*>(marks.RemoveHead()));
    }
    if (!compound->isEmpty())
        enclosing->addChildElement(compound.release());
}
