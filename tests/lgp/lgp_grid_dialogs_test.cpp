// The dot-grid and line-grid dialogs over a view without a window: the dot
// geometry page's checks in their order and its layout walk, the start
// point, the lock of a grid laid into a shape, the power checks' exclusion;
// presets that never change the grid; Apply, OK and Cancel with the
// document's history; "Save as" refusals; the line-grid engraving page's
// shared controls.
#include <gtest/gtest.h>

#include "lgp/lgp_budget_support.h"
#include "orvex/document/document.h"
#include "orvex/lgp/grid_dot.h"
#include "orvex/lgp/lgp_grid.h"
#include "orvex/lgp/lgp_grid_dialogs.h"
#include "orvex/settings/engrave_setting.h"
#include "orvex/settings/lgp_settings.h"
#include "orvex/settings/setting.h"
#include "orvex/view/view.h"
#include "orvex/view/view_stand_in.h"
#include "platform/dialog_hook.h"
#include "shapecore/model/line_to.h"
#include "shapecore/model/path.h"
#include "shapecore/model/root_compound.h"

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <vector>

namespace {

using Page = CKLGPDotGridPageModel;
using Dlg = CKLGPGridDlgBase;

std::vector<CString> boxes(const platform::DialogScript& script)
{
    std::vector<CString> out;
    for (const auto& e : script.shown())
        if (e.kind == platform::DialogKind::MessageBox)
            out.push_back(e.text);
    return out;
}

// Every row's place and every item's values of a dot grid, or of a line
// grid's vertical then horizontal lines.
using RowValues = std::vector<std::vector<double>>;
void addRows(const CKGridDot* g, RowValues& out)
{
    if (g == nullptr || g->getRows() == nullptr)
        return;
    for (const CKGridDotRow* r : *g->getRows()) {
        std::vector<double> v{r->rowY, r->rowEnergy};
        for (const CKGridDotLine* l : r->m_pLines)
            v.insert(v.end(), {double(l->isLIne), l->dotStartx, l->dotEndx, l->markPt.x, l->markPt.y,
                               double(l->markTime)});
        out.push_back(std::move(v));
    }
}
RowValues rowsOf(CKElement* e)
{
    RowValues out;
    if (auto* line = dynamic_cast<CKLGPGrid*>(e)) {
        addRows(line->getVerGrid(), out);
        addRows(line->getHorGrid(), out);
    } else {
        addRows(dynamic_cast<CKGridDot*>(e), out);
    }
    return out;
}

// The next name dialog (Save As) gets the name and OK.
void answerName(platform::DialogScript& script, const wchar_t* name)
{
    script.answer(platform::DialogKind::Modal, [name](platform::DialogRequest& r) {
        r.model->typeText(r.model->primaryEditId(), name);
        r.model->click(IDOK);
        platform::DialogAnswer a;
        a.result = IDOK;
        return a;
    });
}

CString num(double v)
{
    CString s;
    s.Format(L"%g", v);
    return s;
}

struct Rig {
    Rig() : host(800, 600), view(&host, &doc, &setting, nullptr) { host.setView(&view); }

    // A small generated dot grid of the document (10 x 6 mm).
    CKGridDot* addGrid()
    {
        auto* g = new CKGridDot;
        g->m_dGridWidth = 10.0;
        g->m_dGridHeight = 6.0;
        g->m_dRowDistance = 1.0;
        g->m_dColDistance = 2.0;
        g->m_dGridSize = 0.5;
        EXPECT_TRUE(g->generateDots(0));
        doc.getRootCompound()->addChildElement(g);
        g->syncParent(doc.getRootCompound());
        return g;
    }
    CKElement* rootLast()
    {
        return static_cast<CKElement*>(doc.getRootCompound()->getChildElementList()->GetTail());
    }
    int undoCount() const { return static_cast<int>(doc.getUndoList().GetCount()); }

    CKSetting setting;
    CKDoc doc;
    CKImageViewHost host;
    CKView view;
};

// A page with its controls, loaded from a default grid and shown.
struct PageRig {
    PageRig()
    {
        CKGridDot grid;
        page.loadFrom(grid);
        page.init();
    }
    void set(int id, double v) { page.typeText(id, num(v)); }
    Page page;
};

} // namespace

TEST(LgpDotGridPage, ChecksInTheirOrder)
{
    struct Case {
        std::vector<std::pair<int, double>> values;
        const wchar_t* message;
        int focus;
    };
    const Case cases[] = {
        {{{Page::ID_SIZE, 0}}, L"Please enter an number bigger than 0!", Page::ID_SIZE},
        {{{Page::ID_LINE_PITCH, -1}}, L"Please enter an number bigger than 0!", Page::ID_LINE_PITCH},
        {{{Page::ID_WIDTH, 0}, {Page::ID_LINE_PITCH, 0}}, L"Please enter an number bigger than 0!", Page::ID_LINE_PITCH},
        {{{Page::ID_HEIGHT, 0}}, L"Please enter an number bigger than 0!", Page::ID_HEIGHT},
        {{{Page::ID_COL_NUM, 0}}, L"Please enter an number bigger than 0!", Page::ID_COL_NUM},
        {{{Page::ID_ROW_NUM, -2}}, L"Please enter an number bigger than 0!", Page::ID_ROW_NUM},
        // A dot as large as the board along the dots.
        {{{Page::ID_WIDTH, 5}, {Page::ID_SIZE, 5}}, L"Dot size is out of the plate size!", Page::ID_SIZE},
        // The interval belongs to "Interlace".
        {{{Page::ID_WIDTH, 5}, {Page::ID_INTERLACE_GAP, -4.5}}, L"Interlace interval is too big",
         Page::ID_INTERLACE_GAP},
        {{{Page::ID_PITCH, -1}}, L"Pitch base is not less than zero!", Page::ID_PITCH},
        {{{Page::ID_GAP_X, -1}}, L"Pitch base is not less than zero!", Page::ID_GAP_X},
        {{{Page::ID_GAP_Y, -0.5}}, L"Pitch base is not less than zero!", Page::ID_GAP_Y},
        // Dots shrinking to nothing within a line.
        {{{Page::ID_WIDTH, 100}, {Page::ID_HEIGHT, 20}, {Page::ID_SIZE_DOTS, -200}},
         L"Increment of Dots too big to generate GridDot!", Page::ID_SIZE_DOTS},
        // A line pitch that shrinks below the smallest pitch.
        {{{Page::ID_WIDTH, 20}, {Page::ID_HEIGHT, 300}, {Page::ID_LINE_PITCH, 0.1}, {Page::ID_LINE_PITCH_LINES, -1}},
         L"Gradient is too large, the Dot can not generate", Page::ID_LINE_PITCH_LINES},
        // Dot sizes growing from line to line beyond the board.
        {{{Page::ID_WIDTH, 20}, {Page::ID_HEIGHT, 300}, {Page::ID_SIZE_LINES, 1000}},
         L"Gradient is too large, the Dot can not generate", Page::ID_SIZE_LINES},
    };
    for (const Case& c : cases) {
        PageRig r;
        r.set(Page::ID_WIDTH, 20);
        r.set(Page::ID_HEIGHT, 20);
        r.page.click(Page::ID_MODE_END);
        for (const auto& [id, v] : c.values)
            r.set(id, v);
        platform::DialogScript script;
        EXPECT_FALSE(r.page.validate(true)) << CString(c.message).ToUtf8();
        ASSERT_EQ(boxes(script).size(), 1u) << CString(c.message).ToUtf8();
        EXPECT_EQ(boxes(script)[0], CString(c.message));
        EXPECT_EQ(r.page.getFocus(), c.focus) << CString(c.message).ToUtf8();
    }
    // "Center": a pitch not above the size (201, focus on the size).
    PageRig centre;
    centre.page.click(Page::ID_MODE_CENTER);
    centre.set(Page::ID_PITCH, 0.5);
    centre.set(Page::ID_SIZE, 0.5);
    platform::DialogScript script;
    EXPECT_FALSE(centre.page.validate(true));
    EXPECT_EQ(boxes(script), std::vector<CString>{L"Dot Size is too big"});
    EXPECT_EQ(centre.page.getFocus(), Page::ID_SIZE);
    // The defaults pass.
    PageRig fine;
    EXPECT_TRUE(fine.page.validate(true));
    EXPECT_EQ(boxes(script).size(), 1u);
}

TEST(LgpDotGridPage, StartPointSwapsTheBoardForVerticalDots)
{
    struct Case {
        int side, illumVer, dotVer;
        double w, h, sx, sy, x0, y0;
    };
    const Case cases[] = {
        // D-side: the nearer of the two halves.
        {1, 1, 0, 100, 60, 10, 5, 40, 25},
        // S-side, illuminant Hor: offset along, middle across.
        {0, 0, 0, 100, 60, 10, 5, 10, 35},
        // Otherwise: middle along, offset across.
        {0, 1, 0, 100, 60, 10, 5, 60, 5},
        // Vertical dots: along is board Y (offset Y), across is board X.
        {0, 1, 1, 100, 60, 10, 5, 35, 10},
        {1, 1, 1, 100, 60, 10, 5, 25, 40},
    };
    for (const Case& c : cases) {
        Page p;
        p.m_iDotDirection = c.side;
        p.m_bIlluminateVer = c.illumVer;
        p.m_bGridVert = c.dotVer;
        p.m_dGridWidth = c.w;
        p.m_dGridHeight = c.h;
        p.m_dShiftX = c.sx;
        p.m_dShiftY = c.sy;
        double x0 = 0, y0 = 0;
        p.layoutStart(x0, y0);
        EXPECT_DOUBLE_EQ(x0, c.x0) << c.side << c.illumVer << c.dotVer;
        EXPECT_DOUBLE_EQ(y0, c.y0) << c.side << c.illumVer << c.dotVer;
    }
}

TEST(LgpDotGridPage, PowerChecksExcludeEachOtherAndIntervalFollowsInterlace)
{
    PageRig r;
    r.page.click(Page::ID_DECREASE);
    r.page.click(Page::ID_INCREASE);
    EXPECT_EQ(r.page.getCheck(Page::ID_INCREASE), 1);
    EXPECT_EQ(r.page.getCheck(Page::ID_DECREASE), 0);
    r.page.click(Page::ID_DECREASE);
    EXPECT_EQ(r.page.getCheck(Page::ID_INCREASE), 0);
    EXPECT_TRUE(r.page.isEnabled(Page::ID_INTERLACE_GAP));
    r.page.click(Page::ID_AUTO_INTERLACE);
    EXPECT_FALSE(r.page.isEnabled(Page::ID_INTERLACE_GAP));
    EXPECT_FALSE(r.page.isVisible(Page::ID_COL_CUT));
}

TEST(LgpDotGridDialog, PresetsNeverChangeTheGridAndShapeGridsStayLocked)
{
    Rig rig;
    auto* preset = new CKLGPGridDotSetting(L"big");
    preset->m_dGridWidth = 77.0;
    preset->m_dGridSize = 0.7;
    rig.setting.getLgpGridDotPresets().AddTail(preset);
    // A preset whose file held another version: nothing of it was read.
    auto* unread = new CKLGPGridDotSetting(L"(version 2 1.ini)");
    unread->m_iVersion = 2;
    unread->m_dGridSize = 0.9;
    rig.setting.getLgpGridDotPresets().AddTail(unread);
    CKGridDot* target = rig.addGrid();
    CKPath square(CKPoint(0, 0));
    square.addSegment(new CKLineTo(CKPoint(10, 0)));
    square.addSegment(new CKLineTo(CKPoint(10, 6)));
    target->setAreaEle(square.duplicate());
    CKLGPGridDotDlgModel dlg(Dlg::MODE_EDIT, &rig.view, target->copyTo(nullptr), target);
    dlg.init();
    EXPECT_EQ(dlg.getSel(Dlg::ID_PRESETS), 1);
    EXPECT_EQ(dlg.getItem(Dlg::ID_PRESETS, 0), CString(L"(Laser time)"));
    EXPECT_EQ(dlg.getItem(Dlg::ID_PRESETS, 2), CString(L"big"));
    auto& page = dlg.geometryPage();
    EXPECT_TRUE(page.isLocked());
    EXPECT_FALSE(page.isEnabled(Page::ID_WIDTH));
    dlg.select(Dlg::ID_PRESETS, 2);
    EXPECT_EQ(page.getText(Page::ID_SIZE), CString(L"0.7"));
    EXPECT_EQ(page.getText(Page::ID_WIDTH), CString(L"10"));  // locked: kept
    EXPECT_DOUBLE_EQ(static_cast<CKGridDot*>(dlg.getWorkingElement())->m_dGridSize, 0.5);
    dlg.select(Dlg::ID_PRESETS, 1);
    EXPECT_EQ(page.getText(Page::ID_SIZE), CString(L"0.5"));
    // The preset not read loads nothing.
    EXPECT_EQ(dlg.getItem(Dlg::ID_PRESETS, 3), CString(L"(version 2 1.ini)"));
    dlg.select(Dlg::ID_PRESETS, 3);
    EXPECT_EQ(page.getText(Page::ID_SIZE), CString(L"0.5"));
    dlg.click(IDCANCEL);
    EXPECT_EQ(rig.undoCount(), 0);
    EXPECT_EQ(rig.rootLast(), target);
}

TEST(LgpDotGridDialog, ApplyOkAndCancelInEditMode)
{
    // Cancel after Apply keeps the applied values as one history step.
    {
        Rig rig;
        CKGridDot* target = rig.addGrid();
        CKLGPGridDotDlgModel dlg(Dlg::MODE_EDIT, &rig.view, target->copyTo(nullptr), target);
        dlg.init();
        dlg.geometryPage().typeText(Page::ID_WIDTH, L"14");
        dlg.click(Dlg::ID_APPLY);
        EXPECT_TRUE(dlg.isApplied());
        EXPECT_EQ(rig.undoCount(), 0);  // Apply writes no history
        EXPECT_NEAR(target->m_dGridWidth, 14.0, 1e-9);
        dlg.click(IDCANCEL);
        EXPECT_EQ(dlg.getResult(), IDCANCEL);
        EXPECT_EQ(rig.undoCount(), 1);
        auto* edited = dynamic_cast<CKGridDot*>(rig.rootLast());
        ASSERT_NE(edited, nullptr);
        EXPECT_NE(edited, target);
        EXPECT_NEAR(edited->m_dGridWidth, 14.0, 1e-9);
        rig.doc.undo();
        EXPECT_EQ(rig.rootLast(), target);
        EXPECT_NEAR(target->m_dGridWidth, 10.0, 1e-9);  // restored from the backup
    }
    // Cancel without Apply leaves the element alone; OK replaces it.
    {
        Rig rig;
        CKGridDot* target = rig.addGrid();
        auto dlg = std::make_unique<CKLGPGridDotDlgModel>(Dlg::MODE_EDIT, &rig.view, target->copyTo(nullptr), target);
        dlg->init();
        dlg->geometryPage().typeText(Page::ID_WIDTH, L"12");
        dlg->click(IDCANCEL);
        EXPECT_EQ(rig.undoCount(), 0);
        EXPECT_EQ(rig.rootLast(), target);
        dlg = std::make_unique<CKLGPGridDotDlgModel>(Dlg::MODE_EDIT, &rig.view, target->copyTo(nullptr), target);
        dlg->init();
        dlg->geometryPage().typeText(Page::ID_WIDTH, L"12");
        dlg->click(IDOK);
        EXPECT_EQ(dlg->getResult(), IDOK);
        EXPECT_EQ(rig.undoCount(), 1);
        EXPECT_NEAR(static_cast<CKGridDot*>(rig.rootLast())->m_dGridWidth, 12.0, 1e-9);
        // OK keeps the values as the default preset.
        EXPECT_NEAR(rig.setting.getDefaultLgpGridDotSetting()->m_dGridWidth, 12.0, 1e-9);
    }
}

// An edit applied and then cancelled (kept as one step) in both grid
// dialogs: the line grid's working copy holds no rows, the history holding
// the target holds none of its rows, and undo gives the target back with
// exactly the rows it had before the edit.
TEST(LgpGridDialogs, AnAppliedEditsTargetComesBackWithItsRowsAndTheHistoryHoldsNone)
{
    for (const bool dot : {true, false}) {
        SCOPED_TRACE(dot ? "dot grid" : "line grid");
        Rig rig;
        CKElement* target = nullptr;
        std::unique_ptr<Dlg> dlg;
        if (dot) {
            CKGridDot* grid = rig.addGrid();
            target = grid;
            dlg = std::make_unique<CKLGPGridDotDlgModel>(Dlg::MODE_EDIT, &rig.view, grid->copyTo(nullptr), grid);
        } else {
            auto* grid = new CKLGPGrid(1);
            grid->m_dWidth = grid->m_dHeight = 10.0;
            ASSERT_TRUE(grid->generate(0));
            rig.doc.getRootCompound()->addChildElement(grid);
            grid->syncParent(rig.doc.getRootCompound());
            target = grid;
            CKLGPGrid* working = grid->releasedCopy();
            EXPECT_EQ(working->getPieceCount(), 0u);
            dlg = std::make_unique<CKLGPGridDlgModel>(Dlg::MODE_EDIT, &rig.view, working, grid);
        }
        const RowValues made = rowsOf(target);
        ASSERT_FALSE(made.empty());
        dlg->init();
        if (auto* dots = dynamic_cast<CKLGPGridDotDlgModel*>(dlg.get()))
            dots->geometryPage().typeText(Page::ID_WIDTH, L"14");
        else
            static_cast<CKLGPGridDlgModel&>(*dlg).geometryPage().typeText(CKLGPLineGridPageModel::ID_WIDTH, L"14");
        dlg->click(Dlg::ID_APPLY);
        ASSERT_TRUE(dlg->isApplied());
        EXPECT_NE(rowsOf(target), made);
        dlg->click(IDCANCEL);
        ASSERT_EQ(rig.undoCount(), 1);
        EXPECT_NE(rig.rootLast(), target);
        EXPECT_TRUE(rowsOf(target).empty());
        EXPECT_EQ(rig.doc.getHistoryPieces(), 0u);
        rig.doc.undo();
        ASSERT_EQ(rig.rootLast(), target);
        EXPECT_EQ(rowsOf(target), made);
    }
}

TEST(LgpDotGridDialog, NewModeLoadsTheDefaultAndPreviewsOnApply)
{
    Rig rig;
    rig.setting.getDefaultLgpGridDotSetting()->m_dGridWidth = 8.0;
    rig.setting.getDefaultLgpGridDotSetting()->m_dGridHeight = 4.0;
    auto* working = new CKGridDot;
    auto dlg = std::make_unique<CKLGPGridDotDlgModel>(Dlg::MODE_NEW, &rig.view, working, nullptr);
    dlg->init();
    EXPECT_EQ(dlg->getSel(Dlg::ID_PRESETS), 0);
    EXPECT_EQ(dlg->geometryPage().getText(Page::ID_WIDTH), CString(L"8"));
    dlg->click(Dlg::ID_APPLY);
    ASSERT_NE(dlg->getPreviewElement(), nullptr);
    EXPECT_EQ(rig.view.m_pPreviewLgp, dlg->getPreviewElement());
    EXPECT_GT(static_cast<CKGridDot*>(dlg->getPreviewElement())->getDotCount(), 0);
    dlg->click(IDOK);
    EXPECT_FALSE(dlg->ownsWorking());  // the view's now
    dlg.reset();
    EXPECT_EQ(rig.view.m_pPreviewLgp, nullptr);
    delete working;
}

TEST(LgpDotGridDialog, GridsBeyondTheirBoundsAreRefusedNamingTheGrid)
{
    const DocumentLimits limits(5000000, 40000000);
    struct Case {
        double width, pitch;
        int cells;
        const wchar_t* message;
    };
    // One cell beyond the dots a grid may hold (found by the page's walk:
    // 0.5 mm dots 0.5 mm apart end to end on lines 0.5 mm apart, 9000 x
    // 4500), and small cells too many together (found by walking every
    // cell).
    const Case cases[] = {
        {4500, 0.5, 1, L"Dot grid 4500 x 4500 mm, 1 x 1 cells: more than 5000000 rows and dots."},
        {10, 2, 3000, L"Dot grid 10 x 10 mm, 3000 x 3000 cells: more than 5000000 rows and dots."},
    };
    for (const Case& c : cases) {
        Rig rig;
        auto dlg = std::make_unique<CKLGPGridDotDlgModel>(Dlg::MODE_NEW, &rig.view, new CKGridDot, nullptr);
        dlg->init();
        Page& page = dlg->geometryPage();
        for (int id : {Page::ID_WIDTH, Page::ID_HEIGHT})
            page.typeText(id, num(c.width));
        for (int id : {Page::ID_PITCH, Page::ID_LINE_PITCH})
            page.typeText(id, num(c.pitch));
        page.typeText(Page::ID_SIZE, L"0.5");
        page.typeText(Page::ID_COL_NUM, num(c.cells));
        page.typeText(Page::ID_ROW_NUM, num(c.cells));
        platform::DialogScript script;
        dlg->click(Dlg::ID_APPLY);
        EXPECT_EQ(boxes(script), std::vector<CString>{c.message});
        EXPECT_EQ(page.getFocus(), Page::ID_PITCH);
        EXPECT_EQ(dlg->getPreviewElement(), nullptr);
        EXPECT_FALSE(dlg->isApplied());
    }
}

// The dialog's "Duplicate" quantity makes the edited grid several cells:
// its generation draws on what the document's other grids leave (the grid
// it replaces not counted). One cell too many for that is refused on Apply
// and on OK with the message an open of the saved document would give, and
// the document keeps its grid as it was; with room for exactly that many
// the copies go in, and the document at its budget is saved and reopened.
TEST(LgpDotGridDialog, DuplicateCellsBeyondWhatTheDocumentLeavesAreRefused)
{
    Rig rig;
    const size_t other = rig.addGrid()->getReadPieces();
    CKGridDot* target = rig.addGrid();
    const size_t single = target->getReadPieces();
    // The grid as two cells 1 mm apart, counted alone.
    size_t doubled = 0;
    {
        std::unique_ptr<CKGridDot> probe(target->copyTo(nullptr));
        probe->m_iColNum = 2;
        probe->m_dGapX = 1.0;
        ASSERT_TRUE(probe->generateDots(0));
        doubled = probe->getReadPieces();
    }
    ASSERT_GT(doubled, single);
    auto editToTwoCells = [&] {
        auto dlg = std::make_unique<CKLGPGridDotDlgModel>(Dlg::MODE_EDIT, &rig.view, target->copyTo(nullptr), target);
        dlg->init();
        dlg->geometryPage().typeText(Page::ID_COL_NUM, L"2");
        dlg->geometryPage().typeText(Page::ID_GAP_X, L"1");
        return dlg;
    };
    const std::filesystem::path folder = std::filesystem::path(std::getenv("ORVEX_HOME")) / "duplicate-cells";
    std::filesystem::create_directories(folder);

    {
        const size_t limit = other + doubled - 1;
        const DocumentLimits limits(limit, 100000);
        CString says;
        says.Format(L"Dot grid 10 x 6 mm, 2 x 1 cells: more than the %llu rows and dots left of the document's %llu.",
                    static_cast<unsigned long long>(limit - other), static_cast<unsigned long long>(limit));
        platform::DialogScript script;
        auto dlg = editToTwoCells();
        dlg->click(Dlg::ID_APPLY);
        EXPECT_EQ(boxes(script), std::vector<CString>{says});
        dlg->click(IDOK);
        EXPECT_EQ(boxes(script), (std::vector<CString>{says, says}));
        EXPECT_EQ(rig.rootLast(), target);
        EXPECT_EQ(target->m_iColNum, 1);
        EXPECT_EQ(target->getReadPieces(), single);
        EXPECT_EQ(target->getPieceCount(), single);
        EXPECT_EQ(rig.undoCount(), 0);
    }
    {
        const size_t limit = other + doubled;
        const DocumentLimits limits(limit, 100000);
        platform::DialogScript script;
        auto dlg = editToTwoCells();
        dlg->click(IDOK);
        EXPECT_TRUE(boxes(script).empty());
        EXPECT_EQ(rig.undoCount(), 1);
        auto* edited = dynamic_cast<CKGridDot*>(rig.rootLast());
        ASSERT_NE(edited, nullptr);
        EXPECT_EQ(edited->m_iColNum, 2);
        EXPECT_EQ(generationBudgetLeft(rig.doc.getRootCompound()).piecesLeft(), 0u);

        const std::wstring file = (folder / "at-budget.dru").wstring();
        ASSERT_TRUE(rig.doc.writeCopy(CString(file.c_str())));
        CKDoc back;
        ASSERT_TRUE(back.OnOpenDocument(file.c_str())) << (boxes(script).empty() ? "" : boxes(script).back().ToUtf8());
        EXPECT_EQ(back.getRootCompound()->getChildElementList()->GetCount(), 2);
        EXPECT_TRUE(boxes(script).empty());
    }
}

TEST(LgpDotGridDialog, SaveAsRefusalsAndPanelState)
{
    Rig rig;
    auto dlg = std::make_unique<CKLGPGridDotDlgModel>(Dlg::MODE_NEW, &rig.view, new CKGridDot, nullptr);
    dlg->init();
    platform::DialogScript script;
    // An empty name.
    script.answer(platform::DialogKind::Modal, [](platform::DialogRequest& r) {
        r.model->click(IDOK);
        platform::DialogAnswer a;
        a.result = IDOK;
        return a;
    });
    dlg->click(Dlg::ID_SAVE_AS);
    // A name with values that fail their check: nothing saved.
    dlg->geometryPage().typeText(Page::ID_SIZE, L"0");
    answerName(script, L"p1");
    dlg->click(Dlg::ID_SAVE_AS);
    EXPECT_EQ(boxes(script),
              (std::vector<CString>{L"ID cannot be empty.", L"Please enter an number bigger than 0!"}));
    EXPECT_EQ(rig.setting.getLgpGridDotPresets().GetCount(), 0);
    // The panel flips and its state is kept in the display options.
    EXPECT_TRUE(dlg->isPanelExpanded());
    dlg->click(Dlg::ID_TOGGLE);
    EXPECT_FALSE(dlg->isPanelExpanded());
    EXPECT_EQ(dlg->getText(Dlg::ID_TOGGLE), CString(L">>"));
    EXPECT_EQ(rig.setting.getLgpDisplaySetting()->m_bExtend, 0);
    dlg->setCentredPosition(100, 100);
    dlg->setWindowPosition(130, 90);
    dlg->click(IDCANCEL);
    EXPECT_EQ(rig.setting.getLgpDisplaySetting()->m_iDlgMovePosX, 30);
    EXPECT_EQ(rig.setting.getLgpDisplaySetting()->m_iDlgMovePosY, -10);
    auto* working = new CKGridDot;
    auto again = std::make_unique<CKLGPGridDotDlgModel>(Dlg::MODE_NEW, &rig.view, working, nullptr);
    again->init();
    EXPECT_FALSE(again->isPanelExpanded());
    // Enter inside a page is the dialog's OK (the grid is then the caller's).
    again->geometryPage().typeText(Page::ID_SIZE, L"1");
    again->key(Page::ID_WIDTH, VK_RETURN);
    EXPECT_EQ(again->getResult(), IDOK);
    if (!again->ownsWorking())
        delete working;
}

TEST(LgpLineGridDialog, BothDirectionsOffAndSharedControlsFollowHorLine)
{
    Rig rig;
    auto* grid = new CKLGPGrid(1);
    grid->m_dWidth = 20;
    grid->m_dHeight = 10;
    auto dlg = std::make_unique<CKLGPGridDlgModel>(Dlg::MODE_EDIT, &rig.view, grid, nullptr);
    dlg->init();
    EXPECT_EQ(dlg->getSel(Dlg::ID_PRESETS), 1);
    auto& g = dlg->geometryPage();
    auto& e = dlg->engravePage();
    // The hidden controls no member keeps.
    EXPECT_FALSE(e.isVisible(CKLGPLineEngravePageModel::ID_DEFOCUS));
    EXPECT_FALSE(e.isEnabled(CKLGPLineEngravePageModel::ID_ENGRAVE_FIRST_HOR));
    platform::DialogScript script;
    g.click(CKLGPLineGridPageModel::ID_HOR_LINE);
    g.click(CKLGPLineGridPageModel::ID_VER_LINE);
    EXPECT_FALSE(dlg->updatePages(true));
    EXPECT_EQ(boxes(script), std::vector<CString>{L"Must choose VerLine or HorLine"});
    // Huff goes to the horizontal setting while "Hor-Line" is checked, else
    // to the vertical one.
    g.click(CKLGPLineGridPageModel::ID_VER_LINE);
    e.click(CKLGPEngravePageModel::ID_HUFF);
    ASSERT_TRUE(dlg->updatePages(true));
    EXPECT_EQ(grid->verEngraveSetting.m_bHuff, 1);
    EXPECT_EQ(grid->horEngraveSetting.m_bHuff, 0);
    g.click(CKLGPLineGridPageModel::ID_HOR_LINE);
    ASSERT_TRUE(dlg->updatePages(true));
    EXPECT_EQ(grid->horEngraveSetting.m_bHuff, 1);
    // A minimum power above the power in the vertical group: raised once.
    e.typeText(CKLGPLineEngravePageModel::VER.minPower, L"80");
    e.typeText(CKLGPLineEngravePageModel::VER.power, L"50");
    EXPECT_FALSE(dlg->updatePages(true));
    EXPECT_EQ(boxes(script).back(), CString(L"When cutting power is lower than minimum energy, use minimum energy."));
    EXPECT_EQ(e.getText(CKLGPLineEngravePageModel::VER.power), CString(L"80"));
    EXPECT_TRUE(dlg->updatePages(true));
    // The vertical speed box and the geometry page's horizontal "Constant"
    // radio share an id; each page keeps its own.
    EXPECT_EQ(CKLGPLineEngravePageModel::VER.speed, CKLGPLineGridPageModel::ID_HOR_CONSTANT);
    EXPECT_EQ(g.getCheck(CKLGPLineGridPageModel::ID_HOR_CONSTANT), 1);
    EXPECT_EQ(e.getText(CKLGPLineEngravePageModel::VER.speed), CString(L"15000"));
    // With no target (nothing to replace) Cancel only drops the grid.
    dlg->click(IDCANCEL);
    EXPECT_EQ(rig.undoCount(), 0);
}

TEST(LgpLineGridDialog, NewModeTakesTheDefaultPresetAndLeavesTheGrid)
{
    Rig rig;
    rig.setting.getDefaultLgpGridSetting()->m_dWidth = 33.0;
    auto* grid = new CKLGPGrid(1);
    auto dlg = std::make_unique<CKLGPGridDlgModel>(Dlg::MODE_NEW, &rig.view, grid, nullptr);
    dlg->init();
    EXPECT_EQ(dlg->getSel(Dlg::ID_PRESETS), 0);
    EXPECT_EQ(dlg->geometryPage().getText(CKLGPLineGridPageModel::ID_WIDTH), CString(L"33"));
    EXPECT_DOUBLE_EQ(grid->m_dWidth, 500.0);
    dlg->geometryPage().typeText(CKLGPLineGridPageModel::ID_HEIGHT, L"20");
    dlg->geometryPage().typeText(CKLGPLineGridPageModel::ID_HOR_BASE, L"2");
    dlg->geometryPage().typeText(CKLGPLineGridPageModel::ID_VER_BASE, L"2");
    dlg->click(Dlg::ID_APPLY);
    EXPECT_TRUE(dlg->isApplied());
    EXPECT_EQ(rig.view.m_pPreviewLgp, dlg->getPreviewElement());
    dlg->click(IDCANCEL);  // the working grid is deleted
    EXPECT_FALSE(dlg->ownsWorking());
    dlg.reset();
    EXPECT_EQ(rig.view.m_pPreviewLgp, nullptr);
}

// The line-grid dialog walks both directions as generation will before it
// stores anything: 20 x 20 m at 0.01 mm (some 2,000,000 lines of one run in
// each direction, a row and a run each) is refused at the second direction,
// naming the grid, and nothing is previewed.
TEST(LgpLineGridDialog, GridsBeyondTheDocumentsBudgetAreRefused)
{
    const DocumentLimits limits(5000000, 40000000);
    Rig rig;
    rig.addGrid();
    auto* grid = new CKLGPGrid(1);
    auto dlg = std::make_unique<CKLGPGridDlgModel>(Dlg::MODE_NEW, &rig.view, grid, nullptr);
    dlg->init();
    auto& page = dlg->geometryPage();
    for (int id : {CKLGPLineGridPageModel::ID_WIDTH, CKLGPLineGridPageModel::ID_HEIGHT})
        page.typeText(id, L"20000");
    for (int id : {CKLGPLineGridPageModel::ID_HOR_BASE, CKLGPLineGridPageModel::ID_VER_BASE})
        page.typeText(id, L"0.01");
    platform::DialogScript script;
    dlg->click(Dlg::ID_APPLY);
    // What is left after the document's own grid and the vertical lines.
    const size_t held = generationBudgetLeft(rig.doc.getRootCompound()).piecesUsed();
    EXPECT_GT(held, 0u);
    ASSERT_EQ(boxes(script).size(), 1u);
    const std::string says = boxes(script)[0].ToUtf8();
    const std::string head = "Line grid 20000 x 20000 mm, horizontal lines: more than the ";
    ASSERT_EQ(says.rfind(head, 0), 0u) << says;
    const long left = std::stol(says.substr(head.size()));
    EXPECT_GT(left, 900000);
    EXPECT_LE(left, 1000000 - static_cast<long>(held));
    EXPECT_EQ(says.substr(says.find(" rows")), " rows and dots left of the document's 5000000.");
    EXPECT_EQ(page.getFocus(), CKLGPLineGridPageModel::ID_WIDTH);
    EXPECT_FALSE(dlg->isApplied());
    EXPECT_EQ(dlg->getPreviewElement(), nullptr);
    EXPECT_DOUBLE_EQ(grid->m_dWidth, 500.0);
    dlg->click(IDOK);
    EXPECT_FALSE(dlg->isFinished());
    // At 1 mm it passes.
    for (int id : {CKLGPLineGridPageModel::ID_HOR_BASE, CKLGPLineGridPageModel::ID_VER_BASE})
        page.typeText(id, L"1");
    EXPECT_TRUE(dlg->updatePages(true));
    EXPECT_DOUBLE_EQ(grid->m_dWidth, 20000.0);
    dlg->click(IDCANCEL);
}

TEST(LgpGridDialogs, RunThroughTheHookAndCancelWhenNothingAnswers)
{
    Rig rig;
    // No answer: cancelled, the new grid deleted (ASan watches).
    EXPECT_EQ(runLgpGridDialog(&rig.view, new CKGridDot, nullptr, 1), IDCANCEL);
    platform::DialogScript script;
    script.answer(platform::DialogKind::Modal, [](platform::DialogRequest& r) {
        EXPECT_EQ(r.resourceId, IDD_LGP_LINE_GRID_DLG);
        r.model->click(IDOK);
        platform::DialogAnswer a;
        a.result = IDOK;
        return a;
    });
    auto* line = new CKLGPGrid(1);
    const int result = runLgpGridDialog(&rig.view, line, nullptr, 1);
    EXPECT_EQ(result, IDOK);
    if (result == IDOK)
        delete line;  // the caller's after OK in mode new
}

// What the grid dialogs say of a preset names it apart from the word
// "Project": the note of Save and the question of Delete (answered Yes,
// which removes it), in both dialogs.
TEST(LgpGridDialogs, PresetMessagesNameTheProjectApart)
{
    for (bool dot : {true, false}) {
        SCOPED_TRACE(dot ? "dot grid" : "line grid");
        Rig rig;
        std::unique_ptr<Dlg> dlg;
        if (dot)
            dlg = std::make_unique<CKLGPGridDotDlgModel>(Dlg::MODE_NEW, &rig.view, new CKGridDot, nullptr);
        else
            dlg = std::make_unique<CKLGPGridDlgModel>(Dlg::MODE_NEW, &rig.view, new CKLGPGrid(1), nullptr);
        dlg->init();
        platform::DialogScript script;
        answerName(script, L"p1");
        dlg->click(Dlg::ID_SAVE_AS);
        CKObList& presets = dot ? rig.setting.getLgpGridDotPresets() : rig.setting.getLgpGridPresets();
        ASSERT_EQ(presets.GetCount(), 1);
        dlg->click(Dlg::ID_SAVE);
        script.answerButton(platform::DialogKind::MessageBox, IDYES);
        dlg->click(Dlg::ID_DELETE);
        EXPECT_EQ(boxes(script), (std::vector<CString>{L"Project p1 saved successfully",
                                                       L"Are you sure you want to delete Project p1?"}));
        EXPECT_EQ(presets.GetCount(), 0);
        dlg->click(IDCANCEL);
    }
}
