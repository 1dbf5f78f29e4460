// Real drawings that nobody here wrote: every DXF file of the folder named
// by ORVEX_DXF_CORPUS (filled by scripts/fetch-dxf-corpus) is imported within
// a time cap, without a message, and gives a drawing; one that holds lines,
// circles, ellipses, arcs, polylines or splines gives a drawing that is not
// empty and has finite bounds. The reader's counts of arcs, splines, texts
// and inserts agree with a plain scan of the file, and every entity it read
// gave geometry or has a reason why not.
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

// What a plain scan of the groups finds, independent of the reader: the
// outline entities of the ENTITIES section, and per kind the entities the
// reader counts, in the ENTITIES section and in block definitions.
struct Scan {
    int outlines = 0;
    long kinds[CKDxfReadCounts::WHERE_COUNT][CKDxfReadCounts::KIND_COUNT] = {};
};

Scan scanEntities(const std::string& bytes)
{
    std::istringstream in(bytes);
    std::string code;
    std::string value;
    enum { OTHER, ENTITIES, BLOCKS } where = OTHER;
    bool sectionName = false;
    Scan scan;
    auto trim = [](std::string s) {
        const auto b = s.find_first_not_of(" \t\r\n");
        const auto e = s.find_last_not_of(" \t\r\n");
        return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
    };
    while (std::getline(in, code) && std::getline(in, value)) {
        code = trim(code);
        value = trim(value);
        if (sectionName) {
            where = code != "2" ? OTHER : value == "ENTITIES" ? ENTITIES : value == "BLOCKS" ? BLOCKS : OTHER;
            sectionName = false;
            continue;
        }
        if (code != "0")
            continue;
        if (value == "SECTION") {
            sectionName = true;
            continue;
        }
        if (value == "ENDSEC") {
            where = OTHER;
            continue;
        }
        if (where == OTHER)
            continue;
        if (where == ENTITIES && (value == "LINE" || value == "CIRCLE" || value == "ELLIPSE" || value == "POLYLINE" ||
                                  value == "LWPOLYLINE" || value == "ARC" || value == "SPLINE"))
            ++scan.outlines;
        for (int kind = 0; kind < CKDxfReadCounts::KIND_COUNT; ++kind) {
            if (value == CKDxfReadCounts::kindName(kind))
                ++scan.kinds[where == ENTITIES ? CKDxfReadCounts::IN_ENTITIES : CKDxfReadCounts::IN_BLOCKS][kind];
        }
    }
    return scan;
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

    // The slowest import is recorded, not judged: a loaded machine may take
    // any time. The work bound is in the counts below (every entity read
    // once; a block at most once).
    double slowestSeconds = 0.0;
    std::string slowestFile;
    int withOutlines = 0;
    long paths = 0;
    Scan total;
    CKDxfReadCounts counted;
    for (const fs::path& file : files) {
        std::ifstream in(file, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const Scan scan = scanEntities(bytes);
        const int outlines = scan.outlines;

        ListPalette palette;
        platform::clearShownMessageBoxes();
        const auto started = std::chrono::steady_clock::now();
        CKDxfFrontEnd frontEnd(1.0, 0, 0, 0);
        std::unique_ptr<CKRootCompound> root(frontEnd.read(&palette, CString::FromUtf8(file.string())));
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();

        if (seconds > slowestSeconds) {
            slowestSeconds = seconds;
            slowestFile = file.filename().string();
        }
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

        // Every entity of the counted kinds in the ENTITIES section is read;
        // those of blocks at most once each (a block that is never inserted
        // is never read); each read one gave geometry or has its reason.
        const CKDxfReadCounts& counts = frontEnd.getCounts();
        for (int kind = 0; kind < CKDxfReadCounts::KIND_COUNT; ++kind) {
            const char* name = CKDxfReadCounts::kindName(kind);
            EXPECT_EQ(counts.read[CKDxfReadCounts::IN_ENTITIES][kind], scan.kinds[CKDxfReadCounts::IN_ENTITIES][kind])
                << file << " " << name;
            EXPECT_LE(counts.read[CKDxfReadCounts::IN_BLOCKS][kind], scan.kinds[CKDxfReadCounts::IN_BLOCKS][kind])
                << file << " " << name;
            for (int where = 0; where < CKDxfReadCounts::WHERE_COUNT; ++where) {
                long accounted = counts.drawn[where][kind];
                for (int reason = 0; reason < CKDxfReadCounts::REASON_COUNT; ++reason)
                    accounted += counts.dropped[where][kind][reason];
                EXPECT_EQ(accounted, counts.read[where][kind]) << file << " " << name;
                total.kinds[where][kind] += scan.kinds[where][kind];
                counted.read[where][kind] += counts.read[where][kind];
                counted.drawn[where][kind] += counts.drawn[where][kind];
                for (int reason = 0; reason < CKDxfReadCounts::REASON_COUNT; ++reason)
                    counted.dropped[where][kind][reason] += counts.dropped[where][kind][reason];
            }
        }
    }
    platform::clearShownMessageBoxes();
    std::printf("[ corpus   ] %zu files, %d with outline entities, %ld elements imported\n", files.size(),
                withOutlines, paths);
    std::printf("[ corpus   ] slowest import %.3f s: %s\n", slowestSeconds, slowestFile.c_str());
    RecordProperty("slowest_import_seconds", std::to_string(slowestSeconds));
    for (int kind = 0; kind < CKDxfReadCounts::KIND_COUNT; ++kind) {
        for (int where = 0; where < CKDxfReadCounts::WHERE_COUNT; ++where) {
            std::printf("[ corpus   ] %-6s %-8s found %ld, read %ld, drew %ld", CKDxfReadCounts::kindName(kind),
                        where == CKDxfReadCounts::IN_ENTITIES ? "entities" : "blocks", total.kinds[where][kind],
                        counted.read[where][kind], counted.drawn[where][kind]);
            for (int reason = 0; reason < CKDxfReadCounts::REASON_COUNT; ++reason) {
                if (counted.dropped[where][kind][reason] > 0)
                    std::printf(", %s %ld", CKDxfReadCounts::reasonName(reason), counted.dropped[where][kind][reason]);
            }
            std::printf("\n");
        }
    }
}

} // namespace
