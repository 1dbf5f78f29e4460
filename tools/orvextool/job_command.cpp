// orvextool job: a document compiled by the device's job compiler (the
// runner factory's choice) as the program's run does it, into an offline file (compile) or sent to a controller
// (download), with an optional drawing of the job as the view's fast
// preview. The settings and devices are loaded as at start-up and never
// written back; message boxes are lines "box: TEXT" on standard error,
// questions answered Yes unless --no.
#include "orvex/armctl/arm_output_data.h"
#include "orvex/armctl/arm_runner_base.h"
#include "orvex/armctl/gutorq_runner.h"
#include "orvex/armctl/link_texts.h"
#include "orvex/document/document.h"
#include "orvex/jobs/progress.h"
#include "orvex/machine/runner_factory.h"
#include "orvex/rdctl/rd_runner_base.h"
#include "orvex/res/string_ids.h"
#include "orvex/settings/app_setting.h"
#include "orvex/settings/default_work_area.h"
#include "orvex/settings/device.h"
#include "orvex/settings/output_switch.h"
#include "orvex/settings/setting.h"
#include "orvex/view/view.h"
#include "orvex/view/view_stand_in.h"
#include "platform/dc_cairo.h"
#include "platform/file_dialog.h"
#include "platform/message_box.h"
#include "shapecore/model/kelm_base.h"
#include "shapecore/model/transformer.h"
#include "tools/common/command_table.h"
#include "tools/orvextool/arm_tool.h"
#include "tools/orvextool/doc_session.h"
#include "tools/orvextool/job_view_command.h"
#include "tools/orvextool/record_use.h"
#include "tools/orvextool/tool_args.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace {

using orvextool::fail;
using orvextool::filePath;

using orvextool::CancelAt;
using orvextool::parseLong;

// The device's job compiler from the runner factory; null (with the reason
// on standard error) when the factory names a compiler the program does not
// have.
std::unique_ptr<CKJobRunner> makeRunner(CKDevice* d, CKDoc* doc, const CString& name, CKSetting* setting,
                                        CKProgress* progress)
{
    // Both runJob and drawPreview build their compilers here; the preview passes a null progress
    // because nothing reports on or cancels that run. The message reads the class name from the
    // factory's row, which is filled in even for a compiler that cannot be made.
    std::unique_ptr<CKJobRunner> runner = createJobRunner(d, doc, name, nullptr, setting, progress);
    if (runner == nullptr) {
        fail(1, std::string("job: device model ") + orvextool::utf8(d->getModelName().GetString()) +
                    " is compiled by " + jobRunnerRowFor(d).className + ", which is not built yet");
    }
    return runner;
}

// The defaults double as "not given" marks: a null pointer, or -1 for a number whose valid values
// start at 0. jobCommand fills the struct and checks it before runJob sees it. The char pointers
// point straight into argv, so nothing here has to be freed.
struct JobArgs {
    const char* doc = nullptr;
    const char* out = nullptr;
    const char* preview = nullptr;
    const char* offline = nullptr;
    const char* record = nullptr;
    std::string host = "127.0.0.1";
    long port = -1;
    long timeout = 2000;
    long device = -1;
    long cancelAt = -1;
    bool noPing = false;
    bool paramsOk = false;
    bool no = false;
};

// The settings of the command: loaded as at start-up, installed as the
// program's while the command runs, with the geometry kernel started.
class JobSession {
public:
    // The geometry kernel is started before any setting is loaded, and the previous application
    // setting is kept for the destructor to put back.
    JobSession()
    {
        CKKelmBase::initialize();
        m_setting.loadAll();
        orvextool::resultUses(&m_setting);
        m_previous = setAppSetting(&m_setting);
    }
    ~JobSession()
    {
        // The old application setting goes back before m_setting is destroyed, so the global
        // pointer does not outlive the object it names. Members are destroyed after this body has
        // run.
        setAppSetting(m_previous);
        CKKelmBase::cleanUp();
    }
    // Not copyable: the global setting holds the address of this object's m_setting, and a second
    // destructor would clean up the kernel twice.
    JobSession(const JobSession&) = delete;
    JobSession& operator=(const JobSession&) = delete;
    CKSetting& setting() { return m_setting; }

private:
    CKSetting m_setting;
    CKSetting* m_previous = nullptr;
};

// Draws the job as the view's fast preview into an image of the device's
// work area at 2 pixels per mm on white, saved as PNG.
bool drawPreview(CKDoc& doc, const CString& name, CKSetting& setting, CKDevice* device, const std::string& png)
{
    CKRect area = noDeviceWorkArea();
    if (device != nullptr)
        area = device->getWorkArea();
    // Sizes are rounded up so that a fraction of a pixel at the edge still fits: a width of 300.3
    // mm gives 600.6 and so 601 pixels. The lower limit of 1 keeps an empty area from asking for
    // an image without pixels.
    const int width = std::max(1, static_cast<int>(std::ceil((area.right - area.left) * 2.0)));
    const int height = std::max(1, static_cast<int>(std::ceil((area.bottom - area.top) * 2.0)));
    // A raw pointer because setPreview hands the image to the runner. Until that call each early
    // return has to delete it; after it, deleting it here would free it twice.
    auto* image = new CImageDC(width, height, RGB(255, 255, 255));
    if (!image->IsValid()) {
        delete image;
        std::fprintf(stderr, "orvextool: job: the work area cannot be drawn at %dx%d\n", width, height);
        return false;
    }
    image->setRecording(false);
    CKTransformer toImage;
    // Scales by 2 and moves the top left corner of the work area to pixel (0, 0). With left = -10
    // the offset is +20, so x = -10 lands on 0 and x = 40 on 100.
    toImage.set(2.0, 0.0, -2.0 * area.left, 0.0, 2.0, -2.0 * area.top);
    std::unique_ptr<CKJobRunner> runner = makeRunner(device, &doc, name, &setting, nullptr);
    if (runner == nullptr) {
        delete image;
        return false;
    }
    runner->setPreview(image, &toImage, true, 0); // the runner owns the image now
    runner->run(0.0, 100.0, nullptr);
    // An unfinished drawing is not saved, so a PNG already at that path is left as it was. The
    // image goes away with the runner on this return.
    if (!runner->isJobDone()) {
        fail(1, "job: the preview was not drawn, so " + png + " was not written");
        return false;
    }
    // Saving has to happen while the runner is still in scope, since its destruction takes the
    // image along. errno is read straight after the failed save, before another call can change
    // it.
    if (!image->SaveAsPng(png.c_str())) {
        std::fprintf(stderr, "orvextool: job: %s\n", orvextool::cannotWrite(png, errno).c_str());
        return false;
    }
    return true;
}

// A run that did not finish its job: its boxes said why (a refusal, a
// failure, an empty drawing); the command names what was not done.
int notDone(bool download, const JobArgs& a, const CancelAt& progress)
{
    // a.out is read only for a compile; a download has no output file and the pointer is null
    // there.
    const std::string what = download ? std::string("no job downloaded")
                                      : "no job written to " + orvextool::utf8(filePath(a.out));
    // A cancelled compile gives "job compile: cancelled; no job written to PATH". Without a cancel
    // the middle part is empty, and the box printed earlier has the reason.
    return fail(1, std::string(download ? "job download: " : "job compile: ") +
                       (progress.cancelled() ? "cancelled; " : "") + what);
}

// Returns the exit code of the command: 0 when the job and the extras asked for are done, 1
// otherwise. The locals are declared in order of dependence, because each is destroyed before
// those declared above it.
int runJob(bool download, const JobArgs& a)
{
    // Declared first so that it is destroyed last: the document, view and runner below use its
    // settings and the kernel it started.
    JobSession session;
    CKSetting& setting = session.setting();
    CKDevice* device = nullptr;
    // Holds a device only when the default one is made below. Devices that come from the settings
    // are only borrowed through the plain pointer, so they must not be put in here.
    std::unique_ptr<CKDevice> owned;
    if (a.device >= 0) {
        device = setting.getDevice(static_cast<int>(a.device));
        if (device == nullptr)
            return fail(1, "job: there is no device " + std::to_string(a.device));
        device->noteFilesUsed();
    } else {
        // Without --device the current device of the settings is used, and the default ARM device
        // only when there is no current one. From here on device is not null.
        device = setting.getCurrentDevice();
        if (device == nullptr) {
            owned.reset(CKDevice::newDefaultArmDevice());
            device = owned.get();
        }
    }
    // Looks at the factory's row before the document is opened, so a device without a compiler is
    // refused without loading anything. makeRunner still tests its own result.
    if (jobRunnerRowFor(device).make == nullptr)
        return fail(1, std::string("job: device model ") + orvextool::utf8(device->getModelName().GetString()) +
                           " is compiled by " + jobRunnerRowFor(device).className + ", which is not built yet");

    // Boxes are recognised by their text, so these two strings must come from the same lookup as
    // the text the runner shows. The box script refers to them by reference and is declared after
    // them, so they outlive it.
    const CString mismatch = armLinkString(IDS_PARAMETERS_MISMATCH);
    const CString offlineQuestion = armLinkString(IDS_SAVE_OFFLINE);
    // The two link questions are decided by their own options before --no is looked at: with
    // --params-ok and --no together, the mismatch question still gets OK and the other questions
    // get No.
    orvextool::BoxScript boxes([&](const CString& text) {
        if (text == mismatch)
            return a.paramsOk ? IDOK : IDCANCEL;
        if (text == offlineQuestion)
            return a.offline != nullptr ? IDOK : IDCANCEL;
        return a.no ? IDNO : IDYES;
    });
    // Converted once out here because the dialog handler below captures it by reference; it has to
    // live until the handler is taken out again.
    const std::wstring offlinePath = a.offline != nullptr ? filePath(a.offline) : std::wstring();
    platform::FileDialogHandler previousDialog =
        platform::setFileDialogHandler([&](const platform::FileDialogRequest&, CString& path) {
            if (a.offline == nullptr)
                return IDCANCEL;
            path = offlinePath.c_str();
            return IDOK;
        });
    // Puts the previous dialog handler back on every way out of runJob, including the early
    // returns. Being declared after offlinePath, it runs before that string is destroyed, so the
    // installed handler never refers to a dead path.
    struct DialogRestore {
        platform::FileDialogHandler& previous;
        ~DialogRestore() { platform::setFileDialogHandler(std::move(previous)); }
    } restore{previousDialog};

    const std::wstring docPath = filePath(a.doc);
    CKDoc doc;
    if (!orvextool::openDocumentFile(doc, docPath))
        return fail(1, std::string("job: cannot open ") + a.doc);
    // FALSE keeps the file out of the list of recently used files.
    doc.SetPathName(docPath.c_str(), FALSE);
    doc.setOpenedFilePath(CString(docPath.c_str()));
    // The job is named after the file without its folders. Either slash counts as a separator, so
    // "jobs/old\part.dru" gives "part.dru"; a path without one is used whole.
    const size_t slash = docPath.find_last_of(L"/\\");
    const CString name(slash == std::wstring::npos ? docPath.c_str() : docPath.c_str() + slash + 1);

    // Lives outside the runner's block because the runner reports to it while running and notDone
    // asks it afterwards whether the run was cancelled.
    CancelAt progress(a.cancelAt);
    uint32_t length = 0;
    // The view's rasterising of engraving areas ("EngraveToBmp"), from a view
    // without a window.
    CKImageViewHost host(200, 200);
    CKView view(&host, &doc, &setting, nullptr);
    host.setView(&view);
    // "--record": the Debug menu's "Output To File" switch is on while the
    // job is written, so that engraved bitmaps leave their records.
    struct OutputSwitch {
        // Switches off only what it switched on, on every return. It lives to the end of runJob,
        // so the switch is still on when the document is saved to the --record path.
        bool on;
        explicit OutputSwitch(bool o) : on(o)
        {
            if (on)
                setOutputToFile(true);
        }
        ~OutputSwitch()
        {
            if (on)
                setOutputToFile(false);
        }
    } outputSwitch(a.record != nullptr);
    {
        // The inner block ends the runner's life before the document is saved and before
        // drawPreview makes a runner of its own for the same document. What is needed later, the
        // length, is copied out first.
        std::unique_ptr<CKJobRunner> runner = makeRunner(device, &doc, name, &setting, &progress);
        if (runner == nullptr)
            return 1;
        // The callback keeps a reference to the view, which is declared outside this block and so
        // outlives the runner.
        runner->setElementRasterizer(
            [&view](CKElement* e, int width, int height) { return view.rasterizeElement(e, width, height); });
        // Null for a compiler that is not of the ARM family. It then gets no download target, and
        // its length comes from the byte count instead.
        auto* arm = dynamic_cast<CKArmRunnerBase*>(runner.get());
        if (download) {
            // An RD compiler downloads through the RD library to the device's
            // controller; the host and port are the ARM link's.
            orvextool::ReachabilityScope reach(a.noPing);
            if (arm != nullptr)
                arm->setDownloadTarget(CString(a.host.c_str()), static_cast<int>(a.port), static_cast<int>(a.timeout));
            // A download passes no output path, where the compile branch below passes the file to
            // write.
            runner->run(0.0, 100.0, nullptr);
        } else {
            const std::wstring out = filePath(a.out);
            runner->run(0.0, 100.0, out.c_str());
        }
        // The numbered files of a grid, one line each.
        if (auto* grid = dynamic_cast<CKArmGUTORQJobRunner*>(runner.get()); grid && !grid->numberedFiles().empty()) {
            // The finished files are listed before the result is looked at, so a grid that stopped
            // part way still names what it completed and then exits with 1.
            for (const auto& file : grid->numberedFiles()) {
                if (file.done)
                    std::printf("compiled \"%s\" %u bytes %s\n", orvextool::utf8(file.jobName.GetString()).c_str(),
                                file.length, orvextool::utf8(file.path).c_str());
            }
            std::fflush(stdout);
            return runner->isJobDone() ? 0 : notDone(download, a, progress);
        }
        if (!runner->isJobDone())
            return notDone(download, a, progress);
        length = arm != nullptr ? arm->getJobLength() : static_cast<uint32_t>(runner->getByteCount());
    }
    // Saved after the run, because the run is what adds the engraving records to the document. If
    // this save fails the command exits with 1, although the job file is already written.
    if (a.record != nullptr) {
        const std::wstring recordPath = filePath(a.record);
        if (doc.OnSaveDocument(recordPath.c_str()) == FALSE)
            return fail(1, std::string("job compile: cannot write ") + a.record);
    }
    std::printf("%s \"%s\" %u bytes\n", download ? "downloaded" : "compiled", orvextool::utf8(name.GetString()).c_str(),
                length);
    // Drawn last, by a second run with its own compiler. A failed preview turns the exit code to 1
    // after the "compiled" or "downloaded" line has been printed.
    if (a.preview != nullptr) {
        if (!drawPreview(doc, name, setting, device, orvextool::utf8(filePath(a.preview))))
            return 1;
    }
    std::fflush(stdout);
    return 0;
}

int usage()
{
    // Exit code 2 stands for a wrong command line here, while 1 is kept for jobs that failed.
    return fail(2, "usage: job compile DOC -o OUT.vru [--device N] [--record OUT.dru] [--cancel-at PCT] [--preview PNG]\n"
                   "                   [--no]\n"
                   "       job download DOC --port P [--host H] [--no-ping] [--timeout MS] [--device N] [--params-ok]\n"
                   "                        [--offline PATH] [--preview PNG] [--no]");
}

int jobCommand(int argc, char** argv)
{
    if (argc < 1)
        return usage();
    // These four words go on with argc and argv untouched, since jobViewCommand reads the word
    // from argv[0] itself.
    const std::string cmd = argv[0];
    // The view's hand-off: check, enabled, run, offline.
    if (cmd == "check" || cmd == "enabled" || cmd == "run" || cmd == "offline")
        return orvextool::jobViewCommand(argc, argv);
    const bool download = cmd == "download";
    if (argc < 2 || (!download && cmd != "compile"))
        return usage();
    JobArgs a;
    // An option that takes a value moves i past it only when the value is accepted. Otherwise no
    // branch matches, the leading dash rules it out as the document, and it ends as a bad
    // argument: "--port 70000" is over the limit and is refused as "--port". Options of the other
    // command, and a second document, end the same way.
    for (int i = 1; i < argc; ++i) {
        const std::string opt = argv[i];
        const char* v = i + 1 < argc ? argv[i + 1] : nullptr;
        if (opt == "--device" && parseLong(v, 0, 1000000, a.device))
            ++i;
        else if (opt == "--preview" && v != nullptr && *v != '\0')
            a.preview = argv[++i];
        else if (opt == "--no")
            a.no = true;
        else if (!download && opt == "-o" && v != nullptr && *v != '\0')
            a.out = argv[++i];
        else if (!download && opt == "--record" && v != nullptr && *v != '\0')
            a.record = argv[++i];
        else if (!download && opt == "--cancel-at" && parseLong(v, 0, 100, a.cancelAt))
            ++i;
        else if (download && opt == "--port" && parseLong(v, 0, 65535, a.port))
            ++i;
        else if (download && opt == "--host" && v != nullptr && *v != '\0')
            a.host = argv[++i];
        else if (download && opt == "--no-ping")
            a.noPing = true;
        else if (download && opt == "--timeout" && parseLong(v, 0, 3600000, a.timeout))
            ++i;
        else if (download && opt == "--params-ok")
            a.paramsOk = true;
        else if (download && opt == "--offline" && v != nullptr && *v != '\0')
            a.offline = argv[++i];
        else if (opt.rfind("-", 0) != 0 && a.doc == nullptr)
            a.doc = argv[i];
        else
            return fail(2, "job " + cmd + ": bad argument " + opt);
    }
    if (a.doc == nullptr)
        return fail(2, "job " + cmd + ": no document");
    if (!download && a.out == nullptr)
        return fail(2, "job compile: no output file (-o OUT.vru)");
    // Port 0 passes the parser, so only a negative value means that --port was not given. The port
    // is asked for before the device is known, hence for RD devices too, though only an ARM runner
    // is given it.
    if (download && a.port < 0)
        return fail(2, "job download: no port (--port P)");
    return runJob(download, a);
}

} // namespace

// The help text repeats the option lists of usage(), and the parser in jobCommand holds them a
// third time; a new option has to go into all three.
TOOL_COMMAND("job",
             "job compile DOC -o OUT.vru [--device N] [--record OUT.dru] [--cancel-at PCT] [--preview PNG] [--no]\n"
             "job download DOC --port P [--host H] [--no-ping] [--timeout MS] [--device N] [--params-ok]\n"
             "             [--offline PATH] [--preview PNG] [--no]\n"
             "compiles the document (.dru, .lgp, or a drawing imported and placed) into an ARM job for\n"
             "device N of the settings folder (else its current device, else the default ARM device):\n"
             "compile writes OUT and prints 'compiled \"NAME\" N bytes' (NAME: DOC's file name), cancelling\n"
             "from PCT percent with --cancel-at; --record turns the Debug switch \"Output To File\" on and\n"
             "saves the document with the engraving records of its bitmaps added to OUT.dru; download\n"
             "sends it to the controller at H:P (127.0.0.1) as 'arm download' does; --preview draws the job as the view's fast preview into PNG (the\n"
             "work area at 2 pixels per mm). Message boxes are lines \"box: TEXT\" on standard error;\n"
             "questions are answered Yes (No with --no). Failure or cancel: exit 1\n"
             "job check|enabled|run|offline DOC ...: the view's checks, update rules and job commands\n"
             "(see README: orvextool job run)",
             jobCommand);
