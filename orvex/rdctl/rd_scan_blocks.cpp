// CKRDLCrunnerbase, scan blocks: one block per bitmap or engraving area
// (vector, vertical or sloped raster scan), the layer groups of bitmaps and
// areas as one block per colour, and the cut boxes that follow them.
#include "orvex/rdctl/rd_runner_base.h"

#include "orvex/document/bitmap.h"
#include "orvex/document/block_pools.h"
#include "orvex/document/document.h"
#include "orvex/document/element_types.h"
#include "orvex/document/engrave_area.h"
#include "orvex/document/palettes.h"
#include "orvex/jobs/bmp_engraver.h"
#include "orvex/jobs/engraver.h"
#include "orvex/jobs/job_measures.h"
#include "orvex/jobs/rasterizer.h"
#include "orvex/jobs/vert_engraver.h"
#include "orvex/settings/device.h"
#include "orvex/settings/engrave_setting.h"
#include "orvex/settings/rd_motion_para.h"
#include "orvex/settings/rd_others_setting.h"
#include "orvex/settings/setting.h"
#include "rdcam/rdcam.h"
#include "shapecore/model/compound.h"
#include "shapecore/model/exception.h"
#include "shapecore/model/path.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

using namespace element_types;
// Copies the spans by value, which lets callers hand the list back to its pool and go on using the
// result.
std::vector<CKSpan> listed(CPtrList& list)
{
    std::vector<CKSpan> out;
    for (POSITION pos = list.GetHeadPosition(); pos != nullptr;)
        out.push_back(*static_cast<CKSpan*>(list.GetNext(pos)));
    return out;
}

// Spans from several elements arrive one element after another, while a scan line needs them from
// left to right. The stable sort leaves spans with equal starts in the order of their elements.
void sortByStart(std::vector<CKSpan>& spans)
{
    std::stable_sort(spans.begin(), spans.end(), [](const CKSpan& a, const CKSpan& b) { return a.start < b.start; });
}

// Moves each side inwards by d: 0 to 100 with d = 2 becomes 2 to 98. A negative d enlarges the
// box. Nothing here stops the sides from crossing when d exceeds half the size.
CKRect shrunk(CKRect r, double d)
{
    r.left += d;
    r.right -= d;
    r.top += d;
    r.bottom -= d;
    return r;
}

// Progress of the lines of a block: equal steps from `from` to `to`.
struct LineProgress {
    double from;
    double step;
    double at(int i) const { return from + step * i; }
};

// The spans of an engraver at a line, short ones merged (a CKSpan copy
// each, data -1), appended to out. A bitmap gives its binary or dithered
// rows, as the bitmap groups do: the grey runs of a deeper picture are no
// laser-on spans.
void appendMergedSpans(IKEngraver* e, double c, double minimum, CKSpanPool& pool, std::vector<CKSpan>& out)
{
    CPtrList line;
    if (auto* bitmap = dynamic_cast<CKBmpEngraver*>(e)) {
        bitmap->generateScanLinesInto(c, line, pool);
        for (POSITION pos = line.GetHeadPosition(); pos != nullptr;)
            static_cast<CKSpan*>(line.GetNext(pos))->data = -1;
    } else {
        // The engraver's own list is left untouched. Its spans are copied from the pool, because
        // the merging below changes the list it works on.
        CPtrList* spans = e->generateScanLines(c);
        if (spans == nullptr)
            return;
        for (POSITION pos = spans->GetHeadPosition(); pos != nullptr;) {
            const auto* sp = static_cast<CKSpan*>(spans->GetNext(pos));
            line.AddTail(makeSpan(sp->start, sp->end, &pool, -1));
        }
    }
    // Merging happens per call, and so per engraver: spans of different elements on the same line
    // are not joined here.
    CKRDLCrunnerbase::mergeShortSpans(line, minimum, &pool);
    const std::vector<CKSpan> kept = listed(line);
    out.insert(out.end(), kept.begin(), kept.end());
    releaseSpans(line, &pool);
}


} // namespace

// ---- Single-element blocks ----

void CKRDLCrunnerbase::noteFailedLines(const IKEngraver& e)
{
    // The count is tested before it is raised, so the stored text stays that of the first failure
    // in the job while later ones just add to the number.
    if (e.getFailedLineCount() == 0)
        return;
    if (m_iFailedScanLines == 0)
        m_sFirstScanFailure = e.getFirstFailure();
    m_iFailedScanLines += e.getFailedLineCount();
}

// Returns an empty string when no line failed, which callers can take as having nothing to report.
CString CKRDLCrunnerbase::failedLinesWarning() const
{
    CString text;
    if (m_iFailedScanLines > 0)
        text.Format(L"%d scan line(s) could not be computed and were left out of the job: %s", m_iFailedScanLines,
                    m_sFirstScanFailure.GetString());
    return text;
}

// The line loop shared by the vector and vertical blocks. The caller has already written the scan
// header and the lead-in move; this method writes the lines and closes the block. The coordinate c
// is Y for horizontal lines and X for vertical ones, and runs backwards from first when reversed.
void CKRDLCrunnerbase::writeEngraverLines(IKEngraver* e, CKEngraveSetting* s, bool vertical, double first, int n,
                                          double step, bool reversed, double lo, double hi, double over, double from,
                                          double to)
{
    const double minimum = skipLength(vertical, true);
    const LineProgress progress{from, n > 0 ? (to - from) / n : 0.0};
    CKSpanPool pool(1000);
    std::vector<CKSpan> kept;
    bool forward = true;
    for (int i = 0; i < n; ++i) {
        const double c = reversed ? first - i * step : first + i * step;
        kept.clear();
        appendMergedSpans(e, c, minimum, pool, kept);
        // An empty line neither moves the head nor flips the direction, so alternation follows the
        // lines really written. Flipping here would start the next line from the wrong end.
        if (kept.empty())
            continue;
        // When optimised, a line reaches from its first span to the end of its last one; otherwise
        // it covers the full extent of the box.
        const bool optimise = s->m_bEngvOptimize != 0;
        writeScanLine(kept, c, forward, vertical, s, optimise ? kept.front().start : lo,
                      optimise ? kept.back().end : hi, over, progress.at(i), progress.step);
        if (s->m_bOneDirectionEngrave == 0)
            forward = !forward;
    }
    // Read after the loop, since the engraver collects its failures while producing the lines.
    noteFailedLines(*e);
    check(RD_wArrayEnd(), "RD_wArrayEnd");
}

// Writes one element as a block of horizontal lines from an engraver that computes spans at a
// given Y. The block's share of the progress runs from `from` to `to`. A null engraver or setting
// writes nothing, and sloped power is switched off because these spans carry no level.
void CKRDLCrunnerbase::writeVectorScanBlock(IKEngraver* e, double from, double to, CKEngraveSetting* s, int layer)
{
    if (e == nullptr || s == nullptr)
        return;
    CKDevice* device = getDevice();
    const CKRDOthersSetting* others = device != nullptr ? device->getRDOthersSetting() : nullptr;
    m_bSlopedPower = false;
    CKRect box;
    e->getBBox(box);
    // Scan mode 2 stands for one-directional lines and 1 for lines in both directions, in step
    // with the alternation in writeEngraverLines.
    writeScanHeader(layer, box, s->m_bOneDirectionEngrave != 0 ? 2 : 1, s, 0.1, true);
    if (others == nullptr || others->m_iEnableBothHead == 0) {
        // The third axis is moved when the wanted head distance differs by more than 0.001 from
        // the one in effect. Where the device does not use both heads, the distance is cleared
        // instead.
        m_dHeadDistance = 0.0;
    } else if (std::fabs(m_dHeadDistance - m_dHeadSpaceInEffect) > 0.001) {
        check(RD_wSetAxisVel(100000), "RD_wSetAxisVel");
        check(RD_wAxisMove(3, m_dHeadDistance - m_dMachineHeadSpace, 0, 0), "RD_wAxisMove");
    }
    const double step = 25.4 / std::max(s->m_iScanDpi, 1);
    const bool up = s->m_bStartBottom != 0;
    const double y0 = up ? box.bottom : box.top;
    const double over = getOverscanX(s);
    // The start lies one overscan outside the box, at the edge where the first line is drawn.
    traceMove(CKPoint(box.left - over, y0), idleSpeed(), idleSpeed());
    // The extra one counts the line on the starting edge. At 100 dpi the step is 0.254, so a
    // height of 1 mm gives 3.94 + 1, cut to 4 lines at 0, 0.254, 0.508 and 0.762 from that edge.
    const int n = static_cast<int>(box.height() / step + 1);
    writeEngraverLines(e, s, false, y0, n, step, up, box.left, box.right, over, from, to);
}

// The vertical twin of writeVectorScanBlock: lines run along Y and step along X, with the overscan
// taken above the box. The setting that starts horizontal blocks at the bottom starts this one at
// the right edge, stepping left.
void CKRDLCrunnerbase::writeVerticalScanBlock(IKEngraver* e, double from, double to, CKEngraveSetting* s, int layer)
{
    if (e == nullptr || s == nullptr)
        return;
    m_bSlopedPower = false;
    CKRect box;
    e->getBBox(box);
    writeScanHeader(layer, CKRect(box.left, box.top, box.right, box.top + box.height()), 3, s,
                    s->getLowEnergy(100.0f, 1), true);
    const double step = 25.4 / std::max(s->m_iScanDpi, 1);
    const bool right = s->m_bStartBottom != 0;
    const double x0 = right ? box.right : box.left;
    const double over = getOverscanY(s);
    traceMove(CKPoint(x0, box.top - over), idleSpeed(), idleSpeed());
    const int n = static_cast<int>(box.width() / step + 1);
    writeEngraverLines(e, s, true, x0, n, step, right, box.top, box.bottom, over, from, to);
}

namespace {

// The rows of a raster block: top to bottom, or bottom to top.
std::vector<int> rasterRows(int height, int k, bool up)
{
    std::vector<int> rows;
    // A step of zero would keep the loop below from ending.
    k = std::max(k, 1);
    for (int r = 0; r < height; r += k)
        rows.push_back(r);
    // Reversing keeps the same rows and changes just their order: a height of 10 with step 4 gives
    // 0, 4, 8 or 8, 4, 0, not rows counted from the bottom edge.
    if (up)
        std::reverse(rows.begin(), rows.end());
    return rows;
}

} // namespace

// Writes a prepared rasterizer as horizontal lines. Runs are fetched and merged in pixels, then
// converted to millimetres just before writeScanLine. The rasterizer must already have its
// transformer; without one nothing is written.
void CKRDLCrunnerbase::writeRasterScanBlock(CKRasterizer* r, double from, double to, CKEngraveSetting* s, int layer)
{
    if (r == nullptr || s == nullptr || r->getTransformer() == nullptr)
        return;
    CKDevice* device = getDevice();
    const float ratio = device != nullptr ? device->getMaxEnergyRatio() : 100.0f;
    // Needs both a rasterizer with slopes and a layer that asks for them. The flag stays set while
    // the lines are written and is cleared at the end, so that later blocks do not inherit it.
    m_bSlopedPower = r->isSlopeEnabled() && s->m_bDoSlope != 0;
    setSlopePowerLevel(m_bSlopedPower, s->getLowEnergy(ratio, 1));
    const CKTransformer& T = *r->getTransformer();
    // The skip length is set in motor pulses: 40 pulses at 200 per mm are 0.2 mm. The inverse
    // transform makes pixels of it, 4 of them if a pixel is 0.05 mm wide, because the runs are
    // still in pixels when merged. It is 0 without settings or a pulse rate.
    const double skip = getPulsesPerMmX() > 0.0 && m_pSettings != nullptr
                            ? m_pSettings->m_iEngraveSkipPulses / getPulsesPerMmX()
                            : 0.0;
    const CKTransformer inverse = T.getCounterTransformer();
    const int minimum = static_cast<int>(inverse.transform(skip) + 0.5);
    CKPoint c0(0, 0);
    CKPoint c1(r->getWidth(), r->getHeight());
    T.transform(c0);
    T.transform(c1);
    const CKRect box(c0, c1);
    CKPoint o(0, 0);
    T.transform(o);
    // The left edge is where pixel column 0 lands, and the lines below use the same o.x, so
    // header, lead-in and lines agree.
    writeScanHeader(layer, CKRect(o.x, box.top, o.x + box.width(), box.bottom),
                    s->m_bOneDirectionEngrave != 0 ? 2 : 1, s, s->getLowEnergy(100.0f, 1), true);
    const double over = getOverscanX(s);
    traceMove(CKPoint(o.x - over, o.y), idleSpeed(), idleSpeed());
    // Steps by the rasterizer's factor, so rows added to refine the rendering are not all engraved
    // as lines of their own.
    const std::vector<int> rows = rasterRows(r->getHeight(), r->getFactor(), m_iRasterUp);
    // Divided by the rows to be visited, not by the height; an empty list would otherwise divide
    // by zero.
    const LineProgress progress{from, rows.empty() ? 0.0 : (to - from) / static_cast<double>(rows.size())};
    const int level = (device != nullptr ? device->getSlopeSteps() : 0) / 2;
    CKSpanPool pool(1000);
    CPtrList line;
    bool forward = true;
    for (size_t i = 0; i < rows.size(); ++i) {
        CPtrList* runs = r->runsOfRow(rows[i]);
        if (runs == nullptr)
            continue;
        for (POSITION pos = runs->GetHeadPosition(); pos != nullptr;) {
            const auto* run = static_cast<CKLineElement*>(runs->GetNext(pos));
            // Without slopes the level is replaced by -1, the mark for a span that carries none.
            line.AddTail(makeSpan(run->start, run->end, &pool, r->isSlopeEnabled() ? run->level : -1));
        }
        // The runs belong to the rasterizer and go back to it once their values have been copied.
        r->releaseRuns(runs);
        if (m_bSlopedPower)
            mergeRasterRunsByLevel(line, minimum, level, &pool);
        else
            mergeRasterRuns(line, minimum, &pool);
        std::vector<CKSpan> kept = listed(line);
        releaseSpans(line, &pool);
        if (kept.empty())
            continue;
        // Pixels to millimetres along the row (a turned picture's runs end
        // on its edge, columnToMm).
        CKPoint at(0, rows[i]);
        T.transform(at);
        // The line's Y comes from transforming column 0 of the row, while X is converted
        // separately for each span end.
        const double y = at.y;
        for (CKSpan& sp : kept) {
            // Merged ends are stored as doubles, but columnToMm takes whole columns, hence the
            // rounding.
            sp.start = r->columnToMm(rows[i], static_cast<int>(std::lround(sp.start)));
            sp.end = r->columnToMm(rows[i], static_cast<int>(std::lround(sp.end)));
        }
        writeScanLine(kept, y, forward, false, s, o.x, o.x + box.width(), over, progress.at(static_cast<int>(i)),
                      progress.step);
        if (s->m_bOneDirectionEngrave == 0)
            forward = !forward;
    }
    m_bSlopedPower = false;
    check(RD_wArrayEnd(), "RD_wArrayEnd");
}

// Passes the direction through m_iRasterUp, not as a parameter. The local Reset clears it on
// leaving, also when an exception ends the block, so the next block runs top to bottom again.
void CKRDLCrunnerbase::writeRasterScanBlockUp(CKRasterizer* r, double from, double to, CKEngraveSetting* s, int layer)
{
    m_iRasterUp = true;
    struct Reset {
        bool& up;
        ~Reset() { up = false; }
    } reset{m_iRasterUp};
    writeRasterScanBlock(r, from, to, s, layer);
}

// Returns a rasterizer that the caller owns, or null when it could not be prepared. The setting
// must not be null, as it is read at once.
CKRasterizer* CKRDLCrunnerbase::createBitmapRasterizer(CKBitmap* bitmap, CKEngraveSetting* s, CKTransformer* t)
{
    CKDevice* device = getDevice();
    std::unique_ptr<CKRasterizer> r(s->m_bDoSlope != 0 ? new CKSlopingRasterizer(device) : new CKRasterizer(device));
    r->setBitmap(bitmap, s);
    r->rasterizeBitmap(bitmap, t, s->m_iScanDpi);
    // The rendering holds the light pixels set; the layer's Negative
    // setting engraves the dark ones, as the bitmap engraver does.
    if (!prepareRasterizer(r.get(), s, s->m_femaleEngraving != 0))
        return nullptr;
    return r.release();
}

// Without slopes this just prepares the runs. With them it also fills the runner's power table,
// from the device's low energy level up to the layer's energy. That table is shared state:
// preparing for another layer overwrites it.
bool CKRDLCrunnerbase::prepareRasterizer(CKRasterizer* r, CKEngraveSetting* s, bool invert)
{
    if (s->m_bDoSlope == 0)
        return r->prepare(invert, 0, 0);
    CKDevice* device = getDevice();
    const float ratio = device != nullptr ? device->getMaxEnergyRatio() : 100.0f;
    buildSlopePowerTable(device != nullptr ? device->getEnergyLevelLow() : 0.0f, s->getEnergy(ratio, 1));
    // The layer's slope length in the rendering's rows and columns: a
    // bitmap's columns are its own pixels, wider or narrower than a line.
    return r->prepareSlope(invert, device != nullptr ? device->getSlopeSteps() : 0, s->m_dSlopeSize);
}

// Renders an area at the layer's resolution, or finer when that lies below the minimum for
// engraving. The coarse spacing is still what gets engraved, as writeRasterScanBlock steps through
// the rows by the factor.
bool CKRDLCrunnerbase::prepareAreaRasterizer(CKRasterizer* r, CKElement* e, CKEngraveSetting* s, CKTransformer* t)
{
    r->setElement(e, s);
    const int minimum = m_pSettings != nullptr ? m_pSettings->m_iMinEngraveDpi : 0;
    const int dpi = std::max(s->m_iScanDpi, 1);
    // Rounds the ratio up to a whole number. With a minimum of 500, 200 dpi gives 2.5 + 0.999, cut
    // to 3, while 250 dpi gives 2.999, cut to 2.
    const int factor = dpi < minimum ? static_cast<int>(static_cast<double>(minimum) / dpi + 0.999) : 1;
    r->rasterizeElement(e, s, t, dpi, factor);
    // Areas are not inverted here, whereas bitmaps pass on the layer's Negative setting.
    return prepareRasterizer(r, s, false);
}

// Returns an engraver that the caller owns, or null for a missing bitmap, a missing setting or a
// picture without width. The null test also covers list entries whose cast to a bitmap failed.
CKBmpEngraver* CKRDLCrunnerbase::createBmpEngraver(CKBitmap* bitmap, CKTransformer* t, CKEngraveSetting* s)
{
    if (bitmap == nullptr || s == nullptr || bitmap->getPixelWidth() <= 0)
        return nullptr;
    const double ppm = getPulsesPerMmY();
    // Rounds the line distance to whole Y pulses. At 500 dpi and 200 pulses per mm, 0.0508 mm is
    // 10.16 pulses, rounded to 10, so the step is 0.05 mm. Without a pulse rate the exact distance
    // is used.
    const double step = ppm > 0.0 ? static_cast<int>(25.4 / std::max(s->m_iScanDpi, 1) * ppm + 0.5) / ppm
                                   : 25.4 / std::max(s->m_iScanDpi, 1);
    return new CKBmpEngraver(bitmap, t, step, bitmap->getWidth() / bitmap->getPixelWidth(), s->m_femaleEngraving != 0,
                             1);
}

// The colour index counts within the bitmap palette. Adding the first bitmap layer gives the entry
// writeLayerTable wrote for it, so the table must have been laid out before.
void CKRDLCrunnerbase::engraveBitmap(CKBitmap* bitmap, CKEngraveSetting* s, CKTransformer* t, double from, double to)
{
    if (bitmap == nullptr || s == nullptr)
        return;
    engraveBitmapOnLayer(bitmap, s, t, from, to, bitmap->getColorIndex() + m_iFirstBmpLayer);
}

void CKRDLCrunnerbase::engraveAreaAsBitmap(CKElement* area, CKEngraveSetting* s, CKTransformer* t, double from,
                                           double to)
{
    if (s == nullptr)
        throw CKException("An engraving area has no engraving layer.");
    if (!m_rasterizeElement)
        throw CKException("Engraving areas cannot be rendered as bitmaps without a view.");
    // The view's rendering at the layer's resolution, at most 10000 pixels
    // a side, engraved as a bitmap on the area's own engraving layer (its
    // speed and powers in the layer table).
    const CKRect b = area->getBBox();
    // A side of 50.8 mm at 500 dpi gives 1000 pixels. The lower limit of 1 keeps a very thin area
    // from asking for an empty picture.
    const double dpi = std::max(s->m_iScanDpi, 1);
    const int w = std::clamp(static_cast<int>(b.width() * dpi / 25.4 + 0.5), 1, 10000);
    const int h = std::clamp(static_cast<int>(b.height() * dpi / 25.4 + 0.5), 1, 10000);
    // The rendering is owned here and lives until the block and its cut box are written. A null
    // result skips the area without an error.
    std::unique_ptr<CKBitmap> bitmap(m_rasterizeElement(area, w, h));
    if (bitmap == nullptr)
        return;
    // Uses the engraving range of the table, not the bitmap range, although a bitmap is being
    // engraved.
    engraveBitmapOnLayer(bitmap.get(), s, t, from, to, area->getColorIndex() + m_iFirstEngraveLayer);
}

// Slopes need a rasterizer with power levels; otherwise the bitmap engraver's spans are enough.
// The direction is chosen here for raster blocks, while writeVectorScanBlock reads it from the
// setting itself. The optional box is cut last, after the picture is done.
void CKRDLCrunnerbase::engraveBitmapOnLayer(CKBitmap* bitmap, CKEngraveSetting* s, CKTransformer* t, double from,
                                            double to, int layer)
{
    if (s->m_bDoSlope != 0) {
        std::unique_ptr<CKRasterizer> r(createBitmapRasterizer(bitmap, s, t));
        if (r == nullptr)
            return;
        if (s->m_bStartBottom != 0)
            writeRasterScanBlockUp(r.get(), from, to, s, layer);
        else
            writeRasterScanBlock(r.get(), from, to, s, layer);
    } else {
        std::unique_ptr<CKBmpEngraver> e(createBmpEngraver(bitmap, t, s));
        if (e != nullptr)
            writeVectorScanBlock(e.get(), from, to, s, layer);
    }
    if (s->m_bCutBBox != 0) {
        CKRect box = bitmap->getBBox();
        if (t != nullptr)
            t->transform(box);
        cutEngravedBox(box, s, false);
    }
}

// Fills the shared m_BoxCutSetting from the engraving layer and cuts the box on the cut-box layer.
// The box must already be transformed, as none is applied later.
void CKRDLCrunnerbase::cutEngravedBox(const CKRect& box, CKEngraveSetting* s, bool capSpeed)
{
    CKDevice* device = getDevice();
    const float ratio = device != nullptr ? device->getMaxEnergyRatio() : 100.0f;
    const double r = s->m_dCutBBoxRetraction;
    CKCutSetting& cut = m_BoxCutSetting;
    // The speed is capped when the caller asks for it and a maximum is known; bitmap groups ask,
    // single bitmaps do not.
    cut.m_dCuttingSpeedS = capSpeed && m_maxima.cutSpeed > 0.0 ? std::min(s->m_dCutBboxSpeedS, m_maxima.cutSpeed)
                                                               : s->m_dCutBboxSpeedS;
    // Light-out and working energies are set equal for both heads, so the box is cut at one power.
    cut.m_fEnergy = cut.m_fEnergyLightOut = s->getCutBBoxEnergy(ratio, 1);
    cut.m_fEnergy2 = cut.m_fEnergyLightOut2 = cut.m_fEnergy;
    cut.m_dHeadsDis = s->m_dHeadsDis;
    cut.m_iHeadType = s->m_iHeadType;
    cut.m_bHuff = s->m_bHuff;
    cut.m_uiHuffDelaytime = 0;
    // A positive retraction moves the cut inwards and a negative one outwards; below 0.0001 the
    // box is used as it is.
    cutRectOnBoxLayer(std::fabs(r) < 0.0001 ? box : shrunk(box, r), nullptr, &cut, m_iCutBoxLayer);
}

// Cuts round an engraved area along its clip path if it has one, otherwise along its bounding box.
// It shares m_BoxCutSetting with cutEngravedBox, so the values hold just for the cut being made.
void CKRDLCrunnerbase::cutAreaBox(CKElement* area, CKTransformer* t, CKEngraveSetting* s)
{
    CKDevice* device = getDevice();
    const float ratio = device != nullptr ? device->getMaxEnergyRatio() : 100.0f;
    CKCutSetting& cut = m_BoxCutSetting;
    cut.m_dCuttingSpeedS = m_maxima.cutSpeed > 0.0 ? std::min(s->m_dCutBboxSpeedS, m_maxima.cutSpeed)
                                                   : s->m_dCutBboxSpeedS;
    cut.m_fEnergy = cut.m_fEnergyLightOut = s->getCutBBoxEnergy(ratio, 1);
    cut.m_fEnergy2 = cut.m_fEnergyLightOut2 = cut.m_fEnergy;
    cut.m_bHuff = s->m_bHuff;
    cut.m_uiHuffDelaytime = 0;
    const double r = s->m_dCutBBoxRetraction;
    auto* engraved = dynamic_cast<CKEngraveArea*>(area);
    CKPath* clip = engraved != nullptr ? engraved->getClipPath() : nullptr;
    if (clip != nullptr) {
        // scratch gives the combined transformer room to live in and must stay alive as long as
        // `combined` is used.
        CKTransformer scratch;
        CKTransformer* combined = CKTransformer::getCombinedTransformer(area->getTransformer(), t, scratch);
        if (std::fabs(r) < 0.0001) {
            cutOnBoxLayer(clip, combined, &cut, m_iCutBoxLayer);
            return;
        }
        // The outline at the retraction, cut line by line. The device's
        // smoothing setting is left as it is.
        CKObList list(1);
        list.AddTail(clip);
        // Offset by -r, the outline comes back with the transformation already applied, so its
        // lines are cut with a null transformer. The unique_ptr owns the compound, and the lines
        // must be cut before it goes.
        std::unique_ptr<CKCompound> outline(CKCompound::genWrapupLine(list, combined, -r, 0, 0, 0));
        list.RemoveAll();
        if (outline == nullptr || outline->getChildElementList() == nullptr)
            return;
        CKObList* children = outline->getChildElementList();
        for (POSITION pos = children->GetHeadPosition(); pos != nullptr;) {
            if (auto* child = static_cast<CKElement*>(children->GetNext(pos)))
                cutOnBoxLayer(child, nullptr, &cut, m_iCutBoxLayer);
        }
        return;
    }
    CKRect box = area->getBBox();
    if (t != nullptr)
        t->transform(box);
    const double d = std::min(r, std::min(box.width(), box.height()) / 2.0);
    cutRectOnBoxLayer(shrunk(box, d), nullptr, &cut, m_iCutBoxLayer);
}

// Engraves one area on its own, choosing the method by layer setting: slopes come first, then
// vertical lines, then horizontal ones. A layer with both slopes and vertical lines set is
// therefore written as horizontal raster lines. engraveAreaGroups keeps the same order.
void CKRDLCrunnerbase::engraveArea(CKElement* area, CKTransformer* t, double from, double to)
{
    CKEngravingPalette* palette = m_pDoc != nullptr ? m_pDoc->getEngravingPalette() : nullptr;
    CKEngraveSetting* s = palette != nullptr ? palette->getEngraveSetting(area->getColorIndex()) : nullptr;
    if (s == nullptr)
        throw CKException("An engraving area has no engraving layer.");
    const int layer = area->getColorIndex() + m_iFirstEngraveLayer;
    // The merge tolerance for the outlines falls back to 0.00005 when there are no settings.
    const double tolerance = m_pSettings != nullptr ? m_pSettings->m_dMergToLerance : 0.00005;
    if (s->m_bDoSlope != 0) {
        CKSlopingRasterizer r(getDevice());
        if (prepareAreaRasterizer(&r, area, s, t)) {
            if (s->m_bStartBottom != 0)
                writeRasterScanBlockUp(&r, from, to, s, layer);
            else
                writeRasterScanBlock(&r, from, to, s, layer);
        }
    } else if (s->m_bVertEngrave != 0) {
        CKVertEngraver v(area, s, t, tolerance);
        writeVerticalScanBlock(&v, from, to, s, layer);
    } else {
        CKEngraver e(area, s, t, tolerance);
        writeVectorScanBlock(&e, from, to, s, layer);
    }
    // Comes after the engraving, and runs even if the raster could not be prepared.
    if (s->m_bCutBBox != 0)
        cutAreaBox(area, t, s);
}

// ---- Layer groups ----

void CKRDLCrunnerbase::writeGroupBlock(const CKRect& box, CKEngraveSetting* s, int layer, bool vertical, int mode,
                                       const std::function<void(double, std::vector<CKSpan>&)>& spansAt)
{
    // The frame shared by the group blocks: progress, header, lead-in, blower, lines and block
    // end. What differs between them is spansAt, which appends the spans of all members at
    // coordinate c in any order. A missing total counts as 1 to keep the fractions defined.
    const double total = m_dWorkTotal > 0.0 ? m_dWorkTotal : 1.0;
    const double start = m_dProgressFrom + m_dProgressSpan * std::min(m_dWorkDone / total, 1.0);
    // The work of a block is its scan path, the area times the lines per mm: 100 x 50 mm at 254
    // dpi add 50000. Start is taken before the addition and end after it, and both fractions stop
    // at 1 if the measure was too low.
    m_dWorkDone += box.width() * box.height() * s->m_iScanDpi / 25.4;
    const double end = m_dProgressFrom + m_dProgressSpan * std::min(m_dWorkDone / total, 1.0);
    const double step = 25.4 / std::max(s->m_iScanDpi, 1);
    const bool reversed = s->m_bStartBottom != 0;
    const double length = vertical ? box.width() : box.height();
    const int n = static_cast<int>(length / step + 1);
    const LineProgress progress{start, n > 0 ? (end - start) / n : 0.0};
    writeScanHeader(layer, box, mode, s, s->getLowEnergy(100.0f, 1), false);
    const double over = vertical ? getOverscanY(s) : getOverscanX(s);
    const double first = vertical ? (reversed ? box.right : box.left) : (reversed ? box.bottom : box.top);
    traceMove(vertical ? CKPoint(first, box.top - over) : CKPoint(box.left - over, first), idleSpeed(),
              idleSpeed());
    const bool huff = s->m_bHuff != 0;
    // The two values are equal exactly when the blower is in the wrong state, wanted while off or
    // unwanted while on, so the command goes out just then.
    if (huff == isBlowerOff(m_uCommandFlags))
        switchBlower(!huff, &m_uCommandFlags);
    bool forward = true;
    std::vector<CKSpan> spans;
    for (int i = 0; i < n; ++i) {
        const double c = reversed ? first - i * step : first + i * step;
        spans.clear();
        spansAt(c, spans);
        if (spans.empty()) {
            // An empty line skips writeScanLine, which is otherwise handed the progress, so it is
            // reported here to keep the display moving over gaps.
            reportProgress(progress.at(i + 1));
            continue;
        }
        // Needed before the limits below are read, as front and back mean first and last on the
        // line just after sorting.
        sortByStart(spans);
        const bool optimise = s->m_bEngvOptimize != 0;
        const double lo = vertical ? box.top : box.left;
        const double hi = vertical ? box.bottom : box.right;
        writeScanLine(spans, c, forward, vertical, s, optimise ? spans.front().start : lo,
                      optimise ? spans.back().end : hi, over, progress.at(i), progress.step);
        if (s->m_bOneDirectionEngrave == 0)
            forward = !forward;
    }
    check(RD_wArrayEnd(), "RD_wArrayEnd");
}

// Writes a group of areas as one block, with the engraver type deciding between horizontal and
// vertical lines; `vertical` must match that type. Spans are merged within each element and then
// sorted together by writeGroupBlock.
template <class Engraver>
void CKRDLCrunnerbase::writeEngraverGroupBlock(std::vector<CKElement*>& group, const CKRect& box,
                                               CKEngraveSetting* s, CKTransformer* t, int layer, bool vertical)
{
    if (group.empty())
        return;
    m_bSlopedPower = false;
    const double tolerance = m_pSettings != nullptr ? m_pSettings->m_dMergToLerance : 0.00005;
    // One engraver per element for the whole block: the same spans as one
    // made anew for every line, without copying the element each line.
    std::vector<std::unique_ptr<Engraver>> engravers;
    for (CKElement* e : group)
        engravers.emplace_back(new Engraver(e, s, t, tolerance));
    const double minimum = skipLength(vertical, true);
    CKSpanPool pool(1000);
    const int oneWay = s->m_bOneDirectionEngrave != 0 ? 1 : 0;
    // Gives modes 1 and 2 for horizontal lines, both ways and one way, and 3 and 4 for vertical
    // ones.
    writeGroupBlock(box, s, layer, vertical, (vertical ? 3 : 1) + oneWay, [&](double c, std::vector<CKSpan>& out) {
        for (auto& e : engravers)
            appendMergedSpans(e.get(), c, minimum, pool, out);
    });
    // Collected after the block, because the engravers count failures while the lines are being
    // made.
    for (auto& e : engravers)
        noteFailedLines(*e);
}

void CKRDLCrunnerbase::writeAreaGroupBlock(std::vector<CKElement*>& group, const CKRect& box, CKEngraveSetting* s,
                                           CKTransformer* t, int layer)
{
    writeEngraverGroupBlock<CKEngraver>(group, box, s, t, layer, false);
}

void CKRDLCrunnerbase::writeAreaGroupBlockVertical(std::vector<CKElement*>& group, const CKRect& box,
                                                   CKEngraveSetting* s, CKTransformer* t, int layer)
{
    writeEngraverGroupBlock<CKVertEngraver>(group, box, s, t, layer, true);
}

// Writes a group with slopes as one block. Each member has its own raster, while the lines are set
// by the common box, so every line has to be mapped back to a row in each raster.
void CKRDLCrunnerbase::writeAreaGroupBlockSloped(std::vector<CKElement*>& group, const CKRect& box,
                                                 CKEngraveSetting* s, CKTransformer* t, int layer)
{
    if (group.empty())
        return;
    CKDevice* device = getDevice();
    const float ratio = device != nullptr ? device->getMaxEnergyRatio() : 100.0f;
    std::vector<std::unique_ptr<CKSlopingRasterizer>> rasters;
    for (CKElement* e : group) {
        auto r = std::make_unique<CKSlopingRasterizer>(device);
        // A member that cannot be prepared is left out and the rest of the group is still
        // engraved.
        if (prepareAreaRasterizer(r.get(), e, s, t))
            rasters.push_back(std::move(r));
    }
    m_bSlopedPower = s->m_bDoSlope == 1;
    setSlopePowerLevel(m_bSlopedPower, s->getLowEnergy(ratio, 1));
    const double minimum = std::trunc(skipLength(false, true));
    const int level = (device != nullptr ? device->getSlopeSteps() : 0) / 2;
    CKSpanPool pool(1000);
    CPtrList line;
    writeGroupBlock(box, s, layer, false, 1, [&](double y, std::vector<CKSpan>& out) {
        for (auto& r : rasters) {
            const CKTransformer* T = r->getTransformer();
            if (T == nullptr)
                continue;
            CKPoint rowPoint(0, y);
            T->getCounterTransformer().transform(rowPoint);
            // Takes the row containing the line. The 1e-9 catches rounding in the inverse
            // transform: 6.9999999999 counts as row 7, not 6.
            const int row = static_cast<int>(std::floor(rowPoint.y + 1e-9));
            // The group's box is usually taller than one member, so lines above or below this
            // raster are simply not its own.
            if (row < 0 || row >= r->getHeight())
                continue;
            CPtrList* runs = r->runsOfRow(row);
            if (runs == nullptr)
                continue;
            for (POSITION pos = runs->GetHeadPosition(); pos != nullptr;) {
                const auto* run = static_cast<CKLineElement*>(runs->GetNext(pos));
                // Ends are turned into millimetres before merging, because members may differ in
                // scale and position and share one line.
                CKPoint a(run->start, row);
                CKPoint b(run->end, row);
                T->transform(a);
                T->transform(b);
                // Each laser-on point carries its run's slope level.
                line.AddTail(makeSpan(a.x, b.x, &pool, run->level));
            }
            r->releaseRuns(runs);
            mergeRasterRunsByLevel(line, minimum, level, &pool);
            const std::vector<CKSpan> kept = listed(line);
            out.insert(out.end(), kept.begin(), kept.end());
            releaseSpans(line, &pool);
        }
    });
    // Cleared so that the next block does not take its power from slope levels.
    m_bSlopedPower = false;
}

// Writes bitmaps of one colour as a single block. Unlike the area groups, the spans of all
// pictures on a line go into one list before merging, so a small gap between two neighbouring
// pictures can be closed as well.
void CKRDLCrunnerbase::writeBitmapGroupBlock(std::vector<CKBmpEngraver*>& group, const CKRect& box,
                                             CKEngraveSetting* s, int layer)
{
    if (group.empty())
        return;
    m_bSlopedPower = false;
    const double gap = skipLength(false, true);
    std::vector<CKRect> boxes;
    for (CKBmpEngraver* e : group) {
        CKRect b;
        e->getBBox(b);
        boxes.push_back(b);
    }
    CKSpanPool pool(1000);
    CPtrList line;
    writeGroupBlock(box, s, layer, false, s->m_bOneDirectionEngrave != 0 ? 2 : 1,
                    [&](double y, std::vector<CKSpan>& out) {
                        for (size_t i = 0; i < group.size(); ++i) {
                            // The boxes are fetched once before the block; a line outside a
                            // picture's height does not ask it for spans.
                            if (y < boxes[i].top || y > boxes[i].bottom)
                                continue;
                            group[i]->generateScanLinesInto(y, line, pool);
                        }
                        mergeCloseSpans(line, gap, &pool);
                        for (CKSpan& sp : listed(line)) {
                            sp.data = -1;
                            out.push_back(sp);
                        }
                        releaseSpans(line, &pool);
                    });
    for (CKBmpEngraver* e : group)
        noteFailedLines(*e);
}

// Engraves the bitmaps colour by colour and empties the list while doing so: each round takes out
// all entries sharing the first one's colour. A given setting replaces the palette's, and a
// fixedLayer of 0 or more replaces the layer derived from the colour.
void CKRDLCrunnerbase::engraveBitmapGroups(CKObList* bitmaps, CKTransformer* t, CKEngraveSetting* given,
                                           int fixedLayer)
{
    if (bitmaps == nullptr)
        return;
    CKBmpPalette* palette = m_pDoc != nullptr ? m_pDoc->getBmpPalette() : nullptr;
    while (!bitmaps->IsEmpty()) {
        auto* first = static_cast<CKElement*>(bitmaps->GetHead());
        const int colour = first->getColorIndex();
        CKEngraveSetting* s = given != nullptr ? given : palette != nullptr ? palette->getEngraveSetting(colour) : nullptr;
        if (s == nullptr)
            throw CKException("A bitmap has no engraving layer.");
        // The heads follow the layer unless they have been fixed for the job, and must be set
        // before the block header is written.
        if (!m_bHeadsFixed) {
            m_iHeadType = s->m_iHeadType;
            m_iSubHeadType = s->m_iSubHeadType;
            m_dHeadDistance = s->m_dHeadsDis;
        }
        std::vector<std::unique_ptr<CKBmpEngraver>> owned;
        std::vector<CKBmpEngraver*> group;
        std::vector<CKRect> lefts;
        CKRect box;
        for (POSITION pos = bitmaps->GetHeadPosition(); pos != nullptr;) {
            // Remembered before GetNext advances pos, so the entry can be removed without losing
            // the place in the list.
            const POSITION here = pos;
            auto* b = static_cast<CKElement*>(bitmaps->GetNext(pos));
            if (b->getColorIndex() != colour)
                continue;
            // Removed before the engraver is made, so a bitmap that yields none is gone too. If it
            // stayed, the outer loop would meet it for ever.
            bitmaps->RemoveAt(here);
            CKBmpEngraver* e = createBmpEngraver(dynamic_cast<CKBitmap*>(b), t, s);
            if (e == nullptr)
                continue;
            owned.emplace_back(e);
            CKRect r;
            e->getBBox(r);
            if (group.empty()) {
                box = r;
                group.push_back(e);
                lefts.push_back(r);
                continue;
            }
            box.unionRect(r);
            // Keeps the group ordered by left edge, with `lefts` in step: among 10 and 30, a
            // picture at 20 goes before 30. One within 1e-8 of an existing edge goes right after
            // the first such picture.
            size_t at = group.size();
            for (size_t i = 0; i < group.size(); ++i) {
                if (std::fabs(lefts[i].left - r.left) < 1e-8) {
                    at = i + 1;
                    break;
                }
                if (lefts[i].left > r.left) {
                    at = i;
                    break;
                }
            }
            group.insert(group.begin() + static_cast<std::ptrdiff_t>(at), e);
            lefts.insert(lefts.begin() + static_cast<std::ptrdiff_t>(at), r);
        }
        if (group.empty())
            continue;
        // The measuring pass adds up the work and writes nothing. It empties the list as well, so
        // the caller needs a fresh one for the output pass.
        if (m_bMeasuring) {
            m_dWorkTotal += rasterPathLength(box, s->m_iScanDpi);
            continue;
        }
        writeBitmapGroupBlock(group, box, s, fixedLayer >= 0 ? fixedLayer : m_iFirstBmpLayer + colour);
        if (s->m_bCutBBox != 0) {
            // The cut boxes follow once the whole group is engraved, one for each picture, from
            // the boxes already transformed.
            for (const CKRect& r : lefts)
                cutEngravedBox(r, s, true);
        }
    }
}

// The counterpart of engraveBitmapGroups for areas, and it empties its list in the same way. With
// engraving to bitmaps enabled, the first round deals with all remaining areas and returns, so no
// second colour is looked at.
void CKRDLCrunnerbase::engraveAreaGroups(CKObList* areas, CKTransformer* t)
{
    if (areas == nullptr)
        return;
    CKEngravingPalette* palette = m_pDoc != nullptr ? m_pDoc->getEngravingPalette() : nullptr;
    CKDevice* device = getDevice();
    const CKRDOthersSetting* others = device != nullptr ? device->getRDOthersSetting() : nullptr;
    while (!areas->IsEmpty()) {
        auto* first = static_cast<CKElement*>(areas->GetHead());
        const int colour = first->getColorIndex();
        CKEngraveSetting* s = palette != nullptr ? palette->getEngraveSetting(colour) : nullptr;
        if (s == nullptr)
            throw CKException("An engraving area has no engraving layer.");
        if (m_pSettings != nullptr && m_pSettings->m_iEngraveToBmp != 0) {
            // Every area left becomes a bitmap of the view's rendering, all
            // engraved with this area's layer; measured by their boxes.
            if (m_bMeasuring) {
                for (POSITION pos = areas->GetHeadPosition(); pos != nullptr;) {
                    CKRect b = static_cast<CKElement*>(areas->GetNext(pos))->getBBox();
                    if (t != nullptr)
                        t->transform(b);
                    m_dWorkTotal += rasterPathLength(b, s->m_iScanDpi);
                }
                areas->RemoveAll();
                return;
            }
            if (!m_rasterizeElement)
                throw CKException("Engraving areas cannot be rendered as bitmaps without a view.");
            CKObList bitmaps(16);
            for (POSITION pos = areas->GetHeadPosition(); pos != nullptr;) {
                auto* a = static_cast<CKElement*>(areas->GetNext(pos));
                const CKRect b = a->getBBox();
                const double dpi = std::max(s->m_iScanDpi, 1);
                const int w = std::clamp(static_cast<int>(b.width() * dpi / 25.4 + 0.5), 1, 10000);
                const int h = std::clamp(static_cast<int>(b.height() * dpi / 25.4 + 0.5), 1, 10000);
                // An area whose rendering comes back null is dropped and the others go on.
                if (CKBitmap* bitmap = m_rasterizeElement(a, w, h))
                    bitmaps.AddTail(bitmap);
            }
            areas->RemoveAll();
            // engraveBitmapGroups removes what it engraves from the list it is given, so it gets a
            // second list of the same pictures.
            CKObList pass(16);
            for (POSITION pos = bitmaps.GetHeadPosition(); pos != nullptr;)
                pass.AddTail(bitmaps.GetNext(pos));
            // The pictures are engraved on the first area's engraving layer,
            // whose setting they take.
            engraveBitmapGroups(&pass, nullptr, s, m_iFirstEngraveLayer + colour);
            pass.RemoveAll();
            return;
        }
        if (!m_bHeadsFixed) {
            m_iHeadType = s->m_iHeadType;
            m_iSubHeadType = s->m_iSubHeadType;
            // The distance counts just where the device uses both heads; otherwise it is 0 and no
            // head shift enters the block.
            m_dHeadDistance = others != nullptr && others->m_iEnableBothHead != 0 ? s->m_dHeadsDis : 0.0;
        }
        std::vector<CKElement*> group;
        CKRect box;
        for (POSITION pos = areas->GetHeadPosition(); pos != nullptr;) {
            const POSITION here = pos;
            auto* a = static_cast<CKElement*>(areas->GetNext(pos));
            if (a->getColorIndex() != colour)
                continue;
            // Taking the area out here is what lets the outer loop end, as each round removes at
            // least its first entry.
            areas->RemoveAt(here);
            CKRect r = a->getBBox();
            if (t != nullptr)
                t->transform(r);
            if (group.empty()) {
                box = r;
                group.push_back(a);
                continue;
            }
            box.unionRect(r);
            if (s->m_bVertEngrave != 0) {
                CKRect f = group.front()->getBBox();
                group.insert(f.top > r.top ? group.begin() : group.begin() + 1, a);
                continue;
            }
            auto at = group.end();
            for (auto it = group.begin(); it != group.end(); ++it) {
                const double left = (*it)->getBBox().left;
                if (left > r.left) {
                    at = it;
                    break;
                }
                if (std::fabs(left - r.left) < 1e-8) {
                    at = it + 1;
                    break;
                }
            }
            group.insert(at, a);
        }
        if (m_bMeasuring) {
            // Measured element by element through elementScanLength, the measure beginEngraved
            // uses for single areas.
            for (CKElement* a : group)
                m_dWorkTotal += elementScanLength(a, t, s->m_iScanDpi);
            continue;
        }
        const int layer = m_iFirstEngraveLayer + colour;
        // The slope test comes first, as in engraveArea, so it wins when vertical lines are set
        // too.
        if (s->m_bDoSlope != 0)
            writeAreaGroupBlockSloped(group, box, s, t, layer);
        else if (s->m_bVertEngrave != 0)
            writeAreaGroupBlockVertical(group, box, s, t, layer);
        else
            writeAreaGroupBlock(group, box, s, t, layer);
        if (s->m_bCutBBox != 0) {
            for (CKElement* a : group)
                cutAreaBox(a, t, s);
        }
    }
}

// ---- Visits ----

void CKRDLCrunnerbase::visitBitmapWithHeadOffset(CKElement* b, CKTransformer* t, CKObList& deferred)
{
    // With compound bitmaps enabled the element is set aside in the caller's list, to be engraved
    // as part of a group, and not visited now. The heads are then chosen by the group code.
    if (m_pSettings != nullptr && m_pSettings->m_bBmpCompound) {
        deferred.AddTail(b);
        return;
    }
    CKBmpPalette* palette = m_pDoc != nullptr ? m_pDoc->getBmpPalette() : nullptr;
    CKEngraveSetting* s = palette != nullptr ? palette->getEngraveSetting(b->getColorIndex()) : nullptr;
    visitEngravedWithHeadOffset(b, t, s);
}

void CKRDLCrunnerbase::visitAreaWithHeadOffset(CKElement* a, CKTransformer* t, CKObList& deferred)
{
    // The same choice for areas, under a setting of its own, so bitmaps may be grouped while areas
    // are not.
    if (m_pSettings != nullptr && m_pSettings->m_bEngraveCompound) {
        deferred.AddTail(a);
        return;
    }
    CKEngravingPalette* palette = m_pDoc != nullptr ? m_pDoc->getEngravingPalette() : nullptr;
    CKEngraveSetting* s = palette != nullptr ? palette->getEngraveSetting(a->getColorIndex()) : nullptr;
    visitEngravedWithHeadOffset(a, t, s);
}

// Sets the heads from the layer, records the element's box and visits the element, shifted if the
// second head alone does the work. A missing setting leaves the heads as they were; beginEngraved
// reports missing bitmap layers.
void CKRDLCrunnerbase::visitEngravedWithHeadOffset(CKElement* e, CKTransformer* t, CKEngraveSetting* s)
{
    CKDevice* device = getDevice();
    const CKRDOthersSetting* others = device != nullptr ? device->getRDOthersSetting() : nullptr;
    if (s != nullptr) {
        m_iHeadType = s->m_iHeadType;
        m_iSubHeadType = s->m_iSubHeadType;
        m_dHeadDistance = s->m_dHeadsDis;
    }
    // Recorded before the head shift, so the box tells where the element lies and not where the
    // shifted output goes.
    m_rcElementBox = e->getBBox();
    if (t != nullptr)
        t->transform(m_rcElementBox);
    // True for head type 2, and for type 4 when its sub-type selects the second head alone.
    const bool secondOnly = s != nullptr && (s->m_iHeadType == 2 || (s->m_iHeadType == 4 && s->m_iSubHeadType == 2));
    if (others == nullptr || others->m_iEnableBothHead == 0 || !secondOnly) {
        e->visit(this, t);
        return;
    }
    // Shifts a copy, leaving the caller's transformer as it is for the elements that follow. With
    // a head distance of 80, an element at x = 200 is visited at 120.
    CKTransformer moved = t != nullptr ? *t : CKTransformer();
    moved.move(-s->m_dHeadsDis, 0.0);
    e->visit(this, &moved);
}

// Runs in two passes. While measuring, it adds each element's scan length to m_dWorkTotal; in the
// output pass it adds the same length to m_dWorkDone and engraves between the two resulting
// progress values. Both passes must use the same measure, or the progress would not end at its
// full span.
int CKRDLCrunnerbase::beginEngraved(CKElement* e, CKTransformer* t)
{
    if (e->isElementType(TYPE_BITMAP)) {
        CKBmpPalette* palette = m_pDoc != nullptr ? m_pDoc->getBmpPalette() : nullptr;
        CKEngraveSetting* s = palette != nullptr ? palette->getEngraveSetting(e->getColorIndex()) : nullptr;
        if (s == nullptr)
            throw CKException("A bitmap has no engraving layer.");
        if (m_bMeasuring) {
            CKRect box = e->getBBox();
            if (t != nullptr)
                t->transform(box);
            m_dWorkTotal += rasterPathLength(box, s->m_iScanDpi);
            return 0;
        }
        const double total = m_dWorkTotal > 0.0 ? m_dWorkTotal : 1.0;
        // Taken before this element's work is added, and `to` after it: with a total of 400, 100
        // done and 50 for this one, a span of 0 to 100 gives 25 to 37.5.
        const double from = m_dProgressFrom + m_dProgressSpan * std::min(m_dWorkDone / total, 1.0);
        CKRect box = e->getBBox();
        if (t != nullptr)
            t->transform(box);
        m_dWorkDone += rasterPathLength(box, s->m_iScanDpi);
        const double to = m_dProgressFrom + m_dProgressSpan * std::min(m_dWorkDone / total, 1.0);
        engraveBitmap(static_cast<CKBitmap*>(e), s, t, from, to);
        return 0;
    }
    CKEngravingPalette* palette = m_pDoc != nullptr ? m_pDoc->getEngravingPalette() : nullptr;
    CKEngraveSetting* s = palette != nullptr ? palette->getEngraveSetting(e->getColorIndex()) : nullptr;
    // An area without a layer is measured at 500 dpi; in the output pass engraveArea and
    // engraveAreaAsBitmap throw for it instead.
    const int dpi = s != nullptr ? s->m_iScanDpi : 500;
    if (m_bMeasuring) {
        m_dWorkTotal += elementScanLength(e, t, dpi);
        return 0;
    }
    const double total = m_dWorkTotal > 0.0 ? m_dWorkTotal : 1.0;
    const double from = m_dProgressFrom + m_dProgressSpan * std::min(m_dWorkDone / total, 1.0);
    m_dWorkDone += elementScanLength(e, t, dpi);
    const double to = m_dProgressFrom + m_dProgressSpan * std::min(m_dWorkDone / total, 1.0);
    if (m_pSettings != nullptr && m_pSettings->m_iEngraveToBmp != 0)
        engraveAreaAsBitmap(e, s, t, from, to);
    else
        engraveArea(e, t, from, to);
    return 0;
}
