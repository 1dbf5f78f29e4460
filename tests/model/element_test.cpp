/*
 * Checks the base classes that shapes and path segments share: default answers, type and style
 * bits, bounding boxes, ownership and order of transformers, the stored byte form, and the
 * visiting protocol. Small probe classes expose protected members or record what they receive. The
 * archive tests write the expected bytes by hand, compare them with what storing gives, and feed
 * intact or damaged bytes back in. The visiting tests build a tree from test-only paths and
 * groups, where each node joins its own transformer with the one handed down and passes the result
 * on, while a recording visitor notes the calls in order.
 */
#include "shapecore/model/element.h"

#include "platform/archive.h"
#include "platform/file.h"
#include "shapecore/model/lists.h"
#include "shapecore/model/text_feeder.h"
#include "shapecore/model/transformer.h"
#include "shapecore/model/visitor.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

// An element with one point, so that what transform receives can be seen.
class ProbeElement : public CKElement {
public:
    CKPoint point;
    // Counts calls, which tells one combined mapping from two mappings applied one after the
    // other.
    int transformCalls = 0;

    explicit ProbeElement(CKPoint p = CKPoint()) : point(p) { m_iType = 0x01; }
    // Writes the cached box directly. Tests use it to make the box valid, so that a later
    // invalidation can be seen.
    void setBox(const CKRect& r) { m_rcBox = r; }
    void transform(CKTransformer* t) override
    {
        ++transformCalls;
        // Moves the point and nothing else; the box and the element's own transformer are left to
        // the base class.
        t->transform(point);
    }
};

CKPoint mapped(const CKTransformer* t, double x, double y)
{
    CKPoint p(x, y);
    t->transform(p);
    return p;
}

// --------------------------------------------------------------- CKElement

TEST(CKElementTest, NewElementHasTheDocumentedInitialState)
{
    CKElement e;
    EXPECT_EQ(e.getElementType(), 0);
    EXPECT_EQ(e.getColorIndex(), -1);
    EXPECT_EQ(e.getParent(), nullptr);
    EXPECT_EQ(e.getTransformer(), nullptr);
    // A new box is invalid, meaning not yet computed, and equals a default rectangle.
    EXPECT_FALSE(CKElement::isBBoxValid(e.getBBox()));
    EXPECT_TRUE(e.getBBox() == CKRect());
    EXPECT_TRUE(e.isClosed());
    EXPECT_TRUE(e.getRefPoint() == CKPoint(0, 0));  // centre of the empty box
    // The base class cannot copy itself and answers null, so a caller has to be ready for that.
    EXPECT_EQ(e.duplicate(), nullptr);
    EXPECT_FALSE(e.InteractRect(CKRect(0, 0, 1, 1), nullptr, false));
    CKPoint best(1, 1);
    // With no end points of its own, the element hands back the pointer to the best point so far,
    // be it null or not, and so leaves a running search undisturbed.
    EXPECT_EQ(e.findNearestEndPoint(CKPoint(), nullptr, &best, nullptr, nullptr, nullptr), &best);
    EXPECT_EQ(e.findNearestEndPoint(CKPoint(), nullptr, nullptr, nullptr, nullptr, nullptr), nullptr);
    char err[IKTextable::ERROR_SIZE] = {};
    // -1 reports that the base class reads no text; the null feeder is not needed for that answer.
    EXPECT_EQ(e.fromText(nullptr, err, nullptr), -1);
    EXPECT_TRUE(e.IsKindOf(RUNTIME_CLASS(CKTextableObj)));
    EXPECT_STREQ(e.GetRuntimeClass()->m_lpszClassName, "CKElement");
}

TEST(CKElementTest, KindMasks)
{
    struct Case {
        int type;
        bool graphic;
    };
    // The graphic kinds are the bits 0x01, 0x04 and 0x08. The bits 0x02, 0x10, 0x40 and 0x80 stand
    // outside, and so does type 0.
    const Case cases[] = {{0x01, true}, {0x04, true}, {0x08, true}, {0x10, false},
                          {0x40, false}, {0x02, false}, {0x80, false}, {0x0, false}};
    for (const Case& c : cases) {
        // The type can be set only from within a derived class, hence a local one that takes it as
        // an argument.
        struct Kind : CKElement {
            explicit Kind(int t) { m_iType = t; }
        } e(c.type);
        EXPECT_EQ(e.isGraphicElement(), c.graphic) << c.type;
        EXPECT_EQ(e.isCompoundable(), c.graphic) << c.type;
        // One shared bit is enough for a match, so the extra 0x100 does no harm. Type 0 shares no
        // bit with any mask and so matches nothing.
        EXPECT_EQ(e.isElementType(c.type | 0x100), c.type != 0) << c.type;
        EXPECT_FALSE(e.isElementType(0x20)) << c.type;
    }
}

TEST(CKElementTest, BoxReferencePointAndContainment)
{
    ProbeElement outer;
    outer.setBox(CKRect(0, 0, 10, 20));
    ProbeElement inner;
    inner.setBox(CKRect(0, 5, 10, 20));  // touching the edges still counts
    ProbeElement across;
    across.setBox(CKRect(5, 5, 11, 6));

    EXPECT_TRUE(outer.contains(&inner));
    // The right edge of this box is at 11, one beyond the outer box, and a single side sticking
    // out is enough to fail.
    EXPECT_FALSE(outer.contains(&across));
    EXPECT_FALSE(inner.contains(&outer));
    // Without geometry of its own, the element takes the right bottom corner of its box as its end
    // point.
    EXPECT_TRUE(outer.getEndPt() == CKPoint(10, 20));
    // Until a reference point is set, the centre of the box stands in for it: half of 10 and half
    // of 20. Once set, the given point wins, even outside the box.
    EXPECT_TRUE(outer.getRefPoint() == CKPoint(5, 10));
    outer.setRefPoint(CKPoint(-1, -2));
    EXPECT_TRUE(outer.getRefPoint() == CKPoint(-1, -2));

    // updateBBox widens the rectangle it is given instead of replacing it. Starting empty, it
    // takes (0,0,10,20) and then grows to x = 11 for the second element.
    CKRect box;
    outer.updateBBox(box, nullptr);
    across.updateBBox(box, nullptr);
    EXPECT_TRUE(box == CKRect(0, 0, 11, 20));
    outer.invalidateBBox();
    EXPECT_TRUE(outer.getBBox() == CKRect());
}

TEST(CKElementTest, ApplyTransformerBakesOwnThenGiven)
{
    // The two mappings do not commute, so the result shows their order. Own first gives (1 + 10) *
    // 2 = 22 in x; given first would give 1 * 2 + 10 = 12.
    const CKTransformer own(1, 0, 10, 0, 1, 0);   // move by 10 in x
    CKTransformer given(2, 0, 0, 0, 2, 0);        // then double
    struct Case {
        bool hasOwn, hasGiven;
        CKPoint expected;
        int calls;
    };
    const Case cases[] = {
        {false, false, CKPoint(1, 1), 0},
        {false, true, CKPoint(2, 2), 1},
        {true, false, CKPoint(11, 1), 1},
        {true, true, CKPoint(22, 2), 1},
    };
    for (const Case& c : cases) {
        ProbeElement e(CKPoint(1, 1));
        if (c.hasOwn)
            e.setTransformer(own);
        e.applyTransformer(c.hasGiven ? &given : nullptr);
        EXPECT_TRUE(e.point == c.expected) << c.hasOwn << c.hasGiven;
        // Both mappings are combined before the element is touched, so transform runs once at
        // most, and not at all when there is nothing to apply.
        EXPECT_EQ(e.transformCalls, c.calls);
        // After baking, the own transformer must be gone. If it stayed, the next drawing would
        // apply it a second time.
        EXPECT_EQ(e.getTransformer(), nullptr);
    }
    // The given transformer is left as it was.
    EXPECT_TRUE(given == CKTransformer(2, 0, 0, 0, 2, 0));
}

TEST(CKElementTest, SetAndCombineOwnTransformer)
{
    ProbeElement e;
    // A valid box has to be in place first, or the check that setTransformer invalidates it would
    // prove nothing.
    e.setBox(CKRect(0, 0, 1, 1));
    CKTransformer inner;
    CKTransformer t(1, 0, 10, 0, 1, 0);
    t.setInnerTransformer(&inner);
    e.setTransformer(t);
    ASSERT_NE(e.getTransformer(), nullptr);
    EXPECT_NE(e.getTransformer(), &t);  // a copy, owned by the element
    EXPECT_TRUE(*e.getTransformer() == t);
    // The link to the inner transformer is copied as a pointer, so both copies refer to the same
    // inner object.
    EXPECT_EQ(e.getTransformer()->getInnerTransformer(), &inner);
    EXPECT_FALSE(CKElement::isBBoxValid(e.getBBox()));

    // Setting again reuses the element's transformer.
    CKTransformer* kept = e.getTransformer();
    e.setTransformer(CKTransformer(3, 0, 0, 0, 3, 0));
    // The object is overwritten in place: a pointer fetched earlier stays good but now shows the
    // new mapping.
    EXPECT_EQ(e.getTransformer(), kept);
    // Overwriting replaces the inner link too. Keeping the old one would tie the new mapping to a
    // transformer it has nothing to do with.
    EXPECT_EQ(kept->getInnerTransformer(), nullptr);

    // transformTransformer: own mapping first, then the given one.
    CKTransformer move(1, 0, 5, 0, 1, 0);
    e.setBox(CKRect(0, 0, 1, 1));
    e.transformTransformer(&move);
    // The own scale by 3 comes first, then the move by 5: 1 * 3 + 5 = 8. The other order would
    // give (1 + 5) * 3 = 18.
    EXPECT_TRUE(mapped(e.getTransformer(), 1, 0) == CKPoint(8, 0));
    EXPECT_FALSE(CKElement::isBBoxValid(e.getBBox()));
    e.setBox(CKRect(0, 0, 1, 1));
    // Null changes nothing, so the cached box remains valid and need not be computed again.
    e.transformTransformer(nullptr);
    EXPECT_TRUE(CKElement::isBBoxValid(e.getBBox()));

    ProbeElement bare;
    bare.transformTransformer(&move);
    ASSERT_NE(bare.getTransformer(), nullptr);
    // With no transformer of its own yet, the element makes a copy. Keeping the pointer would
    // leave it with an object it does not own.
    EXPECT_NE(bare.getTransformer(), &move);
    EXPECT_TRUE(*bare.getTransformer() == move);
}

TEST(CKElementTest, CombinedParentTransformerAppliesTheHigherAncestorFirst)
{
    ProbeElement top, middle, bottom, leaf;
    // The chain runs from leaf through bottom and middle to top, and the search follows these
    // parent links upward.
    middle.setParent(&top);
    bottom.setParent(&middle);
    leaf.setParent(&bottom);
    leaf.setTransformer(CKTransformer(5, 0, 0, 0, 5, 0));  // the leaf's own: never included

    // Filled with sevens so that an accidental write would show. When no ancestor has a
    // transformer the answer is null and the output is left alone, so callers must test the
    // returned pointer.
    CKTransformer out(7, 7, 7, 7, 7, 7);
    EXPECT_EQ(leaf.getCombinedParentTransformer(out), nullptr);
    EXPECT_TRUE(out == CKTransformer(7, 7, 7, 7, 7, 7));

    bottom.setTransformer(CKTransformer(2, 0, 0, 0, 2, 0));  // nearest: scale 2
    ASSERT_EQ(leaf.getCombinedParentTransformer(out), &out);
    EXPECT_TRUE(out == CKTransformer(2, 0, 0, 0, 2, 0));

    top.setTransformer(CKTransformer(1, 0, 10, 0, 1, 0));  // highest: move 10 in x
    // middle has none and is passed over; top's mapping comes first.
    ASSERT_EQ(leaf.getCombinedParentTransformer(out), &out);
    // The origin first moves to 10 and is then scaled to 20. Applying the nearest ancestor first
    // would end at 10.
    EXPECT_TRUE(mapped(&out, 0, 0) == CKPoint(20, 0));
}

// --------------------------------------------------------------- CKSegment

class ProbeSegment : public CKSegment {
public:
    explicit ProbeSegment(int typeWord) { m_iTypeWord = typeWord; }
};

TEST(CKSegmentTest, TypeByteAndStyle)
{
    struct Case {
        int type;
        bool line, arc, ellipse, curve, spline;
    };
    const Case cases[] = {
        {1, true, false, false, false, false}, {2, false, true, false, false, false},
        {3, false, false, true, false, false}, {4, false, false, false, true, false},
        {5, false, false, false, false, true}, {0, false, false, false, false, false},
    };
    for (const Case& c : cases) {
        // The type word holds the segment type in its low byte and the style in the byte above, so
        // 0x100 adds the dotted style without changing the type.
        ProbeSegment s(c.type | 0x100);
        EXPECT_EQ(s.getSegmentType(), c.type);
        EXPECT_EQ(s.isLine(), c.line);
        EXPECT_EQ(s.isArc(), c.arc);
        EXPECT_EQ(s.isEllipseTo(), c.ellipse);
        EXPECT_EQ(s.isCurveTo(), c.curve);
        EXPECT_EQ(s.isSpline(), c.spline);
        EXPECT_TRUE(s.isStyleDot());
    }

    ProbeSegment line(1);
    EXPECT_FALSE(line.isStyleDot());
    // Replaces the style byte and keeps the type, which is why the segment is still a line
    // afterwards.
    line.setSegmentStyle(0x100);
    EXPECT_TRUE(line.isStyleDot());
    EXPECT_TRUE(line.isLine());
    EXPECT_EQ(line.getSegmentStyle(), 0x100);
    line.setSegmentStyle(0x12345);  // only the style byte is taken; higher bits become 0
    EXPECT_EQ(line.getTypeWord(), 0x2301);
    // The style is compared as a whole and not bit by bit: 0x2300 contains the bit 0x100, yet it
    // is not the dotted style.
    EXPECT_FALSE(line.isStyleDot());
    line.setSegmentStyle(0);
    EXPECT_EQ(line.getTypeWord(), 1);
}

TEST(CKSegmentTest, BaseBehaviour)
{
    CKSegment s;
    const CKPoint start(1, 2);
    EXPECT_EQ(s.getTypeWord(), 0);
    EXPECT_EQ(s.getParent(), nullptr);
    EXPECT_EQ(s.duplicate(), nullptr);
    EXPECT_EQ(s.getReverseSegment(start), nullptr);
    // -1 says that the base class knows no length. Code that adds up lengths must not take it for
    // a measurement.
    EXPECT_EQ(s.calculateLength(start, nullptr), -1.0);
    EXPECT_TRUE(s.getEndPt() == CKPoint(0, 0));
    EXPECT_FALSE(s.isDenegerated(start, 1.0));
    EXPECT_EQ(s.InteractRect(CKRect(0, 0, 5, 5), start, nullptr, true), 0);
    CKObList out;
    CKPoint st(start);
    // False means that no curves were made, and the output list stays empty.
    EXPECT_FALSE(s.toCurve(out, &st, nullptr));
    EXPECT_TRUE(out.IsEmpty());
    CKPoint best;
    double dist = 3;
    // As with elements, the search comes back as it went in: the same pointer, and the best
    // distance still 3.
    EXPECT_EQ(s.findNearestEndPoint(start, nullptr, &best, &dist), &best);
    EXPECT_EQ(dist, 3.0);
    char err[IKTextable::ERROR_SIZE] = {};
    EXPECT_EQ(s.fromText(nullptr, err, nullptr), -1);
    CKElement parent;
    s.setParent(&parent);
    EXPECT_EQ(s.getParent(), &parent);
}

// ---------------------------------------------------------------- archives

void appendDouble(std::vector<BYTE>& v, double d)
{
    // memcpy takes the bytes in memory order, which matches the archive's low-byte-first numbers
    // on a little-endian machine.
    BYTE raw[8];
    std::memcpy(raw, &d, 8);
    v.insert(v.end(), raw, raw + 8);
}

void appendInt(std::vector<BYTE>& v, int32_t i)
{
    BYTE raw[4];
    std::memcpy(raw, &i, 4);
    v.insert(v.end(), raw, raw + 4);
}

void appendNewClass(std::vector<BYTE>& v, const std::string& name)
{
    // The head for a class met for the first time in an archive: the marker 0xFFFF, schema 1 and
    // the length of the name, each a 16-bit number with the low byte first. The name follows
    // without a terminating zero. The cast limits names to 255 characters.
    v.insert(v.end(), {0xFF, 0xFF, 0x01, 0x00, static_cast<BYTE>(name.size()), 0x00});
    v.insert(v.end(), name.begin(), name.end());
}

std::vector<BYTE> storeObjects(std::initializer_list<const CObject*> objects)
{
    CMemFile file;
    {
        // All objects go through one archive, so classes and objects stored earlier can be
        // referred to by number later on.
        CArchive ar(&file, CArchive::store);
        for (const CObject* o : objects)
            ar.WriteObject(o);
        // Flushes the archive's buffer into the file, which has to happen before the bytes are
        // fetched.
        ar.Close();
    }
    return file.GetBytes();
}

// Reads `count` objects; a CArchiveException is answered by its cause.
int loadObjects(std::vector<BYTE> bytes, int count, std::vector<CObject*>& out)
{
    // The file wants a writable buffer, which is why the bytes arrive by value and the caller's
    // vector is not exposed.
    CMemFile file(bytes.data(), static_cast<UINT>(bytes.size()));
    CArchive ar(&file, CArchive::load);
    try {
        for (int i = 0; i < count; ++i)
            out.push_back(ar.ReadObject(nullptr));
    } catch (CArchiveException* e) {
        // The cause has to be read before Delete destroys the exception. Objects loaded before the
        // failure stay in out and belong to the caller.
        const int cause = e->m_cause;
        e->Delete();
        return cause;
    }
    return 0;
}

TEST(ElementArchiveTest, ElementFormByHandAndBack)
{
    CKElement e;
    e.setColorIndex(3);
    e.setTransformer(CKTransformer(2, 0, 1, 0, 2, -1));
    e.setRefPoint(CKPoint(4.5, -6));
    CKElement plain;

    std::vector<BYTE> expected;
    appendNewClass(expected, "CKElement");
    appendInt(expected, 0);  // type
    appendNewClass(expected, "CKTransformer");
    for (double d : {2.0, 0.0, 1.0, 0.0, 2.0, -1.0})
        appendDouble(expected, d);
    appendInt(expected, 3);  // colour index
    // The flag tells a set reference point from none. The coordinates follow in either case, as
    // zeros when none is set, so this part has a fixed size.
    appendInt(expected, 1);  // hasRefPoint
    appendDouble(expected, 4.5);
    appendDouble(expected, -6.0);
    // The second element: class back-reference (index 1), null transformer.
    expected.insert(expected.end(), {0x01, 0x80});
    // The type is written for the second element as well; only the class name is replaced by its
    // number.
    appendInt(expected, 0);
    // A zero word stands for a null object, so an element without a transformer spends two bytes
    // on it.
    expected.insert(expected.end(), {0x00, 0x00});
    appendInt(expected, -1);
    appendInt(expected, 0);
    appendDouble(expected, 0.0);
    appendDouble(expected, 0.0);

    const std::vector<BYTE> bytes = storeObjects({&e, &plain});
    // Numbering runs over classes and objects alike: class CKElement is 1, the first element 2,
    // class CKTransformer 3 and the transformer 4. A reference to a class also has the bit 0x8000
    // set, so class 1 is stored as 01 80.
    EXPECT_EQ(bytes, expected);

    std::vector<CObject*> read;
    ASSERT_EQ(loadObjects(bytes, 2, read), 0);
    auto* back = dynamic_cast<CKElement*>(read[0]);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->getColorIndex(), 3);
    ASSERT_NE(back->getTransformer(), nullptr);
    EXPECT_TRUE(*back->getTransformer() == CKTransformer(2, 0, 1, 0, 2, -1));
    EXPECT_TRUE(back->getRefPoint() == CKPoint(4.5, -6));
    auto* backPlain = dynamic_cast<CKElement*>(read[1]);
    ASSERT_NE(backPlain, nullptr);
    EXPECT_EQ(backPlain->getTransformer(), nullptr);
    // The absent colour survives as -1 and does not turn into the valid index 0.
    EXPECT_EQ(backPlain->getColorIndex(), -1);
    for (CObject* o : read)
        delete o;
}

TEST(ElementArchiveTest, SegmentFormIsTheTypeWord)
{
    CKSegment s;
    const std::vector<BYTE> bytes = storeObjects({&s});
    std::vector<BYTE> expected;
    appendNewClass(expected, "CKSegment");
    appendInt(expected, 0);
    EXPECT_EQ(bytes, expected);

    // A dotted style survives; a foreign type byte is damage.
    std::vector<BYTE> dotted;
    appendNewClass(dotted, "CKSegment");
    appendInt(dotted, 0x100);
    std::vector<CObject*> read;
    ASSERT_EQ(loadObjects(dotted, 1, read), 0);
    EXPECT_TRUE(static_cast<CKSegment*>(read[0])->isStyleDot());
    delete read[0];

    std::vector<BYTE> foreign;
    appendNewClass(foreign, "CKSegment");
    // The low byte must be the type that the class itself uses, 0 for the base segment. A 2 would
    // produce an object whose type word contradicts its class.
    appendInt(foreign, 2);
    read.clear();
    EXPECT_EQ(loadObjects(foreign, 1, read), CArchiveException::badClass);
    EXPECT_TRUE(read.empty());
}

TEST(ElementArchiveTest, DamagedElementArchivesAreRefused)
{
    // A type that is not the class's own.
    std::vector<BYTE> wrongType;
    appendNewClass(wrongType, "CKElement");
    // The stored type 0x08 contradicts the plain element, whose type is 0. Accepting it would let
    // type checks lead to casts to a class the object does not have.
    appendInt(wrongType, 0x08);
    wrongType.insert(wrongType.end(), {0x00, 0x00});
    appendInt(wrongType, -1);
    appendInt(wrongType, 0);
    appendDouble(wrongType, 0);
    appendDouble(wrongType, 0);
    std::vector<CObject*> read;
    EXPECT_EQ(loadObjects(wrongType, 1, read), CArchiveException::badClass);

    // A second element whose transformer refers back to the first one's: the
    // two elements would both own it.
    CKElement first;
    first.setTransformer(CKTransformer(1, 0, 3, 0, 1, 0));
    std::vector<BYTE> shared = storeObjects({&first});
    shared.insert(shared.end(), {0x01, 0x80});  // class CKElement (index 1)
    appendInt(shared, 0);
    shared.insert(shared.end(), {0x04, 0x00});  // object 4: the first transformer
    appendInt(shared, -1);
    appendInt(shared, 0);
    appendDouble(shared, 0);
    appendDouble(shared, 0);
    read.clear();
    // Two owners would each delete the transformer. The loader therefore refuses a reference to an
    // object that already belongs to another element, although the reference itself is well
    // formed.
    EXPECT_EQ(loadObjects(shared, 2, read), CArchiveException::badIndex);
    // The first element was complete before the damage and has been handed out, so the test has to
    // free it.
    ASSERT_EQ(read.size(), 1u);
    delete read[0];

    // Something other than a transformer where the transformer belongs.
    std::vector<BYTE> notTransformer;
    appendNewClass(notTransformer, "CKElement");
    appendInt(notTransformer, 0);
    // A class that exists and can be loaded, but is not a transformer; the check has to look at
    // the type of the object and not just at whether reading worked.
    appendNewClass(notTransformer, "CKSegment");
    appendInt(notTransformer, 0);
    read.clear();
    EXPECT_EQ(loadObjects(notTransformer, 1, read), CArchiveException::badClass);

    // Cut short inside the transformer.
    CKElement cut;
    cut.setTransformer(CKTransformer());
    std::vector<BYTE> truncated = storeObjects({&cut});
    // After the transformer follow 24 bytes: colour index, flag and two doubles. Cutting 30
    // therefore also takes 6 bytes from the transformer's last number.
    truncated.resize(truncated.size() - 30);
    read.clear();
    EXPECT_EQ(loadObjects(truncated, 1, read), CArchiveException::endOfFile);
}

// ---------------------------------------------------------------- visiting
//
// Small test-only path and compound classes that carry out the visiting
// protocol, to check that the bases, the transformer composition and the
// visitor interface fit together.

class TestLine : public CKSegment {
public:
    // The dotted style is set on purpose: code that compared the whole type word with the line
    // type would not recognise this line.
    explicit TestLine(CKPoint end) : m_end(end) { m_iTypeWord = SEG_LINE | STYLE_DOT; }
    CKPoint getEndPt() override { return m_end; }

private:
    CKPoint m_end;
};

class TestCurve : public CKSegment {
public:
    TestCurve(CKPoint c1, CKPoint c2, CKPoint end) : m_c1(c1), m_c2(c2), m_end(end) { m_iTypeWord = SEG_CURVE; }
    CKPoint getEndPt() override { return m_end; }
    void visit(CKElementVisitor* v, CKTransformer* t, const CKPoint&) override
    {
        // Maps copies, so that the stored points stay in the segment's own coordinates and a
        // second pass starts from the same values.
        CKPoint c1 = m_c1, c2 = m_c2, end = m_end;
        if (t != nullptr) {
            t->transform(c1);
            t->transform(c2);
            t->transform(end);
        }
        v->curveTo(c1, c2, end);
    }

private:
    CKPoint m_c1, m_c2, m_end;
};

class TestPath : public CKElement {
public:
    explicit TestPath(CKPoint start) : m_start(start) { m_iType = TYPE_PATH; }
    // Deletes the list alone and relies on it to delete the segments it holds.
    ~TestPath() override { delete m_pSegments; }
    void add(CKSegment* s)
    {
        // The list comes into being with the first segment. Until then it is null, and visit takes
        // that as nothing to show.
        if (m_pSegments == nullptr)
            m_pSegments = new CKObList(32);
        m_pSegments->AddTail(s);
    }
    void visit(CKElementVisitor* v, CKTransformer* t) override
    {
        if (m_pSegments == nullptr)
            return;
        // The visitor gets the transformer handed down, without the path's own. Its answer is the
        // number of passes: 0 skips the path without an end call, 2 repeats the geometry, and a
        // negative number runs no pass but still reaches endElement.
        const int passes = v->beginElement(this, t);
        if (passes == 0)
            return;
        // Lives outside the loop because the combined transformer may be built in it and is needed
        // in every pass.
        CKTransformer scratch;
        CKTransformer* combined = CKTransformer::getCombinedTransformer(m_pTransformer, t, scratch);
        for (int pass = 0; pass < passes; ++pass) {
            // Starts each pass from a fresh copy. Mapping the stored start itself would apply the
            // transformer again with every pass.
            CKPoint previous = m_start;
            if (combined != nullptr)
                combined->transform(previous);
            v->moveTo(previous);
            for (POSITION pos = m_pSegments->GetHeadPosition(); pos != nullptr;) {
                auto* s = static_cast<CKSegment*>(m_pSegments->GetNext(pos));
                CKPoint end = s->getEndPt();
                if (combined != nullptr)
                    combined->transform(end);
                // Lines go straight to the visitor. Other segments do their own visiting and
                // therefore get the transformer along with the start, which is already mapped.
                if (s->isLine())  // a line, whatever its style
                    v->lineTo(end);
                else
                    s->visit(v, combined, previous);
                // The next segment needs the mapped end as its start, since segments do not store
                // where they begin.
                previous = end;
            }
        }
        v->endElement(this);
    }

private:
    CKPoint m_start;
    CKObList* m_pSegments = nullptr;
};

class TestGroup : public CKElement {
public:
    TestGroup() { m_iType = TYPE_COMPOUND; }
    ~TestGroup() override { delete m_pChildren; }
    void add(CKElement* e)
    {
        if (m_pChildren == nullptr)
            m_pChildren = new CKObList(16);
        m_pChildren->AddTail(e);
    }
    void visit(CKElementVisitor* v, CKTransformer* t) override
    {
        if (m_pChildren == nullptr)
            return;
        const int passes = v->beginElement(this, t);
        if (passes == 0)
            return;
        CKTransformer scratch;
        CKTransformer* combined = CKTransformer::getCombinedTransformer(m_pTransformer, t, scratch);
        // Children receive the combined transformer as the one handed down to them. In this way
        // the mappings build up from the root while each node adds just its own.
        for (int pass = 0; pass < passes; ++pass) {
            for (POSITION pos = m_pChildren->GetHeadPosition(); pos != nullptr;)
                static_cast<CKElement*>(m_pChildren->GetNext(pos))->visit(v, combined);
        }
        v->endElement(this);
    }

private:
    CKObList* m_pChildren = nullptr;
};

class RecordingVisitor : public CKElementVisitor {
public:
    std::map<const CKElement*, std::string> names;
    // Holds the answers that differ from the usual single pass; elements without an entry get 1.
    std::map<const CKElement*, int> passes;
    std::vector<std::string> calls;

    void moveTo(const CKPoint& p) override { calls.push_back("moveTo " + text(p)); }
    void lineTo(const CKPoint& p) override { calls.push_back("lineTo " + text(p)); }
    void curveTo(const CKPoint& c1, const CKPoint& c2, const CKPoint& e) override
    {
        calls.push_back("curveTo " + text(c1) + " " + text(c2) + " " + text(e));
    }
    void arcTo(const CKPoint&, const CKPoint&, const CKPoint&, double, bool) override { calls.push_back("arcTo"); }
    int beginElement(CKElement* e, CKTransformer* t) override
    {
        // Writes down where the origin ends up, a short way to show which transformer arrived;
        // "none" keeps a null pointer apart from one that maps nothing.
        std::string handed = "none";
        if (t != nullptr) {
            CKPoint origin;
            t->transform(origin);
            handed = "origin->" + text(origin);
        }
        calls.push_back("begin " + names[e] + " " + handed);
        // Searches with find, because the index operator would insert a 0 for an unknown element
        // and thereby skip it.
        auto it = passes.find(e);
        return it == passes.end() ? 1 : it->second;
    }
    void endElement(CKElement* e) override { calls.push_back("end " + names[e]); }

private:
    static std::string text(const CKPoint& p)
    {
        char buf[64];
        // Adding 0.0 turns a negative zero into a positive one. The flipped page produces such
        // zeros, and "-0" would break the text comparison.
        std::snprintf(buf, sizeof buf, "(%g,%g)", p.x + 0.0, p.y + 0.0);  // no "-0"
        return buf;
    }
};

TEST(VisitingTest, RecordingVisitorSeesTheProtocolInOrder)
{
    // root (move +100 in x)
    //   path a (own: scale 2), two passes: line (dotted) to (1,0), curve
    //   path b: skipped (0 passes)
    //   empty group: no list, the visitor never hears of it
    //   group g (move +0, +10), answered -1: no pass, but its end call
    //     path c
    //   path d without segments: nothing at all
    auto* root = new TestGroup;
    // The path's own scale comes before this move, so its end x = 1 becomes 1 * 2 + 100 = 102. In
    // the reverse order it would be 202.
    root->setTransformer(CKTransformer(1, 0, 100, 0, 1, 0));
    auto* a = new TestPath(CKPoint(0, 0));
    a->setTransformer(CKTransformer(2, 0, 0, 0, 2, 0));
    a->add(new TestLine(CKPoint(1, 0)));
    a->add(new TestCurve(CKPoint(1, 1), CKPoint(2, 1), CKPoint(2, 0)));
    auto* b = new TestPath(CKPoint(5, 5));
    b->add(new TestLine(CKPoint(6, 6)));
    auto* empty = new TestGroup;
    auto* g = new TestGroup;
    g->setTransformer(CKTransformer(1, 0, 0, 0, 1, 10));
    auto* c = new TestPath(CKPoint(3, 3));
    c->add(new TestLine(CKPoint(4, 4)));
    g->add(c);
    auto* d = new TestPath(CKPoint(9, 9));
    root->add(a);
    root->add(b);
    root->add(empty);
    root->add(g);
    root->add(d);

    RecordingVisitor v;
    v.names = {{root, "root"}, {a, "a"}, {b, "b"}, {empty, "empty"}, {g, "g"}, {c, "c"}, {d, "d"}};
    // The empty group and path d have no entry because the visitor is not asked about them. Path c
    // is missing from the calls for another reason: its group runs no pass.
    v.passes = {{a, 2}, {b, 0}, {g, -1}};
    root->visit(&v, nullptr);

    const std::vector<std::string> expected = {
        "begin root none",
        "begin a origin->(100,0)",  // handed down: the root's transformer, a's own not yet applied
        "moveTo (100,0)",
        "lineTo (102,0)",
        "curveTo (102,2) (104,2) (104,0)",
        "moveTo (100,0)",
        "lineTo (102,0)",
        "curveTo (102,2) (104,2) (104,0)",
        "end a",
        "begin b origin->(100,0)",
        "begin g origin->(100,0)",
        "end g",
        "end root",
    };
    EXPECT_EQ(v.calls, expected);

    // The same tree visited with a handed-down transformer: own first, then given.
    RecordingVisitor w;
    w.names = v.names;
    // Skips the two paths already checked. Group g has no entry this time, so it gets one pass and
    // path c finally appears.
    w.passes = {{a, 0}, {b, 0}};
    CKTransformer page(1, 0, 0, 0, -1, 0);  // flip y after everything
    // The start (3,3) of path c goes to (3,13) in its group, to (103,13) in the root and to
    // (103,-13) on the page. Flipping earlier would leave the group's move of 10 with the wrong
    // sign.
    root->visit(&w, &page);
    const std::vector<std::string> flipped = {
        "begin root origin->(0,0)",
        "begin a origin->(100,0)",
        "begin b origin->(100,0)",
        "begin g origin->(100,0)",
        "begin c origin->(100,-10)",
        "moveTo (103,-13)",
        "lineTo (104,-14)",
        "end c",
        "end g",
        "end root",
    };
    EXPECT_EQ(w.calls, flipped);

    delete root;  // the sanitizer checks that the whole tree goes with it
}

}  // namespace
