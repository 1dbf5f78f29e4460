// CKArmGTORQJobRunner: the job compiler of the G-TORQ machines: one laser
// head, material fed by the Z axis between strips and held by output bits
// 0 and 1, and a cut-off mode in which the whole job is one straight cut
// across the material with the device's cut-material parameters. The grid
// cells, strips, numbered files and the run are the GU-TORQ compiler's.
#pragma once

#include "orvex/armctl/gutorq_runner.h"

class CKCutMaterialPara;

class CKArmGTORQJobRunner : public CKArmGUTORQJobRunner {
public:
    CKArmGTORQJobRunner(CKDoc* doc, const CString& jobName, CKJobExporter* sink, CKSetting* settings,
                        CKProgress* progress);

    void run(double firstPercent, double lastPercent, const wchar_t* path) override;
    void writeElements(CKObList* elements, bool flag) override;
    // generateJob with the cut-off line drawn in the thumbnail in cut-off
    // mode.
    virtual bool generateModelJob(double firstPercent, double lastPercent, CKObList* elements, bool flag);
    void writeJobThumbnail(CKObList* elements) override;

    // Bits 0 and 1 to the asked values, with a dwell when either changes.
    void switchHoldOutputs(double speed, DWORD ms, int bit0, int bit1);
    void feedMaterial(double d) override;
    // The cut-off: outputs, blower, laser bits and the cut move.
    void cutOff(const CKCutMaterialPara* m);
    // One straight move of "CutDist" on both pulse fields.
    void cutMove(const CKCutMaterialPara* m);

protected:
    bool isGTorq() const override { return true; }
    void initModelOutputs() override;
    void switchHold(bool on) override;
    void cutOffLayout();

    const CKCutMaterialPara* m_pCutMaterial = nullptr; // the device's, while a cut-off job is written
};
