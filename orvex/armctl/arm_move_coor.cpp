/*
 * Runs one jog at a time over a link that lives exactly as long as the jog. startMove opens the
 * link and sends the direction, stopMove or the destructor sends DIRECTION_STOP over the same
 * link, and dropLink is the one place that deletes the sink and clears the moving flag.
 */
#include "orvex/armctl/arm_move_coor.h"

#include "orvex/armctl/arm_cmd_io.h"
#include "orvex/armctl/arm_packet.h"
#include "orvex/armctl/reply_handlers.h"
#include "orvex/armctl/socket_io_job_exporter.h"
#include "orvex/settings/motor_setting.h"

#include <cmath>

namespace {

constexpr uint16_t kJogGroup = 14;
constexpr uint16_t kContinuousSub = 6;
constexpr uint16_t kRelativeSub = 8;

} // namespace

CKArmMoveCoor::~CKArmMoveCoor()
{
    // No caller names the form here, so the stop uses the one startMove stored in m_bRelative.
    if (m_pSink != nullptr && m_pSink->isConnected() && m_bMoving)
        sendJog(DIRECTION_STOP, m_bRelative, 0);
    dropLink();
}

uint32_t CKArmMoveCoor::pulsesFor(double mm, const CKMotorSetting& motor)
{
    // Written as a negated comparison so that a NaN travel is turned away together with zero and
    // negative ones.
    if (!(motor.m_dRl > 0.0))
        return 0;
    const double pulses = std::fabs(mm) * static_cast<double>(motor.m_uiRp) / motor.m_dRl;
    if (!(pulses < 4294967295.0))
        return pulses >= 4294967295.0 ? 0xFFFFFFFFu : 0u; // NaN gives no move
    // With Rp 5000 and Rl 50, a move of -10 mm gives 10 x 5000 / 50 = 1000 pulses; the sign is
    // lost, so the caller must express it through the direction code.
    return static_cast<uint32_t>(std::floor(pulses + 0.5));
}

int CKArmMoveCoor::buildJogPacket(BYTE* packet, uint16_t direction, bool relative, uint32_t pulses)
{
    const int length = relative ? RELATIVE_SIZE : CONTINUOUS_SIZE;
    std::span<BYTE> p(packet, static_cast<size_t>(length));
    initArmPacket(p, kJogGroup, static_cast<uint16_t>(length), relative ? kRelativeSub : kContinuousSub);
    armPutU16(p, 8, direction);
    // Only the long form has room for the count: bytes 12 to 15, with the sum at 16. In the
    // 13-byte form offset 12 is already the sum.
    if (relative)
        armPutU32(p, 12, pulses);
    fillChecksum(packet, length);
    return length;
}

bool CKArmMoveCoor::sendJog(uint16_t direction, bool relative, uint32_t pulses)
{
    BYTE request[RELATIVE_SIZE];
    const int length = buildJogPacket(request, direction, relative, pulses);
    BYTE reply[REPLY_SIZE];
    initArmPacket(reply, kJogGroup, REPLY_SIZE, relative ? kRelativeSub : kContinuousSub);
    CKArmCmdIO io(replyJog, static_cast<UINT>(m_pSink->getTimeout()));
    return io.exchangeRetry(m_pSink, std::span<BYTE>(request, static_cast<size_t>(length)), reply, 1);
}

void CKArmMoveCoor::dropLink()
{
    if (m_pSink != nullptr) {
        // A sink is never deleted with its socket open.
        if (m_pSink->isConnected())
            m_pSink->closeConnection();
        delete m_pSink;
        m_pSink = nullptr;
    }
    m_bMoving = false;
}

bool CKArmMoveCoor::startMove(const CString& address, int port, int timeoutMs, uint16_t direction, bool relative,
                              uint32_t pulses)
{
    if (m_bMoving)
        return false;
    dropLink();
    m_pSink = new CKSocketIOJobExporter(address, port, timeoutMs);
    if (!m_pSink->connect(true) || !sendJog(direction, relative, pulses)) {
        dropLink();
        return false;
    }
    // Set only after the controller has answered the jog, so a failed start never leaves an object
    // that claims to move.
    m_bMoving = true;
    m_bRelative = relative;
    return true;
}

bool CKArmMoveCoor::stopMove(bool relative)
{
    if (m_pSink == nullptr) {
        m_bMoving = false;
        return false;
    }
    bool stopped = false;
    if (m_pSink->isConnected() && m_bMoving)
        stopped = sendJog(DIRECTION_STOP, relative, 0);
    dropLink();
    return stopped;
}
