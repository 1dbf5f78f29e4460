// The light-guide-plate windows open from their templates: the "Info of
// LGP" box shows its values, the engraving page greys its cut border with
// "Enable" cleared, the measuring window shows a measurement and the line
// grid's page greys an unchecked direction.
#include "app_ui_test_support.h"

#include "orvex/document/engrave_setting.h"
#include "orvex/lgp/ui/lgp_dialogs.h"
#include "platform/ui/wx_support.h"

#include <wx/textctrl.h>
#include <wx/window.h>

namespace {

class LgpDialogWindows : public apptest::WindowTest {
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

CString textOf(CDialog* dialog, int id)
{
    auto* edit = dynamic_cast<wxTextCtrl*>(control(dialog, id));
    return edit != nullptr ? CString(edit->GetValue().wc_str()) : CString();
}

} // namespace

TEST_F(LgpDialogWindows, EachOpensOnceWithItsValues)
{
    CKLGPStatDlg stat(nullptr);
    stat.model().m_iRows = 12;
    stat.model().m_dMinGap = 0.0005;
    CString rows;
    CKLGPPageGridDotEngraveSettingDlg page(nullptr);
    CKEngraveSetting setting;
    setting.m_bCutBBox = 0;
    setting.m_bCutBBoxEngraveFirst = 1;
    page.model().loadFrom(setting);
    bool delayEnabled = true;
    CKLGPMeasureDlg measure(nullptr, [] {});
    CString length;
    CKLGPPageGridSettingDlg linePage(nullptr);
    linePage.model().m_bVerLine = 0;
    bool verBaseEnabled = true;
    platform::DialogScript script;
    // One queued answer per dialog run below.
    const auto answerer = [&](platform::DialogRequest& r) {
        if (r.dialog == &stat) {
            rows = textOf(r.dialog, CKLGPStatModel::ID_ROWS);
        } else if (r.dialog == &page) {
            delayEnabled = control(r.dialog, CKLGPEngravePageModel::ID_CUT_DELAY)->IsEnabled();
        } else if (r.dialog == &measure) {
            measure.model().setMeasurement(0.123456, 1, 2, 3, 4, CKPoint(5, 6), false);
            measure.ShowModel();
            length = textOf(r.dialog, CKLGPMeasureModel::ID_LENGTH);
        } else if (r.dialog == &linePage) {
            verBaseEnabled = control(r.dialog, CKLGPLineGridPageModel::ID_VER_BASE)->IsEnabled();
        }
        r.dialog->ClickButton(IDCANCEL);
        platform::DialogAnswer a;
        a.result = IDCANCEL;
        return a;
    };
    for (int i = 0; i < 4; ++i)
        script.answer(platform::DialogKind::Modal, answerer);
    stat.DoModal();
    page.DoModal();
    measure.DoModal();
    linePage.DoModal();
    EXPECT_EQ(rows, CString(L"12"));
    EXPECT_FALSE(delayEnabled);
    EXPECT_EQ(length, CString(L"0.1234"));
    EXPECT_FALSE(verBaseEnabled);
}
