// CKArmUTORQJobRunner: the job compiler of the U-TORQ machines (and of the
// U-NRTA devices): two laser heads, the second on the U axis at an
// adjustable distance, no material feed. With "AutoCal" on it cuts pairs of
// identical elements with both heads at once (the U-TORQ rule); otherwise
// the drawing is written like a plain single-head job.
#pragma once

#include "orvex/armctl/two_head_runner.h"

class CKUTORQSetting;

class CKArmUTORQJobRunner : public CKArmTwoHeadRunner {
public:
    CKArmUTORQJobRunner(CKDoc* doc, const CString& jobName, CKJobExporter* sink, CKSetting* settings,
                        CKProgress* progress);

    void run(double firstPercent, double lastPercent, const wchar_t* path) override;
    void useDevice(CKDevice* device) override;
    void writeElements(CKObList* elements, bool flag) override;

    CKUTORQSetting* getAdvancedSetting() const { return m_pAdvanced; }

protected:
    void singleHeadLayout(CKObList* elements);
    void twoHeadLayout(CKObList* elements, bool feedFlag);
    // The base's start-of-job steps: control output, box centre, fan and
    // the border trace (not in a preview).
    void writeStartSteps(CKObList* elements);
    // The head-distance reset of "RightBack".
    void resetHeadDistance();

    CKUTORQSetting* m_pAdvanced = nullptr; // the device's
};
