// The Options sheet as a model: its tabs by device, the Save page's minutes
// (spin, leaving the edit), the folder choice that stands after Cancel, the
// Process page's checks and enabling, OK copying the pages into the
// settings, and the device page reaching the process lists.
#include "orvex/settings/option_dlg.h"
#include "orvex/settings/device.h"
#include "orvex/settings/process_control.h"
#include "orvex/settings/setting.h"
#include "platform/dialog_hook.h"

#include <gtest/gtest.h>

namespace {

using platform::CDialogModel;
using platform::DialogKind;
using platform::DialogScript;

class OptionSheet : public ::testing::Test {
protected:
    // A settings store with one device of that kind, current.
    void useDevice(int typeCode)
    {
        setting.addDevice(new CKDevice(typeCode, L"d"));
        ASSERT_TRUE(setting.setCurrentDevice(setting.getDeviceCount() - 1));
    }
    CKSetting setting;
};

TEST_F(OptionSheet, TabsByDevice)
{
    const struct {
        int type;
        int tabs;
    } cases[] = {{52220000, 4}, {56140000, 5}};
    for (const auto& c : cases) {
        useDevice(c.type);
        CKOptionDlg dialog(&setting);
        dialog.init();
        EXPECT_EQ(dialog.getItemCount(CKOptionDlg::ID_TABS), c.tabs) << c.type;
        EXPECT_EQ(dialog.getPageCount(), c.tabs);
        EXPECT_EQ(dialog.getItem(CKOptionDlg::ID_TABS, 0), CString(L"StartUp"));
        EXPECT_EQ(dialog.getItem(CKOptionDlg::ID_TABS, 3), CString(L"Process"));
        // The first page shows; selecting a tab shows its page instead.
        EXPECT_TRUE(dialog.isVisible(1828));
        EXPECT_FALSE(dialog.isVisible(1848));
        dialog.select(CKOptionDlg::ID_TABS, 2);
        EXPECT_FALSE(dialog.isVisible(1828));
        EXPECT_TRUE(dialog.isVisible(1848));
    }
}

TEST_F(OptionSheet, MinutesSpinAndLeave)
{
    setting.m_iAutoSave = 0;
    setting.m_iTimeSpin = 5;
    DialogScript script;
    CKOptionDlg dialog(&setting);
    dialog.init();
    // The minutes follow "AutoSave".
    EXPECT_FALSE(dialog.isEnabled(CKOpFileSavePage::ID_MINUTES));
    EXPECT_FALSE(dialog.isEnabled(CKOpFileSavePage::ID_SPIN));
    dialog.click(CKOpFileSavePage::ID_AUTO_SAVE);
    EXPECT_TRUE(dialog.isEnabled(CKOpFileSavePage::ID_MINUTES));
    EXPECT_TRUE(dialog.isEnabled(CKOpFileSavePage::ID_SPIN));
    // minutes - delta, within 1 to 1000.
    dialog.spin(CKOpFileSavePage::ID_SPIN, -1);
    EXPECT_EQ(dialog.getText(CKOpFileSavePage::ID_MINUTES), CString(L"6"));
    dialog.spin(CKOpFileSavePage::ID_SPIN, 100);
    EXPECT_EQ(dialog.getText(CKOpFileSavePage::ID_MINUTES), CString(L"1"));
    dialog.spin(CKOpFileSavePage::ID_SPIN, -5000);
    EXPECT_EQ(dialog.getText(CKOpFileSavePage::ID_MINUTES), CString(L"1000"));
    // The arrows: the control keeps the platform's default range, so the
    // up arrow proposes -1 and adds a minute.
    dialog.spinArrow(CKOpFileSavePage::ID_SPIN, false);
    dialog.spinArrow(CKOpFileSavePage::ID_SPIN, false);
    EXPECT_EQ(dialog.getText(CKOpFileSavePage::ID_MINUTES), CString(L"998"));
    dialog.spinArrow(CKOpFileSavePage::ID_SPIN, true);
    EXPECT_EQ(dialog.getText(CKOpFileSavePage::ID_MINUTES), CString(L"999"));
    // 0 minutes: the framework's message, then 10 in the edit.
    script.answerButton(DialogKind::MessageBox, IDOK);
    dialog.typeText(CKOpFileSavePage::ID_MINUTES, L"0");
    dialog.leave(CKOpFileSavePage::ID_MINUTES);
    ASSERT_EQ(script.shown().size(), 1u);
    EXPECT_EQ(script.shown()[0].text, CString(L"Please enter an integer between 1 and 1000."));
    EXPECT_EQ(dialog.getText(CKOpFileSavePage::ID_MINUTES), CString(L"10"));
    dialog.click(IDOK);
    EXPECT_EQ(dialog.getResult(), IDOK);
    EXPECT_EQ(setting.m_iTimeSpin, 10);
    EXPECT_EQ(setting.m_iAutoSave, 1);
}

TEST_F(OptionSheet, FolderChoiceStandsAfterCancel)
{
    setting.setSaveDirectory(L"C:\\old\\");
    setting.m_bSaveDruFile = false;
    DialogScript script;
    {
        CKOptionDlg dialog(&setting);
        dialog.init();
        // A box clicked before the choice is shown again from the page's
        // values, which are what is copied.
        dialog.click(1848);
        script.answerPath(DialogKind::Folder, L"/tmp/chosen");
        dialog.click(CKOpFileSavePage::ID_CHANGE);
        EXPECT_EQ(dialog.getText(CKOpFileSavePage::ID_FOLDER), CString(L"/tmp/chosen"));
        EXPECT_EQ(dialog.getCheck(1848), 0);
        dialog.click(1828);  // a StartUp option, not copied on Cancel
        dialog.click(IDCANCEL);
    }
    ASSERT_EQ(script.shown().size(), 1u);
    EXPECT_EQ(script.shown()[0].text, CString(L"Please select directory: "));
    EXPECT_EQ(setting.getSaveDirectory(), CString(L"/tmp/chosen"));
    EXPECT_FALSE(setting.m_bSaveDruFile);
    EXPECT_FALSE(setting.m_bOpenRecentFile);
    // A folder that does not exist cannot be opened.
    {
        CKOptionDlg dialog(&setting);
        dialog.init();
        script.answerButton(DialogKind::MessageBox, IDOK);
        dialog.typeText(CKOpFileSavePage::ID_FOLDER, L"/nonexistent/folder");
        dialog.click(CKOpFileSavePage::ID_MANAGE);
        ASSERT_EQ(script.shown().size(), 2u);
        EXPECT_EQ(script.shown()[1].text, CString(L"The directory does not exist"));
    }
}

TEST_F(OptionSheet, ProcessPageChecksAndCopies)
{
    setting.m_iAutoColor = 0;
    setting.m_dLineMergDist = 0.5;
    DialogScript script;
    CKOptionDlg dialog(&setting);
    dialog.init();
    EXPECT_FALSE(dialog.isEnabled(CKOptionFileDealPage::ID_DELAY_TIME));
    dialog.click(CKOptionFileDealPage::ID_COLOR_DELAY);
    EXPECT_TRUE(dialog.isEnabled(CKOptionFileDealPage::ID_DELAY_TIME));
    // Out of 0.02 to 5: the sheet stays open, nothing is copied.
    for (const wchar_t* bad : {L"0.01", L"6"}) {
        script.answerButton(DialogKind::MessageBox, IDOK);
        dialog.typeText(1943, bad);
        dialog.click(IDOK);
        EXPECT_EQ(dialog.getResult(), CDialogModel::RESULT_OPEN) << bad;
        EXPECT_DOUBLE_EQ(setting.m_dLineMergDist, 0.5);
        EXPECT_EQ(setting.m_iAutoColor, 0);
    }
    dialog.typeText(1943, L"0.02");
    dialog.typeText(CKOptionFileDealPage::ID_DELAY_TIME, L"750");
    dialog.click(1152);  // "PLT Vertical Mirror" holds "CorelDraw_Y" as it is
    const bool mirrorBefore = setting.m_bCorelDrawY;
    dialog.click(IDOK);
    EXPECT_EQ(dialog.getResult(), IDOK);
    EXPECT_DOUBLE_EQ(setting.m_dLineMergDist, 0.02);
    EXPECT_EQ(setting.m_iAutoColor, 1);
    EXPECT_EQ(setting.m_iColorDelayTime, 750);
    EXPECT_NE(setting.m_bCorelDrawY, mirrorBefore);
}

TEST_F(OptionSheet, DevicePageEditsTheListsInPlace)
{
    useDevice(56140000);
    CKDevice* device = setting.getCurrentDevice();
    device->getProcessControl()->m_DeviceProcessBeforeList.AddTail(new CKMotionCtrlIO);
    DialogScript script;
    CKOptionDlg dialog(&setting);
    dialog.init();
    script.answer(DialogKind::Modal, [](platform::DialogRequest& r) {
        EXPECT_EQ(r.resourceId, 377u);
        r.model->select(2086, 0);
        r.model->click(2067);
        r.model->click(IDOK);
        platform::DialogAnswer a;
        a.result = r.model->getResult();
        return a;
    });
    dialog.click(CKOptionDeviceSettingPage::ID_RUN_PROCESS);
    script.answerButton(DialogKind::Modal, IDCANCEL);
    dialog.click(CKOptionDeviceSettingPage::ID_FILE_PROCESS);
    script.answerButton(DialogKind::Modal, IDCANCEL);
    dialog.click(CKOptionDeviceSettingPage::ID_MODEL_SETTING);
    dialog.click(IDCANCEL);
    EXPECT_TRUE(device->getProcessControl()->m_DeviceProcessBeforeList.IsEmpty());
    const auto shown = script.shown();
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[1].resourceId, 383u);
    EXPECT_EQ(shown[2].resourceId, 376u);
}

} // namespace
