// The wait box over a real worker, and the hidden tuning dialog.
#include "app_ui_test_support.h"

#include "orvex/shell/ui/splash_wait.h"
#include "orvex/view/ui/setting_dlg.h"
#include "platform/thread.h"
#include "platform/wait_box.h"

#include <wx/image.h>

#include <chrono>
#include <thread>

using apptest::AppUiTest;
namespace fs = std::filesystem;

namespace {

struct Work {
    std::atomic<bool>* done;
    int ms;
};

UINT slowWork(LPVOID p)
{
    auto* w = static_cast<Work*>(p);
    std::this_thread::sleep_for(std::chrono::milliseconds(w->ms));
    w->done->store(true);
    return 0;
}

// Runs the dialog's real modal loop and reports what it saw.
platform::DialogAnswer runReal(platform::DialogRequest& r)
{
    platform::DialogAnswer a;
    a.result = r.runReal();
    return a;
}

} // namespace

TEST_F(AppUiTest, WaitBoxClosesWhenTheWorkerIsDone)
{
    struct Case {
        int workMs;
        int pollMs;
        int atLeastMs;
    };
    // A slow worker, and one done before the box opens (closes on the first
    // poll, one period later).
    for (const Case& c : {Case{400, 100, 400}, Case{0, 150, 140}}) {
        std::atomic<bool> done{false};
        Work work{&done, c.workMs};
        if (c.workMs == 0)
            done = true;
        else
            ASSERT_NE(AfxBeginThread(slowWork, &work), nullptr);
        CKWaitDlg box(&done, L"Working", c.pollMs);
        int maxPos = 0;
        platform::DialogScript script;
        script.answer(platform::DialogKind::Modal, [&](platform::DialogRequest& r) {
            auto* wait = static_cast<CKWaitDlg*>(r.dialog);
            CString text;
            wait->GetDlgItemText(1448, text);
            EXPECT_EQ(text, L"Working");
            wait->SetTimer(99, 5);  // watch the bar while it runs
            return runReal(r);
        });
        auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(box.DoModal(), IDCANCEL);
        auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
        // Not before the work is done (and a poll has seen it); closing at
        // all is bounded far beyond a loaded machine's slowest poll.
        EXPECT_TRUE(done.load());
        EXPECT_GE(ms, c.atLeastMs) << c.workMs;
        EXPECT_LT(ms, 60000) << c.workMs;
        maxPos = box.getPosition();
        EXPECT_LE(maxPos, box.getRange() + 1) << "the bar restarts after the range";
        EXPECT_EQ(box.getRange(), 30);
    }
}

// What a wait costs: the box wakes up for its polls of the done flag and
// for the frames of its bar, a few each poll period (counted through the
// wait box's seam, whatever the speed of the machine), and nothing else of
// it runs while it waits. The bar moves during the wait.
TEST_F(AppUiTest, WaitBoxWakesOnlyForItsPollsAndAFewFramesOfTheBar)
{
    const int pollMs = 300;
    std::atomic<bool> done{false};
    Work work{&done, 1500};
    ASSERT_NE(AfxBeginThread(slowWork, &work), nullptr);
    const platform::WaitBoxWakeups before = platform::waitBoxWakeups();
    CKWaitDlg box(&done, L"Working", pollMs);
    platform::DialogScript script;
    script.answer(platform::DialogKind::Modal, runReal);
    EXPECT_EQ(box.DoModal(), IDCANCEL);
    const platform::WaitBoxWakeups after = platform::waitBoxWakeups();
    const long polls = after.polls - before.polls;
    const long frames = after.frames - before.frames;
    EXPECT_EQ(after.boxes - before.boxes, 1);
    EXPECT_GE(polls, 1);
    EXPECT_GE(frames, 1) << "the bar did not move";
    // A frame every ANIMATION_MS at most: pollMs / ANIMATION_MS frames a
    // poll, twice that for a late poll timer, and the frames before the
    // first poll.
    const long framesPerPoll = pollMs / static_cast<long>(CKWaitDlg::ANIMATION_MS);
    EXPECT_LE(frames, 2 * framesPerPoll * (polls + 1)) << polls << " polls";
}

TEST_F(AppUiTest, WaitBoxProgressCyclesThroughTheRange)
{
    std::atomic<bool> done{false};
    CKWaitDlg box(&done, L"", 1000);
    std::vector<int> seen;
    platform::DialogScript script;
    script.answer(platform::DialogKind::Modal, [&](platform::DialogRequest& r) {
        auto* wait = static_cast<CKWaitDlg*>(r.dialog);
        for (int i = 0; i < 40; ++i) {
            wait->OnTimer(2);
            seen.push_back(wait->m_progress.GetPos());
        }
        done = true;
        wait->OnTimer(1);
        return platform::DialogAnswer{};
    });
    EXPECT_EQ(box.DoModal(), IDCANCEL);
    ASSERT_EQ(seen.size(), 40u);
    EXPECT_EQ(seen[0], 0);
    EXPECT_EQ(seen[30], 30);
    EXPECT_EQ(seen[31], 0) << "past the range it starts again";
}

TEST_F(AppUiTest, TuningDialogCopiesOnLeavingAnEditAndOnClose)
{
    CKSetting setting;
    CKSettingDlg dlg(&setting);
    platform::DialogScript script;
    script.answer(platform::DialogKind::Modal, [&](platform::DialogRequest& r) {
        CDialog* d = r.dialog;
        CString text;
        d->GetDlgItemText(1253, text);
        EXPECT_EQ(text, L"50");
        // "Low Accel Length" alone: nothing copied yet.
        d->SetDlgItemText(1218, L"0.5");
        d->KillFocus(1218);
        EXPECT_DOUBLE_EQ(setting.m_dLowAccelLength, 0.12);
        // Leaving "System Clock" copies all eight at once.
        d->SetDlgItemText(1253, L"40");
        d->KillFocus(1253);
        EXPECT_EQ(setting.m_iArmSystemClock, 40);
        EXPECT_DOUBLE_EQ(setting.m_dLowAccelLength, 0.5);
        // Close with a bad value: the framework's prompt, the dialog stays.
        d->SetDlgItemText(1296, L"fast");
        d->ClickButton(IDOK);
        EXPECT_FALSE(d->IsEnded());
        d->SetDlgItemText(1296, L"600");
        d->ClickButton(IDOK);
        return platform::DialogAnswer{};
    });
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(setting.m_iArmAAccelX, 600);
    bool prompted = false;
    for (const auto& e : script.shown())
        prompted = prompted || e.text == L"Please enter an integer.";
    EXPECT_TRUE(prompted);
}

TEST_F(AppUiTest, TuningDialogEscapeKeepsTheSettings)
{
    CKSetting setting;
    CKSettingDlg dlg(&setting);
    platform::DialogScript script;
    script.answer(platform::DialogKind::Modal, [&](platform::DialogRequest& r) {
        r.dialog->SetDlgItemText(1218, L"0.9");
        r.dialog->PressEscape();
        return platform::DialogAnswer{};
    });
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    EXPECT_DOUBLE_EQ(setting.m_dLowAccelLength, 0.12);
}

TEST_F(AppUiTest, SplashNeedsItsPicture)
{
    bool flag = true;
    CKSplashWindow missing(&flag);
    EXPECT_FALSE(flag) << "no Icon/Main.bmp: the copy of the option is cleared";
    EXPECT_FALSE(missing.hasPicture());
    // A picture the test writes: a 3x2 BMP.
    wxImage image(3, 2);
    image.SetRGB(0, 0, 255, 0, 0);
    fs::create_directories(apptest::home() / "Icon");
    ASSERT_TRUE(image.SaveFile(wxString::FromUTF8((apptest::home() / "Icon" / "Main.bmp").string()), wxBITMAP_TYPE_BMP));
    bool shown = true;
    CKSplashWindow splash(&shown);
    EXPECT_TRUE(shown);
    EXPECT_EQ(splash.getWidth(), 3);
    EXPECT_EQ(splash.getHeight(), 2);
    splash.show();
    EXPECT_TRUE(splash.IsWindowVisible());
}
