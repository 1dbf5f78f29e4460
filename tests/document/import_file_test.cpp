// The import of foreign drawings: BMP files by the program's reader, DXF and
// plotter files through the import library opened for the call, the cut-layer
// table applied over the whole palette, the left-right mirror of the
// settings, and the placement of an opened drawing by the device's start
// position.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

#include "document/bitmap_test_support.h"
#include "orvex/document/document.h"
#include "orvex/document/import_file.h"
#include "orvex/editing/transform_operations.h"
#include "orvex/settings/index_color.h"
#include "orvex/settings/setting.h"
#include "platform/message_box.h"
#include "shapecore/model/kelm_base.h"
#include "shapecore/model/lists.h"
#include "shapecore/model/palette.h"
#include "shapecore/model/path.h"
#include "shapecore/model/root_compound.h"
#include "shapecore/model/transformer.h"
#include "shapecore/model/visitor.h"

using namespace bmp_test;

namespace {

// A palette over a list of layer records, as the document's cut-layer
// palette keeps them.
class LayerPalette : public IKColorPalette {
public:
    LayerPalette() { layers.AddTail(new CKIndexColor(0xFFFFFF)); }
    int findColor(COLORREF rgb) override
    {
        int i = 0;
        for (POSITION pos = layers.GetHeadPosition(); pos != nullptr; ++i)
            if (static_cast<COLORREF>(static_cast<CKIndexColor*>(layers.GetNext(pos))->getColor()) == rgb)
                return i;
        return -1;
    }
    int findOrAddColor(COLORREF rgb) override
    {
        const int found = findColor(rgb);
        if (found >= 0)
            return found;
        layers.AddTail(new CKIndexColor(static_cast<int>(rgb)));
        return static_cast<int>(layers.GetCount()) - 1;
    }
    COLORREF getColor(int index) override
    {
        POSITION pos = layers.FindIndex(index);
        return pos != nullptr ? static_cast<COLORREF>(static_cast<CKIndexColor*>(layers.GetAt(pos))->getColor())
                              : 0xFFFFFF;
    }
    CKIndexColor* layer(int index) { return static_cast<CKIndexColor*>(layers.GetAt(layers.FindIndex(index))); }
    CKObList layers;
};

// Two red lines (colour 1) spanning x 10 to 30, y 0 to 5.
const char* kDxf = "0\nSECTION\n2\nENTITIES\n"
                   "0\nLINE\n8\n0\n62\n1\n10\n10.0\n20\n0.0\n11\n30.0\n21\n5.0\n"
                   "0\nLINE\n8\n0\n62\n1\n10\n10.0\n20\n0.0\n11\n10.0\n21\n5.0\n"
                   "0\nENDSEC\n0\nEOF\n";

std::string writeText(const std::string& name, const std::string& text)
{
    const std::string path = scratch("import") + "/" + name;
    writeFile(path, Bytes(text.begin(), text.end()));
    return path;
}

CKPath* firstPath(CKElement* e)
{
    if (CKPath* p = dynamic_cast<CKPath*>(e))
        return p;
    if (CKCompound* c = dynamic_cast<CKCompound*>(e))
        if (c->getChildElementList() != nullptr)
            for (POSITION pos = c->getChildElementList()->GetHeadPosition(); pos != nullptr;)
                if (CKPath* p = firstPath(static_cast<CKElement*>(c->getChildElementList()->GetNext(pos))))
                    return p;
    return nullptr;
}

// The points a tree hands a visitor, rounded and sorted.
class PointCollector : public CKElementVisitor {
public:
    void moveTo(const CKPoint& p) override { add(p); }
    void lineTo(const CKPoint& p) override { add(p); }
    void curveTo(const CKPoint&, const CKPoint&, const CKPoint& e) override { add(e); }
    void arcTo(const CKPoint&, const CKPoint&, const CKPoint&, double, bool) override {}
    int beginElement(CKElement*, CKTransformer*) override { return 1; }
    void endElement(CKElement*) override {}
    std::vector<std::pair<double, double>> sorted()
    {
        std::sort(m_points.begin(), m_points.end());
        return m_points;
    }

private:
    void add(const CKPoint& p) { m_points.emplace_back(std::round(p.x * 1e6) / 1e6, std::round(p.y * 1e6) / 1e6); }
    std::vector<std::pair<double, double>> m_points;
};

class ImportFile : public ::testing::Test {
protected:
    void SetUp() override { CKKelmBase::initialize(); }
};

} // namespace

TEST_F(ImportFile, DxfGetsTheTablesParametersAndKeepsItsBoxWhenMirrored)
{
    const std::string path = writeText("lines.DXF", kDxf);
    CKSetting setting;
    // The table holds red with its own speed and name.
    auto* entry = new CKIndexColor(static_cast<int>(RGB(255, 0, 0)));
    entry->m_CutSetting.m_dCuttingSpeedS = 42.0;
    entry->m_CutSetting.m_sName = L"table name";
    setting.getCutLayers().AddTail(entry);
    std::vector<std::pair<double, double>> points[2];
    CKRect boxes[2];
    for (int mirror : {0, 1}) {
        setting.m_iAutoHoriMirror = mirror;
        LayerPalette palette;
        palette.layer(0)->m_CutSetting.m_sName = L"white";
        std::unique_ptr<CKRootCompound> root(
            importDrawing(CString(path.c_str()), &palette, &palette.layers, &setting));
        ASSERT_NE(root, nullptr) << mirror;
        ASSERT_EQ(palette.layers.GetCount(), 2) << mirror;
        EXPECT_EQ(palette.layer(1)->m_CutSetting.m_dCuttingSpeedS, 42.0);
        EXPECT_NE(palette.layer(1)->m_CutSetting.m_sName, CString(L"table name"));
        EXPECT_EQ(palette.layer(0)->m_CutSetting.m_sName, CString(L"white"));
        boxes[mirror] = root->getBBox();
        EXPECT_NEAR(boxes[mirror].width(), 20, 1e-9) << mirror;
        EXPECT_NEAR(boxes[mirror].height(), 5, 1e-9) << mirror;
        PointCollector collector;
        root->visit(&collector, nullptr);
        points[mirror] = collector.sorted();
    }
    // The mirrored drawing keeps its box, each point reflected across it.
    EXPECT_EQ(boxes[0], boxes[1]);
    std::vector<std::pair<double, double>> reflected;
    for (const auto& [x, y] : points[0])
        reflected.emplace_back(std::round((boxes[0].left + boxes[0].right - x) * 1e6) / 1e6, y);
    std::sort(reflected.begin(), reflected.end());
    EXPECT_EQ(reflected, points[1]);
    ASSERT_FALSE(points[0].empty());
}

TEST_F(ImportFile, BmpByTheProgramsReaderAndFailuresWithTheirMessages)
{
    const std::string dir = scratch("import_bmp");
    writeFile(dir + "/pic.BMP", bmpFile(DibShape()));
    LayerPalette palette;
    std::unique_ptr<CKRootCompound> root(
        importDrawing(CString((dir + "/pic.BMP").c_str()), &palette, &palette.layers, nullptr));
    ASSERT_NE(root, nullptr);
    EXPECT_NE(dynamic_cast<CKBitmap*>(root->getChildElementList()->GetHead()), nullptr);
    EXPECT_EQ(palette.layers.GetCount(), 1);

    platform::clearShownMessageBoxes();
    EXPECT_EQ(importDrawing(CString((dir + "/none.bmp").c_str()), &palette, &palette.layers, nullptr), nullptr);
    EXPECT_EQ(platform::shownMessageBoxes().size(), 1u);
    // An extension the library does not read: nothing, silently.
    platform::clearShownMessageBoxes();
    const std::string other = writeText("notes.xyz", "hello");
    EXPECT_EQ(importDrawing(CString(other.c_str()), &palette, &palette.layers, nullptr), nullptr);
    EXPECT_TRUE(platform::shownMessageBoxes().empty());
}

TEST_F(ImportFile, OpenedDrawingsGoToTheWorkAreaCorner)
{
    CKSetting setting;  // no device: type 0, work area (0, 0, 1200, 1000)
    CKRootCompound root;
    root.addChildElement(new CKPath(CKRect(50, 60, 70, 90)));
    root.syncParent(nullptr);
    placeOpenedDrawing(&root, &setting);
    EXPECT_EQ(root.getBBox(), CKRect(0, 0, 20, 30));
    placeOpenedDrawing(&root, nullptr);
    EXPECT_EQ(root.getBBox(), CKRect(0, 0, 20, 30));

    CKTransformer mirror;
    getMirrorTransformer(mirror, false, 20);
    CKPoint p(15, 3);
    mirror.transform(p);
    EXPECT_EQ(p, CKPoint(25, 3));
    getMirrorTransformer(mirror, true, 10);
    p = CKPoint(15, 3);
    mirror.transform(p);
    EXPECT_EQ(p, CKPoint(15, 17));
}

// A DXF that gives nothing to place, opened as a document, opens as an
// empty drawing and says what was found (a drawing read whole that holds
// nothing, a file of no bytes, a file that cannot be read, after its
// reader's own message); a drawing that holds something opens silently;
// a file that is not there is told as missing.
TEST_F(ImportFile, OpeningAFileThatGivesNothingSaysWhatWasFound)
{
    const std::string held = " holds no drawing: nothing in it has a size to place (the file is empty, or cut short "
                             "before its drawing). Nothing was imported.";
    const std::string unread = " could not be read as a drawing: it is damaged, or not a file of its kind. Nothing was "
                               "imported.";
    struct Case {
        const char* name;
        std::string text;
        std::string says;  // empty: it opens
        size_t boxes;
    };
    const Case cases[] = {
        {"lines.dxf", kDxf, "", 0},
        {"no-entities.dxf", "0\nSECTION\n2\nENTITIES\n0\nENDSEC\n0\nEOF\n", held, 1},
        {"no-bytes.dxf", "", held, 1},
        {"unreadable.dxf", "\x01\x02 this is no drawing\n", unread, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = writeText(c.name, c.text);
        platform::clearShownMessageBoxes();
        CKDoc doc;
        EXPECT_TRUE(doc.OnOpenDocument(CString(path.c_str())));
        const auto boxes = platform::shownMessageBoxes();
        ASSERT_EQ(boxes.size(), c.boxes);
        if (!c.says.empty()) {
            EXPECT_EQ(boxes.back().text.ToUtf8(), path + c.says);
            EXPECT_TRUE(doc.findRootCompound() == nullptr || doc.findRootCompound()->isEmpty());
        }
        // The import itself says what it gives the same way.
        LayerPalette palette;
        std::unique_ptr<CKRootCompound> root(importDrawing(CString(path.c_str()), &palette, &palette.layers, nullptr));
        EXPECT_EQ(nothingImportedText(CString(path.c_str()), root.get()).ToUtf8(),
                  c.says.empty() ? std::string() : path + c.says);
    }
    // A file that is not there is told as such, not as damaged.
    const CString missing = CString(writeText("gone.dxf", "").c_str());
    std::remove(missing.ToUtf8().c_str());
    LayerPalette palette;
    EXPECT_EQ(importDrawing(missing, &palette, &palette.layers, nullptr), nullptr);
    EXPECT_EQ(nothingImportedText(missing, nullptr).ToUtf8(),
              "The file was not found: " + missing.ToUtf8() + ". Nothing was imported.");
    platform::clearShownMessageBoxes();
}
