// The "Fill Graphics" window: opened from its template on a fill record,
// one kind chosen on the live window (the Y length edit follows the kind),
// the preview drawn in the group box, and OK storing the record.
#include "app_ui_test_support.h"

#include "orvex/editing/ui/fill_dialog.h"
#include "platform/ui/wx_support.h"

#include <wx/bitmap.h>
#include <wx/dcmemory.h>
#include <wx/image.h>
#include <wx/window.h>

namespace {

class FillDialogWindow : public apptest::WindowTest {
protected:
    void SetUp() override
    {
        if (!startWindows())
            GTEST_SKIP() << "no display (run under xvfb-run)";
    }
};

wxWindow* control(CDialog* dialog, int id)
{
    return dialog->GetWx()->FindWindow(platform::ui::toWxId(static_cast<UINT>(id)));
}

} // namespace

TEST_F(FillDialogWindow, OpensChoosesATriangleDrawsItAndStoresTheRecord)
{
    CKGraphicsFillPara record;
    record.m_iFillType = FILL_RECTANGLE;
    CKGraphicsFillModel model(&record);
    CKGraphicsFillDlg dlg(model);
    bool yEnabledBefore = false;
    bool yEnabledAfter = true;
    CKFillPreview figure;
    bool apexDrawn = false;
    platform::DialogScript script;
    script.answer(platform::DialogKind::Modal, [&](platform::DialogRequest& r) {
        EXPECT_EQ(r.dialog, &dlg);
        yEnabledBefore = control(r.dialog, CKGraphicsFillModel::ID_Y_LENGTH)->IsEnabled();
        r.dialog->ClickButton(CKGraphicsFillModel::ID_TRIANGLE);
        yEnabledAfter = control(r.dialog, CKGraphicsFillModel::ID_Y_LENGTH)->IsEnabled();
        // The preview, drawn into an image of the dialog's size.
        const wxSize size = r.dialog->GetWx()->GetClientSize();
        wxBitmap bitmap(size.GetWidth(), size.GetHeight(), 24);
        {
            wxMemoryDC dc(bitmap);
            dc.SetBackground(*wxWHITE_BRUSH);
            dc.Clear();
            dlg.drawPreview(dc);
        }
        figure = dlg.previewFigure();
        const wxImage image = bitmap.ConvertToImage();
        const POINT apex = figure.triangle[0];
        apexDrawn = apex.x > 0 && apex.y > 0 && apex.x < image.GetWidth() && apex.y < image.GetHeight() &&
                    image.GetRed(apex.x, apex.y + 1) < 128;
        r.dialog->ClickButton(IDOK);
        platform::DialogAnswer a;
        a.result = r.dialog->IsEnded() ? r.dialog->GetResult() : IDCANCEL;
        return a;
    });
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_TRUE(yEnabledBefore);
    EXPECT_FALSE(yEnabledAfter);
    EXPECT_EQ(figure.kind, FILL_TRIANGLE);
    EXPECT_GT(figure.box.right, figure.box.left);
    EXPECT_TRUE(apexDrawn);
    EXPECT_EQ(record.m_iFillType, FILL_TRIANGLE);
}
