// CKArmRunnerBase: engraving areas and bitmaps of a job. A single area is
// scanned by its engraver (columns with the vertical one, grey rows through
// a sloping rasteriser); areas and bitmaps of one colour are engraved
// together row by row over their union when the settings ask for it. The
// outline cut follows, and a bitmap engraved while "Output To File" is on
// leaves its engraving record in the document.
#include "orvex/armctl/arm_runner_base.h"

#include "orvex/armctl/element_wrappers.h"
#include "orvex/armctl/engrave_cleanup.h"
#include "orvex/document/bitmap.h"
#include "orvex/document/document.h"
#include "orvex/document/element_types.h"
#include "orvex/document/engrave_area.h"
#include "orvex/document/palettes.h"
#include "orvex/editing/operation.h"
#include "orvex/jobs/bmp_engraver.h"
#include "orvex/jobs/engraver.h"
#include "orvex/jobs/job_measures.h"
#include "orvex/jobs/rasterizer.h"
#include "orvex/jobs/vert_engraver.h"
#include "orvex/settings/device.h"
#include "orvex/settings/engrave_setting.h"
#include "orvex/settings/index_color.h"
#include "orvex/settings/output_switch.h"
#include "orvex/settings/setting.h"
#include "shapecore/model/compound.h"
#include "shapecore/model/path.h"
#include "shapecore/model/root_compound.h"
#include "shapecore/model/transformer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace {

using namespace element_types;
// Engraving areas converted to bitmaps are at most this many pixels a side.
constexpr int AREA_BITMAP_SIDE = 10000;

// Without a device the energy calculations run with a ratio of 100.
float ratioOf(const CKDevice* device) { return device != nullptr ? device->getMaxEnergyRatio() : 100.0f; }

double mergeTolerance(const CKSetting* s) { return s != nullptr ? s->m_dMergToLerance : 0.00005; }

// A list that lends its elements: they are let go, not deleted.
struct Lent : CKObList {
    ~Lent() override { RemoveAll(); }
};

// Objects of a list that the list owns for the moment.
template <typename T> struct OwnedItems {
    // Held by reference, so the guard must be declared after the list it empties and be destroyed
    // first. The items are then deleted on an early continue or an exception as well.
    CObList& list;
    ~OwnedItems()
    {
        while (!list.IsEmpty())
            delete static_cast<T*>(list.RemoveHead());
    }
};

// The head moved by the right head's offset while it lives.
struct HeadShift {
    CKPoint& head;
    double by;
    HeadShift(CKPoint& h, double d) : head(h), by(d) { head.x += by; }
    // Takes off the same distance instead of restoring a saved position, so moves made meanwhile
    // are kept: a head at 10 shifted by 50 stands at 60, travels to 80 and ends at 30.
    ~HeadShift() { head.x -= by; }
    HeadShift(const HeadShift&) = delete;
    HeadShift& operator=(const HeadShift&) = delete;
};

CKRect boxOf(CKElement* e, CKTransformer* t)
{
    CKRect box;
    e->updateBBox(box, t);
    return box;
}

} // namespace

// A negative colour index counts as layer 0, unlike in bitmapLayerOf. An index past the palette's
// end gives null, which callers must expect.
CKEngraveSetting* CKArmRunnerBase::engravingLayerOf(CKElement* e)
{
    CKEngravingPalette* palette = m_pDoc != nullptr ? m_pDoc->getEngravingPalette() : nullptr;
    if (palette == nullptr || e == nullptr)
        return nullptr;
    const int index = std::max(e->getColorIndex(), 0);
    return index < palette->getCount() ? palette->getEngraveSetting(index) : nullptr;
}

// A negative index gives null here instead of falling back to layer 0, so such a bitmap has no
// layer of its own.
CKEngraveSetting* CKArmRunnerBase::bitmapLayerOf(CKElement* e)
{
    CKBmpPalette* palette = m_pDoc != nullptr ? m_pDoc->getBmpPalette() : nullptr;
    if (palette == nullptr || e == nullptr)
        return nullptr;
    const int index = e->getColorIndex();
    return index >= 0 && index < palette->getCount() ? palette->getEngraveSetting(index) : nullptr;
}

// Walks the element tree and returns the message for the first unusable layer it meets; an empty
// text means none was found. With 100 pulses per mm the limit is 2 * 100 * 25.4 = 5080 dpi, where
// rows are 0.005 mm or half a pulse apart.
CString CKArmRunnerBase::checkScanResolutions(CKObList* elements)
{
    // Rows are a whole number of Y pulses apart at most: a resolution of
    // more than twice the pulses per inch would put them 0 pulses apart.
    const int highest = static_cast<int>(std::floor(2.0 * m_dPulsesPerMmY * 25.4));
    CString text;
    // The lambda receives itself as a parameter because it cannot name itself while its own type
    // is still being deduced.
    auto check = [&](auto&& self, CObList* list) -> void {
        // Testing the text in the loop condition stops the outer levels of the recursion too, so
        // the first message is not overwritten.
        for (POSITION pos = list->GetHeadPosition(); pos != nullptr && text.IsEmpty();) {
            auto* e = static_cast<CKElement*>(list->GetNext(pos));
            if (e == nullptr)
                continue;
            const bool bitmap = e->isElementType(TYPE_BITMAP);
            if (bitmap || e->isElementType(TYPE_ENGRAVE_AREA)) {
                CKEngraveSetting* layer = bitmap ? bitmapLayerOf(e) : engravingLayerOf(e);
                // An element without a layer is passed over, as the engraving functions skip it
                // too. The message counts layers from 1, so index 0 is shown as layer 1, and a
                // negative engraving index is shown as layer 1 to match engravingLayerOf.
                if (layer != nullptr && (layer->m_iScanDpi <= 0 || layer->m_iScanDpi > highest))
                    text.Format(L"The %ls layer %d has the scan resolution %d dpi, which cannot be engraved: it must "
                                L"lie between 1 and %d dpi.",
                                bitmap ? L"bitmap" : L"engraving", std::max(e->getColorIndex(), 0) + 1,
                                layer->m_iScanDpi, highest);
                continue;
            }
            if (auto* compound = dynamic_cast<CKCompound*>(e); compound && compound->getChildElementList())
                self(self, compound->getChildElementList());
        }
    };
    if (elements != nullptr)
        check(check, elements);
    return text;
}

// ---- Engraving areas ----

void CKArmRunnerBase::cutAreaOutline(CKEngraveArea* area, CKTransformer* t, CKEngraveSetting* layer)
{
    // The null area matters: engraveAreaGroups passes the result of a dynamic_cast, which is null
    // for an element of another type.
    if (area == nullptr || layer == nullptr || layer->m_bCutBBox == 0)
        return;
    const float ratio = ratioOf(getDevice());
    const double speed = limitToCutMax(layer->m_dCutBboxSpeedS);
    const float power = layer->getCutBBoxEnergy(ratio, 0);
    const float minimum = layer->getLowEnergy(ratio, 0);
    const double retraction = layer->m_dCutBBoxRetraction;
    // An area with a clip path is cut along that path; one without is cut along its bounding
    // rectangle further down.
    if (CKPath* clip = area->getClipPath()) {
        CKTransformer store;
        CKTransformer* combined = CKTransformer::getCombinedTransformer(area->getTransformer(), t, store);
        Lent list;
        list.AddTail(clip);
        // With practically no retraction the path itself is cut, so the combined transformer has
        // to go along with it.
        if (std::fabs(retraction) <= 0.0001) {
            runWithSetting(list, combined, layer->m_bHuff, speed, power, minimum);
            return;
        }
        // The wrap-up line is generated with the combined transformer already applied, hence the
        // null transformer in the run below. The retraction is negated to get the inner line, and
        // when none results nothing is cut.
        std::unique_ptr<CKCompound> inner(CKCompound::genWrapupLine(list, combined, -retraction, 0, 0, 0));
        if (inner == nullptr || inner->getChildElementList() == nullptr)
            return;
        runWithSetting(*inner->getChildElementList(), nullptr, layer->m_bHuff, speed, power, minimum);
        return;
    }
    // The box is taken without the transformer because traceRectangle receives t; using it in both
    // places would apply it twice.
    CKRect box = boxOf(area, nullptr);
    if (!box.isValid())
        return;
    const double r = std::min(retraction, std::min(box.width(), box.height()) / 2.0);
    box.left += r;
    box.right -= r;
    box.top += r;
    box.bottom -= r;
    traceRectangle(box, t, layer->m_bHuff, speed, power, minimum);
}

void CKArmRunnerBase::engraveVectorArea(CKEngraveArea* area, CKTransformer* t, double start, double end)
{
    CKEngraveSetting* layer = engravingLayerOf(area);
    if (area == nullptr || layer == nullptr)
        return;
    // Sloped engraving takes precedence over the vertical setting, which is looked at only when
    // the slope is off.
    if (layer->m_bDoSlope != 0) {
        auto rasterizer = std::make_unique<CKSlopingRasterizer>(getDevice());
        // When the rasteriser cannot be prepared no rows are engraved, but the outline is still
        // cut and the element still ended.
        if (prepareAreaRasterizer(rasterizer.get(), area, layer, t)) {
            if (layer->m_bStartBottom != 0)
                engraveRasterRows(rasterizer.get(), start, end, layer);
            else
                engraveGreyRows(rasterizer.get(), start, end, layer);
        }
    } else if (layer->m_bVertEngrave != 0) {
        CKVertEngraver engraver(area, layer, t, mergeTolerance(m_pSettings));
        engraveColumns(&engraver, start, end, layer);
    } else {
        CKEngraver engraver(area, layer, t, mergeTolerance(m_pSettings));
        engraveRows(&engraver, start, end, layer);
    }
    cutAreaOutline(area, t, layer);
    runElementEnd();
}

void CKArmRunnerBase::engraveAreaGroups(CObList& areas, CKTransformer* t)
{
    // Each round takes at least the head area off the list, which is what ends the loop. The
    // caller's list is empty on return.
    while (!areas.IsEmpty()) {
        auto* first = static_cast<CKElement*>(areas.GetHead());
        CKEngraveSetting* layer = engravingLayerOf(first);
        // An area without a layer is dropped alone; the rest of the list is still handled.
        if (layer == nullptr) {
            areas.RemoveHead();
            continue;
        }
        if (m_pSettings != nullptr && m_pSettings->m_iEngraveToBmp != 0) {
            // The areas left become bitmaps engraved with this layer.
            // The grouping empties its list; the bitmaps are deleted here.
            CObList bitmaps;
            std::vector<std::unique_ptr<CKBitmap>> owned;
            while (!areas.IsEmpty()) {
                auto* area = static_cast<CKElement*>(areas.RemoveHead());
                // While measuring, only the scan length is added up; no bitmap is created and
                // nothing is engraved.
                if (m_bMeasuring) {
                    m_dWorkTotal += elementScanLength(area, t, layer->m_iScanDpi);
                    continue;
                }
                // The rasterising callback may be unset or return null; that area is then left
                // out. A bitmap it returns is deleted through the owned vector, after the grouping
                // has finished with it.
                if (CKBitmap* bitmap = m_rasterizeElement ? m_rasterizeElement(area, AREA_BITMAP_SIDE, AREA_BITMAP_SIDE)
                                                          : nullptr) {
                    owned.emplace_back(bitmap);
                    bitmaps.AddTail(bitmap);
                }
            }
            // Passing the layer makes the bitmaps use this engraving layer instead of looking one
            // up in the bitmap palette.
            if (!m_bMeasuring)
                engraveBitmapGroups(bitmaps, t, layer);
            return;
        }
        setHeadMode(layer->m_iHeadType, layer->m_iSubHeadType);
        // Has to be stored before the HeadShift below reads it, otherwise the group would be
        // shifted by the previous layer's distance.
        m_dHeadDistance = layer->m_dHeadsDis;
        const int colour = first->getColorIndex();
        CObList group;
        CKRect united;
        for (POSITION pos = areas.GetHeadPosition(); pos != nullptr;) {
            // GetNext moves pos on before the removal, so removing the node at the remembered
            // position leaves the iteration valid. Areas of other colours stay in the list for a
            // later round.
            const POSITION at = pos;
            auto* area = static_cast<CKElement*>(areas.GetNext(pos));
            if (area->getColorIndex() != colour)
                continue;
            areas.RemoveAt(at);
            addEngravingSorted(area, united, t, layer, group);
        }
        // Measuring adds each area's scan length and goes on to the next colour before anything is
        // written to the job.
        if (m_bMeasuring) {
            for (POSITION pos = group.GetHeadPosition(); pos != nullptr;)
                m_dWorkTotal += elementScanLength(static_cast<CKElement*>(group.GetNext(pos)), t, layer->m_iScanDpi);
            continue;
        }
        // The estimate is the row length times the number of rows: a 100 x 50 mm union at 254 dpi
        // has 10 rows per mm, so 500 rows of 100 mm make 50000 mm. An invalid union counts as 0.
        beginElementRange(united.isValid() ? united.width() * united.height() * layer->m_iScanDpi / 25.4 : 0.0);
        writeCloseCurveNo(m_iElementNumber++);
        // A failure or cancel inside the group passes on to the job, which
        // reports it once; the head shift is undone on the way.
        const HeadShift shift(m_ptCurrent, m_iHeadType == 2 ? m_dHeadDistance : 0.0);
        // The same precedence as for a single area: slope first, then vertical, then plain rows.
        if (layer->m_bDoSlope != 0)
            engraveGroupSlopedRows(group, united, t, layer);
        else if (layer->m_bVertEngrave != 0)
            engraveGroupColumns(group, united, t, layer);
        else
            engraveGroupRows(group, united, t, layer);
        // The outlines follow once the whole group is engraved. The head shift is still in force
        // here, as it lasts to the end of this round.
        for (POSITION pos = group.GetHeadPosition(); pos != nullptr;) {
            auto* area = dynamic_cast<CKEngraveArea*>(static_cast<CKElement*>(group.GetNext(pos)));
            cutAreaOutline(area, t, layer);
        }
        runElementEnd();
    }
}

// ---- Bitmaps ----

CKBitmap* CKArmRunnerBase::takeLastRecord()
{
    // Ownership passes to the caller, who must delete the record. The member is cleared, so a
    // second call returns null until another record is kept.
    CKBitmap* record = m_pLastRecord;
    m_pLastRecord = nullptr;
    return record;
}

void CKArmRunnerBase::engraveBitmap(CKBitmap* bitmap, CKEngraveSetting* layer, CKTransformer* t, double start,
                                    double end)
{
    if (bitmap == nullptr || layer == nullptr)
        return;
    // A row pitch of zero or less would leave the rows without an advance and the divisions below
    // without a usable divisor.
    const double rowStep = rowPitchMm(layer->m_iScanDpi, m_dPulsesPerMmY);
    if (rowStep <= 0.0)
        return;
    const CKRect box = boxOf(bitmap, t);
    // A record is started only for real file output, not in either preview mode, and only for a
    // valid box.
    if (isOutputToFile() && !m_bPreviewWithDelay && !m_bFastPreview && box.isValid()) {
        const int width = std::max(1, static_cast<int>(std::lround(box.width() / rowStep)));
        // Counts the rows including the one on the starting edge: a box 10 mm high with a pitch of
        // 3 mm gives trunc(3.33) + 1 = 4 rows, at 0, 3, 6 and 9 mm. The width is rounded to the
        // nearest pixel and is at least 1.
        const int height = static_cast<int>(std::trunc(box.height() / rowStep)) + 1;
        CKMonoBitmapInfo info;
        initMonoBitmapInfo(width, height, info);
        const size_t bytes = sizeof info + info.header.biSizeImage;
        // A record that would reach the size limit is not made; the bitmap is still engraved.
        if (bytes < CKBitmap::MAX_IMAGE_BYTES) {
            // The value-initialised buffer keeps pixels that the engraving does not touch at 0.
            auto* image = new BYTE[bytes]();
            std::memcpy(image, &info, sizeof info);
            delete m_pRecord;
            // The record's point lies 2 mm to the right of the engraved box, so it does not cover
            // the original.
            m_pRecord = new CKBitmap(0, CString(L"Engraving record"), static_cast<int>(bytes), image,
                                     width * rowStep, height * rowStep, CKPoint(box.right + 2.0, box.top));
            m_dRecordOrigin = box.left;
            // When rows start at the bottom the record is lined up with the bottom edge. With the
            // 4 rows of 3 mm from above, the top row lies 9 mm above box.bottom, not at box.top.
            m_dRecordTop = layer->m_bStartBottom != 0 ? box.bottom - (height - 1) * rowStep : box.top;
            m_dRecordPitch = rowStep;
        }
    }
    // Deletes an unfinished record when the engraving throws or returns early, so that no
    // half-filled record stays in the member.
    struct RecordGuard {
        CKBitmap*& record;
        ~RecordGuard()
        {
            delete record;
            record = nullptr;
        }
    } guard{m_pRecord};

    if (layer->m_bDoSlope != 0) {
        std::unique_ptr<CKRasterizer> rasterizer(makeLayerRasterizer(bitmap, layer, t));
        if (!rasterizer)
            return;
        engraveGreyRows(rasterizer.get(), start, end, layer);
    } else {
        std::unique_ptr<CKBmpEngraver> engraver(makeBmpEngraver(bitmap, t, layer));
        engraveRows(engraver.get(), start, end, layer);
    }
    if (m_pRecord != nullptr) {
        CKBitmap* record = m_pRecord;
        // Cleared before the record is handed on, so that the guard does not delete it at the end
        // of the function.
        m_pRecord = nullptr;
        CKRootCompound* root = m_pDoc != nullptr ? m_pDoc->getRootCompound() : nullptr;
        // With a document the record is added through an operation and no longer belongs to the
        // runner. Without one it waits for takeLastRecord, replacing a record that was not
        // collected.
        if (root != nullptr) {
            auto* list = new CKObList;
            list->AddTail(record);
            m_pDoc->executeOperation(new CKOpAddElements(m_pDoc, nullptr, root, nullptr, list));
        } else {
            delete m_pLastRecord;
            m_pLastRecord = record;
        }
    }
    if (layer->m_bCutBBox != 0 && box.isValid()) {
        // Measured again without the transformer, since traceRectangle applies t; the box from
        // above already includes it.
        CKRect cut = boxOf(bitmap, nullptr);
        const double r = layer->m_dCutBBoxRetraction;
        if (std::fabs(r) > 0.0001) {
            cut.left += r;
            cut.right -= r;
            cut.top += r;
            cut.bottom -= r;
        }
        const float ratio = ratioOf(getDevice());
        traceRectangle(cut, t, layer->m_bHuff, limitToCutMax(layer->m_dCutBboxSpeedS),
                       layer->getCutBBoxEnergy(ratio, 0), layer->getLowEnergy(ratio, 0));
    }
    runElementEnd();
}

// Engraves the bitmaps colour by colour and empties the list without deleting them. A given layer
// replaces the palette lookup for each group, as engraveAreaGroups needs for its converted areas.
void CKArmRunnerBase::engraveBitmapGroups(CObList& bitmaps, CKTransformer* t, CKEngraveSetting* given)
{
    while (!bitmaps.IsEmpty()) {
        auto* first = static_cast<CKBitmap*>(bitmaps.GetHead());
        const int colour = first->getColorIndex();
        CKEngraveSetting* layer = given != nullptr ? given : bitmapLayerOf(first);
        // A bitmap without a layer or a usable row pitch is dropped here, because no rows could be
        // laid out for it.
        if (layer == nullptr || rowPitchMm(layer->m_iScanDpi, m_dPulsesPerMmY) <= 0.0) {
            bitmaps.RemoveHead();
            continue;
        }
        setHeadMode(layer->m_iHeadType, layer->m_iSubHeadType);
        m_dHeadDistance = layer->m_dHeadsDis;
        CObList engravers;
        OwnedItems<CKBmpEngraver> owned{engravers};
        CKRect united;
        for (POSITION pos = bitmaps.GetHeadPosition(); pos != nullptr;) {
            const POSITION at = pos;
            auto* bitmap = static_cast<CKBitmap*>(bitmaps.GetNext(pos));
            if (bitmap->getColorIndex() != colour)
                continue;
            bitmaps.RemoveAt(at);
            addBmpEngraverSorted(united, bitmap, t, layer, engravers);
        }
        // The bitmaps of this colour have already left the list, so skipping an empty union still
        // brings the loop forward.
        if (!united.isValid())
            continue;
        const double work = rasterPathLength(united, layer->m_iScanDpi);
        // The engravers were needed only for the union; the guard deletes them as this round is
        // left.
        if (m_bMeasuring) {
            m_dWorkTotal += work;
            continue;
        }
        beginElementRange(work);
        writeCloseCurveNo(m_iElementNumber++);
        const HeadShift shift(m_ptCurrent, m_iHeadType == 2 ? m_dHeadDistance : 0.0);
        engraveBitmapGroupRows(engravers, united, t, layer);
        if (layer->m_bCutBBox != 0)
            cutItemBoxes(engravers, layer);
        runElementEnd();
    }
}

void CKArmRunnerBase::visitBitmap(CKElement* element, CKTransformer* t, CObList& list)
{
    if (element == nullptr)
        return;
    // With the compound setting the bitmap is only collected, and walkWrappedElements engraves the
    // collected ones by colour after its walk. Otherwise it is engraved at once.
    if (m_pSettings != nullptr && m_pSettings->m_bBmpCompound) {
        list.AddTail(element);
        return;
    }
    visitEngraved(element, t);
}

void CKArmRunnerBase::visitEngraved(CKElement* e, CKTransformer* t)
{
    CKEngraveSetting* layer = e->isElementType(TYPE_BITMAP) ? bitmapLayerOf(e) : engravingLayerOf(e);
    // Without a layer the head mode and distance of the previous element stay in force, and the
    // shift below uses them.
    if (layer != nullptr) {
        setHeadMode(layer->m_iHeadType, layer->m_iSubHeadType);
        m_dHeadDistance = layer->m_dHeadsDis;
    }
    writeCloseCurveNo(m_iElementNumber++);
    const HeadShift shift(m_ptCurrent, m_iHeadType == 2 ? m_dHeadDistance : 0.0);
    // The element is visited while the shift is alive, so its moves are made from the shifted head
    // position.
    e->visit(this, t);
}

// Recurses through compounds so that each path gets its own curve number and the head data of its
// own layer. Elements that are neither path nor compound are visited without either.
void CKArmRunnerBase::visitWithHeadData(CKElement* e, CKTransformer* t)
{
    if (auto* path = dynamic_cast<CKPath*>(e)) {
        writeCloseCurveNo(m_iElementNumber++);
        CKColorPalette* palette = m_pDoc != nullptr ? m_pDoc->getColorPalette() : nullptr;
        // A path whose colour has no layer keeps the head settings of the path before it.
        if (CKIndexColor* layer = palette != nullptr ? palette->getIndexColor(path->getColorIndex()) : nullptr) {
            setHeadMode(layer->m_CutSetting.m_iHeadType, layer->m_CutSetting.m_iSubHeadType);
            m_dHeadDistance = layer->m_CutSetting.m_dHeadsDis;
        }
        // The shift applies to head type 2 and also to type 4 with sub-type 2, whereas the
        // engraving functions shift for type 2 alone.
        const bool shifted = m_iHeadType == 2 || (m_iHeadType == 4 && m_iSubHeadType == 2);
        const double shift = shifted ? m_dHeadDistance : 0.0;
        m_ptCurrent.x += shift;
        path->visit(this, t);
        // Subtracting the same shift keeps the distance the path itself has moved the head.
        m_ptCurrent.x -= shift;
        return;
    }
    if (auto* compound = dynamic_cast<CKCompound*>(e)) {
        CKObList* children = compound->getChildElementList();
        if (children == nullptr)
            return;
        // Kept outside the loop because the combined transformer may lie in it and is used for
        // each child.
        CKTransformer scratch;
        CKTransformer* combined = CKTransformer::getCombinedTransformer(compound->getTransformer(), t, scratch);
        for (POSITION pos = children->GetHeadPosition(); pos != nullptr;)
            visitWithHeadData(static_cast<CKElement*>(children->GetNext(pos)), combined);
        return;
    }
    e->visit(this, t);
}

void CKArmRunnerBase::visitEngraveArea(CKElement* e, CKTransformer* t, CObList& deferred)
{
    if (e == nullptr)
        return;
    if (m_pSettings != nullptr && m_pSettings->m_bEngraveCompound) {
        if (CKEngraveSetting* layer = engravingLayerOf(e)) {
            // The head settings are also set for an area that is only collected; engraveAreaGroups
            // sets them again for each group.
            setHeadMode(layer->m_iHeadType, layer->m_iSubHeadType);
            m_dHeadDistance = layer->m_dHeadsDis;
        }
        deferred.AddTail(e);
        return;
    }
    visitEngraved(e, t);
}

// Handles the wrapped elements in the order given, each with its wrapper's transformer. Paths and
// other body elements are written during the walk, while bitmaps and areas may be held back by the
// compound settings.
void CKArmRunnerBase::walkWrappedElements(const std::vector<CKCompound*>& wrappers)
{
    CObList bitmaps, areas;
    for (CKCompound* wrapper : wrappers) {
        CKElement* e = CKElementWrappers::elementOf(wrapper);
        CKTransformer* t = wrapper->getTransformer();
        // Wrappers without an element and grid dots put nothing into the job.
        if (e == nullptr || e->isElementType(TYPE_GRID_DOT))
            continue;
        if (e->isElementType(TYPE_BITMAP))
            visitBitmap(e, t, bitmaps);
        else if (e->isElementType(TYPE_ENGRAVE_AREA))
            visitEngraveArea(e, t, areas);
        else if (e->isElementType(TYPE_PATH_TREE))
            visitWithHeadData(e, t);
        else
            writeBodyElement(e, t);
    }
    // Held-back engraving comes after the walk, bitmaps before areas. With nothing collected both
    // calls return without writing.
    engraveBitmapGroups(bitmaps, nullptr, nullptr);
    engraveAreaGroups(areas, nullptr);
}
