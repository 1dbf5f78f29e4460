// orvextool log run as a program on the test's program folder.
#include "platform/path_map.h"
#include "platform/process.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

namespace {

const std::string kTool = std::string(ORVEX_BIN_DIR) + "/orvextool";

std::string bytesOf(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(OrvextoolLog, AppendShowAdaptersAndReport)
{
    const std::string home = platform::programFolder();
    std::filesystem::remove(home + "log.tmp");
    std::string out;
    EXPECT_EQ(platform::runProcess({kTool, "log", "show"}, 10000, &out).exitCode, 1);
    EXPECT_EQ(platform::runProcess({kTool, "log", "append", "0", "a.rd"}, 10000).exitCode, 0);
    EXPECT_EQ(platform::runProcess({kTool, "log", "append", "7", "Größe"}, 10000).exitCode, 0);
    for (const char* bad : {"x", "1.5", ""})
        EXPECT_EQ(platform::runProcess({kTool, "log", "append", bad, "t"}, 10000).exitCode, 2) << bad;
    EXPECT_EQ(platform::runProcess({kTool, "log", "append", "0"}, 10000).exitCode, 2);
    EXPECT_EQ(bytesOf(home + "log.tmp").substr(0, 4), std::string("\xFF\xFE" "2\0", 4));

    out.clear();
    ASSERT_EQ(platform::runProcess({kTool, "log", "show"}, 10000, &out).exitCode, 0);
    const std::regex shown(R"(\d+-\d+-\d+-\d\d:\d\d:\d\d OpenFile a\.rd\r\n\d+-\d+-\d+-\d\d:\d\d:\d\d Größe)");
    EXPECT_TRUE(std::regex_match(out, shown)) << out;

    out.clear();
    ASSERT_EQ(platform::runProcess({kTool, "log", "adapters"}, 20000, &out).exitCode, 0);
    EXPECT_TRUE(std::regex_match(out, std::regex("Adapter(\\+[^\\n]+ )*\\nIP(\\+[0-9.]+)*\\n"))) << out;

    const std::string report = home + "report.tmp";
    std::filesystem::remove(report);
    ASSERT_EQ(platform::runProcess({kTool, "log", "report", report}, 20000).exitCode, 0);
    const std::string bytes = bytesOf(report);
    ASSERT_GE(bytes.size(), 6u);
    EXPECT_EQ(bytes.substr(0, 2), "\xFF\xFE");
    EXPECT_EQ(bytes.substr(bytes.size() - 4), std::string("\r\0\n\0", 4));
    EXPECT_EQ(platform::runProcess({kTool, "log", "report", "/no/such/folder/r.tmp"}, 10000).exitCode, 1);
}

} // namespace
