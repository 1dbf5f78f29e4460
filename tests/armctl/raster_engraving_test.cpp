// Raster engraving of the ARM compiler: the clean-up of scan lines, the
// grey levels, the record helpers and the row pitch by tables; then jobs of
// engraving areas and bitmaps read back row by row from their bytes, each
// row's laser-on runs compared with the spans of its source moved by the
// laser delays for the row's direction, inside the row's overscan.
#include <gtest/gtest.h>

#include "armctl/row_checker.h"
#include "armctl/runner_fixture.h"
#include "jobs/scan_shapes.h"
#include "orvex/armctl/arm_job_file_reader.h"
#include "orvex/armctl/engrave_cleanup.h"
#include "orvex/document/bitmap.h"
#include "orvex/document/document.h"
#include "orvex/document/palettes.h"
#include "orvex/jobs/bmp_engraver.h"
#include "orvex/jobs/engraver.h"
#include "orvex/jobs/progress.h"
#include "orvex/jobs/rasterizer.h"
#include "orvex/jobs/vert_engraver.h"
#include "orvex/settings/app_setting.h"
#include "orvex/settings/device.h"
#include "orvex/settings/engrave_setting.h"
#include "orvex/settings/output_switch.h"
#include "orvex/settings/setting.h"
#include "platform/message_box.h"
#include "platform/path_map.h"
#include "shapecore/model/compound.h"
#include "shapecore/model/root_compound.h"
#include "support/picture_dose.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using rowcheck::Row;

// ---- Clean-up of one scan line ----

struct Rec {
    double s, e;
    int p;
    bool operator==(const Rec& o) const { return s == o.s && e == o.e && p == o.p; }
};

std::string show(const std::vector<Rec>& v)
{
    std::string out;
    for (const Rec& r : v)
        out += "[" + std::to_string(r.s) + "," + std::to_string(r.e) + "," + std::to_string(r.p) + "]";
    return out;
}

class CountingEngraver : public IKEngraver {
public:
    CKSpanPool pool{16};
    int freed = 0;
    CKRect& getBBox(CKRect& box) override { return box; }
    CPtrList* generateScanLines(double) override { return nullptr; }
    void freeEngraveLine(CKSpan* span) override
    {
        ++freed;
        pool.release(span);
    }
};

std::vector<Rec> spansAfter(const std::vector<Rec>& in, double maxLen, bool viaEngraver, int& released)
{
    CountingEngraver owner;
    CKSpanPool& pool = owner.pool;
    CPtrList list;
    for (const Rec& r : in)
        list.AddTail(makeSpan(r.s, r.e, &pool, 0));
    if (viaEngraver) {
        mergeShortSpans(list, maxLen, &owner);
        released = owner.freed;
    } else {
        const INT_PTR before = list.GetCount();
        mergeShortPoolSpans(list, maxLen, &pool);
        released = static_cast<int>(before - list.GetCount());
    }
    std::vector<Rec> out;
    while (!list.IsEmpty()) {
        auto* s = static_cast<CKSpan*>(list.RemoveHead());
        out.push_back(Rec{s->start, s->end, 0});
        pool.release(s);
    }
    return out;
}

TEST(EngraveCleanup, ShortSpansAndGapsTable)
{
    struct Case {
        const char* name;
        double maxLen;
        std::vector<Rec> in, out;
    };
    const std::vector<Case> cases = {
        {"maxLen 0 leaves the list", 0.0, {{0, 0.5, 0}, {0.6, 5, 0}}, {{0, 0.5, 0}, {0.6, 5, 0}}},
        {"a span of exactly maxLen is short", 1.0, {{0, 1, 0}}, {}},
        {"joined to the previous", 1.0, {{0, 5, 0}, {5, 5.5, 0}, {8, 10, 0}}, {{0, 5.5, 0}, {8, 10, 0}}},
        {"joined to the next", 1.0, {{2, 2.5, 0}, {2.5, 6, 0}}, {{2, 6, 0}}},
        {"previous wins over next", 1.0, {{0, 5, 0}, {5, 5.5, 0}, {5.5, 9, 0}}, {{0, 5.5, 0}, {5.5, 9, 0}}},
        {"a gap of maxLen is bridged", 1.0, {{0, 3, 0}, {4, 6, 0}}, {{0, 6, 0}}},
        {"a wider gap stays", 1.0, {{0, 3, 0}, {4.5, 6, 0}}, {{0, 3, 0}, {4.5, 6, 0}}},
        {"an isolated short span goes", 1.0, {{0, 3, 0}, {5, 5.5, 0}, {8, 10, 0}}, {{0, 3, 0}, {8, 10, 0}}},
        {"bridging chains", 1.0, {{0, 3, 0}, {3.5, 6, 0}, {6.5, 9, 0}}, {{0, 9, 0}}},
    };
    for (const Case& c : cases) {
        for (bool viaEngraver : {true, false}) {
            int released = 0;
            const std::vector<Rec> got = spansAfter(c.in, c.maxLen, viaEngraver, released);
            EXPECT_EQ(got, c.out) << c.name << ": " << show(got);
            EXPECT_EQ(released, static_cast<int>(c.in.size() - c.out.size())) << c.name;
        }
    }
    int released = 0;
    EXPECT_TRUE(spansAfter({}, 1.0, true, released).empty());
}

std::vector<Rec> runsAfter(const std::vector<Rec>& in, int maxLen, int power, bool drop)
{
    CKLineElementPool pool(16);
    CPtrList list;
    for (const Rec& r : in) {
        CKLineElement* e = pool.allocate();
        *e = CKLineElement{static_cast<int>(r.s), static_cast<int>(r.e), 0, r.p};
        list.AddTail(e);
    }
    if (drop)
        dropShortRuns(list, maxLen, power, &pool);
    else
        mergeShortPowerRuns(list, maxLen, &pool);
    std::vector<Rec> out;
    while (!list.IsEmpty()) {
        auto* e = static_cast<CKLineElement*>(list.RemoveHead());
        out.push_back(Rec{static_cast<double>(e->start), static_cast<double>(e->end), e->level});
        pool.release(e);
    }
    return out;
}

TEST(EngraveCleanup, PowerRunsTable)
{
    struct Case {
        const char* name;
        std::vector<Rec> in, out;
    };
    // maxLen 2.
    const std::vector<Case> merge = {
        {"equal powers over a short gap become one", {{0, 10, 5}, {11, 20, 5}}, {{0, 20, 5}}},
        {"a lower next run fills the gap", {{0, 10, 5}, {11, 20, 3}}, {{0, 10, 5}, {10, 20, 3}}},
        {"a higher next run: the long run fills it", {{0, 10, 3}, {11, 20, 5}}, {{0, 11, 3}, {11, 20, 5}}},
        {"short run to the previous", {{0, 10, 3}, {10, 11, 7}}, {{0, 11, 3}}},
        {"short run to the next", {{0, 1, 7}, {1, 10, 3}}, {{0, 10, 3}}},
        {"isolated short run goes", {{0, 1, 7}, {5, 10, 3}}, {{5, 10, 3}}},
        {"a wide gap stays", {{0, 10, 5}, {13, 20, 5}}, {{0, 10, 5}, {13, 20, 5}}},
        {"a run of exactly maxLen is short", {{0, 2, 4}}, {}},
    };
    for (const Case& c : merge)
        EXPECT_EQ(runsAfter(c.in, 2, 0, false), c.out) << c.name << ": " << show(runsAfter(c.in, 2, 0, false));
    // maxLen 2, toward power 8.
    const std::vector<Case> drop = {
        {"between two: the nearer power", {{0, 10, 3}, {10, 11, 5}, {11, 20, 9}}, {{0, 10, 3}, {10, 20, 9}}},
        {"between two: a tie goes to the previous", {{0, 10, 6}, {10, 11, 5}, {11, 20, 10}},
         {{0, 11, 6}, {11, 20, 10}}},
        {"touching the previous only", {{0, 10, 3}, {10, 11, 5}, {15, 20, 9}}, {{0, 11, 3}, {15, 20, 9}}},
        {"touching the next only", {{0, 1, 5}, {1, 10, 3}}, {{0, 10, 3}}},
        {"isolated short run goes", {{0, 1, 5}, {4, 10, 3}}, {{4, 10, 3}}},
        {"long runs and gaps stay", {{0, 3, 1}, {4, 7, 2}}, {{0, 3, 1}, {4, 7, 2}}},
    };
    for (const Case& c : drop)
        EXPECT_EQ(runsAfter(c.in, 2, 8, true), c.out) << c.name << ": " << show(runsAfter(c.in, 2, 8, true));
    EXPECT_EQ(runsAfter({{0, 1, 5}}, 0, 8, true), (std::vector<Rec>{{0, 1, 5}}));
    EXPECT_EQ(runsAfter({{0, 1, 5}}, 0, 8, false), (std::vector<Rec>{{0, 1, 5}}));
}

// ---- Grey levels, record helpers, row pitch ----

TEST(EngraveSupport, PowerLevelsFromTheSlopeEnergies)
{
    runnertest::Fixture f;
    std::unique_ptr<CKDevice> device(CKDevice::newDefaultArmDevice());
    device->setMaxEnergyRatio(80.0f);
    for (int i = 1; i < 16; ++i)
        device->setSlope(10.0f * i, i);
    f.runner.useDevice(device.get());
    f.runner.buildPowerLevels(50.0f, 60.0f);
    const uint32_t* levels = f.runner.getGreyLevels();
    EXPECT_EQ(levels[0], 0u);
    for (int i = 1; i < 16; ++i) {
        // s_i = min(10 i, 80); trunc(s_i x 255 x 60 / 10000 + 0.5).
        const double s = std::min(10.0 * i, 80.0);
        EXPECT_EQ(levels[i], static_cast<uint32_t>(std::trunc(s * 255.0 * 60.0 / 10000.0 + 0.5))) << i;
    }
    EXPECT_EQ(levels[1], 15u);
    EXPECT_EQ(levels[15], 122u);
    f.runner.buildPowerLevels(0.0f, 0.0f);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(f.runner.getGreyLevels()[i], 0u);
}

TEST(EngraveSupport, FillRowBitsTable)
{
    struct Case {
        const char* name;
        double s, e;
        std::vector<BYTE> row; // the three bytes of the stored row
    };
    const std::vector<Case> cases = {
        {"pixels 2 to 10", 2.4, 9.6, {0x3F, 0xE0, 0x00}},
        {"whole byte", 8.0, 15.4, {0x00, 0xFF, 0x00}},
        {"clamped to the width", 0.0, 30.0, {0xFF, 0xFF, 0xF0}},
        {"left of the bitmap, end rounds to -1", -5.0, -0.6, {0x00, 0x00, 0x00}},
        {"left of the bitmap, end rounds to 0", -5.0, -0.4, {0x80, 0x00, 0x00}},
        {"last before first", 5.6, 5.4, {0x00, 0x00, 0x00}},
        {"right of the bitmap", 25.0, 30.0, {0x00, 0x00, 0x00}},
    };
    for (const Case& c : cases) {
        // 20 pixels, 3 rows of 4 bytes; row 0 is stored last.
        std::vector<BYTE> bits(12, 0);
        CKSpanPool pool(4);
        CPtrList spans;
        spans.AddTail(makeSpan(c.s + 10.0, c.e + 10.0, &pool, 0));
        fillRowBits(bits.data(), 20, 3, spans, 0, 10.0, 1.0);
        EXPECT_EQ(std::vector<BYTE>(bits.begin() + 8, bits.begin() + 11), c.row) << c.name;
        EXPECT_EQ(std::count(bits.begin(), bits.begin() + 8, 0), 8) << c.name;
        releaseSpans(spans, &pool);
    }
    CKMonoBitmapInfo info;
    initMonoBitmapInfo(33, 2, info);
    EXPECT_EQ(info.header.biSize, 40u);
    EXPECT_EQ(info.header.biWidth, 33);
    EXPECT_EQ(info.header.biHeight, 2);
    EXPECT_EQ(info.header.biPlanes, 1);
    EXPECT_EQ(info.header.biBitCount, 1);
    EXPECT_EQ(info.header.biCompression, 0u);
    EXPECT_EQ(info.header.biSizeImage, 16u);
    EXPECT_EQ(info.header.biXPelsPerMeter, 11811);
    EXPECT_EQ(info.header.biYPelsPerMeter, 11811);
    EXPECT_EQ(info.header.biClrUsed, 2u);
    EXPECT_EQ(info.header.biClrImportant, 2u);
    EXPECT_EQ(info.colors[0].rgbRed + info.colors[0].rgbGreen + info.colors[0].rgbBlue, 0);
    EXPECT_EQ(info.colors[1].rgbRed + info.colors[1].rgbGreen + info.colors[1].rgbBlue, 3 * 255);
}

TEST(EngraveSupport, RowPitchInWholePulses)
{
    struct Case {
        int dpi;
        double ppm;
        int pulses;
    };
    for (const Case& c : std::vector<Case>{{254, 10.0, 1}, {300, 10.0, 1}, {254, 100.0, 10}, {500, 100.0, 5},
                                           {600, 10.0, 0}, {0, 10.0, 0}, {-5, 10.0, 0}, {127, 6400.0 / 72.0, 18}}) {
        EXPECT_EQ(rowPitchPulses(c.dpi, c.ppm), c.pulses) << c.dpi << " " << c.ppm;
        EXPECT_DOUBLE_EQ(rowPitchMm(c.dpi, c.ppm), c.pulses / c.ppm) << c.dpi;
    }
}

// ---- Rows checked against their sources ----

// A runner of the default ARM device at 100 pulses per mm with laser delays
// of 2 ms on and 1 ms off, engraving at 100 mm/s.
struct RowFixture : runnertest::Fixture {
    std::unique_ptr<CKDevice> device{CKDevice::newDefaultArmDevice()};
    CKEngraveSetting layer;
    RowFixture()
    {
        device->setLaserOnDelay(2000);
        device->setLaserOffDelay(1000);
        runner.useDevice(device.get());
        runner.jobMaxima().engraveSpeed = 1000.0;
        runner.jobMaxima().cutSpeed = 1000.0;
        layer.m_dWorkSpeedS = 100.0;
        layer.m_iScanDpi = 254; // 0.1 mm, 10 pulses
    }
    double onDelay() const { return 0.2; }
    double offDelay() const { return 0.1; }
    double overscan() { return runner.engraveExtensionX(&layer); }
};

using Interval = std::pair<double, double>;

// The spans of a fresh source at the scan coordinate, in mm.
std::vector<Interval> spansOf(IKEngraver& e, double scan)
{
    std::vector<Interval> out;
    if (CPtrList* list = e.generateScanLines(scan)) {
        for (POSITION pos = list->GetHeadPosition(); pos != nullptr;) {
            const auto* s = static_cast<const CKSpan*>(list->GetNext(pos));
            out.emplace_back(s->start, s->end);
        }
    }
    return out;
}

// Each laser-on run of the row against the source's span moved by the
// delays: its start against the travel by the on-delay, its end along the
// travel by the off-delay (both within one pulse, positions being whole
// pulses reached from the row's start).
void expectRowMatches(const Row& row, const std::vector<Interval>& spans, double on, double off, double ppm,
                      const std::string& where)
{
    const auto runs = row.onRuns();
    ASSERT_EQ(runs.size(), spans.size()) << where;
    const bool forward = row.pulses > 0;
    for (size_t k = 0; k < spans.size(); ++k) {
        const double a = forward ? spans[k].first - on : spans[k].first - off;
        const double b = forward ? spans[k].second + off : spans[k].second + on;
        EXPECT_NEAR(runs[k].first / ppm, a, 1.01 / ppm) << where << " run " << k;
        EXPECT_NEAR(runs[k].second / ppm, b, 1.01 / ppm) << where << " run " << k;
    }
    const int64_t lo = std::min(row.nearEnd, row.nearEnd + row.pulses);
    const int64_t hi = std::max(row.nearEnd, row.nearEnd + row.pulses);
    for (const auto& r : runs) {
        EXPECT_GE(r.first, lo) << where;
        EXPECT_LE(r.second, hi) << where;
    }
    EXPECT_EQ(row.computed & 0xFFFF, row.sum) << where;
}

// Two squares side by side and a triangle whose rows widen downwards.
CKEngraveArea* testArea()
{
    return scanshapes::area({scanshapes::square(10, 10, 20, 12), scanshapes::square(30, 10, 45, 12),
                             scanshapes::polygon({{50, 10}, {50, 12}, {52, 12}})});
}

struct RowVariant {
    const char* name;
    bool oneWay, optimize, fromBottom;
};

class VectorRows : public ::testing::TestWithParam<RowVariant> {};

TEST_P(VectorRows, LaserRunsAreTheSpansMovedByTheDelays)
{
    const RowVariant v = GetParam();
    RowFixture f;
    f.layer.m_bOneDirectionEngrave = v.oneWay;
    f.layer.m_bEngvOptimize = v.optimize;
    f.layer.m_bStartBottom = v.fromBottom;
    std::unique_ptr<CKEngraveArea> area(testArea());
    CKEngraver writerSource(area.get(), &f.layer, nullptr, 0.00005);
    CKEngraver checkSource(area.get(), &f.layer, nullptr, 0.00005);
    f.runner.engraveRows(&writerSource, 0.0, 100.0, &f.layer);
    const rowcheck::Body body = rowcheck::read(f.take());
    ASSERT_TRUE(body.error.empty()) << body.error;
    // 2 mm at 0.1 mm: 21 rows, every one holding spans.
    ASSERT_EQ(body.rows.size(), 21u);
    const double e = f.overscan();
    for (size_t i = 0; i < body.rows.size(); ++i) {
        const Row& row = body.rows[i];
        const double y = v.fromBottom ? 12.0 - 0.1 * i : 10.0 + 0.1 * i;
        EXPECT_NEAR(row.scan / 100.0, y, 0.011) << v.name << " row " << i;
        EXPECT_EQ(row.pulses > 0, v.oneWay || i % 2 == 0) << v.name << " row " << i;
        const auto spans = spansOf(checkSource, row.scan / 100.0);
        expectRowMatches(row, spans, f.onDelay(), f.offDelay(), 100.0, std::string(v.name) + " row " + std::to_string(i));
        const double lo = std::min(row.nearEnd, row.nearEnd + row.pulses) / 100.0;
        const double hi = std::max(row.nearEnd, row.nearEnd + row.pulses) / 100.0;
        const double wantLo = v.optimize ? spans.front().first - e : 10.0 - e;
        const double wantHi = v.optimize ? spans.back().second + e : 52.0 + e;
        EXPECT_NEAR(lo, wantLo, 0.011) << v.name << " row " << i;
        EXPECT_NEAR(hi, wantHi, 0.011) << v.name << " row " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Family, VectorRows,
                         ::testing::Values(RowVariant{"both ways", false, false, false},
                                           RowVariant{"one way", true, false, false},
                                           RowVariant{"optimised", false, true, false},
                                           RowVariant{"from the bottom", false, false, true}),
                         [](const auto& info) {
                             std::string n = info.param.name;
                             std::replace(n.begin(), n.end(), ' ', '_');
                             return n;
                         });

TEST(VectorRows, ShortRowsAndTheTenPulseRule)
{
    RowFixture f;
    // The first laser-on point of a row is always moved; the second span's
    // lies 0.15 mm after the first one's moved end, not more than the
    // on-delay (0.2) plus 10 pulses, and stays.
    std::unique_ptr<CKEngraveArea> area(
        scanshapes::area({scanshapes::square(10, 10, 10.5, 10.05), scanshapes::square(10.75, 10, 11.5, 10.05)}));
    CKEngraver source(area.get(), &f.layer, nullptr, 0.00005);
    f.runner.engraveRows(&source, 0.0, 100.0, &f.layer);
    const rowcheck::Body body = rowcheck::read(f.take());
    ASSERT_TRUE(body.error.empty()) << body.error;
    // Lower than one row step: still one row.
    ASSERT_EQ(body.rows.size(), 1u);
    const auto runs = body.rows[0].onRuns();
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_NEAR(runs[0].first, 980, 1);   // 10 - 0.2, forced
    EXPECT_NEAR(runs[0].second, 1060, 1); // 10.5 + 0.1
    EXPECT_NEAR(runs[1].first, 1075, 1);  // not moved
    EXPECT_NEAR(runs[1].second, 1160, 1); // 11.5 + 0.1
}

TEST(VectorRows, ColumnsRunAlongYWithTheirOwnOverscan)
{
    RowFixture f;
    f.layer.m_bVertEngrave = 1;
    std::unique_ptr<CKEngraveArea> area(scanshapes::area({scanshapes::square(10, 10, 11, 20)}));
    CKVertEngraver writerSource(area.get(), &f.layer, nullptr, 0.00005);
    CKVertEngraver checkSource(area.get(), &f.layer, nullptr, 0.00005);
    f.runner.engraveColumns(&writerSource, 0.0, 100.0, &f.layer);
    const rowcheck::Body body = rowcheck::read(f.take());
    ASSERT_TRUE(body.error.empty()) << body.error;
    ASSERT_EQ(body.rows.size(), 11u);
    const double e = f.runner.engraveExtensionY(&f.layer);
    for (size_t i = 0; i < body.rows.size(); ++i) {
        const Row& row = body.rows[i];
        EXPECT_EQ(row.axis, 1);
        EXPECT_NEAR(row.scan / 100.0, 10.0 + 0.1 * i, 0.011);
        expectRowMatches(row, spansOf(checkSource, row.scan / 100.0), f.onDelay(), f.offDelay(), 100.0,
                         "column " + std::to_string(i));
        EXPECT_NEAR(std::abs(row.pulses) / 100.0, 10.0 + 2 * e, 0.011);
    }
}

TEST(GreyRows, SlopedAreaRunsCarryTheirLevels)
{
    RowFixture f;
    f.device->setLaserOnDelay(0);
    f.device->setLaserOffDelay(0);
    f.device->setSlopeSteps(4);
    for (int i = 1; i < 16; ++i)
        f.device->setSlope(6.0f * i, i);
    f.runner.useDevice(f.device.get());
    f.layer.m_bDoSlope = 1;
    f.layer.m_dSlopeSize = 0.5;
    f.layer.m_iScanDpi = 508;
    // A ring: its edges inside the raster's box are graded.
    std::unique_ptr<CKEngraveArea> area(scanshapes::area({scanshapes::circle(20, 20, 3), scanshapes::circle(20, 20, 1.5)}));
    CKSpanPool pool(64); // outlives the rasterisers, which give their rows back to it
    CKSlopingRasterizer writer(f.device.get()), check(f.device.get());
    ASSERT_TRUE(f.runner.prepareAreaRasterizer(&writer, area.get(), &f.layer, nullptr));
    ASSERT_TRUE(f.runner.prepareAreaRasterizer(&check, area.get(), &f.layer, nullptr));
    std::vector<uint32_t> levels(f.runner.getGreyLevels(), f.runner.getGreyLevels() + 16);
    f.runner.engraveGreyRows(&writer, 0.0, 100.0, &f.layer);
    EXPECT_TRUE(f.runner.isGreyLevel());
    const rowcheck::Body body = rowcheck::read(f.take());
    ASSERT_TRUE(body.error.empty()) << body.error;
    ASSERT_FALSE(body.rows.empty());
    const int k = std::max(1, check.getFactor());
    EXPECT_EQ(static_cast<int>(body.rows.size()), (check.getHeight() - 1) / k + 1);
    int graded = 0;
    for (size_t i = 0; i < body.rows.size(); ++i) {
        const Row& row = body.rows[i];
        CPtrList* lines = check.getRowLines(static_cast<int>(i) * k, &pool);
        // Without delays the laser-on runs cover exactly the raster's runs,
        // each at the energy of its level's slope value.
        std::vector<std::pair<double, int>> edges;
        for (POSITION pos = lines->GetHeadPosition(); pos != nullptr;) {
            const auto* s = static_cast<const CKSpan*>(lines->GetNext(pos));
            edges.emplace_back(s->start, static_cast<int>(levels[static_cast<size_t>(s->data)]));
        }
        std::vector<std::pair<int64_t, int>> got;
        for (const auto& run : row.runs)
            if (run.on)
                got.emplace_back(std::min(run.from, run.to), run.energy);
        if (row.pulses < 0)
            std::reverse(got.begin(), got.end());
        ASSERT_EQ(got.size(), edges.size()) << "row " << i;
        for (size_t j = 0; j < got.size(); ++j) {
            EXPECT_NEAR(got[j].first / 100.0, edges[j].first, 0.0101) << "row " << i << " run " << j;
            EXPECT_EQ(got[j].second, edges[j].second) << "row " << i << " run " << j;
        }
        std::vector<int> distinct;
        for (const auto& g : got)
            if (std::find(distinct.begin(), distinct.end(), g.second) == distinct.end())
                distinct.push_back(g.second);
        graded += distinct.size() > 1 ? 1 : 0;
    }
    EXPECT_GT(graded, 0);
}

// ---- Documents: groups, outlines, bitmaps, records, failures ----

struct DocFixture {
    CKSetting settings;
    CKSetting* previous = setAppSetting(&settings);
    CKDoc doc;
    std::unique_ptr<CKDevice> device{CKDevice::newDefaultArmDevice()};
    armtest::MemorySink* sink = new armtest::MemorySink;
    std::unique_ptr<CKArmRunnerBase> runner;
    CKObList elements;
    DocFixture()
    {
        doc.OnNewDocument();
        device->setLaserOnDelay(0);
        device->setLaserOffDelay(0);
        settings.m_iEngraveSkipPulses = 0;
    }
    ~DocFixture()
    {
        // The sink belongs to the runner once one is made.
        if (!runner)
            delete sink;
        elements.RemoveAll();
        setAppSetting(previous);
    }
    CKEngraveSetting* engravingLayer(int index) { return doc.getEngravingPalette()->getEngraveSetting(index); }
    void add(CKElement* e)
    {
        doc.getRootCompound()->addChildElement(e);
        elements.AddTail(e);
    }
    void makeRunner(CKProgress* progress = nullptr)
    {
        runner = std::make_unique<CKArmRunnerBase>(&doc, CString(L"job"), sink, &settings, progress);
        runner->useDevice(device.get());
        runner->setPulsesPerMm(100.0, 100.0);
        runner->setFastPreview(true);
    }
    // Prepares and writes the body; the rows read back.
    // The bitmap layer of colour 0 at 254 dpi and 100 mm/s, with or
    // without Negative, its bitmaps single or grouped ("BmpCompound").
    CKEngraveSetting* pictureLayer(bool negative, bool together)
    {
        settings.m_bBmpCompound = together;
        CKEngraveSetting* layer = doc.getBmpPalette()->getEngraveSetting(0);
        layer->m_iScanDpi = 254;
        layer->m_dWorkSpeedS = 100.0;
        layer->m_femaleEngraving = negative ? 1 : 0;
        return layer;
    }
    rowcheck::Body body()
    {
        makeRunner();
        EXPECT_TRUE(runner->prepare(&elements));
        const CKPoint start = runner->getCurrentPosition();
        runner->writeElements(&elements, false);
        return rowcheck::read(sink->bytes, 0, std::llround(start.x * 100.0), std::llround(start.y * 100.0));
    }
};

TEST(AreaGroups, AreasOfOneColourShareTheirRows)
{
    DocFixture f;
    f.settings.m_bEngraveCompound = true;
    const int second = f.doc.getEngravingPalette()->findOrAddColor(RGB(0, 0, 255));
    ASSERT_GT(second, 0);
    for (int layer : {0, second}) {
        f.engravingLayer(layer)->m_iScanDpi = 254;
        f.engravingLayer(layer)->m_dWorkSpeedS = 100.0;
    }
    CKEngraveArea* a = scanshapes::area({scanshapes::square(30, 10, 40, 11)});
    CKEngraveArea* b = scanshapes::area({scanshapes::square(10, 10, 20, 12)});
    CKEngraveArea* c = scanshapes::area({scanshapes::square(10, 50, 12, 50.5)});
    c->setColorIndex(second);
    f.add(a);
    f.add(c);
    f.add(b);
    const rowcheck::Body body = f.body();
    ASSERT_TRUE(body.error.empty()) << body.error;
    // The first group: rows over the union of a and b (10 to 12, 21 rows),
    // b's spans before a's (ordered by left edges); then c's 6 rows.
    ASSERT_EQ(body.rows.size(), 27u);
    CKEngraver ea(a, f.engravingLayer(0), nullptr, 0.00005), eb(b, f.engravingLayer(0), nullptr, 0.00005);
    for (size_t i = 0; i < 21; ++i) {
        const Row& row = body.rows[i];
        const double y = row.scan / 100.0;
        std::vector<Interval> spans = spansOf(eb, y);
        for (const Interval& s : spansOf(ea, y))
            spans.push_back(s);
        expectRowMatches(row, spans, 0.0, 0.0, 100.0, "group row " + std::to_string(i));
        EXPECT_EQ(row.onRuns().size(), y <= 11.0 + 1e-9 ? 2u : 1u);
    }
    for (size_t i = 21; i < 27; ++i)
        EXPECT_NEAR(body.rows[i].scan / 100.0, 50.0 + 0.1 * (i - 21), 0.011);
    // One element number per group.
    EXPECT_EQ(std::count(body.opcodes.begin(), body.opcodes.end(), 0xB3), 2);
}

TEST(AreaGroups, SlopedAndColumnGroupsWriteRows)
{
    for (int mode : {0, 1}) {
        DocFixture f;
        f.settings.m_bEngraveCompound = true;
        CKEngraveSetting* layer = f.engravingLayer(0);
        layer->m_iScanDpi = 254;
        layer->m_bDoSlope = mode == 0;
        layer->m_bVertEngrave = mode == 1;
        f.add(scanshapes::area({scanshapes::square(10, 10, 12, 11)}));
        f.add(scanshapes::area({scanshapes::square(14, 10, 16, 11)}));
        const rowcheck::Body body = f.body();
        ASSERT_TRUE(body.error.empty()) << body.error;
        ASSERT_FALSE(body.rows.empty()) << mode;
        size_t withTwo = 0;
        for (const Row& row : body.rows) {
            EXPECT_EQ(row.axis, mode == 1 ? 1 : 0);
            EXPECT_EQ(row.computed & 0xFFFF, row.sum);
            withTwo += row.onRuns().size() >= 2 ? 1 : 0;
        }
        if (mode == 0) {
            EXPECT_GT(withTwo, 0u) << "sloped rows hold both areas";
        }
    }
}

TEST(AreaOutline, RetractedBoxAndItsDegenerateForm)
{
    struct Case {
        double retraction;
        CKRect cut;
    };
    for (const Case& c : std::vector<Case>{{0.5, CKRect(10.5, 10.5, 19.5, 13.5)}, {5.0, CKRect(12, 12, 18, 12)}}) {
        DocFixture f;
        CKEngraveSetting* layer = f.engravingLayer(0);
        layer->m_iScanDpi = 254;
        layer->m_bCutBBox = 1;
        layer->m_dCutBBoxRetraction = c.retraction;
        f.add(scanshapes::area({scanshapes::square(10, 10, 20, 14)}));
        const rowcheck::Body body = f.body();
        ASSERT_TRUE(body.error.empty()) << body.error;
        // After the last row: laser-on moves around the cut rectangle.
        std::vector<std::pair<int64_t, int64_t>> lit;
        for (const rowcheck::LitMove& m : body.lit)
            if (m.rowsBefore == body.rows.size())
                lit.emplace_back(m.x, m.y);
        ASSERT_GE(lit.size(), 2u) << c.retraction;
        const auto has = [&](double px, double py) {
            return std::any_of(lit.begin(), lit.end(), [&](const auto& p) {
                return std::llabs(p.first - std::llround(px * 100)) <= 1 && std::llabs(p.second - std::llround(py * 100)) <= 1;
            });
        };
        EXPECT_TRUE(has(c.cut.right, c.cut.top)) << c.retraction;
        EXPECT_TRUE(has(c.cut.right, c.cut.bottom)) << c.retraction;
        EXPECT_TRUE(has(c.cut.left, c.cut.bottom)) << c.retraction;
        EXPECT_TRUE(has(c.cut.left, c.cut.top)) << c.retraction;
    }
}

// A 1-bit bitmap of 8 x 2 pixels (colour 0 black, 1 white) over 8 x 2 mm at
// (x, y): row 0 dark at columns 1-2 and 5, row 1 dark at 0-7.
CKBitmap* makeBitmap(double x, double y, int colour = 0)
{
    CKMonoBitmapInfo info;
    initMonoBitmapInfo(8, 2, info);
    const size_t bytes = sizeof info + 8;
    auto* image = new BYTE[bytes]();
    std::memcpy(image, &info, sizeof info);
    // Rows bottom-up: row 1 first; a set bit is white.
    image[sizeof info + 0] = 0x00;
    image[sizeof info + 4] = static_cast<BYTE>(~0x64);
    return new CKBitmap(colour, CString(L"b"), static_cast<int>(bytes), image, 8.0, 2.0, CKPoint(x, y));
}

TEST(BitmapRows, SingleBitmapRowsFollowTheEngraverAndLeaveARecord)
{
    DocFixture f;
    CKEngraveSetting* layer = f.doc.getBmpPalette()->getEngraveSetting(0);
    layer->m_iScanDpi = 254;
    layer->m_dWorkSpeedS = 100.0;
    CKBitmap* bitmap = makeBitmap(10.0, 10.0);
    f.add(bitmap);
    f.makeRunner();
    f.runner->setFastPreview(false);
    setOutputToFile(true);
    ASSERT_TRUE(f.runner->prepare(&f.elements));
    const CKPoint start = f.runner->getCurrentPosition();
    f.runner->engraveBitmap(bitmap, layer, nullptr, 0.0, 100.0);
    setOutputToFile(false);
    const rowcheck::Body body =
        rowcheck::read(f.sink->bytes, 0, std::llround(start.x * 100.0), std::llround(start.y * 100.0));
    ASSERT_TRUE(body.error.empty()) << body.error;
    std::unique_ptr<CKBmpEngraver> check(f.runner->makeBmpEngraver(bitmap, nullptr, layer));
    ASSERT_FALSE(body.rows.empty());
    for (size_t i = 0; i < body.rows.size(); ++i)
        expectRowMatches(body.rows[i], spansOf(*check, body.rows[i].scan / 100.0), 0.0, 0.0, 100.0,
                         "bitmap row " + std::to_string(i));
    // The record: a second element of the document, 2 mm right of the box,
    // whose rows hold what was engraved.
    CKObList* children = f.doc.getRootCompound()->getChildElementList();
    ASSERT_EQ(children->GetCount(), 2);
    auto* record = dynamic_cast<CKBitmap*>(children->GetTail());
    ASSERT_NE(record, nullptr);
    EXPECT_NEAR(record->getOrigin().x, 20.0, 1e-9);
    EXPECT_NEAR(record->getOrigin().y, 10.0, 1e-9);
    EXPECT_EQ(record->getPixelWidth(), 80);
    EXPECT_EQ(record->getPixelHeight(), 21);
    const BYTE* bits = record->getImage() + sizeof(CKMonoBitmapInfo);
    int set = 0;
    for (int i = 0; i < 12 * 21; ++i)
        set += bits[i] != 0 ? 1 : 0;
    EXPECT_GT(set, 0);
}

TEST(BitmapRows, GroupRowsHoldBothBitmapsAndItsBoxesAreCut)
{
    DocFixture f;
    f.settings.m_bBmpCompound = true;
    CKEngraveSetting* layer = f.doc.getBmpPalette()->getEngraveSetting(0);
    layer->m_iScanDpi = 254;
    layer->m_bCutBBox = 1;
    layer->m_dCutBBoxRetraction = 3.0; // ignored by groups
    CKBitmap* right = makeBitmap(30.0, 10.0);
    CKBitmap* left = makeBitmap(10.0, 10.0);
    f.add(right);
    f.add(left);
    const rowcheck::Body body = f.body();
    ASSERT_TRUE(body.error.empty()) << body.error;
    CKSpanPool pool(64);
    std::unique_ptr<CKBmpEngraver> a(f.runner->makeBmpEngraver(left, nullptr, layer));
    std::unique_ptr<CKBmpEngraver> b(f.runner->makeBmpEngraver(right, nullptr, layer));
    // Rows one step apart from the union's top edge; the rows with spans
    // are written.
    ASSERT_FALSE(body.rows.empty());
    size_t withBoth = 0;
    for (size_t i = 0; i < body.rows.size(); ++i) {
        const double y = body.rows[i].scan / 100.0;
        const double steps = (y - 10.0) / 0.1;
        EXPECT_NEAR(steps, std::round(steps), 1e-6);
        EXPECT_LE(y, 12.0 + 1e-9);
        CPtrList list;
        for (CKBmpEngraver* e : {a.get(), b.get()}) {
            CKRect box;
            e->getBBox(box);
            if (y >= box.top && y <= box.bottom)
                e->generateScanLinesInto(y, list, pool);
        }
        std::vector<Interval> spans;
        for (POSITION pos = list.GetHeadPosition(); pos != nullptr;) {
            const auto* s = static_cast<const CKSpan*>(list.GetNext(pos));
            spans.emplace_back(s->start, s->end);
        }
        releaseSpans(list, &pool);
        expectRowMatches(body.rows[i], spans, 0.0, 0.0, 100.0, "group row " + std::to_string(i));
        const auto runs = body.rows[i].onRuns();
        withBoth += !runs.empty() && runs.front().first < 2000 && runs.back().second > 3000 ? 1 : 0;
    }
    EXPECT_EQ(withBoth, body.rows.size());
    // The boxes of both bitmaps are cut after the rows, without the
    // retraction a single bitmap would take.
    const auto litAt = [&](double x, double y) {
        return std::any_of(body.lit.begin(), body.lit.end(), [&](const rowcheck::LitMove& m) {
            return m.rowsBefore == body.rows.size() && std::llabs(m.x - std::llround(x * 100)) <= 1 &&
                   std::llabs(m.y - std::llround(y * 100)) <= 1;
        });
    };
    for (double left : {10.0, 30.0}) {
        EXPECT_TRUE(litAt(left + 8.0, 10.0)) << left;
        EXPECT_TRUE(litAt(left + 8.0, 12.0)) << left;
        EXPECT_TRUE(litAt(left, 12.0)) << left;
        EXPECT_TRUE(litAt(left, 10.0)) << left;
    }
}

class CancelAtPercent : public CKProgress {
public:
    explicit CancelAtPercent(int at) : m_at(at) {}
    void setText(CString) override {}
    int setPercent(int percent) override { return percent >= m_at ? 1 : 0; }

private:
    int m_at;
};

class FailingSink : public armtest::MemorySink {
public:
    size_t limit = 0;
    bool write(const void* data, int length) override
    {
        if (bytes.size() + static_cast<size_t>(length) > limit)
            return false;
        return MemorySink::write(data, length);
    }
};

TEST(AreaGroups, CancelAndFailureInAGroupEndTheJobOnce)
{
    for (bool cancel : {true, false}) {
        DocFixture f;
        f.settings.m_bEngraveCompound = true;
        f.engravingLayer(0)->m_iScanDpi = 254;
        f.add(scanshapes::area({scanshapes::square(10, 10, 20, 30)}));
        f.add(scanshapes::area({scanshapes::square(30, 10, 40, 30)}));
        CancelAtPercent progress(50);
        FailingSink* failing = nullptr;
        if (cancel) {
            f.makeRunner(&progress);
        } else {
            failing = new FailingSink;
            delete f.sink;
            f.sink = failing;
            f.makeRunner();
        }
        f.runner->setFastPreview(false);
        platform::clearShownMessageBoxes();
        ASSERT_TRUE(f.runner->prepare(&f.elements));
        if (failing != nullptr)
            failing->limit = f.sink->bytes.size() + 8000;
        EXPECT_FALSE(f.runner->generateJob(0.0, 100.0, &f.elements, false));
        const auto boxes = platform::shownMessageBoxes();
        if (cancel) {
            EXPECT_TRUE(boxes.empty());
        } else {
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_NE(boxes[0].text.ToUtf8().find("Transporting error."), std::string::npos);
        }
    }
}

TEST(AreaGroups, LayersWithResolutionsThatCannotBeEngravedAreRefused)
{
    struct Case {
        int dpi;
        bool refused;
    };
    for (const Case& c : std::vector<Case>{{0, true}, {-3, true}, {5081, true}, {5080, false}, {254, false}}) {
        DocFixture f;
        f.engravingLayer(0)->m_iScanDpi = c.dpi;
        f.add(scanshapes::area({scanshapes::square(10, 10, 11, 11)}));
        f.makeRunner();
        platform::clearShownMessageBoxes();
        EXPECT_EQ(f.runner->prepare(&f.elements), !c.refused) << c.dpi;
        const auto boxes = platform::shownMessageBoxes();
        if (c.refused) {
            ASSERT_EQ(boxes.size(), 1u) << c.dpi;
            const std::string text = boxes[0].text.ToUtf8();
            EXPECT_NE(text.find("engraving layer 1"), std::string::npos) << text;
            EXPECT_NE(text.find(std::to_string(c.dpi) + " dpi"), std::string::npos) << text;
        }
        EXPECT_TRUE(f.sink->bytes.empty());
    }
}

} // namespace

namespace {

TEST(AreaGroups, AreasAsBitmapsNeedTheViewsRasterising)
{
    for (bool hook : {false, true}) {
        for (bool together : {false, true}) {
            DocFixture f;
            f.settings.m_iEngraveToBmp = 1;
            f.settings.m_bEngraveCompound = together;
            f.engravingLayer(0)->m_iScanDpi = 254;
            f.add(scanshapes::area({scanshapes::square(10, 10, 18, 12)}));
            f.makeRunner();
            int asked = 0;
            if (hook) {
                f.runner->setElementRasterizer([&asked](CKElement* e, int width, int height) {
                    ++asked;
                    EXPECT_EQ(width, 10000);
                    EXPECT_EQ(height, 10000);
                    CKBitmap* b = makeBitmap(10.0, 10.0);
                    b->setColorIndex(e->getColorIndex());
                    return b;
                });
            }
            platform::clearShownMessageBoxes();
            const bool prepared = f.runner->prepare(&f.elements);
            EXPECT_EQ(prepared, hook);
            if (!hook) {
                ASSERT_EQ(platform::shownMessageBoxes().size(), 1u);
                EXPECT_NE(platform::shownMessageBoxes()[0].text.ToUtf8().find("\"EngraveToBmp\""), std::string::npos);
                continue;
            }
            f.runner->writeElements(&f.elements, false);
            const rowcheck::Body body = rowcheck::read(f.sink->bytes, 0, 0, 0);
            ASSERT_TRUE(body.error.empty()) << body.error;
            EXPECT_EQ(asked, 1) << together;
            EXPECT_FALSE(body.rows.empty()) << together;
        }
    }
}

} // namespace

namespace {

TEST(VectorRows, PulseCountingTracesEveryRowInTheDumpFolder)
{
    CKSetting settings;
    settings.m_bEngraveCountPulses = true;
    runnertest::Fixture f(&settings);
    std::unique_ptr<CKDevice> device(CKDevice::newDefaultArmDevice());
    f.runner.useDevice(device.get());
    f.runner.jobMaxima().engraveSpeed = 1000.0;
    CKEngraveSetting layer;
    layer.m_iScanDpi = 254;
    const std::string trace = platform::mapPath(std::wstring(L"C:\\pulse.txt"));
    std::remove(trace.c_str());
    std::unique_ptr<CKEngraveArea> area(scanshapes::area({scanshapes::square(10, 10, 12, 10.3)}));
    CKEngraver source(area.get(), &layer, nullptr, 0.00005);
    f.runner.engraveRows(&source, 0.0, 100.0, &layer);
    // The trace lies in the program folder's dump folder, one line a row.
    EXPECT_NE(trace.find("/dump/"), std::string::npos) << trace;
    std::ifstream in(trace);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    ASSERT_EQ(lines.size(), 4u);
    for (size_t i = 0; i < lines.size(); ++i)
        EXPECT_EQ(lines[i].rfind("***row=" + std::to_string(i) + ", pulse=", 0), 0u) << lines[i];
    EXPECT_GT(f.runner.getRunCount(), 0u);
}

} // namespace

namespace {

TEST(BitmapRows, FemaleEngravingTakesTheOtherPixels)
{
    RowFixture f;
    std::unique_ptr<CKBitmap> bitmap(makeBitmap(10.0, 10.0));
    CKEngraveSetting plain, female;
    plain.m_iScanDpi = female.m_iScanDpi = 254;
    female.m_femaleEngraving = 1;
    std::unique_ptr<CKBmpEngraver> a(f.runner.makeBmpEngraver(bitmap.get(), nullptr, &plain));
    std::unique_ptr<CKBmpEngraver> b(f.runner.makeBmpEngraver(bitmap.get(), nullptr, &female));
    EXPECT_EQ(b->getMode(), 1);
    EXPECT_TRUE(b->isNegative());
    EXPECT_FALSE(a->isNegative());
    // Row 0 of the picture (its top, y 10 to 11): dark at columns 1-2 and 5.
    // The picture's top row (y 10 to 11; its dark pixels are columns 1-2
    // and 5): the plain engraver takes the light pixels, female
    // engraving the dark ones.
    const std::vector<Interval> light = spansOf(*a, 10.2);
    const std::vector<Interval> dark = spansOf(*b, 10.2);
    ASSERT_EQ(light.size(), 3u);
    ASSERT_EQ(dark.size(), 2u);
    EXPECT_NEAR(light[0].first, 10.0, 1e-9);
    EXPECT_NEAR(light[0].second, 11.0, 1e-9);
    EXPECT_NEAR(dark[0].first, 11.0, 1e-9);
    EXPECT_NEAR(dark[0].second, 13.0, 1e-9);
    EXPECT_NEAR(dark[1].first, 15.0, 1e-9);
    EXPECT_NEAR(dark[1].second, 16.0, 1e-9);
    // Together they cover the row.
    double covered = 0.0;
    for (const auto& s : dark)
        covered += s.second - s.first;
    for (const auto& s : light)
        covered += s.second - s.first;
    EXPECT_NEAR(covered, 8.0, 1e-9);
}

TEST(EngraveCleanup, SlopedSpansDropTowardTheMiddlePower)
{
    CKSpanPool pool(8);
    CPtrList list;
    // mm, the level in the data word; maxLen 0.05, toward level 2.
    list.AddTail(makeSpan(0.0, 1.0, &pool, 1));
    list.AddTail(makeSpan(1.0, 1.04, &pool, 3));
    list.AddTail(makeSpan(1.04, 2.0, &pool, 3));
    list.AddTail(makeSpan(3.0, 3.02, &pool, 3));
    dropShortSpanRuns(list, 0.05, 2, &pool);
    ASSERT_EQ(list.GetCount(), 2);
    const auto* first = static_cast<const CKSpan*>(list.GetHead());
    const auto* second = static_cast<const CKSpan*>(list.GetTail());
    // A tie (|1 - 2| = |3 - 2|) goes to the previous run; the isolated one goes.
    EXPECT_DOUBLE_EQ(first->end, 1.04);
    EXPECT_DOUBLE_EQ(second->start, 1.04);
    EXPECT_EQ(second->data, 3);
    releaseSpans(list, &pool);
    list.AddTail(makeSpan(0.0, 0.01, &pool, 1));
    dropShortSpanRuns(list, 0.0, 2, &pool);
    EXPECT_EQ(list.GetCount(), 1);
    releaseSpans(list, &pool);
}

} // namespace

namespace {

TEST(GreyRows, SlopedAreaFromTheBottomStartsAtItsLastRasterRow)
{
    RowFixture f;
    f.device->setLaserOnDelay(0);
    f.device->setLaserOffDelay(0);
    f.runner.useDevice(f.device.get());
    f.layer.m_bDoSlope = 1;
    f.layer.m_bStartBottom = 1;
    f.layer.m_iScanDpi = 254;
    std::unique_ptr<CKEngraveArea> area(scanshapes::area({scanshapes::circle(20, 20, 2)}));
    CKSlopingRasterizer raster(f.device.get());
    ASSERT_TRUE(f.runner.prepareAreaRasterizer(&raster, area.get(), &f.layer, nullptr));
    f.runner.engraveGreyRows(&raster, 0.0, 100.0, &f.layer);
    const rowcheck::Body body = rowcheck::read(f.take());
    ASSERT_TRUE(body.error.empty()) << body.error;
    ASSERT_GT(body.rows.size(), 2u);
    // Upwards, one raster row apart.
    for (size_t i = 1; i < body.rows.size(); ++i)
        EXPECT_LT(body.rows[i].scan, body.rows[i - 1].scan) << i;
    // The first row is the raster's last one, at the circle's bottom.
    EXPECT_GE(body.rows.front().scan, 2100 - 15);
}

TEST(AreaGroups, EngravingAndBitmapLayersCountInTheJobMaxima)
{
    DocFixture f;
    CKEngraveSetting* engraving = f.engravingLayer(0);
    engraving->m_iScanDpi = 254;
    engraving->m_dWorkSpeedS = 123.0;
    engraving->m_fEnergy = 40.0f;
    engraving->m_bCutBBox = 1;
    engraving->m_dCutBboxSpeedS = 77.0;
    engraving->m_fCutBBoxEnergy = 55.0f;
    CKEngraveSetting* bitmaps = f.doc.getBmpPalette()->getEngraveSetting(0);
    bitmaps->m_iScanDpi = 254;
    bitmaps->m_dWorkSpeedS = 150.0;
    bitmaps->m_fEnergy = 30.0f;
    f.add(scanshapes::area({scanshapes::square(10, 10, 11, 11)}));
    f.add(makeBitmap(20.0, 10.0));
    f.makeRunner();
    ASSERT_TRUE(f.runner->prepare(&f.elements));
    const CKArmJobMaxima& m = f.runner->jobMaxima();
    EXPECT_DOUBLE_EQ(m.engraveSpeed, 150.0);
    EXPECT_FLOAT_EQ(m.engravePower, 40.0f);
    EXPECT_DOUBLE_EQ(m.cutSpeed, 77.0);
    EXPECT_FLOAT_EQ(m.cutPower, 55.0f);
    EXPECT_GT(f.runner->getWorkTotal(), 0.0);
}

} // namespace

namespace {

TEST(AreaGroups, GroupedJobsReadBackWithEverySumRight)
{
    for (bool together : {false, true}) {
        DocFixture f;
        f.settings.m_bEngraveCompound = together;
        f.settings.m_bBmpCompound = together;
        f.engravingLayer(0)->m_iScanDpi = 127;
        f.engravingLayer(0)->m_bCutBBox = 1;
        f.doc.getBmpPalette()->getEngraveSetting(0)->m_iScanDpi = 127;
        f.add(scanshapes::area({scanshapes::circle(20, 20, 5), scanshapes::circle(20, 20, 2)}));
        f.add(scanshapes::area({scanshapes::square(30, 15, 40, 25)}));
        f.add(makeBitmap(50.0, 15.0));
        f.add(makeBitmap(60.0, 18.0));
        f.add(scanshapes::polygon({{0, 0}, {30, 0}}, false));
        CKArmRunnerBase runner(&f.doc, CString(L"grouped"), nullptr, &f.settings, nullptr);
        runner.useDevice(f.device.get());
        const std::string path = platform::programFolder() + "grouped.vru";
        const std::wstring wide = platform::fromUtf8(path);
        platform::clearShownMessageBoxes();
        runner.run(0.0, 100.0, wide.c_str());
        ASSERT_TRUE(runner.isJobDone()) << together;
        EXPECT_TRUE(platform::shownMessageBoxes().empty());
        const std::wstring text = platform::fromUtf8(path + ".txt");
        CKArmJobFileReader reader(wide.c_str(), text.c_str(), CKArmDumpAxes(), CKArmUnitFactors::standard());
        EXPECT_TRUE(reader.run()) << together;
        EXPECT_TRUE(reader.isSound()) << together;
        // Elements numbered: the path, then two areas and two bitmaps one by
        // one, or one group of each.
        EXPECT_EQ(runner.getElementNumber(), together ? 3 : 5);
    }
}

} // namespace

// ---- Pictures: the engraved dose follows the picture ----

namespace {

// The laser-on runs of the rows, in mm.
std::vector<picturetest::Line> linesOf(const rowcheck::Body& body)
{
    std::vector<picturetest::Line> out;
    for (const Row& row : body.rows) {
        picturetest::Line line;
        line.y = row.scan / 100.0;
        for (const auto& [a, b] : row.onRuns())
            line.on.emplace_back(a / 100.0, b / 100.0);
        out.push_back(line);
    }
    return out;
}

struct PictureCase {
    const char* name;
    std::string file;
    bool negative;
    bool together; // "BmpCompound": the bitmap engraved as a group
};

// Pictures at 0.2 mm a pixel, engraved at 254 dpi (0.1 mm, two dots a
// pixel): per cell of 8 x 8 pixels (one dither cell of 16 x 16 dots) the
// share of the rows' length that burns against the picture's darkness
// (Negative) or brightness at the cell's centre. A solid rectangle, the
// inverse picture or an 8-bit picture read by its indices all fail this.
// The dither burns a little less than asked: a run of dots burns from its
// first dot to its last, so a dot alone burns nothing.
TEST(PictureRows, TheDoseOfEveryCellFollowsThePicture)
{
    const std::string halves = platform::programFolder() + "halves.bmp";
    picturetest::writeGreyBmp24(halves, 32, 16, [](int x, int) { return x < 16 ? 0 : 255; });
    const std::vector<PictureCase> cases = {
        {"camera, 24 bits", picturetest::path("camera-24bit.bmp"), false, false},
        {"camera, 24 bits, Negative", picturetest::path("camera-24bit.bmp"), true, false},
        {"camera, 24 bits, Negative, grouped", picturetest::path("camera-24bit.bmp"), true, true},
        {"gamepad, 8-bit grey", picturetest::path("gamepad-grey-8bit.bmp"), false, false},
        {"gamepad, 8-bit grey, Negative", picturetest::path("gamepad-grey-8bit.bmp"), true, false},
        {"halves", halves, false, false},
        {"halves, Negative", halves, true, false},
    };
    for (const PictureCase& c : cases) {
        DocFixture f;
        CKEngraveSetting* layer = f.pictureLayer(c.negative, c.together);
        const picturetest::Picture picture = picturetest::readPicture(c.file);
        CKBitmap* bitmap =
            picturetest::loadBitmap(c.file, picture.width * 0.2, picture.height * 0.2, CKPoint(10.0, 10.0));
        ASSERT_NE(bitmap, nullptr) << c.name;
        f.add(bitmap);
        const rowcheck::Body body = f.body();
        ASSERT_TRUE(body.error.empty()) << c.name << ": " << body.error;
        const picturetest::Cells cells =
            picturetest::cellDoses(picture, linesOf(body), 10.0, 10.0, 0.2, 8, 0.1, c.negative);
        EXPECT_GT(picturetest::correlation(cells.dose, cells.asked), 0.98) << c.name;
        EXPECT_LT(picturetest::meanError(cells), 0.05) << c.name;
        for (size_t k = 0; k < cells.dose.size(); ++k) {
            // A cell that asks for nothing stays off; one that asks for all
            // burns all but the dither's last dot of a run.
            if (cells.asked[k] == 0.0) {
                EXPECT_LT(cells.dose[k], 0.005) << c.name << " cell " << k;
            }
            if (cells.asked[k] == 1.0) {
                EXPECT_GT(cells.dose[k], 0.85) << c.name << " cell " << k;
            }
        }
        if (c.together)
            continue;
        // Line by line, the rows are the engraver's dithered spans (a dot
        // alone has no length and the skip drops it).
        std::unique_ptr<CKBmpEngraver> check(f.runner->makeBmpEngraver(bitmap, nullptr, layer));
        CKSpanPool pool(64);
        for (size_t i = 0; i < body.rows.size(); ++i) {
            CPtrList list;
            check->generateScanLinesInto(body.rows[i].scan / 100.0, list, pool);
            mergeShortPoolSpans(list, 0.01, &pool);
            std::vector<Interval> spans;
            for (POSITION pos = list.GetHeadPosition(); pos != nullptr;) {
                const auto* s = static_cast<const CKSpan*>(list.GetNext(pos));
                spans.emplace_back(s->start, s->end);
            }
            releaseSpans(list, &pool);
            expectRowMatches(body.rows[i], spans, 0.0, 0.0, 100.0, std::string(c.name) + " row " + std::to_string(i));
        }
    }
}

// A picture engraved from the bottom up burns the same dots as from the
// top down: the dither's bands lie on the same grid either way.
TEST(PictureRows, RowsFromTheBottomBurnTheSamePicture)
{
    std::vector<std::vector<std::pair<int64_t, int64_t>>> seen[2];
    for (int bottom : {0, 1}) {
        DocFixture f;
        CKEngraveSetting* layer = f.doc.getBmpPalette()->getEngraveSetting(0);
        layer->m_iScanDpi = 254;
        layer->m_bStartBottom = bottom;
        f.add(picturetest::loadBitmap(picturetest::path("camera-24bit.bmp"), 12.8, 12.8, CKPoint(10.0, 10.0)));
        rowcheck::Body body = f.body();
        ASSERT_TRUE(body.error.empty()) << body.error;
        std::sort(body.rows.begin(), body.rows.end(), [](const Row& a, const Row& b) { return a.scan < b.scan; });
        // In dots (0.1 mm, 10 pulses): a row run backwards ends a pulse away.
        for (const Row& row : body.rows) {
            std::vector<std::pair<int64_t, int64_t>> dots;
            for (const auto& [a, b] : row.onRuns())
                dots.emplace_back((a + 5) / 10, (b + 5) / 10);
            seen[bottom].push_back(dots);
        }
    }
    ASSERT_FALSE(seen[0].empty());
    EXPECT_EQ(seen[0], seen[1]);
}

// Slope engraving on a fresh device, whose laser record holds slope values
// 1 to 7 only (8 steps): every level engraves at its own slope value, so
// no laser-on run is written at energy 0 and the inside engraves at the top
// value of the record.
TEST(GreyRows, SlopeLevelsOfTheDefaultLaserRecordAllBurn)
{
    RowFixture f;
    f.device->setLaserOnDelay(0);
    f.device->setLaserOffDelay(0);
    f.runner.useDevice(f.device.get());
    ASSERT_EQ(f.device->getSlopeSteps(), 8);
    f.layer.m_bDoSlope = 1;
    f.layer.m_dSlopeSize = 1.0;
    f.layer.m_iScanDpi = 254;
    f.layer.m_fEnergy = 80.0f;
    // A square with a square hole: the levels grade towards the hole.
    std::unique_ptr<CKEngraveArea> area(
        scanshapes::area({scanshapes::square(10, 10, 16, 16), scanshapes::square(12, 12, 14, 14)}));
    CKSlopingRasterizer writer(f.device.get()), check(f.device.get());
    ASSERT_TRUE(f.runner.prepareAreaRasterizer(&writer, area.get(), &f.layer, nullptr));
    ASSERT_TRUE(f.runner.prepareAreaRasterizer(&check, area.get(), &f.layer, nullptr));
    f.runner.engraveGreyRows(&writer, 0.0, 100.0, &f.layer);
    const rowcheck::Body body = rowcheck::read(f.take());
    ASSERT_TRUE(body.error.empty()) << body.error;
    ASSERT_FALSE(body.rows.empty());
    // The energy of slope level k from the record: value k within the
    // device's limit, times the layer's power within it (above the low
    // slope power).
    const float ratio = f.device->getMaxEnergyRatio();
    const double e = std::max(f.device->getEnergyLevelLow(), std::min(f.layer.m_fEnergy, ratio));
    auto energyOf = [&](int level) {
        const double value = std::min(f.device->getSlopeEnergy(level, 100.0f), ratio);
        return static_cast<int>(std::trunc(value * 255.0 * e / 10000.0 + 0.5));
    };
    const int k = std::max(1, check.getFactor());
    std::vector<int> levelsSeen;
    double onLength = 0.0;
    for (size_t i = 0; i < body.rows.size(); ++i) {
        std::vector<int> energies;
        for (const auto& run : body.rows[i].runs) {
            if (!run.on)
                continue;
            EXPECT_GT(run.energy, 0) << "row " << i;
            energies.push_back(run.energy);
            onLength += static_cast<double>(std::llabs(run.to - run.from));
        }
        CPtrList* runs = check.runsOfRow(static_cast<int>(i) * k);
        std::vector<int> expected;
        for (POSITION pos = runs->GetHeadPosition(); pos != nullptr;) {
            const int level = static_cast<const CKLineElement*>(runs->GetNext(pos))->level;
            expected.push_back(energyOf(level));
            if (std::find(levelsSeen.begin(), levelsSeen.end(), level) == levelsSeen.end())
                levelsSeen.push_back(level);
        }
        check.releaseRuns(runs);
        if (body.rows[i].pulses < 0)
            std::reverse(expected.begin(), expected.end());
        EXPECT_EQ(energies, expected) << "row " << i;
    }
    // Seven levels, the inside at value 7 of the record (100 %, held to the
    // device's limit).
    EXPECT_EQ(levelsSeen.size(), 7u);
    EXPECT_EQ(*std::max_element(levelsSeen.begin(), levelsSeen.end()), 7);
    EXPECT_EQ(energyOf(7), static_cast<int>(std::trunc(ratio * 255.0 * e / 10000.0 + 0.5)));
    EXPECT_GT(onLength, 0.0);
}

// The job thumbnail of a job of bitmaps only, and of engraving areas only:
// what the job engraves shows, light on dark.
TEST(Thumbnail, BitmapsAndAreasAreDrawn)
{
    DocFixture f;
    f.makeRunner();
    // A picture whose right half is white: a 40 x 20 mm picture drawn at
    // 2.8 pixels a mm (56 / 20) from pixel 2, its light half (pixels 58 to
    // 114) set and its dark half not.
    const std::string halves = platform::programFolder() + "thumb.bmp";
    picturetest::writeGreyBmp24(halves, 40, 20, [](int x, int) { return x < 20 ? 0 : 255; });
    CKObList pictures;
    std::unique_ptr<CKBitmap> bitmap(picturetest::loadBitmap(halves, 40.0, 20.0, CKPoint(5.0, 5.0)));
    pictures.AddTail(bitmap.get());
    const std::vector<BYTE> bits = f.runner->thumbnailBits(&pictures);
    pictures.RemoveAll();
    auto lit = [&](const std::vector<BYTE>& b, int x, int y) { return (b[static_cast<size_t>(y) * 15 + x / 8] & (0x80 >> (x % 8))) != 0; };
    int left = 0, right = 0;
    for (int y = 4; y < 56; ++y) {
        for (int x = 4; x < 56; ++x)
            left += lit(bits, x, y) ? 1 : 0;
        for (int x = 60; x < 112; ++x)
            right += lit(bits, x, y) ? 1 : 0;
    }
    EXPECT_EQ(left, 0);
    EXPECT_EQ(right, 52 * 52);
    // An area: a square with a square hole, filled where it engraves.
    CKObList areas;
    std::unique_ptr<CKEngraveArea> area(
        scanshapes::area({scanshapes::square(0, 0, 30, 30), scanshapes::square(10, 10, 20, 20)}));
    areas.AddTail(area.get());
    const std::vector<BYTE> ring = f.runner->thumbnailBits(&areas);
    areas.RemoveAll();
    // 56 pixels over 30 mm, from pixel 2: the ring at (6, 30), the hole at
    // (30, 30), outside at (100, 30).
    EXPECT_TRUE(lit(ring, 6, 30));
    EXPECT_FALSE(lit(ring, 30, 30));
    EXPECT_FALSE(lit(ring, 100, 30));
}

// A single engraving area fires the head its layer chooses; every block
// start of a job asks for no laser (the travel to the block follows it).
TEST(AreaHeads, ASingleAreaFiresTheHeadsOfItsLayer)
{
    struct Case {
        int head, subHead;
        uint32_t laserBits;
    };
    for (const Case& c : {Case{1, 4, 0x800000u}, Case{2, 4, 0x400000u}, Case{4, 1, 0x800000u}, Case{4, 4, 0xC00000u}}) {
        DocFixture f;
        CKEngraveSetting* layer = f.engravingLayer(0);
        layer->m_iScanDpi = 254;
        layer->m_iHeadType = c.head;
        layer->m_iSubHeadType = c.subHead;
        layer->m_dHeadsDis = 0.0;
        // A cut path first: its laser-on moves leave the laser bits set.
        f.add(scanshapes::square(0, 0, 5, 5));
        f.add(scanshapes::area({scanshapes::square(10, 10, 14, 11)}));
        const rowcheck::Body body = f.body();
        ASSERT_TRUE(body.error.empty()) << body.error;
        ASSERT_FALSE(body.rows.empty());
        for (const Row& row : body.rows)
            EXPECT_EQ(row.flags & 0xC00000u, c.laserBits) << c.head << "/" << c.subHead;
        ASSERT_GE(body.blockStarts.size(), 2u);
        for (const auto& [opcode, flags] : body.blockStarts)
            EXPECT_EQ(flags & 0xC00000u, 0u) << std::hex << int(opcode) << " " << flags;
    }
}

// An area inside a group is engraved like one at the top, with its layer's
// head; its outline is not cut as a path.
TEST(AreaHeads, AnAreaInsideAGroupIsEngraved)
{
    DocFixture f;
    CKEngraveSetting* layer = f.engravingLayer(0);
    layer->m_iScanDpi = 254;
    layer->m_iHeadType = 2;
    layer->m_dHeadsDis = 0.0;
    auto* group = new CKCompound;
    group->addChildElement(scanshapes::area({scanshapes::square(10, 10, 14, 11)}));
    f.add(group);
    const rowcheck::Body body = f.body();
    ASSERT_TRUE(body.error.empty()) << body.error;
    // Rows 10 to 11 mm, 0.1 mm apart, each a 4 mm run on the right head;
    // no laser-on move outside the rows.
    ASSERT_EQ(body.rows.size(), 11u);
    for (const Row& row : body.rows) {
        EXPECT_EQ(row.flags & 0xC00000u, 0x400000u);
        ASSERT_EQ(row.onRuns().size(), 1u);
        EXPECT_NEAR((row.onRuns()[0].second - row.onRuns()[0].first) / 100.0, 4.0, 0.011);
    }
    EXPECT_TRUE(body.lit.empty());
}

} // namespace

// ---- Pictures up to their edges, turned pictures, slopes in mm ----

namespace {

// The laser-on length of the lines inside and outside the part of each
// line that `chord` gives (false: the line misses the part), in mm^2 at the
// line pitch.
template <typename Chord>
std::pair<double, double> burntInAndOut(const std::vector<picturetest::Line>& lines, double pitch, Chord chord)
{
    double in = 0.0, out = 0.0;
    for (const picturetest::Line& l : lines) {
        double from = 0.0, to = 0.0;
        const bool crosses = chord(l.y, from, to);
        for (const auto& [a, b] : l.on) {
            const double inside = crosses ? std::max(0.0, std::min(b, to) - std::max(a, from)) : 0.0;
            in += inside * pitch;
            out += (b - a - inside) * pitch;
        }
    }
    return {in, out};
}

struct EdgeCase {
    const char* name;
    int bits;       // 24 or 1
    bool white;     // the picture's one colour
    bool negative;  // the layer's Negative
    bool together;  // "BmpCompound"
};

// Pictures of one colour whose sides are no whole number of dither cells
// or bands, at (10, 10), engraved at 254 dpi (lines and dots 0.1 mm):
// 37 x 20 pixels on 9.99 x 5.45 mm (100 dots, the last cell 4 of them; the
// last band from 4.8 mm, its full centre 5.6 mm below the picture), and the
// 60 x 40 mm picture of 227 x 151 pixels at 96 dpi (60.06 x 39.95 mm, 601
// dots, the last cell 9 of them). White with Negative off, or black with
// Negative on, burns every line over the picture from 10 mm to its right
// edge (55 lines of 9.99 mm, 400 of 60.06 mm); the other way nothing burns,
// single or grouped, grey or its 1-bit copy alike.
TEST(PictureRows, PicturesBurnUpToTheirEdgesAndNoFurther)
{
    struct Size {
        int w, h;
        double mm, hMm;
        int lines;
    };
    const std::vector<EdgeCase> cases = {
        {"white", 24, true, false, false},          {"white, Negative", 24, true, true, false},
        {"black, Negative", 24, false, true, false}, {"black", 24, false, false, false},
        {"white, grouped", 24, true, false, true},  {"white, Negative, grouped", 24, true, true, true},
        {"1-bit white", 1, true, false, false},     {"1-bit white, Negative", 1, true, true, false},
        {"1-bit black, Negative, grouped", 1, false, true, true},
    };
    for (const Size& size : {Size{37, 20, 0.27, 5.45, 55}, Size{227, 151, 25.4 / 96, 151 * 25.4 / 96, 400}}) {
        for (const EdgeCase& c : cases) {
            if (size.w > 100 && c.bits == 1)
                continue;
            const std::string name = std::string(c.name) + ", " + std::to_string(size.w) + " pixels";
            const std::string file = platform::programFolder() + "edges.bmp";
            picturetest::writeOneColour(file, c.bits, size.w, size.h, c.white);
            DocFixture f;
            f.pictureLayer(c.negative, c.together);
            const double w = size.w * size.mm, h = size.hMm;
            CKBitmap* bitmap = picturetest::loadBitmap(file, w, h, CKPoint(10.0, 10.0));
            ASSERT_NE(bitmap, nullptr) << name;
            f.add(bitmap);
            const rowcheck::Body body = f.body();
            ASSERT_TRUE(body.error.empty()) << name << ": " << body.error;
            const bool burns = c.white != c.negative;
            int lines = 0;
            for (const Row& row : body.rows) {
                const auto runs = row.onRuns();
                if (runs.empty())
                    continue;
                ++lines;
                EXPECT_TRUE(burns) << name << " at " << row.scan;
                EXPECT_GE(row.scan, 1000) << name;
                EXPECT_LT(row.scan, std::llround((10.0 + h) * 100.0)) << name;
                ASSERT_EQ(runs.size(), 1u) << name << " at " << row.scan;
                EXPECT_NEAR(runs[0].first / 100.0, 10.0, 0.0101) << name << " at " << row.scan;
                EXPECT_NEAR(runs[0].second / 100.0, 10.0 + w, 0.0101) << name << " at " << row.scan;
            }
            EXPECT_EQ(lines, burns ? size.lines : 0) << name;
        }
    }
}

// A picture that comes turned by 30 degrees about its corner (10, 10): the
// lines burn over the picture and never beside it, in the corners of its
// box, grey or 1-bit, single or grouped.
TEST(PictureRows, ATurnedPictureBurnsOnlyOverThePicture)
{
    const double w = 10.0, h = 6.0;
    const std::vector<CKPoint> turned = picturetest::turnedCorners(CKPoint(10, 10), w, h, 30.0);
    const auto chord = [&](double y, double& from, double& to) { return picturetest::chord(turned, y, from, to); };
    const double c = std::cos(M_PI / 6), s = std::sin(M_PI / 6);
    const double picture = w * h;
    const double corners = (w * c + h * s) * (w * s + h * c) - picture;
    const std::vector<EdgeCase> cases = {
        {"white", 24, true, false, false},   {"black, Negative", 24, false, true, false},
        {"white, Negative", 24, true, true, false}, {"white, grouped", 24, true, false, true},
        {"1-bit white", 1, true, false, false}, {"1-bit white, Negative", 1, true, true, false},
    };
    for (const EdgeCase& e : cases) {
        const std::string file = platform::programFolder() + "turned.bmp";
        picturetest::writeOneColour(file, e.bits, 40, 24, e.white);
        DocFixture f;
        f.pictureLayer(e.negative, e.together);
        CKBitmap* bitmap = picturetest::loadBitmap(file, w, h, CKPoint(10.0, 10.0));
        bitmap->setTransformer(picturetest::turnAbout(CKPoint(10, 10), 30.0));
        f.add(bitmap);
        const rowcheck::Body body = f.body();
        ASSERT_TRUE(body.error.empty()) << e.name << ": " << body.error;
        const auto [in, out] = burntInAndOut(linesOf(body), 0.1, chord);
        if (e.white == e.negative) {
            EXPECT_EQ(in + out, 0.0) << e.name;
            continue;
        }
        EXPECT_NEAR(in, picture, 0.03 * picture) << e.name;
        // Beside the picture: the run ends' rounding to whole pulses
        // (0.01 mm), dithered or 1-bit alike.
        EXPECT_LT(out, 0.002 * corners) << e.name;
    }
}

} // namespace

namespace {

// The laser-on runs of a row, ascending: (start mm, end mm, energy).
struct EnergyRun {
    double from, to;
    int energy;
};
std::vector<EnergyRun> energyRuns(const Row& row)
{
    std::vector<EnergyRun> out;
    for (const rowcheck::Run& r : row.runs)
        if (r.on)
            out.push_back(EnergyRun{std::min(r.from, r.to) / 100.0, std::max(r.from, r.to) / 100.0, r.energy});
    std::sort(out.begin(), out.end(), [](const EnergyRun& a, const EnergyRun& b) { return a.from < b.from; });
    return out;
}

// The energy burnt at x on a row; -1 where nothing burns.
int energyAt(const Row& row, double x)
{
    for (const EnergyRun& r : energyRuns(row))
        if (x >= r.from && x < r.to)
            return r.energy;
    return -1;
}

const Row* rowAt(const rowcheck::Body& body, double y)
{
    for (const Row& row : body.rows)
        if (std::llabs(row.scan - std::llround(y * 100.0)) <= 1)
            return &row;
    return nullptr;
}

// A fresh ARM device at 100 pulses a mm, so that the rendering's lines are
// 0.1 mm at 254 dpi, and a sloped bitmap layer of 0.5 mm at full power.
void slopeSetUp(DocFixture& f, CKEngraveSetting* layer)
{
    for (CKDevice::Axis axis : {CKDevice::AXIS_X, CKDevice::AXIS_Y}) {
        f.device->getMotor(axis)->m_uiRp = 7200;
        f.device->getMotor(axis)->m_dRl = 72.0;
    }
    layer->m_iScanDpi = 254;
    layer->m_bDoSlope = 1;
    layer->m_dSlopeSize = 0.5;
    layer->m_fEnergy = 100.0f;
}

} // namespace

// A sloped picture ramps over the layer's slope length in mm, across and
// down. A picture of 30 x 20 pixels at (10, 10), white but for a black block
// at columns 12 to 17 and rows 8 to 11, on lines of 254 dpi (0.1 mm), with a
// slope of 0.5 mm: 5 lines down, and across 2 columns at 96 dpi (0.2646 mm
// a pixel: 1.89 rounded), 1 at 48 dpi (0.945), 6 at 300 dpi (5.91). The
// fresh device's 8 slope steps give levels 1 to 7, level i reaching i / 6
// of the width (2 columns: 0 0 1 1 1 2; 6 columns and 5 lines: 1 2 3 4 5 6
// and 0 1 2 3 4 5). Energies of the levels (slope values 25 + 12.5 (i - 1)
// %, the last 100 % held to the device's 90 %, of a 100 % layer, in
// 255ths): 1: 64, 2: 96, 3: 128, 4: 159, 5: 191, 6: 223, 7 (inside): 230.
TEST(GreyRows, ASlopedPictureRampsOverTheSlopeLengthInMm)
{
    const int energy[8] = {0, 64, 96, 128, 159, 191, 223, 230};
    struct Case {
        int dpi;
        std::vector<int> levels; // of the columns beside the block, outward
    };
    for (const Case& c : {Case{96, {3, 6}}, Case{48, {6}}, Case{300, {1, 2, 3, 4, 5, 6}}}) {
        const double px = 25.4 / c.dpi;
        const std::string file = platform::programFolder() + "block.bmp";
        picturetest::writeGreyBmp24(file, 30, 20,
                                    [](int x, int y) { return x >= 12 && x <= 17 && y >= 8 && y <= 11 ? 0 : 255; });
        DocFixture f;
        CKEngraveSetting* layer = f.doc.getBmpPalette()->getEngraveSetting(0);
        slopeSetUp(f, layer);
        f.add(picturetest::loadBitmap(file, 30 * px, 20 * px, CKPoint(10.0, 10.0)));
        const rowcheck::Body body = f.body();
        ASSERT_TRUE(body.error.empty()) << body.error;
        // Across, on a line through the block's middle: from the picture's
        // left edge the inside, the ramp's columns, the block, and the same
        // mirrored up to the picture's right edge.
        const Row* middle = rowAt(body, 10.0 + 0.1 * std::round(100.0 * px));
        ASSERT_NE(middle, nullptr) << c.dpi;
        const int n = static_cast<int>(c.levels.size());
        std::vector<EnergyRun> expected = {{10.0, 10 + (12 - n) * px, energy[7]}};
        for (int k = n - 1; k >= 0; --k)
            expected.push_back({10 + (11 - k) * px, 10 + (12 - k) * px, energy[c.levels[static_cast<size_t>(k)]]});
        for (int k = 0; k < n; ++k)
            expected.push_back({10 + (18 + k) * px, 10 + (19 + k) * px, energy[c.levels[static_cast<size_t>(k)]]});
        expected.push_back({10 + (18 + n) * px, 10 + 30 * px, energy[7]});
        const std::vector<EnergyRun> runs = energyRuns(*middle);
        ASSERT_EQ(runs.size(), expected.size()) << c.dpi;
        for (size_t k = 0; k < runs.size(); ++k) {
            EXPECT_NEAR(runs[k].from, expected[k].from, 0.0101) << c.dpi << " run " << k;
            EXPECT_NEAR(runs[k].to, expected[k].to, 0.0101) << c.dpi << " run " << k;
            EXPECT_EQ(runs[k].energy, expected[k].energy) << c.dpi << " run " << k;
        }
        if (c.dpi != 96)
            continue;
        // Down, under the block's middle column (13.97 mm; the block on
        // lines 21 to 31): the lines 32 to 36 below it (13.2 to 13.6 mm) at
        // levels 2 to 6, then the inside.
        for (int i = 0; i < 6; ++i) {
            const Row* row = rowAt(body, 13.2 + 0.1 * i);
            ASSERT_NE(row, nullptr) << i;
            EXPECT_EQ(energyAt(*row, 10 + 15 * px), energy[2 + i]) << "line " << 32 + i;
        }
        EXPECT_EQ(energyAt(*rowAt(body, 13.1), 10 + 15 * px), -1);
    }
}

// The device's limit caps the inside of a sloped engraving once: a 100 %
// layer on a device held to 90 % (or 70 %) engraves a sloped area's inside
// at 230 (179) 255ths, as a sloped picture's inside and a flat area's
// power: 90 % (70 %) of 255, rounded; not 81 % (49 %).
TEST(GreyRows, TheDeviceLimitCapsASlopedInsideOnce)
{
    for (float limit : {90.0f, 70.0f}) {
        const int expected = limit == 90.0f ? 230 : 179;
        for (int kind : {0, 1, 2}) {
            DocFixture f;
            f.device->setMaxEnergyRatio(limit);
            CKEngraveSetting* layer = kind == 1 ? f.doc.getBmpPalette()->getEngraveSetting(0) : f.engravingLayer(0);
            slopeSetUp(f, layer);
            layer->m_bDoSlope = kind == 2 ? 0 : 1;
            if (kind == 1) {
                const std::string file = platform::programFolder() + "white.bmp";
                picturetest::writeGreyBmp24(file, 20, 20, [](int, int) { return 255; });
                f.add(picturetest::loadBitmap(file, 4.0, 4.0, CKPoint(10.0, 10.0)));
            } else {
                f.add(scanshapes::area({scanshapes::square(10, 10, 14, 14)}));
            }
            const rowcheck::Body body = f.body();
            ASSERT_TRUE(body.error.empty()) << body.error;
            const Row* middle = rowAt(body, 12.0);
            ASSERT_NE(middle, nullptr) << kind;
            if (kind == 2) {
                ASSERT_FALSE(body.laserEnergies.empty());
                EXPECT_EQ(body.laserEnergies.back(), expected) << limit;
                continue;
            }
            EXPECT_EQ(energyAt(*middle, 12.0), expected) << limit << " " << (kind == 0 ? "area" : "picture");
        }
    }
}

// A real picture (the camera, white round its edge) at 0.255 mm a pixel:
// 16.32 mm, 163 dots and 163 lines a side, the last cell and band 3 of
// them, whose full centres (16.8 mm) lie beyond the picture. Its last
// 0.3 mm, right and bottom, is white: it burns whole, or with Negative not
// at all; nothing burns beyond the picture.
TEST(PictureRows, ARealPictureOfPartCellsBurnsItsEdgesAsThePicture)
{
    const double side = 64 * 0.255;
    for (bool negative : {false, true}) {
        for (bool together : {false, true}) {
            const std::string name = std::string(negative ? "Negative" : "plain") + (together ? ", grouped" : "");
            DocFixture f;
            f.pictureLayer(negative, together);
            f.add(picturetest::loadBitmap(picturetest::path("camera-24bit.bmp"), side, side, CKPoint(10.0, 10.0)));
            const rowcheck::Body body = f.body();
            ASSERT_TRUE(body.error.empty()) << name << ": " << body.error;
            const picturetest::EdgeDose dose = picturetest::edgeDose(linesOf(body), 10.0, 10.0, side, side, 0.3, 0.1);
            EXPECT_NEAR(dose.right, negative ? 0.0 : 1.0, 0.02) << name;
            EXPECT_NEAR(dose.bottom, negative ? 0.0 : 1.0, 0.02) << name;
            EXPECT_EQ(dose.beyond, 0.0) << name;
        }
    }
}

namespace {

// The laser-on runs of a line in mm, touching ones (a sloped line's levels)
// joined.
std::vector<std::pair<double, double>> joinedRuns(const Row& row)
{
    std::vector<std::pair<double, double>> out;
    for (const auto& [a, b] : row.onRuns()) {
        if (!out.empty() && a / 100.0 - out.back().second < 0.005)
            out.back().second = std::max(out.back().second, b / 100.0);
        else
            out.emplace_back(a / 100.0, b / 100.0);
    }
    return out;
}

} // namespace

// A picture and its 1-bit copy burn alike up to their edges at any angle,
// in the job's rows: a white picture of 40 x 24 pixels on 10 x 6 mm at
// (20, 20), turned about that corner by 0, 30, 45, 90 and 137 degrees,
// 24-bit (dithered), 1-bit (binary rows) and 24-bit sloped (the rendering,
// 0.5 mm of slope), lines 0.1 mm apart at 100 pulses a mm. Every line
// burns the part of it over the picture (the chord of the turned
// rectangle, worked out here, of the lines within half a pulse of the
// line's y) to a pulse at both ends, one run, and the
// 1-bit copy's runs are the 24-bit picture's to a pulse. Before, the 1-bit
// runs ended up to a picture pixel (0.25 mm) off, the sloped ones up to a
// column of the rendering (0.28 mm at 30 degrees).
TEST(PictureRows, APictureAndItsOneBitCopyBurnAlikeAtAnyAngle)
{
    const char* kinds[] = {"24 bits", "1 bit", "24 bits, sloped"};
    for (double degrees : {0.0, 30.0, 45.0, 90.0, 137.0}) {
        const std::vector<CKPoint> corners = picturetest::turnedCorners(CKPoint(20, 20), 10.0, 6.0, degrees);
        std::map<int64_t, std::vector<std::pair<double, double>>> lines[3];
        for (int k = 0; k < 3; ++k) {
            const std::string name = std::to_string(degrees) + " degrees, " + kinds[k];
            const std::string file = platform::programFolder() + "alike.bmp";
            picturetest::writeOneColour(file, k == 1 ? 1 : 24, 40, 24, true);
            DocFixture f;
            CKEngraveSetting* layer = f.pictureLayer(false, false);
            if (k == 2)
                slopeSetUp(f, layer);
            CKBitmap* bitmap = picturetest::loadBitmap(file, 10.0, 6.0, CKPoint(20.0, 20.0));
            ASSERT_NE(bitmap, nullptr);
            bitmap->setTransformer(picturetest::turnAbout(CKPoint(20, 20), degrees));
            f.add(bitmap);
            const rowcheck::Body body = f.body();
            ASSERT_TRUE(body.error.empty()) << name << ": " << body.error;
            for (const Row& row : body.rows) {
                const auto runs = joinedRuns(row);
                if (!runs.empty())
                    lines[k][row.scan] = runs;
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
        // Line for line, the 1-bit copy as the picture.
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

// A turned picture's thumbnail shows it as placed: a white picture of
// 40 x 20 mm turned about its centre by 0, 30, 45, 90 and 137 degrees sets
// as many bits as its area takes at the thumbnail's scale (its turned box
// fitted to 116 x 56 pixels), up to the rounding along its edges; its
// centre is set and the corners of its box, beside it, are not. Before, it
// was drawn upright between two of its turned corners (at 30 degrees 2,072
// bits for 1,801, at 45 degrees 1,008 for 1,394).
TEST(Thumbnail, TurnedPicturesAreDrawnAsPlaced)
{
    DocFixture f;
    f.makeRunner();
    const std::string file = platform::programFolder() + "thumb-white.bmp";
    picturetest::writeGreyBmp24(file, 40, 20, [](int, int) { return 255; });
    auto lit = [](const std::vector<BYTE>& b, int x, int y) {
        return (b[static_cast<size_t>(y) * 15 + static_cast<size_t>(x / 8)] & (0x80 >> (x % 8))) != 0;
    };
    for (double degrees : {0.0, 30.0, 45.0, 90.0, 137.0}) {
        std::unique_ptr<CKBitmap> bitmap(picturetest::loadBitmap(file, 40.0, 20.0, CKPoint(10.0, 10.0)));
        bitmap->setTransformer(picturetest::turnAbout(CKPoint(30.0, 20.0), degrees));
        CKObList pictures;
        pictures.AddTail(bitmap.get());
        const std::vector<BYTE> bits = f.runner->thumbnailBits(&pictures);
        pictures.RemoveAll();
        const CKRect box = bitmap->getBBox();
        const double scale = std::min(56.0 / box.height(), 116.0 / box.width());
        int set = 0;
        for (int y = 0; y < 60; ++y)
            for (int x = 0; x < 120; ++x)
                set += lit(bits, x, y) ? 1 : 0;
        const double area = 40.0 * 20.0 * scale * scale, perimeter = 120.0 * scale;
        EXPECT_NEAR(set, area, perimeter / 2 + 4) << degrees;
        // The centre, and the box's corners (a pixel inside them).
        EXPECT_TRUE(lit(bits, static_cast<int>(2 + box.width() * scale / 2), static_cast<int>(2 + box.height() * scale / 2)))
            << degrees;
        if (degrees == 0.0 || degrees == 90.0)
            continue;
        const int right = static_cast<int>(2 + box.width() * scale) - 2, bottom = static_cast<int>(2 + box.height() * scale) - 2;
        EXPECT_FALSE(lit(bits, 3, 3)) << degrees;
        EXPECT_FALSE(lit(bits, right, 3)) << degrees;
        EXPECT_FALSE(lit(bits, 3, bottom)) << degrees;
        EXPECT_FALSE(lit(bits, right, bottom)) << degrees;
    }
}
