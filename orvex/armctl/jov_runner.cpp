/*
 * Compiles a list of elements into a job for two heads, the second of which uses a tool that the Z
 * motor turns to face the cutting direction. writeElements resets the state, splits the list by
 * head, and walks each group after switchToHead has shifted the current point by the distance
 * between the heads. While the second head is active, the move and segment methods lift, turn and
 * lower the tool around the inherited output. They share the flag word, the last tool direction
 * and the summed head offsets, so the job's end takes the offsets off again and turns the tool
 * back.
 */
#include "orvex/armctl/jov_runner.h"

#include "orvex/armctl/arm_job_commands.h"
#include "orvex/armctl/element_wrappers.h"
#include "orvex/armctl/model_runner_support.h"
#include "orvex/document/document.h"
#include "orvex/document/element_types.h"
#include "orvex/document/palettes.h"
#include "orvex/jobs/planner_records.h"
#include "orvex/jobs/speed_ramps.h"
#include "orvex/settings/cut_setting.h"
#include "orvex/settings/device.h"
#include "orvex/settings/engrave_setting.h"
#include "orvex/settings/index_color.h"
#include "orvex/settings/model_advanced_settings.h"
#include "orvex/settings/motor_setting.h"
#include "orvex/settings/setting.h"
#include "shapecore/model/compound.h"
#include "shapecore/model/lists.h"
#include "shapecore/model/path.h"

#include <cmath>

using armjob::put16;
using armjob::put32;

namespace {

using namespace element_types;
constexpr uint32_t LASER_BITS = (1u << 22) | (1u << 23);
// Set means the tool is up, clear means it is down.
constexpr int TOOL_BIT = 3;


// The angle of a direction in [0, 2*pi).
double angleOf(const CKVector& v)
{
    // The length must not be zero, which turnTool checks beforehand. The clamp keeps a rounding
    // error just past 1 from making acos return NaN.
    const double length = std::hypot(v.x, v.y);
    double a = std::acos(std::max(-1.0, std::min(1.0, v.x / length)));
    // acos covers only 0 to pi, so a downward direction is mirrored: (0, -1) gives pi/2, then
    // 3*pi/2. A y within 0.0001 below zero counts as level, so noise does not turn an angle of 0
    // into nearly 2*pi.
    if (v.y < 0.0 && std::fabs(v.y) > 0.0001)
        a = 2.0 * M_PI - a;
    return a;
}

// The first path of a text (depth first), or null.
CKPath* firstPathOf(CKElement* e)
{
    if (auto* path = dynamic_cast<CKPath*>(e))
        return path;
    auto* compound = dynamic_cast<CKCompound*>(e);
    CKObList* children = compound != nullptr ? compound->getChildElementList() : nullptr;
    if (children == nullptr)
        return nullptr;
    for (POSITION pos = children->GetHeadPosition(); pos != nullptr;) {
        if (CKPath* p = firstPathOf(static_cast<CKElement*>(children->GetNext(pos))))
            return p;
    }
    return nullptr;
}

} // namespace

CKArmJOVJobRunner::CKArmJOVJobRunner(CKDoc* doc, const CString& jobName, CKJobExporter* sink,
                                     CKSetting* settings, CKProgress* progress)
    : CKArmRunnerBase(doc, jobName, sink, settings, progress)
{
}

const CKJOVAdvancedSetting& CKArmJOVJobRunner::jovSetting() const
{
    return armjob::modelRecord<CKJOVAdvancedSetting>(getDevice());
}

void CKArmJOVJobRunner::useDevice(CKDevice* device)
{
    CKArmRunnerBase::useDevice(device);
    // X and Y in use, Z and U not; output 4 follows the fan control.
    setAxisFlags(true, true, false, false, m_uFlagWord);
    setBit(m_uFlagWord, 4, device != nullptr && device->getFanControl() != 0);
}

void CKArmJOVJobRunner::resetJobCounters()
{
    CKArmRunnerBase::resetJobCounters();
    m_bSecondHead = false;
    // Each job assumes that the tool starts along +x; writeElements turns it back there at its
    // end, which keeps this true for the next job.
    m_toolDirection = CKVector(1.0, 0.0);
    m_ptLast = CKPoint(-1.0, -1.0);
    m_dOffsetX = 0.0;
    m_dOffsetY = 0.0;
}

uint32_t CKArmJOVJobRunner::flagWordFor(bool laserOn)
{
    // The laser bits change in the member itself, not just in the returned value, so they stay off
    // for later commands too.
    if (!laserOn) {
        m_uFlagWord &= ~LASER_BITS;
        return m_uFlagWord;
    }
    const bool xInUse = (m_uFlagWord & ARM_FLAG_X_UNUSED) == 0;
    setLaserFlags(xInUse && !m_bSecondHead, m_bSecondHead, m_uFlagWord);
    return m_uFlagWord;
}

void CKArmJOVJobRunner::raiseTool(bool up)
{
    // Asking for the state the tool is already in costs no dwell, so callers may repeat the
    // request freely.
    if (((m_uFlagWord >> TOOL_BIT) & 1u) == (up ? 1u : 0u))
        return;
    setBit(m_uFlagWord, TOOL_BIT, up);
    writeDwell(500.0, 0, m_device.idleSpeed);
}

void CKArmJOVJobRunner::turnBy(double degrees)
{
    const CKDevice* device = getDevice();
    const CKMotorSetting* z = device != nullptr ? device->getMotor(CKDevice::AXIS_Z) : nullptr;
    if (z == nullptr)
        return;
    // With 10000 pulses per revolution, -270 degrees gives -7500 pulses. A turn that rounds to
    // zero pulses writes nothing.
    const int pulses = static_cast<int>(roundHalfAwayFromZero(degrees / 360.0 * z->m_uiRp));
    if (pulses == 0)
        return;
    const double zPpm = device->m_dRealZRl > 0.0 ? z->m_uiRp / device->m_dRealZRl : 0.0;
    // Only Z may move in this command. The axis bits are changed in a local copy, so the following
    // X/Y moves keep their own.
    uint32_t flags = flagWordFor(false) | ARM_FLAG_X_UNUSED | ARM_FLAG_Y_UNUSED | ARM_FLAG_U_UNUSED;
    flags &= ~ARM_FLAG_Z_UNUSED;
    BYTE b[23] = {KMCMD_CONSTANT};
    b[1] = getLaserMode();
    put16(b + 2, 1000);
    put32(b + 4, flags);
    // A negative count goes out in two's complement, which carries the turning direction.
    put32(b + 8, static_cast<uint32_t>(pulses));
    put32(b + 12, 0);
    put32(b + 16, toSpeedValue(z->m_dRunSpeed * zPpm));
    put16(b + 20, 0);
    writeCommand(b, sizeof b);
    m_iBlockByteCount += 23;
    ++m_iMotionCount;
}

void CKArmJOVJobRunner::turnTool(const CKVector& direction, bool cutFollows)
{
    double a = 0.0;
    // A direction without length has no angle: the turn is skipped, but the tool is still raised
    // or lowered at the end.
    const bool degenerate = std::hypot(direction.x, direction.y) <= 0.0001 ||
                            std::hypot(m_toolDirection.x, m_toolDirection.y) <= 0.0001;
    if (!degenerate)
        a = angleOf(direction) - angleOf(m_toolDirection);
    // No turn for no change, nor for a change of exactly +pi (the tool cuts
    // both ways along a line).
    if (std::fabs(a) > 0.001 && std::fabs(a - M_PI) > 0.001) {
        // Takes the shorter way round: from 10 to 350 degrees the difference of 340 becomes -20,
        // which also stays below the lifting limit.
        if (a > M_PI)
            a -= 2.0 * M_PI;
        else if (a < -M_PI)
            a += 2.0 * M_PI;
        const double length = std::hypot(direction.x, direction.y);
        m_toolDirection = CKVector(direction.x / length, direction.y / length);
        const double f = a / M_PI * 180.0;
        const CKJOVAdvancedSetting& s = jovSetting();
        // Whole teeth ratio; a gear without teeth on the motor turns nothing.
        const unsigned ratio1 = static_cast<unsigned>(s.m_iRatio1);
        // Integer division drops the remainder: 60 over 20 gives 3, but 50 over 20 gives 2. With
        // 3, a 90 degree change turns the motor by -270 degrees.
        const unsigned g = ratio1 == 0 ? 0u : static_cast<unsigned>(s.m_iRatio2) / ratio1;
        const bool toolDown = ((m_uFlagWord >> TOOL_BIT) & 1u) == 0;
        // Turns of up to 30 degrees are made with the tool down. A larger one lifts it first and
        // waits after turning; a tool already up needs neither.
        if (std::fabs(f) > 30.0 && toolDown) {
            raiseTool(true);
            turnBy(-f * g);
            writeDwell(1000.0, 0, m_device.idleSpeed);
        } else {
            turnBy(-f * g);
        }
    }
    // Runs even without a turn, since this is what lowers the tool for a cut after a travel.
    raiseTool(!cutFollows);
}

void CKArmJOVJobRunner::beforeCutSegment(const CKVector& direction, bool laserOn)
{
    if (m_bSecondHead)
        turnTool(direction, laserOn);
}

void CKArmJOVJobRunner::idleMoveTo(const CKPoint& p)
{
    blowerAroundMove(true);
    if (m_bSecondHead)
        raiseTool(true);
    travelTo(p, idleSpeed(), m_dLowestSpeed);
}

void CKArmJOVJobRunner::writePlannedSegment(CKPulsePoint* point)
{
    // Leaving before the lift spares an empty segment the tool's dwell.
    if (point == nullptr || (point->m_iStartDx == 0 && point->m_iStartDy == 0))
        return;
    blowerAroundMove(true);
    if (m_bSecondHead)
        raiseTool(true);
    writePlannedMove(point);
}

int CKArmJOVJobRunner::beginElement(CKElement* e, CKTransformer* t)
{
    const int passes = CKArmRunnerBase::beginElement(e, t);
    // The piece along the first segment (a negative cutting reserve) is
    // cut by head 1 only.
    if (m_bSecondHead && dynamic_cast<CKPath*>(e) != nullptr)
        m_Overcut.DeleteAll();
    return passes;
}

void CKArmJOVJobRunner::endElement(CKElement* e)
{
    auto* path = dynamic_cast<CKPath*>(e);
    if (path == nullptr || !m_bSecondHead) {
        CKArmRunnerBase::endElement(e);
        return;
    }
    if (m_pCutSetting == nullptr)
        return;
    // Head 2: no reserve; its segments turn the tool as they are written.
    writePathContour(path, m_bCompensate, false);
    if (m_pCutSetting != nullptr && m_pCutSetting->m_bHuff != 0 && m_pCutSetting->m_iHuffType != 1)
        switchOutputBit2(true, m_pCutSetting->m_uiHuffDelaytime);
    // The setting serves one element only; a further call without a new one returns above.
    m_pCutSetting = nullptr;
}

int CKArmJOVJobRunner::headOf(CKElement* e)
{
    int type = 1;
    CKPath* path = e->isElementType(TYPE_PATH) ? dynamic_cast<CKPath*>(e)
                   : e->isElementType(TYPE_TEXT) ? firstPathOf(e)
                                                 : nullptr;
    if (path != nullptr) {
        CKColorPalette* palette = m_pDoc != nullptr ? m_pDoc->getColorPalette() : nullptr;
        if (CKIndexColor* layer = palette != nullptr ? palette->getIndexColor(path->getColorIndex()) : nullptr)
            type = layer->m_CutSetting.m_iHeadType;
    } else if (e->isElementType(TYPE_ENGRAVE_AREA)) {
        if (CKEngraveSetting* layer = engravingLayerOf(e))
            type = layer->m_iHeadType;
    }
    // A text is judged by its first path alone, and whatever has no layer or another head type
    // goes to head 1.
    return type == 2 ? 2 : 1;
}

void CKArmJOVJobRunner::switchToHead(int head)
{
    if (head == m_iCurrentHead)
        return;
    const CKJOVAdvancedSetting& s = jovSetting();
    if (head == 2) {
        m_bSecondHead = true;
        // The machine does not move here; the same position is restated for the other head. With a
        // distance of 100, x = 10 becomes 110, and the offset remembers the 100.
        m_ptCurrent.x += s.m_dTwoHeadDistance;
        m_ptCurrent.y += s.m_dTwoHeadDistY;
        m_dOffsetX += s.m_dTwoHeadDistance;
        m_dOffsetY += s.m_dTwoHeadDistY;
    } else if (head == 1) {
        m_bSecondHead = false;
        m_ptCurrent.x -= s.m_dTwoHeadDistance;
        m_ptCurrent.y -= s.m_dTwoHeadDistY;
        m_dOffsetX -= s.m_dTwoHeadDistance;
        m_dOffsetY -= s.m_dTwoHeadDistY;
        // Needed here because idleMoveTo no longer lifts the tool once head 1 is active.
        raiseTool(true);
    }
    m_iCurrentHead = head;
}

void CKArmJOVJobRunner::writeElements(CKObList* elements, bool flag)
{
    (void)flag;
    resetJobCounters();
    if (elements == nullptr || elements->IsEmpty())
        return;
    m_iCurrentHead = 1;
    startBox(elements, nullptr);
    CKElementWrappers heads(2);
    heads.split(elements, nullptr, [this](CKElement* e) { return headOf(e) == 2 ? 1 : 0; });
    const bool secondFirst = jovSetting().m_iHeadType == 2;
    std::vector<CKCompound*>* order[2] = {&heads.list(secondFirst ? 1 : 0), &heads.list(secondFirst ? 0 : 1)};

    writeStartCut();
    for (std::vector<CKCompound*>* list : order) {
        // An empty group must not reach front(), and it causes no head switch.
        if (list->empty())
            continue;
        switchToHead(headOf(CKElementWrappers::elementOf(list->front())));
        walkWrappedElements(*list);
    }

    switchOutputBit2(true, m_uSimulationInterval);
    // If head 2 worked last, this returns the point to head 1's terms, 110 back to 10; after head
    // 1 the offsets have cancelled out. The final travel depends on it.
    m_ptCurrent.x -= m_dOffsetX;
    m_ptCurrent.y -= m_dOffsetY;
    // Raised first, so that the turn back needs no lift or wait of its own.
    raiseTool(true);
    turnTool(CKVector(1.0, 0.0), false);
    fanOffAtEnd();
    travelTo(m_ptStart, m_device.idleSpeed, m_dLowestSpeed);
    CKDevice* device = getDevice();
    if (device != nullptr && device->m_iStartup == 2 && device->m_iRepeatDelayTime != 0)
        writeDwell(device->m_iRepeatDelayTime * 1000.0, 0, m_device.idleSpeed);
}
