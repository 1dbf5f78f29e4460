// The dot-grid element: its text form, copies, and the layouts that turn its
// parameters into rows.
#include <gtest/gtest.h>

#include "lgp/lgp_budget_support.h"
#include "orvex/document/dru_class_factory.h"
#include "orvex/document/path_geometry.h"
#include "orvex/lgp/grid_dot.h"
#include "orvex/settings/lgp_settings.h"
#include "shapecore/model/path.h"
#include "shapecore/model/text_feeder.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

std::string textOf(IKTextable& t)
{
    // A new feeder for each call, so that the string holds this element alone and two calls can be
    // compared whole.
    CKStringTextFeeder f;
    t.writeText(&f);
    return f.text();
}

// Reads an element of the class word at the start of text through the
// document's class factory.
template <class T>
std::unique_ptr<T> readBack(const std::string& text, const char* word, int* rcOut = nullptr)
{
    // The word is cut off before reading: the factory takes it separately to pick the class, and
    // fromText starts at the opening bracket.
    const size_t n = std::strlen(word);
    EXPECT_EQ(text.compare(0, n, word), 0);
    CKStringTextFeeder f(text.substr(n));
    CDRUClassFactory factory;
    // The casts check nothing, so T must be the class that word names. The unique_ptr frees the
    // element when the caller is done with it.
    std::unique_ptr<T> e(static_cast<T*>(static_cast<CObject*>(factory.create(CString(word)))));
    char err[IKTextable::ERROR_SIZE] = "";
    const int rc = e->fromText(&f, err, &factory);
    // With rcOut the caller judges the result, as a test of bad text must. Without it, anything
    // but 1 is a failure, shown with the reader's message. Neither path stops the test, so the
    // element comes back even when it was read only in part.
    if (rcOut != nullptr)
        *rcOut = rc;
    else
        EXPECT_EQ(rc, 1) << err;
    return e;
}

// The rows as (y, items) with each item's kind, start, end, mark point and time.
struct Item {
    // 0 for a dot, 1 for a run from start to end.
    int run;
    double start, end, mx, my;
    int time;
};
// The values are copied out, so the result outlives the grid it came from. A grid with no row list
// gives the same empty result as one with an empty list; a test that has to tell them apart asks
// getRows() itself.
std::vector<std::pair<double, std::vector<Item>>> rowsOf(const CKGridDot& g)
{
    std::vector<std::pair<double, std::vector<Item>>> out;
    if (g.getRows() == nullptr)
        return out;
    for (const CKGridDotRow* r : *g.getRows()) {
        std::vector<Item> items;
        for (const CKGridDotLine* l : r->m_pLines)
            items.push_back({l->isLIne, l->dotStartx, l->dotEndx, l->markPt.x, l->markPt.y, l->markTime});
        out.emplace_back(r->rowY, items);
    }
    return out;
}

std::vector<double> rowYs(const CKGridDot& g)
{
    std::vector<double> ys;
    for (auto& r : rowsOf(g))
        ys.push_back(r.first);
    return ys;
}

// Mark points in the order the row stores them, so comparing with a list checks the sorting as
// well as the positions.
std::vector<double> markXs(const CKGridDotRow& r)
{
    std::vector<double> xs;
    for (const CKGridDotLine* l : r.m_pLines)
        xs.push_back(l->markPt.x);
    return xs;
}

// A 10 x 10 mm grid, size 1, pitches 2, from the centre, in dot mode.
void smallDotGrid(CKGridDot& g)
{
    // From the centre at 5 the pitch of 2 reaches 1, 3, 5, 7 and 9 both ways, and the next places,
    // -1 and 11, are off the plate. That makes 5 rows of 5 dots, the 25 the copy tests count.
    g.m_dGridWidth = g.m_dGridHeight = 10.0;
    g.m_dGridSize = 1.0;
    g.m_dRowDistance = g.m_dColDistance = 2.0;
    g.m_iDotDirection = 1;
    g.m_iLGPMode = 2;
}

} // namespace

TEST(GridDotText, NewElementWritesSettingAndBlocksWithTabRuns)
{
    CKGridDot g;
    // The setting's text is taken from the setting itself, so its own defaults can change without
    // breaking this test.
    const std::string setting = textOf(g.engraveSetting);
    const std::string T = "\t\t\t\t   ";
    // Compared to the letter, spacing included: the tab runs stand before the comma, and
    // m_bColCutLine follows its comma without a space. Rows, areas and tables are absent because a
    // new element has none.
    const std::string expected =
        "CKGridDot(engraveSetting=" + setting +
        ", m_dShiftX=0.000000, m_dShiftY=0.000000, m_dRotate=0.000000, m_dGridWidth=300.000000, "
        "m_dGridHeight=300.000000, m_dGridSize=1.000000" + T +
        ", m_dGridGrads=0.000000, m_dGridGradsInLine=0.000000, m_dColCrossDistance=0.000000, "
        "m_dRowDistance=2.000000, m_dColDistance=2.000000, m_dRowGrads=0.000000" + T +
        ", m_dGridDistanceRowGrads=0.000000, m_dColGrads=0.000000, m_dGapX=10.000000, m_dGapY=10.000000, "
        "m_iRowNum=1, m_iColNum=1, m_iDotDirection=0" + T +
        ", m_bEnergyGrads=0, m_bEnergyReverse=0, m_bOutSet=0, m_bGridVert=0, m_bIlluminateVer=1, m_bCrossMark=0, "
        "m_bCrossPosition=0, m_bCrossCol=0"
        ", m_bTransformCurveDist=0, m_bTransformCurveSize=0,m_bColCutLine=0, m_bRowCutLine=0, "
        "m_bDotDistanceStyle=1" + T +
        ", m_iLGPMode=0, m_bEvenGrads=0, m_iMarkTime=100, m_dMkTimeGrads=0.000000, m_dMkTimeGradsInLine=0.000000, "
        "m_iMkTimeLimited=100" + T +
        ", m_bLimitMkTime=0, m_bDisplayMkTime=0, m_bRandMark=0, m_iRandMarkMode=0, m_bEnableSline=0, "
        "m_dSlineAmplitude=2.000000" + T +
        ", m_iSlope=0, m_dLMargin=0.000000, m_dTMargin=0.000000, m_dRMargin=0.000000, m_dBMargin=0.000000, "
        "m_bEnableDivideMode=0, m_iDivideInterval=100)";
    EXPECT_EQ(textOf(g), expected);
}

TEST(GridDotText, RowsWithFilterAreaComeBackUnchangedAndAreNotRegenerated)
{
    CKGridDot g;
    smallDotGrid(g);
    // The argument is the colour index. 3 is used so that the 0 found after reading shows that the
    // colour does not travel with the text.
    ASSERT_TRUE(g.generateDots(3));
    // Marks of our own that a regeneration would lose.
    (*g.getRows())[0]->m_pLines[0]->markTime = 7;
    (*g.getRows())[1]->m_pLines.push_back(new CKGridDotLine(0.25, 0.75, (*g.getRows())[1]->rowY));
    g.setFilterArea(buildRoundedRectPath(CKRect(0, 0, 4, 4), 0, 0, 0));
    const std::string text = textOf(g);
    EXPECT_NE(text.find(", m_pFilterArea=CKPath("), std::string::npos);
    // The first row lies at y 1 and its first dot at x 1. The edited time of 7 in place of the
    // usual 100 shows that the stored dot is written, not one worked out from the parameters.
    EXPECT_NE(text.find(", gridDotRow=CKGridDotRow(rowY=1.000000, rowEnergy=100.000000, dotStartx=1.000000, "
                        "dotEndx=1.000000, markTime=7, markPtx=1.000000, markPty=1.000000, isLIne=0"),
              std::string::npos);
    auto back = readBack<CKGridDot>(text, "CKGridDot");
    const auto a = rowsOf(g), b = rowsOf(*back);
    // The sizes must agree before the loops index both sides by the same numbers.
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i) {
        // Six decimals in the text are enough for exact equality here, as the positions are whole
        // numbers or quarters. A pitch such as 1/3 would need a tolerance.
        EXPECT_DOUBLE_EQ(a[i].first, b[i].first);
        ASSERT_EQ(a[i].second.size(), b[i].second.size());
        for (size_t j = 0; j < a[i].second.size(); ++j) {
            const Item &x = a[i].second[j], &y = b[i].second[j];
            EXPECT_EQ(x.run, y.run);
            EXPECT_DOUBLE_EQ(x.start, y.start);
            EXPECT_DOUBLE_EQ(x.end, y.end);
            EXPECT_DOUBLE_EQ(x.mx, y.mx);
            EXPECT_DOUBLE_EQ(x.my, y.my);
            EXPECT_EQ(x.time, y.time);
        }
    }
    // The run read back is a run of mark time 10; the colour becomes 0.
    EXPECT_EQ(b[1].second.back().run, 1);
    // The loop has already found both sides equal, so 10 is also what the three-argument
    // constructor gave the run in the original.
    EXPECT_EQ(b[1].second.back().time, 10);
    EXPECT_EQ(back->getColorIndex(), 0);
    // The rows came with no extent in the text: the box is set all the same.
    EXPECT_TRUE(back->getBBox().isValid());
    EXPECT_DOUBLE_EQ(back->getBBox().right, 10.0);
    // Writing the element read back must give the same text again, which also covers the fields
    // that the loop does not compare.
    EXPECT_EQ(textOf(*back), text);
}

TEST(GridDotText, TablesAndDensityAreWrittenWithoutAreaAndRead)
{
    CKGridDot g;
    // Distances and sizes are paired by index, and the text alternates them: distance 1.0, size
    // 0.5, then distance 2.0, size 0.6. The Y tables have one entry, so a mix-up of the axes would
    // show in the counts.
    g.XDistArray = new std::vector<double>{1.0, 2.0};
    g.XSizeArray = new std::vector<double>{0.5, 0.6};
    g.YDistArray = new std::vector<double>{3.0};
    g.YSizeArray = new std::vector<double>{0.7};
    // A table of 2 by 2 needs 4 ratios, the count checked after reading.
    g.densityTableX = 2;
    g.densityTableY = 2;
    g.densityRatioArray = new std::vector<double>{1, 1, 1, 1};
    const std::string text = textOf(g);
    EXPECT_NE(text.find(", XDistArray=1.000000, XSizeArray=0.500000, XDistArray=2.000000, XSizeArray=0.600000, "
                        "YDistArray=3.000000, YSizeArray=0.700000, densityTableX=2, densityTableY=2, "
                        "densityRatioArray=1.000000"),
              std::string::npos);
    auto back = readBack<CKGridDot>(text, "CKGridDot");
    ASSERT_NE(back->XDistArray, nullptr);
    EXPECT_EQ(*back->XDistArray, *g.XDistArray);
    EXPECT_EQ(*back->YSizeArray, *g.YSizeArray);
    ASSERT_NE(back->densityRatioArray, nullptr);
    EXPECT_EQ(back->densityRatioArray->size(), 4u);
}

TEST(GridDotText, RowReaderFailures)
{
    // The head leaves the brackets of the grid and of the row open. The bad text closes the row,
    // and the bracket added in the loop closes the grid, so the brackets balance and only the
    // fields are wrong.
    const std::string head = "CKGridDot(m_pFilterArea=CKPath(clr=0,sx=0.0,sy=0.0), gridDotRow=CKGridDotRow(";
    // The first two rows begin with a field other than rowY; the third begins properly but carries
    // an unknown key.
    for (const char* rowText : {"isLIne=1)", "rowEnergy=3)", "rowY=1, nonsense=2)"}) {
        // Starts at the success value, so the 0 expected below has to come from the reader.
        int rc = 1;
        auto g = readBack<CKGridDot>(head + rowText + ")", "CKGridDot", &rc);
        EXPECT_EQ(rc, 0) << rowText;
    }
}

TEST(GridDotCopy, DuplicateOwnsItsInsetAndRows)
{
    auto g = std::make_unique<CKGridDot>();
    smallDotGrid(*g);
    ASSERT_TRUE(g->generateDots(2));
    g->setInsetEle(buildRoundedRectPath(CKRect(1, 1, 5, 5), 0, 0, 0));
    g->setAreaEle(buildRoundedRectPath(CKRect(0, 0, 20, 20), 0, 0, 0));
    std::unique_ptr<CKGridDot> copy(static_cast<CKGridDot*>(g->duplicate()));
    // Taken before the original goes, for comparison with the copy afterwards.
    const auto rows = rowsOf(*g);
    // The original is destroyed before the copy is looked at. A row, inset or area that the two
    // shared would now be a dangling pointer.
    g.reset();
    ASSERT_NE(copy->getInsetEle(), nullptr);
    // The inset must point to its new owner; a parent pointer copied as it stood would refer to
    // the destroyed grid.
    EXPECT_EQ(copy->getInsetEle()->getParent(), copy.get());
    EXPECT_NE(copy->getAreaEle(), nullptr);
    EXPECT_EQ(copy->getColorIndex(), 2);
    EXPECT_EQ(rowsOf(*copy).size(), rows.size());
    EXPECT_EQ(copy->getDotCount(), 25);
}

TEST(GridDotCopy, CopyToLeavesRowsAndTargetSettingOut)
{
    CKGridDot g;
    smallDotGrid(g);
    g.m_dLMargin = 4.0;
    g.m_iDivideInterval = 7;
    ASSERT_TRUE(g.generateDots(0));
    CKGridDot target;
    // A value set only in the target, so that it shows whether copyTo overwrites the engrave
    // setting.
    target.engraveSetting.m_dWorkSpeedS = 33.0;
    g.copyTo(&target);
    EXPECT_EQ(target.getRows(), nullptr);
    EXPECT_DOUBLE_EQ(target.m_dLMargin, 4.0);
    EXPECT_EQ(target.m_iDivideInterval, 7);
    EXPECT_DOUBLE_EQ(target.engraveSetting.m_dWorkSpeedS, 33.0);
    // copyInto goes further than copyTo: the same target, without rows a moment ago, now has the
    // 25 dots.
    g.copyInto(&target);
    EXPECT_EQ(target.getDotCount(), 25);
}

TEST(GridDotLayout, CentredDotGridThroughTheCentre)
{
    CKGridDot g;
    smallDotGrid(g);
    ASSERT_TRUE(g.generateDots(0));
    EXPECT_EQ(rowYs(g), (std::vector<double>{1, 3, 5, 7, 9}));
    for (const CKGridDotRow* r : *g.getRows()) {
        EXPECT_EQ(markXs(*r), (std::vector<double>{1, 3, 5, 7, 9}));
        EXPECT_DOUBLE_EQ(r->getEnergy(100), 100.0);
        for (const CKGridDotLine* l : r->m_pLines) {
            EXPECT_EQ(l->isLIne, 0);
            // No gradient is set, so the default mark time of 100 holds for the dots throughout,
            // as the energy of 100 does for the rows.
            EXPECT_EQ(l->markTime, 100);
            EXPECT_DOUBLE_EQ(l->markPt.y, r->rowY);
        }
    }
}

TEST(GridDotLayout, ContinuousLinesOneRunPerRow)
{
    CKGridDot g;
    smallDotGrid(g);
    g.m_iLGPMode = 1;
    ASSERT_TRUE(g.generateDots(0));
    ASSERT_EQ(g.getDotRowCount(), 5);
    for (const CKGridDotRow* r : *g.getRows()) {
        // The dot pitch of 2 plays no part in this mode: a row is one run, which ends 0.001 mm
        // short of the 10 mm width.
        ASSERT_EQ(r->m_pLines.size(), 1u);
        EXPECT_DOUBLE_EQ(r->m_pLines[0]->dotStartx, 0.0);
        EXPECT_DOUBLE_EQ(r->m_pLines[0]->dotEndx, 9.999);
    }
}

TEST(GridDotLayout, AutomaticInterlaceShiftsOddRowsByHalfAPitch)
{
    CKGridDot g;
    smallDotGrid(g);
    g.m_bCrossPosition = 1;
    ASSERT_TRUE(g.generateDots(0));
    const auto& rows = *g.getRows();
    ASSERT_EQ(rows.size(), 5u);
    // Rows are sorted by y, so index 2 is the row through the centre, which keeps its places. Its
    // neighbour at y 3 moves by half the pitch of 2, and as dots on both edges count, it holds six
    // instead of five.
    EXPECT_EQ(markXs(*rows[2]), (std::vector<double>{1, 3, 5, 7, 9}));  // y 5, phase 1
    EXPECT_EQ(markXs(*rows[1]), (std::vector<double>{0, 2, 4, 6, 8, 10}));  // y 3, phase 0
}

TEST(GridDotLayout, SegmentsGrowAwayFromTheLitEdge)
{
    CKGridDot g;
    g.m_dGridWidth = 10.0;
    g.m_dGridHeight = 6.0;
    g.m_dGridSize = 1.0;
    g.m_dRowDistance = 2.0;
    g.m_dColDistance = 4.0;
    g.m_dGridGrads = 200.0;  // µm per row
    g.m_iDotDirection = 0;   // lit at the top: rows downwards only
    g.m_iLGPMode = 0;
    g.setDisplaySetting(nullptr);
    ASSERT_TRUE(g.generateDots(0));
    EXPECT_EQ(rowYs(g), (std::vector<double>{0, 2, 4, 6}));
    // Row k carries segments of 1 + 0.2 k mm centred at 5, 1 and 9.
    const auto rows = rowsOf(g);
    for (size_t k = 0; k < rows.size(); ++k) {
        // The last row has k = 3 and segments of 1.6 mm. Around 1 and 9 they span 0.2 to 1.8 and
        // 8.2 to 9.8, still inside the 10 mm plate, so no row loses a segment at the edge.
        const double size = 1.0 + 0.2 * k;
        ASSERT_EQ(rows[k].second.size(), 3u) << k;
        EXPECT_NEAR(rows[k].second[1].end - rows[k].second[1].start, size, 1e-9);
        EXPECT_NEAR(rows[k].second[1].mx, 5.0, 1e-9);
    }
}

TEST(GridDotLayout, RadialYieldsAnEmptyRowList)
{
    CKGridDot g;
    smallDotGrid(g);
    g.m_iDotDirection = 3;
    EXPECT_TRUE(g.generateDots(0));
    // The list must exist and be empty: this layout succeeds without rows, which differs from a
    // grid that was never generated.
    ASSERT_NE(g.getRows(), nullptr);
    EXPECT_EQ(g.getDotRowCount(), 0);
}

TEST(GridDotLayout, CellsMergeIntoSharedRows)
{
    CKGridDot g;
    smallDotGrid(g);
    g.m_iColNum = 2;
    g.m_iRowNum = 2;
    g.m_dGapX = g.m_dGapY = 2.0;
    ASSERT_TRUE(g.generateDots(0));
    // A cell is 10 mm wide and the gap 2, so the second one starts at 12 and its first dot lies at
    // 13. Cells side by side put their dots into the same row: 10 rows come out, not 20. The box
    // ends at 10 + 2 + 10 = 22.
    EXPECT_EQ(rowYs(g), (std::vector<double>{1, 3, 5, 7, 9, 13, 15, 17, 19, 21}));
    EXPECT_EQ(markXs(*(*g.getRows())[0]), (std::vector<double>{1, 3, 5, 7, 9, 13, 15, 17, 19, 21}));
    EXPECT_DOUBLE_EQ(g.getBBox().right, 22.0);
}

TEST(GridDotLayout, WalksThatCannotEnd)
{
    struct Case {
        double rowPitch, dotPitch;
        bool ok;
        int rows;
    };
    // Zero or negative pitches end the walk; a tiny positive one fails.
    const Case cases[] = {{0.0, 2.0, true, 1}, {-1.0, 2.0, true, 1}, {2.0, 0.0, true, 0},
                          {0.0001, 2.0, false, 0}, {2.0, 0.0001, false, 0}};
    for (const Case& c : cases) {
        CKGridDot g;
        smallDotGrid(g);
        g.m_dRowDistance = c.rowPitch;
        g.m_dColDistance = c.dotPitch;
        EXPECT_EQ(g.generateDots(0), c.ok) << c.rowPitch << " " << c.dotPitch;
        EXPECT_EQ(g.getDotRowCount(), c.rows) << c.rowPitch << " " << c.dotPitch;
    }
}

// A crafted document cannot make a generation run for ever or fill the
// memory: a pattern of more rows and items than a document's budget, or a
// walk of more steps than it, fails the generation and leaves no rows.
TEST(GridDotLayout, PatternsBeyondTheBudgetFail)
{
    // A budget of 5,000,000 rows and dots and 40,000,000 steps.
    const DocumentLimits limits(5000000, 40000000);
    // Tables of some 5,000 stations across and down: 25,000,000 items.
    CKGridDot table;
    table.m_dGridWidth = table.m_dGridHeight = 10000.0;
    table.m_iLGPMode = 2;
    table.XDistArray = new std::vector<double>{2, 2, 2};
    table.XSizeArray = new std::vector<double>{1, 1, 1};
    table.YDistArray = new std::vector<double>{2, 2, 2};
    table.YSizeArray = new std::vector<double>{1, 1, 1};
    EXPECT_FALSE(table.generateDots(0));
    EXPECT_EQ(table.getDotRowCount(), 0);
    // The same tables over 10 mm: 6 x 6 items.
    table.m_dGridWidth = table.m_dGridHeight = 10.0;
    // The same element succeeds after a failure, so a budget overrun leaves nothing behind that
    // blocks the next generation.
    EXPECT_TRUE(table.generateDots(0));
    EXPECT_EQ(table.getDotRowCount(), 6);

    // Rows 0.001 mm apart from the centre, without dots: over 20 m, 10,000,000
    // steps each way end; over 60 m, 30,000,000 pass the budget's 40,000,000.
    for (const double height : {20000.0, 60000.0}) {
        CKGridDot walk;
        smallDotGrid(walk);
        walk.m_dGridHeight = height;
        walk.m_dRowDistance = 0.001;
        walk.m_dColDistance = 0.0;
        // Both ways together the walk takes 20,000,000 steps at 20 m, within the budget, and
        // 60,000,000 at 60 m. The row count is 0 in both cases because the dot pitch is 0, so only
        // the return value tells them apart.
        EXPECT_EQ(walk.generateDots(0), height < 30000.0) << height;
        EXPECT_EQ(walk.getDotRowCount(), 0) << height;
    }
}

TEST(GridDotLayout, LimitedMarkTimeWithoutStepsDoesNotDivideByZero)
{
    CKGridDot g;
    smallDotGrid(g);
    g.m_bLimitMkTime = 1;
    // Far from the starting time of 100, so that any part of the rise towards the limit would show
    // in the dots.
    g.m_iMkTimeLimited = 400;
    g.m_dGridWidth = g.m_dGridHeight = 1.0;  // trunc(1/2) = 0 steps
    ASSERT_TRUE(g.generateDots(0));
    for (const CKGridDotRow* r : *g.getRows())
        for (const CKGridDotLine* l : r->m_pLines)
            EXPECT_EQ(l->markTime, 100);
}

TEST(GridDotLayout, AreaClipKeepsDotsInsideTheMovedArea)
{
    CKGridDot g;
    smallDotGrid(g);
    // The area is scanned with its box's corner at the origin: 0..6 wide.
    g.setAreaEle(buildRoundedRectPath(CKRect(20, 30, 26, 40), 0, 0, 0));
    ASSERT_TRUE(g.generateDots(0));
    // The area is 10 mm high, so the five rows stay, while its width of 6 cuts the dots at 7 and
    // 9. Scanned at its real place, from 20 on, it would miss the grid altogether.
    ASSERT_EQ(g.getDotRowCount(), 5);
    for (const CKGridDotRow* r : *g.getRows())
        EXPECT_EQ(markXs(*r), (std::vector<double>{1, 3, 5}));

    CKGridDot outside;
    smallDotGrid(outside);
    outside.m_bGridVert = 1;
    outside.setTransformer(CKTransformer(1, 0, 5, 0, 1, 7));
    // Half a millimetre from the corner does not reach the first dot at 1, 1, so nothing is left
    // and the generation fails.
    outside.setAreaEle(buildRoundedRectPath(CKRect(0, 0, 0.5, 0.5), 0, 0, 0));
    const CKRect before = outside.getAreaEle()->getBBox();
    EXPECT_FALSE(outside.generateDots(0));
    EXPECT_EQ(outside.getDotRowCount(), 0);
    // Generation moves the area for the scan and must put it back even when it fails. Dropping the
    // cached box forces a new one from the path's points; the old one could hide a shift.
    outside.getAreaEle()->invalidateBBox();
    const CKRect after = outside.getAreaEle()->getBBox();
    EXPECT_NEAR(after.left, before.left, 1e-9);
    EXPECT_NEAR(after.bottom, before.bottom, 1e-9);
}

TEST(GridDotLayout, DensityTable)
{
    CKGridDot g;
    smallDotGrid(g);
    g.m_iLGPMode = 0;
    g.densityTableX = g.densityTableY = 2;
    g.densityRatioArray = new std::vector<double>{1, 1, 1, 1};
    ASSERT_TRUE(g.generateDots(0));
    CKGridDot plain;
    smallDotGrid(plain);
    plain.m_iLGPMode = 0;
    ASSERT_TRUE(plain.generateDots(0));
    const auto a = rowsOf(g), b = rowsOf(plain);
    // Ratios of 1 must change nothing, so the grid with a table is compared with the same grid
    // without one.
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i)
        for (size_t j = 0; j < a[i].second.size(); ++j)
            EXPECT_DOUBLE_EQ(a[i].second[j].start, b[i].second[j].start);

    // Ratios 2 on the right half: runs there get twice as long.
    *g.densityRatioArray = {2, 2, 2, 2};
    ASSERT_TRUE(g.generateDots(0));
    // Row 0 has segments centred at 1, 3, 5, 7 and 9, and index 2 is the middle one. Its size of 1
    // mm times the ratio of 2 gives 2 mm.
    const CKGridDotLine* l = (*g.getRows())[0]->m_pLines[2];
    EXPECT_NEAR(l->dotEndx - l->dotStartx, 2.0, 1e-9);

    // Tables too small, short ratio lists and tiny cells have no effect.
    struct Bad {
        int nx, ny;
        size_t count;
        double w;
    };
    // In turn: a table only 1 wide, 4 ratios where 3 by 3 needs 9, and a plate of 0.005 mm. The
    // ratios are 3.0, so a result of 1.0 means the table was ignored.
    for (const Bad& c : {Bad{1, 3, 9, 10}, Bad{3, 3, 4, 10}, Bad{3, 3, 9, 0.005}}) {
        CKGridDot d;
        d.densityTableX = c.nx;
        d.densityTableY = c.ny;
        d.m_dGridWidth = d.m_dGridHeight = c.w;
        d.densityRatioArray = new std::vector<double>(c.count, 3.0);
        EXPECT_DOUBLE_EQ(d.getDensityRatio(5, 5), 1.0);
    }
    CKGridDot far;
    far.densityTableX = far.densityTableY = 2;
    far.m_dGridWidth = far.m_dGridHeight = 10;
    far.densityRatioArray = new std::vector<double>{1, 2, 3, 4};
    // Points off the plate take the value of the nearest corner: the first ratio far to the upper
    // left, the last far to the lower right.
    EXPECT_DOUBLE_EQ(far.getDensityRatio(-50, -50), 1.0);
    EXPECT_DOUBLE_EQ(far.getDensityRatio(500, 500), 4.0);
}

TEST(GridDotLayout, TableLayoutPiecewise)
{
    CKGridDot g;
    g.m_dGridWidth = g.m_dGridHeight = 10.0;
    g.m_iLGPMode = 2;
    g.XDistArray = new std::vector<double>{2, 2, 2};
    g.XSizeArray = new std::vector<double>{1, 1, 1};
    g.YDistArray = new std::vector<double>{2, 2, 2};
    g.YSizeArray = new std::vector<double>{1, 1, 1};
    ASSERT_TRUE(g.generateDots(0));
    // Stations 5 mm apart with equal pitch 2: from 5 -/+ 1 outwards.
    EXPECT_EQ(rowYs(g), (std::vector<double>{0, 2, 4, 6, 8, 10}));
    EXPECT_EQ(markXs(*(*g.getRows())[0]), (std::vector<double>{0, 2, 4, 6, 8, 10}));
}

TEST(GridDotBox, SlopedAndRotatedDotsStayInsideTheBox)
{
    for (int slope : {10, -10, 0}) {
        for (double rotate : {0.0, 30.0}) {
            CKGridDot g;
            smallDotGrid(g);
            g.m_iSlope = slope;
            g.m_dRotate = rotate;
            ASSERT_TRUE(g.generateDots(0));
            const CKRect box = g.getBBox();
            for (const CKGridDotRow* r : *g.getRows()) {
                for (const CKGridDotLine* l : r->m_pLines) {
                    // y grows downwards, so top is the smaller bound. The margin of 1e-9 allows
                    // for rounding in the rotation and the slope.
                    EXPECT_GE(l->markPt.y, box.top - 1e-9) << slope << " " << rotate;
                    EXPECT_LE(l->markPt.y, box.bottom + 1e-9) << slope << " " << rotate;
                    EXPECT_GE(l->markPt.x, box.left - 1e-9) << slope << " " << rotate;
                    EXPECT_LE(l->markPt.x, box.right + 1e-9) << slope << " " << rotate;
                }
            }
            if (slope > 0 && rotate == 0.0) {
                // The slope is in degrees: tan(10°) is about 0.1763, which over the width of 10 mm
                // lifts the top edge to about -1.763.
                EXPECT_NEAR(box.top, -std::tan(10.0 / 180.0 * 3.14159265358979323846) * 10.0, 1e-9);
            }
        }
    }
}

#include "orvex/settings/app_setting.h"
#include "orvex/settings/device.h"
#include "orvex/settings/setting.h"

TEST(GridDotLayout, StandardByStepSnapsToWholeMachineSteps)
{
    CKSetting s;
    s.addDevice(CKDevice::newDefaultArmDevice());
    CKSetting* previous = setAppSetting(&s);
    // The steps are in micrometres and the grid in millimetres, hence the division. They are read
    // while s is installed, the setting under which the grid is generated.
    const double stepX = CKLGPDisplaySetting::getStepX() / 1000.0;
    const double stepY = CKLGPDisplaySetting::getStepY() / 1000.0;
    ASSERT_GT(stepX, 0.0);
    ASSERT_GT(stepY, 0.0);
    s.getLgpDisplaySetting()->m_bStandardByStep = 1;
    CKGridDot g;
    smallDotGrid(g);
    g.m_iLGPMode = 0;
    g.m_dColDistance = 2.0037;
    g.m_dRowDistance = 1.3333;
    g.m_dGridSize = 0.7777;
    const bool ok = g.generateDots(0);
    // The previous setting goes back before the result is asserted. A failed ASSERT returns at
    // once, and the application would then be left pointing to s, which ends with this test.
    setAppSetting(previous);
    ASSERT_TRUE(ok);
    // True when v is a whole number of steps to within a millionth of a step, which absorbs the
    // rounding of the division.
    auto whole = [](double v, double step) {
        const double k = v / step;
        return std::fabs(k - std::round(k)) < 1e-6;
    };
    const auto& rows = *g.getRows();
    for (const CKGridDotRow* r : rows) {
        // Distances are measured from the row's first start, since the snapping concerns pitch and
        // length and the pattern itself need not begin on a step. Checking starts and ends alike
        // covers both.
        const double first = r->m_pLines.front()->dotStartx;
        for (const CKGridDotLine* l : r->m_pLines) {
            EXPECT_TRUE(whole(l->dotStartx - first, stepX)) << l->dotStartx;
            EXPECT_TRUE(whole(l->dotEndx - first, stepX)) << l->dotEndx;
        }
        EXPECT_TRUE(whole(r->rowY - rows.front()->rowY, stepY)) << r->rowY;
    }
}
