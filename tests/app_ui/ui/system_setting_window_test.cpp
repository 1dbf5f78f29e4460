// The System Setting window: opened by the program's command, its tabs
// switched as the user does, a page's edit typed into, a history edit's
// drop-down opened, a picture saved.
#include "app_ui_test_support.h"
#include "attached_controls_checks.h"

#include "orvex/machine/motion_page.h"
#include "orvex/machine/ui/console_window.h"
#include "platform/dialog_hook.h"
#include "platform/ui/wx_support.h"

#include <wx/dcmemory.h>
#include <wx/dcscreen.h>
#include <wx/imagpng.h>
#include <wx/notebook.h>
#include <wx/textctrl.h>

using apptest::SharedAppTest;

TEST_F(SharedAppTest, SystemSettingWindowSwitchesTabsAndShowsPages)
{
    CKApp& app = apptest::SharedApp::get();
    int opened = 0;
    platform::DialogScript script;
    script.answer(platform::DialogKind::Modal, [&](platform::DialogRequest& r) {
        platform::DialogAnswer a;
        auto* window = dynamic_cast<CKSystemSettingWnd*>(r.dialog);
        EXPECT_NE(window, nullptr);
        if (window == nullptr)
            return a;
        ++opened;
        CKConsoleDlg& model = window->model();
        wxWindow* w = window->GetWx();
        auto* tabs = dynamic_cast<wxNotebook*>(w->FindWindow(platform::ui::toWxId(CKConsoleDlg::ID_TAB)));
        EXPECT_NE(tabs, nullptr);
        if (tabs == nullptr)
            return a;
        EXPECT_EQ(tabs->GetPageCount(), 7u);
        EXPECT_EQ(tabs->GetPageText(1), "Motion");
        // The user picks the "Motion" tab.
        tabs->SetSelection(1);
        pump(30);
        EXPECT_EQ(model.activeTab(), 1);
        // Typing into the motion page's idle speed reaches the page model,
        // not the dialog (whose ids overlap the page's).
        auto* idle = dynamic_cast<wxTextCtrl*>(window->pageControl(model.shownPage(), CKMotionParaDlg::ID_IDLE_SPEED));
        EXPECT_NE(idle, nullptr);
        if (idle != nullptr) {
            idle->SetValue("4321");
            pump(10);
            EXPECT_EQ(model.shownPage()->getText(CKMotionParaDlg::ID_IDLE_SPEED).ToUtf8(), "4321");
            // The acceleration edits keep histories: a double-click opens
            // the drop-down.
            auto* motion = dynamic_cast<CKMotionParaDlg*>(model.shownPage());
            EXPECT_NE(motion, nullptr);
            if (motion != nullptr) {
                EXPECT_TRUE(apptest::historyDropDownOpens(window->historyLists(motion), motion->getHistories(),
                                                          idle->GetParent(), CKMotionParaDlg::ID_X_ACCEL));
            }
        }
        tabs->SetSelection(3);
        pump(30);
        EXPECT_EQ(model.activeTab(), 3);
        // The picture, for people to look at.
        w->Raise();
        pump(50);
        const wxRect rect = w->GetScreenRect();
        wxScreenDC screen;
        wxBitmap shot(rect.width, rect.height);
        {
            wxMemoryDC memory(shot);
            memory.Blit(0, 0, rect.width, rect.height, &screen, rect.x, rect.y);
        }
        wxImage image = shot.ConvertToImage();
        if (wxImage::FindHandler(wxBITMAP_TYPE_PNG) == nullptr)
            wxImage::AddHandler(new wxPNGHandler);
        const apptest::fs::path out = apptest::fs::path(ORVEX_BIN_DIR).parent_path() / "screenshots";
        apptest::fs::create_directories(out);
        EXPECT_TRUE(image.SaveFile(wxString::FromUTF8((out / "system_setting.png").string()), wxBITMAP_TYPE_PNG));
        r.dialog->ClickButton(IDCANCEL);
        a.result = r.dialog->IsEnded() ? r.dialog->GetResult() : IDCANCEL;
        return a;
    });
    mainFrame(app)->SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(ID_SYSTEM_SETTING), 0), 0);
    EXPECT_EQ(opened, 1);
}
