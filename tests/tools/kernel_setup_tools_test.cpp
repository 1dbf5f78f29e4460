// Every tool command that reaches the geometry kernel finds it set up, as
// the program does at start-up: a DXF drawing with a fit-point spline and an
// ellipse of ratio 3.5 imports whole through shapetool and orvextool, and a
// spline element lists with its box and visits as lines.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/path_map.h"
#include "platform/process.h"

namespace {

const std::string kBin = std::string(ORVEX_BIN_DIR);
const std::string kDrawing = std::string(ORVEX_TEST_DATA) + "/dxf/fit_spline_tall_ellipse.dxf";

int run(const std::vector<std::string>& argv, std::string* out = nullptr)
{
    const platform::ProcessResult r = platform::runProcess(argv, 120000, out);
    return r.started ? static_cast<int>(r.exitCode) : -1;
}

size_t count(const std::string& text, const std::string& word)
{
    size_t n = 0;
    for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + word.size()))
        ++n;
    return n;
}

TEST(KernelSetUpInTools, ImportsGiveTheSplineAndTheEllipse)
{
    struct Case {
        std::vector<std::string> argv;
    };
    const Case cases[] = {
        {{kBin + "/shapetool", "dxf", kDrawing}},
        {{kBin + "/shapetool", "import", kDrawing}},
        {{kBin + "/orvextool", "import", kDrawing}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.argv[0] + " " + c.argv[1]);
        std::string out;
        ASSERT_EQ(run(c.argv, &out), 0) << out;
        // Two paths: the spline through four points (three curves) and the
        // whole ellipse (four curves).
        EXPECT_EQ(count(out, "CKPath("), 2u) << out;
        EXPECT_EQ(count(out, "CKCurveTo("), 7u) << out;
    }
}

TEST(KernelSetUpInTools, SplineElementListsAndVisitsAsLines)
{
    const std::string doc = platform::programFolder() + "spline.dru";
    std::filesystem::remove(doc);
    ASSERT_EQ(run({kBin + "/orvextool", "element", "spline", "0,0", "10,10", "20,0", "30,10", "-o", doc}), 0);
    std::string listed;
    ASSERT_EQ(run({kBin + "/orvextool", "element", "list", doc}, &listed), 0);
    EXPECT_EQ(count(listed, "box=0.000000,0.000000,0.000000,0.000000"), 0u) << listed;
    EXPECT_NE(listed.find("CKPath"), std::string::npos) << listed;
    std::string visited;
    ASSERT_EQ(run({kBin + "/orvextool", "element", "visit", doc}, &visited), 0);
    EXPECT_GT(count(visited, "\nline "), 10u) << visited;
    EXPECT_NE(visited.find("line 30.000000 10.000000\n"), std::string::npos) << visited;
}

} // namespace
