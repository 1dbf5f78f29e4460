// orvextool text, label and font run as a program: the element's text form
// appears byte for byte in the saved document, labels keep their font, the
// registry form round-trips, and failures exit 1 with a message.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/path_map.h"
#include "platform/process.h"

namespace {

const std::string kTool = std::string(ORVEX_BIN_DIR) + "/orvextool";
// The --shx cases need a stroke font that loads, so they take the one lying beside the built tool.
const std::string kRomans = std::string(ORVEX_BIN_DIR) + "/Font/EN/romans.shx";

struct ToolRun {
    int exitCode = -1;
    std::string out;  // standard output and error together
};

// Runs the tool through a shell, which gets the tool's path as $0 and the home folder as $1; after
// the shift, "$@" holds just the tool's arguments. Because exec replaces the shell, the exit code
// is the tool's own, while 99 means the home folder could not be made or entered.
ToolRun tool(const std::vector<std::string>& args)
{
    // One home serves all calls, so a font saved by one run is there for the next. It is a folder
    // of its own, apart from the program folder of the test itself.
    static const std::string home = platform::programFolder() + "texttool-home";
    std::vector<std::string> argv = {"/bin/sh", "-c",
                                     "ORVEX_HOME=\"$1\"; export ORVEX_HOME; mkdir -p \"$1\" && cd \"$1\" || exit 99; shift; exec \"$0\" \"$@\" 2>&1", kTool,
                                     home};
    argv.insert(argv.end(), args.begin(), args.end());
    ToolRun r;
    const platform::ProcessResult p = platform::runProcess(argv, 300000, &r.out);
    EXPECT_TRUE(p.started);
    r.exitCode = p.exitCode;
    return r;
}

// The path ends in a slash, so callers append a file name directly.
std::string folder()
{
    const std::string dir = platform::programFolder() + "texttool-out/";
    std::filesystem::create_directories(dir);
    return dir;
}

TEST(OrvextoolText, ElementsAppearInTheirDocumentByteForByte)
{
    // Text and label each appear with a named font and with an SHX file. The first text holds a
    // quote, a backslash and a line break, the characters whose stored form differs from what was
    // typed.
    const std::vector<std::vector<std::string>> cases = {
        {"text", "--font", "DejaVu Sans", "--height", "8", "--space", "0.5", "--color", "3", "Ab\"c\\d\nx"},
        {"text", "--shx", kRomans, "--height", "6", "Ag-1"},
        {"label", "--font", "DejaVu Sans", "--bold", "--height", "5", "ACME", "2026", "0007"},
        {"label", "--shx", kRomans, "--sep", "/", "--height", "4", "A", "B", "7"},
    };
    int n = 0;
    for (const auto& args : cases) {
        const ToolRun printed = tool(args);
        ASSERT_EQ(printed.exitCode, 0) << printed.out;
        ASSERT_FALSE(printed.out.empty());
        // Drops the newline that ends the printed form. The check for empty output has to come
        // first, as size() - 1 would wrap around on an empty string.
        const std::string text = printed.out.substr(0, printed.out.size() - 1);
        // rfind with position 0 can match only at the start, so this is a test for the prefix.
        EXPECT_EQ(text.rfind(args[0] == "text" ? "CKText(m_sText=" : "CKJumpFileLabel(", 0), 0u);
        const std::string dru = folder() + std::to_string(n++) + ".dru";
        std::vector<std::string> save = args;
        // The same arguments with -o write a document instead, and doc cat must then show the very
        // text printed before.
        save.insert(save.end(), {"-o", dru});
        ASSERT_EQ(tool(save).exitCode, 0);
        const ToolRun cat = tool({"doc", "cat", dru});
        ASSERT_EQ(cat.exitCode, 0) << cat.out;
        EXPECT_NE(cat.out.find(text), std::string::npos) << args[0] << " " << args.back();
    }
    // The stored text keeps CR LF line breaks and the escapes.
    EXPECT_NE(tool(cases[0]).out.find("m_sText=\"Ab\\\"c\\\\d\r\nx\""), std::string::npos);
    // With --outline the letters become a compound of paths, so no CKText element leads the
    // output.
    const ToolRun outline = tool({"text", "--font", "DejaVu Sans", "--outline", "AB"});
    EXPECT_EQ(outline.out.rfind("CKRootCompound(", 0), 0u);
}

TEST(OrvextoolText, FontRegistryFormRoundTrips)
{
    ASSERT_EQ(tool({"font", "save", "--height", "12.345", "--space", "-2.5", "--shx", "a.shx", "--italic"}).exitCode,
              0);
    // Height and space come from the saved form, where 12.345 has become 12.34; the colour index 4
    // comes from this command line.
    const ToolRun shown = tool({"font", "show", "--registry", "--color", "4"});
    ASSERT_EQ(shown.exitCode, 0) << shown.out;
    EXPECT_NE(shown.out.find("m_bSingleLine=1,m_bBold=0,m_bItalic=1,"), std::string::npos) << shown.out;
    EXPECT_NE(shown.out.find("m_dFontHeight=12.340000,m_dFontSpace=-2.500000,m_iColorIndex=4,"), std::string::npos);
    // Without --registry the saved font must not show through: the height is 100 again, although
    // 12.34 is still stored.
    const ToolRun defaults = tool({"font", "show"});
    EXPECT_NE(defaults.out.find("m_dFontHeight=100.000000,m_dFontSpace=0.000000,m_iColorIndex=0,m_dLineSpacing=10"),
              std::string::npos);
}

TEST(OrvextoolText, FailuresExitOneWithAMessage)
{
    // In order: a text of blanks only, a missing font file, a height that is no number, a label
    // with a missing font, and an output name ending in .txt.
    const std::vector<std::vector<std::string>> cases = {
        {"text", "--font", "DejaVu Sans", "   "},
        {"text", "--shx", "/no/such.shx", "A"},
        {"text", "--height", "x", "A"},
        {"label", "--shx", "/no/such.shx", "A", "B", "C"},
        {"text", "A", "-o", folder() + "a.txt"},
    };
    for (const auto& args : cases) {
        const ToolRun r = tool(args);
        EXPECT_EQ(r.exitCode, 1) << args[1] << " " << args.back();
        // The message can be looked for in out because tool() joins standard error to standard
        // output.
        EXPECT_NE(r.out.find("orvextool: "), std::string::npos) << r.out;
    }
}

} // namespace
