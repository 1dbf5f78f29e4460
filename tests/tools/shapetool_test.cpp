// The developers' tool run as a program: cat, render and the scrambling
// round trip on the sample drawing shipped in samples/.
#include <gtest/gtest.h>
#include <cairo.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

const std::string kTool = std::string(ORVEX_BIN_DIR) + "/shapetool";
const std::string kSample = std::string(ORVEX_TEST_DATA) + "/../../samples/drawing.txt";

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string temp(const std::string& name)
{
    const char* home = std::getenv("ORVEX_HOME");
    return std::string(home != nullptr ? home : "/tmp") + "/" + name;
}

struct ToolRun {
    int status = -1;
    std::string out;
    std::string err;
};

// Runs the tool with the arguments (no shell), its output kept in files.
ToolRun runTool(const std::vector<std::string>& args)
{
    const std::string outPath = temp("tool.out");
    const std::string errPath = temp("tool.err");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(kTool.c_str()));
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ToolRun run;
    pid_t pid = 0;
    if (posix_spawn(&pid, kTool.c_str(), &actions, nullptr, argv.data(), environ) == 0) {
        int status = 0;
        if (waitpid(pid, &status, 0) == pid && WIFEXITED(status))
            run.status = WEXITSTATUS(status);
    }
    posix_spawn_file_actions_destroy(&actions);
    run.out = readFile(outPath);
    run.err = readFile(errPath);
    return run;
}

struct Rgb {
    int r, g, b;
};

Rgb pixel(cairo_surface_t* s, int x, int y)
{
    const unsigned char* data = cairo_image_surface_get_data(s);
    const uint32_t word =
        *reinterpret_cast<const uint32_t*>(data + y * cairo_image_surface_get_stride(s) + x * 4);
    return Rgb{static_cast<int>((word >> 16) & 0xFF), static_cast<int>((word >> 8) & 0xFF),
               static_cast<int>(word & 0xFF)};
}

// Whether any pixel within the square around (x, y) is mostly of the colour
// that test picks.
template <class Test>
bool near(cairo_surface_t* s, int x, int y, int reach, Test test)
{
    for (int dy = -reach; dy <= reach; ++dy)
        for (int dx = -reach; dx <= reach; ++dx)
            if (test(pixel(s, x + dx, y + dy)))
                return true;
    return false;
}

}  // namespace

TEST(ShapetoolTest, CatWritesTheSampleBackUnchanged)
{
    const ToolRun run = runTool({"cat", kSample});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, readFile(kSample));
    EXPECT_TRUE(run.err.empty()) << run.err;
}

TEST(ShapetoolTest, CatReadsScrambledDrawings)
{
    const std::string scrambled = temp("sample.dru");
    ASSERT_EQ(runTool({"scramble", kSample, scrambled}).status, 0);
    EXPECT_NE(readFile(scrambled), readFile(kSample));
    const ToolRun run = runTool({"cat", "--scrambled", scrambled});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, readFile(kSample));
    // Read without --scrambled the bytes make no text.
    const ToolRun plain = runTool({"cat", scrambled});
    EXPECT_EQ(plain.status, 1);
    EXPECT_NE(plain.err.find("shapetool cat: "), std::string::npos);
}

TEST(ShapetoolTest, CatReportsDamagedAndMissingFiles)
{
    const std::string damaged = temp("damaged.txt");
    std::ofstream(damaged) << "CKRootCompound(clr=1,cl=CKObList(e=CKPath(sx=one)))";
    ToolRun run = runTool({"cat", damaged});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "shapetool cat: " + damaged + ": CKPath: Wrong value. (one)\n");
    EXPECT_TRUE(run.out.empty());

    run = runTool({"cat", temp("missing.txt")});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "shapetool cat: " + temp("missing.txt") + ": File does not exist.\n");

    EXPECT_EQ(runTool({"cat"}).status, 2);
    EXPECT_EQ(runTool({"cat", "--bogus", kSample}).status, 2);
    EXPECT_EQ(runTool({"render", kSample}).status, 2);  // no -o
}

TEST(ShapetoolTest, RenderDrawsTheSampleIntoAPng)
{
    const std::string png = temp("sample.png");
    const ToolRun run = runTool({"render", kSample, "-o", png, "--size", "600"});
    ASSERT_EQ(run.status, 0) << run.err;
    cairo_surface_t* image = cairo_image_surface_create_from_png(png.c_str());
    ASSERT_EQ(cairo_surface_status(image), CAIRO_STATUS_SUCCESS);
    // The drawing's box (10, 10)-(210, 130) is scaled by 2.8 into a margin
    // of 20 pixels: 560 x 336 plus the margins.
    EXPECT_EQ(cairo_image_surface_get_width(image), 600);
    EXPECT_EQ(cairo_image_surface_get_height(image), 376);

    auto white = [](Rgb c) { return c.r > 240 && c.g > 240 && c.b > 240; };
    auto dark = [](Rgb c) { return c.r < 100 && c.g < 100 && c.b < 100; };
    auto red = [](Rgb c) { return c.r > 150 && c.g < 120 && c.b < 120; };
    auto blue = [](Rgb c) { return c.b > 150 && c.r < 120; };
    // The frame's top edge (palette 0, black) at y = 20.
    EXPECT_TRUE(near(image, 300, 20, 1, dark));
    // A hole (palette 1, red): centre (20, 20) + (10, 10) -> (76, 76), radius 16.8.
    EXPECT_TRUE(near(image, 93, 76, 1, red));
    EXPECT_TRUE(white(pixel(image, 76, 76)));
    // The slot (palette 2, blue): its top edge y = 100 -> 272.
    EXPECT_TRUE(near(image, 300, 272, 1, blue));
    // Outside the frame nothing is drawn.
    EXPECT_TRUE(white(pixel(image, 5, 5)));
    EXPECT_TRUE(white(pixel(image, 594, 370)));
    cairo_surface_destroy(image);
}

TEST(ShapetoolTest, SaveTapAndImportItBack)
{
    // The sample's root transformer moves everything by (10, 10).
    const std::string tap = temp("sample.tap");
    ToolRun run = runTool({"save-tap", kSample, "-o", tap});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(readFile(tap).rfind("\r\nN10 G00 X+20.000 Y+10.000\r\nN20 G01 X+180.000 Y+0.000\r\n", 0), 0u);

    run = runTool({"import", tap});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out.rfind("CKRootCompound(clr=-1,ft=0,name=\"\",cl=CKObList(e=CKPath(clr=0,sx=20.000000,sy=10.000000,"
                            "sl=CKObList(e=CKLineTo(x=200.000000,y=10.000000),e=CKArcTo(ccw=1,",
                            0),
              0u)
        << run.out;
    EXPECT_NE(run.out.find("\npalette: 0 entries added\n"), std::string::npos);

    // The extension is compared as the program lowers it; --ext as given.
    EXPECT_EQ(runTool({"import", "--ext", ".TAP", tap}).err, "shapetool import: " + tap + ": no drawing imported\n");
    const ToolRun missing = runTool({"import", temp("missing.tap")});
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.err, "shapetool import: " + temp("missing.tap") + ": no drawing imported\n");
}

TEST(ShapetoolTest, SaveDxfWritesTheTemplateWithEntities)
{
    const std::string dxf = temp("sample.dxf");
    const ToolRun run = runTool({"save-dxf", kSample, "-o", dxf});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string text = readFile(dxf);
    EXPECT_NE(text.find("$ACADVER\r\n  1\r\nAC1018\r\n"), std::string::npos);
    EXPECT_NE(text.find("ENTITIES\r\n  0\r\nLINE\r\n5\r\n87\r\n"), std::string::npos);
    EXPECT_EQ(text.substr(text.size() - 5), "EOF\r\n");
}

TEST(ShapetoolTest, SaveFailuresMakeNoOutputAndKeepAnEarlierOne)
{
    const std::string empty = temp("empty.txt");
    std::ofstream(empty) << "CKRootCompound(clr=-1)";
    for (const char* command : {"save-tap", "save-dxf"}) {
        const std::string out = temp("empty.out");
        ToolRun run = runTool({command, empty, "-o", out});
        if (std::string(command) == "save-tap") {
            // Nothing to write: no file is made, and an earlier one stays.
            EXPECT_EQ(run.status, 1) << command;
            EXPECT_EQ(run.err, "shapetool save-tap: " + out + ": nothing was written\n");
            EXPECT_FALSE(std::ifstream(out).good());
            std::ofstream(out) << "earlier";
            EXPECT_EQ(runTool({command, empty, "-o", out}).status, 1);
            EXPECT_EQ(readFile(out), "earlier");
            std::filesystem::remove(out);
        } else {
            // The template alone is a valid drawing without entities.
            EXPECT_EQ(run.status, 0) << run.err;
        }
        run = runTool({command, kSample, "-o", "/no/such/folder/out"});
        EXPECT_EQ(run.status, 1) << command;
        EXPECT_EQ(run.err,
                  std::string("shapetool ") + command + ": cannot create '/no/such/folder/out': its folder does not exist\n");
        EXPECT_EQ(runTool({command, kSample}).status, 2) << command;
    }
}

TEST(ShapetoolTest, SplineThroughPointsAndMerged)
{
    // Two curves through three points: the first control 0.3 of the first
    // chord (sqrt 125) along the start tangent, the last on the last point
    // (no end tangent).
    ToolRun run = runTool({"spline", "--start", "1,0", "0,0", "10,5", "20,0"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out,
              "CKRootCompound(clr=-1,ft=0,name=\"\",cl=CKObList(e=CKPath(clr=-1,sx=0.000000,sy=0.000000,sl=CKObList("
              "e=CKCurveTo(ex=10.000000,ey=5.000000,c1x=3.354102,c1y=0.000000,c2x=5.838525,c2y=5.000000),"
              "e=CKCurveTo(ex=20.000000,ey=0.000000,c1x=14.161475,c1y=5.000000,c2x=20.000000,c2y=0.000000)))))\n");

    // Nine points on a quarter circle of radius 100 merge into one curve.
    std::vector<std::string> args = {"spline", "--start", "0,1", "--end", "-1,0", "--merge", "1", "-o",
                                     temp("arc.txt")};
    for (int i = 0; i <= 8; ++i) {
        char point[64];
        std::snprintf(point, sizeof point, "%.9f,%.9f", 100 * std::cos(i * M_PI / 16), 100 * std::sin(i * M_PI / 16));
        args.push_back(point);
    }
    run = runTool(args);
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string arc = readFile(temp("arc.txt"));
    size_t curves = 0;
    for (size_t at = arc.find("CKCurveTo"); at != std::string::npos; at = arc.find("CKCurveTo", at + 1))
        ++curves;
    EXPECT_EQ(curves, 1u) << arc;
    EXPECT_NE(arc.find("ex=0.000000,ey=100.000000"), std::string::npos) << arc;

    // Fewer than two points, malformed numbers and unknown options.
    for (const std::vector<std::string>& bad :
         {std::vector<std::string>{"spline", "0,0"}, {"spline", "0,0", "1,x"}, {"spline", "0,0", "1"},
          {"spline", "--merge", "abc", "0,0", "1,1"}, {"spline", "--start", "1", "0,0", "1,1"},
          {"spline", "--bogus", "0,0", "1,1"}}) {
        run = runTool(bad);
        EXPECT_NE(run.status, 0) << bad.back();
        EXPECT_FALSE(run.err.empty());
    }
    // Negative coordinates are points, not options.
    EXPECT_EQ(runTool({"spline", "-5,0", "0,-5.5"}).status, 0);
}

TEST(ShapetoolTest, ThinPathsOfLines)
{
    const std::string fixture = std::string(ORVEX_TEST_DATA) + "/fit/lines.txt";
    const std::string curve =
        "e=CKPath(clr=2,sx=0.000000,sy=0.000000,sl=CKObList(e=CKCurveTo(ex=10.000000,ey=0.000000,c1x=3.000000,"
        "c1y=5.000000,c2x=7.000000,c2y=5.000000))";
    const std::string wave = "e=CKPath(clr=3,sx=0.000000,sy=-0.100000,sl=CKObList(e=CKLineTo(x=20.000000,y=-0.100000)))";
    // The ring's straight sides lose their inner points, the cut corner
    // stays; the noisy open run becomes one line; the curve passes through.
    ToolRun run = runTool({"thin", "--tolerance", "1", "--roughness", "3", fixture});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "CKRootCompound(clr=-1,ft=0,name=\"\",cl=CKObList(e=CKPath(clr=1,sx=0.000000,sy=0.000000,"
                       "sl=CKObList(e=CKLineTo(x=99.000000,y=0.000000),e=CKLineTo(x=100.000000,y=1.000000),"
                       "e=CKLineTo(x=100.000000,y=100.000000),e=CKLineTo(x=0.000000,y=100.000000),"
                       "e=CKLineTo(x=0.000000,y=0.000000)))," +
                           wave + "," + curve + ")))\n");
    // With the sharp-corner pass the cut corner becomes a right angle.
    run = runTool({"thin", "--tolerance", "1", "--roughness", "3", "--corners", "4", fixture, "-o", temp("thin.txt")});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(readFile(temp("thin.txt")),
              "CKRootCompound(clr=-1,ft=0,name=\"\",cl=CKObList(e=CKPath(clr=1,sx=0.000000,sy=0.000000,"
              "sl=CKObList(e=CKLineTo(x=100.000000,y=0.000000),e=CKLineTo(x=100.000000,y=100.000000),"
              "e=CKLineTo(x=0.000000,y=100.000000),e=CKLineTo(x=0.000000,y=0.000000)))," +
                  wave + "," + curve + ")))\n");
    // Bad command lines and a missing file.
    for (const std::vector<std::string>& bad :
         {std::vector<std::string>{"thin"}, {"thin", "--roughness", "4", fixture}, {"thin", "--corners", "x", fixture},
          {"thin", "--tolerance", "-1", fixture}}) {
        EXPECT_EQ(runTool(bad).status, 2);
    }
    EXPECT_EQ(runTool({"thin", temp("missing.txt")}).status, 1);
}

namespace {

// A drawing in the text form of the paths given as point lists (closed by
// their last point) and, optionally, one compound of such paths.
std::string pathText(const std::vector<std::pair<double, double>>& pts)
{
    std::ostringstream s;
    s << "CKPath(clr=0,sx=" << std::fixed << pts[0].first << ",sy=" << pts[0].second << ",sl=CKObList(";
    for (size_t i = 1; i < pts.size(); ++i)
        s << (i > 1 ? "," : "") << "e=CKLineTo(x=" << pts[i].first << ",y=" << pts[i].second << ")";
    s << "))";
    return s.str();
}

std::string drawingFile(const std::string& name, const std::vector<std::string>& elements)
{
    std::string text = "CKRootCompound(clr=-1,ft=0,name=\"t\",cl=CKObList(";
    for (size_t i = 0; i < elements.size(); ++i)
        text += (i > 0 ? ",e=" : "e=") + elements[i];
    text += "))";
    const std::string path = temp(name);
    std::ofstream(path) << text;
    return path;
}

std::string squareText(double x0, double y0, double x1, double y1, bool clockwise = false)
{
    if (clockwise)
        return pathText({{x0, y0}, {x0, y1}, {x1, y1}, {x1, y0}, {x0, y0}});
    return pathText({{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}, {x0, y0}});
}

size_t countOf(const std::string& text, const std::string& what)
{
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

}  // namespace

TEST(ShapetoolTest, OverlayUnitesRegionsAndResolvesHoles)
{
    // Two overlapping squares, and a square whose hole pokes out of its
    // right side (a compound: outline, then hole).
    const std::string file = drawingFile(
        "overlay.txt", {squareText(0, 0, 2, 2), squareText(1, 1, 3, 3),
                        "CKCompound(clr=2,cl=CKObList(e=" + squareText(10, 0, 20, 10) + ",e=" +
                            squareText(15, 3, 25, 7) + "))"});
    const ToolRun run = runTool({"overlay", "--color", "4", file});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(countOf(run.out, "CKCompound(clr=4"), 1u);
    EXPECT_EQ(countOf(run.out, "CKPath("), 2u);
    // The union's outline of the two squares, and the notched square.
    EXPECT_EQ(countOf(run.out, "CKLineTo("), 16u);
    EXPECT_NE(run.out.find("CKLineTo(x=3.000000,y=3.000000)"), std::string::npos);
    EXPECT_NE(run.out.find("CKLineTo(x=15.000000,y=7.000000)"), std::string::npos);
    EXPECT_EQ(run.out.find("x=25.000000"), std::string::npos);
}

TEST(ShapetoolTest, OverlayClipKeepsLoopsByOrientation)
{
    const std::string a = drawingFile("clip-a.txt", {squareText(0, 0, 2, 2)});
    const std::string outline = drawingFile("clip-b.txt", {squareText(1, 1, 3, 3)});
    const std::string hole = drawingFile("clip-h.txt", {squareText(1, 1, 3, 3, true)});
    const std::string apart = drawingFile("clip-c.txt", {squareText(5, 5, 6, 6)});
    struct Case {
        std::string b;
        size_t paths;
        size_t lines;
        std::string err;
    } cases[] = {
        {outline, 1, 8, ""}, // the union's outline
        {hole, 1, 6, ""},    // the part of the hole outside the outline
        {apart, 0, 0, "no crossing\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.b);
        const ToolRun run = runTool({"overlay", "--clip", a, c.b});
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(countOf(run.out, "CKCompound("), 1u);
        EXPECT_EQ(countOf(run.out, "CKPath("), c.paths);
        EXPECT_EQ(countOf(run.out, "CKLineTo("), c.lines);
        EXPECT_EQ(run.err, c.err);
    }
    EXPECT_EQ(runTool({"overlay", "--clip", a}).status, 2);
    EXPECT_EQ(runTool({"overlay"}).status, 2);
    EXPECT_EQ(runTool({"overlay", "--color", "x", a}).status, 2);
}

TEST(ShapetoolTest, LoopsCutsTheReversedLoop)
{
    // A rectangle whose lower right corner runs back through a small
    // triangle loop, as the inward offset of a corner does.
    const std::string file =
        drawingFile("loops.txt", {pathText({{0, 1}, {10, 1}, {9, 0}, {9, 10}, {0, 10}, {0, 1}})});
    struct Case {
        std::vector<std::string> options;
        size_t paths;
        std::string corner; // a point the result must hold
    } cases[] = {
        {{"--side", "0"}, 1, "CKLineTo(x=0.000000,y=10.000000)"},
        {{"--side", "1"}, 1, "CKLineTo(x=10.000000,y=1.000000)"},
        {{"--fallback"}, 2, "CKLineTo(x=0.000000,y=10.000000)"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args{"loops"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.push_back(file);
        const ToolRun run = runTool(args);
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(countOf(run.out, "CKCompound("), 1u);
        EXPECT_EQ(countOf(run.out, "CKPath("), c.paths);
        EXPECT_NE(run.out.find(c.corner), std::string::npos) << run.out;
    }
    EXPECT_EQ(runTool({"loops", "--side", "2", file}).status, 2);
    EXPECT_EQ(runTool({"loops", "--tolerance", "-1", file}).status, 2);
    EXPECT_EQ(runTool({"loops", file, file}).status, 2);
    EXPECT_EQ(runTool({"loops", temp("missing.txt")}).status, 1);
}

TEST(ShapetoolTest, ImportsPlotterAndAiSamples)
{
    const std::string data = std::string(ORVEX_TEST_DATA);
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> inTree;  // pieces of the text form, in order
        std::string palette;
    };
    const Case cases[] = {
        // Inkscape: page 50 mm high; .hpg at (x + 297, y + 297 - 50).
        {{"import", "--ext", ".hpg", data + "/plotter/pens.hpgl"},
         {"clr=0,sx=307.000000,sy=257.000000", "x=337.000000,y=277.000000", "clr=1,sx=357.000000,sy=267.000000",
          "x=387.000000,y=287.000000"},
         "palette: 2 entries added\n  0: RGB(255, 255, 255)\n  1: RGB(0, 0, 255)\n"},
        // The same bytes as .plt at (x, 50 - y), mirrored at (x, y - 50).
        {{"import", "--ext", ".plt", data + "/plotter/pens.hpgl"},
         {"sx=10.000000,sy=40.000000", "x=40.000000,y=20.000000", "sx=60.000000,sy=30.000000"}, ""},
        {{"import", "--ext", ".plt", "--mirror-y", data + "/plotter/pens.hpgl"},
         {"sx=10.000000,sy=-40.000000", "x=40.000000,y=-20.000000", "sx=60.000000,sy=-30.000000"}, ""},
        // pstoedit: 1016 units an inch; the square at 72 points is 25.4 mm.
        {{"import", "--ext", ".hpg", data + "/plotter/shapes.hpgl"},
         {"sx=322.400000,sy=271.600000", "x=347.800000,y=246.200000"}, ""},
        // AI: (x, -y) / 2.83465, the layer colour first, then red and blue.
        {{"import", data + "/ai/shapes_pstoedit.ai"},
         {"clr=1,sx=25.399961,sy=-25.399961", "x=50.799922,y=-50.799922", "clr=2,sx=70.555448,sy=-35.277724",
          "x=88.194310,y=-70.555448"},
         "palette: 3 entries added\n  0: RGB(79, 128, 255)\n  1: RGB(255, 0, 0)\n  2: RGB(0, 0, 255)\n"},
        {{"import", data + "/ai/graph.ai"},
         {"clr=1,sx=77.469882,sy=-119.379818", "x=107.949835,y=-160.019756", "x=138.429789,y=-119.379818"},
         "palette: 2 entries added\n  0: RGB(79, 128, 255)\n  1: RGB(255, 0, 0)\n"},
    };
    for (const Case& c : cases) {
        const ToolRun run = runTool(c.args);
        ASSERT_EQ(run.status, 0) << c.args.back() << run.err;
        size_t at = 0;
        for (const std::string& piece : c.inTree) {
            at = run.out.find(piece, at);
            ASSERT_NE(at, std::string::npos) << piece << "\n" << run.out;
        }
        if (!c.palette.empty()) {
            EXPECT_NE(run.out.find("\n" + c.palette), std::string::npos) << run.out;
        }
    }

    // The stitch reader through the library gives what the dst command gives.
    const std::string dst = data + "/dst/colours.dst";
    const ToolRun imported = runTool({"import", dst});
    const ToolRun direct = runTool({"dst", dst});
    ASSERT_EQ(imported.status, 0) << imported.err;
    EXPECT_EQ(imported.out.substr(0, imported.out.find("palette:")), direct.out);
    EXPECT_NE(imported.out.find("palette: 2 entries added\n  0: RGB(255, 255, 255)\n  1: RGB(0, 0, 255)\n"),
              std::string::npos);
}

TEST(ShapetoolTest, ImportFailures)
{
    ToolRun run = runTool({"import", temp("missing.ai")});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "shapetool import: File does not exist.\n");
    run = runTool({"import", temp("missing.dst")});
    EXPECT_EQ(run.err, "shapetool import: File does not exist.\n");

    const std::string absolute = temp("absolute.plt");
    std::ofstream(absolute) << "SP1;PA0,0;PD400,0;";
    run = runTool({"import", absolute});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "shapetool import: " + absolute + ": no drawing imported\n");
}

TEST(ShapetoolTest, SaveAiAndImportItBack)
{
    // The sample's root transformer moves everything by (10, 10); y comes
    // back less 650 / 2.83465 mm.
    const std::string ai = temp("sample.ai");
    ToolRun run = runTool({"save-ai", "--palette", "#ff0000,#0000FF", kSample, "-o", ai});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string text = readFile(ai);
    EXPECT_EQ(text.rfind("%!PS-Adobe-3.0\r\n", 0), 0u);
    EXPECT_NE(text.find("0.00000 1.00000 1.00000 0.0000 K\r\n"), std::string::npos);
    EXPECT_NE(text.find("\r\n56.69300 621.65350 m\r\n"), std::string::npos);
    run = runTool({"import", ai});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("sx=20.000000,sy=-219.305"), std::string::npos) << run.out;

    EXPECT_EQ(runTool({"save-ai", "--palette", "red", kSample, "-o", ai}).status, 2);
    run = runTool({"save-ai", kSample, "-o", "/no/such/folder/out.ai"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "shapetool save-ai: cannot create '/no/such/folder/out.ai': its folder does not exist\n");
    // Nothing to write: the command fails and the earlier file stays.
    const std::string empty = temp("empty_root.txt");
    std::ofstream(empty) << "CKRootCompound(clr=-1)";
    run = runTool({"save-ai", empty, "-o", ai});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "shapetool save-ai: " + ai + ": nothing was written\n");
    EXPECT_EQ(readFile(ai), text);
}

TEST(ShapetoolTest, DxfShowsNestedInsertsAsCompoundsNamedAfterTheirBlocks)
{
    // Three top-level inserts of a block that inserts "Leaf" three times:
    // nine compounds named "Leaf"; the two top-level inserts of "Leaf" put
    // its elements into the drawing one by one.
    const ToolRun run = runTool({"dxf", std::string(ORVEX_TEST_DATA) + "/dxf/blocks.dxf"});
    ASSERT_EQ(run.status, 0) << run.err;
    size_t named = 0;
    for (size_t at = run.out.find("name=\"Leaf\""); at != std::string::npos; at = run.out.find("name=\"Leaf\"", at + 1))
        ++named;
    EXPECT_EQ(named, 9u);
    EXPECT_EQ(run.out.find("CKRootCompound(clr=-1,ft=0,name=\"\""), 0u);
}

TEST(ShapetoolTest, SmoothFitsEveryPathOfTheDrawing)
{
    const std::string fixture = std::string(ORVEX_TEST_DATA) + "/smooth/shapes.txt";
    ToolRun run = runTool({"smooth", fixture});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err.rfind("smoothed 6 paths: 778 segments before, ", 0), 0u) << run.err;
    EXPECT_NE(run.out.find("CKCurveTo("), std::string::npos);
    // Paths keep their order (colours 1..6).
    size_t last = 0;
    for (int clr = 1; clr <= 6; ++clr) {
        const size_t at = run.out.find("CKPath(clr=" + std::to_string(clr) + ",");
        ASSERT_NE(at, std::string::npos) << clr;
        EXPECT_GT(at, last);
        last = at;
    }
    // Round corners and another level give another result.
    const ToolRun round = runTool({"smooth", "--round-corner", "--sharp-corner", "2", fixture});
    ASSERT_EQ(round.status, 0) << round.err;
    EXPECT_NE(round.out, run.out);
    for (const std::vector<std::string>& bad :
         std::vector<std::vector<std::string>>{{"smooth"}, {"smooth", "--tolerance", "0", fixture},
                                               {"smooth", "--sharp-corner", "x", fixture},
                                               {"smooth", "--what", fixture}}) {
        EXPECT_EQ(runTool(bad).status, 2);
    }
    EXPECT_EQ(runTool({"smooth", temp("missing.txt")}).status, 1);
}

TEST(ShapetoolTest, OffsetWrapupAndPenWidth)
{
    const std::string two = drawingFile("offset-two.txt", {squareText(0, 0, 10, 10), squareText(5, 5, 15, 15)});
    const std::string line = drawingFile("offset-line.txt", {pathText({{0, 0}, {10, 0}})});
    const std::string corner = drawingFile("offset-corner.txt", {pathText({{0, 0}, {10, 0}, {10, 10}})});
    struct Case {
        std::vector<std::string> args;
        int status;
        size_t paths;
        std::string point; // a point the output must hold
        std::string err;
    } cases[] = {
        // The merged mitred outline of the two squares.
        {{"offset", "--join", "mitre", two}, 0, 1, "CKLineTo(x=16.000000,y=16.000000)", ""},
        {{"wrapup", "--join", "2", two}, 0, 1, "CKLineTo(x=-1.000000,y=-1.000000)", ""},
        // Shrunk too far: empty, but a success.
        {{"offset", "--distance", "-6", two}, 0, 0, "CKCompound(clr=-1)", "empty result\n"},
        {{"offset", "--path", "--distance", "-1", line}, 0, 0, "CKCompound(clr=-1)", "empty result\n"},
        // Every path on its own.
        {{"offset", "--path", "--join", "mitre", two}, 0, 2, "CKLineTo(x=11.000000,y=-1.000000)", ""},
        // A closed path gives two contours, an open one a capped outline.
        {{"penwidth", "--width", "2", "--join", "mitre", two}, 0, 4, "CKLineTo(x=9.000000,y=1.000000)", ""},
        {{"penwidth", "--width", "2", "--join", "bevel", "--cap", "square", line}, 0, 1, "x=11.000000,y=1.000000",
         ""},
        // Round joints without caps turn round the ends of an open path.
        {{"offset", "--path", "--cap", "none", line}, 0, 1, "x=11.000000", ""},
        // The list form closes an open path with a line: the triangle grown.
        {{"offset", "--join", "mitre", corner}, 0, 1, "CKLineTo(x=11.000000,y=-1.000000)", ""},
        // A lone line closed so encloses nothing: it grows into the outline
        // round it, and shrunk leaves nothing.
        {{"offset", line}, 0, 1, "CKCurveTo(ex=11.000000,ey=0.000000", ""},
        {{"offset", "--distance", "-1", line}, 0, 0, "CKCompound(clr=-1)", "empty result\n"},
        {{"offset", "--join", "sharp", two}, 2, 0, "", ""},
        {{"offset", "--cap", "4", two}, 2, 0, "", ""},
        {{"wrapup", "--path", two}, 2, 0, "", ""},
        {{"penwidth", two, two}, 2, 0, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args[1]);
        const ToolRun run = runTool(c.args);
        ASSERT_EQ(run.status, c.status) << run.err;
        if (c.status != 0)
            continue;
        EXPECT_EQ(countOf(run.out, "CKPath("), c.paths);
        EXPECT_NE(run.out.find(c.point), std::string::npos) << run.out;
        EXPECT_EQ(run.err, c.err);
    }
}

namespace {

// A BMP file of `bits` per pixel; `pixels` top row first, one value per
// pixel (palette index, or a grey level at 24 bits).
std::string bmpFile(const std::string& name, int w, const std::vector<std::vector<int>>& pixels, int bits,
                    const std::vector<uint8_t>& palette, bool topDown, uint32_t compression = 0)
{
    const int h = static_cast<int>(pixels.size());
    const int stride = ((w * bits + 31) >> 3) & ~3;
    const uint32_t off = 14 + 40 + static_cast<uint32_t>(palette.size());
    std::string f(off + static_cast<size_t>(stride * h), '\0');
    auto put = [&](size_t at, uint32_t v, int n) {
        for (int i = 0; i < n; ++i)
            f[at + static_cast<size_t>(i)] = static_cast<char>(v >> (8 * i));
    };
    f[0] = 'B';
    f[1] = 'M';
    put(2, static_cast<uint32_t>(f.size()), 4);
    put(10, off, 4);
    put(14, 40, 4);
    put(18, static_cast<uint32_t>(w), 4);
    put(22, static_cast<uint32_t>(topDown ? -h : h), 4);
    put(26, 1, 2);
    put(28, static_cast<uint32_t>(bits), 2);
    put(30, compression, 4);
    for (size_t i = 0; i < palette.size(); ++i)
        f[54 + i] = static_cast<char>(palette[i]);
    for (int y = 0; y < h; ++y) {
        const size_t row = off + static_cast<size_t>((topDown ? y : h - 1 - y) * stride);
        for (int x = 0; x < w; ++x) {
            const int v = pixels[static_cast<size_t>(y)][static_cast<size_t>(x)];
            if (bits == 1)
                f[row + static_cast<size_t>(x >> 3)] |= static_cast<char>(v ? 0x80 >> (x & 7) : 0);
            else
                for (int c = 0; c < 3; ++c)
                    f[row + static_cast<size_t>(3 * x + c)] = static_cast<char>(v);
        }
    }
    const std::string path = temp(name);
    std::ofstream(path, std::ios::binary) << f;
    return path;
}

} // namespace

TEST(ShapetoolTest, VectorizeFitsCurvesAtTheDefaultTolerance)
{
    // A disc of radius 10 and a 12x8 block, 1 bit: the disc comes out in
    // curves, the block as four lines; both paths closed.
    std::vector<std::vector<int>> pixels(30, std::vector<int>(50, 0));
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 50; ++x)
            pixels[static_cast<size_t>(y)][static_cast<size_t>(x)] =
                std::hypot(x + 0.5 - 14, y + 0.5 - 15) <= 10 || (x >= 32 && x < 44 && y >= 10 && y < 18);
    const ToolRun run = runTool({"vectorize", bmpFile("vc.bmp", 50, pixels, 1, {255, 255, 255, 0, 0, 0, 0, 0},
                                                      false)});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(countOf(run.out, "CKPath("), 2u) << run.out;
    EXPECT_GT(countOf(run.out, "CKCurveTo("), 3u) << run.out;
    EXPECT_EQ(countOf(run.out, "CKLineTo("), 4u) << run.out;
    EXPECT_NE(run.out.find("CKLineTo(x=32.000000,y=10.000000)"), std::string::npos) << run.out;
}

TEST(ShapetoolTest, VectorizeTracesBmpFilesInPolygonMode)
{
    // A 2x1 dark block on a light 4x3 image, in either palette order and
    // row order: the same single outline.
    const std::vector<std::vector<int>> dark = {{0, 0, 0, 0}, {0, 1, 1, 0}, {0, 0, 0, 0}};
    const std::vector<std::vector<int>> light = {{1, 1, 1, 1}, {1, 0, 0, 1}, {1, 1, 1, 1}};
    const std::vector<uint8_t> whiteBlack = {255, 255, 255, 0, 0, 0, 0, 0};
    const std::vector<uint8_t> blackWhite = {0, 0, 0, 0, 255, 255, 255, 0};
    const ToolRun first = runTool({"vectorize", "--tolerance", "0", "--color", "3",
                                   bmpFile("v1.bmp", 4, dark, 1, whiteBlack, false)});
    ASSERT_EQ(first.status, 0) << first.err;
    EXPECT_EQ(countOf(first.out, "CKPath(clr=3,"), 1u) << first.out;
    for (const std::string& file : {bmpFile("v2.bmp", 4, light, 1, blackWhite, false),
                                    bmpFile("v3.bmp", 4, dark, 1, whiteBlack, true)}) {
        const ToolRun run = runTool({"vectorize", "--tolerance", "0", "--color", "3", file});
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out, first.out);
    }
    // 24 bits go through the working copy: still one outline; written to a file.
    const std::vector<std::vector<int>> grey = {{255, 255, 255, 255}, {255, 0, 0, 255}, {255, 255, 255, 255}};
    const std::string out = temp("v4.txt");
    const ToolRun deep = runTool({"vectorize", "--tolerance", "0", bmpFile("v4.bmp", 4, grey, 24, {}, false), "-o", out});
    ASSERT_EQ(deep.status, 0) << deep.err;
    EXPECT_EQ(countOf(readFile(out), "CKPath("), 1u);

    // Bad files and command lines.
    std::string truncated = readFile(bmpFile("v5.bmp", 4, dark, 1, whiteBlack, false));
    truncated.resize(truncated.size() - 4);
    std::ofstream(temp("v5.bmp"), std::ios::binary) << truncated;
    struct Bad {
        std::vector<std::string> args;
        int status;
        std::string err;
    } bad[] = {
        {{"vectorize", "--tolerance", "0", temp("v5.bmp")}, 1, "truncated file"},
        {{"vectorize", "--tolerance", "0", bmpFile("v6.bmp", 4, dark, 1, whiteBlack, false, 1)}, 1, "compressed"},
        {{"vectorize", "--tolerance", "0", temp("missing.bmp")}, 1, "cannot open"},
        {{"vectorize", "--rect", "0,0,4", temp("v1.bmp")}, 2, "L,T,R,B"},
        {{"vectorize"}, 2, "no input file"},
    };
    for (const Bad& b : bad) {
        const ToolRun run = runTool(b.args);
        EXPECT_EQ(run.status, b.status) << run.err;
        EXPECT_NE(run.err.find(b.err), std::string::npos) << run.err;
    }
}

TEST(ShapetoolTest, BmpCleanRewritesOnlyThePixelRows)
{
    // A 9x7 image: a block with a one-pixel hole and a lone pixel, in the
    // black-then-white palette order (set bits are white here; the passes
    // work on the bits as they are).
    const std::vector<std::vector<int>> in = {
        {0, 0, 0, 0, 0, 0, 0, 0, 0}, {0, 1, 1, 1, 0, 0, 0, 0, 0}, {0, 1, 0, 1, 0, 0, 0, 0, 0},
        {0, 1, 1, 1, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 1, 0, 0}, {0, 0, 0, 0, 0, 0, 0, 0, 0},
        {0, 0, 0, 0, 0, 0, 0, 0, 0}};
    const std::vector<uint8_t> blackWhite = {0, 0, 0, 0, 255, 255, 255, 0};
    auto with = [&](std::vector<std::pair<int, int>> cells, int v) {
        std::vector<std::vector<int>> p = in;
        for (auto [x, y] : cells)
            p[static_cast<size_t>(y)][static_cast<size_t>(x)] = v;
        return p;
    };
    struct Case {
        std::vector<std::string> args;
        std::vector<std::vector<int>> expected;
    } cases[] = {
        {{"--holes"}, with({{2, 2}}, 1)},
        // The lone pixel goes, and so do the ring's corners (two set edge
        // neighbours with the corner between them clear).
        {{"--noise"}, with({{6, 4}, {1, 1}, {3, 1}, {1, 3}, {3, 3}}, 0)},
        // Rows from the top: 3..5 and columns 5..7 shrunk by one pixel
        // hold the lone pixel only.
        {{"--noise", "--rect", "5,3,8,6"}, with({{6, 4}}, 0)},
        {{"--holes", "--rect", "5,3,8,6"}, in},
    };
    for (bool topDown : {false, true}) {
        const std::string src = bmpFile(topDown ? "clean_td.bmp" : "clean_bu.bmp", 9, in, 1, blackWhite, topDown);
        const std::string original = readFile(src);
        for (const Case& c : cases) {
            std::vector<std::string> args = {"bmpclean"};
            args.insert(args.end(), c.args.begin(), c.args.end());
            args.push_back(src);
            args.push_back("-o");
            args.push_back(temp("cleaned.bmp"));
            const ToolRun run = runTool(args);
            ASSERT_EQ(run.status, 0) << run.err;
            const std::string expected = readFile(bmpFile("expected.bmp", 9, c.expected, 1, blackWhite, topDown));
            EXPECT_EQ(readFile(temp("cleaned.bmp")), expected) << c.args[0] << " " << topDown;
            EXPECT_EQ(readFile(src), original);
        }
    }
    struct Bad {
        std::vector<std::string> args;
        int status;
        std::string err;
    } bad[] = {
        {{"bmpclean", "--holes", bmpFile("deep.bmp", 2, {{0, 0}}, 24, {}, false), "-o", temp("x.bmp")}, 1, "1-bit"},
        {{"bmpclean", "--holes", temp("missing.bmp"), "-o", temp("x.bmp")}, 1, "cannot open"},
        {{"bmpclean", "--holes", temp("clean_td.bmp")}, 2, "-o"},
        {{"bmpclean", temp("clean_td.bmp"), "-o", temp("x.bmp")}, 2, "--holes or --noise"},
        {{"bmpclean", "--holes", "--rect", "1,2,3", temp("clean_td.bmp"), "-o", temp("x.bmp")}, 2, "L,T,R,B"},
    };
    for (const Bad& b : bad) {
        const ToolRun run = runTool(b.args);
        EXPECT_EQ(run.status, b.status) << run.err;
        EXPECT_NE(run.err.find(b.err), std::string::npos) << run.err;
    }
}
