// The main menu's "Machine" popup: System Log and Speed debug open their
// windows for the current device.
#include "app_ui_test_support.h"

#include "orvex/machine/ui/controller_windows.h"
#include "orvex/machine/ui/speed_view_window.h"
#include "orvex/settings/device.h"
#include "orvex/shell/machine_menu.h"
#include "orvex/shell/window_resources.h"
#include "platform/dialog_hook.h"
#include "platform/resources.h"

#include <algorithm>

using apptest::SharedApp;
using apptest::SharedAppTest;

TEST_F(SharedAppTest, MachineMenuOpensSystemLogAndSpeedCurveWindows)
{
    CKApp& app = SharedApp::get();
    CMainFrame* f = mainFrame(app);
    // The popup sits in the main menu with both commands.
    const platform::MenuTemplate* menu = platform::findMenuTemplate(IDR_MAINFRAME);
    ASSERT_NE(menu, nullptr);
    auto machine = std::find_if(menu->items.begin(), menu->items.end(),
                                [](const platform::MenuTemplate& p) { return p.text == CString(L"Machine(&M)"); });
    ASSERT_NE(machine, menu->items.end());
    std::vector<UINT> items;
    for (const platform::MenuTemplate& i : machine->items)
        items.push_back(i.id);
    EXPECT_NE(std::find(items.begin(), items.end(), ID_SYSTEM_LOG), items.end());
    EXPECT_NE(std::find(items.begin(), items.end(), ID_SPEED_DEBUG), items.end());

    std::vector<UINT> opened;
    platform::DialogScript script;
    auto answerOnce = [&] {
        script.answer(platform::DialogKind::Modal, [&](platform::DialogRequest& r) {
            platform::DialogAnswer a;
            if (r.dialog == nullptr)
                return a;
            opened.push_back(r.resourceId);
            if (r.resourceId == 239) {
                EXPECT_NE(dynamic_cast<CKTabSyslogWnd*>(r.dialog), nullptr);
            } else if (r.resourceId == 328) {
                EXPECT_NE(dynamic_cast<CKSpeedViewWnd*>(r.dialog), nullptr);
            }
            r.dialog->ClickButton(IDCANCEL);
            a.result = IDCANCEL;
            return a;
        });
    };
    CKDevice* device = app.getSetting()->getCurrentDevice();
    const bool arm = device == nullptr || !device->isRdController();
    if (arm)
        answerOnce();
    f->SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(ID_SYSTEM_LOG), 0), 0);
    answerOnce();
    f->SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(ID_SPEED_DEBUG), 0), 0);
    EXPECT_EQ(opened, arm ? (std::vector<UINT>{239, 328}) : (std::vector<UINT>{328}));
    CCmdUI ui;
    f->UpdateCommandUI(ID_SYSTEM_LOG, ui);
    EXPECT_EQ(ui.m_bEnabled != FALSE, arm);
}
