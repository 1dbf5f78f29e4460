// A window object and its toolkit window do not end together: a top-level
// window is deleted by the toolkit after the object destroyed it, and a
// modal dialog's object often lives on the caller's stack. What the toolkit
// reports on a window from the moment its object lets it go reaches no
// object: a modal dialog's window goes with its run, the objects of a
// destroyed window's descendants end with it, handlers bound for a window
// stop, and the controls of a destroyed dialog notify nobody.
#include "ui_test_support.h"

#include "platform/resources.h"
#include "platform/ui/model_dialog.h"
#include "platform/ui/wx_support.h"

#include <wx/app.h>
#include <wx/button.h>
#include <wx/weakref.h>

#include <memory>

using uitest::UiTest;

namespace {

constexpr UINT kDialog = 910;
constexpr int kButton = 1011;

class Dialog : public CDialog {
public:
    explicit Dialog(CWnd* parent = nullptr) : CDialog(kDialog, parent)
    {
        platform::DialogTemplate d;
        d.id = kDialog;
        d.caption = L"Lifetime";
        d.cx = 160;
        d.cy = 60;
        d.controls = {
            {platform::ControlKind::Button, kButton, L"Press", 5, 5, 50, 14, 0},
            {platform::ControlKind::DefButton, IDOK, L"OK", 40, 40, 50, 14, 0},
            {platform::ControlKind::Button, IDCANCEL, L"Cancel", 100, 40, 50, 14, 0},
        };
        platform::registerDialogTemplate(d);
    }
};

// A window that counts what it hears of its end and of its timer.
class Recorder : public CWnd {
public:
    Recorder()
    {
        OnMessageId(WM_DESTROY, [this](WPARAM, LPARAM) {
            ++destroyed;
            return LRESULT{0};
        });
    }
    void OnTimer(UINT_PTR) override { ++ticks; }
    void PostNcDestroy() override { ++ncDestroyed; }
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override
    {
        commands.push_back(LOWORD(wParam));
        return CWnd::OnCommand(wParam, lParam);
    }
    int destroyed = 0, ncDestroyed = 0, ticks = 0;
    std::vector<int> commands;
};

// An owner-drawn control mirroring a model, counting the presses it hears.
class Mirror : public wxWindow, public platform::ui::ModelMirror {
public:
    Mirror(wxWindow* parent, int& presses) : wxWindow(parent, wxID_ANY)
    {
        Bind(wxEVT_LEFT_DOWN, [&presses](wxMouseEvent&) { ++presses; });
    }
    void mirrorModel() override {}
};

} // namespace

TEST_F(UiTest, AModalDialogsToolkitWindowGoesWithItsRun)
{
    wxWeakRef<wxWindow> shown;
    {
        Dialog dialog;
        platform::DialogScript script;
        script.answer(platform::DialogKind::Modal, [&shown](platform::DialogRequest& r) {
            shown = r.dialog->GetWx();
            CDialog* d = r.dialog;
            wxTheApp->CallAfter([d] { d->EndDialog(IDOK); });
            platform::DialogAnswer answer;
            answer.result = r.runReal();
            return answer;
        });
        EXPECT_EQ(dialog.DoModal(), IDOK);
        // Not left to the toolkit's next idle time, when the object (here
        // on the stack) may be gone and the window system still reports
        // to the window.
        EXPECT_EQ(shown.get(), nullptr) << "the dialog's toolkit window outlived its run";
    }
    pump(30);
}

TEST_F(UiTest, DestroyingAWindowEndsTheObjectsOfItsChildrenAtOnce)
{
    Recorder parent;
    ASSERT_TRUE(parent.Create(nullptr, L"parent", WS_POPUP | WS_VISIBLE, CRect(0, 0, 120, 80), nullptr, 0));
    auto child = std::make_unique<Recorder>();
    ASSERT_TRUE(child->Create(nullptr, L"child", WS_CHILD | WS_VISIBLE, CRect(0, 0, 50, 50), &parent, 7));
    child->SetTimer(1, 5);
    wxWeakRef<wxWindow> childWindow = child->GetWx();
    ASSERT_TRUE(parent.DestroyWindow());
    // The parent is a top-level window, which the toolkit deletes later:
    // the child's object is let go now all the same.
    EXPECT_EQ(parent.destroyed, 1);
    EXPECT_EQ(parent.ncDestroyed, 1);
    EXPECT_EQ(child->destroyed, 1);
    EXPECT_EQ(child->ncDestroyed, 1);
    EXPECT_EQ(child->m_hWnd, nullptr);
    EXPECT_FALSE(child->HasTimer(1));
    pump(100, [&childWindow] { return childWindow.get() == nullptr; });
    EXPECT_EQ(child->ticks, 0);
    EXPECT_EQ(child->destroyed, 1) << "the child heard its end twice";
}

// Bound through BindWx and handed out through Guarded, a handler runs while
// its object holds the window (a real move of the window, through the X
// server); once the object is gone, an event on the window it left (the
// toolkit deletes a destroyed top-level window later) runs nothing.
TEST_F(UiTest, HandlersBoundForAWindowStopWhenTheObjectEnds)
{
    auto dialog = std::make_unique<Dialog>();
    ASSERT_TRUE(dialog->Create(kDialog));
    dialog->ShowWindow(SW_SHOW);
    wxWindow* w = dialog->GetWx();
    pump(3000, [w] { return w->IsShownOnScreen(); });
    int moves = 0, calls = 0;
    dialog->BindWx(w, wxEVT_MOVE, [&moves](wxMoveEvent& e) {
        ++moves;
        e.Skip();
    });
    std::function<void()> callback = dialog->Guarded([&calls] { ++calls; });
    w->Move(w->GetPosition() + wxPoint(40, 30));
    EXPECT_TRUE(pump(3000, [&moves] { return moves > 0; })) << "the move did not reach the handler";
    callback();
    EXPECT_EQ(calls, 1);

    wxWeakRef<wxWindow> left = w;
    dialog.reset();
    moves = 0;
    if (left != nullptr) {
        wxMoveEvent late(wxPoint(10, 10), left->GetId());
        late.SetEventObject(left.get());
        left->ProcessWindowEvent(late);
    }
    callback();
    EXPECT_EQ(moves, 0) << "a handler ran for an object that was gone";
    EXPECT_EQ(calls, 1);
    pump(30);
}

// A modeless dialog of a window is destroyed; until the toolkit deletes
// it, its controls still exist, and what they report (here a click the
// toolkit delivers late) reaches neither the dialog nor the window that
// owns it, which would take the control's id for one of its commands; a
// control that mirrors a model (which may go first) hears nothing.
TEST_F(UiTest, ControlsOfADestroyedDialogNotifyNobody)
{
    Recorder owner;
    ASSERT_TRUE(owner.Create(nullptr, L"owner", WS_POPUP | WS_VISIBLE, CRect(0, 0, 200, 100), nullptr, 0));
    Dialog dialog(&owner);
    ASSERT_TRUE(dialog.Create(kDialog, &owner));
    dialog.ShowWindow(SW_SHOW);
    wxWeakRef<wxWindow> button = dialog.GetWx()->FindWindow(platform::ui::toWxId(kButton));
    ASSERT_NE(button.get(), nullptr);
    int mirrored = 0;
    wxWeakRef<wxWindow> mirror = new Mirror(dialog.GetWx(), mirrored);
    dialog.DestroyWindow();
    if (button != nullptr) {
        wxCommandEvent click(wxEVT_BUTTON, button->GetId());
        click.SetEventObject(button.get());
        button->ProcessWindowEvent(click);
    }
    if (mirror != nullptr) {
        wxMouseEvent press(wxEVT_LEFT_DOWN);
        press.SetEventObject(mirror.get());
        mirror->ProcessWindowEvent(press);
    }
    EXPECT_EQ(mirrored, 0) << "a control mirroring a model heard an event after its dialog ended";
    EXPECT_TRUE(owner.commands.empty()) << "the owner got the command " << owner.commands.front();
    owner.DestroyWindow();
    pump(30);
}
