// Every up-down control of the program's dialogs, worked as the operator
// works it: real clicks on its arrows through the X server. The "+" arrow
// counts the number beside it up by one, the "-" arrow down by one, and
// neither leaves the number's range; what the window shows is what the
// dialog takes on OK. Batch Replicate's "+" from the Edit menu makes the
// copy OK then asks for.
#include "app_ui_test_support.h"

#include "orvex/document/document.h"
#include "orvex/editing/operation_dialogs.h"
#include "orvex/res/command_ids.h"
#include "orvex/settings/option_dlg.h"
#include "orvex/shell/ui/shell_dialogs.h"
#include "platform/app_profile.h"
#include "platform/ui/wx_support.h"
#include "shapecore/model/root_compound.h"

#include <wx/notebook.h>
#include <wx/spinbutt.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include <set>
#include <utility>

using apptest::AppUiTest;

namespace {

// An up-down control of a dialog: its template, its id, the edit showing
// the number it steps and the number's range.
struct UpDown {
    UINT templateId;
    int spin;
    int edit;
    int lowest, highest;
};

// Every up-down control of the program's dialogs.
const UpDown UP_DOWNS[] = {
    {IDD_BATCH_REPLICATE, 1036, 1035, 1, 1000},
    {IDD_BATCH_REPLICATE, 1039, 1038, 1, 1000},
    {IDD_OPTION_FILE_SAVE, CKOpFileSavePage::ID_SPIN, CKOpFileSavePage::ID_MINUTES, 1, 1000},
};

wxWindow* control(CDialog* dialog, int id)
{
    return dialog->GetWx()->FindWindow(platform::ui::toWxId(static_cast<UINT>(id)));
}

wxString shown(CDialog* dialog, int id)
{
    auto* edit = dynamic_cast<wxTextCtrl*>(control(dialog, id));
    return edit != nullptr ? edit->GetValue() : wxString("(no edit)");
}

// A click on the up ("+") or down ("-") arrow of the up-down control, each
// past the double-click time of the one before. The toolkit draws the two
// side by side, "-" left of "+", when the control is wider than high, and
// else "+" above "-": the click goes a quarter of the way in from the
// arrow's side.
void clickArrow(wxUIActionSimulator& sim, wxWindow* spin, bool up)
{
    const wxRect r = spin->GetScreenRect();
    if (r.width > r.height)
        sim.MouseMove(up ? r.GetRight() - r.width / 4 : r.x + r.width / 4, r.y + r.height / 2);
    else
        sim.MouseMove(r.x + r.width / 2, up ? r.y + r.height / 4 : r.GetBottom() - r.height / 4);
    platform::ui::pumpEvents(30);
    sim.MouseClick();
    platform::ui::pumpEvents(400);
}

// Types the number into the edit as the operator does (what it held is
// replaced).
void typeNumber(wxUIActionSimulator& sim, wxWindow* edit, const char* text)
{
    const wxRect r = edit->GetScreenRect();
    sim.MouseMove(r.x + r.width / 2, r.y + r.height / 2);
    platform::ui::pumpEvents(30);
    sim.MouseClick();
    platform::ui::pumpEvents(3000, [edit] { return wxWindow::FindFocus() == edit; });
    sim.Char('a', wxMOD_CONTROL);
    sim.Text(text);
    platform::ui::pumpEvents(300, [edit, text] {
        return dynamic_cast<wxTextCtrl*>(edit)->GetValue() == wxString(text);
    });
}

// Walks the up-down controls of the template on the shown window, from
// the number `start` (the edit shows it when the window opens): up, up,
// down; then at the top of the range up stays, and at its bottom down
// stays (the number typed in for a control that steps its edit, else the
// walk begins one below the top). Each step's number as the edit shows it
// goes to `seen`, one line per control.
void walkUpDowns(CDialog* d, UINT templateId, int start, bool typesEnds, std::vector<std::string>& seen)
{
    wxUIActionSimulator sim;
    for (const UpDown& u : UP_DOWNS) {
        if (u.templateId != templateId)
            continue;
        wxWindow* spin = control(d, u.spin);
        wxWindow* edit = control(d, u.edit);
        ASSERT_NE(dynamic_cast<wxSpinButton*>(spin), nullptr) << u.spin;
        ASSERT_NE(edit, nullptr) << u.edit;
        ASSERT_TRUE(spin->IsShownOnScreen() && spin->IsEnabled()) << u.spin;
        apptest::saveScreenshot(wxRect(spin->GetScreenRect()).Inflate(30), "up_down_" + std::to_string(u.spin));
        std::string line = std::to_string(u.spin) + ":";
        auto step = [&](bool up) {
            clickArrow(sim, spin, up);
            line += (up ? " +" : " -") + shown(d, u.edit).utf8_string();
        };
        EXPECT_EQ(shown(d, u.edit), wxString::Format("%d", start)) << u.spin;
        step(true);
        step(true);
        step(false);
        if (typesEnds) {
            typeNumber(sim, edit, std::to_string(u.highest).c_str());
            step(true);
            typeNumber(sim, edit, std::to_string(u.lowest).c_str());
            step(false);
            step(true);
        }
        seen.push_back(line);
    }
}

class UpDownWindows : public AppUiTest {};

} // namespace

// The table above is every up-down control the dialogs' templates hold.
TEST_F(UpDownWindows, TheWalkCoversEveryUpDownOfEveryTemplate)
{
    registerWindowResources();
    std::set<std::pair<UINT, int>> inTemplates, walked;
    for (UINT id = 1; id <= 0xFFFF; ++id)
        if (const platform::DialogTemplate* t = platform::findDialogTemplate(id))
            for (const platform::ControlTemplate& c : t->controls)
                if (c.kind == platform::ControlKind::Spin)
                    inTemplates.emplace(id, c.id);
    for (const UpDown& u : UP_DOWNS)
        walked.emplace(u.templateId, u.spin);
    EXPECT_EQ(inTemplates, walked);
}

// Batch Replicate's quantities, on a fresh profile (both 1): each counts
// up and down by one with its arrows and stays within 1 to 1000; the
// numbers shown are the ones OK takes.
TEST_F(UpDownWindows, BatchReplicateQuantitiesCountWithTheirArrows)
{
    registerWindowResources();
    CAppProfile profile(L"UpDownWalk");
    profile.WriteProfileInt(L"batchrep", L"hori_count", 1);
    profile.WriteProfileInt(L"batchrep", L"ver_count", 1);
    CKBatchReplicateModel model(profile);
    CModelDialog window(&model);
    std::vector<std::string> seen;
    platform::DialogScript script;
    wxUIActionSimulator sim;
    script.answer(platform::DialogKind::Modal, [&](platform::DialogRequest& r) {
        return apptest::driveShownWindow(r, [&](CDialog* d) {
            walkUpDowns(d, IDD_BATCH_REPLICATE, 1, true, seen);
            // One more up on the vertical quantity, then OK.
            clickArrow(sim, control(d, 1039), true);
        }, IDOK);
    });
    EXPECT_EQ(window.DoModal(), IDOK);
    EXPECT_EQ(seen, (std::vector<std::string>{"1036: +2 +3 -2 +1000 -1 +2", "1039: +2 +3 -2 +1000 -1 +2"}));
    EXPECT_EQ(model.m_iHoriCount, 2);
    EXPECT_EQ(model.m_iVertCount, 3);
}

// Options > Save: with "AutoSave" on, the minutes' "+" adds a minute and
// "-" takes one away, up to 1000; OK stores them.
TEST_F(UpDownWindows, AutoSaveMinutesCountWithTheirArrows)
{
    CKSetting setting;
    setting.m_iAutoSave = 1;
    setting.m_iTimeSpin = 998;
    CKOptionWnd window(nullptr, &setting);
    std::vector<std::string> seen;
    platform::DialogScript script;
    wxUIActionSimulator sim;
    script.answer(platform::DialogKind::Modal, [&](platform::DialogRequest& r) {
        return apptest::driveShownWindow(r, [&](CDialog* d) {
            auto* tabs = dynamic_cast<wxNotebook*>(control(d, CKOptionDlg::ID_TABS));
            ASSERT_NE(tabs, nullptr);
            tabs->SetSelection(2);
            ASSERT_TRUE(platform::ui::pumpEvents(3000, [d] {
                return control(d, CKOpFileSavePage::ID_SPIN)->IsShownOnScreen();
            }));
            platform::ui::pumpEvents(200);
            walkUpDowns(d, IDD_OPTION_FILE_SAVE, 998, false, seen);
            // At the top "+" stays; "-" counts down.
            wxWindow* spin = control(d, CKOpFileSavePage::ID_SPIN);
            clickArrow(sim, spin, true);
            clickArrow(sim, spin, true);
            seen.push_back("top: " + shown(d, CKOpFileSavePage::ID_MINUTES).utf8_string());
            clickArrow(sim, spin, false);
        }, IDOK);
    });
    EXPECT_EQ(window.DoModal(), IDOK);
    EXPECT_EQ(seen, (std::vector<std::string>{"1882: +999 +1000 -999", "top: 1000"}));
    EXPECT_EQ(setting.m_iTimeSpin, 999);
}

// Edit > Batch Replicate on a selected square: "+" beside the horizontal
// quantity and OK make one copy beside it.
class BatchReplicateCommand : public apptest::SquaresTest {};

TEST_F(BatchReplicateCommand, PlusAndOkMakeACopy)
{
    startOn({{CKRect(10.0, 10.0, 20.0, 20.0), RGB(0, 0, 255)}});
    ASSERT_NE(m_wnd, nullptr);
    apptest::ModelWindowsShown nestedWindows;
    {
        // A profile left by another run counts from 1 again.
        CAppProfile profile(L"Orvex");
        profile.SetRegistryKey(L"Local AppWizard-Generated Applications");
        profile.WriteProfileInt(L"batchrep", L"hori_count", 1);
        profile.WriteProfileInt(L"batchrep", L"ver_count", 1);
        profile.WriteProfileInt(L"batchrep", L"Reproduce_Type", 0);
    }
    m_doc->selectAll(0xFFFF);
    ASSERT_EQ(m_doc->getSelectCount(), 1);
    m_script->answer(platform::DialogKind::Modal,
                     [](platform::DialogRequest& r) { return apptest::answered(r.runReal ? r.runReal() : IDCANCEL); });
    std::string quantity;
    m_script->answer(platform::DialogKind::Modal, [&](platform::DialogRequest& r) {
        return apptest::driveShownWindow(r, [&](CDialog* d) {
            clickArrow(m_sim, control(d, 1036), true);
            quantity = shown(d, 1035).utf8_string();
            const wxRect ok = control(d, IDOK)->GetScreenRect();
            m_sim.MouseMove(ok.x + ok.width / 2, ok.y + ok.height / 2);
            pump(30);
            m_sim.MouseClick();
        }, 0);
    });
    CMainFrame* frame = mainFrame(*m_app);
    wxCommandEvent event(wxEVT_MENU, platform::ui::toWxId(ID_BATCH_REPLICATE));
    event.SetEventObject(frame->GetWx());
    frame->GetWx()->ProcessWindowEvent(event);
    EXPECT_EQ(m_script->pending(), 0u);
    EXPECT_EQ(quantity, "2");
    EXPECT_EQ(children()->GetCount(), 2) << "OK made no copy";
}
