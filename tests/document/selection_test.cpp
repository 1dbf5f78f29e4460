// The document's selection: picks by rectangle and click, by layer and by
// type, and the list type tests.
#include <gtest/gtest.h>

#include <string>

#include "orvex/document/document.h"
#include "orvex/settings/index_color.h"
#include "shapecore/model/compound.h"
#include "shapecore/model/line_to.h"
#include "shapecore/model/path.h"
#include "shapecore/model/root_compound.h"

namespace {

// An element of a kind the geometry library does not have (a grid, an
// engraving area, a bitmap): a compound with the kind's type flag.
class KindElement : public CKCompound {
public:
    explicit KindElement(int type) { m_iType = type; }
};

// A closed square path from (x, y) with side s, labelled by its colour index.
CKPath* square(double x, double y, double s, int colour)
{
    auto* p = new CKPath(x, y);
    p->addSegment(new CKLineTo(x + s, y));
    p->addSegment(new CKLineTo(x + s, y + s));
    p->addSegment(new CKLineTo(x, y + s));
    p->addSegment(new CKLineTo(x, y));
    p->setColorIndex(colour);
    return p;
}

CKRect rect(double l, double t, double r, double b)
{
    CKRect box;
    box.left = l;
    box.top = t;
    box.right = r;
    box.bottom = b;
    return box;
}

class SelectionTest : public ::testing::Test {
protected:
    CKElement* add(CKElement* e)
    {
        doc.getRootCompound()->addChildElement(e);
        doc.getRootCompound()->syncParent(nullptr);
        return e;
    }
    // The selection as indexes of the root's children.
    std::string selected()
    {
        std::string text;
        const CKObList* list = doc.getSelectList();
        for (POSITION pos = list->GetHeadPosition(); pos != nullptr;) {
            auto* e = static_cast<CKElement*>(list->GetNext(pos));
            if (!text.empty())
                text += ',';
            text += std::to_string(doc.getRootCompound()->getChildElementPosition(e));
        }
        return text;
    }
    void pick(const CKRect& r, bool add, bool first, bool whole, int mask = -1)
    {
        doc.selectByRect(doc.getRootCompound(), nullptr, r, add, first, whole, mask);
    }

    CKDoc doc;
};

} // namespace

TEST_F(SelectionTest, RectanglePicks)
{
    // 0: square at (0,0) side 10; 1: square at (20,0); 2: square at (40,0).
    add(square(0, 0, 10, 0));
    add(square(20, 0, 10, 0));
    add(square(40, 0, 10, 0));

    struct Step {
        CKRect r;
        bool add, first, whole;
        const char* selected;
    };
    const Step steps[] = {
        {rect(-1, -1, 31, 11), false, false, true, "0,1"},
        // A box that only touches 2 does not take it in whole-box mode...
        {rect(35, -1, 45, 11), false, false, true, ""},
        // ... but does otherwise.
        {rect(35, -1, 45, 11), false, false, false, "2"},
        // Add mode toggles: 2 is found again and drops out, 1 joins.
        {rect(15, -1, 45, 11), true, false, false, "1"},
        {rect(-5, -5, 60, 20), true, false, false, "0,2"},
        // A click (first hit) takes one element only.
        {rect(-5, -5, 60, 20), false, true, false, "0"},
        // A click on nothing empties the selection unless adding.
        {rect(100, 100, 101, 101), false, true, false, ""},
    };
    for (const Step& s : steps) {
        pick(s.r, s.add, s.first, s.whole);
        EXPECT_EQ(selected(), s.selected) << s.r.left << "," << s.r.top << " add=" << s.add;
    }
}

TEST_F(SelectionTest, ClickInsideGridPicksTheGrid)
{
    // A dot grid whose dots sit at two corners of (0,0)-(10,10); the click
    // at (5,5) touches no dot.
    for (int kind : {CKDoc::TYPE_GRID_DOT, CKDoc::TYPE_LGP_GRID}) {
        CKDoc d;
        auto* grid = new KindElement(kind);
        grid->addChildElement(square(0, 0, 1, 0));
        grid->addChildElement(square(9, 9, 1, 0));
        d.getRootCompound()->addChildElement(square(50, 50, 1, 0));
        d.getRootCompound()->addChildElement(grid);
        d.getRootCompound()->syncParent(nullptr);
        d.selectByRect(d.getRootCompound(), nullptr, rect(4.9, 4.9, 5.1, 5.1), false, true, false, -1);
        ASSERT_EQ(d.getSelectCount(), 1);
        EXPECT_EQ(d.getSelectList()->GetHead(), grid);
        // Without the first-hit flag it is a rubber band, which finds nothing.
        d.selectByRect(d.getRootCompound(), nullptr, rect(4.9, 4.9, 5.1, 5.1), false, false, false, -1);
        EXPECT_EQ(d.getSelectCount(), 0);
    }
}

TEST_F(SelectionTest, HiddenLayerPathsCannotStayPickedByRectangle)
{
    const int hidden = doc.getColorPalette()->findOrAddColor(0x0000FF);
    doc.getColorPalette()->getIndexColor(hidden)->m_bDisplayIncluded = false;
    add(square(0, 0, 10, hidden));
    add(square(20, 0, 10, 0));
    auto* area = new KindElement(CKDoc::TYPE_ENGRAVE_AREA);
    area->addChildElement(square(40, 0, 10, 0));
    area->setColorIndex(hidden);
    add(area);

    pick(rect(-1, -1, 60, 11), false, false, true);
    EXPECT_EQ(selected(), "1,2");  // other kinds on that index stay
    doc.selectAll(-1);
    EXPECT_EQ(selected(), "0,1,2");
    doc.selectByLayer(hidden, -1, -1);
    EXPECT_EQ(selected(), "0");
    doc.removeHiddenPathsFromSelection();
    EXPECT_EQ(selected(), "");
}

TEST_F(SelectionTest, SelectByLayerTestsEachKindAgainstItsOwnPalette)
{
    add(square(0, 0, 1, 1));                            // 0: path, cut layer 1
    CKElement* area = add(new KindElement(CKDoc::TYPE_ENGRAVE_AREA));  // 1
    area->setColorIndex(1);
    CKElement* bitmap = add(new KindElement(CKDoc::TYPE_BITMAP));      // 2
    bitmap->setColorIndex(2);
    add(square(5, 5, 1, 2));                            // 3: path, cut layer 2

    struct Case {
        int cut, engrave, bmp;
        const char* selected;
    };
    const Case cases[] = {
        {1, -1, -1, "0"}, {-1, 1, -1, "1"}, {-1, -1, 2, "2"}, {2, 1, 2, "1,2,3"}, {1, 1, 1, "0,1"}, {-1, -1, -1, ""},
    };
    for (const Case& c : cases) {
        doc.getSelectTransformer()->set(2, 0, 0, 0, 2, 0);
        doc.selectByLayer(c.cut, c.engrave, c.bmp);
        EXPECT_EQ(selected(), c.selected) << c.cut << " " << c.engrave << " " << c.bmp;
        // selectByLayer leaves the transformer alone; clearSelection resets it.
        EXPECT_FALSE(doc.getSelectTransformer()->isNull());
    }
    doc.clearSelection();
    EXPECT_TRUE(doc.getSelectTransformer()->isNull());

    doc.selectAll(CKDoc::TYPE_PATH);
    EXPECT_EQ(selected(), "0,3");
    EXPECT_TRUE(doc.isSelectionAllOfType(CKDoc::TYPE_PATH));
    doc.addToSelection(bitmap);
    doc.addToSelection(bitmap);
    EXPECT_EQ(selected(), "0,3,2");
    EXPECT_FALSE(doc.isSelectionAllOfType(CKDoc::TYPE_PATH));
    EXPECT_TRUE(doc.selectionHasType(CKDoc::TYPE_BITMAP));
    EXPECT_FALSE(doc.selectionHasType(CKDoc::TYPE_ENGRAVE_AREA));
    const CKRect box = doc.getSelectionBBox();
    EXPECT_DOUBLE_EQ(box.left, 0);
    EXPECT_DOUBLE_EQ(box.bottom, 6);
}

TEST_F(SelectionTest, EmptyCasesAndListTests)
{
    // No root: the type questions answer false and selectAll does nothing.
    EXPECT_FALSE(doc.isSelectionAllOfType(-1));
    EXPECT_FALSE(doc.selectionHasType(-1));
    doc.selectAll(-1);
    EXPECT_EQ(doc.findRootCompound(), nullptr);
    const CKRect empty = doc.getSelectionBBox();
    EXPECT_FALSE(CKElement::isBBoxValid(empty));
    EXPECT_FALSE(doc.isSelected(nullptr));
    doc.addListToSelection(nullptr);
    EXPECT_EQ(doc.getSelectCount(), 0);

    CKPath path(0, 0);
    KindElement bitmap(CKDoc::TYPE_BITMAP);
    struct Case {
        std::vector<CObject*> items;
        int mask;
        bool all, any;
    };
    const Case cases[] = {
        {{}, -1, false, false},
        {{&path}, CKDoc::TYPE_PATH, true, true},
        {{&path, &bitmap}, CKDoc::TYPE_PATH, false, true},
        {{&path, nullptr}, CKDoc::TYPE_PATH, true, true},
        {{&bitmap}, CKDoc::TYPE_PATH, false, false},
        {{nullptr}, CKDoc::TYPE_PATH, true, false},
    };
    for (const Case& c : cases) {
        CObList list;
        for (CObject* o : c.items)
            list.AddTail(o);
        EXPECT_EQ(allElementsOfType(&list, c.mask), c.all);
        EXPECT_EQ(anyElementOfType(&list, c.mask), c.any);
    }
    EXPECT_FALSE(allElementsOfType(nullptr, -1));
    EXPECT_FALSE(anyElementOfType(nullptr, -1));
}
