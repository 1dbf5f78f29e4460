// The view's job hand-off without a controller: the work-area and overlap
// checks, the update rules, the steps of the common flow with its refusals,
// the archive's names, and the cursor pane.
#include "view_test_support.h"

#include "orvex/document/bitmap.h"
#include "orvex/settings/advanced_setting.h"
#include "orvex/settings/device.h"
#include "orvex/settings/output_switch.h"
#include "orvex/settings/rd_others_setting.h"
#include "orvex/view/live_job_picture.h"
#include "platform/dialog_hook.h"
#include "platform/local_time.h"
#include "platform/message_pump.h"
#include "shapecore/model/compound.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// A client DC that counts the lines drawn on it (the counter outlives the
// DC, which the runner deletes).
struct CountingDC : CImageDC {
    explicit CountingDC(int& count) : CImageDC(10, 10), lines(count) {}
    BOOL LineTo(int x, int y) override
    {
        ++lines;
        return CImageDC::LineTo(x, y);
    }
    int& lines;
};

// Job hooks that record what the flow asked of the window.
struct RecordingJobHooks : IKJobHooks {
    int runDialog(UINT id, CKDoc*, CKDevice*) override
    {
        events.push_back("dialog " + std::to_string(id));
        return IDCANCEL;
    }
    void setStatusPolling(bool on) override { events.push_back(on ? "polling on" : "polling off"); }
    CDC* createClientDC() override { return new CountingDC(lines); }
    INT_PTR shellOpen(const CString&) override { return shellCode; }
    std::vector<std::string> events;
    INT_PTR shellCode = 33;
    int lines = 0;  // drawn on the client DCs handed out
};

struct JobRig : ViewRig {
    JobRig()
    {
        view->setJobHooks(&hooks);
        view->m_jobStepLog = [this](const CString& line) { steps.push_back(line.ToUtf8()); };
    }
    ~JobRig()
    {
        setOutputToFile(false);
        setTraceOn(false);
    }
    CKDevice* addDevice(int typeCode)
    {
        setting.addDevice(new CKDevice(typeCode, L"dev"));
        setting.setCurrentDevice(setting.getDeviceCount() - 1);
        return setting.getCurrentDevice();
    }
    CKBitmap* addBitmap(CKCompound* parent, double x, double y, double w, double h)
    {
        auto* bmp = new CKBitmap(0, L"b", 0, nullptr, w, h, CKPoint(x, y));
        parent->addChildElement(bmp);
        bmp->syncParent(parent);
        return bmp;
    }
    RecordingJobHooks hooks;
    std::vector<std::string> steps;
};

} // namespace

TEST(ViewJobChecks, WorkAreaEdgesAndWaivers)
{
    JobRig rig;  // no device: 1200 x 1000
    rig.addPath({{-5.0, 0.0}, {1200.0, 1000.0}});
    CKRootCompound* root = rig.doc.getRootCompound();
    EXPECT_FALSE(rig.view->isOutsideWorkArea(root));  // equality is inside
    rig.addPath({{-5.001, 10.0}, {10.0, 10.0}});
    root->invalidateBBox();
    EXPECT_TRUE(rig.view->isOutsideWorkArea(root));

    // A tall drawing: refused but on GU-TORQ-OX, and on G-TORQ-OX with LargerPIC.
    JobRig tall;
    tall.addPath({{0.0, 0.0}, {100.0, 5000.0}});
    CKRootCompound* tallRoot = tall.doc.getRootCompound();
    EXPECT_TRUE(tall.view->isOutsideWorkArea(tallRoot));
    CKDevice* gu = tall.addDevice(70140000);
    ASSERT_TRUE(gu->isGuTorqOx());
    EXPECT_FALSE(tall.view->isOutsideWorkArea(tallRoot));
    CKDevice* g = tall.addDevice(68140000);
    ASSERT_TRUE(g->isGTorqOx());
    EXPECT_TRUE(tall.view->isOutsideWorkArea(tallRoot));
    auto* twy = dynamic_cast<CKTWYAdvancedSetting*>(g->getAdvancedSetting());
    ASSERT_NE(twy, nullptr);
    twy->m_iLargerPIC = 1;
    EXPECT_FALSE(tall.view->isOutsideWorkArea(tallRoot));
}

TEST(ViewJobChecks, OverlapsOnlyAmongDirectMembers)
{
    JobRig rig;
    CKRootCompound* root = rig.doc.getRootCompound();
    // Two overlapping bitmaps inside one group are never looked at.
    auto* group = new CKCompound;
    root->addChildElement(group);
    group->syncParent(root);
    rig.addBitmap(group, 0, 0, 50, 50);
    rig.addBitmap(group, 10, 10, 50, 50);
    EXPECT_FALSE(CKView::hasOverlappingBitmaps(root->getChildElementList()));
    // Top-level: one box wholly inside the other overlaps.
    rig.addBitmap(root, 100, 100, 50, 50);
    EXPECT_FALSE(CKView::hasOverlappingBitmaps(root->getChildElementList()));
    rig.addBitmap(root, 110, 110, 5, 5);
    EXPECT_TRUE(CKView::hasOverlappingBitmaps(root->getChildElementList()));
    EXPECT_FALSE(CKView::hasOverlappingEngraveAreas(root->getChildElementList()));
    EXPECT_FALSE(CKView::hasOverlappingBitmaps(nullptr));
}

TEST(ViewJobRules, EnablingByContentDeviceAndMode)
{
    JobRig rig;
    // Without a device the items stay as they are.
    EXPECT_EQ(rig.view->downloadState(), -1);
    EXPECT_EQ(rig.view->startState(), -1);
    EXPECT_EQ(rig.view->runSettingState(), 1);
    CKDevice* g = rig.addDevice(68140000);
    EXPECT_EQ(rig.view->downloadState(), 0);  // empty document
    dynamic_cast<CKTWYAdvancedSetting*>(g->getAdvancedSetting())->m_iCutModel = 1;
    EXPECT_EQ(rig.view->downloadState(), 1);  // CutModel allows it
    EXPECT_EQ(rig.view->startState(), 0);     // empty and no RD
    rig.addPath({{0, 0}, {10, 10}});
    rig.addDevice(90220000);
    EXPECT_EQ(rig.view->downloadState(), 1);
    EXPECT_EQ(rig.view->previewState(), 1);
    EXPECT_EQ(rig.view->startState(), 1);
    for (DWORD mode : {0x1u, 0x8u, 0x40u, 0x80u, 0x200u}) {
        rig.view->setMode(mode);
        EXPECT_EQ(rig.view->downloadState(), 0) << mode;
        EXPECT_EQ(rig.view->startState(), 0) << mode;
        EXPECT_EQ(rig.view->runSettingState(), 0) << mode;
    }
}

TEST(ViewJobFlow, RunSettingOpensTheRunDialogUnlessOutputToFile)
{
    JobRig rig;
    CKDevice* d = rig.addDevice(59140000);
    d->m_iMachineMode = 2;
    // The run dialog even for an empty document in camera mode.
    rig.view->onRunSetting();
    EXPECT_EQ(rig.hooks.events, std::vector<std::string>{"dialog 203"});
    // With Output To File the checks run: camera mode refuses.
    setOutputToFile(true);
    platform::DialogScript script;
    script.answerButton(platform::DialogKind::MessageBox, IDOK);
    rig.view->onRunSetting();
    ASSERT_EQ(script.shown().size(), 1u);
    EXPECT_EQ(script.shown()[0].text, CString(L"Processing mode error"));
    EXPECT_EQ(rig.hooks.events.size(), 1u);  // nothing more asked of the window
}

TEST(ViewJobFlow, RefusalsStopBeforeAnyRunner)
{
    struct Case {
        const char* name;
        bool outside;
        bool bitmaps;
        int answer;
        const char* text;
    } cases[] = {
        {"outside", true, false, IDOK, "The graph is outside of breadth."},
        {"bitmaps cancelled", false, true, IDCANCEL, "Bitmap staggered"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        JobRig rig;
        rig.addDevice(59140000);
        rig.setting.m_bBmpCompound = true;
        if (c.outside)
            rig.addPath({{0, 0}, {2000, 10}});
        if (c.bitmaps) {
            rig.addBitmap(rig.doc.getRootCompound(), 0, 0, 20, 20);
            rig.addBitmap(rig.doc.getRootCompound(), 5, 5, 20, 20);
        }
        platform::DialogScript script;
        script.answerButton(platform::DialogKind::MessageBox, c.answer);
        rig.view->onPreview();
        ASSERT_EQ(script.shown().size(), 1u);
        EXPECT_EQ(script.shown()[0].text, CString(c.text));
        EXPECT_TRUE(rig.steps.empty());
        EXPECT_TRUE(rig.hooks.events.empty());
    }
}

TEST(ViewJobFlow, PreviewStepsLeavePollingStopped)
{
    JobRig rig;
    rig.addDevice(59140000);
    CKPath* first = rig.addPath({{0, 0}, {10, 10}});
    rig.addPath({{20, 20}, {30, 30}});
    rig.doc.addToSelection(first);
    platform::DialogScript script;
    script.answerButton(platform::DialogKind::MessageBox, IDOK);  // the statistics
    rig.view->onPreview();
    EXPECT_EQ(rig.steps, (std::vector<std::string>{"runner CKArmUTORQJobRunner", "preview", "statistics", "selection",
                                                   "polling off", "run -"}));
    EXPECT_EQ(rig.hooks.events, std::vector<std::string>{"polling off"});
    ASSERT_EQ(script.shown().size(), 1u);
    // Only the selected 10 x 10 diagonal is lit.
    EXPECT_EQ(script.shown()[0].text.Left(28), CString(L"Length of Light_on: 14mm; Le"));
}

// The preview pumps window messages before each drawn piece; an Esc that
// arrives through the pump stops the drawing right there.
TEST(ViewJobPreview, EscapeThroughThePumpStopsTheDrawingWhereItIs)
{
    struct Pumping {
        int calls = 0;
        std::vector<int> linesAtCall;
    };
    // The drawing: five separate diagonals, previewed whole.
    auto makeRig = [](JobRig& rig) {
        rig.addDevice(59140000);
        for (int i = 0; i < 5; ++i)
            rig.addPath({{10.0 * i, 0.0}, {10.0 * i + 5.0, 5.0}});
        rig.doc.SetModifiedFlag(FALSE);
    };

    // A whole preview: how often it pumps, and what it draws.
    int fullCalls = 0;
    int fullLines = 0;
    {
        JobRig rig;
        makeRig(rig);
        platform::DialogScript script;
        script.answerButton(platform::DialogKind::MessageBox, IDOK);  // the statistics
        const platform::MessagePump previous = platform::setMessagePump([&] { ++fullCalls; });
        rig.view->onPreview();
        platform::setMessagePump(previous);
        fullLines = rig.hooks.lines;
        EXPECT_EQ(script.shown().size(), 1u);  // the statistics came
    }
    ASSERT_GT(fullCalls, 4);
    ASSERT_GT(fullLines, 0);

    for (int escapeAt : {1, 3, fullCalls}) {
        SCOPED_TRACE(escapeAt);
        JobRig rig;
        makeRig(rig);
        const int elements = rig.doc.getRootCompound()->getChildElementList()->GetCount();
        Pumping pumping;
        platform::DialogScript script;
        script.answerButton(platform::DialogKind::MessageBox, IDOK);
        const platform::MessagePump previous = platform::setMessagePump([&] {
            pumping.linesAtCall.push_back(rig.hooks.lines);
            if (++pumping.calls == escapeAt)
                rig.view->OnKeyDown(VK_ESCAPE, 1, 0);
        });
        rig.view->onPreview();
        platform::setMessagePump(previous);
        // Stopped at the Esc: no further piece asked for or drawn, and what
        // was drawn before it stays as it was.
        EXPECT_EQ(pumping.calls, escapeAt);
        EXPECT_EQ(rig.hooks.lines, pumping.linesAtCall.back());
        EXPECT_LE(rig.hooks.lines, fullLines);
        // A stopped preview shows no statistics and changes nothing else:
        // the document, its selection, and the polling stays stopped.
        EXPECT_TRUE(script.shown().empty());
        EXPECT_FALSE(rig.doc.IsModified());
        EXPECT_EQ(rig.doc.getSelectCount(), 0);
        EXPECT_EQ(rig.doc.getRootCompound()->getChildElementList()->GetCount(), elements);
        EXPECT_EQ(rig.hooks.events, std::vector<std::string>{"polling off"});
        EXPECT_EQ(rig.steps.back(), "run -");
        EXPECT_FALSE(rig.view->m_bJobRunning);
    }

    // The next preview starts with the flag cleared and runs to its end.
    {
        JobRig rig;
        makeRig(rig);
        rig.view->m_previewProgress.setCancel(true);  // left over from an earlier Esc
        platform::DialogScript script;
        script.answerButton(platform::DialogKind::MessageBox, IDOK);
        rig.view->onPreview();
        EXPECT_EQ(rig.hooks.lines, fullLines);
        EXPECT_EQ(script.shown().size(), 1u);
    }
}

// While the Debug "Trace" toggle is on, a Download draws its moves into the
// view as it writes them: each move, drawn and then waited for by the trace
// delay, reaches the window before the next one is drawn, not only when the
// job ends.
TEST(ViewJobTrace, DownloadShowsEachMoveWhileTheJobIsWritten)
{
    struct LiveHooks : RecordingJobHooks {
        CDC* createClientDC() override
        {
            return new CKLiveJobPicture(400, 300, [this](CKLiveJobPicture&, const RECT& part) {
                shown.push_back(part);
                shownDuringRun.push_back(steps != nullptr && !steps->empty() && steps->back().rfind("run ", 0) == 0);
            });
        }
        std::vector<std::string>* steps = nullptr;
        std::vector<RECT> shown;
        std::vector<bool> shownDuringRun;
    };
    platform::VirtualClock clock;
    platform::ScopedTickClock installed(clock);
    JobRig rig;
    LiveHooks hooks;
    hooks.steps = &rig.steps;
    rig.view->setJobHooks(&hooks);
    rig.addDevice(59140000);
    rig.setting.m_iModifyName = 0;
    rig.setting.m_iTraceDelay = 50;
    // Three separate diagonals: travels and lit moves between them.
    for (int i = 0; i < 3; ++i)
        rig.addPath({{10.0 * i, 0.0}, {10.0 * i + 5.0, 5.0}});
    setOutputToFile(true);  // the job goes into the dump file, no controller
    setTraceOn(true);
    rig.view->runJob(false, false);
    EXPECT_EQ(rig.steps.back(), "run C:\\job.tmp");
    // Every move waited 50 ms: each was shown before the next was drawn,
    // the last one when the job's picture went.
    ASSERT_GE(hooks.shown.size(), 6u);
    const long during = std::count(hooks.shownDuringRun.begin(), hooks.shownDuringRun.end(), true);
    EXPECT_GE(during, static_cast<long>(hooks.shown.size()) - 1);
    EXPECT_GE(clock.sleptMilliseconds(), 50u * hooks.shown.size() - 50u);
    for (const RECT& r : hooks.shown) {
        EXPECT_LT(r.left, r.right);
        EXPECT_LT(r.top, r.bottom);
    }
    rig.view->setJobHooks(&rig.hooks);
}

// The picture a job draws into live: the first move is shown at once, later
// ones when the interval has passed since the last showing (together with
// what came between), the rest when the picture goes.
TEST(ViewJobTrace, LivePictureShowsWhatWasDrawnByTheInterval)
{
    platform::VirtualClock clock;
    platform::ScopedTickClock installed(clock);
    std::vector<RECT> shown;
    {
        CKLiveJobPicture picture(100, 100, [&](CKLiveJobPicture&, const RECT& part) { shown.push_back(part); }, 40);
        picture.MoveTo(10, 10);
        picture.LineTo(20, 10);  // shown at once
        clock.advance(10);
        picture.LineTo(20, 30);  // 10 ms later: kept
        clock.advance(30);
        picture.LineTo(50, 30);  // 40 ms after the first showing: both shown
        picture.MoveTo(90, 90);
        picture.LineTo(95, 95);  // kept until the picture goes
        ASSERT_EQ(shown.size(), 2u);
    }
    ASSERT_EQ(shown.size(), 3u);
    // Each part holds its strokes, a pixel of pen around them.
    const RECT expected[] = {{9, 9, 22, 12}, {19, 9, 52, 32}, {89, 89, 97, 97}};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(shown[i].left, expected[i].left) << i;
        EXPECT_EQ(shown[i].top, expected[i].top) << i;
        EXPECT_EQ(shown[i].right, expected[i].right) << i;
        EXPECT_EQ(shown[i].bottom, expected[i].bottom) << i;
    }
}

// Job commands that arrive through a running preview's pump are ignored:
// the preview goes on to its end, and no second runner is made.
TEST(ViewJobPreview, CommandsThroughThePumpDoNotNest)
{
    JobRig rig;
    rig.addDevice(59140000);
    rig.addPath({{0, 0}, {10, 10}});
    rig.addPath({{20, 20}, {30, 30}});
    platform::DialogScript script;
    script.answerButton(platform::DialogKind::MessageBox, IDOK);
    int calls = 0;
    const platform::MessagePump previous = platform::setMessagePump([&] {
        if (++calls == 1) {
            EXPECT_TRUE(rig.view->m_bJobRunning);
            rig.view->onPreview();
            rig.view->runJob(false, false);  // Download
            rig.view->onStart();
        }
    });
    rig.view->onPreview();
    platform::setMessagePump(previous);
    EXPECT_GT(calls, 1);
    EXPECT_EQ(std::count(rig.steps.begin(), rig.steps.end(), std::string("run -")), 1);
    EXPECT_EQ(rig.hooks.events, std::vector<std::string>{"polling off"});
    EXPECT_EQ(script.shown().size(), 1u);  // the one preview's statistics
    EXPECT_FALSE(rig.view->m_bJobRunning);
    rig.steps.clear();
    rig.view->onPreview();  // free again afterwards
    EXPECT_EQ(std::count(rig.steps.begin(), rig.steps.end(), std::string("run -")), 1);
}

// A close that arrives through a running preview's pump keeps the document
// open (it would be deleted under the running job) and stops the preview;
// once the job is over the document closes as usual.
TEST(ViewJobPreview, CloseThroughThePumpStopsThePreviewAndKeepsTheDocument)
{
    JobRig rig;
    rig.addDevice(59140000);
    for (int i = 0; i < 5; ++i)
        rig.addPath({{10.0 * i, 0.0}, {10.0 * i + 5.0, 5.0}});
    rig.doc.SetModifiedFlag(FALSE);
    platform::DialogScript script;
    int calls = 0;
    BOOL closed = TRUE;
    const platform::MessagePump previous = platform::setMessagePump([&] {
        if (++calls == 2)
            closed = rig.doc.SaveModified();
    });
    rig.view->onPreview();
    platform::setMessagePump(previous);
    EXPECT_FALSE(closed);
    EXPECT_EQ(calls, 2);              // stopped at the close
    EXPECT_TRUE(script.shown().empty());  // no statistics, no save question
    EXPECT_EQ(rig.doc.m_iJobsRunning, 0);
    EXPECT_FALSE(rig.doc.m_bStopJobs);
    EXPECT_TRUE(rig.doc.SaveModified());  // free to close afterwards
}

TEST(ViewJobArchive, NamesAreStampedToTheSecondAndSafe)
{
    JobRig rig;
    rig.setting.setSaveDirectory(L"D:\\jobs");
    rig.doc.SetPathName(L"C:\\work\\sign.dru", FALSE);
    SYSTEMTIME t{};
    t.wYear = 2026;
    t.wMonth = 11;
    t.wDay = 1;
    t.wHour = 1;
    t.wMinute = 15;
    // The old stamp gave 202611115 for both 01:15 and 11:05 of the day.
    EXPECT_EQ(rig.view->archiveBaseName(t, L"Cutter1"), CString(L"D:\\jobs\\2026_11_1\\Cutter1_sign.dru_20261101011500"));
    t.wHour = 11;
    t.wMinute = 5;
    EXPECT_EQ(rig.view->archiveBaseName(t, L"Cutter1"), CString(L"D:\\jobs\\2026_11_1\\Cutter1_sign.dru_20261101110500"));
    // Separators, ".." and control characters never make a path.
    EXPECT_EQ(rig.view->archiveBaseName(t, L"..\\up/x\x01"), CString(L"D:\\jobs\\2026_11_1\\_._up_x__sign.dru_20261101110500"));
}

TEST(ViewJobService, CursorPaneAndShellMessages)
{
    JobRig rig;
    rig.view->getTransformer()->set(2.0, 0.0, 0.0, 0.0, 2.0, 0.0);
    rig.view->m_ptMouse = CPoint(20, 30);
    EXPECT_EQ(rig.view->cursorPositionText(), CString(L"(10.000, 15.000)"));
    // An RD device measuring from the right-bottom corner.
    CKDevice* rd = rig.addDevice(90220000);
    ASSERT_NE(rd->getRDOthersSetting(), nullptr);
    rd->getRDOthersSetting()->m_iLaserStartPosCor = 0;
    EXPECT_EQ(rig.view->cursorPositionText(), CString(L"(10.000, 15.000)"));
    EXPECT_EQ(CKView::shellErrorText(3), CString(L"The specified path was not found. "));
    EXPECT_TRUE(CKView::shellErrorText(33).IsEmpty());
    platform::DialogScript script;
    script.answerButton(platform::DialogKind::MessageBox, IDOK);
    rig.hooks.shellCode = 31;
    rig.view->openJobDump(L"C:\\job.txt");
    ASSERT_EQ(script.shown().size(), 1u);
    EXPECT_EQ(script.shown()[0].text.Left(40), CString(L"There is no application associated with "));
}
