// Real drawings that nobody here wrote: every DXF file of the folder named
// by ORVEX_DXF_CORPUS (filled by scripts/fetch-dxf-corpus) is imported within
// a time cap, without a message, and gives a drawing; one that holds lines,
// circles, ellipses or polylines gives a drawing that is not empty.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "intake/dxf_test_support.h"

using namespace dxf_test;

namespace {

namespace fs = std::filesystem;

// Counts the outline entities of the ENTITIES section with a plain scan of
// the groups, independent of the reader.
int countOutlineEntities(const std::string& bytes)
{
    std::istringstream in(bytes);
    std::string code;
    std::string value;
    bool inEntities = false;
    bool sectionName = false;
    int count = 0;
    auto trim = [](std::string s) {
        const auto b = s.find_first_not_of(" \t\r\n");
        const auto e = s.find_last_not_of(" \t\r\n");
        return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
    };
    while (std::getline(in, code) && std::getline(in, value)) {
        code = trim(code);
        value = trim(value);
        if (sectionName) {
            inEntities = code == "2" && value == "ENTITIES";
            sectionName = false;
            continue;
        }
        if (code != "0")
            continue;
        if (value == "SECTION")
            sectionName = true;
        else if (value == "ENDSEC")
            inEntities = false;
        else if (inEntities && (value == "LINE" || value == "CIRCLE" || value == "ELLIPSE" ||
                                value == "POLYLINE" || value == "LWPOLYLINE"))
            ++count;
    }
    return count;
}

bool hasDxfExtension(const fs::path& p)
{
    std::string ext = p.extension().string();
    for (char& c : ext)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext == ".dxf";
}

TEST(DxfCorpus, ImportsEveryDrawingOfTheCorpus)
{
    const char* folder = std::getenv("ORVEX_DXF_CORPUS");
    if (folder == nullptr || *folder == 0 || !fs::is_directory(folder))
        GTEST_SKIP() << "ORVEX_DXF_CORPUS names no folder (scripts/fetch-dxf-corpus fills one)";
    std::vector<fs::path> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file() && hasDxfExtension(entry.path()))
            files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    if (files.empty())
        GTEST_SKIP() << "no DXF file under " << folder;

    // Generous for a sanitizer build; a sound import of these files takes
    // milliseconds.
    constexpr double kSecondsPerFile = 30.0;
    int withOutlines = 0;
    long paths = 0;
    for (const fs::path& file : files) {
        std::ifstream in(file, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const int outlines = countOutlineEntities(bytes);

        ListPalette palette;
        platform::clearShownMessageBoxes();
        const auto started = std::chrono::steady_clock::now();
        CKDxfFrontEnd frontEnd(1.0, 0, 0, 0);
        std::unique_ptr<CKRootCompound> root(frontEnd.read(&palette, CString::FromUtf8(file.string())));
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();

        EXPECT_LT(seconds, kSecondsPerFile) << file;
        ASSERT_NE(root, nullptr) << file;
        EXPECT_TRUE(platform::shownMessageBoxes().empty()) << file;
        if (outlines > 0) {
            ++withOutlines;
            EXPECT_GT(childCount(root.get()), 0) << file << " has " << outlines << " outline entities";
            const CKRect box = root->getBBox();
            EXPECT_TRUE(std::isfinite(box.left) && std::isfinite(box.top) && std::isfinite(box.right) &&
                        std::isfinite(box.bottom))
                << file;
        }
        paths += childCount(root.get());
    }
    platform::clearShownMessageBoxes();
    std::printf("[ corpus   ] %zu files, %d with outline entities, %ld elements imported\n", files.size(),
                withOutlines, paths);
}

} // namespace
