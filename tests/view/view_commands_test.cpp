// The view's commands: enabling rules, what each runs on the drawing and its
// undo steps; the drawing and node tools in the view; the engraving-area,
// bridge and colour commands; the cutting-order mode.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "orvex/document/bitmap.h"
#include "orvex/document/dru_class_factory.h"
#include "orvex/document/engrave_area.h"
#include "orvex/document/palettes.h"
#include "orvex/editing/operation.h"
#include "orvex/editing/path_draw.h"
#include "orvex/layers/order_operations.h"
#include "orvex/view/view_lists.h"
#include "platform/dialog_hook.h"
#include "platform/path_map.h"
#include "platform/registry.h"
#include "shapecore/model/compound.h"
#include "shapecore/model/kelm_base.h"
#include "view/view_test_support.h"

namespace {

using platform::DialogKind;

// What an update handler left in the CCmdUI for one command, copied out so that a test can read
// both values in one expression, as in update(rig, id).checked.
struct Ui {
    bool enabled = false;
    int checked = 0;
};

// Asks the view for the state of one command as the framework does before it shows a menu item: a
// CCmdUI with the id goes through OnCmdMsg and its fields are read back. The result of OnCmdMsg is
// dropped, so an id that nobody handles is not reported here; the values are then whatever a new
// CCmdUI starts with.
Ui update(ViewRig& rig, UINT id)
{
    CCmdUI ui;
    ui.m_nID = id;
    rig.view->OnCmdMsg(id, CN_UPDATE_COMMAND_UI, &ui, nullptr);
    return Ui{ui.m_bEnabled != FALSE, ui.m_nCheck};
}

// Sends the command straight to its handler without asking update first, so a command that is
// greyed at the moment still runs; some tests rely on that. The ASSERT leaves this helper alone
// and not the calling test, which goes on after the failure is recorded.
void cmd(ViewRig& rig, UINT id)
{
    ASSERT_TRUE(rig.view->OnCmdMsg(id, CN_COMMAND, nullptr, nullptr)) << id;
}

CKObList* rootList(ViewRig& rig)
{
    return rig.doc.getRootCompound()->getChildElementList();
}

// A root without a child list counts as empty, so a test can ask for the count before anything has
// been added. The other list helpers do not check for null.
int rootCount(ViewRig& rig)
{
    return rootList(rig) != nullptr ? static_cast<int>(rootList(rig)->GetCount()) : 0;
}

// The index counts from 0 in list order and must be below rootCount, as neither the list nor the
// position is checked. Where the count is itself in question, ASSERT it first, so that a wrong
// count ends the test before this reads past the end.
CKElement* child(ViewRig& rig, int i)
{
    return static_cast<CKElement*>(rootList(rig)->GetAt(rootList(rig)->FindIndex(i)));
}

// The child pointers in list order, for comparing a whole order in one EXPECT_EQ. GetNext hands
// out the element at pos and moves pos on, so pos is null once the last one has been taken. The
// compound must have a child list.
std::vector<CKElement*> children(CKCompound* c)
{
    std::vector<CKElement*> out;
    for (POSITION pos = c->getChildElementList()->GetHeadPosition(); pos != nullptr;)
        out.push_back(static_cast<CKElement*>(c->getChildElementList()->GetNext(pos)));
    return out;
}

// Tests compare this number before and after a command to tell how many steps it made. An undo
// takes its step off this list again, so the count goes down with it.
int undoCount(ViewRig& rig)
{
    return static_cast<int>(rig.doc.getUndoList().GetCount());
}

// The fifth point repeats the first, which closes the path: four segments with a bounding box of
// exactly l, t, r, b. Tests that want an open shape call addPath with differing ends instead.
CKPath* square(ViewRig& rig, double l, double t, double r, double b, int layer = 0)
{
    return rig.addPath({{l, t}, {r, t}, {r, b}, {l, b}, {l, t}}, layer);
}

// The message boxes alone, in the order they were shown; other kinds of dialog the script recorded
// are passed over. An index into the result is therefore the number of the box, not of the dialog.
std::vector<CString> boxTexts(const platform::DialogScript& script)
{
    std::vector<CString> out;
    for (const auto& e : script.shown())
        if (e.kind == DialogKind::MessageBox)
            out.push_back(e.text);
    return out;
}

// A fake of the program's hooks: records the modeless dialogs and the two
// modal dialogs other parts of the program provide.
struct FakeHooks : CKViewHooks {
    // One entry for each call in call order: the dialog id and whether it was to be shown (true)
    // or hidden (false). Showing and hiding dialog 156 gives {156, true}, {156, false}.
    std::vector<std::pair<UINT, bool>> modeless;
    int cutMaterial = 0;
    int rdSmoothing = 0;
    // What runRdSmoothing returns; a test that wants the dialog confirmed has to set it to IDOK
    // before sending the command.
    int rdAnswer = IDCANCEL;
    void showModeless(UINT id, bool show) override { modeless.emplace_back(id, show); }
    int runCutMaterial(CKSetting*, CKDoc*) override
    {
        ++cutMaterial;
        return IDOK;
    }
    int runRdSmoothing(CKDoc*, const CObList*, CKSmoothingPara*, const RECT&) override
    {
        ++rdSmoothing;
        return rdAnswer;
    }
};

// ------------------------------------------------------------ enabling

TEST(ViewEditCommands, EnablingRulesByModeAndSelection)
{
    ViewRig rig;
    CKPath* a = square(rig, 0, 0, 10, 10);
    CKPath* b = square(rig, 20, 0, 30, 10);
    auto* bitmap = new CKBitmap();
    rig.doc.getRootCompound()->addChildElement(bitmap);
    bitmap->syncParent(rig.doc.getRootCompound());

    // Group: at least two compoundable elements, no mode 0x2C9.
    rig.doc.addToSelection(a);
    // One path is one too few; adding b below reaches the two that Group needs.
    EXPECT_FALSE(update(rig, 32781).enabled);
    rig.doc.addToSelection(b);
    EXPECT_TRUE(update(rig, 32781).enabled);
    // These five values are the single bits of 0x2C9 (0x200 + 0x80 + 0x40 + 0x8 + 0x1). Trying
    // each alone shows that any one of them is enough to refuse Group, and the printed mode names
    // the bit that failed.
    for (DWORD mode : {0x1u, 0x8u, 0x40u, 0x80u, 0x200u}) {
        rig.view->setMode(mode);
        EXPECT_FALSE(update(rig, 32781).enabled) << mode;
    }
    // Drawing is no reason to refuse Group, although it is one to refuse Undo further down: the
    // two masks differ in the bit 0x1000.
    rig.view->setMode(CKView::MODE_DRAW);
    EXPECT_TRUE(update(rig, 32781).enabled);
    // Alignment only refuses 0xC1; undo and redo 0x12C9.
    EXPECT_TRUE(update(rig, 32898).enabled);
    // 0x40 is one of the three bits of 0xC1 (0x80 + 0x40 + 0x1), so this one mode turns Alignment
    // off with the selection unchanged.
    rig.view->setMode(0x40);
    EXPECT_FALSE(update(rig, 32898).enabled);
    rig.view->setMode(CKView::MODE_SELECT);
    // The bitmap joins a and b, so the selection is mixed: too much for Group, which takes no
    // bitmap, and for the vector command, which takes nothing else.
    rig.doc.addToSelection(bitmap);
    EXPECT_FALSE(update(rig, 32781).enabled) << "a bitmap is not compoundable";
    EXPECT_FALSE(update(rig, 33054).enabled) << "vector bitmap needs bitmaps only";
    rig.doc.clearSelection();
    rig.doc.addToSelection(bitmap);
    EXPECT_TRUE(update(rig, 33054).enabled);
    EXPECT_FALSE(update(rig, 32806).enabled) << "H-Mirror takes mask 0x2D";

    // Delete, as Copy: the selection decides.
    rig.doc.clearSelection();
    EXPECT_FALSE(update(rig, 33244).enabled);
    EXPECT_FALSE(update(rig, 32994).enabled);
    // Undo: enabled with a history, not in the drawing tool.
    rig.doc.addToSelection(a);
    EXPECT_TRUE(update(rig, 33244).enabled);
    // The deletion is there to put a first step in the history, without which Undo could not be
    // enabled.
    cmd(rig, 33244);
    EXPECT_TRUE(update(rig, 57643).enabled);
    rig.view->setMode(CKView::MODE_DRAW);
    EXPECT_FALSE(update(rig, 57643).enabled);
    rig.view->setMode(CKView::MODE_SELECT);
    // Nothing has been undone so far, so there is no step to redo even though the mode would allow
    // it.
    EXPECT_FALSE(update(rig, 57644).enabled);

    // Ungroup: one plain group only.
    rig.doc.addToSelection(b);
    EXPECT_FALSE(update(rig, 32782).enabled);
    // Paste: the clipboard decides.
    cmd(rig, 32994);
    EXPECT_TRUE(update(rig, 32992).enabled);
    rig.doc.clearSelection();
    // Copy is greyed with an empty selection, as checked above, but cmd sends it all the same.
    // That run replaces the elements copied before with nothing, which is what turns Paste off
    // again.
    cmd(rig, 32994);
    EXPECT_FALSE(update(rig, 32992).enabled) << "copying nothing empties the clipboard";
}

// ------------------------------------------------------------- effects

TEST(ViewEditCommands, DeleteMirrorGroupEachOneUndoStep)
{
    ViewRig rig;
    CKPath* a = square(rig, 0, 0, 10, 10);
    CKPath* b = square(rig, 30, 0, 40, 10);
    rig.doc.addToSelection(a);
    rig.doc.addToSelection(b);
    cmd(rig, 32806);  // across x = 20
    EXPECT_EQ(undoCount(rig), 1);
    // The two squares span x = 0 to 40, so the mirror maps x to 40 - x. The square a (0 to 10)
    // lands on 30 to 40 and b (30 to 40) on 0 to 10.
    EXPECT_NEAR(a->getBBox().left, 30.0, 1e-9);
    EXPECT_NEAR(b->getBBox().right, 10.0, 1e-9);
    cmd(rig, 57643);
    EXPECT_NEAR(a->getBBox().left, 0.0, 1e-9);

    // Group is sent without selecting again: it counts on the mirror and its undo having left both
    // shapes selected.
    cmd(rig, 32781);
    EXPECT_EQ(rootCount(rig), 1);
    cmd(rig, 57643);
    EXPECT_EQ(rootCount(rig), 2);

    rig.doc.clearSelection();
    rig.doc.addToSelection(a);
    // Delete is started from another mode on purpose, to show that it also brings the view back to
    // select mode.
    rig.view->setMode(CKView::MODE_RECT_AREA);
    cmd(rig, 33244);
    EXPECT_EQ(rootCount(rig), 1);
    EXPECT_EQ(rig.view->getMode(), CKView::MODE_SELECT);
    cmd(rig, 57643);
    EXPECT_EQ(rootCount(rig), 2);
}

// Ungroup and Ungroup All leave another selection: the attribute bar is
// shown again (its "Type" would still name the group).
TEST(ViewEditCommands, UngroupRefreshesTheAttributeBar)
{
    for (UINT id : {32782u, 32912u}) {
        ViewRig rig;
        square(rig, 0, 0, 10, 10);
        square(rig, 20, 0, 30, 10);
        rig.doc.selectAll(0xFFFF);
        cmd(rig, 32781);
        ASSERT_EQ(rootCount(rig), 1);
        ASSERT_EQ(rig.doc.getSelectCount(), 1);
        // Taken after the grouping, so that refreshes caused by selecting and grouping do not
        // count. The check below asks for more than this number, not for one refresh exactly.
        const int before = rig.host.m_iAttributeRefreshes;
        cmd(rig, id);
        EXPECT_EQ(rootCount(rig), 2) << id;
        EXPECT_GT(rig.host.m_iAttributeRefreshes, before) << id;
    }
}

// Elements copied from one document are pasted into another with fewer layers. The source has cut
// layers 0 to 2, the target has cut layers 0 and 1 and engraving layer 0. An index that does not
// exist in the palette meant for the element's kind falls back to 0: layer 2 for the path, and
// layer 1 for the area, although a cut layer 1 exists.
TEST(ViewEditCommands, PasteChecksEachElementAgainstItsOwnPalette)
{
    ViewRig source;
    source.doc.getColorPalette()->findOrAddColor(0x0000FF);
    source.doc.getColorPalette()->findOrAddColor(0x00FF00);
    CKPath* onLayer2 = square(source, 0, 0, 10, 10, 2);
    CKPath* onLayer0 = square(source, 20, 0, 30, 10, 0);
    auto* area = new CKEngraveArea(0);
    area->addChildElement(new CKPath(CKPoint(50, 50)));
    // Index 1 is a cut layer of the target but not an engraving layer.
    area->setColorIndex(1);
    source.doc.getRootCompound()->addChildElement(area);
    area->syncParent(source.doc.getRootCompound());
    source.doc.addToSelection(onLayer2);
    source.doc.addToSelection(onLayer0);
    source.doc.addToSelection(area);
    cmd(source, 32994);

    ViewRig target;
    target.doc.getColorPalette()->findOrAddColor(0x0000FF);  // two cut layers
    ASSERT_EQ(target.doc.getEngravingPalette()->getCount(), 1);
    cmd(target, 32992);
    // Two pastes of three elements make six, as two undo steps. The second set is at indexes 3 to
    // 5, so child 4 is the second copy of onLayer0; its left edge at 20 shows that a repeated
    // paste is not shifted.
    cmd(target, 32992);  // the clipboard keeps its elements
    ASSERT_EQ(rootCount(target), 6);
    EXPECT_EQ(child(target, 0)->getColorIndex(), 0) << "layer 2 does not exist in the target";
    EXPECT_EQ(child(target, 1)->getColorIndex(), 0);
    EXPECT_EQ(child(target, 2)->getColorIndex(), 0) << "an area is checked against the engraving palette";
    EXPECT_NEAR(child(target, 4)->getBBox().left, 20.0, 1e-9);
    EXPECT_EQ(undoCount(target), 2);
    // The clipboard belongs to the class and not to one view, which is how the elements got from
    // source to target. Left filled, it would still hold them when a later test asks whether Paste
    // is enabled.
    CKView::clearClipboard();
}

// ------------------------------------------------------- engraving areas

TEST(ViewLayerCommands, BatchDefineMakesOneAreaPerContainmentCluster)
{
    ViewRig rig;
    CKPath* outer = square(rig, 0, 0, 100, 100);
    CKPath* middle = square(rig, 10, 10, 90, 90);
    CKPath* inner = square(rig, 20, 20, 80, 80);
    CKPath* separate = square(rig, 200, 0, 250, 50);
    CKPath* open = rig.addPath({{300, 0}, {320, 0}});
    for (CKElement* e : std::vector<CKElement*>{outer, middle, inner, separate, open})
        rig.doc.addToSelection(e);
    // The three nested squares form one cluster and the separate square another; the open path
    // cannot bound an area and is left where it was. It thus becomes child 0, with the two new
    // areas behind it as children 1 and 2.
    cmd(rig, 33094);
    ASSERT_EQ(rootCount(rig), 3) << "two areas and the open path";
    auto* first = dynamic_cast<CKEngraveArea*>(child(rig, 1));
    auto* second = dynamic_cast<CKEngraveArea*>(child(rig, 2));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(first->getChildElementList()->GetCount(), 3);
    EXPECT_EQ(second->getChildElementList()->GetCount(), 1);
    // Both areas come from one step, so a single undo brings back all five shapes.
    EXPECT_EQ(undoCount(rig), 1);
    cmd(rig, 57643);
    EXPECT_EQ(rootCount(rig), 5);
}

// takeContainmentCluster takes the head of the list and goes once through the rest, moving over
// what is nested with the cluster so far. Here inner starts, x has nothing to do with inner and is
// passed by, then outer joins because it holds inner. x lies inside outer but is not looked at
// again, so it stays in work. The result therefore depends on the order of the list.
TEST(ViewLayerCommands, ContainmentClusterIsOnePass)
{
    ViewRig rig;
    CKPath* inner = square(rig, 40, 40, 60, 60);
    CKPath* x = square(rig, 5, 5, 15, 15);  // inside outer only
    CKPath* outer = square(rig, 0, 0, 100, 100);
    CKBorrowedList work;
    work.AddTail(inner);
    work.AddTail(x);
    work.AddTail(outer);
    CKBorrowedList cluster;
    CKView::takeContainmentCluster(work, cluster);
    EXPECT_EQ(cluster.GetCount(), 2);
    EXPECT_EQ(cluster.GetHead(), inner);
    EXPECT_EQ(cluster.GetTail(), outer);
    ASSERT_EQ(work.GetCount(), 1);
    EXPECT_EQ(work.GetHead(), x);
}

// With a transformer on the root, moving a path into an area and back could write the root's
// transformation into the path's own points. The start point staying at x = 0 shows that this
// happens neither on the way in nor on undo.
TEST(ViewLayerCommands, AreaCommandsLeaveTheShapesGeometryUnderATransformedRoot)
{
    ViewRig rig;
    CKPath* a = square(rig, 0, 0, 10, 10);
    rig.doc.getRootCompound()->setTransformer(CKTransformer(1, 0, 100, 0, 1, 0));
    rig.doc.addToSelection(a);
    cmd(rig, 32971);
    EXPECT_NEAR(a->getStartPt().x, 0.0, 1e-9);
    cmd(rig, 57643);
    EXPECT_NEAR(a->getStartPt().x, 0.0, 1e-9);
    // Selected again because the undone command may have left another selection; the batch command
    // works on what is selected.
    rig.doc.addToSelection(a);
    cmd(rig, 33094);
    cmd(rig, 57643);
    EXPECT_NEAR(a->getStartPt().x, 0.0, 1e-9);
}

// The same colour has a different index in each palette, and an element must get the one from the
// palette of its kind: areas from the engraving palette, paths from the cut palette.
TEST(ViewLayerCommands, ColourButtonsKeepOneIndexPerKind)
{
    ViewRig rig;
    auto* area = new CKEngraveArea(0);
    area->addChildElement(new CKPath(CKPoint(50, 50)));
    area->setColorIndex(0);
    rig.doc.getRootCompound()->addChildElement(area);
    area->syncParent(rig.doc.getRootCompound());
    CKPath* path = square(rig, 0, 0, 10, 10);
    // An extra cut layer so that the cut index differs from the engraving one.
    rig.doc.getColorPalette()->findOrAddColor(0x00FF00);
    rig.doc.addToSelection(area);
    rig.doc.addToSelection(path);
    cmd(rig, 33003);  // red
    // Both palettes start with one entry at index 0. Green has taken cut index 1, so red is
    // appended as 1 in the engraving palette and as 2 in the cut palette. A COLORREF keeps red in
    // its lowest byte, hence 0x0000FF.
    const int engrave = rig.doc.getEngravingPalette()->findColor(0x0000FF);
    const int cut = rig.doc.getColorPalette()->findColor(0x0000FF);
    EXPECT_EQ(engrave, 1);
    EXPECT_EQ(cut, 2);
    EXPECT_EQ(area->getColorIndex(), engrave);
    EXPECT_EQ(path->getColorIndex(), cut);
    // Recolouring by a button leaves no undo step.
    EXPECT_EQ(undoCount(rig), 0);
}

TEST(ViewLayerCommands, BatchColorStaysWithinTheLayersThereAre)
{
    ViewRig rig;
    for (COLORREF c : {0x0000FFu, 0x00FF00u, 0xFF0000u, 0x00FFFFu})
        rig.doc.getColorPalette()->findOrAddColor(c);
    ASSERT_EQ(rig.doc.getColorPalette()->getCount(), 5);
    std::vector<CKPath*> paths;
    // The count of 25 is above the limit of 20 layers checked below, so one layer for each shape
    // cannot work and some shapes have to share. With fewer than 16 shapes the limit would not be
    // put to the test, as the palette already holds 5.
    for (int i = 0; i < 25; ++i)
        paths.push_back(square(rig, i * 20.0, 0, i * 20.0 + 10, 10));
    rig.doc.selectAll(0xFFFF);
    cmd(rig, 33058);
    // Read after the command, which may add layers. The valid indexes are 0 to layers - 1, and a
    // path with any other index would have no layer.
    const int layers = rig.doc.getColorPalette()->getCount();
    EXPECT_LE(layers, 20);
    EXPECT_GT(layers, 5);
    for (CKPath* p : paths) {
        EXPECT_GE(p->getColorIndex(), 0);
        EXPECT_LT(p->getColorIndex(), layers);
    }
}

TEST(ViewLayerCommands, ColorOrderRefusesGroupsAtTheTop)
{
    ViewRig rig;
    CKPath* a = square(rig, 0, 0, 10, 10);
    CKPath* b = square(rig, 20, 0, 30, 10);
    rig.doc.addToSelection(a);
    rig.doc.addToSelection(b);
    cmd(rig, 32781);
    // Created before the command, since the message box is answered from inside it. The script
    // also shows that the refusal comes first: one box and no modal dialog after it.
    platform::DialogScript script;
    cmd(rig, 33048);
    ASSERT_EQ(boxTexts(script).size(), 1u);
    EXPECT_EQ(boxTexts(script)[0], CString(L"Please release compound first"));
    for (const auto& e : script.shown())
        EXPECT_NE(e.kind, DialogKind::Modal);
}

TEST(ViewLayerCommands, LayerDialogsAndBridgesToggle)
{
    ViewRig rig;
    FakeHooks hooks;
    // The view keeps this pointer and calls through it later. hooks is declared after rig and so
    // is destroyed before it, which is why the hooks are taken off again at the end of the test.
    rig.view->setHooks(&hooks);
    square(rig, 0, 0, 10, 10);
    cmd(rig, 32813);
    EXPECT_EQ(update(rig, 32813).checked, 1);
    cmd(rig, 32813);
    EXPECT_EQ(update(rig, 32813).checked, 0);
    ASSERT_EQ(hooks.modeless.size(), 2u);
    EXPECT_EQ(hooks.modeless[0], std::make_pair(156u, true));
    EXPECT_EQ(hooks.modeless[1], std::make_pair(156u, false));

    cmd(rig, 32968);  // 1.2 mm
    EXPECT_EQ(rig.view->getMode(), CKView::MODE_BRIDGE);
    EXPECT_EQ(update(rig, 32968).checked, 1);
    // Another width while a bridge tool is on changes the width and keeps the mode. Choosing the
    // width that is already on, as below, ends the mode and sets the tool back to 0.
    cmd(rig, 32967);  // 5.0 mm
    EXPECT_EQ(rig.view->getMode(), CKView::MODE_BRIDGE);
    EXPECT_DOUBLE_EQ(rig.view->m_dBridgeWidth, 5.0);
    EXPECT_EQ(rig.view->m_nBridgeTool, 128);
    cmd(rig, 32967);
    EXPECT_EQ(rig.view->getMode(), CKView::MODE_SELECT);
    EXPECT_EQ(rig.view->m_nBridgeTool, 0);
    rig.view->setHooks(nullptr);
}

TEST(ViewEditCommands, CutMaterialAndIntervalCompensationGoThroughTheHooks)
{
    ViewRig rig;
    FakeHooks hooks;
    rig.view->setHooks(&hooks);
    // This command goes to the modal hook and adds nothing to modeless, so the single modeless
    // entry checked below comes from 33067.
    cmd(rig, 33075);
    EXPECT_EQ(hooks.cutMaterial, 1);
    square(rig, 0, 0, 10, 10);
    rig.doc.selectAll(0xFFFF);
    cmd(rig, 33067);
    ASSERT_EQ(hooks.modeless.size(), 1u);
    EXPECT_EQ(hooks.modeless[0], std::make_pair(352u, true));
    rig.view->setHooks(nullptr);
}

// --------------------------------------------------------- create profile

TEST(ViewEditCommands, CreateProfileByWUsesTheStoredValuesAndKeepsTheShapes)
{
    CKKelmBase::initialize();
    // Values left in the registry by an earlier run would make the first key press create a
    // profile, while the test expects it to do nothing. The tree is removed again at the end so
    // that later tests do not find these values.
    RegDeleteTreeW(HKEY_CURRENT_USER, CKSetting::getRegistryRoot().GetString());
    ViewRig rig;
    CKPath* a = square(rig, 0, 0, 10, 10);
    rig.doc.addToSelection(a);
    // Nothing stored yet: nothing happens.
    rig.view->OnKeyUp(0x57, 1, 0x11);
    EXPECT_EQ(rootCount(rig), 1);
    EXPECT_EQ(undoCount(rig), 0);

    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyW(HKEY_CURRENT_USER, CKSetting::getRegistryRoot().GetString(), &key), 0);
    const double distance = 2000.0;  // 2 mm
    RegSetValueExW(key, L"FigureDistance", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&distance), sizeof distance);
    const DWORD zero = 0;
    RegSetValueExW(key, L"DoOutline", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&zero), sizeof zero);
    RegCloseKey(key);
    // Without the scan-code bits W is not the profile key.
    rig.view->OnKeyUp(0x57, 1, 0);
    EXPECT_EQ(undoCount(rig), 0);
    rig.view->OnKeyUp(0x57, 1, 0x11);
    EXPECT_EQ(undoCount(rig), 1);
    ASSERT_EQ(rootCount(rig), 2) << "the shape is kept";
    EXPECT_EQ(child(rig, 0), a);
    const CKRect box = child(rig, 1)->getBBox();
    // The stored distance of 2 mm is added on both sides of the 10 mm square: 10 + 2 + 2 = 14. The
    // tolerance of 0.1 leaves room for the way the offset outline is computed.
    EXPECT_NEAR(box.width(), 14.0, 0.1);
    EXPECT_EQ(rig.view->m_bProfileDialog, 1);
    RegDeleteTreeW(HKEY_CURRENT_USER, CKSetting::getRegistryRoot().GetString());
}

TEST(ViewEditCommands, FiltersAndProfileRefuseOpenShapes)
{
    ViewRig rig;
    CKPath* open = rig.addPath({{0, 0}, {10, 0}});
    auto* bitmap = new CKBitmap();
    rig.doc.getRootCompound()->addChildElement(bitmap);
    bitmap->syncParent(rig.doc.getRootCompound());
    platform::DialogScript script;
    // The selection grows between the runs. The bitmap alone gets the first message; with the open
    // path added the same command complains about the open path instead. The profile command then
    // refuses the open path alone.
    rig.doc.addToSelection(bitmap);
    cmd(rig, 33071);
    rig.doc.addToSelection(open);
    cmd(rig, 33071);
    rig.doc.clearSelection();
    rig.doc.addToSelection(open);
    cmd(rig, 32960);
    const std::vector<CString> texts = boxTexts(script);
    ASSERT_EQ(texts.size(), 3u);
    // Compared letter for letter with what the program shows, so the spelling here has to follow
    // the program's text.
    EXPECT_EQ(texts[0], CString(L"Please selet unInternal-Filter Path"));
    EXPECT_EQ(texts[1], CString(L"Selected Path should be Closed Path"));
    EXPECT_EQ(texts[2], CString(L"Selected Path should be Closed Path"));
    EXPECT_EQ(undoCount(rig), 0);
}

// The Group check walks the selection whatever kind of element comes first
// and stops at the first one that cannot be grouped.
TEST(ViewEditCommands, GroupCheckFinishesWhateverKindComesFirst)
{
    const struct {
        const char* word;
        bool groupable;
    } kinds[] = {{"CKPath", true},        {"CKCompound", true},    {"CKBitmap", false},
                 {"CKEngraveArea", false}, {"CKText", false},       {"CKDiePosition", false},
                 {"CKJumpFileLabel", false}, {"CKGridDot", false}, {"CKLGPGrid", false}};
    // Elements are made by class name, as a table can hold names but not types. The dynamic_cast
    // turns an object that is no element into null, and the ASSERT then stops before it reaches
    // the drawing.
    CDRUClassFactory factory;
    for (const auto& k : kinds) {
        SCOPED_TRACE(k.word);
        ViewRig rig;
        auto* first = dynamic_cast<CKElement*>(static_cast<CObject*>(factory.create(CString(k.word))));
        ASSERT_NE(first, nullptr);
        rig.doc.getRootCompound()->addChildElement(first);
        first->syncParent(rig.doc.getRootCompound());
        CKPath* path = square(rig, 0, 0, 10, 10);
        CKPath* other = square(rig, 20, 0, 30, 10);
        // The kind under test comes first before one path, first before two paths, and last. The
        // answer has to be the same for the three: one element that cannot be grouped refuses the
        // command wherever it stands.
        for (std::vector<CKElement*> order : {std::vector<CKElement*>{first, path},
                                              std::vector<CKElement*>{first, path, other},
                                              std::vector<CKElement*>{path, first}}) {
            rig.doc.clearSelection();
            for (CKElement* e : order)
                rig.doc.addToSelection(e);
            EXPECT_EQ(update(rig, 32781).enabled, k.groupable) << order.size();
        }
    }
}

// ------------------------------------------------------------ tools

TEST(ViewToolCommands, ShapeToolChosenTwiceIsOffAndARectangleLands)
{
    ViewRig rig;
    // Fitting comes before any mouse message, as the pixel positions below mean fixed places in
    // millimetres under this scale alone.
    rig.paintFitted();
    cmd(rig, 32924);
    EXPECT_EQ(rig.view->getMode(), CKView::MODE_DRAW);
    EXPECT_EQ(update(rig, 32924).checked, 1);
    cmd(rig, 32924);
    EXPECT_EQ(rig.view->getMode(), CKView::MODE_SELECT);
    EXPECT_EQ(update(rig, 32924).checked, 0);

    cmd(rig, 32924);
    // In the fitted view x = (pixel - 74) / 0.56 and y = (pixel - 30) / 0.56. So (130, 86) is
    // (100, 100) mm and (242, 198) is (300, 300) mm, the corners checked below. The other drawing
    // tests use the same scale.
    rig.view->OnLButtonDown(MK_LBUTTON, CPoint(130, 86));
    rig.view->OnMouseMove(MK_LBUTTON, CPoint(242, 198));
    rig.view->OnLButtonUp(0, CPoint(242, 198));
    ASSERT_EQ(rootCount(rig), 1);
    const CKRect box = child(rig, 0)->getBBox();
    EXPECT_NEAR(box.left, 100.0, 1e-6);
    EXPECT_NEAR(box.top, 100.0, 1e-6);
    EXPECT_NEAR(box.right, 300.0, 1e-6);
    EXPECT_NEAR(box.bottom, 300.0, 1e-6);
    // The tool serves for one rectangle: after the button is released the view is back in select
    // mode, with one undo step.
    EXPECT_EQ(rig.view->getMode(), CKView::MODE_SELECT);
    EXPECT_EQ(undoCount(rig), 1);
    // Tools are refused while an import outline waits.
    rig.view->setMode(0x81);
    EXPECT_FALSE(update(rig, 32924).enabled);
}

TEST(ViewToolCommands, ContinuedPathReplacesTheOldOneInOneStepAndUndoKeepsItsPlace)
{
    ViewRig rig;
    rig.paintFitted();
    CKPath* a = rig.addPath({{100, 100}, {200, 100}});
    CKPath* b = square(rig, 500, 500, 600, 600);
    rig.doc.addToSelection(a);
    cmd(rig, 32905);
    EXPECT_EQ(rig.view->getMode(), CKView::MODE_DRAW);
    EXPECT_EQ(rootCount(rig), 2) << "the continued path stays in the drawing";
    EXPECT_EQ(child(rig, 0), a);
    // A click at (200, 200) mm adds a line from the end.
    rig.view->OnLButtonDown(MK_LBUTTON, CPoint(186, 142));
    rig.view->OnLButtonUp(0, CPoint(186, 142));
    rig.view->OnKeyDown(VK_RETURN, 1, 0);
    EXPECT_EQ(rig.view->getMode(), CKView::MODE_SELECT);
    ASSERT_EQ(rootCount(rig), 2);
    EXPECT_EQ(undoCount(rig), 1);
    // The old path is taken out of place 0 and the longer one is added at the end, so b moves to 0
    // and the result is child 1. It has the old segment and the clicked one, ending at (200, 200).
    auto* longer = dynamic_cast<CKPath*>(child(rig, 1));
    ASSERT_NE(longer, nullptr);
    EXPECT_EQ(longer->getSegmentList()->GetCount(), 2);
    EXPECT_NEAR(longer->getEndPt().y, 200.0, 1e-6);
    cmd(rig, 57643);
    ASSERT_EQ(rootCount(rig), 2);
    EXPECT_EQ(child(rig, 0), a) << "the old path comes back to its own place";
    EXPECT_EQ(child(rig, 1), b);
}

namespace {

// Curve/Line continuing the path: the path is selected, the tool chosen and
// one click adds a line to (200, 200) mm.
void continueWithOneClick(ViewRig& rig, CKPath* path)
{
    // The selection is what makes the tool continue a path instead of starting one. paintFitted
    // must have run before, or the pixel would not be (200, 200) mm. The tool is left working: the
    // caller decides whether Enter or something else ends it.
    rig.doc.clearSelection();
    rig.doc.addToSelection(path);
    cmd(rig, 32905);
    rig.view->OnLButtonDown(MK_LBUTTON, CPoint(186, 142));
    rig.view->OnLButtonUp(0, CPoint(186, 142));
}

// The paths of the document as a file written now and read back would hold
// them: their segment counts in order.
std::vector<int> savedSegmentCounts(ViewRig& rig)
{
    // Goes through a file instead of the live list, so it tells what a save would hold while a
    // tool is still at work. The file has a fixed name and is written anew by each call. Elements
    // that are not paths are left out of the counts. The checks are EXPECT because ASSERT cannot
    // be used in a function that returns a value.
    const std::string file = platform::programFolder() + "continued.dru";
    EXPECT_TRUE(rig.doc.writeCopy(CString(file.c_str())));
    CKDoc back;
    EXPECT_TRUE(back.OnOpenDocument(CString(file.c_str())));
    std::vector<int> counts;
    if (CKObList* list = back.getRootCompound()->getChildElementList())
        for (POSITION pos = list->GetHeadPosition(); pos != nullptr;)
            if (auto* p = dynamic_cast<CKPath*>(list->GetNext(pos)))
                counts.push_back(static_cast<int>(p->getSegmentList()->GetCount()));
    return counts;
}

}  // namespace

// While Curve/Line continues a path, the path stays in the drawing: a save
// (or a job) in the middle of the work has it as it was.
TEST(ViewToolCommands, ContinuedPathIsSavedWhileTheToolWorks)
{
    ViewRig rig;
    rig.paintFitted();
    CKPath* line = rig.addPath({{100, 100}, {200, 100}});
    continueWithOneClick(rig, line);
    // The clicked segment exists in the tool alone until Enter: the file still has the line with
    // its 1 segment, then 2 after Enter, and 1 again after the undo.
    EXPECT_EQ(savedSegmentCounts(rig), std::vector<int>({1}));
    rig.view->OnKeyDown(VK_RETURN, 1, 0);
    EXPECT_EQ(savedSegmentCounts(rig), std::vector<int>({2}));
    cmd(rig, 57643);
    EXPECT_EQ(savedSegmentCounts(rig), std::vector<int>({1}));
}

// Tool switches, undo and redo around a continued path never reach a path
// the history has freed (the sanitizer run holds every step to it); a path
// taken away under the tool leaves the tool's copy as a new path.
TEST(ViewToolCommands, HistoryStepsAroundAContinuedPathKeepTheDrawingWhole)
{
    // A square the history adds, so that an undo can take it out again.
    auto addSquare = [](ViewRig& rig, double x) {
        // Four lines lead from (x, 500) around and back to the start, so this square appears as 4
        // in the saved counts and cannot be mistaken for the line with its 1 to 3 segments. It
        // goes through executeOperation so that it becomes a history step, which a path added
        // directly would not.
        auto* p = new CKPath(CKPoint(x, 500));
        for (CKPoint q : {CKPoint(x + 50, 500), CKPoint(x + 50, 550), CKPoint(x, 550), CKPoint(x, 500)})
            p->addSegment(new CKLineTo(q));
        auto* list = new CKObList();
        list->AddTail(p);
        rig.doc.executeOperation(new CKOpAddElements(&rig.doc, rig.view.get(), rig.doc.getRootCompound(), nullptr, list));
    };
    struct Case {
        const char* name;
        std::function<void(ViewRig&)> between;  // after the click
        // How to read the numbers: the line has 1 segment, the click before between makes 2, and a
        // later continuation adds one more. {3} means both continuations landed, {2} one of them,
        // and {4} that the square alone is left.
        std::vector<int> saved;                  // segment counts at the end
    };
    const Case cases[] = {
        // The bridge command finishes the path; undo gives the line back and
        // takes it out; a new edit frees what the undone steps held.
        {"bridge, undo twice, new edit",
         [&](ViewRig& rig) {
             cmd(rig, 32995);
             cmd(rig, 57643);
             cmd(rig, 57643);
             addSquare(rig, 300);
         },
         {4}},
        // Another view of the document undoes the line's drawing and makes a
        // new edit, which frees the line, while this view still draws (the
        // operations put this view back into select mode).
        {"undo and a new edit elsewhere",
         [&](ViewRig& rig) {
             rig.doc.undo();
             addSquare(rig, 300);
         },
         {4}},
        // Undo and redo elsewhere: the line is back, selected, and the next
        // Curve/Line continues it.
        {"undo and redo elsewhere",
         [&](ViewRig& rig) {
             rig.doc.undo();
             rig.doc.redo();
         },
         {2}},
        // Zoom and back keeps the continuation: Enter finishes it, and the
        // next Curve/Line continues the longer path.
        {"zoom and back",
         [&](ViewRig& rig) {
             cmd(rig, ID_VIEW_ZOOM);
             cmd(rig, ID_VIEW_ZOOM);
         },
         {3}},
        // The Arc tool chosen after the bridge starts afresh (the bridge
        // cleared the selection); nothing more lands.
        {"bridge then arc",
         [&](ViewRig& rig) {
             cmd(rig, 32995);
             cmd(rig, 32933);
         },
         {2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ViewRig rig;
        rig.paintFitted();
        // The line (100, 100) to (200, 100) drawn with Curve/Line: one step.
        cmd(rig, 32905);
        for (CPoint p : {CPoint(130, 86), CPoint(186, 86)}) {
            rig.view->OnLButtonDown(MK_LBUTTON, p);
            rig.view->OnLButtonUp(0, p);
        }
        rig.view->OnKeyDown(VK_RETURN, 1, 0);
        ASSERT_EQ(rootCount(rig), 1);
        continueWithOneClick(rig, static_cast<CKPath*>(child(rig, 0)));
        c.between(rig);
        // Enter, then Curve/Line chosen again with one click and Enter: each
        // finish meets whatever the tool still holds.
        rig.view->OnKeyDown(VK_RETURN, 1, 0);
        // What this click does depends on what is selected by now. With a path to continue it adds
        // a line to (100, 200) mm; without one it is just a start point, and Enter on a start
        // point with no segment puts nothing into the drawing.
        cmd(rig, 32905);
        rig.view->OnLButtonDown(MK_LBUTTON, CPoint(130, 142));
        rig.view->OnLButtonUp(0, CPoint(130, 142));
        rig.view->OnKeyDown(VK_RETURN, 1, 0);
        rig.paintFitted();
        EXPECT_EQ(savedSegmentCounts(rig), c.saved);
    }
}

TEST(ViewToolCommands, ShiftClosesThePolyline)
{
    ViewRig rig;
    rig.paintFitted();
    cmd(rig, 32905);
    for (CPoint p : {CPoint(130, 86), CPoint(242, 86), CPoint(242, 198)}) {
        rig.view->OnLButtonDown(MK_LBUTTON, p);
        rig.view->OnLButtonUp(0, p);
    }
    // The Shift state is read when Enter arrives, so it is set after the clicks. These gave two
    // segments, (100, 100) to (300, 100) to (300, 300), an open path that the finish then closes.
    // The keys are released afterwards so that later messages see none held.
    rig.host.setKeys(true, false);
    rig.view->OnKeyDown(VK_RETURN, 1, 0);
    rig.host.setKeys(false, false);
    ASSERT_EQ(rootCount(rig), 1);
    EXPECT_TRUE(child(rig, 0)->isClosed());
}

TEST(ViewToolCommands, EscapeTakesBackSegmentsThenRestoresTheContinuedPath)
{
    ViewRig rig;
    rig.paintFitted();
    CKPath* a = rig.addPath({{100, 100}, {200, 100}});
    rig.doc.addToSelection(a);
    cmd(rig, 32905);
    rig.view->OnLButtonDown(MK_LBUTTON, CPoint(186, 142));
    rig.view->OnLButtonUp(0, CPoint(186, 142));
    // The tool holds two segments, the old one and the clicked one. Two presses remove both, the
    // old path's own segment included, while the document's path and history stay untouched.
    rig.view->OnKeyDown(VK_ESCAPE, 1, 0);
    rig.view->OnKeyDown(VK_ESCAPE, 1, 0);
    EXPECT_EQ(rig.view->getMode(), CKView::MODE_DRAW) << "segments go one at a time";
    EXPECT_EQ(undoCount(rig), 0);
    // With no segment left the old path gets the empty segment list, as one
    // undo step that gives it back in its place.
    rig.view->OnKeyDown(VK_ESCAPE, 1, 0);
    EXPECT_EQ(rig.view->getMode(), CKView::MODE_SELECT);
    EXPECT_EQ(undoCount(rig), 1);
    cmd(rig, 57643);
    ASSERT_EQ(rootCount(rig), 1);
    EXPECT_EQ(child(rig, 0), a);
    // The path in the document kept its own segment while the tool's copy was being emptied, so
    // undo returns it whole.
    EXPECT_EQ(a->getSegmentList()->GetCount(), 1);
}

TEST(ViewToolCommands, NodeSubToolsToggle)
{
    ViewRig rig;
    // Node editing needs something in the drawing. Its sub-tools, such as 32929, are also refused
    // as long as node editing itself is off.
    EXPECT_FALSE(update(rig, 32911).enabled);
    square(rig, 0, 0, 10, 10);
    EXPECT_TRUE(update(rig, 32911).enabled);
    EXPECT_FALSE(update(rig, 32929).enabled);
    cmd(rig, 32911);
    EXPECT_EQ(rig.view->getMode(), CKView::MODE_NODE_EDIT);
    // 1 is the plain node tool, other values are sub-tools, and 0 means node editing is off.
    // Choosing the active sub-tool again goes back to 1, not to 0.
    EXPECT_EQ(rig.view->m_nNodeTool, 1);
    cmd(rig, 32929);
    EXPECT_EQ(rig.view->m_nNodeTool, 2);
    EXPECT_EQ(update(rig, 32929).checked, 1);
    cmd(rig, 32929);
    EXPECT_EQ(rig.view->m_nNodeTool, 1);
    cmd(rig, 32942);
    EXPECT_EQ(rig.view->m_nNodeTool, 32);
    // Escape goes back one level at a time: from a sub-tool to the plain node tool, then out of
    // node editing. These steps hang on the key's release, whereas the drawing tool takes Escape
    // in OnKeyDown.
    rig.view->OnKeyUp(VK_ESCAPE, 1, 0);
    EXPECT_EQ(rig.view->m_nNodeTool, 1);
    EXPECT_EQ(rig.view->getMode(), CKView::MODE_NODE_EDIT);
    rig.view->OnKeyUp(VK_ESCAPE, 1, 0);
    EXPECT_EQ(rig.view->getMode(), CKView::MODE_SELECT);
    EXPECT_EQ(rig.view->m_nNodeTool, 0);
    cmd(rig, 32911);
    cmd(rig, 32911);
    EXPECT_EQ(rig.view->getMode(), CKView::MODE_SELECT);
}

TEST(ViewToolCommands, MakeClosedAndToFrontToBack)
{
    ViewRig rig;
    CKPath* closed = square(rig, 0, 0, 10, 10);
    CKPath* open1 = rig.addPath({{20, 0}, {30, 0}, {30, 10}});
    CKPath* open2 = rig.addPath({{40, 0}, {50, 0}, {50, 10}});
    rig.doc.addToSelection(closed);
    EXPECT_FALSE(update(rig, 32944).enabled);
    rig.doc.clearSelection();
    rig.doc.addToSelection(open1);
    rig.doc.addToSelection(open2);
    cmd(rig, 32781);  // a group of two open paths
    rig.doc.clearSelection();
    // The new group was added behind the closed square, so it is child 1. The command is enabled
    // for it and reaches the open paths inside, although the group itself is no path.
    rig.doc.addToSelection(child(rig, 1));
    EXPECT_TRUE(update(rig, 32944).enabled);
    cmd(rig, 32944);
    EXPECT_TRUE(open1->isClosed());
    EXPECT_TRUE(open2->isClosed());
    cmd(rig, 57643);
    EXPECT_FALSE(open1->isClosed());

    rig.doc.clearSelection();
    rig.doc.addToSelection(closed);
    const int before = undoCount(rig);
    // The end of the child list is the front. The square goes from 0 to 1, behind the group in the
    // list, and undo puts it back to 0.
    cmd(rig, 32946);
    EXPECT_EQ(child(rig, 1), closed);
    EXPECT_EQ(undoCount(rig), before + 1);
    cmd(rig, 57643);
    EXPECT_EQ(child(rig, 0), closed);
    rig.doc.addToSelection(closed);
    cmd(rig, 32945);
    EXPECT_EQ(undoCount(rig), before) << "To Back on the first child changes nothing";
}

// ----------------------------------------------------------- ordering

TEST(ViewOrderCommands, SortWithoutChangeAddsNoStepAndOrdinalsMakeOne)
{
    ViewRig rig;
    CKPath* a = square(rig, 0, 0, 10, 10);
    CKPath* b = square(rig, 20, 0, 30, 10);
    CKPath* c = square(rig, 40, 0, 50, 10);
    cmd(rig, 32776);
    EXPECT_EQ(rig.view->getMode(), CKView::MODE_ORDER);
    // Entering and leaving without a change in between must leave the history alone.
    cmd(rig, 32776);
    EXPECT_EQ(rig.view->getMode(), CKView::MODE_SELECT);
    EXPECT_EQ(undoCount(rig), 0);

    cmd(rig, 32776);
    // Gives one element its place through the dialog: the answer is queued first because the modal
    // dialog runs inside cmd, which does not return until it is closed. The value goes into
    // control 1087 as typed text.
    auto ordinal = [&](CKElement* e, const wchar_t* value) {
        rig.doc.clearSelection();
        rig.doc.addToSelection(e);
        platform::DialogScript script;
        script.answer(DialogKind::Modal, [value](platform::DialogRequest& r) {
            r.model->typeText(1087, CString(value));
            r.model->click(IDOK);
            platform::DialogAnswer out;
            out.result = IDOK;
            return out;
        });
        cmd(rig, 32829);
    };
    // Starting from a, b, c: c to 0 gives c, a, b; a to 99 is beyond the last place and goes to
    // the end, c, b, a; b to 0 gives b, c, a.
    ordinal(c, L"0");
    ordinal(a, L"99");
    ordinal(b, L"0");
    EXPECT_EQ(children(rig.doc.getRootCompound()), (std::vector<CKElement*>{b, c, a}));
    // Leaving the mode turns the three moves into one step, so a single undo restores the order
    // from before the mode was entered.
    cmd(rig, 32776);
    EXPECT_EQ(undoCount(rig), 1);
    cmd(rig, 57643);
    EXPECT_EQ(children(rig.doc.getRootCompound()), (std::vector<CKElement*>{a, b, c}));
}

TEST(ViewOrderCommands, ClickSortingPlacesAndEndsItself)
{
    ViewRig rig;
    CKPath* a = square(rig, 0, 0, 10, 10);
    CKPath* b = square(rig, 20, 0, 30, 10);
    CKPath* c = square(rig, 40, 0, 50, 10);
    cmd(rig, 32776);
    cmd(rig, 32832);
    // Stands in for a mouse click: the element is selected as a click would leave it, then the
    // sorting step is called directly.
    auto click = [&](CKElement* e) {
        rig.doc.clearSelection();
        rig.doc.addToSelection(e);
        rig.view->clickSortStep();
    };
    click(c);
    // A second click on a placed element must not use up a number, so the counter stays at 1 and b
    // still gets the second place. Once a is placed no element is left, and the sorting switches
    // itself off.
    click(c);  // already placed: nothing
    EXPECT_EQ(rig.view->m_nClickOrdinal, 1);
    click(b);
    EXPECT_TRUE(rig.view->m_bClickSorting);
    click(a);
    EXPECT_FALSE(rig.view->m_bClickSorting);
    EXPECT_EQ(children(rig.doc.getRootCompound()), (std::vector<CKElement*>{c, b, a}));
}

TEST(ViewOrderCommands, OrderPopupGreying)
{
    ViewRig rig;
    CKPath* a = square(rig, 0, 0, 10, 10);
    CKPath* b = square(rig, 20, 0, 30, 10);
    cmd(rig, 32776);
    // Looks for the command among the enabled ids of the popup; an id that is missing counts as
    // greyed.
    auto has = [](const CKPopupState& s, UINT id) {
        for (UINT e : s.enabled)
            if (e == id)
                return true;
        return false;
    };
    CKPopupState s = rig.view->fillOrderPopup();
    EXPECT_FALSE(has(s, 32831)) << "Leave Group at the root";
    EXPECT_FALSE(has(s, 32829));
    EXPECT_FALSE(has(s, 32833));
    EXPECT_TRUE(has(s, 32832));
    rig.doc.addToSelection(a);
    s = rig.view->fillOrderPopup();
    EXPECT_TRUE(has(s, 32829));
    EXPECT_FALSE(has(s, 32830)) << "a path is not a plain group";
    // The ordering mode is left for the grouping and entered again after it, so that the popup is
    // then filled for a root that holds a group.
    cmd(rig, 32776);
    rig.doc.addToSelection(a);
    rig.doc.addToSelection(b);
    cmd(rig, 32781);
    cmd(rig, 32776);
    rig.doc.addToSelection(child(rig, 0));
    s = rig.view->fillOrderPopup();
    EXPECT_TRUE(has(s, 32830));
    cmd(rig, 32830);
    s = rig.view->fillOrderPopup();
    EXPECT_TRUE(has(s, 32831));
    cmd(rig, 32832);
    s = rig.view->fillOrderPopup();
    // While elements are being sorted by clicks the popup offers these two commands and nothing
    // else; the comparison also fixes their order in the list.
    EXPECT_EQ(s.enabled, (std::vector<UINT>{32833, 33048}));
}

}  // namespace

namespace {

// The next modal dialog: the clicks given, then OK.
void answerWithClicks(platform::DialogScript& script, std::vector<int> clicks,
                      std::vector<std::pair<int, CString>> texts = {})
{
    // The lambda runs when the dialog opens, after this function has returned, so it holds copies
    // of both lists. Texts are typed before the clicks and OK comes last. A click on a tick box
    // turns it over, so the caller has to know how the box starts.
    script.answer(DialogKind::Modal, [clicks, texts](platform::DialogRequest& r) {
        for (const auto& [id, text] : texts)
            r.model->typeText(id, text);
        for (int id : clicks)
            r.model->click(id);
        r.model->click(IDOK);
        platform::DialogAnswer out;
        out.result = IDOK;
        return out;
    });
}

}  // namespace

TEST(ViewEditCommands, CreateProfileWithTheDialogReplacesTheShapesUnlessKept)
{
    CKKelmBase::initialize();
    RegDeleteTreeW(HKEY_CURRENT_USER, CKSetting::getRegistryRoot().GetString());
    ViewRig rig;
    CKPath* a = square(rig, 0, 0, 10, 10);
    rig.doc.addToSelection(a);
    platform::DialogScript script;
    // "Keep Original" starts ticked from the settings; one click clears it.
    answerWithClicks(script, {1324}, {{1293, CString(L"1")}});
    cmd(rig, 32960);
    // Nothing pending means the dialog did open and used up the queued answer; otherwise the
    // checks below would test a run without the dialog.
    EXPECT_EQ(script.pending(), 0u);
    ASSERT_EQ(rootCount(rig), 1);
    EXPECT_NE(child(rig, 0), a);
    // The typed distance of 1 mm is added on both sides: 10 + 1 + 1 = 12. The outline takes the
    // place of the square, so the root still has one child.
    EXPECT_NEAR(child(rig, 0)->getBBox().width(), 12.0, 0.1);
    EXPECT_EQ(undoCount(rig), 1);
    cmd(rig, 57643);
    ASSERT_EQ(rootCount(rig), 1);
    EXPECT_EQ(child(rig, 0), a);
    RegDeleteTreeW(HKEY_CURRENT_USER, CKSetting::getRegistryRoot().GetString());
}

TEST(ViewEditCommands, OnlyOutDropsShapesInsideTwoOthers)
{
    ViewRig rig;
    CKPath* outer = square(rig, 0, 0, 100, 100);
    CKPath* middle = square(rig, 10, 10, 90, 90);
    CKPath* inner = square(rig, 20, 20, 80, 80);
    CKPath* beside = square(rig, 200, 0, 250, 50);
    for (CKElement* e : std::vector<CKElement*>{outer, middle, inner, beside})
        rig.doc.addToSelection(e);
    // A shape goes when at least two other selected shapes hold it. inner lies in middle and outer
    // and is dropped; middle lies in outer alone and stays, as do outer and beside, which leaves 3
    // of 4.
    rig.view->dropNestedFromSelection();
    EXPECT_EQ(rig.doc.getSelectCount(), 3);
    EXPECT_FALSE(rig.doc.isSelected(inner));
    EXPECT_TRUE(rig.doc.isSelected(middle));
}

TEST(ViewLayerCommands, DefineAndReleaseEngravingAreaAreUndoSteps)
{
    ViewRig rig;
    CKPath* a = square(rig, 0, 0, 10, 10);
    rig.addPath({{20, 0}, {30, 0}});
    rig.doc.addToSelection(a);
    EXPECT_TRUE(update(rig, 32971).enabled);
    cmd(rig, 32971);
    ASSERT_EQ(rootCount(rig), 2);
    // The square leaves place 0 for the area, which is added at the end, so the open path is now
    // child 0 and the area child 1.
    auto* area = dynamic_cast<CKEngraveArea*>(child(rig, 1));
    ASSERT_NE(area, nullptr);
    rig.doc.clearSelection();
    rig.doc.addToSelection(area);
    EXPECT_TRUE(update(rig, 32794).enabled);
    cmd(rig, 32794);
    EXPECT_EQ(undoCount(rig), 2);
    EXPECT_EQ(dynamic_cast<CKEngraveArea*>(child(rig, 1)), nullptr);
    // Open paths alone make no area.
    rig.doc.clearSelection();
    // The command is sent with the open path as the whole selection; it adds no step, so the count
    // stays at the two from before.
    rig.doc.addToSelection(child(rig, 0));
    cmd(rig, 32971);
    EXPECT_EQ(undoCount(rig), 2);
}

TEST(ViewOrderCommands, AutoSortClosestFirstIsOneStepAndKeepsAPendingOrder)
{
    ViewRig rig;
    // The squares are added out of order along x (100, 0, 50), so that sorting by distance has
    // something to change; an unchanged order would make no step.
    square(rig, 100, 0, 110, 10);
    square(rig, 0, 0, 10, 10);
    square(rig, 50, 0, 60, 10);
    cmd(rig, 32776);
    platform::DialogScript script;
    answerWithClicks(script, {1276});
    cmd(rig, 32953);
    EXPECT_EQ(script.pending(), 0u);
    // Automatic sorting makes its step at once, unlike a change by hand, which waits for the mode
    // to end. A new pending order is there afterwards, and since it holds no change of its own,
    // leaving the mode adds nothing.
    EXPECT_EQ(undoCount(rig), 1);
    EXPECT_NE(rig.view->m_pPendingOrder, nullptr);
    EXPECT_EQ(rig.view->getMode(), CKView::MODE_ORDER);
    cmd(rig, 32776);
    EXPECT_EQ(undoCount(rig), 1) << "nothing changed by hand after the ordering";
}

TEST(ViewLayerCommands, ChosenColourRecoloursAndCancelChangesNothing)
{
    ViewRig rig;
    CKPath* a = square(rig, 0, 0, 10, 10);
    rig.doc.addToSelection(a);
    platform::DialogScript script;
    // The cancelled dialog must not leave a new layer behind, so the palette is counted before the
    // second answer is queued. The confirmed colour then becomes the second entry.
    script.answerButton(DialogKind::Colour, IDCANCEL);
    cmd(rig, 33005);
    EXPECT_EQ(rig.doc.getColorPalette()->getCount(), 1);
    script.answer(DialogKind::Colour, [](platform::DialogRequest&) {
        platform::DialogAnswer out;
        out.result = IDOK;
        out.colour = 0x00FF00;
        return out;
    });
    cmd(rig, 33005);
    EXPECT_EQ(a->getColorIndex(), rig.doc.getColorPalette()->findColor(0x00FF00));
    EXPECT_EQ(rig.doc.getColorPalette()->getCount(), 2);
}

TEST(ViewOrderCommands, GroupsAreEnteredAndLeftWithTheirOwnPendingOrder)
{
    ViewRig rig;
    CKPath* a = square(rig, 0, 0, 10, 10);
    CKPath* b = square(rig, 20, 0, 30, 10);
    CKPath* c = square(rig, 40, 0, 50, 10);
    rig.doc.addToSelection(a);
    rig.doc.addToSelection(b);
    cmd(rig, 32781);
    // c stays as child 0 and the new group is added behind it as child 1; the step count taken
    // below already includes the grouping.
    auto* group = dynamic_cast<CKCompound*>(child(rig, 1));
    ASSERT_NE(group, nullptr);
    const int grouped = undoCount(rig);
    cmd(rig, 32776);
    // The root's order changes, then the group is entered: one step.
    rig.doc.clearSelection();
    rig.doc.addToSelection(group);
    cmd(rig, 32945);  // To Back inside the ordering mode joins the pending order
    EXPECT_EQ(undoCount(rig), grouped);
    rig.doc.clearSelection();
    rig.doc.addToSelection(group);
    cmd(rig, 32830);
    // Entering the group closes the pending order of the root, and the change made by To Back
    // becomes its one step. The group then gets a pending order of its own, which has nothing to
    // record when it is left.
    EXPECT_EQ(undoCount(rig), grouped + 1);
    EXPECT_EQ(rig.view->m_pOrderGroup, group);
    ASSERT_NE(rig.view->m_pPendingOrder, nullptr);
    EXPECT_EQ(rig.view->m_pPendingOrder->getCompound(), group);
    cmd(rig, 32831);
    EXPECT_EQ(rig.view->m_pOrderGroup, rig.doc.getRootCompound());
    EXPECT_EQ(undoCount(rig), grouped + 1) << "nothing changed inside the group";
    // The new order of the root has outlived the visit to the group: the group first, then c.
    EXPECT_EQ(child(rig, 0), group);
    EXPECT_EQ(child(rig, 1), c);
}

TEST(ViewToolCommands, MarkerConvertNeedsSelectModeAndPathsOrGroups)
{
    ViewRig rig;
    CKPath* a = square(rig, 0, 0, 10, 10);
    auto* bitmap = new CKBitmap();
    rig.doc.getRootCompound()->addChildElement(bitmap);
    bitmap->syncParent(rig.doc.getRootCompound());
    EXPECT_FALSE(update(rig, 32921).enabled);
    rig.doc.addToSelection(a);
    EXPECT_TRUE(update(rig, 32921).enabled);
    // Select mode with the zoom bit added is refused too, so the command wants the plain select
    // mode and not just its bit.
    rig.view->setMode(CKView::MODE_SELECT | CKView::MODE_ZOOM);
    EXPECT_FALSE(update(rig, 32921).enabled);
    rig.view->setMode(CKView::MODE_SELECT);
    rig.doc.addToSelection(bitmap);
    EXPECT_FALSE(update(rig, 32921).enabled);
    // One path alone is not a group of markers: no dialog, nothing done.
    rig.doc.clearSelection();
    rig.doc.addToSelection(a);
    platform::DialogScript script;
    cmd(rig, 32921);
    EXPECT_TRUE(script.shown().empty());
    EXPECT_EQ(undoCount(rig), 0);
}
