// The runner factory's rows over type codes, and the model job compilers:
// FYN and XAB dwells in job order, RGD passes and head codes, JOV tool
// turns, the metal containment tree, head raising and lead failures; every
// job read back by the job-file reader with its sums right.
#include <gtest/gtest.h>

#include "armctl/memory_sink.h"
#include "jobs/scan_shapes.h"
#include "orvex/armctl/arm_job_commands.h"
#include "orvex/armctl/arm_job_file_reader.h"
#include "orvex/armctl/bamboo_runner.h"
#include "orvex/armctl/engrave_cleanup.h"
#include "orvex/armctl/fyn_runner.h"
#include "orvex/armctl/jov_runner.h"
#include "orvex/armctl/metal_runner.h"
#include "orvex/armctl/rgd_runner.h"
#include "orvex/armctl/xab_runner.h"
#include "orvex/document/bitmap.h"
#include "orvex/document/document.h"
#include "orvex/document/palettes.h"
#include "orvex/jobs/file_job_exporter.h"
#include "orvex/jobs/meta_path.h"
#include "orvex/machine/runner_factory.h"
#include "orvex/settings/advanced_setting.h"
#include "orvex/settings/app_setting.h"
#include "orvex/settings/device.h"
#include "orvex/settings/engrave_setting.h"
#include "orvex/settings/index_color.h"
#include "orvex/settings/model_advanced_settings.h"
#include "orvex/settings/motor_setting.h"
#include "orvex/settings/output_switch.h"
#include "orvex/settings/setting.h"
#include "platform/message_box.h"
#include "platform/path_map.h"
#include "shapecore/model/compound.h"
#include "shapecore/model/kelm_base.h"
#include "shapecore/model/line_to.h"
#include "shapecore/model/path.h"
#include "shapecore/model/root_compound.h"

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

using armtest::Bytes;
using armtest::MemorySink;
using armtest::u32;

struct KernelScope {
    KernelScope() { CKKelmBase::initialize(); }
    ~KernelScope() { CKKelmBase::cleanUp(); }
    KernelScope(const KernelScope&) = delete;
    KernelScope& operator=(const KernelScope&) = delete;
};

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

// A document of squares and a device of the model.
struct Model {
    KernelScope kernel;
    CKSetting settings;
    CKSetting* previous = setAppSetting(&settings);
    CKDoc doc;
    std::unique_ptr<CKDevice> device;
    int layer = 0;

    explicit Model(int type) : device(new CKDevice(type, L"model"))
    {
        doc.OnNewDocument();
        device->getMotor(CKDevice::AXIS_X)->m_uiWorkArea = 600;
        device->getMotor(CKDevice::AXIS_Y)->m_uiWorkArea = 400;
        layer = doc.getColorPalette()->findOrAddColor(0xFFFFFF);
    }
    ~Model() { setAppSetting(previous); }

    CKCutSetting& cut() { return doc.getColorPalette()->getIndexColor(layer)->m_CutSetting; }
    void add(double x, double y) { doc.getRootCompound()->addChildElement(squareAt(x, y, 20, layer)); }

    Bytes compile(CKArmRunnerBase& runner, MemorySink* sink)
    {
        runner.useDevice(device.get());
        CKObList list;
        CObList* root = doc.getRootCompound()->getChildElementList();
        for (POSITION pos = root->GetHeadPosition(); pos != nullptr;)
            list.AddTail(root->GetNext(pos));
        EXPECT_TRUE(runner.prepare(&list));
        EXPECT_TRUE(runner.generateJob(0.0, 100.0, &list, true));
        list.RemoveAll();
        return sink->bytes;
    }
};

// One dwell of a job: a constant-speed command with no axis in use.
struct Dwell {
    uint32_t count;
    uint32_t flags;
    bool operator==(const Dwell& o) const { return count == o.count && flags == o.flags; }
};

// Calls f(offset) for every command of the job body (after the 512-byte
// header) up to and with the end command.
template <class F> void forEachBodyCommand(const Bytes& job, F f)
{
    size_t at = 512;
    while (at < job.size()) {
        const int fixed = armCommandLength(job[at]);
        if (fixed <= 0)
            break;
        f(at);
        if (armIsEndCommand(job[at]))
            break;
        at += static_cast<size_t>(fixed) + static_cast<size_t>(armCommandTrailingLength(&job[at]));
    }
}

// The dwells of the job body, and the flag word of every command that has
// one at [4..7], in job order.
std::vector<Dwell> dwellsOf(const Bytes& job)
{
    std::vector<Dwell> out;
    forEachBodyCommand(job, [&](size_t at) {
        if (job[at] == KMCMD_CONSTANT && (u32(job, at + 4) & 0xF0000u) == 0xF0000u)
            out.push_back({u32(job, at + 8), u32(job, at + 4)});
    });
    return out;
}

// The count a dwell of ms at the runner's idle speed carries.
uint32_t dwellCount(const CKArmRunnerBase& runner, double ms)
{
    const uint32_t v = runner.toSpeedValue(runner.idleSpeed() * runner.getPulsesPerMmX());
    const uint64_t timeNs = (uint64_t{1} << 16) * 50u / (v >> 16);
    return static_cast<uint32_t>(ms * 1e6 / static_cast<double>(timeNs));
}

constexpr uint32_t HEAD_DOWN = 1u << 0;
constexpr uint32_t LASER_BITS = (1u << 22) | (1u << 23);

// Reads the job back with the job-file reader: sound, and the file sum right.
std::string expectReadBack(const Bytes& job, const char* name)
{
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("orvex_model_runner_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const fs::path in = dir / (std::string(name) + ".bin"), out = dir / (std::string(name) + ".txt");
    {
        std::ofstream f(in, std::ios::binary);
        f.write(reinterpret_cast<const char*>(job.data()), static_cast<std::streamsize>(job.size()));
    }
    platform::clearShownMessageBoxes();
    const std::wstring inPath = in.wstring(), outPath = out.wstring();
    CKArmJobFileReader reader(inPath.c_str(), outPath.c_str(), CKArmDumpAxes(), CKArmUnitFactors::standard());
    EXPECT_TRUE(reader.run()) << name;
    EXPECT_TRUE(reader.isSound()) << name;
    EXPECT_EQ(static_cast<int>(reader.getCalculatedSum() & 0xFFFF), reader.getReadSum()) << name;
    EXPECT_TRUE(platform::shownMessageBoxes().empty()) << name;
    std::ifstream text(out);
    const std::string dump((std::istreambuf_iterator<char>(text)), std::istreambuf_iterator<char>());
    text.close();
    fs::remove_all(dir);
    return dump;
}

} // namespace

TEST(RunnerFactory, RowsOverTypeCodesInTheirOrder)
{
    struct Case {
        int code;
        const char* className;
    } cases[] = {
        {90220000, "CKRDLCrunnerbase"},     {90230000, "CKRDLCrunnerbase"},   {58220000, "CKRDLCrunnerbase"},
        {58140000, "CKArmRGDJobRunner"},    {58130000, "CKArmRGDJobRunner"},  {66140000, "CKArmUTORQJobRunner"},
        {64140000, "CKArmJOVJobRunner"},    {43140000, "CKArmXABJobRunner"},  {47140000, "CKArmXABJobRunner"},
        {65140000, "CKArmMetalJobRunner"},  {57140000, "CKArmFYNJobRunner"},  {68140000, "CKArmGTORQJobRunner"},
        {70140000, "CKArmGUTORQJobRunner"}, {59140000, "CKArmUTORQJobRunner"}, {59130000, "CKArmRunnerBase"},
        {57130000, "CKArmRunnerBase"},      {90140000, "CKArmRunnerBase"},    {90130000, "CKArmRunnerBase"},
    };
    for (const Case& c : cases) {
        const CKDevice device(c.code, L"row");
        EXPECT_STREQ(jobRunnerRowFor(&device).className, c.className) << c.code;
    }
    EXPECT_STREQ(jobRunnerRowFor(nullptr).className, "CKArmRunnerBase");
    ASSERT_EQ(jobRunnerRows().size(), 11u);
}

TEST(RunnerFactory, MakesTheRowsCompilerWithTheDevice)
{
    Model m(57140000);
    std::unique_ptr<CKJobRunner> fyn = createJobRunner(m.device.get(), &m.doc, L"job", nullptr, &m.settings,
                                                       nullptr);
    ASSERT_NE(dynamic_cast<CKArmFYNJobRunner*>(fyn.get()), nullptr);
    EXPECT_EQ(fyn->getDevice(), m.device.get());
    const CKDevice xab(43140000, L"xab");
    EXPECT_NE(dynamic_cast<CKArmXABJobRunner*>(
                  createJobRunner(const_cast<CKDevice*>(&xab), &m.doc, L"j", nullptr, &m.settings, nullptr)
                      .get()),
              nullptr);
}

TEST(FynRunner, HeadAndLaserDwellsInJobOrder)
{
    Model m(57140000);
    auto& fyn = *dynamic_cast<CKFYNSetting*>(m.device->getAdvancedSetting());
    fyn.m_iHeadDelayTime = 700;
    fyn.m_iLightDelayTime = 300;
    fyn.m_iLightOpenDelay = 400;
    fyn.m_iLightCloseDelay = 600;
    m.cut().m_fEnergy = 50.0f;
    m.add(10, 10);
    auto* sink = new MemorySink;
    CKArmFYNJobRunner runner(&m.doc, L"fyn", sink, &m.settings, nullptr);
    const Bytes job = m.compile(runner, sink);

    std::vector<Dwell> dwells = dwellsOf(job);
    // The head dwells and the laser dwells, in order (the border pass's
    // 10 ms pause and the blower's 500 ms left out).
    std::vector<std::pair<double, uint32_t>> seen;
    for (const Dwell& d : dwells) {
        if (d.count == dwellCount(runner, 10))
            continue;
        for (double ms : {700.0, 300.0, 400.0, 600.0}) {
            if (d.count == dwellCount(runner, ms))
                seen.push_back({ms, d.flags & (HEAD_DOWN | LASER_BITS)});
        }
    }
    const std::vector<std::pair<double, uint32_t>> expected = {
        {700, HEAD_DOWN},               // head lowered at the start
        {300, HEAD_DOWN | (1u << 23)},  // laser on: LightDelayTime, LightOpenDelay
        {400, HEAD_DOWN | (1u << 23)},
        {600, HEAD_DOWN | (1u << 23)},  // laser off: LightCloseDelay on, LightDelayTime off
        {300, HEAD_DOWN},
        {700, 0},                       // head raised before the return
    };
    EXPECT_EQ(seen, expected);
    expectReadBack(job, "fyn");
}

TEST(FynRunner, NoLaserDelaysForAZeroPowerLayerAndHeadStaysDown)
{
    Model m(57140000);
    auto& fyn = *dynamic_cast<CKFYNSetting*>(m.device->getAdvancedSetting());
    fyn.m_iHeadDelayTime = 700;
    fyn.m_iLightOpenDelay = 400;
    m.cut().m_fEnergy = 0.0f;
    m.add(10, 10);
    m.add(50, 10);
    auto* sink = new MemorySink;
    CKArmFYNJobRunner runner(&m.doc, L"fyn0", sink, &m.settings, nullptr);
    const Bytes job = m.compile(runner, sink);
    int headDwells = 0, openDwells = 0;
    for (const Dwell& d : dwellsOf(job)) {
        headDwells += d.count == dwellCount(runner, 700) ? 1 : 0;
        openDwells += d.count == dwellCount(runner, 400) ? 1 : 0;
    }
    // Never the laser-on delays; down at the start, up at the end: the head
    // stays down in between.
    EXPECT_EQ(openDwells, 0);
    EXPECT_EQ(headDwells, 2);
    expectReadBack(job, "fyn0");
}

TEST(XabRunner, OneDelayPerLaserSwitch)
{
    Model m(43140000);
    dynamic_cast<CKXABAdvancedSetting*>(m.device->getAdvancedSetting())->m_iDelayTime = 1500;
    m.add(10, 10);
    m.add(50, 10);
    auto* sink = new MemorySink;
    CKArmXABJobRunner runner(&m.doc, L"xab", sink, &m.settings, nullptr);
    const Bytes job = m.compile(runner, sink);
    std::vector<uint32_t> switches;
    for (const Dwell& d : dwellsOf(job)) {
        if (d.count == dwellCount(runner, 1500))
            switches.push_back(d.flags & LASER_BITS);
    }
    // On before the first cut, off before the travel, on before the second
    // cut, off at the end; only X is in use, so only the left-head bit.
    const std::vector<uint32_t> expected = {1u << 23, 0, 1u << 23, 0};
    EXPECT_EQ(switches, expected);
    expectReadBack(job, "xab");
}

TEST(XabRunner, LaserBitsFollowTheAxesInUse)
{
    Model m(43140000);
    auto* sink = new MemorySink;
    CKArmXABJobRunner runner(&m.doc, L"xab", sink, &m.settings, nullptr);
    runner.useDevice(m.device.get());
    struct Case {
        bool x, y, z;
        uint32_t laser;
    } cases[] = {{true, true, false, 1u << 23}, {false, true, false, 0}, {false, false, true, 1u << 22},
                 {true, false, true, LASER_BITS}};
    for (const Case& c : cases) {
        uint32_t word = runner.getFlagWord();
        CKArmRunnerBase::setAxisFlags(c.x, c.y, c.z, false, word);
        runner.setFlagWord(word);
        EXPECT_EQ(runner.flagWordFor(true) & LASER_BITS, c.laser);
        EXPECT_EQ(runner.flagWordFor(false) & LASER_BITS, 0u);
    }
}

namespace {

// The commands of raw bytes written outside a job (no header).
std::vector<std::pair<BYTE, uint32_t>> rawCommands(const Bytes& bytes)
{
    std::vector<std::pair<BYTE, uint32_t>> out;
    size_t at = 0;
    while (at < bytes.size()) {
        const int fixed = armCommandLength(bytes[at]);
        if (fixed <= 0)
            break;
        out.emplace_back(bytes[at], fixed >= 8 ? u32(bytes, at + 4) : 0u);
        at += static_cast<size_t>(fixed) + static_cast<size_t>(armCommandTrailingLength(&bytes[at]));
    }
    return out;
}

// The KMCMD_ADJUST_HEAD head codes of a job, in order.
std::vector<int> adjustHeadCodes(const Bytes& job)
{
    std::vector<int> out;
    size_t at = 512;
    while (at < job.size()) {
        const int fixed = armCommandLength(job[at]);
        if (fixed <= 0)
            break;
        if (job[at] == KMCMD_ADJUST_HEAD)
            out.push_back(job[at + 1]);
        if (armIsEndCommand(job[at]))
            break;
        at += static_cast<size_t>(fixed) + static_cast<size_t>(armCommandTrailingLength(&job[at]));
    }
    return out;
}

int layerWithHead(CKDoc& doc, COLORREF colour, int headType)
{
    const int index = doc.getColorPalette()->findOrAddColor(colour);
    doc.getColorPalette()->getIndexColor(index)->m_CutSetting.m_iHeadType = headType;
    return index;
}

} // namespace

TEST(RgdRunner, PassesByHeadTypeAndTheirOrder)
{
    const int passes[][2] = {{0, 2}, {1, 0}, {2, 1}, {3, 0}, {4, 2}, {5, 2}, {6, 2}, {8, 1}};
    for (const auto& p : passes)
        EXPECT_EQ(CKArmRGDJobRunner::passOfHeadType(p[0]), p[1]) << p[0];
    const int orders[][4] = {{1, 0, 1, 2}, {2, 1, 0, 2}, {4, 2, 1, 0}, {3, 2, 0, 1}, {0, 2, 0, 1}};
    for (const auto& o : orders) {
        int order[3];
        CKArmRGDJobRunner::passOrder(o[0], order);
        EXPECT_EQ(std::vector<int>(order, order + 3), std::vector<int>(o + 1, o + 4)) << o[0];
    }
}

TEST(RgdRunner, HeadTwoFirstThenHeadOneShrinksXAndEndsWithBothHeads)
{
    for (bool preview : {false, true}) {
        Model m(58140000);
        auto& rgx = *dynamic_cast<CKRGXAdvancedSetting*>(m.device->getAdvancedSetting());
        rgx.m_iHeadType = 4;
        rgx.m_dTwoHeadDistance = 100.0;
        const int head1 = layerWithHead(m.doc, RGB(255, 0, 0), 1);
        const int head2 = layerWithHead(m.doc, RGB(0, 0, 255), 2);
        m.doc.getRootCompound()->addChildElement(squareAt(10, 10, 20, head1));
        m.doc.getRootCompound()->addChildElement(squareAt(200, 10, 20, head2));
        auto* sink = new MemorySink;
        CKArmRGDJobRunner runner(&m.doc, L"rgd", sink, &m.settings, nullptr);
        runner.setFastPreview(preview);
        const Bytes job = m.compile(runner, sink);
        // Head 2 (code 1) first, then head 1 (16); after two passes both heads (17).
        EXPECT_EQ(adjustHeadCodes(job), (std::vector<int>{1, 16, 17})) << preview;
        // Head 2 came first, so no shift to it; the shift back from head 2 is
        // made in a job, but a preview undoes only what it did.
        EXPECT_DOUBLE_EQ(runner.getTotalShift(), preview ? 0.0 : -100.0);
        EXPECT_EQ(runner.getCurrentHeadType(), 4);
        if (!preview)
            expectReadBack(job, "rgd");
    }
}

TEST(RgdRunner, OnePassKeepsNoSwitchPointAndWritesNoFinalBothHeads)
{
    Model m(58140000);
    const int head1 = layerWithHead(m.doc, RGB(255, 0, 0), 1);
    m.doc.getRootCompound()->addChildElement(squareAt(10, 10, 20, head1));
    m.doc.getRootCompound()->addChildElement(squareAt(50, 10, 20, head1));
    auto* sink = new MemorySink;
    CKArmRGDJobRunner runner(&m.doc, L"rgd1", sink, &m.settings, nullptr);
    const Bytes job = m.compile(runner, sink);
    EXPECT_EQ(adjustHeadCodes(job), std::vector<int>{16});
    // The U moves before and after the job.
    int uMoves = 0;
    size_t at = 512;
    while (at < job.size() && armCommandLength(job[at]) > 0 && !armIsEndCommand(job[at])) {
        if (job[at] == KMCMD_SHIFT_AD && (u32(job, at + 4) & 0xF0000u) == 0x70000u)
            ++uMoves;
        at += static_cast<size_t>(armCommandLength(job[at])) + armCommandTrailingLength(&job[at]);
    }
    EXPECT_EQ(uMoves, 2);
    expectReadBack(job, "rgd1");
}

namespace {

// A JOV runner writing into memory, with the device's Z motor and gears.
struct JovTool {
    Model m{64140000};
    MemorySink* sink = new MemorySink;
    CKArmJOVJobRunner runner{&m.doc, L"jov", sink, &m.settings, nullptr};
    JovTool(int ratio1, int ratio2)
    {
        auto& jov = *dynamic_cast<CKJOVAdvancedSetting*>(m.device->getAdvancedSetting());
        jov.m_iRatio1 = ratio1;
        jov.m_iRatio2 = ratio2;
        runner.useDevice(m.device.get());
        runner.resetJobCounters();
    }
    // Turns, then answers the commands written: 'T' a tool turn (pulses),
    // 'D' a dwell, each with its count.
    std::vector<std::pair<char, int>> turn(double degrees, bool cut = true)
    {
        sink->bytes.clear();
        sink->at = 0;
        runner.turnTool(CKVector(std::cos(degrees * M_PI / 180.0), std::sin(degrees * M_PI / 180.0)), cut);
        std::vector<std::pair<char, int>> out;
        size_t at = 0;
        for (const auto& [op, flags] : rawCommands(sink->bytes)) {
            const int count = static_cast<int>(u32(sink->bytes, at + 8));
            out.emplace_back((flags & 0xF0000u) == 0xB0000u ? 'T' : 'D', count);
            at += static_cast<size_t>(armCommandLength(op));
        }
        return out;
    }
    int pulses(double degrees) const
    {
        return static_cast<int>(std::lround(degrees / 360.0 * m.device->getMotor(CKDevice::AXIS_Z)->m_uiRp));
    }
};

} // namespace

TEST(JovRunner, ToolTurnsByAngleGearAndRaise)
{
    JovTool t(1, 1);
    const int d500 = static_cast<int>(dwellCount(t.runner, 500)), d1000 = static_cast<int>(dwellCount(t.runner, 1000));
    // 30 degrees: turned down (negative for a left turn), no raise.
    EXPECT_EQ(t.turn(30), (std::vector<std::pair<char, int>>{{'T', -t.pulses(30)}}));
    // 31 more: raised (500), turned, 1000 wait, lowered for the cut (500).
    EXPECT_EQ(t.turn(61), (std::vector<std::pair<char, int>>{{'D', d500}, {'T', -t.pulses(31)}, {'D', d1000},
                                                              {'D', d500}}));
    // Back to 0 (a turn of -61 degrees).
    t.turn(0);
    // From 0 to pi: exactly +pi turns nothing and keeps the direction.
    EXPECT_TRUE(t.turn(180).empty());
    EXPECT_NEAR(t.runner.getToolDirection().x, 1.0, 1e-9);
    // Reach pi by two quarter turns, then back to 0: -pi raises and turns by 180.
    t.turn(90);
    t.turn(180);
    EXPECT_EQ(t.turn(0), (std::vector<std::pair<char, int>>{{'D', d500}, {'T', t.pulses(180)}, {'D', d1000},
                                                             {'D', d500}}));
    // A zero-length direction turns nothing.
    t.sink->bytes.clear();
    t.sink->at = 0;
    t.runner.turnTool(CKVector(0.0, 0.0), true);
    EXPECT_TRUE(t.sink->bytes.empty());
}

TEST(JovRunner, GearFactorIsWholeTeeth)
{
    JovTool t(2, 3);  // 3 div 2 = 1
    EXPECT_EQ(t.turn(20), (std::vector<std::pair<char, int>>{{'T', -t.pulses(20)}}));
    JovTool zero(0, 3);  // no teeth on the motor: nothing turns
    EXPECT_TRUE(zero.turn(20).empty());
}

TEST(JovRunner, HeadTwoOnlyJobAppliesTheOffsetOnceAndReadsBack)
{
    Model m(64140000);
    auto& jov = *dynamic_cast<CKJOVAdvancedSetting*>(m.device->getAdvancedSetting());
    jov.m_iHeadType = 1;
    jov.m_dTwoHeadDistance = 40.0;
    const int head2 = layerWithHead(m.doc, RGB(0, 0, 255), 2);
    m.doc.getRootCompound()->addChildElement(squareAt(100, 10, 20, head2));
    auto* sink = new MemorySink;
    CKArmJOVJobRunner runner(&m.doc, L"jov", sink, &m.settings, nullptr);
    const Bytes job = m.compile(runner, sink);
    EXPECT_TRUE(runner.isSecondHeadActive());
    EXPECT_DOUBLE_EQ(runner.getHeadOffsetX(), 40.0);
    // The head ends at the start point, the offset taken off once.
    EXPECT_NEAR(runner.getCurrentPosition().x, m.device->getStartPoint().x, 0.05);
    // The tool turned along the square's sides (Z-only constant moves).
    int turns = 0;
    size_t at = 512;
    while (at < job.size() && armCommandLength(job[at]) > 0 && !armIsEndCommand(job[at])) {
        if (job[at] == KMCMD_CONSTANT && (u32(job, at + 4) & 0xF0000u) == 0xB0000u)
            ++turns;
        at += static_cast<size_t>(armCommandLength(job[at])) + armCommandTrailingLength(&job[at]);
    }
    EXPECT_GE(turns, 3);
    expectReadBack(job, "jov");
}

TEST(MetalRunner, TreeCutsEnclosedFirstAndDisjointInDescendingIndex)
{
    KernelScope kernel;
    auto node = [](double x, double size, int index) {
        std::unique_ptr<CKPath> p(squareAt(x, x, size, 0));
        return std::make_unique<CKMetaPath>(p.get(), index, nullptr, nullptr);
    };
    // Three disjoint paths: 2, 1, 0.
    std::vector<std::unique_ptr<CKMetaPath>> nodes;
    for (int i = 0; i < 3; ++i)
        nodes.push_back(node(100.0 * i, 10, i));
    CKObList top(4);
    for (auto& n : nodes)
        CKArmMetalJobRunner::insertIntoTree(top, n.get());
    std::vector<int> order;
    for (POSITION pos = top.GetHeadPosition(); pos != nullptr;)
        order.push_back(static_cast<CKMetaPath*>(top.GetNext(pos))->getIndex());
    EXPECT_EQ(order, (std::vector<int>{2, 1, 0}));
    top.RemoveAll();

    // Nested: the outer first or the inner first, the inner ends enclosed.
    for (bool outerFirst : {true, false}) {
        std::vector<std::unique_ptr<CKMetaPath>> nested;
        nested.push_back(outerFirst ? node(0, 100, 0) : node(40, 10, 0));
        nested.push_back(outerFirst ? node(40, 10, 1) : node(0, 100, 1));
        CKObList tree(4);
        for (auto& n : nested)
            CKArmMetalJobRunner::insertIntoTree(tree, n.get());
        ASSERT_EQ(tree.GetCount(), 1) << outerFirst;
        auto* outer = static_cast<CKMetaPath*>(tree.GetHead());
        EXPECT_EQ(outer->getIndex(), outerFirst ? 0 : 1);
        ASSERT_EQ(outer->getEnclosed()->GetCount(), 1);
        EXPECT_EQ(static_cast<CKMetaPath*>(outer->getEnclosed()->GetHead())->getIndex(), outerFirst ? 1 : 0);
        tree.RemoveAll();
    }
}

TEST(MetalRunner, HeadRaisedForTravelsOfFiveMillimetres)
{
    // The travel to the path's start is the square's offset from the start
    // point (the head stands there within a pulse after the border pass);
    // the way back follows the head's pulse-rounded position.
    const std::pair<double, int> cases[] = {{4.99, 0}, {5.05, 1}, {20.0, 2}};
    for (const auto& [x, atLeast] : cases) {
        Model m(65140000);
        m.doc.getRootCompound()->addChildElement(squareAt(m.device->getStartPoint().x + x,
                                                          m.device->getStartPoint().y, 20, m.layer));
        auto* sink = new MemorySink;
        CKArmMetalJobRunner runner(&m.doc, L"metal", sink, &m.settings, nullptr);
        // "RL" in mm: 10 mm at 720 rpm of 1.6667 mm is half a second.
        EXPECT_NEAR(runner.headRaiseMs(), 500.0, 0.01);
        const Bytes job = m.compile(runner, sink);
        int raises = 0;
        for (const Dwell& d : dwellsOf(job))
            raises += (d.flags & (1u << 20)) != 0 ? 1 : 0;
        if (atLeast == 0)
            EXPECT_EQ(raises, 0) << x;
        else
            EXPECT_GE(raises, atLeast) << x;
        EXPECT_LE(raises, 2) << x;
        expectReadBack(job, "metal");
    }
}

TEST(MetalRunner, AFailedLeadEndsTheJobAsAFailureWithOneMessage)
{
    Model m(65140000);
    m.cut().m_bLeadCutting = 1;
    m.cut().m_dLeadLength = 5000.0;
    m.add(10, 10);
    auto* sink = new MemorySink;
    CKArmMetalJobRunner runner(&m.doc, L"metal", sink, &m.settings, nullptr);
    runner.useDevice(m.device.get());
    CKObList list;
    list.AddTail(m.doc.getRootCompound()->getChildElementList()->GetHead());
    ASSERT_TRUE(runner.prepare(&list));
    platform::clearShownMessageBoxes();
    EXPECT_FALSE(runner.generateJob(0.0, 100.0, &list, true));
    list.RemoveAll();
    ASSERT_EQ(platform::shownMessageBoxes().size(), 1u);
    EXPECT_EQ(platform::shownMessageBoxes()[0].text.ToUtf8(),
              "Origination cutting line breaks bounds, please adjust it's length.");
}

namespace {

// Sample bytes as the controller sends them: each value shifted left by 4,
// big-endian, and the little-endian sum of bytes 0-209 (spoiled by `bad`).
Bytes sampleBytes(const std::vector<uint16_t>& values, int length = 212, int bad = 0)
{
    Bytes d(static_cast<size_t>(length), 0);
    for (size_t k = 0; k < 105 && 2 * k + 1 < d.size(); ++k) {
        const uint16_t s = static_cast<uint16_t>(values[k % values.size()] << 4);
        d[2 * k] = static_cast<BYTE>(s >> 8);
        d[2 * k + 1] = static_cast<BYTE>(s & 0xFF);
    }
    uint32_t sum = 0;
    for (size_t k = 0; k < 210 && k < d.size(); ++k)
        sum += d[k];
    sum += static_cast<uint32_t>(bad);
    if (d.size() >= 212) {
        d[210] = static_cast<BYTE>(sum & 0xFF);
        d[211] = static_cast<BYTE>((sum >> 8) & 0xFF);
    }
    return d;
}

std::vector<uint16_t> repeated(std::vector<std::pair<uint16_t, int>> runs)
{
    std::vector<uint16_t> out;
    for (const auto& [v, n] : runs)
        out.insert(out.end(), static_cast<size_t>(n), v);
    return out;
}

} // namespace

TEST(BambooRunner, FiveClusterEvaluation)
{
    struct Case {
        const char* what;
        std::vector<uint16_t> values;
        uint16_t expected;
    } cases[] = {
        // Within +-9 of the first: one cluster and its mean (truncated).
        {"one cluster", {1000, 1009, 1004, 995, 1002}, static_cast<uint16_t>((1000 + 1009 + 1004 + 995 + 1002) / 5)},
        // Counts 50, 1, 30, 24: cluster 2 beats its neighbour 1, and 3 does
        // not beat 2, so cluster 2 wins over the larger cluster 0.
        {"neighbour rule",
         [] {
             std::vector<uint16_t> v = {100, 500, 1000, 2000};
             auto rest = repeated({{100, 49}, {1000, 29}, {2000, 23}});
             v.insert(v.end(), rest.begin(), rest.end());
             return v;
         }(),
         1000},
        // Zeros leave their cluster empty: 500 re-opens it, the zeros still
        // count (500 x 103 / 105).
        {"zeros", repeated({{0, 2}, {500, 103}}), static_cast<uint16_t>(500 * 103 / 105)},
    };
    for (const Case& c : cases) {
        const Bytes d = sampleBytes(c.values);
        uint16_t value = 7;
        EXPECT_TRUE(CKArmBambRunner::evaluateSamples(d.data(), 212, value)) << c.what;
        EXPECT_EQ(value, c.expected) << c.what;
    }
    // A wrong trailing sum: false, but the value is written.
    Bytes bad = sampleBytes({1000}, 212, 1);
    uint16_t value = 7;
    EXPECT_FALSE(CKArmBambRunner::evaluateSamples(bad.data(), 212, value));
    EXPECT_EQ(value, 1000);
    // 211 bytes: false and the value untouched.
    Bytes shortData = sampleBytes({1000}, 211);
    value = 7;
    EXPECT_FALSE(CKArmBambRunner::evaluateSamples(shortData.data(), 211, value));
    EXPECT_EQ(value, 7);
}

TEST(BambooRunner, HeightMapAtAndBeyondTheEdges)
{
    // 3 x 3 over (0, 0)-(10, 20): z(row, column) = 10 row + column.
    CKZHeightMap map;
    map.rows = 3;
    map.columns = 3;
    map.minimum = CKPoint(0, 0);
    map.maximum = CKPoint(10, 20);
    map.heights = {{0, 1, 2}, {10, 11, 12}, {20, 21, 22}};
    struct Case {
        double x, y, h;
    } cases[] = {
        {5, 10, 11},    {2.5, 5, 5.5},  {10, 20, 22},  // the maximum corner: the last cell, u = v = 1
        {0, 0, 0},      {-1, 5, 5},     {-1, -1, 0},   {-1, 30, 20},  {11, 15, 17},
        {11, -4, 2},    {7.5, -3, 1.5}, {7.5, 25, 21.5},
    };
    for (const Case& c : cases) {
        double h = -99;
        EXPECT_TRUE(map.heightAt(CKPoint(c.x, c.y), h));
        EXPECT_NEAR(h, c.h, 1e-12) << c.x << ", " << c.y;
    }
    // A missing row gives no value.
    map.heights[1].clear();
    double h = -7;
    EXPECT_TRUE(map.heightAt(CKPoint(5, 10), h));
    EXPECT_EQ(h, -7);
}

TEST(BambooRunner, MeasurementJobBytes)
{
    namespace fs = std::filesystem;
    Model m(90140000);
    const fs::path file = fs::temp_directory_path() / ("orvex_focus_" + std::to_string(::getpid()) + ".tmp");
    auto* cached = new CKFileCachedJobExporter(CString(file.wstring().c_str()), false);
    CKArmBambRunner runner(&m.doc, L"RealTest", cached, nullptr, &m.settings, nullptr);
    runner.useDevice(m.device.get());
    // With "Output To File" the job is written and not sent.
    setOutputToFile(true);
    uint16_t value = 0;
    EXPECT_FALSE(runner.runFocusMeasurement(nullptr, 0, value));
    setOutputToFile(false);
    std::ifstream in(file, std::ios::binary);
    const Bytes job((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    fs::remove(file);
    // Header, time base, start cut, focus (5 mm), the 2 s dwell, end, sum.
    ASSERT_EQ(job.size(), 73u + 7u + 9u + 9u + 23u + 9u + 2u);
    EXPECT_EQ(job[0], KMCMD_BAMBOO_TEST_START);
    EXPECT_EQ(job[1], 0xEE);
    EXPECT_EQ(u32(job, 4), job.size());
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&job[16]), 10), std::string("FocusTest\0", 10));
    EXPECT_EQ(job[71], 1);
    uint32_t sum = 0;
    for (size_t i = 0; i < 72; ++i)
        sum += job[i];
    EXPECT_EQ(job[72], static_cast<BYTE>(sum & 0xFF));
    const size_t focus = 73 + 7 + 9;
    EXPECT_EQ(job[focus], KMCMD_BAMBOO_TEST_FOCUS);
    const int step = static_cast<int>(std::lround(5.0 * runner.getPulsesPerMmX()));
    EXPECT_EQ(static_cast<int>(u32(job, focus + 4)), step);
    const size_t dwell = focus + 9;
    EXPECT_EQ(job[dwell], KMCMD_CONSTANT);
    EXPECT_EQ(u32(job, dwell + 4) & 0xF0000u, 0xF0000u);
    EXPECT_EQ(u32(job, dwell + 4) & (1u << 24), 1u << 24);  // focus test on while sampling
    EXPECT_EQ(static_cast<int>(u32(job, dwell + 8)), 20 * step);
    EXPECT_EQ(job[dwell + 23], KMCMD_BAMBOO_TEST_END);
    EXPECT_EQ(u32(job, dwell + 23 + 4) & (1u << 24), 0u);
    // The running sum of every byte before it, big-endian.
    uint32_t all = 0;
    for (size_t i = 0; i + 2 < job.size(); ++i)
        all += job[i];
    EXPECT_EQ((job[job.size() - 2] << 8) | job.back(), static_cast<int>(all & 0xFFFF));
}

namespace {

// A bamboo job of engraving areas over a height map: 100 pulses per mm on
// X, Y and Z (Z: 7200 pulses a revolution over 72 mm), 1 mm scan
// precision (focus steps of I = 100 X pulses), no laser delays and no
// overscan, rows 0.1 mm apart.
struct BambooJob {
    Model m{90140000};
    std::filesystem::path file =
        std::filesystem::temp_directory_path() / ("orvex_bamboo_" + std::to_string(::getpid()) + ".tmp");
    CKFileCachedJobExporter* cached = new CKFileCachedJobExporter(CString(file.wstring().c_str()), false);
    CKArmBambRunner runner{&m.doc, L"RealTest", cached, nullptr, &m.settings, nullptr};
    CKObList elements;

    BambooJob()
    {
        m.device->setLaserOnDelay(0);
        m.device->setLaserOffDelay(0);
        m.device->getMotor(CKDevice::AXIS_Z)->m_uiRp = 7200;
        m.device->m_dRealZRl = 72.0;
        m.device->getMotionPara()->m_iAutoOvershootX = 0;
        m.device->getMotionPara()->m_dEngraveOvershootX = 0.0;
        m.settings.m_iEngraveSkipPulses = 0;
        CKEngraveSetting* layer = m.doc.getEngravingPalette()->getEngraveSetting(0);
        layer->m_iScanDpi = 254;
        layer->m_dWorkSpeedS = 100.0;
        layer->m_bCutBBox = 0;
        runner.useDevice(m.device.get());
        runner.setPulsesPerMm(100.0, 100.0);
        runner.scanSetting().m_dXPrecision = 1.0;
        runner.scanSetting().m_iHeadUpDis = 10;
    }
    ~BambooJob()
    {
        elements.RemoveAll();
        std::filesystem::remove(file);
    }
    CKEngraveArea* add(CKEngraveArea* area)
    {
        area->setColorIndex(0);
        m.doc.getRootCompound()->addChildElement(area);
        elements.AddTail(area);
        return area;
    }
    Bytes compile()
    {
        EXPECT_TRUE(runner.prepare(&elements));
        EXPECT_TRUE(runner.generateJob(0.0, 100.0, &elements, false));
        std::ifstream in(file, std::ios::binary);
        return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
};

// A map over x 1..5 (five columns) and y 0..10 whose rows are the heights.
CKZHeightMap rampMap(std::vector<double> heights)
{
    CKZHeightMap map;
    map.rows = 2;
    map.columns = static_cast<int>(heights.size());
    map.minimum = CKPoint(1, 0);
    map.maximum = CKPoint(5, 10);
    map.heights = {heights, heights};
    return map;
}

struct ZCommand {
    BYTE opcode;
    int32_t z;       // Z pulses
    uint32_t x;      // X pulses of a focus step
    uint32_t flags;  // of a Z move
};

// The Z moves, focus steps, row starts and line commands of the body in
// job order.
std::vector<ZCommand> zCommandsOf(const Bytes& job)
{
    std::vector<ZCommand> out;
    forEachBodyCommand(job, [&](size_t at) {
        const BYTE op = job[at];
        if (op == KMCMD_CONSTANT && (u32(job, at + 4) & 0xF0000u) == 0xB0000u)
            out.push_back({op, static_cast<int32_t>(u32(job, at + 8)), 0, u32(job, at + 4)});
        else if (op == KMCMD_ENGRAVE_LINE_ZPARA)
            out.push_back({op, static_cast<int16_t>(job[at + 2] | (job[at + 3] << 8)), u32(job, at + 4), 0});
        else if (op == KMCMD_ENGRAVE_ROW_START || op == KMCMD_ENGRAVE_ROW_END ||
                 (op >= KMCMD_ENGRAVE_LINE_ENERGY_BYTE && op <= KMCMD_ENGRAVE_LINE_HALFWORD_DELTA))
            out.push_back({op, 0, 0, op == KMCMD_ENGRAVE_ROW_START ? u32(job, at + 4) : 0});
    });
    return out;
}

std::string dumpFile(const char* name)
{
    std::ifstream in(platform::programFolder() + "dump/" + name);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

} // namespace

TEST(BambooRunner, ZCarryThroughFocusStepsAndTheFinalMove)
{
    BambooJob j;
    // One row at y 5 from x 1 to 5: laser on 1-2.5, off 2.5-3.5, on 3.5-5.
    CKEngraveArea* area = j.add(scanshapes::area(
        {scanshapes::square(1, 5, 2.5, 5.05), scanshapes::square(3.5, 5, 5, 5.05)}));
    j.runner.scanSetting().setHeightMap(area, rampMap({0.0, 1.5, 3.0, 3.2, 4.5}));
    const Bytes job = j.compile();
    j.runner.scanSetting().clearHeightMaps();
    const std::string dump = expectReadBack(job, "bamboo");
    // The steps (396) and the final move (-246) leave the head 150 pulses
    // (1.5 mm) above where it began.
    EXPECT_NE(dump.find("z=150, u=0"), std::string::npos) << dump;

    // Samples at x 1..5 (0, 1.5, 3.0, 3.2, 4.5 mm). Relative to the one
    // before: 150 -> 99 (carry 51); 150 + 51 -> 99 (carry 102), taken by
    // the laser-off line since it lies beyond the first line's end;
    // 20 + 102 -> 99 (carry 23); 130 + 23 -> 99 (carry 54). The row ends at
    // 4.5 mm: 450 - 396 = 54 carried; the layout's final move to the lowest
    // height moved to (1.5 mm; the row's first sample is no move) is
    // -300 + 54 = -246.
    const std::vector<ZCommand> z = zCommandsOf(job);
    std::vector<BYTE> ops;
    for (const ZCommand& c : z)
        ops.push_back(c.opcode);
    EXPECT_EQ(ops, (std::vector<BYTE>{KMCMD_ENGRAVE_ROW_START, KMCMD_ENGRAVE_LINE_HALFWORD_DELTA,
                                      KMCMD_ENGRAVE_LINE_ZPARA, KMCMD_ENGRAVE_LINE_ZPARA, KMCMD_ENGRAVE_LINE_ZPARA,
                                      KMCMD_ENGRAVE_LINE_ZPARA, KMCMD_ENGRAVE_ROW_END, KMCMD_CONSTANT}));
    ASSERT_EQ(z.size(), 8u);
    EXPECT_EQ(z[0].flags & LASER_BITS, 0u);  // the row starts with the laser-off word
    for (size_t i = 2; i < 6; ++i) {
        EXPECT_EQ(z[i].z, 99) << i;
        EXPECT_EQ(z[i].x, 100u) << i;
    }
    EXPECT_EQ(z[7].z, -246);
    EXPECT_EQ(z[7].flags & 0xF0000u, 0xB0000u);  // only Z in use
    EXPECT_EQ(j.runner.zCarry(), 0);
    EXPECT_DOUBLE_EQ(j.runner.currentHeight(), 4.5);
    EXPECT_DOUBLE_EQ(j.runner.lowestHeight(), 1.5);

    // The line command: 150 on, 100 off (-50), 150 on (+50).
    size_t at = 0;
    forEachBodyCommand(job, [&](size_t c) {
        if (at == 0 && job[c] == KMCMD_ENGRAVE_LINE_HALFWORD_DELTA)
            at = c;
    });
    ASSERT_GT(at, 0u);
    ASSERT_LT(at + 6, job.size());
    EXPECT_EQ(job[at + 1], 2);
    EXPECT_EQ(job[at + 2] | (job[at + 3] << 8), 0x8000 + 150);
    EXPECT_EQ(job[at + 4], 64 + 50);
    EXPECT_EQ(job[at + 5], 128 + 50);

    // The diagnostic files went to the dump folder (text files, CR LF).
    EXPECT_EQ(dumpFile("outputZ.txt"), "0.0;1.5;3.0;3.2;4.5;\r\n");
    EXPECT_EQ(dumpFile("zPulseOut.txt"), "0.0000;\r\n396;\r\n");
    EXPECT_EQ(dumpFile("realOutputZ.txt"), " 0.0000; 1.5000; 1.5000; 3.0000; 3.0000; 3.2000; 3.2000; 4.5000;\r\n");
}

TEST(BambooRunner, LiftBetweenElementsAndTheApproachRule)
{
    BambooJob j;
    CKEngraveArea* first = j.add(scanshapes::area({scanshapes::square(1, 5, 5, 5.05)}));
    CKEngraveArea* second = j.add(scanshapes::area({scanshapes::square(1, 8, 5, 8.05)}));
    // The first element starts 2 mm up: the head travels there first, then
    // rises (the approach rule). The second starts 1 mm up: lifted by the
    // head lift (10 mm), carried over, and brought down to 1 mm.
    j.runner.scanSetting().setHeightMap(first, rampMap({2.0, 2.0, 2.0, 2.0, 2.0}));
    j.runner.scanSetting().setHeightMap(second, rampMap({1.0, 1.0, 1.0, 1.0, 1.0}));
    const Bytes job = j.compile();
    j.runner.scanSetting().clearHeightMaps();
    expectReadBack(job, "bamboo2");
    std::vector<int32_t> moves;
    int steps = 0;
    for (const ZCommand& c : zCommandsOf(job)) {
        if (c.opcode == KMCMD_CONSTANT)
            moves.push_back(c.z);
        if (c.opcode == KMCMD_ENGRAVE_LINE_ZPARA) {
            EXPECT_EQ(c.z, 0);  // flat maps: steps of no Z
            ++steps;
        }
    }
    EXPECT_EQ(steps, 8);  // four steps (x 2..5) a row
    // Up 2 mm; lift 10 mm, down 10 + (1 - 2) mm; finally to the lowest
    // height (1 mm) from 1 mm: nothing.
    EXPECT_EQ(moves, (std::vector<int32_t>{200, -1000, 900}));
}

TEST(BambooRunner, FollowingStepsAndTheirThreshold)
{
    struct Case {
        double height;
        int pulses;  // 0: no move
    };
    const Case cases[] = {{0.5, 0}, {-0.5, 0}, {0.51, 51}, {-0.51, -51}, {3.0, 300}};
    for (const Case& c : cases) {
        BambooJob j;
        ASSERT_TRUE(j.cached->open());
        j.runner.followZ(c.height, c.height > 0 ? 1 : -1);
        j.runner.followZ(c.height, 0);  // no direction: nothing
        ASSERT_TRUE(j.cached->close());
        std::ifstream in(j.file, std::ios::binary);
        const Bytes b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (c.pulses == 0) {
            EXPECT_TRUE(b.empty()) << c.height;
            EXPECT_DOUBLE_EQ(j.runner.currentHeight(), 0.0);
            continue;
        }
        ASSERT_EQ(b.size(), 23u) << c.height;
        EXPECT_EQ(b[0], KMCMD_CONSTANT);
        EXPECT_EQ(static_cast<int32_t>(u32(b, 8)), c.pulses) << c.height;
        EXPECT_EQ(u32(b, 16), j.runner.toSpeedValue(20.0 * 100.0));
        EXPECT_DOUBLE_EQ(j.runner.currentHeight(), c.height);
        EXPECT_DOUBLE_EQ(j.runner.lowestHeight(), std::min(1000.0, c.height));
    }
}

TEST(BambooRunner, WithoutAMapOrWithScanOffNothingFollows)
{
    for (bool scanOn : {true, false}) {
        BambooJob j;
        j.runner.scanSetting().m_bScan = scanOn;
        j.add(scanshapes::area({scanshapes::square(1, 5, 5, 5.05)}));
        const Bytes job = j.compile();
        expectReadBack(job, "bamboo3");
        for (const ZCommand& c : zCommandsOf(job)) {
            EXPECT_NE(c.opcode, KMCMD_ENGRAVE_LINE_ZPARA) << scanOn;
            EXPECT_NE(c.opcode, KMCMD_CONSTANT) << scanOn;
        }
        EXPECT_EQ(j.runner.isFollowing(), scanOn);
    }
}

// The layout of a machine in the rotary mode: the U axis replaces Y, so
// every move and row start carries flag bit 17 (Y not in use) set and bit
// 19 (U not in use) clear; Z stays out (bit 18). A plane machine moves X
// and Y: bits 16 and 17 clear, 18 and 19 set. Dwells use no axis at all.
// The right head's laser bit is never set.
TEST(BambooRunner, RotaryModeTakesUInPlaceOfY)
{
    struct Case {
        int machineMode;
        uint32_t axes;  // flag bits 16..19 of every move
    };
    const Case cases[] = {{0, 0x000C0000u}, {1, 0x00060000u}};
    for (const Case& c : cases) {
        BambooJob j;
        j.m.device->m_iMachineMode = c.machineMode;
        j.runner.useDevice(j.m.device.get());
        j.runner.setPulsesPerMm(100.0, 100.0);
        j.runner.scanSetting().m_bScan = false;
        j.add(scanshapes::area({scanshapes::square(1, 5, 5, 5.05)}));
        const Bytes job = j.compile();
        int moves = 0;
        forEachBodyCommand(job, [&](size_t at) {
            const BYTE op = job[at];
            if ((op >= KMCMD_SHIFT_AD && op <= KMCMD_CONSTANT) || op == KMCMD_ENGRAVE_ROW_START) {
                const uint32_t flags = u32(job, at + 4);
                if ((flags & 0x000F0000u) == 0x000F0000u)
                    return;  // a dwell: no axis in use
                EXPECT_EQ(flags & 0x000F0000u, c.axes) << c.machineMode << " op " << int(op);
                EXPECT_EQ(flags & 0x00400000u, 0u) << c.machineMode;
                ++moves;
            }
        });
        EXPECT_GT(moves, 2) << c.machineMode;
    }
}

// A runner for a device with a focusing head (no device type has one yet).
class FocusHeadBambooRunner : public CKArmBambRunner {
public:
    using CKArmBambRunner::CKArmBambRunner;

protected:
    bool hasFocusHead(const CKDevice&) const override { return true; }
};

// With a focusing head, a machine in the rotary mode counts Y distances in
// the U motor's pulses. X: 10000 pulses over 100 mm, 100 per mm; Y: 5000
// over 100 mm, 50 per mm; U: 8000 over 40 mm, 200 per mm. A travel of 5 mm
// along Y is then 1000 pulses with U in use (flag bits 16..19: 0110), and the
// larger axis factor is 200; on a plane machine, or without the head, Y's
// own 250 pulses and the larger factor is X's 100.
TEST(BambooRunner, FocusHeadOnARotaryMachineCountsYInUPulses)
{
    struct Case {
        bool head;
        int machineMode;
        double yPerMm, largest;
        int32_t yPulses;
        uint32_t axes;
    };
    const Case cases[] = {
        {true, 1, 200.0, 200.0, 1000, 0x00060000u},
        {true, 0, 50.0, 100.0, 250, 0x000C0000u},
        {false, 1, 50.0, 100.0, 250, 0x00060000u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "head " << c.head << " mode " << c.machineMode);
        Model m{90140000};
        m.device->m_iMachineMode = c.machineMode;
        const std::pair<int, CKMotorSetting*> motors[] = {{10000, m.device->getMotor(CKDevice::AXIS_X)},
                                                          {5000, m.device->getMotor(CKDevice::AXIS_Y)},
                                                          {8000, m.device->getMotor(CKDevice::AXIS_U)}};
        for (const auto& [rp, motor] : motors) {
            ASSERT_NE(motor, nullptr);
            motor->m_uiRp = static_cast<UINT>(rp);
            motor->m_dRl = motor == motors[2].second ? 40.0 : 100.0;
        }
        const std::filesystem::path file =
            std::filesystem::temp_directory_path() / ("orvex_rotary_" + std::to_string(::getpid()) + ".tmp");
        auto* cached = new CKFileCachedJobExporter(CString(file.wstring().c_str()), false);
        std::unique_ptr<CKArmBambRunner> runner;
        if (c.head)
            runner = std::make_unique<FocusHeadBambooRunner>(&m.doc, L"RealTest", cached, nullptr,
                                                             &m.settings, nullptr);
        else
            runner = std::make_unique<CKArmBambRunner>(&m.doc, L"RealTest", cached, nullptr, &m.settings,
                                                       nullptr);
        runner->useDevice(m.device.get());
        EXPECT_DOUBLE_EQ(runner->getPulsesPerMmX(), 100.0);
        EXPECT_DOUBLE_EQ(runner->getPulsesPerMmY(), c.yPerMm);
        EXPECT_DOUBLE_EQ(runner->getLargestPulsesPerMm(), c.largest);
        EXPECT_EQ(runner->getFlagWord() & 0x000F0000u, c.axes);

        ASSERT_TRUE(cached->open());
        const CKPoint from = runner->getCurrentPosition();
        runner->approach(CKPoint(from.x, from.y + 5.0), 50.0);
        ASSERT_TRUE(cached->close());
        std::ifstream in(file, std::ios::binary);
        const Bytes b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        in.close();
        std::filesystem::remove(file);
        ASSERT_GE(b.size(), 16u);
        EXPECT_EQ(static_cast<int32_t>(u32(b, 8)), 0);
        EXPECT_EQ(static_cast<int32_t>(u32(b, 12)), c.yPulses);
        EXPECT_EQ(u32(b, 4) & 0x000F0000u, c.axes);
    }
}

TEST(BambooRunner, BitmapRowsFollowTheMapBothWays)
{
    // A 16 x 2 pixel bitmap of 4 x 0.5 mm at (1, 5), every pixel engraved,
    // on a slope of 0.4 mm per mm: each row steps 40 Z pulses per mm of X,
    // up going right and down going left.
    BambooJob j;
    CKMonoBitmapInfo info;
    initMonoBitmapInfo(16, 2, info);
    const size_t bytes = sizeof info + 8;
    auto* image = new BYTE[bytes];
    std::memcpy(image, &info, sizeof info);
    std::memset(image + sizeof info, 0xFF, 8);
    auto* bitmap = new CKBitmap(0, CString(L"dark"), static_cast<int>(bytes), image, 4.0, 0.5, CKPoint(1.0, 5.0));
    bitmap->setColorIndex(0);
    j.m.doc.getRootCompound()->addChildElement(bitmap);
    j.elements.AddTail(bitmap);
    CKEngraveSetting* layer = j.m.doc.getBmpPalette()->getEngraveSetting(0);
    layer->m_iScanDpi = 254;
    layer->m_dWorkSpeedS = 100.0;
    layer->m_bCutBBox = 0;
    j.runner.scanSetting().setHeightMap(bitmap, rampMap({0.0, 0.4, 0.8, 1.2, 1.6}));
    const Bytes job = j.compile();
    j.runner.scanSetting().clearHeightMaps();
    expectReadBack(job, "bamboo-bitmap");
    int rows = 0;
    std::vector<int32_t> steps;
    for (const ZCommand& c : zCommandsOf(job)) {
        if (c.opcode == KMCMD_ENGRAVE_ROW_START) {
            ++rows;
            EXPECT_EQ(c.flags & LASER_BITS, 0u);
        }
        if (c.opcode == KMCMD_ENGRAVE_LINE_ZPARA)
            steps.push_back(c.z);
    }
    ASSERT_GT(rows, 1);
    ASSERT_FALSE(steps.empty());
    ASSERT_EQ(steps.size(), 4u * static_cast<size_t>(rows));
    for (size_t i = 0; i < steps.size(); ++i)
        EXPECT_EQ(steps[i], (i / 4) % 2 == 0 ? 40 : -40) << i;
}
