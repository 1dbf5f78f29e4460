// Return in a dialog's edit confirms as a click on OK does, keys typed
// through the X server: the edit is left first, so what its owner does then
// is part of the confirmation (the smoothing dialog applies the typed
// tolerance only when its edit is left); the bridge width dialog of the
// Other bridge command, confirmed with Return, arms that tool and its menu
// item carries the check mark.
#include "app_ui_test_support.h"

#include "orvex/machine/ui/settings_dialogs.h"
#include "orvex/res/command_ids.h"
#include "shapecore/kernel/smoothing_para.h"

#include <wx/frame.h>
#include <wx/menu.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

using apptest::SquaresTest;

namespace {

// Clicks into the edit, empties it and types `text`, then Return, as the
// operator does; false when the edit did not take the keys.
bool typeAndReturn(wxUIActionSimulator& sim, wxWindow* root, int id, const char* text)
{
    auto* edit = dynamic_cast<wxTextCtrl*>(root->FindWindow(platform::ui::toWxId(static_cast<UINT>(id))));
    if (edit == nullptr)
        return false;
    const wxRect r = edit->GetScreenRect();
    sim.MouseMove(r.x + r.width / 2, r.y + r.height / 2);
    platform::ui::pumpEvents(50);
    sim.MouseClick();
    if (!platform::ui::pumpEvents(3000, [edit] { return wxWindow::FindFocus() == edit; })) {
        ADD_FAILURE() << "the click gave the edit no focus";
        return false;
    }
    edit->Clear();
    sim.Text(text);
    if (!platform::ui::pumpEvents(3000, [edit, text] { return edit->GetValue() == text; })) {
        ADD_FAILURE() << "the edit holds \"" << edit->GetValue().utf8_string() << "\"";
        return false;
    }
    sim.Char(WXK_RETURN);
    return true;
}

// Whether the main menu's item carries its check mark, as the menu shows it
// when it opens.
bool menuChecked(CMainFrame* frame, UINT id)
{
    auto* top = dynamic_cast<wxFrame*>(frame->GetWx());
    wxMenuBar* bar = top != nullptr ? top->GetMenuBar() : nullptr;
    wxMenu* menu = nullptr;
    wxMenuItem* item = bar != nullptr ? bar->FindItem(platform::ui::toWxId(id), &menu) : nullptr;
    if (item == nullptr || menu == nullptr)
        return false;
    menu->UpdateUI(top->GetEventHandler());
    return item->IsCheckable() && item->IsChecked();
}

class ReturnKey : public SquaresTest {};

} // namespace

TEST_F(ReturnKey, ReturnInAnEditConfirmsAsOkDoes)
{
    startOn({{CKRect(100, 100, 200, 200), RGB(255, 0, 0)}});
    ASSERT_NE(m_view, nullptr);
    CMainFrame* frame = mainFrame(*m_app);
    frame->ShowWindow(SW_RESTORE);
    // The smoothing dialog applies what its edits hold when they are left,
    // and its OK does nothing more (it stays open): Return in the tolerance
    // edit applies the typed tolerance at once.
    {
        CKSmoothingPara para;
        para.setTolerance(0.1);
        CKSmoothingWnd dlg(nullptr, &para);
        platform::DialogScript script;
        bool typed = false, open = false;
        double afterReturn = 0;
        script.answer(platform::DialogKind::Modal, [&](platform::DialogRequest& r) {
            return apptest::driveShownWindow(
                r,
                [&](CDialog* d) {
                    typed = typeAndReturn(m_sim, d->GetWx(), CKSmoothingDlg::ID_TOLERANCE, "0.3");
                    pump(1000, [&para] { return para.getTolerance() == 0.3; });
                    afterReturn = para.getTolerance();
                    open = !d->IsEnded();
                },
                IDCANCEL);
        });
        dlg.DoModal();
        EXPECT_TRUE(typed) << "the edit did not take the keys";
        EXPECT_DOUBLE_EQ(afterReturn, 0.3) << "Return left the typed tolerance behind";
        EXPECT_TRUE(open);
        EXPECT_EQ(script.unexpected(), 0u);
    }
    // Layer > Bridge Location > Other: the width typed and confirmed with
    // Return arms the tool, whose menu item is checked.
    {
        apptest::ModelWindowsShown nestedWindows;
        EXPECT_FALSE(menuChecked(frame, ID_BRIDGE_OTHER));
        bool typed = false;
        // The view runs the dialog's model; its window is shown as in the
        // program and driven.
        m_script->answer(platform::DialogKind::Modal, [](platform::DialogRequest& r) {
            return apptest::answered(r.runReal ? r.runReal() : IDCANCEL);
        });
        m_script->answer(platform::DialogKind::Modal, [&](platform::DialogRequest& r) {
            return apptest::driveShownWindow(
                r, [&](CDialog* d) { typed = typeAndReturn(m_sim, d->GetWx(), 1802, "2.5"); }, 0);
        });
        frame->SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(ID_BRIDGE_OTHER), 0), 0);
        pump(100);
        EXPECT_TRUE(typed) << "the width edit did not take the keys";
        EXPECT_TRUE(m_view->isMode(CKView::MODE_BRIDGE));
        EXPECT_TRUE(menuChecked(frame, ID_BRIDGE_OTHER)) << "Other carries no check mark";
        // Given again, the command puts the tool down.
        frame->SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(ID_BRIDGE_OTHER), 0), 0);
        EXPECT_FALSE(menuChecked(frame, ID_BRIDGE_OTHER));
    }
}
