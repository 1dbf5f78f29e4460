// Paths handed to a library that takes narrow text: a name the code page
// carries goes as its GBK bytes; any other names the same file by a text the
// code page carries, through which the file reads and writes as itself.
#include "platform/codepage.h"
#include "platform/narrow_path.h"
#include "platform/path_map.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

std::string bytesOf(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Reads the file the narrow text names as the library does: the text back
// to wide, mapped to this system's name.
std::string readThrough(const std::string& narrow)
{
    return bytesOf(platform::mapPath(platform::fromNarrow(narrow)));
}

TEST(NarrowFilePath, NamesEveryFileByTextTheCodePageCarries)
{
    const std::string dir = platform::programFolder() + "narrow-path/";
    std::filesystem::remove_all(dir);
    struct Case {
        const char* name;
        bool carried;  // GBK holds every character
    };
    const Case cases[] = {
        {"plain/job.rd", true},
        {"\u4e2d\u6587/\u4f5c\u4e1a.rd", true},
        {"\u00fcn\u00ef/x.rd", false},
        {"\u00e9\U0001F600/\u00ef.upd", false},
        {"plain/\u0e01.rd", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = dir + c.name;
        std::filesystem::create_directories(std::filesystem::path(file).parent_path());
        std::ofstream(file, std::ios::binary) << "before";
        const std::wstring wide = platform::fromUtf8(file);
        platform::NarrowFilePath narrow(wide);
        ASSERT_TRUE(narrow.ok());
        EXPECT_EQ(narrow.throughDescriptor(), !c.carried);
        if (c.carried)
            EXPECT_EQ(narrow.text(), platform::toNarrow(wide));
        else
            EXPECT_EQ(narrow.text().rfind("/proc/self/fd/", 0), 0u) << narrow.text();
        // Read and written through the text, the file is the file.
        EXPECT_EQ(readThrough(narrow.text()), "before");
        {
            std::FILE* out = std::fopen(platform::mapPath(platform::fromNarrow(narrow.text())).c_str(), "wb");
            ASSERT_NE(out, nullptr);
            std::fputs("after", out);
            std::fclose(out);
        }
        EXPECT_EQ(bytesOf(file), "after");
    }
    // A name the code page cannot carry of a file that is not there cannot
    // be named; one it carries is passed as it is.
    platform::NarrowFilePath missing(platform::fromUtf8(dir + "\u00fcn\u00ef/missing.rd"));
    EXPECT_FALSE(missing.ok());
    EXPECT_EQ(errno, ENOENT);
    EXPECT_TRUE(missing.text().empty());
    EXPECT_TRUE(platform::NarrowFilePath(platform::fromUtf8(dir + "plain/missing.rd")).ok());
    EXPECT_FALSE(platform::NarrowFilePath(L"").ok());
}

} // namespace
