// The System Setting window: opened by the program's command, its tabs
// switched as the user does, a page's edit typed into, a history edit's
// drop-down opened, every page shown as its model sets it, a picture saved.
#include "app_ui_test_support.h"
#include "attached_controls_checks.h"

#include "orvex/machine/laser_page.h"
#include "orvex/machine/motion_page.h"
#include "orvex/machine/motor_page.h"
#include "orvex/machine/network_page.h"
#include "orvex/machine/new_device_dialog.h"
#include "orvex/machine/settings_page.h"
#include "orvex/machine/ui/console_window.h"
#include "orvex/settings/device.h"
#include "orvex/settings/laser_para.h"
#include "platform/dialog_hook.h"
#include "platform/ui/wx_support.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/dcmemory.h>
#include <wx/dcscreen.h>
#include <wx/imagpng.h>
#include <wx/listbox.h>
#include <wx/listctrl.h>
#include <wx/notebook.h>
#include <wx/radiobut.h>
#include <wx/statbmp.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/timer.h>
#include <wx/uiaction.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

using apptest::AppUiTest;
using apptest::SharedAppTest;
using apptest::StartedAppTest;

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

// Add asks for the new machine's name after "Enter ID:" and for its type:
// an RD machine made in the window gets the RD tabs; deleting it again
// leaves the program's machines as they were.
TEST_F(SharedAppTest, AddInSystemSettingMakesAnRdMachine)
{
    CKApp& app = apptest::SharedApp::get();
    CKSetting* setting = app.getSetting();
    const int devices = setting->getDeviceCount();
    const int current = setting->getCurrentDeviceIndex();
    platform::DialogScript script;
    apptest::ModelWindowsShown nestedWindows;
    bool added = false;
    script.answer(platform::DialogKind::Modal, [&](platform::DialogRequest& r) {
        auto* window = dynamic_cast<CKSystemSettingWnd*>(r.dialog);
        EXPECT_NE(window, nullptr);
        if (window == nullptr)
            return platform::DialogAnswer{};
        // (The pages' controls share ids with the dialog's buttons: the
        // button's click goes to the dialog's model.)
        window->model().click(CKConsoleDlg::ID_ADD);
        window->ShowModel();
        CKDevice* device = window->model().getDevice();
        added = device != nullptr && device->getName() == L"Cutter 2";
        if (added) {
            EXPECT_TRUE(device->isRdController());
            EXPECT_EQ(device->getTypeCode(), 53220000);
            auto* tabs =
                dynamic_cast<wxNotebook*>(window->GetWx()->FindWindow(platform::ui::toWxId(CKConsoleDlg::ID_TAB)));
            EXPECT_NE(tabs, nullptr);
            if (tabs != nullptr) {
                EXPECT_EQ(tabs->GetPageCount(), 6u) << "the RD machine's tabs";
            }
            // Deleted again (the question answered OK).
            script.answerButton(platform::DialogKind::MessageBox, IDOK);
            window->model().click(CKConsoleDlg::ID_DELETE);
            window->ShowModel();
        }
        r.dialog->ClickButton(IDCANCEL);
        return apptest::answered(IDCANCEL);
    });
    // The question runs as its real window.
    script.answer(platform::DialogKind::Modal,
                  [](platform::DialogRequest& r) { return apptest::answered(r.runReal ? r.runReal() : IDCANCEL); });
    script.answer(platform::DialogKind::Modal, [&](platform::DialogRequest& r) {
        if (r.dialog == nullptr) {
            ADD_FAILURE() << "the question has no window";
            return platform::DialogAnswer{};
        }
        wxWindow* w = r.dialog->GetWx();
        auto* prompt = dynamic_cast<wxStaticText*>(w->FindWindow(platform::ui::toWxId(1086)));
        auto* name = dynamic_cast<wxTextCtrl*>(w->FindWindow(platform::ui::toWxId(1087)));
        auto* type = dynamic_cast<wxChoice*>(w->FindWindow(platform::ui::toWxId(CKNewDeviceDlg::ID_TYPE)));
        EXPECT_NE(prompt, nullptr);
        if (prompt != nullptr) {
            EXPECT_EQ(prompt->GetLabel(), "Enter ID:");
        }
        if (name == nullptr || type == nullptr) {
            ADD_FAILURE() << "the question has no name edit or type list";
            return platform::DialogAnswer{};
        }
        name->SetValue("Cutter 2");
        EXPECT_TRUE(type->SetStringSelection("NRTA-KE (RD controller)"));
        wxCommandEvent chosen(wxEVT_CHOICE, type->GetId());
        chosen.SetEventObject(type);
        chosen.SetInt(type->GetSelection());
        type->ProcessWindowEvent(chosen);
        r.dialog->ClickButton(IDOK);
        return apptest::answered(r.dialog->GetResult());
    });
    // The worktable size of the new NRTA machine: the first one, "Next".
    script.answer(platform::DialogKind::Modal, [&](platform::DialogRequest& r) {
        EXPECT_NE(r.model, nullptr);
        if (r.model != nullptr)
            r.model->click(IDOK);
        return apptest::answered(IDOK);
    });
    mainFrame(app)->SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(ID_SYSTEM_SETTING), 0), 0);
    EXPECT_TRUE(added);
    EXPECT_EQ(script.pending(), 0u);
    EXPECT_EQ(setting->getDeviceCount(), devices);
    EXPECT_EQ(setting->getCurrentDeviceIndex(), current);
}

// The window open with one ARM and one RD machine, the keyboard focus in
// the ARM machine's Device No. edit (where the window puts it): a real
// click on the RD machine in the machine list leaves the edit while its page
// is taken off the tabs. The window stays, and shows the RD machine's
// pages.
TEST_F(AppUiTest, SystemSettingSwitchesFamilyWhileAPageEditHasTheFocus)
{
    CKApp app;
    platform::DialogScript script;
    ASSERT_TRUE(app.InitInstance());
    CKSetting* setting = app.getSetting();
    ASSERT_EQ(setting->getDeviceCount(), 1);
    ASSERT_FALSE(setting->getDevice(0)->isRdController());
    setting->addDevice(new CKDevice(53220000, CString(L"Cutter RD")));

    struct Seen {
        bool focusInPageEdit = false;
        size_t tabsBefore = 0, tabsAfter = 0;
        bool rdShown = false;
        wxString firstTab;
    } seen;
    script.answer(platform::DialogKind::Modal, [&](platform::DialogRequest& r) {
        auto* window = dynamic_cast<CKSystemSettingWnd*>(r.dialog);
        if (window == nullptr || !r.runReal) {
            ADD_FAILURE() << "System Setting has no window";
            return apptest::answered(IDCANCEL);
        }
        wxWindow* w = window->GetWx();
        auto* tabs = dynamic_cast<wxNotebook*>(w->FindWindow(platform::ui::toWxId(CKConsoleDlg::ID_TAB)));
        auto* machines = dynamic_cast<wxListBox*>(w->FindWindow(platform::ui::toWxId(CKConsoleDlg::ID_TREE)));
        if (tabs == nullptr || machines == nullptr) {
            ADD_FAILURE() << "no tabs or machine list";
            return apptest::answered(IDCANCEL);
        }
        // The steps, each polled until done while the window's loop runs.
        int step = 0, polls = 0;
        wxTimer timer;
        timer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
            ++polls;
            if (step == 0) {
                // Shown, the focus in a page's edit.
                wxWindow* focus = wxWindow::FindFocus();
                if (!w->IsShown() || focus == nullptr)
                    return;
                seen.focusInPageEdit = dynamic_cast<wxTextCtrl*>(focus) != nullptr && focus->GetParent() != w &&
                                       focus->GetParent()->GetParent() == tabs;
                seen.tabsBefore = tabs->GetPageCount();
                // The RD machine's row of the list, clicked where it shows.
                int row = wxNOT_FOUND;
                for (unsigned i = 0; i < machines->GetCount(); ++i)
                    if (machines->GetString(i).Contains("(53220000)"))
                        row = static_cast<int>(i);
                wxPoint at;
                for (int y = 1; y < machines->GetClientSize().y && row != wxNOT_FOUND; ++y)
                    if (machines->HitTest(wxPoint(10, y)) == row) {
                        at = wxPoint(10, y + 3);
                        break;
                    }
                if (at == wxPoint()) {
                    ADD_FAILURE() << "the RD machine's row is not in sight";
                    step = 2;
                    return;
                }
                wxUIActionSimulator sim;
                sim.MouseMove(machines->ClientToScreen(at));
                sim.MouseClick();
                step = 1;
                polls = 0;
            } else if (step == 1) {
                CKDevice* device = window->model().getDevice();
                if ((device == nullptr || !device->isRdController() || tabs->GetPageCount() != 6) && polls < 200)
                    return;
                step = 2;
            } else if (step == 2) {
                seen.tabsAfter = tabs->GetPageCount();
                seen.rdShown = window->model().getDevice() != nullptr && window->model().getDevice()->isRdController();
                if (tabs->GetPageCount() > 0)
                    seen.firstTab = tabs->GetPageText(0);
                step = 3;
                r.dialog->ClickButton(IDCANCEL);
            }
        });
        timer.Start(30);
        const int result = r.runReal();
        timer.Stop();
        return apptest::answered(result);
    });
    mainFrame(app)->SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(ID_SYSTEM_SETTING), 0), 0);
    EXPECT_EQ(script.pending(), 0u);
    EXPECT_TRUE(seen.focusInPageEdit) << "the focus was not in a page's edit";
    EXPECT_EQ(seen.tabsBefore, 7u) << "the ARM machine's tabs";
    EXPECT_TRUE(seen.rdShown);
    EXPECT_EQ(seen.tabsAfter, 6u) << "the RD machine's tabs";
    script.answerButton(platform::DialogKind::MessageBox, IDNO);
    closeAndExit(app);
}

namespace {

// What a window shows of one control of a model, against the model: shown
// and enabled states, and by kind its text, caption, check, picture, items
// and selection, or rows. Answers the differences (empty when none).
std::string mirrorDifferences(wxWindow* w, const platform::ModelControl& c)
{
    std::string out;
    auto differ = [&out, &c](const std::string& what, const std::string& window, const std::string& model) {
        if (window != model)
            out += " " + std::to_string(c.id) + " " + what + ": window \"" + window + "\" model \"" + model + "\";";
    };
    const std::string text = c.text.ToUtf8();
    differ("shown", w->IsShown() ? "1" : "0", c.visible ? "1" : "0");
    // A caption (a text without an id just before the control, on its row)
    // shows only with its control.
    wxWindow* before = nullptr;
    for (wxWindow* child : w->GetParent()->GetChildren()) {
        if (child == w)
            break;
        before = child;
    }
    if (dynamic_cast<wxStaticText*>(before) != nullptr && before->GetId() < 0 &&
        before->GetRect().GetBottom() >= w->GetRect().GetTop() && before->GetRect().GetTop() <= w->GetRect().GetBottom())
        differ("caption shown", before->IsShown() ? "1" : "0", c.visible ? "1" : "0");
    differ("enabled", w->IsThisEnabled() ? "1" : "0", c.enabled ? "1" : "0");
    if (auto* picture = dynamic_cast<wxStaticBitmap*>(w)) {
        differ("picture", picture->GetBitmap().IsOk() ? "icon" : "none", c.icon != 0 ? "icon" : "none");
    } else if (auto* edit = dynamic_cast<wxTextCtrl*>(w)) {
        differ("text", edit->GetValue().utf8_string(), text);
    } else if (auto* check = dynamic_cast<wxCheckBox*>(w)) {
        differ("caption", check->GetLabel().utf8_string(), text);
        differ("check", check->GetValue() ? "1" : "0", c.check == 1 ? "1" : "0");
    } else if (auto* radio = dynamic_cast<wxRadioButton*>(w)) {
        differ("caption", radio->GetLabel().utf8_string(), text);
        if (c.check == 1)
            differ("check", radio->GetValue() ? "1" : "0", "1");
    } else if (dynamic_cast<wxStaticText*>(w) != nullptr || dynamic_cast<wxStaticBox*>(w) != nullptr) {
        differ("caption", w->GetLabel().utf8_string(), text);
    } else if (auto* button = dynamic_cast<wxButton*>(w)) {
        if (!button->GetBitmap().IsOk() && !c.text.IsEmpty())
            differ("caption", button->GetLabel().utf8_string(), text);
    } else if (auto* list = dynamic_cast<wxListCtrl*>(w)) {
        differ("rows", std::to_string(list->GetItemCount()), std::to_string(c.rows.size()));
    } else if (auto* items = dynamic_cast<wxItemContainer*>(w); items != nullptr && dynamic_cast<wxNotebook*>(w) == nullptr) {
        std::string shown, set;
        for (unsigned i = 0; i < items->GetCount(); ++i)
            shown += items->GetString(i).utf8_string() + "|";
        for (const CString& item : c.items)
            set += item.ToUtf8() + "|";
        differ("items", shown, set);
        if (c.sel >= 0 && static_cast<size_t>(c.sel) < c.items.size())
            differ("selection", std::to_string(items->GetSelection()), std::to_string(c.sel));
    }
    return out;
}

// Every control the model holds itself, against its window (`widget`
// answers the window of an id, null when there is none).
std::string pageDifferences(const platform::CDialogModel& model, const std::function<wxWindow*(int)>& widget)
{
    std::string out;
    for (const platform::ModelControl* c : model.allControls()) {
        if (model.findControl(c->id) != c)
            continue;
        if (wxWindow* w = widget(c->id))
            out += mirrorDifferences(w, *c);
        else
            out += " " + std::to_string(c->id) + " has no window;";
    }
    return out;
}

// Clicks a tab of the tab control with the mouse, in the middle of where
// the tab shows; false when it is not to be seen.
bool clickTab(wxNotebook* tabs, int index)
{
    long sumX = 0, sumY = 0, points = 0;
    for (int y = 0; y < 60; y += 3)
        for (int x = 0; x < tabs->GetSize().x; x += 3)
            if (tabs->HitTest(wxPoint(x, y)) == index) {
                sumX += x;
                sumY += y;
                ++points;
            }
    if (points == 0)
        return false;
    wxUIActionSimulator sim;
    sim.MouseMove(tabs->ClientToScreen(wxPoint(static_cast<int>(sumX / points), static_cast<int>(sumY / points))));
    sim.MouseClick();
    return true;
}

} // namespace

// System Setting shows every page as its model sets it: every tab of an ARM
// and of an RD machine, and the Others page of each model that has a page of
// its own (the GU-TORQ and U-TORQ pages with their warning icon and line),
// each tab chosen with the mouse, each control read through the toolkit.
// On the GU-TORQ and U-TORQ pages a click on "Aptitude Cut" is shown too.
TEST_F(SharedAppTest, SystemSettingWindowShowsEveryPageAsItsModelSetsIt)
{
    apptest::SharedApp::get();
    struct Family {
        int code;
        bool everyTab;  // else the Others tab only
    };
    const Family families[] = {
        {90140000, true}, {52220000, true}, {68140000, false}, {70140000, false}, {59140000, false},
        {58140000, false}, {64140000, false}, {57140000, false}, {43140000, false}, {65140000, false},
    };
    for (const Family& family : families) {
        SCOPED_TRACE(family.code);
        CKSetting setting;
        auto* device = new CKDevice(family.code, CString(L"machine"));
        device->loadDefaultParameters(L"");
        setting.addDevice(device);
        setting.setCurrentDevice(0);
        platform::DialogScript script;
        int pagesSeen = 0;
        script.answer(platform::DialogKind::Modal, [&](platform::DialogRequest& r) {
            return apptest::driveShownWindow(r, [&](CDialog* d) {
                auto* window = dynamic_cast<CKSystemSettingWnd*>(d);
                ASSERT_NE(window, nullptr);
                CKConsoleDlg& model = window->model();
                wxWindow* w = window->GetWx();
                auto* tabs = dynamic_cast<wxNotebook*>(w->FindWindow(platform::ui::toWxId(CKConsoleDlg::ID_TAB)));
                ASSERT_NE(tabs, nullptr);
                // The dialog's own controls (its direct children: the pages
                // use the same ids).
                EXPECT_EQ(pageDifferences(model, [w](int id) -> wxWindow* {
                              for (wxWindow* child : w->GetChildren())
                                  if (child->GetId() == platform::ui::toWxId(static_cast<UINT>(id)))
                                      return child;
                              return nullptr;
                          }),
                          "");
                // The tabs one after the other (a tab beside the chosen one
                // is always in sight on the strip).
                for (int i = 0; i < model.tabCount(); ++i) {
                    platform::CDialogModel* page = model.tabPage(i);
                    SCOPED_TRACE(model.tabCaption(i).ToUtf8());
                    ASSERT_TRUE(clickTab(tabs, i));
                    ASSERT_TRUE(pump(3000, [&] { return model.activeTab() == i && tabs->GetSelection() == i; }));
                    // The controller-specific page (the model's own).
                    const bool others = dynamic_cast<CKSpecialDialog*>(page) != nullptr;
                    if (!family.everyTab && !others)
                        continue;
                    pump(50);
                    auto widget = [window, page](int id) { return window->pageControl(page, id); };
                    EXPECT_EQ(pageDifferences(*page, widget), "");
                    ++pagesSeen;
                    if (!others)
                        continue;
                    if (page->findControl(1902) != nullptr) {
                        // The warning line: its icon and the system's sentence.
                        EXPECT_NE(page->getIcon(1903), 0u);
                        EXPECT_EQ(page->getText(1902),
                                  CString(L"Aptitude Cut of cutting process will atuomatic adjust the laser heads"));
                        auto* line = dynamic_cast<wxStaticText*>(widget(1902));
                        ASSERT_NE(line, nullptr);
                        EXPECT_TRUE(line->IsShownOnScreen());
                        EXPECT_GT(line->GetSize().x, line->GetTextExtent(line->GetLabel()).x / 2);
                        // "Aptitude Cut" clicked as the operator clicks it.
                        wxWindow* aptitude = widget(1899);
                        ASSERT_NE(aptitude, nullptr);
                        const int checked = page->getCheck(1899);
                        wxUIActionSimulator sim;
                        sim.MouseMove(aptitude->ClientToScreen(wxPoint(8, aptitude->GetSize().y / 2)));
                        sim.MouseClick();
                        EXPECT_TRUE(pump(3000, [&] { return page->getCheck(1899) != checked; }));
                        pump(50);
                        EXPECT_EQ(pageDifferences(*page, widget), "");
                    }
                    apptest::saveScreenshot(w->GetScreenRect(),
                                            "system_setting_others_" + std::to_string(family.code));
                }
            }, IDCANCEL);
        });
        CKSystemSettingWnd window(nullptr, &setting, device, 0);
        window.DoModal();
        EXPECT_EQ(pagesSeen, family.everyTab ? (device->isRdController() ? 6 : 7) : 1);
    }
}

namespace {

// A real click in the middle of a window, or at a point of its client area.
void clickOn(wxWindow* w, wxPoint at = wxDefaultPosition)
{
    if (at == wxDefaultPosition)
        at = wxPoint(w->GetClientSize().x / 2, w->GetClientSize().y / 2);
    wxUIActionSimulator sim;
    sim.MouseMove(w->ClientToScreen(at));
    platform::ui::pumpEvents(30);
    sim.MouseClick();
    platform::ui::pumpEvents(50);
}

// In the shown System Setting window: a real click on the page's row of
// the machine list, the text typed into the page's edit over what it held,
// and a click on OK.
void typeIntoPageAndConfirm(CKSystemSettingWnd& window, int tab, CKConsoleDlg::Slot slot, int id, const char* text)
{
    wxWindow* w = window.GetWx();
    auto* tabs = dynamic_cast<wxNotebook*>(w->FindWindow(platform::ui::toWxId(CKConsoleDlg::ID_TAB)));
    auto* machines = dynamic_cast<wxListBox*>(w->FindWindow(platform::ui::toWxId(CKConsoleDlg::ID_TREE)));
    ASSERT_TRUE(tabs != nullptr && machines != nullptr);
    int row = wxNOT_FOUND;
    for (unsigned i = 0; i < machines->GetCount(); ++i)
        if (machines->GetString(i).Strip(wxString::both) == tabs->GetPageText(static_cast<size_t>(tab)))
            row = static_cast<int>(i);
    int y = 1;
    while (y < machines->GetClientSize().y && (row == wxNOT_FOUND || machines->HitTest(wxPoint(10, y)) != row))
        ++y;
    ASSERT_LT(y, machines->GetClientSize().y) << "the page's row is not in sight";
    clickOn(machines, wxPoint(10, y + 3));
    ASSERT_TRUE(platform::ui::pumpEvents(3000, [&] { return window.model().activeTab() == tab; }));
    auto* edit = dynamic_cast<wxTextCtrl*>(window.pageControl(window.model().page(slot)->pageModel(), id));
    ASSERT_NE(edit, nullptr);
    ASSERT_TRUE(platform::ui::pumpEvents(3000, [edit] { return edit->IsShownOnScreen(); }));
    clickOn(edit);
    ASSERT_TRUE(platform::ui::pumpEvents(3000, [edit] { return wxWindow::FindFocus() == edit; }));
    wxUIActionSimulator sim;
    sim.Char('a', wxMOD_CONTROL);
    sim.Text(text);
    ASSERT_TRUE(platform::ui::pumpEvents(3000, [edit, text] { return edit->GetValue() == text; }));
    clickOn(w->FindWindow(platform::ui::toWxId(IDOK)));
}

} // namespace

// A machine whose motor file is damaged at the start (told once, a copy
// kept): OK after typing into the Communication page leaves the motor file
// as it is, also at the end; OK after typing into the motor page writes it.
TEST_F(StartedAppTest, SystemSettingOkWritesOnlyTheDamagedRecordsTheUserChanged)
{
    const apptest::fs::path motor = apptest::home() / "ini" / "Device" / "0" / "MotorSetting.ini";
    {
        CKDevice device(CKConsoleDlg::DEFAULT_TYPE_CODE, CString(L"Cutter"));
        ASSERT_TRUE(device.save(0));
    }
    const auto bytes = [](const apptest::fs::path& file) {
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    std::string damaged = bytes(motor);
    damaged.resize(damaged.size() - 4);  // cut inside its last line
    std::ofstream(motor, std::ios::binary) << damaged;

    m_script = std::make_unique<platform::DialogScript>();
    m_script->answerButton(platform::DialogKind::MessageBox, IDOK);  // the damage, told
    m_app = std::make_unique<CKApp>();
    ASSERT_TRUE(m_app->InitInstance());
    const auto shown = m_script->shown();
    ASSERT_FALSE(shown.empty());
    EXPECT_NE(shown.front().text.Find(L"MotorSetting.ini"), -1) << shown.front().text.ToUtf8();

    const auto edit = [this](int tab, CKConsoleDlg::Slot slot, int id, const char* text) {
        m_script->answer(platform::DialogKind::Modal, [&](platform::DialogRequest& r) {
            return apptest::driveShownWindow(
                r,
                [&](CDialog* dialog) {
                    auto* window = dynamic_cast<CKSystemSettingWnd*>(dialog);
                    ASSERT_NE(window, nullptr);
                    typeIntoPageAndConfirm(*window, tab, slot, id, text);
                },
                0);
        });
        mainFrame(*m_app)->SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(ID_SYSTEM_SETTING), 0), 0);
        EXPECT_EQ(m_script->pending(), 0u);
    };
    CKDevice* device = m_app->getSetting()->getCurrentDevice();
    ASSERT_NE(device, nullptr);
    edit(2, CKConsoleDlg::NETWORK, CKNetworkSettingDlg::ID_TIMEOUT, "4321");
    EXPECT_EQ(device->getNetSetting()->m_iTimeout, 4321) << "the dialog was not confirmed";
    EXPECT_EQ(bytes(motor), damaged);
    EXPECT_NE(bytes(motor.parent_path() / "NetSetting.ini").find("Timeout=4321"), std::string::npos);

    edit(0, CKConsoleDlg::MOTOR, CKMotorsettingdlg::ID_RANGE.x, "777");
    EXPECT_NE(bytes(motor), damaged);
    EXPECT_NE(bytes(motor).find("m_uiWorkArea=777"), std::string::npos);
    endProgram();
    EXPECT_NE(bytes(motor).find("m_uiWorkArea=777"), std::string::npos) << "lost at the end";
}

// A laser frequency whose PWM period an ARM job's 16-bit field cannot hold,
// typed into the laser page of the window: OK is refused with a message that
// names the record, the value and the range, the window stays open and the
// machine keeps its frequency, also after Cancel; its file keeps it too.
TEST_F(StartedAppTest, SystemSettingRefusesALaserFrequencyTheJobCannotHold)
{
    const apptest::fs::path laser = apptest::home() / "ini" / "Device" / "0" / "LaserPara.ini";
    {
        CKDevice device(CKConsoleDlg::DEFAULT_TYPE_CODE, CString(L"Cutter"));
        device.setLaserControl(1);  // PWM: the frequency edit takes text
        ASSERT_TRUE(device.save(0));
    }
    ASSERT_TRUE(startProgram());
    CKDevice* device = m_app->getSetting()->getCurrentDevice();
    ASSERT_NE(device, nullptr);
    bool stayed = false;
    m_script->answer(platform::DialogKind::Modal, [&](platform::DialogRequest& r) {
        return apptest::driveShownWindow(
            r,
            [&](CDialog* dialog) {
                auto* window = dynamic_cast<CKSystemSettingWnd*>(dialog);
                ASSERT_NE(window, nullptr);
                m_script->answerButton(platform::DialogKind::MessageBox, IDOK);
                typeIntoPageAndConfirm(*window, 3, CKConsoleDlg::LASER, CKLaserParaDlg::ID_FREQUENCY, "20");
                ASSERT_TRUE(platform::ui::pumpEvents(3000, [this] { return m_script->pending() == 0; }));
                stayed = window->GetWx()->IsShownOnScreen();
                clickOn(window->GetWx()->FindWindow(platform::ui::toWxId(IDCANCEL)));
            },
            0);
    });
    mainFrame(*m_app)->SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(ID_SYSTEM_SETTING), 0), 0);
    EXPECT_EQ(m_script->pending(), 0u);
    EXPECT_TRUE(stayed) << "the refused OK closed the window";
    std::string told;
    for (const auto& shown : m_script->shown())
        told += shown.text.ToUtf8() + "\n";
    EXPECT_NE(told.find("An ARM job cannot hold the laser parameters' \"Laserfrequency\" of 20 Hz: it makes a PWM "
                        "period of 100000, and the job's field holds 1 to 65535. The laser frequency takes 31 to "
                        "4000000 Hz."),
              std::string::npos)
        << told;
    EXPECT_EQ(device->getLaserFrequency(), 5000);
    endProgram();
    std::ifstream in(laser, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(bytes.find("Laserfrequency=5000"), std::string::npos) << bytes;
}

namespace {

std::string fileBytes(const apptest::fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The file's bytes with the value of `key` (the first line that sets it)
// replaced by `value`.
std::string withValue(const std::string& bytes, const std::string& key, const std::string& value)
{
    const size_t at = bytes.find("\n" + key + "=");
    if (at == std::string::npos)
        return bytes;
    const size_t begin = at + key.size() + 2;
    return bytes.substr(0, begin) + value + bytes.substr(bytes.find('\r', begin));
}

// The lines of an ini text other than those of `keys`.
std::vector<std::string> linesBut(const std::string& bytes, const std::vector<std::string>& keys)
{
    std::vector<std::string> out;
    size_t begin = 0;
    while (begin < bytes.size()) {
        size_t end = bytes.find('\n', begin);
        end = end == std::string::npos ? bytes.size() : end + 1;
        const std::string line = bytes.substr(begin, end - begin);
        bool skipped = false;
        for (const std::string& k : keys)
            skipped = skipped || line.rfind(k + "=", 0) == 0;
        if (!skipped)
            out.push_back(line);
        begin = end;
    }
    return out;
}

} // namespace

// Device records holding values their pages refuse, as an operator leaves
// them by hand: a laser frequency beyond the page's range and a power ratio
// left empty in LaserPara.ini, an acceleration left empty in MotionPara.ini.
// The start tells each file with the key, the range and the value used (its
// default); a change typed into the laser page and confirmed with a real
// click, then the program's end: the laser file holds the change, the
// defaults in place of the two values it could not use and every other
// value as it was; the motion file, which no dialog confirmed, is left as
// the operator made it.
TEST_F(StartedAppTest, DeviceValuesItsPagesRefuseAreToldAndAChangeKeepsEveryOtherValue)
{
    const apptest::fs::path folder = apptest::home() / "ini" / "Device" / "0";
    {
        CKDevice device(CKConsoleDlg::DEFAULT_TYPE_CODE, CString(L"Cutter"));
        device.getLaserPara()->m_iLaserOnDelay = 7;
        ASSERT_TRUE(device.save(0));
    }
    const apptest::fs::path laser = folder / "LaserPara.ini";
    const apptest::fs::path motion = folder / "MotionPara.ini";
    const std::string laserMade = withValue(withValue(fileBytes(laser), "Laserfrequency", "20"), "Maxenergyratio", "");
    const std::string motionMade = withValue(fileBytes(motion), "Xaccel", "");
    ASSERT_NE(laserMade, fileBytes(laser));
    ASSERT_NE(motionMade, fileBytes(motion));
    std::ofstream(laser, std::ios::binary) << laserMade;
    std::ofstream(motion, std::ios::binary) << motionMade;

    m_script = std::make_unique<platform::DialogScript>();
    m_script->answerButton(platform::DialogKind::MessageBox, IDOK);
    m_script->answerButton(platform::DialogKind::MessageBox, IDOK);
    m_app = std::make_unique<CKApp>();
    ASSERT_TRUE(m_app->InitInstance());
    std::string told;
    for (const auto& shown : m_script->shown())
        told += shown.text.ToUtf8() + "\n";
    for (const char* said : {"LaserPara.ini", "its \"Laserfrequency\" is 20, outside 31 to 4000000; 5000 is used",
                             "its \"Maxenergyratio\" is empty", "MotionPara.ini", "its \"Xaccel\" is empty"})
        EXPECT_NE(told.find(said), std::string::npos) << said << " in:\n" << told;
    CKDevice* device = m_app->getSetting()->getCurrentDevice();
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->getLaserFrequency(), 5000);
    EXPECT_EQ(device->getMaxEnergyRatio(), 90.0f);

    m_script->answer(platform::DialogKind::Modal, [&](platform::DialogRequest& r) {
        return apptest::driveShownWindow(
            r,
            [&](CDialog* dialog) {
                auto* window = dynamic_cast<CKSystemSettingWnd*>(dialog);
                ASSERT_NE(window, nullptr);
                typeIntoPageAndConfirm(*window, 3, CKConsoleDlg::LASER, CKLaserParaDlg::ID_ON_DELAY, "123");
            },
            0);
    });
    mainFrame(*m_app)->SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(ID_SYSTEM_SETTING), 0), 0);
    EXPECT_EQ(m_script->pending(), 0u);
    EXPECT_EQ(device->getLaserPara()->m_iLaserOnDelay, 123) << "the page was not confirmed";
    endProgram();

    const std::string stored = fileBytes(laser);
    for (const char* line : {"\nLaserOnDelay=123\r\n", "\nLaserfrequency=5000\r\n", "\nMaxenergyratio=90.000\r\n"})
        EXPECT_NE(stored.find(line), std::string::npos) << line << " in:\n" << stored;
    const std::vector<std::string> changed = {"LaserOnDelay", "Laserfrequency", "Maxenergyratio"};
    EXPECT_EQ(linesBut(stored, changed), linesBut(laserMade, changed));
    EXPECT_EQ(fileBytes(motion), motionMade);
}

// A machine whose motor and network files hold another version at the
// start (each told, a copy kept): OK after typing into the motor page
// writes the motor file as version 1 with the value typed, its copy
// keeping the file of the other version; the network file, whose record
// was not changed, stays as it is, also at the end of the program.
TEST_F(StartedAppTest, SystemSettingOkStoresAChangedRecordOfAnotherVersionAsVersionOne)
{
    const apptest::fs::path folder = apptest::home() / "ini" / "Device" / "0";
    {
        CKDevice device(CKConsoleDlg::DEFAULT_TYPE_CODE, CString(L"Cutter"));
        ASSERT_TRUE(device.save(0));
    }
    const auto bytes = [](const apptest::fs::path& file) {
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    const auto ofVersion2 = [&bytes](const apptest::fs::path& file) {
        std::string text = bytes(file);
        const size_t at = text.find("\r\nVersion=1\r\n");
        if (at != std::string::npos)
            text.replace(at + 10, 1, "2");
        std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
        return text;
    };
    const apptest::fs::path motor = folder / "MotorSetting.ini";
    const apptest::fs::path network = folder / "NetSetting.ini";
    const std::string otherMotor = ofVersion2(motor);
    const std::string otherNetwork = ofVersion2(network);
    ASSERT_NE(otherMotor.find("Version=2"), std::string::npos);
    ASSERT_NE(otherNetwork.find("Version=2"), std::string::npos);
    const auto copies = [&folder, &bytes](const std::string& name) {
        std::vector<std::string> out;
        for (const auto& e : apptest::fs::directory_iterator(folder))
            if (e.path().filename().string().rfind(name + ".other-version-", 0) == 0)
                out.push_back(bytes(e.path()));
        return out;
    };

    m_script = std::make_unique<platform::DialogScript>();
    m_script->answerButton(platform::DialogKind::MessageBox, IDOK);  // the motor file, told
    m_script->answerButton(platform::DialogKind::MessageBox, IDOK);  // the network file, told
    m_app = std::make_unique<CKApp>();
    ASSERT_TRUE(m_app->InitInstance());
    EXPECT_EQ(m_script->pending(), 0u);

    m_script->answer(platform::DialogKind::Modal, [&](platform::DialogRequest& r) {
        return apptest::driveShownWindow(
            r,
            [&](CDialog* dialog) {
                auto* window = dynamic_cast<CKSystemSettingWnd*>(dialog);
                ASSERT_NE(window, nullptr);
                typeIntoPageAndConfirm(*window, 0, CKConsoleDlg::MOTOR, CKMotorsettingdlg::ID_RANGE.x, "777");
            },
            0);
    });
    mainFrame(*m_app)->SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(ID_SYSTEM_SETTING), 0), 0);
    EXPECT_EQ(m_script->pending(), 0u);
    for (const bool ended : {false, true}) {
        SCOPED_TRACE(ended ? "at the end" : "after OK");
        if (ended)
            endProgram();
        const std::string stored = bytes(motor);
        EXPECT_NE(stored.find("[Motorinfo]\r\nVersion=1\r\n"), std::string::npos) << stored;
        EXPECT_NE(stored.find("m_uiWorkArea=777"), std::string::npos) << stored;
        EXPECT_EQ(copies("MotorSetting.ini"), std::vector<std::string>{otherMotor});
        EXPECT_EQ(bytes(network), otherNetwork);
        EXPECT_EQ(copies("NetSetting.ini"), std::vector<std::string>{otherNetwork});
    }
}
