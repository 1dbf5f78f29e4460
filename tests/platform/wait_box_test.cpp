// The wait box seam and the boxes of a worker behind it: a worker's
// message boxes are held and shown on the interface thread after the wait,
// in the order asked and through the same hook as any other box; the box
// runs once per wait, on the caller's thread, until the worker has set the
// flag; the window pumps run on their own thread only.
#include "platform/wait_box.h"
#include "platform/dialog_hook.h"
#include "platform/message_box.h"
#include "platform/paint_pump.h"
#include "platform/socket.h"
#include "support/wait_box_recorder.h"

#include <gtest/gtest.h>

#include <future>
#include <stdexcept>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// The boxes the handler saw: text, the thread it ran on, and how many
// waits had ended by then.
struct SeenBox {
    std::string text;
    std::thread::id thread;
    size_t waitsEnded;
};

class WorkerBoxes : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform::clearShownMessageBoxes();
        m_previous = platform::setMessageBoxHandler([this](const CString& text, UINT type) {
            seen.push_back({text.ToUtf8(), std::this_thread::get_id(), box.waits().size()});
            // The operator presses the box's last button (not its default).
            return type == MB_OKCANCEL ? IDCANCEL : IDOK;
        });
    }
    void TearDown() override
    {
        platform::setMessageBoxHandler(m_previous);
        platform::clearShownMessageBoxes();
    }

    testsupport::WaitBoxRecorder box;
    std::vector<SeenBox> seen;

private:
    platform::MessageBoxHandler m_previous;
};

std::vector<std::string> shownTexts()
{
    std::vector<std::string> out;
    for (const platform::ShownMessageBox& b : platform::shownMessageBoxes())
        out.push_back(b.text.ToUtf8());
    return out;
}

} // namespace

// One wait: the box runs once on the caller's thread with the text and the
// period, and keeps looking at the flag until the worker, which goes on
// only once the box has looked, has set it. The worker's boxes (a plain one
// and a question, which answers its default button at once) show after
// the wait, on the caller's thread, before the caller's own next box.
TEST_F(WorkerBoxes, AWorkersBoxesShowOnTheCallersThreadAfterTheWaitInTheirOrder)
{
    std::promise<void> looked;
    std::shared_future<void> lookedOnce = looked.get_future().share();
    bool signalled = false;
    box.onPoll = [&] {
        if (!signalled) {
            signalled = true;
            looked.set_value();
        }
    };
    std::vector<int> workerAnswers;
    std::thread::id workerThread;
    platform::runBehindWaitBox(CString(L"Working"), 700, [&] {
        workerThread = std::this_thread::get_id();
        lookedOnce.wait();
        workerAnswers.push_back(AfxMessageBox(L"first", MB_OK));
        workerAnswers.push_back(AfxMessageBox(L"second", MB_OKCANCEL));
        workerAnswers.push_back(MessageBox(nullptr, L"third", L"Own caption", MB_OK));
    });
    AfxMessageBox(L"the caller's", MB_OK);

    const auto waits = box.waits();
    ASSERT_EQ(waits.size(), 1u) << "one box for one wait";
    EXPECT_EQ(waits[0].text, "Working");
    EXPECT_EQ(waits[0].pollMs, 700);
    EXPECT_EQ(waits[0].thread, std::this_thread::get_id());
    EXPECT_TRUE(waits[0].sawUnfinished) << "the box ended before the worker";
    EXPECT_GE(waits[0].polls, 2);
    EXPECT_NE(workerThread, std::this_thread::get_id());

    EXPECT_EQ(workerAnswers, (std::vector<int>{IDOK, IDOK, IDOK})) << "a held box answers its default button";
    ASSERT_EQ(seen.size(), 4u);
    const char* order[] = {"first", "second", "third", "the caller's"};
    for (size_t i = 0; i < seen.size(); ++i) {
        EXPECT_EQ(seen[i].text, order[i]);
        EXPECT_EQ(seen[i].thread, std::this_thread::get_id()) << order[i] << " shown on the worker";
        EXPECT_EQ(seen[i].waitsEnded, 1u) << order[i] << " shown while the wait ran";
    }
    // Recorded as any box, with the operator's answer and its own caption.
    const auto shown = platform::shownMessageBoxes();
    ASSERT_EQ(shown.size(), 4u);
    EXPECT_EQ(shown[1].answer, IDCANCEL);
    EXPECT_EQ(shown[2].caption, L"Own caption");
}

// Each wait runs the box once; a worker that shows nothing leaves no box,
// and one that throws has its boxes shown before the exception reaches the
// caller.
TEST_F(WorkerBoxes, EachWaitRunsTheBoxOnceAndAnExceptionFollowsTheBoxes)
{
    platform::runBehindWaitBox(CString(L"one"), 1000, [] {});
    EXPECT_THROW(platform::runBehindWaitBox(CString(L"two"), 500,
                                            [] {
                                                AfxMessageBox(L"before the failure", MB_OK);
                                                throw std::runtime_error("failed");
                                            }),
                 std::runtime_error);
    EXPECT_EQ(box.texts(), (std::vector<std::string>{"one", "two"}));
    EXPECT_EQ(shownTexts(), std::vector<std::string>{"before the failure"});
    EXPECT_EQ(seen.size(), 1u);
}

// The model tests answer through the dialog hook: the held boxes reach a
// script as message box requests, in the order asked.
TEST(WorkerBoxesHook, HeldBoxesReachTheDialogScriptInOrder)
{
    testsupport::WaitBoxRecorder box;
    platform::DialogScript script;
    script.answerButton(platform::DialogKind::MessageBox, IDOK);
    script.answerButton(platform::DialogKind::MessageBox, IDOK);
    platform::runBehindWaitBox(CString(L"w"), 500, [] {
        AfxMessageBox(L"Can not connect to the server!", MB_OK);
        AfxMessageBox(L"again", MB_OK);
    });
    const auto shown = script.shown();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].text, L"Can not connect to the server!");
    EXPECT_EQ(shown[1].text, L"again");
    EXPECT_EQ(script.unexpected(), 0u);
    EXPECT_EQ(script.pending(), 0u);
}

// Without a box installed the wait needs no display and still lasts until
// the worker is done; a hold outside a wait keeps its boxes until replayed.
TEST(WorkerBoxesHook, TheWaitWithoutADisplayAndAHoldOfItsOwn)
{
    platform::clearShownMessageBoxes();
    bool worked = false;
    platform::runBehindWaitBox(CString(L"w"), 1000, [&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        worked = true;
    });
    EXPECT_TRUE(worked);

    platform::MessageBoxHold hold;
    std::thread worker([&] { hold.collect([] { AfxMessageBox(L"later", MB_OK); }); });
    worker.join();
    EXPECT_EQ(hold.size(), 1u);
    EXPECT_TRUE(shownTexts().empty());
    hold.replay();
    EXPECT_EQ(hold.size(), 0u);
    EXPECT_EQ(shownTexts(), std::vector<std::string>{"later"});
    platform::clearShownMessageBoxes();
}

// A pump runs on the thread that installed it only: a worker's exchange
// waits without touching the windows.
TEST(WindowPumps, RunOnlyOnTheThreadThatInstalledThem)
{
    int painted = 0;
    const platform::PaintPump previous = platform::setPaintPump([&] { ++painted; });
    std::thread([] {
        platform::pumpPaint();
        platform::sleepWhilePainting(250);
    }).join();
    EXPECT_EQ(painted, 0);
    platform::pumpPaint();
    EXPECT_EQ(painted, 1);
    platform::sleepWhilePainting(250);
    EXPECT_EQ(painted, 4) << "a slice of at most 100 ms between paints";
    platform::setPaintPump(previous);
}

// A wait for a socket on the pump's thread (a connect, a reply, an echo)
// keeps its time-out and repaints the windows between its slices; one whose
// socket is ready returns at once, and a worker's wait runs no pump.
TEST(WindowPumps, ASocketWaitOnThePumpsThreadRepaintsBetweenSlices)
{
    int pair[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    int painted = 0;
    const platform::PaintPump previous = platform::setPaintPump([&] { ++painted; });
    EXPECT_EQ(platform::waitSocketWritable(pair[0], 5000), 1);
    EXPECT_EQ(painted, 0) << "a ready socket waits for nothing";
    EXPECT_EQ(platform::waitSocketReadable(pair[0], 3 * platform::PAINT_SLICE_MS + 50), 0);
    EXPECT_GE(painted, 2) << "no repaint while the wait lasted several slices";
    // Data that comes during the wait ends it.
    painted = 0;
    std::thread writer([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(2 * platform::PAINT_SLICE_MS + 50));
        EXPECT_EQ(::write(pair[1], "x", 1), 1);
    });
    EXPECT_EQ(platform::waitSocketReadable(pair[0], 60000), 1);
    writer.join();
    EXPECT_GE(painted, 1);
    painted = 0;
    std::thread([&] { EXPECT_EQ(platform::waitSocketReadable(pair[1], 3 * platform::PAINT_SLICE_MS), 0); }).join();
    EXPECT_EQ(painted, 0);
    platform::setPaintPump(previous);
    ::close(pair[0]);
    ::close(pair[1]);
}
