// CKArmRGDJobRunner: the job compiler of the RGD machines. Two heads whose
// distance the controller sets on KMCMD_ADJUST_HEAD, a U axis moved back
// before the job and forward after it with outputs 0 and 1 switched around
// each move, and the drawing cut in up to three passes: head 1 alone, head 2
// alone and both heads together, in the order of the device's "headtype".
#pragma once

#include "orvex/armctl/arm_runner_base.h"

#include <vector>

class CKCompound;
class CKRGXAdvancedSetting;

class CKArmRGDJobRunner : public CKArmRunnerBase {
public:
    CKArmRGDJobRunner(CKDoc* doc, const CString& jobName, CKJobExporter* sink, CKSetting* settings,
                      CKProgress* progress);

    // The laser and axis bits by the current head type (1, 2 or 4).
    uint32_t flagWordFor(bool laserOn) override;
    void drawPreviewMove(const CKPoint& from, const CKPoint& to, bool laserOn, int powerIndex) override;
    void writeElements(CKObList* elements, bool flag) override;

    // A dwell with the laser bits of the current head type.
    bool writeLaserDwell(double ms, bool laserOn, double speed);
    // KMCMD_ADJUST_HEAD for the head type.
    void writeAdjustHead(int headType);
    // Sets outputs 0 and 1 and pauses 1000 ms at the speed.
    void writeOutputsDwell(bool output0, bool output1, double speed);
    // One U move of d mm (nothing for no pulse).
    void moveU(double d);

    // The pass of a layer head type: 0 head 1, 1 head 2, 2 both heads.
    static int passOfHeadType(int headType);
    // The three passes in cutting order for the setting's "headtype".
    static void passOrder(int headType, int order[3]);

    int getCurrentHeadType() const { return m_iHeadType; }
    double getTotalShift() const { return m_dTotalShift; }
    const CKRGXAdvancedSetting& rgxSetting() const;

private:
    int headTypeOf(CKElement* e);
    void switchHead(CKCompound* first, bool morePasses);

    int m_iPreviousHeadType = 0;
    CKPoint m_ptSwitch;
    double m_dTotalShift = 0.0;
    // Whether the current X carries the shift to head 2 (a preview compile
    // does not shift to head 2, so it shifts back only what it shifted).
    bool m_bHead2Shifted = false;
};
