// Graphics fill: the pattern paths by kind and angle, lattice counts and
// places on a square and a ring, the command's closed test, and the dialog
// model's ranges, kind rule, preview figure and OK.
#include <gtest/gtest.h>

#include <cmath>

#include "editing/edit_fixture.h"
#include "orvex/document/bitmap.h"
#include "orvex/editing/graphics_fill.h"
#include "platform/message_box.h"
#include "shapecore/model/curve_to.h"

using namespace edittest;

namespace {

// Lists the start point and then the end point of each segment; control points are left out, so an
// ellipse shows only its four quarter points and the closing one. Four significant digits turn
// 1.7320508 into 1.732.
std::string roundedNodes(CKPath* path)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%g,%g", path->getStartPt().x, path->getStartPt().y);
    std::string text = buffer;
    for (POSITION pos = path->getSegmentList()->GetHeadPosition(); pos != nullptr;) {
        const CKPoint p = static_cast<CKSegment*>(path->getSegmentList()->GetNext(pos))->getEndPt();
        // Rotation can leave values such as 6e-17 or a negative zero, which would print as
        // something other than 0. Anything below 1e-9 in size is written as plain 0.
        std::snprintf(buffer, sizeof buffer, " %.4g,%.4g", std::fabs(p.x) < 1e-9 ? 0.0 : p.x,
                      std::fabs(p.y) < 1e-9 ? 0.0 : p.y);
        text += buffer;
    }
    return text;
}

// The distances default to 2, so the cases that leave them out use a lattice step of 2 in both
// directions.
CKGraphicsFillPara para(int kind, double x, double y, int angle, double columns = 2, double rows = 2)
{
    CKGraphicsFillPara p;
    p.m_iFillType = kind;
    p.m_dXLength = x;
    p.m_dYLength = y;
    p.m_iRotateAngle = angle;
    p.m_dColumnDis = columns;
    p.m_dRowDis = rows;
    return p;
}

std::string rect(const CKRect& r)
{
    char buffer[96];
    std::snprintf(buffer, sizeof buffer, "%.4g,%.4g,%.4g,%.4g", r.left, r.top, r.right, r.bottom);
    return buffer;
}

} // namespace

TEST(GraphicsFillPattern, KindsSizesAndAngles)
{
    struct Case {
        CKGraphicsFillPara para;
        const char* nodes;  // null: no pattern
    };
    // A 2 by 1 rectangle is centred on the origin and ends on its first node; at 90 and 360
    // degrees it keeps the nodes it has at 0. A triangle takes its side from the X length alone,
    // so 5 or 0 for Y gives the same height, 2 * sin 60 = 1.732, and 120 degrees maps it onto
    // itself. An ellipse keeps its nodes at 45 degrees. A zero length gives no pattern, except for
    // a triangle's Y.
    const Case cases[] = {
        {para(FILL_RECTANGLE, 2, 1, 0), "-1,0.5 1,0.5 1,-0.5 -1,-0.5 -1,0.5"},
        {para(FILL_RECTANGLE, 2, 1, 90), "-1,0.5 1,0.5 1,-0.5 -1,-0.5 -1,0.5"},
        {para(FILL_RECTANGLE, 2, 1, 360), "-1,0.5 1,0.5 1,-0.5 -1,-0.5 -1,0.5"},
        {para(FILL_TRIANGLE, 2, 5, 0), "0,0 2,0 1,1.732 0,0"},
        {para(FILL_TRIANGLE, 2, 0, 120), "0,0 2,0 1,1.732 0,0"},
        {para(FILL_ELLIPSE, 2, 1, 45), "-1,0 0,0.5 1,0 0,-0.5 -1,0"},
        {para(FILL_ELLIPSE, 0, 1, 0), nullptr},
        {para(FILL_RECTANGLE, 1, 0, 0), nullptr},
        {para(FILL_TRIANGLE, 0, 1, 0), nullptr},
    };
    for (const Case& c : cases) {
        // The caller owns the new pattern path; a null result is the answer for sizes that give no
        // shape.
        std::unique_ptr<CKPath> path(createPatternPath(c.para));
        if (c.nodes == nullptr) {
            EXPECT_EQ(path, nullptr);
            continue;
        }
        ASSERT_NE(path, nullptr);
        EXPECT_EQ(roundedNodes(path.get()), c.nodes) << c.para.m_iFillType << " " << c.para.m_iRotateAngle;
        EXPECT_EQ(path->getColorIndex(), 0);
    }
    // The ellipse's quarter curves: first control (-a, gy), second (-gx, b).
    std::unique_ptr<CKPath> ellipse(createPatternPath(para(FILL_ELLIPSE, 2, 1, 0)));
    auto* first = static_cast<CKCurveTo*>(ellipse->getSegmentList()->GetHead());
    // The control distance for a quarter ellipse is the half axis times 4 * (sqrt 2 - 1) / 3 =
    // 0.5523. Half the height, 0.5, gives 0.2761, and half the width, 1, gives twice that.
    EXPECT_DOUBLE_EQ(first->getControlPt1().y, 0.2761423749154);
    EXPECT_DOUBLE_EQ(first->getControlPt2().x, -2 * 0.2761423749154);
    // 45 degrees turn the rectangle about its centre.
    std::unique_ptr<CKPath> turned(createPatternPath(para(FILL_RECTANGLE, 2, 2, 45)));
    // A 2 by 2 square turned by 45 degrees reaches its half diagonal, sqrt 2 = 1.414, on every
    // side.
    EXPECT_EQ(rect(turned->getBBox()), "-1.414,-1.414,1.414,1.414");
    // A triangle at 60 degrees turns about its box's centre (1, 0.866): the
    // first corner goes to (1.25, -0.433).
    std::unique_ptr<CKPath> triangle(createPatternPath(para(FILL_TRIANGLE, 2, 0, 60)));
    // The corner lies at (-1, -0.866) from the centre. Turned by 60 degrees that becomes (0.25,
    // -1.299), and adding the centre (1, 0.866) gives (1.25, -0.433).
    EXPECT_NEAR(triangle->getStartPt().x, 1.25, 1e-9);
    EXPECT_NEAR(triangle->getStartPt().y, -std::sqrt(3.0) / 4, 1e-9);
}

class GraphicsFill : public EditTest {};

TEST_F(GraphicsFill, ASquareTakesAFiveByFiveLattice)
{
    auto* square = new CKPath(CKRect(0, 0, 10, 10));
    root->addChildElement(square);
    root->syncParent(nullptr);
    const CKGraphicsFillPara p = para(FILL_RECTANGLE, 1, 1, 0);
    std::unique_ptr<CKPath> pattern(createPatternPath(p));
    Pointers list{square};
    std::unique_ptr<CKObList> copies(fillClosedShapes(pattern.get(), &list.list, p));
    ASSERT_NE(copies, nullptr);
    // The step of 2 runs from one copy's left edge to the next, not across the gap between them:
    // columns start at 0, 2, 4, 6 and 8, and one at 10 would lie outside. Five columns by five
    // rows make 25.
    EXPECT_EQ(copies->GetCount(), 25);
    // The pattern was built around the origin, yet the first copy sits in the corner of the
    // shape's box, so each copy is placed by its own box.
    EXPECT_EQ(rect(static_cast<CKPath*>(copies->GetHead())->getBBox()), "0,0,1,1");
    EXPECT_EQ(rect(static_cast<CKPath*>(copies->GetTail())->getBBox()), "8,8,9,9");
    // Row by row: the sixth copy starts the second row.
    auto* sixth = static_cast<CKPath*>(copies->GetAt(copies->FindIndex(5)));
    // FindIndex counts from 0, so index 5 is the copy after the five of the first row.
    EXPECT_EQ(rect(sixth->getBBox()), "0,2,1,3");
    // The shapes are untouched.
    EXPECT_EQ(square->getTransformer(), nullptr);
}

TEST_F(GraphicsFill, ARingDropsTheCopiesOverItsHole)
{
    struct Case {
        CKGraphicsFillPara para;
        int count;
    };
    // 10 x 10 lattice over 20 mm; the hole (6..14) blocks 4 x 4 of it.
    const Case cases[] = {
        {para(FILL_RECTANGLE, 1, 1, 0), 84},
        {para(FILL_ELLIPSE, 1, 1, 0), 84},
        {para(FILL_RECTANGLE, 1, 1, 0, 20, 20), 1},
    };
    for (const Case& c : cases) {
        CKDoc fresh;
        auto* outer = new CKPath(CKRect(0, 0, 20, 20));
        auto* hole = new CKPath(CKRect(6, 6, 14, 14));
        CKObList list;
        // Both outlines go in one list, so the fill must treat the inner one as a hole and not
        // fill it as a second shape.
        list.AddTail(outer);
        list.AddTail(hole);
        std::unique_ptr<CKPath> pattern(createPatternPath(c.para));
        std::unique_ptr<CKObList> copies(fillClosedShapes(pattern.get(), &list, c.para));
        ASSERT_NE(copies, nullptr);
        EXPECT_EQ(copies->GetCount(), c.count);
    }
}

TEST_F(GraphicsFill, NothingFitsGivesNoList)
{
    auto* small = new CKPath(CKRect(0, 0, 0.5, 0.5));
    CKObList list;
    list.AddTail(small);
    const CKGraphicsFillPara p = para(FILL_RECTANGLE, 1, 1, 0);
    std::unique_ptr<CKPath> pattern(createPatternPath(p));
    // A 1 by 1 pattern cannot fit into a 0.5 square. The result is null and not an empty list, as
    // it is for a missing pattern or no shapes, so callers need only test for null.
    EXPECT_EQ(fillClosedShapes(pattern.get(), &list, p), nullptr);
    EXPECT_EQ(fillClosedShapes(nullptr, &list, p), nullptr);
    CKObList empty;
    EXPECT_EQ(fillClosedShapes(pattern.get(), &empty, p), nullptr);
}

TEST_F(GraphicsFill, ClosedTestOfTheSelection)
{
    auto* closed = new CKPath(CKRect(0, 0, 10, 10));
    // A single stroke from the fixture, used as an open path both here and inside badGroup.
    auto* open = labelled(2);
    auto* goodGroup = new CKCompound;
    goodGroup->addChildElement(new CKPath(CKRect(0, 0, 1, 1)));
    auto* badGroup = new CKCompound;
    badGroup->addChildElement(labelled(3));
    auto* flat = new CKCompound;
    flat->addChildElement(new CKPath(CKRect(0, 0, 5, 0)));  // closed but no area
    auto* bitmap = new CKBitmap;
    // The root holds all six elements; the lists below only point to them.
    for (CKElement* e : std::initializer_list<CKElement*>{closed, open, goodGroup, badGroup, flat, bitmap})
        root->addChildElement(e);
    root->syncParent(nullptr);
    struct Row {
        std::vector<CKElement*> selected;
        bool ok;
    };
    // One open path refuses the whole selection, and a group is judged by what it contains. A
    // bitmap does not spoil a selection that has closed shapes, but by itself it offers nothing to
    // fill, just like an empty list.
    const Row rows[] = {
        {{closed}, true},          {{closed, goodGroup, bitmap}, true}, {{closed, open}, false},
        {{badGroup}, false},       {{flat}, false},                      {{bitmap}, false},
        {{}, false},
    };
    for (const Row& row : rows) {
        CKObList list;
        for (CKElement* e : row.selected)
            list.AddTail(e);
        EXPECT_EQ(canFillSelection(&list), row.ok);
        // Empties the list before it is destroyed, as the elements belong to the root and appear
        // again in later rows.
        list.RemoveAll();
    }
}

TEST(GraphicsFillDialog, RangesKindRulePreviewAndOk)
{
    CKGraphicsFillPara record = para(FILL_RECTANGLE, 2, 3, 30, 4, 5);
    // The model edits its own values and writes them to the record only on an accepted OK.
    CKGraphicsFillModel model(&record);
    model.init();
    EXPECT_EQ(model.getCheck(CKGraphicsFillModel::ID_RECTANGLE), 1);
    EXPECT_TRUE(model.isEnabled(CKGraphicsFillModel::ID_Y_LENGTH));
    EXPECT_EQ(model.getText(CKGraphicsFillModel::ID_ANGLE), CString(L"30"));
    EXPECT_EQ(model.getRepaints(), 1);

    model.click(CKGraphicsFillModel::ID_TRIANGLE);
    // A triangle's height follows from its side, so the Y length has no effect and its field is
    // switched off until another kind is chosen.
    EXPECT_FALSE(model.isEnabled(CKGraphicsFillModel::ID_Y_LENGTH));
    // Choosing a kind repaints the preview once, on top of the repaint done by init.
    EXPECT_EQ(model.getRepaints(), 2);
    model.click(CKGraphicsFillModel::ID_ELLIPSE);
    EXPECT_TRUE(model.isEnabled(CKGraphicsFillModel::ID_Y_LENGTH));

    // A column distance below 0.01 is refused with the framework's prompt;
    // the dialog stays open and the record unchanged.
    platform::clearShownMessageBoxes();
    model.setText(CKGraphicsFillModel::ID_COLUMN_DIS, L"0");
    model.click(IDOK);
    EXPECT_EQ(model.getResult(), platform::CDialogModel::RESULT_OPEN);
    // The log was cleared just before, so exactly one box must come from this refused OK.
    ASSERT_EQ(platform::shownMessageBoxes().size(), 1u);
    // The ellipse is already chosen in the dialog, but the record still shows the rectangle
    // because no OK has passed.
    EXPECT_EQ(record.m_iFillType, FILL_RECTANGLE);
    model.setText(CKGraphicsFillModel::ID_COLUMN_DIS, L"2.5");
    // The distance is valid now, but 361 degrees is out of range, so a single bad field is enough
    // to keep the dialog open.
    model.setText(CKGraphicsFillModel::ID_ANGLE, L"361");
    model.click(IDOK);
    EXPECT_EQ(model.getResult(), platform::CDialogModel::RESULT_OPEN);
    model.setText(CKGraphicsFillModel::ID_ANGLE, L"45");
    model.click(IDOK);
    EXPECT_EQ(model.getResult(), IDOK);
    EXPECT_EQ(record.m_iFillType, FILL_ELLIPSE);
    EXPECT_DOUBLE_EQ(record.m_dColumnDis, 2.5);
    EXPECT_EQ(record.m_iRotateAngle, 45);

    // The preview: the group box inset by 13, 18, 51, 31; the triangle's
    // half base is int(height / cos 30) / 2.
    model.m_iKind = FILL_TRIANGLE;
    const CKFillPreview preview = model.previewFigure(RECT{100, 50, 400, 230});
    // The insets give 100 + 13 = 113, 50 + 18 = 68, 400 - 51 = 349 and 230 - 31 = 199, a box 131
    // high.
    EXPECT_EQ(preview.box.left, 113);
    EXPECT_EQ(preview.box.top, 68);
    EXPECT_EQ(preview.box.right, 349);
    EXPECT_EQ(preview.box.bottom, 199);
    // 131 / 0.866 = 151.27 is cut to 151, and the integer division then gives 75. The order of the
    // two truncations matters for the exact pixel.
    const int half = static_cast<int>(131 / std::cos(M_PI / 6)) / 2;  // 151 / 2
    // The first point lies on the box's centre line, (113 + 349) / 2 = 231; the other two lie 75
    // to either side, at 306 and 156.
    EXPECT_EQ(preview.triangle[0].x, 231);
    EXPECT_EQ(preview.triangle[1].x, 231 + half);
    EXPECT_EQ(preview.triangle[2].x, 231 - half);
    EXPECT_EQ(preview.triangle[2].y, 199);
}

TEST(GraphicsFillDialog, CancelKeepsTheRecord)
{
    CKGraphicsFillPara record;
    CKGraphicsFillModel model(&record);
    model.init();
    model.click(CKGraphicsFillModel::ID_TRIANGLE);
    model.click(IDCANCEL);
    EXPECT_EQ(model.getResult(), IDCANCEL);
    // The triangle was chosen in the model only, so the record keeps the kind 0 it started with.
    EXPECT_EQ(record.m_iFillType, 0);
}
