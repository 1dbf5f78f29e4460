// The U-TORQ job compiler: a single-head job, or pairs of identical
// elements cut with both heads at once.
#include "orvex/armctl/utorq_runner.h"

#include "orvex/armctl/model_runner_support.h"
#include "orvex/document/document.h"
#include "orvex/settings/advanced_setting.h"
#include "orvex/settings/control_para.h"
#include "orvex/settings/default_work_area.h"
#include "orvex/settings/device.h"
#include "orvex/settings/motion_para.h"
#include "orvex/settings/setting.h"
#include "shapecore/model/compound.h"
#include "shapecore/model/element.h"
#include "shapecore/model/lists.h"
#include "shapecore/model/root_compound.h"

namespace {

// Stands in when the device has no U-TORQ settings. It is built once and lives until the program
// ends, so references to it stay valid.
const CKUTORQSetting& defaults()
{
    static const CKUTORQSetting record;
    return record;
}

// Lists of this type drop their pointers without deleting the elements, which belong to someone
// else.
struct Borrowed : CKObList {
    ~Borrowed() override { RemoveAll(); }
};

} // namespace

CKArmUTORQJobRunner::CKArmUTORQJobRunner(CKDoc* doc, const CString& jobName, CKJobExporter* sink,
                                         CKSetting* settings, CKProgress* progress)
    : CKArmTwoHeadRunner(doc, jobName, sink, settings, progress, CKTwoHeadPairing::RULE_U_TORQ)
{
    // Null when the device's advanced setting is of another type; the layouts then read
    // defaults().
    m_pAdvanced = getDevice() != nullptr ? dynamic_cast<CKUTORQSetting*>(getDevice()->getAdvancedSetting()) : nullptr;
}

void CKArmUTORQJobRunner::useDevice(CKDevice* device)
{
    CKArmTwoHeadRunner::useDevice(device);
    // The pointer belongs to the device's settings, so it must be fetched again with each new
    // device, or it would still point into the previous one.
    m_pAdvanced = device != nullptr ? dynamic_cast<CKUTORQSetting*>(device->getAdvancedSetting()) : nullptr;
}

void CKArmUTORQJobRunner::run(double firstPercent, double lastPercent, const wchar_t* path)
{
    // Cleared before the first return, so a run on an empty drawing does not keep the result of an
    // earlier one.
    m_bJobDone = false;
    if (m_pDoc != nullptr) {
        CKRootCompound* root = m_pDoc->getRootCompound();
        if (root == nullptr || root->getChildElementList() == nullptr || root->getChildElementList()->IsEmpty()) {
            armjob::tellEmptyDrawing();
            return;
        }
    }
    // The job list: one compound holding the document's elements, which
    // are detached again however the run ends.
    auto* compound = new CKCompound();
    Borrowed source;
    collectRunElements(source);
    for (POSITION pos = source.GetHeadPosition(); pos != nullptr;)
        compound->addChildElement(static_cast<CKElement*>(source.GetNext(pos)));
    // The children must leave the compound before it is deleted, because the document still owns
    // them. The list handed back by removeAllChildElements is emptied and deleted here too. A
    // destructor does this so that it also happens when runElements throws.
    struct Detach {
        CKCompound* compound;
        ~Detach()
        {
            if (CKObList* borrowed = compound->removeAllChildElements()) {
                borrowed->RemoveAll();
                delete borrowed;
            }
            delete compound;
        }
    } detach{compound};
    // Declared after detach and so destroyed before it: the list lets go of the compound first,
    // then detach deletes it.
    Borrowed list;
    list.AddTail(compound);
    runElements(firstPercent, lastPercent, path, &list, true);
}

void CKArmUTORQJobRunner::writeElements(CKObList* elements, bool flag)
{
    const CKUTORQSetting& a = m_pAdvanced != nullptr ? *m_pAdvanced : defaults();
    // Any nonzero m_iAutoCal chooses the two-head layout. The flag matters only there; the
    // single-head layout ignores it.
    if (a.m_iAutoCal != 0)
        twoHeadLayout(elements, flag);
    else
        singleHeadLayout(elements);
}

void CKArmUTORQJobRunner::writeStartSteps(CKObList* elements)
{
    CKDevice* device = getDevice();
    const CKControlPara* control = device != nullptr ? device->getControlPara() : nullptr;
    // The output is switched on before any of the moves below. The control time is multiplied by
    // 1000 and cut to a whole number, so 1.5 becomes 1500, while the fan delay further down is
    // passed on unscaled.
    if (control != nullptr && control->m_iControl != 0 && control->m_iControlType == 0)
        switchControlOutput(true, idleSpeed(), static_cast<DWORD>(control->m_fControlTime * 1000.0));
    if (m_pSettings != nullptr && m_pSettings->m_iCenterPtPosition != 0)
        moveToBoxCentre(elements, nullptr);
    if (device != nullptr && device->getFanControl() != 0)
        switchFan(true, static_cast<DWORD>(device->getFanDelay()));
    // The border comes last, after the move to the centre and the fan, and is left out in preview.
    if (!isPreviewOn())
        traceBorder(elements, nullptr);
}

void CKArmUTORQJobRunner::resetHeadDistance()
{
    const CKUTORQSetting& a = m_pAdvanced != nullptr ? *m_pAdvanced : defaults();
    if (a.m_iRightBack == 0)
        return;
    // The offset is measured from currentU, so that must be set beforehand. In the two-head layout
    // it already equals the smallest distance, and the command carries an offset of 0 pulses.
    writeAdjustHead(m_iHeadType, m_pairing.currentU, a.m_dTwoHeadMinDistance);
    m_pairing.headDistance = a.m_dTwoHeadMinDistance;
}

void CKArmUTORQJobRunner::singleHeadLayout(CKObList* elements)
{
    resetJobCounters();
    if (elements == nullptr || elements->IsEmpty())
        return;
    CKDevice* device = getDevice();
    writeStartCut();
    writeStartSteps(elements);
    resetHeadDistance();
    for (POSITION pos = elements->GetHeadPosition(); pos != nullptr;) {
        // Only compounds are cut; their children are written in list order, each with the
        // transformer of its own compound.
        auto* compound = dynamic_cast<CKCompound*>(static_cast<CKElement*>(elements->GetNext(pos)));
        if (compound == nullptr || compound->getChildElementList() == nullptr)
            continue;
        CObList* children = compound->getChildElementList();
        for (POSITION c = children->GetHeadPosition(); c != nullptr;)
            writeBodyElement(static_cast<CKElement*>(children->GetNext(c)), compound->getTransformer());
    }
    // The closing steps run once, after the last compound: output and fan first, then the way back
    // to the start point.
    switchOutputBit2(true, m_uSimulationInterval);
    fanOffAtEnd();
    travelTo(m_ptStart, idleSpeed(), m_dLowestSpeed);
    // The pause for a repeated job is written only for startup type 2 with a nonzero delay, and
    // after the return travel, so the head waits at the start point.
    if (device != nullptr && device->m_iStartup == 2 && device->m_iRepeatDelayTime != 0)
        writeDwell(device->m_iRepeatDelayTime * 1000.0, 0, idleSpeed());
}

void CKArmUTORQJobRunner::twoHeadLayout(CKObList* elements, bool feedFlag)
{
    resetJobCounters();
    if (elements == nullptr || elements->IsEmpty())
        return;
    const CKUTORQSetting& a = m_pAdvanced != nullptr ? *m_pAdvanced : defaults();
    CKDevice* device = getDevice();
    const CKRect area = device != nullptr ? device->getWorkArea()
                                          : (m_pSettings != nullptr ? m_pSettings->getWorkArea() : noDeviceWorkArea());
    // Puts the current point in the corner where the head starts, before the first move is
    // measured from it. In an area of 1300 by 900, type 1 gives (1300, 0), type 2 (0, 900) and
    // type 3 (1300, 900); other values, or no device, give the origin.
    switch (device != nullptr ? device->getStartPositionType() : 0) {
    case 1:
        m_ptCurrent = CKPoint(area.width(), 0.0);
        break;
    case 2:
        m_ptCurrent = CKPoint(0.0, area.height());
        break;
    case 3:
        m_ptCurrent = CKPoint(area.width(), area.height());
        break;
    default:
        m_ptCurrent = CKPoint(0.0, 0.0);
        break;
    }
    // The pairing reads its limits from these fields, so they are filled before pairByHalves runs.
    // writePairItems uses its own copy of the smallest distance.
    m_pairing.tolerance = a.m_dDegreen;
    m_pairing.minDistance = a.m_dTwoHeadMinDistance;
    m_dMinHeadDistance = a.m_dTwoHeadMinDistance;
    writeStartCut();
    const CKMotionPara* motion = device != nullptr ? device->getMotionPara() : nullptr;
    if (motion != nullptr && motion->m_iCompensate != 0)
        moveOffToCentre();
    writeStartSteps(elements);
    // The layout takes the U axis to stand at the smallest distance at the start. This has to come
    // before resetHeadDistance and the first moveUTo, which both work from currentU.
    m_pairing.currentU = a.m_dTwoHeadMinDistance;
    m_pairing.headDistance = a.m_dTwoHeadMinDistance;
    setHeadMode(4, 4);
    resetHeadDistance();
    for (POSITION pos = elements->GetHeadPosition(); pos != nullptr;) {
        auto* compound = dynamic_cast<CKCompound*>(static_cast<CKElement*>(elements->GetNext(pos)));
        if (compound == nullptr)
            continue;
        CKObList* children = compound->getChildElementList();
        if (children == nullptr || children->IsEmpty())
            return;
        std::vector<CKPairItem> items;
        // The items point into the compound's children without owning them, so the children must
        // stay alive until writePairItems has finished.
        m_pairing.pairByHalves(*children, items);
        writePairItems(items, compound->getTransformer(), area.width());
        if (feedFlag) {
            // Sends U home after each compound, before the gantry travels back. currentU is then 0
            // while headDistance keeps its value, so the next pair at 200 mm gets a full U move of
            // 200.
            moveUTo(0.0);
            switchOutputBit2(true, 0);
            travelTo(m_ptStart, idleSpeed(), m_dLowestSpeed);
        }
    }
}
