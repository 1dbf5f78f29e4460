// Helpers of the import library tests: DXF text built from groups, a palette
// that records what it is asked, a parse that collects the message boxes,
// a compact description of the paths of a drawing, and compounds of the
// program's kinds.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "intake/dxf_reader.h"
#include "platform/message_box.h"
#include "shapecore/model/arc_to.h"
#include "shapecore/model/compound.h"
#include "shapecore/model/curve_to.h"
#include "shapecore/model/kelm_base.h"
#include "shapecore/model/line_to.h"
#include "shapecore/model/palette.h"
#include "shapecore/model/path.h"
#include "shapecore/model/root_compound.h"

namespace dxf_test {

// A compound of another kind, as the program's texts (0x80), numbering
// labels and location frames are.
class KindCompound : public CKCompound {
public:
    explicit KindCompound(int type) { m_iType = type; }
};

class ListPalette : public IKColorPalette {
public:
    int findColor(COLORREF rgb) override
    {
        for (size_t i = 0; i < colors.size(); ++i) {
            if (colors[i] == rgb)
                return static_cast<int>(i);
        }
        return -1;
    }
    int findOrAddColor(COLORREF rgb) override
    {
        const int found = findColor(rgb);
        if (found >= 0)
            return found;
        colors.push_back(rgb);
        return static_cast<int>(colors.size() - 1);
    }
    COLORREF getColor(int index) override
    {
        return index >= 0 && static_cast<size_t>(index) < colors.size() ? colors[static_cast<size_t>(index)]
                                                                        : 0xFFFFFF;
    }
    std::vector<COLORREF> colors;
};

// One group: the code right-aligned in three columns, as DXF writers do.
inline std::string g(int code, const std::string& value)
{
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%3d\n", code);
    return buffer + value + "\n";
}
inline std::string g(int code, double value)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.17g", value);
    return g(code, std::string(buffer));
}
inline std::string g(int code, int value)
{
    return g(code, std::to_string(value));
}

inline std::string section(const std::string& name, const std::string& body)
{
    return g(0, "SECTION") + g(2, name) + body + g(0, "ENDSEC");
}
inline std::string endOfFile()
{
    return g(0, "EOF");
}
// A file with an ENTITIES section holding the body (and optional tables).
inline std::string drawing(const std::string& entities, const std::string& tables = std::string(),
                           const std::string& header = std::string())
{
    std::string text;
    if (!header.empty())
        text += section("HEADER", header);
    if (!tables.empty())
        text += section("TABLES", tables);
    return text + section("ENTITIES", entities) + endOfFile();
}
inline std::string layer(const std::string& name, int color, const std::string& lineType = "CONTINUOUS")
{
    return g(0, "LAYER") + g(2, name) + g(70, 0) + g(62, color) + g(6, lineType);
}
inline std::string line(double x1, double y1, double x2, double y2, const std::string& extra = std::string())
{
    return g(0, "LINE") + extra + g(10, x1) + g(20, y1) + g(30, 0.0) + g(11, x2) + g(21, y2) + g(31, 0.0);
}

struct Result {
    std::unique_ptr<CKRootCompound> root;
    std::vector<std::wstring> messages;
};

struct Options {
    double scale = 1.0;
    BYTE keepArcs = 0;
    BYTE dropText = 0;
    BYTE mergeOpen = 0;
};

// Runs the front end on the text, collecting the message boxes it shows.
inline Result parse(const std::string& text, ListPalette& palette, const Options& options = Options())
{
    platform::clearShownMessageBoxes();
    CKDxfFrontEnd frontEnd(options.scale, options.keepArcs, options.dropText, options.mergeOpen);
    Result result;
    result.root.reset(frontEnd.readBytes(&palette, text));
    for (const auto& box : platform::shownMessageBoxes())
        result.messages.emplace_back(box.text.GetString());
    platform::clearShownMessageBoxes();
    return result;
}

inline std::string fmt(double v)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.6g", std::fabs(v) < 5e-7 ? 0.0 : v);
    return buffer;
}
inline std::string fmt(const CKPoint& p)
{
    return "(" + fmt(p.x) + "," + fmt(p.y) + ")";
}

// "c<colour> (x,y) L(x,y) A(x,y) C(x,y)..." for a path: its colour index,
// start and the end of each segment, by kind (Line, Arc, Curve).
inline std::string describe(CKPath* path)
{
    std::string text = "c" + std::to_string(path->getColorIndex()) + " " + fmt(path->getStartPt());
    CKObList* segments = path->getSegmentList();
    if (segments == nullptr)
        return text;
    POSITION pos = segments->GetHeadPosition();
    while (pos != nullptr) {
        auto* segment = static_cast<CKSegment*>(segments->GetNext(pos));
        const char kind = segment->isLine() ? 'L' : segment->isArc() ? 'A' : segment->isCurveTo() ? 'C' : '?';
        text += std::string(" ") + kind + fmt(segment->getEndPt());
    }
    return text;
}

// The children of a compound in list order, each described (marks as
// "mark c<colour> (x,y) t<thickness>").
inline std::vector<std::string> describeAll(CKCompound* compound)
{
    std::vector<std::string> out;
    CKObList* children = compound == nullptr ? nullptr : compound->getChildElementList();
    if (children == nullptr)
        return out;
    POSITION pos = children->GetHeadPosition();
    while (pos != nullptr) {
        CObject* child = children->GetNext(pos);
        if (auto* path = dynamic_cast<CKPath*>(child))
            out.push_back(describe(path));
        else if (auto* mark = dynamic_cast<CKMark*>(child))
            out.push_back("mark c" + std::to_string(mark->getColorIndex()) + " " + fmt(mark->getPosition()) +
                          " t" + fmt(mark->getThickness()));
        else
            out.push_back("other");
    }
    return out;
}

inline int childCount(CKCompound* compound)
{
    CKObList* children = compound == nullptr ? nullptr : compound->getChildElementList();
    return children == nullptr ? 0 : static_cast<int>(children->GetCount());
}

// The descriptions sorted, for drawings whose clean-up may reorder them.
inline std::vector<std::string> sorted(std::vector<std::string> v)
{
    std::sort(v.begin(), v.end());
    return v;
}

// The geometry kernel, which the clean-up of a drawing uses, is set up once
// for the test program as the program sets it up at start.
class KernelEnvironment : public ::testing::Environment {
public:
    void SetUp() override { CKKelmBase::initialize(); }
    void TearDown() override { CKKelmBase::cleanUp(); }
};

// Writes the text into a file of its own under the test's settings folder.
inline std::string writeTemp(const std::string& name, const std::string& bytes)
{
    const char* home = std::getenv("ORVEX_HOME");
    const std::filesystem::path dir = home != nullptr ? std::filesystem::path(home) : std::filesystem::temp_directory_path();
    const std::filesystem::path file = dir / name;
    std::ofstream out(file, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return file.string();
}

// Gives a test access to the reader's sections without the finishing steps.
class SectionReader : public CKDxfParser {
public:
    using CKDxfParser::CKDxfParser;
    // Reads the groups of an ENTITIES section body (after its name line)
    // into the compound, with the given tables read first.
    void readEntitiesOnly(IKColorPalette* palette, const std::string& tables, const std::string& entities,
                          CKCompound* target)
    {
        m_pPalette = palette;
        if (!tables.empty()) {
            m_in.attach(tables);
            readTables();
        }
        m_in.attach(entities);
        readEntities(target);
        m_in.attach(std::string_view());
    }
    void setPointHeader(int mode, double size)
    {
        m_header.m_iPointMode = mode;
        m_header.m_dPointSize = size;
    }
    void readTablesOnly(const std::string& tables)
    {
        m_in.attach(tables);
        readTables();
        m_in.attach(std::string_view());
    }
};

} // namespace dxf_test
