// Dot grids beyond what generation may build: refused before anything is
// allocated, with a message that names the grid, when read from a document
// and when generated; the merge of many cells stays linear; a dot gap of 0
// lays touching dots.
#include <gtest/gtest.h>

#include "orvex/document/dru_class_factory.h"
#include "orvex/lgp/grid_dot.h"
#include "orvex/lgp/lgp_grid.h"
#include "shapecore/model/text_feeder.h"

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

struct Refused {
    const char* name;
    const char* properties;  // the grid's text after "CKGridDot("
    const char* reason;      // what the message says after the grid's name
};

// Damaged or crafted documents (the grid's own text, as a document holds it).
const Refused kRefused[] = {
    {"radial grid of 2147483647 x 2147483647 cells",
     "m_dGridWidth=3.000000,m_dGridHeight=3.000000,m_iDotDirection=3,m_iRowNum=2147483647,m_iColNum=2147483647)",
     "more than 20000000 cells"},
    {"negative count", "m_iRowNum=-3,m_iColNum=2)", "a negative number of cells"},
    {"negative width", "m_dGridWidth=-300.000000)", "a negative width or height"},
    {"value beyond range", "m_dShiftX=10000000000.000000)", "not a number or beyond"},
    {"4500 x 4500 mm at 1 mm pitch",
     "m_dGridWidth=4500.000000,m_dGridHeight=4500.000000,m_dGridSize=0.500000,m_dRowDistance=1.000000,"
     "m_dColDistance=1.000000,m_iDotDirection=1,m_iLGPMode=2)",
     "more than 20000000 dots"},
    {"table stations of 0.000001 mm",
     "m_iLGPMode=2,XDistArray=0.000001,XDistArray=0.000001,XDistArray=0.000001,YDistArray=0.000001,"
     "YDistArray=0.000001,YDistArray=0.000001)",
     "pitch tables give more than 20000000 dots"},
    {"a pitch below the smallest", "m_dColDistance=0.000100,m_iLGPMode=2)", "a pitch below 0.001 mm"},
};

int readGrid(CKGridDot& grid, const std::string& properties, std::string& error)
{
    CKStringTextFeeder f("(" + properties);
    CDRUClassFactory factory;
    char err[IKTextable::ERROR_SIZE] = "";
    const int rc = grid.fromText(&f, err, &factory);
    error = err;
    return rc;
}

} // namespace

TEST(GridDotLimits, OutOfBoundsGridsAreRefusedWithAMessageNamingThem)
{
    for (const Refused& c : kRefused) {
        SCOPED_TRACE(c.name);
        CKGridDot grid;
        std::string error;
        EXPECT_EQ(readGrid(grid, c.properties, error), IKTextable::PARSE_SYNTAX_ERROR);
        EXPECT_EQ(error.rfind("CKGridDot: Dot grid ", 0), 0u) << error;
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
        // Generation (which the reader ran) built nothing, and the check the
        // dialogs run first refuses it the same way.
        EXPECT_EQ(grid.getRows(), nullptr);
        EXPECT_NE(grid.getGenerateError().ToUtf8().find(c.reason), std::string::npos);
        CString why;
        EXPECT_FALSE(grid.checkGeneration(why));
        EXPECT_NE(why.ToUtf8().find(c.reason), std::string::npos);
    }
}

TEST(GridDotLimits, LineGridWithARefusedDirectionIsRefused)
{
    CKStringTextFeeder f("(m_dWidth=-500.000000,m_dHeight=500.000000)");
    CDRUClassFactory factory;
    char err[IKTextable::ERROR_SIZE] = "";
    CKLGPGrid grid(1);
    EXPECT_EQ(grid.fromText(&f, err, &factory), IKTextable::PARSE_SYNTAX_ERROR);
    EXPECT_NE(std::string(err).find("a negative width or height"), std::string::npos) << err;
}

TEST(GridDotLimits, ManyCellsMergeInLinearWork)
{
    struct Case {
        const char* name;
        double gap;  // along the rows, between 1 mm cells
        int mode;
        int items;   // what the merged row holds
    };
    // One dot per cell side by side, merged by the rows' bounds alone; runs
    // in cells stacked on each other, where each new cell's first run is
    // found overlapping through the row's index and the cell is dropped.
    const Case cases[] = {{"one-dot cells side by side", 0.0, 2, 80000}, {"stacked cells", -1.0, 0, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CKGridDot g;
        g.m_dGridWidth = g.m_dGridHeight = 1.0;
        g.m_dGridSize = 0.5;
        g.m_dRowDistance = g.m_dColDistance = 2.0;
        g.m_iDotDirection = 1;
        g.m_iLGPMode = c.mode;
        g.m_iColNum = 80000;
        g.m_dGapX = c.gap;
        ASSERT_TRUE(g.generateDots(0)) << g.getGenerateError().ToUtf8();
        ASSERT_EQ(g.getDotRowCount(), 1);
        EXPECT_EQ(g.getDotCount(), c.items);
        EXPECT_LE(g.getMergeWork(), 2u * static_cast<size_t>(c.items));
    }
}

TEST(GridDotLimits, DotGapOfZeroLaysTouchingDots)
{
    for (int mode : {2, 0}) {
        SCOPED_TRACE(mode);
        CKGridDot g;
        g.m_dGridWidth = g.m_dGridHeight = 10.0;
        g.m_dGridSize = 1.0;
        g.m_dRowDistance = 2.0;
        g.m_dColDistance = 0.0;       // the gap between the dots' ends
        g.m_bDotDistanceStyle = 0;    // "End"
        g.m_iDotDirection = 1;
        g.m_iLGPMode = mode;
        ASSERT_TRUE(g.generateDots(0));
        ASSERT_EQ(g.getDotRowCount(), 5);
        for (const CKGridDotRow* row : *g.getRows()) {
            ASSERT_GE(row->m_pLines.size(), 9u);
            for (size_t i = 1; i < row->m_pLines.size(); ++i)
                EXPECT_NEAR(row->m_pLines[i]->markPt.x - row->m_pLines[i - 1]->markPt.x, 1.0, 1e-9);
        }
    }
}
