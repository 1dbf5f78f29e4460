/*
 * Converts drawings to incremental G-code text and back. On the way out, writeTapFile sends the
 * placed paths through one TapWriter, which rounds absolute positions to whole thousandths and
 * writes the differences between them; lines and arcs have records of their own, while other
 * segments are flattened into lines. On the way in, readTapBytes adds the differences up again,
 * starting at the origin as the writer does, and begins a new path at a rapid move that follows a
 * segment. The writer buffers its text, so flush has to follow the last path and come before the
 * file is closed.
 */
#include "intake/tap_file.h"

#include <charconv>
#include <cmath>
#include <memory>
#include <vector>

#include "intake/export_paths.h"
#include "platform/file.h"
#include "platform/message_box.h"
#include "shapecore/model/arc_to.h"
#include "shapecore/model/compound.h"
#include "shapecore/model/curve_to.h"
#include "shapecore/model/line_to.h"
#include "shapecore/model/lists.h"
#include "shapecore/model/math_util.h"
#include "shapecore/model/path.h"
#include "shapecore/model/root_compound.h"

namespace {

// Positions are written in thousandths of a millimetre. Coordinates beyond
// this many thousandths (a billion kilometres) are held at it, so that the
// integer sums cannot overflow.
constexpr double kMaxThousandths = 1e15;
// The output is handed to the file in blocks of about this size.
constexpr size_t kFlushBytes = 1 << 20;

// Rounds to the nearest whole thousandth, halves away from zero: 12.3456 gives 12346. A value that
// is not a number gives 0, and the limits are tested before the cast because converting a double
// that does not fit the integer is undefined.
long long toThousandths(double v)
{
    const double k = std::round(v * 1000.0);
    if (!(k == k))
        return 0;
    if (k > kMaxThousandths)
        return static_cast<long long>(kMaxThousandths);
    if (k < -kMaxThousandths)
        return -static_cast<long long>(kMaxThousandths);
    return static_cast<long long>(k);
}

struct Position {
    long long x = 0;
    long long y = 0;
    bool operator==(const Position&) const = default;
};

Position rounded(const CKPoint& p)
{
    return Position{toThousandths(p.x), toThousandths(p.y)};
}

// " X+12.345": the letter, the sign ("+" for zero) and the size in
// thousandths as a number with three decimals.
void appendWord(std::string& out, char letter, long long thousandths)
{
    // Large enough for the widest word: held positions differ by at most 2e15 thousandths, which
    // is 13 digits before the point, so 20 characters with blank, letter, sign, point and
    // decimals.
    char buffer[32];
    char* p = buffer;
    *p++ = ' ';
    *p++ = letter;
    *p++ = thousandths < 0 ? '-' : '+';
    const unsigned long long size =
        thousandths < 0 ? 0ULL - static_cast<unsigned long long>(thousandths) : static_cast<unsigned long long>(thousandths);
    p = std::to_chars(p, buffer + sizeof buffer, size / 1000).ptr;
    const unsigned fraction = static_cast<unsigned>(size % 1000);
    *p++ = '.';
    *p++ = static_cast<char>('0' + fraction / 100);
    *p++ = static_cast<char>('0' + fraction / 10 % 10);
    *p++ = static_cast<char>('0' + fraction % 10);
    out.append(buffer, static_cast<size_t>(p - buffer));
}

// Turns paths into records for one file. Line number and reached position run on from path to
// path, so a single writer must serve the whole file.
class TapWriter {
public:
    explicit TapWriter(CFile& file) : m_file(file) {}

    void writePath(CKPath* path, const CKPlacement& placement)
    {
        // The unrounded position is carried alongside m_reached, so curves are flattened from
        // their true start and not from a rounded one.
        CKPoint exact = placement.map(path->getStartPt());
        m_iLine += 10;
        record("G00", rounded(exact), nullptr);
        CKObList* segments = path->getSegmentList();
        if (segments == nullptr)
            return;
        for (POSITION pos = segments->GetHeadPosition(); pos != nullptr;) {
            auto* segment = dynamic_cast<CKSegment*>(segments->GetNext(pos));
            if (segment == nullptr)
                continue;
            // A flattened segment uses up this number without a record, since writeLines steps
            // again for each line: after N20 the first line of a curve is N40.
            m_iLine += 10;
            if (segment->isLine()) {
                exact = placement.map(segment->getEndPt());
                record("G01", rounded(exact), nullptr);
            } else if (segment->isCurveTo()) {
                auto* curve = static_cast<CKCurveTo*>(segment);
                m_points.clear();
                flattenCurve(exact, placement.map(curve->getControlPt1()), placement.map(curve->getControlPt2()),
                             placement.map(curve->getEndPt()), m_points);
                writeLines(exact);
            } else if (segment->isArc()) {
                std::unique_ptr<CKSegment> placed;
                auto* arc = static_cast<CKArcTo*>(segment);
                // placed owns the transformed copy and has to live until the end point is read
                // below; with an identity placement the path's own arc is used and nothing is
                // copied.
                if (!placement.isIdentity()) {
                    placed = placement.place(segment);
                    arc = static_cast<CKArcTo*>(placed.get());
                }
                writeArc(arc);
                exact = arc->getEndPt();
            } else {
                std::unique_ptr<CKSegment> placed = placement.place(segment);
                if (placed == nullptr)
                    continue;
                m_points = flattenOtherSegment(placed.get(), exact);
                writeLines(exact);
            }
        }
    }

    // record calls this once the buffer holds at least 1048576 bytes. Nothing is written on
    // destruction, so the last partial block depends on the explicit call in writeTapFile.
    void flush()
    {
        if (!m_buffer.empty())
            m_file.Write(m_buffer.data(), static_cast<UINT>(m_buffer.size()));
        m_buffer.clear();
    }

private:
    // One record to the target, the file's position moving there; with a
    // centre, its offset from the position before follows as I and J.
    void record(const char* function, const Position& target, const Position* centre)
    {
        char number[24];
        const char* end = std::to_chars(number, number + sizeof number, m_iLine).ptr;
        m_buffer += "\r\nN";
        m_buffer.append(number, static_cast<size_t>(end - number));
        m_buffer += ' ';
        m_buffer += function;
        appendWord(m_buffer, 'X', target.x - m_reached.x);
        appendWord(m_buffer, 'Y', target.y - m_reached.y);
        if (centre != nullptr) {
            appendWord(m_buffer, 'I', centre->x - m_reached.x);
            appendWord(m_buffer, 'J', centre->y - m_reached.y);
        }
        m_reached = target;
        if (m_buffer.size() >= kFlushBytes)
            flush();
    }

    // The points in m_points as lines, each with its own line number.
    void writeLines(CKPoint& exact)
    {
        for (const CKPoint& p : m_points) {
            m_iLine += 10;
            record("G01", rounded(p), nullptr);
            exact = p;
        }
    }

    void writeArc(CKArcTo* arc)
    {
        const Position end = rounded(arc->getEndPt());
        const double sweep = arc->getSweepingAngle();
        // Equal angles stand for a whole turn here; the small margin accepts a sweep that falls
        // short of it by floating-point error.
        const bool fullCircle =
            arc->getStartAngle() == arc->getEndAngle() || sweep >= CKMathUtil::TWO_PI - 1e-12;
        // An arc that ends where it starts reads back as a full circle: one
        // that is not is written as the (zero) line it amounts to.
        if (end == m_reached && !fullCircle) {
            record("G01", end, nullptr);
            return;
        }
        const Position centre = rounded(arc->getCenter());
        // A half circle from (0, 0) to (2, 0) around (1, 0) gives X+2.000 Y+0.000 I+1.000 J+0.000.
        // The centre is rounded to the same grid as the positions, so its offset is exact in
        // thousandths.
        record(arc->getCounterClockwise() ? "G03" : "G02", end, &centre);
    }

    CFile& m_file;
    std::string m_buffer;
    std::vector<CKPoint> m_points;
    int m_iLine = 0;
    // Sum of the offsets written so far, in thousandths; it starts at (0, 0), where readTapBytes
    // starts too.
    Position m_reached;
};

double normalizedAngle(double dx, double dy)
{
    double a = std::atan2(dy, dx);
    if (a < 0.0)
        a += CKMathUtil::TWO_PI;
    return a;
}

// The text of a record for messages: up to the line end, at most 80 bytes.
CString recordText(std::string_view line)
{
    while (!line.empty() && (line.back() == '\r' || line.back() == ' '))
        line.remove_suffix(1);
    if (line.size() > 80)
        line = line.substr(0, 80);
    return CString::FromNarrow(line);
}

} // namespace

std::string formatTapDelta(const CKPoint& point, const CKPoint& reference, bool centre)
{
    // Rounding first matters: 1.0006 against 0.0004 gives 1001 - 0, so X+1.001, although the plain
    // difference 1.0002 would round to 1.000.
    const Position p = rounded(point);
    const Position r = rounded(reference);
    std::string out;
    appendWord(out, centre ? 'I' : 'X', p.x - r.x);
    appendWord(out, centre ? 'J' : 'Y', p.y - r.y);
    return out;
}

void writeTapFile(const CString& path, CKCompound* root)
{
    // Abandoned (the old file kept) when an exception leaves before Close.
    CFile file(path.GetString(), CFile::modeCreate | CFile::modeWrite | CFile::typeBinary | CFile::modeReplace);
    TapWriter writer(file);
    forEachPlacedPath(root, [&](CKPath* p, const CKPlacement& placement) { writer.writePath(p, placement); });
    writer.flush();
    file.Close();
}

std::optional<double> readTapWord(std::string_view text, char letter)
{
    const size_t at = text.find(letter);
    if (at == std::string_view::npos)
        return std::nullopt;
    size_t i = at + 1;
    double sign = 1.0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        sign = text[i] == '-' ? -1.0 : 1.0;
        ++i;
    }
    size_t end = i;
    bool digit = false;
    while (end < text.size() && ((text[end] >= '0' && text[end] <= '9') || text[end] == '.')) {
        digit = digit || text[end] != '.';
        ++end;
    }
    if (!digit)
        return std::nullopt;
    double value = 0.0;
    const auto result = std::from_chars(text.data() + i, text.data() + end, value, std::chars_format::fixed);
    // The whole run of digits and points must be one number: in 1.2.3 the conversion stops at the
    // second point, so the word counts as missing.
    if (result.ec != std::errc() || result.ptr != text.data() + end)
        return std::nullopt;
    return sign * value;
}

CKRootCompound* readTapBytes(std::string_view bytes)
{
    auto root = std::make_unique<CKRootCompound>();
    CKPoint position(0.0, 0.0);
    auto open = std::make_unique<CKPath>(position);
    open->setColorIndex(0);
    // Releasing leaves open empty, so this may run only when nothing will touch the path any more,
    // after the loop.
    const auto keepOpenPath = [&]() {
        if (open->getSegmentCount() > 0)
            root->addChildElement(open.release());
    };

    size_t lineStart = 0;
    while (lineStart < bytes.size()) {
        size_t lineEnd = bytes.find('\n', lineStart);
        if (lineEnd == std::string_view::npos)
            lineEnd = bytes.size();
        std::string_view line = bytes.substr(lineStart, lineEnd - lineStart);
        lineStart = lineEnd + 1;
        // A zero byte ends the line's text.
        line = line.substr(0, line.find('\0'));

        const size_t g = line.find('G');
        if (g == std::string_view::npos)
            continue;
        size_t after = g + 1;
        int function = 0;
        int digits = 0;
        // At most two digits are read, so G1 and G01 are the same function. A line with a function
        // above 3, such as G90, is passed over and leaves the position unchanged.
        while (after < line.size() && digits < 2 && line[after] >= '0' && line[after] <= '9') {
            function = function * 10 + (line[after] - '0');
            ++after;
            ++digits;
        }
        if (digits == 0 || function > 3)
            continue;
        const std::string_view words = line.substr(after);
        const std::optional<double> x = readTapWord(words, 'X');
        const std::optional<double> y = readTapWord(words, 'Y');
        std::optional<double> i;
        std::optional<double> j;
        if (function >= 2) {
            i = readTapWord(words, 'I');
            j = readTapWord(words, 'J');
        }
        if (!x || !y || (function >= 2 && (!i || !j))) {
            CString message;
            message.Format(L"G-code record \"%s\" lacks a coordinate it needs; reading stopped there.",
                           recordText(line).GetString());
            AfxMessageBox(message.GetString(), MB_OK | MB_ICONWARNING);
            break;
        }
        const CKPoint start = position;
        const CKPoint target(position.x + *x, position.y + *y);
        if (function == 0) {
            // Only a path with segments is handed over; otherwise its start is moved, so several
            // rapid moves in a row leave no empty paths.
            if (open->getSegmentCount() > 0) {
                root->addChildElement(open.release());
                open = std::make_unique<CKPath>(target);
                open->setColorIndex(0);
            } else {
                open->setStartPt(target);
            }
            position = target;
        } else if (function == 1) {
            open->addSegment(new CKLineTo(target));
            position = target;
        } else {
            const CKPoint centre(start.x + *i, start.y + *j);
            // Measured to the target, not the start, so the arc meets the end its record names
            // even when three-decimal rounding makes the two distances differ. The negated
            // comparison below also catches a radius that is not a number.
            const double radius = centre.distance(target);
            if (!(radius > 0.0) || !std::isfinite(radius)) {
                // No circle ends at its own centre: the move is a line.
                open->addSegment(new CKLineTo(target));
                position = target;
                continue;
            }
            // When target and start coincide, both angles come out equal, which writeArc treats as
            // a full circle.
            auto* arc = new CKArcTo(centre.x, centre.y, radius, normalizedAngle(start.x - centre.x, start.y - centre.y),
                                    normalizedAngle(target.x - centre.x, target.y - centre.y), function == 3);
            open->addSegment(arc);
            position = arc->getEndPt();
        }
    }
    keepOpenPath();
    if (root->isEmpty())
        return nullptr;
    return root.release();
}

CKRootCompound* readTapFile(IKColorPalette* palette, const CString& path)
{
    (void)palette; // every path gets colour index 0
    CFile file;
    if (!file.Open(path.GetString(), CFile::modeRead | CFile::typeBinary))
        return nullptr;
    std::string bytes;
    try {
        char block[65536];
        for (;;) {
            const UINT got = file.Read(block, sizeof block);
            if (got == 0)
                break;
            bytes.append(block, got);
        }
    } catch (CException* e) {
        // A read error discards the bytes read so far and gives null, unlike a record lacking a
        // word, after which the earlier paths are kept.
        e->Delete();
        return nullptr;
    }
    return readTapBytes(bytes);
}
