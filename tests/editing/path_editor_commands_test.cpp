// The node editor's structural commands: To Curve, To Line, Separate, the
// four kinds of Connect and the closing of one path, each one history
// entry whose undo gives the document text back; the Connect band.
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "editing/path_editor_fixture.h"
#include "shapecore/model/arc_to.h"
#include "shapecore/model/curve_to.h"

namespace edittest {
namespace {

class NodeCommandTest : public PathEditorTest {
protected:
    // A click of Edit Node that selects what lies under the point.
    void select(POINT at)
    {
        press(at);
        release();
    }
    // Runs the command and checks the single history entry and its undo;
    // answers the nodes of the root's children after the command.
    std::vector<std::string> checked(const std::function<void()>& command)
    {
        const std::string before = text();
        command();
        EXPECT_EQ(doc.getUndoList().GetCount(), 1);
        std::vector<std::string> out = childNodes();
        const std::string done = text();
        doc.undo();
        EXPECT_EQ(text(), before) << "undo";
        doc.redo();
        EXPECT_EQ(text(), done) << "redo";
        return out;
    }
    std::vector<std::string> childNodes()
    {
        std::vector<std::string> out;
        CKObList* list = root->getChildElementList();
        for (POSITION pos = list->GetHeadPosition(); pos != nullptr;)
            out.push_back(nodes(static_cast<CKElement*>(list->GetNext(pos))));
        return out;
    }
    void nothingChanges(const std::function<void()>& command)
    {
        const std::string before = text();
        command();
        EXPECT_EQ(text(), before);
        EXPECT_EQ(doc.getUndoList().GetCount(), 0);
    }
    static CKSegment* segmentAt(CKElement* element, int index)
    {
        CKObList* list = static_cast<CKPath*>(element)->getSegmentList();
        return static_cast<CKSegment*>(list->GetAt(list->FindIndex(index)));
    }
};

TEST_F(NodeCommandTest, ToCurveMergesTheTwoLinesAtAnInnerNode)
{
    CKPath* path = add(layer0Polyline({{20, 20}, {60, 20}, {60, 60}}));
    select(px(60, 20));
    ASSERT_TRUE(editor.canConvertToCurve());
    EXPECT_EQ(checked([&] { editor.convertToCurve(); }), std::vector<std::string>{"20,20 60,60"});
    auto* curve = dynamic_cast<CKCurveTo*>(segmentAt(path, 0));
    ASSERT_NE(curve, nullptr);
    EXPECT_EQ(curve->getControlPt1(), CKPoint(60, 20));
    EXPECT_EQ(curve->getControlPt2(), CKPoint(60, 20));
}

TEST_F(NodeCommandTest, ToCurveAtTheStartOfAClosedPathMovesItsStart)
{
    CKPath* path = add(layer0Polyline({{20, 20}, {100, 20}, {100, 100}, {20, 100}, {20, 20}}));
    select(px(20, 20));
    ASSERT_EQ(editor.getHitKind(), CKPathEditor::HIT_START_NODE);
    EXPECT_EQ(checked([&] { editor.convertToCurve(); }),
              std::vector<std::string>{"100,20 100,100 20,100 100,20"});
    EXPECT_NE(dynamic_cast<CKCurveTo*>(segmentAt(path, 2)), nullptr);
    EXPECT_EQ(editor.getHitKind(), CKPathEditor::HIT_SEGMENT);
}

TEST_F(NodeCommandTest, ToLineKeepsTheEndsOfAnArc)
{
    auto* path = layer0Polyline({{20, 50}});
    auto* arc = new CKArcTo(CKPoint(20, 50), CKPoint(80, 50), CKPoint(50, 40));
    path->addSegment(arc);
    CKPoint points[] = {{80, 50}, {100, 80}, {120, 50}};
    path->addSegment(new CKSplineTo(points, 3));
    add(path);
    // A click on the arc's middle selects the arc.
    const CKPoint middle = CKPathEditor::getArcMidPoint(*arc);
    select(px(static_cast<int>(std::lround(middle.x)), static_cast<int>(std::lround(middle.y))));
    ASSERT_TRUE(editor.canConvertToLine()) << editor.getHitKind();
    EXPECT_EQ(checked([&] { editor.convertToLine(); }), std::vector<std::string>{"20,50 80,50 120,50"});
    EXPECT_NE(dynamic_cast<CKLineTo*>(segmentAt(path, 0)), nullptr);
}

TEST_F(NodeCommandTest, ToLineReplacesAWholeSpline)
{
    auto* path = layer0Polyline({{20, 50}});
    CKPoint points[] = {{20, 50}, {60, 90}, {100, 50}};
    path->addSegment(new CKSplineTo(points, 3));
    add(path);
    select(px(60, 90));
    ASSERT_TRUE(editor.canConvertToLine());
    EXPECT_EQ(checked([&] { editor.convertToLine(); }), std::vector<std::string>{"20,50 100,50"});
    EXPECT_NE(dynamic_cast<CKLineTo*>(segmentAt(path, 0)), nullptr);
}

TEST_F(NodeCommandTest, SeparateAtAnInnerNodeLeavesTwoPathsAndNotAtTheEnds)
{
    add(layer0Polyline({{20, 20}, {60, 20}, {100, 20}}));
    // The first click selects; clicks at the open ends change nothing.
    editor.onSeparateLButtonDown(0, px(20, 20));
    nothingChanges([&] { editor.onSeparateLButtonDown(0, px(20, 20)); });
    nothingChanges([&] { editor.onSeparateLButtonDown(0, px(100, 20)); });
    editor.onSeparateLButtonDown(0, px(100, 20));
    EXPECT_EQ(checked([&] { editor.onSeparateLButtonDown(0, px(60, 20)); }),
              (std::vector<std::string>{"20,20 60.1,20.1", "60,20 100,20"}));
}

TEST_F(NodeCommandTest, SeparateOnASegmentOfAClosedPathOpensItInPlace)
{
    add(labelled(7));
    add(layer0Polyline({{20, 20}, {100, 20}, {100, 100}, {20, 20}}));
    editor.onSeparateLButtonDown(0, px(60, 21));
    const std::vector<std::string> after = checked([&] { editor.onSeparateLButtonDown(0, px(60, 21)); });
    ASSERT_EQ(after.size(), 2u);
    // The operation nudges the new end by 0.1, so that it stays open.
    EXPECT_EQ(after[1], "60,20 100,20 100,100 20,20 60.1,20.1");
    EXPECT_EQ(children(), "7,0");
    // The selection moved to the end of the path, ready for the next cut.
    EXPECT_EQ(editor.getHitKind(), CKPathEditor::HIT_END_NODE);
}

TEST_F(NodeCommandTest, ConnectJoinsTwoOpenPathsByTheKindOfTheirEnds)
{
    // The first pick on path A (20,20)-(60,20), the second on path B
    // (20,80)-(60,80); B is path 1 and A path 2 of the operation.
    struct Row {
        POINT first, second;
        const char* joined;
    } rows[] = {
        {px(20, 20), px(20, 80), "60,80 20,80 20,20 60,20"},  // start, start: kind 1
        {px(60, 20), px(20, 80), "60,80 20,80 60,20 20,20"},  // end, start: kind 2
        {px(20, 20), px(60, 80), "20,80 60,80 20,20 60,20"},  // start, end: kind 4
        {px(60, 20), px(60, 80), "20,80 60,80 60,20 20,20"},  // end, end: kind 8
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.joined);
        clearHistory();
        doc.clearSelection();
        if (CKObList* list = root->getChildElementList())
            list->DeleteAll();
        editor.reset();
        add(layer0Polyline({{20, 20}, {60, 20}}));
        add(layer0Polyline({{20, 80}, {60, 80}}));
        editor.onConnectLButtonDown(0, row.first);
        EXPECT_TRUE(editor.isConnectPicked());
        const std::vector<std::string> after = checked([&] { editor.onConnectLButtonDown(0, row.second); });
        EXPECT_EQ(after, std::vector<std::string>{row.joined});
        EXPECT_FALSE(editor.isConnectPicked());
    }
}

TEST_F(NodeCommandTest, ConnectingTheTwoEndsOfOnePathClosesIt)
{
    add(layer0Polyline({{20, 20}, {60, 20}, {60, 60}}));
    editor.onConnectLButtonDown(0, px(20, 20));
    // The same end twice keeps the first pick and makes nothing.
    nothingChanges([&] { editor.onConnectLButtonDown(0, px(20, 20)); });
    EXPECT_TRUE(editor.isConnectPicked());
    // An inner node does not qualify.
    nothingChanges([&] { editor.onConnectLButtonDown(0, px(60, 20)); });
    EXPECT_EQ(checked([&] { editor.onConnectLButtonDown(0, px(60, 60)); }),
              std::vector<std::string>{"20,20 60,20 60,60 20,20"});
}

TEST_F(NodeCommandTest, TheConnectBandIsRemovedByDrawingItAgain)
{
    add(layer0Polyline({{20, 20}, {60, 20}}));
    editor.onConnectLButtonDown(0, px(20, 20));
    const std::vector<uint32_t> blank = pixels();
    editor.onConnectMouseMove(&window, &viewTransformer, px(150, 120), true);
    const std::vector<uint32_t> band = pixels();
    EXPECT_NE(band, blank);
    editor.onConnectMouseMove(&window, &viewTransformer, px(90, 200), false);
    EXPECT_NE(pixels(), band);
    editor.onConnectMouseMove(&window, &viewTransformer, px(150, 120), false);
    EXPECT_EQ(pixels(), band);
}

} // namespace
} // namespace edittest
