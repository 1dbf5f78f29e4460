// Shared pieces of the cutting-order tests: shapes with labels (the colour
// index), the labels of a child list, and a document whose settings are the
// test's own.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "editing/edit_fixture.h"
#include "orvex/layers/order_support.h"
#include "orvex/settings/app_setting.h"
#include "orvex/settings/order_para.h"
#include "orvex/settings/setting.h"
#include "shapecore/model/arc_to.h"
#include "shapecore/model/line_to.h"
#include "shapecore/model/path.h"

namespace ordertest {

// A closed square with left-top (x, y) and side s, starting at its
// right-bottom corner; the label is its colour index.
inline CKPath* square(int label, double x, double y, double s)
{
    auto* path = new CKPath(CKRect(x, y, x + s, y + s));
    path->setColorIndex(label);
    return path;
}

// A circle of four arcs around (cx, cy), starting at (cx + r, cy); a node at
// the end of each arc.
inline CKPath* circle(int label, double cx, double cy, double r)
{
    auto* path = new CKPath(cx + r, cy);
    const double quarter = std::acos(-1.0) / 2.0;
    for (int k = 0; k < 4; ++k)
        path->addSegment(new CKArcTo(cx, cy, r, k * quarter, (k + 1) * quarter, true));
    path->setColorIndex(label);
    return path;
}

// An open line from (x1, y1) to (x2, y2).
inline CKPath* line(int label, double x1, double y1, double x2, double y2)
{
    auto* path = new CKPath(x1, y1);
    path->addSegment(new CKLineTo(x2, y2));
    path->setColorIndex(label);
    return path;
}

inline std::string labels(const CKCompound* compound)
{
    return edittest::labels(compound->getChildElementList());
}

inline std::string startOf(CKElement* e)
{
    auto* path = dynamic_cast<CKPath*>(e);
    if (path == nullptr)
        return "-";
    char text[64];
    std::snprintf(text, sizeof text, "%.3f,%.3f", path->getStartPt().x, path->getStartPt().y);
    return text;
}

// A test with a document, its root, a recording view and settings of its
// own (as the program's settings object).
class OrderTest : public edittest::EditTest {
protected:
    void SetUp() override
    {
        edittest::EditTest::SetUp();
        m_pPrevious = setAppSetting(&setting);
    }
    void TearDown() override { setAppSetting(m_pPrevious); }

    void add(CKElement* e)
    {
        root->addChildElement(e);
        root->syncParent(nullptr);
    }
    CKOrderPara& para() { return *setting.getOrderPara(); }
    CKElement* child(int index)
    {
        CKObList* children = root->getChildElementList();
        return static_cast<CKElement*>(children->GetAt(children->FindIndex(index)));
    }

    CKSetting setting;
    CKOrderStart start;  // corner 0, 1200 x 1000

private:
    CKSetting* m_pPrevious = nullptr;
};

} // namespace ordertest
