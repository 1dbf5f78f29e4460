// orvextool doc run as a program: new, cat, roundtrip, export and edit
// scripts with the state line after each command.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/path_map.h"
#include "platform/process.h"

namespace {

// Drives orvextool's doc commands from outside and compares exit codes, printed text and written
// files with exact expectations. Each test creates or writes an input drawing, writes an edit
// script through the fixture, and runs it with doc, which goes through tool and a shell. The edit
// command answers a script line with a numbered state line, so most checks follow the modified
// count, the undo and redo depths, and the element numbers from line to line. A script builds up
// state as it runs: moving, adding or dropping a line shifts the expected numbers of the lines
// after it.
const std::string kTool = std::string(ORVEX_BIN_DIR) + "/orvextool";

// The exit code stays -1 until a finished run fills it in.
struct ToolRun {
    int exitCode = -1;
    std::string out;  // standard output and error together
};

// Runs "orvextool ARGS" with a program folder of its own (the tool loads
// the settings there, and start-up writes missing keys).
ToolRun tool(const std::vector<std::string>& args, const std::string& program = kTool)
{
    // One settings folder serves all runs of this test program, apart from the folders that hold
    // the tests' drawings.
    static const std::string home = platform::programFolder() + "doctool-home";
    // The shell only sets the folder (also the working folder) and joins
    // the two streams; the arguments reach the tool as they are.
    std::vector<std::string> argv = {"/bin/sh", "-c",
                                     "ORVEX_HOME=\"$1\"; export ORVEX_HOME; mkdir -p \"$1\" && cd \"$1\" || exit 99; shift; exec \"$0\" \"$@\" 2>&1",
                                     program, home};
    // After the script text the shell takes the program as $0 and the folder as $1; shift drops
    // the folder, so "$@" is exactly these arguments. Because of exec, the exit code is the tool's
    // own, and 99 can only mean that the folder could not be made or entered.
    argv.insert(argv.end(), args.begin(), args.end());
    ToolRun r;
    const platform::ProcessResult p = platform::runProcess(argv, 300000, &r.out);
    // An EXPECT, since the ASSERT macros return without a value and cannot be used in a function
    // that returns one.
    EXPECT_TRUE(p.started);
    r.exitCode = p.exitCode;
    return r;
}

// "orvextool doc ARGS".
ToolRun doc(std::vector<std::string> args)
{
    // The vector is taken by value, so the caller's arguments stay as they were.
    args.insert(args.begin(), "doc");
    return tool(args);
}

// A picture of 4 x 3 pixels of one bit, as a BMP file.
std::string tinyBmp()
{
    std::string bmp = "BM";
    // Writes the lowest byte first, the order BMP headers use: 74 becomes 4A 00 00 00.
    auto put32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i)
            bmp += static_cast<char>((v >> (8 * i)) & 0xFF);
    };
    auto put16 = [&](uint32_t v) {
        bmp += static_cast<char>(v & 0xFF);
        bmp += static_cast<char>((v >> 8) & 0xFF);
    };
    // 14 + 40 bytes of headers, 8 for two palette entries and 12 for three rows of 4 bytes each,
    // 74 in all. The pixels start at 62.
    put32(14 + 40 + 8 + 12);
    put32(0);
    put32(14 + 40 + 8);
    put32(40);
    put32(4);
    put32(3);
    put16(1);
    put16(1);
    put32(0);
    put32(12);
    // From here the resolution and the colour counts are 0. A colour count of 0 stands for the
    // full palette of the bit depth, here two entries: black, then white.
    put32(0);
    put32(0);
    put32(0);
    put32(0);
    put32(0);
    put32(0xFFFFFF);
    // The length must be given, because the bytes hold zeros and a plain literal would end at the
    // first one. The first row stored is the bottom one, so 0x80 sets the pixel at the bottom
    // left.
    bmp += std::string("\x80\0\0\0\0\0\0\0\0\0\0\0", 12);
    return bmp;
}

// Counts matches that do not overlap, as the search goes on behind each hit. The word must not be
// empty: the step would be 0 and the loop would not end.
size_t countOf(const std::string& text, const std::string& word)
{
    size_t n = 0;
    for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + word.size()))
        ++n;
    return n;
}

// Reads in binary mode so that bytes can be compared one for one; a file that cannot be opened
// gives an empty string.
std::string readBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Gives each test a folder named after it, so tests can reuse names such as in.dru without meeting
// each other's files.
class OrvextoolDoc : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = platform::programFolder() + "doctool-" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name() + "/";
        // Emptied first, so that a check that a file does not exist cannot be upset by the result
        // of an earlier run.
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
    }
    // Returns the full path because the tool's error messages repeat it in front of the line
    // number. Writing the same name again replaces the old script.
    std::string script(const std::string& name, const std::string& text)
    {
        std::ofstream(dir + name, std::ios::binary) << text;
        return dir + name;
    }

    std::string dir;
};

} // namespace

TEST_F(OrvextoolDoc, NewCatAndRoundtrip)
{
    ASSERT_EQ(doc({"new", dir + "a.dru"}).exitCode, 0);
    const ToolRun cat = doc({"cat", dir + "a.dru"});
    ASSERT_EQ(cat.exitCode, 0) << cat.out;
    // rfind with position 0 only looks at the very start, so this tests a prefix.
    EXPECT_EQ(cat.out.rfind("verMajor=1,verMinor=5,colorPalette=CKColorPalette(m_IndexColorList=CKObList(e=", 0), 0u);
    // A new document holds no drawing: it is stored with its three palettes
    // and no root.
    EXPECT_EQ(cat.out.find(",root="), std::string::npos) << cat.out;
    EXPECT_NE(cat.out.find(",bitmapPalette=CKBmpPalette("), std::string::npos) << cat.out;
    EXPECT_EQ(cat.out.substr(cat.out.size() - 3), "))\n") << cat.out;
    // The first line break is also the last character, so the whole document is printed as a
    // single line.
    EXPECT_EQ(cat.out.find('\n'), cat.out.size() - 1);

    ASSERT_EQ(doc({"roundtrip", dir + "a.dru", dir + "b.dru"}).exitCode, 0);
    // Reading and writing again must not change a byte; the exit code above makes sure that the
    // second file was written.
    EXPECT_EQ(readBytes(dir + "b.dru"), readBytes(dir + "a.dru"));

    // Refusals: a file the document cannot read, a missing file, a target
    // that is not a document file, usage errors.
    std::ofstream(dir + "x.txt") << "text";
    const ToolRun unreadable = doc({"cat", dir + "x.txt"});
    EXPECT_EQ(unreadable.exitCode, 1);
    EXPECT_NE(unreadable.out.find("cannot be opened"), std::string::npos);
    EXPECT_EQ(doc({"cat", dir + "missing.dru"}).exitCode, 1);
    // A refused file or target gives 1 and leaves no file behind, while a missing argument or an
    // unknown command gives 2.
    EXPECT_EQ(doc({"roundtrip", dir + "a.dru", dir + "b.txt"}).exitCode, 1);
    EXPECT_FALSE(std::filesystem::exists(dir + "b.txt"));
    EXPECT_EQ(doc({"new"}).exitCode, 2);
    EXPECT_EQ(doc({"frobnicate"}).exitCode, 2);
}

TEST_F(OrvextoolDoc, EditScriptPrintsTheStateAfterEachCommand)
{
    ASSERT_EQ(doc({"new", dir + "in.dru"}).exitCode, 0);
    // % and # mark the two x values that the helper below fills in; the first match is replaced,
    // so each mark may stand only once in the text.
    const std::string path = "CKPath(clr=0,sx=%,sy=0,sl=CKObList(e=CKLineTo(x=#,y=0)))";
    auto line = [&](int from, int to) {
        std::string p = path;
        p.replace(p.find('%'), 1, std::to_string(from));
        p.replace(p.find('#'), 1, std::to_string(to));
        return p;
    };
    // Comment and blank lines count in the numbering but print no state, which is why 1 and 6 are
    // absent from the expected output.
    const std::string text = "# a drawing built step by step\n"
                             "add " + line(0, 10) + "\n"
                             "add CKObList(e=" + line(20, 30) + ",e=" + line(40, 50) + ")\n"
                             "delete 1\n"
                             "undo\n"
                             "\n"
                             "redo\n"
                             "replace 0 2 with " + line(60, 70) + "\n"
                             "undo\n"
                             "select all\n"
                             "select none\n"
                             "select rect -1 -1 35 1 whole\n"
                             "select rect 39 -1 51 1 add\n"
                             "save\n"
                             "replace 0 with CKObList()\n"
                             "select layer 0 -1 -1\n"
                             "select all mask 0x8\n"
                             "bogus\n"
                             "undo\n";
    const ToolRun r = doc({"edit", dir + "in.dru", script("s.txt", text), "-o", dir + "out.dru"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, "2: modified=1 undo=1 redo=0 children=0 selected=0\n"
                     "3: modified=2 undo=2 redo=0 children=0,1,2 selected=1,2\n"
                     "4: modified=3 undo=3 redo=0 children=0,2 selected=-\n"
                     "5: modified=2 undo=2 redo=1 children=0,1,2 selected=1\n"
                     "7: modified=3 undo=3 redo=0 children=0,2 selected=-\n"
                     "8: modified=4 undo=4 redo=0 children=3 selected=3\n"
                     "9: modified=3 undo=3 redo=1 children=0,2 selected=-\n"
                     "10: modified=3 undo=3 redo=1 children=0,2 selected=0,2\n"
                     "11: modified=3 undo=3 redo=1 children=0,2 selected=-\n"
                     "12: modified=3 undo=3 redo=1 children=0,2 selected=0\n"
                     "13: modified=3 undo=3 redo=1 children=0,2 selected=0,2\n"
                     "14: modified=0 undo=3 redo=1 children=0,2 selected=0,2\n"
                     "15: modified=1 undo=4 redo=0 children=2 selected=-\n"
                     "16: modified=1 undo=4 redo=0 children=2 selected=2\n"
                     "17: modified=1 undo=4 redo=0 children=2 selected=-\n"
                     "orvextool: " + dir + "s.txt:18: unknown command 'bogus'\n");

    // The saved document holds the drawing as it was at the save; the
    // input is untouched.
    const ToolRun saved = doc({"cat", dir + "out.dru"});
    ASSERT_EQ(saved.exitCode, 0);
    EXPECT_NE(saved.out.find("sx=0.000000"), std::string::npos);
    EXPECT_NE(saved.out.find("sx=40.000000"), std::string::npos);
    EXPECT_EQ(saved.out.find("sx=20.000000"), std::string::npos);
    EXPECT_EQ(doc({"cat", dir + "in.dru"}).out.find(",root="), std::string::npos);

    // Reopened, the children are numbered afresh from 0.
    const ToolRun again = doc({"edit", dir + "out.dru", script("t.txt", "delete 1\nundo\nselect rect 0 0 1 1 first\n")});
    // The saved elements 0 and 2 are now 0 and 1. This run has no save line, so it needs no output
    // path.
    EXPECT_EQ(again.exitCode, 0);
    EXPECT_EQ(again.out, "1: modified=1 undo=1 redo=0 children=0 selected=-\n"
                         "2: modified=0 undo=0 redo=1 children=0,1 selected=1\n"
                         "3: modified=0 undo=0 redo=1 children=0,1 selected=0\n");
}

// Each case is a short script whose last line is refused, paired with the text expected right
// after the script's name. No case saves, so all of them start from the same empty in.dru.
TEST_F(OrvextoolDoc, EditScriptErrorsNameTheirLine)
{
    ASSERT_EQ(doc({"new", dir + "in.dru"}).exitCode, 0);
    const std::string add = "add CKPath(clr=0,sx=0,sy=0,sl=CKObList(e=CKLineTo(x=1,y=0)))\n";
    struct Case {
        std::string script;
        std::string message;
    };
    // The number in a message is that of the failing line: with one add in front, a bad second
    // line gives :2. A number that was never given out ("no element 0") is told apart from one
    // whose element has been deleted ("is not in the drawing"). Extra words are refused too, as in
    // "undo now".
    const Case cases[] = {
        {"delete 0\n", ":1: no element 0"},
        {add + "delete 0\ndelete 0\n", ":3: element 0 is not in the drawing"},
        {add + "delete x\n", ":2: bad element number 'x'"},
        {"add CKNoSuch(a=1)\n", ":1: text: Unknown class. (CKNoSuch)"},
        {"add CKPath(clr=x)\n", ":1: CKPath: Wrong value. (x)"},
        {"add CKTransformer()\n", ":1: not an element"},
        {"add\n", ":1: missing element text"},
        {add + "replace 0 CKPath()\n", ":2: replace needs"},
        {"select all mask 0xZ\n", ":1: bad mask '0xZ'"},
        {"select rect 0 0 1\n", ":1: usage: select"},
        {"undo now\n", ":1: unknown command"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        const ToolRun r = doc({"edit", dir + "in.dru", script("e.txt", c.script)});
        EXPECT_EQ(r.exitCode, 1);
        // Searches instead of comparing the whole output, because the lines before the failing one
        // have already printed their states.
        EXPECT_NE(r.out.find("e.txt" + c.message), std::string::npos) << r.out;
    }
}

TEST_F(OrvextoolDoc, EditGroupsTransformsAndPrints)
{
    ASSERT_EQ(doc({"new", dir + "in.dru"}).exitCode, 0);
    // The order of "select 1 0" matters: the group must hold its members in the order they were
    // selected, and undo must bring back the selection as 1,0.
    const std::string text = "add CKPath(clr=1,sx=0,sy=0,sl=CKObList(e=CKLineTo(x=10,y=0)))\n"
                             "add CKPath(clr=-1,sx=40,sy=0,sl=CKObList(e=CKLineTo(x=50,y=5)))\n"
                             "select 1 0\n"
                             "group\n"
                             "print\n"
                             "undo\n"
                             "print\n"
                             "transform 1 0 5 0 1 0\n"
                             "mirror h\n"
                             "print 0\n"
                             "retransform 1 2 0 2 4 0 1 0 0 0 1 0\n"
                             "history\n";
    // Ends with 0 although one line raises an exception: that is printed, and the script goes on.
    const ToolRun r = doc({"edit", dir + "in.dru", script("g.txt", text)});
    EXPECT_EQ(r.exitCode, 0);
    // Coordinates given as whole numbers are printed with six decimals, so the expected text
    // differs from the script's.
    const std::string p0 = "CKPath(clr=1,sx=0.000000,sy=0.000000,sl=CKObList(e=CKLineTo(x=10.000000,y=0.000000)))";
    const std::string p1 = "CKPath(clr=-1,sx=40.000000,sy=0.000000,sl=CKObList(e=CKLineTo(x=50.000000,y=5.000000)))";
    EXPECT_EQ(r.out, "1: modified=1 undo=1 redo=0 children=0 selected=0\n"
                     "2: modified=2 undo=2 redo=0 children=0,1 selected=1\n"
                     "3: modified=2 undo=2 redo=0 children=0,1 selected=1,0\n"
                     "4: modified=3 undo=3 redo=0 children=2 selected=2\n"
                     "  2 CKCompound(clr=1,cl=CKObList(e=" + p1 + ",e=" + p0 + "))\n"
                     "5: modified=3 undo=3 redo=0 children=2 selected=2\n"
                     "6: modified=2 undo=2 redo=1 children=0,1 selected=1,0\n"
                     "  0 " + p0 + "\n"
                     "  1 " + p1 + "\n"
                     "7: modified=2 undo=2 redo=1 children=0,1 selected=1,0\n"
                     "8: modified=3 undo=3 redo=0 children=0,1 selected=1,0\n"
                     "9: modified=4 undo=4 redo=0 children=0,1 selected=1,0\n"
                     "  0 CKPath(clr=1,sx=0.000000,sy=0.000000,trf=CKTransformer(xx=-1.000000,xy=0.000000,"
                     "x0=55.000000,yx=0.000000,yy=1.000000,y0=0.000000),sl=CKObList(e=CKLineTo(x=10.000000,"
                     "y=0.000000)))\n"
                     "10: modified=4 undo=4 redo=0 children=0,1 selected=1,0\n"
                     "  exception This CKTransformer is not reversible.\n"
                     "11: modified=4 undo=4 redo=0 children=0,1 selected=1,0\n"
                     "  history undo=CKOpAddElements,CKOpAddElements,CKOpTransformElements,CKOpMirrorElements "
                     "redo=-\n"
                     "12: modified=4 undo=4 redo=0 children=0,1 selected=1,0\n");
}

TEST_F(OrvextoolDoc, EditPathLinesUndoToTheSameText)
{
    ASSERT_EQ(doc({"new", dir + "in.dru"}).exitCode, 0);
    // Each edit is printed, undone and printed again: the second print of
    // each pair must equal the opening one.
    const char* edits[] = {
        "path 0 delete-segment 1",
        "path 0 divide-node start",
        "path 0 divide-node 0",
        "path 0 divide-segment 1 0.25",
        "path 0 to-curve start 1 1 before 0 CKCurveTo(c1x=1,c1y=1,c2x=2,c2y=2,ex=3,ey=3) remove 2",
        "path 0 delete-nodes 0 1",
        "path 0 modify start 2 2 0 CKLineTo(x=1,y=1) 2 CKLineTo(x=3,y=3)",
        "path 0 set 5 5 CKObList(e=CKLineTo(x=6,y=6))",
        "path 0 set 5 5",
        "close 0 1",
        "connect 0 1 2",
    };
    // Three script lines come before the edits. The second path carries a transform with y0=3, so
    // connecting it to the first also has to cope with differing transforms.
    std::string text = "add CKPath(clr=1,sx=0,sy=0,sl=CKObList(e=CKLineTo(x=10,y=0),e=CKLineTo(x=10,y=10),"
                       "e=CKLineTo(x=0,y=10)))\n"
                       "add CKPath(clr=2,sx=20,sy=0,trf=CKTransformer(xx=1,xy=0,x0=0,yx=0,yy=1,y0=3),"
                       "sl=CKObList(e=CKLineTo(x=30,y=0)))\n"
                       "print\n";
    // The undo after each edit brings path 0 back under its own number, which is why every edit
    // can name the same elements.
    for (const char* edit : edits)
        text += std::string(edit) + "\nundo\nprint\n";
    // Four segments, one more than allowed, so this line must be refused and end the script.
    text += "path 0 modify 0 CKLineTo(x=1,y=1) 1 CKLineTo(x=1,y=1) 2 CKLineTo(x=1,y=1) 0 CKLineTo(x=1,y=1)\n";
    const ToolRun r = doc({"edit", dir + "in.dru", script("p.txt", text)});
    EXPECT_EQ(r.exitCode, 1);
    // Each edit takes three lines, so with 11 edits the refused line is 3 + 33 + 1 = 37. Computing
    // it keeps the check right when an edit is added.
    EXPECT_NE(r.out.find("p.txt:" + std::to_string(3 + 3 * std::size(edits) + 1) +
                         ": at most three segments are modified at once"),
              std::string::npos)
        << r.out;
    // The printed drawing after every undo is the one printed first.
    std::istringstream lines(r.out);
    std::string line;
    std::string first;
    std::string current;
    int prints = 0;
    // Lines that start with two spaces are gathered into one block, which the next state line
    // closes. A message or exception printed by an edit would form a block of its own, so it would
    // also break the comparison or the count.
    while (std::getline(lines, line)) {
        if (line.rfind("  ", 0) == 0) {
            current += line + "\n";
        } else if (!current.empty()) {
            // The first block comes from the print before any edit and is the reference for all
            // later ones.
            if (prints++ == 0)
                first = current;
            else
                EXPECT_EQ(current, first) << "print " << prints;
            current.clear();
        }
    }
    // One print at the start and one after each undo: 12 for the 11 edits.
    EXPECT_EQ(prints, 1 + static_cast<int>(std::size(edits)));
    // Each edit changed the drawing and went into the history.
    EXPECT_EQ(r.out.find("redo=0 children=0,1 selected=-\n3"), std::string::npos);
    // The two adds make two steps and an edit the third; without this, edits that did nothing
    // would pass the comparison above.
    EXPECT_NE(r.out.find("modified=3 undo=3 redo=0"), std::string::npos);
}

TEST_F(OrvextoolDoc, EditBitmapAndAreaLines)
{
    // A picture of 4 x 3 pixels of one bit, opened as a drawing.
    std::ofstream(dir + "pic.bmp", std::ios::binary) << tinyBmp();
    // Each operation puts a new picture in place of the old one, so the next line has to name the
    // next number: 0, 1, 2. Three undos lead back to picture 0.
    const std::string text =
        "bitmap 0 mirror v\n"
        "bitmap 1 rotate 90\n"
        "bitmap 2 invert\n"
        "undo\nundo\nundo\n"
        "print\n"
        "bitmap 0 mirror x\n";
    const ToolRun r = doc({"edit", dir + "pic.bmp", script("b.txt", text), "-o", dir + "out.dru"});
    EXPECT_EQ(r.exitCode, 1);
    // The 60 bytes are the file's 74 without its 14-byte file header. The picture has no
    // resolution, and its 4 x 3 pixels come out as a size of 4 by 3.
    EXPECT_EQ(r.out, "1: modified=1 undo=1 redo=0 children=1 selected=1\n"
                     "2: modified=2 undo=2 redo=0 children=2 selected=2\n"
                     "3: modified=3 undo=3 redo=0 children=3 selected=3\n"
                     "4: modified=2 undo=2 redo=1 children=2 selected=-\n"
                     "5: modified=1 undo=1 redo=2 children=1 selected=-\n"
                     "6: modified=0 undo=0 redo=3 children=0 selected=-\n"
                     "  0 CKBitmap(sx=0.000000,sy=0.000000,w=4.000000,h=3.000000,trf=CKTransformer(xx=1.000000,"
                     "xy=0.000000,x0=0.000000,yx=0.000000,yy=1.000000,y0=0.000000),bytes=60(crc32=B89AEB8B))\n"
                     "7: modified=0 undo=0 redo=3 children=0 selected=-\n"
                     "orvextool: " + dir + "b.txt:8: usage: bitmap ID mirror v|h | rotate 90|-90 | invert\n");

    // An 8-bit picture cannot be inverted: the bitmap says so, and the
    // history still replaces it by its unchanged copy.
    std::string grey = "BM";
    // Appends the lowest bytes of v, lowest first, so one helper serves the 4-byte and 2-byte
    // header fields and the single pixels.
    auto put = [&](uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i)
            grey += static_cast<char>((v >> (8 * i)) & 0xFF);
    };
    // The palette has 256 entries of 4 bytes, so the pixels start at 14 + 40 + 1024 = 1078; 8
    // pixel bytes bring the file to 1086.
    const uint32_t offset = 14 + 40 + 256 * 4;
    put(offset + 8, 4);
    put(0, 4);
    put(offset, 4);
    for (uint32_t v : {40u, 4u, 2u})
        put(v, 4);
    put(1, 2);
    put(8, 2);
    for (uint32_t v : {0u, 8u, 0u, 0u, 256u, 0u})
        put(v, 4);
    // Multiplying by 0x010101 repeats the value in three bytes, so entry 5 is 05 05 05 00, a grey.
    for (uint32_t i = 0; i < 256; ++i)
        put(i * 0x010101u, 4);
    // Eight pixels in two rows of four; a row already fills 4 bytes and needs no padding.
    for (uint32_t i = 1; i <= 8; ++i)
        put(i, 1);
    std::ofstream(dir + "grey.bmp", std::ios::binary) << grey;
    const ToolRun g = doc({"edit", dir + "grey.bmp", script("i.txt", "bitmap 0 invert\nundo\n"), "-o", dir + "g.dru"});
    EXPECT_EQ(g.exitCode, 0);
    // The message stands before the state line of the command that caused it. That command still
    // counts as a change, with a new element number and an undo step.
    EXPECT_EQ(g.out, "  message Does not support more than 1-bit bitmap\n"
                     "1: modified=1 undo=1 redo=0 children=1 selected=1\n"
                     "2: modified=0 undo=0 redo=1 children=0 selected=-\n");

    // The picture opened from the file is element 0, so the two paths become 1 and 2. The small
    // triangle reaches only to 5 and cannot hold path 2 at (50, 50); the large one spans -50 to
    // 100.
    const std::string areas =
        "add CKPath(clr=1,sx=0,sy=0,sl=CKObList(e=CKLineTo(x=1,y=1)))\n"
        "add CKPath(clr=2,sx=50,sy=50,sl=CKObList(e=CKLineTo(x=51,y=51)))\n"
        "select 1 2 0\n"
        "area define\n"
        "undo\n"
        "select 1 2\n"
        "area contours CKObList(e=CKPath(clr=0,sx=-5,sy=-5,sl=CKObList(e=CKLineTo(x=5,y=-5),e=CKLineTo(x=5,y=5),"
        "e=CKLineTo(x=-5,y=-5))),e=CKPath(clr=0,sx=-50,sy=-50,sl=CKObList(e=CKLineTo(x=100,y=-50),"
        "e=CKLineTo(x=100,y=100),e=CKLineTo(x=-50,y=-50))))\n"
        "select 4 5\n"
        "area release\n"
        "undo\n"
        "undo\n"
        "unfilter 0\n"
        "history\n";
    const ToolRun a = doc({"edit", dir + "pic.bmp", script("a.txt", areas), "-o", dir + "out.dru"});
    EXPECT_EQ(a.exitCode, 0);
    // Defining an area puts element 3 in place of 1 and 2. After the undo, 3 is not used again, so
    // the contours give 4 and 5. Releasing them brings back 1 and 2 as a further step, and two
    // undos go back through both. The last change, "unfilter 0", keeps the same element numbers
    // but adds a history entry and clears the redo steps.
    EXPECT_EQ(a.out, "1: modified=1 undo=1 redo=0 children=0,1 selected=1\n"
                     "2: modified=2 undo=2 redo=0 children=0,1,2 selected=2\n"
                     "3: modified=2 undo=2 redo=0 children=0,1,2 selected=1,2,0\n"
                     "4: modified=3 undo=3 redo=0 children=0,3 selected=3\n"
                     "5: modified=2 undo=2 redo=1 children=0,1,2 selected=-\n"
                     "6: modified=2 undo=2 redo=1 children=0,1,2 selected=1,2\n"
                     "7: modified=3 undo=3 redo=0 children=0,4,5 selected=-\n"
                     "8: modified=3 undo=3 redo=0 children=0,4,5 selected=4,5\n"
                     "9: modified=4 undo=4 redo=0 children=0,1,2 selected=-\n"
                     "10: modified=3 undo=3 redo=1 children=0,4,5 selected=5\n"
                     "11: modified=2 undo=2 redo=2 children=0,1,2 selected=-\n"
                     "12: modified=3 undo=3 redo=0 children=0,1,2 selected=-\n"
                     "  history undo=CKOpAddElements,CKOpAddElements,CKOpDivideBmp redo=-\n"
                     "13: modified=3 undo=3 redo=0 children=0,1,2 selected=-\n");
}

TEST_F(OrvextoolDoc, EditNodeEditorLines)
{
    ASSERT_EQ(doc({"new", dir + "in.dru"}).exitCode, 0);
    // Twice the document size on the screen; the press selects, the second
    // press drags the node at (100, 10) by 10 pixels, i.e. 5 units.
    const std::string text =
        "add CKPath(clr=0,sx=10,sy=10,sl=CKObList(e=CKLineTo(x=100,y=10),e=CKLineTo(x=100,y=100)))\n"
        "view 2 0 0 0 2 0\n"
        "layer 0\n"
        "image\n"
        "edit down 200 20\n"
        "edit up 200 20\n"
        "edit state\n"
        "edit tests\n"
        "edit down 200 20\n"
        "edit paint\n"
        "edit move 210 40\n"
        "image\n"
        "edit move 220 20\n"
        "edit move 210 40\n"
        "image\n"
        "edit up 0 0\n"
        "print\n"
        "undo\n"
        "edit state\n"
        "print\n"
        "edit add 110 20\n"
        "edit add 110 20\n"
        "edit state\n"
        "edit hit 1000 1000\n"
        "edit state\n"
        "edit bogus\n";
    const ToolRun r = doc({"edit", dir + "in.dru", script("n.txt", text)});
    EXPECT_EQ(r.exitCode, 1) << r.out;
    EXPECT_NE(r.out.find("n.txt:26: unknown edit action 'bogus'"), std::string::npos) << r.out;
    // Screen (200, 20) is halved to (100, 10), the node where segment 0 ends and segment 1 begins.
    EXPECT_NE(r.out.find("  edit path=0 selected=1 kind=2 seg1=0 seg2=1 hit=100.000000,10.000000 spline=0\n"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("  tests curve=1 line=0 segment=0\n"), std::string::npos) << r.out;
    // The feedback drawn at the same place twice gives the same picture.
    std::vector<std::string> images;
    // The 14 characters of the label and 8 hex digits make the 22 taken here.
    for (size_t at = r.out.find("  image crc32="); at != std::string::npos; at = r.out.find("  image crc32=", at + 1))
        images.push_back(r.out.substr(at, 22));
    // One picture before any editing, one during the drag, and one after the pointer went
    // elsewhere and came back; the last two must match, so no trace of the detour may remain.
    ASSERT_EQ(images.size(), 3u) << r.out;
    EXPECT_NE(images[0], images[1]);
    EXPECT_EQ(images[1], images[2]);
    // The drag moved the node by (5, 10); undo gives the path back and
    // nothing stays selected.
    EXPECT_NE(r.out.find("  0 CKPath(clr=0,sx=10.000000,sy=10.000000,sl=CKObList(e=CKLineTo(x=105.000000,y=20.000000),"
                         "e=CKLineTo(x=100.000000,y=100.000000)))"),
              std::string::npos)
        << r.out;
    // The release was given at (0, 0), yet the node stayed where the last move put it: (210, 40)
    // halved is (105, 20). The path printed after the undo has its old node again and is still
    // element 0.
    EXPECT_NE(r.out.find("  0 CKPath(clr=0,sx=10.000000,sy=10.000000,sl=CKObList(e=CKLineTo(x=100.000000,y=10.000000),"
                         "e=CKLineTo(x=100.000000,y=100.000000)))"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("  edit path=0 selected=0 kind=0 seg1=- seg2=- hit=-1.000000,-1.000000 spline=0\n"),
              std::string::npos)
        << r.out;
    // Add Node: the first click selects, the second adds; the copy is
    // element 1 and its new node is selected.
    EXPECT_NE(r.out.find("  added 0\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("  added 1\n"), std::string::npos) << r.out;
    // Screen (110, 20) is (55, 10), a point inside the first line. The new node splits that line,
    // so it lies between segments 0 and 1.
    EXPECT_NE(r.out.find("  edit path=1 selected=1 kind=2 seg1=0 seg2=1 hit=55.000000,10.000000 spline=0\n"),
              std::string::npos)
        << r.out;
    // The hit at (1000, 1000) meets nothing and clears the selection, but the kind of the last
    // node is still shown.
    EXPECT_NE(r.out.find("  edit path=1 selected=0 kind=2"), std::string::npos) << r.out;
}

TEST_F(OrvextoolDoc, EditDrawingToolLines)
{
    ASSERT_EQ(doc({"new", dir + "in.dru"}).exitCode, 0);
    // Two pixels a unit. A rectangle dragged with its band drawn, moved
    // away and back; a polygon with a side count of 0; a tool code the
    // view does not know; Curve/Line continued by Arc and Spline.
    const std::string text =
        "view 2 0 0 0 2 0\n"
        "layer 0\n"
        "image\n"
        "draw tool 8\n"
        "draw press 20 20\n"
        "draw move 60 40\n"
        "image\n"
        "draw move 100 100 ctrl\n"
        "draw move 60 40\n"
        "image\n"
        "draw release 60 40\n"
        "draw state\n"
        "draw cancel\n"
        "sides 0\n"
        "draw tool 128\n"
        "draw press 100 100\n"
        "draw move 100 40\n"
        "draw release 100 40\n"
        "draw state\n"
        "draw cancel\n"
        "draw tool 3\n"
        "draw press 10 10\n"
        "draw tool 2\n"
        "draw press 20 20\n"
        "draw release 20 20\n"
        "draw press 60 20\n"
        "draw release 60 20\n"
        "draw tool 32\n"
        "draw continue 2\n"
        "draw press 80 40\n"
        "draw press 60 60\n"
        "draw tool 64\n"
        "draw continue 32\n"
        "draw press 60 100\n"
        "draw finish-spline\n"
        "draw state\n"
        "draw bogus\n";
    const ToolRun r = doc({"edit", dir + "in.dru", script("d.txt", text)});
    EXPECT_EQ(r.exitCode, 1) << r.out;
    EXPECT_NE(r.out.find("d.txt:37: unknown draw action 'bogus'"), std::string::npos) << r.out;
    std::vector<std::string> images;
    for (size_t at = r.out.find("  image crc32="); at != std::string::npos; at = r.out.find("  image crc32=", at + 1))
        images.push_back(r.out.substr(at, 22));
    ASSERT_EQ(images.size(), 3u) << r.out;
    EXPECT_NE(images[0], images[1]);
    // Moving the band to (100, 100) with ctrl and back to (60, 40) must give the same picture as
    // going there directly.
    EXPECT_EQ(images[1], images[2]);
    // Screen (20, 20) and (60, 40) are halved to the corners (10, 10) and (30, 20). The rectangle
    // is four lines, the last one back to the start.
    EXPECT_NE(r.out.find("  draw tool=8 curve=1 arc=0 handles=0,0 points=0 path=CKPath(clr=0,sx=10.000000,sy=10.000000,"
                         "sl=CKObList(e=CKLineTo(x=30.000000,y=10.000000),e=CKLineTo(x=30.000000,y=20.000000),"
                         "e=CKLineTo(x=10.000000,y=20.000000),e=CKLineTo(x=10.000000,y=10.000000)))\n"),
              std::string::npos)
        << r.out;
    // Six sides for a count of 0.
    const size_t polygon = r.out.find("  draw tool=128 ");
    ASSERT_NE(polygon, std::string::npos) << r.out;
    // Cut at the line break, so that the lines of paths printed later are not counted as sides.
    const std::string polygonLine = r.out.substr(polygon, r.out.find('\n', polygon) - polygon);
    size_t lines = 0;
    for (size_t at = polygonLine.find("CKLineTo"); at != std::string::npos; at = polygonLine.find("CKLineTo", at + 1))
        ++lines;
    EXPECT_EQ(lines, 6u) << polygonLine;
    EXPECT_NE(r.out.find("  message Under Building\n"), std::string::npos) << r.out;
    // A line, an arc from its end, then a line of two spline points.
    EXPECT_NE(r.out.find("  result 1\n"), std::string::npos) << r.out;
    // All three tools extend one path: the number after "draw continue" is the code of the tool
    // used before, 2 for the line and 32 for the arc.
    const size_t last = r.out.find("  draw tool=64 curve=4 arc=2 handles=0,0 points=0 path=CKPath(clr=0,sx=10.000000,"
                                   "sy=10.000000,sl=CKObList(e=CKLineTo(x=30.000000,y=10.000000),e=CKArcTo(");
    ASSERT_NE(last, std::string::npos) << r.out;
    // The search starts at the last state, so an earlier path cannot satisfy it. The end point is
    // screen (60, 100) halved.
    EXPECT_NE(r.out.find("e=CKLineTo(x=30.000000,y=50.000000)))\n", last), std::string::npos) << r.out;
}

TEST_F(OrvextoolDoc, EditBridgeSeparateConnectAndConversionLines)
{
    ASSERT_EQ(doc({"new", dir + "in.dru"}).exitCode, 0);
    // With two pixels a unit, the bridge at screen (100, 100) is centred on (50, 50), and its
    // width of 10 removes x 45 to 55. The later picks at 110 and 90 are then the two facing ends,
    // 55 and 45. The redo is needed before them, because the undo had made the path whole again.
    const std::string text =
        "add CKPath(clr=0,sx=20,sy=50,sl=CKObList(e=CKLineTo(x=100,y=50)))\n"
        "view 2 0 0 0 2 0\n"
        "edit bridge 100 100 10\n"
        "print\n"
        "undo\n"
        "print\n"
        "redo\n"
        "edit connect 110 100\n"
        "edit connect-move 150 150\n"
        "edit connect 90 100\n"
        "print\n"
        "edit hit 110 100\n"
        "edit to-curve\n"
        "print\n"
        "edit hit 130 100\n"
        "edit to-line\n"
        "print\n"
        "edit reset\n"
        "edit separate 110 100\n"
        "edit separate 110 100\n"
        "print\n"
        "history\n";
    const ToolRun r = doc({"edit", dir + "in.dru", script("b.txt", text)});
    EXPECT_EQ(r.exitCode, 0) << r.out;
    // The bridge: two pieces 10 units apart in place of the path; undo
    // gives the path back.
    EXPECT_NE(r.out.find("  1 CKPath(clr=0,sx=20.000000,sy=50.000000,sl=CKObList(e=CKLineTo(x=45.000000,y=50.000000)))\n"
                         "  2 CKPath(clr=0,sx=55.000000,sy=50.000000,sl=CKObList(e=CKLineTo(x=100.000000,y=50.000000)))\n"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("  0 CKPath(clr=0,sx=20.000000,sy=50.000000,sl=CKObList(e=CKLineTo(x=100.000000,y=50.000000)))\n"),
              std::string::npos)
        << r.out;
    // Connect: the second pick is the first piece's end, the first pick the
    // second piece's start (kind 4).
    EXPECT_NE(r.out.find("  3 CKPath(clr=0,sx=20.000000,sy=50.000000,sl=CKObList(e=CKLineTo(x=45.000000,y=50.000000),"
                         "e=CKLineTo(x=55.000000,y=50.000000),e=CKLineTo(x=100.000000,y=50.000000)))\n"),
              std::string::npos)
        << r.out;
    // To Curve at the node (55, 50), To Line of the new Bezier, then
    // Separate inside the line.
    EXPECT_NE(r.out.find("e=CKCurveTo("), std::string::npos) << r.out;
    // Bridge, connect, both conversions and the separation leave one entry each. The hit lines
    // only choose what the next conversion works on, and the two separate lines together add a
    // single entry.
    EXPECT_NE(r.out.find("  history undo=CKOpAddElements,CKOpAddAndDelElement,CKOpConnectPath,CKOpChangeToCurve,CKOpModifySegments,"
                         "CKOpDivideSegment redo=-\n"),
              std::string::npos)
        << r.out;
}

// Save As AI or G-code from the tool: a drawing with a single-line and a
// TrueType text, a picture and three shapes comes back, imported, with every
// path of the texts' outlines beside the shapes, where they were drawn; the
// picture, which neither file holds, is named, and the file is written.
TEST_F(OrvextoolDoc, ExportWritesTextsAsTheirOutlinesAndNamesThePicture)
{
    std::ofstream(dir + "pic.bmp", std::ios::binary) << tinyBmp();
    const std::string fonts = std::string(ORVEX_BIN_DIR) + "/Font/";
    const ToolRun single = tool({"text", "--shx", fonts + "EN/romans.shx", "--shx-ch", fonts + "CH/Chin2.shx",
                                 "--height", "12", "SINGLE line 7"});
    ASSERT_EQ(single.exitCode, 0) << single.out;
    const ToolRun trueType = tool({"text", "--font", "DejaVu Sans", "--height", "10", "Ab"});
    ASSERT_EQ(trueType.exitCode, 0) << trueType.out;
    // The strokes of eleven letters (14 paths) and three contours.
    const size_t outlines = countOf(single.out, "CKPath(") + countOf(trueType.out, "CKPath(");
    // Checks the count before it is used: 14 paths from the first text and 4 from the second.
    // Without this, texts that produced nothing would make the later comparison pass too easily.
    ASSERT_EQ(outlines, 14u + 4u);
    // The printed text is pasted behind "add" as it is, so it must be one line with its own line
    // break at the end.
    const std::string lines = "add " + single.out + "add " + trueType.out +
                              "add CKPath(clr=0,sx=10,sy=10,sl=CKObList(e=CKLineTo(x=30,y=10),e=CKLineTo(x=20,y=25),"
                              "e=CKLineTo(x=10,y=10)))\n"
                              "add CKPath(clr=0,sx=40,sy=10,sl=CKObList(e=CKLineTo(x=60,y=10)))\n"
                              "add CKPath(clr=0,sx=5,sy=40,sl=CKObList(e=CKLineTo(x=70,y=45)))\n"
                              "save\n";
    const ToolRun edit = doc({"edit", dir + "pic.bmp", script("add.txt", lines), "-o", dir + "drawing.dru"});
    ASSERT_EQ(edit.exitCode, 0) << edit.out;

    // A second program reads the exported files back; it runs through the same helper and the same
    // settings folder.
    const std::string shapetool = std::string(ORVEX_BIN_DIR) + "/shapetool";
    for (const char* format : {"AI", "G-code"}) {
        SCOPED_TRACE(format);
        // The format is not passed to the tool; the file name's ending chooses it.
        const std::string out = dir + (std::string(format) == "AI" ? "drawing.ai" : "drawing.tap");
        const ToolRun r = doc({"export", dir + "drawing.dru", out});
        EXPECT_EQ(r.exitCode, 0) << r.out;
        // Only the start of the message is compared, as it goes on with a description of the
        // picture. Leaving the picture out is reported but is not a failure.
        EXPECT_EQ(r.out.rfind("The file " + out + " holds the drawing's paths and the outlines of its texts; the " +
                                  format + " format has no form for the rest, which is not in it: the picture of ",
                              0),
                  0u)
            << r.out;
        const ToolRun back = tool({"import", out}, shapetool);
        ASSERT_EQ(back.exitCode, 0) << back.out;
        // Three shapes and 18 outline paths, 21 in all; the picture adds none.
        EXPECT_EQ(countOf(back.out, "CKPath("), 3 + outlines) << back.out;
    }
    // The AI page: x kept, y less 650 points (229.305 mm); the triangle.
    EXPECT_NE(tool({"import", dir + "drawing.ai"}, shapetool).out.find("sx=10.000000,sy=-219.305"),
              std::string::npos);

    // A file name with another ending is refused as wrong usage, and no file is made.
    const ToolRun refused = doc({"export", dir + "drawing.dru", dir + "drawing.png"});
    EXPECT_EQ(refused.exitCode, 2);
    EXPECT_EQ(refused.out, "orvextool: " + dir + "drawing.png: drawings are exported as .ai or .tap files\n");
    EXPECT_FALSE(std::filesystem::exists(dir + "drawing.png"));
}
