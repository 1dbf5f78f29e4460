// CKArmJOVJobRunner: the job compiler of the JOV machines: one gantry with
// two heads. Head 1 cuts as every ARM machine does; head 2 sits at a fixed
// offset ("TwoHeadDistance", "TwoHeadDistY") and carries a tangential tool
// that the Z motor turns to follow the cutting direction (geared by
// "Ratio2" div "Ratio1"); output bit 3 raises that tool. The job cuts all
// elements of one head, then all of the other ("headtype" names the first).
#pragma once

#include "orvex/armctl/arm_runner_base.h"

#include <vector>

class CKCompound;
class CKJOVAdvancedSetting;

class CKArmJOVJobRunner : public CKArmRunnerBase {
public:
    CKArmJOVJobRunner(CKDoc* doc, const CString& jobName, CKJobExporter* sink, CKSetting* settings,
                      CKProgress* progress);

    void useDevice(CKDevice* device) override;
    void resetJobCounters() override;
    uint32_t flagWordFor(bool laserOn) override;
    void idleMoveTo(const CKPoint& p) override;
    void writePlannedSegment(CKPulsePoint* point) override;
    void writeElements(CKObList* elements, bool flag) override;
    int beginElement(CKElement* e, CKTransformer* t) override;
    void endElement(CKElement* e) override;
    void beforeCutSegment(const CKVector& direction, bool laserOn) override;

    // Output bit 3 to the asked state with a 500 ms dwell; nothing when it
    // already is so.
    void raiseTool(bool up);
    // Turns the head-2 tool to the direction; lowers it when a cut follows,
    // else raises it.
    void turnTool(const CKVector& direction, bool cutFollows);
    // One Z move of d degrees of the tool (nothing for no pulse).
    void turnBy(double degrees);
    // The head (1 or 2) an element is cut with.
    int headOf(CKElement* e);

    bool isSecondHeadActive() const { return m_bSecondHead; }
    const CKVector& getToolDirection() const { return m_toolDirection; }
    double getHeadOffsetX() const { return m_dOffsetX; }
    const CKJOVAdvancedSetting& jovSetting() const;

private:
    void switchToHead(int head);

    CKVector m_toolDirection{1.0, 0.0};
    bool m_bSecondHead = false;
    CKPoint m_ptLast{-1.0, -1.0};
    double m_dOffsetX = 0.0;
    double m_dOffsetY = 0.0;
    int m_iCurrentHead = 1;
};
