// The open dialog's preview: what a selection change reads and when, the
// dialog's own palette, the mirror of the settings, and the fit of the
// preview window.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "document/bitmap_test_support.h"
#include "orvex/document/file_dialog_ex.h"
#include "orvex/settings/setting.h"
#include "platform/dc_cairo.h"
#include "platform/message_box.h"
#include "shapecore/model/kelm_base.h"
#include "shapecore/model/line_to.h"
#include "shapecore/model/path.h"
#include "shapecore/model/root_compound.h"

using namespace bmp_test;

namespace {

// A red line from (10, 0) to (30, 5) and a red line from (10, 0) to (10, 5).
const char* kDxf = "0\nSECTION\n2\nENTITIES\n"
                   "0\nLINE\n8\n0\n62\n1\n10\n10.0\n20\n0.0\n11\n30.0\n21\n5.0\n"
                   "0\nLINE\n8\n0\n62\n1\n10\n10.0\n20\n0.0\n11\n10.0\n21\n5.0\n"
                   "0\nENDSEC\n0\nEOF\n";

std::string writeText(const std::string& name, const std::string& text)
{
    const std::string path = scratch("preview") + "/" + name;
    writeFile(path, Bytes(text.begin(), text.end()));
    return path;
}

CString wide(const std::string& s)
{
    return CString(s.c_str());
}

class FilePreview : public ::testing::Test {
protected:
    void SetUp() override
    {
        CKKelmBase::initialize();
        dialog.setSetting(&setting);
    }
    CKSetting setting;
    CKfiledialogEx dialog{TRUE};
};

} // namespace

TEST_F(FilePreview, ReadsEachNewSelectionOnce)
{
    const std::string dxf = writeText("lines.dxf", kDxf);
    dialog.onFileNameChange(wide(dxf));
    ASSERT_NE(dialog.getPreviewTree(), nullptr);
    EXPECT_EQ(dialog.getReadCount(), 1);
    EXPECT_EQ(dialog.previewWindow().getElement(), dialog.getPreviewTree());
    // The dialog's palette: the white layer and the drawing's red.
    EXPECT_EQ(dialog.getPalette()->getCount(), 2);
    const CKRect box = dialog.getPreviewTree()->getBBox();
    EXPECT_NEAR(box.width(), 20, 1e-9);
    EXPECT_NEAR(box.height(), 5, 1e-9);

    // The same file again (with blanks about it) is not read again and
    // keeps the colours read with it.
    dialog.onFileNameChange(wide("  " + dxf + " "));
    EXPECT_EQ(dialog.getReadCount(), 1);
    EXPECT_EQ(dialog.getPalette()->getCount(), 2);
    EXPECT_NE(dialog.getPreviewTree(), nullptr);

    // Preview off forgets the path; on again, the next change reads anew.
    dialog.onPreviewCheck(false);
    EXPECT_EQ(dialog.getPreviewTree(), nullptr);
    EXPECT_EQ(dialog.previewWindow().getElement(), nullptr);
    dialog.onFileNameChange(wide(dxf));
    EXPECT_EQ(dialog.getReadCount(), 1) << "nothing is read while the preview is off";
    dialog.onPreviewCheck(true);
    dialog.onFileNameChange(wide(dxf));
    EXPECT_EQ(dialog.getReadCount(), 2);
    EXPECT_NE(dialog.getPreviewTree(), nullptr);

    // A folder or a missing file clears the preview.
    dialog.onFileNameChange(wide(scratch("preview")));
    EXPECT_EQ(dialog.getPreviewTree(), nullptr);
    EXPECT_EQ(dialog.previewWindow().getElement(), nullptr);
    EXPECT_EQ(CKfiledialogEx::getFileState(wide(scratch("preview"))), 2);
    EXPECT_EQ(CKfiledialogEx::getFileState(wide(dxf + ".none")), 0);
    CString found;
    EXPECT_EQ(CKfiledialogEx::getFileState(wide(" " + dxf), &found), 1);
    EXPECT_EQ(found, CString(L"lines.dxf"));
    // After a folder the file shown before is read again.
    dialog.onFileNameChange(wide(dxf));
    EXPECT_EQ(dialog.getReadCount(), 3);
    EXPECT_NE(dialog.getPreviewTree(), nullptr);
}

// The preview of a file selected twice looks the same both times: its red
// lines keep their layer.
TEST_F(FilePreview, SameFileTwiceShowsTheSamePicture)
{
    const std::string dxf = writeText("twice.dxf", kDxf);
    const CRect client(0, 0, 200, 160);
    auto litPixels = [&] {
        CImageDC picture(200, 160, 0x808080);
        picture.setRecording(false);
        picture.SetAntialias(false);
        dialog.previewWindow().onPaint(&picture, client);
        int lit = 0;
        for (int y = 0; y < 160; ++y)
            for (int x = 0; x < 200; ++x)
                lit += picture.GetPixel(x, y) != 0 ? 1 : 0;
        return lit;
    };
    dialog.onFileNameChange(wide(dxf));
    const int first = litPixels();
    EXPECT_GT(first, 100);
    dialog.onFileNameChange(wide(dxf));
    EXPECT_EQ(dialog.getReadCount(), 1);
    EXPECT_EQ(litPixels(), first);
}

TEST_F(FilePreview, UnreadableFilesGiveAnEmptyPreview)
{
    platform::clearShownMessageBoxes();
    const std::string bad = writeText("broken.dxf", "0\nSECTION\n2\nENTITIES\n0\nLINE\n10\nnot a number\n");
    EXPECT_NO_THROW(dialog.onFileNameChange(wide(bad)));
    if (CKRootCompound* tree = dialog.getPreviewTree()) {
        EXPECT_FALSE(tree->getBBox().isValid());
    }
    EXPECT_EQ(dialog.getPalette()->getCount(), 1) << "the white layer stays";
    const std::string other = writeText("notes.xyz", "hello");
    EXPECT_NO_THROW(dialog.onFileNameChange(wide(other)));
    EXPECT_EQ(dialog.getPreviewTree(), nullptr);
    // A bitmap goes through the BMP reader.
    const std::string pic = scratch("preview") + "/pic.bmp";
    writeFile(pic, bmpFile(DibShape()));
    dialog.onFileNameChange(wide(pic));
    ASSERT_NE(dialog.getPreviewTree(), nullptr);
    EXPECT_NE(dynamic_cast<CKBitmap*>(dialog.getPreviewTree()->getChildElementList()->GetHead()), nullptr);
}

TEST_F(FilePreview, MirroredLikeTheImport)
{
    const std::string dxf = writeText("mirror.dxf", kDxf);
    // The path nodes of the previewed drawing, x relative to its box.
    auto nodes = [this] {
        std::vector<std::pair<double, double>> out;
        CKRootCompound* tree = dialog.getPreviewTree();
        EXPECT_NE(tree, nullptr);
        if (tree == nullptr)
            return out;
        const CKRect box = tree->getBBox();
        std::function<void(CKObList*)> walk = [&](CKObList* list) {
            for (POSITION pos = list->GetHeadPosition(); pos != nullptr;) {
                auto* e = static_cast<CKElement*>(list->GetNext(pos));
                if (auto* c = dynamic_cast<CKCompound*>(e); c != nullptr && c->getChildElementList() != nullptr)
                    walk(c->getChildElementList());
                if (auto* p = dynamic_cast<CKPath*>(e)) {
                    CKPoint q = p->getStartPt();
                    out.emplace_back(std::round((q.x - box.left) * 1e6) / 1e6, std::round((q.y - box.top) * 1e6) / 1e6);
                    for (POSITION s = p->getSegmentList()->GetHeadPosition(); s != nullptr;) {
                        q = static_cast<CKSegment*>(p->getSegmentList()->GetNext(s))->getEndPt();
                        out.emplace_back(std::round((q.x - box.left) * 1e6) / 1e6,
                                         std::round((q.y - box.top) * 1e6) / 1e6);
                    }
                }
            }
        };
        walk(tree->getChildElementList());
        std::sort(out.begin(), out.end());
        return out;
    };
    dialog.onFileNameChange(wide(dxf));
    std::vector<std::pair<double, double>> plain = nodes();
    dialog.onPreviewCheck(false);
    dialog.onPreviewCheck(true);
    setting.m_iAutoHoriMirror = 1;
    dialog.onFileNameChange(wide(dxf));
    const std::vector<std::pair<double, double>> mirrored = nodes();
    ASSERT_FALSE(plain.empty());
    for (auto& [x, y] : plain)
        x = std::round((20.0 - x) * 1e6) / 1e6;
    std::sort(plain.begin(), plain.end());
    EXPECT_EQ(plain, mirrored);
}

TEST(FilePreviewWindow, FitsWithATenPixelMargin)
{
    CKTransformer t;
    const CRect client(0, 0, 300, 240);
    // A horizontal line 100 mm long: (300 - 20) / 100 = 2.8, centred.
    ASSERT_TRUE(CFileDialogCtrl::fitTransform(CKRect(10, 5, 110, 5), client, t));
    EXPECT_DOUBLE_EQ(t.xx, 2.8);
    EXPECT_DOUBLE_EQ(t.yy, 2.8);
    EXPECT_DOUBLE_EQ(t.x0, (300 - 2.8 * 120) / 2);
    EXPECT_DOUBLE_EQ(t.y0, (240 - 2.8 * 10) / 2);
    // A vertical one scales to the height; a box wider than high to the
    // smaller of the two; a point to nothing.
    ASSERT_TRUE(CFileDialogCtrl::fitTransform(CKRect(0, 0, 0, 50), client, t));
    EXPECT_DOUBLE_EQ(t.yy, 220.0 / 50);
    ASSERT_TRUE(CFileDialogCtrl::fitTransform(CKRect(0, 0, 100, 100), client, t));
    EXPECT_DOUBLE_EQ(t.xx, 2.2);
    EXPECT_FALSE(CFileDialogCtrl::fitTransform(CKRect(3, 3, 3.00001, 3.00001), client, t));

    // Painted: black, the line in the palette's white across the window.
    CKColorPalette palette;
    palette.findOrAddColor(0xFFFFFF);
    CKRootCompound root;
    auto* line = new CKPath(CKPoint(10, 5));
    line->addSegment(new CKLineTo(CKPoint(110, 5)));
    line->setColorIndex(-1);
    root.addChildElement(line);
    CFileDialogCtrl window;
    window.setPalette(&palette);
    window.setElement(&root);
    CImageDC picture(300, 240, 0x808080);
    picture.setRecording(false);
    picture.SetAntialias(false);
    window.onPaint(&picture, client);
    EXPECT_EQ(picture.GetPixel(5, 5), 0u);
    EXPECT_EQ(picture.GetPixel(150, 120), 0xFFFFFFu);
    EXPECT_EQ(picture.GetPixel(12, 120), 0xFFFFFFu);
    EXPECT_EQ(picture.GetPixel(5, 120), 0u) << "10 pixels to spare";
    EXPECT_EQ(line->getColorIndex(), 0) << "a negative index is set to 0";
}
