// Operations that arrange whole elements:
//   CKOpAlign           moves elements so that their boxes line up with the
//                       box of the whole selection taken at construction;
//   CKOpAutoCompound    groups the top-level paths and compounds that lie
//                       inside one another into new compounds, then runs the
//                       cutting-order pass over the drawing;
//   CKOpBatchReproduce  fills rows and columns with translated copies of the
//                       selection (a fixed grid, the work area or a fill
//                       area).
// Undo gives the drawing back exactly: alignment restores the transformers
// it saved, auto-group the child order and colour index of every compound
// it or its ordering pass changed.
#pragma once

#include <memory>
#include <vector>

#include "orvex/editing/operation.h"
#include "shapecore/model/point.h"
#include "shapecore/model/transformer.h"

class CKCompound;
class CKSetting;
class CObList;

class CKOpAlign : public CKOperation {
    DECLARE_DYNAMIC(CKOpAlign)
public:
    // Kinds: 1 left, 2 horizontal centres ("Vertical Center"), 4 right,
    // 8 top, 16 vertical centres ("Horizontal Center"), 32 bottom, 64 both
    // centres ("Center").
    static constexpr int ALIGN_LEFT = 1;
    static constexpr int ALIGN_HCENTER = 2;
    static constexpr int ALIGN_RIGHT = 4;
    static constexpr int ALIGN_TOP = 8;
    static constexpr int ALIGN_VCENTER = 16;
    static constexpr int ALIGN_BOTTOM = 32;
    static constexpr int ALIGN_CENTER = 64;

    // Copies the pointers of the list (the view passes the selection) and
    // takes the reference box from the document's selection box.
    CKOpAlign(CKDoc* doc, IKOperationView* view, const CObList* elements, int kind);
    ~CKOpAlign() override;

    // Clears the selection; appends to each element's transformer the
    // translation that moves its box onto the reference box for the kind,
    // and selects it; state 1.
    void execute() override;
    // Puts back every element's transformer as it was before execute (none
    // when it had none), selects the elements, refreshes the view; state 2.
    void undo() override;
    // execute again, then refreshes the view; state 3.
    void redo() override;

    // The translation moving `box` onto the reference box for the kind; the
    // coordinate the kind does not concern stays 0 (both for other kinds).
    CKPoint computeOffset(const CKRect& box) const;
    const CKRect& getReference() const { return m_Reference; }

private:
    struct Saved {
        CKElement* element;
        std::unique_ptr<CKTransformer> transformer;  // null: the element had none
        CKPoint offset;
    };

    CKObList* m_pElements;
    std::vector<Saved> m_Saved;
    int m_iKind;
    CKRect m_Reference;
};

// The ordering pass that auto-group runs last, over the root and every
// compound nested in it with the settings' ordering parameters. The
// cutting-order code installs it; without one auto-group only groups.
using CKAutoGroupOrderPass = void (*)(CKDoc* doc, IKOperationView* view, CKCompound* root, CKSetting* setting);
// Installs the pass (null: none) and answers the previous one.
CKAutoGroupOrderPass setAutoGroupOrderPass(CKAutoGroupOrderPass pass);
CKAutoGroupOrderPass getAutoGroupOrderPass();

class CKOpAutoCompound : public CKOperation {
    DECLARE_DYNAMIC(CKOpAutoCompound)
public:
    // `elements` is the root compound's own child list, changed in place;
    // the settings' ordering parameters are changed for good by execute.
    CKOpAutoCompound(CKDoc* doc, IKOperationView* view, CKSetting* setting, CObList* elements);
    ~CKOpAutoCompound() override;

    // Nothing on an empty root (state stays 0). Otherwise: containment sort,
    // flat grouping into new compounds, each result compound with colour 0
    // and its children in output order at the end of the root, ordering
    // parameters set to order type 0 and row height 10, the ordering pass;
    // state 1. No selection change, no repaint.
    void execute() override;
    // Clears the selection; deletes the new compounds (not their children)
    // and gives back the root's child order and the child order, parent
    // links and colour index of every compound as they were; state 2.
    void undo() override;
    // Groups again from the current children; state 3.
    void redo() override;

    // The containment sort: walking from the first element, every later
    // element whose box contains the current one's box is a container; the
    // last container in list order moves to just before the current element,
    // which is examined again; with none the walk goes on.
    static void sortByContainment(CObList* elements);

    const CKObList* getCreated() const { return m_pCreated; }
    const CKObList* getMoved() const { return m_pMoved; }

private:
    struct CompoundState {
        CKCompound* compound;
        std::vector<CKElement*> children;
        int colour;
    };
    void snapshot(CKCompound* compound);
    void group();

    CObList* m_pElements;
    CKSetting* m_pSetting;
    CKObList* m_pMoved;
    CKObList* m_pCreated;
    std::vector<CompoundState> m_Before;
};

class CKOpBatchReproduce : public CKOperation {
    DECLARE_DYNAMIC(CKOpBatchReproduce)
public:
    static constexpr int MODE_GRID = 0;       // "None": columns x rows
    static constexpr int MODE_WORK_AREA = 1;  // "Full in work area"
    static constexpr int MODE_FILL_AREA = 2;  // "Fill Area"
    // More copies than this are refused with a message.
    static constexpr long long MAX_COPIES = 100000;

    // The selection is copied (pointers). Steps are the box size plus the
    // intervals; the work size is the current device's work area.
    CKOpBatchReproduce(CKDoc* doc, IKOperationView* view, const CObList* selection, int columns, int rows,
                       double columnStep, double rowStep, const CKRect& box, int workWidth, int workHeight, int mode,
                       double areaHeight, double areaWidth);
    ~CKOpBatchReproduce() override;

    // Makes the copies in visiting order at the end of the root and adds
    // them to the selection; state 1. Copies nothing (state 0) in mode 2
    // when the box is larger than the area, in modes 1 and 2 when a step is
    // 0 or less, and when more than MAX_COPIES would be made (then with a
    // message box).
    void execute() override;
    // Takes the copies out, selects the sources, resets the mode and
    // refreshes; state 2.
    void undo() override;
    // Puts the copies back at the end of the root, selects the sources and
    // the copies, resets the mode and refreshes; state 3.
    void redo() override;

    // The (column, row) positions execute copies to, in visiting order;
    // answers false (positions unfinished) once more than `limit` are found.
    bool positions(std::vector<std::pair<long long, long long>>& out, long long limit) const;
    // Why execute would copy nothing though it has positions to copy to:
    // more than MAX_COPIES, or copies of grids beyond what the document's
    // budget leaves (the refusal a read of the saved document would give);
    // empty when it copies. The history asks before the step enters it
    // (the view too, before it groups the selection).
    CString refusal() const override;
    const CKObList* getCopies() const { return m_pCopies; }

private:
    void copyAt(long long column, long long row);

    CKObList* m_pSources;
    CKObList* m_pCopies = nullptr;
    int m_iColumns;
    int m_iRows;
    double m_dColumnStep;
    double m_dRowStep;
    int m_iMode;
    double m_dTop;
    double m_dBottom;
    double m_dLeft;
    double m_dRight;
    int m_iWorkWidth;
    int m_iWorkHeight;
    double m_dAreaHeight;
    double m_dAreaWidth;
};
