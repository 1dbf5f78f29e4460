// The Run dialog's model: the runner factory, the state query against the
// controller simulator, the work-area and overlap checks, Start into an
// offline file (job name, prompt loop, header values), cancel while running
// and while querying, and the send of offline files to the simulator and to
// the RD library's virtual controller.
#include "settings_test_support.h"

#include "orvex/document/document.h"
#include "orvex/jobs/job_runner.h"
#include "orvex/machine/run_dialog.h"
#include "orvex/machine/runner_factory.h"
#include "orvex/settings/app_setting.h"
#include "platform/file_dialog.h"
#include "rdcam/rdcam.h"
#include "rdcam/virtual_controller.h"
#include "shapecore/model/kelm_base.h"
#include "shapecore/model/line_to.h"
#include "shapecore/model/path.h"
#include "shapecore/model/root_compound.h"

#include <cstring>

namespace {

using R = CKRunDlg;

// The last segment returns to (x, y), so the path closes on its own start: square(10, 10, 20,
// layer) runs through (30, 10), (30, 30) and (10, 30) back to (10, 10). The path comes back as a
// raw pointer, and the callers here hand it straight to the root compound.
CKPath* square(double x, double y, double size, int layer)
{
    auto* p = new CKPath(CKPoint(x, y));
    p->setColorIndex(layer);
    p->addSegment(new CKLineTo(CKPoint(x + size, y)));
    p->addSegment(new CKLineTo(CKPoint(x + size, y + size)));
    p->addSegment(new CKLineTo(CKPoint(x, y + size)));
    p->addSegment(new CKLineTo(CKPoint(x, y)));
    return p;
}

// A path that reports the given kind flags (a bitmap or an engraving area
// as far as the overlap check is concerned).
class KindPath : public CKPath {
public:
    // One diagonal segment is enough, because its two end points span the whole box: KindPath(2,
    // 10, 10, 10) reaches from 10 to 20 on both axes. The type is set last, over whatever the base
    // constructor stored.
    KindPath(int type, double x, double y, double size) : CKPath(CKPoint(x, y))
    {
        addSegment(new CKLineTo(CKPoint(x + size, y + size)));
        m_iType = type;
    }
};

// Settings installed as the program's, a document of one square named
// "a.b.c" and the devices the test adds.
struct RunFixture {
    // The members are already constructed when this body runs. The home folder is emptied first,
    // and the new document is set up only after the shape library is initialized and these
    // settings are the program's. The title has two dots on purpose, because the Start test checks
    // where the name is cut.
    RunFixture()
    {
        clearHome();
        CKKelmBase::initialize();
        previous = setAppSetting(&settings);
        doc.OnNewDocument();
        doc.SetTitle(L"a.b.c");
        layer = doc.getColorPalette()->findOrAddColor(0xFFFFFF);
        doc.getRootCompound()->addChildElement(square(10, 10, 20, layer));
    }
    // The hooks are dropped first, since tests install lambdas that refer to their own locals,
    // which are gone by now. The previous settings go back while this fixture's settings object
    // still exists, because members are destroyed only after this body.
    ~RunFixture()
    {
        setRunHooks({});
        setAppSetting(previous);
        CKKelmBase::cleanUp();
    }
    // Hands back the same pointer so that a test can build the device in the call and still read
    // its record later. With current left at true, the newest device becomes the one the dialog
    // works on.
    CKDevice* add(CKDevice* d, bool current = true)
    {
        const int index = settings.addDevice(d);
        if (current)
            settings.setCurrentDevice(index);
        return d;
    }
    // Declared before doc, so it is destroyed after it: members go in reverse order.
    CKSetting settings;
    CKSetting* previous = nullptr;
    CKDoc doc;
    // Palette index of white, found or added in the constructor. Tests that add more squares reuse
    // it, so all of them share one color index.
    int layer = 0;
};

std::vector<uint8_t> readBytes(const std::string& path)
{
    return fileBytes(std::filesystem::path(path));
}

} // namespace

TEST(RunDialogFactory, TakesTheFirstRowThatHolds)
{
    // 59140000 and 59130000 differ in a single digit and still need different runners, so a match
    // on the leading two digits alone would not do. 90140000 expects the same base runner as
    // 59130000.
    const struct {
        int type;
        const char* runner;
    } cases[] = {
        {54220000, "CKRDLCrunnerbase"},       {53230000, "CKRDLCrunnerbase"},   {58130000, "CKArmRGDJobRunner"},
        {58140000, "CKArmRGDJobRunner"},      {66140000, "CKArmUTORQJobRunner"}, {64140000, "CKArmJOVJobRunner"},
        {43140000, "CKArmXABJobRunner"},      {47140000, "CKArmXABJobRunner"},  {65140000, "CKArmMetalJobRunner"},
        {57140000, "CKArmFYNJobRunner"},      {68140000, "CKArmGTORQJobRunner"}, {70140000, "CKArmGUTORQJobRunner"},
        {59140000, "CKArmUTORQJobRunner"},    {59130000, "CKArmRunnerBase"},    {90140000, "CKArmRunnerBase"},
    };
    RunFixture f;
    for (const auto& c : cases) {
        // The device lives on the stack and is not added to the settings, so both calls work from
        // the device they are given and not from the current one. The runner is declared after it
        // and therefore destroyed before it in each round.
        CKDevice device(c.type, CString(L"d"));
        EXPECT_STREQ(jobRunnerRowFor(&device).className, c.runner) << c.type;
        std::unique_ptr<CKJobRunner> runner = R::createRunner(&device, &f.doc, L"job", &f.settings, nullptr);
        EXPECT_NE(runner, nullptr) << c.type;
    }
}

TEST(RunDialogChecks, WorkAreaAndOverlaps)
{
    // The left and top edges may reach 5 beyond the origin: -5.0 is inside and -5.01 is outside.
    // The right edge has no such margin, as 600.01 already fails against a width of 600. With
    // ignoreY neither the top nor the bottom counts, so a box from -50 to 900 passes a height of
    // 400.
    const struct {
        double left, top, right, bottom;
        bool ignoreY, outside;
    } boxes[] = {
        {-5.0, 0, 100, 100, false, false}, {-5.01, 0, 100, 100, false, true}, {0, -5.0, 100, 100, false, false},
        {0, -5.01, 100, 100, false, true}, {0, 0, 600.01, 100, false, true},  {0, 0, 600, 400, false, false},
        {0, 0, 100, 900, false, true},     {0, 0, 100, 900, true, false},     {0, -50, 100, 900, true, false},
    };
    for (const auto& b : boxes)
        EXPECT_EQ(R::isOutside(CKRect(b.left, b.top, b.right, b.bottom), 600, 400, b.ignoreY), b.outside)
            << b.left << " " << b.top << " " << b.right << " " << b.bottom;

    // A bitmap wholly inside another overlaps whichever comes first; other
    // kinds are not compared; apart boxes do not overlap.
    CKObList list;
    // The first box spans 0 to 100. The second, of the other kind, lies inside it at 10 to 20, and
    // the third is far away at 200 to 210. Kind 2 therefore has only an apart pair and kind 0x20
    // has no partner, which makes both checks below false.
    list.AddTail(new KindPath(2, 0, 0, 100));
    list.AddTail(new KindPath(0x20, 10, 10, 10));
    list.AddTail(new KindPath(2, 200, 200, 10));
    EXPECT_FALSE(R::overlapsInList(&list, 2));
    EXPECT_FALSE(R::overlapsInList(&list, 0x20));
    // This one spans 20 to 30 inside the first box and has the same kind, so the answer for kind 2
    // turns to true.
    list.AddTail(new KindPath(2, 20, 20, 10));
    EXPECT_TRUE(R::overlapsInList(&list, 2));
    CKObList reversed;
    // The same nested pair with the small box first: a check that only asked whether a later box
    // lies inside an earlier one would miss it.
    reversed.AddTail(new KindPath(2, 20, 20, 10));
    reversed.AddTail(new KindPath(2, 0, 0, 100));
    EXPECT_TRUE(R::overlapsInList(&reversed, 2));
}

TEST(RunDialogState, LabelTable)
{
    // For state 12 the detail picks the text: 0 is normal, 1 the door, 16 the cooling. Detail 2
    // has no text, so the function returns false and the caller keeps the label it has.
    const struct {
        uint32_t state;
        uint16_t detail;
        bool changes;
        const char* label;
        bool ready;
    } rows[] = {
        {12, 0, true, "System is normal", true},
        {12, 1, true, "Door is opened, please check it", false},
        {12, 16, true, "Cooling system makes wrong, please check it and the laser power supply", false},
        {12, 2, false, "", false},
        {15, 3, true, "Wrong choice of laser", false},
        {55, 0, true, "System is on wait status", true},
        {2, 0, true, "Systems is running", false},
        {8, 0, true, "System is being back to the origin before run", false},
        {41, 0, true, "Systems is running", false},
        {49, 0, true, "Systems is running", false},
        {50, 0, true, "Systems is running", false},
        {3, 0, true, "System is on pause status", false},
        {43, 0, true, "System is on pause status", false},
        {4, 0, true, "System is normal", true},
    };
    for (const auto& r : rows) {
        CString label;
        // Starts as true so that the rows expecting false prove the function writes it. That
        // includes state 12 with detail 2, where the label stays as it was but ready must still be
        // cleared.
        bool ready = true;
        EXPECT_EQ(R::stateLabel(r.state, r.detail, label, ready), r.changes) << r.state;
        // When nothing changes there is no text to compare, so the row's empty label is not
        // checked.
        if (r.changes) {
            EXPECT_EQ(label.ToUtf8(), r.label) << r.state;
        }
        EXPECT_EQ(ready, r.ready) << r.state;
    }
}

TEST(RunDialogState, QueryAgainstTheSimulator)
{
    // State 12 with detail 2 is the row to note: stateLabel reports no change for it, so the text
    // set by init() stays at "reading" and Start stays off even though the query has ended.
    const struct {
        uint32_t state;
        uint16_t detail;
        const char* label;
        bool start;
    } rows[] = {
        {12, 0, "System is normal", true},  {12, 2, "reading", false},          {55, 0, "System is on wait status", true},
        {43, 0, "System is on pause status", false}, {41, 0, "Systems is running", false},
    };
    for (const auto& row : rows) {
        // A new fixture and a new simulator for each row, so no label, device or connection
        // carries over from the state before.
        RunFixture f;
        armsim::Options o;
        o.state = row.state;
        o.detail = row.detail;
        // The simulator has to be running before the device is made, because the device record
        // takes the port it listens on.
        SimLink link(o);
        CKDevice* d = f.add(newSimDevice(link.sim.port(), L"arm"));
        R dlg(&f.doc, nullptr, &f.settings);
        dlg.init();
        // These three checks belong between init() and waitStateQuery(): the query is still open,
        // so neither the device nor Start may be used and the label holds its interim text.
        EXPECT_FALSE(dlg.isEnabled(R::ID_DEVICE));
        EXPECT_FALSE(dlg.isEnabled(R::ID_START));
        EXPECT_EQ(dlg.getText(R::ID_STATE).ToUtf8(), "reading");
        // Needed before any check of the result, as the label and the buttons are settled only
        // once the query has finished.
        dlg.waitStateQuery();
        EXPECT_EQ(dlg.getText(R::ID_STATE).ToUtf8(), row.label) << row.state;
        EXPECT_EQ(dlg.isEnabled(R::ID_START), row.start) << row.state;
        EXPECT_TRUE(dlg.isEnabled(R::ID_DEVICE));
        EXPECT_EQ(dlg.getText(R::ID_PORT), CString(std::to_wstring(d->getPort()).c_str()));
    }
    // Nobody listening: the connection message, Start stays off unless
    // "Save As Offline File" is checked.
    RunFixture f;
    int port = 0;
    {
        // A simulator is started only to learn a port number. The end of the scope destroys it, so
        // the device below points at a port where nothing answers.
        Sim gone;
        port = gone.port();
    }
    f.add(newSimDevice(port, L"arm"));
    R dlg(&f.doc, nullptr, &f.settings);
    dlg.init();
    dlg.waitStateQuery();
    EXPECT_EQ(dlg.getText(R::ID_STATE).ToUtf8(),
              "Connections is failed,please check the communication setting is all right.");
    EXPECT_FALSE(dlg.isEnabled(R::ID_START));
    // Saving to a file needs no controller, so the check box alone turns Start on after a failed
    // query. Clearing it must turn Start off again, which shows that the failed state is
    // remembered.
    dlg.click(R::ID_SAVE_OFFLINE);
    EXPECT_TRUE(dlg.isEnabled(R::ID_START));
    dlg.click(R::ID_SAVE_OFFLINE);
    EXPECT_FALSE(dlg.isEnabled(R::ID_START));
}

TEST(RunDialogState, RdDeviceHasNoQueryAndCancelWhileQueryingKeepsTheDialog)
{
    RunFixture f;
    CKDevice* rd = f.add(new CKDevice(54220000, CString(L"rd")));
    (void)rd;
    {
        // The scope ends this dialog before the ARM device is added and becomes current. No wait
        // is needed here: an RD device starts no query, so Start is available straight after
        // init() and the state text stays empty.
        R dlg(&f.doc, nullptr, &f.settings);
        dlg.init();
        EXPECT_FALSE(dlg.isQuerying());
        EXPECT_EQ(dlg.getText(R::ID_STATE), CString());
        EXPECT_EQ(dlg.getText(R::ID_PORT), CString());
        EXPECT_TRUE(dlg.isEnabled(R::ID_START));
        EXPECT_FALSE(dlg.isEnabled(R::ID_PLANE));
        EXPECT_FALSE(dlg.isEnabled(R::ID_SPEED));
    }
    armsim::Options o;
    // The 400 ms delay holds the query open long enough for the Cancel click below to arrive while
    // it is still running. Without it the answer could come first and the click would simply close
    // the dialog.
    armsim::Fault slow;
    slow.kind = armsim::FaultKind::Delay;
    slow.group = 15;
    slow.ms = 400;
    o.faults.push_back(slow);
    SimLink link(o);
    f.add(newSimDevice(link.sim.port(), L"arm"));
    Answers answers;
    R dlg(&f.doc, nullptr, &f.settings);
    dlg.init();
    // During a query Cancel only shows a box with the interim state text and leaves the dialog
    // open. The same click after waitStateQuery() closes it with IDCANCEL.
    dlg.click(IDCANCEL);
    EXPECT_EQ(dlg.getResult(), platform::CDialogModel::RESULT_OPEN);
    ASSERT_EQ(answers.boxes.size(), 1u);
    EXPECT_EQ(answers.boxes[0], "reading");
    dlg.waitStateQuery();
    dlg.click(IDCANCEL);
    EXPECT_EQ(dlg.getResult(), IDCANCEL);
}

TEST(RunDialogStart, OfflineJobCarriesNameStartupRepeatAndMode)
{
    RunFixture f;
    // With 1 the job name is asked for at Start. The other Start tests that compile set it to 0
    // and so meet no prompt.
    f.settings.m_iModifyName = 1;
    SimLink link;
    CKDevice* d = f.add(newSimDevice(link.sim.port(), L"arm"));
    Answers answers;
    const std::string out = uspPath("job.VRU");
    answers.path = CString(out.c_str());
    // A blank name is asked again; the second answer is taken.
    int prompts = 0;
    // The hook takes the place of the one installed before it, which is kept in inner and put back
    // after Start. Only the name prompt is played by hand; other dialogs are answered with IDOK.
    platform::DialogHook inner = platform::setDialogHook([&](platform::DialogRequest& r) {
        if (auto* input = dynamic_cast<CKInputStringModel*>(r.model)) {
            EXPECT_EQ(input->getPrompt().ToUtf8(), "Job Name:");
            // The first prompt offers the title cut at its first dot, "a.b.c" giving "a". The
            // second shows the blanks just typed, so a refused name is offered again as it was
            // entered.
            EXPECT_EQ(input->getTextValue().ToUtf8(), prompts == 0 ? "a" : "   ");
            // The counter rises inside the call, so the first pass types blanks and the second "
            // named job ". The outer spaces are there to be trimmed, which the search in the job
            // file checks.
            input->typeText(input->primaryEditId(), prompts++ == 0 ? L"   " : L" named job ");
            input->click(IDOK);
            platform::DialogAnswer a;
            a.result = input->getResult();
            return a;
        }
        platform::DialogAnswer a;
        a.result = IDOK;
        return a;
    });
    // Forgets file dialogs shown earlier, so that the count of one below covers this Start alone.
    platform::clearShownFileDialogs();
    platform::setFileDialogHandler([&](const platform::FileDialogRequest&, CString& path) {
        path = CString(out.c_str());
        return IDOK;
    });
    R dlg(&f.doc, nullptr, &f.settings);
    dlg.init();
    dlg.waitStateQuery();
    dlg.click(R::ID_SERIES);
    dlg.typeText(R::ID_REPEAT, L"3");
    dlg.click(IDOK); // Enter in the repeat edit stores it, the dialog stays
    EXPECT_EQ(dlg.getResult(), platform::CDialogModel::RESULT_OPEN);
    EXPECT_EQ(d->m_iRepeatTime, 3);
    dlg.click(R::ID_ROTATE);
    dlg.click(R::ID_SAVE_OFFLINE);
    dlg.click(R::ID_START);
    // The handler and the hook refer to out and prompts, which are locals of this test, so both
    // are removed before the test ends.
    platform::setFileDialogHandler({});
    platform::setDialogHook(std::move(inner));
    EXPECT_EQ(prompts, 2);
    const auto dialogs = platform::shownFileDialogs();
    ASSERT_EQ(dialogs.size(), 1u);
    // The suggested file name comes from the document title, not from the job name typed at the
    // prompt.
    EXPECT_EQ(dialogs[0].fileName.ToUtf8(), "a"); // cut at the first dot
    EXPECT_EQ(dialogs[0].filter.ToUtf8(), "Ufile (*.VRU)|*.VRU|All Files (*.*)|*.*||");
    // The file start command: the name at 16, the mode word at 56 and the
    // repeat count at 60.
    const std::vector<uint8_t> job = readBytes(out);
    size_t at = 0;
    // Ten bytes are compared for a name of nine characters, so the terminating zero must follow at
    // once and an untrimmed trailing space would not match. The bound of 73 keeps the offsets read
    // below inside the file. If no command matches, the loop ends with at + 73 one past the size
    // and the assertion after it fails.
    while (at + 73 <= job.size() && !(job[at] == 0xA2 && std::memcmp(&job[at + 16], "named job", 10) == 0))
        ++at;
    ASSERT_LE(at + 73, job.size());
    EXPECT_EQ(job[at + 56], 2 | 4); // series, rotate
    // The count is stored low byte first. The shift binds tighter than the or, so bytes 3 and 0
    // give 3 | 0 << 8 = 3.
    EXPECT_EQ(job[at + 60] | job[at + 61] << 8, 3);
    EXPECT_FALSE(dlg.isRunning());
    EXPECT_TRUE(dlg.isEnabled(R::ID_START));
}

// An ARM job carries the repeat count in 16 bits: the edit's 65536 is
// refused for an ARM device with the record, the value and the ranges (its
// count stays), and 65535 is taken.
TEST(RunDialogStart, ARepeatCountTheJobCannotHoldIsRefused)
{
    RunFixture f;
    SimLink link;
    CKDevice* d = f.add(newSimDevice(link.sim.port(), L"arm"));
    Answers answers;
    R dlg(&f.doc, nullptr, &f.settings);
    dlg.init();
    dlg.waitStateQuery();
    dlg.click(R::ID_SERIES);
    dlg.typeText(R::ID_REPEAT, L"65536");
    dlg.click(IDOK);
    ASSERT_FALSE(answers.boxes.empty());
    EXPECT_EQ(answers.boxes.back(),
              "An ARM job cannot hold the device record's \"Repeattime\" of 65536: it makes a repeat count of 65536, "
              "and the job's field holds 0 to 65535. The repeat count takes 1 to 65535.");
    // The refused value must not reach the record, which still holds its starting count of 1. The
    // largest value that fits in 16 bits, 65535, is then stored by the same two steps.
    EXPECT_EQ(d->m_iRepeatTime, 1);
    dlg.typeText(R::ID_REPEAT, L"65535");
    dlg.click(IDOK);
    EXPECT_EQ(d->m_iRepeatTime, 65535);
}

TEST(RunDialogStart, CameraModeIsRefusedAndCancelStopsTheJob)
{
    RunFixture f;
    f.settings.m_iModifyName = 0;
    SimLink link;
    f.add(newSimDevice(link.sim.port(), L"arm"));
    Answers answers;
    R dlg(&f.doc, nullptr, &f.settings);
    dlg.init();
    dlg.waitStateQuery();
    // Camera mode is turned down at Start with a box, before any file is asked for. Going back to
    // the plane mode afterwards lets the same dialog run a job.
    dlg.click(R::ID_CAMERA);
    dlg.click(R::ID_START);
    ASSERT_EQ(answers.boxes.size(), 1u);
    EXPECT_EQ(answers.boxes[0], "Processing mode error");
    dlg.click(R::ID_PLANE);
    // Adds twenty squares 5 wide at steps of 10, from x = 40 to a right edge of 235. The cancel
    // below waits for 10 percent, so the job has to last beyond that point.
    for (int i = 0; i < 20; ++i)
        f.doc.getRootCompound()->addChildElement(square(40 + 10 * i, 40, 5, f.layer));

    // Cancel pressed while the job runs: the compiler stops, nothing is
    // written, the dialog stays and Start comes back.
    const std::string out = uspPath("cancelled.VRU");
    answers.path = CString(out.c_str());
    platform::setFileDialogHandler([&](const platform::FileDialogRequest&, CString& path) {
        path = CString(out.c_str());
        return IDOK;
    });
    int polling = 0;
    // The first function is told when polling goes off or on, the second is called while the job
    // is at work. Clicking Cancel from inside it stands for a user pressing the button during the
    // run; isRunning() keeps it from closing an idle dialog.
    setRunHooks({[&](bool) { ++polling; }, [&] {
                     if (dlg.isRunning() && dlg.getPercent() >= 10)
                         dlg.click(IDCANCEL);
                 }});
    dlg.click(R::ID_SAVE_OFFLINE);
    dlg.click(R::ID_START);
    platform::setFileDialogHandler({});
    EXPECT_TRUE(dlg.isCancelRequested());
    EXPECT_FALSE(std::filesystem::exists(out));
    EXPECT_EQ(dlg.getResult(), platform::CDialogModel::RESULT_OPEN);
    EXPECT_TRUE(dlg.isEnabled(R::ID_START));
    EXPECT_EQ(polling, 1); // stopped, not restarted for an offline file
}

TEST(RunDialogOffline, ArmSendStreamsTheFileToTheController)
{
    RunFixture f;
    const std::filesystem::path store = homeFolder() / "store";
    // The folder must exist before the simulator is given it as the place to store received jobs.
    std::filesystem::create_directories(store);
    armsim::Options o;
    o.storeDir = store.string();
    SimLink link(o);
    f.add(newSimDevice(link.sim.port(), L"arm"));
    f.settings.m_iModifyName = 0;
    Answers answers;
    const std::string job = uspPath("sent.VRU");
    platform::setFileDialogHandler([&](const platform::FileDialogRequest&, CString& path) {
        path = CString(job.c_str());
        return IDOK;
    });
    std::vector<bool> polling;
    setRunHooks({[&](bool on) { polling.push_back(on); }, {}});
    R dlg(&f.doc, nullptr, &f.settings);
    dlg.init();
    dlg.waitStateQuery();
    // The dialog is used twice. The first Start compiles into sent.VRU, then the box is cleared
    // and the same file is chosen as input, so the second Start sends it instead of compiling. The
    // handler returns one path for both the save and the open dialog.
    dlg.click(R::ID_SAVE_OFFLINE);
    dlg.click(R::ID_START); // compiles sent.VRU
    dlg.click(R::ID_SAVE_OFFLINE);
    dlg.click(R::ID_OUTPUT_OFFLINE); // chooses it
    EXPECT_EQ(dlg.getText(R::ID_OFFLINE_PATH).ToUtf8(), job);
    EXPECT_FALSE(dlg.isEnabled(R::ID_SAVE_OFFLINE));
    dlg.click(R::ID_START); // sends it
    platform::setFileDialogHandler({});
    // The simulator finishes the job in its own time, so the stored copy can be compared only
    // after it has reported success.
    EXPECT_TRUE(link.sim.waitFor("job 1 ok"));
    EXPECT_EQ(readBytes((store / "1.bin").string()), readBytes(job));
    // Two Starts give one stop and one restart: saving to a file leaves polling off, and it is on
    // again after the send.
    EXPECT_EQ(polling, (std::vector<bool>{false, true}));
    EXPECT_TRUE(dlg.isEnabled(R::ID_START));
    EXPECT_FALSE(dlg.isRunning());
}

TEST(RunDialogOffline, RdSendInBlocksBusyAndInvalid)
{
    RunFixture f;
    rdcam::resetVirtualController();
    auto* rd = new CKDevice(54220000, CString(L"rd"));
    // The address is packed with the first octet in the highest byte, here 192.168.10.100. The
    // unsigned literals keep the shift by 24 from overflowing a signed int.
    rd->setIpAddress(192u << 24 | 168u << 16 | 10u << 8 | 100u);
    f.add(rd);
    // A valid job file of more than two blocks, written by the library.
    const std::string path = uspPath("job.rd");
    ASSERT_EQ(RD_StrtWFile(CString(path.c_str()).ToNarrow().c_str()), 0);
    // Two hundred commands make the file long enough for at least three blocks of 1024 bytes,
    // which the check against 2048 confirms. The first argument cycles through 0 to 7.
    for (int i = 0; i < 200; ++i)
        ASSERT_EQ(RD_wPListVel(i % 8, 100.0 + i), 0);
    ASSERT_EQ(RD_wSetFileEnd(), 0);
    std::string file;
    {
        const std::vector<uint8_t> bytes = readBytes(path);
        file.assign(bytes.begin(), bytes.end());
    }
    ASSERT_GT(file.size(), 2048u);
    const std::string bad = uspPath("bad.rd");
    // The temporary stream is destroyed at the end of the statement, so the file is flushed and
    // closed before the dialog opens it. At 3000 bytes it is also longer than two blocks, so it is
    // the content that gets it refused.
    std::ofstream(bad, std::ios::binary) << std::string(3000, 'x');

    Answers answers;
    // Each call runs a new dialog, so no state is left from the send before. The handler refers to
    // the chosen path and is removed before the function returns. The answers object is shared,
    // which is why the box count grows from 0 to 3 over the test.
    auto send = [&](const std::string& chosen) {
        platform::setFileDialogHandler([&](const platform::FileDialogRequest& q, CString& p) {
            EXPECT_EQ(q.filter.ToUtf8(), "File (*.rd)|*.rd|All Files (*.*)|*.*||");
            p = CString::FromUtf8(chosen);
            return IDOK;
        });
        R dlg(&f.doc, nullptr, &f.settings);
        dlg.init();
        dlg.click(R::ID_OUTPUT_OFFLINE);
        dlg.click(R::ID_START);
        platform::setFileDialogHandler({});
    };
    send(path);
    EXPECT_TRUE(answers.boxes.empty());
    EXPECT_EQ(rdcam::virtualState().directBytes, file);
    // Adding 1023 before dividing rounds up, so a last partial block counts as one write: 2049
    // bytes give 3 blocks and 2048 give 2.
    EXPECT_EQ(rdcam::callCount("RD_WritePort"), static_cast<int>((file.size() + 1023) / 1024));
    // From a folder whose name the narrow code page cannot carry: the
    // library checks the same file, and it is sent whole.
    const std::filesystem::path odd = std::filesystem::path(uspPath("\u00fcn\u00ef\U0001F600"));
    std::filesystem::create_directories(odd);
    std::filesystem::copy_file(path, odd / "\u00ef.rd");
    // Clears the bytes of the first send, so that the comparison below can only succeed with what
    // the second one delivers.
    rdcam::editVirtualController([](rdcam::VirtualState& s) { s.directBytes.clear(); });
    send((odd / "\u00ef.rd").string());
    EXPECT_TRUE(answers.boxes.empty());
    EXPECT_EQ(rdcam::virtualState().directBytes, file);

    send(bad);
    ASSERT_EQ(answers.boxes.size(), 1u);
    EXPECT_EQ(answers.boxes[0], "Invalidate file");

    ASSERT_TRUE(rdcam::setVirtualStatus(1));
    // The count is taken after the earlier sends and compared again afterwards, which shows that a
    // busy controller receives no block at all and not merely an incomplete file.
    const int writes = rdcam::callCount("RD_WritePort");
    send(path);
    ASSERT_EQ(answers.boxes.size(), 2u);
    EXPECT_EQ(answers.boxes[1], "Systems is running");
    EXPECT_EQ(rdcam::callCount("RD_WritePort"), writes);
    ASSERT_TRUE(rdcam::setVirtualStatus(0));

    // A failing block: the stored text as the text it encodes.
    ASSERT_TRUE(rdcam::failNextCall("RD_WritePort"));
    send(path);
    ASSERT_EQ(answers.boxes.size(), 3u);
    EXPECT_EQ(answers.boxes[2], "\u8f93\u51fa\u8131\u673a\u6587\u4ef6\u51fa\u9519!");
    // The virtual controller is shared by the whole test program, so its state is reset for the
    // tests that follow.
    rdcam::resetVirtualController();
}
