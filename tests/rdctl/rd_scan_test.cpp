// RD scan engraving: overscan, span and run filters, the vector scan block
// of an engraver (line count, directions, corrections, one-way modes, the
// second head's axis move), the engrave-line buffer, and engraving areas
// written into whole jobs with their cut boxes.
#include "armctl/row_checker.h"
#include "orvex/armctl/arm_runner_base.h"
#include "orvex/document/bitmap.h"
#include "orvex/document/block_pools.h"
#include "orvex/document/document.h"
#include "orvex/document/engrave_area.h"
#include "orvex/document/palettes.h"
#include "orvex/jobs/engraver.h"
#include "orvex/jobs/progress.h"
#include "orvex/jobs/rasterizer.h"
#include "orvex/rdctl/rd_runner_base.h"
#include "orvex/settings/app_setting.h"
#include "orvex/settings/device.h"
#include "orvex/settings/engrave_setting.h"
#include "orvex/settings/rd_motion_para.h"
#include "orvex/settings/rd_others_setting.h"
#include "orvex/settings/setting.h"
#include "orvex/view/view.h"
#include "orvex/view/view_stand_in.h"
#include "platform/dc.h"
#include "platform/dib.h"
#include "platform/message_box.h"
#include "platform/path_map.h"
#include "rdcam/job_format.h"
#include "rdcam/rdcam.h"
#include "rdcam/virtual_controller.h"
#include "rdctl/drawn_lines.h"
#include "rdctl/rd_job_fixture.h"
#include "shapecore/model/exception.h"
#include "shapecore/model/kelm_base.h"
#include "shapecore/model/line_to.h"
#include "shapecore/model/path.h"
#include "shapecore/model/root_compound.h"
#include "support/picture_dose.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>

namespace {

// An engraver whose every scan line inside its box has the same spans.
class FakeEngraver : public IKEngraver {
public:
    FakeEngraver(const CKRect& box, std::vector<std::pair<double, double>> spans) : m_box(box), m_spans(spans) {}
    ~FakeEngraver() override { releaseSpans(m_list, &m_pool); }
    CKRect& getBBox(CKRect& box) override { return box = m_box; }
    CPtrList* generateScanLines(double y) override
    {
        releaseSpans(m_list, &m_pool);
        if (y < m_box.top - 1e-9 || y > m_box.bottom + 1e-9)
            return nullptr;
        for (const auto& s : m_spans)
            m_list.AddTail(makeSpan(s.first, s.second, &m_pool, 0));
        return &m_list;
    }
    void freeEngraveLine(CKSpan* span) override { m_pool.release(span); }
    int getFailedLineCount() const override { return failed; }
    CString getFirstFailure() const override { return CString(L"Graphics intersect with limit path."); }
    int failed = 0;

private:
    CKRect m_box;
    std::vector<std::pair<double, double>> m_spans;
    CKSpanPool m_pool{100};
    CPtrList m_list;
};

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

class RdScan : public RdJobTest {
protected:
    RdScan() : RdJobTest("rdscan/") {}
    void SetUp() override
    {
        RdJobTest::SetUp();
        others = device->getRDOthersSetting();
        layer.m_dWorkSpeedS = 500.0;
        layer.m_iScanDpi = 254;
        layer.m_fEnergy = 60.0f;
        layer.m_fLowEnergy = 10.0f;
    }

    CKRDOthersSetting* others = nullptr;
    CKEngraveSetting layer;
};

} // namespace

TEST_F(RdScan, OverscanFromSpeedAndAccelerationClamped)
{
    CKRDMotionPara* rd = device->getRDMotionPara();
    rd->m_HorAdjust.clear();
    struct Case {
        double speed, accel, expected;
    };
    const Case cases[] = {{500, 10000, 12.5}, {10, 10000, 1.0}, {2000, 100, 1000.0}};
    auto runner = makeRunner();
    for (const Case& c : cases) {
        layer.m_dWorkSpeedS = c.speed;
        rd->m_dEngraveAcceleration = c.accel;
        rd->m_dEngraveAccelerationY = c.accel;
        EXPECT_DOUBLE_EQ(runner->getOverscanX(&layer), c.expected) << c.speed;
        EXPECT_DOUBLE_EQ(runner->getOverscanY(&layer), c.expected) << c.speed;
    }
}

TEST_F(RdScan, SpanAndRunFilters)
{
    CKSpanPool pool(100);
    auto make = [&](const std::vector<CKSpan>& in, CPtrList& list) {
        for (const CKSpan& s : in)
            list.AddTail(makeSpan(s.start, s.end, &pool, s.data));
    };
    auto take = [&](CPtrList& list) {
        std::vector<std::tuple<double, double, intptr_t>> out;
        for (POSITION pos = list.GetHeadPosition(); pos != nullptr;) {
            auto* s = static_cast<CKSpan*>(list.GetNext(pos));
            out.emplace_back(s->start, s->end, s->data);
        }
        releaseSpans(list, &pool);
        return out;
    };
    using Out = std::vector<std::tuple<double, double, intptr_t>>;
    CPtrList list;
    // A one-pulse span between two touching spans joins the left one; a
    // gap of at most the length is closed.
    make({{0, 5, 0}, {5, 5.01, 0}, {5.01, 9, 0}, {9.015, 12, 0}, {20, 21, 0}}, list);
    CKRDLCrunnerbase::mergeShortSpans(list, 0.02, &pool);
    EXPECT_EQ(take(list), (Out{{0, 5.01, 0}, {5.01, 12, 0}, {20, 21, 0}}));
    // A length of 0 changes nothing.
    make({{0, 0.001, 0}}, list);
    CKRDLCrunnerbase::mergeCloseSpans(list, 0.0, &pool);
    EXPECT_EQ(take(list).size(), 1u);
    // Raster runs: the same level merges over a short gap; a lower next
    // level starts at this run's end; a higher one ends this run.
    make({{0, 10, 3}, {11, 20, 3}, {21, 30, 1}, {31, 40, 5}}, list);
    CKRDLCrunnerbase::mergeRasterRuns(list, 2, &pool);
    EXPECT_EQ(take(list), (Out{{0, 20, 3}, {20, 31, 1}, {31, 40, 5}}));
    // By level: a short run touching both joins the neighbour whose level
    // is nearer to the given one, ties to the previous.
    make({{0, 10, 2}, {10, 11, 9}, {11, 20, 6}}, list);
    CKRDLCrunnerbase::mergeRasterRunsByLevel(list, 2, 7, &pool);
    EXPECT_EQ(take(list), (Out{{0, 10, 2}, {10, 20, 6}}));
    make({{0, 10, 4}, {10, 11, 9}, {11, 20, 6}}, list);
    CKRDLCrunnerbase::mergeRasterRunsByLevel(list, 2, 5, &pool);
    EXPECT_EQ(take(list), (Out{{0, 11, 4}, {11, 20, 6}}));
}

TEST_F(RdScan, VectorScanBlockLinesDirectionsAndCorrection)
{
    device->getRDMotionPara()->m_HorAdjust.clear();
    device->getRDMotionPara()->insertHorAdjust(CKAdjustPair{500, 0.1});
    FakeEngraver e(CKRect(0, 0, 20, 10), {{2, 4}, {6, 8}});
    struct Case {
        int dpi, oneWay;
        int lines;
    };
    const Case cases[] = {{254, 0, 101}, {500, 0, 197}, {254, 1, 101}};
    for (const Case& c : cases) {
        layer.m_iScanDpi = c.dpi;
        layer.m_bOneDirectionEngrave = c.oneWay;
        auto runner = makeRunner();
        const std::vector<std::string> out = lines([&] { runner->writeVectorScanBlock(&e, 0, 100, &layer, 3); });
        EXPECT_EQ(runner->getScanLineCount(), c.lines) << c.dpi;
        const std::vector<std::string> head(out.begin(), out.begin() + 16);
        EXPECT_EQ(head, (std::vector<std::string>{
                            "wArrayStrt 3", "wArrayMinPoint 0 0", "wArrayMaxPoint 20 10",
                            c.oneWay ? "wSetWorkMode 2" : "wSetWorkMode 1", "wSetLayerNum 3", "wSetLayerDevice 0",
                            "wLaserOn 0", "wLaserOff 0", "wLaserOn2 0", "wLaserOff2 0", "wSetLayerBlower 0",
                            "ExwSetMinPower 0.1 0.1 1", "ExwSetMaxPower 60 60 1", "wEnLaserTube 1 0",
                            "wMoveTo 2 0", "wLineTo 4 0"}))
            << c.dpi;
        EXPECT_EQ(out.back(), "wArrayEnd");
        // The second line: forward again one way, else backward shifted by
        // the correction at 500 mm/s.
        const std::vector<std::string> second(out.begin() + 18, out.begin() + 22);
        const double y = 25.4 / c.dpi;
        std::string yText;
        rdcam::appendDouble(yText, y);
        const std::string yy = yText;
        if (c.oneWay) {
            EXPECT_EQ(second, (std::vector<std::string>{"wMoveTo 2 " + yy, "wLineTo 4 " + yy,
                                                        "wMoveTo 6 " + yy, "wLineTo 8 " + yy}));
        } else {
            EXPECT_EQ(second, (std::vector<std::string>{"wMoveTo 8.1 " + yy, "wLineTo 6.1 " + yy,
                                                        "wMoveTo 4.1 " + yy, "wLineTo 2.1 " + yy}));
        }
    }
}

TEST_F(RdScan, BothHeadsMoveTheSecondHeadByTheLayerDistance)
{
    others->m_iEnableBothHead = 1;
    others->m_dHeadSpace = 83.5;
    auto runner = makeRunner();
    doc.getEngravingPalette()->findOrAddColor(0x00FF00);
    CKEngraveSetting* s = doc.getEngravingPalette()->getEngraveSetting(0);
    ASSERT_NE(s, nullptr);
    s->m_dHeadsDis = 100.0;
    s->m_iHeadType = 4;
    s->m_iSubHeadType = 4;
    auto* area = new CKEngraveArea();
    area->addChildElement(new CKPath(CKRect(0, 0, 20, 0.05)));
    area->setColorIndex(0);
    CKObList list(1);
    list.AddTail(area);
    const std::vector<std::string> out = lines([&] { runner->engraveAreaGroups(&list, nullptr); });
    delete area;
    // The group pass takes the heads of the layer.
    EXPECT_EQ(picked(out, {"wEnLaserTube"}), (std::vector<std::string>{"wEnLaserTube 1 1"}));
    // A single area: the vector scan block moves the second head by the
    // layer's distance less the machine's spacing.
    auto runner2 = makeRunner();
    const std::vector<std::string> single = lines([&] {
        auto* a2 = new CKEngraveArea();
        a2->addChildElement(new CKPath(CKRect(0, 0, 20, 0.05)));
        a2->setColorIndex(0);
        doc.getRootCompound()->addChildElement(a2);
        runner2->visitSingleHead(doc.getRootCompound()->getChildElementList(), 0, 0);
    });
    EXPECT_EQ(picked(single, {"wAxisMove"}), (std::vector<std::string>{"wAxisMove 3 16.5 0 0"}));
}

TEST_F(RdScan, VerticalPointsBelowTheToleranceAreDropped)
{
    auto runner = makeRunner();
    runner->setCurrentPosition(CKPoint(5, 5));
    const std::vector<std::string> out = lines([&] {
        runner->appendEngravePointY(CKPoint(5, 5.00004), 1, 100, -1, 0.0);
        runner->appendEngravePointY(CKPoint(5, 7), 1, 100, -1, 0.0);
        // Backward with a correction: shifted along the travel (down here).
        runner->appendEngravePointY(CKPoint(5, 6), 1, 100, -1, 0.25);
        runner->flushEngraveLine();
    });
    EXPECT_EQ(picked(out, {"wLineTo", "wMoveTo"}), (std::vector<std::string>{"wLineTo 5 7", "wLineTo 5 5.75"}));
}

TEST_F(RdScan, EngravingAreasInJobsWithTheirCutBoxes)
{
    doc.getEngravingPalette()->findOrAddColor(0x00FF00);
    CKEngraveSetting* s = doc.getEngravingPalette()->getEngraveSetting(0);
    ASSERT_NE(s, nullptr);
    s->m_iScanDpi = 254;
    s->m_bCutBBox = 1;
    s->m_dCutBBoxRetraction = 2.0;
    auto* area = new CKEngraveArea();
    area->addChildElement(new CKPath(CKRect(10, 10, 13, 20)));
    area->setColorIndex(0);
    doc.getRootCompound()->addChildElement(area);
    struct Case {
        int vertical;
        const char* mode;
    };
    for (const Case& c : {Case{0, "wSetWorkMode 1"}, Case{1, "wSetWorkMode 3"}}) {
        s->m_bVertEngrave = c.vertical;
        const std::vector<std::string> out = build();
        ASSERT_FALSE(out.empty()) << (boxes.empty() ? "" : boxes.back());
        EXPECT_EQ(std::count(out.begin(), out.end(), c.mode), 1) << c.vertical;
        // The 3 x 10 box shrunk by 1.5 (half its width) on every side: a
        // cut of no width on the cut-box layer.
        const auto cut = std::find(out.begin(), out.end(), "wArrayMinPoint 11.5 11.5");
        ASSERT_NE(cut, out.end()) << c.vertical;
        EXPECT_EQ(*(cut + 1), "wArrayMaxPoint 11.5 18.5");
        EXPECT_GT(std::count_if(out.begin(), out.end(),
                                [](const std::string& l) { return l.rfind("wLineTo", 0) == 0; }),
                  10);
    }
}

namespace {

// Answers 1 (cancel) from the n-th question on.
class CancelAfter : public CKProgress {
public:
    explicit CancelAfter(int n) : m_n(n) {}
    void setText(CString) override {}
    int setPercent(int) override { return ++m_asked >= m_n ? 1 : 0; }

private:
    int m_n;
    int m_asked = 0;
};

} // namespace

TEST_F(RdScan, PreviewPensHeadTracksAndPauses)
{
    auto runner = makeRunner();
    std::vector<DWORD> sleeps;
    runner->setSleepFunction([&](DWORD ms) { sleeps.push_back(ms); });
    auto* dc = new CDC;
    runner->setPreview(dc, nullptr, true, 0);
    runner->setHeadType(1, 4);
    runner->drawPreviewMove(CKPoint(0, 0), CKPoint(10, 0), false, -1);
    runner->drawPreviewMove(CKPoint(10, 0), CKPoint(20, 0), true, -1);
    runner->drawPreviewMove(CKPoint(20, 0), CKPoint(30, 0), true, 7);
    // Both heads 100 mm apart: every move twice.
    runner->setHeadType(4, 4);
    runner->setHeadDistance(100);
    runner->drawPreviewMove(CKPoint(0, 5), CKPoint(10, 5), true, 15);
    // Only the second head.
    runner->setHeadType(2, 4);
    runner->drawPreviewMove(CKPoint(0, 6), CKPoint(10, 6), true, 15);
    EXPECT_EQ(drawn(dc), (std::vector<DrawnLine>{
                             {RGB(0, 0, 255), CPoint(0, 0), CPoint(10, 0)},
                             {RGB(255, 0, 0), CPoint(10, 0), CPoint(20, 0)},
                             {RGB(127, 0, 0), CPoint(20, 0), CPoint(30, 0)},
                             {RGB(255, 0, 0), CPoint(0, 5), CPoint(10, 5)},
                             {RGB(255, 0, 0), CPoint(100, 5), CPoint(110, 5)},
                             {RGB(255, 0, 0), CPoint(100, 6), CPoint(110, 6)},
                         }));
    EXPECT_TRUE(sleeps.empty());

    // Animated at 1000 mm/s: 10 mm in 5 steps of 2 mm with 20 ms pauses;
    // 1 mm at once, then one pause of 10 ms; travels are never animated.
    setting.m_iPreviewSpeedSet = 1;
    setting.m_iPreviewSpeedS = 1000;
    auto* slow = new CDC;
    runner->setPreview(slow, nullptr, false, 0);
    runner->setHeadType(1, 4);
    runner->drawPreviewMove(CKPoint(0, 0), CKPoint(10, 0), true, 3);
    runner->drawPreviewMove(CKPoint(10, 0), CKPoint(11, 0), true, 3);
    runner->drawPreviewMove(CKPoint(11, 0), CKPoint(0, 0), false, -1);
    EXPECT_EQ(sleeps, (std::vector<DWORD>{20, 20, 20, 20, 20, 10}));
    const std::vector<DrawnLine> steps = drawn(slow);
    ASSERT_EQ(steps.size(), 7u);
    EXPECT_EQ(steps[0].to, CPoint(2, 0));
    EXPECT_EQ(steps[4].to, CPoint(10, 0));
    EXPECT_EQ(steps[0].pen, RGB(63, 0, 0));

    // A cancel between two steps ends the move there.
    CancelAfter cancel(3);
    runner->setCancelListener(&cancel);
    sleeps.clear();
    EXPECT_THROW(runner->drawPreviewMove(CKPoint(0, 0), CKPoint(10, 0), true, 3), CKException);
    EXPECT_EQ(sleeps.size(), 2u);
}

TEST_F(RdScan, CancelledAnimatedPreviewLeavesNoJob)
{
    doc.getEngravingPalette()->findOrAddColor(0x00FF00);
    auto* area = new CKEngraveArea();
    area->addChildElement(new CKPath(CKRect(10, 10, 30, 20)));
    area->setColorIndex(0);
    doc.getRootCompound()->addChildElement(area);
    setting.m_iPreviewSpeedSet = 1;
    setting.m_iPreviewSpeedS = 1000;
    auto runner = makeRunner();
    std::vector<DWORD> sleeps;
    runner->setSleepFunction([&](DWORD ms) { sleeps.push_back(ms); });
    runner->setPreview(new CDC, nullptr, false, 0);
    CancelAfter cancel(20);
    runner->setCancelListener(&cancel);
    runner->run(0, 100, nullptr);
    EXPECT_EQ(runner->getOutcome(), CKRDLCrunnerbase::Outcome::Cancelled);
    EXPECT_FALSE(sleeps.empty());
    EXPECT_TRUE(boxes.empty());
    EXPECT_FALSE(rdcam::virtualState().open);
    const std::string tmp = platform::programFolder() + "Tmp";
    if (std::filesystem::exists(tmp)) {
        EXPECT_TRUE(std::filesystem::is_empty(tmp));
    }
}

namespace {

// A 1-bit bitmap of w x h pixels on a box of the given size whose every
// pixel engraves (index 1, white on a black first entry).
CKBitmap* engravedBitmap(int w, int h, const CKRect& box, int colour)
{
    const size_t stride = ((static_cast<size_t>(w) + 31) / 32) * 4;
    const size_t size = 40 + 8 + stride * static_cast<size_t>(h);
    auto* block = new BYTE[size]();
    BITMAPINFOHEADER header{40, w, h, 1, 1, BI_RGB, 0, 0, 0, 2, 0};
    std::memcpy(block, &header, sizeof header);
    block[44] = block[45] = block[46] = 0xFF;
    std::memset(block + 48, 0xFF, stride * static_cast<size_t>(h));
    auto* b = new CKBitmap(colour, CString(L"b"), static_cast<int>(size), block, box.width(), box.height(),
                           CKPoint(box.left, box.top));
    return b;
}

// A rasteriser of one row of given runs, 0.1 mm a pixel.
class FakeRaster : public CKRasterizer {
public:
    FakeRaster(std::vector<CKLineElement> runs, CKElement* element, CKEngraveSetting* s)
        : CKRasterizer(nullptr), m_runs(std::move(runs))
    {
        setElement(element, s);
        m_pPixelTransformer = new CKTransformer(0.1, 0, 0, 0, 0.1, 0);
        m_iWidth = 100;
        m_iHeight = 1;
        m_iFactor = 1;
        m_dResolution = 254;
    }
    CPtrList* runsOfRow(int row) override
    {
        auto* list = new CPtrList;
        for (CKLineElement& r : m_runs) {
            r.row = row;
            list->AddTail(&r);
        }
        return list;
    }
    void releaseRuns(CPtrList* runs) override { delete runs; }

private:
    std::vector<CKLineElement> m_runs;
};

} // namespace

TEST_F(RdScan, BitmapCutBoxShrunkByTheRetraction)
{
    doc.getBmpPalette()->findOrAddColor(0x0000FF);
    CKEngraveSetting* s = doc.getBmpPalette()->getEngraveSetting(0);
    ASSERT_NE(s, nullptr);
    s->m_iScanDpi = 254;
    s->m_bCutBBox = 1;
    s->m_dCutBBoxRetraction = 0.5;
    doc.getRootCompound()->addChildElement(engravedBitmap(20, 10, CKRect(5, 5, 15, 10), 0));
    const std::vector<std::string> out = build();
    ASSERT_FALSE(out.empty()) << (boxes.empty() ? "" : boxes.back());
    const auto cut = std::find(out.begin(), out.end(), "wArrayMinPoint 5.5 5.5");
    ASSERT_NE(cut, out.end());
    EXPECT_EQ(*(cut + 1), "wArrayMaxPoint 14.5 9.5");
    // The bitmap itself: one scan block of full-width lines.
    EXPECT_NE(std::find(out.begin(), out.end(), "wArrayMinPoint 5 5"), out.end());
    EXPECT_NE(std::find(out.begin(), out.end(), "wLineTo 15 5"), out.end());
}

TEST_F(RdScan, BitmapGroupsByLayerEachWithItsSetting)
{
    setting.m_bBmpCompound = true;
    doc.getBmpPalette()->findOrAddColor(0x0000FF);
    doc.getBmpPalette()->findOrAddColor(0x00FF00);
    doc.getBmpPalette()->getEngraveSetting(0)->m_fEnergy = 40.0f;
    doc.getBmpPalette()->getEngraveSetting(1)->m_fEnergy = 70.0f;
    for (auto* s : {doc.getBmpPalette()->getEngraveSetting(0), doc.getBmpPalette()->getEngraveSetting(1)})
        s->m_iScanDpi = 254;
    doc.getRootCompound()->addChildElement(engravedBitmap(10, 10, CKRect(0, 0, 5, 5), 0));
    doc.getRootCompound()->addChildElement(engravedBitmap(10, 10, CKRect(20, 0, 25, 5), 1));
    doc.getRootCompound()->addChildElement(engravedBitmap(10, 10, CKRect(10, 0, 15, 5), 0));
    const std::vector<std::string> out = build();
    ASSERT_FALSE(out.empty()) << (boxes.empty() ? "" : boxes.back());
    // Two blocks: layer 0's two bitmaps under one union box, then layer 1's.
    EXPECT_EQ(picked(out, {"wArrayMinPoint 0 0", "wArrayMaxPoint", "ExwSetMaxPower"}),
              (std::vector<std::string>{"wArrayMinPoint 0 0", "wArrayMaxPoint 15 5", "ExwSetMaxPower 40 40 1",
                                        "wArrayMaxPoint 25 5", "ExwSetMaxPower 70 70 1"}));
    // A line of the first block runs over both bitmaps with the gap between
    // them as a travel.
    const std::vector<std::string> moves = picked(out, {"wMoveTo", "wLineTo"});
    ASSERT_GE(moves.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(moves.begin(), moves.begin() + 4),
              (std::vector<std::string>{"wMoveTo 0 0", "wLineTo 5 0", "wMoveTo 10 0", "wLineTo 15 0"}));
}

TEST_F(RdScan, EngraveToBmpRendersEveryAreaWithTheFirstLayer)
{
    setting.m_bEngraveCompound = true;
    setting.m_iEngraveToBmp = 1;
    doc.getEngravingPalette()->findOrAddColor(0x00FF00);
    doc.getEngravingPalette()->findOrAddColor(0xFF0000);
    doc.getEngravingPalette()->getEngraveSetting(0)->m_fEnergy = 33.0f;
    doc.getEngravingPalette()->getEngraveSetting(1)->m_fEnergy = 77.0f;
    for (int i = 0; i < 2; ++i) {
        auto* area = new CKEngraveArea();
        area->addChildElement(new CKPath(CKRect(10 + 30 * i, 10, 30 + 30 * i, 20)));
        area->setColorIndex(i);
        doc.getRootCompound()->addChildElement(area);
    }
    const std::string file = dir + "tobmp.rd";
    auto runner = makeRunner();
    // Without a view the areas cannot be rendered: a clear failure.
    runner->run(0, 100, platform::fromUtf8(file).c_str());
    EXPECT_EQ(runner->getOutcome(), CKRDLCrunnerbase::Outcome::Failed);
    EXPECT_FALSE(std::filesystem::exists(file));
    CKImageViewHost host(64, 64);
    CKView view(&host, &doc, &setting, nullptr);
    host.setView(&view);
    std::vector<std::pair<int, int>> sizes;
    runner->setElementRasterizer([&](CKElement* e, int w, int h) {
        sizes.emplace_back(w, h);
        return view.rasterizeElement(e, w, h);
    });
    runner->run(0, 100, platform::fromUtf8(file).c_str());
    ASSERT_EQ(runner->getOutcome(), CKRDLCrunnerbase::Outcome::Written);
    // 20 x 10 mm at the layer's 500 dpi.
    EXPECT_EQ(sizes, (std::vector<std::pair<int, int>>{{394, 197}, {394, 197}}));
    std::vector<std::string> out;
    ASSERT_TRUE(rdcam::checkJobFile(readAll(file), &out, nullptr));
    EXPECT_EQ(picked(out, {"ExwSetMaxPower"}), (std::vector<std::string>{"ExwSetMaxPower 33 33 1"}));
    EXPECT_EQ(picked(out, {"wArrayMinPoint 10"}), (std::vector<std::string>{"wArrayMinPoint 10 10"}));
}

TEST_F(RdScan, SlopedRowTouchingRunsAreOneLaserLine)
{
    auto runner = makeRunner();
    runner->buildSlopePowerTable(0, 0);
    layer.m_bDoSlope = 1;
    CKPath element(CKRect(0, 0, 10, 0.1));
    FakeRaster raster({{0, 10, 0, 3}, {10, 20, 0, 5}, {30, 40, 0, 5}}, &element, &layer);
    const std::vector<std::string> out = lines([&] { runner->writeRasterScanBlock(&raster, 0, 100, &layer, 4); });
    const int* table = runner->getSlopePowerTable();
    auto power = [](int p) {
        std::string s;
        rdcam::appendDouble(s, p);
        return s;
    };
    const std::string p3 = power(table[3]);
    const std::string p5 = power(table[5]);
    EXPECT_EQ(picked(out, {"wMoveTo", "wLineTo", "ExwSetImdPower"}),
              (std::vector<std::string>{"wMoveTo 0 0", "ExwSetImdPower " + p3 + " " + p3 + " 1", "wLineTo 1 0",
                                        "ExwSetImdPower " + p5 + " " + p5 + " 1", "wLineTo 2 0", "wMoveTo 3 0",
                                        "ExwSetImdPower " + p5 + " " + p5 + " 1", "wLineTo 4 0"}));
}

TEST_F(RdScan, FailureInsideAGroupEndsTheJobOnce)
{
    setting.m_bEngraveCompound = true;
    doc.getEngravingPalette()->findOrAddColor(0x00FF00);
    doc.getEngravingPalette()->getEngraveSetting(0)->m_iScanDpi = 254;
    auto* area = new CKEngraveArea();
    area->addChildElement(new CKPath(CKRect(10, 10, 30, 20)));
    area->setColorIndex(0);
    doc.getRootCompound()->addChildElement(area);
    ASSERT_TRUE(rdcam::planFailure("RD_wLineTo", 5, 1));
    const std::vector<std::string> out = build();
    EXPECT_TRUE(out.empty());
    EXPECT_FALSE(std::filesystem::exists(dir + "job.rd"));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find("RD_wLineTo"), std::string::npos) << boxes[0];
}

TEST_F(RdScan, ClipPathCutsAndTheDeviceSmoothingLeftAlone)
{
    others->m_bUseSmooth = 1;
    doc.getEngravingPalette()->findOrAddColor(0x00FF00);
    CKEngraveSetting* s = doc.getEngravingPalette()->getEngraveSetting(0);
    s->m_iScanDpi = 254;
    s->m_bCutBBox = 1;
    auto* area = new CKEngraveArea(new CKPath(CKRect(10, 10, 30, 20)), 0);
    area->addChildElement(new CKPath(CKRect(12, 12, 28, 18)));
    area->setColorIndex(0);
    doc.getRootCompound()->addChildElement(area);
    struct Case {
        double retraction;
        std::string min, max;
    };
    // Within 0.0001 of 0 the clip path itself; otherwise its outline at
    // the retraction inside.
    const Case cases[] = {{0.00005, "wArrayMinPoint 10 10", "wArrayMaxPoint 30 20"},
                          {0.5, "wArrayMinPoint 10.5 10.5", "wArrayMaxPoint 29.5 19.5"}};
    for (const Case& c : cases) {
        s->m_dCutBBoxRetraction = c.retraction;
        const std::vector<std::string> out = build();
        ASSERT_FALSE(out.empty()) << (boxes.empty() ? "" : boxes.back());
        // The cut block is the last block of the job.
        auto rcut = std::find(out.rbegin(), out.rend(), c.min);
        ASSERT_NE(rcut, out.rend()) << c.retraction;
        const auto cut = std::prev(rcut.base());
        EXPECT_EQ(*(cut + 1), c.max);
        EXPECT_EQ(*(cut + 2), "wSetWorkMode 0");
    }
    EXPECT_EQ(others->m_bUseSmooth, 1);
}

TEST_F(RdScan, VerticalGroupsRunAlongYFromTheRight)
{
    setting.m_bEngraveCompound = true;
    doc.getEngravingPalette()->findOrAddColor(0x00FF00);
    CKEngraveSetting* s = doc.getEngravingPalette()->getEngraveSetting(0);
    s->m_iScanDpi = 254;
    s->m_bVertEngrave = 1;
    s->m_bOneDirectionEngrave = 1;
    s->m_bStartBottom = 1;
    for (double x : {10.0, 20.0}) {
        auto* area = new CKEngraveArea();
        area->addChildElement(new CKPath(CKRect(x, 10, x + 5, 20)));
        area->setColorIndex(0);
        doc.getRootCompound()->addChildElement(area);
    }
    const std::vector<std::string> out = build();
    ASSERT_FALSE(out.empty()) << (boxes.empty() ? "" : boxes.back());
    EXPECT_EQ(picked(out, {"wSetWorkMode 4", "wArrayMinPoint 10 10", "wArrayMaxPoint 25 20"}),
              (std::vector<std::string>{"wArrayMinPoint 10 10", "wArrayMaxPoint 25 20", "wSetWorkMode 4"}));
    // The first column at the right, every column one way (down).
    const std::vector<std::string> moves = picked(out, {"wMoveTo", "wLineTo"});
    ASSERT_GE(moves.size(), 4u);
    EXPECT_EQ(moves[0].rfind("wMoveTo 25 ", 0), 0u) << moves[0];
    EXPECT_EQ(moves[2].rfind("wMoveTo 24.9 ", 0), 0u) << moves[2];
    EXPECT_EQ(moves[0].substr(moves[0].rfind(' ')), moves[2].substr(moves[2].rfind(' ')));
}

TEST_F(RdScan, CancelMidScanLeavesNoFile)
{
    doc.getEngravingPalette()->findOrAddColor(0x00FF00);
    doc.getEngravingPalette()->getEngraveSetting(0)->m_iScanDpi = 254;
    auto* area = new CKEngraveArea();
    area->addChildElement(new CKPath(CKRect(10, 10, 30, 40)));
    area->setColorIndex(0);
    doc.getRootCompound()->addChildElement(area);
    // Answers cancel once the progress passes half the job.
    class Half : public CKProgress {
    public:
        void setText(CString) override {}
        int setPercent(int percent) override
        {
            highest = std::max(highest, percent);
            return percent >= 50 ? 1 : 0;
        }
        int highest = 0;
    } half;
    const std::string file = dir + "cancel.rd";
    auto runner = std::make_unique<CKRDLCrunnerbase>(&doc, L"job", nullptr, &setting, &half);
    runner->run(0, 100, platform::fromUtf8(file).c_str());
    EXPECT_EQ(runner->getOutcome(), CKRDLCrunnerbase::Outcome::Cancelled);
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_TRUE(boxes.empty());
    EXPECT_GE(runner->getScanLineCount(), 100);
    EXPECT_LT(runner->getScanLineCount(), 300);
}

TEST_F(RdScan, LinesAnEngraverCouldNotComputeAreReportedOnce)
{
    FakeEngraver e(CKRect(0, 0, 20, 1), {{2, 4}});
    e.failed = 2;
    auto runner = makeRunner();
    const std::vector<std::string> out = lines([&] {
        runner->writeVectorScanBlock(&e, 0, 100, &layer, 3);
        runner->writeVectorScanBlock(&e, 0, 100, &layer, 3);
    });
    EXPECT_EQ(runner->getFailedScanLines(), 4);
    EXPECT_EQ(platform::toUtf8(runner->failedLinesWarning().GetString()),
              "4 scan line(s) could not be computed and were left out of the job: Graphics intersect with limit "
              "path.");
    // The lines that could be computed are written.
    EXPECT_EQ(std::count(out.begin(), out.end(), "wArrayEnd"), 2);
}

// ---- Pictures, estimates and areas as bitmaps in whole jobs ----

namespace {

// The laser lines of a job with the power each was given (-1: the layer's),
// in order: (y, from x, to x, power). A wLineTo burns from the point before
// it.
struct PoweredLine {
    double y, from, to;
    double power;
};
std::vector<PoweredLine> poweredLines(const std::vector<std::string>& out)
{
    std::vector<PoweredLine> lines;
    double x = 0.0, y = 0.0, power = -1.0;
    for (const std::string& l : out) {
        if (l.rfind("ExwSetImdPower ", 0) == 0) {
            power = std::stod(l.substr(15));
            continue;
        }
        const bool move = l.rfind("wMoveTo ", 0) == 0, line = l.rfind("wLineTo ", 0) == 0;
        if (!move && !line)
            continue;
        std::istringstream in(l.substr(8));
        double nx = 0.0, ny = 0.0;
        in >> nx >> ny;
        if (line && ny == y && nx != x)
            lines.push_back(PoweredLine{y, std::min(x, nx), std::max(x, nx), power});
        x = nx;
        y = ny;
    }
    return lines;
}

// The laser-on lines of a job's scan blocks, by scan line.
std::vector<picturetest::Line> laserLines(const std::vector<std::string>& out)
{
    std::vector<picturetest::Line> lines;
    for (const PoweredLine& l : poweredLines(out)) {
        if (lines.empty() || std::fabs(lines.back().y - l.y) > 1e-9)
            lines.push_back(picturetest::Line{l.y, {}});
        lines.back().on.emplace_back(l.from, l.to);
    }
    return lines;
}

// A device of 100 pulses a mm both ways (lines and dither dots 0.1 mm at
// 254 dpi) and no backward shift of its lines.
void hundredPulsesAMm(CKDevice& d)
{
    if (d.getRDMotionPara() != nullptr)
        d.getRDMotionPara()->m_HorAdjust.clear();
    for (CKDevice::Axis axis : {CKDevice::AXIS_X, CKDevice::AXIS_Y}) {
        d.getMotor(axis)->m_uiRp = 7200;
        d.getMotor(axis)->m_dRl = 72.0;
    }
}

} // namespace

// A 24-bit and an 8-bit grey picture on a default bitmap layer: per cell of
// 8 x 8 pixels (a dither cell) the burnt share of the lines against the
// picture's darkness (Negative) or brightness at the cell's centre; the
// powers within the device's limit.
TEST_F(RdScan, PictureBlocksFollowThePicture)
{
    hundredPulsesAMm(*device);
    struct Case {
        const char* file;
        bool negative;
    };
    for (const Case& c : {Case{"camera-24bit.bmp", false}, Case{"camera-24bit.bmp", true},
                          Case{"gamepad-grey-8bit.bmp", true}, Case{"gamepad-grey-8bit.bmp", false}}) {
        doc.OnNewDocument();
        doc.getBmpPalette()->findOrAddColor(0x0000FF);
        CKEngraveSetting* s = doc.getBmpPalette()->getEngraveSetting(0);
        s->m_iScanDpi = 254;
        s->m_fEnergy = 100.0f;
        s->m_femaleEngraving = c.negative ? 1 : 0;
        const picturetest::Picture picture = picturetest::readPicture(picturetest::path(c.file));
        doc.getRootCompound()->addChildElement(
            picturetest::loadBitmap(picturetest::path(c.file), picture.width * 0.2, picture.height * 0.2, CKPoint(10, 10)));
        const std::vector<std::string> out = build();
        ASSERT_FALSE(out.empty()) << c.file << (boxes.empty() ? "" : boxes.back());
        const picturetest::Cells cells = picturetest::cellDoses(picture, laserLines(out), 10.0, 10.0, 0.2, 8, 0.1, c.negative);
        EXPECT_GT(picturetest::correlation(cells.dose, cells.asked), 0.98) << c.file << " " << c.negative;
        EXPECT_LT(picturetest::meanError(cells), 0.05) << c.file << " " << c.negative;
        for (size_t k = 0; k < cells.dose.size(); ++k) {
            if (cells.asked[k] == 0.0) {
                EXPECT_LT(cells.dose[k], 0.005) << c.file << " cell " << k;
            }
        }
        // 100 % asked, the device's limit (90 %) sent.
        EXPECT_EQ(picked(out, {"ExwSetMaxPower"}), std::vector<std::string>{"ExwSetMaxPower 90 90 1"}) << c.file;
    }
}

// The estimate of jobs of a bitmap and of an engraving area: the travel to
// each scan block at the idle speed, a finite time in minutes and seconds.
TEST_F(RdScan, EstimatesOfBitmapAndAreaJobsAreFinite)
{
    for (int kind : {0, 1}) {
        doc.OnNewDocument();
        boxes.clear();
        if (kind == 0) {
            doc.getBmpPalette()->getEngraveSetting(0)->m_iScanDpi = 254;
            doc.getRootCompound()->addChildElement(
                picturetest::loadBitmap(picturetest::path("camera-24bit.bmp"), 12.8, 12.8, CKPoint(10, 10)));
        } else {
            doc.getEngravingPalette()->getEngraveSetting(0)->m_iScanDpi = 254;
            auto* area = new CKEngraveArea();
            area->addChildElement(new CKPath(CKRect(10, 10, 30, 20)));
            area->setColorIndex(0);
            doc.getRootCompound()->addChildElement(area);
        }
        auto runner = makeRunner();
        runner->setStatistics(true);
        runner->run(0, 100, platform::fromUtf8(dir + "estimate.rd").c_str());
        ASSERT_EQ(runner->getOutcome(), CKRDLCrunnerbase::Outcome::Written) << kind;
        const double on = runner->getLightOnTime(), off = runner->getLightOffTime();
        ASSERT_TRUE(std::isfinite(on) && std::isfinite(off)) << kind;
        // At least the travel from the origin to the block at the idle speed.
        EXPECT_GT(off, 10.0 / device->getRDMotionPara()->m_dNoloadSpeeds) << kind;
        const int seconds = static_cast<int>(on + off + 0.5);
        ASSERT_FALSE(boxes.empty());
        const std::string text = boxes.back();
        EXPECT_NE(text.find("Estimated: " + std::to_string(seconds / 60) + "'" + std::to_string(seconds % 60) + "."),
                  std::string::npos)
            << text;
    }
}

// "Engrave areas as bitmaps" without grouping: a single area is rendered by
// the view and engraved as a picture on its own engraving layer.
TEST_F(RdScan, ASingleAreaIsEngravedAsABitmapWhenAsked)
{
    device->getRDMotionPara()->m_HorAdjust.clear();
    setting.m_iEngraveToBmp = 1;
    setting.m_bEngraveCompound = false;
    doc.getEngravingPalette()->findOrAddColor(0x00FF00);
    CKEngraveSetting* s = doc.getEngravingPalette()->getEngraveSetting(0);
    s->m_iScanDpi = 254;
    s->m_fEnergy = 33.0f;
    auto* area = new CKEngraveArea();
    area->addChildElement(new CKPath(CKRect(10, 10, 20, 15)));
    area->setColorIndex(0);
    doc.getRootCompound()->addChildElement(area);
    const std::string file = dir + "area.rd";
    auto runner = makeRunner();
    // Without a view the area cannot be rendered: a clear failure.
    runner->run(0, 100, platform::fromUtf8(file).c_str());
    EXPECT_EQ(runner->getOutcome(), CKRDLCrunnerbase::Outcome::Failed);
    ASSERT_FALSE(boxes.empty());
    EXPECT_NE(boxes.back().find("without a view"), std::string::npos) << boxes.back();
    CKImageViewHost host(64, 64);
    CKView view(&host, &doc, &setting, nullptr);
    host.setView(&view);
    std::vector<std::pair<int, int>> sizes;
    runner = makeRunner();
    runner->setElementRasterizer([&](CKElement* e, int w, int h) {
        sizes.emplace_back(w, h);
        return view.rasterizeElement(e, w, h);
    });
    runner->run(0, 100, platform::fromUtf8(file).c_str());
    ASSERT_EQ(runner->getOutcome(), CKRDLCrunnerbase::Outcome::Written);
    EXPECT_EQ(sizes, (std::vector<std::pair<int, int>>{{100, 50}}));
    std::vector<std::string> out;
    ASSERT_TRUE(rdcam::checkJobFile(readAll(file), &out, nullptr));
    EXPECT_EQ(picked(out, {"wArrayStrt"}),
              std::vector<std::string>{"wArrayStrt " + std::to_string(runner->getFirstEngraveLayer())});
    EXPECT_EQ(picked(out, {"ExwSetMaxPower"}), std::vector<std::string>{"ExwSetMaxPower 33 33 1"});
    // The rendered area burns its whole box, line after line.
    const std::vector<picturetest::Line> burnt = laserLines(out);
    ASSERT_GE(burnt.size(), 49u);
    for (const picturetest::Line& l : burnt) {
        ASSERT_EQ(l.on.size(), 1u) << l.y;
        EXPECT_NEAR(l.on[0].first, 10.0, 0.11) << l.y;
        EXPECT_NEAR(l.on[0].second, 20.0, 0.11) << l.y;
    }
}

// Slope engraving on a fresh RD device (slope values 1 to 7 in its laser
// record): every laser line carries a power of its level's slope value, the
// inside the top value within the device's limit.
TEST_F(RdScan, SlopedAreaOnTheDefaultLaserRecordBurnsAtEveryLevel)
{
    ASSERT_EQ(device->getSlopeSteps(), 8);
    doc.getEngravingPalette()->findOrAddColor(0x00FF00);
    CKEngraveSetting* s = doc.getEngravingPalette()->getEngraveSetting(0);
    s->m_iScanDpi = 254;
    s->m_bDoSlope = 1;
    s->m_dSlopeSize = 1.0;
    auto* area = new CKEngraveArea();
    area->addChildElement(new CKPath(CKRect(10, 10, 16, 16)));
    area->addChildElement(new CKPath(CKRect(12, 12, 14, 14)));
    area->setColorIndex(0);
    doc.getRootCompound()->addChildElement(area);
    const std::vector<std::string> out = build();
    ASSERT_FALSE(out.empty()) << (boxes.empty() ? "" : boxes.back());
    std::vector<double> powers;
    double power = -1.0;
    size_t lines = 0;
    for (const std::string& l : out) {
        if (l.rfind("ExwSetImdPower ", 0) == 0) {
            power = std::stod(l.substr(15));
            if (std::find(powers.begin(), powers.end(), power) == powers.end())
                powers.push_back(power);
        } else if (l.rfind("wLineTo ", 0) == 0) {
            EXPECT_GT(power, 0.0) << l;
            ++lines;
        }
    }
    ASSERT_GT(lines, 0u);
    std::vector<double> record;
    for (int level = 1; level <= 7; ++level)
        record.push_back(std::trunc(std::min(device->getSlopeEnergy(level, 100.0f), device->getMaxEnergyRatio())));
    std::sort(powers.begin(), powers.end());
    std::sort(record.begin(), record.end());
    EXPECT_EQ(powers, record);
}

// ---- Pictures up to their edges, turned pictures, slopes in mm ----

namespace {

// The power burnt at (x, y): that of the line over it, -1 where none burns.
double powerAt(const std::vector<PoweredLine>& lines, double x, double y)
{
    for (const PoweredLine& l : lines)
        if (std::fabs(l.y - y) < 0.005 && x >= l.from && x < l.to)
            return l.power;
    return -1.0;
}

} // namespace

// Pictures of one colour whose sides are no whole number of dither cells or
// bands: 37 x 20 pixels of 9.99 x 5.45 mm at (10, 10), lines and dots
// 0.1 mm apart. White with Negative off, or black with Negative on, burns
// the 55 lines over the picture (10 to 15.4 mm) from 10 mm to its right
// edge; the other way nothing burns; single or grouped, grey or 1-bit alike.
TEST_F(RdScan, PicturesBurnUpToTheirEdgesAndNoFurther)
{
    hundredPulsesAMm(*device);
    struct Case {
        const char* name;
        int bits;
        bool white, negative, together;
    };
    for (const Case& c : {Case{"white", 24, true, false, false}, Case{"white, Negative", 24, true, true, false},
                          Case{"black, Negative", 24, false, true, false}, Case{"white, grouped", 24, true, false, true},
                          Case{"white, Negative, grouped", 24, true, true, true},
                          Case{"1-bit white", 1, true, false, false}, Case{"1-bit white, Negative", 1, true, true, false}}) {
        const std::string file = dir + "edges.bmp";
        picturetest::writeOneColour(file, c.bits, 37, 20, c.white);
        doc.OnNewDocument();
        setting.m_bBmpCompound = c.together;
        CKEngraveSetting* s = doc.getBmpPalette()->getEngraveSetting(0);
        s->m_iScanDpi = 254;
        s->m_femaleEngraving = c.negative ? 1 : 0;
        doc.getRootCompound()->addChildElement(picturetest::loadBitmap(file, 37 * 0.27, 5.45, CKPoint(10, 10)));
        const std::vector<std::string> out = build();
        ASSERT_FALSE(out.empty()) << c.name << (boxes.empty() ? "" : boxes.back());
        const std::vector<picturetest::Line> lines = laserLines(out);
        const bool burns = c.white != c.negative;
        EXPECT_EQ(lines.size(), burns ? 55u : 0u) << c.name;
        for (const picturetest::Line& l : lines) {
            EXPECT_GE(l.y, 10.0 - 1e-9) << c.name;
            EXPECT_LT(l.y, 15.45) << c.name;
            ASSERT_EQ(l.on.size(), 1u) << c.name << " at " << l.y;
            EXPECT_NEAR(l.on[0].first, 10.0, 0.0101) << c.name << " at " << l.y;
            EXPECT_NEAR(l.on[0].second, 19.99, 0.0101) << c.name << " at " << l.y;
        }
    }
}

// A picture that comes turned by 30 degrees about its corner (10, 10)
// burns over the picture and never in the corners of its box beside it.
TEST_F(RdScan, ATurnedPictureBurnsOnlyOverThePicture)
{
    hundredPulsesAMm(*device);
    const double w = 10.0, h = 6.0;
    const std::vector<CKPoint> turned = picturetest::turnedCorners(CKPoint(10, 10), w, h, 30.0);
    for (bool negative : {false, true}) {
        const std::string file = dir + "turned.bmp";
        picturetest::writeGreyBmp24(file, 40, 24, [&](int, int) { return negative ? 0 : 255; });
        doc.OnNewDocument();
        CKEngraveSetting* layer = doc.getBmpPalette()->getEngraveSetting(0);
        layer->m_iScanDpi = 254;
        layer->m_femaleEngraving = negative ? 1 : 0;
        CKBitmap* bitmap = picturetest::loadBitmap(file, w, h, CKPoint(10, 10));
        bitmap->setTransformer(picturetest::turnAbout(CKPoint(10, 10), 30.0));
        doc.getRootCompound()->addChildElement(bitmap);
        const std::vector<std::string> out = build();
        ASSERT_FALSE(out.empty());
        double in = 0.0, outside = 0.0;
        for (const picturetest::Line& l : laserLines(out)) {
            double from = 0.0, to = 0.0;
            if (!picturetest::chord(turned, l.y, from, to))
                to = from - 1.0; // no part of the line is over the picture
            for (const auto& [a, b] : l.on) {
                const double inside = std::max(0.0, std::min(b, to) - std::max(a, from));
                in += inside * 0.1;
                outside += (b - a - inside) * 0.1;
            }
        }
        // Lines 0.1 mm apart; the picture is 60 mm^2.
        EXPECT_NEAR(in, w * h, 0.03 * w * h) << negative;
        EXPECT_LT(outside, 0.03) << negative;
    }
}

// A picture and its 1-bit copy burn alike up to their edges at any angle,
// in the job's lines, as in the ARM job's rows: a white picture of 40 x 24
// pixels on 10 x 6 mm at (20, 20), turned about that corner by 0, 30, 45,
// 90 and 137 degrees, 24-bit (dithered), 1-bit (binary lines) and 24-bit
// sloped (the rendering), lines 0.1 mm apart at 100 pulses a mm: every line
// burns its part over the picture (the chord, worked out here, of the lines
// within half a pulse of the line's y) to a pulse at both ends, and the
// 1-bit copy's lines are the picture's to a pulse.
TEST_F(RdScan, APictureAndItsOneBitCopyBurnAlikeAtAnyAngle)
{
    hundredPulsesAMm(*device);
    const char* kinds[] = {"24 bits", "1 bit", "24 bits, sloped"};
    for (double degrees : {0.0, 30.0, 45.0, 90.0, 137.0}) {
        const std::vector<CKPoint> corners = picturetest::turnedCorners(CKPoint(20, 20), 10.0, 6.0, degrees);
        std::map<long, std::vector<std::pair<double, double>>> lines[3];
        for (int k = 0; k < 3; ++k) {
            const std::string name = std::to_string(degrees) + " degrees, " + kinds[k];
            const std::string file = dir + "alike.bmp";
            picturetest::writeOneColour(file, k == 1 ? 1 : 24, 40, 24, true);
            doc.OnNewDocument();
            CKEngraveSetting* s = doc.getBmpPalette()->getEngraveSetting(0);
            s->m_iScanDpi = 254;
            s->m_bDoSlope = k == 2 ? 1 : 0;
            s->m_dSlopeSize = 0.5;
            CKBitmap* bitmap = picturetest::loadBitmap(file, 10.0, 6.0, CKPoint(20, 20));
            ASSERT_NE(bitmap, nullptr);
            bitmap->setTransformer(picturetest::turnAbout(CKPoint(20, 20), degrees));
            doc.getRootCompound()->addChildElement(bitmap);
            const std::vector<std::string> out = build();
            ASSERT_FALSE(out.empty()) << name;
            // Touching runs (a sloped line's levels) joined.
            for (const picturetest::Line& l : laserLines(out)) {
                auto& runs = lines[k][std::lround(l.y * 100.0)];
                std::vector<std::pair<double, double>> on = l.on;
                std::sort(on.begin(), on.end());
                for (const auto& [a, b] : on) {
                    if (!runs.empty() && a - runs.back().second < 0.005)
                        runs.back().second = std::max(runs.back().second, b);
                    else
                        runs.emplace_back(a, b);
                }
            }
            int whole = 0;
            for (const auto& [scan, runs] : lines[k]) {
                const double y = scan / 100.0;
                // The line's y rounded to a pulse: the chords of the lines
                // within half a pulse of it; the picture holds its top edge,
                // not its bottom one.
                picturetest::ChordBand band;
                ASSERT_TRUE(picturetest::chordBand(corners, y + 1e-7, 0.005, band)) << name << " burns beside it at " << y;
                for (const auto& [a, b] : runs) {
                    EXPECT_GE(a, band.fromLo - 0.0101) << name << " at " << y;
                    EXPECT_LE(b, band.toHi + 0.0101) << name << " at " << y;
                }
                if (band.toLo - band.fromHi < 0.05)
                    continue;
                ++whole;
                ASSERT_EQ(runs.size(), 1u) << name << " at " << y;
                EXPECT_LE(runs[0].first, band.fromHi + 0.0101) << name << " at " << y;
                EXPECT_GE(runs[0].second, band.toLo - 0.0101) << name << " at " << y;
            }
            EXPECT_GE(whole, 58) << name;
        }
        EXPECT_EQ(lines[1].size(), lines[0].size()) << degrees;
        for (const auto& [scan, runs] : lines[0]) {
            const auto other = lines[1].find(scan);
            ASSERT_NE(other, lines[1].end()) << degrees << " at " << scan;
            ASSERT_EQ(other->second.size(), runs.size()) << degrees << " at " << scan;
            for (size_t i = 0; i < runs.size(); ++i) {
                EXPECT_NEAR(other->second[i].first, runs[i].first, 0.0101) << degrees << " at " << scan;
                EXPECT_NEAR(other->second[i].second, runs[i].second, 0.0101) << degrees << " at " << scan;
            }
        }
    }
}

// A sloped picture ramps over the layer's slope length in mm, across and
// down, level for level as the ARM compiler writes it (see there): a 96 dpi
// picture of 30 x 20 pixels at (10, 10), white but for a black block at
// columns 12 to 17 and rows 8 to 11, lines of 0.1 mm, a slope of 0.5 mm
// (2 columns, 5 lines), 8 slope steps. The powers of the levels are the
// slope values within the device's 90 %: 2: 37, 3: 50, 4: 62, 5: 75,
// 6: 87, 7 (the inside): 90.
TEST_F(RdScan, ASlopedPictureRampsOverTheSlopeLengthInMm)
{
    hundredPulsesAMm(*device);
    ASSERT_EQ(device->getSlopeSteps(), 8);
    const double px = 25.4 / 96;
    const std::string file = dir + "block.bmp";
    picturetest::writeGreyBmp24(file, 30, 20,
                                [](int x, int y) { return x >= 12 && x <= 17 && y >= 8 && y <= 11 ? 0 : 255; });
    CKEngraveSetting* s = doc.getBmpPalette()->getEngraveSetting(0);
    s->m_iScanDpi = 254;
    s->m_bDoSlope = 1;
    s->m_dSlopeSize = 0.5;
    s->m_fEnergy = 100.0f;
    doc.getRootCompound()->addChildElement(picturetest::loadBitmap(file, 30 * px, 20 * px, CKPoint(10, 10)));
    const std::vector<std::string> out = build();
    ASSERT_FALSE(out.empty()) << (boxes.empty() ? "" : boxes.back());
    const std::vector<PoweredLine> lines = poweredLines(out);
    // Across, on the block's middle line (12.6 mm).
    struct Across {
        double x;
        double power;
    };
    for (const Across& a : {Across{10.05, 90}, Across{10 + 9.5 * px, 90}, Across{10 + 10.5 * px, 87},
                            Across{10 + 11.5 * px, 50}, Across{10 + 15 * px, -1}, Across{10 + 18.5 * px, 50},
                            Across{10 + 19.5 * px, 87}, Across{10 + 20.5 * px, 90}, Across{10 + 29.5 * px, 90}})
        EXPECT_EQ(powerAt(lines, a.x, 12.6), a.power) << a.x;
    // The ramp's ends to within a pulse: 2 columns from the block.
    for (const PoweredLine& l : lines) {
        if (std::fabs(l.y - 12.6) > 0.005 || l.power != 50)
            continue;
        EXPECT_NEAR(l.to - l.from, px, 0.0101);
    }
    // Down, under the block's middle column: levels 2 to 6 on the five
    // lines from 13.2 mm, then the inside.
    const double down[] = {37, 50, 62, 75, 87, 90};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(powerAt(lines, 10 + 15 * px, 13.2 + 0.1 * i), down[i]) << "line " << 32 + i;
    EXPECT_EQ(powerAt(lines, 10 + 15 * px, 13.1), -1);
}

// A real picture (the camera, white round its edge) at 0.255 mm a pixel:
// 16.32 mm a side, its last dither cell and band 3 dots and lines, whose
// full centres (16.8 mm) lie beyond the picture. Its last 0.3 mm, right and
// bottom, is white: it burns whole, or with Negative not at all; nothing
// burns beyond the picture.
TEST_F(RdScan, ARealPictureOfPartCellsBurnsItsEdgesAsThePicture)
{
    hundredPulsesAMm(*device);
    const double side = 64 * 0.255;
    for (bool negative : {false, true}) {
        doc.OnNewDocument();
        CKEngraveSetting* s = doc.getBmpPalette()->getEngraveSetting(0);
        s->m_iScanDpi = 254;
        s->m_femaleEngraving = negative ? 1 : 0;
        doc.getRootCompound()->addChildElement(
            picturetest::loadBitmap(picturetest::path("camera-24bit.bmp"), side, side, CKPoint(10, 10)));
        const std::vector<std::string> out = build();
        ASSERT_FALSE(out.empty());
        const picturetest::EdgeDose dose = picturetest::edgeDose(laserLines(out), 10.0, 10.0, side, side, 0.3, 0.1);
        EXPECT_NEAR(dose.right, negative ? 0.0 : 1.0, 0.02) << negative;
        EXPECT_NEAR(dose.bottom, negative ? 0.0 : 1.0, 0.02) << negative;
        EXPECT_EQ(dose.beyond, 0.0) << negative;
    }
}

namespace {

// A line's laser-on runs as (from, to, level), ascending, touching runs of
// one level joined.
struct LevelRun {
    double from, to;
    int level;
};
using LevelLines = std::map<long, std::vector<LevelRun>>; // by y in 0.01 mm

void addLevelRun(LevelLines& lines, double y, double from, double to, int level)
{
    std::vector<LevelRun>& runs = lines[std::lround(y * 100.0)];
    runs.push_back(LevelRun{from, to, level});
}

void tidy(LevelLines& lines)
{
    for (auto& [y, runs] : lines) {
        std::sort(runs.begin(), runs.end(), [](const LevelRun& a, const LevelRun& b) { return a.from < b.from; });
        std::vector<LevelRun> joined;
        for (const LevelRun& r : runs) {
            if (!joined.empty() && joined.back().level == r.level && std::fabs(joined.back().to - r.from) < 0.005)
                joined.back().to = r.to;
            else
                joined.push_back(r);
        }
        runs = joined;
    }
}

} // namespace

// A real picture engraved sloped gets the same levels, run for run and line
// for line, from the RD compiler as from the ARM one: the camera at 96 and
// at 48 dpi, a slope of 0.5 mm on lines of 0.1 mm, fresh devices of either
// family (8 slope steps, 100 pulses a mm). Each back end's powers are read
// back to levels through its own table.
TEST_F(RdScan, SlopedPicturesGetTheLevelsTheArmCompilerGives)
{
    hundredPulsesAMm(*device);
    setting.m_iEngraveSkipPulses = 0;
    const auto sloped = [](CKDoc& d, double px) {
        d.OnNewDocument();
        CKEngraveSetting* s = d.getBmpPalette()->getEngraveSetting(0);
        s->m_iScanDpi = 254;
        s->m_bDoSlope = 1;
        s->m_dSlopeSize = 0.5;
        s->m_fEnergy = 100.0f;
        CKBitmap* b = picturetest::loadBitmap(picturetest::path("camera-24bit.bmp"), 64 * px, 64 * px, CKPoint(10, 10));
        d.getRootCompound()->addChildElement(b);
        return b;
    };
    for (int dpi : {96, 48}) {
        const double px = 25.4 / dpi;
        // RD: powers are the slope values within the device's limit.
        sloped(doc, px);
        LevelLines rd;
        const float ratio = device->getMaxEnergyRatio();
        for (const PoweredLine& l : poweredLines(build())) {
            int level = -1;
            for (int i = 1; i <= 7; ++i)
                if (l.power == std::trunc(std::min(device->getSlopeEnergy(i, 100.0f), ratio)))
                    level = i;
            ASSERT_GT(level, 0) << l.power;
            addLevelRun(rd, l.y, l.from, l.to, level);
        }
        // ARM: energies through the runner's grey levels.
        CKDoc armDoc;
        CKBitmap* picture = sloped(armDoc, px);
        std::unique_ptr<CKDevice> arm(CKDevice::newDefaultArmDevice());
        arm->setLaserOnDelay(0);
        arm->setLaserOffDelay(0);
        hundredPulsesAMm(*arm);
        CKSetting* previous = setAppSetting(&setting);
        auto* sink = new armtest::MemorySink;
        CKArmRunnerBase runner(&armDoc, CString(L"job"), sink, &setting, nullptr);
        runner.useDevice(arm.get());
        runner.setPulsesPerMm(100.0, 100.0);
        runner.setFastPreview(true);
        CKObList elements;
        elements.AddTail(picture);
        ASSERT_TRUE(runner.prepare(&elements));
        const CKPoint start = runner.getCurrentPosition();
        runner.writeElements(&elements, false);
        elements.RemoveAll();
        setAppSetting(previous);
        const rowcheck::Body body =
            rowcheck::read(sink->bytes, 0, std::llround(start.x * 100.0), std::llround(start.y * 100.0));
        ASSERT_TRUE(body.error.empty()) << body.error;
        LevelLines armLines;
        for (const rowcheck::Row& row : body.rows) {
            for (const rowcheck::Run& r : row.runs) {
                if (!r.on)
                    continue;
                const uint32_t* levels = runner.getGreyLevels();
                const int level = static_cast<int>(std::find(levels + 1, levels + 8, static_cast<uint32_t>(r.energy)) - levels);
                ASSERT_LT(level, 8) << r.energy;
                addLevelRun(armLines, row.scan / 100.0, std::min(r.from, r.to) / 100.0, std::max(r.from, r.to) / 100.0,
                            level);
            }
        }
        tidy(rd);
        tidy(armLines);
        ASSERT_EQ(rd.size(), armLines.size()) << dpi;
        std::vector<int> seen;
        for (const auto& [y, runs] : armLines) {
            const auto other = rd.find(y);
            ASSERT_NE(other, rd.end()) << dpi << " line " << y;
            ASSERT_EQ(other->second.size(), runs.size()) << dpi << " line " << y;
            for (size_t k = 0; k < runs.size(); ++k) {
                EXPECT_NEAR(other->second[k].from, runs[k].from, 0.0101) << dpi << " line " << y << " run " << k;
                EXPECT_NEAR(other->second[k].to, runs[k].to, 0.0101) << dpi << " line " << y << " run " << k;
                EXPECT_EQ(other->second[k].level, runs[k].level) << dpi << " line " << y << " run " << k;
                if (std::find(seen.begin(), seen.end(), runs[k].level) == seen.end())
                    seen.push_back(runs[k].level);
            }
        }
        // The ramps reach down to level 2 at least (across, a 48 dpi
        // picture's single column has level 6 only; down, 5 lines).
        EXPECT_GE(seen.size(), 5u) << dpi;
    }
}
