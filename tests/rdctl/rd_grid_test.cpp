// RD output of light-guide-plate grids: a dot grid's rows as a scan block
// (row order, directions, the backward shift, single dots), grid layers of
// whole jobs, line grids with their outline cut after a delay, and the
// document left as it was.
#include "orvex/document/document.h"
#include "orvex/lgp/grid_dot.h"
#include "orvex/lgp/lgp_grid.h"
#include "orvex/rdctl/rd_runner_base.h"
#include "orvex/settings/device.h"
#include "orvex/settings/engrave_setting.h"
#include "orvex/settings/rd_motion_para.h"
#include "orvex/settings/setting.h"
#include "platform/message_box.h"
#include "platform/path_map.h"
#include "rdcam/job_format.h"
#include "rdcam/rdcam.h"
#include "rdcam/virtual_controller.h"
#include "rdctl/rd_job_fixture.h"
#include "shapecore/model/compound.h"
#include "shapecore/model/kelm_base.h"
#include "shapecore/model/root_compound.h"
#include "support/lgp_test_grids.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

namespace {

using lgptest::RowRuns;

// A test grid engraved at 500 mm/s with powers 10 to 60, no cut box.
CKGridDot* engravedGrid(const std::vector<RowRuns>& rows, bool vertical = false)
{
    CKGridDot* g = lgptest::makeGrid(rows);
    g->m_bGridVert = vertical ? 1 : 0;
    g->invalidateBBox();
    CKEngraveSetting& s = g->getEngraveSetting();
    s.m_dWorkSpeedS = 500.0;
    s.m_fEnergy = 60.0f;
    s.m_fLowEnergy = 10.0f;
    s.m_bCutBBox = 0;
    s.m_bEngvOptimize = 0;
    s.m_bOneDirectionEngrave = 0;
    s.m_bStartBottom = 0;
    return g;
}

std::vector<std::string> picked(const std::vector<std::string>& lines, const std::vector<std::string>& prefixes)
{
    std::vector<std::string> out;
    for (const std::string& l : lines) {
        for (const std::string& p : prefixes) {
            if (l.rfind(p, 0) == 0) {
                out.push_back(l);
                break;
            }
        }
    }
    return out;
}

class RdGrid : public RdJobTest {
protected:
    RdGrid() : RdJobTest("rdgrid/") {}
    void SetUp() override
    {
        RdJobTest::SetUp();
        device->getRDMotionPara()->m_HorAdjust.clear();
        device->getRDMotionPara()->insertHorAdjust(CKAdjustPair{500, 0.1});
    }
};

const std::vector<RowRuns> kThreeRows = {{2.0, {{2, 4}, {6, 8}}}, {4.0, {{2, 4}}}, {6.0, {{10, 10}}}};

} // namespace

TEST_F(RdGrid, RowsAlternateFromTheStartCornerAndKeepTheDocument)
{
    struct Case {
        bool bottom;
        std::vector<std::string> moves;
    };
    const Case cases[] = {
        {false,
         {"wMoveTo 2 2", "wLineTo 4 2", "wMoveTo 6 2", "wLineTo 8 2", "wMoveTo 4.1 4", "wLineTo 2.1 4",
          "wMoveTo 10 6", "wLineTo 10 6"}},
        {true,
         {"wMoveTo 10 6", "wLineTo 10 6", "wMoveTo 4.1 4", "wLineTo 2.1 4", "wMoveTo 2 2", "wLineTo 4 2",
          "wMoveTo 6 2", "wLineTo 8 2"}},
    };
    for (const Case& c : cases) {
        std::unique_ptr<CKGridDot> g(engravedGrid(kThreeRows));
        g->getEngraveSetting().m_bStartBottom = c.bottom ? 1 : 0;
        g->setColorIndex(5);
        auto runner = makeRunner();
        const auto out = lines([&] { runner->engraveGridDot(g.get(), nullptr, 0, 100, 2); });
        const std::vector<std::string> head(out.begin(), out.begin() + 14);
        EXPECT_EQ(head, (std::vector<std::string>{
                            "wArrayStrt 2", "wArrayMinPoint 0 0", "wArrayMaxPoint 20 10", "wSetWorkMode 1",
                            "wSetLayerNum 2", "wSetLayerDevice 0", "wLaserOn 0", "wLaserOff 0", "wLaserOn2 0",
                            "wLaserOff2 0", "wSetLayerBlower 0", "ExwSetMinPower 0.1 0.1 1",
                            "ExwSetMaxPower 60 60 1", "wEnLaserTube 1 0"}));
        // With the bottom start the first row (y 6) is forward, then 4
        // backward (shifted by the correction at 500 mm/s), then 2 forward.
        EXPECT_EQ(picked(out, {"wMoveTo", "wLineTo"}), c.moves) << c.bottom;
        EXPECT_EQ(out.back(), "wArrayEnd");
        EXPECT_EQ(g->getColorIndex(), 5);  // the document's grid is left alone
        EXPECT_EQ(g->getDotRowCount(), 3);
    }
}

TEST_F(RdGrid, OneWayRowsAndHeadTypesUseTheirModes)
{
    std::unique_ptr<CKGridDot> g(engravedGrid(kThreeRows));
    g->getEngraveSetting().m_bOneDirectionEngrave = 1;
    g->getEngraveSetting().m_iHeadType = 2;
    auto runner = makeRunner();
    const auto out = lines([&] { runner->engraveGridDot(g.get(), nullptr, 0, 100, 0); });
    EXPECT_EQ(picked(out, {"wSetWorkMode", "wEnLaserTube"}),
              (std::vector<std::string>{"wSetWorkMode 2", "wEnLaserTube 1 0"}));
    EXPECT_EQ(picked(out, {"wMoveTo", "wLineTo"}),
              (std::vector<std::string>{"wMoveTo 2 2", "wLineTo 4 2", "wMoveTo 6 2", "wLineTo 8 2", "wMoveTo 2 4",
                                        "wLineTo 4 4", "wMoveTo 10 6", "wLineTo 10 6"}));
}

TEST_F(RdGrid, GridsWithoutRowsWriteTheHeaderAndTheEnd)
{
    std::unique_ptr<CKGridDot> g(engravedGrid({{2.0, {}}, {4.0, {}}}));
    auto runner = makeRunner();
    const auto out = lines([&] { runner->engraveGridDot(g.get(), nullptr, 0, 100, 0); });
    ASSERT_EQ(out.size(), 15u);
    EXPECT_EQ(out.back(), "wArrayEnd");
}

TEST_F(RdGrid, VerticalGridRowsRunAlongY)
{
    std::unique_ptr<CKGridDot> g(engravedGrid({{2.0, {{2, 4}}}, {4.0, {{2, 4}}}}, true));
    auto runner = makeRunner();
    const auto out = lines([&] { runner->engraveGridDot(g.get(), nullptr, 0, 100, 0); });
    EXPECT_EQ(picked(out, {"wSetWorkMode"}), std::vector<std::string>{"wSetWorkMode 3"});
    const auto moves = picked(out, {"wMoveTo", "wLineTo"});
    ASSERT_EQ(moves.size(), 4u);
    // Each row keeps one X: the two points of a run differ only in Y.
    auto x = [](const std::string& l) { return l.substr(8, l.find(' ', 8) - 8); };
    EXPECT_EQ(x(moves[0]), x(moves[1]));
    EXPECT_EQ(x(moves[2]), x(moves[3]));
    EXPECT_NE(x(moves[0]), x(moves[2]));
}

TEST_F(RdGrid, JobsGiveEachGridTheNextLayer)
{
    // A dot grid, a second dot grid and a line grid: layers first, first + 1
    // and first + 2 (both children of the line grid on the same one).
    doc.getRootCompound()->addChildElement(engravedGrid(kThreeRows));
    doc.getRootCompound()->addChildElement(engravedGrid({{3.0, {{1, 5}}}}));
    auto* line = new CKLGPGrid(1);
    line->m_dWidth = line->m_dHeight = 6.0;
    line->m_dVerDistance = line->m_dHorDistance = 2.0;
    ASSERT_TRUE(line->generate(0));
    line->horEngraveSetting.m_bCutBBox = 0;
    line->verEngraveSetting.m_bCutBBox = 0;
    doc.getRootCompound()->addChildElement(line);
    const auto out = build();
    ASSERT_FALSE(out.empty()) << (boxes.empty() ? "" : boxes[0]);
    const auto starts = picked(out, {"wArrayStrt"});
    ASSERT_GE(starts.size(), 4u);
    const std::string first = starts[starts.size() - 4].substr(11);
    const int n = std::stoi(first);
    EXPECT_EQ(std::vector<std::string>(starts.end() - 4, starts.end()),
              (std::vector<std::string>{"wArrayStrt " + std::to_string(n), "wArrayStrt " + std::to_string(n + 1),
                                        "wArrayStrt " + std::to_string(n + 2),
                                        "wArrayStrt " + std::to_string(n + 2)}));
}

TEST_F(RdGrid, LineGridOutlineCutAfterTheDelay)
{
    auto* line = new CKLGPGrid(1);
    line->m_dWidth = line->m_dHeight = 6.0;
    line->m_dVerDistance = line->m_dHorDistance = 2.0;
    line->horEngraveSetting.m_bCutBBox = 1;
    line->horEngraveSetting.m_bCutBBoxEngraveFirst = 1;
    line->horEngraveSetting.m_uiCutBBoxDelayTimeS = 2;
    ASSERT_TRUE(line->generate(0));
    doc.getRootCompound()->addChildElement(line);
    const auto out = build();
    ASSERT_FALSE(out.empty());
    size_t delay = 0;
    for (size_t i = 0; i < out.size(); ++i) {
        if (out[i] == "wAddDelay 2000000")
            delay = i;
    }
    ASSERT_GT(delay, 0u);
    // Both children's blocks come first, then the delay, then the outline's
    // cut block.
    const std::vector<std::string> before(out.begin(), out.begin() + static_cast<long>(delay));
    const std::vector<std::string> after(out.begin() + static_cast<long>(delay), out.end());
    EXPECT_EQ(picked(before, {"wArrayStrt"}).size(), 2u);
    EXPECT_EQ(picked(after, {"wArrayStrt"}).size(), 1u);
}

TEST_F(RdGrid, LineGridWithoutHorizontalChildEngravesTheVerticalOnce)
{
    auto* line = new CKLGPGrid(1);
    line->m_dWidth = line->m_dHeight = 6.0;
    line->m_dVerDistance = 2.0;
    line->m_bGridHorizon = 0;
    line->verEngraveSetting.m_bCutBBox = 0;
    ASSERT_TRUE(line->generate(0));
    ASSERT_EQ(line->getHorGrid(), nullptr);
    doc.getRootCompound()->addChildElement(line);
    const auto out = build();
    EXPECT_EQ(picked(out, {"wArrayStrt"}).size(), 1u);
}

namespace {

// A grid of 5 rows (y 1, 3, ..., 9) of 5 dots (x 2, 6, ..., 18).
std::vector<RowRuns> fiveByFive()
{
    std::vector<RowRuns> rows;
    for (int r = 0; r < 5; ++r) {
        RowRuns row{1.0 + 2.0 * r, {}};
        for (int c = 0; c < 5; ++c)
            row.runs.emplace_back(2.0 + 4.0 * c, 2.0 + 4.0 * c);
        rows.push_back(row);
    }
    return rows;
}

// The rotation by `degrees` about (10, 5), moved to (100, 100).
CKTransformer turned(double degrees)
{
    const double a = degrees * M_PI / 180.0, c = std::cos(a), s = std::sin(a);
    CKTransformer t;
    t.set(c, -s, 10.0 - c * 10.0 + s * 5.0 + 100.0, s, c, 5.0 - s * 10.0 - c * 5.0 + 100.0);
    return t;
}

// The points of the laser-on lines of a block, rounded to 0.001 mm.
std::vector<std::pair<long, long>> litPoints(const std::vector<std::string>& out)
{
    std::vector<std::pair<long, long>> points;
    for (const std::string& l : picked(out, {"wLineTo "})) {
        std::istringstream in(l.substr(8));
        double x = 0.0, y = 0.0;
        in >> x >> y;
        points.emplace_back(std::lround(x * 1000.0), std::lround(y * 1000.0));
    }
    std::sort(points.begin(), points.end());
    return points;
}

} // namespace

// A grid turned by a multiple of 90 degrees fires every dot where the view
// draws it, its rows along X or Y as they run on the plate.
TEST_F(RdGrid, TurnedGridsFireEveryDotWhereItLies)
{
    struct Case {
        double degrees;
        const char* mode;
    };
    device->getRDMotionPara()->m_HorAdjust.clear();
    device->getRDMotionPara()->m_VerAdjust.clear();
    for (const Case& c : {Case{0, "wSetWorkMode 1"}, Case{90, "wSetWorkMode 3"}, Case{180, "wSetWorkMode 1"},
                          Case{270, "wSetWorkMode 3"}}) {
        std::unique_ptr<CKGridDot> g(engravedGrid(fiveByFive()));
        const CKTransformer t = turned(c.degrees);
        g->setTransformer(t);
        g->invalidateBBox();
        auto runner = makeRunner();
        const auto out = lines([&] { runner->engraveGridDot(g.get(), nullptr, 0, 100, 0); });
        EXPECT_EQ(picked(out, {"wSetWorkMode"}), std::vector<std::string>{c.mode}) << c.degrees;
        std::vector<std::pair<long, long>> expected;
        for (const RowRuns& row : fiveByFive()) {
            for (const auto& run : row.runs) {
                CKPoint p(run.first, row.y);
                t.transform(p);
                expected.emplace_back(std::lround(p.x * 1000.0), std::lround(p.y * 1000.0));
            }
        }
        std::sort(expected.begin(), expected.end());
        // Without correction lists the backward rows are not shifted.
        EXPECT_EQ(litPoints(out), expected) << c.degrees;
    }
}

// A grid turned by any other angle has no RD scan block: the job is
// refused before anything is written, with a message naming the grid.
TEST_F(RdGrid, ASlantedGridRefusesTheJobAndIsNamed)
{
    device->getRDMotionPara()->m_HorAdjust.clear();
    doc.getRootCompound()->addChildElement(engravedGrid(kThreeRows));
    CKGridDot* slanted = engravedGrid(fiveByFive());
    slanted->setTransformer(turned(30.0));
    slanted->invalidateBBox();
    auto* group = new CKCompound;
    group->addChildElement(slanted);
    doc.getRootCompound()->addChildElement(group);
    EXPECT_TRUE(build().empty());
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find("dot grid 2"), std::string::npos) << boxes[0];
    EXPECT_NE(boxes[0].find("30.0 degrees"), std::string::npos) << boxes[0];
}

// A grid inside a group has a grid layer of its own, not the cut-box
// layer; its neighbours at the root keep theirs.
TEST_F(RdGrid, GridsInsideGroupsAreNumberedLikeTheOthers)
{
    doc.getRootCompound()->addChildElement(engravedGrid(kThreeRows));
    auto* group = new CKCompound;
    group->addChildElement(engravedGrid({{3.0, {{1, 5}}}}));
    doc.getRootCompound()->addChildElement(group);
    doc.getRootCompound()->addChildElement(engravedGrid({{4.0, {{2, 6}}}}));
    const std::string file = dir + "grouped.rd";
    auto runner = makeRunner();
    runner->run(0, 100, platform::fromUtf8(file).c_str());
    std::vector<std::string> out;
    ASSERT_TRUE(rdcam::checkJobFile(readAll(file), &out, nullptr)) << (boxes.empty() ? "" : boxes[0]);
    const int first = runner->getFirstGridLayer();
    EXPECT_EQ(runner->getCutBoxLayer(), first + 3);
    EXPECT_EQ(picked(out, {"wArrayStrt"}),
              (std::vector<std::string>{"wArrayStrt " + std::to_string(first), "wArrayStrt " + std::to_string(first + 1),
                                        "wArrayStrt " + std::to_string(first + 2)}));
}

// Two cells without a gap share a border: a dot on it is fired once.
TEST_F(RdGrid, DotsOnSharedCellBordersAreFiredOnce)
{
    device->getRDMotionPara()->m_HorAdjust.clear();
    auto* g = new CKGridDot;
    g->m_dGridWidth = 8.0;
    g->m_dGridHeight = 4.0;
    g->m_iColNum = 2;
    g->m_dGapX = 0.0;
    g->m_iLGPMode = 2;
    g->m_iDotDirection = 1;
    g->m_dRowDistance = 2.0;
    g->m_dColDistance = 2.0;
    g->m_dGridSize = 0.1;
    ASSERT_TRUE(g->generateDots(0));
    g->getEngraveSetting().m_bCutBBox = 0;
    std::unique_ptr<CKGridDot> owned(g);
    auto runner = makeRunner();
    const auto out = lines([&] { runner->engraveGridDot(g, nullptr, 0, 100, 0); });
    const auto points = litPoints(out);
    ASSERT_FALSE(points.empty());
    EXPECT_EQ(std::adjacent_find(points.begin(), points.end()), points.end());
    // Each row of the two cells: dots 0, 2, ..., 16 mm.
    std::vector<long> xs;
    for (const auto& p : points)
        if (p.second == points.front().second)
            xs.push_back(p.first);
    EXPECT_EQ(xs, (std::vector<long>{0, 2000, 4000, 6000, 8000, 10000, 12000, 14000, 16000}));
}
