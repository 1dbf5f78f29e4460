// CKArmFYNJobRunner: the job compiler of the FYN machines. Output bit 0 of
// the command-flag word lowers the cutting head onto the material (set =
// down), and the laser needs settling dwells whenever it is switched on or
// off. The delays come from the device's CKFYNSetting.
#pragma once

#include "orvex/armctl/arm_runner_base.h"

class CKFYNSetting;

class CKArmFYNJobRunner : public CKArmRunnerBase {
public:
    // The head starts up (output bit 0 clear).
    CKArmFYNJobRunner(CKDoc* doc, const CString& jobName, CKJobExporter* sink, CKSetting* settings,
                      CKProgress* progress);

    void useDevice(CKDevice* device) override;
    void writeElements(CKObList* elements, bool flag) override;
    void endElement(CKElement* e) override;
    void idleMoveTo(const CKPoint& p) override;
    void writePlannedSegment(CKPulsePoint* point) override;

    // On: "LightDelayTime" then "LightOpenDelay", both with the laser on.
    // Off while a laser bit is set: "LightCloseDelay" with the laser on, then
    // "LightDelayTime" with the laser off; off while it is off: nothing.
    void switchLaserDelays(bool on);
    // Output bit 0 to the asked state with a "HeadDelayTime" dwell; nothing
    // when it already is so.
    void switchHead(bool down);

    // The device's record, or the record's defaults without one.
    const CKFYNSetting& fynSetting() const;

private:
    // Whether the current layer's power, limited to 100 percent, is not 0.
    bool layerLaserOn() const;
};
