// Dot grids beyond what generation may build: refused before anything is
// allocated, with a message that names the grid, when read from a document
// and when generated; one budget for every grid of a document, counted in
// the program as a read counts it; the budget's size from the machine's
// memory; the merge of many cells stays linear; a dot gap of 0 lays touching
// dots. The figures below are those of a budget of 5,000,000 rows and dots
// and 40,000,000 layout steps, set through the budget's seam.
#include <gtest/gtest.h>

#include "lgp/lgp_budget_support.h"
#include "orvex/document/document.h"
#include "orvex/document/dru_class_factory.h"
#include "orvex/document/generation_budget.h"
#include "orvex/lgp/grid_dot.h"
#include "orvex/lgp/lgp_grid.h"
#include "platform/message_box.h"
#include "platform/path_map.h"
#include "shapecore/model/compound.h"
#include "shapecore/model/line_to.h"
#include "shapecore/model/path.h"
#include "shapecore/model/root_compound.h"
#include "shapecore/model/text_feeder.h"

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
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
     "more than 40000000 cells"},
    {"negative count", "m_iRowNum=-3,m_iColNum=2)", "a negative number of cells"},
    {"negative width", "m_dGridWidth=-300.000000)", "a negative width or height"},
    {"value beyond range", "m_dShiftX=10000000000.000000)", "not a number or beyond"},
    {"4500 x 4500 mm at 1 mm pitch",
     "m_dGridWidth=4500.000000,m_dGridHeight=4500.000000,m_dGridSize=0.500000,m_dRowDistance=1.000000,"
     "m_dColDistance=1.000000,m_iDotDirection=1,m_iLGPMode=2)",
     "more than 5000000 rows and dots"},
    {"table stations of 0.000001 mm",
     "m_iLGPMode=2,XDistArray=0.000001,XDistArray=0.000001,XDistArray=0.000001,YDistArray=0.000001,"
     "YDistArray=0.000001,YDistArray=0.000001)",
     "pitch tables give more than 5000000 rows and dots"},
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
    const DocumentLimits limits(5000000, 40000000);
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

namespace {

// A dot grid of W x H mm: 0.5 mm dots 1 mm apart on rows 1 mm apart, laid
// from the centre ((W + 1) x (H + 1) dots on H + 1 rows for whole sizes).
CKGridDot* dotGrid(double w, double h)
{
    auto* g = new CKGridDot;
    g->m_dGridWidth = w;
    g->m_dGridHeight = h;
    g->m_dGridSize = 0.5;
    g->m_dRowDistance = g->m_dColDistance = 1.0;
    g->m_iDotDirection = 1;
    g->m_iLGPMode = 2;
    return g;
}

// A line grid of W x H mm with lines `pitch` apart both ways.
CKLGPGrid* lineGrid(double w, double h, double pitch)
{
    auto* g = new CKLGPGrid(1);
    g->m_dWidth = w;
    g->m_dHeight = h;
    g->m_dVerDistance = g->m_dHorDistance = pitch;
    return g;
}

// The text of a tree holding the elements (not generated: as a crafted
// document holds them).
std::string treeText(const std::vector<CKElement*>& elements)
{
    CKRootCompound root;
    for (CKElement* e : elements)
        root.addChildElement(e);
    CKStringTextFeeder f;
    root.writeText(&f);
    return f.text();
}

int readTree(const std::string& text, CDRUClassFactory& factory, std::string& error)
{
    CKStringTextFeeder f(text);
    char err[IKTextable::ERROR_SIZE] = "";
    int result = 0;
    delete CKTextFileParser::readObject(&f, &factory, err, result);
    error = err;
    return result;
}

} // namespace

// Documents of a few kilobytes that would need gigabytes: a line grid of
// 100 x 100 m at 0.01 mm (two children of 10,000,001 lines) and four grids
// of 10,000,000 dots each. Each is refused at its first grid, naming it,
// before a row is built: the count stops once the rows and dots pass the
// document's budget, and nothing is taken from it.
TEST(GridDotLimits, DocumentsBeyondTheBudgetAreRefusedBeforeAnythingIsBuilt)
{
    const DocumentLimits limits(5000000, 40000000);
    struct Case {
        const char* name;
        std::function<std::vector<CKElement*>()> elements;
        const char* says;
    };
    const Case cases[] = {
        {"line grid of 100 m at 0.01 mm", [] { return std::vector<CKElement*>{lineGrid(100000, 100000, 0.01)}; },
         "Line grid 100000 x 100000 mm, vertical lines: more than 5000000 rows and dots"},
        {"four grids of 10,000,000 dots",
         [] {
             std::vector<CKElement*> v;
             for (int i = 0; i < 4; ++i)
                 v.push_back(dotGrid(3161, 3161));
             return v;
         },
         "Dot grid 3161 x 3161 mm, 1 x 1 cells: more than 5000000 rows and dots"},
    };
    const std::filesystem::path folder = std::filesystem::path(std::getenv("ORVEX_HOME")) / "budget";
    std::filesystem::create_directories(folder);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string text = treeText(c.elements());
        EXPECT_LT(text.size(), 12000u);
        CDRUClassFactory factory;
        std::string error;
        EXPECT_LT(readTree(text, factory, error), 0);
        EXPECT_NE(error.find(c.says), std::string::npos) << error;
        // Nothing was taken, and the count walked about as many steps as the
        // budget has rows and dots (a whole walk takes over 20,000,000).
        const CKGenerationBudget& spent = factory.generationBudget(0, 0);
        EXPECT_EQ(spent.piecesUsed(), 0u);
        EXPECT_LT(spent.stepsUsed(), 5000000u + 5000000u / 100);

        // The same drawing saved as a document is refused on open, with
        // the message naming the grid. It is no damaged file (it opens on
        // a machine of more memory): the message says its grids need more
        // than this machine's budget allows, which is 5,000,000 rows and
        // dots of 96 bytes, 0.48 GB, and ends there.
        CKDoc doc;
        for (CKElement* e : c.elements())
            doc.getRootCompound()->addChildElement(e);
        const std::wstring path = (folder / "crafted.dru").wstring();
        ASSERT_TRUE(doc.writeCopy(CString(path.c_str())));
        platform::clearShownMessageBoxes();
        CKDoc back;
        EXPECT_FALSE(back.OnOpenDocument(path.c_str()));
        ASSERT_EQ(platform::shownMessageBoxes().size(), 1u);
        const std::string says = platform::shownMessageBoxes()[0].text.ToUtf8();
        EXPECT_NE(says.find(c.says), std::string::npos) << says;
        EXPECT_EQ(says.rfind("The document " + platform::mapPath(path) +
                                 " was not opened: its grids need more rows and dots than this machine's budget "
                                 "allows (",
                             0),
                  0u)
            << says;
        EXPECT_NE(says.find("). This machine allows a document 5000000 rows and dots (0.48 GB of memory at 96 "
                            "bytes each); the document would need more than 0.48 GB."),
                  std::string::npos)
            << says;
        EXPECT_EQ(says.find("damaged"), std::string::npos) << says;
        EXPECT_EQ(says.find("text ends"), std::string::npos) << says;
        EXPECT_EQ(says.find("CKLGPGrid"), std::string::npos) << says;
    }
    platform::clearShownMessageBoxes();
    std::filesystem::remove_all(folder);
}

// A document whose grid takes more layout work than the machine's budget
// allows (a grid of 101 x 101 dots within the rows and dots, beyond 1,000
// layout steps) is refused on open as beyond the budget, not as damaged.
TEST(GridDotLimits, ADocumentBeyondTheLayoutStepsIsRefusedAsBeyondTheBudget)
{
    const DocumentLimits limits(5000000, 1000);
    const std::filesystem::path folder = std::filesystem::path(std::getenv("ORVEX_HOME")) / "steps";
    std::filesystem::create_directories(folder);
    CKDoc doc;
    doc.getRootCompound()->addChildElement(dotGrid(100, 100));
    const std::wstring path = (folder / "steps.dru").wstring();
    ASSERT_TRUE(doc.writeCopy(CString(path.c_str())));
    platform::clearShownMessageBoxes();
    CKDoc back;
    EXPECT_FALSE(back.OnOpenDocument(path.c_str()));
    ASSERT_EQ(platform::shownMessageBoxes().size(), 1u);
    EXPECT_EQ(platform::shownMessageBoxes()[0].text.ToUtf8(),
              "The document " + platform::mapPath(path) +
                  " was not opened: its grids take more layout work than this machine's budget allows (Dot grid "
                  "100 x 100 mm, 1 x 1 cells: more than 1000 layout steps). This machine allows a document 1000 "
                  "layout steps.");
    platform::clearShownMessageBoxes();
    std::filesystem::remove_all(folder);
}

// Every grid of a document draws on one budget: each takes its rows and
// dots (a line grid both children's, rows stored with a grid alike), and
// the first grid that needs more than is left is refused with what was
// left. Grids of 10 x 10 mm hold 11 rows of 11 dots (132); a line grid's
// children 11 lines of one run each (22 each).
TEST(GridDotLimits, EveryGridOfADocumentDrawsOnOneBudget)
{
    struct Case {
        const char* name;
        std::function<std::vector<CKElement*>()> elements;
        size_t limit;
        const char* says;  // empty: read
        size_t used;
    };
    auto stored = [] {
        // A grid with a filter area keeps its rows in its text (132 rows
        // and dots, read one by one).
        CKGridDot* g = dotGrid(10, 10);
        g->setFilterArea(new CKPath);
        EXPECT_TRUE(g->generateDots(0));
        return g;
    };
    const Case cases[] = {
        {"two dot grids and a line grid within the budget",
         [] { return std::vector<CKElement*>{dotGrid(10, 10), dotGrid(10, 10), lineGrid(10, 10, 1)}; }, 308, "",
         308},
        {"a third dot grid beyond it",
         [] { return std::vector<CKElement*>{dotGrid(10, 10), dotGrid(10, 10), dotGrid(10, 10)}; }, 300,
         "Dot grid 10 x 10 mm, 1 x 1 cells: more than the 36 rows and dots left of the document's 300", 264},
        {"a line grid's second child beyond it",
         [] { return std::vector<CKElement*>{dotGrid(10, 10), dotGrid(10, 10), lineGrid(10, 10, 1)}; }, 300,
         "Line grid 10 x 10 mm, horizontal lines: more than the 14 rows and dots left of the document's 300", 286},
        {"rows stored with a grid", [&] { return std::vector<CKElement*>{dotGrid(10, 10), stored()}; }, 200,
         "Dot grid 10 x 10 mm, 1 x 1 cells: more than the 68 rows and dots left of the document's 200", 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CDRUClassFactory factory;
        factory.generationBudget(c.limit, 40000000);
        std::string error;
        const int result = readTree(treeText(c.elements()), factory, error);
        if (c.says[0] == 0) {
            EXPECT_GE(result, 0) << error;
        } else {
            EXPECT_LT(result, 0);
            EXPECT_NE(error.find(c.says), std::string::npos) << error;
        }
        EXPECT_EQ(factory.generationBudget(0, 0).piecesUsed(), c.used);
    }

    // The program counts what the document's grids take the same way.
    const DocumentLimits limits(300, 40000000);
    CKRootCompound root;
    CKGridDot* dots = dotGrid(10, 10);
    ASSERT_TRUE(dots->generateDots(0));
    CKLGPGrid* lines = lineGrid(10, 10, 1);
    ASSERT_TRUE(lines->generate(0));
    auto* group = new CKCompound;
    group->addChildElement(lines);
    root.addChildElement(dots);
    root.addChildElement(group);
    EXPECT_EQ(dots->getPieceCount(), 132u);
    EXPECT_EQ(lines->getPieceCount(), 44u);
    EXPECT_EQ(generationBudgetLeft(&root).piecesUsed(), 176u);
    EXPECT_EQ(generationBudgetLeft(&root, dots).piecesUsed(), 44u);
    EXPECT_EQ(generationBudgetLeft(&root, group).piecesUsed(), 132u);
    // A third grid is refused with what a read would say.
    CKGridDot* third = dotGrid(10, 10);
    ASSERT_TRUE(third->generateDots(0));
    CKObList added;
    added.AddTail(third);
    EXPECT_EQ(generationRefusalToAdd(&root, added),
              CString(L"Dot grid 10 x 10 mm, 1 x 1 cells: more than the 124 rows and dots left of the "
                      L"document's 300."));
    added.RemoveAll();
    delete third;
}

namespace {

// A closed path through the points (a U for the clip: rows below y = 4
// cross it in two spans).
CKPath* pathThrough(std::initializer_list<CKPoint> points)
{
    auto it = points.begin();
    auto* path = new CKPath(*it);
    for (++it; it != points.end(); ++it)
        path->addSegment(new CKLineTo(*it));
    return path;
}

CKPath* uShape()
{
    return pathThrough({{0, 0}, {10, 0}, {10, 10}, {6, 10}, {6, 4}, {4, 4}, {4, 10}, {0, 10}, {0, 0}});
}

} // namespace

// What the program counts of a grid is what reading it back takes, for
// every kind of grid: cells whose rows merge (they take more than they
// hold), a turned grid, runs a fill area splits, rows stored with a grid, a
// table layout, line grids. Copies count as their originals.
TEST(GridDotLimits, TheProgramCountsAGridAsItsReadTakesIt)
{
    const DocumentLimits limits(5000000, 40000000);
    struct Case {
        const char* name;
        std::function<CKElement*()> make;  // generated in the program
    };
    const Case cases[] = {
        {"one cell", [] { return dotGrid(10, 10); }},
        {"3 x 2 cells touching",
         [] {
             CKGridDot* g = dotGrid(10, 10);
             g->m_iColNum = 3;
             g->m_iRowNum = 2;
             g->m_dGapX = g->m_dGapY = 0.0;
             return g;
         }},
        {"vertical", [] {
             CKGridDot* g = dotGrid(10, 6);
             g->m_bGridVert = 1;
             return g;
         }},
        {"runs split by a fill area", [] {
             CKGridDot* g = dotGrid(10, 10);
             g->m_iLGPMode = 1;
             g->setAreaEle(uShape());
             return g;
         }},
        {"rows stored with the grid", [] {
             CKGridDot* g = dotGrid(10, 10);
             g->setFilterArea(new CKPath(CKRect(0, 0, 4, 4)));
             return g;
         }},
        {"table layout", [] {
             CKGridDot* g = dotGrid(10, 10);
             g->XDistArray = new std::vector<double>{2, 1, 2};
             g->XSizeArray = new std::vector<double>{1, 1, 1};
             g->YDistArray = new std::vector<double>{2, 2, 2};
             g->YSizeArray = new std::vector<double>{1, 1, 1};
             return g;
         }},
        {"line grid", [] { return lineGrid(10, 10, 1); }},
        {"line grid in a fill area", [] {
             CKLGPGrid* g = lineGrid(10, 10, 1);
             g->setFillArea(uShape());
             return g;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CKElement* e = c.make();
        if (auto* dot = dynamic_cast<CKGridDot*>(e))
            ASSERT_TRUE(dot->generateDots(0)) << dot->getGenerateError().ToUtf8();
        else
            ASSERT_TRUE(static_cast<CKLGPGrid*>(e)->generate(0));
        CKRootCompound root;
        root.addChildElement(e);
        root.addChildElement(e->duplicate());
        const CKGenerationBudget counted = generationBudgetLeft(&root);
        EXPECT_GT(counted.piecesUsed(), 0u);

        CKStringTextFeeder f;
        root.writeText(&f);
        CDRUClassFactory factory;
        std::string error;
        ASSERT_GE(readTree(f.text(), factory, error), 0) << error;
        EXPECT_EQ(factory.generationBudget(0, 0).piecesUsed(), counted.piecesUsed());
        EXPECT_EQ(factory.generationBudget(0, 0).stepsUsed(), counted.stepsUsed());
    }
    // Merged cells take more than they hold: what they hold is no measure.
    CKGridDot* cells = static_cast<CKGridDot*>(cases[1].make());
    ASSERT_TRUE(cells->generateDots(0));
    EXPECT_GT(cells->getReadPieces(), cells->getPieceCount());
    delete cells;
}

// The smallest budget any machine gets holds real plates: counted as a
// read counts them (the walk alone, nothing built), a 2,440 x 1,220 mm plate
// at 0.5 mm takes 4,881 dots on each of 2,441 rows with the rows, and a
// 1,200 x 500 mm one at 0.3 mm 4,001 on each of 1,667.
TEST(GridDotLimits, TheSmallestBudgetHoldsRealPlates)
{
    const DocumentLimits limits(CKGenerationBudget::MIN_DOCUMENT_PIECES,
                                CKGenerationBudget::MIN_DOCUMENT_PIECES * CKGenerationBudget::STEPS_PER_PIECE);
    struct Case {
        double w, h, pitch;
        size_t pieces;
    };
    const Case cases[] = {{2440, 1220, 0.5, 4881u * 2441u + 2441u}, {1200, 500, 0.3, 4001u * 1667u + 1667u}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.w);
        std::unique_ptr<CKGridDot> plate(dotGrid(c.w, c.h));
        plate->m_dRowDistance = plate->m_dColDistance = c.pitch;
        plate->m_dGridSize = c.pitch / 2;
        CKGenerationBudget budget = CKGenerationBudget::forDocument();
        CString why;
        EXPECT_TRUE(plate->checkGeneration(why, &budget)) << why.ToUtf8();
        EXPECT_EQ(budget.piecesUsed(), c.pieces);
        EXPECT_LT(budget.piecesUsed(), budget.pieceLimit());
    }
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
