// orvextool order runs as a program: the printed orders, starts and travel
// of each mode, its refusals, and every child exactly once in every mode.
#include "tools/tool_steps.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

namespace {

using toolsteps::runSteps;
using toolsteps::runTool;
using toolsteps::Step;

// Each test writes a small text drawing into the home folder, runs the tool's order command on it
// and compares exit code and printed text. The children come from line and square, writeDoc wraps
// them in a document, and tree joins the root line and the path lines in the order a mode should
// give. The last test takes a different way: it sorts the printed child lines, so it shows that
// nothing is lost or doubled whatever the order. ORVEX_HOME has to be set, since home builds a
// string from it directly.
std::string home()
{
    return std::getenv("ORVEX_HOME");
}

std::string writeDoc(const std::string& name, const std::string& children)
{
    const std::string path = home() + "/" + name;
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before the path goes to a program that reads it. The palette holds two colours, which the
    // children refer to as clr=0 and clr=1.
    std::ofstream(path) << "verMajor=1,verMinor=5,colorPalette=CKColorPalette(m_IndexColorList=CKObList("
                           "e=CKIndexColor(m_Color=255),e=CKIndexColor(m_Color=65280))),root=CKRootCompound(cl="
                           "CKObList("
                        << children << "))\n";
    return path;
}

std::string line(int clr, double x1, double y1, double x2, double y2)
{
    char text[200];
    // The start point is sx, sy and the single CKLineTo is the end, so swapping the two points
    // reverses the path. snprintf cuts a text that is too long, which would lose the closing
    // brackets, so a longer format needs a larger buffer.
    std::snprintf(text, sizeof text, "e=CKPath(clr=%d,sx=%g,sy=%g,sl=CKObList(e=CKLineTo(x=%g,y=%g)))", clr, x1, y1,
                  x2, y2);
    return text;
}

std::string square(int clr, double x, double y, double s)
{
    char text[400];
    // The path begins at the corner with the largest x and y and comes back to it, which closes
    // it. square(1, 40, 0, 5) starts at (45, 5) and runs through (40, 5), (40, 0) and (45, 0) to
    // (45, 5).
    std::snprintf(text, sizeof text,
                  "e=CKPath(clr=%d,sx=%g,sy=%g,sl=CKObList(e=CKLineTo(x=%g,y=%g),e=CKLineTo(x=%g,y=%g),"
                  "e=CKLineTo(x=%g,y=%g),e=CKLineTo(x=%g,y=%g)))",
                  clr, x + s, y + s, x, y + s, x, y, x + s, y, x + s, y + s);
    return text;
}

// The root's box is the union of the four lines' boxes, so this line stays the same whichever
// order the children take.
const char* const ROOT = "CKRootCompound clr=-1 box=5.000000,0.000000,30.000000,12.000000\n";
const char* const P10 = "  CKPath clr=0 box=10.000000,0.000000,10.000000,5.000000 start=10.000000,0.000000 "
                        "end=10.000000,5.000000\n";
// This line is drawn from y = 5 down to y = 0. Its box does not show that, but its start and end
// do, and the travel sums depend on them.
const char* const P20 = "  CKPath clr=1 box=20.000000,0.000000,20.000000,5.000000 start=20.000000,5.000000 "
                        "end=20.000000,0.000000\n";
const char* const P30 = "  CKPath clr=0 box=30.000000,0.000000,30.000000,5.000000 start=30.000000,0.000000 "
                        "end=30.000000,5.000000\n";
const char* const P5 = "  CKPath clr=1 box=5.000000,12.000000,25.000000,12.000000 start=5.000000,12.000000 "
                       "end=25.000000,12.000000\n";

std::string tree(std::initializer_list<const char*> children)
{
    std::string text = ROOT;
    for (const char* c : children)
        text += c;
    return text;
}

TEST(OrvextoolOrder, ModesPrintOrderStartsAndTravel)
{
    // The travel starts at the far corner of the default work area.
    toolsteps::freshSettingsFolder();
    // The children are deliberately out of order along x. Their places here, 0 to 3, are the
    // numbers that the moves steps use.
    const std::string doc =
        writeDoc("four.txt", line(0, 30, 0, 30, 5) + "," + line(0, 10, 0, 10, 5) + "," + line(1, 20, 5, 20, 0) + "," +
                                 line(1, 5, 12, 25, 12));
    const std::string before = tree({P30, P10, P20, P5});
    // Each step holds the arguments, the exit code and the exact output. Travel adds the gaps from
    // each path's end to the next one's start and leaves out the drawing itself. For 10, 20, 30
    // and the long line, beginning at (0, 0), it is 10 + 10 + 10 + 25.962 = 55.962. Moving child 0
    // to the front or child 3 to the back changes nothing, hence no history entry. The refused
    // steps at the end exit with 2 and print nothing; at:9:0 names a child beyond the four.
    const std::vector<Step> steps = {
        // Rows: 10, 20, 30 in the first band, the long line in the next.
        {{"order", doc, "bands"}, 0, "history undo=1 redo=0\n" + tree({P10, P20, P30, P5}) + "travel 55.962\n"},
        {{"order", doc, "bands", "--undo"}, 0, "history undo=0 redo=1\n" + before + "travel 79.825\n"},
        {{"order", doc, "bands", "--undo", "--redo"}, 0,
         "history undo=1 redo=0\n" + tree({P10, P20, P30, P5}) + "travel 55.962\n"},
        // Columns from the right (corner 1, the travel starting at (1200,
        // 0)): 30, 20, then 10 and the long line share the third column,
        // taken bottom up.
        {{"order", doc, "bands", "--type", "1", "--corner", "1"}, 0,
         "history undo=1 redo=0\n" + tree({P30, P20, P5, P10}) + "travel 1218.419\n"},
        {{"order", doc, "near"}, 0, "history undo=1 redo=0\n" + tree({P10, P5, P20, P30}) + "travel 37.205\n"},
        {{"order", doc, "color", "1"}, 0,
         "history undo=1 redo=0\n" + tree({P20, P5, P10, P30}) + "travel 79.650\n"},
        {{"order", doc, "color", "-", "--auto-order", "0"}, 0,
         "history undo=1 redo=0\n" + tree({P30, P10, P20, P5}) + "travel 79.825\n"},
        {{"order", doc, "moves", "front:0", "back:3"}, 0, "history undo=0 redo=0\n" + before + "no entry\n" +
                                                              "travel 79.825\n"},
        {{"order", doc, "moves", "at:1:0"}, 0,
         "history undo=1 redo=0\n" + tree({P10, P30, P20, P5}) + "entry\ntravel 59.825\n"},
        {{"order", doc, "mouse", "0,2", "40,2,ls", "40,2"}, 0,
         "history undo=0 redo=0\n" + before + "placed 1 of 4\ntravel 79.825\n"},
        {{"order", doc, "bands", "--type", "3"}, 2, ""},
        {{"order", doc, "bands", "--radius", "0"}, 2, ""},
        {{"order", doc, "color", "7"}, 2, ""},
        {{"order", doc, "sideways"}, 2, ""},
        {{"order", doc, "moves", "at:9:0"}, 2, ""},
    };
    runSteps(steps);
}

// A drawing in the text form gets its path starts changed like a document
// read from a file: the open line whose end is nearer the origin is turned
// round, the square starts at its corner nearest the line's new end. The
// written result keeps the document's palettes.
TEST(OrvextoolOrder, StartsOfATextDrawingAndTheWrittenPalettes)
{
    const std::string doc = writeDoc("starts.txt", line(0, 30, 5, 30, 0) + "," + square(1, 40, 0, 5));
    const std::string out = home() + "/starts_out.txt";
    // Travel is 30 from the origin to (30, 0), then 10 from the line's new end (30, 5) to the
    // square's new start (40, 5), together 40.
    const std::string ordered = "CKRootCompound clr=-1 box=30.000000,0.000000,45.000000,5.000000\n"
                                "  CKPath clr=0 box=30.000000,0.000000,30.000000,5.000000 start=30.000000,0.000000 "
                                "end=30.000000,5.000000\n"
                                "  CKPath clr=1 box=40.000000,0.000000,45.000000,5.000000 start=40.000000,5.000000 "
                                "end=40.000000,5.000000\n";
    runSteps({{{"order", doc, "starts", "-o", out}, 0, "history undo=1 redo=0\n" + ordered + "travel 40.000\n"}});
    std::ifstream in(out);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The searched text stops before the closing bracket, so further fields after m_Color do not
    // upset the check.
    EXPECT_NE(text.find("e=CKIndexColor(m_Color=255"), std::string::npos) << text;
    EXPECT_NE(text.find("e=CKIndexColor(m_Color=65280"), std::string::npos) << text;
    // Read again, the written drawing is the ordered one.
    runSteps({{{"order", out, "moves", "front:0", "back:1"}, 0,
               "history undo=0 redo=0\n" + ordered + "no entry\ntravel 40.000\n"}});
}

TEST(OrvextoolOrder, CurrentCompoundOnly)
{
    // The compound is child 1 of the root and holds x = 20 before x = 10. Only these two may
    // change places; the root's own line at x = 30 stays first. Travel still covers the whole
    // drawing: 30 + 20.616 + 11.180 = 61.796. Child 0 is a path, not a compound, so making it
    // current is refused.
    const std::string doc = writeDoc("nested.txt", line(0, 30, 0, 30, 5) + ",e=CKCompound(clr=2,cl=CKObList(" +
                                                       line(1, 20, 0, 20, 5) + "," + line(1, 10, 0, 10, 5) + "))");
    runSteps({
        {{"order", doc, "bands", "--current", "1"}, 0,
         "history undo=1 redo=0\n"
         "CKRootCompound clr=-1 box=10.000000,0.000000,30.000000,5.000000\n"
         "  CKPath clr=0 box=30.000000,0.000000,30.000000,5.000000 start=30.000000,0.000000 end=30.000000,5.000000\n"
         "  CKCompound clr=2 box=10.000000,0.000000,20.000000,5.000000\n"
         "    CKPath clr=1 box=10.000000,0.000000,10.000000,5.000000 start=10.000000,0.000000 end=10.000000,5.000000\n"
         "    CKPath clr=1 box=20.000000,0.000000,20.000000,5.000000 start=20.000000,0.000000 end=20.000000,5.000000\n"
         "travel 61.796\n"},
        {{"order", doc, "bands", "--current", "0"}, 2, ""},
    });
}

TEST(OrvextoolOrder, OrderingMethodDialogRefusesARadiusThatCannotMoveOn)
{
    const std::string script = home() + "/order_para.script";
    // The first click on 1 meets 0.01, below the lower limit of 0.1, so the box appears and the
    // dialog stays open. The second meets 5, which is in range, and ends it. One box in the output
    // therefore proves both halves.
    std::ofstream(script) << "click 1276\nset 1273 0.01\nclick 1\nset 1273 5\nclick 1\n";
    runSteps({{{"dialog", "order-para", script}, 0, "box: Please enter a number between 0.1 and 1000.\nend ok\n"}});
}

TEST(OrvextoolOrder, EveryChildExactlyOnceInEveryMode)
{
    // Squares over 200 x 200 mm, every fifth inside the one before, in two
    // layers; an open line and an empty compound besides.
    std::mt19937 random(7);
    std::uniform_real_distribution<double> at(0.0, 190.0);
    std::string children;
    std::vector<std::string> boxes;
    for (int i = 0; i < 120; ++i) {
        // The side lies between 2 and about 8.33 and the corner below 190, so no square reaches
        // 200.
        double x = at(random), y = at(random), s = 2 + at(random) / 30;
        if (i % 5 == 4) {
            x += 0.5;
            y += 0.5;
            s = 1;
        }
        children += square(i % 2, x, y, s) + ",";
    }
    // The comma that the loop leaves after the last square is the separator this element needs.
    children += line(0, 50, 50, 60, 70) + ",e=CKCompound(clr=-1)";
    const std::string doc = writeDoc("many.txt", children);
    // Takes the lines indented by exactly two spaces, which are the root's direct children, and
    // cuts them before the start point. A compound's line has no start, so find gives npos and the
    // whole line is kept. Sorting removes the order but keeps duplicates, so a child printed twice
    // still shows up as a difference.
    auto paths = [](const std::string& out) {
        std::vector<std::string> found;
        std::istringstream lines(out);
        std::string l;
        while (std::getline(lines, l)) {
            if (l.rfind("  CK", 0) == 0)
                found.push_back(l.substr(0, l.find(" start=")));
        }
        std::sort(found.begin(), found.end());
        return found;
    };
    int code = 0;
    // Moving child 0 to place 0 leaves the order alone, which makes this run a plain listing to
    // compare the modes with.
    const std::vector<std::string> original = paths(runTool({"order", doc, "moves", "at:0:0"}, code));
    // 120 squares, one open line and one empty compound. A bad listing stops the test here instead
    // of serving as the yardstick.
    ASSERT_EQ(original.size(), 122u);
    const std::vector<std::vector<std::string>> modes = {
        {"auto"}, {"bands"}, {"bands", "--type", "2"}, {"bands", "--type", "1", "--corner", "3"},
        {"starts"}, {"bands+starts", "--all", "1"}, {"near", "--radius", "5"}, {"near", "--corner", "4"},
        {"color", "1,0"}, {"color", "-", "--type", "2"}, {"color", "0", "--optimize", "1"},
    };
    for (const auto& mode : modes) {
        std::vector<std::string> args = {"order", doc};
        args.insert(args.end(), mode.begin(), mode.end());
        SCOPED_TRACE(mode[0] + (mode.size() > 1 ? " " + mode[1] : std::string()));
        const std::string out = runTool(args, code);
        EXPECT_EQ(code, 0);
        std::vector<std::string> found = paths(out);
        // Restarted and reversed paths keep their boxes.
        EXPECT_EQ(found, original);
    }
}

} // namespace
