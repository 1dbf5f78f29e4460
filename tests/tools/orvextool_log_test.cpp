// orvextool log run as a program on the test's program folder.
#include "platform/path_map.h"
#include "platform/process.h"

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

const std::string kTool = std::string(ORVEX_BIN_DIR) + "/orvextool";

// Returns the whole file unchanged. A file that cannot be opened gives an empty string, so a
// caller must check the size before counting back from the end.
std::string bytesOf(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The text with each time stamp "Y-M-D-hh:mm:ss " replaced by "T ".
std::string withoutStamps(const std::string& text)
{
    std::string out;
    // A stamp is tried at each position. If the whole pattern fits, i jumps past it; otherwise one
    // character is copied and the search restarts at the next. "2024-1-5-10:20:30 OpenFile"
    // becomes "T OpenFile", while "10:20:30" alone stays as it is.
    for (size_t i = 0; i < text.size();) {
        size_t j = i;
        // Takes up to max digits and leaves j behind them. The cast is needed because the log text
        // holds UTF-8 bytes, which may be negative as char, and isdigit is undefined for those.
        auto digits = [&](size_t min, size_t max) {
            size_t n = 0;
            while (j < text.size() && n < max && std::isdigit(static_cast<unsigned char>(text[j]))) {
                ++j;
                ++n;
            }
            return n >= min;
        };
        // This moves j on even when the character differs. That does no harm, because the && chain
        // then stops and j is set afresh from i on the next pass.
        auto mark = [&](char c) { return j < text.size() && text[j++] == c; };
        if (digits(1, 4) && mark('-') && digits(1, 2) && mark('-') && digits(1, 2) && mark('-') && digits(2, 2) &&
            mark(':') && digits(2, 2) && mark(':') && digits(2, 2) && mark(' ')) {
            out += "T ";
            i = j;
        } else {
            out += text[i++];
        }
    }
    return out;
}

// The log is removed first, so show must fail with exit code 1 before the first append. The
// rejected appends return 2 and must leave no trace, since the text shown later holds just the two
// good entries.
TEST(OrvextoolLog, AppendShowAdaptersAndReport)
{
    const std::string home = platform::programFolder();
    std::filesystem::remove(home + "log.tmp");
    std::string out;
    EXPECT_EQ(platform::runProcess({kTool, "log", "show"}, 300000, &out).exitCode, 1);
    EXPECT_EQ(platform::runProcess({kTool, "log", "append", "0", "a.rd"}, 300000).exitCode, 0);
    EXPECT_EQ(platform::runProcess({kTool, "log", "append", "7", "Größe"}, 300000).exitCode, 0);
    for (const char* bad : {"x", "1.5", ""})
        EXPECT_EQ(platform::runProcess({kTool, "log", "append", bad, "t"}, 300000).exitCode, 2) << bad;
    EXPECT_EQ(platform::runProcess({kTool, "log", "append", "0"}, 300000).exitCode, 2);
    // The log is UTF-16 little-endian: a byte order mark, then the first digit of the year as two
    // bytes. The literal is split because "\xFE2" would be read as one hex escape, and the length
    // 4 keeps the zero byte.
    EXPECT_EQ(bytesOf(home + "log.tmp").substr(0, 4), std::string("\xFF\xFE" "2\0", 4));

    out.clear();
    ASSERT_EQ(platform::runProcess({kTool, "log", "show"}, 300000, &out).exitCode, 0);
    // Type 0 puts OpenFile before its text and ends the line, while type 7 stores the bare text
    // with no line end.
    EXPECT_EQ(withoutStamps(out), "T OpenFile a.rd\r\nT Größe");

    out.clear();
    ASSERT_EQ(platform::runProcess({kTool, "log", "adapters"}, 300000, &out).exitCode, 0);
    const size_t lineEnd = out.find('\n');
    ASSERT_NE(lineEnd, std::string::npos) << out;
    EXPECT_EQ(out.rfind("Adapter", 0), 0u) << out;
    EXPECT_EQ(out.compare(lineEnd + 1, 2, "IP"), 0) << out;
    // The second line break must also be the last character, so the output is exactly two lines,
    // one of adapters and one of IPs.
    EXPECT_EQ(out.find('\n', lineEnd + 1), out.size() - 1) << out;

    const std::string report = home + "report.tmp";
    std::filesystem::remove(report);
    ASSERT_EQ(platform::runProcess({kTool, "log", "report", report}, 300000).exitCode, 0);
    const std::string bytes = bytesOf(report);
    // Six bytes are the two of the byte order mark plus a closing CR LF at two bytes each.
    // Stopping here also keeps size() - 4 below from wrapping around on a short file.
    ASSERT_GE(bytes.size(), 6u);
    EXPECT_EQ(bytes.substr(0, 2), "\xFF\xFE");
    EXPECT_EQ(bytes.substr(bytes.size() - 4), std::string("\r\0\n\0", 4));
    EXPECT_EQ(platform::runProcess({kTool, "log", "report", "/no/such/folder/r.tmp"}, 300000).exitCode, 1);
}

// A connect entry takes its form from the current device of the program
// folder, as in the program: a device that connects by network (the
// default connect type) gives the WLAN form with the adapter texts.
TEST(OrvextoolLog, ConnectEntryFollowsTheCurrentDevice)
{
    const std::string home = platform::programFolder();
    std::filesystem::remove(home + "log.tmp");
    // Without the old device folders, the device created next is the only one and so the current
    // one that the connect entry follows.
    std::filesystem::remove_all(home + "ini");
    ASSERT_EQ(platform::runProcess({kTool, "device", "create", "--type", "90140000", "--name", "Net", "--ip",
                                    "127.0.0.1"},
                                   10000)
                  .exitCode,
              0);
    ASSERT_EQ(platform::runProcess({kTool, "log", "append", "1", "hello"}, 20000).exitCode, 0);
    std::string out;
    ASSERT_EQ(platform::runProcess({kTool, "log", "show"}, 10000, &out).exitCode, 0);
    const std::string shown = withoutStamps(out);
    EXPECT_EQ(shown.rfind("T Connect-WLAN Adapter", 0), 0u) << shown;
    EXPECT_NE(shown.find("IP"), std::string::npos) << shown;
    // Seven is the length of "hello" plus CR LF, so the appended text must close the entry after
    // the adapter texts.
    EXPECT_EQ(shown.substr(shown.size() - 7), "hello\r\n") << shown;
}

} // namespace
