// The ordering mode left and entered again, and the drawing changed while a
// mouse-guided sorting runs: the sorting ends whole (what it placed stays,
// one undo step) or runs on whole, and nothing of it is left behind half to
// be painted or stroked later.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "orvex/res/command_ids.h"
#include "platform/dialog_hook.h"
#include "shapecore/model/compound.h"
#include "view/view_test_support.h"

namespace {

void cmd(ViewRig& rig, UINT id)
{
    ASSERT_TRUE(rig.view->OnCmdMsg(id, CN_COMMAND, nullptr, nullptr)) << id;
}

std::vector<CKElement*> children(ViewRig& rig)
{
    std::vector<CKElement*> out;
    CKObList* list = rig.doc.getRootCompound()->getChildElementList();
    for (POSITION pos = list != nullptr ? list->GetHeadPosition() : nullptr; pos != nullptr;)
        out.push_back(static_cast<CKElement*>(list->GetNext(pos)));
    return out;
}

int undoCount(ViewRig& rig)
{
    return static_cast<int>(rig.doc.getUndoList().GetCount());
}

CKPath* square(ViewRig& rig, double l, double t, double r, double b)
{
    return rig.addPath({{l, t}, {r, t}, {r, b}, {l, b}, {l, t}});
}

// Three squares in a row, the view fitted (pixel = 0.56 mm + (74, 30)).
struct RowRig : ViewRig {
    RowRig()
    {
        paintFitted();
        a = square(*this, 0, 0, 100, 100);
        b = square(*this, 200, 0, 300, 100);
        c = square(*this, 400, 0, 500, 100);
    }
    // A stroke with the left button from above a square's middle down into
    // it and back (document millimetres through the view's transformer
    // now); the next stroke goes on from its end, above the squares.
    void stroke(double x)
    {
        for (double y : {-50.0, 50.0, -50.0}) {
            CKPoint p(x, y);
            view->transformer().transform(p);
            view->OnMouseMove(MK_LBUTTON, CPoint(static_cast<int>(p.x), static_cast<int>(p.y)));
        }
        // The button up between strokes.
        view->OnMouseMove(0, CPoint(400, 500));
    }
    void startSorting()
    {
        cmd(*this, ID_SORT);
        cmd(*this, ID_MOUSE_SORT);
        ASSERT_TRUE(view->m_bMouseSorting);
    }
    // Nothing of a sorting is held.
    void expectNoSorting(const std::string& how)
    {
        EXPECT_FALSE(view->m_bMouseSorting) << how;
        EXPECT_FALSE(view->m_bMouseSortBegin) << how;
        EXPECT_FALSE(view->m_bMouseOrderRunning) << how;
        EXPECT_EQ(view->m_pMouseOrder, nullptr) << how;
        EXPECT_EQ(view->m_pNewOrder, nullptr) << how;
        EXPECT_EQ(view->m_pNewOrderGroup, nullptr) << how;
    }
    CKPath* a = nullptr;
    CKPath* b = nullptr;
    CKPath* c = nullptr;
};

} // namespace

// Every way out of the ordering mode ends a running sorting whole: the
// square stroked stays first (one undo step, except after an undo, which
// drops the pending order by design), no sorting, click sorting or group is
// kept, and Sort then a new Mouse Guided Sorting paint and sort afresh.
TEST(ViewOrderingMode, LeavingTheModeEndsARunningSortingWhole)
{
    struct Way {
        const char* name;
        std::function<void(RowRig&)> leave;
    };
    const std::vector<Way> ways = {
        {"Esc", [](RowRig& r) { r.view->OnKeyUp(VK_ESCAPE, 1, 0); }},
        {"Sort", [](RowRig& r) { cmd(r, ID_SORT); }},
        {"a drawing tool", [](RowRig& r) { cmd(r, ID_DRAW_RECTANGLE); }},
        {"resetMode", [](RowRig& r) { r.view->resetMode(); }},
    };
    for (const Way& way : ways) {
        RowRig rig;
        rig.startSorting();
        rig.view->m_bClickSorting = true;  // left on by hand: the mode's end clears it as well
        rig.stroke(450);
        ASSERT_EQ(children(rig), (std::vector<CKElement*>{rig.c, rig.a, rig.b})) << way.name;
        ASSERT_NE(rig.view->m_pNewOrder, nullptr) << way.name;
        way.leave(rig);
        EXPECT_FALSE(rig.view->isMode(CKView::MODE_ORDER)) << way.name;
        rig.expectNoSorting(way.name);
        EXPECT_FALSE(rig.view->m_bClickSorting) << way.name;
        EXPECT_EQ(rig.view->m_pOrderGroup, nullptr) << way.name;
        EXPECT_EQ(children(rig), (std::vector<CKElement*>{rig.c, rig.a, rig.b})) << way.name;
        // resetMode stands for an undo's reset: the pending order goes.
        EXPECT_EQ(undoCount(rig), std::string(way.name) == "resetMode" ? 0 : 1) << way.name;

        // In again: a new sorting numbers its own compound, and strokes.
        if (rig.view->isMode(CKView::MODE_DRAW))
            rig.view->setMode(CKView::MODE_SELECT);
        rig.startSorting();
        rig.host.paint();
        rig.stroke(250);
        rig.host.paint();
        EXPECT_EQ(children(rig), (std::vector<CKElement*>{rig.b, rig.c, rig.a})) << way.name;
        ASSERT_NE(rig.view->m_pMouseOrder, nullptr) << way.name;
        EXPECT_EQ(rig.view->m_pNewOrder, rig.view->m_pNewOrderGroup) << way.name;
        EXPECT_NE(rig.view->m_pNewOrder, nullptr) << way.name;
    }
}

// A pan in the middle of the ordering mode comes back to it: the pan's
// start applies the pending order (ending a sorting whole) and its end
// makes a new pending step, so the changes after the pan are undone too.
// A pan ended before its button comes up (Esc, an undo) stays ended.
TEST(ViewOrderingMode, APanComesBackToTheModeWithANewPendingStep)
{
    RowRig rig;
    rig.startSorting();
    rig.stroke(450);
    rig.view->OnMButtonDown(0, CPoint(300, 300));
    EXPECT_EQ(rig.view->getMode(), CKView::MODE_PAN);
    EXPECT_EQ(undoCount(rig), 1) << "the pan's start applies the pending order";
    rig.expectNoSorting("pan");
    rig.view->OnMButtonUp(0, CPoint(320, 300));
    EXPECT_EQ(rig.view->getMode(), CKView::MODE_ORDER);
    EXPECT_EQ(rig.view->m_pOrderGroup, rig.doc.getRootCompound());
    ASSERT_NE(rig.view->m_pPendingOrder, nullptr) << "the changes after the pan join no step";

    // To Back on a, then Sort: one more step, which undoes to c, a, b.
    rig.doc.addToSelection(rig.a);
    cmd(rig, ID_TO_BACK);
    cmd(rig, ID_SORT);
    EXPECT_EQ(children(rig), (std::vector<CKElement*>{rig.a, rig.c, rig.b}));
    EXPECT_EQ(undoCount(rig), 2);
    cmd(rig, ID_EDIT_UNDO);
    EXPECT_EQ(children(rig), (std::vector<CKElement*>{rig.c, rig.a, rig.b}));

    // Esc during the pan ends it: the button's release stays in select mode.
    for (bool byUndo : {false, true}) {
        cmd(rig, ID_SORT);
        rig.view->OnMButtonDown(0, CPoint(300, 300));
        if (byUndo)
            rig.view->resetMode();
        else
            rig.view->OnKeyUp(VK_ESCAPE, 1, 0);
        rig.view->OnMButtonUp(0, CPoint(300, 300));
        EXPECT_EQ(rig.view->getMode(), CKView::MODE_SELECT) << byUndo;
        EXPECT_EQ(rig.view->m_pOrderGroup, nullptr) << byUndo;
        EXPECT_EQ(rig.view->m_pPendingOrder, nullptr) << byUndo;
    }
}

// A change of the root's children behind a running sorting (an edit
// through the history, To Front, Color order) ends it whole: the next
// strokes place nothing and touch nothing freed, the drawing keeps every
// element once.
TEST(ViewOrderingMode, ChangingTheDrawingEndsARunningSorting)
{
    struct Edit {
        const char* name;
        std::function<void(RowRig&)> run;
        size_t children;
    };
    const std::vector<Edit> edits = {
        {"Group", [](RowRig& r) {
             r.doc.clearSelection();
             r.doc.addToSelection(r.a);
             r.doc.addToSelection(r.b);
             cmd(r, ID_GROUP);
         }, 2},
        {"To Front", [](RowRig& r) {
             r.doc.clearSelection();
             r.doc.addToSelection(r.a);
             cmd(r, ID_TO_FRONT);
         }, 3},
        {"Color order", [](RowRig& r) {
             platform::DialogScript script;
             script.answer(platform::DialogKind::Modal, [](platform::DialogRequest& req) {
                 req.model->click(IDOK);
                 platform::DialogAnswer out;
                 out.result = IDOK;
                 return out;
             });
             cmd(r, ID_COLOR_ORDER);
         }, 3},
    };
    for (const Edit& edit : edits) {
        RowRig rig;
        rig.startSorting();
        rig.stroke(450);
        edit.run(rig);
        rig.stroke(250);
        rig.stroke(50);
        rig.host.paint();
        EXPECT_FALSE(rig.view->m_bMouseSorting) << edit.name;
        EXPECT_EQ(rig.view->m_pMouseOrder, nullptr) << edit.name;
        EXPECT_EQ(rig.view->m_pNewOrder, nullptr) << edit.name;
        const std::vector<CKElement*> now = children(rig);
        EXPECT_EQ(now.size(), edit.children) << edit.name;
        for (CKElement* e : now)
            EXPECT_EQ(std::count(now.begin(), now.end(), e), 1) << edit.name;
    }
}

// The strokes are read where the drawing is shown now: after a zoom in the
// middle of the sorting a stroke over a square places it.
TEST(ViewOrderingMode, StrokesFollowAZoomDuringTheSorting)
{
    RowRig rig;
    rig.startSorting();
    rig.stroke(450);
    rig.view->fitRect(CKRect(150.0, -100.0, 550.0, 200.0));
    rig.stroke(250);
    EXPECT_EQ(children(rig), (std::vector<CKElement*>{rig.c, rig.b, rig.a}));
}
