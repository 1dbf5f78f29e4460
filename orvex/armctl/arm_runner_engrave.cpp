// CKArmRunnerBase: the engraving support (grey levels, rasterisers set up
// for a layer, ordered engraver lists, outline cuts, row ends) and the row
// writing that every raster writer shares: per row a feed, a row start, the
// runs with the laser delays taken up, the row end; rows alternate in
// direction unless the layer engraves one way.
#include "orvex/armctl/arm_runner_base.h"

#include "orvex/armctl/engrave_cleanup.h"
#include "orvex/armctl/engrave_rows.h"
#include "orvex/document/bitmap.h"
#include "orvex/jobs/bmp_engraver.h"
#include "orvex/jobs/engraver.h"
#include "orvex/jobs/rasterizer.h"
#include "orvex/jobs/vert_engraver.h"
#include "orvex/settings/device.h"
#include "orvex/settings/engrave_setting.h"
#include "orvex/settings/motion_para.h"
#include "orvex/settings/setting.h"
#include "platform/file.h"
#include "platform/pen.h"
#include "shapecore/model/compound.h"
#include "shapecore/model/path.h"
#include "shapecore/model/transformer.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

const CKMotionPara& motionOf(const CKDevice* device)
{
    // The defaults are static because a reference is returned; it must outlive the call when there
    // is no device or the device has no motion record.
    static const CKMotionPara defaults;
    return device != nullptr && device->getMotionPara() != nullptr ? *device->getMotionPara() : defaults;
}

float ratioOf(const CKDevice* device) { return device != nullptr ? device->getMaxEnergyRatio() : 100.0f; }

// Used both for the engravers' merging and for deciding that the head already stands at a position
// and needs no move.
double mergeTolerance(const CKSetting* s) { return s != nullptr ? s->m_dMergToLerance : 0.00005; }

int skipPulses(const CKSetting* s) { return s != nullptr ? s->m_iEngraveSkipPulses : 0; }

int slopeStepsOf(const CKDevice* device) { return device != nullptr ? device->getSlopeSteps() : 16; }

// The grey level of a slope level: the device's laser record holds one slope
// value for each level the rasteriser makes (1 to Slopesteps - 1, the last
// the interior), so level k engraves at slope value k. Spreading the levels
// over 1 to 15 instead would reach past the values a record of fewer than 16
// steps holds and engrave the interior at power 0.
int slopePowerIndex(int level) { return std::clamp(level, 0, 15); }

// The box of the rasteriser's pixels in mm.
CKRect rasterBox(CKRasterizer* r)
{
    CKRect box;
    CKPoint a(0.0, 0.0), b(r->getWidth(), r->getHeight());
    // The transformer may mirror an axis, so the corners are sorted afterwards. If they land on
    // (5, 80) and (45, 20), the box runs from 5 to 45 and from 20 to 80.
    if (CKTransformer* t = r->getTransformer()) {
        t->transform(a);
        t->transform(b);
    }
    box.left = std::min(a.x, b.x);
    box.right = std::max(a.x, b.x);
    box.top = std::min(a.y, b.y);
    box.bottom = std::max(a.y, b.y);
    return box;
}

CKPoint pixelToMm(CKRasterizer* r, double x, double y)
{
    CKPoint p(x, y);
    if (CKTransformer* t = r->getTransformer())
        t->transform(p);
    return p;
}

// A span list whose records go back to the pool however the row ends.
struct PoolSpans {
    // The spans go back in the destructor, so an early return from a row gives them back too. The
    // pool must outlive this object; the row sources keep it as a member and the list as a local.
    CPtrList list;
    CKSpanPool* pool;
    explicit PoolSpans(CKSpanPool* p) : pool(p) {}
    ~PoolSpans() { releaseSpans(list, pool); }
};

void appendRuns(const CPtrList& spans, std::vector<CKEngraveRun>& out)
{
    for (POSITION pos = spans.GetHeadPosition(); pos != nullptr;) {
        const auto* s = static_cast<const CKSpan*>(spans.GetNext(pos));
        // Empty and reversed spans are left out, so writeRows gets runs with start below end. The
        // level 0 has no effect in a plan without grey. The spans stay in their list.
        if (s->end > s->start)
            out.push_back(CKEngraveRun{s->start, s->end, 0});
    }
}

// Rows of one engraver (X rows or Y columns) from the first edge of the box
// one step apart.
class EngraverRows : public CKEngraveRowSource {
public:
    EngraverRows(CKArmRunnerBase& runner, IKEngraver* engraver, double first, double step, double skip, bool record)
        : m_runner(runner), m_engraver(engraver), m_first(first), m_step(step), m_skip(skip), m_record(record)
    {
    }
    // Computed from the first row each time, so rounding does not add up from row to row. The step
    // is negative when the rows start at the far edge: first 100 and step -0.1 put row 3 at 99.7.
    double position(int i) override { return m_first + i * m_step; }
    void runs(int, double scan, std::vector<CKEngraveRun>& out) override
    {
        // The list is not released here, and the merge gets the engraver along with it. No spans
        // leaves out empty, which writeRows takes as a row to skip.
        CPtrList* spans = m_engraver->generateScanLines(scan);
        if (spans == nullptr || spans->IsEmpty())
            return;
        // The merge comes first, so that the engraving record and the runs both show the row as it
        // is engraved.
        mergeShortSpans(*spans, m_skip, m_engraver);
        if (m_record)
            m_runner.fillRecordRow(*spans, scan);
        appendRuns(*spans, out);
    }

private:
    CKArmRunnerBase& m_runner;
    IKEngraver* m_engraver;
    double m_first, m_step, m_skip;
    bool m_record;
};

// Rows of one bitmap: binary rows of a 1-bit picture, dithered rows of a
// deeper one (its grey runs are no laser-on spans), as a group of bitmaps
// engraves them; cleaned up and drawn into the engraving record.
class BitmapRows : public CKEngraveRowSource {
public:
    BitmapRows(CKArmRunnerBase& runner, CKBmpEngraver* engraver, double first, double step, double skip)
        : m_runner(runner), m_engraver(engraver), m_first(first), m_step(step), m_skip(skip)
    {
    }
    double position(int i) override { return m_first + i * m_step; }
    void runs(int, double scan, std::vector<CKEngraveRun>& out) override
    {
        // Unlike the list in EngraverRows, these spans are made from this object's own pool and go
        // back to it when the row ends.
        PoolSpans row(&m_pool);
        m_engraver->generateScanLinesInto(scan, row.list, m_pool);
        if (row.list.IsEmpty())
            return;
        mergeShortPoolSpans(row.list, m_skip, &m_pool);
        m_runner.fillRecordRow(row.list, scan);
        appendRuns(row.list, out);
    }

private:
    CKArmRunnerBase& m_runner;
    CKBmpEngraver* m_engraver;
    double m_first, m_step, m_skip;
    CKSpanPool m_pool{1000};
};

// Rows of a group: the engravers of the group's areas asked in the group's
// order, their cleaned spans copied into one row list from the pool.
class GroupRows : public CKEngraveRowSource {
public:
    GroupRows(CKArmRunnerBase& runner, std::vector<std::unique_ptr<IKEngraver>>& engravers, double first, double step,
              double skip)
        : m_runner(runner), m_engravers(engravers), m_first(first), m_step(step), m_skip(skip)
    {
    }
    double position(int i) override { return m_first + i * m_step; }
    void runs(int, double scan, std::vector<CKEngraveRun>& out) override
    {
        PoolSpans row(&m_pool);
        for (auto& engraver : m_engravers) {
            CPtrList* spans = engraver->generateScanLines(scan);
            if (spans == nullptr || spans->IsEmpty())
                continue;
            mergeShortSpans(*spans, m_skip, engraver.get());
            for (POSITION pos = spans->GetHeadPosition(); pos != nullptr;) {
                const auto* s = static_cast<const CKSpan*>(spans->GetNext(pos));
                // The spans are copied because they stay with the engraver that made them. They
                // are appended area by area without sorting, and an optimised row takes its limits
                // from the first and last run, so the group's order should follow the row.
                row.list.AddTail(makeSpan(s->start, s->end, &m_pool, s->data));
            }
        }
        m_runner.fillRecordRow(row.list, scan);
        appendRuns(row.list, out);
    }

private:
    CKArmRunnerBase& m_runner;
    std::vector<std::unique_ptr<IKEngraver>>& m_engravers;
    double m_first, m_step, m_skip;
    CKSpanPool m_pool{1000};
};

// Raster rows 0, k, 2k, ... of one rasteriser (from the last one upwards
// when reversed); runs cleaned in pixels, then turned into mm.
class RasterRows : public CKEngraveRowSource {
public:
    RasterRows(CKRasterizer* r, bool reversed, bool grey, int skipPixels, int power)
        : m_r(r), m_k(std::max(1, r->getFactor())), m_grey(grey), m_skip(skipPixels), m_power(power)
    {
        const int h = r->getHeight();
        // The number of rows a step of m_k reaches, row 0 included: a height of 10 and a step of 3
        // give (10 - 1) / 3 + 1 = 4, the rows 0, 3, 6 and 9. A height of 0 gives none.
        m_count = h > 0 ? (h - 1) / m_k + 1 : 0;
        m_reversed = reversed;
    }
    int count() const { return m_count; }
    // Reversal mirrors the index and not the raster row, so the same rows are used in both
    // directions. With 4 rows and a step of 3, index 0 reversed is row 9.
    int rasterRow(int i) const { return (m_reversed ? m_count - 1 - i : i) * m_k; }
    double position(int i) override { return pixelToMm(m_r, 0.0, rasterRow(i)).y; }
    void runs(int i, double, std::vector<CKEngraveRun>& out) override
    {
        const int row = rasterRow(i);
        CPtrList* runs = m_r->runsOfRow(row);
        if (runs == nullptr)
            return;
        // The cleaning works on pixel runs, before they are turned into mm, with m_skip counted in
        // pixels as well. Grey rows get the middle power passed along; binary rows are merged.
        if (m_skip > 0) {
            if (m_grey)
                dropShortRuns(*runs, m_skip, m_power, m_r);
            else
                mergeShortPowerRuns(*runs, m_skip, m_r);
        }
        for (POSITION pos = runs->GetHeadPosition(); pos != nullptr;) {
            const auto* run = static_cast<const CKLineElement*>(runs->GetNext(pos));
            const double a = m_r->columnToMm(row, run->start);
            const double b = m_r->columnToMm(row, run->end);
            if (b > a)
                out.push_back(CKEngraveRun{a, b, m_grey ? slopePowerIndex(run->level) : 0});
        }
        // The list comes from the rasteriser and must go back to it once its runs have been
        // copied.
        m_r->releaseRuns(runs);
    }

private:
    CKRasterizer* m_r;
    int m_k;
    bool m_grey;
    int m_skip;
    int m_power;
    int m_count = 0;
    bool m_reversed = false;
};

// Rows of a sloped group: each area's raster row under the row, as spans in
// mm with their levels, cleaned toward the middle power.
class SlopedGroupRows : public CKEngraveRowSource {
public:
    SlopedGroupRows(std::vector<std::unique_ptr<CKSlopingRasterizer>>& rasters, double first, double step, double skip,
                    int power)
        : m_rasters(rasters), m_first(first), m_step(step), m_skip(skip), m_power(power)
    {
    }
    double position(int i) override { return m_first + i * m_step; }
    void runs(int, double scan, std::vector<CKEngraveRun>& out) override
    {
        PoolSpans row(&m_pool);
        for (auto& r : m_rasters) {
            const CKRect box = rasterBox(r.get());
            // An area the row does not cross adds nothing. The height test also keeps the division
            // below from dividing by zero.
            if (scan < box.top || scan > box.bottom || box.height() <= 0.0)
                continue;
            // Maps the box height onto the raster rows 0 to height - 1. With a top of 10, a box
            // height of 5 and 101 raster rows, a scan at 12.5 gives 2.5 * 100 / 5 = row 50, and
            // the bottom edge gives row 100, still the last one.
            const int raster = static_cast<int>(std::trunc((scan - box.top) * (r->getHeight() - 1) / box.height()));
            CPtrList* spans = r->getRowLines(raster, &m_pool);
            if (spans == nullptr)
                continue;
            // The spans are moved, not copied: they came from m_pool, and the row list gives them
            // back to the same pool.
            while (!spans->IsEmpty()) {
                auto* s = static_cast<CKSpan*>(spans->RemoveHead());
                // The level becomes a power index before the cleaning, which is given the middle
                // power as an index too.
                s->data = slopePowerIndex(static_cast<int>(s->data));
                row.list.AddTail(s);
            }
        }
        dropShortSpanRuns(row.list, m_skip, m_power, &m_pool);
        for (POSITION pos = row.list.GetHeadPosition(); pos != nullptr;) {
            const auto* s = static_cast<const CKSpan*>(row.list.GetNext(pos));
            if (s->end > s->start)
                out.push_back(CKEngraveRun{s->start, s->end, static_cast<int>(s->data)});
        }
    }

private:
    std::vector<std::unique_ptr<CKSlopingRasterizer>>& m_rasters;
    double m_first, m_step, m_skip;
    int m_power;
    CKSpanPool m_pool{1000};
};

} // namespace

// ---- Support ----

void CKArmRunnerBase::buildPowerLevels(float a, float b)
{
    const CKDevice* device = getDevice();
    const float ratio = ratioOf(device);
    // The higher of the two energies scales the levels, so the layer's energy has no effect below
    // the device's low level.
    const double e = std::max(a, b);
    m_uGreyLevels[0] = 0;
    for (int i = 1; i < 16; ++i) {
        const double s = device != nullptr ? device->getSlopeEnergy(i, ratio) : ratio;
        // Slope and energy are both percentages, so their product is divided by 10000 and rounded
        // to 0 to 255 for values up to 100 %. A slope of 50 at an energy of 80 gives 50 * 255 * 80
        // / 10000 = 102.
        m_uGreyLevels[i] = static_cast<uint32_t>(std::trunc(s * 255.0 * e / 10000.0 + 0.5));
    }
    // The pens follow the levels and must be remade with them; the level is the red part of the
    // pen's colour. The index also runs over m_uGreyLevels, so POWER_PEN_COUNT must not exceed 16.
    for (int i = 0; i < POWER_PEN_COUNT; ++i) {
        delete m_pPowerPens[i];
        m_pPowerPens[i] = new CPen(PS_SOLID, 1, RGB(static_cast<BYTE>(m_uGreyLevels[i] & 0xFF), 0, 0));
    }
}

CKRasterizer* CKArmRunnerBase::makeLayerRasterizer(CKBitmap* bitmap, CKEngraveSetting* layer, CKTransformer* t)
{
    // Returns null for a missing bitmap or layer or when the slope cannot be prepared; otherwise
    // the caller owns the rasteriser. The unique_ptr deletes it on the failing way out.
    if (bitmap == nullptr || layer == nullptr)
        return nullptr;
    CKDevice* device = getDevice();
    std::unique_ptr<CKRasterizer> r(layer->m_bDoSlope != 0 ? new CKSlopingRasterizer(device)
                                                           : new CKRasterizer(device));
    r->setBitmap(bitmap, layer);
    r->rasterizeBitmap(bitmap, t, layer->m_iScanDpi);
    // Only a sloped layer changes the power levels; a plain one leaves them as they are.
    if (layer->m_bDoSlope != 0)
        buildPowerLevels(device != nullptr ? device->getEnergyLevelLow() : 0.0f, layer->getEnergy(100.0f, 0));
    // The rendering holds the light pixels set; the layer's Negative
    // setting engraves the dark ones, as the bitmap engraver does. The
    // slope length counts in the rendering's rows (lines) and columns (the
    // picture's own pixels) each.
    if (!r->prepareSlope(layer->m_femaleEngraving != 0, slopeStepsOf(device), layer->m_dSlopeSize))
        return nullptr;
    return r.release();
}

bool CKArmRunnerBase::prepareAreaRasterizer(CKRasterizer* rasterizer, CKElement* area, CKEngraveSetting* layer,
                                            CKTransformer* t)
{
    if (rasterizer == nullptr || area == nullptr || layer == nullptr || layer->m_iScanDpi <= 0)
        return false;
    CKDevice* device = getDevice();
    const int dpi = layer->m_iScanDpi;
    const int minimum = m_pSettings != nullptr ? m_pSettings->m_iMinEngraveDpi : 450;
    // Rounds the quotient up, so that dpi times factor reaches the minimum. 200 dpi against 450
    // gives trunc(2.25 + 0.999) = 3, while 225 gives trunc(2.999) = 2. The check for a positive
    // dpi above keeps this division valid.
    const int factor = dpi < minimum ? static_cast<int>(std::trunc(static_cast<double>(minimum) / dpi + 0.999)) : 1;
    rasterizer->setElement(area, layer);
    rasterizer->rasterizeElement(area, layer, t, dpi, factor);
    // The layer's power within 100 %, as for a sloped bitmap: the slope
    // values the levels scale are held to the device's limit already, so
    // the limit caps the inside once (90 % of a 100 % layer on a 90 %
    // device, not 90 % of 90 %).
    buildPowerLevels(device != nullptr ? device->getEnergyLevelLow() : 0.0f, layer->getEnergy(100.0f, 0));
    return rasterizer->prepareSlope(false, slopeStepsOf(device), layer->m_dSlopeSize);
}

void CKArmRunnerBase::fillRecordRow(const CPtrList& spans, double scan)
{
    // Without a record there is nothing to draw, and a pitch of 0 would divide by zero below.
    if (m_pRecord == nullptr || m_dRecordPitch <= 0.0)
        return;
    BYTE* image = m_pRecord->getImage();
    const int width = m_pRecord->getPixelWidth();
    const int height = m_pRecord->getPixelHeight();
    // Rounds to the nearest record row: with a top of 10 and a pitch of 0.1, a scan at 12.34 lands
    // in row 23. The row is not limited here; fillRowBits gets the width and height with it.
    const int row = static_cast<int>(std::lround((scan - m_dRecordTop) / m_dRecordPitch));
    ::fillRowBits(image + sizeof(CKMonoBitmapInfo), width, height, spans, row, m_dRecordOrigin, m_dRecordPitch);
}

CKBmpEngraver* CKArmRunnerBase::makeBmpEngraver(CKBitmap* bitmap, CKTransformer* t, CKEngraveSetting* layer)
{
    const double rowStep = rowPitchMm(layer->m_iScanDpi, m_dPulsesPerMmY);
    const int pixels = bitmap->getPixelWidth();
    // The width of one picture pixel: 50 mm over 500 pixels is 0.1 mm. A bitmap without columns
    // falls back to the row step and avoids a division by zero.
    const double columnPitch = pixels > 0 ? bitmap->getWidth() / pixels : rowStep;
    const bool female = layer->m_femaleEngraving != 0;
    return new CKBmpEngraver(bitmap, t, rowStep, columnPitch, female, layer->m_femaleEngraving);
}

void CKArmRunnerBase::addBmpEngraverSorted(CKRect& box, CKBitmap* bitmap, CKTransformer* t, CKEngraveSetting* layer,
                                           CObList& list)
{
    // The new engraver passes into the list, which must hold CKBmpEngraver objects only, since its
    // entries are cast without a check.
    CKBmpEngraver* engraver = makeBmpEngraver(bitmap, t, layer);
    CKRect own;
    engraver->getBBox(own);
    box.unionRect(own);
    // Goes in before the first engraver whose left edge lies further right. Edges within 1e-8
    // count as equal and keep the order in which they were added. The position is saved in at
    // because GetNext moves pos on.
    for (POSITION pos = list.GetHeadPosition(); pos != nullptr;) {
        const POSITION at = pos;
        CKRect other;
        static_cast<CKBmpEngraver*>(list.GetNext(pos))->getBBox(other);
        if (other.left > own.left + 1e-8) {
            list.InsertBefore(at, engraver);
            return;
        }
    }
    list.AddTail(engraver);
}

void CKArmRunnerBase::addEngravingSorted(CKElement* element, CKRect& box, CKTransformer* t, CKEngraveSetting* layer,
                                         CObList& list)
{
    CKRect own;
    element->updateBBox(own, t);
    box.unionRect(own);
    const bool reverse = layer != nullptr && layer->m_bStartBottom != 0;
    for (POSITION pos = list.GetHeadPosition(); pos != nullptr;) {
        const POSITION at = pos;
        CKRect other;
        static_cast<CKElement*>(list.GetNext(pos))->updateBBox(other, t);
        // With m_bStartBottom set the order follows the top edges, compared exactly, and otherwise
        // the left edges with a small tolerance. In both cases equal elements stay in the order
        // they were added.
        const bool before = reverse ? other.top > own.top : other.left > own.left + 1e-8;
        if (before) {
            list.InsertBefore(at, element);
            return;
        }
    }
    list.AddTail(element);
}

int CKArmRunnerBase::runWithSetting(CObList& elements, CKTransformer* t, int mode, double speed, float power,
                                    float minPower)
{
    CKCutSetting fresh;
    // Starting from a fresh setting keeps values of an earlier run out. The fields after that
    // switch off what would change a plain outline: reserve, dashes and pen width.
    m_OwnSetting.copyFrom(fresh);
    m_OwnSetting.m_dCuttingSpeedS = speed;
    m_OwnSetting.m_fEnergy = power;
    m_OwnSetting.m_fEnergy2 = power;
    m_OwnSetting.m_fEnergyLightOut = minPower;
    m_OwnSetting.m_fEnergyLightOut2 = minPower;
    m_OwnSetting.m_bHuff = mode;
    m_OwnSetting.m_iHuffType = 0;
    m_OwnSetting.m_uiHuffDelaytime = 0;
    m_OwnSetting.m_bConstantSpeed = 0;
    m_OwnSetting.m_dCuttingReserve = 0.0;
    m_OwnSetting.m_bDashed = 0;
    m_OwnSetting.m_bDoPenWidth = 0;
    CKCutSetting* previous = m_pCutSetting;
    const bool ownBefore = m_bOwnSetting;
    // Puts the setting and the flag back even when a visit throws. On the normal way the same
    // values are also set by hand below, because beginLayer has to run for the previous layer, and
    // the destructor then repeats them without effect.
    struct Restore {
        CKArmRunnerBase& r;
        CKCutSetting* previous;
        bool own;
        ~Restore()
        {
            r.m_bOwnSetting = own;
            r.m_pCutSetting = previous;
        }
    } restore{*this, previous, ownBefore};
    m_pCutSetting = &m_OwnSetting;
    beginLayer(&m_OwnSetting, getDevice());
    m_bOwnSetting = true;
    int done = 0;
    for (POSITION pos = elements.GetHeadPosition(); pos != nullptr;) {
        auto* e = static_cast<CKElement*>(elements.GetNext(pos));
        if (e == nullptr)
            continue;
        // Finishing a path clears the current setting; every element of the
        // list is cut with the own one.
        m_pCutSetting = &m_OwnSetting;
        e->visit(this, t);
        // Counts the visited elements; null entries are passed over and not counted.
        ++done;
    }
    m_bOwnSetting = ownBefore;
    m_pCutSetting = previous;
    if (previous != nullptr)
        beginLayer(previous, getDevice());
    return done;
}

void CKArmRunnerBase::traceRectangle(const CKRect& box, CKTransformer* t, int mode, double speed, float power,
                                     float minPower)
{
    // The rectangle lives on the stack and the list merely borrows it, so it is taken out again
    // and nothing may delete it.
    CKPath rectangle(box);
    rectangle.setColorIndex(0);
    CObList list;
    list.AddTail(&rectangle);
    runWithSetting(list, t, mode, speed, power, minPower);
    list.RemoveAll();
}

void CKArmRunnerBase::cutItemBoxes(CObList& items, CKEngraveSetting* layer)
{
    if (layer == nullptr)
        return;
    const float ratio = ratioOf(getDevice());
    // The box speed of the layer is held to the machine's cut speed before it enters the setting.
    const double speed = std::min(layer->m_dCutBboxSpeedS, m_maxima.cutSpeed);
    for (POSITION pos = items.GetHeadPosition(); pos != nullptr;) {
        auto* item = static_cast<IKEngraver*>(items.GetNext(pos));
        CKRect box;
        item->getBBox(box);
        // The cut at the box power with the low power as its minimum, as
        // every other outline cut.
        traceRectangle(box, nullptr, layer->m_bHuff, speed, layer->getCutBBoxEnergy(ratio, 0),
                       layer->getLowEnergy(ratio, 0));
    }
}

void CKArmRunnerBase::extendRowEnd(CKPoint& point, const CKPoint& ref, double ext, bool alongY, bool force,
                                   bool forward) const
{
    const double ppm = alongY ? m_dPulsesPerMmY : m_dPulsesPerMmX;
    double& c = alongY ? point.y : point.x;
    const double distance = std::fabs(c - (alongY ? ref.y : ref.x));
    // The margin that must remain between the moved point and ref. At 100 pulses per mm it is 0.1
    // mm: a shift of 0.2 over a distance of 0.5 is made (0.2 < 0.4), over 0.25 it is not (0.2 >
    // 0.15). This keeps a laser switch point from running into the one before it. With force set
    // the distance does not matter.
    const double tenPulses = ppm > 0.0 ? 10.0 / ppm : 0.0;
    if (force || ext < distance - tenPulses)
        c += forward ? ext : -ext;
}

void CKArmRunnerBase::feedToRowY(const CKPoint& p, CKEngraveSetting*)
{
    // A row at the height where the head already stands, within the tolerance, gets no move at
    // all.
    if (std::fabs(p.y - m_ptCurrent.y) >= mergeTolerance(m_pSettings))
        travelBetweenRows(p, jumpSpeed(true));
}

void CKArmRunnerBase::feedToColumnX(const CKPoint& p, CKEngraveSetting*)
{
    if (std::fabs(p.x - m_ptCurrent.x) >= mergeTolerance(m_pSettings))
        travelBetweenRows(p, jumpSpeed(false));
}

// ---- The rows ----

void CKArmRunnerBase::writeRows(const CKEngraveRowPlan& plan, CKEngraveRowSource& source)
{
    CKEngraveSetting* layer = plan.layer;
    CKDevice* device = getDevice();
    const CKMotionPara& motion = motionOf(device);
    const float ratio = ratioOf(device);
    const bool columns = plan.columns;
    const int axis = columns ? 1 : 0;
    // From here on positions are given along the row and across it; these helpers alone decide
    // which one is x and which is y, so rows and columns share the code below.
    auto at = [columns](double along, double scan) { return columns ? CKPoint(scan, along) : CKPoint(along, scan); };
    auto alongOf = [columns](const CKPoint& p) { return columns ? p.y : p.x; };
    auto scanOf = [columns](const CKPoint& p) { return columns ? p.x : p.y; };

    const double v = limitSpeedToEngrave(layer);
    // Speed times delay is the way the head covers during the delay: 300 mm/s and 0.0002 s make
    // 0.06 mm. The switch points in the row are moved by these lengths.
    const double onDelay = v * (device != nullptr ? device->getLaserOnDelaySeconds() : 0.0);
    const double offDelay = v * (device != nullptr ? device->getLaserOffDelaySeconds() : 0.0);
    const double startSpeed = columns ? motion.m_dEngraveStartSpeedY : motion.m_dEngraveStartSpeedX;
    const double accel = columns ? motion.m_dEngraveAccelY : motion.m_dEngraveAccelX;
    const double correction = columns ? motion.getVerAdjust(v) : motion.getHorAdjust(v);
    const double e = columns ? engraveExtensionY(layer) : engraveExtensionX(layer);
    const bool optimize = layer->m_bEngvOptimize != 0;
    const bool oneWay = layer->m_bOneDirectionEngrave != 0;
    setGreyLevel(plan.grey);

    // The run-up e is added on both sides: low 10, high 50 and e 5 give a row from 5 to 55.
    const double x0 = plan.low - e;
    const double x1 = x0 + (plan.high - plan.low + 2.0 * e);

    switchOutputBit2(layer->m_bHuff == 0, layer->m_uiHuffDelaytime);
    if (plan.noload)
        runNoloadBefore();
    const float power = layer->getEnergy(ratio, 0);
    // The layer's energy is written first and the low energy after it; a plan without lightOut
    // leaves the second step out.
    writeLaserEnergy(power);
    if (plan.lightOut)
        setPowerPercent(plan.grey, layer->getLowEnergy(ratio, 0));
    beginRowArea(plan);
    travelToRowArea(at(x0, plan.firstScan), m_device.idleSpeed);
    if (plan.noload)
        runNoloadAfter();
    writeStartEngrave();
    writeBlockPara(true, power, static_cast<int>(std::lround(layer->m_dWorkSpeedS * 60.0)), layer->m_dWorkSpeedS,
                   motion.m_dEngraveStartSpeedX);

    // The pulse trace goes to the dump folder, whole or not at all (an
    // earlier trace stays when it cannot be written); counting stops when
    // it cannot be written.
    std::unique_ptr<CStdioFile> trace;
    if (plan.trace && m_pSettings != nullptr && m_pSettings->m_bEngraveCountPulses) {
        trace = std::make_unique<CStdioFile>();
        if (!trace->Open(L"C:\\pulse.txt", CFile::modeCreate | CFile::modeWrite | CFile::typeText | CFile::modeReplace))
            trace.reset();
    }

    const int n = std::max(plan.count, 0);
    // Rows without runs have a share in the progress too, so the progress jumps over them. The
    // guard covers a plan without rows.
    const double perRow = n > 0 ? (plan.progressEnd - plan.progressStart) / n : 0.0;
    std::vector<CKEngraveRun> runs;
    bool forward = true;
    for (int i = 0; i < n; ++i) {
        const double rowStart = plan.progressStart + i * perRow;
        const double scan = source.position(i);
        runs.clear();
        source.runs(i, scan, runs);
        // An empty row leaves the direction as it is. The head has not moved, so the next row with
        // runs must still start from the end where the head stands.
        if (runs.empty())
            continue;
        double lo = x0, hi = x1;
        if (optimize) {
            // The row shrinks to its own runs plus the run-up. This relies on the first run having
            // the lowest start and the last one the highest end.
            lo = runs.front().start - e;
            hi = runs.back().end + e;
        }
        // The move along the row is made at the old scan position, before the feed to the new row.
        // A two-way row that is not optimised needs none, because the head already stands at the
        // near end.
        if (forward) {
            const CKPoint here = at(lo, scanOf(m_ptCurrent));
            if (oneWay) {
                if (std::fabs(alongOf(m_ptCurrent) - lo) >= mergeTolerance(m_pSettings)) {
                    // The way back of a one-way layer runs with both preview modes switched off;
                    // they are kept and put back right after it.
                    const bool fast = m_bFastPreview, slow = m_bPreviewWithDelay;
                    m_bFastPreview = m_bPreviewWithDelay = false;
                    travelBetweenRows(here, limitSpeedToIdle(layer->m_dOneDirBackSpeedS));
                    m_bFastPreview = fast;
                    m_bPreviewWithDelay = slow;
                }
            } else if (optimize) {
                travelBetweenRows(here, m_device.idleSpeed);
            }
        } else if (optimize) {
            travelBetweenRows(at(hi, scanOf(m_ptCurrent)), m_device.idleSpeed);
        }
        const double nearEnd = forward ? lo : hi;
        const double farEnd = forward ? hi : lo;
        if (columns)
            feedToColumnX(at(nearEnd, scan), layer);
        else
            feedToRowY(at(nearEnd, scan), layer);
        // The row starts where the head stands (a whole number of pulses);
        // the spans are laid out from there, and the head stands at the
        // row's far end once the row is ended.
        beginRow(at(nearEnd, scan), at(farEnd, scan));
        // A reference into m_ptCurrent, so assigning to head moves the stored head position along
        // the row.
        double& head = columns ? m_ptCurrent.y : m_ptCurrent.x;
        const double rowStartAt = head;
        if (!startEngraveRow(axis, v, startSpeed, at(farEnd, scan), accel)) {
            if (!oneWay)
                forward = !forward;
            continue;
        }
        // startEngraveRow leaves the head position at the row's end. That end is kept, and the
        // position goes back to the start because the spans are laid out from there; it is set
        // again before endRow.
        const double rowEndAt = head;
        head = rowStartAt;
        CKPoint previous = at(rowStartAt, scan);
        bool firstOn = true, firstOff = true;
        double lastExit = 0.0;
        const int count = static_cast<int>(runs.size());
        for (int k = 0; k < count; ++k) {
            // A backward row takes the runs from the last to the first and swaps their ends: runs
            // 10 to 20 and 30 to 40 are entered at 40 and left at 30, then entered at 20 and left
            // at 10.
            const CKEngraveRun& r = runs[static_cast<size_t>(forward ? k : count - 1 - k)];
            const double entry = forward ? r.start : r.end;
            const double exit = forward ? r.end : r.start;
            const int level = plan.grey ? r.level : -1;
            // A grey run that starts exactly where the last one ended only changes the level; the
            // laser stays on with no gap between them. lastExit is compared and not previous,
            // because previous may already include the off delay.
            if (plan.grey && !firstOn && entry == lastExit) {
                addSpan(axis, at(exit, scan), true, v, level, 0.0);
                previous = at(exit, scan);
                lastExit = exit;
                continue;
            }
            CKPoint on = at(entry, scan);
            // The on point moves back against the travel and the off point below moves on along
            // it. With delays of 0.06 and 0.03 mm, a forward run from 10 to 20 switches on at 9.94
            // and off at 20.03; backward it switches on at 20.06 and off at 9.97. The first on
            // point of a row is moved whatever its distance from the row start.
            extendRowEnd(on, previous, onDelay, columns, firstOn, !forward);
            // The correction enters once, in the first laser-off span of a backward row, and so
            // shifts that row as a whole against the forward ones.
            addSpan(axis, on, false, v, -1, !forward && firstOff ? correction : 0.0);
            firstOff = false;
            CKPoint off = at(exit, scan);
            extendRowEnd(off, on, offDelay, columns, false, forward);
            addSpan(axis, off, true, v, level, 0.0);
            previous = off;
            lastExit = exit;
            firstOn = false;
        }
        if (trace) {
            if (columns)
                traceColumn(trace.get(), i, farEnd);
            else
                traceRow(trace.get(), i, farEnd);
        }
        reportProgress(rowStart);
        // The collected runs are finished and flushed before the head position is set to the row's
        // end and the row is closed.
        finishRowRuns(at(rowEndAt, scan), axis, v);
        flushEngraveLines();
        reportProgress(rowStart + 0.3 * perRow);
        head = rowEndAt;
        endRow(at(rowEndAt, scan));
        if (!oneWay)
            forward = !forward;
    }
    if (trace) {
        // An error on closing is swallowed and its exception object deleted, so that the row area
        // is still ended below.
        try {
            trace->Close();
        } catch (CFileException* e) {
            e->Delete();
        }
    }
    endRowArea();
    reportProgress(plan.progressEnd);
}

namespace {

// The rows over a box from its first edge (the far edge with
// m_bStartBottom) one step apart: N = trunc(height / step + 1).
struct RowSpread {
    double first;
    double step;
    int count;
};

// The plan of rows over [low, high] along the rows with the spread's rows.
CKEngraveRowPlan planOver(CKEngraveSetting* layer, bool columns, double low, double high, int count, double firstScan,
                          double start, double end)
{
    // Fields not set here keep the defaults of the plan; the callers change noload, grey, trace
    // and lightOut on the returned plan where they need to.
    CKEngraveRowPlan plan;
    plan.layer = layer;
    plan.columns = columns;
    plan.low = low;
    plan.high = high;
    plan.count = count;
    plan.firstScan = firstScan;
    plan.progressStart = start;
    plan.progressEnd = end;
    return plan;
}

RowSpread spreadOver(double low, double high, double step, bool fromEnd)
{
    RowSpread s{};
    if (step <= 0.0)
        return s;
    // The row on the first edge counts too: 10 mm at a step of 0.254 give trunc(39.37 + 1) = 40
    // rows, the last one at 9.906. From the far end the first row lies at 10 and the step is
    // negative. A step of 0 or less gives no rows.
    s.count = static_cast<int>(std::trunc((high - low) / step + 1.0));
    s.first = fromEnd ? high : low;
    s.step = fromEnd ? -step : step;
    return s;
}

} // namespace

void CKArmRunnerBase::engraveRows(IKEngraver* source, double start, double end, CKEngraveSetting* layer)
{
    if (source == nullptr || layer == nullptr || layer->m_iScanDpi <= 0)
        return;
    CKRect b;
    source->getBBox(b);
    if (!b.isValid())
        return;
    // Bitmap rows lie a whole number of Y pulses apart.
    auto* bitmap = dynamic_cast<CKBmpEngraver*>(source);
    const double step = bitmap != nullptr ? rowPitchMm(layer->m_iScanDpi, m_dPulsesPerMmY) : 25.4 / layer->m_iScanDpi;
    const RowSpread rows = spreadOver(b.top, b.bottom, step, layer->m_bStartBottom != 0);
    // The shortest length kept, from pulses to mm: 4 pulses at 100 per mm are 0.04 mm. A setting
    // of 0 still counts as one pulse.
    const double skip = std::max(1, skipPulses(m_pSettings)) / m_dPulsesPerMmX;
    CKEngraveRowPlan plan = planOver(layer, false, b.left, b.right, rows.count, rows.first, start, end);
    plan.noload = true;
    plan.trace = true;
    // Bitmaps need rows from the span pool, other engravers hand out their own lists. The row
    // source is a local that writeRows uses by reference until it returns.
    if (bitmap != nullptr) {
        BitmapRows src(*this, bitmap, rows.first, rows.step, skip);
        writeRows(plan, src);
        return;
    }
    EngraverRows src(*this, source, rows.first, rows.step, skip, true);
    writeRows(plan, src);
}

void CKArmRunnerBase::engraveColumns(IKEngraver* source, double start, double end, CKEngraveSetting* layer)
{
    if (source == nullptr || layer == nullptr || layer->m_iScanDpi <= 0)
        return;
    CKRect b;
    source->getBBox(b);
    if (!b.isValid())
        return;
    // Columns spread from left to right, or from the right edge with m_bStartBottom, and each one
    // runs between top and bottom. The skip length below therefore uses the pulses of the Y axis.
    const RowSpread cols = spreadOver(b.left, b.right, 25.4 / layer->m_iScanDpi, layer->m_bStartBottom != 0);
    const double skip = std::max(1, skipPulses(m_pSettings)) / m_dPulsesPerMmY;
    EngraverRows src(*this, source, cols.first, cols.step, skip, true);
    CKEngraveRowPlan plan = planOver(layer, true, b.top, b.bottom, cols.count, cols.first, start, end);
    plan.lightOut = false;
    plan.trace = true;
    writeRows(plan, src);
    // writeRows sets this output from the layer's m_bHuff; after the columns it is switched on
    // whatever that setting says.
    switchOutputBit2(true, layer->m_uiHuffDelaytime);
}

namespace {

int rasterSkip(const CKSetting* s, double ppmX, const CKRasterizer* r)
{
    const int pulses = skipPulses(s);
    if (pulses <= 0 || ppmX <= 0.0)
        return 0;
    // From pulses over mm to pixels, rounded: 4 pulses at 100 per mm are 0.04 mm, at 500 dpi 0.79
    // pixels, so 1. A small length can round to 0, and RasterRows then cleans nothing, whereas the
    // vector rows skip at least one pulse.
    return static_cast<int>(std::trunc(pulses / ppmX * r->getResolution() / 25.4 + 0.5));
}

} // namespace

void CKArmRunnerBase::engraveGreyRows(CKRasterizer* source, double start, double end, CKEngraveSetting* layer)
{
    if (source == nullptr || layer == nullptr)
        return;
    if (layer->m_bStartBottom != 0) {
        engraveRasterRows(source, start, end, layer);
        return;
    }
    // The kind of rasteriser decides about grey levels here, not the layer, so it has to match
    // what makeLayerRasterizer chose for that layer.
    const bool grey = dynamic_cast<CKSlopingRasterizer*>(source) != nullptr;
    RasterRows src(source, false, grey, rasterSkip(m_pSettings, m_dPulsesPerMmX, source),
                   slopeStepsOf(getDevice()) / 2);
    const CKRect b = rasterBox(source);
    // The first scan is asked from the source only if it has a row; otherwise the box's top stands
    // in.
    CKEngraveRowPlan plan = planOver(layer, false, b.left, b.right, src.count(), src.count() > 0 ? src.position(0) : b.top, start, end);
    plan.noload = true;
    plan.grey = grey;
    plan.trace = true;
    writeRows(plan, src);
}

void CKArmRunnerBase::engraveRasterRows(CKRasterizer* source, double start, double end, CKEngraveSetting* layer)
{
    if (source == nullptr || layer == nullptr)
        return;
    const bool grey = dynamic_cast<CKSlopingRasterizer*>(source) != nullptr;
    // Built as in engraveGreyRows but reversed, so the rows run from the last raster row to the
    // first. Half the slope steps serve as the middle power in the cleaning of grey rows.
    RasterRows src(source, true, grey, rasterSkip(m_pSettings, m_dPulsesPerMmX, source),
                   slopeStepsOf(getDevice()) / 2);
    const CKRect b = rasterBox(source);
    CKEngraveRowPlan plan = planOver(layer, false, b.left, b.right, src.count(), pixelToMm(source, 0.0, source->getHeight()).y, start, end);
    plan.grey = grey;
    plan.trace = true;
    writeRows(plan, src);
}

void CKArmRunnerBase::engraveGroupRows(CObList& group, const CKRect& box, CKTransformer* t, CKEngraveSetting* layer)
{
    engraveGroupLines(group, box, t, layer, false);
}

void CKArmRunnerBase::engraveGroupColumns(CObList& group, const CKRect& box, CKTransformer* t,
                                          CKEngraveSetting* layer)
{
    // As after engraveColumns, the output is switched on when the columns are done; this also
    // happens when engraveGroupLines returned early because of the box or the dpi.
    engraveGroupLines(group, box, t, layer, true);
    if (layer != nullptr)
        switchOutputBit2(true, layer->m_uiHuffDelaytime);
}

void CKArmRunnerBase::engraveGroupLines(CObList& group, const CKRect& box, CKTransformer* t, CKEngraveSetting* layer,
                                        bool columns)
{
    if (layer == nullptr || layer->m_iScanDpi <= 0 || !box.isValid())
        return;
    // One engraver per area for the whole group: a row asks each of them
    // for its line, as a fresh engraver per row would, without copying the
    // area again for every row.
    std::vector<std::unique_ptr<IKEngraver>> engravers;
    // Columns need engravers that cut the area vertically, rows horizontal ones; both are used
    // through IKEngraver. The vector owns them, and the row source below keeps only a reference to
    // it.
    for (POSITION pos = group.GetHeadPosition(); pos != nullptr;) {
        auto* area = static_cast<CKElement*>(group.GetNext(pos));
        if (columns)
            engravers.emplace_back(new CKVertEngraver(area, layer, t, mergeTolerance(m_pSettings)));
        else
            engravers.emplace_back(new CKEngraver(area, layer, t, mergeTolerance(m_pSettings)));
    }
    const double step = 25.4 / layer->m_iScanDpi;
    const bool fromEnd = layer->m_bStartBottom != 0;
    const RowSpread rows = columns ? spreadOver(box.left, box.right, step, fromEnd)
                                   : spreadOver(box.top, box.bottom, step, fromEnd);
    const double skip = std::max(1, skipPulses(m_pSettings)) / (columns ? m_dPulsesPerMmY : m_dPulsesPerMmX);
    GroupRows src(*this, engravers, rows.first, rows.step, skip);
    // The progress runs over the range of the current element, because the whole group counts as
    // one.
    const CKEngraveRowPlan plan = planOver(layer, columns, columns ? box.top : box.left,
                                           columns ? box.bottom : box.right, rows.count, rows.first, m_dElementStart,
                                           m_dElementEnd);
    writeRows(plan, src);
}

void CKArmRunnerBase::engraveGroupSlopedRows(CObList& group, const CKRect& box, CKTransformer* t,
                                             CKEngraveSetting* layer)
{
    if (layer == nullptr || layer->m_iScanDpi <= 0 || !box.isValid())
        return;
    std::vector<std::unique_ptr<CKSlopingRasterizer>> rasters;
    for (POSITION pos = group.GetHeadPosition(); pos != nullptr;) {
        auto r = std::make_unique<CKSlopingRasterizer>(getDevice());
        // A group whose area cannot be rasterised ends here.
        if (!prepareAreaRasterizer(r.get(), static_cast<CKElement*>(group.GetNext(pos)), layer, t))
            return;
        rasters.push_back(std::move(r));
    }
    const RowSpread rows = spreadOver(box.top, box.bottom, 25.4 / layer->m_iScanDpi, layer->m_bStartBottom != 0);
    const int pulses = skipPulses(m_pSettings);
    // Unlike the unsloped group, a setting without skip pulses gives a length of 0 and not one
    // pulse.
    SlopedGroupRows src(rasters, rows.first, rows.step, pulses > 0 ? pulses / m_dPulsesPerMmX : 0.0,
                        slopeStepsOf(getDevice()) / 2);
    CKEngraveRowPlan plan = planOver(layer, false, box.left, box.right, rows.count, rows.first, m_dElementStart, m_dElementEnd);
    plan.grey = true;
    writeRows(plan, src);
}

void CKArmRunnerBase::engraveBitmapGroupRows(CObList& engravers, const CKRect& box, CKTransformer*,
                                             CKEngraveSetting* layer)
{
    if (layer == nullptr || layer->m_iScanDpi <= 0 || !box.isValid())
        return;
    class BitmapGroupRows : public CKEngraveRowSource {
    public:
        BitmapGroupRows(CObList& list, double first, double step, double skip)
            : m_list(list), m_first(first), m_step(step), m_skip(skip)
        {
        }
        double position(int i) override { return m_first + i * m_step; }
        void runs(int, double scan, std::vector<CKEngraveRun>& out) override
        {
            // The bitmaps' spans are gathered in one list and merged afterwards, so short gaps
            // between neighbouring bitmaps are treated like gaps within one. The engravers stay
            // with the caller's list.
            PoolSpans row(&m_pool);
            for (POSITION pos = m_list.GetHeadPosition(); pos != nullptr;) {
                auto* engraver = static_cast<CKBmpEngraver*>(m_list.GetNext(pos));
                CKRect b;
                engraver->getBBox(b);
                // A bitmap the row does not cross is not asked for spans; a row that crosses none
                // stays empty and writeRows skips it.
                if (scan < b.top || scan > b.bottom)
                    continue;
                engraver->generateScanLinesInto(scan, row.list, m_pool);
            }
            mergeShortPoolSpans(row.list, m_skip, &m_pool);
            appendRuns(row.list, out);
        }

    private:
        CObList& m_list;
        double m_first, m_step, m_skip;
        CKSpanPool m_pool{1000};
    };
    // The same row pitch as for a single bitmap, taken from the Y pulses, so that a group and a
    // single picture get the same distance between rows.
    const double step = rowPitchMm(layer->m_iScanDpi, m_dPulsesPerMmY);
    const RowSpread rows = spreadOver(box.top, box.bottom, step, layer->m_bStartBottom != 0);
    BitmapGroupRows src(engravers, rows.first, rows.step, std::max(1, skipPulses(m_pSettings)) / m_dPulsesPerMmX);
    CKEngraveRowPlan plan = planOver(layer, false, box.left, box.right, rows.count, rows.first, m_dElementStart, m_dElementEnd);
    plan.noload = true;
    writeRows(plan, src);
}
