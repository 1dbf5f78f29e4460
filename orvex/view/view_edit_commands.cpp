// CKView: the editing commands: grouping, undo and redo, the program's own
// copy and paste, delete, mirror, bitmap rotation and inversion, alignment,
// batch replication, path direction, smoothing, bitmap filters, graphics
// fill, profile generation and the rest. Every change to the drawing is an
// undoable operation run through the document's history.
#include <cmath>
#include <memory>

#include "orvex/document/bitmap.h"
#include "orvex/document/document.h"
#include "orvex/document/generation_budget.h"
#include "orvex/document/palettes.h"
#include "orvex/editing/arrange_operations.h"
#include "orvex/editing/bitmap_operations.h"
#include "orvex/editing/conversion_operations.h"
#include "orvex/editing/engrave_area_operations.h"
#include "orvex/editing/graphics_fill.h"
#include "orvex/editing/group_operations.h"
#include "orvex/editing/operation.h"
#include "orvex/editing/operation_dialogs.h"
#include "orvex/editing/path_editor.h"
#include "orvex/editing/replace_operations.h"
#include "orvex/editing/superposition.h"
#include "orvex/editing/transform_operations.h"
#include "orvex/res/command_ids.h"
#include "orvex/settings/advanced_setting.h"
#include "orvex/settings/device.h"
#include "orvex/settings/setting.h"
#include "orvex/view/view.h"
#include "orvex/view/view_lists.h"
#include "platform/app_profile.h"
#include "platform/message_box.h"
#include "platform/registry.h"
#include "shapecore/model/compound.h"
#include "shapecore/model/path.h"
#include "shapecore/model/root_compound.h"

namespace {

constexpr UINT IDD_SMOOTHING = 162;

constexpr UINT IDS_NOT_CLOSED = 150;
constexpr UINT IDS_UNFILTER_FIRST = 153;
constexpr UINT IDS_TOO_BIG = 129;
constexpr UINT IDS_INTERSECT = 158;

// Registry key for the batch replication dialog's saved values. Changing the text would make the
// dialog look elsewhere for them. Create Profile does not use it; it reads under
// CKSetting::getRegistryRoot().
constexpr const wchar_t* kProfileKey = L"Local AppWizard-Generated Applications";

// The element kinds a selection must be made of for a command (each
// command's mask as it has always been).
namespace et = element_types;
// Convert to Vector: texts, location frames and numbering labels.
constexpr int TYPE_CONVERTIBLE_TO_VECTOR = et::TYPE_TEXT | et::TYPE_DIE_POSITION | et::TYPE_JUMP_FILE_LABEL;
// The three asserts pin the combined masks, so a change to an element type's bit stops the build
// instead of silently changing which selections enable a command.
static_assert(TYPE_CONVERTIBLE_TO_VECTOR == 0x3080);
// Mirror: the graphic elements and engraving areas.
constexpr int TYPE_MIRRORED = et::TYPE_GRAPHIC | et::TYPE_ENGRAVE_AREA;
static_assert(TYPE_MIRRORED == 0x2D);
// Opposite (the paths' direction): the paths and the elements that hold
// them, without the spare bit 0x100.
constexpr int TYPE_REVERSIBLE = et::TYPE_PATH_TREE & ~et::TYPE_SPARE_100;
static_assert(TYPE_REVERSIBLE == 0x308D);
// Create Profile: paths and compounds.
constexpr int TYPE_PROFILED = et::TYPE_PATH | et::TYPE_COMPOUND;
static_assert(TYPE_PROFILED == 0x9);

// Owns duplicates of the copied elements for the life of the process (made
// once, so that no view and no exit order decides when it goes).
CKObList& g_clipboard = *new CKObList();

// Stricter than isClosed(): the path must also enclose something measurable. Anything that is not
// a CKPath gives false, since the cast then yields null.
bool closedPath(CKElement* element)
{
    auto* path = dynamic_cast<CKPath*>(element);
    if (path == nullptr || !path->isClosed())
        return false;
    const CKRect box = path->getBBox();
    // The box area must reach 1e-8. A closed path drawn back over itself with a 10 by 0 box gives
    // 0 and counts as open; a 0.01 by 0.01 box gives 1e-4 and passes. fabs keeps a box with
    // swapped edges from failing on its sign.
    return std::fabs(box.width() * box.height()) >= 1e-8;
}

// Copies the pointers only, so both lists refer to the same elements. The new list is on the heap
// for an operation that must not depend on the source list staying as it is. The const_cast is
// needed because AddTail takes a non-const list, which it only reads.
CKObList* copyOf(const CObList* list)
{
    auto* out = new CKObList();
    out->AddTail(const_cast<CObList*>(list));
    return out;
}

}  // namespace

CKObList& CKView::clipboard()
{
    return g_clipboard;
}

// The clipboard holds its own duplicates, so deleting them here touches no drawing. Each one is
// taken off the list before it is deleted, which leaves no dangling pointer in the list at any
// point.
void CKView::clearClipboard()
{
    while (!g_clipboard.IsEmpty())
        delete static_cast<CKElement*>(g_clipboard.RemoveHead());
}

// A null or empty list counts as closed. Only paths and compounds are tested; an element of
// another kind passes, so a caller that cares about kinds must check them itself. Paths go through
// closedPath and so also need an area.
bool CKView::areClosedShapes(const CObList* elements)
{
    if (elements == nullptr)
        return true;
    for (POSITION pos = elements->GetHeadPosition(); pos != nullptr;) {
        auto* e = static_cast<CKElement*>(elements->GetNext(pos));
        if (e->isElementType(CKElement::TYPE_PATH) && !closedPath(e))
            return false;
        if (e->isElementType(CKElement::TYPE_COMPOUND) && !isGroupClosed(e))
            return false;
    }
    return true;
}

void CKView::clearLeafColors(CKElement* element)
{
    recolorLeaves(element, 0);
}

// ------------------------------------------------------------ registration

void CKView::registerEditCommands()
{
    // These helpers are copied by value into the handlers, which run long after this function has
    // returned. They capture the view and not the document, so m_pDoc is read afresh at each call.
    // Without a document, sel() gives null and count() gives 0.
    auto sel = [this]() { return m_pDoc != nullptr ? m_pDoc->getSelectList() : nullptr; };
    auto count = [this]() { return m_pDoc != nullptr ? m_pDoc->getSelectCount() : 0; };
    // Dereferences m_pDoc and takes the head of the list without a check, so it may be called only
    // once count() is known to be 1.
    auto first = [this]() { return static_cast<CKElement*>(m_pDoc->getSelectList()->GetHead()); };
    // Needs a document. The handlers establish that beforehand through a non-zero count(), a true
    // allOf() or a root compound that was found.
    auto run = [this](CKOperation* op) { m_pDoc->executeOperation(op); };
    // False without a document, so a handler that has passed this test may go on to use m_pDoc.
    auto allOf = [this](int mask) { return m_pDoc != nullptr && m_pDoc->isSelectionAllOfType(mask); };

    OnCommandId(ID_GROUP, [=, this] {
        if (count() == 0)
            return;
        run(new CKOpMakeCompound(m_pDoc, this, sel()));
        updateAndRedraw();
    });
    OnUpdateId(ID_GROUP, [=, this](CCmdUI* ui) {
        // The walk stops at the first element that cannot be grouped; each
        // step takes the next element before testing it.
        bool ok = !isMode(MODES_NO_EDIT) && count() >= 2;
        // When ok is already false the walk starts at null and sel() is not called; it would be
        // null without a document. Reaching it means count() was at least 2.
        for (POSITION pos = ok ? sel()->GetHeadPosition() : nullptr; pos != nullptr && ok;)
            ok = static_cast<CKElement*>(sel()->GetNext(pos))->isCompoundable();
        ui->Enable(ok);
    });
    OnCommandId(ID_UNGROUP, [=, this] {
        if (count() != 1)
            return;
        run(new CKOpReleaseCompound(m_pDoc, this, first()));
        // The group is gone from the selection: the attribute bar follows.
        updateAndRedraw();
    });
    OnUpdateId(ID_UNGROUP, [=, this](CCmdUI* ui) {
        // The order of the tests matters: first() is reached only after count() == 1. The kind is
        // compared for equality, so the selected element must be exactly a compound, whereas
        // Ungroup All accepts whatever the TYPE_ANY_COMPOUND mask covers.
        ui->Enable(!isMode(MODES_NO_EDIT) && count() == 1 && first()->getElementType() == CKElement::TYPE_COMPOUND);
    });
    OnCommandId(ID_UNGROUP_ALL, [=, this] {
        if (count() == 0)
            return;
        run(new CKOpReleaseAllCompounds(m_pDoc, this, sel()));
        updateAndRedraw();
    });
    OnUpdateId(ID_UNGROUP_ALL, [=, this](CCmdUI* ui) {
        ui->Enable(!isMode(MODES_NO_EDIT) && m_pDoc != nullptr &&
                   m_pDoc->selectionHasType(element_types::TYPE_ANY_COMPOUND));
    });
    OnCommandId(ID_CONVERT_TO_VECTOR, [=, this] {
        if (count() != 1)
            return;
        // The same operation as Ungroup; the two commands differ in the kinds their update
        // handlers admit.
        run(new CKOpReleaseCompound(m_pDoc, this, first()));
        updateAndRedraw();
    });
    OnUpdateId(ID_CONVERT_TO_VECTOR, [=, this](CCmdUI* ui) { ui->Enable(allOf(TYPE_CONVERTIBLE_TO_VECTOR)); });
    OnCommandId(ID_DELETE, [this] { onDelete(); });
    OnCommandId(ID_H_MIRROR, [=, this] {
        if (count() == 0)
            return;
        const CKRect box = m_pDoc->getSelectionBBox();
        // The mirror axis is the middle of the whole selection's box, not of each element: with
        // left 10 and right 30 the operation gets 20. The flag is false here and true for the
        // vertical command, which passes the middle of top and bottom.
        run(new CKOpMirrorElements(m_pDoc, this, sel(), false, (box.left + box.right) / 2.0));
        updateAndRedraw();
    });
    OnCommandId(ID_V_MIRROR, [=, this] {
        if (count() == 0)
            return;
        const CKRect box = m_pDoc->getSelectionBBox();
        run(new CKOpMirrorElements(m_pDoc, this, sel(), true, (box.top + box.bottom) / 2.0));
        updateAndRedraw();
    });
    auto mirrorUpdate = [=, this](CCmdUI* ui) { ui->Enable(!isMode(MODES_NO_EDIT) && allOf(TYPE_MIRRORED)); };
    OnUpdateId(ID_H_MIRROR, mirrorUpdate);
    OnUpdateId(ID_V_MIRROR, mirrorUpdate);
    static const struct {
        UINT id;
        int kind;
    } bitmapKinds[] = {{ID_ROTATE_ANTI, 3}, {ID_ROTATE_CLOCK, 4}, {ID_ANTI_COLOR, 5}};
    for (const auto& b : bitmapKinds) {
        // A local copy, so that each handler captures its own number by value and does not depend
        // on the loop.
        const int kind = b.kind;
        OnCommandId(b.id, [=, this] {
            if (count() != 1)
                return;
            run(new CKOpChangeBMP(m_pDoc, this, sel(), kind));
            invalidate(true);
        });
        OnUpdateId(b.id, [=, this](CCmdUI* ui) { ui->Enable(allOf(et::TYPE_BITMAP)); });
    }
    // Each command carries one distinct bit as its kind, handed unchanged to CKOpAlign. The loop
    // below gives all of them the same handler and update rule.
    static const struct {
        UINT id;
        int kind;
    } aligns[] = {{ID_ALIGN_LEFT, 1},      {ID_ALIGN_RIGHT, 4},      {ID_ALIGN_VCENTER, 2},  {ID_ALIGN_TOP, 8},
                  {ID_ALIGN_BOTTOM, 0x20}, {ID_ALIGN_HCENTER, 0x10}, {ID_ALIGN_CENTER, 0x40}};
    for (const auto& a : aligns) {
        const int kind = a.kind;
        OnCommandId(a.id, [=, this] {
            if (count() == 0)
                return;
            run(new CKOpAlign(m_pDoc, this, sel(), kind));
            updateAndRedraw();
        });
        // Blocked only in the importing modes, not in the wider MODES_NO_EDIT set used by commands
        // such as grouping and mirroring.
        OnUpdateId(a.id, [=, this](CCmdUI* ui) { ui->Enable(!isMode(MODES_IMPORTING) && count() > 0); });
    }
    OnCommandId(ID_OPPOSITE, [=, this] {
        // The handler repeats the update handler's kind test, so a call that arrives by another
        // route still cannot run the operation on other kinds or without a document.
        if (!allOf(TYPE_REVERSIBLE))
            return;
        run(new CKOpReversePath(m_pDoc, this, sel()));
        invalidate(true);
    });
    OnUpdateId(ID_OPPOSITE, [=, this](CCmdUI* ui) {
        CKRootCompound* root = m_pDoc != nullptr ? m_pDoc->findRootCompound() : nullptr;
        ui->Enable(root != nullptr && root->getChildElementList() != nullptr &&
                   !root->getChildElementList()->IsEmpty() && allOf(TYPE_REVERSIBLE));
    });
    OnCommandId(ID_SMOOTHING, [=, this] {
        if (m_pSetting == nullptr || m_pSetting->getCurrentDevice() == nullptr || count() == 0)
            return;
        run(new CKOpSmoothElements(m_pDoc, this, sel()));
        updateAndRedraw();
    });
    OnUpdateId(ID_SMOOTHING, [=, this](CCmdUI* ui) { ui->Enable(!isMode(MODES_NO_EDIT) && allOf(et::TYPE_GRAPHIC)); });
    OnCommandId(ID_UN_FILTER, [=, this] {
        if (count() != 1)
            return;
        // Only a bitmap that already has paths inset has anything to divide. Other selections
        // return here and so add no empty step to the history.
        auto* bitmap = dynamic_cast<CKBitmap*>(first());
        if (bitmap == nullptr || bitmap->getInsertList() == nullptr || bitmap->getInsertList()->IsEmpty())
            return;
        run(new CKOpDivideBmp(m_pDoc, this, bitmap));
    });
    OnCommandId(ID_DELETE_SUPERPOSITION, [=, this] {
        if (count() == 0)
            return;
        // This constructor takes the view first and then the document, the reverse of the other
        // operations in these handlers.
        run(new CKOpDeletSuperPosition(this, m_pDoc));
    });
    OnCommandId(ID_AUTO_GROUP, [=, this] {
        CKRootCompound* root = m_pDoc != nullptr ? m_pDoc->findRootCompound() : nullptr;
        if (root == nullptr || root->getChildElementList() == nullptr)
            return;
        // Works on the children of the root compound, that is on the drawing as a whole; the
        // selection plays no part. The update handler therefore asks for more than one child and
        // not for a selection.
        run(new CKOpAutoCompound(m_pDoc, this, m_pSetting, root->getChildElementList()));
        updateAndRedraw();
    });
    OnUpdateId(ID_AUTO_GROUP, [=, this](CCmdUI* ui) {
        CKRootCompound* root = m_pDoc != nullptr ? m_pDoc->findRootCompound() : nullptr;
        ui->Enable(root != nullptr && root->getChildElementList() != nullptr &&
                   root->getChildElementList()->GetCount() > 1);
    });
    OnCommandId(ID_MERGE_LINES, [this] {
        setMode(MODE_SELECT);
        mergeSelectedLines();
        invalidate(true);
    });
    auto anySelected = [=, this](CCmdUI* ui) { ui->Enable(count() > 0); };
    for (UINT id : {ID_MERGE_LINES, ID_INTERVAL_COMPENSATION, ID_EXTERNAL_FILTER, ID_INTERNAL_FILTER, ID_UN_FILTER,
                    ID_FILL_GRAPHICS, ID_DELETE_SUPERPOSITION})
        OnUpdateId(id, anySelected);

    OnCommandId(ID_EDIT_UNDO, [this] { onUndo(); });
    OnUpdateId(ID_EDIT_UNDO,
               [this](CCmdUI* ui) { ui->Enable(!isMode(MODES_NO_UNDO) && m_pDoc != nullptr && m_pDoc->canUndo()); });
    OnCommandId(ID_EDIT_REDO, [this] { onRedo(); });
    OnUpdateId(ID_EDIT_REDO,
               [this](CCmdUI* ui) { ui->Enable(!isMode(MODES_NO_UNDO) && m_pDoc != nullptr && m_pDoc->canRedo()); });
    OnCommandId(ID_COPY, [this] { onCopy(); });
    OnCommandId(ID_EDIT_COPY, [this] { onCopy(); });
    OnUpdateId(ID_COPY, anySelected);
    // Delete deletes the selection: grayed without one, in the menus as in
    // the view's pop-up menu (the Delete key acts on its own).
    OnUpdateId(ID_DELETE, anySelected);
    OnCommandId(ID_PASTE, [this] { onPaste(); });
    OnCommandId(ID_EDIT_PASTE, [this] { onPaste(); });
    // The clipboard is shared by the whole process, so something copied in one view enables Paste
    // in the others. The handler needs no view state and captures nothing.
    OnUpdateId(ID_PASTE, [](CCmdUI* ui) { ui->Enable(!clipboard().IsEmpty()); });

    OnCommandId(ID_VECTOR_BITMAP, [this] { vectorBitmapCommand(); });
    OnUpdateId(ID_VECTOR_BITMAP, [=, this](CCmdUI* ui) { ui->Enable(allOf(et::TYPE_BITMAP)); });
    OnCommandId(ID_BATCH_REPLICATE, [this] { batchReplicateCommand(); });
    OnUpdateId(ID_BATCH_REPLICATE, [=, this](CCmdUI* ui) { ui->Enable(!isMode(MODES_NO_EDIT) && count() > 0); });
    OnCommandId(ID_SMOOTHING_SETTING, [this] { smoothingSettingCommand(); });
    OnUpdateId(ID_SMOOTHING_SETTING, [=, this](CCmdUI* ui) {
        CKDevice* device = m_pSetting != nullptr ? m_pSetting->getCurrentDevice() : nullptr;
        // The command has two natures. With an Rd controller it opens a modal dialog for the
        // selection, so it needs graphic elements. Otherwise it shows or hides a modeless window,
        // so it stays enabled and its check mark follows m_bSmoothingDlgShown, which
        // smoothingSettingCommand flips.
        if (device != nullptr && device->isRdController()) {
            ui->Enable(allOf(et::TYPE_GRAPHIC));
        } else {
            ui->Enable(true);
            ui->SetCheck(m_bSmoothingDlgShown ? 1 : 0);
        }
    });
    OnCommandId(ID_INTERVAL_COMPENSATION, [this] { intervalCompensationCommand(); });
    OnCommandId(ID_INTERNAL_FILTER, [this] { insetPathsIntoBitmap(0); });
    OnCommandId(ID_EXTERNAL_FILTER, [this] { insetPathsIntoBitmap(1); });
    OnCommandId(ID_FILL_GRAPHICS, [this] { fillGraphicsCommand(); });
    OnCommandId(ID_CUT_MATERIAL, [this] { cutMaterialCommand(); });
    OnUpdateId(ID_CUT_MATERIAL, [this](CCmdUI* ui) {
        CKDevice* device = m_pSetting != nullptr ? m_pSetting->getCurrentDevice() : nullptr;
        // The cast gives null for a device whose advanced settings are of another class, and the
        // command is then grayed. The tests below run left to right, so m_iCutModel is read only
        // from a valid pointer.
        auto* advanced = device != nullptr ? dynamic_cast<CKTWYAdvancedSetting*>(device->getAdvancedSetting()) : nullptr;
        ui->Enable(device != nullptr && device->isGTorqOx() && advanced != nullptr && advanced->m_iCutModel != 0);
    });
    OnCommandId(ID_CREATE_PROFILE, [this] { createProfileCommand(); });
    OnUpdateId(ID_CREATE_PROFILE, [=, this](CCmdUI* ui) { ui->Enable(allOf(TYPE_PROFILED)); });
    // The W-TORQ toolbar's three commands do nothing themselves.
    for (UINT id : {ID_EMENDATION, ID_MODEL_BUILDING, ID_RUN_SETTING_W}) {
        OnCommandId(id, [] {});
        OnUpdateId(id, [this](CCmdUI* ui) {
            CKDevice* device = m_pSetting != nullptr ? m_pSetting->getCurrentDevice() : nullptr;
            ui->Enable(device != nullptr && device->isWTorqOx());
        });
    }
}

// ------------------------------------------------------------ undo, copy

void CKView::onUndo()
{
    if (m_pDoc == nullptr)
        return;
    // In node editing the path editor is told before the history moves. The attribute bar and the
    // repaint come last because they have to show the drawing as the undo left it.
    if (isMode(MODE_NODE_EDIT))
        pathEditor()->onHistoryChanged();
    m_pDoc->undo();
    refreshAttributeBar();
    invalidate(true);
}

// Keeps the same order as onUndo: path editor, history, attribute bar, repaint.
void CKView::onRedo()
{
    if (m_pDoc == nullptr)
        return;
    if (isMode(MODE_NODE_EDIT))
        pathEditor()->onHistoryChanged();
    m_pDoc->redo();
    refreshAttributeBar();
    invalidate(true);
}

// Replaces the clipboard's contents. It is emptied before the document is looked at, so a call
// with no document or no selection leaves it empty instead of keeping the previous copy.
void CKView::onCopy()
{
    clearClipboard();
    if (m_pDoc == nullptr)
        return;
    // Duplicates are stored, not the selected elements, so later edits or deletions in the drawing
    // do not reach the clipboard. An element whose duplicate() returns null is left out.
    for (POSITION pos = m_pDoc->getSelectList()->GetHeadPosition(); pos != nullptr;)
        if (CKElement* copy = static_cast<CKElement*>(m_pDoc->getSelectList()->GetNext(pos))->duplicate())
            g_clipboard.AddTail(copy);
}

namespace {

// Whether an element's colour index names a layer of its own kind's palette
// (engraving areas, bitmaps and the rest each have theirs).
bool hasOwnLayer(CKDoc* doc, CKElement* element)
{
    const int index = element->getColorIndex();
    // For engraving areas and bitmaps the index must lie in 0 to count - 1: with 3 layers, 2 is a
    // layer while 3 and -1 are not. A missing palette also gives false, which sends the element to
    // colour 0.
    if (element->isElementType(element_types::TYPE_ENGRAVE_AREA))
        return index >= 0 && doc->getEngravingPalette() != nullptr &&
               index < doc->getEngravingPalette()->getCount();
    if (element->isElementType(element_types::TYPE_BITMAP))
        return index >= 0 && doc->getBmpPalette() != nullptr && index < doc->getBmpPalette()->getCount();
    // The general palette is used without a null check, so the document must have one. Here an
    // index is judged by whether the palette returns a colour for it.
    return doc->getColorPalette()->getIndexColor(index) != nullptr;
}

// Colour 0 on every element (groups: every non-group element inside) whose
// index is not a layer of its own palette.
void fixPastedColours(CKDoc* doc, CKElement* element)
{
    auto* compound = dynamic_cast<CKCompound*>(element);
    // Both tests are needed: a compound-derived element whose kind lies outside the mask is
    // treated as a single element with a colour of its own. For a real group the walk recurses
    // through nested groups and leaves the group's own index alone.
    if (compound != nullptr && element->isElementType(element_types::TYPE_ANY_COMPOUND)) {
        if (CKObList* children = compound->getChildElementList())
            for (POSITION pos = children->GetHeadPosition(); pos != nullptr;)
                fixPastedColours(doc, static_cast<CKElement*>(children->GetNext(pos)));
        return;
    }
    if (!hasOwnLayer(doc, element))
        element->setColorIndex(0);
}

}  // namespace

void CKView::onPaste()
{
    if (m_pDoc == nullptr || g_clipboard.IsEmpty())
        return;
    // Grids draw on the document's budget: copies that would pass it are
    // refused before one is made, as opening the saved document would.
    const CString refusal = generationRefusalToAdd(m_pDoc->findRootCompound(), g_clipboard);
    // An empty text means the copies are allowed. Since this comes before the palette and the list
    // are touched, a refused paste leaves the document unchanged.
    if (!refusal.IsEmpty()) {
        AfxMessageBox(refusal.GetString(), MB_OK | MB_ICONWARNING);
        return;
    }
    CKColorPalette* palette = m_pDoc->getColorPalette();
    // An empty palette first gets white, so that index 0, which fixPastedColours falls back on,
    // names a real layer.
    if (palette->getCount() == 0)
        palette->findOrAddColor(CKColorPalette::WHITE);
    CKRootCompound* root = m_pDoc->getRootCompound();
    auto* list = new CKObList();
    for (POSITION pos = g_clipboard.GetHeadPosition(); pos != nullptr;) {
        // Duplicated a second time, because the new elements go into the drawing while the
        // clipboard keeps its own. That is what lets the same contents be pasted repeatedly.
        CKElement* copy = static_cast<CKElement*>(g_clipboard.GetNext(pos))->duplicate();
        if (copy == nullptr)
            continue;
        fixPastedColours(m_pDoc, copy);
        list->AddTail(copy);
    }
    m_pDoc->executeOperation(new CKOpAddElements(m_pDoc, this, root, nullptr, list));
    invalidate(true);
}

void CKView::onDelete()
{
    if (m_pDoc == nullptr || m_pDoc->getSelectCount() == 0)
        return;
    // The operation gets a list of its own and not the document's live selection list, which can
    // change while the elements are being removed.
    m_pDoc->executeOperation(new CKOpDeleteElements(m_pDoc, this, copyOf(m_pDoc->getSelectList())));
    setMode(MODE_SELECT);
    refreshAttributeBar();
    invalidate(true);
}

// ---------------------------------------------------- dialogs and bitmaps

void CKView::vectorBitmapCommand()
{
    if (m_pDoc == nullptr || m_pDoc->getSelectCount() == 0)
        return;
    CKEdgeClearModel dialog;
    if (dialog.runModal(dialog) != IDOK)
        return;
    CKRootCompound* root = m_pDoc->findRootCompound();
    // Storage for the combined transformer. t may point into it, so it has to stay in scope until
    // the operation has executed.
    CKTransformer combined;
    CKTransformer* t = CKTransformer::getCombinedTransformer(root != nullptr ? root->getTransformer() : nullptr,
                                                             &m_transformer, combined);
    CDC* dc = GetDC();
    applyPendingOrder();
    m_pDoc->executeOperation(new CKOPVectorGraph(m_pDoc, dc, this, t, m_pDoc->getSelectList(),
                                                 dialog.m_bWhiteBorder, dialog.m_bBothBorder));
    // The operation draws on the DC while it executes only.
    ReleaseDC(dc);
    invalidate(true);
}

void CKView::batchReplicateCommand()
{
    if (m_pDoc == nullptr)
        return;
    CKDevice* device = m_pSetting != nullptr ? m_pSetting->getCurrentDevice() : nullptr;
    // Without a device the work area is passed on as 0 by 0.
    const CKPoint work = device != nullptr ? device->getWorkAreaSize() : CKPoint(0.0, 0.0);
    CAppProfile profile(L"Orvex");
    profile.SetRegistryKey(kProfileKey);
    CKBatchReplicateModel dialog(profile);
    // The selection is tested only after the dialog, so the dialog also opens with nothing
    // selected; OK then changes nothing in the drawing.
    if (dialog.runModal(dialog) != IDOK || m_pDoc->getSelectCount() == 0)
        return;
    // Builds the operation from the selection as it is at the moment of the call. It is called
    // twice: once for a throwaway object that is only asked for a refusal, and again after the
    // optional grouping, when the selection may hold the new group.
    auto replicate = [&] {
        // The step between copies is the box plus the gap: a box 20 wide with a gap of 5 gives 25.
        // The work area loses its fraction in the cast, so 1299.9 becomes 1299.
        const CKRect box = m_pDoc->getSelectionBBox();
        return std::make_unique<CKOpBatchReproduce>(
            m_pDoc, this, m_pDoc->getSelectList(), dialog.m_iHoriCount, dialog.m_iVertCount,
            box.width() + dialog.m_dHoriGap, box.height() + dialog.m_dVertGap, box, static_cast<int>(work.x),
            static_cast<int>(work.y), dialog.m_iType, dialog.m_dHeight, dialog.m_dWidth);
    };
    // Copies that would be refused leave the drawing and its history as
    // they were (nothing grouped, no empty step, not modified). Grouping
    // first copies the same elements in the same box.
    if (const CString why = replicate()->refusal(); !why.IsEmpty()) {
        AfxMessageBox(why.GetString(), MB_OK | MB_ICONWARNING);
        return;
    }
    // Grouping goes through the history as an operation of its own, ahead of the replication.
    if (dialog.m_bGroupFirst != 0)
        m_pDoc->executeOperation(new CKOpMakeCompound(m_pDoc, this, m_pDoc->getSelectList()));
    // release() gives the object up to the history. Left in the unique_ptr, it would be deleted at
    // the end of this statement.
    m_pDoc->executeOperation(replicate().release());
    updateAndRedraw();
}

void CKView::smoothingSettingCommand()
{
    CKDevice* device = m_pSetting != nullptr ? m_pSetting->getCurrentDevice() : nullptr;
    if (device == nullptr || m_pDoc == nullptr)
        return;
    if (device->isRdController()) {
        const CKRect box = m_pDoc->getSelectionBBox();
        // The preview area starts at the origin and reaches twice as far as the selection's right
        // and bottom edges: a box ending at 100, 60 gives 200 by 120. Fractions are cut off.
        const CRect preview(0, 0, static_cast<int>(2 * box.right), static_cast<int>(2 * box.bottom));
        if (hooks()->runRdSmoothing(m_pDoc, m_pDoc->getSelectList(), m_pSetting->getSmoothingPara(), preview) ==
                IDOK &&
            m_pDoc->getSelectCount() > 0) {
            m_pDoc->executeOperation(new CKOpSmoothElements(m_pDoc, this, m_pDoc->getSelectList()));
            updateAndRedraw();
        }
        return;
    }
    // The flag is flipped first and then passed on, so the window and the menu's check mark agree.
    m_bSmoothingDlgShown = !m_bSmoothingDlgShown;
    hooks()->showModeless(IDD_SMOOTHING, m_bSmoothingDlgShown);
}

void CKView::intervalCompensationCommand()
{
    // Unlike the smoothing window this is not a toggle: repeating the command asks for the window
    // to be shown again.
    m_bInnerOutlineDlgShown = true;
    hooks()->showModeless(IDD_INNER_OUTLINE, true);
}

void CKView::insetPathsIntoBitmap(int mode)
{
    if (m_pDoc == nullptr)
        return;
    CKBitmap* target = nullptr;
    CKBorrowedList collected;
    UINT message = IDS_UNFILTER_FIRST;
    const CObList* sel = m_pDoc->getSelectList();
    for (POSITION pos = sel->GetHeadPosition(); pos != nullptr;) {
        auto* e = static_cast<CKElement*>(sel->GetNext(pos));
        if (auto* bitmap = dynamic_cast<CKBitmap*>(e)) {
            // A bitmap that already holds inset paths refuses the whole command; it has to be
            // un-filtered first. Among the bitmaps met, the last becomes the target.
            if (bitmap->getInsertList() != nullptr && !bitmap->getInsertList()->IsEmpty()) {
                AfxMessageBox(IDS_UNFILTER_FIRST, MB_OK);
                return;
            }
            target = bitmap;
        } else if (e->isElementType(CKElement::TYPE_PATH) || e->isElementType(CKElement::TYPE_COMPOUND)) {
            // A single path needs only isClosed() here; the area test of closedPath is not
            // applied. A compound is judged by isGroupClosed.
            const bool ok = e->isElementType(CKElement::TYPE_PATH) ? e->isClosed() : isGroupClosed(e);
            if (!ok) {
                message = IDS_NOT_CLOSED;
                break;
            }
            collected.AddTail(e);
        }
    }
    if (target == nullptr || collected.IsEmpty()) {
        AfxMessageBox(message, MB_OK);
        return;
    }
    const CKRect bitmapBox = target->getBBox();
    for (POSITION pos = collected.GetHeadPosition(); pos != nullptr;) {
        const CKRect box = static_cast<CKElement*>(collected.GetNext(pos))->getBBox();
        // Compares bounding boxes, and touching edges count as inside. With a bitmap from 0 to
        // 100, a path ending at 100 passes and one ending at 100.1 does not. One path outside
        // refuses them all, before anything is executed.
        if (!(box.left >= bitmapBox.left && box.right <= bitmapBox.right && box.top >= bitmapBox.top &&
              box.bottom <= bitmapBox.bottom)) {
            AfxMessageBox(IDS_TOO_BIG, MB_OK);
            return;
        }
    }
    // `collected` is a local list of borrowed elements, so the pointer passed here is valid only
    // until this function returns.
    m_pDoc->executeOperation(new CKOpInsetBmpPath(m_pDoc, this, m_pDoc->findRootCompound(), &collected, target,
                                                  static_cast<BYTE>(mode)));
}

void CKView::fillGraphicsCommand()
{
    if (m_pDoc == nullptr || m_pDoc->getSelectCount() == 0 || m_pSetting == nullptr)
        return;
    const CObList* sel = m_pDoc->getSelectList();
    for (POSITION pos = sel->GetHeadPosition(); pos != nullptr;) {
        auto* e = static_cast<CKElement*>(sel->GetNext(pos));
        bool ok = true;
        // Texts are checked like compounds. Other kinds keep ok as true, so they do not block the
        // command.
        if (e->isElementType(CKElement::TYPE_PATH))
            ok = e->isClosed();
        else if (e->isElementType(element_types::TYPE_COMPOUND | element_types::TYPE_TEXT))
            ok = isGroupClosed(e);
        if (!ok) {
            AfxMessageBox(IDS_NOT_CLOSED, MB_OK);
            return;
        }
    }
    CKGraphicsFillModel dialog(m_pSetting->getGraphicsFillPara());
    if (dialog.runModal(dialog) != IDOK)
        return;
    // The pattern belongs to this function. fillClosedShapes is only lent the pointer, and the
    // path is deleted on return whether or not any fill was made.
    std::unique_ptr<CKPath> pattern(dialog.createPatternPath());
    if (!pattern || m_pSetting->getGraphicsFillPara() == nullptr)
        return;
    // A null result means there is nothing to add, and no history step is made. Otherwise the new
    // list is handed to the operation.
    if (CKObList* fills = fillClosedShapes(pattern.get(), sel, *m_pSetting->getGraphicsFillPara()))
        m_pDoc->executeOperation(new CKOpAddElements(m_pDoc, this, m_pDoc->getRootCompound(), nullptr, fills));
    invalidate(true);
}

void CKView::cutMaterialCommand()
{
    hooks()->runCutMaterial(m_pSetting, m_pDoc);
}

void CKView::mergeSelectedLines()
{
    if (m_pDoc == nullptr)
        return;
    // The elements to drop are collected first and removed in a second loop, because removing them
    // during the walk would invalidate the list position it stands on.
    CKBorrowedList drop;
    for (POSITION pos = m_pDoc->getSelectList()->GetHeadPosition(); pos != nullptr;) {
        auto* e = static_cast<CKElement*>(m_pDoc->getSelectList()->GetNext(pos));
        if (!e->isElementType(CKElement::TYPE_PATH) || e->isClosed())
            drop.AddTail(e);
    }
    for (POSITION pos = drop.GetHeadPosition(); pos != nullptr;)
        m_pDoc->removeFromSelection(static_cast<CKElement*>(drop.GetNext(pos)));
    // Merging needs at least two open paths. The removals above stand even when fewer remain, so
    // the selection may have shrunk without any operation being run.
    if (m_pDoc->getSelectCount() > 1)
        m_pDoc->executeOperation(new CKOpMergerLine(m_pDoc, this, m_pDoc->findRootCompound()));
}

// ---------------------------------------------------------- create profile

void CKView::dropNestedFromSelection()
{
    // A snapshot of the selection, since the removals at the end change the document's own list.
    // Each element is compared with each other one, so the work grows with the square of the
    // selection's size.
    CKBorrowedList elements;
    elements.AddTail(const_cast<CKObList*>(m_pDoc->getSelectList()));
    CKBorrowedList drop;
    for (POSITION pos = elements.GetHeadPosition(); pos != nullptr;) {
        auto* e = static_cast<CKElement*>(elements.GetNext(pos));
        const CKRect box = e->getBBox();
        int around = 0;
        for (POSITION other = elements.GetHeadPosition(); other != nullptr;) {
            auto* o = static_cast<CKElement*>(elements.GetNext(other));
            const CKRect ob = o->getBBox();
            // Counts the other boxes that enclose this one, equal edges included. With A around B
            // around C the counts are 0, 1 and 2, so C is dropped while A and B stay selected.
            if (o != e && box.left >= ob.left && box.right <= ob.right && box.top >= ob.top && box.bottom <= ob.bottom)
                ++around;
        }
        if (around >= 2)
            drop.AddTail(e);
    }
    for (POSITION pos = drop.GetHeadPosition(); pos != nullptr;)
        m_pDoc->removeFromSelection(static_cast<CKElement*>(drop.GetNext(pos)));
}

namespace {

// The values Create Profile keeps in the program's registry key; false when
// the key cannot be opened or holds none of the four values.
bool readProfileValues(double& distance, int& connection, int& colour, int& outline)
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, CKSetting::getRegistryRoot().GetString(), 0, KEY_READ, &key) != 0)
        return false;
    int found = 0;
    // A value that is missing or not exactly four bytes long leaves the caller's variable alone,
    // so the defaults set in createProfileCommand survive for it.
    auto readDword = [&](const wchar_t* name, int& value) {
        DWORD v = 0, type = 0, size = sizeof(v);
        if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&v), &size) == 0 && size == sizeof(v)) {
            value = static_cast<int>(v);
            ++found;
        }
    };
    readDword(L"FigureColorIndex", colour);
    double stored = 0.0;
    DWORD type = 0, size = sizeof(stored);
    if (RegQueryValueExW(key, L"FigureDistance", nullptr, &type, reinterpret_cast<BYTE*>(&stored), &size) == 0 &&
        size == sizeof(stored)) {
        // The registry holds the distance multiplied by 1000: a stored 5000 becomes 5.0. It is
        // kept as an eight-byte double, which is why readDword cannot read it.
        distance = stored / 1000.0;
        ++found;
    }
    readDword(L"FigureConnection", connection);
    readDword(L"DoOutline", outline);
    RegCloseKey(key);
    // One value found is enough for success; the others then keep the defaults they came in with.
    return found > 0;
}

}  // namespace

void CKView::createProfileCommand()
{
    if (m_pDoc == nullptr || m_pSetting == nullptr)
        return;
    if (!areClosedShapes(m_pDoc->getSelectList())) {
        AfxMessageBox(IDS_NOT_CLOSED, MB_OK);
        return;
    }
    double distance = 5.0;
    int connection = 0, colour = 0, outline = 0;
    bool keep = true;
    // With the dialog switched on, its fields supply the settings. With it off, the command
    // repeats the values in the registry, and `keep` stays true because nothing there can change
    // it.
    if (m_bProfileDialog != 0) {
        CKGenerateFigureModel dialog(m_pSetting, m_pDoc, nullptr);
        if (dialog.runModal(dialog) != IDOK)
            return;
        distance = dialog.m_dDistance;
        connection = dialog.m_iConnection;
        colour = dialog.m_iColorIndex;
        keep = dialog.m_bKeepSource != 0;
        outline = dialog.m_bEnvelope;
    } else if (!readProfileValues(distance, connection, colour, outline)) {
        // Never confirmed in the dialog: there is nothing to repeat.
        return;
    }
    CKRootCompound* root = m_pDoc->getRootCompound();
    // A list of its own, because dropNestedFromSelection may shrink the document's selection
    // further down.
    CKBorrowedList sel;
    sel.AddTail(const_cast<CKObList*>(m_pDoc->getSelectList()));
    if (outline == 1) {
        // The wrap-up outline is a separate path through the command: it skips the nesting check
        // and the outer-only filter, and it keeps the source elements whatever `keep` says.
        CKCompound* result =
            CKCompound::genWrapupLine(sel, root->getTransformer(), distance, connection, connection, colour);
        if (result == nullptr)
            return;
        auto* list = new CKObList();
        list->AddTail(result);
        m_pDoc->executeOperation(new CKOpAddElements(m_pDoc, this, root, nullptr, list));
        invalidate(true);
        return;
    }
    if (sel.IsEmpty())
        return;
    CKElement* previous = nullptr;
    for (POSITION pos = sel.GetHeadPosition(); pos != nullptr;) {
        auto* e = static_cast<CKElement*>(sel.GetNext(pos));
        // Compares neighbours in selection order only: for A, B, C it asks whether A contains B
        // and then whether B contains C. The first pair that fails ends the walk, so the message
        // appears at most once.
        if (previous != nullptr && !previous->contains(e)) {
            AfxMessageBox(IDS_INTERSECT, MB_OK);
            break;
        }
        previous = e;
    }
    if (m_pSetting->m_iOnlyOut != 0) {
        dropNestedFromSelection();
        // Refilled from the document so that the generator works on the reduced selection and not
        // on the earlier snapshot.
        sel.RemoveAll();
        sel.AddTail(const_cast<CKObList*>(m_pDoc->getSelectList()));
    }
    CKCompound* result = CKCompound::genInOutline(sel, root->getTransformer(), distance, connection, connection, colour);
    if (result == nullptr)
        return;
    auto* add = new CKObList();
    add->AddTail(result);
    if (keep || m_bProfileDialog == 0)
        m_pDoc->executeOperation(new CKOpAddElements(m_pDoc, this, root, nullptr, add));
    else
        m_pDoc->executeOperation(new CKOpAddAndDelElement(m_pDoc, this, root, nullptr, add, copyOf(&sel)));
    invalidate(true);
}
