// The windows of the run-control dialogs: each opens from its template,
// mirrors its model and takes one user event.
#include "app_ui_test_support.h"

#include "orvex/document/document.h"
#include "orvex/machine/ui/run_windows.h"
#include "orvex/settings/app_setting.h"
#include "orvex/settings/device.h"
#include "orvex/settings/extend_op.h"
#include "orvex/settings/setting.h"
#include "platform/ui/wx_support.h"

#include <wx/checkbox.h>
#include <wx/event.h>
#include <wx/textctrl.h>

using apptest::AppUiTest;

namespace {

// Template ids are not wx ids, so each lookup goes through toWxId first. FindWindow also searches
// nested children and gives null when no window carries the id; callers that use the result at
// once rely on the control being in the template.
wxWindow* control(CDialog* dialog, int id)
{
    return dialog->GetWx()->FindWindow(platform::ui::toWxId(static_cast<UINT>(id)));
}

// Runs the window modally: the event on the live window, then the button.
template <class Window>
int openAndPress(Window& window, const std::function<void(CDialog*)>& event, int button)
{
    // The answer has to be in place before DoModal is called, and the script has to live until it
    // returns, because the handler refers to locals of this call.
    platform::DialogScript script;
    script.answer(platform::DialogKind::Modal, [&](platform::DialogRequest& r) {
        // EXPECT is used here because ASSERT returns without a value, which a handler that returns
        // an answer cannot do.
        EXPECT_NE(r.dialog, nullptr);
        EXPECT_TRUE(r.dialog != nullptr && r.dialog->GetWx() != nullptr);
        event(r.dialog);
        r.dialog->ClickButton(button);
        platform::DialogAnswer a;
        // GetResult counts only once the button has ended the dialog. One that stays open reports
        // IDCANCEL, so a caller expecting IDOK fails.
        a.result = r.dialog->IsEnded() ? r.dialog->GetResult() : IDCANCEL;
        return a;
    });
    return static_cast<int>(window.DoModal());
}

// SetValue sends the text event that typing would, so the dialog hears of the change without
// simulated keys. A failed ASSERT leaves only this helper; the calling test goes on.
void typeInto(CDialog* dialog, int id, const wchar_t* text)
{
    auto* edit = dynamic_cast<wxTextCtrl*>(control(dialog, id));
    ASSERT_NE(edit, nullptr) << id;
    edit->SetValue(text);
}

using RunDialogWindows = AppUiTest;

} // namespace

TEST_F(RunDialogWindows, EachOpensAndTakesAnEvent)
{
    CKSetting setting;
    // The program-wide setting is swapped for the local one, and the previous pointer is kept to
    // be put back at the end.
    CKSetting* previous = setAppSetting(&setting);
    auto* rd = new CKDevice(54220000, CString(L"rd"));
    // The raw pointer stays in use below: the calibration result is read from it and the system
    // test window opens on it. The setting must therefore keep this very device as its current
    // one.
    setting.setCurrentDevice(setting.addDevice(rd));
    CKDoc doc;
    doc.OnNewDocument();
    {
        CKRunWnd dlg(nullptr, &doc, nullptr, &setting);
        EXPECT_EQ(openAndPress(
                      dlg,
                      [](CDialog* d) {
                          EXPECT_EQ(control(d, CKRunDlg::ID_DEVICE) != nullptr, true);
                          EXPECT_FALSE(control(d, CKRunDlg::ID_PLANE)->IsEnabled()); // an RD device
                          EXPECT_TRUE(control(d, CKRunDlg::ID_START)->IsEnabled());
                      },
                      IDCANCEL),
                  IDCANCEL);
    }
    {
        // No event is passed here: the check is that the window can be built on this setting and
        // document and that Cancel brings back IDCANCEL.
        CKCutMaterialWnd dlg(nullptr, &setting, &doc, nullptr);
        EXPECT_EQ(openAndPress(dlg, [](CDialog*) {}, IDCANCEL), IDCANCEL);
    }
    {
        CKZCalibrationWnd dlg(nullptr, &setting);
        EXPECT_EQ(openAndPress(
                      dlg,
                      [](CDialog* d) {
                          // Calculate works on what the edit holds, so the length is entered
                          // before the button is pressed.
                          typeInto(d, CKZCalibration::ID_FACT_LENGTH, L"100");
                          d->ClickButton(CKZCalibration::ID_CALCULATE);
                      },
                      IDOK),
                  IDOK);
        // The window was given only the setting, so a ratio found in rd shows that the result went
        // to the current device. A length of 100, with the other values left as the dialog opened,
        // gives 0.5.
        EXPECT_DOUBLE_EQ(rd->m_dZRlRatio, 0.5);
    }
    {
        CKSysTestWnd dlg(nullptr, rd);
        EXPECT_EQ(openAndPress(dlg, [](CDialog*) {}, IDCANCEL), IDCANCEL);
    }
    {
        CKExtendOp op;
        CKExtendOperationWnd dlg(nullptr, &op, false);
        EXPECT_EQ(openAndPress(
                      dlg,
                      [](CDialog* d) {
                          typeInto(d, CKExtendOperationDlg::ID_VALUE, L"2");
                          d->ClickButton(CKExtendOperationDlg::ID_RADIO_2);
                      },
                      IDOK),
                  IDOK);
        // The op is read after DoModal has returned IDOK, when the dialog has written its state
        // back: the typed 2 is now the write port.
        EXPECT_EQ(op.m_iWritePort, 2);
        EXPECT_EQ(op.m_iWritePortHighPulse, 1);
    }
    {
        // One op is put in beforehand, so that the empty list checked afterwards is the work of
        // the clear button.
        setting.getPreOps().AddTail(new CKExtendOp);
        CKExtendSettingWnd dlg(nullptr, &setting);
        EXPECT_EQ(openAndPress(
                      dlg,
                      [](CDialog* d) {
                          d->ClickButton(CKExtendSettingDlg::ID_CLEAR_PRE);
                      },
                      IDOK),
                  IDOK);
        EXPECT_TRUE(setting.getPreOps().IsEmpty());
    }
    // Put back before the local setting goes out of scope, or the program would keep a pointer to
    // a destroyed object.
    setAppSetting(previous);
}

// The window is created modeless and the test hands it mouse and key events itself, checking the
// list control, the dialog's model and the setting's list after the steps of a drag.
TEST_F(RunDialogWindows, ExtendListsDragARowThroughTheModel)
{
    CKSetting setting;
    CKSetting* previous = setAppSetting(&setting);
    std::vector<CKExtendOp*> ops;
    // Distinct delays serve as labels: the order of the ops can be read back as numbers, starting
    // as 1, 2, 3.
    for (int delay : {1, 2, 3}) {
        ops.push_back(new CKExtendOp);
        ops.back()->m_iType = CKExtendOp::KIND_DELAY;
        ops.back()->m_iDelay = delay;
        setting.getNextOps().AddTail(ops.back());
    }
    // Reads the setting's own list, not the rows on screen, so it shows whether a drag reached the
    // stored data. GetNext returns the op at pos and moves pos on, to null after the last.
    auto delays = [&] {
        std::vector<int> out;
        for (POSITION pos = setting.getNextOps().GetHeadPosition(); pos != nullptr;)
            out.push_back(static_cast<CKExtendOp*>(setting.getNextOps().GetNext(pos))->m_iDelay);
        return out;
    };
    {
        CKExtendSettingWnd dlg(nullptr, &setting);
        ASSERT_TRUE(dlg.Create(IDD_EXTEND_SETTING));
        dlg.ShowWindow(SW_SHOW);
        // Lets the pending show and layout events run before the row positions are measured.
        platform::ui::pumpEvents(50);
        ASSERT_NE(dlg.listCtrl(CKExtendSettingDlg::ID_PRE_LIST), nullptr);
        CKListCtrl* list = dlg.listCtrl(CKExtendSettingDlg::ID_NEXT_LIST);
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(list->layout().columnWidths, (std::vector<int>{48, 110, 60}));
        EXPECT_EQ(list->layout().columnFormats, (std::vector<int>{2, 2, 2}));
        const std::vector<int> tops = list->rowTops();
        // Guards the indexing of tops[0] and tops[2] below.
        ASSERT_EQ(tops.size(), 3u);

        // ProcessEvent runs the handlers before it returns, so the state can be checked on the
        // next line without pumping events. With columns 48 and 110 wide, x = 60 lies in the
        // second one, which spans 48 to 158.
        auto mouse = [&](wxEventType type, int y, bool down) {
            wxMouseEvent e(type);
            e.SetEventObject(list);
            e.SetId(list->GetId());
            e.m_x = 60; // the name column: no check box is toggled
            e.m_y = y;
            e.m_leftDown = down;
            list->GetEventHandler()->ProcessEvent(e);
        };
        const int row0 = tops[0] + CKListCtrl::ROW_HEIGHT / 2;
        // Over the last row by the drop-row search: its top + 15 - the first
        // row's top.
        const int overLast = tops[2] + 15 - tops[0];

        // A press and a move inside the drag distance is no drag.
        mouse(wxEVT_LEFT_DOWN, row0, true);
        // One pixel from the press, still within the distance that a drag has to exceed.
        mouse(wxEVT_MOTION, row0 + 1, true);
        EXPECT_FALSE(list->isDragging());
        // Dragged to the last row and released: the first goes to the bottom.
        mouse(wxEVT_MOTION, overLast, true);
        EXPECT_TRUE(list->isDragging());
        // The control and the model each keep a drag flag, and both must agree at the start and at
        // the end of a drag. While it lasts, the hovered row is 2 and the selection stays on the
        // dragged row 0.
        EXPECT_TRUE(dlg.model().isDragging());
        EXPECT_EQ(dlg.model().hoverRow(), 2);
        EXPECT_EQ(dlg.model().getSel(CKExtendSettingDlg::ID_NEXT_LIST), 0);
        mouse(wxEVT_LEFT_UP, overLast, false);
        EXPECT_FALSE(list->isDragging());
        // A capture kept after the release would go on drawing mouse input to this list.
        EXPECT_FALSE(list->HasCapture());
        EXPECT_FALSE(dlg.model().isDragging());
        // Taking the first of 1, 2, 3 to the bottom gives 2, 3, 1. The setting's list has changed
        // although OK was never pressed.
        EXPECT_EQ(delays(), (std::vector<int>{2, 3, 1}));
        const auto& rows = dlg.model().rows(CKExtendSettingDlg::ID_NEXT_LIST);
        ASSERT_EQ(rows.size(), 3u);
        // The last row refers to the op created first: the object itself was moved, not replaced
        // by a copy.
        EXPECT_EQ(rows[2].data, reinterpret_cast<DWORD_PTR>(ops[0]));

        // Escape gives a drag up: nothing moves, the release is a plain one.
        mouse(wxEVT_LEFT_DOWN, row0, true);
        mouse(wxEVT_MOTION, overLast, true);
        ASSERT_TRUE(list->isDragging());
        wxKeyEvent escape(wxEVT_KEY_DOWN);
        escape.SetEventObject(list);
        escape.m_keyCode = WXK_ESCAPE;
        list->GetEventHandler()->ProcessEvent(escape);
        EXPECT_FALSE(list->isDragging());
        EXPECT_FALSE(dlg.model().isDragging());
        // A drag still alive here would turn 2, 3, 1 into 3, 1, 2, so the unchanged order proves
        // that Escape ended it.
        mouse(wxEVT_LEFT_UP, overLast, false);
        EXPECT_EQ(delays(), (std::vector<int>{2, 3, 1}));
        // No modal loop closes this window, so the test destroys it while the dialog object and
        // the setting still exist.
        dlg.DestroyWindow();
    }
    setAppSetting(previous);
}
