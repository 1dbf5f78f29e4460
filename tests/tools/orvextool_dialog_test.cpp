// orvextool dialog and edithistory run as programs: scripts of events, the
// boxes and dumps they print, the answers queued for nested dialogs and
// pickers, and what the run leaves in the document and the settings.
#include "orvex/document/document.h"
#include "orvex/document/jump_file_label.h"
#include "orvex/document/text_element.h"
#include "platform/codepage.h"
#include "platform/path_map.h"
#include "platform/process.h"
#include "shapecore/model/path.h"
#include "shapecore/model/root_compound.h"

#include <gtest/gtest.h>
#include <cairo.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

const std::string kTool = std::string(ORVEX_BIN_DIR) + "/orvextool";

struct ToolRun {
    int exitCode = -1;
    std::string out;
};

// Runs orvextool with a program folder of its own, so the settings, presets
// and histories a run saves reach no other test (with `errors` its standard
// error is collected too).
ToolRun runTool(const std::string& home, std::vector<std::string> args, bool errors = false)
{
    // The shell only sets the folder (also the working folder); the arguments
    // reach the tool as they are.
    std::vector<std::string> argv = {"/bin/sh", "-c",
                                     std::string("ORVEX_HOME=\"$1\"; export ORVEX_HOME; mkdir -p \"$1\" && cd \"$1\" || exit 99; "
                                                 "shift; exec \"$0\" \"$@\"") +
                                         (errors ? " 2>&1" : ""),
                                     kTool, home};
    argv.insert(argv.end(), args.begin(), args.end());
    ToolRun r;
    const platform::ProcessResult p = platform::runProcess(argv, 300000, &r.out);
    EXPECT_TRUE(p.started);
    r.exitCode = p.exitCode;
    return r;
}

std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        out.push_back(line);
    return out;
}

// The lines that start with one of the prefixes, in order.
std::vector<std::string> picked(const std::string& text, const std::vector<std::string>& prefixes)
{
    std::vector<std::string> out;
    for (const std::string& line : lines(text))
        for (const std::string& p : prefixes)
            if (line.rfind(p, 0) == 0) {
                out.push_back(line);
                break;
            }
    return out;
}

class OrvextoolDialog : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = platform::programFolder() + "dialogtool-" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name() + "/";
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir + "home");
    }
    ToolRun tool(std::vector<std::string> args, bool errors = false)
    {
        return runTool(dir + "home", std::move(args), errors);
    }
    std::string script(const std::string& text)
    {
        const std::string path = dir + "script-" + std::to_string(++count) + ".txt";
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    std::string dir;
    int count = 0;
};

TEST_F(OrvextoolDialog, GridPrintsBoxesDumpsAndSavesTheSettings)
{
    ToolRun r = tool({"dialog", "grid",
                      script("dump\nset 1156 0\nclick 1\nset 1156 35\nclick 1160\nclick 1\n"), "--save"});
    EXPECT_EQ(r.exitCode, 0) << r.out;
    EXPECT_EQ(picked(r.out, {"1156 ", "1157 ", "1158 ", "1160 ", "box:", "end"}),
              (std::vector<std::string>{"1156 \"10\" en=1 chk=-1", "1157 \"10\" en=1 chk=-1",
                                        "1158 \"Dot\" en=1 chk=1", "1160 \"Dot and line\" en=1 chk=0",
                                        "box: Please enter an integer between 1 and 500.", "end ok"}));
    r = tool({"dialog", "grid", script("dump\nclick 2\n")});
    EXPECT_EQ(picked(r.out, {"1156 ", "1160 ", "end"}),
              (std::vector<std::string>{"1156 \"35\" en=1 chk=-1", "1160 \"Dot and line\" en=1 chk=1",
                                        "end cancel"}));
}

TEST_F(OrvextoolDialog, CutDialogListsLayersAndAnswersNestedDialogs)
{
    // A preset added through the name dialog and the default dialog, then a
    // check cell toggled and the dialog left open.
    ToolRun r = tool({"dialog", "cut",
                      script("answer text thick\nanswer ok\nclick 1100\nset 1076 6000\nclick 1543\n"
                             "cell 1544 0 2\nhistory 1076\ndump\n"),
                      "-o", dir + "out.dru"});
    EXPECT_EQ(r.exitCode, 0) << r.out;
    EXPECT_EQ(picked(r.out, {"1544", "1807 ", "1076 ", "history", "end"}),
              (std::vector<std::string>{"history 1076 \"6000\"", "1076 \"6000\" en=1 chk=-1", "1544 sel=0 en=1",
                                        "1544.0 \"1\",\"\",\"\",\"\",\"6000\",\"100.00\" chk=-1,1,0,-1,-1,-1",
                                        "1807 sel=0 \"thick\" en=1", "end open"}));
    EXPECT_TRUE(std::filesystem::exists(dir + "out.dru"));
    // The history was written when the dialog went away.
    r = tool({"edithistory", "271", "1076", "--add", "7000", "--add", "1+2"});
    EXPECT_EQ(r.exitCode, 0);
    // "1+2" cannot be kept by the stored form and is not added.
    EXPECT_EQ(picked(r.out, {"history"}), (std::vector<std::string>{"history 1076 \"7000\",\"6000\""}));
}

TEST_F(OrvextoolDialog, HistoryDropDownWalksAndClosesWhenTheDialogMoves)
{
    // Two stored entries, newest first: "200", "100".
    ASSERT_EQ(tool({"edithistory", "271", "1076", "--add", "100", "--add", "200"}).exitCode, 0);
    ToolRun r = tool({"dialog", "cut",
                      script("list 1076\ndblclick 1076\nlist 1076\nkey 1076 Up\nlist 1076\nmove 0 0\n"
                             "list 1076\nmove 40 30\nlist 1076\ndblclick 1076\nkey 1076 Enter\n")});
    EXPECT_EQ(r.exitCode, 0) << r.out;
    // Up on no hot row wraps to the last entry and takes it into the edit;
    // the same place keeps the list open, a move closes it; Enter closes
    // it and goes on to the dialog (its OK).
    EXPECT_EQ(picked(r.out, {"list", "end"}),
              (std::vector<std::string>{"list 1076 shown=0 hot=-1 rows=5", "list 1076 shown=1 hot=-1 rows=5",
                                        "list 1076 shown=1 hot=1 rows=5", "list 1076 shown=1 hot=1 rows=5",
                                        "list 1076 shown=0 hot=-1 rows=5", "end ok"}));
    // A control without a history is a bad line.
    r = tool({"dialog", "cut", script("list 1\n")});
    EXPECT_EQ(r.exitCode, 2);
}

TEST_F(OrvextoolDialog, ConstructorArgumentsAndPrintedRequests)
{
    ToolRun r = tool({"dialog", "precision", "--arg", "x=200", "--arg", "y=100",
                      script("set 1866 400\ndump\nset 1866 150\nclick 1\n")});
    EXPECT_EQ(r.exitCode, 0) << r.out;
    EXPECT_EQ(picked(r.out, {"1866 ", "1867 ", "box:", "end"}),
              (std::vector<std::string>{"1866 \"400\" en=1 chk=-1", "1867 \"200\" en=1 chk=-1",
                                        "box: Please input a number between 200.00 and 200000.00.", "end open"}));
    r = tool({"dialog", "split", script("set 1823 450\nclick 1827\nclick 2\n"), "--save"});
    EXPECT_EQ(picked(r.out, {"view:", "end"}),
              (std::vector<std::string>{"view: preview split border", "end cancel"}));
    r = tool({"dialog", "split", script("dump\n")});
    EXPECT_EQ(picked(r.out, {"1823 "}), (std::vector<std::string>{"1823 \"450\" en=1 chk=-1"}));
}

TEST_F(OrvextoolDialog, BadScriptsAndArgumentsFail)
{
    EXPECT_EQ(tool({"dialog", "nosuch", script("dump\n")}).exitCode, 2);
    EXPECT_EQ(tool({"dialog", "grid", script("click 9999\n")}).exitCode, 2);
    EXPECT_EQ(tool({"dialog", "grid", script("answer colour 12\n")}).exitCode, 2);
    EXPECT_EQ(tool({"dialog", "integer", "--arg", "low=x", script("dump\n")}).exitCode, 2);
    EXPECT_EQ(tool({"dialog", "grid", "--device", "99", script("dump\n")}).exitCode, 1);
    ToolRun r = tool({"dialog", "string", "--arg", "masked=1", script("set 1087 secret\ndump\nkey 1087 Enter\n")});
    EXPECT_EQ(picked(r.out, {"1087 ", "end"}),
              (std::vector<std::string>{"1087 \"******\" en=1 chk=-1", "end ok"}));
}

// The text, label and font dialogs: the preview picture, the element added
// to the document or put in place of the edited one, and the font chosen.
TEST_F(OrvextoolDialog, TextDialogPreviewIsCentredOnDarkGreyAndOkAddsTheText)
{
    const std::string png = dir + "preview.png";
    ToolRun r = tool({"dialog", "text", script("set 1169 Hi\npreview " + png + "\nclick 1\n"), "-o", dir + "t.dru"});
    EXPECT_EQ(r.exitCode, 0) << r.out;
    EXPECT_EQ(picked(r.out, {"preview", "generate", "end"}), (std::vector<std::string>{"end ok"}));

    cairo_surface_t* image = cairo_image_surface_create_from_png(png.c_str());
    ASSERT_EQ(cairo_surface_status(image), CAIRO_STATUS_SUCCESS);
    const int width = cairo_image_surface_get_width(image), height = cairo_image_surface_get_height(image);
    const unsigned char* data = cairo_image_surface_get_data(image);
    const int stride = cairo_image_surface_get_stride(image);
    int left = width, right = -1, top = height, bottom = -1;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint32_t word;
            std::memcpy(&word, data + y * stride + x * 4, 4);
            if ((word & 0xFFFFFF) == 0x404040)
                continue;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    cairo_surface_destroy(image);
    ASSERT_GE(right, 0) << "nothing drawn";
    EXPECT_NEAR(left, width - 1 - right, 2);
    EXPECT_NEAR(top, height - 1 - bottom, 2);

    CKDoc doc;
    ASSERT_TRUE(doc.OnOpenDocument(platform::fromUtf8(dir + "t.dru").c_str()));
    CKObList* children = doc.getRootCompound()->getChildElementList();
    ASSERT_NE(children, nullptr);
    ASSERT_EQ(children->GetCount(), 1);
    auto* text = dynamic_cast<CKText*>(static_cast<CKElement*>(children->GetHead()));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->getText(), CString(L"Hi"));
    EXPECT_TRUE(text->getBBox().isValid());
}

TEST_F(OrvextoolDialog, LabelDialogEditsTheLabelInPlace)
{
    ToolRun r = tool({"dialog", "label", script("set 1089 ACME\nset 1198 0041\nclick 1\n"), "-o", dir + "a.dru"});
    EXPECT_EQ(r.exitCode, 0) << r.out;
    r = tool({"dialog", "label", "--doc", dir + "a.dru", "--arg", "element=0",
              script("dump\nset 1099 x\nclick 1\n"), "-o", dir + "b.dru"});
    EXPECT_EQ(r.exitCode, 0) << r.out;
    EXPECT_EQ(picked(r.out, {"1089 ", "1198 ", "end"}),
              (std::vector<std::string>{"1089 \"ACME\" en=1 chk=-1", "1198 \"0041\" en=1 chk=-1", "end ok"}));
    // A new label counts on from the number remembered.
    r = tool({"dialog", "label", script("dump\nclick 2\n")});
    EXPECT_EQ(picked(r.out, {"1198 "}), (std::vector<std::string>{"1198 \"0042\" en=1 chk=-1"}));

    CKDoc doc;
    ASSERT_TRUE(doc.OnOpenDocument(platform::fromUtf8(dir + "b.dru").c_str()));
    CKObList* children = doc.getRootCompound()->getChildElementList();
    ASSERT_NE(children, nullptr);
    ASSERT_EQ(children->GetCount(), 1);
    auto* label = dynamic_cast<CKJumpFileLabel*>(static_cast<CKElement*>(children->GetHead()));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->getLabelText(), CString(L"ACMEx0041"));
    EXPECT_EQ(tool({"dialog", "label", "--doc", dir + "b.dru", "--arg", "element=3", script("dump\n")}).exitCode, 2);
}

TEST_F(OrvextoolDialog, FontDialogTakesASingleLineFontFromTheFileDialog)
{
    const std::string romans = std::string(ORVEX_BIN_DIR) + "/Font/EN/romans.shx";
    ToolRun r = tool({"dialog", "font", "--arg", "new=1",
                      script("answer text " + romans + "\nclick 1188\ndump\nclick 1\n")});
    EXPECT_EQ(r.exitCode, 0) << r.out;
    EXPECT_EQ(picked(r.out, {"1183 ", "1188 ", "end"}),
              (std::vector<std::string>{"1183 sel=0 \"romans\",\"Add Font...\" en=1", "1188 \"Single Line\" en=1 chk=1",
                                        "end ok"}));
    const std::vector<std::string> font = picked(r.out, {"font "});
    ASSERT_EQ(font.size(), 1u);
    EXPECT_NE(font[0].find("m_bSingleLine=1"), std::string::npos) << font[0];
    EXPECT_NE(font[0].find("m_sFontFaceNameEN=\"" + romans + "\""), std::string::npos) << font[0];
}

} // namespace

TEST_F(OrvextoolDialog, LgpMeasureWindowCutsItsValuesAndCloses)
{
    ToolRun r = tool({"dialog", "lgp-measure", script("measure 0.123456 1 2 3 -0.00005 5 6 0\ndump\nclick 2\n")});
    EXPECT_EQ(r.exitCode, 0) << r.out;
    EXPECT_EQ(picked(r.out, {"1991 ", "1992 ", "1995 ", "view", "end"}),
              (std::vector<std::string>{"1991 \"0.1234\" en=1 chk=-1", "1992 \"(5.000, 6.000)\" en=1 chk=-1",
                                        "1995 \"0\" en=1 chk=-1", "view select mode", "end open"}));
}

TEST_F(OrvextoolDialog, LgpGridDialogsOverAViewOnTheDocument)
{
    // A new dot grid: a refused size points at its box; OK generates and adds it.
    const std::string newGrid = "set g:1357 10\nset g:1358 6\nset g:1293 0\nclick 1\nfocus\nset g:1293 0.5\n"
                                "set g:1302 1\nundo\nclick 1\n";
    ToolRun r = tool({"dialog", "lgp-dot", script(newGrid), "-o", dir + "dot.dru"});
    EXPECT_EQ(r.exitCode, 0) << r.out;
    EXPECT_EQ(picked(r.out, {"box:", "focus", "generated", "undo", "end"}),
              (std::vector<std::string>{"box: Please enter an number bigger than 0!", "focus 1293", "undo 0 redo 0",
                                        "generated 1", "undo 1 redo 0", "end ok"}));
    // A line after the OK that ended the dialog is refused (nothing of the
    // dialog is left to drive) and nothing is written; the grid the dialog
    // handed over still reaches the view (nothing leaks).
    for (const char* after : {"dump\n", "print working\n", "undo\n", "click 1\n", "focus\n"}) {
        r = tool({"dialog", "lgp-dot", script(newGrid + after), "-o", dir + "after.dru"}, true);
        EXPECT_EQ(r.exitCode, 2) << after << r.out;
        EXPECT_NE(r.out.find("dialog: line 10: the dialog has ended (ok): no line is taken after it"),
                  std::string::npos)
            << after << r.out;
        EXPECT_FALSE(std::filesystem::exists(dir + "after.dru")) << after;
        EXPECT_NE(r.out.find("generated 1\n"), std::string::npos) << after;
    }
    // Editing it: Apply changes the element without a history entry; Cancel
    // then keeps the applied values as one step.
    r = tool({"dialog", "lgp-dot", "--doc", dir + "dot.dru", "--arg", "mode=edit", "--arg", "element=0",
              script("set g:1357 14\nclick 1422\nundo\nprint target\nclick 2\n"), "-o", dir + "dot2.dru"});
    EXPECT_EQ(r.exitCode, 0) << r.out;
    EXPECT_EQ(picked(r.out, {"undo", "end"}),
              (std::vector<std::string>{"undo 0 redo 0", "undo 1 redo 0", "end cancel"}));
    EXPECT_NE(r.out.find("m_dGridWidth=14.000000"), std::string::npos) << r.out;
    // A grid without value tables: no cell takes typing.
    r = tool({"dialog", "lgp-table-control", "--doc", dir + "dot.dru", "--arg", "element=0", "--arg", "control=cols",
              script("edit 1544 0 1 5\nclick 1\n")});
    EXPECT_EQ(picked(r.out, {"edit", "end"}),
              (std::vector<std::string>{"edit: cell 0 1 takes no typing", "end ok"}));
    // The line grid's pages share ids: each is named by its prefix.
    r = tool({"dialog", "lgp-line", script("set e:1976 30000\ndump\nclick g:1963\nclick g:1964\nclick 1\nfocus\n"
                                           "click 2\n")});
    EXPECT_EQ(r.exitCode, 0) << r.out;
    EXPECT_EQ(picked(r.out, {"e:1976 ", "g:1976 ", "box:", "end"}),
              (std::vector<std::string>{"g:1976 \"Constant\" en=1 chk=1", "e:1976 \"30000\" en=1 chk=-1",
                                        "box: Must choose VerLine or HorLine", "end cancel"}));
    EXPECT_EQ(tool({"dialog", "lgp-line", script("click x:1\n")}).exitCode, 2);
    EXPECT_EQ(tool({"dialog", "lgp-dot", "--arg", "mode=edit", script("dump\n")}).exitCode, 2);
}

TEST_F(OrvextoolDialog, LgpTableToolPlacesItsGridAsOneStep)
{
    {
        CKDoc doc;
        doc.OnNewDocument();
        doc.getRootCompound()->addChildElement(new CKPath(CKRect(10.0, 20.0, 70.0, 60.0)));
        ASSERT_TRUE(doc.OnSaveDocument(platform::fromUtf8(dir + "shape.dru").c_str()));
    }
    // A new table in the rectangle: the columns' table with a refused and a
    // typed cell, the counter run out, a zoom, the painted dialog, then OK.
    const std::string png = dir + "table.png";
    ToolRun r = tool({"dialog", "lgp-table", "--doc", dir + "shape.dru", "--arg", "area=0",
                      script("edit 2333 0 2 11\nedit 2333 0 2 3\ntimer 1\nprint preview\nwheel 300 300 120\n"
                             "print preview\npaint " + png + "\nundo\nclick 1\n"),
                      "-o", dir + "table.dru"});
    EXPECT_EQ(r.exitCode, 0) << r.out;
    EXPECT_EQ(picked(r.out, {"box:", "table", "undo", "end"}),
              (std::vector<std::string>{"box: Please input a number between 0.01 and 10.00.", "table ok", "table ok",
                                        "undo 0 redo 0", "undo 1 redo 0", "end ok"}));
    const std::vector<std::string> previews = picked(r.out, {"preview"});
    ASSERT_EQ(previews.size(), 2u) << r.out;
    EXPECT_EQ(previews[0].rfind("preview zoom 1 dirty 1 dots ", 0), 0u) << previews[0];
    EXPECT_EQ(previews[1].rfind("preview zoom 2 ", 0), 0u) << previews[1];
    EXPECT_TRUE(std::filesystem::exists(png));
    CKDoc out;
    ASSERT_TRUE(out.OnOpenDocument(platform::fromUtf8(dir + "table.dru").c_str()));
    ASSERT_EQ(out.getRootCompound()->getChildElementList()->GetCount(), 2);
    // Editing it: the table it was given back, the cancelled tool changes
    // nothing.
    r = tool({"dialog", "lgp-table", "--doc", dir + "table.dru", "--arg", "mode=edit", "--arg", "element=1",
              script("print target\nclick 2\n")});
    EXPECT_EQ(r.exitCode, 0) << r.out;
    EXPECT_NE(r.out.find("XDistArray=3.000000"), std::string::npos) << r.out;
    EXPECT_EQ(picked(r.out, {"undo", "end"}), (std::vector<std::string>{"undo 0 redo 0", "end cancel"}));
    EXPECT_EQ(tool({"dialog", "lgp-table", "--doc", dir + "shape.dru", "--arg", "mode=edit", "--arg", "element=0",
                    script("dump\n")})
                  .exitCode,
              2);
}

// A document the program refuses: its own message comes first on standard
// error, then the tool's.
TEST_F(OrvextoolDialog, RefusedDocumentShowsTheProgramsMessage)
{
    const std::string missing = dir + "missing.dru";
    std::vector<std::string> argv = {"/bin/sh", "-c",
                                     "ORVEX_HOME=\"$1\"; export ORVEX_HOME; mkdir -p \"$1\" && cd \"$1\" || exit 99; shift; exec \"$0\" \"$@\" 2>&1", kTool,
                                     dir + "home", "dialog", "grid", "--doc", missing, script("dump\n")};
    std::string out;
    const platform::ProcessResult p = platform::runProcess(argv, 300000, &out);
    EXPECT_EQ(p.exitCode, 1);
    EXPECT_EQ(out, "The file was not found: " + missing + ".\norvextool: dialog: cannot open " + missing + "\n");
}
