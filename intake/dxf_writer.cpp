/*
 * Writes the paths of a compound as a DXF file of LINE and ARC entities, by copying a template
 * file and filling in the parts that depend on the drawing. The paths are first turned into a flat
 * entity list, because the handles written into the header and the viewport table depend on how
 * many entities there are. The template is then copied line by line through one shared read
 * position, which the section copiers move on in turn, so each must stop exactly at the end of its
 * section. The entities go in right after the ENTITIES line, in blocks, and finished text leaves
 * through a callback that either gathers a string or writes to a file.
 */
#include "intake/dxf_writer.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>

#include "intake/export_paths.h"
#include "platform/file.h"
#include "platform/library_loader.h"
#include "platform/message_box.h"
#include "shapecore/kernel/records.h"
#include "shapecore/model/arc_to.h"
#include "shapecore/model/compound.h"
#include "shapecore/model/curve_to.h"
#include "shapecore/model/line_to.h"
#include "shapecore/model/lists.h"
#include "shapecore/model/math_util.h"
#include "shapecore/model/path.h"
#include "shapecore/model/transformer.h"

namespace {

// Bezier curves are fitted with arcs within this tolerance.
constexpr double kArcTolerance = 0.002;
constexpr const char* kTemplateName = "DXFMoldBoard/2004.dxf";
// The entities' text is handed on in blocks of about this size.
constexpr size_t kBlockBytes = 1 << 20;

// A text shorter than the prefix compares unequal, so short template lines need no check of their
// own.
bool startsWith(std::string_view text, std::string_view prefix)
{
    return text.substr(0, prefix.size()) == prefix;
}

// The line end stays on, so callers compare the start of the result, not the whole of it.
std::string_view trimLeadingBlanks(std::string_view line)
{
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t'))
        line.remove_prefix(1);
    return line;
}

// Takes off the line end too, so renderTo can compare whole names: "  EOF\r\n" becomes "EOF".
std::string_view trimmed(std::string_view line)
{
    line = trimLeadingBlanks(line);
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t' || line.back() == '\r' || line.back() == '\n'))
        line.remove_suffix(1);
    return line;
}

double degrees(double radians)
{
    return radians * 180.0 / CKMathUtil::PI;
}

GeoPathPoint geoPoint(const CKPoint& p)
{
    GeoPathPoint g;
    g.x = p.x;
    g.y = p.y;
    return g;
}

bool finite(const CKPoint& p)
{
    return std::isfinite(p.x) && std::isfinite(p.y);
}

// The first variable that is set and not empty decides; an empty one counts as unset. With none of
// them the result is empty, and findDxfTemplate passes over it.
std::string settingsFolder()
{
    if (const char* home = std::getenv("ORVEX_HOME"); home != nullptr && *home != 0)
        return home;
    if (const char* data = std::getenv("XDG_DATA_HOME"); data != nullptr && *data != 0)
        return std::string(data) + "/orvex";
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != 0)
        return std::string(home) + "/.local/share/orvex";
    return std::string();
}

} // namespace

CString findDxfTemplate()
{
    // Keeps the last path tried even when no file is there, so the caller's error message can name
    // a real place. Only when both folders are empty does the bare template name go back.
    std::string candidate;
    for (const std::string& folder : {settingsFolder(), platform::executableFolder()}) {
        if (folder.empty())
            continue;
        candidate = folder + "/" + kTemplateName;
        std::error_code ec;
        if (std::filesystem::is_regular_file(candidate, ec))
            break;
    }
    return CString::FromUtf8(candidate.empty() ? std::string(kTemplateName) : candidate);
}

void CKDxfWriter::appendNumber(std::string& out, double value)
{
    // The usual case is rounded here: value * 10^6 is taken exactly as the
    // sum of its rounded product and that product's error (a fused
    // multiply-add), so the rounding to the nearest integer is decided on the
    // exact value, as the general formatter decides it. Exact halves, huge
    // values and non-finite ones go to the general formatter.
    constexpr double kScale = 1e6;
    constexpr double kLargest = 1e9; // value * 10^6 well inside 2^53
    const double magnitude = std::fabs(value);
    // NaN fails this comparison just as huge values and infinities do, and so reaches the general
    // formatter.
    if (magnitude < kLargest) {
        const double product = magnitude * kScale;
        const double error = std::fma(magnitude, kScale, -product);
        const double whole = std::floor(product);
        // product - whole is exact, and so is its difference from 1/2
        // wherever the error could tip the comparison; the sign of a rounded
        // sum is that of the exact sum.
        const double aboveHalf = (product - whole) - 0.5;
        const double side = aboveHalf + error;
        // 0.0078125 gives the product 7812.5 with no error, so side is 0 and the tie is left to
        // to_chars. 2.5 gives 2500000 and side -0.5, so n is 2500000 and the text becomes
        // "2.500000".
        if (side != 0.0) {
            // The exact fraction is (product - whole) + error, within
            // (-1/2, 1): the nearest integer is whole, or the next above.
            const uint64_t n = static_cast<uint64_t>(whole) + (side > 0.0 ? 1 : 0);
            // Enough for a sign, ten integer digits, the point and six decimals, 18 characters in
            // all.
            char buffer[32];
            char* end = buffer + sizeof buffer;
            char* p = end;
            // Digits two at a time, from the last.
            static constexpr char kPairs[] = "00010203040506070809101112131415161718192021222324"
                                             "25262728293031323334353637383940414243444546474849"
                                             "50515253545556575859606162636465666768697071727374"
                                             "75767778798081828384858687888990919293949596979899";
            // The text grows from the end of the buffer towards its front, so the units digit goes
            // in before the tens.
            auto putPair = [&p](unsigned pair) {
                *--p = kPairs[2 * pair + 1];
                *--p = kPairs[2 * pair];
            };
            unsigned fraction = static_cast<unsigned>(n % 1000000);
            uint64_t integer = n / 1000000;
            // Three pairs are written whatever the fraction is, which keeps its leading zeros: n =
            // 1000007 has fraction 7, and the pairs 07, 00, 00 give ".000007".
            putPair(fraction % 100);
            putPair(fraction / 100 % 100);
            putPair(fraction / 10000);
            *--p = '.';
            while (integer >= 100) {
                putPair(static_cast<unsigned>(integer % 100));
                integer /= 100;
            }
            // A single digit is written alone, so no leading zero appears; a zero integer part
            // still gets its "0".
            if (integer >= 10)
                putPair(static_cast<unsigned>(integer));
            else
                *--p = static_cast<char>('0' + integer);
            // The sign bit is asked, not value < 0, so that -0.0 becomes "-0.000000" here as it
            // does in to_chars.
            if (std::signbit(value))
                *--p = '-';
            out.append(p, static_cast<size_t>(end - p));
            return;
        }
    }
    // The largest double has 309 digits before the point; with sign, point and six decimals that
    // is 317 characters, so to_chars cannot run out of room.
    char buffer[400];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 6);
    out.append(buffer, static_cast<size_t>(result.ptr - buffer));
}

// Upper-case hex with no prefix or padding: 255 becomes "FF". writeEntities builds the same form
// in place, and the two must stay alike.
std::string CKDxfWriter::formatHandle(int handle)
{
    char buffer[16];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, static_cast<unsigned>(handle), 16);
    std::string text(buffer, result.ptr);
    for (char& c : text)
        c = static_cast<char>(c >= 'a' && c <= 'f' ? c - 'a' + 'A' : c);
    return text;
}

std::string CKDxfWriter::newVersionGuid()
{
    // A random (version 4) identifier: 32-bit, two 16-bit fields and eight
    // bytes, as the system's GUIDs are laid out.
    std::random_device device;
    unsigned char bytes[16];
    // Four 32-bit random words fill the sixteen bytes, the lowest byte of each word first.
    for (int i = 0; i < 16; i += 4) {
        const unsigned word = device();
        for (int k = 0; k < 4; ++k)
            bytes[i + k] = static_cast<unsigned char>(word >> (8 * k));
    }
    const unsigned data1 = static_cast<unsigned>(bytes[0]) << 24 | static_cast<unsigned>(bytes[1]) << 16 |
                           static_cast<unsigned>(bytes[2]) << 8 | bytes[3];
    const unsigned data2 = static_cast<unsigned>(bytes[4]) << 8 | bytes[5];
    // The top four bits become the version, 4: a byte 0xAB gives 0x4B. The next line sets the two
    // variant bits in the same way, so bytes[8] ends up between 0x80 and 0xBF.
    const unsigned data3 = (static_cast<unsigned>(bytes[6] & 0x0F) | 0x40) << 8 | bytes[7];
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);
    char text[64];
    int n = std::snprintf(text, sizeof text, "{%X-%X-%X-", data1, data2, data3);
    for (int i = 8; i < 16; ++i)
        n += std::snprintf(text + n, sizeof text - static_cast<size_t>(n), "%02X", bytes[i]);
    std::snprintf(text + n, sizeof text - static_cast<size_t>(n), "}");
    return text;
}

void CKDxfWriter::addLine(const CKPoint& a, const CKPoint& b)
{
    // A line with an infinite or NaN coordinate is dropped. The array holds both ends for a line,
    // with the last place unused, and centre, radius and the two angles in degrees for an arc;
    // writeEntities reads it by these positions.
    if (finite(a) && finite(b))
        m_entities.push_back(Entity{{a.x, a.y, b.x, b.y, 0.0}, false});
}

void CKDxfWriter::addArc(const CKPoint& centre, double radius, double startAngle, double endAngle,
                         bool counterClockwise)
{
    if (!finite(centre) || !std::isfinite(radius) || !std::isfinite(startAngle) || !std::isfinite(endAngle))
        return;
    // A DXF arc runs counter-clockwise from 50 to 51: a clockwise one is
    // written from its end to its start.
    const double a50 = degrees(counterClockwise ? startAngle : endAngle);
    const double a51 = degrees(counterClockwise ? endAngle : startAngle);
    m_entities.push_back(Entity{{centre.x, centre.y, radius, a50, a51}, true});
}

void CKDxfWriter::writeEntities(const std::function<void(std::string_view)>& emit)
{
    std::string out;
    // The size is looked at only after a whole entity, so the extra bytes leave room for the one
    // that passes the limit.
    out.reserve(kBlockBytes + 1024);
    // Handles run on from FIRST_HANDLE without gaps, one for each entity. copyVportTable and
    // copyHeader take the two numbers after the last, so a change of numbering here must be made
    // there as well.
    m_iHandle = FIRST_HANDLE - 1;
    for (const Entity& e : m_entities) {
        ++m_iHandle;
        out += e.arc ? "  0\r\nARC\r\n5\r\n" : "  0\r\nLINE\r\n5\r\n";
        char hex[16];
        const auto result = std::to_chars(hex, hex + sizeof hex, static_cast<unsigned>(m_iHandle), 16);
        for (char* c = hex; c != result.ptr; ++c)
            out += static_cast<char>(*c >= 'a' ? *c - 'a' + 'A' : *c);
        out += "\r\n330\r\n1F\r\n100\r\nAcDbEntity\r\n8\r\n0\r\n100\r\n";
        if (e.arc) {
            out += "AcDbCircle\r\n10\r\n";
            appendNumber(out, e.v[0]);
            out += "\r\n20\r\n";
            appendNumber(out, e.v[1]);
            out += "\r\n30\r\n0.0\r\n40\r\n";
            appendNumber(out, e.v[2]);
            out += "\r\n100\r\nAcDbArc\r\n50\r\n";
            appendNumber(out, e.v[3]);
            out += "\r\n51\r\n";
            appendNumber(out, e.v[4]);
            out += "\r\n";
        } else {
            out += "AcDbLine\r\n10\r\n";
            appendNumber(out, e.v[0]);
            out += "\r\n20\r\n";
            appendNumber(out, e.v[1]);
            out += "\r\n30\r\n0.0\r\n11\r\n";
            appendNumber(out, e.v[2]);
            out += "\r\n21\r\n";
            appendNumber(out, e.v[3]);
            out += "\r\n31\r\n0.0\r\n";
        }
        if (out.size() >= kBlockBytes) {
            // The view points into out, which is cleared next, so the callback has to use or copy
            // the bytes before it returns.
            emit(out);
            out.clear();
        }
    }
    // The rest goes out even when it is empty, so a callback must accept an empty piece.
    emit(out);
}

void CKDxfWriter::addCurve(const CKPoint& start, CKCurveTo& curve)
{
    // The curve's own arc fit (as its toArcs gives it), read straight from
    // the kernel's work arrays: kept from curve to curve, with no segment
    // objects made for the pieces.
    const GeoPathPoint ctrl[4] = {geoPoint(start), geoPoint(curve.getControlPt1()), geoPoint(curve.getControlPt2()),
                                  geoPoint(curve.getEndPt())};
    int32_t pointCount = 0;
    int32_t segmentCount = 0;
    // The count is held against the capacity before any array is read. A failed fit, or a count
    // outside that range, falls through to the flattening below.
    if (geoCurveToArcs(pointCount, segmentCount, m_arcWork.work, kArcTolerance, 0.0, ctrl) == GEO_OK &&
        pointCount >= 1 && pointCount <= m_arcWork.work.capacity) {
        const GeoPathPoint* points = m_arcWork.work.points;
        const GeoCode* codes = m_arcWork.work.codes;
        // An arc takes its radius and angles as an arc made by its start,
        // end and centre does (the curve's toArcs makes them so), without
        // the object.
        CKPoint from = start;
        // Entry 0 is the curve's start, already held in from, so the pieces begin at entry 1.
        for (int32_t i = 1; i < pointCount;) {
            if (codes[i] == GEO_CODE_LINE_END) {
                const CKPoint end(points[i].x, points[i].y);
                addLine(from, end);
                from = end;
                ++i;
            } else if (codes[i] == GEO_CODE_ARC_MID && i + 3 < pointCount) {
                // An arc takes four entries: the one with the code, the centre, one whose y gives
                // the direction, and the end. A negative y means clockwise; zero counts as
                // counter-clockwise.
                const CKPoint centre(points[i + 1].x, points[i + 1].y);
                const CKPoint end(points[i + 3].x, points[i + 3].y);
                // Measured from the end of the piece before, so each arc starts where the last one
                // stopped.
                const double radius = from.distance(centre);
                addArc(centre, radius, CKArcTo::calcAngle(from.x - centre.x, from.y - centre.y, radius),
                       CKArcTo::calcAngle(end.x - centre.x, end.y - centre.y, radius), !(points[i + 2].y < 0.0));
                from = end;
                i += 4;
            } else {
                // Any other code is stepped over by one entry and from stays put, so the next
                // piece joins on from the last point reached.
                ++i;
            }
        }
        return;
    }
    // The fit failed: lines along the curve, so that nothing is lost.
    std::vector<CKPoint> points;
    flattenCurve(start, curve.getControlPt1(), curve.getControlPt2(), curve.getEndPt(), points);
    CKPoint from = start;
    for (const CKPoint& p : points) {
        addLine(from, p);
        from = p;
    }
}

// Goes over the paths twice: the first pass only measures the box, the second makes the entities.
// They cannot be merged, as the flip in the second needs the finished box of the first.
void CKDxfWriter::collectEntities(CKCompound* root)
{
    m_entities.clear();
    // The box of everything written: paths placed as they stand are taken
    // by their own box, others by a placed copy.
    CKRect box;
    forEachPlacedPath(root, [&](CKPath* source, const CKPlacement& placement) {
        if (source->getSegmentCount() == 0)
            return;
        if (placement.isIdentity()) {
            source->updateBBox(box, nullptr);
            return;
        }
        CKPath placed(placement.map(source->getStartPt()));
        for (POSITION pos = source->getSegmentList()->GetHeadPosition(); pos != nullptr;) {
            if (auto* segment = dynamic_cast<CKSegment*>(source->getSegmentList()->GetNext(pos)))
                if (std::unique_ptr<CKSegment> copy = placement.place(segment))
                    placed.addSegment(copy.release());
        }
        placed.updateBBox(box, nullptr);
    });
    // With nothing to measure the list stays empty, and renderTo still writes a file with no
    // entities of its own.
    if (!CKElement::isBBoxValid(box))
        return;

    // Every path under its effective transformer, then upright within the box.
    CKTransformer upright(1.0, 0.0, 0.0, 0.0, -1.0, box.top + box.bottom);
    // The flip sends y to top + bottom - y. With top 10 and bottom 30, y = 12 goes to 28, so the
    // drawing is mirrored but keeps to the same box.
    forEachPlacedPath(root, [&](CKPath* source, const CKPlacement& placement) {
        CKObList* segments = source->getSegmentList();
        if (segments == nullptr)
            return;
        // A copy, so that the flip does not enter the chain handed to this callback. It holds the
        // address of upright, which lives until the function ends.
        CKPlacement full = placement;
        full.m_chain.push_back(&upright);
        CKPoint start = full.map(source->getStartPt());
        for (POSITION pos = segments->GetHeadPosition(); pos != nullptr;) {
            auto* segment = dynamic_cast<CKSegment*>(segments->GetNext(pos));
            if (segment == nullptr)
                continue;
            if (segment->isLine()) {
                const CKPoint end = full.map(segment->getEndPt());
                addLine(start, end);
                start = end;
            } else if (segment->isCurveTo()) {
                auto* given = static_cast<CKCurveTo*>(segment);
                // Mapping the control points maps the whole Bezier curve, as the transforms are
                // affine. The arcs are fitted after this, so the tolerance holds at the size
                // written.
                CKCurveTo curve(full.map(given->getControlPt1()), full.map(given->getControlPt2()),
                                full.map(given->getEndPt()));
                addCurve(start, curve);
                start = curve.getEndPt();
            } else if (std::unique_ptr<CKSegment> placed = full.place(segment)) {
                // The placed segment is asked for its kind, not the source, and the arc's angles
                // and direction are read from it with the flip already applied.
                if (placed->isArc()) {
                    auto* arc = static_cast<CKArcTo*>(placed.get());
                    addArc(arc->getCenter(), arc->getRadius(), arc->getStartAngle(), arc->getEndAngle(),
                           arc->getCounterClockwise());
                    start = arc->getEndPt();
                } else {
                    // A kind of the program's own: lines along its flattening.
                    for (const CKPoint& p : flattenOtherSegment(placed.get(), start)) {
                        addLine(start, p);
                        start = p;
                    }
                }
            }
        }
    });
}

// The line keeps its line break, so even a blank line has a character in it and an empty view can
// only mean the end of the template. The loops that copy the template rely on this.
std::string_view CKDxfWriter::nextLine()
{
    if (m_iPos >= m_template.size())
        return std::string_view();
    size_t end = m_template.find('\n', m_iPos);
    // A last line without a line break runs to the end of the template; adding 1 to npos would
    // wrap round to 0.
    end = end == std::string_view::npos ? m_template.size() : end + 1;
    const std::string_view line = m_template.substr(m_iPos, end - m_iPos);
    m_iPos = end;
    return line;
}

// Copies up to and including ENDSEC, replacing the values of two variables on the way.
void CKDxfWriter::copyHeader(std::string& out)
{
    const int count = getEntityCount();
    for (std::string_view line = nextLine(); !line.empty(); line = nextLine()) {
        out += line;
        const std::string_view text = trimLeadingBlanks(line);
        if (startsWith(text, "ENDSEC"))
            return;
        const bool handSeed = startsWith(text, "$HANDSEED");
        if (!handSeed && !startsWith(text, "$VERSIONGUID"))
            continue;
        const std::string_view code = nextLine();
        out += code;
        // If the expected group code does not follow, nothing is replaced and the value is copied
        // by the loop as an ordinary line.
        if (!startsWith(trimLeadingBlanks(code), handSeed ? "5" : "2"))
            continue;
        // Reads the template's own value and drops it. With 3 entities, they hold FIRST_HANDLE to
        // FIRST_HANDLE + 2, the viewport takes + 3 and the seed becomes + 4, one past the last
        // handle used.
        nextLine();
        out += handSeed ? formatHandle(FIRST_HANDLE + 1 + count) : m_versionGuid;
        out += "\r\n";
    }
}

void CKDxfWriter::copyTables(std::string& out)
{
    out += nextLine();
    for (std::string_view line = nextLine(); !line.empty(); line = nextLine()) {
        out += line;
        const std::string_view text = trimLeadingBlanks(line);
        if (startsWith(text, "ENDSEC"))
            return;
        // The name after the table's opening marks the VPORT table. Its copier runs to ENDTAB, and
        // this loop carries on with the line after it.
        if (startsWith(text, "VPORT"))
            copyVportTable(out);
    }
}

void CKDxfWriter::copyVportTable(std::string& out)
{
    out += nextLine();
    for (std::string_view line = nextLine(); !line.empty(); line = nextLine()) {
        out += line;
        const std::string_view text = trimLeadingBlanks(line);
        if (startsWith(text, "ENDTAB"))
            return;
        // Inside the table the same word opens an entry. If code 5 follows, the handle after it is
        // swapped for the first number behind the entities' handles; otherwise the entry is copied
        // unchanged.
        if (!startsWith(text, "VPORT"))
            continue;
        const std::string_view code = nextLine();
        out += code;
        if (startsWith(trimLeadingBlanks(code), "5")) {
            nextLine();
            out += formatHandle(FIRST_HANDLE + getEntityCount());
            out += "\r\n";
        }
    }
}

void CKDxfWriter::renderTo(std::string_view templateBytes, CKCompound* root, const std::string& versionGuid,
                           const std::function<void(std::string_view)>& emit)
{
    // Must come before any copying: the header and tables stand ahead of the entities in the
    // template, yet already need their count.
    collectEntities(root);
    m_iCount = static_cast<int>(m_entities.size());
    m_versionGuid = versionGuid;
    // Only a view of the caller's bytes, which must outlive the call; it is reset at the end so
    // that none is left pointing at them.
    m_template = templateBytes;
    m_iPos = 0;
    std::string out;
    for (std::string_view line = nextLine(); !line.empty(); line = nextLine()) {
        out += line;
        const std::string_view text = trimmed(line);
        if (text == "HEADER") {
            copyHeader(out);
        } else if (text == "TABLES") {
            copyTables(out);
        } else if (text == "ENTITIES") {
            // What has been copied so far must go out first, because writeEntities passes its own
            // blocks straight to emit and they would otherwise land ahead of the header.
            emit(out);
            out.clear();
            writeEntities(emit);
        } else if (text == "EOF") {
            // The EOF line is already in out; anything the template holds after it is not copied.
            break;
        }
    }
    emit(out);
    m_template = std::string_view();
    // Assigning an empty deque lets go of the entities' storage, so a large drawing does not stay
    // in memory after the export.
    m_entities = std::deque<Entity>();
}

// Gathers the whole file in memory. A given versionGuid makes the result repeatable for the same
// input; null draws a new one each time.
std::string CKDxfWriter::render(std::string_view templateBytes, CKCompound* root, const char* versionGuid)
{
    std::string out;
    renderTo(templateBytes, root, versionGuid != nullptr ? std::string(versionGuid) : newVersionGuid(),
             [&](std::string_view piece) { out += piece; });
    return out;
}

bool CKDxfWriter::write(const CString& path, CKCompound* root)
{
    const CString templatePath = m_sTemplate.IsEmpty() ? findDxfTemplate() : m_sTemplate;
    // The template is read in full before the output is opened, so a missing or unreadable one
    // ends the export without touching the target path.
    std::string bytes;
    {
        CFile in;
        if (!in.Open(templatePath.GetString(), CFile::modeRead | CFile::typeBinary)) {
            CString message;
            message.Format(L"The DXF template \"%s\" cannot be opened. No DXF file was written.",
                           templatePath.GetString());
            AfxMessageBox(message.GetString(), MB_OK | MB_ICONERROR);
            return false;
        }
        try {
            char block[65536];
            for (UINT got = in.Read(block, sizeof block); got > 0; got = in.Read(block, sizeof block))
                bytes.append(block, got);
        } catch (CException* e) {
            e->Delete();
            CString message;
            message.Format(L"The DXF template \"%s\" cannot be read. No DXF file was written.",
                           templatePath.GetString());
            AfxMessageBox(message.GetString(), MB_OK | MB_ICONERROR);
            return false;
        }
    }
    // Written beside the path and replacing an earlier file only once it is
    // complete: a failure leaves that file as it was and nothing beside it.
    CFile out;
    CFileException error;
    // Shows the message and returns false, so each failure can leave with a single return. The
    // colon appears only when a reason is known.
    auto tell = [&](const wchar_t* what, LONG osError) {
        const CString reason = fileErrorReason(osError);
        CString message;
        message.Format(L"The file \"%s\" cannot be %s%s%s.", path.GetString(), what, reason.IsEmpty() ? L"" : L": ",
                       reason.GetString());
        AfxMessageBox(message.GetString(), MB_OK | MB_ICONERROR);
        return false;
    };
    if (!out.Open(path.GetString(), CFile::modeCreate | CFile::modeWrite | CFile::typeBinary | CFile::modeReplace,
                  &error))
        return tell(L"created", error.m_lOsError);
    try {
        renderTo(bytes, root, newVersionGuid(), [&](std::string_view piece) {
            if (!piece.empty())
                out.Write(piece.data(), static_cast<UINT>(piece.size()));
        });
        // Inside the try, so that an error on closing is reported like a failed write instead of
        // passing for success.
        out.Close();
    } catch (CException* e) {
        const auto* fileError = dynamic_cast<CFileException*>(e);
        // The code has to be copied out before Delete, since fileError points to the same object
        // as e. An exception of another kind gives -1.
        const LONG osError = fileError != nullptr ? fileError->m_lOsError : -1;
        e->Delete();
        // Aborted, not closed, so that a half-written file does not take the place of the earlier
        // one.
        out.Abort();
        return tell(L"written", osError);
    }
    return true;
}
