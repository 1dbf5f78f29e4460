// orvextool's job-base commands run as a program: crossings and the point
// test on a small drawing, the rounded rectangle, the block transfer with
// progress and cancel, and the move statistics.
#include "platform/path_map.h"
#include "platform/process.h"
#include "tools/tool_steps.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

using toolsteps::kTool;
using toolsteps::runSteps;
using toolsteps::Step;

// Replaces a file of the same name and returns its full path; the stream is closed before the
// return, so the tool can read the file at once.
std::string writeFile(const std::string& name, const std::string& bytes)
{
    const std::string path = platform::programFolder() + name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

// Path 0: a diamond around (10, 10); path 1: the unit-10 square under a
// compound's transformer x' = 2x + 100; path 2: an open line.
const char* kDrawing =
    "CKRootCompound(clr=0,cl=CKObList("
    "e=CKPath(clr=1,sx=0,sy=10,sl=CKObList(e=CKLineTo(x=10,y=0),e=CKLineTo(x=20,y=10),e=CKLineTo(x=10,y=20),"
    "e=CKLineTo(x=0,y=10))),"
    "e=CKCompound(clr=1,trf=CKTransformer(xx=2,xy=0,x0=100,yx=0,yy=1,y0=0),cl=CKObList("
    "e=CKPath(clr=1,sx=0,sy=0,sl=CKObList(e=CKLineTo(x=10,y=0),e=CKLineTo(x=10,y=10),e=CKLineTo(x=0,y=10),"
    "e=CKLineTo(x=0,y=0))))),"
    "e=CKPath(clr=1,sx=30,sy=0,sl=CKObList(e=CKLineTo(x=40,y=10)))))";

} // namespace

TEST(OrvextoolJobs, CrossingsAndInside)
{
    const std::string drawing = writeFile("drawing.txt", kDrawing);
    // Each step gives the arguments, the exit code and the exact output. At y = 5 the transformer
    // puts the square's sides at 2 * 10 + 100 = 120 and 2 * 0 + 100 = 100, while its level sides
    // give no crossing. At x = 110 the diamond (0 to 20) and the open line (30 to 40) are out of
    // reach. The inside answers are path numbers, so (110, 5) gives 1, and (35, 5) on the open
    // line gives none. An odd number of coordinates is a usage error.
    runSteps({
        {{"crossings", drawing, "--y", "5"},
         0,
         "path 0 seg 0 kind 1 t 0.500000 x 5.000000 y 5.000000\n"
         "path 0 seg 1 kind 1 t 0.500000 x 15.000000 y 5.000000\n"
         "path 1 seg 1 kind 1 t 0.500000 x 120.000000 y 5.000000\n"
         "path 1 seg 3 kind 1 t 0.500000 x 100.000000 y 5.000000\n"
         "path 2 seg 0 kind 1 t 0.500000 x 35.000000 y 5.000000\n"},
        // Through the diamond's side vertices: one crossing kept at each.
        {{"crossings", drawing, "--x", "110"},
         0,
         "path 1 seg 0 kind 1 t 0.500000 x 110.000000 y 0.000000\n"
         "path 1 seg 2 kind 1 t 0.500000 x 110.000000 y 10.000000\n"},
        // Level with the diamond's closing vertex and right of it: outside.
        {{"inside", drawing, "10", "10", "110", "5", "35", "5", "25", "10", "10", "1", "-1", "10"},
         0,
         "0\n1\nnone\nnone\n0\nnone\n"},
        {{"inside", drawing, "1"}, 2, ""},
        {{"inside", drawing, "1", "x"}, 2, ""},
        {{"crossings", drawing, "--z", "1"}, 2, ""},
        {{"crossings", "/no/such/file.txt", "--y", "1"}, 1, ""},
    });
}

TEST(OrvextoolJobs, RoundRect)
{
    // The box runs from (0, 0) to (10, 4) with corners of size 1. The outline starts behind the
    // first corner at (1, 0) and returns there, and here each corner is a single line, such as (9,
    // 0) to (10, 1).
    runSteps({
        {{"roundrect", "0", "0", "10", "4", "1", "20", "50"},
         0,
         "CKPath(clr=-1,sx=1.000000,sy=0.000000,sl=CKObList(e=CKLineTo(x=9.000000,y=0.000000),"
         "e=CKLineTo(x=10.000000,y=1.000000),e=CKLineTo(x=10.000000,y=3.000000),e=CKLineTo(x=9.000000,y=4.000000),"
         "e=CKLineTo(x=1.000000,y=4.000000),e=CKLineTo(x=0.000000,y=3.000000),e=CKLineTo(x=0.000000,y=1.000000),"
         "e=CKLineTo(x=1.000000,y=0.000000)))\n"},
        {{"roundrect", "0", "0", "10"}, 2, ""},
    });
}

TEST(OrvextoolJobs, TransferInBlocks)
{
    namespace fs = std::filesystem;
    const std::string in1000 = writeFile("in1000.bin", std::string(1000, 'a'));
    const std::string in800 = writeFile("in800.bin", std::string(800, 'b'));
    const std::string empty = writeFile("empty.bin", "");
    const std::string out = platform::programFolder() + "out.bin";
    // Progress is the share written so far in percent: 400 of 1000 gives 40. With 1000 bytes the
    // short third block marks the end. The cancel at 50 lets 40 pass and strikes at 80, after the
    // second block is written. All steps share one output file, so the cancelled transfer must
    // stay the last one that writes to it, or the size check below would measure another step.
    runSteps({
        {{"transfer", in1000, out, "--block", "400"},
         0,
         "write 400\nprogress 40\nwrite 400\nprogress 80\nwrite 200\nprogress 100\ndone\n"},
        // A whole number of blocks ends with an empty write.
        {{"transfer", in800, out, "--block", "400"},
         0,
         "write 400\nprogress 50\nwrite 400\nprogress 100\nwrite 0\nprogress 100\ndone\n"},
        // An empty file reports its end once.
        {{"transfer", empty, out, "--block", "400"}, 0, "write 0\nprogress 100\ndone\n"},
        {{"transfer", in1000, out, "--block", "400", "--cancel-at", "50"},
         1,
         "write 400\nprogress 40\nwrite 400\nprogress 80\nfailed\n"},
        {{"transfer", in1000, out}, 2, ""},
        {{"transfer", "/no/such/file", out, "--block", "4"}, 1, ""},
    });
    // The cancelled transfer got its first two blocks through.
    EXPECT_EQ(fs::file_size(out), 800u);
    // Every temporary file went, after success and after the cancel.
    const fs::path tmp = fs::path(platform::programFolder()) / "Tmp";
    // Iterating over a missing folder would throw, and a folder that was never made has nothing
    // left in it.
    if (fs::exists(tmp)) {
        for (const auto& entry : fs::directory_iterator(tmp))
            ADD_FAILURE() << "left behind: " << entry.path();
    }
}

TEST(OrvextoolJobs, MoveStatistics)
{
    // Row one is hypot(60, 80) = 100 at speed 50, so 2 s, with no time added for ramps. Row two
    // speeds up from 0 to 10 at 10, taking 1 s over 5, then covers the other 10 in 1 s. Row three
    // ramps up and down in 2 s and 20 each way and covers the remaining 60 at 20 in 3 s, so 7 s.
    // The first field may be decimal or hexadecimal.
    const std::string moves = writeFile("moves.txt",
                                        "# kind x0 y0 x1 y1 on vs vc ve a\n"
                                        "135 0 0 60 80 1 0 50 0 1\n"
                                        "0x83 0 0 0 15 0 0 0 10 10\n"
                                        "129 0 0 100 0 0 0 20 0 10\n");
    // The cruising speed vc is 0, which gives this kind of move no finite time. The second row
    // above also has vc 0, but its kind runs at ve.
    const std::string bad = writeFile("bad.txt", "135 0 0 1 1 1 0 0 0 1\n");
    const std::string kind = writeFile("kind.txt", "136 0 0 1 1 1 0 5 0 1\n");
    // The row ends after the coordinates and one field short of them being complete moves, so it
    // is refused like the two files above.
    const std::string shortLine = writeFile("short.txt", "135 0 0 1\n");
    runSteps({
        // 2 s on; 2 s + 7 s off: 11 s * 1.1 = 12.1 s.
        {{"movestats", moves},
         0,
         "on 100.000000 2.000000\noff 115.000000 9.000000\n"
         "Length of Light_on: 100mm; Length of Light_off: 115mm; Estimated: 0'12.\n"},
        {{"movestats", bad}, 1, ""},
        {{"movestats", kind}, 1, ""},
        {{"movestats", shortLine}, 1, ""},
        {{"movestats"}, 2, ""},
    });
}

namespace {

// Even-odd reference (half-open edges) for points off the boundary.
bool evenOddInside(const std::vector<std::pair<double, double>>& poly, double x, double y)
{
    bool in = false;
    // j trails i by one and starts at the last vertex, so the closing edge is tested too.
    for (size_t i = 0, j = poly.size() - 1; i < poly.size(); j = i++) {
        const auto [xi, yi] = poly[i];
        const auto [xj, yj] = poly[j];
        // An edge counts when exactly one end lies above y. For y = 10, the edges 0 to 10 and 10
        // to 20 meeting at a vertex give one crossing, not two. Level edges are skipped, so the
        // division never meets yj == yi.
        if ((yi > y) != (yj > y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi)
            in = !in;
    }
    return in;
}

// Gives the shortest distance from the point to the polygon's edges, including the closing one.
// Neighbouring vertices must differ, because the squared edge length is a divisor.
double distanceToEdges(const std::vector<std::pair<double, double>>& poly, double x, double y)
{
    double best = 1e300;
    for (size_t i = 0, j = poly.size() - 1; i < poly.size(); j = i++) {
        const double ax = poly[j].first, ay = poly[j].second, bx = poly[i].first, by = poly[i].second;
        const double dx = bx - ax, dy = by - ay;
        double t = ((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy);
        // Clamping keeps the nearest point on the edge itself; without it, the distance to the
        // endless line through the edge would be measured.
        t = t < 0 ? 0 : (t > 1 ? 1 : t);
        best = std::min(best, std::hypot(ax + t * dx - x, ay + t * dy - y));
    }
    return best;
}

} // namespace

TEST(OrvextoolJobs, InsideAgreesWithEvenOdd)
{
    // The fixed seed makes the same stars and points come back on each run with the same standard
    // library, so a failure can be repeated.
    std::mt19937 rng(31);
    std::uniform_int_distribution<int> radius(5, 40);
    // The range reaches past the largest radius of 40, so points outside the star are drawn as
    // well.
    std::uniform_int_distribution<int> coordinate(-45, 45);
    // The fraction keeps a drawn coordinate off whole numbers, where the vertices lie; being level
    // with a vertex is then left to the points that choose it deliberately.
    std::uniform_real_distribution<double> fraction(0.05, 0.95);
    for (int polygon = 0; polygon < 6; ++polygon) {
        // A star of 14 integer vertices around the origin, in angle order.
        std::vector<std::pair<double, double>> poly;
        for (int i = 0; i < 14; ++i) {
            const double a = 2 * 3.141592653589793 * i / 14;
            const int r = radius(rng);
            poly.emplace_back(std::round(r * std::cos(a)), std::round(r * std::sin(a)));
        }
        std::string text = "CKPath(clr=1,sx=" + std::to_string(poly[0].first) + ",sy=" +
                           std::to_string(poly[0].second) + ",sl=CKObList(";
        // Runs one past the last index, so the modulo brings back vertex 0 and closes the path; an
        // open path would give none for all points.
        for (size_t i = 1; i <= poly.size(); ++i) {
            const auto& p = poly[i % poly.size()];
            text += (i > 1 ? "," : "") + std::string("e=CKLineTo(x=") + std::to_string(p.first) +
                    ",y=" + std::to_string(p.second) + ")";
        }
        text += "))";
        const std::string file = writeFile("star" + std::to_string(polygon) + ".txt", text);
        // Half the points level with a vertex.
        std::vector<std::string> args = {"inside", file};
        std::vector<std::pair<double, double>> points;
        while (points.size() < 120) {
            double x = coordinate(rng) + fraction(rng);
            // With an even number of points collected, y is taken from a vertex: points 0, 2 and 4
            // use vertices 0, 1 and 2. The 60 such points go round the 14 vertices more than four
            // times.
            double y = points.size() % 2 == 0 ? poly[points.size() / 2 % poly.size()].second
                                              : coordinate(rng) + fraction(rng);
            // On the boundary the two methods may rightly disagree, so points close to it are
            // drawn again. The list has not grown, so the retry uses the same vertex.
            if (distanceToEdges(poly, x, y) < 1e-3)
                continue;
            points.emplace_back(x, y);
            char buffer[64];
            // Seventeen significant digits bring a double back unchanged, so the tool and the
            // reference judge the same point.
            std::snprintf(buffer, sizeof buffer, "%.17g", x);
            args.push_back(buffer);
            std::snprintf(buffer, sizeof buffer, "%.17g", y);
            args.push_back(buffer);
        }
        std::vector<std::string> argv = {kTool};
        argv.insert(argv.end(), args.begin(), args.end());
        std::string out;
        // All 120 points go into one run, which avoids starting a process for each.
        platform::ProcessResult r = platform::runProcess(argv, 300000, &out);
        ASSERT_TRUE(r.started);
        ASSERT_EQ(r.exitCode, 0);
        std::istringstream lines(out);
        std::string line;
        for (const auto& [x, y] : points) {
            ASSERT_TRUE(std::getline(lines, line));
            // The file holds a single path, so "0" means inside it and other text counts as
            // outside. The answers come in the order of the arguments, one line for each point.
            EXPECT_EQ(line == "0", evenOddInside(poly, x, y)) << "polygon " << polygon << " point " << x << " " << y;
        }
    }
}
