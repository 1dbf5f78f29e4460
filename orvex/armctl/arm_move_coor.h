// CKArmMoveCoor: moves the laser head of an ARM controller while the
// operator holds an arrow key or button. The start opens its own link to the
// controller and keeps it open while the head moves; the stop sends the
// stop over that link and closes it. A jog runs until stopped (continuous)
// or moves a given number of motor pulses (relative).
#pragma once

#include "platform/cstring.h"
#include "platform/types.h"

#include <cstdint>

class CKMotorSetting;
class CKSocketIOJobExporter;

class CKArmMoveCoor {
public:
    // Direction codes: Y axis up and down, X axis left and right; STOP ends a jog.
    static constexpr uint16_t DIRECTION_UP = 0;
    static constexpr uint16_t DIRECTION_DOWN = 1;
    static constexpr uint16_t DIRECTION_LEFT = 16;
    static constexpr uint16_t DIRECTION_RIGHT = 17;
    static constexpr uint16_t DIRECTION_STOP = 255;
    static constexpr int CONTINUOUS_SIZE = 13; // sub-command 6
    static constexpr int RELATIVE_SIZE = 17;   // sub-command 8
    static constexpr int REPLY_SIZE = 13;

    CKArmMoveCoor() = default;
    CKArmMoveCoor(const CKArmMoveCoor&) = delete;
    CKArmMoveCoor& operator=(const CKArmMoveCoor&) = delete;
    // A jog still running (the panel closed with a key held) is stopped and
    // its link closed, so the head does not run on.
    virtual ~CKArmMoveCoor();

    // Connects (ping first, with the connect's boxes) and starts the jog.
    // False, doing nothing, while a jog runs; false with the link closed
    // when the connect or the exchange fails.
    bool startMove(const CString& address, int port, int timeoutMs, uint16_t direction, bool relative,
                   uint32_t pulses);
    // Sends the stop of the given form over the open link (only while a jog
    // runs); the link is closed and the jog over in every case. The
    // exchange's result; false without a jog.
    bool stopMove(bool relative);

    bool isMoving() const { return m_bMoving; }
    bool hasLink() const { return m_pSink != nullptr; }

    // The pulses of a relative jog of `mm` along an axis: |mm| x Rp / Rl,
    // rounded half away from zero (0 for an axis without travel).
    static uint32_t pulsesFor(double mm, const CKMotorSetting& motor);
    // The jog packet, checksum included; answers its length (13 or 17).
    static int buildJogPacket(BYTE* packet, uint16_t direction, bool relative, uint32_t pulses);

private:
    bool sendJog(uint16_t direction, bool relative, uint32_t pulses);
    // Closes a connected link and deletes the sink.
    void dropLink();

    bool m_bMoving = false;
    CKSocketIOJobExporter* m_pSink = nullptr; // owned
    bool m_bRelative = false;                 // the form of the running jog
};
