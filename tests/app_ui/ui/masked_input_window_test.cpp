// Every input that holds a secret shows it masked on the screen: the three
// edits of the settings password (the password, the new one and its
// confirmation), the password Machine > System Log asks for with an RD
// controller, and any text input a dialog asks for masked. Typed with real
// keys through the X server, the characters reach the dialog, but the edit
// has the toolkit's masked style, the toolkit's own entry hides its text,
// and two different words of one length look alike on the screen (in a
// plain edit, the check's counterpart, they do not).
#include "app_ui_test_support.h"

#include "orvex/editing/input_dialogs.h"
#include "orvex/res/command_ids.h"
#include "orvex/settings/device.h"
#include "orvex/settings/setting.h"
#include "orvex/shell/ui/shell_dialogs.h"
#include "platform/ui/controls.h"
#include "platform/ui/wx_support.h"
#include "support/toolkit_windows.h"

#include <wx/image.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using apptest::AppUiTest;

namespace {

// The edit of the text input dialog.
constexpr int INPUT_EDIT = 1087;

wxWindow* control(CDialog* dialog, int id)
{
    return dialog->GetWx()->FindWindow(platform::ui::toWxId(static_cast<UINT>(id)));
}

// How an edit showed two words of one length typed into it.
struct Shown {
    bool maskedStyle = false;  // the edit has the toolkit's masked style
    bool entryHides = false;   // the toolkit's own entry hides its text
    int differing = 0;         // pixels in which the two pictures differ
    int height = 0;            // the edit's height
    bool drawn = false;        // the second picture shows dark marks
    CString modelText;         // what the dialog took of the second word

    // Alike but for the caret, which may blink between the pictures.
    bool looksAlike() const { return differing <= 3 * height; }
};

// Replaces what the edit holds by the text, typed as the operator types.
void typeOver(wxUIActionSimulator& sim, wxTextCtrl* edit, const char* text)
{
    sim.Char('a', wxMOD_CONTROL);
    sim.Text(text);
    platform::ui::pumpEvents(2000, [edit, text] { return edit->GetValue() == wxString(text); });
    platform::ui::pumpEvents(200);
}

// Clicks into the edit of the dialog's model, types "WWWWWW" and then
// "iiiiii" over it, and compares the edit's pictures of the two.
Shown typeTwoWords(wxUIActionSimulator& sim, CDialog* d, platform::CDialogModel* model, int id,
                   const std::string& picture)
{
    Shown s;
    auto* edit = dynamic_cast<wxTextCtrl*>(control(d, id));
    if (edit == nullptr) {
        ADD_FAILURE() << "no edit " << id;
        return s;
    }
    s.maskedStyle = edit->HasFlag(wxTE_PASSWORD);
    auto nameOf = testsupport::toolkitFunction<const char* (*)(void*)>("gtk_widget_get_name");
    auto visible = testsupport::toolkitFunction<int (*)(void*)>("gtk_entry_get_visibility");
    void* widget = edit->GetHandle();
    EXPECT_TRUE(nameOf != nullptr && visible != nullptr && widget != nullptr &&
                std::strcmp(nameOf(widget), "GtkEntry") == 0)
        << "edit " << id << " is no toolkit entry";
    if (nameOf != nullptr && visible != nullptr && widget != nullptr && std::strcmp(nameOf(widget), "GtkEntry") == 0)
        s.entryHides = visible(widget) == 0;

    const wxRect r = edit->GetScreenRect();
    s.height = r.height;
    sim.MouseMove(r.x + r.width / 2, r.y + r.height / 2);
    platform::ui::pumpEvents(30);
    sim.MouseClick();
    platform::ui::pumpEvents(3000, [edit] { return wxWindow::FindFocus() == edit; });
    typeOver(sim, edit, "WWWWWW");
    const wxImage wide = apptest::screenImage(r);
    typeOver(sim, edit, "iiiiii");
    const wxImage narrow = apptest::screenImage(r);
    apptest::saveScreenshot(wxRect(r).Inflate(4), picture);
    for (int y = 0; y < std::min(wide.GetHeight(), narrow.GetHeight()); ++y)
        for (int x = 0; x < std::min(wide.GetWidth(), narrow.GetWidth()); ++x) {
            const int d = std::abs(wide.GetRed(x, y) - narrow.GetRed(x, y)) +
                          std::abs(wide.GetGreen(x, y) - narrow.GetGreen(x, y)) +
                          std::abs(wide.GetBlue(x, y) - narrow.GetBlue(x, y));
            if (d > 60)
                ++s.differing;
            if (narrow.GetRed(x, y) + narrow.GetGreen(x, y) + narrow.GetBlue(x, y) < 200)
                s.drawn = true;
        }
    s.modelText = model->getText(id);
    return s;
}

void expectMasked(const Shown& s, int id)
{
    EXPECT_TRUE(s.maskedStyle) << "edit " << id;
    EXPECT_TRUE(s.entryHides) << "edit " << id;
    EXPECT_TRUE(s.looksAlike()) << "edit " << id << ": the two words differ in " << s.differing << " pixels";
    EXPECT_TRUE(s.drawn) << "edit " << id << " shows nothing of what was typed";
    EXPECT_EQ(s.modelText, CString(L"iiiiii")) << "edit " << id;
}

class MaskedInputs : public AppUiTest {};

} // namespace

// The settings password: every edit of its template is masked, and the
// text typed reaches the dialog. A plain text input shows what is typed,
// so the pictures do tell the two apart.
TEST_F(MaskedInputs, PasswordEditsShowTheirTextMaskedAndPlainInputsDoNot)
{
    registerWindowResources();
    std::vector<int> edits;
    for (const platform::ControlTemplate& c : platform::findDialogTemplate(IDD_PASSWORD)->controls)
        if (c.kind == platform::ControlKind::Edit)
            edits.push_back(c.id);
    EXPECT_EQ(edits, (std::vector<int>{CKPassWord::ID_PASSWORD, CKPassWord::ID_NEW, CKPassWord::ID_CONFIRM}));

    wxUIActionSimulator sim;
    {
        CKPassWordWnd window(nullptr);
        platform::DialogScript script;
        script.answer(platform::DialogKind::Modal, [&](platform::DialogRequest& r) {
            return apptest::driveShownWindow(r, [&](CDialog* d) {
                // "Change" enables the new password and its confirmation.
                const wxRect change = control(d, CKPassWord::ID_CHANGE)->GetScreenRect();
                sim.MouseMove(change.x + 6, change.y + change.height / 2);
                platform::ui::pumpEvents(30);
                sim.MouseClick();
                ASSERT_TRUE(platform::ui::pumpEvents(3000, [d] { return control(d, CKPassWord::ID_NEW)->IsEnabled(); }));
                for (int id : edits)
                    expectMasked(typeTwoWords(sim, d, &window.model(), id, "masked_password_" + std::to_string(id)),
                                 id);
            }, IDCANCEL);
        });
        window.DoModal();
    }
    {
        CKInputStringModel plain(CString(L"Name"), CString(L"Job name"));
        CModelDialog window(&plain);
        platform::DialogScript script;
        script.answer(platform::DialogKind::Modal, [&](platform::DialogRequest& r) {
            return apptest::driveShownWindow(r, [&](CDialog* d) {
                const Shown s = typeTwoWords(sim, d, &plain, INPUT_EDIT, "plain_text_input");
                EXPECT_FALSE(s.maskedStyle);
                EXPECT_FALSE(s.entryHides);
                EXPECT_FALSE(s.looksAlike()) << "a plain edit showed two words alike";
                EXPECT_EQ(s.modelText, CString(L"iiiiii"));
            }, IDCANCEL);
        });
        window.DoModal();
    }
}

// Machine > System Log with an RD controller: its password is typed into
// a masked edit.
class SystemLogPassword : public apptest::SquaresTest {};

TEST_F(SystemLogPassword, IsTypedMasked)
{
    startOn({{CKRect(10.0, 10.0, 20.0, 20.0), RGB(0, 0, 255)}});
    ASSERT_NE(m_wnd, nullptr);
    CKSetting* setting = m_app->getSetting();
    setting->setCurrentDevice(setting->addDevice(new CKDevice(53220000, CString(L"log RD"))));
    CMainFrame* frame = mainFrame(*m_app);
    frame->UpdateMenusAndBars();
    apptest::ModelWindowsShown nestedWindows;
    m_script->answer(platform::DialogKind::Modal,
                     [](platform::DialogRequest& r) { return apptest::answered(r.runReal ? r.runReal() : IDCANCEL); });
    bool asked = false;
    m_script->answer(platform::DialogKind::Modal, [&](platform::DialogRequest& r) {
        return apptest::driveShownWindow(r, [&](CDialog* d) {
            asked = true;
            auto* model = dynamic_cast<CModelDialog*>(d) != nullptr ? dynamic_cast<CModelDialog*>(d)->GetModel() : nullptr;
            ASSERT_NE(model, nullptr);
            expectMasked(typeTwoWords(m_sim, d, model, INPUT_EDIT, "masked_system_log_password"),
                         INPUT_EDIT);
        }, IDCANCEL);
    });
    wxCommandEvent event(wxEVT_MENU, platform::ui::toWxId(ID_SYSTEM_LOG));
    event.SetEventObject(frame->GetWx());
    frame->GetWx()->ProcessWindowEvent(event);
    EXPECT_TRUE(asked) << "System Log asked for no password";
    EXPECT_EQ(m_script->pending(), 0u);
}

// An edit made by the program itself with the masked style shows its text
// masked, and an edit of a template is made masked in its place.
TEST_F(MaskedInputs, MaskedStyleAndMaskingInPlace)
{
    registerWindowResources();
    CDialog host(IDD_INPUT_STRING);
    platform::DialogScript script;
    script.answer(platform::DialogKind::Modal, [&](platform::DialogRequest& r) {
        CEdit edit;
        EXPECT_TRUE(edit.Create(WS_CHILD | WS_VISIBLE | ES_PASSWORD, CRect(0, 0, 80, 20), r.dialog, 4001));
        auto* made = dynamic_cast<wxTextCtrl*>(edit.GetWx());
        EXPECT_TRUE(made != nullptr && made->HasFlag(wxTE_PASSWORD));

        // The template's plain edit, disabled and holding text: masked in
        // place, it keeps its id, text, state, place and tab place.
        auto* plain = dynamic_cast<wxTextCtrl*>(control(r.dialog, INPUT_EDIT));
        EXPECT_TRUE(plain != nullptr && !plain->HasFlag(wxTE_PASSWORD));
        if (plain != nullptr) {
            plain->ChangeValue("kept");
            plain->Disable();
            const wxRect place = plain->GetRect();
            wxWindow* before = plain->GetPrevSibling();
            wxWindow* masked = platform::ui::maskEdit(plain);
            auto* text = dynamic_cast<wxTextCtrl*>(masked);
            EXPECT_EQ(control(r.dialog, INPUT_EDIT), masked);
            EXPECT_TRUE(text != nullptr && text->HasFlag(wxTE_PASSWORD));
            EXPECT_TRUE(text != nullptr && text->GetValue() == "kept");
            EXPECT_FALSE(masked->IsEnabled());
            EXPECT_EQ(masked->GetRect(), place);
            EXPECT_EQ(masked->GetPrevSibling(), before);
            EXPECT_EQ(platform::ui::maskEdit(masked), masked) << "a masked edit is made again";
        }
        r.dialog->EndDialog(IDCANCEL);
        return apptest::answered(IDCANCEL);
    });
    host.DoModal();
}
