// The job generation of the ARM compiler: the whole file of an empty job byte
// by byte, the job name in the file start, the thumbnail's scale and bits,
// the preview drawing of moves, the refusal of elements without a writer and
// the offline file that appears only when complete.
#include <gtest/gtest.h>

#include "armctl/memory_sink.h"
#include "orvex/app/app_setting.h"
#include "orvex/app/device.h"
#include "orvex/app/setting.h"
#include "orvex/armctl/arm_job_file_reader.h"
#include "orvex/armctl/arm_runner_base.h"
#include "orvex/document/bitmap.h"
#include "orvex/document/document.h"
#include "orvex/jobs/job_exporter.h"
#include "platform/dc.h"
#include "platform/local_time.h"
#include "platform/message_box.h"
#include "platform/path_map.h"
#include "shapecore/model/line_to.h"
#include "shapecore/model/path.h"
#include "shapecore/model/root_compound.h"

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using armtest::Bytes;
using armtest::cat;
using armtest::hex;
using armtest::MemorySink;

// The wall clock at 2026-12-14 15:30:45 in UTC while it lives.
class FixedClock {
public:
    FixedClock()
    {
        const char* tz = std::getenv("TZ");
        m_hadTz = tz != nullptr;
        if (m_hadTz)
            m_tz = tz;
        setenv("TZ", "UTC", 1);
        tzset();
        platform::setClockHook([] { return int64_t{1797262245000000}; });
    }
    ~FixedClock()
    {
        platform::setClockHook({});
        if (m_hadTz)
            setenv("TZ", m_tz.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    bool m_hadTz = false;
    std::string m_tz;
};

CKPath* pathOf(std::initializer_list<CKPoint> points, int colour = 0)
{
    auto it = points.begin();
    auto* path = new CKPath(*it);
    for (++it; it != points.end(); ++it)
        path->addSegment(new CKLineTo(*it));
    path->setColorIndex(colour);
    return path;
}

// Bits of the thumbnail: the smallest box around the set pixels.
struct PixelBox {
    int left = 1000, top = 1000, right = -1, bottom = -1, count = 0;
};

PixelBox setPixels(const std::vector<BYTE>& bits)
{
    PixelBox box;
    for (int y = 0; y < 60; ++y) {
        for (int x = 0; x < 120; ++x) {
            if ((bits[static_cast<size_t>(y) * 15 + x / 8] & (0x80 >> (x % 8))) == 0)
                continue;
            ++box.count;
            box.left = std::min(box.left, x);
            box.right = std::max(box.right, x);
            box.top = std::min(box.top, y);
            box.bottom = std::max(box.bottom, y);
        }
    }
    return box;
}

} // namespace

TEST(ArmJob, EmptyJobByteByByte)
{
    FixedClock clock;
    auto* sink = new MemorySink;
    CKArmRunnerBase runner(L"job", sink, nullptr, nullptr);
    CKObList none;
    ASSERT_TRUE(runner.generateJob(0.0, 100.0, &none, false));

    // 512 + 73 + laser para 13 + energy table 29 + time base 7 + device
    // para 13 + file end 9 = 656 bytes, then the two-byte file sum.
    const Bytes body = cat(cat(cat(cat(hex("A0 00 6400 0300 0000 CDCCCC3E AA"),
                                       cat(hex("B4 00 0000"), cat(Bytes(24, 0), hex("B4")))),
                                   hex("B0 00 1000 0100 C1")),
                               hex("B5 00 0000 CD00 0000 CD00 0000 4F")),
                           hex("A3 00 0000 05000C00 B4"));
    // File size 658; name "job"; mode 1 (manual start-up); 2026-12-14
    // 15:30:45; the command sum 0xD8.
    const Bytes fileStart = hex("A2 00 0000 92020000 00000000 00000000"
                                "6A6F6200 00000000 00000000 00000000 00000000"
                                "00000000 00000000 00000000 00000000 00000000"
                                "01000000 0000 0000 EA07 0C 0E 0F 1E 2D 01 D8");
    ASSERT_EQ(fileStart.size(), 73u);
    Bytes header(512, 0);
    const Bytes name = hex("6A6F62");
    std::copy(name.begin(), name.end(), header.begin());
    header[20] = 0x92;
    header[21] = 0x02;
    header[72] = 0x01;
    const Bytes date = hex("EA07 0C 0E 0F 1E 2D");
    std::copy(date.begin(), date.end(), header.begin() + 84);
    std::copy(date.begin(), date.end(), header.begin() + 92);
    // The sum of everything but the placeholders' first writing:
    // body 0x0373 + file start 0x0422 + header 0x0CF9 = 0x148E, high byte first.
    const Bytes expected = cat(cat(cat(header, fileStart), body), hex("148E"));
    EXPECT_EQ(sink->bytes, expected);
    EXPECT_EQ(runner.getJobLength(), 658u);
}

TEST(ArmJob, JobNameTakesWholeCharactersOf19Bytes)
{
    const struct {
        const wchar_t* name;
        const char* bytes; // bytes 16-35 of the file start
    } cases[] = {
        {L"job", "6A6F62 00000000000000000000000000000000 00"},
        {L"ABCDEFGHIJKLMNOPQRSTUVWXY", "4142434445464748494A4B4C4D4E4F50515253 00"},
        // Nine two-byte characters fill 18 bytes; the tenth would end past 19.
        {L"\u4E2D\u4E2D\u4E2D\u4E2D\u4E2D\u4E2D\u4E2D\u4E2D\u4E2D\u4E2D",
         "D6D0D6D0D6D0D6D0D6D0D6D0D6D0D6D0D6D0 00 00"},
        // One byte and nine characters: exactly 19 bytes and the zero.
        {L"A\u4E2D\u4E2D\u4E2D\u4E2D\u4E2D\u4E2D\u4E2D\u4E2D\u4E2D\u4E2D",
         "41D6D0D6D0D6D0D6D0D6D0D6D0D6D0D6D0D6D0 00"},
    };
    for (const auto& c : cases) {
        CKArmRunnerBase runner(c.name, new MemorySink, nullptr, nullptr);
        BYTE record[CKArmRunnerBase::FILE_START_SIZE];
        runner.writeFileStart(false, record, 100);
        EXPECT_EQ(Bytes(record + 16, record + 36), hex(c.bytes));
        EXPECT_EQ(record[4], 100);
        uint32_t sum = 0;
        for (BYTE b : record)
            sum += b;
        // The record's bytes went into the file sum.
        EXPECT_EQ(runner.getChecksum(), sum);
    }
}

TEST(ArmJob, ThumbnailScaleAndBits)
{
    const struct {
        const char* name;
        std::vector<CKPoint> points;
        PixelBox box; // count is not compared
    } cases[] = {
        // 100 x 20 mm: the width limits, 116 / 100 = 1.16; 20 mm become 23.2
        // pixels.
        {"wide", {CKPoint(10, 30), CKPoint(110, 30), CKPoint(110, 50), CKPoint(10, 50), CKPoint(10, 30)},
         {2, 2, 118, 25, 0}},
        // 10 x 40 mm: the height limits, 56 / 40 = 1.4; 14 pixels wide.
        {"tall", {CKPoint(0, 0), CKPoint(10, 0), CKPoint(10, 40), CKPoint(0, 40), CKPoint(0, 0)},
         {2, 2, 16, 58, 0}},
        // A horizontal line has no height: its width alone sets the scale.
        {"flat", {CKPoint(5, 7), CKPoint(55, 7)}, {2, 2, 118, 2, 0}},
        // A vertical line likewise by its height.
        {"upright", {CKPoint(5, 7), CKPoint(5, 27)}, {2, 2, 2, 58, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CKArmRunnerBase runner(L"t", new MemorySink, nullptr, nullptr);
        CKObList list;
        auto* path = new CKPath(c.points.front());
        for (size_t i = 1; i < c.points.size(); ++i)
            path->addSegment(new CKLineTo(c.points[i]));
        list.AddTail(path);
        const PixelBox box = setPixels(runner.thumbnailBits(&list));
        EXPECT_EQ(box.left, c.box.left);
        EXPECT_EQ(box.top, c.box.top);
        EXPECT_EQ(box.right, c.box.right);
        EXPECT_EQ(box.bottom, c.box.bottom);
    }

    // A drawing of one point: no scale, an empty thumbnail, still written.
    auto* sink = new MemorySink;
    CKArmRunnerBase runner(L"t", sink, nullptr, nullptr);
    CKObList point;
    point.AddTail(new CKPath(CKPoint(3, 3)));
    static_cast<CKPath*>(point.GetHead())->addSegment(new CKLineTo(CKPoint(3, 3)));
    runner.writeThumbnail(&point);
    EXPECT_EQ(sink->bytes, cat(hex("A9 78 3C 5D"), Bytes(900, 0)));
    // An empty list writes no thumbnail at all.
    CKObList none;
    runner.writeThumbnail(&none);
    EXPECT_EQ(sink->bytes.size(), 904u);
}

TEST(ArmJob, PreviewMovesPensPiecesAndSecondHead)
{
    const struct {
        const char* name;
        bool laserOn;
        int speedSet, speed;
        CKPoint to;
        int headMode, subMode;
        int lines;                 // LineTo calls
        std::vector<DWORD> sleeps; // waits in ms
    } cases[] = {
        // Light-off moves are drawn at once, also with the simulated speed on.
        {"off", false, 1, 1000, CKPoint(10, 0), 1, 4, 1, {}},
        // 1 mm at 1000 mm/s: no 2-mm piece; one line after 1 ms.
        {"1 mm", true, 1, 1000, CKPoint(1, 0), 1, 4, 1, {1}},
        // 10 mm at 1000 mm/s: 5 pieces of 2 ms.
        {"10 mm", true, 1, 1000, CKPoint(10, 0), 1, 4, 5, {2, 2, 2, 2, 2}},
        // 10 mm at 10000 mm/s: 1 ms in all, 0 a piece: one line, 1 ms.
        {"fast", true, 1, 10000, CKPoint(10, 0), 1, 4, 1, {1}},
        // Without the simulated speed: at once.
        {"plain", true, 0, 1000, CKPoint(10, 0), 1, 4, 1, {}},
        // A simulated speed of 0 has no time: at once.
        {"zero speed", true, 1, 0, CKPoint(10, 0), 1, 4, 1, {}},
        // Two heads both cutting: every piece twice.
        {"two heads", true, 1, 1000, CKPoint(4, 0), 4, 4, 4, {2, 2}},
        {"right head only", true, 0, 1000, CKPoint(4, 0), 4, 2, 1, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CKSetting settings;
        settings.m_iPreviewSpeedSet = c.speedSet;
        settings.m_iPreviewSpeedS = c.speed;
        CKArmRunnerBase runner(L"p", new MemorySink, &settings, nullptr);
        std::vector<DWORD> sleeps;
        runner.setSleepFunction([&](DWORD ms) { sleeps.push_back(ms); });
        auto* dc = new CDC;
        runner.setPreview(dc, nullptr, false, 0);
        runner.setHeadMode(c.headMode, c.subMode);
        runner.drawPreviewMove(CKPoint(0, 0), c.to, c.laserOn, c.laserOn ? 3 : -1);
        int lines = 0;
        COLORREF pen = 0;
        for (const auto& call : dc->getCalls()) {
            if (call.kind == CDC::CALL_LINETO)
                ++lines;
            if (call.kind == CDC::CALL_SELECTPEN && lines == 0)
                pen = static_cast<COLORREF>(call.value);
        }
        EXPECT_EQ(lines, c.lines);
        EXPECT_EQ(sleeps, c.sleeps);
        // Blue light-off pen, the power pen of index 3 (red 63).
        EXPECT_EQ(pen, c.laserOn ? RGB(63, 0, 0) : RGB(0, 0, 255));
    }
}

TEST(ArmJob, DocumentsWithBitmapsAreRefusedBeforeWriting)
{
    const std::string dir = platform::programFolder();
    const std::wstring target = platform::fromUtf8(dir + "refused.vru");
    CKSetting settings;
    CKSetting* previous = setAppSetting(&settings);
    {
        CKDoc doc;
        doc.OnNewDocument();
        doc.getRootCompound()->addChildElement(pathOf({CKPoint(0, 0), CKPoint(10, 0)}));
        doc.getRootCompound()->addChildElement(new CKBitmap(0));
        CKArmRunnerBase runner(&doc, nullptr, L"refused", nullptr, &settings, nullptr);
        platform::clearShownMessageBoxes();
        runner.run(0.0, 100.0, target.c_str());
        EXPECT_FALSE(runner.isJobDone());
        ASSERT_EQ(platform::shownMessageBoxes().size(), 1u);
        const std::string text = platform::shownMessageBoxes()[0].text.ToUtf8();
        EXPECT_NE(text.find("1 bitmap(s) and 0 engraving area(s)"), std::string::npos) << text;
    }
    setAppSetting(previous);
    EXPECT_FALSE(std::filesystem::exists(dir + "refused.vru"));
    EXPECT_FALSE(std::filesystem::exists(dir + "refused.vru.part"));
}
