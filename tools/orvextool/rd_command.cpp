// orvextool rd: RD jobs built, downloaded and started through the RD
// library's virtual controller as the program's Save as offline file,
// Download and Start do, RD job files dumped, and the virtual controller's
// state shown and set. The settings and devices are loaded as at start-up
// and never written back. Message boxes are lines "box: TEXT [Answer]" on
// standard error; the name question and the save dialog are printed there
// too.
#include "orvex/document/document.h"
#include "orvex/jobs/progress.h"
#include "orvex/rdctl/rd_runner_base.h"
#include "orvex/settings/app_setting.h"
#include "orvex/settings/device.h"
#include "orvex/settings/setting.h"
#include "orvex/view/view.h"
#include "orvex/view/view_stand_in.h"
#include "platform/atomic_file.h"
#include "platform/codepage.h"
#include "platform/dc_cairo.h"
#include "platform/file_dialog.h"
#include "platform/message_box.h"
#include "rdcam/job_format.h"
#include "rdcam/rdcam.h"
#include "rdcam/virtual_controller.h"
#include "shapecore/model/kelm_base.h"
#include "shapecore/model/root_compound.h"
#include "shapecore/model/transformer.h"
#include "tools/common/command_table.h"
#include "tools/orvextool/arm_tool.h"
#include "tools/orvextool/doc_session.h"
#include "tools/orvextool/record_use.h"
#include "tools/orvextool/tool_args.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

using orvextool::cannotWrite;
using orvextool::fail;
using orvextool::filePath;
using orvextool::utf8;

using orvextool::CancelAt;
using orvextool::parseLong;
using orvextool::planRdFailure;

// from_chars ignores the locale and takes neither leading blanks nor a '+'. The whole text has to
// be consumed. It does accept "inf" and "nan", so callers that need a finite number test for that
// themselves.
bool parseDouble(const char* text, double& value)
{
    if (text == nullptr || *text == '\0')
        return false;
    const char* end = text + std::strlen(text);
    auto [p, ec] = std::from_chars(text, end, value);
    return ec == std::errc() && p == end;
}

// GBK bytes shown as UTF-8.
std::string shown(const std::string& gbk) { return platform::toUtf8(platform::fromNarrow(gbk)); }

// Two digits a byte, so 0xB0 becomes "b0". The loop variable is unsigned because a negative char
// would index outside HEX. No bytes give "-", which keeps the field present in a line split at
// blanks.
std::string hexOf(const std::string& bytes)
{
    static const char HEX[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out += HEX[c >> 4];
        out += HEX[c & 0xF];
    }
    return out.empty() ? "-" : out;
}

// Formats through the RD library's own routine, so that numbers shown here are written the way the
// library writes them.
std::string number(double v)
{
    std::string s;
    rdcam::appendDouble(s, v);
    return s;
}

bool readFile(const std::wstring& path, std::string& bytes)
{
    std::ifstream in(utf8(path), std::ios::binary);
    if (!in)
        return false;
    std::ostringstream s;
    // An empty file sets the fail bit of s, not of in, and str() is then empty. The function still
    // returns true, so false means that the file could not be opened.
    s << in.rdbuf();
    bytes = s.str();
    return true;
}

// Filled by rdCommand and then passed on as const. The char pointers lead into argv and are not
// copies. A null pointer, an empty list or -1 means that the option was not given.
struct RdArgs {
    long device = -1;
    // Used up from the front, one for each message box.
    std::deque<int> answers;
    bool textCancel = false;
    const char* text = nullptr;
    const char* offline = nullptr;
    bool calls = false;
    const char* out = nullptr;
    // Indexes of root children, counted from 0. An empty list means the job is not limited to a
    // selection.
    std::vector<long> select;
    bool statistics = false;
    long cancelAt = -1;
    bool frame = false;
    // rd preview
    const char* png = nullptr;
    bool fast = false;
    long delay = 0;
    bool sleeps = false;
    const char* keepJob = nullptr;
    std::vector<std::string> rest;
};

// --slow NAME:MS (--fail NAME[@K[+C]] is planRdFailure).
bool planDelay(const std::string& option)
{
    // "NAME:500" delays calls of NAME by 500 ms; up to 3600000, one hour, is accepted. The text
    // before the first colon is the name, and a name that setCallDelay turns down makes the whole
    // option bad.
    const size_t colon = option.find(':');
    long ms = 0;
    return colon != std::string::npos && parseLong(option.c_str() + colon + 1, 0, 3600000, ms) &&
           rdcam::setCallDelay(option.substr(0, colon), static_cast<uint32_t>(ms));
}

// ---- Jobs ----

int runJob(const std::string& mode, const RdArgs& a)
{
    // The arguments are checked before anything is initialised, so these returns have nothing to
    // undo.
    if (a.rest.size() != 1)
        return fail(2, "rd " + mode + ": one document expected");
    if (mode == "build" && a.out == nullptr)
        return fail(2, "rd build: no output file (-o OUT.rd)");
    if (mode == "preview" && a.png == nullptr)
        return fail(2, "rd preview: no picture (--png OUT.png)");
    // Paired with cleanUp() in the Session destructor. Nothing may return between this call and
    // the creation of session, or the clean-up would be skipped.
    CKKelmBase::initialize();
    // A guard for the many early returns below. Its destructor body runs before its members are
    // destroyed, so the previous application setting is back in place and cleanUp() has run while
    // setting still exists. The document, runner and view are declared later and so are gone
    // before it acts.
    struct Session {
        CKSetting setting;
        CKSetting* previous = nullptr;
        Session()
        {
            // The settings are loaded before they are installed as the application's, so code that
            // asks for the application setting finds it filled.
            setting.loadAll();
            orvextool::resultUses(&setting);
            previous = setAppSetting(&setting);
        }
        ~Session()
        {
            setAppSetting(previous);
            CKKelmBase::cleanUp();
        }
    } session;
    CKSetting& setting = session.setting;
    // Without --device the number is -1 and the device that the loaded settings hold as current is
    // kept. The choice has to come before getCurrentDevice() below.
    if (a.device >= 0 && !setting.setCurrentDevice(static_cast<int>(a.device)))
        return fail(1, "rd: there is no device " + std::to_string(a.device));
    CKDevice* device = setting.getCurrentDevice();
    if (device == nullptr || !device->isRdController())
        return fail(1, "rd: the current device is not an RD controller");

    // A copy, because a is const and the handler removes answers as it gives them. With "--answer
    // cancel --answer yes" the first box gets cancel, the second yes, and later ones the default
    // button.
    std::deque<int> answers = a.answers;
    orvextool::BoxScript boxes([&](const CString&) {
        if (answers.empty())
            return 0; // the default button: OK or Yes
        const int answer = answers.front();
        answers.pop_front();
        return answer;
    });
    // Stands outside the handler because the handler captures it by reference and is called later,
    // while the runner works.
    const std::wstring offlinePath = a.offline != nullptr ? filePath(a.offline) : std::wstring();
    platform::FileDialogHandler previousDialog =
        platform::setFileDialogHandler([&](const platform::FileDialogRequest& r, CString& path) {
            // The dialog is not shown: what it would have proposed is written to standard error
            // along with the scripted outcome. Without --offline it counts as cancelled.
            std::string line = "dialog save \"" + utf8(r.fileName.GetString()) + "\" \"" +
                               utf8(r.defaultExt.GetString()) + "\" \"" + utf8(r.filter.GetString()) + "\" -> ";
            int result = IDCANCEL;
            if (a.offline != nullptr) {
                path = offlinePath.c_str();
                line += utf8(offlinePath);
                result = IDOK;
            } else {
                line += "cancel";
            }
            std::fprintf(stderr, "%s\n", line.c_str());
            return result;
        });
    // Puts the earlier handler back on every way out of the function. Being declared after
    // offlinePath and previousDialog it is destroyed before them, so the handler installed above
    // does not outlast what it refers to.
    struct DialogRestore {
        platform::FileDialogHandler& previous;
        ~DialogRestore() { platform::setFileDialogHandler(std::move(previous)); }
    } restore{previousDialog};
    // Installed before the document is opened and the controller connected, so that the connect
    // call of start is logged too.
    if (a.calls)
        rdcam::setCallLog([](const std::string& line) { std::printf("%s\n", line.c_str()); });

    const std::wstring docPath = filePath(a.rest[0].c_str());
    CKDoc doc;
    if (!orvextool::openDocumentFile(doc, docPath))
        return fail(1, "rd: cannot open " + a.rest[0]);
    doc.SetPathName(docPath.c_str(), FALSE);
    if (!a.select.empty()) {
        CKObList* children = doc.getRootCompound()->getChildElementList();
        for (long index : a.select) {
            // FindIndex gives null for an index past the end. That return comes before the
            // connect, so a bad --select leaves no connection open.
            POSITION pos = children != nullptr ? children->FindIndex(static_cast<INT_PTR>(index)) : nullptr;
            if (pos == nullptr)
                return fail(1, "rd: there is no element " + std::to_string(index));
            doc.addToSelection(static_cast<CKElement*>(children->GetAt(pos)));
        }
    }
    CancelAt progress(a.cancelAt);
    const bool start = mode == "start";
    // True for the modes other than start as well: they go straight to the runner, which reports a
    // failed connection through its outcome.
    bool connected = true;
    if (start) {
        // The view's Start connects first and closes after the run.
        connected = device->connectRd();
        std::printf("connect %s\n", connected ? "ok" : "failed");
        if (!connected)
            AfxMessageBox(159u);
    }
    // Holds when start could not connect and the runner is skipped. The switch below has no case
    // for it, so the command prints "result failed" and returns 1.
    CKRDLCrunnerbase::Outcome outcome = CKRDLCrunnerbase::Outcome::ConnectFailed;
    if (connected) {
        // The runner gets plain pointers to the document, the settings and the progress object.
        // These are declared further out and therefore outlive it.
        auto runner = std::make_unique<CKRDLCrunnerbase>(&doc, doc.getFileName(), nullptr, &setting,
                                                         &progress);
        runner->setSelectedOnly(!a.select.empty());
        runner->setStatistics(a.statistics);
        runner->setFrameOnly(a.frame);
        // Direct mode is what sets start apart from download: the job goes into the controller for
        // running and is not stored as a document.
        runner->setDirect(start);
        runner->setNameAsker([&](const CString& prompt, CString& text) {
            // text holds the proposed name on entry and the answer on return. --text-cancel wins
            // over --text, and with neither the proposal is accepted as it stands. The line is
            // built in two steps to show both names.
            std::string line = "ask \"" + utf8(prompt.GetString()) + "\" \"" + utf8(text.GetString()) + "\" -> ";
            bool ok = !a.textCancel;
            if (ok && a.text != nullptr)
                text = orvextool::wide(a.text).c_str();
            line += ok ? "\"" + utf8(text.GetString()) + "\"" : std::string("cancel");
            std::fprintf(stderr, "%s\n", line.c_str());
            return ok;
        });
        // Engraving areas engraved as bitmaps are rendered by a view of the
        // document, as in the program.
        CKImageViewHost host(64, 64);
        CKView view(&host, &doc, &setting, nullptr);
        host.setView(&view);
        // The callback holds a reference to view, which is declared after the runner and so
        // destroyed before it. It is good for the run below but not for use from the runner's
        // destructor.
        runner->setElementRasterizer([&view](CKElement* e, int w, int h) { return view.rasterizeElement(e, w, h); });
        // The preview: the device's work area at 2 pixels per mm on white.
        CImageDC* image = nullptr;
        // Declared at this level and not inside the preview branch, because the runner is given
        // its address and uses it during run().
        CKTransformer toImage;
        if (mode == "preview") {
            const CKRect area = device->getWorkArea();
            // Two pixels per mm, rounded up: a work area of 600 by 400 mm gives 1200 by 800. The
            // lower bound of 1 keeps an empty area from asking for a picture without pixels.
            const int width = std::max(1, static_cast<int>(std::ceil((area.right - area.left) * 2.0)));
            const int height = std::max(1, static_cast<int>(std::ceil((area.bottom - area.top) * 2.0)));
            image = new CImageDC(width, height, RGB(255, 255, 255));
            if (!image->IsValid()) {
                // The picture still belongs to this function here; the runner takes it over with
                // setPreview further down, after which it must not be deleted.
                delete image;
                return fail(1, "rd preview: the work area cannot be drawn at " + std::to_string(width) + "x" +
                                   std::to_string(height));
            }
            image->setRecording(false);
            // Scales by 2 and moves the area's corner to pixel 0,0. With left at -10 the offset is
            // 20, so x = -10 lands on -20 + 20 = 0 and x = 0 on pixel 20.
            toImage.set(2.0, 0.0, -2.0 * area.left, 0.0, 2.0, -2.0 * area.top);
            runner->setPreview(image, &toImage, a.fast, static_cast<int>(a.delay)); // owned by the runner now
            // Replaces the waiting itself: the pauses are printed and the preview runs on at once,
            // which makes its timing visible without spending the time.
            if (a.sleeps)
                runner->setSleepFunction([](DWORD ms) { std::printf("sleep %lu\n", static_cast<unsigned long>(ms)); });
            if (a.keepJob != nullptr)
                runner->setKeptJobPath(filePath(a.keepJob).c_str());
        }
        const std::wstring out = a.out != nullptr ? filePath(a.out) : std::wstring();
        // Only build passes a path; the other modes pass null. out is a named string so that the
        // pointer from c_str() stays good for the length of the run.
        runner->run(0.0, 100.0, mode == "build" ? out.c_str() : nullptr);
        outcome = runner->getOutcome();
        // Reads the picture through the pointer the runner now owns, so this has to stay inside
        // the block where the runner lives. A run that did not end in Written saves no PNG.
        if (mode == "preview" && outcome == CKRDLCrunnerbase::Outcome::Written) {
            if (!image->SaveAsPng(utf8(filePath(a.png)).c_str())) {
                std::fprintf(stderr, "orvextool: rd preview: %s\n", cannotWrite(a.png, errno).c_str());
                outcome = CKRDLCrunnerbase::Outcome::Failed;
            }
            // Checked even after the PNG failed, so both messages can appear. Either failure turns
            // a finished preview into Failed and thereby into exit code 1.
            if (a.keepJob != nullptr && !runner->keptJobCopied()) {
                const CString why = runner->keptJobFailure();
                std::fprintf(stderr, "orvextool: rd preview: cannot keep the job as %s%s%s\n", a.keepJob,
                             why.IsEmpty() ? "" : ": ", why.ToUtf8().c_str());
                outcome = CKRDLCrunnerbase::Outcome::Failed;
            }
        }
        // Closes the connection that start opened above, whatever the outcome of the run. The
        // other modes did not connect here and so have nothing to close.
        if (start)
            device->closeRd();
    }
    // For download the runner does the connecting, so this line can be printed only after the run,
    // unlike the one for start. Any outcome other than ConnectFailed is reported as ok.
    if (mode == "download")
        std::printf("connect %s\n", outcome == CKRDLCrunnerbase::Outcome::ConnectFailed ? "failed" : "ok");
    using O = CKRDLCrunnerbase::Outcome;
    const char* result = "failed";
    switch (outcome) {
    // Preview and build share the outcome Written and differ only in the word printed.
    case O::Written: result = mode == "preview" ? "previewed" : "written"; break;
    case O::Downloaded: result = "downloaded"; break;
    case O::Started: result = "started"; break;
    case O::Refused: result = "refused"; break;
    case O::Cancelled: result = "cancelled"; break;
    default: break;
    }
    std::printf("result %s\n", result);
    // Pushes the result line out before the guards and objects of this function are destroyed.
    std::fflush(stdout);
    // The three outcomes that give 0 are those named in the help text. Refused and cancelled count
    // as failures for a calling script.
    return outcome == O::Written || outcome == O::Downloaded || outcome == O::Started ? 0 : 1;
}

// ---- Job files ----

int dumpFile(const RdArgs& a)
{
    if (a.rest.size() != 1)
        return fail(2, "rd dump: one file expected");
    std::string bytes;
    if (!readFile(filePath(a.rest[0].c_str()), bytes))
        return fail(1, "rd dump: cannot read " + a.rest[0]);
    std::vector<std::string> lines;
    std::string error;
    // Fills lines while checking. Nothing is printed until the whole file has passed, so a damaged
    // file yields its error and no partial dump.
    if (!rdcam::checkJobFile(bytes, &lines, &error))
        return fail(2, "rd dump: " + a.rest[0] + ": " + error);
    for (const std::string& line : lines)
        std::printf("%s\n", line.c_str());
    return 0;
}

// ---- The controller ----

int showController()
{
    // One copy of the state feeds all the lines below, so they belong to the same moment. A
    // damaged state is refused before any of it is shown.
    const rdcam::VirtualState s = rdcam::virtualState();
    if (s.damaged)
        return fail(1, "rd controller: " + s.damage);
    // The running state is merged into the lowest bit of the first word: a stored 4 shows as 5
    // while a job runs. The stored word itself is not changed.
    std::printf("status %u %u %u %u %u\n", s.status[0] | (s.running ? 1u : 0u), s.status[1], s.status[2],
                s.status[3], s.status[4]);
    for (size_t i = 0; i < s.documents.size(); ++i) {
        const rdcam::VirtualDocument& d = s.documents[i];
        // Numbered from 1, as delete-doc and "controller doc" expect. The name appears both as hex
        // bytes and as text, since the bytes are GBK and the terminal text is UTF-8.
        std::printf("doc %zu %s \"%s\" %zu %s\n", i + 1, hexOf(d.name).c_str(), shown(d.name).c_str(), d.bytes.size(),
                    d.complete ? "complete" : "incomplete");
    }
    std::printf("direct %zu %s\n", s.directBytes.size(),
                s.direct == rdcam::DirectJob::None ? "none"
                : s.direct == rdcam::DirectJob::Open ? "open"
                                                      : "complete");
    // A positive number is the document that was started, a negative one stands for the direct
    // job, and 0 for none.
    if (s.started > 0)
        std::printf("started %d\n", s.started);
    else
        std::printf("started %s\n", s.started < 0 ? "direct" : "none");
    // Whole counts and lengths are both held as double here so that one loop can print them. The
    // names are those that "controller set counter" accepts, so a new counter has to be added in
    // both places.
    const std::pair<const char*, double> counters[] = {
        {"open", s.counters.open},         {"work", s.counters.work},       {"laser", s.counters.laser},
        {"prework", s.counters.preWork},   {"worknum", s.counters.workNum}, {"xlength", s.counters.xLength},
        {"ylength", s.counters.yLength}};
    for (const auto& [name, v] : counters)
        std::printf("counter %s %s\n", name, number(v).c_str());
    std::printf("version \"%s\"\n", shown(s.version).c_str());
    std::printf("job-ms %d\n", s.jobMs);
    for (const auto& [id, v] : s.params)
        std::printf("para %d %s\n", id, number(v).c_str());
    return 0;
}

// Each branch checks its arguments and stores the edit in change; the single call at the end
// applies and saves it. The edits run after their branch's locals are gone, so the lambdas have to
// capture by value.
int setController(const std::vector<std::string>& args)
{
    if (args.empty())
        return fail(2, "rd controller set: what to set?");
    const std::string& what = args[0];
    // Returns before the damage test below, so a damaged state does not block a reset. The empty
    // edit takes the fresh state through the saving call, whose failure is then reported.
    if (what == "reset" && args.size() == 1) {
        rdcam::resetVirtualController();
        return rdcam::editVirtualController([](rdcam::VirtualState&) {}) ? 0 : fail(1, "rd controller: cannot save");
    }
    std::string error;
    std::function<void(rdcam::VirtualState&)> change;
    if (what == "status" && args.size() == 2) {
        uint32_t words[5] = {};
        std::stringstream in(args[1]);
        std::string field;
        int n = 0;
        while (std::getline(in, field, ',')) {
            long v = 0;
            // The count is tested before the write, as a sixth field would otherwise land beyond
            // the end of words.
            if (n >= 5 || !parseLong(field.c_str(), 0, 0xFFFFFFFFL, v))
                return fail(2, "rd controller set status: five words W,W,W,W,W expected");
            words[n++] = static_cast<uint32_t>(v);
        }
        // Catches too few words; too many were refused in the loop.
        if (n != 5)
            return fail(2, "rd controller set status: five words W,W,W,W,W expected");
        // Capturing an array by value copies its elements, so the edit carries all five words with
        // it.
        change = [words](rdcam::VirtualState& s) { std::copy(words, words + 5, s.status); };
    } else if (what == "add-doc" && args.size() >= 2) {
        std::vector<std::string> names;
        for (size_t i = 1; i < args.size(); ++i) {
            bool lossy = false;
            names.push_back(platform::toNarrow(platform::fromUtf8(args[i]), lossy));
            // A name has to survive the conversion to the controller's code page, must not be
            // empty, and must be shorter than RD_TEXT_BUFFER, which leaves a byte for a
            // terminating zero. All names are checked before one is added, so a bad one adds
            // nothing.
            if (lossy || names.back().empty() || names.back().size() >= RD_TEXT_BUFFER)
                return fail(2, "rd controller set add-doc: unusable name " + args[i]);
        }
        change = [names](rdcam::VirtualState& s) {
            // Added as a complete document holding an empty job file, so it can be listed, saved
            // and deleted like a downloaded one.
            for (const std::string& n : names)
                s.documents.push_back({n, rdcam::emptyJobFile(), true});
        };
    } else if (what == "delete-doc" && args.size() == 2) {
        long index = 0;
        const size_t count = rdcam::virtualState().documents.size();
        // Documents count from 1 here, which leaves 0 free to mean all of them.
        if (!parseLong(args[1].c_str(), 0, static_cast<long>(count), index))
            return fail(2, "rd controller set delete-doc: a document 1.." + std::to_string(count) + " (0 all)");
        change = [index](rdcam::VirtualState& s) {
            if (index == 0) {
                s.documents.clear();
                // Clears a started document but leaves a negative value alone, because that refers
                // to the direct job, which is not in this list.
                if (s.started > 0)
                    s.started = 0;
                return;
            }
            // The list is indexed from 0, the argument from 1. Later documents move down one
            // place, so started follows: with 3 started, deleting 2 makes it 2, deleting 3 makes
            // it 0, and deleting 4 leaves it at 3.
            s.documents.erase(s.documents.begin() + (index - 1));
            if (s.started == index)
                s.started = 0;
            else if (s.started > index)
                --s.started;
        };
    } else if (what == "para" && args.size() == 3) {
        long id = 0;
        double v = 0;
        if (!parseLong(args[1].c_str(), 0, 1000000, id) || !parseDouble(args[2].c_str(), v))
            return fail(2, "rd controller set para: ID V expected");
        // The controller holds numbers only: a state file with nan or inf
        // in it is one the controller refuses to read.
        if (!std::isfinite(v))
            return fail(2, "rd controller set para: the value must be a finite number, not " + args[2]);
        // Tested here because the subscript in the edit would otherwise create a parameter the
        // controller does not have.
        if (rdcam::virtualState().params.count(static_cast<int>(id)) == 0)
            return fail(1, "rd controller set para: the controller has no parameter " + args[1]);
        change = [id, v](rdcam::VirtualState& s) { s.params[static_cast<int>(id)] = v; };
    } else if (what == "counter" && args.size() == 3) {
        double v = 0;
        if (!parseDouble(args[2].c_str(), v))
            return fail(2, "rd controller set counter: NAME V expected");
        if (!std::isfinite(v))
            return fail(2, "rd controller set counter: the value must be a finite number, not " + args[2]);
        const std::string name = args[1];
        const char* names[] = {"open", "work", "laser", "prework", "worknum", "xlength", "ylength"};
        // name is a std::string, so find compares the texts and not the pointers. This check is
        // also what allows the last else of the edit to stand for ylength without testing it.
        if (std::find(std::begin(names), std::end(names), name) == std::end(names))
            return fail(2, "rd controller set counter: open|work|laser|prework|worknum|xlength|ylength");
        // The times and the count are whole numbers the controller keeps in
        // an int.
        if (name != "xlength" && name != "ylength" &&
            (v != std::trunc(v) || v < -2147483648.0 || v > 2147483647.0))
            return fail(2, "rd controller set counter: " + name + " must be a whole number, not " + args[2]);
        // The casts to int are defined only because the range was tested above; the two lengths
        // are stored as given, fractions included.
        change = [name, v](rdcam::VirtualState& s) {
            rdcam::VirtualCounters& c = s.counters;
            if (name == "open") c.open = static_cast<int>(v);
            else if (name == "work") c.work = static_cast<int>(v);
            else if (name == "laser") c.laser = static_cast<int>(v);
            else if (name == "prework") c.preWork = static_cast<int>(v);
            else if (name == "worknum") c.workNum = static_cast<int>(v);
            else if (name == "xlength") c.xLength = v;
            else c.yLength = v;
        };
    } else if (what == "version" && args.size() == 2) {
        const std::string text = platform::toNarrow(platform::fromUtf8(args[1]));
        change = [text](rdcam::VirtualState& s) { s.version = text; };
    } else if (what == "job-ms" && args.size() == 2) {
        long ms = 0;
        // The upper limit is the largest 32-bit int, so the cast in the edit keeps the value.
        if (!parseLong(args[1].c_str(), 0, 0x7FFFFFFFL, ms))
            return fail(2, "rd controller set job-ms: MS expected");
        change = [ms](rdcam::VirtualState& s) { s.jobMs = static_cast<int>(ms); };
    } else {
        return fail(2, "rd controller set: status W,W,W,W,W | add-doc NAME... | delete-doc I | para ID V | "
                       "counter NAME V | version TEXT | job-ms MS | reset");
    }
    // A damaged state is reported and not edited, so its stored contents are not replaced by a
    // small change. Getting out of that state takes a reset.
    if (rdcam::virtualState().damaged)
        return fail(1, "rd controller: " + rdcam::virtualState().damage);
    return rdcam::editVirtualController(change) ? 0 : fail(1, "rd controller: cannot save the state");
}

// Expects three plain arguments: "controller", "doc" and the number or "direct". rdCommand puts
// the first of them back before it calls.
int saveControllerDoc(const RdArgs& a)
{
    if (a.rest.size() != 3 || a.out == nullptr)
        return fail(2, "rd controller doc I|direct -o FILE");
    const rdcam::VirtualState s = rdcam::virtualState();
    if (s.damaged)
        return fail(1, "rd controller: " + s.damage);
    std::string bytes;
    if (a.rest[2] == "direct") {
        // Refused only when there is no direct job at all; one that is still open is written out
        // with the bytes it has so far.
        if (s.direct == rdcam::DirectJob::None)
            return fail(1, "rd controller doc: no direct job");
        bytes = s.directBytes;
    } else {
        long index = 0;
        // The lower bound is 1 as there is no "all" here. The index is lowered by one for the
        // vector below.
        if (!parseLong(a.rest[2].c_str(), 1, static_cast<long>(s.documents.size()), index))
            return fail(1, "rd controller doc: no document " + a.rest[2]);
        bytes = s.documents[index - 1].bytes;
    }
    if (!platform::replaceFile(utf8(filePath(a.out)), bytes))
        return fail(1, std::string("rd controller doc: cannot write ") + a.out + ": " + std::strerror(errno));
    return 0;
}

int usage()
{
    return fail(2, "usage: rd build DOC -o OUT.rd | download DOC | start DOC [--select I,J] [--statistics]\n"
                   "          [--cancel-at PCT] [--frame] [--device N] [--answer ok|cancel|yes|no]...\n"
                   "          [--text T | --text-cancel] [--offline PATH] [--fail NAME[@K[+C]]]... [--slow NAME:MS]...\n"
                   "          [--calls]\n"
                   "       rd preview DOC --png OUT.png [--fast] [--delay MS] [--sleeps] [--keep-job OUT.rd]\n"
                   "          (and the options of build)\n"
                   "       rd dump FILE\n"
                   "       rd controller show | set ... | doc I|direct -o FILE");
}

// Parses the options of every subcommand in one loop and then dispatches. An option is not checked
// against the subcommand, so one that does not apply is stored and goes unused.
int rdCommand(int argc, char** argv)
{
    if (argc < 1)
        return usage();
    const std::string cmd = argv[0];
    RdArgs a;
    for (int i = 1; i < argc; ++i) {
        const std::string opt = argv[i];
        // The next argument, or null at the end. The branches that take a value test it and then
        // step i past it.
        const char* v = i + 1 < argc ? argv[i + 1] : nullptr;
        // Everything after "controller set" is a plain argument, so values such as "-5" or a name
        // beginning with "--" reach setController untouched. The word "set" has to have been seen
        // first, hence the test on rest.
        const bool controllerSet = cmd == "controller" && !a.rest.empty() && a.rest[0] == "set";
        if (controllerSet) {
            a.rest.push_back(opt);
        } else if (opt == "--device" && parseLong(v, 0, 1000000, a.device)) {
            ++i;
        } else if (opt == "--answer" && v != nullptr) {
            const std::string w = v;
            // 0 marks an unknown word, since it is not the id of a button.
            const int answer = w == "ok" ? IDOK : w == "cancel" ? IDCANCEL : w == "yes" ? IDYES : w == "no" ? IDNO : 0;
            if (answer == 0)
                return fail(2, "rd: --answer ok|cancel|yes|no");
            a.answers.push_back(answer);
            ++i;
        } else if (opt == "--text" && v != nullptr) {
            a.text = argv[++i];
        } else if (opt == "--text-cancel") {
            a.textCancel = true;
        } else if (opt == "--offline" && v != nullptr && *v != '\0') {
            a.offline = argv[++i];
        } else if (opt == "--fail" && v != nullptr) {
            // Takes effect during parsing, as --slow does, so the planned failures are in place
            // before the job begins.
            if (!planRdFailure(v))
                return fail(2, std::string("rd: bad --fail ") + v);
            ++i;
        } else if (opt == "--slow" && v != nullptr) {
            if (!planDelay(v))
                return fail(2, std::string("rd: bad --slow ") + v);
            ++i;
        } else if (opt == "--calls") {
            a.calls = true;
        } else if (opt == "-o" && v != nullptr && *v != '\0') {
            a.out = argv[++i];
        } else if (opt == "--select" && v != nullptr) {
            std::stringstream in(v);
            std::string field;
            // "0,2" selects the first and third root child. A second --select adds to the list.
            // Whether the elements exist is found out later, when the document is open.
            while (std::getline(in, field, ',')) {
                long index = 0;
                if (!parseLong(field.c_str(), 0, 100000000, index))
                    return fail(2, std::string("rd: bad --select ") + v);
                a.select.push_back(index);
            }
            ++i;
        } else if (opt == "--statistics") {
            a.statistics = true;
        } else if (opt == "--cancel-at" && parseLong(v, 0, 100, a.cancelAt)) {
            ++i;
        } else if (opt == "--frame") {
            a.frame = true;
        } else if (opt == "--png" && v != nullptr && *v != '\0') {
            a.png = argv[++i];
        } else if (opt == "--fast") {
            a.fast = true;
        } else if (opt == "--delay" && parseLong(v, 0, 60000, a.delay)) {
            ++i;
        } else if (opt == "--sleeps") {
            a.sleeps = true;
        } else if (opt == "--keep-job" && v != nullptr && *v != '\0') {
            a.keepJob = argv[++i];
        } else if (opt.rfind("--", 0) != 0) {
            // Whatever does not begin with two dashes is a plain argument, including "-o" without
            // a value, which the subcommands then refuse by their argument counts.
            a.rest.push_back(opt);
        } else {
            // Reached by unknown options and also by known ones whose value is missing or out of
            // range, because their branches above then do not match.
            return fail(2, "rd " + cmd + ": bad argument " + opt);
        }
    }
    if (cmd == "build" || cmd == "download" || cmd == "start" || cmd == "preview")
        return runJob(cmd, a);
    if (cmd == "dump")
        return dumpFile(a);
    if (cmd == "controller" && !a.rest.empty()) {
        if (a.rest[0] == "show" && a.rest.size() == 1)
            return showController();
        // The word "set" is dropped, so that setController finds the name of the thing to set at
        // index 0.
        if (a.rest[0] == "set")
            return setController(std::vector<std::string>(a.rest.begin() + 1, a.rest.end()));
        if (a.rest[0] == "doc") {
            // saveControllerDoc counts from the full command, so the word consumed as cmd is put
            // in front again: "doc 2" becomes "controller doc 2".
            a.rest.insert(a.rest.begin(), "controller");
            return saveControllerDoc(a);
        }
    }
    // Also the answer to "controller" with no word after it, or with one that is unknown.
    return usage();
}

} // namespace

// The quoted result words and exit codes repeat what runJob and dumpFile produce, so scripts and
// this text depend on both staying in step.
TOOL_COMMAND("rd",
             "rd build DOC -o OUT.rd | download DOC | start DOC [--select I,J] [--statistics] [--cancel-at PCT]\n"
             "   [--frame] [--device N] [--answer ok|cancel|yes|no]... [--text T | --text-cancel]\n"
             "   [--offline PATH] [--fail NAME[@K[+C]]]... [--slow NAME:MS]... [--calls]\n"
             "rd preview DOC --png OUT.png [--fast] [--delay MS (0)] [--sleeps] [--keep-job OUT.rd] (options of build)\n"
             "rd dump FILE\n"
             "rd controller show | set status W,W,W,W,W | add-doc NAME... | delete-doc I | para ID V |\n"
             "   counter open|work|laser|prework|worknum|xlength|ylength V | version TEXT | job-ms MS | reset\n"
             "rd controller doc I|direct -o FILE\n"
             "RD jobs through the RD library's virtual controller (no real RD hardware is driven): build\n"
             "writes the offline job file, download sends the job as the view's Download does, start\n"
             "writes it straight into the controller as the view's Start; --frame leaves out the element\n"
             "and measuring passes (header, layer table and blocks only). Prints 'connect ok|failed' and\n"
             "'result written|downloaded|started|refused|cancelled|failed' (exit 0 for the first three).\n"
             "preview draws the job as the view's Preview of the RD runner into OUT.png (the device's work\n"
             "area at 2 pixels per mm on white; 'result previewed'): --fast without animation, --delay\n"
             "the pause after each move, --sleeps prints 'sleep MS' for every pause instead of waiting,\n"
             "--keep-job keeps a copy of the job file the preview wrote.\n"
             "Boxes are 'box: TEXT [Answer]' on standard error, answered by --answer in order, else\n"
             "OK/Yes; the name question prints 'ask \"PROMPT\" \"TEXT\" -> \"ANSWER\"|cancel' (--text,\n"
             "--text-cancel); the save dialog 'dialog save \"NAME\" \"EXT\" \"FILTER\" -> PATH|cancel'\n"
             "(--offline). --fail fails calls K..K+C-1 of a library function, --slow delays each call,\n"
             "--calls prints 'rd NAME ARG... [-> STATUS]' per call. dump prints a job file's call lines\n"
             "(exit 2 for a damaged file); controller shows, sets or saves the controller's state\n"
             "(program folder's rdcam/controller.txt)",
             rdCommand);
