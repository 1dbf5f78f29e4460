// The job compilers of the GU-TORQ, G-TORQ and U-TORQ machines: the axis
// moves and the head-distance command byte by byte, the strip and two-head
// layouts rebuilt by the job checker, the feeds and hold outputs, the
// numbered files, the cut-off job and the failures that leave no job.
#include <gtest/gtest.h>

#include "armctl/memory_sink.h"
#include "armctl/torq_job_checker.h"
#include "orvex/armctl/arm_job_commands.h"
#include "orvex/armctl/gtorq_runner.h"
#include "orvex/armctl/gutorq_runner.h"
#include "orvex/armctl/utorq_runner.h"
#include "orvex/document/document.h"
#include "orvex/document/palettes.h"
#include "orvex/jobs/progress.h"
#include "orvex/jobs/speed_ramps.h"
#include "orvex/settings/advanced_setting.h"
#include "orvex/settings/app_setting.h"
#include "orvex/settings/control_para.h"
#include "orvex/settings/cut_material_para.h"
#include "orvex/settings/device.h"
#include "orvex/settings/motor_setting.h"
#include "orvex/settings/setting.h"
#include "platform/dc.h"
#include "platform/message_box.h"
#include "platform/path_map.h"
#include "shapecore/model/compound.h"
#include "shapecore/model/kelm_base.h"
#include "shapecore/model/line_to.h"
#include "shapecore/model/lists.h"
#include "shapecore/model/path.h"
#include "shapecore/model/root_compound.h"
#include "tools/armsim/armsim_core.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

// The geometry kernel the curve intersections use, started as the program
// starts it.
struct KernelScope {
    KernelScope() { CKKelmBase::initialize(); }
    ~KernelScope() { CKKelmBase::cleanUp(); }
    KernelScope(const KernelScope&) = delete;
    KernelScope& operator=(const KernelScope&) = delete;
};

using armtest::Bytes;
using armtest::hex;
using armtest::MemorySink;
using armtest::u32;

constexpr int GU_TORQ = 70140000;
constexpr int G_TORQ = 68140000;
constexpr int U_TORQ = 59140000;

CKPath* squareAt(double x, double y, double size, int layer)
{
    auto* p = new CKPath(CKPoint(x, y));
    p->addSegment(new CKLineTo(CKPoint(x + size, y)));
    p->addSegment(new CKLineTo(CKPoint(x + size, y + size)));
    p->addSegment(new CKLineTo(CKPoint(x, y + size)));
    p->addSegment(new CKLineTo(CKPoint(x, y)));
    p->setColorIndex(layer);
    return p;
}

// A document and a device of the model with its work area.
struct Torq {
    KernelScope kernel;
    CKSetting settings;
    CKSetting* previous = setAppSetting(&settings);
    CKDoc doc;
    std::unique_ptr<CKDevice> device;
    int layer = 0;
    std::vector<CKRect> squares;

    Torq(int type, unsigned xRange, unsigned yRange) : device(new CKDevice(type, L"torq"))
    {
        doc.OnNewDocument();
        device->getMotor(CKDevice::AXIS_X)->m_uiWorkArea = xRange;
        device->getMotor(CKDevice::AXIS_Y)->m_uiWorkArea = yRange;
        layer = doc.getColorPalette()->findOrAddColor(0xFFFFFF);
    }
    ~Torq() { setAppSetting(previous); }

    CKTWYAdvancedSetting& twy() { return *dynamic_cast<CKTWYAdvancedSetting*>(device->getAdvancedSetting()); }
    CKUTORQSetting& utorq() { return *dynamic_cast<CKUTORQSetting*>(device->getAdvancedSetting()); }

    void add(double x, double y, double size = 50)
    {
        doc.getRootCompound()->addChildElement(squareAt(x, y, size, layer));
        squares.emplace_back(x, y, x + size, y + size);
    }

    // The root's children as one compound (borrowed), or as given groups.
    Bytes compile(CKArmRunnerBase& runner, MemorySink* sink, const std::vector<int>& groups = {})
    {
        runner.useDevice(device.get());
        CKObList list;
        std::vector<CKElement*> children;
        CObList* root = doc.getRootCompound()->getChildElementList();
        for (POSITION pos = root->GetHeadPosition(); pos != nullptr;)
            children.push_back(static_cast<CKElement*>(root->GetNext(pos)));
        std::vector<int> sizes = groups.empty() ? std::vector<int>{static_cast<int>(children.size())} : groups;
        size_t next = 0;
        for (int n : sizes) {
            auto* compound = new CKCompound();
            for (int i = 0; i < n && next < children.size(); ++i)
                compound->addChildElement(children[next++]);
            list.AddTail(compound);
        }
        EXPECT_TRUE(runner.prepare(&list));
        done = runner.generateJob(0.0, 100.0, &list, true);
        for (POSITION pos = list.GetHeadPosition(); pos != nullptr;) {
            auto* compound = static_cast<CKCompound*>(list.GetNext(pos));
            CKObList* borrowed = compound->removeAllChildElements();
            borrowed->RemoveAll();
            delete borrowed;
        }
        return sink->bytes;
    }
    bool done = false;

    torqcheck::Axes axes(const CKArmRunnerBase& runner, double yOffset)
    {
        torqcheck::Axes a;
        a.xPpm = runner.getPulsesPerMmX();
        a.yPpm = runner.getPulsesPerMmY();
        a.zPpm = device->getPulsesPerMm(CKDevice::AXIS_Z);
        a.uPpm = runner.getPulsesPerMmU();
        a.start = device->getStartPoint();
        a.yOffset = yOffset;
        a.workArea = device->getWorkArea();
        return a;
    }

    // Every square's four sides cut exactly once, and nothing else.
    void expectEachCutOnce(const torqcheck::Walk& w)
    {
        EXPECT_EQ(w.error, "");
        EXPECT_FALSE(w.outside);
        double perimeters = 0;
        for (const CKRect& r : squares) {
            const CKPoint corners[4] = {CKPoint(r.left, r.top), CKPoint(r.right, r.top), CKPoint(r.right, r.bottom),
                                        CKPoint(r.left, r.bottom)};
            for (int i = 0; i < 4; ++i)
                EXPECT_NEAR(torqcheck::coverage(w.cuts, corners[i], corners[(i + 1) % 4]), 1.0, 0.01)
                    << "square at " << r.left << ", " << r.top << " side " << i;
            perimeters += 2 * (r.width() + r.height());
        }
        EXPECT_NEAR(torqcheck::totalLength(w.cuts), perimeters, 0.5);
    }
};

// Counts the waits of a runner instead of waiting.
struct Waits {
    std::vector<DWORD> ms;
    void attach(CKJobRunner& runner)
    {
        runner.setSleepFunction([this](DWORD d) { ms.push_back(d); });
    }
};

class CancelFrom : public CKProgress {
public:
    explicit CancelFrom(int percent) : m_percent(percent) {}
    void setText(CString) override {}
    int setPercent(int percent) override { return percent >= m_percent ? 1 : 0; }

private:
    int m_percent;
};

// The commands of a job body: (opcode, offset) pairs after the header.
std::vector<std::pair<BYTE, size_t>> commands(const Bytes& job)
{
    std::vector<std::pair<BYTE, size_t>> out;
    size_t at = 512;
    while (at < job.size()) {
        const int fixed = armCommandLength(job[at]);
        if (fixed <= 0)
            break;
        out.emplace_back(job[at], at);
        if (armIsEndCommand(job[at]))
            break;
        at += static_cast<size_t>(fixed) + static_cast<size_t>(armCommandTrailingLength(&job[at]));
    }
    return out;
}

} // namespace

TEST(TorqAxisMoves, AdjustHeadAndSingleAxisMovesByteByByte)
{
    Torq t(GU_TORQ, 1200, 1000);
    // U: 6400 pulses per 64 mm = 100 per mm.
    t.device->getMotor(CKDevice::AXIS_U)->m_dRl = 64.0;
    auto* sink = new MemorySink;
    CKArmGUTORQJobRunner runner(&t.doc, L"t", sink, &t.settings, nullptr);
    runner.useDevice(t.device.get());
    ASSERT_DOUBLE_EQ(runner.getPulsesPerMmU(), 100.0);

    // Head code 17 for modes 1 and 4, 1 for mode 2, 16 otherwise; b as a
    // 16-bit integer, 100 x (a - b) pulses as a 32-bit one.
    const struct {
        int mode;
        double a, b;
        const char* bytes;
    } adjust[] = {
        {4, 150, 100, "AB 11 6400 88130000 BB"},
        {1, 100, 100, "AB 11 6400 00000000 20"},
        // b 100.5 becomes 101 (halves away from zero); 100 x -1 = -100.
        {2, 99.5, 100.5, "AB 01 6500 9CFFFFFF 00"},
        {0, 120, 100, "AB 10 6400 D0070000 A6"},
    };
    for (const auto& c : adjust) {
        sink->bytes.clear();
        sink->at = 0;
        runner.writeAdjustHead(c.mode, c.a, c.b);
        Bytes expected = hex(c.bytes);
        // The sum byte is checked on its own.
        BYTE sum = 0;
        for (size_t i = 0; i + 1 < sink->bytes.size(); ++i)
            sum = static_cast<BYTE>(sum + sink->bytes[i]);
        ASSERT_EQ(sink->bytes.size(), 9u);
        EXPECT_EQ(Bytes(sink->bytes.begin(), sink->bytes.begin() + 8), Bytes(expected.begin(), expected.begin() + 8))
            << c.mode;
        EXPECT_EQ(sink->bytes[8], sum);
    }

    // moveUTo: a ramped move on U alone, dA 5792.
    sink->bytes.clear();
    sink->at = 0;
    runner.setCurrentU(100.0);
    runner.moveUTo(150.0);
    ASSERT_EQ(sink->bytes.size(), 43u);
    Bytes& b = sink->bytes;
    EXPECT_EQ(b[0], KMCMD_SHIFT_AD);
    EXPECT_EQ(b[2] | (b[3] << 8), 5792);
    const uint32_t flags = u32(b, 4);
    EXPECT_EQ(flags & 0xF0000u, ARM_FLAG_X_UNUSED | ARM_FLAG_Y_UNUSED | ARM_FLAG_Z_UNUSED);
    EXPECT_EQ(flags & (ARM_FLAG_LEFT_LASER | ARM_FLAG_RIGHT_LASER), 0u);
    EXPECT_EQ(static_cast<int32_t>(u32(b, 8)), 0);
    EXPECT_EQ(static_cast<int32_t>(u32(b, 12)), 5000);
    // Start at the low speed, end at 0, the U motor's run speed on top
    // (50 mm leave room for it), its shift acceleration both ways.
    const CKMotorSetting* u = t.device->getMotor(CKDevice::AXIS_U);
    const double low = runner.getLowestSpeed();
    EXPECT_EQ(u32(b, 16), runner.toSpeedValue(low * 100.0));
    uint32_t peak = runner.toSpeedValue(u->m_dRunSpeed * 100.0);
    const uint32_t acc = runner.toAccelValue(u->m_iShiftAccel * 100.0);
    const uint32_t down = limitPeakSpeed(peak, runner.toSpeedValue(low * 100.0), 0, 5000, acc);
    EXPECT_EQ(u32(b, 20), peak);
    EXPECT_EQ(u32(b, 24), 0u);
    EXPECT_EQ(u32(b, 28), acc);
    EXPECT_EQ(u32(b, 32), acc);
    EXPECT_EQ(u32(b, 36), 5000u - down);
    EXPECT_EQ(b[40] | (b[41] << 8), 0);
    EXPECT_DOUBLE_EQ(runner.getCurrentU(), 150.0);
    // Within 0.001 mm: nothing.
    runner.moveUTo(150.0005);
    EXPECT_EQ(sink->bytes.size(), 43u);

    // A short U move lowers the top speed to the triangular profile's
    // peak sqrt(s^2 + a |d|), which stays above the low speed.
    sink->bytes.clear();
    sink->at = 0;
    runner.moveUTo(151.0);
    const double lowPeak = std::sqrt(low * low + u->m_iShiftAccel * 1.0);
    ASSERT_LT(lowPeak, u->m_dRunSpeed);
    ASSERT_GT(lowPeak, low);
    uint32_t lowered = runner.toSpeedValue(lowPeak * 100.0);
    limitPeakSpeed(lowered, runner.toSpeedValue(low * 100.0), 0, 100, acc);
    EXPECT_EQ(u32(sink->bytes, 20), lowered);

    // moveXBy: X alone, the head's X follows.
    sink->bytes.clear();
    sink->at = 0;
    const double x0 = runner.getCurrentPosition().x;
    runner.moveXBy(10.0);
    ASSERT_EQ(sink->bytes.size(), 43u);
    EXPECT_EQ(sink->bytes[2] | (sink->bytes[3] << 8), 5792);
    EXPECT_EQ(u32(sink->bytes, 4) & 0xF0000u, ARM_FLAG_Y_UNUSED | ARM_FLAG_Z_UNUSED | ARM_FLAG_U_UNUSED);
    EXPECT_EQ(static_cast<int32_t>(u32(sink->bytes, 8)), static_cast<int32_t>(std::lround(10.0 * 6400.0 / 72.0)));
    EXPECT_NEAR(runner.getCurrentPosition().x - x0, 10.0, 0.01);
    runner.moveXBy(0.0009);
    EXPECT_EQ(sink->bytes.size(), 43u);

    // moveZBy: the feed, dA 5791, the laser bits as they are; a top speed
    // below the low speed gives one constant move at the low speed.
    sink->bytes.clear();
    sink->at = 0;
    runner.moveZBy(2.0, 100.0, 0.5, 1.0, 1000.0);
    ASSERT_EQ(sink->bytes.size(), 23u);
    EXPECT_EQ(sink->bytes[0], KMCMD_CONSTANT);
    EXPECT_EQ(sink->bytes[2] | (sink->bytes[3] << 8), 5791);
    EXPECT_EQ(u32(sink->bytes, 4) & 0xF0000u, ARM_FLAG_X_UNUSED | ARM_FLAG_Y_UNUSED | ARM_FLAG_U_UNUSED);
    EXPECT_EQ(u32(sink->bytes, 8), 200u);
    EXPECT_EQ(u32(sink->bytes, 16), runner.toSpeedValue(100.0));
}

TEST(TorqOutputs, HoldOutputPolarityAndFeedSequence)
{
    Torq t(GU_TORQ, 1200, 1000);
    for (int polarity : {1, 0}) {
        t.twy().m_iBackDownHigh = polarity;
        auto* sink = new MemorySink;
        CKArmGUTORQJobRunner runner(&t.doc, L"t", sink, &t.settings, nullptr);
        runner.useDevice(t.device.get());
        // The hold starts off: bit 1 set exactly when the polarity is off.
        EXPECT_EQ((runner.getFlagWord() & ARM_FLAG_OUTPUT1) != 0, polarity == 0);
        EXPECT_EQ(runner.outputBit1Level(polarity), 0);
        runner.switchOutputBit1(runner.idleSpeed(), 1000, 1, polarity);
        EXPECT_EQ(runner.outputBit1Level(polarity), 1);
        EXPECT_EQ((runner.getFlagWord() & ARM_FLAG_OUTPUT1) != 0, polarity != 0);
        ASSERT_EQ(sink->bytes.size(), 23u); // one dwell
        // Asked again: nothing.
        runner.switchOutputBit1(runner.idleSpeed(), 1000, 1, polarity);
        EXPECT_EQ(sink->bytes.size(), 23u);
        // The feed: hold off (dwell), Z move with bit 0 set, hold on (dwell).
        sink->bytes.clear();
        sink->at = 0;
        runner.feedMaterial(10.0);
        const auto cmds = commands(armtest::cat(Bytes(512, 0), sink->bytes));
        ASSERT_EQ(cmds.size(), 3u);
        const Bytes& b = sink->bytes;
        EXPECT_EQ(u32(b, 4) & 0xF0000u, 0xF0000u); // dwell
        EXPECT_EQ(u32(b, 23 + 4) & 0xF0000u, ARM_FLAG_X_UNUSED | ARM_FLAG_Y_UNUSED | ARM_FLAG_U_UNUSED);
        EXPECT_NE(u32(b, 23 + 4) & ARM_FLAG_OUTPUT0, 0u);
        EXPECT_EQ(runner.getFlagWord() & ARM_FLAG_OUTPUT0, 0u);
        EXPECT_EQ(runner.outputBit1Level(polarity), 1);
    }
}

TEST(TorqStripLayout, StripsAreCutWhereTheirWindowsLie)
{
    // Work area 1200 x 400; the drawing is 900 tall: four strips with feeds.
    Torq t(GU_TORQ, 1200, 400);
    t.twy().m_iLargerPIC = 1;
    t.twy().m_dRePairH = 1.5;
    t.add(10, 850);
    t.add(100, 600);
    t.add(200, 470); // across the first window's top
    t.add(300, 200);
    t.add(400, 20);
    auto* sink = new MemorySink;
    CKArmGUTORQJobRunner runner(&t.doc, L"strips", sink, &t.settings, nullptr);
    const Bytes job = t.compile(runner, sink);
    ASSERT_TRUE(t.done);
    // The first window's bottom (900) lies on the work area's bottom (400).
    torqcheck::Axes axes = t.axes(runner, 500.0);
    axes.rePair = 1.5;
    const torqcheck::Walk w = torqcheck::walk(job, axes);
    t.expectEachCutOnce(w);
    // Feeds of the strips, each with "RePairH": 900 - 600, 600 - 200,
    // 200 - 20.
    ASSERT_EQ(w.feeds.size(), 3u);
    EXPECT_NEAR(w.feeds[0], 301.5, 0.02);
    EXPECT_NEAR(w.feeds[1], 401.5, 0.02);
    EXPECT_NEAR(w.feeds[2], 181.5, 0.02);
    for (uint16_t dA : w.axisDa)
        EXPECT_EQ(dA, 5791);
    EXPECT_TRUE(runner.getStrips()->IsEmpty());
    // The controller simulator takes the job: every sum right.
    EXPECT_EQ(job.size(), runner.getJobLength());
    EXPECT_EQ(armsim::checkJob(job), "ok");
}

TEST(TorqStripLayout, StripsStayOnTheWorkAreaWhenTheLowestElementIsLeftOut)
{
    // The lowest element is taller than the work area and never cut; the
    // strips are laid from the drawing's bottom all the same, so every
    // other square is cut inside the work area.
    Torq t(GU_TORQ, 1200, 400);
    t.twy().m_iLargerPIC = 1;
    t.twy().m_dRePairH = 0;
    t.add(10, 700);
    t.add(100, 300);
    t.add(200, 20);
    t.doc.getRootCompound()->addChildElement(squareAt(600, 400, 500, t.layer)); // 400..900
    auto* sink = new MemorySink;
    CKArmGUTORQJobRunner runner(&t.doc, L"low", sink, &t.settings, nullptr);
    const Bytes job = t.compile(runner, sink);
    ASSERT_TRUE(t.done);
    const torqcheck::Walk w = torqcheck::walk(job, t.axes(runner, 900.0 - 400.0));
    t.expectEachCutOnce(w);
}

TEST(TorqStripLayout, WithoutStripsSendDistFeedsAndRepetitions)
{
    struct Case {
        const char* what;
        int divide, count;
        double send, rePair;
        size_t feeds, delays;
    };
    const Case cases[] = {
        {"one compound", 0, 5, 300, 1, 1, 0},
        // "ContinuCount" 3: three copies, each fed, "FileDelay" after two.
        {"three copies", 2, 3, 300, 1, 3, 2},
        // "SendDist" + "RePairH" = 0: no feed at all.
        {"no feed", 0, 1, -1, 1, 0, 0},
    };
    for (const Case& c : cases) {
        Torq t(GU_TORQ, 1200, 1000);
        t.twy().m_iDivideFileType = c.divide;
        t.twy().m_iContinuCount = c.count;
        t.twy().m_dSendDist = c.send;
        t.twy().m_dRePairH = c.rePair;
        t.twy().m_iFileDelay = 777;
        t.add(10, 10);
        auto* sink = new MemorySink;
        CKArmGUTORQJobRunner runner(&t.doc, L"t", sink, &t.settings, nullptr);
        const Bytes job = t.compile(runner, sink);
        ASSERT_TRUE(t.done) << c.what;
        const torqcheck::Walk w = torqcheck::walk(job, t.axes(runner, 0.0));
        EXPECT_EQ(w.feeds.size(), c.feeds) << c.what;
        for (double f : w.feeds)
            EXPECT_NEAR(f, c.send + c.rePair, 0.02) << c.what;
        // The copies are all cut.
        EXPECT_NEAR(torqcheck::totalLength(w.cuts), 200.0 * std::max(1, c.divide == 2 ? c.count : 1), 0.1) << c.what;
        // Dwells of "FileDelay" ms at the idle speed.
        CKArmGUTORQJobRunner probe(&t.doc, L"p", new MemorySink, &t.settings, nullptr);
        probe.useDevice(t.device.get());
        auto* probeSink = static_cast<MemorySink*>(probe.getSink());
        probe.writeDwell(777, 0, probe.idleSpeed());
        const uint32_t delayPulses = u32(probeSink->bytes, 8);
        size_t delays = 0;
        for (const auto& [op, at] : commands(job)) {
            if (op == KMCMD_CONSTANT && (u32(job, at + 4) & 0xF0000u) == 0xF0000u && u32(job, at + 8) == delayPulses)
                ++delays;
        }
        EXPECT_EQ(delays, c.delays) << c.what;
    }
}

TEST(TorqTwoHeadLayout, PairsAreCutByBothHeadsOnce)
{
    Torq t(GU_TORQ, 1200, 1000);
    t.twy().m_iAutoCal = 1;
    t.twy().m_iRihgtBack = 1;
    t.twy().m_dMinDistance = 100;
    t.twy().m_iLargerPIC = 1;
    t.add(0, 0);
    t.add(300, 0);   // pairs with the first at 300
    t.add(700, 100); // alone
    t.add(0, 300);
    t.add(150, 300); // pairs at 150
    t.add(1100, 600);
    auto* sink = new MemorySink;
    CKArmGUTORQJobRunner runner(&t.doc, L"two", sink, &t.settings, nullptr);
    const Bytes job = t.compile(runner, sink);
    ASSERT_TRUE(t.done);
    torqcheck::Axes axes = t.axes(runner, 0.0);
    const torqcheck::Walk w = torqcheck::walk(job, axes);
    t.expectEachCutOnce(w);
    EXPECT_EQ(w.adjustHeads, 1);
    EXPECT_EQ(armsim::checkJob(job), "ok");
    for (uint16_t dA : w.axisDa)
        EXPECT_TRUE(dA == 5792 || dA == 5791) << dA;
    // The drawing fits the work area: no strips, and that is kept.
    EXPECT_EQ(t.twy().m_iLargerPIC, 0);
    // One "SendDist" feed after the compound, U back to "MinDistance".
    EXPECT_EQ(w.feeds.size(), 1u);
    EXPECT_NEAR(runner.getCurrentU(), 100.0, 1e-9);
}

TEST(TorqTwoHeadLayout, TallDrawingsAreCutInStripsAndLargerPicIsWrittenBack)
{
    Torq t(GU_TORQ, 1200, 400);
    t.twy().m_iAutoCal = 1;
    t.twy().m_iLargerPIC = 0;
    t.twy().m_dRePairH = 0;
    t.add(0, 800);
    t.add(300, 800);
    t.add(0, 100);
    t.add(500, 120);
    auto* sink = new MemorySink;
    CKArmGUTORQJobRunner runner(&t.doc, L"tall", sink, &t.settings, nullptr);
    const Bytes job = t.compile(runner, sink);
    ASSERT_TRUE(t.done);
    EXPECT_EQ(t.twy().m_iLargerPIC, 1);
    torqcheck::Axes axes = t.axes(runner, 850.0 - 400.0);
    axes.u = 100.0;
    t.expectEachCutOnce(torqcheck::walk(job, axes));
}

TEST(UTorqLayouts, TwoHeadsPerCompoundAndSingleHeadWithReset)
{
    {
        Torq t(U_TORQ, 1200, 1000);
        t.utorq().m_iAutoCal = 1;
        t.utorq().m_dTwoHeadMinDistance = 50;
        t.utorq().m_iRightBack = 1;
        t.add(0, 0);
        t.add(200, 0);
        t.add(400, 0);
        t.add(600, 0);
        // Alone in its compound, far right: the second head cuts it after
        // the U axis went back to 0, so U first goes to the head distance.
        t.add(900, 500);
        t.add(100, 300);
        t.add(700, 300);
        auto* sink = new MemorySink;
        CKArmUTORQJobRunner runner(&t.doc, L"u", sink, &t.settings, nullptr);
        // Three top-level compounds: the U axis returns to 0 after each.
        const Bytes job = t.compile(runner, sink, {4, 1, 2});
        ASSERT_TRUE(t.done);
        const torqcheck::Walk w = torqcheck::walk(job, t.axes(runner, 0.0));
        t.expectEachCutOnce(w);
        EXPECT_EQ(w.adjustHeads, 1);
        double u = 50.0;
        int returns = 0;
        for (double d : w.uMoves) {
            u += d;
            returns += std::fabs(u) < 0.02 ? 1 : 0;
        }
        EXPECT_EQ(returns, 3);
    }
    {
        // "AutoCal" off: a plain job, but "RightBack" still resets the heads.
        Torq t(U_TORQ, 1200, 1000);
        t.utorq().m_iAutoCal = 0;
        t.utorq().m_iRightBack = 1;
        t.add(10, 10);
        t.add(100, 10);
        auto* sink = new MemorySink;
        CKArmUTORQJobRunner runner(&t.doc, L"u", sink, &t.settings, nullptr);
        const Bytes job = t.compile(runner, sink);
        ASSERT_TRUE(t.done);
        const torqcheck::Walk w = torqcheck::walk(job, t.axes(runner, 0.0));
        EXPECT_EQ(w.adjustHeads, 1);
        EXPECT_TRUE(w.uMoves.empty());
        EXPECT_NEAR(torqcheck::totalLength(w.cuts), 400.0, 0.1);
    }
}

TEST(UTorqLayouts, OddCrossingsStopTheJob)
{
    Torq t(U_TORQ, 1200, 1000);
    t.utorq().m_iAutoCal = 1;
    // Two open zigzags: each crosses the middle line three times.
    for (double x : {0.0, 300.0}) {
        auto* p = new CKPath(CKPoint(x, 0));
        p->addSegment(new CKLineTo(CKPoint(x + 25, 50)));
        p->addSegment(new CKLineTo(CKPoint(x + 50, 0)));
        p->addSegment(new CKLineTo(CKPoint(x + 75, 50)));
        p->setColorIndex(t.layer);
        t.doc.getRootCompound()->addChildElement(p);
    }
    auto* sink = new MemorySink;
    CKArmUTORQJobRunner runner(&t.doc, L"u", sink, &t.settings, nullptr);
    platform::clearShownMessageBoxes();
    t.compile(runner, sink);
    EXPECT_FALSE(t.done);
    ASSERT_EQ(platform::shownMessageBoxes().size(), 1u);
    const std::string text = platform::shownMessageBoxes()[0].text.ToUtf8();
    EXPECT_NE(text.find("Wrong number of intersection points."), std::string::npos) << text;
}

TEST(TorqFailures, ACancelInsideTheStripsLeavesNoJob)
{
    Torq t(GU_TORQ, 1200, 400);
    t.twy().m_iLargerPIC = 1;
    for (int i = 0; i < 8; ++i)
        t.add(10 + 60.0 * i, 110.0 * i);
    auto* sink = new MemorySink;
    CancelFrom cancel(30);
    CKArmGUTORQJobRunner runner(&t.doc, L"c", sink, &t.settings, &cancel);
    platform::clearShownMessageBoxes();
    t.compile(runner, sink);
    // The layout cleaned up and passed the cancel on: no job, no message.
    EXPECT_FALSE(t.done);
    EXPECT_TRUE(runner.getStrips()->IsEmpty());
    EXPECT_TRUE(runner.getFeeds().empty());
    EXPECT_TRUE(platform::shownMessageBoxes().empty());
}

TEST(TorqRun, NumberedFilesOfTheGridCells)
{
    const struct {
        const wchar_t* path;
        const wchar_t* doc;
        int index;
        const wchar_t* expected;
    } names[] = {
        {L"D:\\jobs\\part.dat", L"plate.dru", 0, L"D:\\jobs\\part0.dat"},
        {L"D:\\jobs\\part.dat", L"plate.dru", 2, L"D:\\jobs\\part2.dat"},
        {L"/tmp/jobs/part", L"plate.dru", 1, L"/tmp/jobs/part1"},
        // A dot in a folder's name is no extension.
        {L"/tmp/a.b/part", L"plate.dru", 1, L"/tmp/a.b/part1"},
        // No folder: the path is the folder, the document the name.
        {L"part.dat", L"plate.dru", 0, L"part.dat/plate.dru0.dat"},
    };
    for (const auto& n : names)
        EXPECT_EQ(CKArmGUTORQJobRunner::numberedFilePath(n.path, n.doc, n.index), n.expected);

    Torq t(GU_TORQ, 1300, 900);
    t.twy().m_iMultiFileMode = 1;
    t.add(10, 10);        // cell (0, 0)
    t.add(1250, 100, 40); // cell (1, 0)
    t.add(100, 700);      // cell (0, 1)
    const std::string dir = platform::programFolder() + "numbered/";
    std::filesystem::create_directories(dir);
    t.doc.SetPathName(platform::fromUtf8(dir + "plate.dru").c_str(), FALSE);
    CKArmGUTORQJobRunner runner(&t.doc, L"plate.dru", nullptr, &t.settings, nullptr);
    runner.useDevice(t.device.get());
    Waits waits;
    waits.attach(runner);
    runner.run(0.0, 100.0, platform::fromUtf8(dir + "part.dat").c_str());
    EXPECT_TRUE(runner.isJobDone());
    ASSERT_EQ(runner.numberedFiles().size(), 3u);
    for (int i = 0; i < 3; ++i) {
        const auto& f = runner.numberedFiles()[static_cast<size_t>(i)];
        EXPECT_EQ(std::wstring(f.jobName.GetString()), L"plate.dru" + std::to_wstring(i));
        EXPECT_TRUE(f.done);
        const std::string file = dir + "part" + std::to_string(i) + ".dat";
        ASSERT_TRUE(std::filesystem::exists(file)) << file;
        EXPECT_EQ(std::filesystem::file_size(file), f.length);
    }
    EXPECT_EQ(waits.ms, (std::vector<DWORD>{1500, 1500, 1500}));
    // The drawing's elements are the document's again.
    EXPECT_EQ(t.doc.getRootCompound()->getChildElementList()->GetCount(), 3);
}

TEST(TorqRun, ElementsNoStripOrCellTakesAreConfirmedFirst)
{
    for (int answer : {IDNO, IDYES, IDNO + 100, IDYES + 100}) {
        const bool cells = answer >= 100;
        answer %= 100;
        Torq t(GU_TORQ, 1200, 400);
        t.add(10, 10);
        if (cells) {
            // Grid cells of 600 x 400: the second square lies across two.
            t.settings.m_iDRectWidth = 600;
            t.settings.m_iDRectHeight = 400;
            t.twy().m_iDivideFileType = 1;
            t.add(580, 10);
        } else {
            t.twy().m_iLargerPIC = 1;
            t.add(100, 0, 500); // taller than the work area
        }
        const std::string file = platform::programFolder() + "leftout.vru";
        std::filesystem::remove(file);
        std::vector<std::string> asked;
        platform::MessageBoxHandler previous = platform::setMessageBoxHandler([&](const CString& text, UINT) {
            asked.push_back(text.ToUtf8());
            return answer;
        });
        CKArmGUTORQJobRunner runner(&t.doc, L"leftout", nullptr, &t.settings, nullptr);
        runner.useDevice(t.device.get());
        runner.run(0.0, 100.0, platform::fromUtf8(file).c_str());
        platform::setMessageBoxHandler(std::move(previous));
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_EQ(asked[0].rfind("1 element(s) ", 0), 0u) << asked[0];
        EXPECT_EQ(std::filesystem::exists(file), answer == IDYES);
        EXPECT_EQ(runner.isJobDone(), answer == IDYES);
    }
}

TEST(GTorq, CutOffJobHoldsOneCutAlongX)
{
    Torq t(G_TORQ, 1200, 1000);
    t.twy().m_iCutModel = 1;
    t.twy().m_dCutDist = 80;
    t.add(10, 10); // not cut
    CKCutMaterialPara* m = t.device->getCutMaterialPara();
    ASSERT_NE(m, nullptr);
    m->m_bUseX = true;
    m->m_bUseY = m->m_bUseZ = m->m_bUseU = false;
    m->m_dCutDist = 100;
    m->m_dRunSpeed = 6000; // mm/min: 100 mm/s
    m->m_dLowSpeed = 600;  // 10 mm/s
    m->m_dEnergy = 30;
    auto* sink = new MemorySink;
    CKArmGTORQJobRunner runner(&t.doc, L"cut", sink, &t.settings, nullptr);
    runner.useDevice(t.device.get());
    CKObList none;
    ASSERT_TRUE(runner.prepare(&none));
    ASSERT_TRUE(runner.generateModelJob(0.0, 100.0, &none, true));
    const Bytes& job = sink->bytes;
    size_t cuts = 0;
    for (const auto& [op, at] : commands(job)) {
        const bool motion = op == KMCMD_SHIFT_AD || op == KMCMD_CONSTANT;
        if (!motion || (u32(job, at + 4) & 0xF0000u) == 0xF0000u)
            continue;
        const uint16_t dA = static_cast<uint16_t>(job[at + 2] | (job[at + 3] << 8));
        if (dA != 5791)
            continue;
        ++cuts;
        EXPECT_EQ(op, KMCMD_SHIFT_AD);
        // X in use alone; the second field is filled all the same.
        EXPECT_EQ(u32(job, at + 4) & 0xF0000u, ARM_FLAG_Y_UNUSED | ARM_FLAG_Z_UNUSED | ARM_FLAG_U_UNUSED);
        EXPECT_EQ(static_cast<int32_t>(u32(job, at + 8)), static_cast<int32_t>(std::lround(100 * 6400.0 / 72.0)));
        EXPECT_EQ(static_cast<int32_t>(u32(job, at + 12)),
                  static_cast<int32_t>(std::lround(100 * runner.getPulsesPerMmU())));
        // Speeds from mm/min: start at 10 mm/s along X.
        EXPECT_EQ(u32(job, at + 16), runner.toSpeedValue(10.0 * 6400.0 / 72.0));
        // Light-out level 30 x 255 / 100 + 0.5, truncated: 77.
        EXPECT_EQ(job[at + 40] | (job[at + 41] << 8), 77);
        EXPECT_NE(u32(job, at + 4) & ARM_FLAG_OUTPUT0, 0u);
    }
    EXPECT_EQ(cuts, 1u);
    EXPECT_EQ(armsim::checkJob(job), "ok");
    // The drawing is not cut: no other laser-on move.
    torqcheck::Walk w = torqcheck::walk(job, t.axes(runner, 0.0));
    EXPECT_EQ(w.cuts.size(), 0u); // the cut move carries no laser bits (LightOut off)
}

TEST(GTorq, StripsWithHoldOutputsAndSendDistFeeds)
{
    Torq t(G_TORQ, 1200, 400);
    t.twy().m_iLargerPIC = 1;
    t.twy().m_dRePairH = 2;
    t.add(10, 850);
    t.add(100, 470);
    t.add(300, 20);
    auto* sink = new MemorySink;
    CKArmGTORQJobRunner runner(&t.doc, L"g", sink, &t.settings, nullptr);
    const Bytes job = t.compile(runner, sink);
    ASSERT_TRUE(t.done);
    torqcheck::Axes axes = t.axes(runner, 500.0);
    axes.rePair = 2;
    const torqcheck::Walk w = torqcheck::walk(job, axes);
    t.expectEachCutOnce(w);
    EXPECT_FALSE(w.feeds.empty());

    // A drawing that fits: one "SendDist" feed without "RePairH".
    Torq f(G_TORQ, 1200, 1000);
    f.twy().m_dSendDist = 250;
    f.add(10, 10);
    auto* fitSink = new MemorySink;
    CKArmGTORQJobRunner fit(&f.doc, L"g", fitSink, &f.settings, nullptr);
    const Bytes fitJob = f.compile(fit, fitSink);
    ASSERT_TRUE(f.done);
    const torqcheck::Walk fw = torqcheck::walk(fitJob, f.axes(fit, 0.0));
    ASSERT_EQ(fw.feeds.size(), 1u);
    EXPECT_NEAR(fw.feeds[0], 250.0, 0.02);
    f.expectEachCutOnce(fw);
}

TEST(TorqRun, GridCellsAreDrawnInPlaceInThePreview)
{
    Torq t(GU_TORQ, 1300, 900);
    t.twy().m_iDivideFileType = 1;
    t.add(1250, 100, 40); // cell (1, 0)
    CKArmGUTORQJobRunner runner(&t.doc, L"p", nullptr, &t.settings, nullptr);
    runner.useDevice(t.device.get());
    auto* dc = new CDC;
    runner.setPreview(dc, nullptr, true, 0);
    runner.run(0.0, 100.0, nullptr);
    ASSERT_TRUE(runner.isJobDone());
    int right = 0;
    for (const auto& call : dc->getCalls()) {
        if (call.kind == CDC::CALL_LINETO)
            for (const CPoint& p : call.points)
                right = std::max(right, static_cast<int>(p.x));
    }
    // Where the square lies, not at the grid's origin.
    EXPECT_GE(right, 1289);
    EXPECT_LE(right, 1291);
}
