// CKRDLCrunnerbase: the job header and output transformer, the layer table
// (cut, bitmap, engraving, grid, extension-operation and cut-box layers),
// the blocks before and after the elements (centre, extension operations,
// blower, fan), the command flags, the list boxes and the two low-level
// moves every output path uses.
#include "orvex/rdctl/rd_runner_base.h"

#include "orvex/document/document.h"
#include "orvex/document/element_types.h"
#include "orvex/document/palettes.h"
#include "orvex/settings/cut_setting.h"
#include "orvex/settings/default_work_area.h"
#include "orvex/settings/device.h"
#include "orvex/settings/energy.h"
#include "orvex/settings/engrave_setting.h"
#include "orvex/settings/extend_op.h"
#include "orvex/settings/index_color.h"
#include "orvex/settings/motion_para.h"
#include "orvex/settings/rd_motion_para.h"
#include "orvex/settings/rd_motor_setting.h"
#include "orvex/settings/rd_others_setting.h"
#include "orvex/settings/setting.h"
#include "rdcam/rdcam.h"
#include "shapecore/model/element.h"
#include "shapecore/model/exception.h"
#include "shapecore/model/root_compound.h"

#include <algorithm>
#include <cmath>

namespace {

using namespace element_types;
// Snaps a value of magnitude up to 1e-6 to exact zero and leaves larger ones alone: -3e-7 becomes
// 0, 2e-6 stays. writeJobHeader applies it to the box before transforming it, so rounding residue
// does not reach the controller as a tiny negative coordinate.
void zeroTiny(double& v)
{
    if (std::fabs(v) <= 1e-6)
        v = 0.0;
}

// One layer-table entry: the six calls of layer n.
void writeEntry(int n, double speed, double p1, double p2, double q1, double q2, int colour)
{
    // p1 and p2 are the minimum powers under indexes 1 and 2, q1 and q2 the matching maximum
    // powers. Callers have already limited speeds and powers for the device; nothing is clamped
    // here.
    CKRDLCrunnerbase::check(RD_wPListVel(n, speed), "RD_wPListVel");
    CKRDLCrunnerbase::check(RD_wPListMinP(n, 1, p1), "RD_wPListMinP");
    CKRDLCrunnerbase::check(RD_wPListMinP(n, 2, p2), "RD_wPListMinP");
    CKRDLCrunnerbase::check(RD_wPListMaxP(n, 1, q1), "RD_wPListMaxP");
    CKRDLCrunnerbase::check(RD_wPListMaxP(n, 2, q2), "RD_wPListMaxP");
    // Pure white (0xFFFFFF) goes into the table as 0; other colours pass unchanged.
    CKRDLCrunnerbase::check(RD_wPListColor(n, colour == 0xFFFFFF ? 0 : colour), "RD_wPListColor");
}

} // namespace

// ---- Header ----

void CKRDLCrunnerbase::writeJobHeader(CKObList* elements)
{
    // Taken without a transformer, because the output transformer is rebuilt further down and
    // applied to this box exactly once.
    CKRect box = getListBBox(elements, nullptr);
    CKDevice* device = getDevice();
    const CKRDOthersSetting* others = device != nullptr ? device->getRDOthersSetting() : nullptr;
    int count = 0;
    double length = 0.0;
    // In this startup mode the repeat count comes from the device. The feed length is derived as
    // well unless extension operations are enabled, in which case it stays 0 while the count is
    // kept.
    if (device != nullptr && device->m_iStartup == 2) {
        count = device->m_iRepeatTime;
        if (m_pSettings == nullptr || m_pSettings->m_iEnableExtendOp == 0) {
            const auto* motorU = dynamic_cast<const CKRdMotorSetting*>(device->getMotor(CKDevice::AXIS_U));
            // The product is formed in unsigned arithmetic and then divided as a double, so
            // fractions survive: a delay of 3 and a U speed of 1210 give 3630 / 60.0 = 60.5.
            // Without a U motor the length is 0.
            const unsigned product =
                static_cast<unsigned>(device->m_iRepeatDelayTime) * (motorU != nullptr ? motorU->m_uiMaxSpeed : 0u);
            length = product / 60.0;
        }
    }
    // Runs after the startup branch on purpose: when sending is enabled, its count and length
    // replace both values computed above.
    if (others != nullptr && others->m_iEnableSend != 0) {
        count = others->m_iSendCount;
        length = others->m_dSendLength + others->m_dSendAdjust;
    }
    // With equal areas the repeat count is still sent, but the feed length is written as 0 and the
    // Y limits below come from the work area instead of the elements.
    const bool sameAreas = others != nullptr && others->m_iSameAreas != 0;
    check(RD_wSetFeedRepeat(count, sameAreas ? 0.0 : length), "RD_wSetFeedRepeat");

    zeroTiny(box.left);
    zeroTiny(box.top);
    zeroTiny(box.right);
    zeroTiny(box.bottom);
    // The reset is needed because setupOutputTransformer sets no matrix for start position 0 or an
    // unknown type. Without it, the mapping of an earlier job would stay in force and the start
    // offset would be added to it again.
    m_OutputTransformer.reset();
    setupOutputTransformer(m_OutputTransformer);
    m_OutputTransformer.transform(box);
    if (!sameAreas) {
        check(RD_wSetProcessTopLeft(box.left, box.top), "RD_wSetProcessTopLeft");
        check(RD_wSetProcessBottomRight(box.right, box.bottom), "RD_wSetProcessBottomRight");
    } else {
        const CKRect work = device != nullptr ? device->getWorkArea() : CKRect(0, 0, 0, 0);
        check(RD_wSetProcessTopLeft(box.left, work.top), "RD_wSetProcessTopLeft");
        check(RD_wSetProcessBottomRight(box.right, work.bottom), "RD_wSetProcessBottomRight");
    }
}

// Builds the mapping from document coordinates to controller coordinates out of the work area size
// and the start position type. It changes t in place and expects it freshly reset. Every later
// move goes through the result, since moveToPoint and lineToPoint transform their target with
// m_OutputTransformer.
void CKRDLCrunnerbase::setupOutputTransformer(CKTransformer& t)
{
    const CKRect work = m_pSettings != nullptr ? m_pSettings->getWorkArea() : noDeviceWorkArea();
    const double w = work.width();
    const double h = work.height();
    CKDevice* device = getDevice();
    const CKRDOthersSetting* others = device != nullptr ? device->getRDOthersSetting() : nullptr;
    const bool rd = device != nullptr && device->isRdController();
    // Read before the switch because the unmirrored cases below flip their signs. They take effect
    // only at the final move, and only when the start offset is enabled.
    double dx = others != nullptr ? others->m_dLaserStartPosOffsetX : 0.0;
    double dy = others != nullptr ? others->m_dLaserStartPosOffsetY : 0.0;
    const int type = device != nullptr ? device->getStartPositionType() : 0;
    // With the correction on, the axes that start at the far side are mirrored. For a work area
    // 600 wide, type 1 turns x = 100 into -100 + 600 = 500, and type 4 turns the middle, x = 300,
    // into -300 + 300 = 0.
    if (rd && others != nullptr && others->m_iLaserStartPosCor != 0) {
        switch (type) {
        case 1: t.set(-1, 0, w, 0, 1, 0); break;
        case 2: t.set(1, 0, 0, 0, -1, h); break;
        case 3: t.set(-1, 0, w, 0, -1, h); break;
        case 4: t.set(-1, 0, w / 2, 0, -1, h / 2); break;
        default: break;
        }
    } else {
        // Without the correction the axes keep their direction and the origin is merely shifted:
        // with a 600 x 400 area, type 3 takes the corner (600, 400) to (0, 0). The offset is
        // negated on each axis that was shifted.
        switch (type) {
        case 1:
            t.set(1, 0, -w, 0, 1, 0);
            dx = -dx;
            break;
        case 2:
            t.set(1, 0, 0, 0, 1, -h);
            dy = -dy;
            break;
        case 3:
            t.set(1, 0, -w, 0, 1, -h);
            dx = -dx;
            dy = -dy;
            break;
        case 4:
            t.set(1, 0, -w / 2, 0, 1, -h / 2);
            dx = -dx;
            dy = -dy;
            break;
        default: break;
        }
    }
    // Has to follow the switch, since setting the matrix would discard an offset applied earlier.
    if (rd && others != nullptr && others->m_iLaserStartPosOffset != 0)
        t.move(dx, dy);
}

// ---- Layer table ----

void CKRDLCrunnerbase::writeLayerTable(CKDoc* doc)
{
    // Lays the table out in a fixed order: cut colours, bitmap layers, engraving layers, grids,
    // output operations, and the cut-box layer last. The output methods find their layer by adding
    // a colour index to the first-layer members set here, so an entry is written for each palette
    // position whether or not an element uses it. Skipping one would shift the layers after it.
    CKDevice* device = getDevice();
    const float m = device != nullptr ? device->getMaxEnergyRatio() : 100.0f;
    // Maximum powers are clamped first and then held to the device's energy ratio: a clamped 95 on
    // a device with ratio 80 is written as 80.
    auto capped = [&](float value) { return std::min(clampEnergy(value, 100.0f, 1, device), m); };
    const bool write = !m_bFastPreview;
    int n = 0;
    CKColorPalette* cut = doc != nullptr ? doc->getColorPalette() : nullptr;
    CKBmpPalette* bmp = doc != nullptr ? doc->getBmpPalette() : nullptr;
    CKEngravingPalette* engrave = doc != nullptr ? doc->getEngravingPalette() : nullptr;
    const int cutCount = cut != nullptr ? cut->getCount() : 0;
    const int bmpCount = bmp != nullptr ? bmp->getCount() : 0;
    const int engraveCount = engrave != nullptr ? engrave->getCount() : 0;
    // Shared by bitmap and engraving layers. Both power indexes get the same minimum and the same
    // maximum, and the captured n moves on by one entry per call.
    auto engraveEntry = [&](CKEngraveSetting* s, int colour) {
        const double low = limitToDevice(s->getLowEnergy(100.0f, 1));
        const double high = capped(s->m_fEnergy);
        writeEntry(n++, capEngraveSpeed(s->m_dWorkSpeedS), low, low, high, high, colour);
    };
    if (write) {
        for (int i = 0; i < cutCount; ++i) {
            CKIndexColor* layer = cut->getIndexColor(i);
            const CKCutSetting& s = layer->m_CutSetting;
            double p1 = limitToDevice(s.getEnergyLightOut(100.0f, 1));
            double p2 = limitToDevice(s.getEnergyLightOut2(100.0f, 1));
            const double q1 = capped(s.m_fEnergy);
            const double q2 = capped(s.m_fEnergy2);
            // With fixed energy the minimum is raised to the maximum, so the layer has no range
            // left for the power to vary in.
            if (s.m_bFixedEnergy != 0) {
                p1 = q1;
                p2 = q2;
            }
            writeEntry(n++, capCutSpeed(s.m_dCuttingSpeedS), p1, p2, q1, q2, layer->m_Color);
        }
        for (int i = 0; i < bmpCount; ++i) {
            CKEngraveSetting* s = bmp->getEngraveSetting(i);
            engraveEntry(s, s->m_color);
        }
        for (int i = 0; i < engraveCount; ++i) {
            CKEngraveSetting* s = engrave->getEngraveSetting(i);
            engraveEntry(s, s->m_color);
        }
    }
    // Computed from the palette counts and not from n, because a fast preview writes no entries
    // and leaves n at 0 while the indexes must still be right. With 3 cut, 2 bitmap and 4
    // engraving layers, bitmaps start at 3, engravings at 5 and grids at 9.
    m_iFirstBmpLayer = cutCount;
    m_iFirstEngraveLayer = cutCount + bmpCount;
    m_iFirstGridLayer = m_iFirstEngraveLayer + engraveCount;
    n = m_iFirstGridLayer;
    const int grids = writeGridLayers(doc, n);
    m_iFirstExtendOpLayer = m_iFirstGridLayer + grids;
    // The running layer number for operation blocks. writeExtendOpBlocks advances it, so it must
    // go back to the first operation layer each time the table is written.
    m_iExtendOpLayer = m_iFirstExtendOpLayer;
    // Must come before the two calls below, which read the list pointers it sets.
    bindExtendOpLists();
    // Operations before the job get their entries ahead of those after it, matching the order in
    // which writeStartBlocks and writeEndBlocks later draw numbers from the shared counter.
    int ops = writeExtendOpLayers(m_pPreOps, n);
    ops += writeExtendOpLayers(m_pNextOps, n);
    m_iCutBoxLayer = m_iFirstExtendOpLayer + ops;
    if (!write)
        return;
    const double ratio = m;
    // The cut boxes share this one layer. It is the last index in use, which is why the same
    // number is reported as the maximum layer.
    writeEntry(m_iCutBoxLayer, 100.0, limitToDevice(90.0), limitToDevice(90.0), ratio, ratio, 255);
    check(RD_wPListMaxLayer(m_iCutBoxLayer), "RD_wPListMaxLayer");
}

// Numbers the grids and writes one entry for each, advancing the caller's counter and returning
// how many were written. The old numbers are dropped first, so after a fast preview the map is
// empty and getGridNumber answers -1.
int CKRDLCrunnerbase::writeGridLayers(CKDoc* doc, int& counter)
{
    m_GridNumbers.clear();
    if (m_bFastPreview || doc == nullptr)
        return 0;
    CKDevice* device = getDevice();
    const float m = device != nullptr ? device->getMaxEnergyRatio() : 100.0f;
    CKObList* children = doc->getRootCompound()->getChildElementList();
    int i = 0;
    if (children == nullptr)
        return 0;
    // Every grid of the tree, groups included, in the order the passes meet
    // them; a line grid's dot-grid children share its number.
    auto number = [&](auto&& self, CObList* list) -> void {
        // The loop header has no step: elementAt moves pos on, so the continue statements below
        // still make progress.
        for (POSITION pos = list->GetHeadPosition(); pos != nullptr;) {
            CKElement* e = elementAt(list, pos);
            if (e == nullptr)
                continue;
            // An element that is no grid is searched for grids if it is a compound. A grid itself
            // is not descended into, so its children add no entries.
            if (!e->isElementType(TYPE_GRID_DOT | TYPE_LGP_GRID)) {
                auto* compound = dynamic_cast<CKCompound*>(e);
                if (compound != nullptr && compound->getChildElementList() != nullptr)
                    self(self, compound->getChildElementList());
                continue;
            }
            // The grid's number is kept by the runner; its colour index stays.
            m_GridNumbers[e] = i++;
            CKEngraveSetting* s = gridEngraveSetting(e);
            // A grid without an engraving setting still gets an entry, filled from a default
            // setting. Leaving it out would put the grids after it one layer off from their
            // numbers.
            const CKEngraveSetting none;
            if (s == nullptr)
                s = const_cast<CKEngraveSetting*>(&none);
            const double low = limitToDevice(s->getLowEnergy(100.0f, 1));
            const double high = std::min(clampEnergy(s->m_fEnergy, 100.0f, 1, device), m);
            writeEntry(counter++, capEngraveSpeed(s->m_dWorkSpeedS), low, low, high, high, 0);
        }
    };
    number(number, children);
    return i;
}

// Looks the grid up without inserting it; -1 means it was not numbered by the last
// writeGridLayers.
int CKRDLCrunnerbase::getGridNumber(CKElement* grid) const
{
    auto it = m_GridNumbers.find(grid);
    return it != m_GridNumbers.end() ? it->second : -1;
}

// The pointers refer to lists held by the settings and are not owned here. Without settings they
// become null, which the layer and block writers both treat as nothing to write.
void CKRDLCrunnerbase::bindExtendOpLists()
{
    m_pPreOps = m_pSettings != nullptr ? &m_pSettings->getPreOps() : nullptr;
    m_pNextOps = m_pSettings != nullptr ? &m_pSettings->getNextOps() : nullptr;
}

// Counts and writes entries for operations of the output kind; others need no layer of their own.
// The return value is what places the cut-box layer behind the operations.
int CKRDLCrunnerbase::writeExtendOpLayers(CKObList* ops, int& counter)
{
    if (m_bFastPreview || ops == nullptr)
        return 0;
    int written = 0;
    for (POSITION pos = ops->GetHeadPosition(); pos != nullptr;) {
        auto* op = dynamic_cast<CKExtendOp*>(ops->GetNext(pos));
        if (op == nullptr || op->m_iType != CKExtendOp::KIND_OUTPUT)
            continue;
        // Powers are zero throughout: these layers exist to carry output operations, not laser
        // light.
        writeEntry(counter++, 100.0, 0.0, 0.0, 0.0, 0.0, 0xFF0000);
        ++written;
    }
    return written;
}

// ---- Blocks ----

void CKRDLCrunnerbase::writeStartBlocks(CKObList* elements, const CKRect& box)
{
    if (m_pSettings == nullptr)
        return;
    if (m_pSettings->m_iCenterPtPosition != 0)
        writeCentreBlock(elements, nullptr);
    if (m_pSettings->m_iEnableExtendOp != 0) {
        // Set before the operations are written, because each of them receives this distance in
        // writeToRdJob.
        m_dAutoDistance = box.height();
        writeExtendOpBlocks(m_pPreOps, m_iExtendOpLayer);
    }
}

// Writes a block that moves the head, with the laser off, to the middle of the elements' common
// box and waits there. A box from (10, 20) to (50, 80) gives (30, 50). The optional transformer
// applies to that point; moveToPoint adds the output transformation itself.
void CKRDLCrunnerbase::writeCentreBlock(CKObList* elements, CKTransformer* t)
{
    if (elements == nullptr || elements->IsEmpty())
        return;
    const CKRect u = getListBBox(elements, nullptr);
    CKPoint c((u.left + u.right) / 2, (u.top + u.bottom) / 2);
    if (t != nullptr)
        t->transform(c);
    CKElement* last = static_cast<CKElement*>(elements->GetTail());
    const CKRect b = last != nullptr ? last->getBBox() : u;
    check(RD_wArrayStrt(0), "RD_wArrayStrt");
    check(RD_wArrayMinPoint(b.left, b.top), "RD_wArrayMinPoint");
    check(RD_wArrayMaxPoint(b.right, b.bottom), "RD_wArrayMaxPoint");
    check(RD_wSetWorkMode(0), "RD_wSetWorkMode");
    check(RD_wSetLayerNum(0), "RD_wSetLayerNum");
    check(RD_wSetLayerDevice(0), "RD_wSetLayerDevice");
    // Delays and powers are zeroed before the move so that the block stays dark.
    check(RD_wLaserOff(0.0), "RD_wLaserOff");
    check(RD_wLaserOff2(0.0), "RD_wLaserOff2");
    check(RD_ExwSetMinPower(0, 0, 0), "RD_ExwSetMinPower");
    check(RD_ExwSetMaxPower(0, 0, 0), "RD_ExwSetMaxPower");
    CKDevice* device = getDevice();
    const CKRDMotionPara* rd = device != nullptr ? device->getRDMotionPara() : nullptr;
    moveToPoint(c, rd != nullptr ? rd->m_dNoloadSpeeds : 0.0);
    check(RD_wAddDelay(50000), "RD_wAddDelay");
    check(RD_wArrayEnd(), "RD_wArrayEnd");
}

// Writes the operations as blocks, each closed by an output operation: A, output, B, C, output
// becomes {A, output} and {B, C, output}. The counter is taken by reference, so the operations
// after the job continue the numbering where those before it stopped.
void CKRDLCrunnerbase::writeExtendOpBlocks(CKObList* ops, int& layerCounter)
{
    if (ops == nullptr || ops->IsEmpty())
        return;
    POSITION pos = ops->GetHeadPosition();
    while (pos != nullptr) {
        check(RD_wArrayStrt(0), "RD_wArrayStrt");
        check(RD_wArrayMinPoint(0, 0), "RD_wArrayMinPoint");
        check(RD_wArrayMaxPoint(100, 50), "RD_wArrayMaxPoint");
        check(RD_wSetWorkMode(0), "RD_wSetWorkMode");
        check(RD_wSetLayerNum(layerCounter & 0xFF), "RD_wSetLayerNum");
        check(RD_wSetLayerDevice(0), "RD_wSetLayerDevice");
        check(RD_wLaserOn2(0.0), "RD_wLaserOn2");
        check(RD_wLaserOff2(0.0), "RD_wLaserOff2");
        check(RD_wSetLayerBlower(0), "RD_wSetLayerBlower");
        check(RD_wEnLaserTube(0, 0), "RD_wEnLaserTube");
        // Shares pos with the outer loop; the break after an output operation therefore resumes at
        // the next operation in a new block.
        while (pos != nullptr) {
            auto* op = dynamic_cast<CKExtendOp*>(ops->GetNext(pos));
            if (op == nullptr)
                continue;
            CString failed;
            // A failing operation aborts the whole output by exception, in the middle of an open
            // block, so the job written so far is incomplete.
            if (!op->writeToRdJob(m_ptCurrent, m_OutputTransformer, m_dAutoDistance, &failed))
                throw CKException(failed + L" failed");
            if (op->m_iType == CKExtendOp::KIND_OUTPUT)
                break;
        }
        check(RD_wMoveTo_Short(0, 0), "RD_wMoveTo_Short");
        check(RD_wArrayEnd(), "RD_wArrayEnd");
        ++layerCounter;
    }
}

// Clears the fan bit in the command word without sending anything itself, then writes the
// operations that follow the job. Their layer numbers continue from the counter as
// writeStartBlocks left it.
void CKRDLCrunnerbase::writeEndBlocks()
{
    CKDevice* device = getDevice();
    if (device != nullptr && device->getFanControl() != 0 && device->isFanRunningOpen())
        m_uCommandFlags &= ~FLAG_FAN;
    if (m_pSettings != nullptr && m_pSettings->m_iEnableExtendOp != 0)
        writeExtendOpBlocks(m_pNextOps, m_iExtendOpLayer);
}

// Sends the blower command on a change of state and returns whether it did so; asking for the
// present state costs no command. The bit in the word is the record of that state, so it must be
// changed here together with the command.
bool CKRDLCrunnerbase::switchBlower(bool off, uint32_t* word)
{
    if (off && (*word & FLAG_BLOWER_OFF) == 0) {
        *word |= FLAG_BLOWER_OFF;
        check(RD_wSetLayerBlower(0), "RD_wSetLayerBlower");
        return true;
    }
    if (!off && (*word & FLAG_BLOWER_OFF) != 0) {
        *word &= ~FLAG_BLOWER_OFF;
        check(RD_wSetLayerBlower(1), "RD_wSetLayerBlower");
        return true;
    }
    return false;
}

void CKRDLCrunnerbase::setBlowerOff(bool off) { switchBlower(off, &m_uCommandFlags); }

// Assigns the whole word, dropping laser and other bits from before, so it belongs ahead of the
// first getCommandFlags call.
void CKRDLCrunnerbase::initCommandFlags(uint32_t* word)
{
    *word = FLAG_START | FLAG_BLOWER_OFF;
    CKDevice* device = getDevice();
    if (device != nullptr && device->m_iMachineMode == 1)
        *word |= FLAG_Y_UNUSED | FLAG_Z_UNUSED; // X and U in use
    else
        *word |= FLAG_Z_UNUSED | FLAG_U_UNUSED; // X and Y in use
    switchBlower(true, word);
}

// Updates the stored word and returns it, not a changed copy. Laser bits accumulate while laserOn
// is true; a call with false is what clears them both. Head type 4 defers to the sub-type, where 1
// is left, 2 is right and 4 is both, and another sub-type leaves the bits as they were.
int CKRDLCrunnerbase::getCommandFlags(bool laserOn)
{
    uint32_t& w = m_uCommandFlags;
    if (!laserOn) {
        w &= ~(FLAG_LEFT_LASER | FLAG_RIGHT_LASER);
    } else {
        switch (m_iHeadType) {
        case 2: w |= FLAG_RIGHT_LASER; break;
        case 4:
            if (m_iSubHeadType == 1)
                w |= FLAG_LEFT_LASER;
            else if (m_iSubHeadType == 2)
                w |= FLAG_RIGHT_LASER;
            else if (m_iSubHeadType == 4)
                w |= FLAG_LEFT_LASER | FLAG_RIGHT_LASER;
            break;
        default: w |= FLAG_LEFT_LASER; break;
        }
    }
    return static_cast<int>(w);
}

// ---- Geometry ----

CKRect CKRDLCrunnerbase::getListBBox(CKObList* elements, CKTransformer* t)
{
    // The default box is both the start of the union and the result for a null or empty list.
    CKRect box;
    if (elements == nullptr)
        return box;
    for (POSITION pos = elements->GetHeadPosition(); pos != nullptr;) {
        CKElement* e = elementAt(elements, pos);
        if (e == nullptr)
            continue;
        CKRect b = e->getBBox();
        if (t != nullptr)
            t->transform(b);
        box.unionRect(b);
    }
    return box;
}

// Starts from the place where the output transformer puts the origin, so that point widens the
// result. With fromFirst the first element's box takes its place; for an empty list the
// transformed origin remains.
CKRect CKRDLCrunnerbase::getOutputBBox(CKObList* elements, bool fromFirst)
{
    CKRect box(0, 0, 0, 0);
    m_OutputTransformer.transform(box);
    if (elements != nullptr && !elements->IsEmpty() && fromFirst) {
        if (auto* first = static_cast<CKElement*>(elements->GetHead()))
            box = first->getBBox();
    }
    box.unionRect(getListBBox(elements, nullptr));
    return box;
}

// Finds the largest acceleration along the path at which neither axis exceeds its own limit. For a
// move of (30, 40), length 50, with limits of 3000 in X and 2000 in Y, X allows 50 / 30 * 3000 =
// 5000 and Y allows 50 / 40 * 2000 = 2500, so 2500 is returned.
double CKRDLCrunnerbase::idleAcceleration(const CKPoint& p) const
{
    const double dx = p.x - m_ptCurrent.x;
    const double dy = p.y - m_ptCurrent.y;
    const double len = std::sqrt(dx * dx + dy * dy);
    // Written as a negation so that a NaN length is caught along with zero, before the divisions.
    if (!(len > 0.0))
        return m_dIdleAccelX;
    // An axis that does not move sets no limit: its infinite value loses the comparison below.
    const double ay = dy != 0.0 ? std::fabs(len / dy * m_dIdleAccelY) : HUGE_VAL;
    const double ax = dx != 0.0 ? std::fabs(len / dx * m_dIdleAccelX) : HUGE_VAL;
    return std::min(ax, ay);
}

void CKRDLCrunnerbase::moveToPoint(const CKPoint& p, double speed)
{
    // Needs the old m_ptCurrent, as do the preview and the statistics, so all three come before
    // the position is updated.
    const double acc = idleAcceleration(p);
    if (isPreviewOn())
        drawPreviewMove(m_ptCurrent, p, false, -1);
    CKDevice* device = getDevice();
    const CKRDMotionPara* rd = device != nullptr ? device->getRDMotionPara() : nullptr;
    const double noload = rd != nullptr ? rd->m_dNoloadSpeeds : speed;
    addMoveStatistics(m_ptCurrent, p, false, MOVE_CONSTANT, speed, noload, noload, acc);
    // The current position is kept in untransformed coordinates; a transformed copy goes to the
    // controller. Storing q here would transform the start of the next move twice.
    m_ptCurrent = p;
    CKPoint q = p;
    m_OutputTransformer.transform(q);
    check(RD_wMoveTo(q.x, q.y), "RD_wMoveTo");
}

// The laser-on counterpart of moveToPoint, with the same order of steps. The three speeds go into
// the statistics and are not sent with the line.
void CKRDLCrunnerbase::lineToPoint(const CKPoint& p, double s1, double s2, double s3)
{
    if (isPreviewOn())
        drawPreviewMove(m_ptCurrent, p, true, -1);
    CKDevice* device = getDevice();
    const CKRDMotionPara* rd = device != nullptr ? device->getRDMotionPara() : nullptr;
    addMoveStatistics(m_ptCurrent, p, true, MOVE_CONSTANT, s1, s2, s3, rd != nullptr ? rd->m_dXAccel : 0.0);
    m_ptCurrent = p;
    ++m_iLineCount;
    CKPoint q = p;
    m_OutputTransformer.transform(q);
    check(RD_wLineTo(q.x, q.y), "RD_wLineTo");
}
