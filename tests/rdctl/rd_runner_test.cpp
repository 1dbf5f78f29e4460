// The RD job runner against the RD library's virtual controller: the job
// header and output transformer, the layer table and its numbers, the
// extension-operation blocks, the controller's document names, the
// download with its failures, direct jobs, and the run's failure paths.
#include "orvex/document/document.h"
#include "orvex/document/palettes.h"
#include "orvex/document/path_geometry.h"
#include "orvex/jobs/progress.h"
#include "orvex/rdctl/rd_job_exporter.h"
#include "orvex/rdctl/rd_runner_base.h"
#include "orvex/settings/comm_log.h"
#include "orvex/settings/cut_setting.h"
#include "orvex/settings/device.h"
#include "orvex/settings/engrave_setting.h"
#include "orvex/settings/extend_op.h"
#include "orvex/settings/index_color.h"
#include "orvex/settings/limit_diameter.h"
#include "orvex/settings/rd_motion_para.h"
#include "orvex/settings/rd_motor_setting.h"
#include "orvex/settings/rd_others_setting.h"
#include "orvex/settings/setting.h"
#include "platform/atomic_file.h"
#include "platform/codepage.h"
#include "platform/file_dialog.h"
#include "platform/local_time.h"
#include "platform/message_box.h"
#include "platform/path_map.h"
#include "rdcam/job_format.h"
#include "rdcam/rdcam.h"
#include "rdcam/virtual_controller.h"
#include "rdctl/drawn_lines.h"
#include "rdctl/rd_job_fixture.h"
#include "shapecore/model/curve_to.h"
#include "shapecore/model/element.h"
#include "shapecore/model/exception.h"
#include "shapecore/model/line_to.h"
#include "shapecore/model/path.h"
#include "shapecore/model/root_compound.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

// A dot grid as the runner sees it: type 0x800 with its engraving setting.
class FakeGrid : public CKElement, public IKRdGridElement {
public:
    // The speed 300 and the powers 12 and 60 are the values LayerNumbersOfTheTable looks for in
    // the grid layer's lines, so a change here must be made there too.
    FakeGrid()
    {
        m_iType = 0x800;
        setting.m_dWorkSpeedS = 300.0;
        setting.m_fLowEnergy = 12.0f;
        setting.m_fEnergy = 60.0f;
    }
    CKEngraveSetting* getRdEngraveSetting() override { return &setting; }
    CKRect getBBox() override { return CKRect(0, 0, 10, 10); }
    // Gives the element a type the runner has no writer for, such as 0x4000, while it still
    // carries an engraving setting.
    void setType(int type) { m_iType = type; }
    CKEngraveSetting setting;
};

// A progress sink that can ask for a cancel. setPercent answers 1 once the reported percent
// reaches m_cancelAt: with 0 the first report already cancels, with 50 the reports below 50 pass.
// A negative value lets the job run to its end.
class Listener : public CKProgress {
public:
    explicit Listener(int cancelAt) : m_cancelAt(cancelAt) {}
    void setText(CString) override {}
    int setPercent(int percent) override { return m_cancelAt >= 0 && percent >= m_cancelAt ? 1 : 0; }

private:
    int m_cancelAt;
};

// Runs the job runner against the virtual controller with one 100 x 50 mm path in the document.
// Boxes, file dialogs, the wait before a start and the name question are all answered by the
// fixture's fields, so a test sets those fields first, runs a job and then reads what was shown,
// logged or stored.
class RdRunner : public ::testing::Test {
protected:
    void SetUp() override
    {
        rdcam::resetVirtualController();
        dir = platform::programFolder() + "rdjobs/";
        // Several tests count the entries of this folder, so anything left by an earlier test has
        // to go first.
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        device = new CKDevice(52220000, L"rd");
        device->setIpAddress(0xC0A80A64u); // 192.168.10.100
        setting.addDevice(device);
        setting.setCurrentDevice(0);
        others = device->getRDOthersSetting();
        ASSERT_NE(others, nullptr);
        path = new CKPath(CKRect(10, 20, 110, 70));
        path->setColorIndex(0);
        doc.getRootCompound()->addChildElement(path);
        m_previous = platform::setMessageBoxHandler([this](const CString& text, UINT type) {
            boxes.push_back(platform::toUtf8(text.GetString()));
            // Scripted answers are used up front first, one for each box. When none is left the
            // platform's default answer for that kind of box applies, so a test only lists answers
            // up to the last box it cares about.
            if (!answers.empty()) {
                const int a = answers.front();
                answers.erase(answers.begin());
                return a;
            }
            return platform::defaultMessageBoxAnswer(type);
        });
        platform::setFileDialogHandler([this](const platform::FileDialogRequest&, CString& chosen) {
            ++saveDialogs;
            // An empty offlineCopy stands for a user who cancels the dialog. The dialog is counted
            // either way.
            if (offlineCopy.empty())
                return IDCANCEL;
            chosen = platform::fromUtf8(offlineCopy).c_str();
            return IDOK;
        });
    }
    void TearDown() override
    {
        platform::setMessageBoxHandler(std::move(m_previous));
        platform::setFileDialogHandler(nullptr);
        // The log callback and both handlers capture this fixture, so they are taken out before
        // its members are destroyed.
        rdcam::setCallLog(nullptr);
        RD_Close();
        rdcam::resetVirtualController();
    }
    // Answers a new runner the caller owns; the tests put it in a unique_ptr. A runner is made for
    // each job because the settings, the layer numbers and the outcome of one job should not reach
    // into the next.
    CKRDLCrunnerbase* makeRunner(CKProgress* progress = nullptr)
    {
        auto* r = new CKRDLCrunnerbase(&doc, L"job", nullptr, &setting, progress);
        // Adds up the wait instead of sleeping, so a test can check the time without spending it.
        r->setStartWait([this](DWORD ms) { waited += ms; });
        r->setNameAsker([this](const CString&, CString& text) {
            ++nameQuestions;
            // The word "cancel" refuses the question, an empty answer keeps the name the runner
            // proposed, and anything else replaces it.
            if (nameAnswer == "cancel")
                return false;
            if (!nameAnswer.empty())
                text = platform::fromUtf8(nameAnswer).c_str();
            return true;
        });
        return r;
    }
    // The call lines the body writes into a job file.
    std::vector<std::string> lines(const std::function<void()>& body) { return rdPartLines(dir, body); }
    std::vector<std::string> calls;
    // Records library calls from here on, so it has to be called before the run whose calls are
    // checked.
    void logCalls()
    {
        rdcam::setCallLog([this](const std::string& line) { calls.push_back(line); });
    }
    // Compares only the start of the logged lines, which lets a short prefix such as "rd
    // RD_wPList" stand for a whole family of calls and leaves arguments and status out of the
    // comparison.
    bool called(const std::string& prefix) const
    {
        for (const std::string& c : calls) {
            if (c.compare(0, prefix.size(), prefix) == 0)
                return true;
        }
        return false;
    }
    // The names still lying in the program folder's Tmp, where the runner's temporary job files
    // go. A missing folder counts as empty, so a run that made no temporary file passes too.
    std::vector<std::string> tmpFiles() const
    {
        std::vector<std::string> out;
        const std::string tmp = platform::programFolder() + "Tmp";
        if (std::filesystem::exists(tmp)) {
            for (const auto& e : std::filesystem::directory_iterator(tmp))
                out.push_back(e.path().filename().string());
        }
        return out;
    }

    // Must be declared before installed, which holds a reference to it: members are built in this
    // order and destroyed in the reverse one, so the clock outlives its installation.
    platform::VirtualClock clock;
    platform::ScopedTickClock installed{clock};
    CKSetting setting;
    CKDevice* device = nullptr;
    CKRDOthersSetting* others = nullptr;
    CKDoc doc;
    // Hangs in the document's root compound from SetUp on. Whoever deletes it has to take it out
    // of the compound first, as RdVector does.
    CKPath* path = nullptr;
    std::string dir;
    std::vector<std::string> boxes;
    std::vector<int> answers;
    std::string nameAnswer;
    std::string offlineCopy;
    int nameQuestions = 0;
    int saveDialogs = 0;
    DWORD waited = 0;
    platform::MessageBoxHandler m_previous;
};

TEST(RdDocumentName, EightBytesOfSafeCharacters)
{
    const std::string han3 = platform::toNarrow(L"\u4e2d\u6587\u5b57"); // three characters, six high bytes
    struct Case {
        std::wstring name;
        // When set, high bytes become dots as well: three characters of two bytes each give six
        // dots. When not set they are kept, unless the cut at eight bytes splits a pair. Spaces,
        // underscores and hyphens turn into dots in the cases shown.
        bool special;
        std::string expected;
    };
    const Case cases[] = {
        {L"drawing.dru", true, "drawing."},
        {L"my job", true, "my.job"},
        {L"a_b-c", false, "a.b.c"},
        {L"\u4e2d\u6587\u5b57", false, han3},
        {L"\u4e2d\u6587\u5b57", true, "......"},
        // Five high bytes within the first eight: the last one is cut.
        {L"abc\u4e2d\u6587\u5b57", false, "abc" + han3.substr(0, 4) + "."},
        {L"", false, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CKRdlcJobExporter::documentName(c.name.c_str(), c.special), c.expected)
            << platform::toUtf8(c.name);
}

// The numbers follow the order cut, bitmap, engraving, grid, cut box. With 3, 2, 4 and 1 layers
// they start at 0, 3, 5, 9 and 10. Each layer takes six lines (speed, two minimum powers, two
// maximum powers, colour), so line k of layer n is out[n * 6 + k].
TEST_F(RdRunner, LayerNumbersOfTheTable)
{
    // 3 cut layers, 2 bitmap layers, 4 engraving layers, one dot grid.
    doc.getColorPalette()->findOrAddColor(0x0000FF);
    doc.getColorPalette()->findOrAddColor(0x00FF00);
    doc.getBmpPalette()->findOrAddColor(0x123456);
    for (int c : {0x10, 0x20, 0x30})
        doc.getEngravingPalette()->findOrAddColor(c);
    // The palettes start with entries of their own, so the counts are checked before the layer
    // numbers derived from them.
    ASSERT_EQ(doc.getColorPalette()->getCount(), 3);
    ASSERT_EQ(doc.getBmpPalette()->getCount(), 2);
    ASSERT_EQ(doc.getEngravingPalette()->getCount(), 4);
    auto* grid = new FakeGrid;
    grid->setColorIndex(7);
    doc.getRootCompound()->addChildElement(grid);
    // With fixed energy the minimum power is the same as the maximum. Energy 95 lies above the
    // device's ratio of 90 and is cut to it, while the second energy of 40 passes unchanged.
    doc.getColorPalette()->getIndexColor(1)->m_CutSetting.m_bFixedEnergy = 1;
    doc.getColorPalette()->getIndexColor(1)->m_CutSetting.m_fEnergy = 95.0f;
    doc.getColorPalette()->getIndexColor(1)->m_CutSetting.m_fEnergy2 = 40.0f;
    doc.getBmpPalette()->getEngraveSetting(1)->m_fEnergy = 95.0f;
    device->setMaxEnergyRatio(90.0f);

    std::unique_ptr<CKRDLCrunnerbase> runner(makeRunner());
    const auto out = lines([&] { runner->writeLayerTable(&doc); });
    EXPECT_EQ(runner->getFirstBmpLayer(), 3);
    EXPECT_EQ(runner->getFirstEngraveLayer(), 5);
    EXPECT_EQ(runner->getFirstGridLayer(), 9);
    EXPECT_EQ(runner->getCutBoxLayer(), 10);
    // Grid numbers count from 0 among the grids alone; the grid's layer is getFirstGridLayer plus
    // this number, here 9 + 0.
    EXPECT_EQ(runner->getGridNumber(grid), 0);
    EXPECT_EQ(grid->getColorIndex(), 7); // the grid keeps its colour index
    // Layers 0 to 10 make 11 blocks of six lines, and the closing wPListMaxLayer line makes 67.
    ASSERT_EQ(out.size(), 11u * 6 + 1);
    EXPECT_EQ(out.back(), "wPListMaxLayer 10");
    // Layer 0: the white cut layer is sent with colour 0.
    EXPECT_EQ(out[5], "wPListColor 0 0");
    // Layer 1: fixed energy, both powers capped at 90.
    EXPECT_EQ(out[7], "wPListMinP 1 1 90");
    EXPECT_EQ(out[8], "wPListMinP 1 2 40");
    EXPECT_EQ(out[9], "wPListMaxP 1 1 90");
    EXPECT_EQ(out[10], "wPListMaxP 1 2 40");
    EXPECT_EQ(out[11], "wPListColor 1 255");
    EXPECT_EQ(out[17], "wPListColor 2 65280");
    // Layer 4, the second bitmap layer: energy 95 capped at 90.
    EXPECT_EQ(out[4 * 6 + 3], "wPListMaxP 4 1 90");
    // 1193046 is 0x123456, the colour added to the bitmap palette above. In the same way 255 and
    // 65280 are 0x0000FF and 0x00FF00.
    EXPECT_EQ(out[4 * 6 + 5], "wPListColor 4 1193046");
    // Layer 9, the grid.
    EXPECT_EQ(out[9 * 6], "wPListVel 9 300");
    EXPECT_EQ(out[9 * 6 + 1], "wPListMinP 9 1 12");
    EXPECT_EQ(out[9 * 6 + 3], "wPListMaxP 9 1 60");
    // Layer 10, the cut-box layer.
    const std::vector<std::string> cutBox(out.begin() + 60, out.begin() + 66);
    EXPECT_EQ(cutBox, (std::vector<std::string>{"wPListVel 10 100", "wPListMinP 10 1 90", "wPListMinP 10 2 90",
                                                "wPListMaxP 10 1 90", "wPListMaxP 10 2 90", "wPListColor 10 255"}));

    // A fast preview writes nothing; grids are not counted.
    std::unique_ptr<CKRDLCrunnerbase> preview(makeRunner());
    // The layer numbers are still worked out although no line is written, since later steps ask
    // for them. Without the grid the cut box moves down to 3 + 2 + 4 = 9.
    preview->setFastPreview(true);
    EXPECT_TRUE(lines([&] { preview->writeLayerTable(&doc); }).empty());
    EXPECT_EQ(preview->getFirstBmpLayer(), 3);
    EXPECT_EQ(preview->getCutBoxLayer(), 9);
}

// Each axis is checked as scale and offset. With the correction on, the start corner mirrors the
// axis: type 1 gives x' = 600 - x, type 4 gives x' = 300 - x. With it off the axis keeps its
// direction and is shifted instead: type 1 gives x' = x - 600.
TEST_F(RdRunner, OutputTransformerByStartPosition)
{
    struct Case {
        int type;
        int cor;
        // The user offsets (3, 4) are added in the mirrored case (600 + 3 = 603) and for type 0,
        // but with the correction off types 3 and 4 take them away: -600 - 3 = -603 and -300 - 3 =
        // -303.
        int offset;
        double xx, x0, yy, y0;
    };
    // Work area 600 x 600; offsets (3, 4).
    const Case cases[] = {
        {0, 1, 0, 1, 0, 1, 0},      {1, 1, 0, -1, 600, 1, 0},   {2, 1, 0, 1, 0, -1, 600},
        {3, 1, 0, -1, 600, -1, 600}, {4, 1, 0, -1, 300, -1, 300}, {1, 0, 0, 1, -600, 1, 0},
        {2, 0, 0, 1, 0, 1, -600},   {3, 0, 1, 1, -603, 1, -604}, {4, 0, 1, 1, -303, 1, -304},
        {1, 1, 1, -1, 603, 1, 4},   {0, 0, 1, 1, 3, 1, 4},
    };
    others->m_dLaserStartPosOffsetX = 3;
    others->m_dLaserStartPosOffsetY = 4;
    // The expected numbers are built on a work area of 600, so another default should fail here
    // and not in each case below.
    ASSERT_EQ(setting.getWorkArea().width(), 600.0);
    for (const Case& c : cases) {
        others->m_iLaserStartPosType = c.type;
        others->m_iLaserStartPosCor = c.cor;
        others->m_iLaserStartPosOffset = c.offset;
        std::unique_ptr<CKRDLCrunnerbase> runner(makeRunner());
        CKTransformer t;
        runner->setupOutputTransformer(t);
        EXPECT_EQ(t.xx, c.xx) << c.type << c.cor << c.offset;
        EXPECT_EQ(t.x0, c.x0) << c.type << c.cor << c.offset;
        EXPECT_EQ(t.yy, c.yy) << c.type << c.cor << c.offset;
        EXPECT_EQ(t.y0, c.y0) << c.type << c.cor << c.offset;
    }
}

// The header is one feed line and the two corners of the process box. The cases change one switch
// at a time, so a wrong line points to the switch that caused it.
TEST_F(RdRunner, JobHeaderFeedRepeatAndProcessBox)
{
    CKObList list(4);
    list.AddTail(path);
    struct Case {
        int startup;
        int extendOp;
        int sameAreas;
        int enableSend;
        std::vector<std::string> expected;
    };
    dynamic_cast<CKRdMotorSetting*>(device->getMotor(CKDevice::AXIS_U))->m_uiMaxSpeed = 6000;
    device->m_iRepeatTime = 3;
    // The delay is written a hundred times as large: 2 becomes 200. With extension operations on,
    // or with equal areas, the repeat count stays 3 and the delay is written as 0.
    device->m_iRepeatDelayTime = 2;
    others->m_iSendCount = 5;
    // When sending is enabled its count and length take the place of the repeat: count 5 and 10 +
    // 0.5 = 10.5, even with the startup mode 0.
    others->m_dSendLength = 10;
    others->m_dSendAdjust = 0.5;
    const Case cases[] = {
        {0, 0, 0, 0, {"wSetFeedRepeat 0 0", "wSetProcessTopLeft 10 20", "wSetProcessBottomRight 110 70"}},
        {2, 0, 0, 0, {"wSetFeedRepeat 3 200", "wSetProcessTopLeft 10 20", "wSetProcessBottomRight 110 70"}},
        {2, 1, 0, 0, {"wSetFeedRepeat 3 0", "wSetProcessTopLeft 10 20", "wSetProcessBottomRight 110 70"}},
        {2, 0, 1, 0, {"wSetFeedRepeat 3 0", "wSetProcessTopLeft 10 0", "wSetProcessBottomRight 110 600"}},
        {0, 0, 0, 1, {"wSetFeedRepeat 5 10.5", "wSetProcessTopLeft 10 20", "wSetProcessBottomRight 110 70"}},
    };
    // Start position type 0 leaves the axes unmirrored, so the box corners come out as the path's
    // own 10 20 and 110 70. With equal areas Y spans the whole work area, 0 to 600.
    others->m_iLaserStartPosType = 0;
    for (const Case& c : cases) {
        device->m_iStartup = c.startup;
        setting.m_iEnableExtendOp = c.extendOp;
        others->m_iSameAreas = c.sameAreas;
        others->m_iEnableSend = c.enableSend;
        std::unique_ptr<CKRDLCrunnerbase> runner(makeRunner());
        EXPECT_EQ(lines([&] { runner->writeJobHeader(&list); }), c.expected) << c.startup << c.extendOp;
    }
    // The list only borrows the document's path, so it is emptied before it goes out of scope.
    list.RemoveAll();
}

// The operations are delay 5, output 2 and delay 7. An output closes its block, so the first block
// holds the delay and the output and the second the delay that is left. Delays are written a
// thousand times as large (5 becomes 5000), and the output is framed by two delays of 300000.
TEST_F(RdRunner, ExtensionOperationBlocksGroupAtEachOutput)
{
    auto add = [](CKObList& list, int kind, int value) {
        auto* op = new CKExtendOp;
        op->m_iType = kind;
        if (kind == CKExtendOp::KIND_DELAY)
            op->m_iDelay = value;
        else
            op->m_iWritePort = value;
        list.AddTail(op);
    };
    add(setting.getPreOps(), CKExtendOp::KIND_DELAY, 5);
    add(setting.getPreOps(), CKExtendOp::KIND_OUTPUT, 2);
    add(setting.getPreOps(), CKExtendOp::KIND_DELAY, 7);
    setting.m_iEnableExtendOp = 1;
    std::unique_ptr<CKRDLCrunnerbase> runner(makeRunner());
    const auto table = lines([&] { runner->writeLayerTable(&doc); });
    // One white cut layer, one bitmap and one engraving layer; one output.
    EXPECT_EQ(runner->getFirstExtendOpLayer(), 3);
    EXPECT_EQ(runner->getCutBoxLayer(), 4);
    EXPECT_EQ(table[3 * 6], "wPListVel 3 100");
    EXPECT_EQ(table[3 * 6 + 5], "wPListColor 3 16711680");
    CKObList list(4);
    list.AddTail(path);
    // The maximum point 100 50 in the expected header is the size of the listed path (110 - 10 by
    // 70 - 20), not the 50 by 30 rectangle passed here.
    const auto out = lines([&] { runner->writeStartBlocks(&list, CKRect(0, 0, 50, 30)); });
    list.RemoveAll();
    const std::vector<std::string> head = {"wArrayStrt 0",    "wArrayMinPoint 0 0", "wArrayMaxPoint 100 50",
                                           "wSetWorkMode 0",  "wSetLayerNum 3",     "wSetLayerDevice 0",
                                           "wLaserOn2 0",     "wLaserOff2 0",       "wSetLayerBlower 0",
                                           "wEnLaserTube 0 0"};
    std::vector<std::string> expected = head;
    for (const char* l : {"wAddDelay 5000", "wAddDelay 300000", "wEnExIO 0 0 0 0", "wAddDelay 300000",
                          "wMoveTo_Short 0 0", "wArrayEnd"})
        expected.push_back(l);
    expected.insert(expected.end(), head.begin(), head.end());
    // The list now holds 10 header lines, 6 lines of the first block and 10 header lines again.
    // Entry 26 - 6 = 20 is the fifth line of the second header, its layer number, which is one
    // higher than in the first block.
    expected[expected.size() - 6] = "wSetLayerNum 4";
    for (const char* l : {"wAddDelay 7000", "wMoveTo_Short 0 0", "wArrayEnd"})
        expected.push_back(l);
    EXPECT_EQ(out, expected);
    // Two blocks were written from layer 3 on, so the counter has moved to 5.
    EXPECT_EQ(runner->getExtendOpLayer(), 5);
}

// Bits 23 and 22 of the command word stand for the two lasers. Head type 1 sets bit 23 and type 2
// sets bit 22; type 4 goes by its sub type: 1 and 2 pick one laser, 4 picks both and 3 picks none.
TEST_F(RdRunner, CommandFlagsAndBlower)
{
    std::unique_ptr<CKRDLCrunnerbase> runner(makeRunner());
    EXPECT_EQ(runner->getCommandWord(), 0x5u | (1u << 18) | (1u << 19));
    struct Case {
        int type, sub;
        uint32_t lasers;
    };
    const Case cases[] = {{1, 4, 1u << 23}, {2, 4, 1u << 22}, {4, 1, 1u << 23}, {4, 2, 1u << 22},
                          {4, 4, 3u << 22}, {4, 3, 0},        {7, 0, 1u << 23}};
    for (const Case& c : cases) {
        runner->setHeadType(c.type, c.sub);
        // Asked without laser first, then with it. The case {4, 3} expects neither bit right after
        // {4, 4} had both, so bits kept from the case before would show.
        runner->getCommandFlags(false);
        EXPECT_EQ(static_cast<uint32_t>(runner->getCommandFlags(true)) & (3u << 22), c.lasers) << c.type << c.sub;
    }
    const auto out = lines([&] {
        uint32_t word = runner->getCommandWord();
        // switchBlower writes a line only when the state held in the word changes, and answers
        // whether it did. The word starts in the state that true asks for, so the first call does
        // nothing; the repeated false does nothing either. Two changes leave two lines.
        EXPECT_FALSE(runner->switchBlower(true, &word));
        EXPECT_TRUE(runner->switchBlower(false, &word));
        EXPECT_FALSE(runner->switchBlower(false, &word));
        EXPECT_TRUE(runner->switchBlower(true, &word));
    });
    EXPECT_EQ(out, (std::vector<std::string>{"wSetLayerBlower 1", "wSetLayerBlower 0"}));
}

// A run with a file name builds the job without opening the controller. The frame-only mode leaves
// out the cutting, which is why the statistics report 0 mm with the light on.
TEST_F(RdRunner, OfflineFrameJobIsAValidFile)
{
    setting.m_iCenterPtPosition = 1;
    const std::string file = dir + "frame.rd";
    std::unique_ptr<CKRDLCrunnerbase> runner(makeRunner());
    runner->setFrameOnly(true);
    runner->setStatistics(true);
    // Logging has to start before the run, or the check that RD_Open was not called would pass
    // without proving anything.
    logCalls();
    runner->run(0, 100, platform::fromUtf8(file).c_str());
    EXPECT_FALSE(called("rd RD_Open"));
    std::vector<std::string> out;
    ASSERT_TRUE(rdcam::checkJobFile(readAll(file), &out, nullptr));
    ASSERT_GE(out.size(), 8u);
    EXPECT_EQ(out[0], "wSetRefPointMode 0");
    EXPECT_EQ(out[1], "wStrtProcess");
    EXPECT_EQ(out[2], "wSetFeedRepeat 0 0");
    // The centre block's travel to the box centre (60, 45).
    EXPECT_NE(std::find(out.begin(), out.end(), "wMoveTo 60 45"), out.end());
    // The statistics box follows an offline build.
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].rfind("Length of Light_on: 0mm; Length of Light_off: ", 0), 0u) << boxes[0];
}

// An offline job over an earlier file that cannot be written (the disk
// filling up under the library's writes, the new file's close or its rename
// failing): the earlier file stays byte for byte with nothing beside it, the
// job is not done, and its box names the file. The same job then replaces
// the file with a whole job.
TEST_F(RdRunner, AnOfflineFileThatCannotBeWrittenLeavesTheEarlierOne)
{
    const std::string file = dir + "kept.rd";
    const std::string old = "an earlier job file";
    for (const platform::WriteStage stage :
         {platform::WriteStage::Write, platform::WriteStage::Close, platform::WriteStage::Rename}) {
        // Names the failing stage in the output, since the same checks run three times.
        SCOPED_TRACE(static_cast<int>(stage));
        std::ofstream(file, std::ios::binary) << old;
        // Fails with ENOSPC only for paths in this test's folder and only at the chosen stage, so
        // other files the runner writes are not touched.
        platform::setWriteStageFault([&](const std::string& p, platform::WriteStage at) {
            return p.rfind(dir, 0) == 0 && at == stage ? ENOSPC : 0;
        });
        boxes.clear();
        std::unique_ptr<CKRDLCrunnerbase> runner(makeRunner());
        runner->setFrameOnly(true);
        runner->run(0, 100, platform::fromUtf8(file).c_str());
        // The fault function refers to this pass's stage, so it is taken out before the pass ends;
        // the successful job after the loop also needs it gone.
        platform::setWriteFault(nullptr);
        EXPECT_FALSE(runner->isJobDone());
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_NE(boxes[0].find(file), std::string::npos) << boxes[0];
        EXPECT_EQ(readAll(file), old);
        // The earlier file must be the folder's only entry. A temporary file left behind by the
        // failed write would make it two.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), std::filesystem::directory_iterator()), 1);
    }
    std::unique_ptr<CKRDLCrunnerbase> runner(makeRunner());
    runner->setFrameOnly(true);
    runner->run(0, 100, platform::fromUtf8(file).c_str());
    EXPECT_TRUE(runner->isJobDone());
    EXPECT_TRUE(rdcam::checkJobFile(readAll(file), nullptr, nullptr));
}

// A fast preview still goes through the library, down to RD_wSetFileEnd, but the file name passed
// to run is not used and the temporary folder ends up empty. Its outcome is Written, as for an
// offline job.
TEST_F(RdRunner, PreviewConnectsToNothingAndLeavesNoFile)
{
    std::unique_ptr<CKRDLCrunnerbase> runner(makeRunner());
    runner->setFrameOnly(true);
    runner->setFastPreview(true);
    logCalls();
    runner->run(0, 100, platform::fromUtf8(dir + "ignored.rd").c_str());
    EXPECT_EQ(runner->getOutcome(), CKRDLCrunnerbase::Outcome::Written);
    EXPECT_FALSE(called("rd RD_Open"));
    EXPECT_FALSE(called("rd RD_wPList")); // a fast preview writes no layer table
    EXPECT_TRUE(called("rd RD_wSetFileEnd"));
    EXPECT_FALSE(std::filesystem::exists(dir + "ignored.rd"));
    EXPECT_TRUE(tmpFiles().empty());
}

TEST_F(RdRunner, ElementsWithoutAWriterAreRefusedByName)
{
    // Paths and grids are written; an element of another kind is not.
    auto* other = new FakeGrid;
    other->setType(0x4000);
    doc.getRootCompound()->addChildElement(other);
    std::unique_ptr<CKRDLCrunnerbase> runner(makeRunner());
    logCalls();
    // Without a file name the run opens the controller before it looks at the elements. The
    // refusal comes before RD_StrtWFile, and the connection still has to be closed on the way out.
    runner->run(0, 100, nullptr);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], "The RD job cannot be written: there is no RD writer yet for 1 element(s).");
    EXPECT_FALSE(called("rd RD_StrtWFile"));
    // The run's connection is closed.
    EXPECT_FALSE(rdcam::virtualState().open);
    EXPECT_TRUE(called("rd RD_Close"));
}

// The full way of a download: the job is built in a temporary file, the name is asked, the file is
// sent, the stored document is started and the connection closed. The name "cut 1" is stored as
// "cut.1", because the space is replaced for the controller.
TEST_F(RdRunner, DownloadStoresTheJobAndStartsIt)
{
    device->m_iStartup = 1;
    nameAnswer = "cut 1";
    std::unique_ptr<CKRDLCrunnerbase> runner(makeRunner());
    runner->setFrameOnly(true);
    runner->run(0, 100, nullptr);
    const rdcam::VirtualState s = rdcam::virtualState();
    ASSERT_EQ(s.documents.size(), 1u);
    EXPECT_EQ(s.documents[0].name, "cut.1");
    EXPECT_TRUE(s.documents[0].complete);
    EXPECT_TRUE(rdcam::checkJobFile(s.documents[0].bytes, nullptr, nullptr));
    // In these tests started is 1 for the first stored document, 0 when nothing was started and -1
    // for a direct job.
    EXPECT_EQ(s.started, 1);
    // Taken from the wait handed to the fixture: one second in all for the run that starts the
    // document.
    EXPECT_EQ(waited, 1000u);
    EXPECT_FALSE(s.open);
    EXPECT_EQ(nameQuestions, 1);
    EXPECT_EQ(boxes, std::vector<std::string>{"Send successfully"});
    EXPECT_TRUE(tmpFiles().empty());
}

// Each case lets one library call fail and expects the same recovery: one question, one save
// dialog, a complete job in the offline copy, a closed connection, nothing started and no
// temporary file. Only the text in the communication log tells the failed calls apart.
TEST_F(RdRunner, DownloadFailuresByPlannedFailures)
{
    struct Case {
        const char* call;
        int first;
        std::string result;
    };
    const Case cases[] = {
        {"RD_GetMachineStauts", 1, "Fail RD_GetMachineStauts"},
        {"RD_GetTotalDocNum", 1, "Fail RD_GetTotalDocNum"},
        {"RD_GetDocumentName", 1, "Fail RD_GetDocumentName"},
        {"RD_StrtDownFile", 1, " RD_StrtDownFile"},
        {"RD_WritePort", 1, " RD_WritePort"},
    };
    for (const Case& c : cases) {
        rdcam::resetVirtualController();
        // One stored document is needed for the name check to happen at all; with none,
        // RD_GetDocumentName would have nothing to read and its planned failure would not be met.
        ASSERT_TRUE(rdcam::editVirtualController([](rdcam::VirtualState& s) {
            s.documents.push_back({"other", rdcam::emptyJobFile(), true});
        }));
        // Planned after the reset at the top of the loop, so that it belongs to this case's
        // controller.
        ASSERT_TRUE(rdcam::planFailure(c.call, c.first));
        boxes.clear();
        // Accepts the offer to save offline; the dialog then answers with offlineCopy.
        answers = {IDOK};
        saveDialogs = 0;
        offlineCopy = dir + "kept.rd";
        std::filesystem::remove(offlineCopy);
        // The log would otherwise keep the lines of the case before, and a result found there
        // could belong to the wrong call.
        std::filesystem::remove(platform::mapPath(getCommLogPath().GetString()));
        std::unique_ptr<CKRDLCrunnerbase> runner(makeRunner());
        runner->setFrameOnly(true);
        runner->run(0, 100, nullptr);
        ASSERT_EQ(boxes.size(), 1u) << c.call;
        EXPECT_EQ(boxes[0], "Failed to send the file.Whether to save as offline file?");
        EXPECT_EQ(saveDialogs, 1);
        EXPECT_TRUE(rdcam::checkJobFile(readAll(offlineCopy), nullptr, nullptr)) << c.call;
        const rdcam::VirtualState s = rdcam::virtualState();
        EXPECT_FALSE(s.open) << c.call;
        EXPECT_EQ(s.started, 0);
        // The log is stored as UTF-16LE with a byte order mark, whose two bytes are skipped before
        // the conversion.
        const std::string log = platform::toUtf8(platform::fromUtf16le(readAll(platform::mapPath(getCommLogPath().GetString())).substr(2)));
        EXPECT_NE(log.find("SendFile "), std::string::npos) << log;
        EXPECT_NE(log.find(c.result), std::string::npos) << c.call << ": " << log;
        EXPECT_TRUE(tmpFiles().empty()) << c.call;
    }
}

// Three reasons to stop before any byte is sent: a busy controller, a full one and a name already
// in use. Each stop counts as a failed send and leads to the question about the offline file,
// except when the user lets the old document be replaced.
TEST_F(RdRunner, DownloadChecksBeforeSending)
{
    // Busy controller.
    ASSERT_TRUE(rdcam::editVirtualController([](rdcam::VirtualState& s) { s.status[0] = 1; }));
    std::unique_ptr<CKRDLCrunnerbase> runner(makeRunner());
    runner->setFrameOnly(true);
    // OK closes the notice about the running system, Cancel then declines the offline file.
    answers = {IDOK, IDCANCEL};
    runner->run(0, 100, nullptr);
    EXPECT_EQ(boxes, (std::vector<std::string>{"Systems is running",
                                               "Failed to send the file.Whether to save as offline file?"}));

    // 99 documents: refused before any name is read.
    rdcam::resetVirtualController();
    ASSERT_TRUE(rdcam::editVirtualController([](rdcam::VirtualState& s) {
        // 99 documents are already the limit. The log below shows that the names are not read in
        // this case, so the count has to be checked before them.
        for (int i = 0; i < 99; ++i)
            s.documents.push_back({"d" + std::to_string(i), rdcam::emptyJobFile(), true});
    }));
    logCalls();
    boxes.clear();
    answers = {IDOK, IDCANCEL};
    runner.reset(makeRunner());
    runner->setFrameOnly(true);
    runner->run(0, 100, nullptr);
    ASSERT_GE(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], "The number of files is full, please delete some files and resend.");
    EXPECT_FALSE(called("rd RD_GetDocumentName"));

    // A stored document of the same name: OK deletes it, Cancel ends.
    for (int answer : {IDOK, IDCANCEL}) {
        // The runner is named "job" and nameAnswer is empty, so the proposed name meets the stored
        // "job". The second document shows that only the one of the same name is touched.
        rdcam::resetVirtualController();
        ASSERT_TRUE(rdcam::editVirtualController([](rdcam::VirtualState& s) {
            s.documents.push_back({"job", rdcam::emptyJobFile(), true});
            s.documents.push_back({"other", rdcam::emptyJobFile(), true});
        }));
        boxes.clear();
        answers = {answer, IDCANCEL};
        runner.reset(makeRunner());
        runner->setFrameOnly(true);
        runner->run(0, 100, nullptr);
        ASSERT_GE(boxes.size(), 1u);
        EXPECT_EQ(boxes[0], "Overwrite the file with same name?");
        const rdcam::VirtualState s = rdcam::virtualState();
        if (answer == IDOK) {
            // The old "job" is deleted and the new one added at the end, so "other" moves to the
            // front. Comparing the bytes with the empty job shows the entry really is the new one.
            ASSERT_EQ(s.documents.size(), 2u);
            EXPECT_EQ(s.documents[0].name, "other");
            EXPECT_EQ(s.documents[1].name, "job");
            EXPECT_NE(s.documents[1].bytes, rdcam::emptyJobFile());
        } else {
            ASSERT_EQ(boxes.size(), 2u);
            EXPECT_EQ(boxes[1], "Failed to send the file.Whether to save as offline file?");
            // Declining deletes nothing: both documents are still stored.
            EXPECT_EQ(s.documents.size(), 2u);
        }
    }
}

// The question comes after the job is built and the controller opened, so a refusal has to clean
// up both: the temporary file goes and the connection is closed.
TEST_F(RdRunner, NameQuestionCancelledSendsNothing)
{
    nameAnswer = "cancel";
    logCalls();
    std::unique_ptr<CKRDLCrunnerbase> runner(makeRunner());
    runner->setFrameOnly(true);
    runner->run(0, 100, nullptr);
    EXPECT_EQ(nameQuestions, 1);
    EXPECT_FALSE(called("rd RD_StrtDownFile"));
    EXPECT_TRUE(rdcam::virtualState().documents.empty());
    EXPECT_FALSE(rdcam::virtualState().open);
    EXPECT_TRUE(tmpFiles().empty());
}

TEST_F(RdRunner, FailingJobCallEndsTheJobWithItsName)
{
    device->m_iStartup = 1;
    // The second speed line belongs to layer 1. The document's own palettes give three layers, so
    // there is a second call to fail in the middle of the table.
    ASSERT_TRUE(rdcam::planFailure("RD_wPListVel", 2));
    logCalls();
    std::unique_ptr<CKRDLCrunnerbase> runner(makeRunner());
    runner->setFrameOnly(true);
    runner->run(0, 100, nullptr);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], "Job failed because of RD_wPListVel failed (status 9)");
    EXPECT_FALSE(called("rd RD_StrtDownFile"));
    EXPECT_FALSE(called("rd RD_StrtSelDocument"));
    // The job is already lost when the name would be asked, so the user is not bothered with it.
    EXPECT_EQ(nameQuestions, 0);
    EXPECT_FALSE(rdcam::virtualState().open);
    EXPECT_TRUE(tmpFiles().empty());
    // The library's job was ended once.
    int ends = 0;
    for (const std::string& c : calls)
        ends += c.rfind("rd RD_wSetFileEnd", 0) == 0 ? 1 : 0;
    // The library's file must be ended even after a failure, but not a second time by a later
    // clean-up step.
    EXPECT_EQ(ends, 1);
}

TEST_F(RdRunner, CancelDuringTheBodyDownloadsNothing)
{
    // Cancels at the first report, since any percent reaches 0.
    Listener cancel(0);
    logCalls();
    const std::string file = dir + "cancelled.rd";
    std::unique_ptr<CKRDLCrunnerbase> runner(makeRunner(&cancel));
    runner->setFrameOnly(true);
    runner->run(0, 100, nullptr);
    // A cancel is the user's own wish, so no message follows it.
    EXPECT_TRUE(boxes.empty());
    EXPECT_FALSE(called("rd RD_StrtDownFile"));
    EXPECT_FALSE(rdcam::virtualState().open);
    EXPECT_TRUE(tmpFiles().empty());
    // An offline file is not left half-written either.
    runner.reset(makeRunner(&cancel));
    runner->setFrameOnly(true);
    runner->run(0, 100, platform::fromUtf8(file).c_str());
    EXPECT_FALSE(std::filesystem::exists(file));
}

// A direct job writes straight into the controller: no document is stored, no name is asked, and
// completing the job is what runs it (started is -1).
TEST_F(RdRunner, DirectJobGoesIntoTheControllerAndAFailedOneNeverRuns)
{
    std::unique_ptr<CKRDLCrunnerbase> runner(makeRunner());
    runner->setFrameOnly(true);
    runner->setDirect(true);
    runner->run(0, 100, nullptr);
    rdcam::VirtualState s = rdcam::virtualState();
    EXPECT_EQ(s.direct, rdcam::DirectJob::Complete);
    EXPECT_EQ(s.started, -1);
    EXPECT_TRUE(s.documents.empty());
    EXPECT_EQ(nameQuestions, 0);
    EXPECT_FALSE(s.open);

    rdcam::resetVirtualController();
    ASSERT_TRUE(rdcam::planFailure("RD_wSetProcessTopLeft", 1));
    runner.reset(makeRunner());
    runner->setFrameOnly(true);
    runner->setDirect(true);
    runner->run(0, 100, nullptr);
    s = rdcam::virtualState();
    // After a failure the job stays open in the controller. It must not be completed, because that
    // would start a half-written job; started stays 0.
    EXPECT_EQ(s.direct, rdcam::DirectJob::Open);
    EXPECT_EQ(s.started, 0);
    EXPECT_EQ(boxes, std::vector<std::string>{"Job failed because of RD_wSetProcessTopLeft failed (status 9)"});
}

TEST_F(RdRunner, LoweredSpeedsAreWhatTheTableCarries)
{
    CKCutSetting& cut = doc.getColorPalette()->getIndexColor(0)->m_CutSetting;
    // 100 above the device's limit, so prepare has to ask. Yes lowers the speed for the job, and
    // the table then carries the limit in its first line.
    cut.m_dCuttingSpeedS = device->getMaxCutSpeed(false) + 100.0;
    answers = {IDYES};
    std::unique_ptr<CKRDLCrunnerbase> runner(makeRunner());
    runner->setFrameOnly(true);
    CKObList list(4);
    list.AddTail(path);
    ASSERT_TRUE(runner->prepare(&list));
    list.RemoveAll();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].rfind("The speed (", 0), 0u);
    EXPECT_TRUE(runner->isCutSpeedLowered());
    const auto out = lines([&] { runner->writeLayerTable(&doc); });
    std::string expected = "wPListVel 0 ";
    // Writes the number in the way the job lines do, so the strings can be compared whatever the
    // limit's digits are.
    rdcam::appendDouble(expected, device->getMaxCutSpeed(false));
    EXPECT_EQ(out[0], expected);
    // No lowers nothing and stops.
    answers = {IDNO};
    runner.reset(makeRunner());
    list.AddTail(path);
    runner->setFrameOnly(true);
    // With No the job must not go on; prepare answers false and the layer table is not written.
    EXPECT_FALSE(runner->prepare(&list));
    list.RemoveAll();
}

// The library takes paths in the narrow code page, which cannot carry every
// name ("ï", "😀"): offline jobs in folders and files of such names (and of
// names it can carry) are written whole, the same job as under a plain
// name, with nothing beside them.
TEST_F(RdRunner, OfflineJobsInFoldersOfAnyName)
{
    // Builds the same frame job into any file name, so the results differ only in where they are
    // stored.
    const auto build = [&](const std::string& file) {
        std::unique_ptr<CKRDLCrunnerbase> runner(makeRunner());
        runner->setFrameOnly(true);
        runner->run(0, 100, platform::fromUtf8(file).c_str());
        return runner->getOutcome();
    };
    ASSERT_EQ(build(dir + "plain.rd"), CKRDLCrunnerbase::Outcome::Written);
    const std::string expected = readAll(dir + "plain.rd");
    ASSERT_TRUE(rdcam::checkJobFile(expected, nullptr, nullptr));
    for (const char* name : {"\u00fcn\u00ef/x.rd", "\u4e2d\u6587/job.rd", "\u00e9\U0001F600/\u00ef.rd",
                             "plain/job\U0001F600.rd"}) {
        SCOPED_TRACE(name);
        const std::string file = dir + name;
        std::filesystem::create_directories(std::filesystem::path(file).parent_path());
        EXPECT_EQ(build(file), CKRDLCrunnerbase::Outcome::Written);
        // Byte for byte the job built under the plain name, so nothing of the folder or file name
        // may find its way into the job.
        EXPECT_EQ(readAll(file), expected);
        std::vector<std::string> beside;
        for (const auto& e : std::filesystem::directory_iterator(std::filesystem::path(file).parent_path()))
            beside.push_back(e.path().filename().string());
        EXPECT_EQ(beside.size(), 1u) << "nothing beside it";
    }
    EXPECT_TRUE(boxes.empty()) << boxes.front();
}

// The download's temporary job file in a program folder of such a name.
TEST_F(RdRunner, DownloadFromAProgramFolderOfAnyName)
{
    const std::string home = platform::programFolder();
    const std::string other = home + "h\u00f6m\u00ef\U0001F600";
    std::filesystem::create_directories(other);
    // programFolder follows this variable, so from here on the temporary job file is made below
    // the new folder.
    setenv("ORVEX_HOME", other.c_str(), 1);
    // Puts the variable back when the test ends, also when an ASSERT leaves it early; later tests
    // would otherwise work in this folder. It is declared before the runner and so acts after the
    // runner is gone.
    struct Restore {
        std::string home;
        // The variable is set without a final slash, which programFolder adds itself; that is why
        // the last character of home is cut off below.
        ~Restore() { setenv("ORVEX_HOME", home.c_str(), 1); }
    } restore{home.substr(0, home.size() - 1)};
    ASSERT_EQ(platform::programFolder(), other + "/");
    std::unique_ptr<CKRDLCrunnerbase> runner(makeRunner());
    runner->setFrameOnly(true);
    runner->run(0, 100, nullptr);
    EXPECT_EQ(runner->getOutcome(), CKRDLCrunnerbase::Outcome::Downloaded);
    const rdcam::VirtualState s = rdcam::virtualState();
    ASSERT_EQ(s.documents.size(), 1u);
    EXPECT_TRUE(rdcam::checkJobFile(s.documents[0].bytes, nullptr, nullptr));
    EXPECT_EQ(boxes, std::vector<std::string>{"Send successfully"});
    // The folder must exist and be empty: the temporary file was made here and removed after the
    // download.
    EXPECT_TRUE(std::filesystem::is_empty(other + "/Tmp"));
}

} // namespace

// ---- Vector output: paths as cut blocks ----

namespace {

// Builds a path of straight lines through the points; a last point equal to the first brings it
// back to its start. At least one point is needed, as the first is read unchecked. The caller owns
// the path until add hands it to the document.
CKPath* openPath(std::initializer_list<CKPoint> points)
{
    auto it = points.begin();
    auto* p = new CKPath(it->x, it->y);
    for (++it; it != points.end(); ++it)
        p->addSegment(new CKLineTo(*it));
    return p;
}

// The lines of the cut block of layer `layer` (from its wArrayStrt to its
// wArrayEnd), the first such block of the file.
std::vector<std::string> cutBlock(const std::vector<std::string>& out, int layer)
{
    const std::string start = "wArrayStrt " + std::to_string(layer);
    for (size_t i = 0; i + 1 < out.size(); ++i) {
        // A block whose minimum point begins with 0 0 is passed over, as the start blocks have
        // that form. Test shapes therefore have to keep away from the origin, or their block would
        // not be found.
        if (out[i] != start || out[i + 1].rfind("wArrayMinPoint 0 0", 0) == 0)
            continue;
        std::vector<std::string> block;
        for (size_t j = i; j < out.size(); ++j) {
            block.push_back(out[j]);
            if (out[j] == "wArrayEnd")
                return block;
        }
    }
    // An empty answer means that the layer has no cut block, which the tests for hidden layers
    // rely on.
    return {};
}

// The travels and laser lines of a block in their order, without the settings around them.
std::vector<std::string> moves(const std::vector<std::string>& block)
{
    std::vector<std::string> out;
    for (const std::string& l : block) {
        if (l.rfind("wMoveTo", 0) == 0 || l.rfind("wLineTo", 0) == 0)
            out.push_back(l);
    }
    return out;
}

} // namespace

// The fixture for drawn paths. It takes the base class's path out of the document, so that a test
// finds only its own shapes in the job, and keeps the cut setting of layer 0 at hand. A setting
// changed between two builds takes effect because each build makes a new runner.
class RdVector : public RdRunner {
protected:
    void SetUp() override
    {
        RdRunner::SetUp();
        doc.getRootCompound()->removeChildElement(path);
        delete path;
        path = nullptr;
        layer0 = &doc.getColorPalette()->getIndexColor(0)->m_CutSetting;
    }
    // Builds an offline job of the document and answers its lines.
    std::vector<std::string> build(CKProgress* progress = nullptr)
    {
        const std::string file = dir + "vector.rd";
        // Without this, a job that writes nothing would be read as the one before it. An empty
        // answer from build thus means that no file was written.
        std::filesystem::remove(file);
        std::unique_ptr<CKRDLCrunnerbase> runner(makeRunner(progress));
        runner->run(0, 100, platform::fromUtf8(file).c_str());
        // Kept in the fixture because the runner is gone when build returns.
        outcome = runner->getOutcome();
        std::vector<std::string> out;
        if (std::filesystem::exists(file)) {
            EXPECT_TRUE(rdcam::checkJobFile(readAll(file), &out, nullptr));
        }
        return out;
    }
    void add(CKPath* p, int colour = 0)
    {
        p->setColorIndex(colour);
        doc.getRootCompound()->addChildElement(p);
    }
    CKCutSetting* layer0 = nullptr;
    CKRDLCrunnerbase::Outcome outcome = CKRDLCrunnerbase::Outcome::None;
};

TEST(RdVectorNumbers, SharpCornersAndPowerLevels)
{
    // Corner angle 135: cos^2 = 0.5. Turning by 44 degrees stays in the run,
    // by 46 or more it is a corner; straight back always is.
    const double limit = 0.5;
    struct Case {
        double turn;
        bool sharp;
    };
    const Case cases[] = {{0, false}, {44, false}, {46, true}, {90, true}, {180, true}};
    // cos^2 of 44 degrees is 0.517, above the limit of 0.5, so the run goes on; 46 degrees gives
    // 0.483 and is a corner. At 180 degrees cos^2 is 1 again, so the direction has to be looked at
    // besides the square.
    for (const Case& c : cases) {
        const double r = c.turn * 3.14159265358979323846 / 180.0;
        EXPECT_EQ(isSharpCorner(CKVector(1, 0), CKVector(std::cos(r), std::sin(r)), limit), c.sharp) << c.turn;
    }
    // With a limit of 0 a right angle must still count as a corner. The vector is given exactly,
    // as a computed cos(90 degrees) would not be quite 0.
    EXPECT_TRUE(isSharpCorner(CKVector(1, 0), CKVector(0.0, 1.0), 0.0));
    EXPECT_FLOAT_EQ(percentToPowerLevel(40.0f), 100.0f);
    // Percent are multiplied by 2.5, and values above 100 percent are held at the top level of
    // 250; 120 would otherwise give 300.
    EXPECT_FLOAT_EQ(percentToPowerLevel(120.0f), 250.0f);
    CKDevice device(52220000, L"rd");
    device.setLaserFrequency(5000);
    // The period falls as the frequency rises: 2000000 / 5000 = 400.
    EXPECT_DOUBLE_EQ(laserPwmPeriod(&device), 400.0);
}

TEST_F(RdVector, SquareBlockWithDelaysPowersAndTrimOrOvercut)
{
    // The delays go into the job divided by 1000, so 500 and 200 appear as wLaserOn2 0.5 and
    // wLaserOff2 0.2. The light-out energies 20 and 15 become the minimum powers, the energies 60
    // and 50 the maximum ones.
    device->setLaserOnDelay(500);
    device->setLaserOffDelay(200);
    layer0->m_fEnergy = 60.0f;
    layer0->m_fEnergy2 = 50.0f;
    layer0->m_fEnergyLightOut = 20.0f;
    layer0->m_fEnergyLightOut2 = 15.0f;
    add(openPath({{10, 20}, {20, 20}, {20, 30}, {10, 30}, {10, 20}}));
    struct Case {
        double reserve;
        std::vector<std::string> moves;
    };
    const Case cases[] = {
        {0.0, {"wMoveTo 10 20", "wLineTo 20 20", "wLineTo 20 30", "wLineTo 10 30", "wLineTo 10 20"}},
        // Trim: the cut ends 2 mm before its start.
        {2.0, {"wMoveTo 10 20", "wLineTo 20 20", "wLineTo 20 30", "wLineTo 10 30", "wLineTo 10 22"}},
        // Overcut: the first 2 mm of the first side are cut again.
        {-2.0,
         {"wMoveTo 10 20", "wLineTo 20 20", "wLineTo 20 30", "wLineTo 10 30", "wLineTo 10 20", "wLineTo 12 20"}},
    };
    for (const Case& c : cases) {
        layer0->m_dCuttingReserve = c.reserve;
        const std::vector<std::string> block = cutBlock(build(), 0);
        ASSERT_FALSE(block.empty()) << c.reserve;
        EXPECT_EQ(moves(block), c.moves) << c.reserve;
        // The reserve changes only the moves, so the header is checked once, for the case without
        // it.
        if (c.reserve != 0.0)
            continue;
        const std::vector<std::string> head(block.begin(), block.begin() + 12);
        const std::vector<std::string> expected = {
            "wArrayStrt 0", "wArrayMinPoint 10 20", "wArrayMaxPoint 20 30", "wSetWorkMode 0",
            "wSetLayerNum 0", "wSetLayerDevice 0", "wLaserOn2 0.5", "wLaserOff2 0.2",
            "wSetLayerBlower 0", "ExwSetMinPower 20 15 1", "ExwSetMaxPower 60 50 1", "wEnLaserTube 1 0"};
        EXPECT_EQ(head, expected);
        EXPECT_EQ(block.back(), "wArrayEnd");
    }
}

// Dash 1, gap 1. The first line is 3.5 long: dashes at 10 to 11 and 12 to 13, and half of the next
// gap up to the corner at 13.5. The other half is carried over to the second line, whose dash
// therefore runs from 10.5 to 11.5. The last travel brings the head to the path's end at 12.
TEST_F(RdVector, DashesContinueAcrossTheLinesOfAPath)
{
    layer0->m_bDashed = 1;
    layer0->m_dLineLength = 1.0;
    layer0->m_dDashedLength = 1.0;
    add(openPath({{10, 10}, {13.5, 10}, {13.5, 12}}));
    EXPECT_EQ(moves(cutBlock(build(), 0)),
              (std::vector<std::string>{"wMoveTo 10 10", "wLineTo 11 10", "wMoveTo 12 10", "wLineTo 13 10",
                                        "wMoveTo 13.5 10", "wMoveTo 13.5 10.5", "wLineTo 13.5 11.5",
                                        "wMoveTo 13.5 12"}));
    // A dash or gap of 0 cannot advance: the layer is cut solid.
    for (double gap : {0.0, -1.0}) {
        layer0->m_dDashedLength = gap;
        EXPECT_EQ(moves(cutBlock(build(), 0)),
                  (std::vector<std::string>{"wMoveTo 10 10", "wLineTo 13.5 10", "wLineTo 13.5 12"}))
            << gap;
    }
}

TEST_F(RdVector, DashesTooFineForThePathRefuseTheJob)
{
    layer0->m_bDashed = 1;
    // A dash and its gap take 0.000002 mm together, so this 10 mm line would need 5 million pairs.
    // The job is refused with a message, not written.
    layer0->m_dLineLength = 0.000001;
    layer0->m_dDashedLength = 0.000001;
    add(openPath({{10, 10}, {20, 10}}));
    // The check below counts the platform's own list of shown boxes, so boxes from before are
    // cleared.
    platform::clearShownMessageBoxes();
    EXPECT_TRUE(build().empty());  // no job file is left
    const auto boxes = platform::shownMessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].text.ToUtf8().find("Dashes of 1e-06 mm"), std::string::npos) << boxes[0].text.ToUtf8();
}

// With m_iHuffType 1 the blower is switched on before the head travels to the path, with 0 only
// after it has arrived. The header carries the same line, so the search for the switch starts
// behind the header's.
TEST_F(RdVector, BlowerBeforeOrAfterTheTravel)
{
    layer0->m_bHuff = 1;
    add(openPath({{10, 0}, {20, 0}}));
    for (int type : {1, 0}) {
        layer0->m_iHuffType = type;
        const std::vector<std::string> block = cutBlock(build(), 0);
        const auto travel = std::find(block.begin(), block.end(), "wMoveTo 10 0");
        ASSERT_NE(travel, block.end());
        // The header's blower line, then the switch that turns it on.
        const auto header = std::find(block.begin(), block.end(), "wSetLayerBlower 1");
        ASSERT_NE(header, block.end());
        const auto on = std::find(header + 1, block.end(), "wSetLayerBlower 1");
        ASSERT_NE(on, block.end()) << type;
        EXPECT_EQ(on < travel, type == 1) << type;
    }
}

// The point (5, 1) appears twice and must not give a line of no length. The second path lies on a
// layer that is not displayed, so its layer gets no cut block.
TEST_F(RdVector, HiddenLayersAndRepeatedPointsAddNothing)
{
    add(openPath({{1, 1}, {5, 1}, {5, 1}, {5, 5}}));
    doc.getColorPalette()->findOrAddColor(0x0000FF);
    add(openPath({{50, 50}, {60, 50}}), 1);
    doc.getColorPalette()->getIndexColor(1)->m_bDisplayIncluded = 0;
    const std::vector<std::string> out = build();
    EXPECT_EQ(moves(cutBlock(out, 0)), (std::vector<std::string>{"wMoveTo 1 1", "wLineTo 5 1", "wLineTo 5 5"}));
    EXPECT_TRUE(cutBlock(out, 1).empty());
}

TEST_F(RdVector, CurvesFlattenAndHalveAtRightAngles)
{
    // A flat curve gives exactly two pieces.
    auto* flat = new CKPath(1, 1);
    // All four points lie on one line with even spacing, so the halving stops after one step at
    // the middle, 2.5.
    flat->addSegment(new CKCurveTo(CKPoint(2, 1), CKPoint(3, 1), CKPoint(4, 1)));
    add(flat);
    EXPECT_EQ(moves(cutBlock(build(), 0)),
              (std::vector<std::string>{"wMoveTo 1 1", "wLineTo 2.5 1", "wLineTo 4 1"}));
    // A quarter circle: many pieces, ending at its end, all laser lines.
    flat->getSegmentList()->DeleteAll();
    // A quarter of a circle of radius 10: the handles are 10 * 0.5523 long, which gives 1 + 5.523
    // = 6.523 and 11 - 5.523 = 5.477.
    flat->addSegment(new CKCurveTo(CKPoint(6.523, 1), CKPoint(11, 5.477), CKPoint(11, 11)));
    const std::vector<std::string> m = moves(cutBlock(build(), 0));
    ASSERT_GT(m.size(), 10u);
    EXPECT_EQ(m.back(), "wLineTo 11 11");
    // The one travel is the way to the start. A second one would mean that the laser goes off
    // somewhere within the curve.
    EXPECT_EQ(std::count_if(m.begin(), m.end(), [](const std::string& l) { return l.rfind("wMoveTo", 0) == 0; }), 1);
}

// A zigzag of 400 lines, so that the job has enough body for its progress to pass 50. The cancel
// then comes in the course of the work, not at the first report as in
// CancelDuringTheBodyDownloadsNothing.
TEST_F(RdVector, CancelMidJobLeavesNoFile)
{
    std::vector<CKPoint> points;
    for (int i = 0; i <= 400; ++i)
        points.push_back(CKPoint(i + 1.0, (i % 2) * 5.0 + 1.0));
    auto* p = new CKPath(points[0].x, points[0].y);
    for (size_t i = 1; i < points.size(); ++i)
        p->addSegment(new CKLineTo(points[i]));
    add(p);
    Listener cancel(50);
    const std::vector<std::string> out = build(&cancel);
    EXPECT_EQ(outcome, CKRDLCrunnerbase::Outcome::Cancelled);
    EXPECT_TRUE(out.empty());
    EXPECT_FALSE(std::filesystem::exists(dir + "vector.rd"));
    EXPECT_TRUE(boxes.empty());
}

TEST_F(RdVector, SmallCircleSpeedForNearlySquareBoxes)
{
    device->getRDMotionPara()->m_iEnableLimitCircleSpeed = 1;
    device->createCircleLimits();
    // Leaves the limit inserted next as the only one, so the device's own list cannot decide the
    // speed.
    device->getCircleLimits()->DeleteAll();
    // Diameter 100 with a speed per minute: 1800 / 60 = 30, the value of the wSetForceEngVel line.
    CKDevice::insertCircleLimit(new CKLimitDiameter(100, 1800), device->getCircleLimits()); // 30 mm/s
    add(openPath({{10, 10}, {30, 10}, {30, 30}, {10, 30}, {10, 10}}));
    doc.getColorPalette()->findOrAddColor(0x0000FF);
    // 20 wide and 24 high. The limit is meant for round shapes, which have nearly square boxes, so
    // this path keeps its layer's speed while the 20 by 20 one is slowed down.
    add(openPath({{50, 10}, {70, 10}, {70, 34}, {50, 34}, {50, 10}}), 1);
    const std::vector<std::string> out = build();
    const std::vector<std::string> square = cutBlock(out, 0);
    const auto speed = std::find(square.begin(), square.end(), "wSetForceEngVel 30");
    ASSERT_NE(speed, square.end());
    EXPECT_EQ(*(speed - 1), "wMoveTo 10 10"); // after the travel, before the first line
    EXPECT_EQ(*(speed + 1), "wLineTo 30 10");
    const std::vector<std::string> oblong = cutBlock(out, 1);
    ASSERT_FALSE(oblong.empty());
    EXPECT_EQ(std::count_if(oblong.begin(), oblong.end(),
                            [](const std::string& l) { return l.rfind("wSetForceEngVel", 0) == 0; }),
              0);
    // Switched off: no speed line at all.
    device->getRDMotionPara()->m_iEnableLimitCircleSpeed = 0;
    const std::vector<std::string> off = cutBlock(build(), 0);
    EXPECT_EQ(std::find(off.begin(), off.end(), "wSetForceEngVel 30"), off.end());
}

// A path cut by the second head alone is moved back by the distance between the heads, so that
// this head lands on the drawn place: 10 - 5 = 5. The case with the pen set is moved in Y as well,
// 10 - 2 = 8. With both heads on, the first head leads and nothing is moved.
TEST_F(RdVector, SecondHeadLayersAreMovedByTheHeadDistance)
{
    layer0->m_dHeadsDis = 5.0;
    layer0->m_dHeadsDisY = 2.0;
    struct Case {
        int type, sub, pen;
        std::vector<std::string> lines; // min point, tubes, travel, line
    };
    const Case cases[] = {
        {1, 4, 0, {"wArrayMinPoint 10 10", "wEnLaserTube 1 0", "wMoveTo 10 10", "wLineTo 20 10"}},
        {2, 4, 0, {"wArrayMinPoint 5 10", "wEnLaserTube 0 1", "wMoveTo 5 10", "wLineTo 15 10"}},
        {4, 2, 1, {"wArrayMinPoint 5 8", "wEnLaserTube 0 1", "wMoveTo 5 8", "wLineTo 15 8"}},
        {4, 4, 0, {"wArrayMinPoint 10 10", "wEnLaserTube 1 1", "wMoveTo 10 10", "wLineTo 20 10"}},
    };
    add(openPath({{10, 10}, {20, 10}}));
    for (const Case& c : cases) {
        layer0->m_iHeadType = c.type;
        layer0->m_iSubHeadType = c.sub;
        layer0->m_bUsePen = c.pen;
        const std::vector<std::string> block = cutBlock(build(), 0);
        std::vector<std::string> picked;
        for (const std::string& l : block) {
            if (l.rfind("wArrayMinPoint", 0) == 0 || l.rfind("wEnLaserTube", 0) == 0 || l.rfind("wMoveTo", 0) == 0 ||
                l.rfind("wLineTo", 0) == 0)
                picked.push_back(l);
        }
        EXPECT_EQ(picked, c.lines) << c.type << " " << c.sub;
    }
}

// The preview of a single-head pass draws each path's tracks by its own
// layer's heads and distance: a second-head-only layer's track where that
// head cuts, a both-heads layer's second track its distance to the right,
// whatever the path before it had.
TEST_F(RdVector, PreviewTracksTakeTheHeadsOfEachPathsLayer)
{
    layer0->m_iHeadType = 2;  // second head only, 30 mm from the first
    layer0->m_dHeadsDis = 30.0;
    const int both = doc.getColorPalette()->findOrAddColor(0x00FF00);
    CKCutSetting* layer1 = &doc.getColorPalette()->getIndexColor(both)->m_CutSetting;
    layer1->m_iHeadType = 4;
    layer1->m_iSubHeadType = 4;
    // Differs from layer 0's 30, so a track drawn with the distance of the path before would end
    // up in the wrong place.
    layer1->m_dHeadsDis = 100.0;
    add(openPath({{10, 10}, {20, 10}}));
    add(openPath({{10, 50}, {20, 50}}), both);
    std::unique_ptr<CKRDLCrunnerbase> runner(makeRunner());
    auto* dc = new CDC;
    runner->setPreview(dc, nullptr, true, 0);
    runner->run(0, 100, nullptr);
    // The lit moves (travels are drawn in blue).
    std::vector<std::pair<CPoint, CPoint>> lit;
    for (const DrawnLine& l : drawn(dc))
        if (l.pen != RGB(0, 0, 255))
            lit.emplace_back(l.from, l.to);
    // Sorted by Y, then X, because the test is about where the tracks lie and not about the order
    // they are drawn in.
    std::sort(lit.begin(), lit.end(), [](const auto& a, const auto& b) {
        return std::make_pair(a.first.y, a.first.x) < std::make_pair(b.first.y, b.first.x);
    });
    const std::vector<std::pair<CPoint, CPoint>> expected = {
        {CPoint(10, 10), CPoint(20, 10)},    // the second head, where it cuts
        {CPoint(10, 50), CPoint(20, 50)},    // both heads: the first ...
        {CPoint(110, 50), CPoint(120, 50)},  // ... and the second 100 mm to the right
    };
    EXPECT_EQ(lit, expected);
}

namespace {

// Starts and ends at the corner (x, y), going along X first. The expected travels of the tests
// below name that corner.
CKPath* square(double x, double y, double side)
{
    return openPath({{x, y}, {x + side, y}, {x + side, y + side}, {x, y + side}, {x, y}});
}

std::vector<std::string> picked(const std::vector<std::string>& lines, const std::vector<std::string>& prefixes)
{
    std::vector<std::string> out;
    for (const std::string& l : lines) {
        for (const std::string& p : prefixes) {
            // A line is taken once even if it matches more than one prefix, and the order of the
            // input is kept.
            if (l.rfind(p, 0) == 0) {
                out.push_back(l);
                break;
            }
        }
    }
    return out;
}

} // namespace

TEST_F(RdVector, DoubleHeadPairsIdenticalShapesOfARow)
{
    others->m_iEnableBothHead = 1;
    others->m_iBothHeadHalf = 0;
    // The smallest distance of the two heads. The second head's axis moves by what a pair needs
    // beyond it: the squares lie 200 apart, so wAxisMove carries 200 - 83.5 = 116.5.
    others->m_dHeadSpace = 83.5;
    add(square(10, 10, 20));
    add(square(210, 10, 20));
    // The pair is one block cut by both heads 200 mm apart; the partner
    // is not written on its own.
    const std::vector<std::string> out = build();
    EXPECT_EQ(outcome, CKRDLCrunnerbase::Outcome::Written);
    const std::vector<std::string> block = cutBlock(out, 0);
    EXPECT_EQ(picked(block, {"wEnLaserTube", "wAxisMove", "wMoveTo"}),
              (std::vector<std::string>{"wEnLaserTube 1 1", "wMoveTo 10 10", "wAxisMove 3 116.5 0 0"}));
    EXPECT_EQ(std::count(out.begin(), out.end(), "wMoveTo 210 10"), 0);

    // The plan itself, and an element left alone on the first head.
    add(square(10, 100, 5));
    std::unique_ptr<CKRDLCrunnerbase> runner(makeRunner());
    runner->resetJobState();
    CKObList* list = doc.getRootCompound()->getChildElementList();
    std::vector<CKRdHeadRecord> queue;
    runner->planDoubleHead(list, queue, 0);
    ASSERT_EQ(queue.size(), 2u);
    EXPECT_EQ(queue[0].element, list->GetHead());
    EXPECT_EQ(queue[0].kind, 4);
    EXPECT_DOUBLE_EQ(queue[0].distance, 200.0);
    EXPECT_EQ(queue[1].element, list->GetTail());
    EXPECT_EQ(queue[1].kind, 3);
    std::vector<std::pair<int, double>> heads;
    runner->setHeadVisitHook([&](CKElement*, int sub, double distance) { heads.emplace_back(sub, distance); });
    // A pair closer than the head spacing is cut at the spacing.
    queue[0].distance = 60.0;
    const std::vector<std::string> lines2 = lines([&] { runner->visitDoubleHeadQueue(queue); });
    // The visit takes the records out of the queue; a second visit would find nothing to cut.
    EXPECT_TRUE(queue.empty());
    ASSERT_EQ(heads.size(), 2u);
    EXPECT_EQ(heads[0], std::make_pair(4, 83.5));
    EXPECT_EQ(heads[1].first, 1);
    EXPECT_EQ(picked(lines2, {"wEnLaserTube"}), (std::vector<std::string>{"wEnLaserTube 1 1", "wEnLaserTube 1 0"}));
}

TEST_F(RdVector, DoubleHeadGivesAFarElementToTheSecondHead)
{
    others->m_iEnableBothHead = 1;
    others->m_iBothHeadHalf = 0;
    others->m_dHeadSpace = 83.5;
    device->getMotorX()->m_uiWorkArea = 600;
    // Centre 105 is nearer to the second head (83.5) than to the first (0):
    // it is cut by the second head, moved left by the head distance.
    add(square(100, 10, 10));
    std::unique_ptr<CKRDLCrunnerbase> runner(makeRunner());
    runner->resetJobState();
    std::vector<std::pair<int, double>> heads;
    runner->setHeadVisitHook([&](CKElement*, int sub, double distance) { heads.emplace_back(sub, distance); });
    runner->setCurrentPosition(CKPoint(0, 0));
    const std::vector<std::string> out =
        lines([&] { runner->visitDoubleHead(doc.getRootCompound()->getChildElementList(), 0, 0); });
    ASSERT_EQ(heads.size(), 1u);
    EXPECT_EQ(heads[0].first, 2);
    EXPECT_EQ(picked(out, {"wEnLaserTube", "wMoveTo"}),
              (std::vector<std::string>{"wEnLaserTube 0 1", "wMoveTo 16.5 10"}));
}

// Cuts a path and a rectangle on layer 7 with a setting of its own. The element must keep its
// colour index although it is cut on another layer, or the document would be changed by the job.
TEST_F(RdVector, CutOnTheBoxLayerKeepsTheElementsColour)
{
    auto* p = square(10, 10, 5);
    add(p, 0);
    std::unique_ptr<CKRDLCrunnerbase> runner(makeRunner());
    runner->resetJobState();
    CKCutSetting& cut = runner->getBoxCutSetting();
    cut.m_dCuttingSpeedS = 20.0;
    // Above 100 percent on purpose: the table line for the first maximum power must carry 100,
    // while the second one, 40, passes as it is.
    cut.m_fEnergy = 120.0f;
    cut.m_fEnergy2 = 40.0f;
    const std::vector<std::string> out = lines([&] {
        runner->cutOnBoxLayer(p, nullptr, &cut, 7);
        runner->cutRectOnBoxLayer(CKRect(1.5, 0, 1.5, 10), nullptr, &cut, 7);
    });
    EXPECT_EQ(p->getColorIndex(), 0);
    const std::vector<std::string> head(out.begin(), out.begin() + 6);
    EXPECT_EQ(head, (std::vector<std::string>{"wPListVel 7 20", "wPListMinP 7 1 25", "wPListMinP 7 2 25",
                                              "wPListMaxP 7 1 100", "wPListMaxP 7 2 40", "wPListColor 7 255"}));
    EXPECT_EQ(std::count(out.begin(), out.end(), "wArrayStrt 7"), 2);
    // The rectangle shrunk to no width is still cut, up and down its line.
    EXPECT_EQ(picked(out, {"wArrayMinPoint 1.5", "wArrayMaxPoint 1.5", "wMoveTo 1.5", "wLineTo 1.5"}),
              (std::vector<std::string>{"wArrayMinPoint 1.5 0", "wArrayMaxPoint 1.5 10", "wMoveTo 1.5 10",
                                        "wLineTo 1.5 0", "wLineTo 1.5 10"}));
}

TEST_F(RdVector, TallJobsAreCutIntoAreasWithTheirFeeds)
{
    // The squares reach from y 10 to 90, more than one area of 50 can hold, so the job is cut in
    // parts and the material is fed on between them.
    device->getMotor(CKDevice::AXIS_Y)->m_uiWorkArea = 50;
    auto* a = square(10, 10, 10);
    auto* b = square(10, 45, 10);
    auto* c = square(30, 80, 10);
    add(a);
    add(b);
    add(c);
    std::unique_ptr<CKRDLCrunnerbase> runner(makeRunner());
    std::vector<CKObList*> areas;
    std::vector<double> feeds;
    runner->splitIntoAreas(doc.getRootCompound()->getChildElementList(), areas, feeds);
    // The areas are filled from the bottom. The first reaches from 90 up to 40 and takes b and c;
    // laid on the bottom at 50 they move by -40, to tops 5 and 40. The second holds a, whose
    // bottom 20 moves to 50 and its top to 40. The first feed is the way between the two bottoms,
    // 90 - 20 = 70.
    ASSERT_EQ(areas.size(), 2u);
    // Area 1: b and c, laid on the work area's bottom (50); area 2: a.
    std::vector<std::pair<double, double>> tops;
    for (CKObList* area : areas) {
        for (POSITION pos = area->GetHeadPosition(); pos != nullptr;) {
            const CKRect r = static_cast<CKElement*>(area->GetNext(pos))->getBBox();
            tops.emplace_back(r.left, r.top);
        }
    }
    EXPECT_EQ(tops, (std::vector<std::pair<double, double>>{{10, 5}, {30, 40}, {10, 40}}));
    EXPECT_EQ(feeds, (std::vector<double>{70, 35}));
    // The lists belong to the caller of splitIntoAreas, which has to delete each of them.
    for (CKObList* area : areas)
        delete area;
    // The document keeps its elements where they were.
    EXPECT_DOUBLE_EQ(a->getBBox().top, 10.0);

    // An element taller than the work area cannot be placed: an error, not
    // a hang or a lost element.
    CKPath* tall = openPath({{100, 0}, {100, 80}});
    add(tall);
    areas.clear();
    feeds.clear();
    EXPECT_THROW(runner->splitIntoAreas(doc.getRootCompound()->getChildElementList(), areas, feeds), CKException);
    // Areas finished before the exception are still in the vector and still belong to the caller.
    for (CKObList* area : areas)
        delete area;

    // The whole job through process: two areas, each followed by its feed.
    doc.getRootCompound()->removeChildElement(tall);
    delete tall;
    others->m_iSameAreas = 1;
    const std::vector<std::string> out = build();
    EXPECT_EQ(picked(out, {"wAxisMove 4"}), (std::vector<std::string>{"wAxisMove 4 70 0 2", "wAxisMove 4 35 0 2"}));
    // One travel for each of the three squares: none is lost between the areas and none is cut
    // twice.
    EXPECT_EQ(picked(out, {"wMoveTo"}).size(), 3u);
}

// A job longer than one write of the library, on a disk that fills up under
// it: the call that finds the file cannot be written fails part-way (status
// 6), and the message names the file and the cause as the ARM jobs' does,
// not the call; the earlier file stays.
TEST_F(RdRunner, AJobTheDiskCannotHoldPartWayIsToldWithItsFileAndCause)
{
    for (int i = 0; i < 1500; ++i) {
        // Squares of 1 mm in rows of 50 with a pitch of 2 mm; number 51 lies at x 2 to 3, y 2 to
        // 3. Their 1500 blocks make the job large enough for the library to write while drawing
        // calls are still going on.
        auto* square = new CKPath(CKRect(i % 50 * 2, i / 50 * 2, i % 50 * 2 + 1, i / 50 * 2 + 1));
        square->setColorIndex(0);
        doc.getRootCompound()->addChildElement(square);
    }
    const std::string file = dir + "full.rd";
    const std::string old = "an earlier job file";
    // Written before the fault is set, so that there is an earlier file to protect.
    std::ofstream(file, std::ios::binary) << old;
    platform::setWriteFault([&](const std::string& p) { return p.rfind(dir, 0) == 0 ? ENOSPC : 0; });
    logCalls();
    std::unique_ptr<CKRDLCrunnerbase> runner(makeRunner());
    runner->run(0, 100, platform::fromUtf8(file).c_str());
    platform::setWriteFault(nullptr);
    EXPECT_FALSE(runner->isJobDone());
    // A drawing call, not the job's end, met the full disk.
    const auto failed = std::find_if(calls.begin(), calls.end(),
                                     [](const std::string& c) { return c.size() > 5 && c.compare(c.size() - 5, 5, " -> 6") == 0; });
    ASSERT_NE(failed, calls.end());
    // If the job only failed at its end, the test would show nothing about a failure part-way.
    EXPECT_EQ(failed->find("RD_wSetFileEnd"), std::string::npos) << *failed;
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], "Job failed because of the job file " + file +
                            " could not be written: the disk is full; an earlier file of that name is left as it was");
    EXPECT_EQ(readAll(file), old);
}
