// The preview control in a test dialog and the open dialog's preview panel,
// as real windows under the virtual X server.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "orvex/document/file_dialog_ex.h"
#include "orvex/document/ui/file_dialog_ex_wnd.h"
#include "orvex/view/ui/view_ctrl_wnd.h"
#include "platform/dc_cairo.h"
#include "platform/path_map.h"
#include "shapecore/model/line_to.h"
#include "shapecore/model/path.h"
#include "shapecore/model/root_compound.h"
#include "ui/ui_test_support.h"

#include <wx/checkbox.h>

namespace {

using uitest::UiTest;

// A pixel counts only when its colour matches exactly, so a shade blended with the background adds
// nothing to the sum.
int countColour(CImageDC& picture, COLORREF colour)
{
    int n = 0;
    for (int y = 0; y < picture.GetHeight(); ++y)
        for (int x = 0; x < picture.GetWidth(); ++x)
            n += picture.GetPixel(x, y) == colour ? 1 : 0;
    return n;
}

}  // namespace

TEST_F(UiTest, PreviewControlOverAPlaceholderOfATestDialog)
{
    CWnd dialog;
    ASSERT_TRUE(dialog.Create(nullptr, L"Preview control", WS_POPUP | WS_CAPTION | WS_VISIBLE,
                              CRect(0, 0, 480, 380), nullptr, 0));
    CWnd placeholder;
    // The id 1000 links the two windows: createOver gets it to find this placeholder, and the
    // control must then answer to the same id.
    ASSERT_TRUE(placeholder.Create(nullptr, L"", WS_CHILD | WS_VISIBLE, CRect(10, 10, 410, 310), &dialog, 1000));
    CKViewCtrlWnd control;
    control.ctrl().setWorkSize(200, 100);
    ASSERT_TRUE(control.createOver(&dialog, 1000));
    EXPECT_EQ(control.GetDlgCtrlID(), 1000);
    control.ctrl().m_bRecolor = true;
    control.ctrl().setPenColor(1, RGB(255, 0, 0));
    // The line runs level through the middle of the 200 by 100 work area, so its midpoint is (100,
    // 50), the point probed below.
    CKPath line(CKPoint(20, 50));
    line.addSegment(new CKLineTo(CKPoint(180, 50)));
    control.ctrl().addElement(&line);
    pump(200);
    control.paintPicture();
    CImageDC* picture = control.getPicture();
    ASSERT_NE(picture, nullptr);
    const CRect area = control.ctrl().getDrawRect();
    ASSERT_GT(area.Width(), 100);
    // Fitted with 10 pixels to spare; the line in red (index 1) across
    // the black work rectangle.
    const CKTransformer& t = control.ctrl().transformer();
    // transform works in place: the point goes in as drawing coordinates and comes out as picture
    // pixels.
    CKPoint middle(100, 50);
    t.transform(middle);
    EXPECT_EQ(picture->GetPixel(static_cast<int>(middle.x), static_cast<int>(std::lround(middle.y))),
              RGB(255, 0, 0));
    // Ten pixels below the line the picture must be black again, which shows that the red is a
    // thin line and not a filled area.
    EXPECT_EQ(picture->GetPixel(static_cast<int>(middle.x), static_cast<int>(middle.y) + 10), 0u);
    EXPECT_EQ(picture->GetPixel(5, 5), 0xC0C0C0u) << "rulers";
    // A click on the line selects it (the control picks in its window).
    control.ctrl().onLButtonDown(MK_LBUTTON, CPoint(static_cast<int>(middle.x), static_cast<int>(middle.y)));
    // Press and release at the same point make this a click, not a drag.
    control.ctrl().onLButtonUp(0, CPoint(static_cast<int>(middle.x), static_cast<int>(middle.y)));
    EXPECT_EQ(control.ctrl().getSelection().GetCount(), 1);
    pump(50);
    control.DestroyWindow();
    dialog.DestroyWindow();
}

TEST_F(UiTest, OpenDialogPanelPreviewsADxf)
{
    const std::string path = platform::programFolder() + "preview_panel.dxf";
    // In DXF a group code and its value stand on alternate lines: 62/1 is colour 1 (red), 10/20
    // the start and 11/21 the end. The two lines cross, (0,0)-(100,50) and (0,50)-(100,0). The
    // unnamed stream closes at the end of this statement, so the file is complete before the panel
    // reads it.
    std::ofstream(path) << "0\nSECTION\n2\nENTITIES\n"
                           "0\nLINE\n8\n0\n62\n1\n10\n0.0\n20\n0.0\n11\n100.0\n21\n50.0\n"
                           "0\nLINE\n8\n0\n62\n1\n10\n0.0\n20\n50.0\n11\n100.0\n21\n0.0\n"
                           "0\nENDSEC\n0\nEOF\n";
    CKfiledialogEx dialog(TRUE);
    dialog.setSetting(nullptr);
    CWnd frame;
    ASSERT_TRUE(frame.Create(nullptr, L"Open", WS_POPUP | WS_CAPTION | WS_VISIBLE, CRect(0, 0, 400, 400), nullptr, 0));
    // The wx parent owns the panel and deletes it with the frame, so there is no delete here.
    auto* panel = new CKFilePreviewPanel(frame.GetWx(), dialog, nullptr);
    frame.GetWx()->SetClientSize(panel->GetBestSize());
    pump(100);
    EXPECT_TRUE(panel->previewBox()->GetValue());
    EXPECT_EQ(panel->previewArea()->GetClientSize(), wxSize(300, 240));
    panel->selectionChanged(CString(path.c_str()));
    pump(100);
    panel->paintPreview();
    ASSERT_NE(panel->getPicture(), nullptr);
    // One read, although the panel has also been painted: painting works from the drawing already
    // loaded.
    EXPECT_EQ(dialog.getReadCount(), 1);
    // A lower bound instead of an exact count, as the number of red pixels depends on how the
    // drawing is fitted and rasterised.
    EXPECT_GT(countColour(*panel->getPicture(), RGB(255, 0, 0)), 200) << "the red cross of the drawing";
    EXPECT_EQ(panel->getPicture()->GetPixel(2, 2), 0u) << "on black";
    // Switching the preview off empties the window.
    panel->previewBox()->SetValue(false);
    // SetValue on a wxCheckBox sends no event, so the handler runs only because the test builds
    // the click and delivers it.
    wxCommandEvent click(wxEVT_CHECKBOX, panel->previewBox()->GetId());
    click.SetEventObject(panel->previewBox());
    panel->previewBox()->ProcessWindowEvent(click);
    EXPECT_FALSE(dialog.isPreviewOn());
    panel->paintPreview();
    EXPECT_EQ(countColour(*panel->getPicture(), RGB(255, 0, 0)), 0);
    frame.DestroyWindow();
    pump(50);
    std::filesystem::remove(path);
}
