// orvextool's lines of the align, replicate, superposition, conversion, fill
// and element-replacing operations, and the "fill" dialog, run as programs:
// the state after each line, the messages the commands show, the history
// entries, and the fill record the dialog saves.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/path_map.h"
#include "platform/process.h"

namespace {

// The tool runs as a separate process from the folder given in ORVEX_BIN_DIR, so these tests judge
// it by its output, its exit code and the files it leaves.
const std::string kTool = std::string(ORVEX_BIN_DIR) + "/orvextool";

// Holds standard output and standard error merged in out, because the shell line in run()
// redirects one into the other.
struct ToolRun {
    int exitCode = -1;
    std::string out;
};

// Runs the tool through a shell that first makes the home folder, enters it and exports it as
// ORVEX_HOME. Exit code 99 means the folder could not be made or entered. Otherwise exec replaces
// the shell, so the exit code is the tool's own.
ToolRun run(const std::string& home, const std::vector<std::string>& args)
{
    // After -c and the script, the tool's path becomes $0 and home becomes $1. The shift drops
    // home, so "$@" holds just the tool's arguments, and brackets or spaces in them are not parsed
    // again by the shell.
    std::vector<std::string> argv = {"/bin/sh", "-c",
                                     "ORVEX_HOME=\"$1\"; export ORVEX_HOME; mkdir -p \"$1\" && cd \"$1\" || exit 99; shift; exec \"$0\" \"$@\" 2>&1", kTool,
                                     home};
    argv.insert(argv.end(), args.begin(), args.end());
    ToolRun r;
    const platform::ProcessResult p = platform::runProcess(argv, 300000, &r.out);
    // An ASSERT macro returns without a value and cannot stand in a function that returns one, so
    // a failed start is recorded here and the caller still gets a result.
    EXPECT_TRUE(p.started);
    r.exitCode = p.exitCode;
    return r;
}

// Splits at newlines and drops them; a final newline adds no empty entry, and empty text gives an
// empty vector.
std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        out.push_back(line);
    return out;
}

// The last CKLineTo returns to the start point, which closes the path. A and B trace the same
// outline and differ in clr alone, so they coincide for the superposition line; C is the same
// square moved 20 along x.
const char* const kSquareA =
    "CKPath(clr=1,sx=0,sy=0,sl=CKObList(e=CKLineTo(x=10,y=0),e=CKLineTo(x=10,y=10),e=CKLineTo(x=0,y=10),"
    "e=CKLineTo(x=0,y=0)))";
const char* const kSquareB =
    "CKPath(clr=2,sx=0,sy=0,sl=CKObList(e=CKLineTo(x=10,y=0),e=CKLineTo(x=10,y=10),e=CKLineTo(x=0,y=10),"
    "e=CKLineTo(x=0,y=0)))";
const char* const kSquareC =
    "CKPath(clr=3,sx=20,sy=0,sl=CKObList(e=CKLineTo(x=30,y=0),e=CKLineTo(x=30,y=10),e=CKLineTo(x=20,y=10),"
    "e=CKLineTo(x=20,y=0)))";

class OrvextoolFill : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The folder carries the running test's name, so tests of this fixture share neither
        // documents nor settings. The closing slash lets file names be appended directly.
        dir = platform::programFolder() + "filltool-" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name() + "/";
        // Clearing happens before the test, not after it, so leftovers of an earlier run cannot
        // affect the result and the files of the last run stay on disk.
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        home = dir + "home";
    }
    // The temporary stream closes at the end of its statement, so the text is on disk before the
    // tool opens it. Using the same name again replaces the old script.
    std::string script(const std::string& name, const std::string& text)
    {
        std::ofstream(dir + name, std::ios::binary) << text;
        return dir + name;
    }
    std::string dir;
    std::string home;
};

} // namespace

TEST_F(OrvextoolFill, EditLinesRunTheOperationsThroughTheHistory)
{
    ASSERT_EQ(run(home, {"doc", "new", dir + "in.dru"}).exitCode, 0);
    // State lines are looked up by script line number, so inserting a line here shifts the numbers
    // used below. The three adds make elements 0, 1 and 2. Numbers are not reused after an undo: 3
    // goes to the superposition, so the reverse makes 4, and 5 to 54 go to the fill, so the next
    // add makes 55.
    const std::string text = std::string("add ") + kSquareA + "\n" + "add " + kSquareB + "\n" + "add " + kSquareC +
                             "\n"
                             "superposition 0 1\n"         // 4: one square of the two left, numbered 3
                             "undo\n"                      // 5
                             "reverse 0\n"                 // 6: 0 becomes 4
                             "align 8 4 2\n"               // 7
                             "fill 1 1 1 2 2 0\n"          // 8: 4 and 2 selected: 2 x 25 copies
                             "history\n"                   // 9
                             "undo\n"                      // 10
                             "add CKPath(clr=3,sx=50,sy=0,sl=CKObList(e=CKLineTo(x=60,y=0)))\n"  // 11: numbered 55
                             "select 55\n"                 // 12
                             "fill\n"                      // 13: open path: string 150
                             "outline -1 55\n"             // 14: open path dropped: string 152
                             "path-start 2 30 10\n"        // 15
                             "print 56\n";                 // 16
    const ToolRun r = run(home, {"doc", "edit", dir + "in.dru", script("s.txt", text)});
    ASSERT_EQ(r.exitCode, 0) << r.out;
    const std::vector<std::string> out = lines(r.out);
    auto stateOf = [&](int n) {
        const std::string prefix = std::to_string(n) + ": ";
        for (const std::string& line : out)
            if (line.rfind(prefix, 0) == 0)
                return line;
        // An empty result makes the find checks fail with npos. It is a std::string, not "",
        // because both returns of the lambda must deduce one type.
        return std::string();
    };
    // The space after the list is part of the search, so a longer list of children would not
    // match.
    EXPECT_NE(stateOf(4).find("children=2,3 "), std::string::npos) << stateOf(4);
    EXPECT_NE(stateOf(5).find("children=0,1,2 "), std::string::npos) << stateOf(5);
    EXPECT_NE(stateOf(6).find("children=4,1,2 "), std::string::npos) << stateOf(6);
    // 25 copies in each square (a 5 x 5 lattice of 1 mm rectangles).
    EXPECT_NE(stateOf(8).find("children=4,1,2,5,6,"), std::string::npos) << stateOf(8);
    // Two squares with 25 copies make 50 new elements, and 5 + 50 - 1 = 54 is the last of them.
    EXPECT_NE(stateOf(8).find(",54 selected="), std::string::npos) << stateOf(8);
    EXPECT_NE(r.out.find("history undo=CKOpAddElements,CKOpAddElements,CKOpAddElements,CKOpReversePath,CKOpAlign,"
                         "CKOpAddElements redo=-"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("  message Selected Path should be Closed Path"), std::string::npos);
    EXPECT_NE(r.out.find("  message Part of graphics are un_realized"), std::string::npos);
    // Square 2 restarted at its node (30, 10): numbered 56 in its place.
    EXPECT_NE(stateOf(15).find("children=4,1,56,55 "), std::string::npos) << stateOf(15);
    EXPECT_NE(r.out.find("  56 CKPath(clr=3,sx=30.000000,sy=10.000000"), std::string::npos) << r.out;
}

// A replicate the command refuses (past 100,000 copies) is told and leaves
// the drawing, the history and the modified mark as they were, as the
// window's command does.
TEST_F(OrvextoolFill, ARefusedReplicateLeavesNoStep)
{
    ASSERT_EQ(run(home, {"doc", "new", dir + "in.dru"}).exitCode, 0);
    const std::string text = std::string("add ") + kSquareA + "\n" +
                             "select 0\n"                   // 2
                             "replicate 0 400 400 0 0\n";   // 3
    // The refusal is a message and not a script error, so the exit code stays 0, unlike the
    // malformed lines in BadLinesStopTheScript.
    const ToolRun r = run(home, {"doc", "edit", dir + "in.dru", script("s.txt", text)});
    ASSERT_EQ(r.exitCode, 0) << r.out;
    // Message and state are matched as one string, so nothing may be printed between them. The
    // single undo step and the modified mark come from the add; children=0 names element 0 and is
    // not a count.
    EXPECT_NE(r.out.find("  message Batch replicate would make more than 100000 copies; nothing was copied.\n3: "
                         "modified=1 undo=1 redo=0 children=0 selected=0\n"),
              std::string::npos)
        << r.out;
}

TEST_F(OrvextoolFill, BadLinesStopTheScript)
{
    ASSERT_EQ(run(home, {"doc", "new", dir + "in.dru"}).exitCode, 0);
    // A bad line ends its script, so each one gets a run of its own; otherwise the first would
    // hide the rest.
    for (const char* bad : {"align 3\n", "replicate 4 1 1 0 0\n", "fill 3 1 1 2 2 0\n", "fill 1 1 1 0 2 0\n",
                            "path-start 7 0 0\n", "swap\n"}) {
        const ToolRun r = run(home, {"doc", "edit", dir + "in.dru", script("bad.txt", bad)});
        EXPECT_EQ(r.exitCode, 1) << bad << r.out;
    }
}

TEST_F(OrvextoolFill, FillDialogDumpsValidatesAndSavesTheRecord)
{
    // The dump comes before the fields are changed. The first click on 1 meets the value 0 and is
    // answered with a box, yet the dialog stays open and takes the corrected values, and the
    // second click ends it.
    const std::string text = "click 1894\n"
                             "dump\n"
                             "set 1891 0\n"
                             "click 1\n"
                             "set 1891 2.5\n"
                             "set 1898 45\n"
                             "click 1\n";
    const ToolRun r = run(home, {"dialog", "fill", "--save", script("d.txt", text)});
    ASSERT_EQ(r.exitCode, 0) << r.out;
    EXPECT_NE(r.out.find("1894 \"Triangle\" en=1 chk=1"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("1897 \"1\" en=0"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("box: Please enter a number between 0.01 and"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("end ok"), std::string::npos);
    std::ifstream ini(home + "/ini/Setting/Setting.ini");
    std::stringstream saved;
    saved << ini.rdbuf();
    const std::string s = saved.str();
    const size_t section = s.find("[GRAPHICSFILL]");
    // The test must stop here when the section is missing, because substr with npos as its start
    // would throw.
    ASSERT_NE(section, std::string::npos) << s;
    // The window of 120 characters keeps the search near this section's start; keys written ahead
    // of these could push them out of it.
    const std::string body = s.substr(section, 120);
    EXPECT_NE(body.find("ColumnDis=2.500"), std::string::npos) << body;
    EXPECT_NE(body.find("RotateAngle=45"), std::string::npos) << body;
    EXPECT_NE(body.find("FillType=2"), std::string::npos) << body;
}
