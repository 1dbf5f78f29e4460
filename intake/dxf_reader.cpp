// The DXF reader's front end, its section loop, the HEADER variables and
// the steps that finish a drawing.
#include "intake/dxf_reader.h"

#include <cmath>
#include <cwchar>
#include <exception>

#include "intake/dxf_finish.h"
#include "platform/codepage.h"
#include "platform/message_box.h"
#include "shapecore/model/compound.h"
#include "shapecore/model/exception.h"
#include "shapecore/model/path.h"
#include "shapecore/model/transformer.h"

namespace {

// The names the readers compare with are at most this many characters long.
constexpr size_t kMaxNameChars = 256;

[[noreturn]] void throwFormatError(const char* prefix, std::string_view line)
{
    CString message(prefix);
    message += CKDxfLineReader::messageText(line);
    message += L"'";
    throw CKException(message);
}

// Shows the message of a reader failure the way the reader reports it: a
// format error in a message box, anything else silently.
void reportFailure(std::exception_ptr failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const CKException& e) {
        AfxMessageBox(e.getMessage().GetString(), MB_OK);
    } catch (CException* e) {
        e->Delete();
    } catch (...) {
    }
}

// The group just read ends the HEADER section. Some writers put a stray
// ENDSEC among the header variables and go on with further variables: an
// ENDSEC that a variable (code 9) follows does not end the section.
bool isHeaderEnd(const CKDxfLineReader& in)
{
    return in.codeNumber() == 0 && in.valueStartsWith("ENDSEC") && !in.nextIsCode("9");
}

} // namespace

// ---------------------------------------------------------------------------
// CKDxfParser: construction and the section loop

CKDxfParser::CKDxfParser(double scale, BYTE keepArcs, BYTE dropText, BYTE mergeOpen)
    : m_dScale(scale), m_bKeepArcs(keepArcs), m_bDropText(dropText), m_bMergeOpen(mergeOpen), m_layerList(10),
      m_styleList(10)
{
    for (int& index : m_colorIndexCache)
        index = -2;
}

CKDxfParser::~CKDxfParser() = default;

CString CKDxfParser::trimText(std::string_view value, bool bothEnds)
{
    value = bothEnds ? CKDxfLineReader::trim(value) : CKDxfLineReader::trimRight(value);
    std::wstring wide = platform::fromNarrow(value);
    if (wide.size() > kMaxNameChars)
        wide.resize(kMaxNameChars);
    CString text(std::move(wide));
    // The limit may have cut inside trailing blanks of a longer name.
    if (bothEnds)
        text.Trim(L" \t\r\n");
    else
        text.TrimRight(L" \t\r\n");
    return text;
}

CKRootCompound* CKDxfParser::parse(IKColorPalette* palette, const CString& path)
{
    CKDxfFile file;
    if (!file.open(path))
        return nullptr;
    m_pSource = &file;
    CKRootCompound* drawing = parseBytes(palette, file.bytes());
    m_pSource = nullptr;
    return drawing;
}

CKRootCompound* CKDxfParser::parseBytes(IKColorPalette* palette, std::string_view bytes)
{
    m_pPalette = palette;
    for (int& index : m_colorIndexCache)
        index = -2;
    m_iMarkCount = 0;
    m_lDashPieces = 0;
    // The layer cache's keys view the bytes of the previous read.
    m_layerCache.clear();
    m_blockTable.clear();
    m_bHasBlockTable = false;
    m_blockIndex.clear();
    m_expanding.clear();
    m_blockCounted.clear();
    m_expanded.clear();
    m_lSelfInsertions = 0;
    m_bFontsReported = false;
    m_lSplineWork = SPLINE_WORK;
    m_lRefusedEllipses = 0;
    m_lBlockBudget = 0;
    m_bBlockLimitReported = false;
    m_counts = CKDxfReadCounts();
    m_iCountWhere = CKDxfReadCounts::IN_ENTITIES;
    m_iBlockColor = -1;
    m_pBlockLineType = nullptr;
    // The block pass first, so that inserts find blocks defined anywhere in
    // the file. Its failure is shown only when the main pass, which reads
    // the same section headers, does not fail itself: one message for one
    // fault.
    m_in.attach(bytes);
    const CString blockFailure = readBlockTable();
    m_in.attach(bytes);
    std::unique_ptr<CKRootCompound> drawing;
    try {
        drawing = std::make_unique<CKRootCompound>();
        for (;;) {
            const std::string_view name = CKDxfLineReader::trimRight(readSectionName());
            if (name == "EOF")
                break;
            if (name == "ENTITIES")
                readEntities(drawing.get());
            else if (name == "TABLES")
                readTables();
            else if (name == "HEADER")
                readHeader();
            else
                skipSection();  // BLOCKS and every other section
        }
        finish(drawing.get());
    } catch (...) {
        m_in.attach(std::string_view());
        m_expanded.clear();
        drawing.reset();
        reportFailure(std::current_exception());
        return nullptr;
    }
    m_in.attach(std::string_view());
    m_expanded.clear();
    if (!blockFailure.IsEmpty())
        AfxMessageBox(blockFailure.GetString(), MB_OK);
    reportDroppedEntities();
    return drawing.release();
}

void CKDxfParser::reportDroppedEntities() const
{
    // Entities dropped because a geometry operation failed are told, by kind,
    // so that they are never taken for degenerate ones.
    CString kinds;
    long total = 0;
    for (int kind = 0; kind < CKDxfReadCounts::KIND_COUNT; ++kind) {
        long n = 0;
        for (int where = 0; where < CKDxfReadCounts::WHERE_COUNT; ++where)
            n += m_counts.dropped[where][kind][CKDxfReadCounts::KERNEL_FAILED];
        if (n == 0)
            continue;
        CString part;
        part.Format(L"%s%ld %S", kinds.IsEmpty() ? L"" : L", ", n, CKDxfReadCounts::kindName(kind));
        kinds += part;
        total += n;
    }
    if (total > 0) {
        CString text;
        text.Format(L"%ld entities were not drawn because a geometry operation failed (%s).", total,
                    kinds.GetString());
        AfxMessageBox(text.GetString(), MB_OK);
    }
    if (m_lRefusedEllipses > 0) {
        CString text;
        text.Format(L"%ld ELLIPSE entities were not drawn: their axis ratio (group 40) is 0 or below.",
                    m_lRefusedEllipses);
        AfxMessageBox(text.GetString(), MB_OK);
    }
}

std::string_view CKDxfParser::readSectionName()
{
    if (m_in.atEnd())
        return "EOF";
    m_in.readCode();
    if (m_in.codeNumber() == 999) {
        // A comment, and whatever follows it up to the next code-0 line.
        m_in.readValue();
        while (m_in.readCode() && m_in.codeNumber() != 0)
            m_in.readValue();
        if (m_in.codeNumber() != 0 && m_in.atEnd())
            return "EOF";
    }
    if (!m_in.isCode("0"))
        throwFormatError(DXF_EXPECTING_0, m_in.codeLine());
    m_in.readValue();
    if (m_in.valueStartsWith("EOF"))
        return "EOF";
    if (!m_in.valueStartsWith("SECTION"))
        throwFormatError(DXF_EXPECTING_SECTION, m_in.valueLine());
    m_in.readCode();
    if (!m_in.isCode("2"))
        throwFormatError(DXF_EXPECTING_2, m_in.codeLine());
    m_in.readValue();
    return m_in.valueLine();
}

void CKDxfParser::skipSection()
{
    m_in.skipToCodeZero("ENDSEC");
}

bool CKDxfParser::skipRecord()
{
    while (m_in.readCode()) {
        if (m_in.codeNumber() == 0)
            return true;
        m_in.readValue();
    }
    return false;
}

// ---------------------------------------------------------------------------
// HEADER

void CKDxfParser::readHeader()
{
    m_in.readCode();
    if (!m_in.isCode("9") && !m_in.isCode("0"))
        throwFormatError(DXF_EXPECTING_0_OR_9, m_in.codeLine());
    m_in.readValue();
    for (;;) {
        if (isHeaderEnd(m_in))
            return;
        if (m_in.codeNumber() == 9) {
            const std::string_view variable = m_in.valueTrimmedRight();
            const bool pointMode = variable == "$PDMODE";
            const bool pointSize = variable == "$PDSIZE";
            if (pointMode || pointSize) {
                if (pointMode)
                    m_header.m_iPointMode = -1;
                else
                    m_header.m_dPointSize = 0.0;
                // The variable's groups run up to the next variable or the
                // section's end; the group that ends them is handled next.
                bool more = m_in.readGroup();
                while (more && m_in.codeNumber() != 9 && m_in.codeNumber() != 0) {
                    if (pointMode && m_in.codeNumber() == 70)
                        m_header.m_iPointMode = m_in.valueInt();
                    else if (pointSize && m_in.codeNumber() == 40)
                        m_header.m_dPointSize = m_in.valueDouble();
                    more = m_in.readGroup();
                }
                if (!more)
                    return;
                continue;
            }
        }
        if (!m_in.readGroup())
            return;
    }
}

// ---------------------------------------------------------------------------
// Finishing

void CKDxfParser::finish(CKRootCompound* drawing)
{
    // The DXF y axis points up, the drawing's down: scale, turn over, move.
    CKTransformer place(m_dScale, 0.0, 400.0, 0.0, -m_dScale, 400.0);
    drawing->transform(&place);

    CKObList marks(16);
    if (m_iMarkCount > 0)
        drawing->removeMarks(marks);
    if (m_bMergeOpen != 0)
        drawing->mergeOpenElements(1e-7);
    drawing->removeDegeneratedPath(1e-8);
    const double sizeScale = std::fabs(m_dScale);
    POSITION pos = marks.GetHeadPosition();
    while (pos != nullptr) {
        auto* mark = static_cast<CKMark*>(marks.GetNext(pos));
        mark->setThickness(mark->getThickness() * sizeScale);
    }
    dxfApplyMarks(drawing, marks);
    // The marks go with the list.
}

// ---------------------------------------------------------------------------
// CKDxfFrontEnd

CKDxfFrontEnd::CKDxfFrontEnd(double scale, BYTE keepArcs, BYTE dropText, BYTE mergeOpen)
    : m_dScale(scale), m_bKeepArcs(keepArcs), m_bDropText(dropText), m_bMergeOpen(mergeOpen)
{
}

std::unique_ptr<CKDxfParser> CKDxfFrontEnd::createReader(const CString& version, double scale, BYTE keepArcs,
                                                        BYTE dropText, BYTE mergeOpen)
{
    if (version == L"AC1006")
        return std::make_unique<CKDxfR10>(scale, keepArcs, dropText, mergeOpen);
    if (version == L"AC1012" || version == L"AC1014")
        return std::make_unique<CKDxfR1314>(scale, keepArcs, dropText, mergeOpen);
    if (version == L"AC1015")
        return std::make_unique<CKDxf2000>(scale, keepArcs, dropText, mergeOpen);
    if (version == L"AC1021")
        return std::make_unique<CKDxf2007>(scale, keepArcs, dropText, mergeOpen);
    if (version == L"AC1024")
        return std::make_unique<CKDxf2010>(scale, keepArcs, dropText, mergeOpen);
    return std::make_unique<CKDxfParser>(scale, keepArcs, dropText, mergeOpen);
}

CKRootCompound* CKDxfFrontEnd::read(IKColorPalette* palette, const CString& path)
{
    CKDxfFile file;
    if (!file.open(path))
        return nullptr;
    return readFrom(palette, file.bytes(), &file);
}

CKRootCompound* CKDxfFrontEnd::readBytes(IKColorPalette* palette, std::string_view bytes)
{
    return readFrom(palette, bytes, nullptr);
}

CKRootCompound* CKDxfFrontEnd::readFrom(IKColorPalette* palette, std::string_view bytes, CKDxfFile* source)
{
    m_bVersionFound = 0;
    m_sVersion.Empty();
    m_counts = CKDxfReadCounts();
    try {
        probeVersion(bytes);
    } catch (...) {
        m_in.attach(std::string_view());
        reportFailure(std::current_exception());
        return nullptr;
    }
    m_in.attach(std::string_view());
    m_sVersion.Trim(L" \t\r\n");
    std::unique_ptr<CKDxfParser> reader;
    try {
        reader = createReader(m_sVersion, m_dScale, m_bKeepArcs, m_bDropText, m_bMergeOpen);
    } catch (...) {
        return nullptr;
    }
    // From release AC1021 on, the file's strings are UTF-8.
    if (m_sVersion.GetLength() >= 6 && m_sVersion.Left(2) == L"AC")
        reader->setUnicodeText(std::wcstol(m_sVersion.GetString() + 2, nullptr, 10) >= 1021);
    reader->setSource(source);
    CKRootCompound* drawing = reader->parseBytes(palette, bytes);
    m_counts = reader->getCounts();
    return drawing;
}

std::string_view CKDxfFrontEnd::readSectionName()
{
    if (m_in.atEnd())
        return "EOF";
    m_in.readCode();
    if (m_in.codeNumber() == 999) {
        // A comment before the section; a group 1 among the groups that
        // follow it gives the version.
        m_in.readValue();
        while (m_in.readCode() && m_in.codeNumber() != 0) {
            m_in.readValue();
            if (m_in.codeNumber() == 1) {
                m_sVersion = CKDxfParser::trimText(m_in.valueLine(), true);
                m_bVersionFound = 1;
            }
        }
        if (m_in.codeNumber() != 0 && m_in.atEnd())
            return "EOF";
    }
    if (!m_in.isCode("0"))
        throwFormatError(DXF_EXPECTING_0, m_in.codeLine());
    m_in.readValue();
    if (m_in.valueStartsWith("EOF"))
        return "EOF";
    if (!m_in.valueStartsWith("SECTION"))
        throwFormatError(DXF_EXPECTING_SECTION, m_in.valueLine());
    m_in.readCode();
    if (!m_in.isCode("2"))
        throwFormatError(DXF_EXPECTING_2, m_in.codeLine());
    m_in.readValue();
    return m_in.valueLine();
}

void CKDxfFrontEnd::probeVersion(std::string_view bytes)
{
    m_in.attach(bytes);
    for (;;) {
        const std::string_view name = CKDxfLineReader::trimRight(readSectionName());
        if (name == "EOF")
            return;
        if (name != "HEADER") {
            while (m_in.readGroup()) {
                if (m_in.codeNumber() == 0 && m_in.valueStartsWith("ENDSEC"))
                    break;
            }
            continue;
        }
        if (m_bVersionFound != 0)
            return;
        m_in.readCode();
        if (!m_in.isCode("9") && !m_in.isCode("0"))
            throwFormatError(DXF_EXPECTING_0_OR_9, m_in.codeLine());
        m_in.readValue();
        for (;;) {
            if (isHeaderEnd(m_in))
                return;
            if (m_in.codeNumber() == 9 && m_in.valueTrimmedRight() == "$ACADVER") {
                bool more = m_in.readGroup();
                while (more && m_in.codeNumber() != 9 && m_in.codeNumber() != 0) {
                    if (m_in.codeNumber() == 1)
                        m_sVersion = CKDxfParser::trimText(m_in.valueLine(), true);
                    more = m_in.readGroup();
                }
                if (!more)
                    return;
                continue;
            }
            if (!m_in.readGroup())
                return;
        }
    }
}
