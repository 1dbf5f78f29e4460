// CKView's light-guide-plate commands: new dot grids and line grids from
// their dialogs (placed with the cursor), grids laid into a selected closed
// shape, the table tool, the statistics of a dot grid, the measuring mode,
// and the regeneration of a dialog's element for its preview and its
// commit.
#include "orvex/view/view.h"

#include <cmath>

#include "orvex/document/document.h"
#include "orvex/document/element_types.h"
#include "orvex/document/generation_budget.h"
#include "orvex/document/palettes.h"
#include "orvex/editing/operation.h"
#include "orvex/lgp/grid_dot.h"
#include "orvex/lgp/lgp_grid.h"
#include "orvex/lgp/lgp_grid_dialogs.h"
#include "orvex/lgp/lgp_info_dialogs.h"
#include "orvex/lgp/lgp_stats.h"
#include "orvex/settings/device.h"
#include "orvex/settings/lgp_settings.h"
#include "orvex/settings/setting.h"
#include "orvex/view/view_hooks.h"
#include "platform/cmd_target.h"
#include "platform/message_box.h"
#include "shapecore/model/compound.h"
#include "shapecore/model/lists.h"
#include "shapecore/model/path.h"
#include "shapecore/model/root_compound.h"

namespace {

using namespace element_types;
// A length cut to a tenth of a millimetre.
double tenths(double v)
{
    return std::trunc(v * 10.0) / 10.0;
}

// Tells the operator why a grid was refused (its parameters are out of
// bounds); a grid that merely came out empty says nothing.
bool generatedOrReported(bool generated, const CString& refusal, bool tell = true)
{
    if (tell && !generated && !refusal.IsEmpty())
        AfxMessageBox(refusal.GetString(), MB_OK | MB_ICONWARNING);
    return generated;
}

// Why a dot or line grid's last generation was refused (empty when none).
CString generateErrorOf(CKElement* grid)
{
    if (auto* dot = dynamic_cast<CKGridDot*>(grid))
        return dot->getGenerateError();
    if (auto* line = dynamic_cast<CKLGPGrid*>(grid))
        return line->getGenerateError();
    return {};
}

CKPoint centreOf(const CKRect& r)
{
    return CKPoint((r.left + r.right) / 2.0, (r.top + r.bottom) / 2.0);
}

// Moves an element so that its box centre lands on `centre`.
void centreOn(CKElement* e, const CKPoint& centre)
{
    const CKPoint c = centreOf(e->getBBox());
    CKTransformer move(1.0, 0.0, centre.x - c.x, 0.0, 1.0, centre.y - c.y);
    e->transformTransformer(&move);
}

// The inset of `from`, brought from its grid coordinates into `to`'s, becomes
// `to`'s inset; `to`'s outline is rebuilt. Nothing without an inset.
template <class Grid>
void carryInset(Grid* from, Grid* to)
{
    if (from == nullptr || to == nullptr || from->getInsetEle() == nullptr)
        return;
    CKElement* copy = from->getInsetEle()->duplicate();
    if (copy == nullptr)
        return;
    CKTransformer fromT, toT;
    if (from->getGridTransformer(fromT))
        copy->transform(&fromT);
    if (to->getGridTransformer(toT)) {
        CKTransformer back = toT.getCounterTransformer();
        copy->transform(&back);
    }
    to->setInsetEle(copy);
    to->updateOutline();
}

} // namespace

int IKViewHooks::runLgpDialog(CKView* view, CKElement* working, CKElement* target, int mode)
{
    return runLgpGridDialog(view, working, target, mode);
}

void IKViewHooks::showLgpTable(CKElement* areaOrGrid, bool isGrid)
{
    if (!isGrid)
        delete areaOrGrid;
}

void CKView::registerLgpCommands()
{
    OnCommandId(ID_LGP_NEW_DOT_GRID, [this] { newDotGrid(); });
    OnUpdateId(ID_LGP_NEW_DOT_GRID, [this](CCmdUI* ui) { ui->Enable(isLgpDevice()); });
    OnCommandId(ID_LGP_NEW_LINE_GRID, [this] { newLineGrid(); });
    OnUpdateId(ID_LGP_NEW_LINE_GRID, [this](CCmdUI* ui) { ui->Enable(isLgpDevice()); });
    OnCommandId(ID_LGP_FILL, [this] { fillWithDotGrid(); });
    OnUpdateId(ID_LGP_FILL, [this](CCmdUI* ui) { ui->Enable(selectedClosedShape() != nullptr); });
    OnCommandId(ID_LGP_GRID_FILL, [this] { fillWithLineGrid(); });
    OnUpdateId(ID_LGP_GRID_FILL, [this](CCmdUI* ui) { ui->Enable(selectedClosedShape() != nullptr); });
    OnCommandId(ID_LGP_TABLE, [this] { showLgpTable(); });
    OnUpdateId(ID_LGP_TABLE, [this](CCmdUI* ui) { ui->Enable(selectedClosedShape() != nullptr); });
    OnCommandId(ID_LGP_INFO, [this] { showLgpInfo(); });
    OnUpdateId(ID_LGP_INFO, [this](CCmdUI* ui) { ui->Enable(selectedDotGrid() != nullptr); });
    OnCommandId(ID_LGP_MEASURE, [this] { toggleMeasuring(); });
    OnUpdateId(ID_LGP_MEASURE, [this](CCmdUI* ui) {
        const bool enabled = hasRootGrid();
        ui->Enable(enabled);
        ui->SetCheck(isMode(MODE_MEASURE) ? 1 : 0);
        // The mode ends when its command can no longer be used.
        if (!enabled && isMode(MODE_MEASURE) && isLgpDevice()) {
            setMode(MODE_SELECT);
            hooks()->showMeasureWindow(false);
        }
    });
}

bool CKView::isLgpDevice() const
{
    CKDevice* device = m_pSetting != nullptr ? m_pSetting->getCurrentDevice() : nullptr;
    return device != nullptr && device->isLgpRd();
}

CKElement* CKView::selectedClosedShape() const
{
    if (!isLgpDevice() || m_pDoc == nullptr || m_pDoc->getSelectCount() != 1)
        return nullptr;
    auto* e = static_cast<CKElement*>(m_pDoc->getSelectList()->GetHead());
    if (auto* path = dynamic_cast<CKPath*>(e))
        return path->isClosed() ? e : nullptr;
    if (dynamic_cast<CKCompound*>(e) != nullptr && !e->isElementType(TYPE_GRID_DOT | TYPE_LGP_GRID))
        return isGroupClosed(e) ? e : nullptr;
    return nullptr;
}

CKGridDot* CKView::selectedDotGrid() const
{
    if (!isLgpDevice() || m_pDoc == nullptr || m_pDoc->getSelectCount() != 1)
        return nullptr;
    return dynamic_cast<CKGridDot*>(static_cast<CKElement*>(m_pDoc->getSelectList()->GetHead()));
}

bool CKView::hasRootGrid() const
{
    CKObList* children = m_pDoc != nullptr ? m_pDoc->getRootCompound()->getChildElementList() : nullptr;
    if (children == nullptr)
        return false;
    for (POSITION pos = children->GetHeadPosition(); pos != nullptr;) {
        auto* e = static_cast<CKElement*>(children->GetNext(pos));
        if (e != nullptr && e->isElementType(TYPE_GRID_DOT | TYPE_LGP_GRID))
            return true;
    }
    return false;
}

int CKView::currentLayerIndex() const
{
    const int index = m_pDoc != nullptr ? m_pDoc->getColorPalette()->getCurrentIndex() : 0;
    return index < 0 ? 0 : index;
}

CKRect CKView::getDrawRectangle() const
{
    return CKRect(static_cast<RECT>(getDrawRect()));
}

void CKView::newDotGrid()
{
    auto* grid = new CKGridDot;
    // A cancelled dialog has deleted the grid.
    if (hooks()->runLgpDialog(this, grid, nullptr, 1) != IDOK) {
        setMode(MODE_SELECT);
        m_bRubberBand = false;
        invalidate(true);
        return;
    }
    if (!generateLgpInDocument(grid, currentLayerIndex(), nullptr)) {
        delete grid;
        invalidate(true);
        return;
    }
    if (m_pSetting != nullptr)
        grid->getEngraveSetting().copyFrom(*m_pSetting->getLgpEngraveSetting());
    const CKRect area = getDrawRectangle();
    grid->updatePreviewBitmap(&m_transformer, &area);
    // The placement takes the grid (and deletes it when it refuses).
    startLgpPlacement(grid);
    invalidate(true);
}

void CKView::newLineGrid()
{
    if (!isLgpDevice())
        return;
    auto* grid = new CKLGPGrid(1);
    if (hooks()->runLgpDialog(this, grid, nullptr, 1) != IDOK) {
        invalidate(true);
        return;
    }
    if (!generateLgpInDocument(grid, currentLayerIndex(), nullptr)) {
        delete grid;
        invalidate(true);
        return;
    }
    const CKRect area = getDrawRectangle();
    grid->updatePreviewBitmap(&m_transformer, &area);
    startLgpPlacement(grid);
    invalidate(true);
}

void CKView::addFilledGrid(CKElement* grid, const CKRect& shapeBox)
{
    CKTransformer move(1.0, 0.0, shapeBox.left, 0.0, 1.0, shapeBox.top);
    grid->transformTransformer(&move);
    const CKRect area = getDrawRectangle();
    if (auto* dot = dynamic_cast<CKGridDot*>(grid))
        dot->updatePreviewBitmap(&m_transformer, &area);
    else if (auto* line = dynamic_cast<CKLGPGrid*>(grid))
        line->updatePreviewBitmap(&m_transformer, &area);
    auto* list = new CKObList(1);
    list->AddTail(grid);
    m_pDoc->executeOperation(new CKOpAddElements(m_pDoc, this, m_pDoc->getRootCompound(), nullptr, list));
    hooks()->refreshCutDlg();
    invalidate(true);
}

CKGridDot* CKView::newDotGridInShape(CKElement* shape)
{
    const CKRect box = shape->getBBox();
    CKLGPGridDotSetting* preset = m_pSetting->getDefaultLgpGridDotSetting();
    preset->m_dGridWidth = tenths(box.width());
    preset->m_dGridHeight = tenths(box.height());
    preset->m_iRowNum = preset->m_iColNum = 1;
    preset->m_dGapX = preset->m_dGapY = 0.0;
    auto* grid = new CKGridDot;
    grid->loadPreset(*preset);
    grid->setAreaEle(shape->duplicate());
    return grid;
}

CKLGPGrid* CKView::newLineGridInShape(CKElement* shape)
{
    const CKRect box = shape->getBBox();
    CKLGPGridSetting* preset = m_pSetting->getDefaultLgpGridSetting();
    preset->m_dWidth = tenths(box.width());
    preset->m_dHeight = tenths(box.height());
    auto* grid = new CKLGPGrid(1);
    grid->loadPreset(*preset);
    grid->setFillArea(shape->duplicate());
    return grid;
}

void CKView::fillWithDotGrid()
{
    CKElement* shape = selectedClosedShape();
    if (shape == nullptr || m_pSetting == nullptr)
        return;
    const CKRect box = shape->getBBox();
    CKGridDot* grid = newDotGridInShape(shape);
    // A cancelled dialog has deleted the grid.
    if (hooks()->runLgpDialog(this, grid, nullptr, 1) != IDOK) {
        invalidate(true);
        return;
    }
    if (!generateLgpInDocument(grid, currentLayerIndex(), nullptr) || !grid->getBBox().isValid()) {
        delete grid;
        invalidate(true);
        return;
    }
    grid->getEngraveSetting().copyFrom(*m_pSetting->getLgpEngraveSetting());
    addFilledGrid(grid, box);
}

void CKView::fillWithLineGrid()
{
    CKElement* shape = selectedClosedShape();
    if (shape == nullptr || m_pSetting == nullptr)
        return;
    const CKRect box = shape->getBBox();
    CKLGPGrid* grid = newLineGridInShape(shape);
    if (hooks()->runLgpDialog(this, grid, nullptr, 1) != IDOK) {
        invalidate(true);
        return;
    }
    if (!generateLgpInDocument(grid, currentLayerIndex(), nullptr) || !grid->getBBox().isValid()) {
        delete grid;
        invalidate(true);
        return;
    }
    addFilledGrid(grid, box);
}

void CKView::showLgpTable()
{
    if (CKElement* shape = selectedClosedShape())
        hooks()->showLgpTable(shape->duplicate(), false);
}

void CKView::showLgpInfo()
{
    CKGridDot* grid = selectedDotGrid();
    if (grid == nullptr)
        return;
    CKLGPStatModel box;
    box.setStats(computeLgpStats(*grid));
    runLgpModal(box);
}

void CKView::toggleMeasuring()
{
    if (isMode(MODE_MEASURE)) {
        setMode(MODE_SELECT);
        hooks()->showMeasureWindow(false);
    } else {
        setMode(MODE_MEASURE);
    }
    invalidate(true);
}

void CKView::editLgpOnDoubleClick(CKElement* element)
{
    CKElement* copy = nullptr;
    if (auto* dot = dynamic_cast<CKGridDot*>(element)) {
        if (dot->XSizeArray != nullptr) {
            hooks()->showLgpTable(dot, true);
            return;
        }
        if (dot->m_iLGPMode != 0)
            return;
        copy = dot->copyTo(nullptr);
    } else if (auto* line = dynamic_cast<CKLGPGrid*>(element)) {
        if (line->getLGPMode() != 1)
            return;
        // The dialog works on the parameters (and the children's settings);
        // its grid is built again on OK, so the copy holds no rows.
        copy = line->releasedCopy();
    }
    if (copy == nullptr)
        return;
    // The dialog puts the copy in the element's place itself (or drops it).
    hooks()->runLgpDialog(this, copy, element, 0);
}

bool CKView::generateLgpInDocument(CKElement* grid, int colour, const CKElement* replaced, bool tell)
{
    CKGenerationBudget budget =
        generationBudgetLeft(m_pDoc != nullptr ? m_pDoc->findRootCompound() : nullptr, replaced);
    if (auto* dot = dynamic_cast<CKGridDot*>(grid))
        return generatedOrReported(dot->generateDots(colour, 0, 0, 0, &budget), dot->getGenerateError(), tell);
    if (auto* line = dynamic_cast<CKLGPGrid*>(grid))
        return generatedOrReported(line->generate(colour, &budget), line->getGenerateError(), tell);
    return false;
}

bool CKView::regenerateLgp(CKElement* element, int colour, CKElement* insetFrom, const CKElement* replaced,
                           bool tell)
{
    bool generated = false;
    const CKRect area = getDrawRectangle();
    if (auto* dot = dynamic_cast<CKGridDot*>(element)) {
        dot->deleteAllRows();
        generated = generateLgpInDocument(dot, colour, replaced, tell);
        carryInset(dynamic_cast<CKGridDot*>(insetFrom), dot);
        dot->updatePreviewBitmap(&m_transformer, &area);
    } else if (auto* line = dynamic_cast<CKLGPGrid*>(element)) {
        line->deleteAllRows();
        generated = generateLgpInDocument(line, colour, replaced, tell);
        carryInset(dynamic_cast<CKLGPGrid*>(insetFrom), line);
        line->updatePreviewBitmap(&m_transformer, &area);
    }
    return generated && element->getBBox().isValid();
}

bool CKView::previewLgpFill(bool newElement, CKElement* element, CKElement* reference)
{
    // Edited in place, the element stands in the document: its own rows
    // are not counted with the others.
    if (element != nullptr && regenerateLgp(element, 0, newElement ? nullptr : reference, element)) {
        if (reference != nullptr)
            centreOn(element, centreOf(reference->getBBox()));
        return true;
    }
    m_pPreviewLgp = nullptr;
    return false;
}

bool CKView::applyLgpFill(CKElement* target, CKElement* working)
{
    if (working == nullptr)
        return false;
    if (target == nullptr || m_pDoc == nullptr) {
        delete working;
        return false;
    }
    // The target lets go of its rows while the working grid is built in its
    // place (the history keeps it so once it is replaced): the document
    // never holds both plates' rows. A refused grid gives them back before
    // the refusal is told.
    auto* held = dynamic_cast<IKGeneratedRows*>(target);
    if (held != nullptr)
        held->releaseRows();
    if (!regenerateLgp(working, currentLayerIndex(), target, target, false)) {
        if (held != nullptr)
            held->restoreRows();
        generatedOrReported(false, generateErrorOf(working));
        delete working;
        invalidate(true);
        return false;
    }
    centreOn(working, centreOf(target->getBBox()));
    auto* add = new CKObList(1);
    add->AddTail(working);
    auto* del = new CKObList(1);
    del->AddTail(target);
    m_pDoc->executeOperation(new CKOpAddAndDelElement(m_pDoc, this, m_pDoc->getRootCompound(), nullptr, add, del));
    // A replacement the history refused leaves the target in the drawing.
    const bool replaced = !m_pDoc->isInTree(target);
    if (!replaced && held != nullptr)
        held->restoreRows();
    invalidate(true);
    return replaced;
}
