// What the view's dialog-driven commands do to the drawing, against figures
// worked out by hand: batch replication, graphics fill, the enveloping and
// rasterised engraving areas, inserting paths into a bitmap as filters, and
// mouse-guided sorting; each with its undo steps.
#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "document/bitmap_test_support.h"
#include "orvex/document/bitmap.h"
#include "orvex/document/engrave_area.h"
#include "orvex/settings/device.h"
#include "orvex/settings/motor_setting.h"
#include "platform/dialog_hook.h"
#include "platform/registry.h"
#include "shapecore/model/compound.h"
#include "shapecore/model/kelm_base.h"
#include "view/view_test_support.h"

namespace {

using platform::DialogKind;

void cmd(ViewRig& rig, UINT id)
{
    ASSERT_TRUE(rig.view->OnCmdMsg(id, CN_COMMAND, nullptr, nullptr)) << id;
}

std::vector<CKElement*> children(ViewRig& rig)
{
    std::vector<CKElement*> out;
    CKObList* list = rig.doc.getRootCompound()->getChildElementList();
    if (list == nullptr)
        return out;
    for (POSITION pos = list->GetHeadPosition(); pos != nullptr;)
        out.push_back(static_cast<CKElement*>(list->GetNext(pos)));
    return out;
}

int undoCount(ViewRig& rig)
{
    return static_cast<int>(rig.doc.getUndoList().GetCount());
}

void undo(ViewRig& rig)
{
    cmd(rig, 57643);
}

CKPath* square(ViewRig& rig, double l, double t, double r, double b, int layer = 0)
{
    return rig.addPath({{l, t}, {r, t}, {r, b}, {l, b}, {l, t}}, layer);
}

// The next modal dialog (of the template given): the texts typed, the
// clicks made, then OK.
void answerOk(platform::DialogScript& script, UINT templateId, std::vector<std::pair<int, CString>> texts,
              std::vector<int> clicks = {})
{
    script.answer(DialogKind::Modal, [=](platform::DialogRequest& r) {
        EXPECT_EQ(r.resourceId, templateId);
        for (int id : clicks)
            r.model->click(id);
        for (const auto& [id, text] : texts)
            r.model->typeText(id, text);
        r.model->click(IDOK);
        platform::DialogAnswer out;
        out.result = IDOK;
        return out;
    });
}

void expectBox(const CKRect& box, double l, double t, double r, double b)
{
    EXPECT_NEAR(box.left, l, 1e-6);
    EXPECT_NEAR(box.top, t, 1e-6);
    EXPECT_NEAR(box.right, r, 1e-6);
    EXPECT_NEAR(box.bottom, b, 1e-6);
}

// ------------------------------------------------------ batch replicate

TEST(ViewCommandEffects, BatchReplicateGridCopiesByBoxPlusGapInOneStep)
{
    ViewRig rig;
    CKPath* a = square(rig, 10, 10, 20, 20);
    rig.doc.addToSelection(a);
    platform::DialogScript script;
    // Three columns, two rows, gaps 5 and 2: steps 15 and 12 mm.
    answerOk(script, 148, {{1035, L"3"}, {1038, L"2"}, {1037, L"5"}, {1040, L"2"}}, {1764});
    cmd(rig, 32795);
    EXPECT_EQ(script.pending(), 0u);
    const std::vector<CKElement*> all = children(rig);
    ASSERT_EQ(all.size(), 6u);
    EXPECT_EQ(all[0], a);
    // Row by row, the origin left out.
    expectBox(all[1]->getBBox(), 25, 10, 35, 20);
    expectBox(all[2]->getBBox(), 40, 10, 50, 20);
    expectBox(all[3]->getBBox(), 10, 22, 20, 32);
    expectBox(all[5]->getBBox(), 40, 22, 50, 32);
    expectBox(a->getBBox(), 10, 10, 20, 20);
    EXPECT_EQ(undoCount(rig), 1);
    undo(rig);
    EXPECT_EQ(children(rig), std::vector<CKElement*>{a});
}

TEST(ViewCommandEffects, BatchReplicateGroupingFirstCopiesTheGroupAsTwoSteps)
{
    ViewRig rig;
    CKPath* a = square(rig, 0, 0, 10, 10);
    CKPath* b = square(rig, 20, 0, 30, 10);
    rig.doc.addToSelection(a);
    rig.doc.addToSelection(b);
    platform::DialogScript script;
    // Two columns, one row, gap 0: the group's box is 30 wide.
    answerOk(script, 148, {{1035, L"2"}, {1038, L"1"}, {1037, L"0"}, {1040, L"0"}}, {1764, 1906});
    cmd(rig, 32795);
    const std::vector<CKElement*> all = children(rig);
    ASSERT_EQ(all.size(), 2u);
    EXPECT_NE(dynamic_cast<CKCompound*>(all[0]), nullptr);
    EXPECT_NE(dynamic_cast<CKCompound*>(all[1]), nullptr);
    expectBox(all[1]->getBBox(), 30, 0, 60, 10);
    EXPECT_EQ(undoCount(rig), 2);
    undo(rig);
    undo(rig);
    EXPECT_EQ(children(rig), (std::vector<CKElement*>{a, b}));
}

// The two kinds that fill an area: the copies' boxes (left, top), sorted.
std::vector<std::pair<double, double>> copyCorners(ViewRig& rig, CKElement* source)
{
    std::vector<std::pair<double, double>> out;
    for (CKElement* e : children(rig))
        if (e != source)
            out.emplace_back(e->getBBox().left, e->getBBox().top);
    std::sort(out.begin(), out.end());
    return out;
}

TEST(ViewCommandEffects, BatchReplicateFillsTheWorkAreaOrTheFillArea)
{
    struct Case {
        const char* what;
        int radio;                                  // 1765 work area, 1766 fill area
        double l, t, r, b;                          // the selection
        const wchar_t* hGap;
        const wchar_t* vGap;
        const wchar_t* width;                       // the fill area (kind 2)
        const wchar_t* height;
        std::vector<std::pair<double, double>> copies;
    };
    // The work area is 100 x 60 mm.
    const Case cases[] = {
        // Steps 20 and 20: x offsets -40..40, y offsets -20..20 keep a
        // 10 mm square at (40, 20) inside 0..100 x 0..60: 5 x 3 places,
        // the source's own left out.
        {"work area around the selection", 1765, 40, 20, 50, 30, L"10", L"10", L"0", L"0",
         {{0, 0}, {0, 20}, {0, 40}, {20, 0}, {20, 20}, {20, 40}, {40, 0}, {40, 40}, {60, 0}, {60, 20}, {60, 40},
          {80, 0}, {80, 20}, {80, 40}}},
        // A copy that would stick out by any amount is not made: steps 21
        // reach x 82..92 but not 103..113.
        {"work area, nothing sticking out", 1765, 40, 20, 50, 30, L"11", L"30", L"0", L"0",
         {{19, 20}, {61, 20}, {82, 20}}},
        // A fill area of 45 x 35 from the origin, steps 15: x 0, 15, 30 and
        // y 0, 15.
        {"fill area", 1766, 0, 0, 10, 10, L"5", L"5", L"45", L"35", {{0, 15}, {15, 0}, {15, 15}, {30, 0}, {30, 15}}},
        // A selection wider than the fill area: no copy at all.
        {"fill area narrower than the selection", 1766, 0, 0, 10, 10, L"5", L"5", L"8", L"35", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ViewRig rig;
        auto* device = new CKDevice(90140000, L"dev");
        device->getMotor(CKDevice::AXIS_X)->m_uiWorkArea = 100;
        device->getMotor(CKDevice::AXIS_Y)->m_uiWorkArea = 60;
        ASSERT_GE(rig.setting.addDevice(device), 0);
        rig.setting.setCurrentDevice(0);
        CKPath* source = square(rig, c.l, c.t, c.r, c.b);
        rig.doc.addToSelection(source);
        platform::DialogScript script;
        answerOk(script, 148, {{1037, c.hGap}, {1040, c.vGap}, {1029, c.width}, {1030, c.height}}, {c.radio});
        cmd(rig, 32795);
        EXPECT_EQ(script.pending(), 0u);
        EXPECT_EQ(copyCorners(rig, source), c.copies);
        // One step; its undo takes every copy out again.
        EXPECT_EQ(undoCount(rig), 1);
        undo(rig);
        EXPECT_EQ(children(rig), std::vector<CKElement*>{source});
    }
}

// --------------------------------------------------------- vector bitmap

TEST(ViewCommandEffects, VectorBitmapAddsTheTracedOutlineBesideTheBitmap)
{
    ViewRig rig;
    // 20 x 20 pixels on 20 x 20 mm at (100, 50), white, with a black square
    // at columns 5..14 and rows 2..11 from the top: x 105..115, y 52..62.
    bmp_test::DibShape s;
    s.width = s.height = 20;
    s.pixel = [](int x, int y) { return (x >= 5 && x <= 14 && y >= 2 && y <= 11) ? 0u : 1u; };
    CKBitmap* bitmap = bmp_test::element(s, 20, 20);
    bitmap->setOrigin(CKPoint(100, 50));
    rig.doc.getRootCompound()->addChildElement(bitmap);
    bitmap->syncParent(rig.doc.getRootCompound());
    rig.doc.addToSelection(bitmap);
    platform::DialogScript script;
    answerOk(script, 334, {}, {1792});
    cmd(rig, 33054);
    EXPECT_EQ(script.pending(), 0u);
    const std::vector<CKElement*> all = children(rig);
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0], bitmap);
    auto* traced = dynamic_cast<CKCompound*>(all[1]);
    ASSERT_NE(traced, nullptr);
    ASSERT_NE(traced->getChildElementList(), nullptr);
    ASSERT_EQ(traced->getChildElementList()->GetCount(), 1);
    auto* outline = dynamic_cast<CKPath*>(traced->getChildElementList()->GetHead());
    ASSERT_NE(outline, nullptr);
    EXPECT_TRUE(outline->isClosed());
    // At most a pixel inside the square's edges.
    const CKRect box = traced->getBBox();
    EXPECT_NEAR(box.left, 105, 1.01);
    EXPECT_NEAR(box.right, 115, 1.01);
    EXPECT_NEAR(box.top, 52, 1.01);
    EXPECT_NEAR(box.bottom, 62, 1.01);
    EXPECT_EQ(undoCount(rig), 1);
    undo(rig);
    EXPECT_EQ(children(rig), std::vector<CKElement*>{bitmap});
    // The bitmap itself is kept as it was.
    expectBox(bitmap->getBBox(), 100, 50, 120, 70);
}

// --------------------------------------------------------- graphics fill

TEST(ViewCommandEffects, FillGraphicsAddsTheLatticeInOneStep)
{
    ViewRig rig;
    CKPath* a = square(rig, 0, 0, 10, 10);
    rig.doc.addToSelection(a);
    platform::DialogScript script;
    // 1 mm squares every 2 mm: centres 0.5, 2.5 .. 8.5 each way (the sixth
    // column at 10.5 would reach past the square).
    answerOk(script, 354, {{1891, L"2"}, {1892, L"2"}, {1896, L"1"}, {1897, L"1"}, {1898, L"0"}}, {1895});
    cmd(rig, 33073);
    EXPECT_EQ(script.pending(), 0u);
    const std::vector<CKElement*> all = children(rig);
    ASSERT_EQ(all.size(), 26u);
    EXPECT_EQ(all[0], a);
    expectBox(all[1]->getBBox(), 0, 0, 1, 1);
    expectBox(all[6]->getBBox(), 0, 2, 1, 3);
    expectBox(all[25]->getBBox(), 8, 8, 9, 9);
    EXPECT_EQ(undoCount(rig), 1);
    undo(rig);
    EXPECT_EQ(children(rig), std::vector<CKElement*>{a});
}

// ------------------------------------------------------ engraving areas

TEST(ViewCommandEffects, EnvelopingMakesOneAreaAroundTheShapesInOneStep)
{
    CKKelmBase::initialize();
    ViewRig rig;
    CKPath* a = square(rig, 0, 0, 20, 20);
    CKPath* hole = square(rig, 5, 5, 15, 15);
    CKPath* away = square(rig, 100, 0, 110, 10);
    rig.doc.addToSelection(a);
    rig.doc.addToSelection(hole);
    platform::DialogScript script;
    answerOk(script, 325, {{1711, L"2"}});
    cmd(rig, 32988);
    EXPECT_EQ(script.pending(), 0u);
    const std::vector<CKElement*> all = children(rig);
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0], away);
    auto* area = dynamic_cast<CKEngraveArea*>(all[1]);
    ASSERT_NE(area, nullptr);
    // The envelope lies 2 mm outside the outer square and takes both shapes;
    // the shapes keep their geometry.
    const CKRect box = area->getBBox();
    EXPECT_NEAR(box.left, -2, 0.1);
    EXPECT_NEAR(box.top, -2, 0.1);
    EXPECT_NEAR(box.right, 22, 0.1);
    EXPECT_NEAR(box.bottom, 22, 0.1);
    ASSERT_NE(area->getChildElementList(), nullptr);
    ASSERT_EQ(area->getChildElementList()->GetCount(), 2);
    EXPECT_EQ(area->getChildElementList()->GetHead(), a);
    EXPECT_EQ(area->getChildElementList()->GetTail(), hole);
    expectBox(a->getBBox(), 0, 0, 20, 20);
    expectBox(hole->getBBox(), 5, 5, 15, 15);
    EXPECT_EQ(undoCount(rig), 1);
    undo(rig);
    EXPECT_EQ(children(rig), (std::vector<CKElement*>{a, hole, away}));
}

TEST(ViewCommandEffects, EngraveAreaToBitmapReplacesTheAreaAtTheTypedSize)
{
    ViewRig rig;
    CKPath* a = square(rig, 0, 0, 100, 50);
    rig.doc.addToSelection(a);
    cmd(rig, 32971);
    ASSERT_EQ(children(rig).size(), 1u);
    auto* area = dynamic_cast<CKEngraveArea*>(children(rig)[0]);
    ASSERT_NE(area, nullptr);
    rig.doc.clearSelection();
    rig.doc.addToSelection(area);
    platform::DialogScript script;
    // The dialog opens at the box in millimetres (100 x 50); 200 x 100 typed.
    answerOk(script, 349, {{1866, L"200"}, {1867, L"100"}});
    cmd(rig, 33066);
    EXPECT_EQ(script.pending(), 0u);
    const std::vector<CKElement*> all = children(rig);
    ASSERT_EQ(all.size(), 1u);
    auto* bitmap = dynamic_cast<CKBitmap*>(all[0]);
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(bitmap->getPixelWidth(), 200);
    EXPECT_EQ(bitmap->getPixelHeight(), 100);
    EXPECT_EQ(bitmap->getBitCount(), 1);
    const CKRect box = bitmap->getBBox();
    EXPECT_NEAR(box.left, 0, 0.01);
    EXPECT_NEAR(box.top, 0, 0.01);
    EXPECT_NEAR(box.right, 100, 0.01);
    EXPECT_NEAR(box.bottom, 50, 0.01);
    EXPECT_EQ(undoCount(rig), 2);
    undo(rig);
    EXPECT_EQ(children(rig), std::vector<CKElement*>{area});
}

// ---------------------------------------------------------- bitmap filters

TEST(ViewCommandEffects, FilterInsertionMovesTheInsidePathsIntoTheBitmap)
{
    ViewRig rig;
    auto* bitmap = new CKBitmap();
    bitmap->setOrigin(CKPoint(0, 0));
    bitmap->setSize(50, 50);
    rig.doc.getRootCompound()->addChildElement(bitmap);
    bitmap->syncParent(rig.doc.getRootCompound());
    CKPath* inside = square(rig, 10, 10, 20, 20);
    CKPath* outside = square(rig, 40, 40, 60, 60);

    platform::DialogScript script;
    // A path reaching past the bitmap is refused with a message.
    rig.doc.addToSelection(bitmap);
    rig.doc.addToSelection(outside);
    cmd(rig, 33070);
    EXPECT_EQ(undoCount(rig), 0);
    EXPECT_EQ(children(rig).size(), 3u);
    size_t boxes = 0;
    for (const auto& e : script.shown())
        boxes += e.kind == DialogKind::MessageBox ? 1 : 0;
    EXPECT_EQ(boxes, 1u);

    // External filter (mode 1) with the path inside.
    rig.doc.clearSelection();
    rig.doc.addToSelection(bitmap);
    rig.doc.addToSelection(inside);
    cmd(rig, 33070);
    EXPECT_EQ(undoCount(rig), 1);
    EXPECT_EQ(children(rig), (std::vector<CKElement*>{bitmap, outside}));
    ASSERT_NE(bitmap->getInsertList(), nullptr);
    ASSERT_EQ(bitmap->getInsertList()->GetCount(), 1);
    EXPECT_EQ(bitmap->getInsertList()->GetHead(), inside);
    EXPECT_EQ(bitmap->getOutSet(), 1);
    expectBox(inside->getBBox(), 10, 10, 20, 20);

    // A bitmap that has filters already takes no more.
    rig.doc.clearSelection();
    rig.doc.addToSelection(bitmap);
    rig.doc.addToSelection(outside);
    cmd(rig, 33071);
    EXPECT_EQ(undoCount(rig), 1);

    undo(rig);
    EXPECT_EQ(children(rig), (std::vector<CKElement*>{bitmap, inside, outside}));
    EXPECT_TRUE(bitmap->getInsertList() == nullptr || bitmap->getInsertList()->IsEmpty());
}

// ------------------------------------------------------ mouse-guided sorting

TEST(ViewCommandEffects, MouseGuidedSortingPlacesByStrokeAndIsOneStep)
{
    ViewRig rig;
    rig.paintFitted();  // pixel = (0.56 x + 74, 0.56 y + 30)
    CKPath* a = square(rig, 0, 0, 100, 100);
    CKPath* b = square(rig, 200, 0, 300, 100);
    CKPath* c = square(rig, 400, 0, 500, 100);
    cmd(rig, 32776);
    cmd(rig, 32957);
    EXPECT_TRUE(rig.view->m_bMouseSorting);
    auto move = [&](double x, double y, UINT flags = MK_LBUTTON) {
        rig.view->mouseOrderStep(flags, CPoint(static_cast<int>(0.56 * x + 74), static_cast<int>(0.56 * y + 30)));
    };
    // Above the row, down into c, back up, over to a and down, then b.
    move(450, -50);
    move(450, 50);
    move(450, 50, 0);  // no button: no stroke
    move(450, -50);
    move(50, -50);
    move(50, 50);
    EXPECT_TRUE(rig.view->m_bMouseSorting);
    EXPECT_EQ(children(rig), (std::vector<CKElement*>{c, a, b}));
    move(50, -50);
    move(250, -50);
    move(250, 50);
    EXPECT_FALSE(rig.view->m_bMouseSorting) << "every child placed ends the sorting";
    EXPECT_EQ(children(rig), (std::vector<CKElement*>{c, a, b}));
    EXPECT_EQ(undoCount(rig), 0);
    cmd(rig, 32776);
    EXPECT_EQ(undoCount(rig), 1);
    undo(rig);
    EXPECT_EQ(children(rig), (std::vector<CKElement*>{a, b, c}));
}

}  // namespace
