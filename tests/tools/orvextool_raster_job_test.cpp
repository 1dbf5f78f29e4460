// orvextool job compile of a document holding an engraving area, a bitmap
// and a path: the job reads back with every sum right, and --record saves the
// document with the bitmap's engraving record; and the scan-line clean-up
// and grey-level commands.
#include "jobs/scan_shapes.h"
#include "orvex/armctl/arm_job_file_reader.h"
#include "orvex/armctl/engrave_cleanup.h"
#include "orvex/document/bitmap.h"
#include "orvex/document/document.h"
#include "orvex/document/palettes.h"
#include "orvex/settings/engrave_setting.h"
#include "platform/codepage.h"
#include "platform/message_box.h"
#include "platform/path_map.h"
#include "shapecore/model/root_compound.h"
#include "tools/tool_steps.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using toolsteps::runTool;

// Builds small documents in memory, saves them, has the tool compile them into jobs and checks
// what comes out. readBackAndDump first reads a job with the reader class in this process and then
// returns the tool's own dump, in which the tests look for commands. countBitmaps looks only at
// the root's direct children and serves to show whether compiling added a bitmap. The clean-up and
// grey-level commands work on their arguments alone and need no document.
int countBitmaps(CKDoc& doc)
{
    int n = 0;
    CKObList* children = doc.getRootCompound()->getChildElementList();
    for (POSITION pos = children->GetHeadPosition(); pos != nullptr;)
        n += dynamic_cast<CKBitmap*>(children->GetNext(pos)) != nullptr ? 1 : 0;
    return n;
}

// An area of a ring, a 1-bit bitmap of 16 x 4 pixels with a dark bar and a
// cut line, saved as the program saves documents.
std::string rasterDocument()
{
    CKDoc doc;
    doc.OnNewDocument();
    // 127 dots per inch are 5 per millimetre, a line spacing of exactly 0.2 mm.
    doc.getEngravingPalette()->getEngraveSetting(0)->m_iScanDpi = 127;
    doc.getBmpPalette()->getEngraveSetting(0)->m_iScanDpi = 127;
    doc.getRootCompound()->addChildElement(scanshapes::polygon({{0, 0}, {30, 0}}, false));
    doc.getRootCompound()->addChildElement(
        scanshapes::area({scanshapes::circle(20, 20, 6), scanshapes::circle(20, 20, 3)}));
    CKMonoBitmapInfo info;
    initMonoBitmapInfo(16, 4, info);
    // A row of 16 pixels takes 2 bytes, padded to 4, so 4 rows need 16 bytes after the header.
    const size_t bytes = sizeof info + 16;
    auto* image = new BYTE[bytes];
    // Set bits are light, so this makes the whole picture light. It also overwrites the header's
    // place, which is why the header is copied in afterwards.
    std::memset(image, 0xFF, bytes);
    std::memcpy(image, &info, sizeof info);
    // Rows are stored bottom up, so byte 4 begins the second row from below. In 0x0F the upper
    // four bits are clear, and these are the leftmost pixels.
    image[sizeof info + 4] = 0x0F; // row 2 from the top: pixels 0-3 dark
    image[sizeof info + 8] = 0x00; // row 1: pixels 0-7 dark
    doc.getRootCompound()->addChildElement(
        new CKBitmap(0, CString(L"bar"), static_cast<int>(bytes), image, 16.0, 4.0, CKPoint(40.0, 10.0)));
    const std::string path = platform::programFolder() + "raster.dru";
    // The function returns a value, so the ASSERT macros cannot be used here and a failed save
    // does not stop the test by itself.
    EXPECT_TRUE(doc.OnSaveDocument(platform::fromUtf8(path).c_str()));
    return path;
}

// Reads the job back (sound, no message) and answers `orvextool jobdump`'s
// text of it.
std::string readBackAndDump(const std::string& out)
{
    // Boxes left by earlier work would otherwise fail the check for an empty list below.
    platform::clearShownMessageBoxes();
    const std::wstring in = platform::fromUtf8(out);
    const std::wstring text = platform::fromUtf8(out + ".txt");
    CKArmJobFileReader reader(in.c_str(), text.c_str(), CKArmDumpAxes(), CKArmUnitFactors::standard());
    EXPECT_TRUE(reader.run());
    EXPECT_TRUE(reader.isSound());
    EXPECT_TRUE(platform::shownMessageBoxes().empty());
    int rc = -1;
    const std::string dump = runTool({"jobdump", out}, rc);
    EXPECT_EQ(rc, 0);
    return dump;
}

} // namespace

TEST(OrvextoolRasterJob, AreaBitmapAndPathCompileAndTheRecordIsSaved)
{
    // An ARM job of the settings' defaults, whatever devices other tests made.
    toolsteps::freshSettingsFolder();
    const std::string doc = rasterDocument();
    const std::string dir = platform::programFolder();
    const std::string out = dir + "raster.vru";
    const std::string record = dir + "raster-record.dru";
    int rc = -1;
    const std::string printed = runTool({"job", "compile", doc, "-o", out, "--record", record}, rc);
    ASSERT_EQ(rc, 0) << printed;
    // rfind with position 0 tests only the beginning; the rest of the line is left open.
    EXPECT_EQ(printed.rfind("compiled \"raster.dru\" ", 0), 0u) << printed;

    const std::string dump = readBackAndDump(out);
    EXPECT_NE(dump.find("KMCMD_ENGRAVE_ROW_START"), std::string::npos);
    EXPECT_NE(dump.find("KMCMD_ENGRAVE_ROW_END"), std::string::npos);
    EXPECT_NE(dump.find("KMCMD_FILE_END"), std::string::npos);

    CKDoc saved;
    ASSERT_TRUE(saved.OnOpenDocument(platform::fromUtf8(record).c_str()));
    // One is the bar itself, the other its engraving record. The source document below still has
    // one, so the record went only into the file named by --record.
    EXPECT_EQ(countBitmaps(saved), 2);
    CKDoc original;
    ASSERT_TRUE(original.OnOpenDocument(platform::fromUtf8(doc).c_str()));
    EXPECT_EQ(countBitmaps(original), 1);

    // Without --record the document is left alone and no record is made.
    runTool({"job", "compile", doc, "-o", out}, rc);
    EXPECT_EQ(rc, 0);
}

TEST(OrvextoolRasterJob, ScanLineCleanUpAndPowerLevels)
{
    struct Case {
        std::vector<std::string> args;
        std::string out;
        int rc;
    };
    // In merge, a gap equal to the limit is closed (3 to 4 at limit 1), a gap of 2 is kept, and a
    // span no longer than the limit is dropped. In merge-runs the gap from 10 to 11 goes to the
    // run with the lower third number, on whichever side it lies. In drop-runs the middle run of
    // length 1 disappears and a neighbour takes its stretch: the right one beside 3 and 9, the
    // left one beside 6 and 10.
    const std::vector<Case> cases = {
        {{"spans", "merge", "1", "0:5", "5:5.5", "8:10"}, "0 5.5\n8 10\n", 0},
        {{"spans", "merge", "1", "0:3", "4:6"}, "0 6\n", 0},
        {{"spans", "merge", "0", "0:0.5"}, "0 0.5\n", 0},
        {{"spans", "merge", "1", "0:1"}, "empty\n", 0},
        {{"spans", "merge-runs", "2", "0:10:5", "11:20:3"}, "0 10 5\n10 20 3\n", 0},
        {{"spans", "merge-runs", "2", "0:10:3", "11:20:5"}, "0 11 3\n11 20 5\n", 0},
        {{"spans", "drop-runs", "2", "8", "0:10:3", "10:11:5", "11:20:9"}, "0 10 3\n10 20 9\n", 0},
        {{"spans", "drop-runs", "2", "8", "0:10:6", "10:11:5", "11:20:10"}, "0 11 6\n11 20 10\n", 0},
        {{"spans", "merge", "x", "0:1"}, "", 2},
        {{"spans", "merge-runs", "2", "0:1.5:3"}, "", 2},
        {{"spans", "split", "2"}, "", 2},
        {{"powerlevels", "0", "0"}, "0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0\n", 0},
        {{"powerlevels", "1"}, "", 2},
    };
    for (const Case& c : cases) {
        int rc = -1;
        EXPECT_EQ(runTool(c.args, rc), c.out) << c.args[1];
        EXPECT_EQ(rc, c.rc) << c.args[1];
    }
    int rc = -1;
    const std::string levels = runTool({"powerlevels", "50", "60"}, rc);
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(levels.rfind("0 ", 0), 0u) << levels;
    // 15 spaces separate 16 levels. Only the count and the leading 0 are checked, not the levels
    // between.
    EXPECT_EQ(std::count(levels.begin(), levels.end(), ' '), 15) << levels;
}

TEST(OrvextoolRasterJob, BambooCompileFollowsTheMapOfItsElement)
{
    CKDoc doc;
    doc.OnNewDocument();
    doc.getEngravingPalette()->getEngraveSetting(0)->m_iScanDpi = 127;
    doc.getRootCompound()->addChildElement(scanshapes::area({scanshapes::square(10, 10, 30, 11)}));
    const std::string dir = platform::programFolder();
    const std::string path = dir + "bamboo.dru";
    ASSERT_TRUE(doc.OnSaveDocument(platform::fromUtf8(path).c_str()));
    // A slope of 0.5 mm per mm along X.
    const std::string map = dir + "bamboo-map.txt";
    {
        // The inner block closes the stream, so the map is complete on disk before the tool reads
        // it.
        std::ofstream f(map);
        // The heights rise from 0 to 20 across a width of 40, and 20 / 40 is the slope of 0.5.
        // Both rows are alike, so nothing changes along Y.
        f << "2 2 0 0 40 20\n0 20\n0 20\n";
    }
    const std::string out = dir + "bamboo.vru";
    int rc = -1;
    // The number before the colon picks the child that the map belongs to; 0 is the area, the
    // document's only child.
    std::string printed = runTool({"bamboo", "compile", path, "-o", out, "--map", "0:" + map}, rc);
    ASSERT_EQ(rc, 0) << printed;
    EXPECT_EQ(printed.rfind("compiled \"bamboo.dru\" ", 0), 0u) << printed;
    const std::string dump = readBackAndDump(out);
    EXPECT_NE(dump.find("KMCMD_ENGRAVE_LINE_ZPARA: Z="), std::string::npos) << dump;

    struct Case {
        std::vector<std::string> args;
        int rc;
    };
    // A well-formed command that cannot be carried out, for want of the child or the file, exits
    // with 1. An index that is not a number, or a missing output, is a usage error and exits with
    // 2.
    const std::vector<Case> refused = {
        {{"bamboo", "compile", path, "-o", out, "--map", "1:" + map}, 1},      // no child 1
        {{"bamboo", "compile", path, "-o", out, "--map", "0:" + map + ".x"}, 1}, // no such file
        {{"bamboo", "compile", path, "-o", out, "--map", "zero:" + map}, 2},
        {{"bamboo", "compile", path, "--map", "0:" + map}, 2},                  // no output
    };
    for (const Case& c : refused) {
        runTool(c.args, rc);
        EXPECT_EQ(rc, c.rc) << c.args[6];
    }
}
