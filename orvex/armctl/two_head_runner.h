// CKArmTwoHeadRunner: what the job compilers of the machines with a second
// head on the U axis and a material feed on the Z axis share: the single
// axis moves of X, U and Z, the head-distance command, and the writing of
// pair items (both heads at once, or whichever head is nearer).
#pragma once

#include "orvex/armctl/arm_runner_base.h"
#include "orvex/armctl/two_head_pairing.h"

#include <vector>

class CKMotorSetting;

class CKArmTwoHeadRunner : public CKArmRunnerBase {
public:
    // The `dA` field of the single-axis moves along X and U, and of the Z
    // feed and the cut-off move.
    static constexpr uint16_t DA_AXIS_MOVE = 5792;
    static constexpr uint16_t DA_FEED_MOVE = 5791;

    CKArmTwoHeadRunner(CKDoc* doc, const CString& jobName, CKJobExporter* sink, CKSetting* settings,
                       CKProgress* progress, CKTwoHeadPairing::Rule rule);

    // One X move relative to the head (nothing within 0.001 mm).
    void moveXBy(double d);
    // One U move to the position (nothing within 0.001 mm of the current U
    // position, which then becomes p).
    void moveUTo(double p);
    // One Z move of d mm (the laser bits as they are).
    void moveZBy(double d, double pulsesPerMm, double topSpeed, double lowSpeed, double accel);
    // KMCMD_ADJUST_HEAD: the head code of the mode, b, and (a - b) in U
    // pulses.
    void writeAdjustHead(int headMode, double a, double b);
    // Writes and empties the items: pairs with both heads at the pair's
    // distance, single elements with the nearer head.
    void writePairItems(std::vector<CKPairItem>& items, CKTransformer* t, double workWidth);

    CKTwoHeadPairing& pairing() { return m_pairing; }
    double getCurrentU() const { return m_pairing.currentU; }
    double getHeadDistance() const { return m_pairing.headDistance; }
    void setHeadDistance(double d) { m_pairing.headDistance = d; }
    void setCurrentU(double u) { m_pairing.currentU = u; }

    // The base's preparation on the children of every compound of the list
    // together.
    bool prepare(CKObList* elements) override;

protected:
    // One move along the axes not marked unused in `axisBits` (bits 16 to
    // 19 set for the unused ones): a constant move at the low speed when
    // the top speed is below it, else a ramped one from the low speed to 0
    // with the top speed lowered to what the distance allows. Speeds in
    // mm/s and the acceleration in mm/s^2 along the axis of `pulsesPerMm`.
    bool writeAxisMove(int first, int second, uint32_t axisBits, double distance, double pulsesPerMm,
                       double topSpeed, double lowSpeed, double accel, uint16_t dA, bool clearLaser,
                       uint32_t lightOut);
    // The motor of an axis, or null.
    CKMotorSetting* motorOf(int axis) const;
    // The elements' duplicates in cutting order; the strips and compounds
    // of a layout live here.
    CKObList* m_pStrips = nullptr;
    CKTwoHeadPairing m_pairing;
    // The smallest head distance of the model ("MinDistance",
    // "TwoHeadMinDistance").
    double m_dMinHeadDistance = 0.0;

public:
    ~CKArmTwoHeadRunner() override;
    // Deletes the strips left in the list.
    void clearStrips();
    CKObList* getStrips() const { return m_pStrips; }
};
