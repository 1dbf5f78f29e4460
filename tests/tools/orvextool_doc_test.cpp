// orvextool doc run as a program: new, cat, roundtrip and edit scripts with
// the state line after each command.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/path_map.h"
#include "platform/process.h"

namespace {

const std::string kTool = std::string(ORVEX_BIN_DIR) + "/orvextool";

struct ToolRun {
    int exitCode = -1;
    std::string out;  // standard output and error together
};

// Runs "orvextool doc ARGS" with a program folder of its own (the tool loads
// the settings there, and start-up writes missing keys).
ToolRun doc(const std::vector<std::string>& args)
{
    static const std::string home = platform::programFolder() + "doctool-home";
    // The shell only sets the folder and joins the two streams; the
    // arguments reach the tool as they are.
    std::vector<std::string> argv = {"/bin/sh", "-c",
                                     "ORVEX_HOME=\"$1\"; export ORVEX_HOME; shift; exec \"$0\" \"$@\" 2>&1",
                                     kTool, home, "doc"};
    argv.insert(argv.end(), args.begin(), args.end());
    ToolRun r;
    const platform::ProcessResult p = platform::runProcess(argv, 300000, &r.out);
    EXPECT_TRUE(p.started);
    r.exitCode = p.exitCode;
    return r;
}

std::string readBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class OrvextoolDoc : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = platform::programFolder() + "doctool-" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name() + "/";
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
    }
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
    EXPECT_EQ(cat.out.rfind("verMajor=1,verMinor=5,colorPalette=CKColorPalette(m_IndexColorList=CKObList(e=", 0), 0u);
    EXPECT_EQ(cat.out.find(",root="), std::string::npos);
    EXPECT_EQ(cat.out.find('\n'), cat.out.size() - 1);

    ASSERT_EQ(doc({"roundtrip", dir + "a.dru", dir + "b.dru"}).exitCode, 0);
    EXPECT_EQ(readBytes(dir + "b.dru"), readBytes(dir + "a.dru"));

    // Refusals: a file the document cannot read, a missing file, a target
    // that is not a document file, usage errors.
    std::ofstream(dir + "x.txt") << "text";
    const ToolRun unreadable = doc({"cat", dir + "x.txt"});
    EXPECT_EQ(unreadable.exitCode, 1);
    EXPECT_NE(unreadable.out.find("cannot be opened"), std::string::npos);
    EXPECT_EQ(doc({"cat", dir + "missing.dru"}).exitCode, 1);
    EXPECT_EQ(doc({"roundtrip", dir + "a.dru", dir + "b.txt"}).exitCode, 1);
    EXPECT_FALSE(std::filesystem::exists(dir + "b.txt"));
    EXPECT_EQ(doc({"new"}).exitCode, 2);
    EXPECT_EQ(doc({"frobnicate"}).exitCode, 2);
}

TEST_F(OrvextoolDoc, EditScriptPrintsTheStateAfterEachCommand)
{
    ASSERT_EQ(doc({"new", dir + "in.dru"}).exitCode, 0);
    const std::string path = "CKPath(clr=0,sx=%,sy=0,sl=CKObList(e=CKLineTo(x=#,y=0)))";
    auto line = [&](int from, int to) {
        std::string p = path;
        p.replace(p.find('%'), 1, std::to_string(from));
        p.replace(p.find('#'), 1, std::to_string(to));
        return p;
    };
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
    EXPECT_EQ(again.exitCode, 0);
    EXPECT_EQ(again.out, "1: modified=1 undo=1 redo=0 children=0 selected=-\n"
                         "2: modified=0 undo=0 redo=1 children=0,1 selected=1\n"
                         "3: modified=0 undo=0 redo=1 children=0,1 selected=0\n");
}

TEST_F(OrvextoolDoc, EditScriptErrorsNameTheirLine)
{
    ASSERT_EQ(doc({"new", dir + "in.dru"}).exitCode, 0);
    const std::string add = "add CKPath(clr=0,sx=0,sy=0,sl=CKObList(e=CKLineTo(x=1,y=0)))\n";
    struct Case {
        std::string script;
        std::string message;
    };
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
        EXPECT_NE(r.out.find("e.txt" + c.message), std::string::npos) << r.out;
    }
}
