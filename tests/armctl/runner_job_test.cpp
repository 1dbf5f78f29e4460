// The job generation of the ARM compiler: the whole file of an empty job byte
// by byte, the job name in the file start, the thumbnail's scale and bits,
// the preview drawing of moves, the refusal of layers that cannot be engraved and
// the offline file that appears only when complete.
#include <gtest/gtest.h>

#include "armctl/memory_sink.h"
#include "orvex/armctl/arm_job_commands.h"
#include "orvex/armctl/arm_job_file_reader.h"
#include "orvex/armctl/arm_runner_base.h"
#include "orvex/document/bitmap.h"
#include "orvex/document/document.h"
#include "orvex/document/palettes.h"
#include "orvex/jobs/job_exporter.h"
#include "orvex/jobs/progress.h"
#include "orvex/settings/app_setting.h"
#include "orvex/settings/control_para.h"
#include "orvex/settings/device.h"
#include "orvex/settings/engrave_setting.h"
#include "orvex/settings/laser_para.h"
#include "orvex/settings/motion_ctrl.h"
#include "orvex/settings/motion_para.h"
#include "orvex/settings/process_control.h"
#include "orvex/settings/setting.h"
#include "platform/atomic_file.h"
#include "platform/codepage.h"
#include "platform/dc.h"
#include "platform/local_time.h"
#include "platform/message_box.h"
#include "platform/path_map.h"
#include "shapecore/model/line_to.h"
#include "shapecore/model/path.h"
#include "shapecore/model/root_compound.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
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

TEST(ArmJob, BitmapLayersOfNoResolutionAreRefusedBeforeWriting)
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
        doc.getBmpPalette()->getEngraveSetting(0)->m_iScanDpi = 0;
        CKArmRunnerBase runner(&doc, L"refused", nullptr, &settings, nullptr);
        platform::clearShownMessageBoxes();
        runner.run(0.0, 100.0, target.c_str());
        EXPECT_FALSE(runner.isJobDone());
        ASSERT_EQ(platform::shownMessageBoxes().size(), 1u);
        const std::string text = platform::shownMessageBoxes()[0].text.ToUtf8();
        EXPECT_NE(text.find("bitmap layer 1 has the scan resolution 0 dpi"), std::string::npos) << text;
    }
    setAppSetting(previous);
    EXPECT_FALSE(std::filesystem::exists(dir + "refused.vru"));
    EXPECT_FALSE(std::filesystem::exists(dir + "refused.vru.part"));
}

namespace {

// A document of the program's settings compiled for the default ARM device.
struct JobFixture {
    CKSetting settings;
    CKSetting* previous = setAppSetting(&settings);
    CKDoc doc;
    std::unique_ptr<CKDevice> device{CKDevice::newDefaultArmDevice()};
    CKPoint end; // where the head stood after the job
    int previewLines = 0;

    JobFixture() { doc.OnNewDocument(); }
    ~JobFixture() { setAppSetting(previous); }

    // A 10 mm square at (x, y) on the layer of the colour (0: the white one).
    void addSquare(double x, double y, COLORREF colour = 0xFFFFFF)
    {
        const int layer = doc.getColorPalette()->findOrAddColor(colour);
        doc.getRootCompound()->addChildElement(pathOf(
            {CKPoint(x, y), CKPoint(x + 10, y), CKPoint(x + 10, y + 10), CKPoint(x, y + 10), CKPoint(x, y)}, layer));
    }

    Bytes compile(CDC* fastPreview = nullptr)
    {
        auto* sink = new MemorySink;
        CKArmRunnerBase runner(&doc, L"fixture", sink, &settings, nullptr);
        runner.useDevice(device.get());
        if (fastPreview != nullptr)
            runner.setPreview(fastPreview, nullptr, true, 0);
        CKObList list;
        CKObList* children = doc.getRootCompound()->getChildElementList();
        for (POSITION pos = children->GetHeadPosition(); pos != nullptr;)
            list.AddTail(children->GetNext(pos));
        EXPECT_TRUE(runner.prepare(&list));
        EXPECT_TRUE(runner.generateJob(0.0, 100.0, &list, false));
        list.RemoveAll();
        end = runner.getCurrentPosition();
        // The preview's lines, counted while the runner still owns the
        // device context.
        previewLines = 0;
        if (fastPreview != nullptr)
            for (const auto& call : fastPreview->getCalls())
                previewLines += call.kind == CDC::CALL_LINETO ? 1 : 0;
        return sink->bytes;
    }

    // The pulse count of a dwell of ms at the device's idle speed.
    uint32_t dwellPulses(double ms)
    {
        auto* sink = new MemorySink;
        CKArmRunnerBase writer(L"d", sink, &settings, nullptr);
        writer.useDevice(device.get());
        EXPECT_TRUE(writer.writeDwell(ms, 0, writer.idleSpeed()));
        return armtest::u32(sink->bytes, 8);
    }
};

struct Command {
    BYTE op;
    size_t at;
};

// The commands after the header, up to and with the end command.
std::vector<Command> commandsOf(const Bytes& job)
{
    std::vector<Command> out;
    size_t at = 512;
    while (at < job.size()) {
        const int n = armCommandLength(job[at]);
        if (n <= 0 || at + static_cast<size_t>(n) > job.size()) {
            ADD_FAILURE() << "no command at " << at;
            break;
        }
        out.push_back({job[at], at});
        const size_t next = at + static_cast<size_t>(n) + static_cast<size_t>(armCommandTrailingLength(&job[at]));
        if (armIsEndCommand(job[at]))
            break;
        at = next;
    }
    return out;
}

bool isMotion(BYTE op) { return op == 0x81 || op == 0x83 || op == 0x85 || op == 0x87; }

uint32_t flagsOf(const Bytes& job, const Command& c) { return armtest::u32(job, c.at + 4); }

// A constant-speed command with no axis in use.
bool isDwell(const Bytes& job, const Command& c)
{
    return c.op == 0x87 && (flagsOf(job, c) & 0x000F0000u) == 0x000F0000u;
}

void expectSound(const Bytes& job, const char* name)
{
    const std::string path = platform::programFolder() + name + ".vru";
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(job.data()), job.size());
    platform::clearShownMessageBoxes();
    const std::wstring in = platform::fromUtf8(path);
    const std::wstring out = platform::fromUtf8(path + ".txt");
    CKArmJobFileReader reader(in.c_str(), out.c_str(), CKArmDumpAxes(), CKArmUnitFactors::standard());
    EXPECT_TRUE(reader.run()) << name;
    EXPECT_TRUE(reader.isSound()) << name;
    EXPECT_TRUE(platform::shownMessageBoxes().empty()) << name;
}

} // namespace

TEST(ArmJob, JobBodyStepsAtTheirPlaces)
{
    using Check = std::function<void(JobFixture&, const Bytes&, const std::vector<Command>&)>;
    // The index of the first command of the kind at or after `from`.
    auto find = [](const std::vector<Command>& cs, BYTE op, size_t from = 0) {
        for (size_t i = from; i < cs.size(); ++i)
            if (cs[i].op == op)
                return i;
        return cs.size();
    };
    const struct {
        const char* name;
        std::function<void(JobFixture&)> setup;
        Check check;
    } cases[] = {
        {"border and return",
         [](JobFixture& f) { f.addSquare(20, 20); },
         [&](JobFixture& f, const Bytes& job, const std::vector<Command>& cs) {
             // The border pass: one preview block before the first element,
             // its count the motion commands inside it.
             const size_t start = find(cs, 0xA7);
             const size_t stop = find(cs, 0xA8);
             ASSERT_LT(stop, cs.size());
             EXPECT_LT(stop, find(cs, 0xB3));
             int moves = 0;
             for (size_t i = start; i < stop; ++i)
                 moves += isMotion(cs[i].op) ? 1 : 0;
             EXPECT_EQ(static_cast<int>(armtest::u32(job, cs[stop].at + 2) & 0xFFFF), moves);
             EXPECT_EQ(find(cs, 0xA7, stop), cs.size());
             // Back at the start point at the end.
             EXPECT_NEAR(f.end.x, f.device->getStartPoint().x, 1e-9);
             EXPECT_NEAR(f.end.y, f.device->getStartPoint().y, 1e-9);
             EXPECT_EQ(find(cs, 0xB6), cs.size()); // no centre point asked
         }},
        {"no return",
         [](JobFixture& f) {
             f.addSquare(20, 20);
             f.device->getControlPara()->m_iFinishNOBackOrg = 1;
         },
         [](JobFixture& f, const Bytes&, const std::vector<Command>&) {
             // The job ends where the square ended, within one pulse.
             EXPECT_NEAR(f.end.x, 20.0, 0.02);
             EXPECT_NEAR(f.end.y, 20.0, 0.02);
         }},
        {"centre point",
         [](JobFixture& f) {
             f.addSquare(20, 20);
             f.settings.m_iCenterPtPosition = 1;
         },
         [&](JobFixture&, const Bytes&, const std::vector<Command>& cs) {
             EXPECT_LT(find(cs, 0xB6), find(cs, 0xA7));
         }},
        {"control output while running",
         [](JobFixture& f) {
             f.addSquare(20, 20);
             f.device->getControlPara()->m_iControl = 1;
             f.device->getControlPara()->m_iControlType = 0;
             f.device->getControlPara()->m_fControlTime = 0.5f;
         },
         [&](JobFixture& f, const Bytes& job, const std::vector<Command>& cs) {
             // Output 0 is active low: cleared by the first dwell of 0.5 s,
             // for every move of the body, set again at the end.
             const size_t first = find(cs, 0x87);
             ASSERT_TRUE(isDwell(job, cs[first]));
             EXPECT_EQ(armtest::u32(job, cs[first].at + 8), f.dwellPulses(500.0));
             for (size_t i = first; i + 1 < cs.size(); ++i)
                 if (isMotion(cs[i].op)) {
                     EXPECT_EQ(flagsOf(job, cs[i]) & 1u, 0u) << i;
                 }
             EXPECT_EQ(flagsOf(job, cs.back()) & 1u, 1u);
         }},
        {"control output pulsed at the end",
         [](JobFixture& f) {
             f.addSquare(20, 20);
             f.device->getControlPara()->m_iControl = 1;
             f.device->getControlPara()->m_iControlType = 1;
             f.device->getControlPara()->m_fControlTime = 0.5f;
         },
         [&](JobFixture& f, const Bytes& job, const std::vector<Command>& cs) {
             ASSERT_GE(cs.size(), 3u);
             const Command& on = cs[cs.size() - 3];
             const Command& off = cs[cs.size() - 2];
             ASSERT_TRUE(isDwell(job, on) && isDwell(job, off));
             EXPECT_EQ(flagsOf(job, on) & 1u, 0u);
             EXPECT_EQ(armtest::u32(job, on.at + 8), f.dwellPulses(500.0));
             EXPECT_EQ(flagsOf(job, off) & 1u, 1u);
             EXPECT_EQ(armtest::u32(job, off.at + 8), f.dwellPulses(100.0));
             for (size_t i = 0; i + 3 < cs.size(); ++i)
                 if (isMotion(cs[i].op)) {
                     EXPECT_EQ(flagsOf(job, cs[i]) & 1u, 1u) << i;
                 }
         }},
        {"fan while running",
         [](JobFixture& f) {
             f.addSquare(20, 20);
             f.device->setFanControl(1);
             f.device->setFanMode(1);
             f.device->setFanDelay(300);
         },
         [&](JobFixture& f, const Bytes& job, const std::vector<Command>& cs) {
             // Output 4 on with a dwell before the border, off at the end.
             const size_t first = find(cs, 0x87);
             ASSERT_LT(first, find(cs, 0xA7));
             EXPECT_TRUE(isDwell(job, cs[first]));
             EXPECT_NE(flagsOf(job, cs[first]) & 0x10u, 0u);
             EXPECT_EQ(armtest::u32(job, cs[first].at + 8), f.dwellPulses(300.0));
             EXPECT_EQ(flagsOf(job, cs.back()) & 0x10u, 0u);
         }},
        {"process steps",
         [](JobFixture& f) {
             f.addSquare(20, 20);
             auto* set = new CKMotionCtrlIO;
             set->m_iBits = 5;
             set->m_bHighValue = true;
             set->m_bDelay = true;
             set->m_dwTimeMS = 100;
             f.device->getProcessControl()->m_DeviceProcessBeforeList.AddTail(set);
             auto* clear = new CKMotionCtrlIO;
             clear->m_iBits = 5;
             clear->m_bHighValue = false;
             f.device->getProcessControl()->m_DeviceProcessAfterList.AddTail(clear);
         },
         [&](JobFixture&, const Bytes& job, const std::vector<Command>& cs) {
             // The "File start" step before the border, its bit kept until
             // the "File end" step clears it.
             const size_t first = find(cs, 0x87);
             ASSERT_LT(first, find(cs, 0xA7));
             EXPECT_TRUE(isDwell(job, cs[first]));
             for (size_t i = first; i + 1 < cs.size(); ++i)
                 if (isMotion(cs[i].op)) {
                     EXPECT_NE(flagsOf(job, cs[i]) & 0x20u, 0u) << i;
                 }
             EXPECT_EQ(flagsOf(job, cs.back()) & 0x20u, 0u);
         }},
        {"backlash approach",
         [](JobFixture& f) {
             f.addSquare(20, 20);
             f.device->getMotionPara()->m_iCompensate = 1;
             f.device->getMotionPara()->m_dXHeadLine = 5.0;
             f.device->getMotionPara()->m_dYHeadLine = 3.0;
         },
         [&](JobFixture& f, const Bytes& job, const std::vector<Command>& cs) {
             // From the start point (left of and above the centre) 5 mm
             // right and 3 mm down and back, light off, before anything else.
             const size_t start = find(cs, 0x80);
             ASSERT_LT(start + 2, cs.size());
             const double ppm = 6400.0 / 72.0;
             const int x = static_cast<int>(std::lround(5.0 * ppm)), y = static_cast<int>(std::lround(3.0 * ppm));
             for (size_t i : {start + 1, start + 2}) {
                 ASSERT_TRUE(isMotion(cs[i].op));
                 EXPECT_EQ(flagsOf(job, cs[i]) & 0x00C00000u, 0u);
                 const int sign = i == start + 1 ? 1 : -1;
                 EXPECT_EQ(static_cast<int32_t>(armtest::u32(job, cs[i].at + 8)), sign * x);
                 EXPECT_EQ(static_cast<int32_t>(armtest::u32(job, cs[i].at + 12)), sign * y);
             }
             (void)f;
         }},
        {"repeat pause",
         [](JobFixture& f) {
             f.addSquare(20, 20);
             f.device->m_iStartup = 2;
             f.device->m_iRepeatDelayTime = 2;
         },
         [&](JobFixture& f, const Bytes& job, const std::vector<Command>& cs) {
             ASSERT_GE(cs.size(), 2u);
             const Command& last = cs[cs.size() - 2];
             ASSERT_TRUE(isDwell(job, last));
             EXPECT_EQ(armtest::u32(job, last.at + 8), f.dwellPulses(2000.0));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        JobFixture f;
        c.setup(f);
        const Bytes job = f.compile();
        const std::vector<Command> cs = commandsOf(job);
        ASSERT_FALSE(cs.empty());
        ASSERT_EQ(cs.back().op, 0xA3);
        c.check(f, job, cs);
        expectSound(job, c.name);
    }
}

TEST(ArmJob, ColourPausesBetweenLayers)
{
    const struct {
        std::vector<COLORREF> colours; // of the squares, in order
        int pauses;
    } cases[] = {
        // The first element of layer 0 needs no pause.
        {{0xFFFFFF, 0xFFFFFF, 0x0000FF}, 1},
        {{0x0000FF, 0x0000FF, 0xFFFFFF}, 2},
        {{0xFFFFFF}, 0},
        {{0x0000FF, 0xFF0000, 0x0000FF}, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pauses);
        JobFixture f;
        f.settings.m_iAutoColor = 1;
        f.settings.m_iColorDelayTime = 700;
        double x = 0;
        for (COLORREF colour : c.colours) {
            f.addSquare(x, 0, colour);
            x += 20;
        }
        const Bytes job = f.compile();
        const uint32_t pause = f.dwellPulses(700.0);
        int pauses = 0;
        for (const Command& cmd : commandsOf(job))
            if (isDwell(job, cmd) && armtest::u32(job, cmd.at + 8) == pause)
                ++pauses;
        EXPECT_EQ(pauses, c.pauses);
    }
}

TEST(ArmJob, FastPreviewIsTheJobWithoutTheBorder)
{
    JobFixture f;
    f.addSquare(20, 20);
    f.addSquare(40, 20, 0x0000FF);
    const Bytes job = f.compile();
    auto* dc = new CDC;
    const Bytes preview = f.compile(dc);
    std::vector<BYTE> expected;
    bool inBorder = false;
    for (const Command& c : commandsOf(job)) {
        if (c.op == 0xA7)
            inBorder = true;
        if (!inBorder)
            expected.push_back(c.op);
        if (c.op == 0xA8)
            inBorder = false;
    }
    std::vector<BYTE> drawn;
    for (const Command& c : commandsOf(preview))
        drawn.push_back(c.op);
    EXPECT_EQ(drawn, expected);
    // Every move with X or Y is drawn: the two squares' sides among them.
    EXPECT_GE(f.previewLines, 8);
}

TEST(ArmJob, StatisticsAfterTheJob)
{
    JobFixture f;
    f.addSquare(20, 20);
    CKArmRunnerBase runner(&f.doc, L"stats", nullptr, &f.settings, nullptr);
    runner.useDevice(f.device.get());
    runner.setPreview(new CDC, nullptr, true, 0);
    runner.setStatistics(true);
    platform::clearShownMessageBoxes();
    runner.run(0.0, 100.0, nullptr);
    EXPECT_TRUE(runner.isJobDone());
    // 40 mm cut; 2 x 28.28 mm of travel to the square and back; the time
    // (1.1 times the estimate) is below a minute.
    ASSERT_EQ(platform::shownMessageBoxes().size(), 1u);
    const std::string text = platform::shownMessageBoxes()[0].text.ToUtf8();
    EXPECT_EQ(text.rfind("Length of Light_on: 40mm; Length of Light_off: 57mm; Estimated: 0'", 0), 0u) << text;
    EXPECT_EQ(platform::shownMessageBoxes()[0].type & MB_ICONMASK, static_cast<UINT>(MB_ICONINFORMATION));
}

// An offline job over an earlier file that cannot be written (the disk
// filling up part-way, the flush, close or rename failing) or that is
// cancelled: the earlier file stays byte for byte with nothing beside it,
// the job is not done, and a failure's box names the file. The same job
// then replaces the file.
TEST(ArmJob, AnOfflineFileThatCannotBeWrittenLeavesTheEarlierOne)
{
    const std::string dir = platform::programFolder() + "arm-offline/";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    const std::string file = dir + "kept.vru";
    const std::string old = "an earlier job file";
    const auto readBytes = [](const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    JobFixture f;
    f.addSquare(20, 20);
    const auto run = [&](CKProgress* progress) {
        CKArmRunnerBase runner(&f.doc, L"kept", nullptr, &f.settings, progress);
        runner.useDevice(f.device.get());
        platform::clearShownMessageBoxes();
        runner.run(0.0, 100.0, platform::fromUtf8(file).c_str());
        return runner.isJobDone();
    };
    for (const platform::WriteStage stage : {platform::WriteStage::Write, platform::WriteStage::Flush,
                                             platform::WriteStage::Close, platform::WriteStage::Rename}) {
        SCOPED_TRACE(static_cast<int>(stage));
        std::ofstream(file, std::ios::binary) << old;
        platform::setWriteStageFault(
            [&](const std::string& p, platform::WriteStage at) { return p == file && at == stage ? ENOSPC : 0; });
        EXPECT_FALSE(run(nullptr));
        platform::setWriteFault(nullptr);
        ASSERT_EQ(platform::shownMessageBoxes().size(), 1u);
        const std::string text = platform::shownMessageBoxes()[0].text.ToUtf8();
        EXPECT_NE(text.find(file), std::string::npos) << text;
        EXPECT_EQ(readBytes(file), old);
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), std::filesystem::directory_iterator()), 1);
    }
    struct Cancel : CKProgress {
        void setText(CString) override {}
        int setPercent(int) override { return 1; }
    } cancel;
    EXPECT_FALSE(run(&cancel));
    EXPECT_TRUE(platform::shownMessageBoxes().empty());
    EXPECT_EQ(readBytes(file), old);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), std::filesystem::directory_iterator()), 1);
    EXPECT_TRUE(run(nullptr));
    EXPECT_NE(readBytes(file), old);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), std::filesystem::directory_iterator()), 1);
}

// A device value that its field of the job cannot hold is refused before
// anything of the job is kept, naming the device, the record's value, what
// the job would make of it and both ranges; the last value each field holds
// is written as it is (offsets in a job without elements: the laser
// parameters at 585, the device parameters at 634, the file start at 512).
TEST(ArmJob, DeviceValuesTheirFieldsCannotHoldAreRefused)
{
    FixedClock clock;
    const struct {
        const char* name;
        std::function<void(CKDevice&)> set;
        const char* refused;  // empty: the job is written
        size_t at;
        const char* bytes;
        // The settings' time base (the tuning dialog's values), when not
        // the defaults.
        int timerRange = 16;
        int timerRepeat = 1;
    } cases[] = {
        // 2e6 / 31 = 64516.1: the lowest frequency whose period fits.
        {"31 Hz", [](CKDevice& d) { d.setLaserFrequency(31); }, "", 585 + 2, "04FC"},
        {"30 Hz", [](CKDevice& d) { d.setLaserFrequency(30); },
         "the laser parameters' \"Laserfrequency\" of 30 Hz: it makes a PWM period of 66667, and the job's field "
         "holds 1 to 65535. The laser frequency takes 31 to 4000000 Hz.",
         0, ""},
        {"10 Hz", [](CKDevice& d) { d.setLaserFrequency(10); }, "a PWM period of 200000", 0, ""},
        // 2e6 / 4e6 = 0.5 rounds to a period of 1, its energy step 0.5 / 250
        // (0.002 as a float: 6F12033B); one hertz more rounds to 0.
        {"4 MHz", [](CKDevice& d) { d.setLaserFrequency(4000000); }, "", 585 + 2, "0100"},
        {"4 MHz's energy step", [](CKDevice& d) { d.setLaserFrequency(4000000); }, "", 585 + 8, "6F12033B"},
        {"4000001 Hz", [](CKDevice& d) { d.setLaserFrequency(4000001); },
         "the laser parameters' \"Laserfrequency\" of 4000001 Hz: it makes a PWM period of 0, and the job's field "
         "holds 1 to 65535. The laser frequency takes 31 to 4000000 Hz.",
         0, ""},
        {"1 GHz", [](CKDevice& d) { d.setLaserFrequency(1000000000); }, "a PWM period of 0,", 0, ""},
        // The time base after the energy table: 0xB0, the mode, the timer
        // range and the repeat count.
        {"time base 1 to 65535", [](CKDevice&) {}, "", 627 + 2, "0100FFFF", 1, 65535},
        {"repeat count 0", [](CKDevice&) {},
         "the setting \"ArmAccelTimerRepeatTime\" of 0: it makes a time base of 0, and the job's field holds 1 to "
         "65535. The setting takes 1 to 65535.",
         0, "", 16, 0},
        {"timer range 0", [](CKDevice&) {}, "the setting \"ArmAccelTimerRange\" of 0", 0, "", 0, 1},
        {"65535 repeats", [](CKDevice& d) { d.m_iRepeatTime = 65535; }, "", 512 + 60, "FFFF"},
        {"65536 repeats", [](CKDevice& d) { d.m_iRepeatTime = 65536; },
         "the device record's \"Repeattime\" of 65536: it makes a repeat count of 65536, and the job's field holds 0 "
         "to 65535. The repeat count takes 1 to 65535.",
         0, ""},
        // 35.79 / 10 * 18310.546875 = 65533.4; 35.8 mm makes 65551.8.
        {"X at its limit",
         [](CKDevice& d) {
             d.getMotorX()->m_dRl = 35.79;
             d.getMotorX()->m_uiRp = 10;
         },
         "", 634 + 4, "FDFF"},
        {"X beyond",
         [](CKDevice& d) {
             d.getMotorX()->m_dRl = 35.8;
             d.getMotorX()->m_uiRp = 10;
         },
         "the motor settings' X axis of 35.8 mm over 10 pulses a revolution (\"Rl\" and \"Rp\"): it makes a pulse "
         "speed of 65551",
         0, ""},
        {"a power level of 256", [](CKDevice& d) { d.getLaserPara()->m_EnergyTables[0].values[1] = 256; },
         "the power table's level of 5% of 256: it makes a power level of 256, and the job's field holds 0 to 255.",
         0, ""},
        {"pre-burning beyond 16 bits", [](CKDevice& d) { d.setPreEnergy(30000.0f); },
         "the laser parameters' \"Laserpreeergy\" of 30000 %: it makes a pre-burning level of 75000", 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<CKDevice> device(CKDevice::newDefaultArmDevice());
        c.set(*device);
        CKSetting settings;
        settings.m_iArmAccelTimerRange = c.timerRange;
        settings.m_iArmAccelTimerRepeatTime = c.timerRepeat;
        auto* sink = new MemorySink;
        CKArmRunnerBase runner(L"job", sink, &settings, nullptr);
        runner.useDevice(device.get());
        platform::clearShownMessageBoxes();
        CKObList none;
        const bool written = runner.generateJob(0.0, 100.0, &none, false);
        if (*c.refused == 0) {
            EXPECT_TRUE(written);
            EXPECT_TRUE(platform::shownMessageBoxes().empty());
            const Bytes want = hex(c.bytes);
            ASSERT_GE(sink->bytes.size(), c.at + want.size());
            EXPECT_EQ(Bytes(sink->bytes.begin() + static_cast<long>(c.at),
                            sink->bytes.begin() + static_cast<long>(c.at + want.size())),
                      want);
            continue;
        }
        EXPECT_FALSE(written);
        ASSERT_EQ(platform::shownMessageBoxes().size(), 1u);
        const std::string text = platform::shownMessageBoxes()[0].text.ToUtf8();
        // A device value is named with its device; a setting as itself.
        const bool setting = std::string(c.refused).find("the setting ") != std::string::npos;
        EXPECT_NE(text.find(setting ? "An ARM job cannot hold " : "a value of the device \"ARM\": An ARM job cannot hold "),
                  std::string::npos)
            << text;
        EXPECT_NE(text.find(c.refused), std::string::npos) << text;
    }
}
