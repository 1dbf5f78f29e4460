/*
 * Turns a drawing into the command stream of a metal-cutting machine. writeElements() runs the
 * job: after the box and border it either visits the elements in list order or, when a palette
 * layer asks for leads, passes them to layoutWithLeads(). There a CKMetalLeadLayout makes a node
 * of each path, sorts the nodes by containment, generates the leads and checks them, and only then
 * are the nodes visited. Laser and output states live in the shared m_uFlagWord, so the methods
 * that change it for one command must restore it or work on a copy.
 */
#include "orvex/armctl/metal_runner.h"

#include "orvex/armctl/arm_job_commands.h"
#include "orvex/armctl/model_runner_support.h"
#include "orvex/document/document.h"
#include "orvex/document/element_types.h"
#include "orvex/document/palettes.h"
#include "orvex/jobs/meta_path.h"
#include "orvex/settings/cut_setting.h"
#include "orvex/settings/default_work_area.h"
#include "orvex/settings/device.h"
#include "orvex/settings/energy.h"
#include "orvex/settings/index_color.h"
#include "orvex/settings/model_advanced_settings.h"
#include "orvex/settings/setting.h"
#include "platform/message_box.h"
#include "shapecore/model/compound.h"
#include "shapecore/model/exception.h"
#include "shapecore/model/lists.h"
#include "shapecore/model/path.h"
#include "shapecore/model/transformer.h"

#include <cmath>

using armjob::put16;
using armjob::put32;

namespace {

using namespace element_types;
// Both bits are cleared for a head lift, so that the word raiseHead() sends carries neither of
// them.
constexpr uint32_t LASER_BITS = (1u << 22) | (1u << 23);
constexpr int LASER_OFF_BIT = 21;
constexpr int HEAD_RAISE_BIT = 20;

constexpr const wchar_t* LEAD_OUTSIDE = L"Origination cutting line breaks bounds, please adjust it's length.";
// Shown for LEAD_MISPLACED, whether the lead failed the check on its own path or the one against
// another path.
constexpr const wchar_t* LEAD_TOO_LONG = L"Origination cutting line is too long";


} // namespace

CKArmMetalJobRunner::CKArmMetalJobRunner(CKDoc* doc, const CString& jobName, CKJobExporter* sink,
                                         CKSetting* settings, CKProgress* progress)
    : CKArmRunnerBase(doc, jobName, sink, settings, progress)
{
}

const CKQIZSetting& CKArmMetalJobRunner::qizSetting() const
{
    // Falls back to a record of defaults when the device is null or holds another kind of record.
    // The reference can therefore be used in either case, but it does not prove that the machine
    // has a focus head; adjustHead() tests that.
    return armjob::modelRecord<CKQIZSetting>(getDevice());
}

bool CKArmMetalJobRunner::adjustHead() const
{
    // Metal machines without a focus-head record have no head to raise.
    const CKDevice* device = getDevice();
    // The cast comes first because qizSetting() would answer from the defaults for a device
    // without such a record.
    return device != nullptr && dynamic_cast<const CKQIZSetting*>(device->getAdvancedSetting()) != nullptr &&
           qizSetting().m_bAdjustHead != 0;
}

uint32_t CKArmMetalJobRunner::flagWordFor(bool laserOn)
{
    // Changes the member, not a copy: commands that send m_uFlagWord later, such as the start
    // command in moveTo(), carry the same laser state.
    setLaserFlags(laserOn, false, m_uFlagWord);
    setBit(m_uFlagWord, LASER_OFF_BIT, !laserOn);
    return m_uFlagWord;
}

bool CKArmMetalJobRunner::writeLaserDwell(double ms, bool laserOn, double speed)
{
    // Bit 2 is changed for this dwell alone and put back from the saved word whether or not
    // writeDwell() succeeds. No other bit is restored.
    const uint32_t saved = m_uFlagWord;
    setBit(m_uFlagWord, 2, !laserOn);
    const bool written = writeDwell(ms, laserOn ? 1 : 0, speed);
    setBit(m_uFlagWord, 2, (saved & (1u << 2)) != 0);
    return written;
}

double CKArmMetalJobRunner::headRaiseMs() const
{
    const CKQIZSetting& s = qizSetting();
    // Revolutions per second times the length of one: 600 rpm with m_dRl 5 gives 50 mm/s, so an
    // m_iUpDist of 10 takes 200 ms. A speed of zero gives 0 ms, which makes raiseHead() write
    // nothing.
    const double mmPerSecond = s.m_iMotionRpm / 60.0 * s.m_dRl;
    return mmPerSecond > 0.0 ? s.m_iUpDist / mmPerSecond * 1000.0 : 0.0;
}

void CKArmMetalJobRunner::raiseHead()
{
    const CKQIZSetting& s = qizSetting();
    const uint32_t v = toSpeedValue(s.m_iMotionRpm / 60.0 * s.m_dRl * 1000.0);
    // The upper 16 bits of v are the divisor below; under 65536 they are zero, so the lift is left
    // out.
    if (v < 65536u)
        return;
    // Time of one count. With a range of 4, a clock of 1000 and v >> 16 equal to 8 it is 16 * 1000
    // / 8 = 2000 ns, and a lift of 200 ms becomes 100000 counts.
    const uint64_t timeNs =
        (uint64_t{1} << m_iAccelTimerRange) * static_cast<uint64_t>(m_iSystemClock) / (v >> 16);
    const double count = timeNs == 0 ? 0.0 : headRaiseMs() * 1e6 / static_cast<double>(timeNs);
    // The negated test also refuses NaN. From 2^32 on, the count would not fit its 32-bit field.
    if (!(count >= 1.0) || count >= 4294967296.0)
        return;
    // Edits a copy, so the job's own flag word is the same after the lift as before it.
    uint32_t word = m_uFlagWord & ~LASER_BITS;
    setAxisFlags(false, false, false, false, word);
    setBit(word, LASER_OFF_BIT, false);
    setBit(word, HEAD_RAISE_BIT, true);
    BYTE b[23] = {KMCMD_CONSTANT};
    b[1] = getLaserMode();
    put16(b + 2, 1000);
    put32(b + 4, word);
    put32(b + 8, static_cast<uint32_t>(count));
    put32(b + 12, 0);
    put32(b + 16, v);
    put16(b + 20, static_cast<uint32_t>(static_cast<int>(m_fPowerLevel)));
    writeCommand(b, sizeof b);
    m_iBlockByteCount += 23;
    ++m_iMotionCount;
}

void CKArmMetalJobRunner::moveTo(const CKPoint& p)
{
    // Without a cut setting there is no blower or energy to set, so the base move is enough.
    if (m_pCutSetting == nullptr) {
        CKArmRunnerBase::moveTo(p);
        return;
    }
    BYTE start[9] = {KMCMD_START_CUT};
    put32(start + 4, m_uFlagWord);
    writeCommand(start, sizeof start);
    // Tested before travelTo(), against the point the travel starts from. A move of exactly 5 mm
    // raises the head, one of 4.9 mm does not.
    if (adjustHead() && m_ptCurrent.distance(p) >= HEAD_RAISE_DISTANCE)
        raiseHead();
    blowerAroundMove(true);
    travelTo(p, idleSpeed(), m_dLowestSpeed);
    if (m_pCutSetting->m_bHuff != 0 && m_pCutSetting->m_iHuffType == 2)
        switchOutputBit2(false, m_pCutSetting->m_uiHuffDelaytime);
    const CKDevice* device = getDevice();
    // The layer's energy is limited to what the device allows, or to 100 when there is no device.
    writeLaserEnergy(clampEnergy(m_pCutSetting->m_fEnergy, device != nullptr ? device->getMaxEnergyRatio() : 100.0f,
                                 0, nullptr));
    CKArmRunnerBase::moveTo(p);
}

int CKArmMetalJobRunner::compareNodes(CObject* a, CObject* b)
{
    const int ia = static_cast<CKMetaPath*>(a)->getIndex();
    const int ib = static_cast<CKMetaPath*>(b)->getIndex();
    // Indexes below -1 are not ordered at all and compare as equal. Otherwise the larger index
    // goes first: 2 against 5 gives 1, 5 against 2 gives -1.
    if (ia < -1 || ib < -1)
        return 0;
    return ia < ib ? 1 : (ia > ib ? -1 : 0);
}

void CKArmMetalJobRunner::insertIntoTree(CKObList& top, CKMetaPath* node)
{
    if (top.IsEmpty()) {
        top.AddTail(node);
        return;
    }
    // The relations are collected first and the list is changed afterwards, so the walk never
    // stands on a removed entry.
    std::vector<CKMetaPath*> moved, enclosing;
    for (POSITION pos = top.GetHeadPosition(); pos != nullptr;) {
        auto* other = static_cast<CKMetaPath*>(top.GetNext(pos));
        const int code = node->checkEnclosed(other);
        if (code == CKMetaPath::CONTAINS_OTHER)
            moved.push_back(other);
        else if (code == CKMetaPath::INSIDE_OTHER)
            enclosing.push_back(other);
    }
    // The new node takes over the top-level nodes it contains, each with its own enclosed list. If
    // A holds B and C contains A, A moves under C and B stays under A.
    if (!moved.empty()) {
        for (CKMetaPath* m : moved) {
            top.RemoveAt(top.Find(m));
            node->getEnclosed()->InsertSort(m, &CKArmMetalJobRunner::compareNodes);
        }
        top.InsertSort(node, &CKArmMetalJobRunner::compareNodes);
        return;
    }
    if (enclosing.empty()) {
        top.InsertSort(node, &CKArmMetalJobRunner::compareNodes);
        return;
    }
    // Down the enclosed lists while a node of the list encloses it. Only the
    // first enclosing top-level node takes it: a node in two lists would be
    // cut twice.
    CKObList* list = enclosing.front()->getEnclosed();
    // Each pass goes down one level. The break is needed because pos belongs to the list just
    // left; the walk ends at a list in which no node encloses the new one.
    for (bool deeper = true; deeper;) {
        deeper = false;
        for (POSITION pos = list->GetHeadPosition(); pos != nullptr;) {
            auto* m = static_cast<CKMetaPath*>(list->GetNext(pos));
            if (node->checkEnclosed(m) == CKMetaPath::INSIDE_OTHER) {
                list = m->getEnclosed();
                deeper = true;
                break;
            }
        }
    }
    list->InsertSort(node, &CKArmMetalJobRunner::compareNodes);
}

CKMetalLeadLayout::CKMetalLeadLayout(CKObList* elements, CKColorPalette* palette) : m_Top(16)
{
    // Only fills the nodes and sources; the tree stays empty until arrange() is called.
    collect(elements, nullptr, palette);
}

CKMetalLeadLayout::~CKMetalLeadLayout()
{
    m_Top.RemoveAll();  // the nodes belong to m_Nodes
}

bool CKMetalLeadLayout::wantsLeads(CKColorPalette* palette)
{
    if (palette == nullptr)
        return false;
    // Looks at the whole palette, not at the layers in use: one layer with the setting is enough,
    // even if no element has its color.
    for (POSITION pos = palette->getIndexColorList()->GetHeadPosition(); pos != nullptr;) {
        auto* layer = static_cast<CKIndexColor*>(palette->getIndexColorList()->GetNext(pos));
        if (layer != nullptr && layer->m_CutSetting.m_bLeadCutting != 0)
            return true;
    }
    return false;
}

void CKMetalLeadLayout::collect(CKObList* elements, CKTransformer* t, CKColorPalette* palette)
{
    if (elements == nullptr)
        return;
    for (POSITION pos = elements->GetHeadPosition(); pos != nullptr;) {
        auto* e = static_cast<CKElement*>(elements->GetNext(pos));
        if (e == nullptr || e->isElementType(TYPE_GRID_DOT))
            continue;
        if (auto* path = dynamic_cast<CKPath*>(e)) {
            CKIndexColor* layer = palette != nullptr ? palette->getIndexColor(path->getColorIndex()) : nullptr;
            // The index is the node count before the push, so m_Nodes, m_Sources and the indexes
            // run in step. A path, a compound of two paths and another path get 0, 1, 2 and 3.
            m_Nodes.push_back(std::make_unique<CKMetaPath>(path, static_cast<int>(m_Nodes.size()),
                                                           layer != nullptr ? &layer->m_CutSetting : nullptr, t));
            m_Sources.push_back(path);
            continue;
        }
        auto* compound = dynamic_cast<CKCompound*>(e);
        if (compound != nullptr && (e->isElementType(TYPE_COMPOUND) || e->isElementType(TYPE_TEXT))) {
            CKTransformer scratch;
            // Nested compounds add up their transformers on the way down, so a path gets the
            // combination of all levels above it.
            CKTransformer* combined = CKTransformer::getCombinedTransformer(compound->getTransformer(), t, scratch);
            collect(compound->getChildElementList(), combined, palette);
        }
    }
}

void CKMetalLeadLayout::arrange()
{
    m_Top.RemoveAll();
    // All nodes must be in the tree before the first lead is made, since a later node can still
    // take an earlier one off the top level.
    for (const auto& n : m_Nodes)
        CKArmMetalJobRunner::insertIntoTree(m_Top, n.get());
    for (POSITION pos = m_Top.GetHeadPosition(); pos != nullptr;) {
        auto* n = static_cast<CKMetaPath*>(m_Top.GetNext(pos));
        if (n->isLeadCutting())
            n->generateLeads(false);
    }
    for (POSITION pos = m_Top.GetHeadPosition(); pos != nullptr;)
        static_cast<CKMetaPath*>(m_Top.GetNext(pos))->generateLeadsRecursive();
}

CKMetalLeadLayout::LeadCheck CKMetalLeadLayout::checkLeads(const CKPoint& workArea, int* failed) const
{
    for (const auto& n : m_Nodes) {
        if (!n->hasLead())
            continue;
        // Set before the checks, so every failing return leaves the right index behind; it becomes
        // -1 only when all leads fit.
        if (failed != nullptr)
            *failed = n->getIndex();
        if (n->isLeadOutsideWorkArea(workArea))
            return LEAD_OUTSIDE_AREA;
        bool misplaced = n->checkLeadPlacement(true, nullptr);
        // Once a contour fails, the remaining ones are no longer checked.
        for (const auto& other : m_Nodes) {
            if (!misplaced && other.get() != n.get())
                misplaced = n->checkLeadPlacement(false, other.get());
        }
        if (misplaced)
            return LEAD_MISPLACED;
    }
    if (failed != nullptr)
        *failed = -1;
    return LEADS_FIT;
}

bool CKArmMetalJobRunner::layoutWithLeads(CKObList* elements)
{
    // The layout owns the nodes, so it has to live until the visits below are done.
    CKMetalLeadLayout layout(elements, m_pDoc != nullptr ? m_pDoc->getColorPalette() : nullptr);
    layout.arrange();
    const CKDevice* device = getDevice();
    CKPoint workArea = noDeviceWorkAreaSize();
    if (device != nullptr) {
        const CKRect area = device->getWorkArea();
        workArea = CKPoint(area.right, area.bottom);
    }
    switch (layout.checkLeads(workArea)) {
    case CKMetalLeadLayout::LEAD_OUTSIDE_AREA:
        AfxMessageBox(LEAD_OUTSIDE, MB_OK);
        return false;
    case CKMetalLeadLayout::LEAD_MISPLACED:
        AfxMessageBox(LEAD_TOO_LONG, MB_OK);
        return false;
    case CKMetalLeadLayout::LEADS_FIT:
        break;
    }
    for (POSITION pos = layout.top().GetHeadPosition(); pos != nullptr;) {
        auto* n = static_cast<CKMetaPath*>(layout.top().GetNext(pos));
        // Each top-level node gets a curve number here before its visit; nodes enclosed in it get
        // none from this loop.
        writeCloseCurveNo(m_iElementNumber++);
        n->visit(this, nullptr);
    }
    return true;
}

void CKArmMetalJobRunner::writeElements(CKObList* elements, bool flag)
{
    (void)flag;
    // Done before the test for an empty list, so an empty job also starts from reset counters,
    // though it writes nothing here.
    resetJobCounters();
    if (elements == nullptr || elements->IsEmpty())
        return;
    m_dWorkDone = 0.0;
    startBox(elements, nullptr);
    // Bit 0 stays clear while border and elements are written and is set again after the last
    // element.
    setBit(m_uFlagWord, 0, false);
    if (!isPreviewOn())
        traceBorder(elements, nullptr);

    if (CKMetalLeadLayout::wantsLeads(m_pDoc != nullptr ? m_pDoc->getColorPalette() : nullptr)) {
        // A lead that fails its check ends the job as a failure after its
        // message: nothing of the drawing may be saved or sent as complete.
        if (!layoutWithLeads(elements))
            throw CKException(CString(), CKException::TYPE_CANCELLED);
    } else {
        for (POSITION pos = elements->GetHeadPosition(); pos != nullptr;) {
            auto* e = static_cast<CKElement*>(elements->GetNext(pos));
            if (e == nullptr)
                continue;
            writeCloseCurveNo(m_iElementNumber++);
            e->visit(this, nullptr);
        }
    }

    setBit(m_uFlagWord, 0, true);
    // The way back to the start point follows the same 5 mm rule as the moves between cuts.
    if (adjustHead() && m_ptCurrent.distance(m_ptStart) >= HEAD_RAISE_DISTANCE)
        raiseHead();
    switchOutputBit2(true, m_uSimulationInterval);
    fanOffAtEnd();
    travelTo(m_ptStart, m_device.idleSpeed, m_dLowestSpeed);
    CKDevice* device = getDevice();
    // The delay is held in seconds: a value of 3 gives a dwell of 3000 ms with the laser off.
    if (device != nullptr && device->m_iStartup == 2 && device->m_iRepeatDelayTime != 0)
        writeLaserDwell(device->m_iRepeatDelayTime * 1000.0, false, m_device.idleSpeed);
}
