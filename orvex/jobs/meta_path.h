// A node of a metal-cutting job: a path copied into absolute coordinates,
// the nodes it encloses, and its lead-in — a straight line of the layer's
// lead length that starts off the part and meets the contour at a right
// angle (outside for outer contours, inside for nested ones). The metal
// runner builds the containment tree, generates and checks the leads and
// visits the nodes, nested contours first, each starting with its lead.
#pragma once

#include "platform/object.h"
#include "shapecore/model/point.h"

#include <vector>

class CKCutSetting;
class CKElementVisitor;
class CKObList;
class CKPath;
class CKSegment;
class CKTransformer;

class CKMetaPath : public CObject {
public:
    // Codes of checkEnclosed.
    static constexpr int INSIDE_OTHER = 51;
    static constexpr int CONTAINS_OTHER = 52;

    // source is copied (t, or the source's own transformer when t is null,
    // is baked in; arcs and splines become Bezier curves). setting (may be
    // null: no lead cutting) gives lead cutting and its length.
    CKMetaPath(CKPath* source, int index, CKCutSetting* setting, CKTransformer* t);
    ~CKMetaPath() override;
    CKMetaPath(const CKMetaPath&) = delete;
    CKMetaPath& operator=(const CKMetaPath&) = delete;

    // CKPath::checkEnclosed of the two copies: 51 when this one lies inside
    // other, 52 when other lies inside this one.
    int checkEnclosed(CKMetaPath* other);
    // Builds the lead by the outer (false) or inner (true) rule.
    void generateLeads(bool inner);
    // The enclosed nodes first (list order), then this node by the inner
    // rule when it cuts leads and has none yet.
    void generateLeadsRecursive();
    // True when the lead leaves the work area (0, 0)..workArea with a
    // margin of 5 mm below 0.
    bool isLeadOutsideWorkArea(const CKPoint& workArea) const;
    // True when the lead crosses its own contour besides where it meets it
    // (ownPath) or crosses other's contour at all.
    bool checkLeadPlacement(bool ownPath, CKMetaPath* other) const;
    // Enclosed nodes (recursively, list order), then the lead joined to the
    // path, then the path.
    void visit(CKElementVisitor* v, CKTransformer* t);

    // The crossings of the segment p-q with a contour (lines and curves):
    // every one when all, else each point once.
    static int countLeadCrossings(const CKPoint& p, const CKPoint& q, CKPath* contour, bool all);
    // The reversed travel direction at p of the segment z starting there,
    // turned by angle degrees and made length long.
    static CKVector leadVector(const CKPoint& p, CKSegment* z, double angle, double length);

    CKPath* getPath() const { return m_pPath; }
    CKPath* getLead() const { return m_pLead; }
    int getIndex() const { return m_iIndex; }
    bool hasLead() const { return m_bHasLead != 0; }
    CKObList* getEnclosed() const { return m_pEnclosed; }
    int getRotations() const { return m_iRotations; }
    bool isLeadCutting() const { return m_bLeadCutting != 0; }
    double getLeadLength() const { return m_dLeadLength; }
    void setLeadCutting(bool on, double length)
    {
        m_bLeadCutting = on ? 1 : 0;
        m_dLeadLength = length;
    }

private:
    void prepareStart();
    void rotateStart();
    void makeLead(const CKPoint& q, const CKPoint& m);
    // Replaces the head segment by second at the head and first at the end;
    // the path starts at m.
    void recut(CKSegment* first, CKSegment* second, const CKPoint& m);

    CKPath* m_pPath = nullptr;
    CKPath* m_pLead = nullptr;
    int m_iIndex = 0;
    int m_bHasLead = 0;
    CKObList* m_pEnclosed = nullptr;
    int m_iRotations = 0;
    int m_bLeadCutting = 0;
    double m_dLeadLength = 0.0;
    bool m_bJoined = false;
};
