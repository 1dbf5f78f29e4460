/*
 * Loads AutoCAD SHX stroke fonts of three kinds and turns text into paths. On loading, the reader
 * for the font's kind fills one index from character code to the byte range of its record; drawing
 * looks up each code, steps over the name at the start of the record and interprets the bytes
 * after it. The interpreter keeps a current position, scale, pen flag and position stack, and
 * collects strokes in one open path until finishPath hands it to the output compound or deletes
 * it. Glyph y offsets are subtracted, so up in the glyph is a smaller y in the output. The font
 * list draws from fonts already loaded, so loadFont has to come before drawText for a path.
 */
#include "intake/shx_font.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "platform/debug_output.h"
#include "platform/file.h"
#include "shapecore/model/arc_to.h"
#include "shapecore/model/compound.h"
#include "shapecore/model/line_to.h"
#include "shapecore/model/lists.h"
#include "shapecore/model/math_util.h"
#include "shapecore/model/path.h"

namespace {

// Returned by runExtendedCode in place of a next index to say that the shape has ended.
constexpr size_t npos = static_cast<size_t>(-1);
constexpr double kPi = 3.14159265358979323846;
// A quarter of pi to eight places: the octant step of the arc codes.
constexpr double kOctant = 0.78539816;
// The slope of the odd vector directions.
constexpr double kOdd = 0.3827;

// Little-endian reads bounded by the bytes; false when they run past the end.
bool readU16(const std::string& b, size_t at, uint32_t& value)
{
    // Testing `at` first keeps the subtraction from wrapping, and subtracting instead of adding 2
    // to `at` keeps a huge offset from overflowing.
    if (at > b.size() || b.size() - at < 2)
        return false;
    // The casts to unsigned stop a byte of 0x80 or more from spreading its sign bit. The bytes
    // 0x34 0x12 give 0x1234.
    value = static_cast<uint8_t>(b[at]) | (static_cast<uint32_t>(static_cast<uint8_t>(b[at + 1])) << 8);
    return true;
}

// Built from two 16-bit reads, low half first; `value` is written only when both halves lie inside
// the bytes.
bool readU32(const std::string& b, size_t at, uint32_t& value)
{
    uint32_t lo = 0;
    uint32_t hi = 0;
    if (!readU16(b, at, lo) || !readU16(b, at + 2, hi))
        return false;
    value = lo | (hi << 16);
    return true;
}

// The NUL-terminated text at `at` within [at, end); false without a NUL.
bool readName(const std::string& b, size_t at, size_t end, std::string& name, size_t& after)
{
    // Callers may pass an end computed from a record length, so it is cut back to the real size.
    // With `at` at or past the end the loop does not run and the result is false.
    if (end > b.size())
        end = b.size();
    for (size_t i = at; i < end; ++i) {
        if (b[i] == 0) {
            name.assign(b, at, i - at);
            // `after` is the offset just past the NUL, so it is at most `end`; callers rely on
            // this when they subtract it from a size.
            after = i + 1;
            return true;
        }
    }
    return false;
}

} // namespace

// A path still open belongs to the processor. One already handed to an output compound is no
// longer held in m_pPath, so it is not deleted here.
CKShxProcessor::~CKShxProcessor() { delete m_pPath; }

// Reads the whole file into memory and leaves the parsing to createFromBytes. Returns null when
// the file cannot be opened, when reading throws, or when the header is refused. The caller owns
// the font returned.
CKShxProcessor* CKShxProcessor::create(const CString& path, double mergeTolerance)
{
    CFile file;
    std::string bytes;
    if (file.Open(path, CFile::modeRead | CFile::typeBinary)) {
        try {
            const ULONGLONG length = file.GetLength();
            bytes.resize(static_cast<size_t>(length));
            size_t got = 0;
            while (got < bytes.size()) {
                // A read may deliver less than asked, so the loop goes on from `got`. Each request
                // is limited to 1 GiB so that the count fits a UINT.
                const UINT n = file.Read(bytes.data() + got, static_cast<UINT>(std::min<size_t>(bytes.size() - got, 1u << 30)));
                if (n == 0)
                    break;
                got += n;
            }
            // If the file ended early, the unread tail is cut off, so that the bounds checks work
            // on bytes really read and not on zero filling.
            bytes.resize(got);
            file.Close();
        } catch (CException* e) {
            e->Delete();
            OutputDebugStringA("cant open file\n");
            return nullptr;
        }
    } else {
        OutputDebugStringA("cant open file\n");
        return nullptr;
    }
    return createFromBytes(path, std::move(bytes), mergeTolerance);
}

// The bytes must be stored before the type is detected, and the type must be known before
// readHeader chooses a reader. Null is returned for an unknown first line or a malformed unifont
// header; the other two kinds are accepted even when their index stays empty.
CKShxProcessor* CKShxProcessor::createFromBytes(const CString& path, std::string bytes, double mergeTolerance)
{
    CKShxProcessor* font = new CKShxProcessor();
    font->m_sFilePath = path;
    // A negative, infinite or NaN tolerance is replaced by the default, because finishPath uses
    // this value to decide which paths are dropped.
    font->m_dMergeTolerance =
        std::isfinite(mergeTolerance) && mergeTolerance >= 0.0 ? mergeTolerance : DEGENERATE_TOLERANCE;
    font->m_bytes = std::move(bytes);
    font->m_iFontType = detectFontType(font->m_bytes);
    if (!font->readHeader()) {
        delete font;
        return nullptr;
    }
    return font;
}

// A font with no file behind it: no header is read and no record indexed, so drawText finds no
// characters. Shape bytes can still be drawn through runShapeBytes, which brings its own data.
CKShxProcessor* CKShxProcessor::createEmpty(const CString& path)
{
    CKShxProcessor* font = new CKShxProcessor();
    font->m_sFilePath = path;
    font->m_iFontType = TYPE_SHAPES;
    return font;
}

int CKShxProcessor::detectFontType(std::string_view bytes)
{
    // The first line, read as text: everything up to the first line feed.
    const size_t end = bytes.find('\n');
    // Without a line feed `end` is npos, and substr then takes all the bytes as the line.
    const std::string_view line = bytes.substr(0, end);
    if (line.find("AutoCAD-86 unifont 1.0") != std::string_view::npos)
        return TYPE_UNIFONT;
    if (line.find("AutoCAD-86 bigfont 1.0") != std::string_view::npos)
        return TYPE_BIGFONT;
    if (line.find("AutoCAD-86 shapes 1.1") != std::string_view::npos ||
        line.find("AutoCAD-86 shapes 1.0") != std::string_view::npos)
        return TYPE_SHAPES;
    return TYPE_UNKNOWN;
}

// Only the unifont reader can refuse a file of a known kind. The other two return early on a short
// file and leave the index as far as it got.
bool CKShxProcessor::readHeader()
{
    switch (m_iFontType) {
    case TYPE_UNIFONT:
        return readUnifontHeader();
    case TYPE_BIGFONT:
        readBigfontIndex();
        return true;
    case TYPE_SHAPES:
        readShapesIndex();
        return true;
    default:
        OutputDebugStringA("success to open file, but no one font type\n");
        return false;
    }
}

bool CKShxProcessor::readUnifontHeader()
{
    // Offset 25: the low half of the 32-bit shape count; offset 29: a value
    // not used; offset 31: the font name, then six bytes of information.
    uint32_t count = 0;
    uint32_t unused = 0;
    if (!readU16(m_bytes, 25, count) || !readU16(m_bytes, 29, unused))
        return false;
    std::string name;
    size_t after = 0;
    if (!readName(m_bytes, 31, m_bytes.size(), name, after))
        return false;
    // The six information bytes must all be present and the fifth must be 0, otherwise the font is
    // refused. `after` never exceeds the size, so the subtraction cannot wrap.
    if (m_bytes.size() - after < 6 || m_bytes[after + 4] != 0)
        return false;
    if (!name.empty())
        m_fontName = name;
    m_iAbove = static_cast<uint8_t>(m_bytes[after]);
    m_iShapeCount = static_cast<int>(count);
    m_iRecordOffset = after + 6;
    // Index the records a lookup would scan: at most N - 1 of them, ending
    // at a record that runs past the end of the file.
    size_t pos = m_iRecordOffset;
    // The count includes one more than the records indexed here: a count of 5 gives at most 4
    // passes, and a count of 0 or 1 gives none.
    for (int i = 0; i + 1 < m_iShapeCount; ++i) {
        uint32_t number = 0;
        uint32_t length = 0;
        if (!readU16(m_bytes, pos, number) || !readU16(m_bytes, pos + 2, length))
            break;
        pos += 4;
        // Both reads above succeeded, so `pos` is at most the file size here. A record that claims
        // more bytes than remain ends the scan, and those before it stay usable.
        if (m_bytes.size() - pos < length)
            break;
        m_index.emplace(number, Record{pos, length});
        pos += length;
    }
    return true;
}

void CKShxProcessor::readBigfontIndex()
{
    // Offset 25: two values not used, the count of escape ranges and the
    // ranges (4 bytes each); then the index of 8-byte entries, the first of
    // them the font information.
    uint32_t ranges = 0;
    if (!readU16(m_bytes, 29, ranges))
        return;
    // With one escape range the font information entry starts at 31 + 4 = 35 and the character
    // entries at 43.
    size_t pos = 31 + 4 * static_cast<size_t>(ranges);
    uint32_t infoCode = 0;
    uint32_t infoLength = 0;
    uint32_t infoOffset = 0;
    if (!readU16(m_bytes, pos, infoCode) || !readU16(m_bytes, pos + 2, infoLength) ||
        !readU32(m_bytes, pos + 4, infoOffset))
        return;
    pos += 8;
    m_iRecordOffset = pos;
    std::string name;
    size_t after = 0;
    if (infoOffset < m_bytes.size() && readName(m_bytes, infoOffset, m_bytes.size(), name, after)) {
        if (!name.empty())
            m_fontName = name;
        // The first of the four bytes after the name, inside the record.
        if (after < m_bytes.size() && after - infoOffset < infoLength)
            m_iAbove = static_cast<uint8_t>(m_bytes[after]);
    }
    // The index ends where the first shape data begins: entries are read up
    // to the smallest data offset seen, so shape data is never taken for
    // index entries.
    size_t indexEnd = m_bytes.size();
    if (infoOffset >= pos && infoOffset < indexEnd)
        indexEnd = infoOffset;
    // Suppose entries start at 43 and the first names data at 59. After that entry `pos` is 51 and
    // indexEnd drops to 59; the entry at 51 still fits, and at 59 the loop stops.
    while (pos + 8 <= indexEnd) {
        uint32_t code = 0;
        uint32_t length = 0;
        uint32_t offset = 0;
        // These results need no test: the loop condition guarantees eight bytes below indexEnd,
        // which is never beyond the file size.
        readU16(m_bytes, pos, code);
        readU16(m_bytes, pos + 2, length);
        readU32(m_bytes, pos + 4, offset);
        pos += 8;
        // This comes before the tests that skip an entry, so even an entry that is not indexed can
        // mark where the data begins. Offsets that point back before `pos` do not count.
        if (offset >= pos && offset < indexEnd)
            indexEnd = offset;
        if (code == 0)
            continue;
        // An entry whose data lies outside the file is skipped.
        if (offset > m_bytes.size() || m_bytes.size() - offset < length)
            continue;
        m_index.emplace(code, Record{offset, length});
    }
}

// The table holds lengths but no offsets, so a shape's place is found by adding up the lengths
// before it. With two shapes the table fills bytes 30 to 37 and the first data starts at 38.
void CKShxProcessor::readShapesIndex()
{
    // Offset 28: the shape count, then the table of (number, length), then
    // the data of every shape in table order.
    uint32_t count = 0;
    if (!readU16(m_bytes, 28, count))
        return;
    struct Entry {
        uint32_t number;
        uint32_t length;
    };
    std::vector<Entry> entries;
    size_t pos = 30;
    for (uint32_t i = 0; i < count; ++i) {
        Entry e{};
        if (!readU16(m_bytes, pos, e.number) || !readU16(m_bytes, pos + 2, e.length))
            break;
        entries.push_back(e);
        pos += 4;
    }
    // An incomplete table gives no start for the data, so nothing is indexed.
    if (entries.size() < count)
        return;  // the table runs past the end of the file
    for (size_t i = 0; i < entries.size(); ++i) {
        const Entry& e = entries[i];
        if (m_bytes.size() - pos < e.length)
            break;
        // A first shape numbered 0 describes the font and is not drawable: it gives the font name
        // and, in the byte after it, m_iAbove. Number 0 in a later place is indexed like other
        // shapes.
        if (i == 0 && e.number == 0) {
            std::string name;
            size_t after = 0;
            if (readName(m_bytes, pos, pos + e.length, name, after)) {
                if (!name.empty())
                    m_fontName = name;
                if (after < pos + e.length)
                    m_iAbove = static_cast<uint8_t>(m_bytes[after]);
            }
        } else {
            m_index.emplace(e.number, Record{pos, e.length});
        }
        // The position must move on for every entry, indexed or not, or all later shapes would be
        // read from the wrong place.
        pos += e.length;
    }
}

// Throws the open path away without adding it to an output, unlike finishPath, and puts the
// interpreter back at the origin with scale 1, pen down and nothing stacked.
void CKShxProcessor::resetState()
{
    delete m_pPath;
    m_pPath = nullptr;
    m_ptPosition = CKPoint(0.0, 0.0);
    m_dScale = 1.0;
    m_bPenDown = 1;
    m_bSkip = 0;
    m_stack.clear();
}

// Position and scale start afresh for the text but not for each character, so a character begins
// where the one before it left the position, and a shape that changes the scale has to change it
// back.
void CKShxProcessor::drawText(CKCompound* out, int colorIndex, std::string_view text)
{
    m_ptPosition = CKPoint(0.0, 0.0);
    m_dScale = 1.0;
    m_pOutput = out;
    m_iColorIndex = colorIndex;
    switch (m_iFontType) {
    case TYPE_UNIFONT:
        drawUnifontText(text);
        break;
    case TYPE_BIGFONT:
        drawBigfontText(text);
        break;
    case TYPE_SHAPES:
        drawShapesText(text);
        break;
    default:
        break;
    }
    // Has to run while m_pOutput is still set, because finishPath deletes a path that has no
    // output to go to.
    finishPath();
    m_pOutput = nullptr;
}

// Interprets raw shape bytes without a font record. Position and scale are not reset, so the shape
// continues from the current state of the processor.
void CKShxProcessor::runShapeBytes(CKCompound* out, int colorIndex, const uint8_t* data, size_t size)
{
    m_pOutput = out;
    m_iColorIndex = colorIndex;
    runShape(data, size);
    finishPath();
    m_pOutput = nullptr;
}

void CKShxProcessor::drawUnifontText(std::string_view text)
{
    // The cast keeps bytes of 0x80 and above in the range 128 to 255; a signed char would
    // otherwise turn into a huge code.
    for (char c : text)
        drawCode(static_cast<uint8_t>(c));
}

// A byte below 0x80 is a code by itself; a higher one is the high half of a two-byte code. The
// bytes 0xB0 0xA1 give 176 * 256 + 161 = 45217, and the inner ++i consumes the second byte.
void CKShxProcessor::drawBigfontText(std::string_view text)
{
    for (size_t i = 0; i < text.size(); ++i) {
        uint32_t code = static_cast<uint8_t>(text[i]);
        if (code >= 0x80) {
            // A byte at the end of the text pairs with the terminator.
            const uint32_t next = i + 1 < text.size() ? static_cast<uint8_t>(text[++i]) : 0;
            code = code * 256 + next;
        }
        drawCode(code);
    }
}

void CKShxProcessor::drawShapesText(std::string_view text)
{
    for (char c : text)
        drawCode(static_cast<uint8_t>(c));
}

// A code without a record draws nothing and leaves the position alone, so it takes up no room in
// the text.
void CKShxProcessor::drawCode(uint32_t code)
{
    const auto found = m_index.find(code);
    if (found != m_index.end())
        runRecord(found->second.offset, found->second.length);
}

void CKShxProcessor::runRecord(size_t offset, size_t length)
{
    std::string name;
    size_t after = 0;
    if (!readName(m_bytes, offset, offset + length, name, after))
        return;  // no name terminator: the record holds no shape bytes
    const auto* data = reinterpret_cast<const uint8_t*>(m_bytes.data());
    // `after` is at most offset + length, so the size cannot wrap. It is 0 when the name fills the
    // record, and runShape then ends at once.
    runShape(data + after, offset + length - after);
}

// Walks the bytes one command at a time. Values from 15 up are single-byte vectors, with the
// length in the high four bits and the direction in the low four; smaller values are commands that
// may take operands.
void CKShxProcessor::runShape(const uint8_t* data, size_t size)
{
    size_t i = 0;
    while (true) {
        if (i >= size) {
            // A shape cut off without its end code ends here.
            finishPath();
            return;
        }
        const uint8_t b = data[i];
        if (b >= 15) {
            // With the skip flag set the vector is consumed but neither drawn nor used to move.
            // The flag covers a single command, so it is cleared afterwards in both cases.
            if (m_bSkip == 0)
                lineToPosition(vectorEnd(b));
            m_bSkip = 0;
            ++i;
            continue;
        }
        i = runExtendedCode(data, size, i);
        if (i == npos)
            return;
    }
}

// Carries out the command at `i` and returns the index of the byte after its operands, or npos
// when the shape is over.
size_t CKShxProcessor::runExtendedCode(const uint8_t* data, size_t size, size_t i)
{
    const uint8_t code = data[i];
    // `needed` is the index just past the last byte a command will read. If that lies beyond the
    // data, the strokes so far are kept and the shape ends, so this test must come before the
    // operands are read.
    const auto cut = [&](size_t needed) {
        if (needed <= size)
            return false;
        finishPath();
        return true;
    };
    // The two operands are signed bytes: 0xFF means -1. At scale 2 the pair 3, 0xFF moves x by 6
    // and y by +2.
    const auto displacement = [&](size_t at) {
        const double dx = static_cast<int8_t>(data[at]) * m_dScale;
        const double dy = static_cast<int8_t>(data[at + 1]) * m_dScale;
        return CKPoint(m_ptPosition.x + dx, m_ptPosition.y - dy);
    };
    switch (code) {
    case 0:
        finishPath();
        return npos;
    case 1:
        // Closes the old path first, since m_pPath is the sole pointer to it and is overwritten
        // next.
        finishPath();
        m_pPath = new CKPath(m_ptPosition);
        m_pPath->setColorIndex(m_iColorIndex);
        m_bPenDown = 1;
        return i + 1;
    case 2:
        finishPath();
        m_bPenDown = 0;
        return i + 1;
    case 3:
    case 4: {
        if (cut(i + 2))
            return npos;
        const uint8_t factor = data[i + 1];
        // A factor of 0 would divide by zero or collapse the shape: the
        // scale stays as it is.
        if (m_bSkip == 0 && factor != 0)
            m_dScale = code == 3 ? m_dScale / factor : m_dScale * factor;
        m_bSkip = 0;
        return i + 2;
    }
    case 5:
        if (m_bSkip == 0)
            m_stack.push_back(m_ptPosition);
        m_bSkip = 0;
        return i + 1;
    case 6:
        // A pop from an empty stack is ignored. The position is restored without a stroke, but the
        // pen flag is not part of what was stacked.
        if (m_bSkip == 0 && !m_stack.empty()) {
            const CKPoint p = m_stack.back();
            m_stack.pop_back();
            moveWithoutDrawing(p);
        }
        m_bSkip = 0;
        return i + 1;
    case 7: {
        if (cut(i + 2))
            return npos;
        m_bSkip = 0;
        if (data[i + 1] == 0) {
            // The long form: 0, a 16-bit shape number, origin, width and height.
            if (cut(i + 8))
                return npos;
            return i + 8;
        }
        if (!m_stack.empty()) {
            CKPoint p = m_stack.back();
            m_stack.pop_back();
            if (m_pOutput != nullptr) {
                const CKRect box = m_pOutput->getBBox();
                if (CKElement::isBBoxValid(box))
                    p.x = box.right;
            }
            moveWithoutDrawing(p);
        }
        return i + 2;
    }
    case 8: {
        if (cut(i + 3))
            return npos;
        if (m_bSkip == 0)
            lineToPosition(displacement(i + 1));
        m_bSkip = 0;
        return i + 3;
    }
    case 9: {
        size_t j = i + 1;
        // Pairs are lines until a pair 0,0. The first pair is always taken as a line, even when it
        // is zero. For 9, 1,0, 0,2, 0,0 two lines are drawn and the result is i + 7.
        for (bool first = true;; first = false) {
            if (cut(j + 2))
                return npos;
            const bool zero = data[j] == 0 && data[j + 1] == 0;
            if (zero && !first) {
                j += 2;
                break;
            }
            lineToPosition(displacement(j));
            j += 2;
        }
        m_bSkip = 0;
        return j;
    }
    case 10:
        if (cut(i + 3))
            return npos;
        octantArc(data[i + 1], data[i + 2]);
        m_bSkip = 0;
        return i + 3;
    case 11:
        if (cut(i + 6))
            return npos;
        fractionalArc(data[i + 1], data[i + 2], data[i + 3], data[i + 4], data[i + 5]);
        m_bSkip = 0;
        return i + 6;
    case 12:
        if (cut(i + 4))
            return npos;
        bulgeArc(static_cast<int8_t>(data[i + 1]), static_cast<int8_t>(data[i + 2]), static_cast<int8_t>(data[i + 3]));
        m_bSkip = 0;
        return i + 4;
    case 13: {
        size_t j = i + 1;
        // Pieces are dx, dy, bulge, but the end mark is only the pair 0,0, so it is looked for
        // before a third byte is required. The first piece is not tested for it. For 13, 5,0,0,
        // 0,0 one piece is drawn and the result is i + 6.
        for (bool first = true;; first = false) {
            if (!first) {
                if (cut(j + 2))
                    return npos;
                if (data[j] == 0 && data[j + 1] == 0) {
                    j += 2;
                    break;
                }
            }
            if (cut(j + 3))
                return npos;
            bulgeArc(static_cast<int8_t>(data[j]), static_cast<int8_t>(data[j + 1]), static_cast<int8_t>(data[j + 2]));
            j += 3;
        }
        m_bSkip = 0;
        return j;
    }
    case 14:
    default:
        m_bSkip = 1;
        return i + 1;
    }
}

// The larger part of each direction is 1, so a diagonal is longer than its nominal length: 0x32
// ends 3 right and 3 up. 0x21 ends 2 right and 0.7654 up, both at scale 1.
CKPoint CKShxProcessor::vectorEnd(uint8_t vector) const
{
    const double d = (vector >> 4) * m_dScale;
    static const double dirs[16][2] = {
        {1, 0},    {1, kOdd},   {1, 1},   {kOdd, 1},   {0, 1},  {-kOdd, 1},  {-1, 1}, {-1, kOdd},
        {-1, 0},   {-1, -kOdd}, {-1, -1}, {-kOdd, -1}, {0, -1}, {kOdd, -1},  {1, -1}, {1, -kOdd},
    };
    const double* dir = dirs[vector & 0x0F];
    return CKPoint(m_ptPosition.x + dir[0] * d, m_ptPosition.y - dir[1] * d);
}

// Ends the open path and settles who owns it: the output compound, or nobody, in which case it is
// deleted. That happens when there is no output or the path is degenerate within the merge
// tolerance. Clearing the pointer makes a repeated call do nothing.
void CKShxProcessor::finishPath()
{
    if (m_pPath == nullptr)
        return;
    if (m_pOutput != nullptr && !m_pPath->isDegenerated(m_dMergeTolerance))
        m_pOutput->addChildElement(m_pPath);
    else
        delete m_pPath;
    m_pPath = nullptr;
}

void CKShxProcessor::ensurePath()
{
    if (m_pPath != nullptr)
        return;
    // The pen is down but no code 1 opened a path: the stroke opens one
    // where it starts.
    m_pPath = new CKPath(m_ptPosition);
    m_pPath->setColorIndex(m_iColorIndex);
}

void CKShxProcessor::moveWithoutDrawing(const CKPoint& to)
{
    // The open path cannot jump: a move that draws nothing ends it, and the
    // next stroke opens a new one where it starts.
    if (m_pPath != nullptr && !(to == m_ptPosition))
        finishPath();
    m_ptPosition = to;
}

void CKShxProcessor::lineToPosition(const CKPoint& to)
{
    if (!drawing()) {
        moveWithoutDrawing(to);
        return;
    }
    // Must come before the position changes, because a new path starts at m_ptPosition.
    ensurePath();
    m_pPath->addSegment(new CKLineTo(to));
    m_ptPosition = to;
}

// Adds an arc to the open path as the curve pieces toCurve makes of it. `end` is the end point
// worked out by the caller, and it becomes the new position.
void CKShxProcessor::appendArc(const CKArcTo& arc, const CKPoint& end)
{
    if (!drawing()) {
        moveWithoutDrawing(end);
        return;
    }
    CKArcTo copy(arc);
    CKObList curves;
    if (!copy.toCurve(curves, nullptr, nullptr)) {
        // An arc without pieces (radius 0, a bulge of 0) is a straight line.
        lineToPosition(end);
        return;
    }
    ensurePath();
    POSITION pos = curves.GetHeadPosition();
    // Each piece is handed on to the path; the list is then emptied so that it no longer refers to
    // them.
    while (pos != nullptr)
        m_pPath->addSegment(static_cast<CKSegment*>(curves.GetNext(pos)));
    curves.RemoveAll();
    m_ptPosition = end;
}

// The high bit gives the direction, the next three bits the start octant and the low three the
// number of octants, where 0 means a full circle. 0x12 runs counterclockwise from 45 to 135
// degrees.
void CKShxProcessor::octantArc(uint8_t radius, uint8_t octants)
{
    const bool clockwise = (octants & 0x80) != 0;
    const int start = (octants >> 4) & 0x07;
    const int count = octants & 0x07;
    const double a0 = start * kOctant;
    const double span = count == 0 ? 2 * kPi : count * kOctant;
    const double a1 = clockwise ? a0 - span : a0 + span;
    const double r = radius * m_dScale;
    // The current position is the arc's start, so the centre is found by going back along the
    // radius. From (10, 10) with radius 2 and octants 0x02 the centre is (8, 10) and the end is
    // (8, 8).
    const double cx = m_ptPosition.x - r * std::cos(a0);
    const double cv = m_ptPosition.y + r * std::sin(a0);
    const CKPoint end(cx + r * std::cos(a1), cv - r * std::sin(a1));
    // Angles are negated because y is turned over between glyph and output.
    const CKArcTo arc(cx, cv, r, CKMathUtil::normalizeAngle(-a0), CKMathUtil::normalizeAngle(-a1), clockwise);
    appendArc(arc, end);
}

void CKShxProcessor::fractionalArc(uint8_t startOffset, uint8_t endOffset, uint8_t radiusHigh, uint8_t radiusLow,
                                   uint8_t octants)
{
    const bool clockwise = (octants & 0x80) != 0;
    const int startOctant = (octants >> 4) & 0x07;
    const int count = octants & 0x07;
    const double a0 = startOctant * kOctant;
    const double span = count == 0 ? 2 * kPi : count * kOctant;
    // An offset counts 256ths of an octant: 128 is 22.5 degrees.
    const double so = startOffset * 45.0 / 256.0 * kPi / 180.0;
    const double eo = endOffset * 45.0 / 256.0 * kPi / 180.0;
    const double start = clockwise ? a0 - so : a0 + so;
    const double end = clockwise ? a0 - span - eo : a0 + span + eo;
    // The radius takes two bytes, so it can exceed 255: high 1 and low 44 give 300 before scaling.
    const double r = (radiusHigh * 256.0 + radiusLow) * m_dScale;
    const double cx = m_ptPosition.x - r * std::cos(start);
    const double cv = m_ptPosition.y + r * std::sin(start);
    const CKPoint endPoint(cx + r * std::cos(end), cv - r * std::sin(end));
    const CKArcTo arc(cx, cv, r, CKMathUtil::normalizeAngle(-start), CKMathUtil::normalizeAngle(-end), clockwise);
    appendArc(arc, endPoint);
}

void CKShxProcessor::bulgeArc(int8_t dx, int8_t dy, int8_t bulge)
{
    const CKPoint end(m_ptPosition.x + dx * m_dScale, m_ptPosition.y - dy * m_dScale);
    // Turning y over also reverses the way an arc bends, hence the minus sign. A bulge byte of 127
    // gives a magnitude of 1, which is a half circle.
    const CKArcTo arc(m_ptPosition, end, -bulge / 127.0);
    appendArc(arc, end);
}

// The font list.

CKShxFontList::~CKShxFontList() { delete m_pFonts; }

// Compares the path text as it was given to loadFont; returns null when no font matches. The list
// keeps the font, so the caller must not delete it.
CKShxProcessor* CKShxFontList::findFont(const CString& path) const
{
    if (m_pFonts == nullptr)
        return nullptr;
    POSITION pos = m_pFonts->GetHeadPosition();
    while (pos != nullptr) {
        auto* font = static_cast<CKShxProcessor*>(m_pFonts->GetNext(pos));
        if (font->getFilePath() == path)
            return font;
    }
    return nullptr;
}

// A font already listed is not read again. A file that fails is not remembered, so the next call
// tries it once more. The list itself is created with the first font that loads.
bool CKShxFontList::loadFont(const CString& path)
{
    if (findFont(path) != nullptr)
        return true;
    CKShxProcessor* font = CKShxProcessor::create(path);
    if (font == nullptr)
        return false;
    if (m_pFonts == nullptr)
        m_pFonts = new CKObList(10);
    m_pFonts->AddTail(font);
    return true;
}

// Does not load anything: a path that is not in the list draws nothing and reports nothing.
void CKShxFontList::drawText(CKCompound* out, const CString& path, int colorIndex, std::string_view text)
{
    CKShxProcessor* font = findFont(path);
    if (font != nullptr)
        font->drawText(out, colorIndex, text);
}

// The list pointer stays null until a font has loaded, and that counts as 0.
int CKShxFontList::getCount() const { return m_pFonts == nullptr ? 0 : static_cast<int>(m_pFonts->GetCount()); }
