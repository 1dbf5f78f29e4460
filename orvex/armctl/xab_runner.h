// CKArmXABJobRunner: the job compiler of the XAB machines, whose two laser
// sources are tied to the X and Z axes and need a settling pause whenever
// the laser is switched ("DelayTime" of the device's CKXABAdvancedSetting).
#pragma once

#include "orvex/armctl/arm_runner_base.h"

class CKXABAdvancedSetting;

class CKArmXABJobRunner : public CKArmRunnerBase {
public:
    CKArmXABJobRunner(CKDoc* doc, const CString& jobName, CKJobExporter* sink, CKSetting* settings,
                      CKProgress* progress);

    // Laser on: the left-head bit while X is in use, the right-head bit
    // while Z is in use; off: both clear.
    uint32_t flagWordFor(bool laserOn) override;
    void writeElements(CKObList* elements, bool flag) override;
    void endElement(CKElement* e) override;
    void idleMoveTo(const CKPoint& p) override;

    // A dwell of "DelayTime" with the laser bits of the asked state, only
    // when the state changes.
    void switchLaser(bool on);
    int delayTime() const;

private:
    // Set while a path's contour is written: its laser goes on after the
    // travel to its start.
    bool m_bLaserOnAfterTravel = false;
};
