// The DXF writer: entity text byte for byte, handles and the values it
// replaces in the shipped template, the upright placement, failures, and
// written files read back by this library's reader and by ezdxf.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <spawn.h>
#include <sys/wait.h>

#include "intake/dxf_test_support.h"
#include "intake/dxf_writer.h"
#include "intake/exports.h"
#include "platform/library_loader.h"
#include "shapecore/model/lists.h"
#include "shapecore/model/math_util.h"
#include "shapecore/model/transformer.h"

extern char** environ;

using namespace dxf_test;

namespace {

constexpr const char* kGuid = "{1-2-3-0000000000000004}";

std::string readBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

const std::string& shippedTemplate()
{
    static const std::string bytes = readBytes(findDxfTemplate().ToUtf8());
    return bytes;
}

CKPath* addPath(CKCompound* parent, double x, double y, std::initializer_list<CKSegment*> segments)
{
    auto* p = new CKPath(x, y);
    for (CKSegment* s : segments)
        p->addSegment(s);
    parent->addChildElement(p);
    return p;
}

// The value after the first line (trimmed) equal to `name`, two lines on
// (the value of the group that follows a header variable) or one line on.
std::string valueAfter(const std::string& text, const std::string& name, int linesOn)
{
    const size_t at = text.find("\r\n" + name + "\r\n");
    if (at == std::string::npos)
        return "absent";
    size_t pos = at + name.size() + 4;
    for (int i = 1; i < linesOn; ++i)
        pos = text.find("\r\n", pos) + 2;
    return text.substr(pos, text.find("\r\n", pos) - pos);
}

// The handle of the VPORT entry: the value of group 5 after "  0\r\nVPORT".
std::string vportHandle(const std::string& text)
{
    return valueAfter(text.substr(text.find("  0\r\nVPORT\r\n")), "VPORT", 2);
}

std::vector<std::string> entityHandles(const std::string& text)
{
    std::vector<std::string> handles;
    const size_t end = text.find("ENDSEC", text.find("ENTITIES\r\n"));
    for (const char* kind : {"  0\r\nLINE\r\n5\r\n", "  0\r\nARC\r\n5\r\n"}) {
        for (size_t at = text.find(kind); at < end; at = text.find(kind, at + 1)) {
            const size_t value = at + std::strlen(kind);
            handles.push_back(text.substr(value, text.find("\r\n", value) - value));
        }
    }
    std::sort(handles.begin(), handles.end());
    return handles;
}

bool isUpperHex(const std::string& s)
{
    return !s.empty() && s.find_first_not_of("0123456789ABCDEF") == std::string::npos;
}

TEST(DxfWriter, OneLineByteForByte)
{
    CKRootCompound root;
    addPath(&root, 0, 0, {new CKLineTo(10, 0)});
    CKDxfWriter writer;
    const std::string text = writer.render(shippedTemplate(), &root, kGuid);
    EXPECT_NE(text.find("ENTITIES\r\n"
                        "  0\r\nLINE\r\n5\r\n87\r\n330\r\n1F\r\n100\r\nAcDbEntity\r\n8\r\n0\r\n100\r\nAcDbLine\r\n"
                        "10\r\n0.000000\r\n20\r\n0.000000\r\n30\r\n0.0\r\n11\r\n10.000000\r\n21\r\n0.000000\r\n31\r\n0.0\r\n"
                        "  0\r\nENDSEC\r\n"),
              std::string::npos)
        << text;
    EXPECT_EQ(valueAfter(text, "$HANDSEED", 2), "89");
    EXPECT_EQ(vportHandle(text), "88");
    EXPECT_EQ(valueAfter(text, "$VERSIONGUID", 2), kGuid);
}

// Numbers are written as the general fixed formatter writes them, to the
// byte: exact halves (multiples of 2^-7 at the seventh decimal) to even,
// values whose product with 10^6 rounds onto or across a half, negative
// zero, huge and non-finite values.
TEST(DxfWriter, NumbersAreWrittenAsTheGeneralFormatterWrites)
{
    auto general = [](double v) {
        char buffer[400];
        const auto r = std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::fixed, 6);
        return std::string(buffer, r.ptr);
    };
    auto written = [](double v) {
        std::string out = "x";
        CKDxfWriter::appendNumber(out, v);
        return out.substr(1);
    };
    const struct {
        double value;
        const char* text;
    } table[] = {
        {0.0, "0.000000"},
        {-0.0, "-0.000000"},
        {-1e-9, "-0.000000"},
        {0.0078125, "0.007812"},   // 7812.5: a half, to even
        {0.0234375, "0.023438"},   // 23437.5: a half, to even
        {-0.0234375, "-0.023438"},
        {0.0000005, "0.000000"},   // just below a half in binary
        {1.0000005, "1.000001"},   // just above a half in binary
        {270.0, "270.000000"},
        {123456.7890125, "123456.789012"},
        {999999999.9999999, "1000000000.000000"},
        {1e300, nullptr},
        {-2.5e12, "-2500000000000.000000"},
    };
    for (const auto& c : table) {
        SCOPED_TRACE(c.value);
        if (c.text != nullptr) {
            EXPECT_EQ(written(c.value), c.text);
        }
        EXPECT_EQ(written(c.value), general(c.value));
    }
    EXPECT_EQ(written(std::numeric_limits<double>::infinity()), general(std::numeric_limits<double>::infinity()));
    EXPECT_EQ(written(std::nan("")), general(std::nan("")));

    // Values of every scale, and values a few units in the last place from
    // the halves of the sixth decimal, where a rounded product would tip.
    std::mt19937_64 random(81);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    std::uniform_int_distribution<int> exponent(-30, 33);
    int mismatches = 0;
    for (int i = 0; i < 400000; ++i) {
        double v = std::ldexp(unit(random), exponent(random));
        if (i % 2 == 1) {
            const double half = (std::floor(v * 1e6) + 0.5) / 1e6;
            v = half;
            for (int k = static_cast<int>(random() % 7) - 3; k != 0; k += k > 0 ? -1 : 1)
                v = std::nextafter(v, k > 0 ? INFINITY : -INFINITY);
        }
        if (written(v) != general(v) && ++mismatches <= 5)
            ADD_FAILURE() << std::hexfloat << v << ": " << written(v) << " != " << general(v);
    }
    EXPECT_EQ(mismatches, 0);
}

// A Bezier is written as its own arc fit gives it (the curve's toArcs at
// 0.002, in upright placement), every value to the bit. A vertical line
// from y -100 to 100 makes the box's top and bottom sum to zero, so upright
// placement is the plain mirror y -> -y.
TEST(DxfWriter, BeziersAreWrittenAsTheirArcFitGivesThem)
{
    auto entity = [](std::string& out, int handle, bool arc, std::initializer_list<double> v) {
        out += arc ? "  0\r\nARC\r\n5\r\n" : "  0\r\nLINE\r\n5\r\n";
        out += CKDxfWriter::formatHandle(handle);
        out += "\r\n330\r\n1F\r\n100\r\nAcDbEntity\r\n8\r\n0\r\n100\r\n";
        const char* groups[] = {"\r\n10\r\n", "\r\n20\r\n", "\r\n30\r\n0.0\r\n40\r\n",
                                "\r\n100\r\nAcDbArc\r\n50\r\n", "\r\n51\r\n"};
        const char* lineGroups[] = {"\r\n10\r\n", "\r\n20\r\n", "\r\n30\r\n0.0\r\n11\r\n", "\r\n21\r\n"};
        out += arc ? "AcDbCircle" : "AcDbLine";
        int k = 0;
        for (double value : v) {
            out += (arc ? groups : lineGroups)[k++];
            CKDxfWriter::appendNumber(out, value);
        }
        out += arc ? "\r\n" : "\r\n31\r\n0.0\r\n";
    };
    const struct {
        const char* name;
        CKPoint p0, p1, p2, p3;
        int pieces; // at least
    } cases[] = {
        {"a bend of three arcs", {0, 10}, {0, 4.5}, {4.5, 0}, {10, 0}, 3},
        {"an S", {0, 0}, {30, 40}, {-10, -40}, {20, 0}, 4},
        {"a loop", {0, 0}, {60, 50}, {-60, 50}, {0.5, 0}, 4},
        {"nearly straight", {0, 0}, {10, 0.0001}, {20, -0.0001}, {30, 0}, 1},
        {"control points on the ends", {0, 0}, {0, 0}, {50, 50}, {50, 50}, 1},
        {"a wide arch", {-90, -90}, {-90, 90}, {90, 90}, {90, -90}, 6},
    };
    CKTransformer upright(1.0, 0.0, 0.0, 0.0, -1.0, 0.0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CKRootCompound root;
        addPath(&root, 0, -100, {new CKLineTo(0, 100)});
        addPath(&root, c.p0.x, c.p0.y, {new CKCurveTo(c.p1, c.p2, c.p3)});

        std::string expected;
        entity(expected, 0x87, false, {0.0, 100.0, 0.0, -100.0});
        CKPoint ctrl[4] = {c.p0, c.p1, c.p2, c.p3};
        for (CKPoint& p : ctrl)
            upright.transform(p);
        CKCurveTo curve(ctrl[1], ctrl[2], ctrl[3]);
        CKObList pieces;
        ASSERT_TRUE(curve.toArcs(ctrl[0], nullptr, &pieces, 0.002));
        EXPECT_GE(pieces.GetCount(), c.pieces);
        int handle = 0x88;
        CKPoint from = ctrl[0];
        for (POSITION pos = pieces.GetHeadPosition(); pos != nullptr;) {
            auto* piece = static_cast<CKSegment*>(pieces.GetNext(pos));
            if (piece->isArc()) {
                auto* arc = static_cast<CKArcTo*>(piece);
                const bool ccw = arc->getCounterClockwise();
                const double a = arc->getStartAngle() * 180.0 / CKMathUtil::PI;
                const double b = arc->getEndAngle() * 180.0 / CKMathUtil::PI;
                entity(expected, handle++, true,
                       {arc->getCenter().x, arc->getCenter().y, arc->getRadius(), ccw ? a : b, ccw ? b : a});
            } else {
                entity(expected, handle++, false, {from.x, from.y, piece->getEndPt().x, piece->getEndPt().y});
            }
            from = piece->getEndPt();
        }

        CKDxfWriter writer;
        const std::string text = writer.render(shippedTemplate(), &root, kGuid);
        const size_t begin = text.find("ENTITIES\r\n") + 10;
        EXPECT_EQ(text.substr(begin, text.find("  0\r\nENDSEC", begin) - begin), expected);
    }
}

TEST(DxfWriter, HandlesCountEveryEntity)
{
    struct Case {
        const char* name;
        std::function<void(CKRootCompound*)> build;
        std::vector<std::string> handles;
        const char* seed;
        const char* vport;
    };
    const Case cases[] = {
        {"no children: the template's empty ENTITIES section", [](CKRootCompound*) {}, {}, "88", "87"},
        {"a mark takes no handle",
         [](CKRootCompound* r) {
             r->addChildElement(new CKMark(1, 1, 2));
             addPath(r, 0, 0, {new CKLineTo(10, 0)});
         },
         {"87"}, "89", "88"},
        {"a curve that the fit turns into three arcs",
         [](CKRootCompound* r) {
             addPath(r, 0, 10, {new CKCurveTo(CKPoint(0, 4.5), CKPoint(4.5, 0), CKPoint(10, 0))});
         },
         {"87", "88", "89"}, "8B", "8A"},
        {"paths in nested compounds, lines and arcs alike",
         [](CKRootCompound* r) {
             auto* group = new CKCompound();
             auto* inner = new CKCompound();
             addPath(inner, 0, 0, {new CKLineTo(1, 0), new CKArcTo(1, 1, 1, 1.5 * M_PI, 0, true)});
             group->addChildElement(inner);
             addPath(group, 5, 5, {new CKLineTo(6, 6)});
             r->addChildElement(group);
         },
         {"87", "88", "89"}, "8B", "8A"},
    };
    for (const Case& c : cases) {
        CKRootCompound root;
        c.build(&root);
        CKDxfWriter writer;
        const std::string text = writer.render(shippedTemplate(), &root, kGuid);
        EXPECT_EQ(entityHandles(text), c.handles) << c.name;
        EXPECT_EQ(writer.getEntityCount(), static_cast<int>(c.handles.size())) << c.name;
        EXPECT_EQ(valueAfter(text, "$HANDSEED", 2), c.seed) << c.name;
        EXPECT_EQ(vportHandle(text), c.vport) << c.name;
    }
}

TEST(DxfWriter, EmptyDrawingGivesTheTemplateWithItsValuesReplaced)
{
    CKDxfWriter writer;
    std::string expected = shippedTemplate();
    const auto replace = [&](const std::string& from, const std::string& to) {
        const size_t at = expected.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        expected.replace(at, from.size(), to);
    };
    replace("$HANDSEED\r\n  5\r\n87\r\n", "$HANDSEED\r\n  5\r\n88\r\n");
    replace("$VERSIONGUID\r\n  2\r\n{0-0-0-0000000000000000}\r\n", std::string("$VERSIONGUID\r\n  2\r\n") + kGuid + "\r\n");
    replace("  0\r\nVPORT\r\n  5\r\n29\r\n", "  0\r\nVPORT\r\n  5\r\n87\r\n");
    EXPECT_EQ(writer.render(shippedTemplate(), nullptr, kGuid), expected);
    CKRootCompound empty;
    EXPECT_EQ(writer.render(shippedTemplate(), &empty, kGuid), expected);
}

TEST(DxfWriter, ArcsRunCounterClockwiseFrom50To51)
{
    // Turned upright, a counter-clockwise arc of the drawing (y down) runs
    // clockwise: it is written from its end angle to its start angle.
    struct Case {
        bool counterClockwise;
        const char* expected;
    };
    const Case cases[] = {
        // Centre (0,0) r 10 from 0 to 90 degrees through (7.07,7.07): box y
        // 0..10, upright centre (0,10), start angle 0, end angle 270, clockwise.
        {true, "10\r\n0.000000\r\n20\r\n10.000000\r\n30\r\n0.0\r\n40\r\n10.000000\r\n100\r\nAcDbArc\r\n"
               "50\r\n270.000000\r\n51\r\n0.000000\r\n"},
        // The clockwise arc through (0,-10) and (-10,0): box y -10..10, upright
        // it runs counter-clockwise from 0 to 270.
        {false, "10\r\n0.000000\r\n20\r\n0.000000\r\n30\r\n0.0\r\n40\r\n10.000000\r\n100\r\nAcDbArc\r\n"
                "50\r\n0.000000\r\n51\r\n270.000000\r\n"},
    };
    for (const Case& c : cases) {
        CKRootCompound root;
        addPath(&root, 10, 0, {new CKArcTo(0, 0, 10, 0, M_PI / 2, c.counterClockwise)});
        CKDxfWriter writer;
        const std::string text = writer.render(shippedTemplate(), &root, kGuid);
        EXPECT_NE(text.find("  0\r\nARC\r\n5\r\n87\r\n330\r\n1F\r\n100\r\nAcDbEntity\r\n8\r\n0\r\n100\r\nAcDbCircle\r\n" +
                            std::string(c.expected)),
                  std::string::npos)
            << text.substr(text.find("ENTITIES"));
    }
}

TEST(DxfWriter, DrawingIsTurnedUprightWithinItsBox)
{
    // A compound spanning y 0 to 20: y 5 comes out at 15. A loose path and a
    // transformed compound share the one mapping.
    CKRootCompound root;
    auto* group = new CKCompound();
    addPath(group, 0, 0, {new CKLineTo(0, 20)});
    addPath(group, 1, 5, {new CKLineTo(2, 5)});
    root.addChildElement(group);
    CKDxfWriter writer;
    std::string text = writer.render(shippedTemplate(), &root, kGuid);
    EXPECT_NE(text.find("10\r\n1.000000\r\n20\r\n15.000000\r\n30\r\n0.0\r\n11\r\n2.000000\r\n21\r\n15.000000\r\n"),
              std::string::npos);

    auto* moved = new CKCompound();
    moved->setTransformer(CKTransformer(1, 0, 100, 0, 1, 10)); // right 100, down 10
    addPath(moved, 0, 0, {new CKLineTo(1, 0)});
    root.addChildElement(moved);
    // Box now y 0..20 still (the moved line at y 10): it lands at 10, x 100.
    text = writer.render(shippedTemplate(), &root, kGuid);
    EXPECT_NE(text.find("10\r\n100.000000\r\n20\r\n10.000000\r\n30\r\n0.0\r\n11\r\n101.000000\r\n21\r\n10.000000\r\n"),
              std::string::npos);
    EXPECT_NE(text.find("10\r\n1.000000\r\n20\r\n15.000000\r\n"), std::string::npos);
}

TEST(DxfWriter, TemplateLinesAreRecognisedWithoutTheirBlanks)
{
    const std::string tmpl = "  0\r\nSECTION\r\n  2\r\n  HEADER  \r\n  9\r\n$HANDSEED\r\n    5\r\n1\r\n  0\r\nENDSEC\r\n"
                             "  0\r\nSECTION\r\n  2\r\nTABLES\r\n  0\r\nTABLE\r\n  2\r\nVPORT\r\n  5\r\n8\r\n"
                             "  0\r\n  VPORT\r\n  5\r\n2\r\n  0\r\nENDTAB\r\n  0\r\nENDSEC\r\n"
                             "  0\r\nSECTION\r\n  2\r\n ENTITIES\t\r\n  0\r\nENDSEC\r\n  0\r\nEOF\r\nafter the end\r\n";
    CKRootCompound root;
    addPath(&root, 0, 0, {new CKLineTo(1, 0)});
    CKDxfWriter writer;
    const std::string text = writer.render(tmpl, &root, kGuid);
    EXPECT_EQ(text.rfind("  0\r\nSECTION\r\n  2\r\n  HEADER  \r\n  9\r\n$HANDSEED\r\n    5\r\n89\r\n  0\r\nENDSEC\r\n", 0), 0u)
        << text;
    EXPECT_NE(text.find("  VPORT\r\n  5\r\n88\r\n"), std::string::npos);
    EXPECT_NE(text.find("  2\r\nVPORT\r\n  5\r\n8\r\n"), std::string::npos); // the table's own handle stays
    EXPECT_NE(text.find(" ENTITIES\t\r\n  0\r\nLINE\r\n5\r\n87\r\n"), std::string::npos);
    EXPECT_EQ(text.substr(text.size() - 10), "  0\r\nEOF\r\n");
    EXPECT_EQ(text.find("after the end"), std::string::npos);
}

TEST(DxfWriter, VersionGuidIsFreshAndUpperCase)
{
    const std::string a = CKDxfWriter::newVersionGuid();
    const std::string b = CKDxfWriter::newVersionGuid();
    for (const std::string& guid : {a, b}) {
        // "{" 1-8 digits "-" 1-4 "-" 1-4 "-" 16 digits "}".
        ASSERT_TRUE(guid.size() > 2 && guid.front() == '{' && guid.back() == '}') << guid;
        std::vector<std::string> groups;
        std::stringstream parts(guid.substr(1, guid.size() - 2));
        for (std::string group; std::getline(parts, group, '-');)
            groups.push_back(group);
        ASSERT_EQ(groups.size(), 4u) << guid;
        const size_t longest[4] = {8, 4, 4, 16};
        for (size_t i = 0; i < 4; ++i) {
            EXPECT_TRUE(isUpperHex(groups[i])) << guid;
            EXPECT_LE(groups[i].size(), longest[i]) << guid;
        }
        EXPECT_EQ(groups[3].size(), 16u) << guid;
    }
    EXPECT_NE(a, b);
    EXPECT_EQ(CKDxfWriter::formatHandle(135), "87");
    EXPECT_EQ(CKDxfWriter::formatHandle(0), "0");
    EXPECT_EQ(CKDxfWriter::formatHandle(0xABCDE), "ABCDE");
}

TEST(DxfWriter, FailuresAreToldAndWriteNothing)
{
    CKRootCompound root;
    addPath(&root, 0, 0, {new CKLineTo(1, 0)});
    const std::string out = writeTemp("failure.dxf", "");
    std::filesystem::remove(out);

    platform::clearShownMessageBoxes();
    CKDxfWriter missingTemplate;
    missingTemplate.setTemplatePath(CString(L"/no/such/folder/2004.dxf"));
    missingTemplate.write(CString::FromUtf8(out), &root);
    EXPECT_FALSE(std::filesystem::exists(out));
    auto boxes = platform::shownMessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].text.Find(L"/no/such/folder/2004.dxf"), -1);

    platform::clearShownMessageBoxes();
    CKDxfWriter writer;
    writer.write(CString(L"/no/such/folder/out.dxf"), &root);
    boxes = platform::shownMessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].text.Find(L"/no/such/folder/out.dxf"), -1);
    platform::clearShownMessageBoxes();
}

// Lines written through the library and read back by its DXF reader, which
// turns y over about 400 again: x unchanged, y = 400 - (top + bottom - y).
TEST(DxfWriter, ReadBackByTheDxfReader)
{
    CKRootCompound root;
    addPath(&root, 10, 20, {new CKLineTo(30, 20), new CKLineTo(30, 50)});
    addPath(&root, -5, 0, {new CKLineTo(-5, 10)});
    platform::ScopedLibrary library(INTAKE_LIBRARY_NAME);
    auto write = library.function<IntakeWriteDxfFileFunc>("intake_writeDxfFile");
    auto parse = library.function<IntakeParseFunc>("intake_parse");
    ASSERT_NE(write, nullptr);
    const CString file = CString::FromUtf8(writeTemp("round.dxf", ""));
    platform::clearShownMessageBoxes();
    write(file, &root);
    EXPECT_TRUE(platform::shownMessageBoxes().empty());
    ListPalette palette;
    std::unique_ptr<CKRootCompound> back(parse(&palette, file, CString(L".dxf")));
    ASSERT_NE(back, nullptr);
    // Box y 0..50: (x, y) -> (400 + x, 400 - (50 - y)). Each entity is a path.
    EXPECT_EQ(sorted(describeAll(back.get())),
              sorted({"c0 (410,370) L(430,370)", "c0 (430,370) L(430,400)", "c0 (395,350) L(395,360)"}));
}

// ---------------------------------------------------------------------------
// Outside readers. Each is skipped when it is not installed.

// Runs a program (no shell) with its output in a file. Its home and
// settings folders are the test's own, so no outside program touches the
// user's files.
int run(const std::vector<std::string>& args, const std::string& outPath)
{
    const std::string home = std::getenv("ORVEX_HOME") != nullptr ? std::getenv("ORVEX_HOME") : "/tmp";
    std::vector<std::string> settings = {"HOME=" + home, "XDG_CONFIG_HOME=" + home + "/config",
                                         "XDG_CACHE_HOME=" + home + "/cache", "XDG_DATA_HOME=" + home + "/data",
                                         "QT_QPA_PLATFORM=offscreen"};
    std::vector<char*> env;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry(*e);
        const std::string name = entry.substr(0, entry.find('='));
        if (name != "HOME" && name.rfind("XDG_", 0) != 0 && name != "QT_QPA_PLATFORM")
            env.push_back(*e);
    }
    for (std::string& entry : settings)
        env.push_back(entry.data());
    env.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    int status = -1;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), env.data()) == 0)
        waitpid(pid, &status, 0);
    posix_spawn_file_actions_destroy(&actions);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A drawing of lines, arcs both ways and a curve, in two compounds.
void buildMixed(CKRootCompound& root)
{
    auto* a = new CKCompound();
    addPath(a, 0, 0, {new CKLineTo(40, 0), new CKArcTo(40, 10, 10, 1.5 * M_PI, 0.5 * M_PI, true),
                      new CKLineTo(0, 20)});
    addPath(a, 60, 10, {new CKArcTo(70, 10, 10, M_PI, 0, false)});
    root.addChildElement(a);
    auto* b = new CKCompound();
    b->setTransformer(CKTransformer(1, 0, 0, 0, 1, 40));
    addPath(b, 0, 0, {new CKCurveTo(CKPoint(0, 10), CKPoint(30, 10), CKPoint(30, 0))});
    root.addChildElement(b);
}

TEST(DxfWriter, EzdxfReadsAndAuditsTheFile)
{
    const std::string python = "/usr/bin/python3";
    const std::string log = writeTemp("ezdxf.log", "");
    if (run({python, "-c", "import ezdxf"}, log) != 0)
        GTEST_SKIP() << "python3-ezdxf is not installed";
    CKRootCompound root;
    buildMixed(root);
    const std::string file = writeTemp("mixed.dxf", "");
    CKDxfWriter writer;
    writer.write(CString::FromUtf8(file), &root);
    // Expected: the entities as the writer put them out, re-read with ezdxf.
    const std::string script = std::string(ORVEX_TEST_DATA) + "/../intake/ezdxf_check.py";
    const int status = run({python, script, file}, log);
    const std::string report = readBytes(log);
    ASSERT_EQ(status, 0) << report;
    // Box y 0..47.5 (the curve, moved down 40, bulges to 47.5): upright
    // y' = 47.5 - y. The first line (0,0)-(40,0) lands at y 47.5.
    EXPECT_NE(report.find("LINE 0.000 47.500 40.000 47.500"), std::string::npos) << report;
    // The counter-clockwise right half circle around (40,10) -> (40,37.5)
    // runs upright clockwise from 90 to 270: written from 270 to 90.
    EXPECT_NE(report.find("ARC 40.000 37.500 10.000 270.000 90.000"), std::string::npos) << report;
    // The clockwise half around (70,10) through (70,20) -> (70,37.5), through
    // (70,27.5) upright: counter-clockwise from 180 to 0.
    EXPECT_NE(report.find("ARC 70.000 37.500 10.000 180.000 0.000"), std::string::npos) << report;
    EXPECT_NE(report.find("entities " + std::to_string(writer.getEntityCount())), std::string::npos) << report;
    EXPECT_NE(report.find("audit errors 0 fixes 0"), std::string::npos) << report;
}

TEST(DxfWriter, TemplateIsWhatItsScriptMakes)
{
    const std::string log = writeTemp("template.log", "");
    if (access("/usr/bin/python3", X_OK) != 0)
        GTEST_SKIP() << "python3 is not installed";
    const std::string made = writeTemp("made.dxf", "");
    const std::string script = std::string(ORVEX_TEST_DATA) + "/../../intake/resources/DXFMoldBoard/make_2004.py";
    ASSERT_EQ(run({"/usr/bin/python3", script, made}, log), 0) << readBytes(log);
    EXPECT_EQ(readBytes(made), shippedTemplate());
    // An empty drawing is the template itself, as ezdxf sees it.
    if (run({"/usr/bin/python3", "-c", "import ezdxf"}, log) != 0)
        GTEST_SKIP() << "python3-ezdxf is not installed";
    const std::string file = writeTemp("empty.dxf", "");
    CKDxfWriter().write(CString::FromUtf8(file), nullptr);
    ASSERT_EQ(run({"/usr/bin/python3", std::string(ORVEX_TEST_DATA) + "/../intake/ezdxf_check.py", file}, log), 0)
        << readBytes(log);
    EXPECT_EQ(readBytes(log), "audit errors 0 fixes 0\nentities 0\n");
}

TEST(DxfWriter, LibreCadOpensTheFile)
{
    const std::string librecad = "/usr/bin/librecad";
    if (access(librecad.c_str(), X_OK) != 0 || access("/usr/bin/timeout", X_OK) != 0)
        GTEST_SKIP() << "LibreCAD is not installed";
    CKRootCompound root;
    buildMixed(root);
    const std::string file = writeTemp("librecad.dxf", "");
    CKDxfWriter writer;
    writer.write(CString::FromUtf8(file), &root);
    const std::string pdf = file.substr(0, file.size() - 4) + ".pdf";
    // An unreadable file makes it wait on a dialog: the time limit ends it.
    const int status = run({"/usr/bin/timeout", "60", librecad, "dxf2pdf", "-a", file}, writeTemp("librecad.log", ""));
    EXPECT_EQ(status, 0);
    ASSERT_TRUE(std::filesystem::exists(pdf));
    // LibreCAD strokes one path for each entity it read.
    const std::string log = writeTemp("strokes.log", "");
    const std::string script = std::string(ORVEX_TEST_DATA) + "/../intake/pdf_strokes.py";
    ASSERT_EQ(run({"/usr/bin/python3", script, pdf}, log), 0) << readBytes(log);
    EXPECT_EQ(readBytes(log), "strokes " + std::to_string(writer.getEntityCount()) + "\n");
}

} // namespace
