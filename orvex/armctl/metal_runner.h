// CKArmMetalJobRunner: the job compiler of the metal-cutting machines (the
// QIZ model among them). When a cut layer asks for lead cutting, the paths
// are arranged in a containment tree so that enclosed contours are cut
// before the contours around them, each with a lead-in that is checked
// before anything is written; a motorised focusing head is raised before
// every travel of 5 mm or more ("AdjustHead", "MotionRpm", "RL", "UpDist" of
// the device's CKQIZSetting); and output bit 21 is set while the laser is off.
#pragma once

#include "orvex/armctl/arm_runner_base.h"

#include <memory>
#include <vector>

class CKMetaPath;
class CKQIZSetting;

class CKArmMetalJobRunner : public CKArmRunnerBase {
public:
    static constexpr double HEAD_RAISE_DISTANCE = 5.0;  // mm

    CKArmMetalJobRunner(CKDoc* doc, const CString& jobName, CKJobExporter* sink, CKSetting* settings,
                        CKProgress* progress);

    uint32_t flagWordFor(bool laserOn) override;
    void writeElements(CKObList* elements, bool flag) override;
    void moveTo(const CKPoint& p) override;

    // A dwell with no axis in use: the left-head bit = laser on, bit 21 and
    // output 2 = laser off.
    bool writeLaserDwell(double ms, bool laserOn, double speed);
    // The head lift of "UpDist" at the motor's speed (bit 20 set).
    void raiseHead();
    // The head-raise time in ms ("UpDist" at "MotionRpm" revolutions of "RL").
    double headRaiseMs() const;

    // Inserts the node into the containment tree's top level (`top`).
    static void insertIntoTree(CKObList& top, CKMetaPath* node);
    // The comparator of the tree's sorted lists (descending index order).
    static int compareNodes(CObject* a, CObject* b);

    const CKQIZSetting& qizSetting() const;

private:
    bool adjustHead() const;
    // The tree, leads and their checks; false after the failure message.
    bool layoutWithLeads(CKObList* elements);
    void collectNodes(CKObList* elements, CKTransformer* t, std::vector<std::unique_ptr<CKMetaPath>>& nodes);
};
