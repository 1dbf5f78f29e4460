// Single-axis moves, the head-distance command and the pair writer of the
// two-head and feeding machines' job compilers.
#include "orvex/armctl/two_head_runner.h"

#include "orvex/armctl/arm_job_commands.h"
#include "orvex/jobs/speed_ramps.h"
#include "orvex/jobs/strip_partition.h"
#include "orvex/settings/device.h"
#include "orvex/settings/motor_setting.h"
#include "shapecore/model/compound.h"
#include "shapecore/model/element.h"
#include "shapecore/model/lists.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

// Stores the low 16 bits, low byte first: DA_AXIS_MOVE, 5792 or 0x16A0, becomes A0 16. Higher bits
// are dropped without notice.
void put16(BYTE* p, uint32_t v)
{
    p[0] = static_cast<BYTE>(v & 0xFF);
    p[1] = static_cast<BYTE>((v >> 8) & 0xFF);
}

// Low byte first as well. Signed pulse counts are cast to uint32_t by the callers, so -1 is stored
// as FF FF FF FF.
void put32(BYTE* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<BYTE>((v >> (8 * i)) & 0xFF);
}

// Mask of the four axis bits that writeAxisMove replaces in the job's flag word; the other flags
// pass through unchanged.
constexpr uint32_t AXIS_BITS = ARM_FLAG_X_UNUSED | ARM_FLAG_Y_UNUSED | ARM_FLAG_Z_UNUSED | ARM_FLAG_U_UNUSED;

} // namespace

CKArmTwoHeadRunner::CKArmTwoHeadRunner(CKDoc* doc, const CString& jobName, CKJobExporter* sink,
                                       CKSetting* settings, CKProgress* progress, CKTwoHeadPairing::Rule rule)
    : CKArmRunnerBase(doc, jobName, sink, settings, progress), m_pStrips(new CKObList(10)), m_pairing(rule)
{
}

// The strips are deleted before the list that holds them, because the runner owns both.
CKArmTwoHeadRunner::~CKArmTwoHeadRunner()
{
    clearStrips();
    delete m_pStrips;
}

void CKArmTwoHeadRunner::clearStrips()
{
    if (m_pStrips != nullptr)
        m_pStrips->DeleteAll();
}

// Null without a device as well; moveXBy and moveUTo then fall back to fixed speed or acceleration
// values.
CKMotorSetting* CKArmTwoHeadRunner::motorOf(int axis) const
{
    CKDevice* device = getDevice();
    return device != nullptr ? device->getMotor(static_cast<CKDevice::Axis>(axis)) : nullptr;
}

bool CKArmTwoHeadRunner::prepare(CKObList* elements)
{
    // The children still belong to their compounds, so the destructor only drops the pointers,
    // also when the base's preparation throws.
    struct Borrowed : CKObList {
        ~Borrowed() override { RemoveAll(); }
    } children;
    if (elements != nullptr) {
        for (POSITION pos = elements->GetHeadPosition(); pos != nullptr;) {
            // Top-level elements that are not compounds are skipped. Only one level is opened: a
            // compound inside a compound is handed on as one element.
            auto* compound = dynamic_cast<CKCompound*>(static_cast<CKElement*>(elements->GetNext(pos)));
            if (compound == nullptr || compound->getChildElementList() == nullptr)
                continue;
            CObList* list = compound->getChildElementList();
            for (POSITION c = list->GetHeadPosition(); c != nullptr;)
                children.AddTail(list->GetNext(c));
        }
    }
    return CKArmRunnerBase::prepare(&children);
}

bool CKArmTwoHeadRunner::writeAxisMove(int first, int second, uint32_t axisBits, double distance,
                                       double pulsesPerMm, double topSpeed, double lowSpeed, double accel,
                                       uint16_t dA, bool clearLaser, uint32_t lightOut)
{
    // The axis with more pulses gives the length of the move: first = -1200 and second = 0 give P
    // = 1200. When both round to 0, nothing is written and the answer is false.
    const uint32_t P = static_cast<uint32_t>(std::max(std::abs(first), std::abs(second)));
    if (P == 0)
        return false;
    uint32_t flags = (m_uFlagWord & ~AXIS_BITS) | (axisBits & AXIS_BITS);
    if (clearLaser)
        flags &= ~(ARM_FLAG_LEFT_LASER | ARM_FLAG_RIGHT_LASER);
    const double d = std::fabs(distance);
    // Equal speeds take the ramped branch; here the move runs at lowSpeed, not at the smaller
    // topSpeed.
    if (topSpeed < lowSpeed) {
        const uint32_t v = toSpeedValue(lowSpeed * pulsesPerMm);
        BYTE b[23] = {};
        b[0] = KMCMD_CONSTANT;
        b[1] = getLaserMode();
        put16(b + 2, dA);
        put32(b + 4, flags);
        put32(b + 8, static_cast<uint32_t>(first));
        put32(b + 12, static_cast<uint32_t>(second));
        put32(b + 16, v);
        // Only the low 16 bits of lightOut are kept, and the last byte of the record stays 0.
        put16(b + 20, lightOut);
        writeCommand(b, sizeof b);
        finishMove(KMCMD_CONSTANT, first, second, v, v, v, 0, false, flags, sizeof b);
        return true;
    }
    // The two equal ramps between the low speed and v need (v^2 - low^2) / accel mm. With low =
    // 10, top = 500, accel = 3000 and d = 1 that is 83.3 mm, too long, so v becomes sqrt(100 +
    // 3000), about 55.7 mm/s. With a low speed or acceleration of 0 the test is skipped, which
    // also avoids dividing by 0.
    double v = topSpeed;
    // The top speed the distance allows: the peak of the triangular
    // profile from the low speed, never below the low speed itself.
    if (lowSpeed > 0.0 && accel > 0.0 && std::fabs(v * v - lowSpeed * lowSpeed) / accel > d)
        v = std::min(topSpeed, std::sqrt(lowSpeed * lowSpeed + accel * d));
    const uint32_t vs = toSpeedValue(lowSpeed * pulsesPerMm);
    uint32_t peak = toSpeedValue(v * pulsesPerMm);
    const uint32_t acc = toAccelValue(accel * pulsesPerMm);
    const uint32_t down = limitPeakSpeed(peak, vs, 0, P, acc);
    BYTE b[43] = {};
    b[0] = KMCMD_SHIFT_AD;
    b[1] = getLaserMode();
    put16(b + 2, dA);
    put32(b + 4, flags);
    put32(b + 8, static_cast<uint32_t>(first));
    put32(b + 12, static_cast<uint32_t>(second));
    put32(b + 16, vs);
    put32(b + 20, peak);
    put32(b + 24, 0);
    put32(b + 28, acc);
    put32(b + 32, acc);
    // Pulse at which the last ramp begins, counted from the start: P = 1000 and down = 300 give
    // 700. A ramp as long as the move or longer gives 0, because the unsigned subtraction would
    // wrap round.
    put32(b + 36, down >= P ? 0u : P - down);
    put16(b + 40, lightOut);
    writeCommand(b, sizeof b);
    finishMove(KMCMD_SHIFT_AD, first, second, vs, peak, 0, acc, false, flags, sizeof b);
    return true;
}

void CKArmTwoHeadRunner::moveXBy(double d)
{
    if (std::fabs(d) <= 0.001)
        return;
    const double ppm = m_dPulsesPerMmX;
    // The pulses are rounded, but the unrounded d goes along for the speed limit: at 100 pulses
    // per mm, 12.345 mm becomes 1235 pulses.
    const int pulses = static_cast<int>(roundHalfAwayFromZero(d * ppm));
    const CKMotorSetting* x = motorOf(CKDevice::AXIS_X);
    writeAxisMove(pulses, 0, ARM_FLAG_Y_UNUSED | ARM_FLAG_Z_UNUSED | ARM_FLAG_U_UNUSED, d, ppm, idleSpeed(),
                  m_dLowestSpeed, x != nullptr ? x->m_iShiftAccel : 3000.0, DA_AXIS_MOVE, true, 0);
}

void CKArmTwoHeadRunner::moveUTo(double p)
{
    if (std::fabs(p - m_pairing.currentU) <= 0.001)
        return;
    const double d = p - m_pairing.currentU;
    // The next U distance is measured from this value, so it has to follow the axis: from 150 to
    // 220 the move is +70 mm. It is replaced only after d has been taken from the old one.
    m_pairing.currentU = p;
    const double ppm = m_dPulsesPerMmU;
    const int pulses = static_cast<int>(roundHalfAwayFromZero(d * ppm));
    const CKMotorSetting* u = motorOf(CKDevice::AXIS_U);
    writeAxisMove(0, pulses, ARM_FLAG_X_UNUSED | ARM_FLAG_Y_UNUSED | ARM_FLAG_Z_UNUSED, d, ppm,
                  u != nullptr ? u->m_dRunSpeed : 100.0, m_dLowestSpeed, u != nullptr ? u->m_iShiftAccel : 3000.0,
                  DA_AXIS_MOVE, true, 0);
}

void CKArmTwoHeadRunner::moveZBy(double d, double pulsesPerMm, double topSpeed, double lowSpeed, double accel)
{
    const int pulses = static_cast<int>(roundHalfAwayFromZero(d * pulsesPerMm));
    // Z uses the first pulse field, like X; only the axis bits tell the two apart.
    writeAxisMove(pulses, 0, ARM_FLAG_X_UNUSED | ARM_FLAG_Y_UNUSED | ARM_FLAG_U_UNUSED, d, pulsesPerMm, topSpeed,
                  lowSpeed, accel, DA_FEED_MOVE, false, 0);
}

void CKArmTwoHeadRunner::writeAdjustHead(int headMode, double a, double b)
{
    // The distance is checked before any byte of the command is built.
    refuseUnfitHeadDistance(b);
    BYTE c[9] = {};
    c[0] = KMCMD_ADJUST_HEAD;
    c[1] = headMode == 1 || headMode == 4 ? 0x11 : (headMode == 2 ? 0x01 : 0x10);
    put16(c + 2, static_cast<uint32_t>(static_cast<int>(roundHalfAwayFromZero(b))));
    // Positive when the heads come closer: a = 200, b = 150 and 100 pulses per mm give 5000.
    // Neither currentU nor headDistance is changed here, so the caller has to keep them in step.
    put32(c + 4, static_cast<uint32_t>(static_cast<int>(roundHalfAwayFromZero(m_dPulsesPerMmU * (a - b)))));
    writeCommand(c, sizeof c);
}

void CKArmTwoHeadRunner::writePairItems(std::vector<CKPairItem>& items, CKTransformer* t, double workWidth)
{
    setHeadMode(4, 4);
    for (const CKPairItem& item : items) {
        CKElement* e = item.element;
        if (e == nullptr)
            continue;
        // A pair takes one number for both copies, and an item without an element takes none.
        writeCloseCurveNo(m_iElementNumber++);
        CKRect box;
        e->updateBBox(box, t);
        CKStripPartition::zeroTinyRectValues(box);
        // Only the left copy is visited, as the second head cuts the right one in the same motion.
        // Both axes and m_dHeadDistance must therefore be set before the visit.
        if (item.kind == CKPairItem::PAIR) {
            m_iSubHeadType = 4;
            m_pairing.headDistance = item.distance;
            moveXBy(box.left - m_ptCurrent.x);
            moveUTo(m_pairing.headDistance);
            m_dHeadDistance = m_pairing.headDistance;
            e->visit(this, t);
            continue;
        }
        const double C = (box.left + box.right) / 2.0;
        const double X = m_ptCurrent.x;
        const double U = m_pairing.headDistance;
        // The first head stands at X, the second at X + U. With X = 0, U = 200 and a box from 300
        // to 340, the centre 320 is 120 from the second head and 320 from the first, so the second
        // is nearer. A tie goes to the first head.
        const bool secondNearer = std::fabs(C - (X + U)) < std::fabs(C - X);
        if (secondNearer && box.left > m_dMinHeadDistance) {
            // With the second head at the box's left edge, the first stands at box.left - U. A
            // left edge of 150 with U = 200 would put it at -50, so the distance shrinks to 150.
            if (box.left < U)
                m_pairing.headDistance = std::max(box.left, 0.0);
            // The second head must stand at the distance the moves assume,
            // also after the U axis went back to 0 at the end of a compound.
            moveUTo(m_pairing.headDistance);
            const double shift = m_pairing.headDistance;
            m_iSubHeadType = 2;
            m_dHeadDistance = shift;
            // m_ptCurrent follows the first head. During the visit it stands for the second one,
            // so that travel is measured from there; the same shift must come off again
            // afterwards.
            m_ptCurrent.x += shift;
            e->visit(this, t);
            m_ptCurrent.x -= shift;
            m_iSubHeadType = 4;
        } else {
            // Near the right edge the second head would pass the end of the work area: a width of
            // 1300 and a right edge of 1200 leave 100, too little for a distance of 200. U then
            // goes to the smallest distance before the cut.
            if (workWidth - box.right < m_pairing.headDistance) {
                moveUTo(m_dMinHeadDistance);
                m_pairing.headDistance = m_dMinHeadDistance;
            }
            m_iSubHeadType = 1;
            e->visit(this, t);
            m_iSubHeadType = 4;
        }
    }
    items.clear();
}
