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

class CKColorPalette;
class CKPath;
class CKMetaPath;
class CKQIZSetting;

// The paths of a metal job as its runner lays them out for lead cutting:
// every path of the element list a node, in list order (compounds and texts
// opened with their transformers, grid dots skipped), with its layer's cut
// setting; then the containment tree, the leads and their checks. The tree's
// top level in list order is the order the job cuts in (each node's
// enclosed nodes first).
class CKMetalLeadLayout {
public:
    enum LeadCheck { LEADS_FIT, LEAD_OUTSIDE_AREA, LEAD_MISPLACED };

    CKMetalLeadLayout(CKObList* elements, CKColorPalette* palette);
    ~CKMetalLeadLayout();
    CKMetalLeadLayout(const CKMetalLeadLayout&) = delete;
    CKMetalLeadLayout& operator=(const CKMetalLeadLayout&) = delete;

    // Whether a job cuts with leads: some layer of the palette asks for it.
    static bool wantsLeads(CKColorPalette* palette);

    // The nodes by index, and the path of the list each was made from.
    const std::vector<std::unique_ptr<CKMetaPath>>& nodes() const { return m_Nodes; }
    const std::vector<CKPath*>& sources() const { return m_Sources; }
    // Builds the containment tree and the leads (first the outer leads of
    // the top nodes, then the inner ones below them).
    void arrange();
    // Every lead in index order against the work area (0, 0)..workArea and
    // against the contours; `failed` gets the first node that fails.
    LeadCheck checkLeads(const CKPoint& workArea, int* failed = nullptr) const;
    // The tree's top level in cutting order.
    CKObList& top() { return m_Top; }

private:
    void collect(CKObList* elements, CKTransformer* t, CKColorPalette* palette);

    std::vector<std::unique_ptr<CKMetaPath>> m_Nodes;
    std::vector<CKPath*> m_Sources;
    CKObList m_Top;
};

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
};
