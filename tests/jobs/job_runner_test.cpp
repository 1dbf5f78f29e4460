// The job runner base: the byte sum and count over what is written, failures
// of the sink, progress and cancel, the move statistics and their text,
// preview drawing with a fake clock, traces, and the buffer helpers.
#include <gtest/gtest.h>

#include "orvex/jobs/job_exporter.h"
#include "orvex/jobs/job_runner.h"
#include "orvex/jobs/progress.h"
#include "orvex/settings/device.h"
#include "orvex/settings/setting.h"
#include "platform/dc.h"
#include "platform/file.h"
#include "shapecore/model/exception.h"
#include "shapecore/model/transformer.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// A sink that keeps what it gets and refuses on request.
class MemorySink : public CKJobExporter {
public:
    // Holds the bytes in the order of the write calls; seek() does not move anything here, so a
    // later write still appends.
    std::string bytes;
    bool refuseWrite = false, refuseSeek = false, refuseSeekToEnd = false;
    bool write(const void* data, int length) override
    {
        if (refuseWrite)
            return false;
        bytes.append(static_cast<const char*>(data), static_cast<size_t>(length));
        return true;
    }
    bool seek(int, int) override { return !refuseSeek; }
    bool seekToEnd() override { return !refuseSeekToEnd; }
};

// Fills in the pure virtual steps with empty bodies so that the base can be created on its own.
// The setters put protected state directly to values that ordinary calls would take long to reach,
// such as a checksum just below 2^32.
class TestRunner : public CKJobRunner {
public:
    TestRunner(CKJobExporter* sink, CKSetting* settings = nullptr, CKProgress* progress = nullptr)
        : CKJobRunner(L"job", sink, settings, progress)
    {
    }
    void run(double, double, const wchar_t*) override {}
    void compileElements(CKObList*, void*) override {}
    int getCommandFlags(bool) override { return 0; }
    void beginLayer(CKEngraveSetting*, CKDevice*) override {}
    void setChecksum(uint32_t sum) { m_uChecksum = sum; }
    void setCurrentPosition(const CKPoint& p) { m_ptCurrent = p; }
    void setTraceMinimum(double m) { m_dTraceMinimum = m; }
};

// A listener that answers a fixed value and records what it was given.
class Listener : public CKProgress {
public:
    int answer = 0;
    std::vector<int> seen;
    void setText(CString) override {}
    int setPercent(int percent) override
    {
        seen.push_back(percent);
        return answer;
    }
};

// Passes only if f throws a CKException of the cancelled type with an empty message. Any other
// kind of exception is not caught here and fails the calling test.
void expectCancel(const std::function<void()>& f)
{
    try {
        f();
        ADD_FAILURE() << "no cancel";
    } catch (const CKException& e) {
        EXPECT_EQ(e.getType(), CKException::TYPE_CANCELLED);
        EXPECT_TRUE(e.getMessage().IsEmpty());
    }
}

// A sink failure carries a text and TYPE_NONE, which keeps it apart from a cancel, where the type
// is set and the text is empty.
void expectTransportError(const std::function<void()>& f)
{
    try {
        f();
        ADD_FAILURE() << "no exception";
    } catch (const CKException& e) {
        EXPECT_EQ(e.getMessage().ToUtf8(), "Transporting error.");
        EXPECT_EQ(e.getType(), CKException::TYPE_NONE);
    }
}

} // namespace

TEST(JobRunner, WriteSumsAndCountsBytes)
{
    auto* sink = new MemorySink;
    TestRunner runner(sink);
    const BYTE bytes[] = {0xFF, 0x01};
    runner.write(bytes, 2);
    // 0xFF + 0x01 = 256, which no longer fits in a byte, so this also shows that the sum is not
    // cut to 8 bits.
    EXPECT_EQ(runner.getChecksum(), 256u);
    EXPECT_EQ(runner.getByteCount(), 2);
    // MemorySink::write() does no counting, so this 2 comes from the exporter's base class,
    // through which the runner must send its writes.
    EXPECT_EQ(sink->getByteCount(), 2);

    // Switched off: only the count grows.
    runner.setChecksumOff(true);
    runner.write(bytes, 2);
    EXPECT_EQ(runner.getChecksum(), 256u);
    EXPECT_EQ(runner.getByteCount(), 4);
    EXPECT_EQ(sink->bytes, std::string("\xFF\x01\xFF\x01", 4));

    // The sum wraps modulo 2^32.
    runner.setChecksumOff(false);
    // Starting from the largest 32-bit value, adding 2 gives 2^32 + 1, of which 1 is left.
    runner.setChecksum(0xFFFFFFFFu);
    const BYTE two = 2;
    runner.write(&two, 1);
    EXPECT_EQ(runner.getChecksum(), 1u);
}

TEST(JobRunner, RefusedSinkThrowsTransportingError)
{
    // The raw pointer is kept so that the refusals can be switched on one by one while the runner
    // holds the sink. Each flag affects a single method, so the earlier ones can stay set.
    auto* sink = new MemorySink;
    TestRunner runner(sink);
    const BYTE b = 7;
    sink->refuseWrite = true;
    expectTransportError([&] { runner.write(&b, 1); });
    // The sink counted the refused write as its base does.
    EXPECT_EQ(sink->getByteCount(), 1);
    sink->refuseSeek = true;
    expectTransportError([&] { runner.seek(-3, 1); });
    sink->refuseSeekToEnd = true;
    expectTransportError([&] { runner.seekToEnd(); });
    // A null sink accepts everything.
    TestRunner null(new CKJobExporter);
    null.write(&b, 1);
    null.seek(0, 0);
    null.seekToEnd();
}

TEST(JobRunner, ProgressAndCancel)
{
    Listener progress;
    TestRunner runner(new CKJobExporter, nullptr, &progress);
    // The fraction is cut off, not rounded: 99.9 reaches the listener as 99, so 100 is not shown
    // before the work is done.
    runner.reportProgress(99.9);
    // An answer of 2 is not zero and still lets the job go on; the cancel below comes from an
    // answer of 1.
    progress.answer = 2;
    runner.reportProgress(12.0);
    EXPECT_EQ(progress.seen, (std::vector<int>{99, 12}));
    // The answer stays at 1 after this, so the checkCancel() call without a cancel listener would
    // throw if it asked the progress listener instead.
    progress.answer = 1;
    expectCancel([&] { runner.reportProgress(50.0); });

    // checkCancel asks only a cancel listener, with 1.
    runner.checkCancel();
    Listener cancel;
    runner.setCancelListener(&cancel);
    runner.checkCancel();
    EXPECT_EQ(cancel.seen, std::vector<int>{1});
    cancel.answer = 1;
    expectCancel([&] { runner.checkCancel(); });

    // Without a progress listener a report must simply do nothing.
    TestRunner silent(new CKJobExporter);
    silent.reportProgress(10.0);
}

TEST(JobRunner, MoveTimesByKind)
{
    // Here d is the distance, vs, vc and ve are the start, cruising and end speeds, and a is the
    // acceleration. Each kind uses only some of them, and the rows leave the others at 0. Kind
    // 0x87 has no ramp: 100 mm at 50 mm/s take 2 s. Kind 0x83 speeds up to ve: the ramp is 10 * 10
    // / (2 * 10) = 5 mm and lasts 10 / 10 = 1 s, so 15 mm leave 10 mm at full speed, 2 s in all.
    struct Case {
        BYTE kind;
        double d, vs, vc, ve, a, seconds;
    } cases[] = {
        {0x87, 100.0, 0, 50, 0, 1, 2.0},
        // Ramp length 5 equals d: the ramp alone.
        {0x83, 5.0, 0, 0, 10, 10, 1.0},
        {0x83, 15.0, 0, 0, 10, 10, 2.0},
        {0x83, 0.000001, 0, 0, 10, 10, 0.0},
        // 0 -> 20 -> 0 at 10: ramps of 20 mm each, 2 s each, 60 mm cruising at 20.
        {0x81, 100.0, 0, 20, 0, 10, 2.0 + 2.0 + 3.0},
        {0x81, 40.0, 0, 20, 0, 10, 4.0},
        {0x81, 0.000001, 0, 20, 0, 10, 0.0},
        // Run at 10, slow to 0 at 10: 5 mm of ramp, 1 s; 10 mm more at 10.
        {0x85, 15.0, 10, 0, 0, 10, 2.0},
        {0x85, 5.0, 10, 0, 0, 10, 1.0},
        {0x85, 0.0, 10, 0, 0, 10, 0.0},
    };
    // The tolerance is far below what a distance of 0.000001 mm would take at these speeds, about
    // 1e-7 s, so those rows pass only if such a distance counts as no move at all.
    for (const Case& c : cases)
        EXPECT_NEAR(moveTime(c.kind, c.d, c.vs, c.vc, c.ve, c.a), c.seconds, 1e-12) << int(c.kind) << " d=" << c.d;
}

TEST(JobRunner, MoveStatisticsAndTheirText)
{
    TestRunner runner(new CKJobExporter);
    // Switched off: nothing is added.
    runner.addMoveStatistics(CKPoint(0, 0), CKPoint(100, 0), true, 0x87, 0, 50, 0, 1);
    EXPECT_EQ(runner.getLightOnLength(), 0.0);
    EXPECT_EQ(runner.getLightOnTime(), 0.0);

    // The call made while statistics were off must leave no trace, so the totals below come from
    // the next three moves alone.
    runner.setStatistics(true);
    runner.addMoveStatistics(CKPoint(0, 0), CKPoint(60, 80), true, 0x87, 0, 50, 0, 1);        // 100 mm, 2 s
    runner.addMoveStatistics(CKPoint(0, 0), CKPoint(0, 15), false, 0x83, 0, 0, 10, 10);       // 15 mm, 2 s
    runner.addMoveStatistics(CKPoint(0, 0), CKPoint(0, 100.6), false, 0x87, 0, 1.006, 0, 1);  // 100 s
    // The third argument chooses the totals. The light-on move adds hypot(60, 80) = 100 mm and 100
    // / 50 = 2 s; the two light-off moves add 15 + 100.6 = 115.6 mm and 2 + 100.6 / 1.006 = 102 s.
    EXPECT_DOUBLE_EQ(runner.getLightOnLength(), 100.0);
    EXPECT_DOUBLE_EQ(runner.getLightOnTime(), 2.0);
    EXPECT_DOUBLE_EQ(runner.getLightOffLength(), 115.6);
    EXPECT_NEAR(runner.getLightOffTime(), 102.0, 1e-9);
    // 104 s: 1'44 as it is, 114.4 s = 1'54 with the factor of 1.1; 115.6 mm rounds up.
    EXPECT_EQ(runner.getStatisticsText(1.0).ToUtf8(),
              "Length of Light_on: 100mm; Length of Light_off: 116mm; Estimated: 1'44.");
    EXPECT_EQ(runner.getStatisticsText(1.1).ToUtf8(),
              "Length of Light_on: 100mm; Length of Light_off: 116mm; Estimated: 1'54.");
}

TEST(JobRunner, BufferHelpers)
{
    TestRunner runner(new CKJobExporter);
    struct Case {
        const wchar_t* text;
        int width;
        std::vector<BYTE> bytes;
    } strings[] = {
        {L"AB", 4, {0x41, 0x42, 0, 0}},
        {L"ABCDE", 4, {0x41, 0x42, 0x43, 0x44}},
        {L"", 2, {0, 0}},
        {L"\u0141", 1, {0x41}},  // the low 8 bits of the character
    };
    for (const Case& c : strings) {
        // The buffer is filled with 0xEE first, so the zeros after a short text prove that
        // putString() writes the padding itself. A text longer than the width is cut, with no
        // terminating zero.
        std::vector<BYTE> out(c.bytes.size(), 0xEE);
        runner.putString(out.data(), CString(c.text), c.width);
        EXPECT_EQ(out, c.bytes) << CString(c.text).ToUtf8();
    }
    BYTE buffer[4] = {0xEE, 0xEE, 0xEE, 0xEE};
    // The low byte goes first and the result points just behind the last byte written, so calls
    // can be chained. With a width of 3 the top byte 0x01 is dropped and the fourth place keeps
    // its 0xEE.
    EXPECT_EQ(runner.putInt(buffer, 0x01020304, 3), buffer + 3);
    EXPECT_EQ(std::vector<BYTE>(buffer, buffer + 4), (std::vector<BYTE>{0x04, 0x03, 0x02, 0xEE}));
    // A negative value is stored in two's complement: -2 is 0xFFFFFFFE, so FE comes first.
    runner.putInt(buffer, -2, 4);
    EXPECT_EQ(std::vector<BYTE>(buffer, buffer + 4), (std::vector<BYTE>{0xFE, 0xFF, 0xFF, 0xFF}));
}

TEST(JobRunner, DevicePulsesPerMm)
{
    TestRunner runner(new CKJobExporter);
    // Without a device the answer is 0 and not a failure, so a caller that divides by it must test
    // for that first.
    EXPECT_EQ(runner.getDevice(), nullptr);
    EXPECT_EQ(runner.getPulsesPerMmX(), 0.0);
    CKDevice device;
    // The factor for an axis is m_uiRp / m_dRl: 10000 / 50 = 200 for Y and 1000 / 10 = 100 for U.
    // All three differ, so a mixed-up axis would show, and the largest one is that of Y.
    auto* x = new CKMotorSetting;
    x->m_uiRp = 6400;
    x->m_dRl = 72.0;
    auto* y = new CKMotorSetting;
    y->m_uiRp = 10000;
    y->m_dRl = 50.0;
    auto* u = new CKMotorSetting;
    u->m_uiRp = 1000;
    u->m_dRl = 10.0;
    device.setMotor(CKDevice::AXIS_X, x);
    device.setMotor(CKDevice::AXIS_Y, y);
    device.setMotor(CKDevice::AXIS_U, u);
    runner.setDevice(&device);
    EXPECT_EQ(runner.getDevice(), &device);
    EXPECT_DOUBLE_EQ(runner.getPulsesPerMmX(), 6400.0 / 72.0);
    EXPECT_DOUBLE_EQ(runner.getPulsesPerMmY(), 200.0);
    EXPECT_DOUBLE_EQ(runner.getPulsesPerMmU(), 100.0);
    EXPECT_EQ(runner.getPulsesPerMmZ(), 0.0);  // no Z motor
    EXPECT_DOUBLE_EQ(runner.getLargestPulsesPerMm(), 200.0);
}

namespace {

// A runner in front of a recording device context. Members are initialised in the order they are
// declared, so settings must stay above runner, which is given its address.
struct PreviewFixture {
    CKSetting settings;
    TestRunner runner{new CKJobExporter, &settings};
    CDC* dc = new CDC;
    CKTransformer scale{10, 0, 0, 0, 10, 0};  // 10 device units per mm
    std::vector<DWORD> sleeps;

    PreviewFixture()
    {
        // Waits are recorded instead of slept, so the tests check times without taking any. The
        // lambda captures this, so a fixture must not be copied or moved.
        runner.setSleepFunction([this](DWORD ms) { sleeps.push_back(ms); });
    }
    std::vector<CDC::CallKind> kinds() const
    {
        std::vector<CDC::CallKind> k;
        for (const auto& c : dc->getCalls())
            k.push_back(c.kind);
        return k;
    }
    // The colour of the pen each line or arc was drawn with, in order.
    std::vector<COLORREF> pens() const
    {
        std::vector<COLORREF> p;
        // This value cannot come from RGB(), which leaves the top byte 0, so a line drawn before
        // any pen was selected stands out.
        COLORREF current = 0xFFFFFFFF;
        for (const auto& c : dc->getCalls()) {
            if (c.kind == CDC::CALL_SELECTPEN)
                current = static_cast<COLORREF>(c.value);
            else if (c.kind == CDC::CALL_LINETO || c.kind == CDC::CALL_ARCTO)
                p.push_back(current);
        }
        return p;
    }
};

} // namespace

TEST(JobRunnerPreview, NothingWithoutAPreviewMode)
{
    PreviewFixture f;
    f.runner.drawPreviewMove(CKPoint(0, 0), CKPoint(10, 0), true, 3);
    f.runner.drawPreviewArc(CKPoint(0, 0), CKPoint(10, 0), CKPoint(5, 0), 5, true, true, 3);
    EXPECT_FALSE(f.runner.isPreviewOn());
    // The device context was not handed to setPreview() in this test, so it is deleted here; the
    // tests that hand it over do not delete it.
    delete f.dc;
}

TEST(JobRunnerPreview, FastPreviewDrawsMovesWithTheirPens)
{
    PreviewFixture f;
    f.runner.setPreview(f.dc, &f.scale, true, 0);
    f.runner.drawPreviewMove(CKPoint(1, 2), CKPoint(3, 4), true, 3);   // power pen 3: red 63
    f.runner.drawPreviewMove(CKPoint(3, 4), CKPoint(5, 6), true, -1);  // red colour pen
    f.runner.drawPreviewMove(CKPoint(5, 6), CKPoint(0, 0), false, 3);  // light off: blue
    f.runner.drawPreviewMove(CKPoint(0, 0), CKPoint(1, 1), true, 99);  // beyond the table: the last pen
    EXPECT_EQ(f.pens(), (std::vector<COLORREF>{RGB(63, 0, 0), RGB(255, 0, 0), RGB(0, 0, 255), RGB(255, 0, 0)}));
    // Each move selects its pen and puts the one before back.
    LOGPEN current{};
    ASSERT_TRUE(f.dc->GetCurrentPen()->GetLogPen(&current));
    EXPECT_EQ(current.lopnColor, RGB(63, 0, 0));
    const auto& calls = f.dc->getCalls();
    // The count fits 3 calls for the first move (select, MoveTo, LineTo), which has no earlier pen
    // to put back, and 4 for each of the other three: 3 + 3 * 4 = 15. That is also why the pen of
    // the first move is the one left selected.
    ASSERT_EQ(calls.size(), 15u);
    EXPECT_EQ(calls[1].kind, CDC::CALL_MOVETO);
    EXPECT_EQ(calls[1].points[0], CPoint(10, 20));
    EXPECT_EQ(calls[2].kind, CDC::CALL_LINETO);
    EXPECT_EQ(calls[2].points[0], CPoint(30, 40));
    // No arcs in fast preview, and no waits.
    f.runner.drawPreviewArc(CKPoint(0, 0), CKPoint(10, 0), CKPoint(5, 0), 5, true, true, 3);
    // The count must not change, as an arc in fast preview makes no call at all, not even a pen
    // selection.
    EXPECT_EQ(f.dc->getCalls().size(), 15u);
    EXPECT_TRUE(f.sleeps.empty());
}

TEST(JobRunnerPreview, AnimatedMovesStepAndWait)
{
    // Waits are whole milliseconds. At 300 mm/s the single wait is 1000 / 300 = 3 ms. At 6000 mm/s
    // a 2 mm step would last a third of a millisecond, which becomes 0, so the move is drawn in
    // one line; 1000 / 6000 is 0 as well, yet the wait is still 1 ms.
    struct Case {
        double length;
        int speed;
        int lines;                  // LineTo calls
        std::vector<DWORD> sleeps;  // waits, in order
    } cases[] = {
        // 1 mm: no step, one line, then one wait of 1000 / speed.
        {1.0, 1000, 1, {1}},
        {1.0, 300, 1, {3}},
        // 10 mm at 1000 mm/s: 5 steps of 2 mm, 2 ms each, then the last line.
        {10.0, 1000, 6, {2, 2, 2, 2, 2}},
        // 10 mm at 6000 mm/s: 5 steps would wait 0 ms: one line and 1 ms.
        {10.0, 6000, 1, {1}},
    };
    for (const Case& c : cases) {
        PreviewFixture f;
        // The animation needs both this setting and a preview that is not fast, hence the false
        // passed to setPreview() below.
        f.settings.m_iPreviewSpeedSet = 1;
        f.settings.m_iPreviewSpeedS = c.speed;
        f.runner.setPreview(f.dc, &f.scale, false, 0);
        f.runner.drawPreviewMove(CKPoint(0, 0), CKPoint(c.length, 0), true, 0);
        int lines = 0;
        for (const auto& call : f.dc->getCalls())
            lines += call.kind == CDC::CALL_LINETO;
        EXPECT_EQ(lines, c.lines) << c.length << " at " << c.speed;
        EXPECT_EQ(f.sleeps, c.sleeps) << c.length << " at " << c.speed;
        // However many steps were drawn, the last line must end exactly on the target, x = 100 for
        // 10 mm.
        EXPECT_EQ(f.dc->GetCurrentPosition(), CPoint(static_cast<int>(c.length * 10), 0));
    }
    // A light-off move is never animated.
    PreviewFixture off;
    off.settings.m_iPreviewSpeedSet = 1;
    off.runner.setPreview(off.dc, &off.scale, false, 0);
    off.runner.drawPreviewMove(CKPoint(0, 0), CKPoint(10, 0), false, 0);
    EXPECT_TRUE(off.sleeps.empty());
}

TEST(JobRunnerPreview, CancelStopsTheAnimation)
{
    PreviewFixture f;
    f.settings.m_iPreviewSpeedSet = 1;
    f.settings.m_iPreviewSpeedS = 1000;
    f.runner.setPreview(f.dc, &f.scale, false, 0);
    Listener cancel;
    f.runner.setCancelListener(&cancel);
    // Replaces the recording function of the fixture: the first wait itself raises the cancel. The
    // test before step one is answered 0, the one before step two is answered 1 and throws, so
    // three more steps and the final line are not drawn.
    f.runner.setSleepFunction([&](DWORD) { cancel.answer = 1; });
    expectCancel([&] { f.runner.drawPreviewMove(CKPoint(0, 0), CKPoint(10, 0), true, 0); });
    // One step was drawn and waited before the next cancel test.
    EXPECT_EQ(cancel.seen.size(), 2u);
}

TEST(JobRunnerPreview, ArcsInTheDelayMode)
{
    PreviewFixture f;
    f.runner.setPreview(f.dc, &f.scale, false, 25);
    f.runner.drawPreviewArc(CKPoint(10, 5), CKPoint(5, 10), CKPoint(5, 5), 5, true, true, 15);
    f.runner.drawPreviewArc(CKPoint(10, 5), CKPoint(5, 0), CKPoint(5, 5), 5, false, false, 15);
    EXPECT_EQ(f.pens(), (std::vector<COLORREF>{RGB(255, 0, 0), RGB(0, 0, 255)}));
    std::vector<CDC::DrawCall> arcs;
    std::vector<int> directions;
    for (const auto& c : f.dc->getCalls()) {
        if (c.kind == CDC::CALL_ARCTO)
            arcs.push_back(c);
        if (c.kind == CDC::CALL_SETARCDIRECTION)
            directions.push_back(c.value);
    }
    ASSERT_EQ(arcs.size(), 2u);
    // The first two points are the corners of the box around the full circle, centre 5 plus and
    // minus radius 5, scaled by 10; then come the start and the end of the arc.
    EXPECT_EQ(arcs[0].points, (std::vector<CPoint>{CPoint(0, 0), CPoint(100, 100), CPoint(100, 50), CPoint(50, 100)}));
    EXPECT_EQ(directions, (std::vector<int>{AD_COUNTERCLOCKWISE, AD_CLOCKWISE}));
    // The delay of 25 ms is waited once per arc, whether it is drawn in red or in blue.
    EXPECT_EQ(f.sleeps, (std::vector<DWORD>{25, 25}));

    // A transformer that flips y still gives the box in order.
    PreviewFixture flip;
    // Here y becomes 100 - y, so the box from 0 to 10 turns into 100 to 90. The corners must be
    // sorted after the transformation for the smaller value, 90, to come first.
    CKTransformer mirror(1, 0, 0, 0, -1, 100);
    flip.runner.setPreview(flip.dc, &mirror, false, 0);
    flip.runner.drawPreviewArc(CKPoint(10, 5), CKPoint(5, 10), CKPoint(5, 5), 5, true, true, 0);
    for (const auto& c : flip.dc->getCalls()) {
        if (c.kind == CDC::CALL_ARCTO) {
            EXPECT_EQ(c.points[0], CPoint(0, 90));
        }
    }
    EXPECT_TRUE(flip.sleeps.empty());  // no delay given
}

TEST(JobRunner, TraceLines)
{
    const std::filesystem::path path = std::filesystem::path(std::getenv("ORVEX_HOME")) / "trace.txt";
    CKDevice machine;
    auto* x = new CKMotorSetting;
    // X and Y get different pulse factors, so each traced number shows which axis was used: rows
    // go by X, columns by Y.
    x->m_uiRp = 100;
    x->m_dRl = 1.0;
    machine.setMotor(CKDevice::AXIS_X, x);
    auto* y = new CKMotorSetting;
    y->m_uiRp = 10;
    y->m_dRl = 1.0;
    machine.setMotor(CKDevice::AXIS_Y, y);
    TestRunner runner(new CKJobExporter);
    runner.setDevice(&machine);
    {
        CStdioFile file(path.string().c_str(), CFile::modeCreate | CFile::modeWrite | CFile::typeText);
        runner.setCurrentPosition(CKPoint(1.0, 2.0));
        runner.setTraceMinimum(12);
        runner.traceRow(&file, 3, 3.5);    // 2.5 mm * 100
        // The move leads down from y = 2 to 0, yet the pulse count is traced as 20, without a
        // sign.
        runner.traceColumn(&file, 4, 0.0); // 2 mm * 10, minimum back at 65536
        file.Close();
    }
    // Read in binary mode so that the line ends are compared as they stand in the file.
    std::ifstream in(path, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "***row=3, pulse=250, min=12, numberOfLines=1\r\n"
                    "***col=4, pulse=20, min=65536, numberOfLines=1\r\n");
}
