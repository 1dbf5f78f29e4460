// The element-list operations: what each call sequence leaves in the drawing
// and the selection, the view calls, and that an operation deleted in any
// state frees exactly what it owns (the sanitizers check the frees).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editing/recording_view.h"
#include "orvex/document/document.h"
#include "orvex/editing/operation.h"
#include "shapecore/model/compound.h"
#include "shapecore/model/line_to.h"
#include "shapecore/model/path.h"
#include "shapecore/model/root_compound.h"

namespace {

// A path whose colour index is its label.
CKPath* labelled(int label)
{
    // Draws a vertical stroke from (label, 0) to (label, 10), so paths with different labels also
    // differ in geometry. The caller owns the path until a compound or an operation takes it.
    auto* path = new CKPath(label, 0);
    path->addSegment(new CKLineTo(label, 10));
    path->setColorIndex(label);
    return path;
}

// Joins the colour indices in list order, so one string checks both membership and order. A null
// list and an empty list both give "", so an expected "" does not tell them apart.
std::string labels(const CObList* list)
{
    std::string text;
    if (list == nullptr)
        return text;
    for (POSITION pos = list->GetHeadPosition(); pos != nullptr;) {
        // The cast is unchecked: the list may hold nothing but CKElement objects. GetNext returns
        // the current entry and moves pos on, which is why the loop header has no step.
        const auto* element = static_cast<const CKElement*>(list->GetNext(pos));
        if (!text.empty())
            text += ',';
        text += std::to_string(element->getColorIndex());
    }
    return text;
}

// Keeps the given order and any duplicates, which the {2, 2, 3} deletions depend on. A non-empty
// list handed to an operation's constructor is not freed by these tests afterwards.
CKObList* listOf(const std::vector<CKElement*>& elements)
{
    auto* list = new CKObList;
    for (CKElement* e : elements)
        list->AddTail(e);
    return list;
}

// Runs "e" execute, "u" undo, "r" redo in order.
void play(CKOperation& op, const std::string& calls)
{
    // Other letters are skipped without a call, while stateAfter would count them as a redo, so
    // call strings must use only e, u and r.
    for (char c : calls) {
        if (c == 'e')
            op.execute();
        else if (c == 'u')
            op.undo();
        else if (c == 'r')
            op.redo();
    }
}

// Only the last call decides the state: "euru" ends in u and gives STATE_UNDONE, whatever ran
// before it.
int stateAfter(const std::string& calls)
{
    if (calls.empty())
        return CKOperation::STATE_NEW;
    switch (calls.back()) {
    case 'e': return CKOperation::STATE_DONE;
    case 'u': return CKOperation::STATE_UNDONE;
    default: return CKOperation::STATE_REDONE;
    }
}

class OperationTest : public ::testing::Test {
protected:
    // The root holds paths labelled 1..count.
    void fill(int count)
    {
        // Labels start at 1 and index byLabel directly, so byLabel[0] stays null and count may be
        // at most 15.
        for (int i = 1; i <= count; ++i) {
            CKPath* p = labelled(i);
            root->addChildElement(p);
            byLabel[i] = p;
        }
        root->syncParent(nullptr);
    }
    std::string children() { return labels(root->getChildElementList()); }
    std::string selection() { return labels(doc.getSelectList()); }

    // doc must be declared before root, whose initialiser reads it. Members are destroyed in
    // reverse, so doc goes last, after view: operations still in its history are deleted when the
    // view no longer exists and must not call it then.
    CKDoc doc;
    CKRootCompound* root = doc.getRootCompound();
    RecordingView view;
    CKElement* byLabel[16] = {};
};

} // namespace

// Runs each case on its own document, so the selection starts empty and no order from an earlier
// case carries over.
TEST_F(OperationTest, AddElementsCallSequences)
{
    struct Case {
        const char* calls;
        int after;  // label of the anchor; 0 none; -1 an element outside the compound
        const char* children;
        const char* selected;
    };
    // The new elements go directly behind the anchor: after 2 gives 1,2,7,8,3. With no anchor, or
    // with one from outside the compound, they go to the end, the same result as anchoring on the
    // last child 3. Each execute or redo selects them and each undo leaves the selection empty.
    const Case cases[] = {
        {"", 0, "1,2,3", ""},
        {"e", 0, "1,2,3,7,8", "7,8"},
        {"e", 2, "1,2,7,8,3", "7,8"},
        {"e", 3, "1,2,3,7,8", "7,8"},
        {"e", -1, "1,2,3,7,8", "7,8"},
        {"eu", 2, "1,2,3", ""},
        {"eur", 2, "1,2,7,8,3", "7,8"},
        {"euru", 0, "1,2,3", ""},
        {"eurur", 0, "1,2,3,7,8", "7,8"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.calls) + " after " + std::to_string(c.after));
        CKDoc d;
        CKRootCompound* r = d.getRootCompound();
        CKElement* anchors[4] = {};
        for (int i = 1; i <= 3; ++i)
            r->addChildElement(anchors[i] = labelled(i));
        r->syncParent(nullptr);
        // Lives on the stack and never joins a compound, so neither the drawing nor the operation
        // may free it.
        CKPath outsider(0, 0);
        CKElement* after = c.after > 0 ? anchors[c.after] : c.after < 0 ? &outsider : nullptr;
        RecordingView v;
        CKPath* p7 = labelled(7);
        CKPath* p8 = labelled(8);
        // Made with new so that the delete below picks the exact state in which the destructor
        // runs: new, done, undone or redone.
        auto* op = new CKOpAddElements(&d, &v, r, after, listOf({p7, p8}));
        // The parents are set before anything runs.
        EXPECT_EQ(p7->getParent(), r);
        EXPECT_EQ(p8->getParent(), r);
        play(*op, c.calls);
        EXPECT_EQ(labels(r->getChildElementList()), c.children);
        EXPECT_EQ(labels(d.getSelectList()), c.selected);
        EXPECT_EQ(op->getState(), stateAfter(c.calls));
        if (*c.calls != 0) {
            const std::vector<std::string> refresh = {"resetMode", "invalidate(erase)"};
            // Each call makes exactly two view calls, so "eur" must record six, and the last two
            // must be the mode reset followed by the erasing repaint.
            EXPECT_EQ(v.calls.size(), 2 * std::string(c.calls).size());
            EXPECT_EQ(std::vector<std::string>(v.calls.end() - 2, v.calls.end()), refresh);
        }
        // Deleting the operation frees the new elements unless the drawing
        // holds them.
        delete op;
    }
}

// Undo has to put back both the order of the children and the selection, although the list may
// name the elements in another order than the drawing.
TEST_F(OperationTest, DeleteElementsUndoRestoresFormerPlaces)
{
    struct Case {
        std::vector<int> remove;
        const char* calls;
        const char* children;
        const char* selected;
    };
    // Undo selects in list order, not drawing order: removing {4, 2} restores 1,2,3,4,5 but
    // selects 4,2. The neighbours {5, 4} and the full set check places that depend on one another.
    // A duplicate counts once: {2, 2, 3} leaves 1,4,5 and undo selects 2,3.
    const Case cases[] = {
        {{4, 2}, "", "1,2,3,4,5", ""},
        {{4, 2}, "e", "1,3,5", ""},
        {{4, 2}, "eu", "1,2,3,4,5", "4,2"},
        {{4, 2}, "eur", "1,3,5", ""},
        {{4, 2}, "euru", "1,2,3,4,5", "4,2"},
        {{1}, "eu", "1,2,3,4,5", "1"},
        {{5, 4}, "eu", "1,2,3,4,5", "5,4"},
        {{1, 3, 5}, "eu", "1,2,3,4,5", "1,3,5"},
        {{1, 2, 3, 4, 5}, "e", "", ""},
        {{1, 2, 3, 4, 5}, "eu", "1,2,3,4,5", "1,2,3,4,5"},
        {{2, 2, 3}, "eur", "1,4,5", ""},
        {{2, 2, 3}, "eu", "1,2,3,4,5", "2,3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.calls) + " removing " + std::to_string(c.remove.size()));
        CKDoc d;
        CKRootCompound* r = d.getRootCompound();
        CKElement* e[6] = {};
        for (int i = 1; i <= 5; ++i)
            r->addChildElement(e[i] = labelled(i));
        r->syncParent(nullptr);
        std::vector<CKElement*> list;
        // Repeated labels push the same pointer twice, so a destructor that freed each entry
        // without care would free that element twice.
        for (int label : c.remove)
            list.push_back(e[label]);
        RecordingView v;
        // No compound is passed, so the operation must find each element's place through its
        // parent. That is why syncParent runs before this line.
        auto* op = new CKOpDeleteElements(&d, &v, listOf(list));
        play(*op, c.calls);
        EXPECT_EQ(labels(r->getChildElementList()), c.children);
        EXPECT_EQ(labels(d.getSelectList()), c.selected);
        EXPECT_EQ(op->getState(), stateAfter(c.calls));
        delete op;
    }
}

TEST_F(OperationTest, DeleteElementsAcrossNestedParents)
{
    // root [1, G(6, 7), 3]: deleting 7 and G together, in either order.
    for (bool childFirst : {true, false}) {
        for (const char* calls : {"e", "eu", "eur", "euru"}) {
            SCOPED_TRACE(std::string(calls) + (childFirst ? " child first" : " group first"));
            CKDoc d;
            CKRootCompound* r = d.getRootCompound();
            auto* group = new CKCompound;
            // Gives the group a visible label, so the root reads 1,9,3 while the group is in
            // place.
            group->setColorIndex(9);
            CKPath* p6 = labelled(6);
            CKPath* p7 = labelled(7);
            group->addChildElement(p6);
            group->addChildElement(p7);
            r->addChildElement(labelled(1));
            r->addChildElement(group);
            r->addChildElement(labelled(3));
            r->syncParent(nullptr);
            // The view is null here, so every call must also work without one.
            auto* op = new CKOpDeleteElements(&d, nullptr, childFirst ? listOf({p7, group}) : listOf({group, p7}));
            play(*op, calls);
            // The strings alternate, starting with e, so an odd length ends in execute or redo and
            // an even one in undo: "eur" has three calls and leaves the elements removed.
            const bool removed = std::string(calls).size() % 2 == 1;
            EXPECT_EQ(labels(r->getChildElementList()), removed ? "1,3" : "1,9,3");
            // The group can still be read while it is out of the root, because the operation holds
            // it until deleted. Path 7 must leave the group even when the group was taken out
            // first; the delete then frees both exactly once.
            EXPECT_EQ(labels(group->getChildElementList()), removed ? "6" : "6,7");
            delete op;
        }
    }
}

TEST_F(OperationTest, DeleteElementsSkipsElementsWithoutParent)
{
    fill(2);
    CKPath* loose = labelled(8);  // never in the drawing
    // The loose path has no parent, so there is no place to take it from or return it to. It is
    // left out of the removal, the undo and the restored selection, which holds 1 alone.
    auto* op = new CKOpDeleteElements(&doc, &view, listOf({byLabel[1], loose}));
    op->execute();
    EXPECT_EQ(children(), "2");
    op->undo();
    EXPECT_EQ(children(), "1,2");
    EXPECT_EQ(selection(), "1");
    // Undone, the operation owns nothing: the loose path stays the caller's.
    delete op;
    delete loose;
}

// Covers the combined operation with both halves, with either one alone and with none.
TEST_F(OperationTest, AddAndDelElementCallOrdersAndSelections)
{
    struct Case {
        bool add;
        bool del;
        const char* calls;
        const char* children;
        const char* selected;
    };
    // The selection depends on which halves exist. With both, execute selects 7 but redo leaves
    // nothing selected, while a lone add selects 7 on redo too. A lone delete selects 2 again on
    // undo, but the pair leaves nothing selected. With neither half the drawing stays as it is and
    // the state still advances.
    const Case cases[] = {
        {true, true, "", "1,2,3", ""},
        {true, true, "e", "1,3,7", "7"},
        {true, true, "eu", "1,2,3", ""},
        {true, true, "eur", "1,3,7", ""},
        {true, true, "euru", "1,2,3", ""},
        {false, true, "e", "1,3", ""},
        {false, true, "eu", "1,2,3", "2"},
        {false, true, "eur", "1,3", ""},
        {true, false, "e", "1,2,3,7", "7"},
        {true, false, "eu", "1,2,3", ""},
        {true, false, "eur", "1,2,3,7", "7"},
        {false, false, "eur", "1,2,3", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.calls) + (c.add ? " add" : "") + (c.del ? " delete" : ""));
        CKDoc d;
        CKRootCompound* r = d.getRootCompound();
        CKElement* e[4] = {};
        for (int i = 1; i <= 3; ++i)
            r->addChildElement(e[i] = labelled(i));
        r->syncParent(nullptr);
        // A switched-off half gets an empty list, not null. The constructor makes no sub-operation
        // from it and does not take it over, so the test has to free it.
        CKObList* toAdd = c.add ? listOf({labelled(7)}) : new CKObList;
        CKObList* toDelete = c.del ? listOf({e[2]}) : new CKObList;
        RecordingView v;
        auto* op = new CKOpAddAndDelElement(&d, &v, r, nullptr, toAdd, toDelete);
        EXPECT_EQ(op->getAddOperation() != nullptr, c.add);
        EXPECT_EQ(op->getDeleteOperation() != nullptr, c.del);
        play(*op, c.calls);
        EXPECT_EQ(labels(r->getChildElementList()), c.children);
        EXPECT_EQ(labels(d.getSelectList()), c.selected);
        EXPECT_EQ(op->getState(), stateAfter(c.calls));
        if (c.add && c.del && *c.calls != 0) {
            // Both halves must move through the states together, since each one's state settles
            // which elements it owns when deleted.
            EXPECT_EQ(op->getAddOperation()->getState(), op->getDeleteOperation()->getState());
        }
        delete op;
        // An empty list makes no sub-operation and stays with the caller.
        if (!c.add)
            delete toAdd;
        if (!c.del)
            delete toDelete;
    }
}

TEST_F(OperationTest, BaseOperationOnlyMovesItsState)
{
    // The base class records the state and nothing else: three calls leave the view's log empty.
    CKOperation op(&doc, &view);
    EXPECT_EQ(op.getState(), CKOperation::STATE_NEW);
    play(op, "e");
    EXPECT_EQ(op.getState(), CKOperation::STATE_DONE);
    play(op, "u");
    EXPECT_EQ(op.getState(), CKOperation::STATE_UNDONE);
    play(op, "r");
    EXPECT_EQ(op.getState(), CKOperation::STATE_REDONE);
    EXPECT_TRUE(view.calls.empty());
}

TEST_F(OperationTest, HistoryOwnsOperationsInEveryState)
{
    // Operations left in both lists, in done and undone states, are freed
    // with the document; the sanitizers report any leak or double free.
    fill(4);
    // executeOperation runs the operation and passes it to the document, so the test deletes none
    // of them. The children go from 1,2,3,4 to 1,2,3,4,7, then 2,4,7, then 2,8,7, where 8 follows
    // its anchor 2 and 4 is removed.
    doc.executeOperation(new CKOpAddElements(&doc, &view, root, nullptr, listOf({labelled(7)})));
    doc.executeOperation(new CKOpDeleteElements(&doc, &view, listOf({byLabel[1], byLabel[3]})));
    doc.executeOperation(new CKOpAddAndDelElement(&doc, &view, root, byLabel[2], listOf({labelled(8)}),
                                                  listOf({byLabel[4]})));
    EXPECT_EQ(children(), "2,8,7");
    doc.undo();
    EXPECT_EQ(children(), "2,4,7");
    doc.undo();
    EXPECT_EQ(children(), "1,2,3,4,7");
    EXPECT_EQ(selection(), "1,3");
    doc.redo();
    EXPECT_EQ(children(), "2,4,7");
    // Two undos and one redo leave the first two operations applied and the third undone. The
    // document is therefore destroyed with one executed, one redone and one undone operation in
    // its lists.
    EXPECT_EQ(doc.getUndoList().GetCount(), 2);
    EXPECT_EQ(doc.getRedoList().GetCount(), 1);
}
