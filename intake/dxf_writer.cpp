#include "intake/dxf_writer.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>

#include "intake/export_paths.h"
#include "platform/file.h"
#include "platform/library_loader.h"
#include "platform/message_box.h"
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

bool startsWith(std::string_view text, std::string_view prefix)
{
    return text.substr(0, prefix.size()) == prefix;
}

std::string_view trimLeadingBlanks(std::string_view line)
{
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t'))
        line.remove_prefix(1);
    return line;
}

std::string_view trimmed(std::string_view line)
{
    line = trimLeadingBlanks(line);
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t' || line.back() == '\r' || line.back() == '\n'))
        line.remove_suffix(1);
    return line;
}

// "%f": six decimals, whatever the locale.
void appendNumber(std::string& out, double value)
{
    char buffer[400];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 6);
    out.append(buffer, static_cast<size_t>(result.ptr - buffer));
}

double degrees(double radians)
{
    return radians * 180.0 / CKMathUtil::PI;
}

bool finite(const CKPoint& p)
{
    return std::isfinite(p.x) && std::isfinite(p.y);
}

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
    for (int i = 0; i < 16; i += 4) {
        const unsigned word = device();
        for (int k = 0; k < 4; ++k)
            bytes[i + k] = static_cast<unsigned char>(word >> (8 * k));
    }
    const unsigned data1 = static_cast<unsigned>(bytes[0]) << 24 | static_cast<unsigned>(bytes[1]) << 16 |
                           static_cast<unsigned>(bytes[2]) << 8 | bytes[3];
    const unsigned data2 = static_cast<unsigned>(bytes[4]) << 8 | bytes[5];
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
    if (!finite(a) || !finite(b))
        return;
    Entity e;
    e.start = a;
    e.end = b;
    m_entities.push_back(e);
}

void CKDxfWriter::addArc(const CKPoint& centre, double radius, double startAngle, double endAngle,
                         bool counterClockwise)
{
    if (!finite(centre) || !std::isfinite(radius) || !std::isfinite(startAngle) || !std::isfinite(endAngle))
        return;
    // A DXF arc runs counter-clockwise from 50 to 51: a clockwise one is
    // written from its end to its start.
    Entity e;
    e.arc = true;
    e.centre = centre;
    e.radius = radius;
    e.angle50 = degrees(counterClockwise ? startAngle : endAngle);
    e.angle51 = degrees(counterClockwise ? endAngle : startAngle);
    m_entities.push_back(e);
}

void CKDxfWriter::collectEntities(CKCompound* root)
{
    m_entities.clear();
    // Every path under its effective transformer, segments of a kind of
    // the program's own as lines.
    std::vector<std::unique_ptr<CKPath>> paths;
    CKRect box;
    forEachPlacedPath(root, [&](CKPath* source, const CKPlacement& placement) {
        CKObList* segments = source->getSegmentList();
        if (segments == nullptr)
            return;
        auto path = std::make_unique<CKPath>(placement.map(source->getStartPt()));
        CKPoint last = path->getStartPt();
        for (POSITION pos = segments->GetHeadPosition(); pos != nullptr;) {
            auto* segment = dynamic_cast<CKSegment*>(segments->GetNext(pos));
            if (segment == nullptr)
                continue;
            std::unique_ptr<CKSegment> placed = placement.place(segment);
            if (placed == nullptr)
                continue;
            if (placed->isLine() || placed->isArc() || placed->isCurveTo()) {
                last = placed->getEndPt();
                path->addSegment(placed.release());
                continue;
            }
            for (const CKPoint& p : flattenOtherSegment(placed.get(), last)) {
                path->addSegment(new CKLineTo(p));
                last = p;
            }
        }
        if (path->getSegmentCount() == 0)
            return;
        path->updateBBox(box, nullptr);
        paths.push_back(std::move(path));
    });
    if (paths.empty())
        return;

    // Upright within the box of everything written.
    CKTransformer upright(1.0, 0.0, 0.0, 0.0, -1.0, box.top + box.bottom);
    std::vector<CKPoint> lines;
    for (const auto& path : paths) {
        path->transform(&upright);
        CKPoint start = path->getStartPt();
        CKObList* segments = path->getSegmentList();
        for (POSITION pos = segments->GetHeadPosition(); pos != nullptr;) {
            auto* segment = static_cast<CKSegment*>(segments->GetNext(pos));
            if (segment->isLine()) {
                addLine(start, segment->getEndPt());
            } else if (segment->isArc()) {
                auto* arc = static_cast<CKArcTo*>(segment);
                addArc(arc->getCenter(), arc->getRadius(), arc->getStartAngle(), arc->getEndAngle(),
                       arc->getCounterClockwise());
            } else if (segment->isCurveTo()) {
                auto* curve = static_cast<CKCurveTo*>(segment);
                CKObList pieces;
                if (curve->toArcs(start, nullptr, &pieces, kArcTolerance)) {
                    CKPoint from = start;
                    for (POSITION p = pieces.GetHeadPosition(); p != nullptr;) {
                        auto* piece = static_cast<CKSegment*>(pieces.GetNext(p));
                        if (piece->isArc()) {
                            auto* arc = static_cast<CKArcTo*>(piece);
                            addArc(arc->getCenter(), arc->getRadius(), arc->getStartAngle(), arc->getEndAngle(),
                                   arc->getCounterClockwise());
                        } else {
                            addLine(from, piece->getEndPt());
                        }
                        from = piece->getEndPt();
                    }
                } else {
                    // The fit failed: lines along the curve, so nothing is lost.
                    lines.clear();
                    flattenCurve(start, curve->getControlPt1(), curve->getControlPt2(), curve->getEndPt(), lines);
                    CKPoint from = start;
                    for (const CKPoint& p : lines) {
                        addLine(from, p);
                        from = p;
                    }
                }
            }
            start = segment->getEndPt();
        }
    }
}

std::string_view CKDxfWriter::nextLine()
{
    if (m_iPos >= m_template.size())
        return std::string_view();
    size_t end = m_template.find('\n', m_iPos);
    end = end == std::string_view::npos ? m_template.size() : end + 1;
    const std::string_view line = m_template.substr(m_iPos, end - m_iPos);
    m_iPos = end;
    return line;
}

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
        if (!startsWith(trimLeadingBlanks(code), handSeed ? "5" : "2"))
            continue;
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

void CKDxfWriter::writeEntities(std::string& out)
{
    m_iHandle = FIRST_HANDLE - 1;
    out.reserve(out.size() + m_entities.size() * 200);
    for (const Entity& e : m_entities) {
        ++m_iHandle;
        out += e.arc ? "  0\r\nARC\r\n5\r\n" : "  0\r\nLINE\r\n5\r\n";
        out += formatHandle(m_iHandle);
        out += "\r\n330\r\n1F\r\n100\r\nAcDbEntity\r\n8\r\n0\r\n100\r\n";
        if (e.arc) {
            out += "AcDbCircle\r\n10\r\n";
            appendNumber(out, e.centre.x);
            out += "\r\n20\r\n";
            appendNumber(out, e.centre.y);
            out += "\r\n30\r\n0.0\r\n40\r\n";
            appendNumber(out, e.radius);
            out += "\r\n100\r\nAcDbArc\r\n50\r\n";
            appendNumber(out, e.angle50);
            out += "\r\n51\r\n";
            appendNumber(out, e.angle51);
            out += "\r\n";
        } else {
            out += "AcDbLine\r\n10\r\n";
            appendNumber(out, e.start.x);
            out += "\r\n20\r\n";
            appendNumber(out, e.start.y);
            out += "\r\n30\r\n0.0\r\n11\r\n";
            appendNumber(out, e.end.x);
            out += "\r\n21\r\n";
            appendNumber(out, e.end.y);
            out += "\r\n31\r\n0.0\r\n";
        }
    }
}

std::string CKDxfWriter::render(std::string_view templateBytes, CKCompound* root, const char* versionGuid)
{
    collectEntities(root);
    m_versionGuid = versionGuid != nullptr ? std::string(versionGuid) : newVersionGuid();
    m_template = templateBytes;
    m_iPos = 0;
    std::string out;
    out.reserve(templateBytes.size());
    for (std::string_view line = nextLine(); !line.empty(); line = nextLine()) {
        out += line;
        const std::string_view text = trimmed(line);
        if (text == "HEADER")
            copyHeader(out);
        else if (text == "TABLES")
            copyTables(out);
        else if (text == "ENTITIES")
            writeEntities(out);
        else if (text == "EOF")
            break;
    }
    m_template = std::string_view();
    return out;
}

void CKDxfWriter::write(const CString& path, CKCompound* root)
{
    const CString templatePath = m_sTemplate.IsEmpty() ? findDxfTemplate() : m_sTemplate;
    std::string bytes;
    {
        CFile in;
        if (!in.Open(templatePath.GetString(), CFile::modeRead | CFile::typeBinary)) {
            CString message;
            message.Format(L"The DXF template \"%s\" cannot be opened. No DXF file was written.",
                           templatePath.GetString());
            AfxMessageBox(message.GetString(), MB_OK | MB_ICONERROR);
            return;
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
            return;
        }
    }
    const std::string text = render(bytes, root);

    CFile out;
    if (!out.Open(path.GetString(), CFile::modeCreate | CFile::modeWrite | CFile::typeBinary)) {
        CString message;
        message.Format(L"The file \"%s\" cannot be created.", path.GetString());
        AfxMessageBox(message.GetString(), MB_OK | MB_ICONERROR);
        return;
    }
    try {
        out.Write(text.data(), static_cast<UINT>(text.size()));
        out.Close();
    } catch (CException* e) {
        e->Delete();
        out.Abort();
        // A cut file would pass for a drawing: remove it.
        std::error_code ec;
        std::filesystem::remove(CFile::SystemPath(path.GetString()), ec);
        CString message;
        message.Format(L"The file \"%s\" cannot be written.", path.GetString());
        AfxMessageBox(message.GetString(), MB_OK | MB_ICONERROR);
    }
}
