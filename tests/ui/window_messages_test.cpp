// Windows: the id map, messages sent and posted (also from a worker),
// timers by id, and what happens to messages of a window that is gone.
#include "ui_test_support.h"

#include "platform/thread.h"
#include "platform/ui/wx_support.h"

#include <atomic>

using uitest::UiTest;

namespace {

// Records what reaches the object so that a test can compare it after pumping. The containers have
// no lock, so the tests rely on the handlers running on the thread that pumps, even when a worker
// posts.
class Counter : public CWnd {
public:
    Counter()
    {
        // Only w is recorded, in order of arrival. The sum goes back to a sender: w 5 and l 2
        // answer 7.
        OnMessageId(WM_USER + 1, [this](WPARAM w, LPARAM l) {
            received.push_back(static_cast<int>(w));
            return static_cast<LRESULT>(w + static_cast<WPARAM>(l));
        });
    }
    void OnTimer(UINT_PTR id) override { ticks[id]++; }

    std::vector<int> received;
    std::map<UINT_PTR, int> ticks;
};

// A window without WS_VISIBLE is enough here. It has to exist before a test posts or sets a timer,
// since both fail on an object without a window.
BOOL makeWindow(CWnd& w)
{
    return w.Create(nullptr, L"test", WS_POPUP, CRect(0, 0, 50, 50), nullptr, 0);
}

} // namespace

TEST_F(UiTest, IdMapKeepsSmallIdsAndMapsTheOthersBothWays)
{
    using platform::ui::fromWxId;
    using platform::ui::toWxId;
    // Below 0x7FFF and outside wx's own range: unchanged.
    for (UINT id : {1u, 279u, 1130u, 32766u})
        EXPECT_EQ(toWxId(id), static_cast<int>(id)) << id;
    // The program's command ids and wx's reserved range: mapped, the same
    // each time, and back again.
    for (UINT id : {0x7FFFu, 32771u, 33125u, 57600u, 59392u, 59393u, 5100u}) {
        // 5100 is below 0x7FFF but lies in wx's reserved range, so it has to move as well.
        int wxId = toWxId(id);
        EXPECT_NE(wxId, static_cast<int>(id)) << id;
        EXPECT_LT(wxId, 0x7FFF) << id;
        EXPECT_EQ(toWxId(id), wxId) << id;
        EXPECT_EQ(fromWxId(wxId), id) << id;
    }
    // Neighbouring ids must not share a mapped id, or the way back would be ambiguous.
    EXPECT_NE(toWxId(57600), toWxId(57601));
}

TEST_F(UiTest, SentMessagesRunAtOncePostedOnesInTheLoop)
{
    Counter w;
    ASSERT_TRUE(makeWindow(w));
    EXPECT_EQ(w.SendMessage(WM_USER + 1, 5, 2), 7);
    ASSERT_TRUE(w.PostMessage(WM_USER + 1, 8, 0));
    ASSERT_TRUE(w.PostMessage(WM_USER + 1, 9, 0));
    // Nothing has pumped yet, so 8 and 9 are still queued and only the sent 5 has arrived.
    EXPECT_EQ(w.received, std::vector<int>({5}));
    pump(30000, [&] { return w.received.size() == 3; });
    EXPECT_EQ(w.received, std::vector<int>({5, 8, 9}));
    // Unknown numbers go to the default handling and answer 0.
    EXPECT_EQ(w.SendMessage(WM_USER + 2, 1, 1), 0);
}

TEST_F(UiTest, WorkerThreadPostsToTheWindow)
{
    Counter w;
    ASSERT_TRUE(makeWindow(w));
    // The job and the window live on this stack while the worker uses them. Setting done is the
    // worker's last access to either.
    struct Job {
        Counter* target;
        std::atomic<bool> done{false};
    } job{&w};
    CWinThread* thread = AfxBeginThread(
        [](LPVOID p) -> UINT {
            auto* j = static_cast<Job*>(p);
            for (int i = 0; i < 5; ++i)
                j->target->PostMessage(WM_USER + 1, static_cast<WPARAM>(i), 0);
            j->done = true;
            return 0;
        },
        &job);
    ASSERT_NE(thread, nullptr);
    // Both conditions are needed: done can be set while messages are still queued, and the fifth
    // message can arrive before done is set.
    EXPECT_TRUE(pump(30000, [&] { return job.done && w.received.size() == 5; }));
    EXPECT_EQ(w.received, std::vector<int>({0, 1, 2, 3, 4}));
}

TEST_F(UiTest, MessagesPostedToADestroyedWindowAreDropped)
{
    auto* w = new Counter;
    ASSERT_TRUE(makeWindow(*w));
    ASSERT_TRUE(w->PostMessage(WM_USER + 1, 1, 0));
    delete w;
    pump(30);  // must not reach the deleted object (the sanitizer would say)
    Counter gone;
    EXPECT_FALSE(gone.PostMessage(WM_USER + 1, 1, 0)) << "no window yet";
}

// A posted message belongs to the object and the window it was posted to:
// neither a new object made in the ended one's place nor a new window of
// the same object gets it.
TEST_F(UiTest, MessagesPostedToAnEndedObjectOrWindowReachNoSuccessor)
{
    // Reusing the storage gives the second object the first one's address, so a message matched by
    // address alone would reach it. The array runs no destructors, hence the explicit calls.
    alignas(Counter) unsigned char place[sizeof(Counter)];
    auto* first = new (place) Counter;
    ASSERT_TRUE(makeWindow(*first));
    ASSERT_TRUE(first->PostMessage(WM_USER + 1, 1, 0));
    first->~Counter();
    auto* second = new (place) Counter;
    ASSERT_TRUE(makeWindow(*second));
    ASSERT_TRUE(second->PostMessage(WM_USER + 1, 2, 0));
    // Message 2 is still queued when its window goes. The object lives on with a new window, and
    // only 3 may arrive.
    ASSERT_TRUE(second->DestroyWindow());
    ASSERT_TRUE(makeWindow(*second));
    ASSERT_TRUE(second->PostMessage(WM_USER + 1, 3, 0));
    pump(30000, [second] { return !second->received.empty(); });
    // The first pump stops at the first message; this one gives a stray 1 or 2 time to show up.
    pump(30);
    EXPECT_EQ(second->received, std::vector<int>({3}));
    second->~Counter();
}

TEST_F(UiTest, TimersByIdTickUntilKilled)
{
    Counter w;
    ASSERT_TRUE(makeWindow(w));
    EXPECT_EQ(w.SetTimer(1, 10), 1u);
    EXPECT_EQ(w.SetTimer(2, 10), 2u);
    pump(30000, [&] { return w.ticks[1] >= 3 && w.ticks[2] >= 3; });
    EXPECT_GE(w.ticks[1], 3);
    EXPECT_TRUE(w.KillTimer(1));
    EXPECT_FALSE(w.KillTimer(1));
    int ticks1 = w.ticks[1];
    int ticks2 = w.ticks[2];
    // Timer 2 serves as the clock: with the same 10 ms period, three more ticks of it leave timer
    // 1 time to tick if it were still running.
    pump(30000, [&] { return w.ticks[2] >= ticks2 + 3; });
    EXPECT_EQ(w.ticks[1], ticks1);
    EXPECT_GE(w.ticks[2], ticks2 + 3);
    EXPECT_EQ(CWnd().SetTimer(3, 10), 0u) << "no window, no timer";
}

TEST_F(UiTest, DestroyingTheWindowStopsItsTimersAndClearsTheHandle)
{
    Counter w;
    ASSERT_TRUE(makeWindow(w));
    w.SetTimer(1, 5);
    EXPECT_TRUE(IsWindow(w.m_hWnd));
    EXPECT_TRUE(w.DestroyWindow());
    EXPECT_EQ(w.m_hWnd, nullptr);
    EXPECT_FALSE(w.HasTimer(1));
    // Several 5 ms periods pass here, so a timer that survived its window would be counted.
    pump(30);
    EXPECT_EQ(w.ticks[1], 0);
}

TEST_F(UiTest, DialogItemsByIdWithTextAndNumbers)
{
    CWnd parent;
    ASSERT_TRUE(makeWindow(parent));
    CEdit edit;
    ASSERT_TRUE(edit.Create(WS_CHILD | WS_VISIBLE, CRect(0, 0, 80, 20), &parent, 1199));
    EXPECT_EQ(parent.GetDlgItem(1199), &edit);
    EXPECT_EQ(parent.GetDlgItem(4242), nullptr);
    // The value travels as unsigned but is written as signed, so the text is -12 and not
    // 4294967284.
    parent.SetDlgItemInt(1199, static_cast<UINT>(-12));
    CString text;
    parent.GetDlgItemText(1199, text);
    EXPECT_EQ(text, L"-12");
    struct Case {
        const wchar_t* text;
        BOOL ok;
        int value;
    };
    // Surrounding blanks and a sign are accepted. Trailing characters, a fraction, empty text and
    // a number too large for an int all give FALSE and 0.
    for (const Case& c : {Case{L" 42 ", TRUE, 42}, Case{L"-7", TRUE, -7}, Case{L"+3", TRUE, 3}, Case{L"4x", FALSE, 0},
                          Case{L"", FALSE, 0}, Case{L"99999999999", FALSE, 0}, Case{L"1.5", FALSE, 0}}) {
        parent.SetDlgItemText(1199, c.text);
        // Starts as neither TRUE nor FALSE, so a call that leaves it unset fails the comparison.
        BOOL ok = -1;
        int value = static_cast<int>(parent.GetDlgItemInt(1199, &ok));
        EXPECT_EQ(ok, c.ok) << CString(c.text).ToUtf8();
        EXPECT_EQ(value, c.value) << CString(c.text).ToUtf8();
    }
}
