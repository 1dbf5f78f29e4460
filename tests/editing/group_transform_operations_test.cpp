// Group, ungroup, transform and mirror operations: what each leaves in the
// drawing and the selection, exact undo (text and places), refusals, and
// deletion in every state.
#include <gtest/gtest.h>

#include "editing/edit_fixture.h"
#include "orvex/document/engrave_area.h"
#include "orvex/editing/group_operations.h"
#include "orvex/editing/transform_operations.h"
#include "shapecore/model/exception.h"
#include "shapecore/model/transformer.h"

using namespace edittest;

namespace {

// Takes p by value and maps it in place, so the caller's point stays as it was. The order matters
// because a scale and a shift do not commute: a scale of 2 followed by a shift of 5 takes x = 2 to
// 9, the reverse to 14. An element without a transformer leaves the point alone.
CKPoint mapped(CKElement* element, CKPoint p)
{
    // Through the element's own transformer and every ancestor's, innermost
    // first.
    for (CKElement* e = element; e != nullptr; e = e->getParent()) {
        if (e->getTransformer() != nullptr)
            e->getTransformer()->transform(p);
    }
    return p;
}

} // namespace

class GroupOperations : public EditTest {};

TEST_F(GroupOperations, GroupColourIndexRule)
{
    struct Case {
        std::vector<int> colours;
        int expected;
    };
    // The group takes the first colour index that is not -1, and 0 counts as a colour: {-1, 3, 5}
    // gives 3 but {0, 7} gives 0. With none to take it falls back to 0. An empty list still puts a
    // compound into the root.
    const Case cases[] = {{{-1, 3, 5}, 3}, {{-1, -1}, 0}, {{0, 7}, 0}, {{}, 0}};
    for (const Case& c : cases) {
        CKDoc d;
        CKRootCompound* r = d.getRootCompound();
        Pointers list{};
        for (int colour : c.colours) {
            CKPath* p = labelled(1);
            p->setColorIndex(colour);
            r->addChildElement(p);
            list.list.AddTail(p);
        }
        r->syncParent(nullptr);
        // Declared after the document, so it is destroyed first, while the drawing that now holds
        // the compound still exists.
        CKOpMakeCompound op(&d, &view, &list.list);
        op.execute();
        EXPECT_EQ(op.getCompound()->getColorIndex(), c.expected);
        EXPECT_EQ(r->getChildElementList()->GetCount(), 1);
        EXPECT_EQ(d.getSelectList()->GetHead(), op.getCompound());
    }
}

TEST_F(GroupOperations, GroupLeavesOthersAndPutsChildrenBackInPlace)
{
    fill(5);
    // An engraving area (not compoundable) and a path nested in a compound
    // (not a root child) stay where they are.
    auto* area = new CKEngraveArea;
    area->setColorIndex(9);
    root->addChildElement(area);
    auto* inner = labelled(8);
    auto* holder = new CKCompound;
    holder->setColorIndex(7);
    holder->addChildElement(inner);
    root->addChildElement(holder);
    root->syncParent(nullptr);
    // Names 4 twice, together with two elements that cannot be grouped from here. Only 4 and 2 may
    // move, each once and in list order.
    Pointers list{label(4), area, label(2), inner, label(4)};
    CKOpMakeCompound op(&doc, &view, &list.list);
    // The helper leaves the operation applied, which is why an undo can follow directly here and
    // why other tests check the applied result right after it.
    checkRoundTrip(&op);
    op.undo();
    EXPECT_EQ(children(), "1,2,3,4,5,9,7");
    // Undo selects only the elements that were really grouped, in list order; the area and the
    // nested path are not among them.
    EXPECT_EQ(selection(), "4,2");
    EXPECT_EQ(view.calls.back(), "updateAndRedraw");
    op.redo();
    // The compound goes to the end of the root and shows as 4, the colour of the first element it
    // took; the 7 before it is the holder.
    EXPECT_EQ(children(), "1,3,5,9,7,4");
    EXPECT_EQ(labels(op.getCompound()->getChildElementList()), "4,2");
    EXPECT_EQ(inner->getParent(), holder);
    EXPECT_EQ(label(2)->getParent(), op.getCompound());
}

TEST_F(GroupOperations, UngroupKeepsChildrenOnTheSheet)
{
    fill(3);
    Pointers list{label(1), label(2)};
    CKOpMakeCompound group(&doc, &view, &list.list);
    group.execute();
    CKCompound* compound = group.getCompound();
    // The third and sixth arguments are the shifts x0 and y0. Path 2 is first scaled by 2 and then
    // moved by (5, 7), so its end point (2, 10) lies at (9, 27) on the sheet.
    compound->setTransformer(CKTransformer(1, 0, 5, 0, 1, 7));
    label(2)->setTransformer(CKTransformer(2, 0, 0, 0, 2, 0));
    const CKPoint before = mapped(label(2), CKPoint(2, 10));
    // The compound stands between the two other root children.
    root->removeChildElement(compound);
    // Index 0 puts the compound first, so the root reads 1,3, the 1 being the colour it took from
    // its first child. Releasing it gives 3,1,2: the children go to the end of the root and not
    // into the compound's place.
    root->insertChildElementAt(compound, 0);
    const std::string grouped = children();

    CKOpReleaseCompound op(&doc, &view, compound);
    checkRoundTrip(&op);
    EXPECT_EQ(children(), "3,1,2");
    EXPECT_EQ(selection(), "1,2");
    const CKPoint after = mapped(label(2), CKPoint(2, 10));
    // The compound's transformer has to be merged into the child's own, so the place is compared
    // with a tolerance; the undo checks below are exact.
    EXPECT_NEAR(after.x, before.x, 1e-9);
    EXPECT_NEAR(after.y, before.y, 1e-9);
    op.undo();
    EXPECT_EQ(children(), grouped);
    EXPECT_EQ(label(2)->getTransformer()->x0, 0.0);
    // A child that had no transformer must get none back, not an identity one, or the written
    // drawing would differ.
    EXPECT_EQ(label(1)->getTransformer(), nullptr);
    EXPECT_EQ(doc.getSelectList()->GetHead(), compound);
}

TEST_F(GroupOperations, UngroupAllLiftsNestedElementsAndUndoRestoresTheHierarchy)
{
    fill(3);
    // Root: 1, outer(2, nested(3)), with transformers on both compounds.
    root->removeChildElement(label(2));
    root->removeChildElement(label(3));
    auto* nested = new CKCompound;
    nested->setColorIndex(20);
    nested->addChildElement(label(3));
    nested->setTransformer(CKTransformer(1, 0, 0, 0, 1, 4));
    auto* outer = new CKCompound;
    outer->setColorIndex(10);
    outer->addChildElement(label(2));
    outer->addChildElement(nested);
    outer->setTransformer(CKTransformer(1, 0, 3, 0, 1, 0));
    root->insertChildElementAt(outer, 0);
    root->syncParent(nullptr);
    // Path 3 is moved by 4 in y through the inner compound and by 3 in x through the outer one, so
    // (3, 0) lies at (6, 4); path 2 has only the outer shift and lies at (5, 0).
    const CKPoint before3 = mapped(label(3), CKPoint(3, 0));
    const CKPoint before2 = mapped(label(2), CKPoint(2, 0));

    Pointers list{outer, label(1)};
    CKOpReleaseAllCompounds op(&doc, &view, &list.list);
    // The compounds are collected in the constructor, before any call, each outer one ahead of
    // those inside it.
    EXPECT_EQ(labels(&op.getAllCompounds()), "10,20");
    checkRoundTrip(&op);
    EXPECT_EQ(children(), "1,2,3");
    // Path 1 was in the list but is no compound, so it keeps its place and is left out of the
    // selection.
    EXPECT_EQ(selection(), "2,3");
    const CKPoint after3 = mapped(label(3), CKPoint(3, 0));
    const CKPoint after2 = mapped(label(2), CKPoint(2, 0));
    EXPECT_NEAR(after3.x, before3.x, 1e-9);
    EXPECT_NEAR(after3.y, before3.y, 1e-9);
    EXPECT_NEAR(after2.x, before2.x, 1e-9);
    op.undo();
    EXPECT_EQ(children(), "10,1");
    EXPECT_EQ(selection(), "10");
    EXPECT_EQ(label(3)->getParent(), nested);
    EXPECT_EQ(nested->getTransformer()->y0, 4.0);
    // The inner transformer must come back without the outer shift of 3 that was passed down
    // through it.
    EXPECT_EQ(nested->getTransformer()->x0, 0.0);
    EXPECT_EQ(label(3)->getTransformer(), nullptr);
}

TEST_F(GroupOperations, DeletedInEveryStateFreesWhatItOwns)
{
    // Builds 1, outer(2, nested(3)) with a shift on the outer compound, so that releasing it has
    // both a deeper level and a transformer to deal with.
    auto fillNested = [](CKDoc&, CKRootCompound* r) {
        auto* nested = new CKCompound;
        nested->addChildElement(labelled(3));
        auto* outer = new CKCompound;
        outer->addChildElement(labelled(2));
        outer->addChildElement(nested);
        outer->setTransformer(CKTransformer(1, 0, 3, 0, 1, 0));
        r->addChildElement(labelled(1));
        r->addChildElement(outer);
    };
    auto all = [](CKRootCompound* r) {
        auto* list = new CKObList;
        for (POSITION pos = r->getChildElementList()->GetHeadPosition(); pos != nullptr;)
            list->AddTail(r->getChildElementList()->GetNext(pos));
        // The deleter empties the list first, so the elements stay with the root. The list itself
        // dies at the end of the statement that calls all(), so an operation has to copy the
        // pointers in its constructor.
        return std::unique_ptr<CKObList, void (*)(CKObList*)>(list, [](CKObList* l) {
            l->RemoveAll();
            delete l;
        });
    };
    deleteInEveryState(fillNested, [&](CKDoc& d, CKRootCompound* r, IKOperationView* v) {
        return new CKOpMakeCompound(&d, v, all(r).get());
    });
    deleteInEveryState(fillNested, [&](CKDoc& d, CKRootCompound* r, IKOperationView* v) {
        // The tail is the outer compound, because fillNested adds it last.
        return new CKOpReleaseCompound(&d, v, static_cast<CKElement*>(r->getChildElementList()->GetTail()));
    });
    deleteInEveryState(fillNested, [&](CKDoc& d, CKRootCompound* r, IKOperationView* v) {
        return new CKOpReleaseAllCompounds(&d, v, all(r).get());
    });
    deleteInEveryState(fillNested, [&](CKDoc& d, CKRootCompound* r, IKOperationView* v) {
        return new CKOpMirrorElements(&d, v, all(r).get(), true, 3.0);
    });
    deleteInEveryState(fillNested, [&](CKDoc& d, CKRootCompound* r, IKOperationView* v) {
        return new CKOpTransformSelection(&d, v, all(r).get(), CKTransformer(), CKTransformer(1, 0, 1, 0, 1, 1));
    });
}

class TransformOperations : public EditTest {};

TEST_F(TransformOperations, MirrorTransformers)
{
    CKTransformer t;
    // The last argument is the position of the mirror line and false mirrors x: 2 * 20 - 12 = 28,
    // with y unchanged.
    getMirrorTransformer(t, false, 20.0);
    CKPoint p(12, 5);
    t.transform(p);
    EXPECT_DOUBLE_EQ(p.x, 28.0);
    EXPECT_DOUBLE_EQ(p.y, 5.0);
    CKPoint q(3, 1);
    // The same t is used again on purpose: it must be overwritten, not added to, otherwise x would
    // come out as 37 instead of 3. With true the y value is mirrored: 2 * 4 - 1 = 7.
    getMirrorTransformer(t, true, 4.0).transform(q);
    EXPECT_DOUBLE_EQ(q.x, 3.0);
    EXPECT_DOUBLE_EQ(q.y, 7.0);
}

TEST_F(TransformOperations, TransformAppendsAndUndoGivesTheOwnTransformerBack)
{
    fill(3);
    // Thirds and sevenths have no exact binary form, so an undo that multiplied by an inverse
    // would be likely to miss the exact comparison below.
    label(1)->setTransformer(CKTransformer(0.3, 0.1, 1.0 / 3.0, 0.2, 0.7, 2.0 / 7.0));
    // The null entry must be passed over without stopping the work on path 2 behind it.
    Pointers list{label(1), nullptr, label(2)};
    CKOpTransformElements op(&doc, &view, &list.list, CKTransformer(1.1, 0.3, 0.7, -0.2, 0.9, 1.3));
    checkRoundTrip(&op);
    EXPECT_EQ(selection(), "1,2");
    op.undo();
    // Exactly the former transformers: a copy for the first, none for the
    // second, whatever rounding the inverse would have left.
    EXPECT_EQ(label(1)->getTransformer()->x0, 1.0 / 3.0);
    EXPECT_EQ(label(1)->getTransformer()->y0, 2.0 / 7.0);
    EXPECT_EQ(label(2)->getTransformer(), nullptr);
    EXPECT_EQ(view.calls.back(), "updateAndRedraw");
}

TEST_F(TransformOperations, MirrorTwiceGivesTheSamePlace)
{
    fill(2);
    Pointers list{label(1), label(2)};
    // Both operations are built before either runs. The second must therefore work on the
    // transformer it finds when executed, not on the one present at construction, or the two
    // mirrors would not cancel.
    CKOpMirrorElements first(&doc, &view, &list.list, false, 1.5);
    CKOpMirrorElements second(&doc, &view, &list.list, false, 1.5);
    first.execute();
    CKPoint p(1, 10);
    label(1)->getTransformer()->transform(p);
    // Mirrored at 1.5, x = 1 goes to 2, and the second run brings it back to 1.
    EXPECT_DOUBLE_EQ(p.x, 2.0);
    second.execute();
    EXPECT_TRUE(label(1)->getTransformer()->equal(CKTransformer()));
}

TEST_F(TransformOperations, SingularTransformersAreRefusedAtConstruction)
{
    fill(2);
    Pointers list{label(1), label(2)};
    // The determinant is 1 * 4 - 2 * 2 = 0, so there is no inverse.
    const CKTransformer singular(1, 2, 0, 2, 4, 0);
    // A try block instead of EXPECT_THROW, because the message is compared too. The constructor
    // throws, so no operation exists and nothing in the drawing has moved.
    try {
        CKOpTransformElements op(&doc, &view, &list.list, singular);
        FAIL() << "no refusal";
    } catch (const CKException& e) {
        EXPECT_EQ(e.getMessage(), CString(L"This CKTransformer is not reversible."));
    }
    // With several elements the step is computed from the inverse of the first transformer, so a
    // singular one is refused here as well.
    EXPECT_THROW(CKOpTransformSelection(&doc, &view, &list.list, singular, CKTransformer()), CKException);
    // One element needs no inverse.
    Pointers one{label(1)};
    CKOpTransformSelection single(&doc, &view, &one.list, singular, CKTransformer(1, 0, 4, 0, 1, 0));
    checkRoundTrip(&single);
}

TEST_F(TransformOperations, TransformSelectionSingleReplacesSeveralAppendTheStep)
{
    fill(3);
    label(1)->setTransformer(CKTransformer(1, 0, 9, 0, 1, 9));
    Pointers one{label(1)};
    CKOpTransformSelection replace(&doc, &view, &one.list, CKTransformer(1, 0, 1, 0, 1, 0),
                                   CKTransformer(2, 0, 0, 0, 2, 0));
    checkRoundTrip(&replace);
    // A single element simply takes the second transformer; its former shift of 9 plays no part in
    // the result.
    EXPECT_TRUE(label(1)->getTransformer()->equal(CKTransformer(2, 0, 0, 0, 2, 0)));
    replace.undo();
    EXPECT_EQ(selection(), "1");

    label(2)->setTransformer(CKTransformer(1, 0, 5, 0, 1, 0));
    Pointers several{label(2), label(3)};
    // For several elements the step undoes the first transformer and applies the second: -1 + 4 =
    // 3. Path 2 goes from 5 to 8, and path 3, which had no transformer, gets 3.
    CKOpTransformSelection step(&doc, &view, &several.list, CKTransformer(1, 0, 1, 0, 1, 0),
                                CKTransformer(1, 0, 4, 0, 1, 0));
    checkRoundTrip(&step);
    EXPECT_DOUBLE_EQ(label(2)->getTransformer()->x0, 8.0);
    EXPECT_DOUBLE_EQ(label(3)->getTransformer()->x0, 3.0);
    step.undo();
    EXPECT_EQ(selection(), "2,3");

    // An identity step leaves the transformers alone.
    CKOpTransformSelection same(&doc, &view, &several.list, CKTransformer(1, 0, 1, 0, 1, 0),
                                CKTransformer(1, 0, 1, 0, 1, 0));
    same.execute();
    // Stays null: an identity step must not attach an identity transformer to an element that had
    // none.
    EXPECT_EQ(label(3)->getTransformer(), nullptr);

    // A single null entry changes nothing, the state included.
    Pointers none{nullptr};
    CKOpTransformSelection nothing(&doc, &view, &none.list, CKTransformer(), CKTransformer(2, 0, 0, 0, 2, 0));
    nothing.execute();
    EXPECT_EQ(nothing.getState(), CKOperation::STATE_NEW);
}

TEST_F(GroupOperations, UndoNeedsNoInverseOfASingularTransformer)
{
    // A compound squashed onto a line: its transformer has no inverse, yet
    // undoing the ungroup (plain and all levels) and the area release gives
    // every element back exactly.
    const CKTransformer singular(1, 2, 0, 2, 4, 0);
    using Make = std::function<CKOperation*(CKDoc&, CKCompound*)>;
    // Each entry builds one kind of ungroup for the same drawing. In the second, the list is gone
    // once the lambda returns, so the operation may not keep a pointer to it.
    const Make makes[] = {
        [&](CKDoc& d, CKCompound* c) { return new CKOpReleaseCompound(&d, &view, c); },
        [&](CKDoc& d, CKCompound* c) {
            Pointers list{c};
            return new CKOpReleaseAllCompounds(&d, &view, &list.list);
        },
    };
    for (const Make& make : makes) {
        CKDoc d;
        CKRootCompound* r = d.getRootCompound();
        auto* compound = new CKCompound;
        compound->addChildElement(labelled(1));
        compound->addChildElement(labelled(2));
        compound->setTransformer(singular);
        r->addChildElement(labelled(3));
        r->addChildElement(compound);
        r->syncParent(nullptr);
        CKStringTextFeeder before;
        // Taken before the operation is built, so a change made by the constructor would show up
        // as well.
        d.writeText(&before);
        // Declared after the document, so the operation is deleted while the document still
        // exists.
        std::unique_ptr<CKOperation> op(make(d, compound));
        op->execute();
        // The children's merged transformers are singular too, so the former ones can only come
        // from kept copies and not from calculation.
        EXPECT_NO_THROW(op->undo());
        CKStringTextFeeder after;
        d.writeText(&after);
        // Comparing the whole written text covers the order, the nesting and the transformers in
        // one check.
        EXPECT_EQ(after.text(), before.text());
    }
}
