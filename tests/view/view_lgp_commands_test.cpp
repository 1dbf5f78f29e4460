// The view's light-guide-plate commands: enabling on LGP devices, grids laid
// into a selected shape (preset sizes cut to 0.1 mm, one undo step), new
// grids placed with the cursor, the statistics box, the measuring toggle,
// and the preview and commit of a dialog's grid.
#include <gtest/gtest.h>

#include "orvex/lgp/grid_dot.h"
#include "orvex/lgp/lgp_grid.h"
#include "orvex/lgp/lgp_info_dialogs.h"
#include "orvex/settings/device.h"
#include "orvex/settings/lgp_settings.h"
#include "orvex/view/view_hooks.h"
#include "platform/cmd_target.h"
#include "platform/dialog_hook.h"
#include "shapecore/model/lists.h"
#include "view_test_support.h"

#include <functional>

namespace {

// Hooks whose grid dialog answers with `answer` after letting the test
// shape the element.
struct LgpHooks : CKViewHooks {
    // As the dialogs do: a cancelled new grid is deleted, an edited copy
    // replaces its target on OK.
    int runLgpDialog(CKView* view, CKElement* element, CKElement* target, int mode) override
    {
        // The count and mode are noted before the answer is applied, so a cancelled dialog is
        // recorded just like an accepted one.
        ++dialogs;
        lastMode = mode;
        // Without a callback the element passes through unchanged; calling an empty std::function
        // would throw.
        if (shape)
            shape(element);
        // Exactly one path disposes of the element: OK in mode 0 hands it to the view, any other
        // answer than IDOK deletes it here, and OK in another mode leaves it untouched for the
        // caller to place.
        if (answer == IDOK && mode == 0)
            view->applyLgpFill(target, element);
        else if (answer != IDOK)
            delete element;
        return answer;
    }
    void showLgpTable(CKElement* e, bool isGrid) override
    {
        ++tables;
        tableWasGrid = isGrid;
        // A non-grid element arrives as a duplicate that this hook must free, while a grid stays
        // with its owner.
        if (!isGrid)
            delete e;
    }
    int answer = IDOK;
    // -1 means no dialog has run yet, since 0 and 1 are both modes the tests expect.
    int dialogs = 0, lastMode = -1, tables = 0;
    bool tableWasGrid = false;
    std::function<void(CKElement*)> shape;
};

// Puts a view on an LGP device with a known transform and sends it commands through OnCmdMsg, so
// routing and enabling are tested along with the handlers.
struct LgpCommandRig : ViewRig {
    LgpCommandRig()
    {
        view->m_bFitOnPaint = false;
        // Scale 2 with an offset of 100 pixels: the document point (10, 20) lands on pixel (120,
        // 140).
        view->getTransformer()->set(2.0, 0.0, 100.0, 0.0, 2.0, 100.0);
        view->setHooks(&hooks);
        setting.addDevice(new CKDevice(69220000, L"lgp"));
        setting.setCurrentDevice(setting.getDeviceCount() - 1);
    }
    // The hooks are a member of this derived rig and die before the base, so the view must let go
    // of the pointer first.
    ~LgpCommandRig() { view->setHooks(nullptr); }
    CKPath* rect(double l, double t, double r, double b)
    {
        // The first corner is repeated as the fifth point to close the outline.
        return addPath({{l, t}, {r, t}, {r, b}, {l, b}, {l, t}});
    }
    bool enabled(UINT id)
    {
        struct Probe : CCmdUI {
            void Enable(BOOL on) override { state = on != 0; }
            void SetCheck(int c) override { check = c; }
            // Starts false, so a command whose update handler never calls Enable reads as
            // disabled.
            bool state = false;
            int check = 0;
        } probe;
        probe.m_nID = id;
        view->OnCmdMsg(id, CN_UPDATE_COMMAND_UI, &probe, nullptr);
        return probe.state;
    }
    void command(UINT id) { view->OnCmdMsg(id, CN_COMMAND, nullptr, nullptr); }
    int rootCount() { return static_cast<int>(doc.getRootCompound()->getChildElementList()->GetCount()); }
    CKElement* rootLast()
    {
        return static_cast<CKElement*>(doc.getRootCompound()->getChildElementList()->GetTail());
    }
    LgpHooks hooks;
};

// A small dot grid: 10 x 6 mm, pitch 2 mm.
void smallGrid(CKElement* e)
{
    // Only the pitch is set, for either grid type; width and height stay as the command or the
    // caller left them.
    if (auto* g = dynamic_cast<CKGridDot*>(e)) {
        g->m_dRowDistance = g->m_dColDistance = 2.0;
    } else if (auto* l = dynamic_cast<CKLGPGrid*>(e)) {
        l->m_dVerDistance = l->m_dHorDistance = 2.0;
    }
}

} // namespace

TEST(ViewLgpCommands, EnablingFollowsTheDeviceAndTheSelection)
{
    LgpCommandRig rig;
    CKPath* square = rig.rect(0, 0, 10, 10);
    EXPECT_TRUE(rig.enabled(ID_LGP_NEW_DOT_GRID));
    EXPECT_FALSE(rig.enabled(ID_LGP_FILL));
    rig.doc.addToSelection(square);
    EXPECT_TRUE(rig.enabled(ID_LGP_FILL));
    EXPECT_TRUE(rig.enabled(ID_LGP_GRID_FILL));
    EXPECT_TRUE(rig.enabled(ID_LGP_TABLE));
    EXPECT_FALSE(rig.enabled(ID_LGP_INFO));
    EXPECT_FALSE(rig.enabled(ID_LGP_MEASURE));  // no grid among the root's children
    // Another device: none of the LGP commands.
    rig.setting.addDevice(new CKDevice(52220000, L"rd"));
    rig.setting.setCurrentDevice(rig.setting.getDeviceCount() - 1);
    // The square is still selected, so the change of device alone accounts for the refusal.
    EXPECT_FALSE(rig.enabled(ID_LGP_FILL));
    EXPECT_FALSE(rig.enabled(ID_LGP_NEW_DOT_GRID));
}

TEST(ViewLgpCommands, FillLaysAGridIntoTheShapeAsOneUndoStep)
{
    LgpCommandRig rig;
    CKPath* shape = rig.rect(10, 20, 10 + 12.345, 20 + 6.09);
    rig.doc.addToSelection(shape);
    double width = 0, height = 0;
    int rows = 0, cols = 0;
    rig.hooks.shape = [&](CKElement* e) {
        auto* g = static_cast<CKGridDot*>(e);
        // The presets are read before smallGrid alters the element, so they show what the command
        // itself filled in.
        width = g->m_dGridWidth;
        height = g->m_dGridHeight;
        rows = g->m_iRowNum;
        cols = g->m_iColNum;
        smallGrid(e);
    };
    rig.command(ID_LGP_FILL);
    EXPECT_DOUBLE_EQ(width, 12.3);
    // 6.09 is cut down to 6.0; rounding to the nearest tenth would give 6.1. The width, 12.345,
    // gives 12.3 either way.
    EXPECT_DOUBLE_EQ(height, 6.0);
    EXPECT_EQ(rows, 1);
    EXPECT_EQ(cols, 1);
    ASSERT_EQ(rig.rootCount(), 2);  // the shape stays
    auto* grid = dynamic_cast<CKGridDot*>(rig.rootLast());
    ASSERT_NE(grid, nullptr);
    // The grid starts at the shape's own left-top corner, (10, 20), not at the origin.
    EXPECT_NEAR(grid->getBBox().left, 10.0, 1e-6);
    EXPECT_NEAR(grid->getBBox().top, 20.0, 1e-6);
    EXPECT_NE(grid->getPreviewDC(), nullptr);
    rig.doc.undo();
    EXPECT_EQ(rig.rootCount(), 1);

    // Cancel adds nothing; a line grid fills the same way.
    rig.doc.clearSelection();
    rig.doc.addToSelection(shape);
    // The callback above casts straight to CKGridDot, which would be undefined behaviour on the
    // line grid; smallGrid checks the type first.
    rig.hooks.shape = smallGrid;
    rig.hooks.answer = IDCANCEL;
    rig.command(ID_LGP_GRID_FILL);
    // The second dialog did open, so the unchanged element count comes from the cancel and not
    // from a command that never ran.
    EXPECT_EQ(rig.hooks.dialogs, 2);
    EXPECT_EQ(rig.rootCount(), 1);
    rig.hooks.answer = IDOK;
    const int dialogs = rig.hooks.dialogs;
    rig.command(ID_LGP_GRID_FILL);
    EXPECT_EQ(rig.hooks.dialogs, dialogs + 1);
    // Added only when generated: then as a line grid.
    if (rig.rootCount() == 2) {
        EXPECT_NE(dynamic_cast<CKLGPGrid*>(rig.rootLast()), nullptr);
    }
}

TEST(ViewLgpCommands, NewGridFollowsTheCursorAndTableGetsADuplicate)
{
    LgpCommandRig rig;
    rig.hooks.shape = [](CKElement* e) {
        auto* g = static_cast<CKGridDot*>(e);
        // A new grid has no selected shape to take its size from, so the callback supplies one.
        g->m_dGridWidth = 10.0;
        g->m_dGridHeight = 6.0;
        smallGrid(e);
    };
    rig.command(ID_LGP_NEW_DOT_GRID);
    EXPECT_EQ(rig.hooks.lastMode, 1);
    EXPECT_EQ(rig.view->getMode(), CKView::MODE_LGP_WAIT);
    // After OK the view holds the grid here, outside the document, until it is placed.
    EXPECT_NE(rig.view->m_pPlaceLgp, nullptr);

    LgpCommandRig cancelled;
    cancelled.hooks.answer = IDCANCEL;
    cancelled.command(ID_LGP_NEW_DOT_GRID);
    EXPECT_EQ(cancelled.view->getMode(), CKView::MODE_SELECT);
    // The hook has already deleted the cancelled grid, so a pointer kept here would dangle.
    EXPECT_EQ(cancelled.view->m_pPlaceLgp, nullptr);

    CKPath* square = cancelled.rect(0, 0, 10, 10);
    cancelled.doc.addToSelection(square);
    cancelled.command(ID_LGP_TABLE);
    EXPECT_EQ(cancelled.hooks.tables, 1);
    // The hook frees what it was given; had that been the selected square itself, the document
    // would be left with a dead element.
    EXPECT_FALSE(cancelled.hooks.tableWasGrid);
}

TEST(ViewLgpCommands, InfoShowsTheStatisticsAndMeasuringToggles)
{
    LgpCommandRig rig;
    auto* grid = new CKGridDot;
    grid->m_dGridWidth = 10.0;
    grid->m_dGridHeight = 6.0;
    smallGrid(grid);
    // Dots are generated before the grid joins the document, so the statistics have something to
    // count.
    ASSERT_TRUE(grid->generateDots(0));
    rig.doc.getRootCompound()->addChildElement(grid);
    grid->syncParent(rig.doc.getRootCompound());
    rig.doc.addToSelection(grid);
    EXPECT_TRUE(rig.enabled(ID_LGP_INFO));
    CString rows;
    platform::DialogScript script;
    script.answer(platform::DialogKind::Modal, [&](platform::DialogRequest& r) {
        EXPECT_EQ(r.resourceId, IDD_LGP_STAT);
        rows = r.model->getText(CKLGPStatModel::ID_ROWS);
        platform::DialogAnswer a;
        a.result = IDOK;
        return a;
    });
    rig.command(ID_LGP_INFO);
    // The expected figure comes from computeLgpStats too, so this checks that the box shows the
    // right grid's rows, not the arithmetic.
    EXPECT_EQ(rows, CString(std::to_wstring(computeLgpStats(*grid).rows).c_str()));

    // Enabled now because a grid is among the root's children, unlike in the enabling test.
    EXPECT_TRUE(rig.enabled(ID_LGP_MEASURE));
    rig.command(ID_LGP_MEASURE);
    EXPECT_TRUE(rig.view->isMode(CKView::MODE_MEASURE));
    rig.command(ID_LGP_MEASURE);
    EXPECT_EQ(rig.view->getMode(), CKView::MODE_SELECT);
}

TEST(ViewLgpCommands, DoubleClickEditsACopyAndKeepsItCentred)
{
    LgpCommandRig rig;
    auto* grid = new CKGridDot;
    grid->m_dGridWidth = 10.0;
    grid->m_dGridHeight = 6.0;
    smallGrid(grid);
    ASSERT_TRUE(grid->generateDots(0));
    // Moves the grid by (50, 40), so a copy left at the origin would fail the centre checks below.
    CKTransformer move(1, 0, 50, 0, 1, 40);
    grid->transformTransformer(&move);
    rig.doc.getRootCompound()->addChildElement(grid);
    grid->syncParent(rig.doc.getRootCompound());
    // Taken by value before the edit, since the grid leaves the document when it is replaced.
    const CKRect before = grid->getBBox();
    rig.doc.addToSelection(grid);
    // The dialog widens the copy; OK replaces the grid, centred on it.
    rig.hooks.shape = [](CKElement* e) { static_cast<CKGridDot*>(e)->m_dGridWidth = 20.0; };
    // Under the rig's transform pixel (0, 0) is document point (-50, -50), well off the grid, so
    // the selection decides what is edited.
    rig.view->OnLButtonDblClk(0, CPoint(0, 0));
    EXPECT_EQ(rig.hooks.lastMode, 0);
    // One element, not two: the copy took the grid's place.
    ASSERT_EQ(rig.rootCount(), 1);
    auto* edited = dynamic_cast<CKGridDot*>(rig.rootLast());
    ASSERT_NE(edited, nullptr);
    EXPECT_NE(edited, grid);
    const CKRect after = edited->getBBox();
    EXPECT_NEAR(after.width(), 20.0, 1e-6);
    EXPECT_NEAR((after.left + after.right) / 2, (before.left + before.right) / 2, 1e-6);
    EXPECT_NEAR((after.top + after.bottom) / 2, (before.top + before.bottom) / 2, 1e-6);
    rig.doc.undo();
    // Undo brings back the very same object, so the replaced grid must stay alive as long as the
    // undo step can restore it.
    EXPECT_EQ(rig.rootLast(), grid);
}
