// CKView: the commands on layers and engraving areas: the modeless layer
// dialogs, the engraving-area tools and commands, the colour buttons, Batch
// color and Color order.
#include <cmath>
#include <cstdlib>

#include "orvex/document/bitmap.h"
#include "orvex/document/document.h"
#include "orvex/document/engrave_area.h"
#include "orvex/document/palettes.h"
#include "orvex/editing/engrave_area_operations.h"
#include "orvex/editing/operation.h"
#include "orvex/editing/operation_dialogs.h"
#include "orvex/layers/color_order.h"
#include "orvex/layers/cut_layer_dialogs.h"
#include "orvex/layers/engrave_layer_dialogs.h"
#include "orvex/layers/order_operations.h"
#include "orvex/res/command_ids.h"
#include "orvex/res/string_ids.h"
#include "orvex/settings/engrave_setting.h"
#include "orvex/settings/index_color.h"
#include "orvex/settings/setting.h"
#include "orvex/view/view.h"
#include "orvex/view/view_lists.h"
#include "platform/dialog_hook.h"
#include "platform/message_box.h"
#include "shapecore/model/compound.h"
#include "shapecore/model/path.h"
#include "shapecore/model/root_compound.h"

namespace {

// Edges that coincide count as inside, so two equal boxes contain each other and a shape touching
// the outer edge still belongs. The test expects left not above right and top not above bottom in
// both boxes: with outer running 0 to 100, an inner of 0 to 50 passes and one of 90 to 110 fails.
bool boxContains(const CKRect& outer, const CKRect& inner)
{
    return inner.left >= outer.left && inner.right <= outer.right && inner.top >= outer.top &&
           inner.bottom <= outer.bottom;
}

// A null document, a missing root and a missing child list all count as empty, so update handlers
// can call this without checks of their own.
bool rootNotEmpty(CKDoc* doc)
{
    CKRootCompound* root = doc != nullptr ? doc->findRootCompound() : nullptr;
    return root != nullptr && root->getChildElementList() != nullptr && !root->getChildElementList()->IsEmpty();
}

}  // namespace

// Binds each command id to its handler and, where there is one, to the handler that sets its
// enabled and checked state. The lambdas capture the view and read m_pDoc when they run, not now,
// so they follow whatever document the view holds at that moment.
void CKView::registerLayerCommands()
{
    // The number beside each id is the index toggleLayerDialog uses for its template table and
    // shown flag: 0 for cut, 1 for engrave, 2 for bitmap. Both places must keep the same order.
    static const struct {
        UINT id;
        int which;
    } dialogs[] = {{ID_CUT_SETTING, 0}, {ID_ENGRAVE_SETTING, 1}, {ID_BITMAP_SETTING, 2}};
    for (const auto& d : dialogs) {
        const int which = d.which;
        OnCommandId(d.id, [this, which] { toggleLayerDialog(which); });
        OnUpdateId(d.id, [this, which](CCmdUI* ui) {
            // The cut and engrave buttons need at least one layer in their palette. The bitmap
            // button has no condition and stays enabled even without a document.
            bool enabled = true;
            if (which == 0)
                enabled = m_pDoc != nullptr && m_pDoc->getColorPalette()->getCount() > 0;
            else if (which == 1)
                enabled = m_pDoc != nullptr && m_pDoc->getEngravingPalette() != nullptr &&
                          m_pDoc->getEngravingPalette()->getCount() > 0;
            ui->Enable(enabled);
            const bool shown = which == 0 ? m_bCutDlgShown : which == 1 ? m_bEngraveDlgShown : m_bBmpDlgShown;
            ui->SetCheck(shown ? 1 : 0);
        });
    }

    // The update handlers below capture this lambda by copy, because the local is gone by the time
    // they are called.
    auto areaToolEnabled = [this]() { return rootNotEmpty(m_pDoc) && !isMode(MODES_IMPORTING); };
    OnCommandId(ID_RECT_AREA, [this] {
        // The command works as a toggle: using it again while the tool is active goes back to
        // selecting. The selection is cleared only on entering the tool.
        if (isMode(MODE_RECT_AREA)) {
            setMode(MODE_SELECT);
        } else {
            setMode(MODE_RECT_AREA);
            if (m_pDoc != nullptr)
                m_pDoc->clearSelection();
        }
        invalidate(true);
    });
    OnUpdateId(ID_RECT_AREA, [this, areaToolEnabled](CCmdUI* ui) {
        ui->Enable(areaToolEnabled());
        ui->SetCheck(isMode(MODE_RECT_AREA) ? 1 : 0);
    });
    OnCommandId(ID_POLY_AREA, [this] {
        // The second use ends the polygon. It returns before the reset below, which would
        // otherwise clear the points; the mode is already back to select when finishPolyArea runs.
        if (isMode(MODE_POLY_AREA)) {
            setMode(MODE_SELECT);
            finishPolyArea();
            return;
        }
        // Points and rubber band left from an earlier polygon are dropped before the mode is
        // entered, so the new polygon starts empty.
        m_bRubberBand = false;
        clearPolyPoints();
        setMode(MODE_POLY_AREA);
        if (m_pDoc != nullptr)
            m_pDoc->clearSelection();
        invalidate(true);
    });
    OnUpdateId(ID_POLY_AREA, [this, areaToolEnabled](CCmdUI* ui) {
        ui->Enable(areaToolEnabled());
        ui->SetCheck(isMode(MODE_POLY_AREA) ? 1 : 0);
    });
    auto allAreas = [this](CCmdUI* ui) {
        ui->Enable(m_pDoc != nullptr && m_pDoc->isSelectionAllOfType(element_types::TYPE_ENGRAVE_AREA) &&
                   !isMode(MODES_NO_EDIT));
    };
    OnCommandId(ID_RELEASE_AREA, [this] { releaseEngraveArea(); });
    OnUpdateId(ID_RELEASE_AREA, allAreas);
    OnCommandId(ID_AREA_TO_BMP, [this] { engraveAreaToBitmap(); });
    OnUpdateId(ID_AREA_TO_BMP, allAreas);
    // Only the number of selected elements is checked here. Whether closed shapes are among them
    // is decided in the commands, which return without a change when they find none.
    auto selectedArea = [this](CCmdUI* ui) {
        ui->Enable(m_pDoc != nullptr && m_pDoc->getSelectCount() > 0 && !isMode(MODES_IMPORTING));
    };
    OnCommandId(ID_DEFINE_AREA, [this] { defineEngraveArea(); });
    OnUpdateId(ID_DEFINE_AREA, selectedArea);
    OnCommandId(ID_BATCH_DEFINE_AREA, [this] { batchDefineEngraveArea(); });
    OnUpdateId(ID_BATCH_DEFINE_AREA, selectedArea);
    OnCommandId(ID_ENVELOPING_AREA, [this] { envelopingEngraveArea(); });
    OnUpdateId(ID_ENVELOPING_AREA, selectedArea);

    // COLORREF keeps red in the low byte and blue in the high one, so 0x0000FF is red, 0xFF0000 is
    // blue and 0xFFFF00, green plus blue, is cyan.
    static const struct {
        UINT id;
        COLORREF colour;
    } buttons[] = {{ID_COLOR_WHITE, 0xFFFFFF}, {ID_COLOR_RED, 0x0000FF},  {ID_COLOR_SILVER, 0xC0C0C0},
                   {ID_COLOR_GREEN, 0x00FF00}, {ID_COLOR_CYAN, 0xFFFF00}, {ID_COLOR_MAGENTA, 0xFF00FF},
                   {ID_COLOR_BLUE, 0xFF0000},  {ID_COLOR_OLIVE, 0x008080}};
    for (const auto& b : buttons) {
        const COLORREF colour = b.colour;
        OnCommandId(b.id, [this, colour] { recolorSelection(colour); });
    }
    OnCommandId(ID_CHOOSE_COLOUR, [this] { chooseColourCommand(); });
    OnCommandId(ID_BATCH_COLOR, [this] { batchColorCommand(); });
    OnCommandId(ID_COLOR_ORDER, [this] { colorOrderCommand(); });
}

// Flips the stored flag first and then passes the new state to the window hook. The argument must
// be 0, 1 or 2, since it indexes the template table directly.
void CKView::toggleLayerDialog(int which)
{
    static const UINT templates[] = {IDD_INDEX_COLOR, IDD_ENGRAVE_SETTING, IDD_BMP_SETTING};
    // A reference, so that the flip below changes the member the update handler reads for its
    // check mark.
    bool& shown = which == 0 ? m_bCutDlgShown : which == 1 ? m_bEngraveDlgShown : m_bBmpDlgShown;
    shown = !shown;
    hooks()->showModeless(templates[which], shown);
}

// --------------------------------------------------------- engraving areas

void CKView::collectClosedShapes(const CObList* elements, CKObList& out)
{
    // A null list adds nothing and leaves the output as it was. The output receives the document's
    // own element pointers, not copies.
    if (elements == nullptr)
        return;
    for (POSITION pos = elements->GetHeadPosition(); pos != nullptr;) {
        auto* e = static_cast<CKElement*>(elements->GetNext(pos));
        bool counted = false;
        if (auto* path = dynamic_cast<CKPath*>(e)) {
            const CKRect box = path->getBBox();
            // The size test leaves out flat paths: a closed path 10 wide and 0 high has area 0 and
            // is skipped, while 0.001 by 0.001 gives 1e-6 and stays. The absolute value keeps a
            // box with a negative width or height from failing by its sign alone.
            counted = e->isElementType(CKElement::TYPE_PATH) && path->isClosed() &&
                      std::fabs(box.width() * box.height()) >= 1e-8;
        } else if (e->isElementType(CKElement::TYPE_COMPOUND)) {
            // A group is judged by isGroupClosed alone; the minimum area above applies to single
            // paths.
            counted = isGroupClosed(e);
        }
        // The shapes keep their geometry: the operations that take them
        // read the parents' transformers themselves.
        if (counted)
            out.AddTail(e);
    }
}

// Moves the first shape, and the shapes nested with it, from work to cluster, and leaves the
// others in work. With boxes spanning 0 to 100, 20 to 40 and 200 to 300 on both axes, the first
// two form the cluster and the third waits for the next call. Each call on a non-empty list
// removes at least the head, which is what ends the caller's loop.
void CKView::takeContainmentCluster(CKObList& work, CKObList& cluster)
{
    if (work.IsEmpty())
        return;
    auto* head = static_cast<CKElement*>(work.RemoveHead());
    CKRect box = head->getBBox();
    cluster.AddTail(head);
    CKBorrowedList rest;
    while (!work.IsEmpty()) {
        auto* e = static_cast<CKElement*>(work.RemoveHead());
        const CKRect b = e->getBBox();
        if (boxContains(box, b)) {
            cluster.AddTail(e);
        } else if (boxContains(b, box)) {
            // The larger box becomes the measure for the shapes that follow. Those already taken
            // still fit, as they lay inside the smaller box.
            box = b;
            cluster.AddTail(e);
        } else {
            rest.AddTail(e);
        }
    }
    // The loop has emptied work, so it now holds exactly the leftovers, in their former order.
    work.AddTail(&rest);
}

// Makes one engraving area from all closed shapes in the selection, where the batch command makes
// one per nested cluster. The list is deleted here only when it is empty; otherwise it goes to the
// operation and is not touched again.
void CKView::defineEngraveArea()
{
    if (m_pDoc == nullptr)
        return;
    auto* list = new CKObList();
    collectClosedShapes(m_pDoc->getSelectList(), *list);
    if (list->IsEmpty()) {
        delete list;
        return;
    }
    // The new area gets its own copy of the default engrave setting, or a default-constructed one
    // when the view has no settings.
    const CKEngraveSetting setting =
        m_pSetting != nullptr ? CKEngraveSetting(*m_pSetting->getDefaultEngraveSetting()) : CKEngraveSetting();
    m_pDoc->executeOperation(new CKOpMakeEngraveArea(m_pDoc, this, setting, nullptr, list, 0));
    refreshAttributeBar();
    invalidate(true);
}

void CKView::batchDefineEngraveArea()
{
    if (m_pDoc == nullptr)
        return;
    CKBorrowedList work;
    collectClosedShapes(m_pDoc->getSelectList(), work);
    if (work.IsEmpty())
        return;
    // New areas and the originals they replace are gathered across all clusters and handed over in
    // a single operation, so the document changes in one step.
    auto* areas = new CKObList();
    auto* replaced = new CKObList();
    while (!work.IsEmpty()) {
        CKBorrowedList cluster;
        takeContainmentCluster(work, cluster);
        auto* area = new CKEngraveArea(0);
        for (POSITION pos = cluster.GetHeadPosition(); pos != nullptr;) {
            auto* e = static_cast<CKElement*>(cluster.GetNext(pos));
            // The area gets duplicates, so the originals stay in place in the document until the
            // operation replaces them.
            if (CKElement* copy = e->duplicate())
                area->addChildElement(copy);
            replaced->AddTail(e);
        }
        areas->AddTail(area);
    }
    m_pDoc->executeOperation(
        new CKOpAddAndDelElement(m_pDoc, this, m_pDoc->getRootCompound(), nullptr, areas, replaced));
    refreshAttributeBar();
    invalidate(true);
}

void CKView::envelopingEngraveArea()
{
    if (m_pDoc == nullptr)
        return;
    CKWrapupLineModel dialog;
    // The dialog comes before the shapes are collected, so confirming it with no closed shape
    // selected simply changes nothing.
    if (dialog.runModal(dialog) != IDOK)
        return;
    auto* list = new CKObList();
    collectClosedShapes(m_pDoc->getSelectList(), *list);
    if (list->IsEmpty()) {
        delete list;
        return;
    }
    CKRootCompound* root = m_pDoc->getRootCompound();
    CKCompound* envelope = CKCompound::genWrapupLine(*list, root->getTransformer(), dialog.getThickness(),
                                                     dialog.getConnection(), dialog.getConnection(), 0);
    if (envelope == nullptr) {
        // The elements still belong to the document: the list is emptied first and only the list
        // itself is deleted.
        list->RemoveAll();
        delete list;
        return;
    }
    auto* contours = new CKObList();
    // The contours are taken out of the envelope and lose their parent pointer before the envelope
    // is deleted. Otherwise they could be destroyed with it or point to a parent that no longer
    // exists.
    if (CKObList* children = envelope->getChildElementList())
        while (!children->IsEmpty()) {
            auto* child = static_cast<CKElement*>(children->RemoveHead());
            child->setParent(nullptr);
            contours->AddTail(child);
        }
    delete envelope;
    const CKEngraveSetting setting =
        m_pSetting != nullptr ? CKEngraveSetting(*m_pSetting->getDefaultEngraveSetting()) : CKEngraveSetting();
    m_pDoc->executeOperation(new CKOpMakeWULEngraveArea(m_pDoc, this, setting, contours, list));
    refreshAttributeBar();
    invalidate(true);
}

// Passes the whole selection on without checking its kinds; the update handler of ID_RELEASE_AREA
// is what requires engraving areas only.
void CKView::releaseEngraveArea()
{
    if (m_pDoc == nullptr || m_pDoc->getSelectCount() == 0)
        return;
    m_pDoc->executeOperation(new CKOpReleaseEngraveAreas(m_pDoc, this, m_pDoc->getSelectList()));
    setMode(MODE_SELECT);
    refreshAttributeBar();
    invalidate(true);
}

void CKView::engraveAreaToBitmap()
{
    if (m_pDoc == nullptr || m_pDoc->getSelectCount() == 0)
        return;
    const CKRect box = m_pDoc->getSelectionBBox();
    // The casts cut off fractions: a selection of 120.7 by 80.2 opens the dialog with 120 and 80.
    CKEngraveToBmpModel dialog(static_cast<int>(box.width()), static_cast<int>(box.height()));
    if (dialog.runModal(dialog) == IDCANCEL)
        return;
    auto* bitmaps = new CKObList();
    auto* replaced = new CKObList();
    for (POSITION pos = m_pDoc->getSelectList()->GetHeadPosition(); pos != nullptr;) {
        auto* e = static_cast<CKElement*>(m_pDoc->getSelectList()->GetNext(pos));
        // An element that yields no bitmap enters neither list and so stays in the document
        // unchanged. Each replaced element therefore has its bitmap.
        if (CKBitmap* bitmap = rasterizeElement(e, dialog.getX(), dialog.getY())) {
            bitmaps->AddTail(bitmap);
            replaced->AddTail(e);
        }
    }
    if (bitmaps->IsEmpty()) {
        delete bitmaps;
        delete replaced;
        return;
    }
    m_pDoc->executeOperation(
        new CKOpAddAndDelElement(m_pDoc, this, m_pDoc->getRootCompound(), nullptr, bitmaps, replaced));
}

// ---------------------------------------------------------------- colours

void CKView::recolorSelection(COLORREF colour)
{
    // Shared by the colour buttons and the colour chooser. Each element gets the index of the
    // colour in the palette of its own kind, so one colour may be index 2 for paths and 0 for
    // bitmaps in the same run.
    if (m_pDoc == nullptr || m_pDoc->getSelectCount() == 0)
        return;
    // Each kind keeps its own index (computed at its first element).
    int cutIndex = -1, engraveIndex = -1, bitmapIndex = -1;
    // Copies the first preset of the same colour into a new layer and then sets the colour again,
    // so the layer keeps it whatever copyFrom brings along. With no match the layer stays as the
    // palette made it.
    auto engravePreset = [this](COLORREF rgb, CKEngraveSetting* target, CKObList& table) {
        if (m_pSetting == nullptr || target == nullptr)
            return;
        for (POSITION pos = table.GetHeadPosition(); pos != nullptr;) {
            auto* preset = static_cast<CKEngraveSetting*>(table.GetNext(pos));
            if (preset != nullptr && static_cast<COLORREF>(preset->getColor()) == rgb) {
                target->copyFrom(*preset);
                target->setColor(static_cast<int>(rgb));
                return;
            }
        }
    };
    for (POSITION pos = m_pDoc->getSelectList()->GetHeadPosition(); pos != nullptr;) {
        auto* e = static_cast<CKElement*>(m_pDoc->getSelectList()->GetNext(pos));
        if (e->isElementType(element_types::TYPE_LGP_KINDS))
            continue;  // dot and line grids keep their layers
        if (e->isElementType(element_types::TYPE_ENGRAVE_AREA)) {
            CKEngravingPalette* palette = m_pDoc->getEngravingPalette();
            if (palette == nullptr)
                continue;
            if (engraveIndex < 0) {
                // A count that grows shows that the colour was new. Going from 3 to 4 layers loads
                // the preset; staying at 3 means the layer existed, and its settings are kept.
                const int before = palette->getCount();
                engraveIndex = palette->findOrAddColor(colour);
                if (palette->getCount() > before && m_pSetting != nullptr)
                    engravePreset(colour, palette->getEngraveSetting(engraveIndex), m_pSetting->getEngraveLayers());
            }
            e->setColorIndex(engraveIndex);
        } else if (e->isElementType(element_types::TYPE_BITMAP)) {
            CKBmpPalette* palette = m_pDoc->getBmpPalette();
            if (palette == nullptr)
                continue;
            if (bitmapIndex < 0) {
                const int before = palette->getCount();
                bitmapIndex = palette->findOrAddColor(colour);
                if (palette->getCount() > before && m_pSetting != nullptr)
                    engravePreset(colour, palette->getEngraveSetting(bitmapIndex), m_pSetting->getEngraveLayers());
            }
            e->setColorIndex(bitmapIndex);
        } else {
            CKColorPalette* palette = m_pDoc->getColorPalette();
            if (cutIndex < 0) {
                const int before = palette->getCount();
                cutIndex = palette->findOrAddColor(colour);
                CKIndexColor* layer = palette->getIndexColor(cutIndex);
                // Cut layers follow the same rule as above, but only the cut setting is copied
                // from the preset, not the rest of the index colour. The first match wins.
                if (palette->getCount() > before && layer != nullptr && m_pSetting != nullptr) {
                    CKObList& presets = m_pSetting->getCutLayers();
                    for (POSITION p = presets.GetHeadPosition(); p != nullptr;) {
                        auto* preset = static_cast<CKIndexColor*>(presets.GetNext(p));
                        if (preset != nullptr && static_cast<COLORREF>(preset->getColor()) == colour) {
                            layer->m_CutSetting.copyFrom(preset->m_CutSetting);
                            break;
                        }
                    }
                }
            }
            // Groups reach this branch as well as single paths, so the index goes through
            // recolorLeaves and not straight to the element.
            recolorLeaves(e, cutIndex);
        }
    }
    // Done once after the loop, since the palettes may have gained layers that the open dialogs
    // should list.
    hooks()->refreshLayerDialogs();
    updateAndRedraw();
}

void CKView::chooseColourCommand()
{
    platform::DialogRequest request;
    request.kind = platform::DialogKind::Colour;
    request.colour = 0;
    const platform::DialogAnswer answer = platform::runDialog(request);
    if (answer.result != IDOK)
        return;
    recolorSelection(answer.colour);
}

// Gives each selected path a random layer of the cut palette. Only paths directly in the selection
// count; groups are passed over, and their contents are not searched.
void CKView::batchColorCommand()
{
    if (m_pDoc == nullptr)
        return;
    CKBorrowedList paths;
    for (POSITION pos = m_pDoc->getSelectList()->GetHeadPosition(); pos != nullptr;) {
        auto* e = static_cast<CKElement*>(m_pDoc->getSelectList()->GetNext(pos));
        if (e->isElementType(CKElement::TYPE_PATH))
            paths.AddTail(e);
    }
    if (paths.IsEmpty())
        return;
    CKColorPalette* palette = m_pDoc->getColorPalette();
    int c = palette->getCount();
    // New colours are added only for more than 20 paths and fewer than 20 layers. With 5 layers,
    // 21 paths lead to 15 tries at a new colour, while 20 paths share the 5 layers there are.
    if (c < 20 && paths.GetCount() > 20) {
        for (int i = c; i < 20; ++i) {
            const int r1 = std::rand(), r2 = std::rand(), r3 = std::rand();
            // Each channel falls in 0 to 254: a random value of 200 becomes 300 % 255, which is
            // 45.
            const COLORREF rgb = static_cast<COLORREF>((((r1 + 100) % 255) << 16) | (((r2 + 100) % 255) << 8) |
                                                       ((r3 + 100) % 255));
            palette->findOrAddColor(rgb);
        }
        // Colours already present add no layer: only the layers there are.
        c = palette->getCount();
    }
    // Reached with no layers when the palette is empty and there are 20 paths or fewer. It also
    // keeps the modulo below from dividing by zero.
    if (c <= 0)
        return;
    for (POSITION pos = paths.GetHeadPosition(); pos != nullptr;)
        static_cast<CKElement*>(paths.GetNext(pos))->setColorIndex(std::rand() % c);
}

// Works on the whole document, not the selection. One compound directly under the root is enough
// to stop it with a message, before the dialog opens.
void CKView::colorOrderCommand()
{
    if (m_pDoc == nullptr)
        return;
    CKRootCompound* root = m_pDoc->findRootCompound();
    if (root != nullptr && root->getChildElementList() != nullptr)
        for (POSITION pos = root->getChildElementList()->GetHeadPosition(); pos != nullptr;)
            if (static_cast<CKElement*>(root->getChildElementList()->GetNext(pos))
                    ->isElementType(element_types::TYPE_COMPOUND_KINDS)) {
                AfxMessageBox(IDS_RELEASE_COMPOUND, MB_OK);
                return;
            }
    CKOrderColorModel dialog(this, m_pDoc, m_pSetting);
    if (dialog.runModal(dialog) != IDOK)
        return;
    // takeResult hands the list over, and applyColorOrder deletes it; a null result means there is
    // nothing to apply.
    if (CKObList* result = dialog.takeResult())
        applyColorOrder(result);
}

// Takes over the list and frees it on both paths, with or without a root.
void CKView::applyColorOrder(CKObList* colours)
{
    if (colours == nullptr)
        return;
    CKRootCompound* root = m_pDoc != nullptr ? m_pDoc->findRootCompound() : nullptr;
    if (root != nullptr) {
        // The order matters: the root becomes the order group, the pending order is applied before
        // the colour order runs, and a new pending order is begun only after it.
        m_pOrderGroup = root;
        applyPendingOrder();
        m_pDoc->executeOperation(new CKOPOrderColor(m_pDoc, this, root, colours, m_pSetting));
        newPendingOrder();
        invalidate(true);
    }
    // The list is gone once this method returns, so the operation executed above must not hold on
    // to the pointer.
    colours->RemoveAll();
    delete colours;
}
