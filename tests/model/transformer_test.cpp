/*
 * Checks CKTransformer, a plane map with x' = xx*x + xy*y + x0 and y' = yx*x + yy*y + y0, against
 * results worked out by hand. The helper mapped compares maps by the image of a point, expectTerms
 * by their six terms. Maps combine in two ways: transformedBy multiplies the terms into one map,
 * while setInnerTransformer links another map by pointer, which is then applied first. The text
 * tests write to and read from a StringFeeder, and the archive test turns an object into bytes
 * with storeObject and back with loadObject.
 */
#include "shapecore/model/transformer.h"

#include "platform/archive.h"
#include "platform/file.h"
#include "shapecore/model/exception.h"
#include "shapecore/model/text_feeder.h"

#include <gtest/gtest.h>

#include "model/tree_text.h"
#include <cstring>
#include <string>
#include <vector>

namespace {

using tree_text::StringFeeder;

CKPoint mapped(const CKTransformer& t, double x, double y)
{
    CKPoint p(x, y);
    t.transform(p);
    return p;
}

// The tolerance of 1e-12 is tighter than the class's own ==, which accepts a difference of 1e-8 in
// a term. The inner pointer is not compared here.
void expectTerms(const CKTransformer& t, double xx, double xy, double x0, double yx, double yy, double y0)
{
    EXPECT_NEAR(t.xx, xx, 1e-12);
    EXPECT_NEAR(t.xy, xy, 1e-12);
    EXPECT_NEAR(t.x0, x0, 1e-12);
    EXPECT_NEAR(t.yx, yx, 1e-12);
    EXPECT_NEAR(t.yy, yy, 1e-12);
    EXPECT_NEAR(t.y0, y0, 1e-12);
}

TEST(CKTransformerTest, MapsPointsLengthsAndCurvatures)
{
    const CKTransformer t(2, 0, 10, 0, 3, 20);
    EXPECT_TRUE(mapped(t, 1, 2) == CKPoint(12, 26));
    // A length has no direction, so it is scaled by the mean of both axis factors: (2 + 3) / 2 =
    // 2.5 turns 10 into 25.
    EXPECT_DOUBLE_EQ(t.transform(10.0), 25.0);
    EXPECT_DOUBLE_EQ(t.transformCurvature(0.5), 0.5);
    EXPECT_DOUBLE_EQ(t.getZoomFactor(), 2.5);
    EXPECT_EQ(t.getXZoomFactor(), 2.0);
    EXPECT_EQ(t.getYZoomFactor(), 3.0);

    // A mirror in one axis reverses an arc's bulge; in both it does not.
    struct Case {
        double xx, yy, expected;
    };
    const Case mirrors[] = {{-1, 1, -0.5}, {1, -1, -0.5}, {-1, -1, 0.5}, {1, 1, 0.5}};
    for (const Case& c : mirrors)
        EXPECT_EQ(CKTransformer(c.xx, 0, 0, 0, c.yy, 0).transformCurvature(0.5), c.expected);

    // A general map, terms in their documented places.
    const CKTransformer g(1, 2, 3, 4, 5, 6);
    // The point (10, 100) keeps the terms apart as digits, 200 + 10 + 3 = 213 and 500 + 40 + 6 =
    // 546, so two swapped terms would show.
    EXPECT_TRUE(mapped(g, 10, 100) == CKPoint(1 * 10 + 2 * 100 + 3, 4 * 10 + 5 * 100 + 6));
}

TEST(CKTransformerTest, RectangleBecomesTheBoxOfItsCorners)
{
    const CKTransformer rotate90(0, -1, 0, 1, 0, 0);
    CKRect r(0, 0, 2, 1);
    // This map sends (x, y) to (-y, x), so the corner (2, 1) goes to (-1, 2). The edges have to be
    // sorted again, since the corner that was on the right is now on the left.
    rotate90.transform(r);
    EXPECT_TRUE(r == CKRect(-1, 0, 0, 2));

    // Shear: the corners (right, top) and (left, bottom) widen the box.
    const CKTransformer shear(1, 1, 0, 0, 1, 0);
    CKRect s(0, 0, 1, 1);
    shear.transform(s);
    EXPECT_TRUE(s == CKRect(0, 0, 2, 1));

    // The empty box stays empty instead of becoming a huge valid box.
    CKRect empty;
    CKTransformer(1, 0, 5, 0, 1, 5).transform(empty);
    EXPECT_FALSE(empty.isValid());
    EXPECT_TRUE(empty == CKRect());
}

TEST(CKTransformerTest, InverseAndSingularity)
{
    // The determinant xx*yy - xy*yx decides: 0.00005 throws, while 0.0001 below still inverts. The
    // exception is caught by hand so that its message and type can be checked.
    try {
        (void)CKTransformer(1, 0, 0, 0, 0.00005, 0).getCounterTransformer();
        FAIL() << "a determinant at the limit must not invert";
    } catch (const CKException& e) {
        EXPECT_EQ(e.getMessage(), CString(L"This CKTransformer is not reversible."));
        EXPECT_EQ(e.getType(), 0);
    }
    EXPECT_THROW((void)CKTransformer(0, 0, 5, 0, 0, 5).getCounterTransformer(), CKException);
    EXPECT_NO_THROW((void)CKTransformer(1, 0, 0, 0, 0.0001, 0).getCounterTransformer());

    const CKTransformer t(0.5, -2, 7, 3, 1.5, -4);
    const CKTransformer inv = t.getCounterTransformer();
    EXPECT_EQ(inv.getInnerTransformer(), nullptr);
    for (const CKPoint& p : {CKPoint(0, 0), CKPoint(3, -8), CKPoint(-100, 250)}) {
        const CKPoint q = mapped(t, p.x, p.y);
        EXPECT_TRUE(mapped(inv, q.x, q.y) == p);
    }
    CKTransformer roundTrip(t);
    roundTrip.transformedBy(&inv);
    EXPECT_TRUE(roundTrip.isNull());
}

TEST(CKTransformerTest, CompositionOrder)
{
    const CKTransformer translate(1, 0, 10, 0, 1, 0);
    const CKTransformer scale(2, 0, 0, 0, 2, 0);

    CKTransformer a(translate);
    a.transformedBy(&scale);  // translate first, then scale
    EXPECT_TRUE(mapped(a, 0, 0) == CKPoint(20, 0));
    CKTransformer b(scale);
    b.transformedBy(&translate);  // scale first, then translate
    EXPECT_TRUE(mapped(b, 0, 0) == CKPoint(10, 0));

    // Against the documented formula with non-commuting general terms.
    CKTransformer c(1, 2, 3, 4, 5, 6);
    const CKTransformer d(7, 8, 9, 10, 11, 12);
    c.transformedBy(&d);
    // c acts first and d second, so each term is a row of d times a column of c: xx = 7*1 + 8*4 =
    // 39. The other order would give 1*7 + 2*10 = 27.
    expectTerms(c, 7 * 1 + 8 * 4, 7 * 2 + 8 * 5, 7 * 3 + 8 * 6 + 9, 10 * 1 + 11 * 4, 10 * 2 + 11 * 5,
                10 * 3 + 11 * 6 + 12);

    CKTransformer unchanged(1, 2, 3, 4, 5, 6);
    unchanged.transformedBy(nullptr);
    expectTerms(unchanged, 1, 2, 3, 4, 5, 6);
}

TEST(CKTransformerTest, CombinedTransformerReturnsArgumentsOrOut)
{
    CKTransformer a(1, 0, 10, 0, 1, 0);
    CKTransformer b(2, 0, 0, 0, 2, 0);
    // The nines show that out is not touched when an argument is null; the result is then the
    // other argument, or null if both are. A caller must therefore use the returned pointer and
    // not out.
    CKTransformer out(9, 9, 9, 9, 9, 9);

    EXPECT_EQ(CKTransformer::getCombinedTransformer(nullptr, &b, out), &b);
    EXPECT_EQ(CKTransformer::getCombinedTransformer(&a, nullptr, out), &a);
    EXPECT_EQ(CKTransformer::getCombinedTransformer(nullptr, nullptr, out), nullptr);
    expectTerms(out, 9, 9, 9, 9, 9, 9);

    CKTransformer* ab = CKTransformer::getCombinedTransformer(&a, &b, out);
    EXPECT_EQ(ab, &out);
    EXPECT_TRUE(mapped(*ab, 0, 0) == CKPoint(20, 0));

    // out may be one of the arguments.
    CKTransformer* aliased = CKTransformer::getCombinedTransformer(&a, &b, b);
    // Here out is b itself, so the product has to be formed from b's old terms before they are
    // overwritten. (0, 0) then moves to (10, 0) and doubles to (20, 0).
    EXPECT_EQ(aliased, &b);
    EXPECT_TRUE(mapped(b, 0, 0) == CKPoint(20, 0));
}

TEST(CKTransformerTest, InnerChainIsAppliedInnermostFirstAndNeverOwned)
{
    // outer(middle(inner(p))) with maps that do not commute.
    auto* inner = new CKTransformer(1, 0, 5, 0, 1, 0);    // move x by 5
    auto* middle = new CKTransformer(0, -1, 0, 1, 0, 0);  // rotate 90 degrees
    // Linking does not take ownership, so the two heap objects live until deleteInnerTransformer
    // is called at the end. The chain of doubling further down points to a local object and must
    // not be deleted that way.
    middle->setInnerTransformer(inner);
    CKTransformer outer(3, 0, 0, 0, -2, 0);  // scale x by 3, y by -2
    outer.setInnerTransformer(middle);

    // (1, 0) -> (6, 0) -> (0, 6) -> (0, -12)
    EXPECT_TRUE(mapped(outer, 1, 0) == CKPoint(0, -12));
    EXPECT_EQ(outer.getInnerMostTransformer(), inner);
    EXPECT_EQ(inner->getInnerMostTransformer(), inner);
    // Lengths and curvatures go through the chain too.
    // The length factor is (|xx| + |yy|) / 2 per member: 0 for a quarter turn.
    EXPECT_EQ(outer.transform(2.0), 0.0);
    CKTransformer stretch(3, 0, 0, 0, 1, 0);
    CKTransformer doubling(2, 0, 0, 0, 2, 0);
    doubling.setInnerTransformer(&stretch);
    EXPECT_DOUBLE_EQ(doubling.transform(2.0), 2.0 * 2.0 * 2.0);
    EXPECT_EQ(outer.transformCurvature(0.5), -0.5);

    // Rectangles: the inner chain once, then the own terms.
    CKRect r(0, 0, 1, 1);
    // The unit square becomes x 5 to 6, y 0 to 1 after the move, x -1 to 0, y 5 to 6 after the
    // quarter turn, and x -3 to 0, y -12 to -10 after the scaling.
    outer.transform(r);
    EXPECT_TRUE(r == CKRect(-3, -12, 0, -10));

    // Copies share the chain; equality needs the same inner pointer.
    CKTransformer copy(outer);
    EXPECT_EQ(copy.getInnerTransformer(), middle);
    EXPECT_TRUE(copy.equal(outer));
    CKTransformer sameTerms(3, 0, 0, 0, -2, 0);
    EXPECT_FALSE(sameTerms.equal(outer));
    EXPECT_FALSE(outer.isNull());

    // set, reset and transformedBy: only the last drops the inner link.
    copy.set(1, 0, 0, 0, 1, 0);
    EXPECT_EQ(copy.getInnerTransformer(), middle);
    copy.reset();
    EXPECT_EQ(copy.getInnerTransformer(), middle);
    copy.transformedBy(&sameTerms);
    EXPECT_EQ(copy.getInnerTransformer(), nullptr);

    // Deleting the chain frees both members (the sanitizer checks for leaks
    // and double frees); the copy's pointer was already dropped.
    outer.deleteInnerTransformer();
    EXPECT_EQ(outer.getInnerTransformer(), nullptr);
    EXPECT_EQ(outer.getInnerMostTransformer(), &outer);
}

TEST(CKTransformerTest, EqualityAndIdentity)
{
    EXPECT_TRUE(CKTransformer().isNull());
    EXPECT_TRUE(CKTransformer(1 + 1e-9, 0, 0, 0, 1, -1e-9).isNull());
    EXPECT_FALSE(CKTransformer(1, 0, 2e-8, 0, 1, 0).isNull());
    EXPECT_TRUE(CKTransformer(1, 2, 3, 4, 5, 6) == CKTransformer(1, 2, 3 + 1e-8, 4, 5, 6));
    EXPECT_FALSE(CKTransformer(1, 2, 3, 4, 5, 6) == CKTransformer(1, 2, 3, 4, 5, 6.0001));
    CKTransformer withInner;
    CKTransformer other;
    withInner.setInnerTransformer(&other);
    // Both maps have identity terms; the inner link alone makes isNull false.
    EXPECT_FALSE(withInner.isNull());
}

TEST(CKTransformerTest, MoveAndZoomActAfterTheCurrentMapping)
{
    CKTransformer t(2, 0, 1, 0, 2, 1);
    t.move(3, -1);
    EXPECT_TRUE(mapped(t, 1, 1) == CKPoint(6, 2));
    // Zoom by 2 about (6, 2) keeps that image fixed and doubles distances from it.
    t.zoom(2, CKPoint(6, 2));
    EXPECT_TRUE(mapped(t, 1, 1) == CKPoint(6, 2));
    // Before the zoom (2, 1) lands on (8, 2), 2 to the right of the fixed point; doubled, that is
    // 4, which gives 10.
    EXPECT_TRUE(mapped(t, 2, 1) == CKPoint(10, 2));

    CKTransformer x;
    x.zoomX(-1, 5);  // mirror about x = 5
    EXPECT_TRUE(mapped(x, 7, 3) == CKPoint(3, 3));
    CKTransformer y;
    // The second argument is the line that stays fixed, y = 1: 3 lies 2 above it, and three times
    // that gives 1 + 6 = 7.
    y.zoomY(3, 1);
    EXPECT_TRUE(mapped(y, 7, 3) == CKPoint(7, 7));
}

TEST(CKTransformerTest, TextFormIsByteExactAndReadsBack)
{
    CKTransformer t(2, 0, 10, -0.5, 3, 20.125);
    StringFeeder out;
    t.writeText(&out);
    EXPECT_EQ(out.text(), "CKTransformer(xx=2.000000,xy=0.000000,x0=10.000000,yx=-0.500000,yy=3.000000,y0=20.125000)");

    CKTransformer back;
    // fromText starts at the opening parenthesis, so the class name that writeText puts in front
    // has to be taken off first.
    StringFeeder in(out.text().substr(std::strlen("CKTransformer")));
    char err[IKTextable::ERROR_SIZE] = {};
    ASSERT_EQ(back.fromText(&in, err, nullptr), 1) << err;
    EXPECT_TRUE(back == t);
}

TEST(CKTransformerTest, TextReader)
{
    struct Case {
        const char* text;
        int rc;
        CKTransformer expected;
        const char* error;
    };
    // Each row starts from the terms 1 to 6, so a property that is not named keeps its old value.
    // An unknown zz is skipped, the later of two x0 wins, and the failing rows leave the terms
    // unchanged.
    const Case cases[] = {
        {"()", 1, CKTransformer(1, 2, 3, 4, 5, 6), ""},
        {"(y0=7,zz=1,xx=-1)", 1, CKTransformer(-1, 2, 3, 4, 5, 7), ""},
        {"(x0=1 x0=2)", 1, CKTransformer(1, 2, 2, 4, 5, 6), ""},
        {"(zz=CKFoo(q=\"(\"),yy=0.5)", 1, CKTransformer(1, 2, 3, 4, 0.5, 6), ""},
        {"(xx=abc)", -10, CKTransformer(1, 2, 3, 4, 5, 6), "CKTransformer: Wrong value. (abc)"},
        {"xx=1", -10, CKTransformer(1, 2, 3, 4, 5, 6), "CKTransformer: Missing (. (xx)"},
    };
    for (const Case& c : cases) {
        CKTransformer t(1, 2, 3, 4, 5, 6);
        StringFeeder in(c.text);
        char err[IKTextable::ERROR_SIZE] = {};
        EXPECT_EQ(t.fromText(&in, err, nullptr), c.rc) << c.text;
        EXPECT_TRUE(t == c.expected) << c.text;
        EXPECT_STREQ(err, c.error) << c.text;
    }
}

std::vector<BYTE> storeObject(const CObject* object)
{
    CMemFile file;
    {
        // The inner block ends the archive before the bytes are taken from the file, and Close
        // writes out what is still buffered.
        CArchive ar(&file, CArchive::store);
        ar.WriteObject(object);
        ar.Close();
    }
    return file.GetBytes();
}

// Takes the bytes by value, which gives CMemFile a writable buffer that outlives file and ar. The
// caller has to delete the returned object.
CObject* loadObject(std::vector<BYTE> bytes, const CRuntimeClass* expected)
{
    CMemFile file(bytes.data(), static_cast<UINT>(bytes.size()));
    CArchive ar(&file, CArchive::load);
    return ar.ReadObject(expected);
}

TEST(CKTransformerTest, ArchiveFormIsTheClassTagAndSixDoubles)
{
    CKTransformer inner;
    CKTransformer t(1.5, -2, 3, 0.25, 5, -6);
    t.setInnerTransformer(&inner);
    const std::vector<BYTE> bytes = storeObject(&t);

    // 13 is the length of the class name that follows. These 6 bytes, the name and six doubles of
    // 8 bytes make 6 + 13 + 48 = 67, so the inner link set above leaves no trace in the archive.
    std::vector<BYTE> expected = {0xFF, 0xFF, 0x01, 0x00, 13, 0x00};
    for (char c : std::string("CKTransformer"))
        expected.push_back(static_cast<BYTE>(c));
    for (double d : {1.5, -2.0, 3.0, 0.25, 5.0, -6.0}) {
        BYTE raw[8];
        std::memcpy(raw, &d, 8);
        expected.insert(expected.end(), raw, raw + 8);
    }
    EXPECT_EQ(bytes, expected);

    CObject* read = loadObject(bytes, RUNTIME_CLASS(CKTransformer));
    ASSERT_NE(read, nullptr);
    ASSERT_TRUE(read->IsKindOf(RUNTIME_CLASS(CKTransformer)));
    auto* back = static_cast<CKTransformer*>(read);
    expectTerms(*back, 1.5, -2, 3, 0.25, 5, -6);
    EXPECT_EQ(back->getInnerTransformer(), nullptr);
    delete read;
}

}  // namespace
