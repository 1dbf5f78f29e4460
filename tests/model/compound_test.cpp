/*
 * Checks a compound element through small trees whose results can be worked out by hand. Helpers
 * build paths that are told apart by the x of their start, so a child order reads as a list of
 * numbers, and a recording visitor turns a drawing into strings that two trees can be compared by.
 * Much of the checking rests on one rule: a compound's own transformer acts first and the one
 * handed down from above second. The other recurring theme is ownership, since children are raw
 * pointers that pass between compounds, lists and the test. Text, archive and report forms are
 * compared as whole strings or bytes.
 */
#include "shapecore/model/compound.h"

#include "model/tree_text.h"
#include "platform/file.h"
#include "shapecore/model/arc_to.h"
#include "shapecore/model/class_factory.h"
#include "shapecore/model/curve_to.h"
#include "shapecore/model/line_to.h"
#include "shapecore/model/lists.h"
#include "shapecore/model/path.h"
#include "shapecore/model/reporter.h"
#include "shapecore/model/root_compound.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

using tree_text::RecordingVisitor;
using tree_text::toText;

namespace {

// A path named by the x of its start, with one line one unit to the right.
CKPath* named(double x)
{
    // The path comes back as a raw pointer; the tests hand it to a compound or a list, or hold it
    // themselves.
    CKPath* p = new CKPath(x, 0);
    p->addSegment(new CKLineTo(x + 1, 0));
    return p;
}

// Reads the order of the children as the x of their starts. A compound that has no list gives an
// empty vector. The cast is unchecked, so this may be used only while each child is a path.
std::vector<double> names(const CKCompound& c)
{
    std::vector<double> out;
    CKObList* list = c.getChildElementList();
    for (POSITION pos = list ? list->GetHeadPosition() : nullptr; pos != nullptr;)
        out.push_back(static_cast<CKPath*>(list->GetNext(pos))->getStartPt().x);
    return out;
}

// Builds a compound with one named path for each number, in the given order; compoundOf({0, 5})
// has lines from 0 to 1 and from 5 to 6.
std::unique_ptr<CKCompound> compoundOf(std::initializer_list<double> xs)
{
    auto c = std::make_unique<CKCompound>();
    for (double x : xs)
        c->addChildElement(named(x));
    return c;
}

// A path picked only by touching its outline (type bit 0x20).
class OutlinePath : public CKPath {
public:
    // 0x21 sets the outline bit 0x20 together with bit 0x01, so the path is picked by its outline
    // and not by its area.
    explicit OutlinePath(const CKRect& r) : CKPath(r) { m_iType = 0x21; }
};

// A tree with a transformer at every level:
//   outer (rotate 90 degrees, move (10, 0)) { inner (scale 2 about the origin,
//   move (0, 5)) { path with own (move (1, 1)), arc path }, plain path }.
std::unique_ptr<CKCompound> transformedTree()
{
    auto outer = std::make_unique<CKCompound>();
    // The arguments run xx, xy, x0, yx, yy, y0, so this one maps (x, y) to (10 - y, x).
    outer->setTransformer(CKTransformer(0, -1, 10, 1, 0, 0));
    auto* inner = new CKCompound();
    inner->setTransformer(CKTransformer(2, 0, 0, 0, 2, 5));
    CKPath* moved = named(0);
    // The lowest level has a transformer too, so a point of this path passes through three of them
    // before it reaches the outer compound's surroundings.
    moved->setTransformer(CKTransformer(1, 0, 1, 0, 1, 1));
    inner->addChildElement(moved);
    CKPath* arc = new CKPath(1, 0);
    // An arc and a curve are included because their geometry is more than an end point, which a
    // transformer has to carry along correctly.
    arc->addSegment(new CKArcTo(0, 0, 1, 0, 2, true));
    arc->addSegment(new CKCurveTo(CKPoint(0, 2), CKPoint(-1, 2), CKPoint(-1, 1)));
    inner->addChildElement(arc);
    outer->addChildElement(inner);
    outer->addChildElement(named(3));
    return outer;
}

// Returns what a visitor is told when the element is drawn under t. Equal results mean the same
// drawing, however the transformers are spread over the tree.
std::vector<std::string> drawn(CKElement& e, CKTransformer* t)
{
    RecordingVisitor v;
    e.visit(&v, t);
    return v.calls;
}

}  // namespace

// ---------------------------------------------------------------- container operations

TEST(CKCompoundTest, InsertAtIndex)
{
    CKCompound none;
    // Without a list the index does not matter: the list is made and the child becomes its only
    // entry.
    none.insertChildElementAt(named(1), 5);
    EXPECT_EQ(names(none), (std::vector<double>{1}));

    CKCompound c(new CKObList(10));
    c.insertChildElementAt(named(1), 0);  // empty but existing list: appends
    c.insertChildElementAt(named(2), 1);
    // An index past the end appends and a negative one inserts at the head. The list grows as 1; 1
    // 2; 1 2 3; 4 1 2 3; and index 2 then puts 5 between 1 and 2.
    c.insertChildElementAt(named(3), 9);
    c.insertChildElementAt(named(4), -1);
    c.insertChildElementAt(named(5), 2);
    EXPECT_EQ(names(c), (std::vector<double>{4, 1, 5, 2, 3}));
}

TEST(CKCompoundTest, AddChildElementsAfterAChildReversesThem)
{
    auto c = compoundOf({1, 2, 3});
    CKElement* b = static_cast<CKElement*>(c->getChildElementList()->GetAt(c->getChildElementList()->FindIndex(1)));
    CKObList more;
    more.AddTail(named(8));
    more.AddTail(named(9));
    // Each element goes directly behind b in turn: 8 first, then 9 between b and 8, which gives 9,
    // 8.
    c->addChildElementsAfter(b, &more);
    // The elements are now in both lists. Emptying this one leaves them to the compound alone; the
    // same is done after the next call.
    more.RemoveAll();
    EXPECT_EQ(names(*c), (std::vector<double>{1, 2, 9, 8, 3}));

    CKPath stranger(0, 0);
    more.AddTail(named(6));
    more.AddTail(named(7));
    // With an anchor that is not a child, the elements are appended at the tail, and there they
    // keep their own order.
    c->addChildElementsAfter(&stranger, &more);
    more.RemoveAll();
    EXPECT_EQ(names(*c), (std::vector<double>{1, 2, 9, 8, 3, 6, 7}));

    CKCompound empty;
    empty.addChildElementsAfter(nullptr, &more);  // empty list: nothing
    EXPECT_EQ(empty.getChildElementList(), nullptr);
}

TEST(CKCompoundTest, FindRemoveReplaceAndTakeChildren)
{
    auto c = compoundOf({1, 2, 3});
    CKObList* list = c->getChildElementList();
    CKElement* second = static_cast<CKElement*>(list->GetAt(list->FindIndex(1)));
    EXPECT_EQ(c->getChildElementPosition(second), 1);
    EXPECT_EQ(c->getChildElementPosition(nullptr), -1);

    // Removing a child only unlinks it, so the test must own it from here on. It also keeps the
    // pointer valid for the later search that has to return -1.
    std::unique_ptr<CKElement> removed(second);
    c->removeChildElement(second);
    EXPECT_EQ(names(*c), (std::vector<double>{1, 3}));
    EXPECT_EQ(c->getChildElementPosition(second), -1);

    CKElement* first = static_cast<CKElement*>(c->getChildElementList()->GetHead());
    CKPath* replacement = named(7);
    // The replacement takes the old child's place and gets its parent set at once. The old child
    // is not deleted, which is why the test does it.
    EXPECT_TRUE(c->replaceChildElement(first, replacement));
    EXPECT_EQ(replacement->getParent(), c.get());
    delete first;
    EXPECT_FALSE(c->replaceChildElement(first, replacement));
    EXPECT_EQ(names(*c), (std::vector<double>{7, 3}));

    // The caller receives the list together with the children, while the compound is left with an
    // empty list and not with a null one.
    std::unique_ptr<CKObList> taken(c->removeAllChildElements());
    EXPECT_EQ(taken->GetCount(), 2);
    EXPECT_TRUE(c->isEmpty());
    ASSERT_NE(c->getChildElementList(), nullptr);
}

TEST(CKCompoundTest, MergeCompoundMovesTheChildrenAndDeletesTheOther)
{
    auto c = compoundOf({1});
    CKCompound* other = compoundOf({2, 3}).release();
    c->mergeCompound(other);  // deletes other (the sanitizer would see a leak otherwise)
    EXPECT_EQ(names(*c), (std::vector<double>{1, 2, 3}));
    c->mergeCompound(c.get());  // merging into itself changes nothing
    EXPECT_EQ(names(*c), (std::vector<double>{1, 2, 3}));
    // This compound lives on the stack, so a merge that deleted it would be an error; having no
    // list is what spares it.
    CKCompound listless;
    c->mergeCompound(&listless);  // no list at all: not deleted either
    EXPECT_EQ(names(*c), (std::vector<double>{1, 2, 3}));
}

TEST(CKCompoundTest, FindAllByMaskAndRemoveMarks)
{
    CKCompound c;
    c.addChildElement(named(1));
    c.addChildElement(new CKMark(1, 1, 0.5));
    c.addChildElement(new CKCompound());
    c.addChildElement(new CKMark(2, 2, 0.5));
    CKObList found;
    c.findAllChildElements(found, CKElement::TYPE_PATH | CKElement::TYPE_COMPOUND);
    EXPECT_EQ(found.GetCount(), 2);
    // The list found holds borrowed pointers to children that the compound still has, so it is
    // emptied before it goes out of scope.
    found.RemoveAll();

    CKObList marks;
    // The marks move out of the compound into the list in child order, and the result tells
    // whether there were any. The path and the inner compound stay, and a second call finds
    // nothing.
    EXPECT_TRUE(c.removeMarks(marks));
    EXPECT_EQ(marks.GetCount(), 2);
    EXPECT_EQ(static_cast<CKMark*>(marks.GetHead())->getPosition().x, 1);
    EXPECT_EQ(c.getChildElementList()->GetCount(), 2);
    EXPECT_FALSE(c.removeMarks(marks));
}

// ---------------------------------------------------------------- boxes and transformers

TEST(CKCompoundTest, BoxIsTheUnionOfTheChildrenUnderTheOwnTransformer)
{
    auto c = compoundOf({0, 5});
    EXPECT_TRUE(c->getBBox() == CKRect(0, 0, 6, 0));
    c->setTransformer(CKTransformer(1, 0, 0, 0, 1, 3));
    EXPECT_TRUE(c->getBBox() == CKRect(0, 3, 6, 3));
    CKTransformer twice(2, 0, 0, 0, 2, 0);
    CKRect box;
    // The own move comes before the given scaling: y becomes (0 + 3) * 2 = 6. The other order
    // would give 0 * 2 + 3 = 3.
    c->updateBBox(box, &twice);
    EXPECT_TRUE(box == CKRect(0, 6, 12, 6));

    CKCompound listless;
    listless.transform(&twice);
    EXPECT_FALSE(CKElement::isBBoxValid(listless.getBBox()));
    CKPath other(CKRect(1, 0, 2, 0));
    EXPECT_FALSE(c->contains(&other));
}

TEST(CKCompoundTest, ApplyAndPushDownTransformerKeepTheDrawingInPlace)
{
    // Rotation and scaling with equal factors on both axes, plus a move, so circles stay circles.
    // The null case in the loop below covers a call with no outer transformer.
    CKTransformer page(0.5, 0.25, 3, -0.25, 0.5, 7);
    for (CKTransformer* t : {static_cast<CKTransformer*>(nullptr), &page}) {
        auto reference = transformedTree();
        // The expected drawing comes from an untouched tree visited under t. The changed trees are
        // then visited with no transformer, since t must already be contained in them.
        const std::vector<std::string> expected = drawn(*reference, t);

        auto baked = transformedTree();
        baked->applyTransformer(t);
        EXPECT_EQ(baked->getTransformer(), nullptr);
        EXPECT_EQ(drawn(*baked, nullptr), expected);

        auto pushed = transformedTree();
        pushed->pushDownTransformer(t);
        EXPECT_EQ(pushed->getTransformer(), nullptr);
        EXPECT_EQ(drawn(*pushed, nullptr), expected);
        // The inner compound handed its transformer on as well.
        CKCompound* inner = static_cast<CKCompound*>(pushed->getChildElementList()->GetHead());
        EXPECT_EQ(inner->getTransformer(), nullptr);
    }
}

TEST(CKCompoundTest, NearestEndPointSearchesTheChildrenUnderOwnThenGiven)
{
    auto tree = transformedTree();
    CKTransformer page(1, 0, 100, 0, 1, 0);
    // The moved path's start (0, 0): inner (1, 1) -> (2, 7) -> outer (3, 2) -> page (103, 2).
    double distance = 0;
    CKElement* element = nullptr;
    CKTransformer found;
    // No best point is passed in, so the distance of 0 does not act as a limit. The path's other
    // end lands on (103, 4), 1.9 away against 0.1 for its start. The caller owns the returned
    // point.
    std::unique_ptr<CKPoint> best(
        tree->findNearestEndPoint(CKPoint(103, 2.1), &page, nullptr, &distance, &element, &found));
    ASSERT_NE(best, nullptr);
    EXPECT_NEAR(best->x, 103, 1e-9);
    EXPECT_NEAR(best->y, 2, 1e-9);
    CKCompound* inner = static_cast<CKCompound*>(tree->getChildElementList()->GetHead());
    // The result names the path itself, two levels down, and not the compound that was searched.
    EXPECT_EQ(element, inner->getChildElementList()->GetHead());
    CKPoint origin(0, 0);
    // The transformer handed back is the whole chain from the path's own coordinates to the page,
    // the path's own step included: its (0, 0) goes to x = 103.
    found.transform(origin);
    EXPECT_NEAR(origin.x, 103, 1e-9);
}

// ---------------------------------------------------------------- visiting and picking

TEST(CKCompoundTest, VisitRunsEveryPassOverTheChildrenInOrder)
{
    auto c = compoundOf({1, 2});
    RecordingVisitor v;
    // The visitor chooses how often the children are gone through. B8 and E8 enclose all the
    // passes together and are not repeated for each one.
    v.compoundPasses = 2;
    c->visit(&v, nullptr);
    const std::vector<std::string> one = {"B1", "M(1.0000,0.0000)", "L(2.0000,0.0000)", "E1",
                                          "B1", "M(2.0000,0.0000)", "L(3.0000,0.0000)", "E1"};
    std::vector<std::string> expected = {"B8"};
    expected.insert(expected.end(), one.begin(), one.end());
    expected.insert(expected.end(), one.begin(), one.end());
    expected.push_back("E8");
    EXPECT_EQ(v.calls, expected);

    RecordingVisitor skip;
    // Zero means skip: the end call is left out as well. A negative count, below, also visits no
    // child but still gets its end call.
    skip.compoundPasses = 0;
    c->visit(&skip, nullptr);
    EXPECT_EQ(skip.calls, (std::vector<std::string>{"B8"}));

    RecordingVisitor negative;
    negative.compoundPasses = -3;
    c->visit(&negative, nullptr);
    EXPECT_EQ(negative.calls, (std::vector<std::string>{"B8", "E8"}));

    CKCompound listless;
    RecordingVisitor none;
    // Without a child list the visitor hears nothing, not even the begin call.
    listless.visit(&none, nullptr);
    EXPECT_TRUE(none.calls.empty());
}

TEST(CKCompoundTest, FindChildElementsByRect)
{
    CKCompound c;
    CKPath* small = new CKPath(CKRect(1, 1, 2, 2));
    OutlinePath* frame = new OutlinePath(CKRect(0, 0, 10, 10));
    CKPath* far = new CKPath(CKRect(20, 20, 21, 21));
    c.addChildElement(small);
    c.addChildElement(frame);
    c.addChildElement(far);
    c.addChildElement(new CKPath(5, 5));  // no geometry
    CKMark* mark = new CKMark(1.5, 1.5, 0.1);
    c.addChildElement(mark);

    struct Case {
        CKRect rect;
        bool wholeBox;
        bool firstOnly;
        std::vector<CKElement*> picked;
    };
    // The first rectangle lies wholly within the frame and meets none of its sides. Starting at x
    // = -1 it crosses the left side at x = 0. The mark lies inside these rectangles too, but is
    // picked only by whole box. In the last case the frame starts at 0, outside 0.5.
    const std::vector<Case> cases = {
        // Touching: the frame only where the rectangle meets its outline.
        {CKRect(0.5, 0.5, 3, 3), false, false, {small}},
        {CKRect(-1, 0.5, 3, 3), false, false, {small, frame}},
        {CKRect(-1, 0.5, 3, 3), false, true, {small}},
        // Whole boxes: marks too, but never a child without geometry.
        {CKRect(-1, -1, 30, 30), true, false, {small, frame, far, mark}},
        {CKRect(0.5, 0.5, 12, 12), true, false, {small, mark}},
    };
    for (const Case& k : cases) {
        CKObList out;
        c.findChildElementsByRect(k.rect, out, nullptr, k.firstOnly, k.wholeBox, 0xFF);
        std::vector<CKElement*> got;
        for (POSITION pos = out.GetHeadPosition(); pos != nullptr;)
            got.push_back(static_cast<CKElement*>(out.GetNext(pos)));
        out.RemoveAll();
        EXPECT_EQ(got, k.picked) << k.rect.left << " " << k.wholeBox;
    }

    // Under the compound's own transformer and a handed-down one: own first.
    c.setTransformer(CKTransformer(0, -1, 0, 1, 0, 0));  // (x, y) -> (-y, x)
    // The small square's box (1, 1, 2, 2) turns into (-2, 1, -1, 2) and then moves to (98, 1, 99,
    // 2), inside the searched rectangle. Moving first would put it near y = 101. The mark lands
    // there as well, but the type mask leaves it out.
    CKTransformer move(1, 0, 100, 0, 1, 0);
    CKObList out;
    c.findChildElementsByRect(CKRect(97.5, 0.5, 99.5, 2.5), out, &move, false, true, CKElement::TYPE_PATH);
    ASSERT_EQ(out.GetCount(), 1);
    EXPECT_EQ(out.GetHead(), small);
    out.RemoveAll();
    EXPECT_TRUE(c.InteractRect(CKRect(97.5, 0.5, 99.5, 2.5), &move, false));
    // This rectangle covers the small square only in the compound's own coordinates, so a hit
    // would mean that the transformers were ignored.
    EXPECT_FALSE(c.InteractRect(CKRect(0, 0, 3, 3), &move, false));
}

// ---------------------------------------------------------------- copies, parents, archive

TEST(CKCompoundTest, DuplicateKeepsTheParentAndPointsTheCopiedChildrenToTheCopy)
{
    CKCompound parent;
    CKCompound* c = new CKCompound();
    c->addChildElement(named(1));
    c->addChildElement(new CKMark(1, 1, 1));
    c->setTransformer(CKTransformer(1, 0, 2, 0, 1, 3));
    c->setColorIndex(4);
    parent.addChildElement(c);
    // Adding children is followed by syncParent, which sets the parent pointers through the tree,
    // before the copy is compared with its source.
    parent.syncParent(nullptr);
    EXPECT_EQ(c->getParent(), &parent);

    std::unique_ptr<CKCompound> copy(c->duplicate());
    // The copy points to the same parent but is not in that parent's child list, so the test owns
    // it.
    EXPECT_EQ(copy->getParent(), &parent);
    EXPECT_EQ(copy->getColorIndex(), 4);
    ASSERT_NE(copy->getTransformer(), nullptr);
    EXPECT_NE(copy->getTransformer(), c->getTransformer());
    EXPECT_EQ(copy->getChildElementList()->GetCount(), 2);
    for (POSITION pos = copy->getChildElementList()->GetHeadPosition(); pos != nullptr;)
        EXPECT_EQ(static_cast<CKElement*>(copy->getChildElementList()->GetNext(pos))->getParent(), copy.get());
    EXPECT_EQ(drawn(*copy, nullptr), drawn(*c, nullptr));

    CKCompound empty;
    empty.setTransformer(CKTransformer(2, 0, 0, 0, 2, 0));
    empty.setColorIndex(3);
    // A compound without a child list is copied as a bare one: neither the transformer nor the
    // colour comes along, and the colour index is back at -1.
    std::unique_ptr<CKCompound> emptyCopy(empty.duplicate());
    EXPECT_EQ(emptyCopy->getTransformer(), nullptr);
    EXPECT_EQ(emptyCopy->getColorIndex(), -1);
}

TEST(CKCompoundTest, ArchiveRoundTripKeepsTheTree)
{
    auto tree = transformedTree();
    tree->setColorIndex(2);
    // The tree has transformers on three levels and line, arc and curve segments, so the
    // comparison of the text forms covers them all.
    std::unique_ptr<CKCompound> copy(tree_text::archiveRoundTrip(*tree));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(toText(*copy), toText(*tree));
}

TEST(CKCompoundTest, ReportWritesTheChildren)
{
    CMemFile file;
    CKReporter reporter(&file);
    auto c = compoundOf({1});
    c->report(&reporter);
    CKCompound empty;
    // With no children the heading for them is left out too, and only the compound's own line is
    // written.
    empty.report(&reporter);
    const std::vector<BYTE> bytes = file.GetBytes();
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()),
              "   CKCompound: \n    Compound Children: \n    CKPath: (1.00, 0.00)\n      CKLineTo: (2.00, 0.00)\n"
              "   CKCompound: \n");
}

// ---------------------------------------------------------------- text form

TEST(CKCompoundTest, TextFormLeavesMarksOutAndReadsBack)
{
    CKCompound c;
    c.setColorIndex(1);
    c.addChildElement(named(1));
    c.addChildElement(new CKMark(1, 1, 1));
    c.addChildElement(new CKCompound());
    c.setTransformer(CKTransformer(1, 0, 2, 0, 1, 3));
    const std::string text = toText(c);
    EXPECT_EQ(text,
              "CKCompound(clr=1,trf=CKTransformer(xx=1.000000,xy=0.000000,x0=2.000000,yx=0.000000,yy=1.000000,"
              "y0=3.000000),cl=CKObList(e=CKPath(clr=-1,sx=1.000000,sy=0.000000,sl=CKObList(e=CKLineTo(x=2.000000,"
              "y=0.000000))),e=CKCompound(clr=-1)))");
    CKCompound back;
    char err[IKTextable::ERROR_SIZE] = "";
    CKBaseClassFactory factory;
    // The reader starts at the opening parenthesis, so the 10 letters of the class name are cut
    // off first. It returns 1 on success.
    ASSERT_EQ(tree_text::fromText(back, text.substr(10), err, &factory), 1) << err;
    EXPECT_EQ(toText(back), text);
    // The children read have no parent until syncParent.
    EXPECT_EQ(static_cast<CKElement*>(back.getChildElementList()->GetHead())->getParent(), nullptr);
    CKCompound bare;
    EXPECT_EQ(toText(bare), "CKCompound(clr=-1)");
}

TEST(CKCompoundTest, ReaderErrors)
{
    struct Case {
        const char* text;
        int rc;
        const char* message;
    };
    // A value of the wrong class stops the reading with -10 and a message naming the class at
    // fault. An element of an unknown class is skipped instead, up to its matching parenthesis;
    // nested ones are counted and a quoted one is not. That skipping needs a parenthesis right
    // after the class name.
    const Case cases[] = {
        {"(cl=CKTransformer())", -10, "CKCompound: Wrong value. (CKTransformer)"},
        {"(trf=CKObList())", -10, "CKCompound: Wrong value. (CKObList)"},
        {"(cl=CKObList(e=CKLineTo(x=1,y=1)))", -10, "CKCompound: Wrong value. (CKLineTo)"},
        {"(cl=CKObList(e=CKTransformer()))", -10, "CKCompound: Wrong value. (CKTransformer)"},
        {"(cl=CKObList(e=Unknown(a=(b),c=\")\")))", 1, ""},
        {"(cl=CKObList(e=Unknown a=1))", -10, "CKObList: No left parenthesis for unknown class value. (a)"},
        {"(cl=CKObList(e=CKPath(sx=1,sy=2,zz=9))", -10, "CKCompound: Wrong property name. (CKObList)"},
        {"(clr=2,,trf=CKTransformer())", -10, "CKCompound: Wrong property name. (,)"},
        {"(cl=)", -10, "CKCompound: Wrong value. ())"},
    };
    for (const Case& k : cases) {
        // A new compound and an empty message for each case keep a result from carrying over into
        // the next one.
        CKCompound c;
        char err[IKTextable::ERROR_SIZE] = "";
        CKBaseClassFactory factory;
        EXPECT_EQ(tree_text::fromText(c, k.text, err, &factory), k.rc) << k.text;
        EXPECT_STREQ(err, k.message) << k.text;
    }
}

TEST(CKCompoundTest, MarksBecomeTicksOnTheFirstPathTheyLieOn)
{
    CKCompound c;
    c.addChildElement(new CKMark(0, 0, 1));  // marks are not asked
    CKPath* far = new CKPath(0, 50);
    far->addSegment(new CKLineTo(10, 50));
    c.addChildElement(far);
    // This path lies on the same line as the mark but ends at x = 1, so the mark at x = 5 must
    // pass it by and reach the longer path after it.
    c.addChildElement(named(0));  // (0, 0) to (1, 0)
    CKPath* base = new CKPath(0, 0);
    base->addSegment(new CKLineTo(10, 0));
    c.addChildElement(base);

    CKMark on(5, 0.05, 2);
    on.setColorIndex(4);
    // Returns a new path that the caller owns and leaves the children as they are, hence the
    // unchanged count of 4. The tick is centred on the mark and not on the path: 0.05 - 2 = -1.95.
    std::unique_ptr<CKPath> tick(c.applyMark(&on));
    ASSERT_NE(tick, nullptr);
    EXPECT_EQ(c.getChildElementList()->GetCount(), 4);
    EXPECT_TRUE(tick->getStartPt() == CKPoint(5, -1.95));

    CKObList marks;
    marks.AddTail(new CKMark(5, 0.05, 2));
    static_cast<CKMark*>(marks.GetHead())->setColorIndex(4);
    marks.AddTail(new CKMark(5, 20, 2));  // on no path
    // Unlike the single call, this one adds the ticks as children, with the colour of their mark
    // and the compound as parent. A mark that lies on no path adds nothing, and the list keeps
    // both of its marks.
    c.applyMarks(marks);
    ASSERT_EQ(c.getChildElementList()->GetCount(), 5);
    CKPath* added = static_cast<CKPath*>(c.getChildElementList()->GetTail());
    EXPECT_EQ(added->getColorIndex(), 4);
    EXPECT_EQ(added->getParent(), &c);
    EXPECT_TRUE(added->getStartPt() == CKPoint(5, -1.95));
    EXPECT_TRUE(added->getEndPt() == CKPoint(5, 2.05));
    EXPECT_EQ(marks.GetCount(), 2);
}
