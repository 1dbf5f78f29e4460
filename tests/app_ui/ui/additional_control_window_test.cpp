// The Console bar's "Setting" on a fresh program folder, as the operator
// uses it through the X server: the first start put the shipped default
// password there, a wrong password is refused, the default one opens the
// Additional Control window, whose lists are the owner-drawn ones with the
// columns "#", "Name" and "Type": a click on a row's check cell ticks it and
// a row dragged onto the last one moves there. A right click on a row opens
// the rows' menu, whose Edit, Delete, Move to top and Move to bottom act on
// that row; the "#" column shows each row's number beside its whole check
// box. The menu opens over a row only, and the highlight stays on the row it
// acts on.
#include "app_ui_test_support.h"

#include "orvex/controls/ui/list_ctrl_wnd.h"
#include "orvex/machine/extend_dialogs.h"
#include "orvex/machine/face_plate.h"
#include "orvex/machine/ui/arm_control_bar.h"
#include "orvex/machine/ui/face_plate_dlg.h"
#include "orvex/machine/ui/run_windows.h"
#include "orvex/settings/device.h"
#include "orvex/settings/extend_op.h"
#include "orvex/settings/password.h"
#include "platform/ui/wx_support.h"

#include <wx/uiaction.h>
#include <wx/window.h>

#include <cstdlib>
#include <initializer_list>
#include <string>

using apptest::StartedAppTest;
using apptest::home;

namespace {

bool settle(const std::function<bool()>& done)
{
    return platform::ui::pumpEvents(5000, done);
}

wxWindow* control(CDialog* dialog, int id)
{
    return dialog->GetWx()->FindWindow(platform::ui::toWxId(static_cast<UINT>(id)));
}

void clickAt(wxUIActionSimulator& sim, wxWindow* w, const wxPoint& client)
{
    sim.MouseMove(w->ClientToScreen(client));
    platform::ui::pumpEvents(30);
    sim.MouseClick();
}

void clickOn(wxUIActionSimulator& sim, wxWindow* w)
{
    const wxSize size = w->GetClientSize();
    clickAt(sim, w, wxPoint(size.x / 2, size.y / 2));
}

// Types the text into the edit as the operator does (what it held first is
// replaced) and presses Enter.
void typeAndEnter(wxUIActionSimulator& sim, wxWindow* edit, const char* text)
{
    clickOn(sim, edit);
    settle([edit] { return wxWindow::FindFocus() == edit; });
    sim.Char('a', wxMOD_CONTROL);
    sim.Text(text);
    platform::ui::pumpEvents(100);
    sim.Char(WXK_RETURN);
}

} // namespace

TEST_F(StartedAppTest, SettingOnAFreshFolderTakesTheDefaultPasswordAndOpensTheListWindow)
{
    apptest::ModelWindowsShown nestedWindows;
    ASSERT_TRUE(startProgram());
    CKApp& app = *m_app;
    platform::DialogScript& script = *m_script;
    // The first start put the shipped password file into the program folder.
    ASSERT_TRUE(apptest::fs::exists(home() / "code.txt"));
    EXPECT_TRUE(CKPassWord::checkPassword(CString(L"123456")));

    CMainFrame* frame = mainFrame(app);
    frame->ShowWindow(SW_RESTORE);
    frame->MoveWindow(0, 0, 1500, 980);
    frame->ShowControlBar(&frame->m_wndConsoleBar, TRUE, FALSE);
    CKSetting* setting = app.getSetting();
    setting->setCurrentDevice(setting->addDevice(new CKDevice(53220000, CString(L"extend-rd"))));
    frame->m_wndConsoleBar.onBusMessage(1130);
    std::vector<CKExtendOp*> ops;
    for (int delay : {10, 20, 30}) {
        ops.push_back(new CKExtendOp);
        ops.back()->m_iType = CKExtendOp::KIND_DELAY;
        ops.back()->m_iDelay = delay;
        setting->getNextOps().AddTail(ops.back());
    }
    pump(400);
    CKTabFacePlateDlg* plate = frame->m_wndConsoleBar.facePlate();
    ASSERT_NE(plate, nullptr);
    wxWindow* additional = control(plate, CKTabFacePlateModel::ID_ADDITIONAL);
    wxWindow* settingButton = control(plate, CKTabFacePlateModel::ID_SETTING);
    ASSERT_NE(additional, nullptr);
    ASSERT_NE(settingButton, nullptr);
    ASSERT_TRUE(settingButton->IsShownOnScreen());

    wxUIActionSimulator sim;
    clickOn(sim, additional);
    ASSERT_TRUE(settle([settingButton] { return settingButton->IsEnabled(); }))
        << "\"Setting\" stays disabled after \"Additional\" was ticked";

    // The password dialog, run as its window: a wrong password first, then
    // the default one.
    script.answer(platform::DialogKind::Modal,
                  [](platform::DialogRequest& r) { return apptest::answered(r.runReal ? r.runReal() : IDCANCEL); });
    script.answer(platform::DialogKind::Modal, [&](platform::DialogRequest& r) {
        return apptest::driveShownWindow(r, [&](CDialog* d) {
            wxWindow* edit = control(d, CKPassWord::ID_PASSWORD);
            ASSERT_NE(edit, nullptr);
            typeAndEnter(sim, edit, "654321");
            ASSERT_TRUE(settle([&] { return !script.shown().empty() &&
                                            script.shown().back().kind == platform::DialogKind::MessageBox; }))
                << "a wrong password was not refused";
            EXPECT_EQ(script.shown().back().text, CString(L"Password Error!"));
            EXPECT_FALSE(d->IsEnded());
            typeAndEnter(sim, edit, "123456");
        }, 0);
    });
    bool listWindow = false;
    std::vector<int> checks;
    script.answer(platform::DialogKind::Modal, [&](platform::DialogRequest& r) {
        listWindow = dynamic_cast<CKExtendSettingWnd*>(r.dialog) != nullptr;
        return apptest::driveShownWindow(r, [&](CDialog* d) {
            auto* window = dynamic_cast<CKExtendSettingWnd*>(d);
            ASSERT_NE(window, nullptr);
            CKListCtrl* list = window->listCtrl(CKExtendSettingDlg::ID_NEXT_LIST);
            ASSERT_NE(list, nullptr);
            const auto& columns = window->model().findControl(CKExtendSettingDlg::ID_NEXT_LIST)->columns;
            EXPECT_EQ(columns, (std::vector<CString>{L"#", L"Name", L"Type"}));
            EXPECT_EQ(list->layout().columnWidths, (std::vector<int>{48, 110, 60}));
            auto check = [window](int row) {
                const auto& rows = window->model().rows(CKExtendSettingDlg::ID_NEXT_LIST);
                return row < static_cast<int>(rows.size()) ? rows[static_cast<size_t>(row)].cells[0].check : -9;
            };
            // The check box of row 1 (nine pixels into its cell).
            const RECT cell = list->cellRect(1, 0);
            const int height = cell.bottom - cell.top;
            clickAt(sim, list, wxPoint(cell.left + 9 + height / 2, cell.top + height / 2));
            EXPECT_TRUE(settle([&] { return check(1) == 1; })) << "the check cell did not toggle";
            checks = {check(0), check(1), check(2)};
            // (Past the double-click time: a double click edits the row.)
            platform::ui::pumpEvents(800);
            clickAt(sim, list, wxPoint(cell.left + 9 + height / 2, cell.top + height / 2));
            EXPECT_TRUE(settle([&] { return check(1) == 0; })) << "the check cell did not toggle back";

            platform::ui::pumpEvents(800);
            // Row 0 dragged by its name onto the last row.
            const std::vector<int> tops = list->rowTops();
            ASSERT_EQ(tops.size(), 3u);
            const int x = 48 + 55;
            sim.MouseMove(list->ClientToScreen(wxPoint(x, tops[0] + CKListCtrl::ROW_HEIGHT / 2)));
            platform::ui::pumpEvents(30);
            sim.MouseDown();
            for (int y = tops[0] + CKListCtrl::ROW_HEIGHT / 2; y <= tops[2] + CKListCtrl::ROW_HEIGHT / 2; y += 4) {
                sim.MouseMove(list->ClientToScreen(wxPoint(x, y)));
                platform::ui::pumpEvents(10);
            }
            EXPECT_TRUE(list->isDragging());
            sim.MouseUp();
            EXPECT_TRUE(settle([list] { return !list->isDragging(); }));
            d->ClickButton(IDOK);
        }, 0);
    });
    clickOn(sim, settingButton);
    ASSERT_TRUE(settle([&] { return script.pending() == 0; }))
        << "the password and the Additional Control windows did not all open";
    EXPECT_TRUE(listWindow) << "Additional Control opened another window";
    for (const auto& shown : script.shown())
        EXPECT_NE(shown.resourceId, IDD_EXTEND_OPERATION) << "a click was taken for a double click";
    EXPECT_EQ(checks, (std::vector<int>{0, 1, 0}));
    std::vector<int> delays;
    for (POSITION pos = setting->getNextOps().GetHeadPosition(); pos != nullptr;)
        delays.push_back(static_cast<CKExtendOp*>(setting->getNextOps().GetNext(pos))->m_iDelay);
    EXPECT_EQ(delays, (std::vector<int>{20, 30, 10}));
}

namespace {

// Appends delay operations of these lengths to the After Working list.
void addDelays(CKSetting* setting, std::initializer_list<int> delays)
{
    for (int delay : delays) {
        auto* op = new CKExtendOp;
        op->m_iType = CKExtendOp::KIND_DELAY;
        op->m_iDelay = delay;
        setting->getNextOps().AddTail(op);
    }
}

// The delays of the After Working list, in order.
std::vector<int> delaysOf(CKSetting* setting)
{
    std::vector<int> delays;
    for (POSITION pos = setting->getNextOps().GetHeadPosition(); pos != nullptr;)
        delays.push_back(static_cast<CKExtendOp*>(setting->getNextOps().GetNext(pos))->m_iDelay);
    return delays;
}

// Whether the screen picture shows dark (text) pixels in the rectangle.
bool hasDarkPixels(const wxImage& image, const wxRect& r)
{
    for (int y = r.y; y < r.GetBottom(); ++y)
        for (int x = r.x; x < r.GetRight(); ++x)
            if (x >= 0 && y >= 0 && x < image.GetWidth() && y < image.GetHeight() &&
                image.GetRed(x, y) + image.GetGreen(x, y) + image.GetBlue(x, y) < 200)
                return true;
    return false;
}

} // namespace

TEST_F(StartedAppTest, RowMenuEditsDeletesAndMovesTheRowClicked)
{
    apptest::ModelWindowsShown nestedWindows;
    ASSERT_TRUE(startProgram());
    platform::DialogScript& script = *m_script;
    CKSetting* setting = m_app->getSetting();
    addDelays(setting, {10, 20, 30});
    wxUIActionSimulator sim;
    std::vector<std::vector<int>> seen;
    script.answer(platform::DialogKind::Modal, [&](platform::DialogRequest& r) {
        return apptest::driveShownWindow(r, [&](CDialog* d) {
            auto* window = dynamic_cast<CKExtendSettingWnd*>(d);
            ASSERT_NE(window, nullptr);
            CKListCtrl* list = window->listCtrl(CKExtendSettingDlg::ID_NEXT_LIST);
            ASSERT_NE(list, nullptr);
            settle([list] { return list->IsShownOnScreen(); });
            platform::ui::pumpEvents(300);

            // The "#" column on the screen: rows 2 and 3 (not selected) show
            // their numbers right of their check boxes, inside the column.
            const wxPoint origin = list->ClientToScreen(wxPoint(0, 0));
            const wxImage screen = apptest::screenImage(wxRect(origin, list->GetClientSize()));
            apptest::saveScreenshot(wxRect(origin, list->GetClientSize()), "additional_control_list");
            for (int row : {1, 2}) {
                const RECT cell = list->cellRect(row, 0);
                const int height = cell.bottom - cell.top;
                const int boxRight = cell.left + height + 8;
                EXPECT_LE(boxRight, cell.right) << "the check box of row " << row + 1 << " is cut off";
                // The box's sunken top edge runs whole inside the cell.
                for (int x = cell.left + 10; x < std::min<int>(boxRight - 1, cell.right); ++x)
                    EXPECT_NEAR(screen.GetRed(x, cell.top), 128, 16) << "row " << row + 1 << " x " << x;
                EXPECT_TRUE(hasDarkPixels(screen, wxRect(boxRight + 2, cell.top + 1, cell.right - boxRight - 2,
                                                         height - 2)))
                    << "no number beside the check box of row " << row + 1;
            }

            // A right click on a row's name, the menu item picked with keys.
            auto rightClick = [&](int row, int command, platform::DialogScript::Answerer dialog = {}) {
                apptest::ShownPopup popup;
                apptest::pickFromPopup(script, window->GetWx(), command, popup);
                if (dialog)
                    script.answer(platform::DialogKind::Modal, dialog);
                const RECT cell = list->cellRect(row, 1);
                sim.MouseMove(list->ClientToScreen(wxPoint((cell.left + cell.right) / 2, (cell.top + cell.bottom) / 2)));
                platform::ui::pumpEvents(30);
                sim.MouseClick(wxMOUSE_BTN_RIGHT);
                EXPECT_TRUE(settle([&popup] { return popup.closed; })) << "no menu on the right click on row " << row;
                EXPECT_TRUE(popup.opened);
                EXPECT_EQ(popup.enabled, (std::vector<int>{CKExtendSettingDlg::CMD_EDIT, CKExtendSettingDlg::CMD_DELETE,
                                                           CKExtendSettingDlg::CMD_TOP, CKExtendSettingDlg::CMD_BOTTOM}));
                platform::ui::pumpEvents(50);
                seen.push_back(delaysOf(setting));
                EXPECT_FALSE(d->IsEnded()) << "the menu's key ended the window";

                // (Past the double-click time before the next click.)
                platform::ui::pumpEvents(600);
            };
            rightClick(2, CKExtendSettingDlg::CMD_TOP);
            rightClick(0, CKExtendSettingDlg::CMD_BOTTOM);
            rightClick(1, 0);  // Esc: nothing
            // Edit: the Additional Operation window on the row's delay (its
            // model asks first, then its window): 250 typed, Enter.
            rightClick(1, CKExtendSettingDlg::CMD_EDIT, [&](platform::DialogRequest& edit) {
                EXPECT_EQ(edit.resourceId, IDD_EXTEND_OPERATION);
                if (edit.model != nullptr) {
                    EXPECT_EQ(edit.model->getText(CKExtendOperationDlg::ID_VALUE), CString(L"20"));
                }
                script.answer(platform::DialogKind::Modal, [&](platform::DialogRequest& shown) {
                    return apptest::driveShownWindow(shown, [&](CDialog* operation) {
                        wxWindow* value = control(operation, CKExtendOperationDlg::ID_VALUE);
                        ASSERT_NE(value, nullptr);
                        typeAndEnter(sim, value, "250");
                    }, 0);
                });
                return apptest::answered(edit.runReal ? edit.runReal() : IDCANCEL);
            });
            rightClick(0, CKExtendSettingDlg::CMD_DELETE);
            rightClick(0, CKExtendSettingDlg::CMD_DELETE);
            // The one operation left can be deleted too.
            rightClick(0, CKExtendSettingDlg::CMD_DELETE);
            EXPECT_TRUE(window->model().rows(CKExtendSettingDlg::ID_NEXT_LIST).empty());
        }, IDOK);
    });
    CKExtendSettingWnd window(nullptr, setting);
    window.DoModal();
    EXPECT_EQ(script.pending(), 0u);
    EXPECT_EQ(seen, (std::vector<std::vector<int>>{
                        {30, 10, 20}, {10, 20, 30}, {10, 20, 30}, {10, 250, 30}, {250, 30}, {30}, {}}));
}

namespace {

// How many pixels of the row's name cell show the focused selection's
// colour on the screen.
int highlightedPixels(CKListCtrl* list, int row)
{
    const RECT cell = list->cellRect(row, 1);
    const wxRect r(list->ClientToScreen(wxPoint(cell.left, cell.top)),
                   wxSize(cell.right - cell.left, cell.bottom - cell.top));
    const wxImage picture = apptest::screenImage(r);
    const ListColours colours;
    int n = 0;
    for (int y = 0; y < picture.GetHeight(); ++y)
        for (int x = 0; x < picture.GetWidth(); ++x)
            if (std::abs(picture.GetRed(x, y) - GetRValue(colours.highlight)) < 24 &&
                std::abs(picture.GetGreen(x, y) - GetGValue(colours.highlight)) < 24 &&
                std::abs(picture.GetBlue(x, y) - GetBValue(colours.highlight)) < 24)
                ++n;
    return n;
}

} // namespace

// The rows' menu acts on the row the operator sees highlighted. With row 2
// selected by a left click, a right click on the empty space below the rows
// takes the highlight off it and opens no menu, so nothing can be deleted.
// A right click on a row highlights it, and the menu's Delete removes that
// row (no other row takes the highlight); after Move to top and Move to
// bottom the highlight is on the row moved, on the screen as in the list.
TEST_F(StartedAppTest, RowMenuOpensOverARowOnlyAndTheHighlightFollowsTheRow)
{
    apptest::ModelWindowsShown nestedWindows;
    ASSERT_TRUE(startProgram());
    platform::DialogScript& script = *m_script;
    CKSetting* setting = m_app->getSetting();
    addDelays(setting, {10, 20, 30, 40});
    wxUIActionSimulator sim;
    // (delays, selected row in the list, rows highlighted on the screen)
    std::vector<std::string> seen;
    auto popups = [&script] {
        int n = 0;
        for (const auto& entry : script.shown())
            n += entry.kind == platform::DialogKind::PopupMenu ? 1 : 0;
        return n;
    };
    script.answer(platform::DialogKind::Modal, [&](platform::DialogRequest& r) {
        return apptest::driveShownWindow(r, [&](CDialog* d) {
            auto* window = dynamic_cast<CKExtendSettingWnd*>(d);
            ASSERT_NE(window, nullptr);
            const int id = CKExtendSettingDlg::ID_NEXT_LIST;
            CKListCtrl* list = window->listCtrl(id);
            ASSERT_NE(list, nullptr);
            settle([list] { return list->IsShownOnScreen(); });
            platform::ui::pumpEvents(300);
            auto note = [&] {
                platform::ui::pumpEvents(300);
                std::string line;
                for (int delay : delaysOf(setting))
                    line += std::to_string(delay) + " ";
                line += "sel " + std::to_string(window->model().getSel(id)) + " shown";
                for (int row = 0; row < static_cast<int>(delaysOf(setting).size()); ++row)
                    if (highlightedPixels(list, row) > 100)
                        line += " " + std::to_string(row);
                seen.push_back(line);
                // (Past the double-click time before the next click.)
                platform::ui::pumpEvents(500);
            };
            auto rowPoint = [list](int row) {
                const RECT cell = list->cellRect(row, 1);
                return list->ClientToScreen(wxPoint((cell.left + cell.right) / 2, (cell.top + cell.bottom) / 2));
            };
            auto rightClickRow = [&](int row, int command) {
                apptest::ShownPopup popup;
                apptest::pickFromPopup(script, window->GetWx(), command, popup);
                sim.MouseMove(rowPoint(row));
                platform::ui::pumpEvents(30);
                sim.MouseClick(wxMOUSE_BTN_RIGHT);
                EXPECT_TRUE(settle([&popup] { return popup.closed; })) << "no menu on the right click on row " << row;
                note();
            };

            sim.MouseMove(rowPoint(1));
            platform::ui::pumpEvents(30);
            sim.MouseClick();
            note();
            // The empty space below the last row.
            const int before = popups();
            const std::vector<int> tops = list->rowTops();
            sim.MouseMove(list->ClientToScreen(wxPoint(100, tops.back() + 3 * CKListCtrl::ROW_HEIGHT)));
            platform::ui::pumpEvents(30);
            sim.MouseClick(wxMOUSE_BTN_RIGHT);
            note();
            EXPECT_EQ(popups(), before) << "a menu opened on the empty space";
            rightClickRow(3, CKExtendSettingDlg::CMD_DELETE);
            rightClickRow(2, CKExtendSettingDlg::CMD_TOP);
            rightClickRow(0, CKExtendSettingDlg::CMD_BOTTOM);
            apptest::saveScreenshot(wxRect(list->ClientToScreen(wxPoint(0, 0)), list->GetClientSize()),
                                    "additional_control_moved_row");
        }, IDOK);
    });
    CKExtendSettingWnd window(nullptr, setting);
    window.DoModal();
    EXPECT_EQ(script.pending(), 0u);
    EXPECT_EQ(script.unexpected(), 0u);
    EXPECT_EQ(seen, (std::vector<std::string>{"10 20 30 40 sel 1 shown 1", "10 20 30 40 sel -1 shown",
                                              "10 20 30 sel -1 shown", "30 10 20 sel 0 shown 0",
                                              "10 20 30 sel 2 shown 2"}));
}
