// The element attribute bar's model: the fields shown for a selection, the
// size, zoom, rotation and alignment arithmetic handed to the transform
// operation, and the edits that must apply nothing.
#include "orvex/document/document.h"
#include "orvex/layers/ele_attribute_bar_model.h"
#include "orvex/settings/app_setting.h"
#include "orvex/settings/setting.h"
#include "platform/dialog_hook.h"
#include "shapecore/model/line_to.h"
#include "shapecore/model/path.h"
#include "shapecore/model/root_compound.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

class RecordingHost : public IKAttributeBarHost {
public:
    void transformSelection(CKDoc*, const CKTransformer& t0, const CKTransformer& t1) override
    {
        from.push_back(t0);
        to.push_back(t1);
    }
    void mirrorSelection(CKDoc*, int direction, double axis) override { mirrors.push_back({direction, axis}); }
    void changeBitmap(CKDoc*, int mode) override { bitmaps.push_back(mode); }
    void repaintView() override {}
    std::vector<CKTransformer> from, to;
    std::vector<std::pair<int, double>> mirrors;
    std::vector<int> bitmaps;
};

class AttributeBar : public ::testing::Test {
protected:
    AttributeBar()
    {
        m_previous = setAppSetting(&setting);
        doc.OnNewDocument();
    }
    ~AttributeBar() override { setAppSetting(m_previous); }

    CKPath* addRect(const CKRect& r)
    {
        auto* path = new CKPath(r);
        path->setColorIndex(0);
        doc.getRootCompound()->addChildElement(path);
        return path;
    }

    platform::DialogScript script;
    CKSetting setting;
    CKDoc doc;
    RecordingHost host;
    CKSetting* m_previous = nullptr;
};

TEST_F(AttributeBar, ShowsTheSelectionAndScalesAboutTheTopLeftCorner)
{
    CKEleAttributeBarModel bar(&setting, &host);
    bar.setDocument(&doc);
    EXPECT_FALSE(bar.isEnabled(1027));
    CKPath* path = addRect(CKRect(10, 5, 30, 15));
    doc.addToSelection(path);
    bar.updateFromSelection();
    EXPECT_TRUE(bar.isEnabled(1027));
    EXPECT_EQ(bar.getText(1027), CString(L"10"));
    EXPECT_EQ(bar.getText(1028), CString(L"5"));
    EXPECT_EQ(bar.getText(1029), CString(L"20"));
    EXPECT_EQ(bar.getText(1030), CString(L"10"));
    EXPECT_EQ(bar.getText(1031), CString(L"100"));
    EXPECT_EQ(bar.getText(1777), CString(L"Vector"));
    bar.typeText(1029, L"40");
    bar.leave(1029);
    ASSERT_EQ(host.to.size(), 1u);
    const CKTransformer& t = host.to[0];
    EXPECT_DOUBLE_EQ(t.xx, 2.0);
    EXPECT_DOUBLE_EQ(t.yy, 2.0);
    EXPECT_DOUBLE_EQ(t.x0, -10.0);
    EXPECT_DOUBLE_EQ(t.y0, -5.0);
    // A negative width mirrors about the left edge; Enter applies too.
    bar.typeText(1029, L"-20");
    bar.key(1029, VK_RETURN);
    ASSERT_EQ(host.to.size(), 2u);
    EXPECT_DOUBLE_EQ(host.to[1].xx, -1.0);
    EXPECT_DOUBLE_EQ(host.to[1].x0, 20.0);
}

TEST_F(AttributeBar, EditsThatWouldFlattenTheSelectionApplyNothing)
{
    CKPath* line = new CKPath(0, 0);
    line->addSegment(new CKLineTo(20, 0));
    doc.getRootCompound()->addChildElement(line);
    doc.addToSelection(line);
    CKEleAttributeBarModel bar(&setting, &host);
    bar.setDocument(&doc);
    EXPECT_EQ(bar.getText(1030), CString(L"0"));
    // Width 0 on a selection of no height: the width comes back.
    bar.typeText(1029, L"0");
    bar.leave(1029);
    EXPECT_EQ(bar.getText(1029), CString(L"20"));
    EXPECT_TRUE(host.to.empty());

    CKPath* square = addRect(CKRect(0, 0, 10, 10));
    doc.clearSelection();
    doc.addToSelection(square);
    bar.updateFromSelection();
    // Width 0 with a height: a singular transformer, nothing applied.
    bar.typeText(1029, L"0");
    bar.leave(1029);
    EXPECT_TRUE(host.to.empty());
    EXPECT_EQ(bar.getText(1029), CString(L"10"));
    // Turned by 90 degrees the x zoom term is 0: no division, nothing applied.
    square->setTransformer(CKTransformer(0, -1, 10, 1, 0, 0));
    bar.updateFromSelection();
    EXPECT_EQ(bar.getText(1031), CString(L"0"));
    bar.typeText(1031, L"50");
    bar.leave(1031);
    EXPECT_TRUE(host.to.empty());
    EXPECT_EQ(bar.getText(1031), CString(L"0"));
    // A zoom out of range: the framework's message and the fields again.
    bar.typeText(1032, L"300000");
    bar.leave(1032);
    EXPECT_TRUE(host.to.empty());
    ASSERT_EQ(script.shown().size(), 1u);
    EXPECT_EQ(script.shown()[0].text, CString(L"Please enter a number between 0 and 200000."));
}

TEST_F(AttributeBar, AlignmentRotationMirrorAndType)
{
    CKPath* a = addRect(CKRect(10, 5, 30, 15));
    CKEleAttributeBarModel bar(&setting, &host);
    bar.setDocument(&doc);
    doc.addToSelection(a);
    bar.updateFromSelection();
    bar.click(1508);  // bottom right of the work area (1200 x 1000 without a device)
    ASSERT_EQ(host.to.size(), 1u);
    EXPECT_DOUBLE_EQ(host.to[0].x0, 1170.0);
    EXPECT_DOUBLE_EQ(host.to[0].y0, 985.0);
    EXPECT_EQ(bar.getReference(), 5);
    bar.typeText(1197, L"90");
    bar.click(187);
    ASSERT_EQ(host.to.size(), 2u);
    CKPoint centre(20, 10);
    host.to[1].transform(centre);
    EXPECT_NEAR(centre.x, 20.0, 1e-9);
    EXPECT_NEAR(centre.y, 10.0, 1e-9);
    bar.click(1594);
    ASSERT_EQ(host.mirrors.size(), 1u);
    EXPECT_EQ(host.mirrors[0], (std::pair<int, double>{1, 10.0}));
    doc.addToSelection(addRect(CKRect(0, 0, 1, 1)));
    bar.updateFromSelection();
    EXPECT_EQ(bar.getText(1777), CString(L"Multinomial"));
    // The polygon sides go to the settings; a refused value comes back.
    bar.typeText(1541, L"8");
    bar.leave(1541);
    EXPECT_EQ(setting.m_iPolygonSides, 8);
    bar.typeText(1541, L"2");
    bar.leave(1541);
    EXPECT_EQ(bar.getText(1541), CString(L"8"));
    EXPECT_EQ(setting.m_iPolygonSides, 8);
}

// Without a selection the placement fields show nothing: not the values of
// an element deleted, of another document with nothing selected, or of a
// document no longer bound; the polygon sides still take a value then.
TEST_F(AttributeBar, NothingSelectedShowsNoPlacement)
{
    CKEleAttributeBarModel bar(&setting, &host);
    bar.setDocument(&doc);
    const int placement[] = {1027, 1028, 1029, 1030, 1031, 1032};
    CKDoc other;
    other.OnNewDocument();
    struct Case {
        const char* name;
        std::function<void()> unselect;
    };
    const Case cases[] = {
        {"deleted", [&] { doc.clearSelection(); }},
        {"other document", [&] { bar.setDocument(&other); }},
        {"no document", [&] { bar.setDocument(nullptr); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bar.setDocument(&doc);
        doc.addToSelection(addRect(CKRect(10, 5, 30, 15)));
        bar.updateFromSelection();
        ASSERT_EQ(bar.getText(1027), CString(L"10"));
        c.unselect();
        bar.updateFromSelection();
        for (int id : placement) {
            EXPECT_EQ(bar.getText(id), CString()) << id;
            EXPECT_FALSE(bar.isEnabled(id)) << id;
        }
        EXPECT_EQ(bar.getText(1777), CString());
        bar.typeText(1541, L"7");
        bar.leave(1541);
        EXPECT_EQ(setting.m_iPolygonSides, 7);
        setting.m_iPolygonSides = 6;
    }
    EXPECT_TRUE(script.shown().empty()) << "a field without a selection was checked";
}

// The layer box, filled with every layer as it gets the focus, stands on
// the current layer (not on the first one); a current layer the palette no
// longer has falls back to the first.
TEST_F(AttributeBar, LayerListOpensOnTheCurrentLayer)
{
    CKColorPalette* palette = doc.getColorPalette();
    palette->findOrAddColor(RGB(255, 255, 255));
    palette->findOrAddColor(RGB(255, 0, 0));
    const int blue = palette->findOrAddColor(RGB(0, 0, 255));
    CKEleAttributeBarModel bar(&setting, &host);
    bar.setDocument(&doc);
    palette->setCurrentIndex(blue);
    bar.updateFromSelection();
    ASSERT_EQ(bar.getItemCount(1090), 1);
    EXPECT_EQ(bar.getItemData(1090, 0), RGB(0, 0, 255));
    bar.focus(1090);
    ASSERT_EQ(bar.getItemCount(1090), palette->getCount());
    EXPECT_EQ(bar.getSel(1090), blue);
    bar.select(1090, 1);
    EXPECT_EQ(palette->getCurrentIndex(), 1);
    bar.focus(1090);
    EXPECT_EQ(bar.getSel(1090), 1);
    palette->setCurrentIndex(-1);
    bar.focus(1090);
    EXPECT_EQ(bar.getSel(1090), 0);
}

} // namespace
