// The main menu's "Machine" popup: System Log and Speed debug open their
// windows for the current device. A view takes the menu's commands first
// and runs the dialogs' models through the model layer: Speed debug and
// Fill Graphics come up in their own windows there too (the chart, the
// fill preview), not in plain windows of their controls.
#include "app_ui_test_support.h"

#include "orvex/editing/ui/fill_dialog.h"
#include "orvex/machine/ui/controller_windows.h"
#include "orvex/machine/ui/speed_view_window.h"
#include "orvex/settings/device.h"
#include "orvex/shell/machine_menu.h"
#include "orvex/shell/window_resources.h"
#include "platform/dialog_hook.h"
#include "platform/resources.h"
#include "shapecore/model/path.h"
#include "shapecore/model/root_compound.h"

#include <algorithm>

using apptest::SharedApp;
using apptest::SharedAppTest;

TEST_F(SharedAppTest, MachineMenuOpensSystemLogAndSpeedCurveWindows)
{
    CKApp& app = SharedApp::get();
    CMainFrame* f = mainFrame(app);
    // No document open: the frame takes the commands itself (with a view
    // open the view takes them first; see below).
    app.CloseAllDocuments(FALSE);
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

TEST_F(SharedAppTest, TheViewsSpeedDebugAndFillGraphicsShowTheirOwnWindows)
{
    CKApp& app = SharedApp::get();
    const std::string file = (apptest::home() / "closed square.dru").string();
    {
        CKDoc source;
        source.getRootCompound()->addChildElement(new CKPath(CKRect(20, 20, 60, 60)));
        ASSERT_TRUE(source.OnSaveDocument(platform::fromUtf8(file).c_str()));
    }
    CKViewWnd* wnd = apptest::openView(app, file);
    ASSERT_NE(wnd, nullptr);
    auto* doc = dynamic_cast<CKDoc*>(wnd->GetDocument());
    ASSERT_NE(doc, nullptr);
    doc->selectAll(0xFFFF);

    apptest::ModelWindowsShown windows;
    struct Case {
        UINT command;
        UINT dialog;
        std::function<bool(CDialog*)> ownWindow;
    };
    for (const Case& c : {Case{ID_SPEED_DEBUG, CKSpeedViewDlg::IDD,
                               [](CDialog* d) { return dynamic_cast<CKSpeedViewWnd*>(d) != nullptr; }},
                          Case{ID_FILL_GRAPHICS, IDD_GRAPHICS_FILL,
                               [](CDialog* d) { return dynamic_cast<CKGraphicsFillDlg*>(d) != nullptr; }}}) {
        SCOPED_TRACE(c.command);
        platform::DialogScript script;
        // The model's request, shown as the program shows it; then its
        // window.
        script.answer(platform::DialogKind::Modal,
                      [](platform::DialogRequest& r) { return apptest::answered(r.runReal ? r.runReal() : IDCANCEL); });
        bool own = false;
        UINT shown = 0;
        script.answer(platform::DialogKind::Modal, [&](platform::DialogRequest& r) {
            shown = r.resourceId;
            own = r.dialog != nullptr && c.ownWindow(r.dialog);
            if (r.dialog != nullptr)
                r.dialog->ClickButton(IDCANCEL);
            return apptest::answered(IDCANCEL);
        });
        wnd->SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(c.command), 0), 0);
        EXPECT_EQ(shown, c.dialog);
        EXPECT_TRUE(own) << "shown in a plain window of its controls";
    }
    doc->SetModifiedFlag(FALSE);
}
