// The engraving area, the location frame and the spline segment: boxes,
// visiting, text forms and the figures their generation gives.
#include <gtest/gtest.h>

#include <memory>

#include "document/bitmap_test_support.h"
#include "model/tree_text.h"
#include "shapecore/model/kelm_base.h"
#include "shapecore/model/line_to.h"
#include "shapecore/model/lists.h"
#include "shapecore/model/path.h"
#include "shapecore/model/transformer.h"

using namespace bmp_test;

namespace {

// Returns a bare new path that no test deletes; each is passed straight to an area, as its clip
// path or as a child.
CKPath* square(double l, double t, double r, double b)
{
    return new CKPath(CKRect(l, t, r, b));
}

// Writes the object to text and reads that into a fresh T, so T needs a default constructor. The
// caller compares the result with the original, usually by writing it out again.
template <class T>
std::unique_ptr<T> readBack(T& object, int* rc = nullptr)
{
    ElementFactory factory;
    const std::string text = tree_text::toText(object);
    auto back = std::make_unique<T>();
    char err[IKTextable::ERROR_SIZE] = "";
    // Reading starts at the parenthesis because the object already exists:
    // "CKSplineTo(m_pointList=..." goes in as "(m_pointList=...". A text without a parenthesis
    // would make substr throw.
    const size_t open = text.find('(');
    const int result = tree_text::fromText(*back, text.substr(open), err, &factory);
    if (rc != nullptr)
        *rc = result;
    // An ASSERT would not compile in a function that returns a value, so a failed read is reported
    // and the partly filled object still goes back to the caller.
    EXPECT_EQ(result, 1) << err;
    return back;
}

} // namespace

TEST(EngraveArea, BoxIsTheClipPathsOrTheChildren)
{
    CKEngraveArea open(0);
    open.addChildElement(square(0, 0, 30, 20));
    open.addChildElement(square(-5, 5, 10, 40));
    // The union of both children: x runs from -5 to 30 and y from 0 to 40. With no clip path the
    // clip box stays invalid.
    EXPECT_EQ(open.getBBox(), CKRect(-5, 0, 30, 40));
    EXPECT_TRUE(open.getClipBBox().isValid() == false);

    CKEngraveArea clipped(square(0, 0, 10, 10), 0);
    clipped.addChildElement(square(-5, -5, 50, 50));
    // The child reaches from -5 to 50, yet the clip path alone decides the box.
    EXPECT_EQ(clipped.getBBox(), CKRect(0, 0, 10, 10));
    // The arguments are the rows of x' = ax + by + c and y' = dx + ey + f, so this moves x by 100
    // and leaves y alone.
    CKTransformer shift(1, 0, 100, 0, 1, 0);
    CKRect box;
    clipped.updateBBox(box, &shift);
    EXPECT_EQ(box, CKRect(100, 0, 110, 10));
    // This rectangle lies over the child but outside the clip path, so it must miss; the next one
    // lies inside both.
    EXPECT_FALSE(clipped.InteractRect(CKRect(20, 20, 30, 30), nullptr, false));
    EXPECT_TRUE(clipped.InteractRect(CKRect(5, 5, 6, 6), nullptr, false));

    // Passes over the children, none at all for 0.
    for (int passes : {0, 2}) {
        // With 2 passes the recorder sees 26 calls: the child path gives 1 + 2 * 5 + 1 = 12 for
        // each pass, and the area adds its own begin and end. With 0 passes only the area's begin
        // remains, without an end.
        tree_text::RecordingVisitor v;
        v.passes = passes;
        clipped.visit(&v, nullptr);
        // begin, two passes over the path (begin, two passes of a move
        // and four lines, end), end.
        EXPECT_EQ(v.calls.size(), passes == 0 ? 1u : 1u + 2u * 12u + 1u) << passes;
    }
}

TEST(EngraveArea, TextFormAndRefusedEngraveType)
{
    CKEngraveArea area(square(0, 0, 10, 10), 0);
    area.setColorIndex(3);
    area.addChildElement(square(1, 1, 2, 2));
    area.setTransformer(CKTransformer(2, 0, 0, 0, 2, 0));
    const std::string text = tree_text::toText(area);
    // rfind with position 0 matches only at the start, so this is a prefix test. The transformer's
    // numbers are left out of it.
    EXPECT_EQ(text.rfind("CKEngraveArea(engraveIndex=3,m_iEngraveType=0,trf=CKTransformer(", 0), 0u) << text;
    EXPECT_NE(text.find(",cl=CKObList(e=CKPath("), std::string::npos);
    EXPECT_NE(text.find(",clipPath=CKPath("), std::string::npos);
    std::unique_ptr<CKEngraveArea> back = readBack(area);
    EXPECT_EQ(tree_text::toText(*back), text);
    EXPECT_EQ(back->getColorIndex(), 3);
    std::unique_ptr<CKEngraveArea> copy(area.duplicate());
    EXPECT_EQ(tree_text::toText(*copy), text);

    ElementFactory factory;
    char err[IKTextable::ERROR_SIZE] = "";
    CKEngraveArea refused;
    // An engrave type other than 0 is refused with its own code, -12. A value of the wrong class,
    // such as a compound for the clip path, gives -10.
    EXPECT_EQ(tree_text::fromText(refused, "(m_iEngraveType=1)", err, &factory), -12);
    EXPECT_STREQ(err, "CKEngraveArea: Wrong property name. (1)");
    EXPECT_EQ(tree_text::fromText(refused, "(clipPath=CKCompound(clr=0))", err, &factory), -10);
}

TEST(EngraveArea, MonochromeBitmapResolution)
{
    struct Case {
        double width, height;
        int px, py;
        bool made;
        int32_t xppm, yppm;
    };
    // The resolution is pixels * 1000 / whole millimetres, with the fraction of the size dropped:
    // 100.9 mm counts as 100, so 1000 pixels give 10000 a metre, and 20.5 mm counts as 20, so 300
    // pixels give 15000. A side below 1 mm would divide by zero and, like a pixel count of zero,
    // yields no bitmap.
    const Case cases[] = {
        {100, 50, 1000, 500, true, 10000, 10000},
        {100.9, 20.5, 1000, 300, true, 10000, 15000},
        {0.5, 20, 10, 10, false, 0, 0},
        {10, 10, 0, 10, false, 0, 0},
    };
    for (const Case& c : cases) {
        CKEngraveArea area(square(0, 0, c.width, c.height), 0);
        std::unique_ptr<CBitmap> bitmap(area.createMonoBitmap(c.px, c.py));
        ASSERT_EQ(bitmap != nullptr, c.made) << c.width;
        // The refused cases end here, since the checks below read through the pointer.
        if (!bitmap)
            continue;
        EXPECT_EQ(bitmap->GetHeader().biXPelsPerMeter, c.xppm);
        EXPECT_EQ(bitmap->GetHeader().biYPelsPerMeter, c.yppm);
        EXPECT_EQ(bitmap->GetColorTable()[1].rgbRed, 255);
        BITMAP b{};
        bitmap->GetBitmap(&b);
        EXPECT_EQ(b.bmWidth, c.px);
    }
    // The comparison takes pointers, as a sort callback does, and looks at x alone: a and c share
    // x = 3 and count as equal although their y values are 1 and 5.
    CKPoint a(3, 1), b(1, 2), c(3, 5);
    EXPECT_LT(CKEngraveArea::comparePointsByX(&b, &a), 0);
    EXPECT_EQ(CKEngraveArea::comparePointsByX(&a, &c), 0);
}

TEST(DiePosition, DefaultsGiveSeventeenPathsWhereTheSizesSay)
{
    CKDiePosition frame;
    frame.setColorIndex(4);
    ASSERT_TRUE(frame.generatePaths());
    // One outline plus four open pieces for each of the four apertures: 1 + 4 * 4 = 17.
    ASSERT_EQ(frame.getChildElementList()->GetCount(), 17);
    EXPECT_EQ(frame.getBBox(), CKRect(0, 0, 500, 300));
    // The boxes of the four pieces of each aperture together.
    const CKRect apertures[4] = {CKRect(10, 135, 30, 165), CKRect(470, 135, 490, 165), CKRect(150, 260, 170, 290),
                                 CKRect(330, 260, 350, 290)};
    // The list order matters: the outline comes first, then the pieces aperture by aperture in the
    // order of the array above. One position runs through both loops, so a changed order would put
    // pieces into the wrong box.
    POSITION pos = frame.getChildElementList()->GetHeadPosition();
    CKPath* outer = static_cast<CKPath*>(frame.getChildElementList()->GetNext(pos));
    EXPECT_TRUE(outer->isClosed());
    // The expected boxes follow from a 500 x 300 frame with apertures 20 wide and 30 high. The
    // right one starts at 500 - 10 - 20 = 470, the middle ones span 150 - 15 to 150 + 15, and the
    // lower ones start at 300 - 10 - 30 = 260.
    for (const CKRect& expected : apertures) {
        CKRect box;
        for (int i = 0; i < 4; ++i) {
            CKPath* piece = static_cast<CKPath*>(frame.getChildElementList()->GetNext(pos));
            EXPECT_EQ(piece->getColorIndex(), 4);
            EXPECT_FALSE(piece->isClosed());
            box.unionRect(piece->getBBox());
        }
        EXPECT_EQ(box, expected);
    }
    // The transformer is set only when the outline had to be scaled; here everything already fits
    // the frame's height.
    EXPECT_TRUE(frame.getGenPathTransformer().isNull());
}

TEST(DiePosition, BridgesAndScaling)
{
    CKDiePosition frame;
    // Sizes are addressed by their text names and must be set before generatePaths, which builds
    // the pieces from them.
    frame.setSize("m_dBridgePosDist", 0);
    ASSERT_TRUE(frame.generatePaths());
    // With no bridge the first piece of the left middle aperture starts at
    // its left side's midpoint and the fourth ends there.
    CKObList* children = frame.getChildElementList();
    // Index 0 is the outline, so 1 to 4 are the pieces of the left middle aperture. Its side runs
    // from y = 135 to 165, which puts the midpoint at 150.
    CKPath* first = static_cast<CKPath*>(children->GetAt(children->FindIndex(1)));
    CKPath* fourth = static_cast<CKPath*>(children->GetAt(children->FindIndex(4)));
    EXPECT_EQ(first->getStartPt(), CKPoint(10, 150));
    EXPECT_EQ(fourth->getEndPt(), CKPoint(10, 150));

    // An aperture reaching out below the frame: the outline is scaled to H.
    CKDiePosition tall;
    tall.setSize("DownApertureDownDist", -50);   // lower apertures at y 320..350
    ASSERT_TRUE(tall.generatePaths());
    // Unscaled, the figure would reach from 0 to 350. The factor 300 / 350, about 0.857, brings it
    // back to the frame's 300.
    EXPECT_NEAR(tall.getBBox().height(), 300.0, 1e-9);
    EXPECT_NEAR(tall.getGenPathTransformer().getYZoomFactor(), 300.0 / 350.0, 1e-12);
    // A frame of no height is left unscaled.
    CKDiePosition flat;
    // The apertures and their distances add to the figure's height too, so clearing RectHigh alone
    // would still leave something to scale. With all of them zero there is no height to divide by,
    // and generation must still succeed.
    flat.setSize("RectHigh", 0);
    flat.setSize("ApertureHigh", 0);
    flat.setSize("MidApertureDownDist", 0);
    flat.setSize("DownApertureDownDist", 0);
    flat.setSize("m_dBridgePosDist", 0);
    EXPECT_TRUE(flat.generatePaths());
    EXPECT_TRUE(flat.getGenPathTransformer().isNull());
}

TEST(DiePosition, TextFormKeepsTheNineSizes)
{
    CKDiePosition frame;
    frame.setSize("RectWidth", 420.5);
    frame.setSize("m_dBridgePosDist", 2.25);
    frame.setColorIndex(1);
    // Generated before writing, because the text holds the resulting compound and its transformer
    // as well as the sizes.
    frame.generatePaths();
    const std::string text = tree_text::toText(frame);
    EXPECT_EQ(text.rfind("CKDiePosition(m_GenPathTranf=CKTransformer(", 0), 0u) << text;
    EXPECT_NE(text.find(",m_Compound=CKCompound(clr=1,cl=CKObList("), std::string::npos);
    EXPECT_NE(text.find(", RectWidth=420.500000, RectHigh=300.000000, ApertureWidth=20.000000"), std::string::npos);
    // The tail is exactly 28 characters long, so this also proves that the bridge distance is the
    // last property and that nothing follows its parenthesis.
    EXPECT_EQ(text.substr(text.size() - 28), ", m_dBridgePosDist=2.250000)");
    std::unique_ptr<CKDiePosition> back = readBack(frame);
    EXPECT_EQ(tree_text::toText(*back), text);
    EXPECT_EQ(back->getElementType(), CKDiePosition::TYPE_DIE_POSITION);
    std::unique_ptr<CKDiePosition> copy(frame.duplicate());
    EXPECT_EQ(tree_text::toText(*copy), text);
}

// The spline's pieces come from the geometry kernel.
class SplineTo : public ::testing::Test {
protected:
    // Runs before each spline test, so no test depends on another having prepared the kernel.
    void SetUp() override { CKKelmBase::initialize(); }
};

TEST_F(SplineTo, TwoPointsAreAStraightLine)
{
    const CKPoint pts[2] = {CKPoint(0, 0), CKPoint(10, 0)};
    CKSplineTo spline(pts, 2);
    tree_text::RecordingVisitor v;
    // A segment stores no start of its own; the caller passes the point reached so far. Only the
    // line to the end is recorded, and (0, 0) itself is not repeated.
    spline.visit(&v, nullptr, CKPoint(0, 0));
    ASSERT_EQ(v.calls.size(), 1u);
    EXPECT_EQ(v.calls[0], "L(10.0000,0.0000)");
    EXPECT_DOUBLE_EQ(spline.calculateLength(CKPoint(0, 0), nullptr), 10.0);
    EXPECT_EQ(spline.InteractRect(CKRect(4, -1, 5, 1), CKPoint(0, 0), nullptr, false), 1);
    EXPECT_EQ(spline.InteractRect(CKRect(4, 1, 5, 2), CKPoint(0, 0), nullptr, false), 0);
    double d = 0, t = 0;
    int piece = -1;
    CKPoint nearest;
    // The distance may be held to 1e-6 while the nearest point gets 1e-3, because near the minimum
    // an error along the line hardly changes the distance: 0.001 off in x gives sqrt(9 +
    // 0.000001), only about 0.00000017 more than 3.
    ASSERT_TRUE(spline.minDistPt2Spline(CKPoint(5, 3), d, piece, t, nearest));
    EXPECT_NEAR(d, 3.0, 1e-6);
    EXPECT_EQ(piece, 0);
    EXPECT_NEAR(nearest.x, 5.0, 1e-3);
}

TEST_F(SplineTo, VisitingGivesOnlyLinesFlatWithinTheTolerance)
{
    const CKPoint pts[3] = {CKPoint(0, 0), CKPoint(10, 10), CKPoint(20, 0)};
    CKSplineTo spline(pts, 3);
    tree_text::RecordingVisitor v;
    spline.visit(&v, nullptr, CKPoint(0, 0));
    // Joining the three pass points directly would take two lines; more than eight shows that the
    // curve between them was really divided.
    ASSERT_GT(v.calls.size(), 8u);
    for (const std::string& c : v.calls)
        ASSERT_EQ(c[0], 'L') << c;
    EXPECT_EQ(v.calls.back(), "L(20.0000,0.0000)");
    // The curve passes through the middle pass point.
    EXPECT_NE(std::find(v.calls.begin(), v.calls.end(), "L(10.0000,10.0000)"), v.calls.end());
    // Transformed points come out transformed.
    CKTransformer shift(1, 0, 5, 0, 1, 0);
    tree_text::RecordingVisitor moved;
    // The start point is given already shifted, (5, 0) for (0, 0), while the spline's own points
    // are shifted during the visit: the end at x = 20 comes out at 25.
    spline.visit(&moved, &shift, CKPoint(5, 0));
    EXPECT_EQ(moved.calls.back(), "L(25.0000,0.0000)");
    CKRect box;
    spline.updateBBox(CKPoint(0, 0), box, nullptr);
    EXPECT_NEAR(box.left, 0, 1e-9);
    EXPECT_NEAR(box.right, 20, 1e-9);
    // Only a lower bound, as the curve may swing a little beyond its middle pass point at y = 10.
    EXPECT_GE(box.bottom, 10 - 1e-9);
}

TEST_F(SplineTo, ReverseTextFormAndDegeneration)
{
    const CKPoint pts[3] = {CKPoint(1, 2), CKPoint(3, 4), CKPoint(5, 0)};
    CKSplineTo spline(pts, 3);
    // The start is handed in here too, and the result is a new object for the caller to own, with
    // the points in opposite order.
    std::unique_ptr<CKSplineTo> reversed(spline.getReverseSegment(CKPoint(1, 2)));
    ASSERT_EQ(reversed->getPointCount(), 3);
    EXPECT_EQ(reversed->getPoints()[0], CKPoint(5, 0));
    EXPECT_EQ(reversed->getPoints()[2], CKPoint(1, 2));
    EXPECT_EQ(reversed->getSegmentType(), CKSegment::SEG_SPLINE);

    EXPECT_EQ(tree_text::toText(spline),
              "CKSplineTo(m_pointList=CPtrList(e=CKPoint(x=1.000000,y=2.000000),e=CKPoint(x=3.000000,y=4.000000),"
              "e=CKPoint(x=5.000000,y=0.000000)))");
    std::unique_ptr<CKSplineTo> back = readBack(spline);
    EXPECT_EQ(back->getPoints().size(), 3u);
    EXPECT_EQ(tree_text::toText(*back), tree_text::toText(spline));
    CKSplineTo empty;
    EXPECT_EQ(tree_text::toText(empty), "CKSplineTo(m_pointList=CPtrList())");

    ElementFactory factory;
    char err[IKTextable::ERROR_SIZE] = "";
    CKSplineTo bad;
    // The list must be of the right class and so must its entries: an object list fails in the
    // first call, a rectangle among the points in the second.
    EXPECT_EQ(tree_text::fromText(bad, "(m_pointList=CKObList())", err, &factory), -10);
    EXPECT_EQ(tree_text::fromText(bad, "(m_pointList=CPtrList(e=CKRect(left=1)))", err, &factory), -10);

    struct Case {
        std::vector<CKPoint> points;
        bool degenerate;
    };
    // The limit is exclusive. The first points differ by at most 0.005 in x and y and count as
    // degenerate; the last two lie exactly 0.01 apart and do not.
    const Case cases[] = {
        {{CKPoint(0, 0), CKPoint(0.005, 0), CKPoint(0.005, 0.005)}, true},
        {{CKPoint(0, 0), CKPoint(0, 0.005), CKPoint(0.01, 0.005)}, false},
        {{CKPoint(0, 0), CKPoint(0.01, 0)}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CKSplineTo(c.points).isDenegerated(CKPoint(), 0.01), c.degenerate);
    // One point or none: nothing fails.
    CKSplineTo one(pts, 1);
    tree_text::RecordingVisitor v;
    one.visit(&v, nullptr, CKPoint());
    EXPECT_TRUE(v.calls.empty());
    CKObList curves;
    EXPECT_FALSE(one.toCurve(curves, nullptr, nullptr));
    EXPECT_EQ(one.calculateLength(CKPoint(), nullptr), 0.0);
    // Index 5 does not exist and is ignored, while index 0 moves (1, 2) to (2, 3). Had both moves
    // counted, the point would be at (3, 4).
    one.movePoint(1, 1, 5);
    one.movePoint(1, 1, 0);
    EXPECT_EQ(one.getLastPoint(), CKPoint(2, 3));
}
