// orvextool job check|enabled|run|offline and orvextool service: the view's
// job hand-off and service commands as the program's view runs them, on a
// view without a window. The settings and devices are loaded as at start-up
// and never written back (the device chosen with --device is current in
// memory only). Message boxes are lines "box: TEXT [ANSWER]" on standard
// error, answered by --answer in order (else the first button); text input
// dialogs print 'ask "PROMPT" "TEXT" -> "ANSWER"|cancel', answered by --text
// and --text-cancel in order; the steps the command takes are lines on
// standard output.
#include "tools/orvextool/doc_session.h"
#include "tools/orvextool/job_view_command.h"

#include "orvex/armctl/arm_output_data.h"
#include "orvex/armctl/arm_runner_base.h"
#include "orvex/armctl/link_texts.h"
#include "orvex/document/document.h"
#include "orvex/editing/input_dialogs.h"
#include "orvex/rdctl/rd_runner_base.h"
#include "orvex/res/string_ids.h"
#include "orvex/settings/app_setting.h"
#include "orvex/settings/device.h"
#include "orvex/settings/output_switch.h"
#include "orvex/settings/setting.h"
#include "orvex/view/view.h"
#include "orvex/view/view_stand_in.h"
#include "platform/dc_cairo.h"
#include "platform/dialog_hook.h"
#include "platform/dialog_model.h"
#include "platform/message_box.h"
#include "rdcam/virtual_controller.h"
#include "shapecore/model/kelm_base.h"
#include "shapecore/model/root_compound.h"
#include "tools/common/command_table.h"
#include "tools/orvextool/arm_tool.h"
#include "tools/orvextool/record_use.h"
#include "tools/orvextool/tool_args.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace orvextool {

namespace {

// Adds the outer quotes only; quotes inside the text are not escaped.
std::string quoted(const CString& text)
{
    return "\"" + utf8(text.GetString()) + "\"";
}

// Flushed line by line so that these lines keep their order with the box lines that answer()
// writes and flushes to standard error.
void printLine(const std::string& line)
{
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

// A picture of the work area at 2 px/mm that is written as PNG when the
// runner that owns it deletes it; a picture that cannot be written is told
// and fails the command.
class PngPreviewDC : public CImageDC {
public:
    // Keeps a reference to the session for use in the destructor, so the picture has to be deleted
    // while the session still exists.
    PngPreviewDC(int width, int height, std::string path, ViewSession& session)
        : CImageDC(width, height, RGB(255, 255, 255)), m_path(std::move(path)), m_session(session)
    {
        setRecording(false);
    }
    ~PngPreviewDC() override
    {
        // The picture is complete only when its owner lets go of it, so it is saved here. The
        // image part is still usable, since the base class is destroyed after this body. A
        // destructor cannot return a failure; it leaves a note on the session, which
        // jobViewCommand turns into exit code 1.
        if (IsValid() && !SaveAsPng(m_path.c_str())) {
            fail(1, cannotWrite(m_path, errno));
            m_session.notePictureFailed();
        }
    }

private:
    std::string m_path;
    ViewSession& m_session;
};

} // namespace

ViewSessionArgs::ViewSessionArgs() = default;

// Takes the options shared by the commands; false for an unknown one.
bool ViewSessionArgs::take(int& i, int argc, char** argv)
{
    // On success i is left on the last argument used, and the caller's loop steps on from there.
    // On failure it may already stand on a bad value: "--answer maybe" is reported as "maybe",
    // while a bad number for --device is reported as "--device", because i moves only after the
    // number is accepted.
    const std::string opt = argv[i];
    const char* v = i + 1 < argc ? argv[i + 1] : nullptr;
    if (opt == "--device" && parseLong(v, 0, 1000000, device)) {
        ++i;
    } else if (opt == "--answer" && v != nullptr) {
        // Each --answer adds one entry, and the boxes take them from the front in the order given.
        const std::string a = argv[++i];
        if (a == "ok")
            answers.push_back(IDOK);
        else if (a == "cancel")
            answers.push_back(IDCANCEL);
        else if (a == "yes")
            answers.push_back(IDYES);
        else if (a == "no")
            answers.push_back(IDNO);
        else
            return false;
    } else if (opt == "--text" && v != nullptr) {
        // The "=" in front tells an empty answer from a cancel: --text with an empty string is
        // stored as "=", --text-cancel as an empty string. askText takes the mark off again.
        texts.push_back(std::string("=") + argv[++i]);
    } else if (opt == "--text-cancel") {
        texts.push_back("");
    } else if (opt == "--select" && v != nullptr) {
        const std::string list = argv[++i];
        size_t from = 0;
        // For "2,5" the first round takes "2" and sets from to 2; the second finds no comma, takes
        // "5" and stops. Because from may equal the size, the empty item after a trailing comma is
        // handed to parseLong as well and not silently dropped.
        while (from <= list.size()) {
            const size_t comma = list.find(',', from);
            const std::string item = list.substr(from, comma == std::string::npos ? std::string::npos : comma - from);
            long n = 0;
            if (!parseLong(item.c_str(), 0, 1000000, n))
                return false;
            select.push_back(static_cast<int>(n));
            if (comma == std::string::npos)
                break;
            from = comma + 1;
        }
    } else if (opt == "--mode" && v != nullptr) {
        char* end = nullptr;
        // Read as hexadecimal, so "1F" is 31. Anything left after the digits makes the option
        // fail.
        mode = std::strtoul(argv[++i], &end, 16);
        if (end == nullptr || *end != '\0')
            return false;
        // A separate flag, because 0 is a mode that can be asked for; without it open() could not
        // tell that from no --mode at all.
        modeSet = true;
    } else if (opt == "--host" && v != nullptr) {
        host = argv[++i];
    } else if (opt == "--port" && parseLong(v, 0, 65535, port)) {
        ++i;
    } else if (opt == "--timeout" && parseLong(v, 0, 3600000, timeout)) {
        ++i;
    } else if (opt == "--no-ping") {
        noPing = true;
    } else if (opt == "--output-to-file") {
        outputToFile = true;
    } else if (opt == "--trace") {
        trace = true;
    } else if (opt == "--params-ok") {
        paramsOk = true;
    } else if (opt == "--offline" && v != nullptr) {
        offline = argv[++i];
    } else if (opt == "--png" && v != nullptr) {
        png = argv[++i];
    } else if (opt == "-o" && v != nullptr) {
        savePath = argv[++i];
    } else if (opt == "--cancel") {
        saveCancel = true;
    } else if (opt == "--folder" && v != nullptr) {
        folder = argv[++i];
    } else if (opt == "--folder-cancel") {
        folderCancel = true;
    } else if (opt == "--open-result" && parseLong(v, 0, 1000000, openResult)) {
        ++i;
    } else if (opt == "--setting" && v != nullptr) {
        // Kept as typed; open() splits it once the settings are loaded.
        settings.push_back(argv[++i]);
    } else if (opt == "--unreachable") {
        unreachable = true;
    } else if (opt == "--doc" && v != nullptr) {
        doc = argv[++i];
    } else {
        return false;
    }
    return true;
}

// The view's hooks of the tool: dialogs by id answered Cancel (the view
// prints them), no machine panel, the preview picture as PNG, the shell's
// answer from --open-result, the download target and name question of the
// runners.
class ToolJobHooks : public CKJobHooks {
public:
    // The session owns these hooks and they refer back to it, so they read its options at the time
    // of each call and not a copy made at the start.
    ToolJobHooks(ViewSession& session) : m_session(session) {}
    // The run dialog is a step of the job run; the others print their ids.
    int runDialog(UINT id, CKDoc* doc, CKDevice* device) override
    {
        // The run dialog is cancelled here without reaching the base class, which handles the
        // other ids.
        return id == IDD_RUN_DIALOG ? IDCANCEL : CKJobHooks::runDialog(id, doc, device);
    }
    void setStatusPolling(bool) override {}
    CDC* createClientDC() override
    {
        const ViewSessionArgs& a = m_session.args();
        // Without --png the drawing still needs a target, so it gets an image of a single pixel
        // that is never saved.
        if (a.png.empty())
            return new CImageDC(1, 1);
        CKRect area = m_session.setting().getWorkArea();
        // The same 2 pixels per mm as the transformer set in ViewSession::open; the two have to
        // change together or the drawing no longer fits the picture. A width of 100.2 mm gives
        // 200.4 and so 201 pixels.
        const int width = std::max(1, static_cast<int>(std::ceil((area.right - area.left) * 2.0)));
        const int height = std::max(1, static_cast<int>(std::ceil((area.bottom - area.top) * 2.0)));
        return new PngPreviewDC(width, height, utf8(filePath(a.png.c_str())), m_session);
    }
    // Opens nothing; the caller gets the number from --open-result as if it were the shell's own
    // answer.
    INT_PTR shellOpen(const CString&) override { return m_session.args().openResult; }
    void prepareRunner(CKJobRunner* runner) override
    {
        const ViewSessionArgs& a = m_session.args();
        // An ARM runner keeps its own download target unless --port is given; --host and --timeout
        // alone change nothing for it.
        if (auto* arm = dynamic_cast<CKArmRunnerBase*>(runner)) {
            if (a.port >= 0)
                arm->setDownloadTarget(CString(a.host.c_str()), static_cast<int>(a.port), static_cast<int>(a.timeout));
        } else if (auto* rd = dynamic_cast<CKRDLCrunnerbase*>(runner)) {
            // An RD runner asks for the job name through askText, so --text and --text-cancel
            // answer it like an input dialog.
            rd->setNameAsker([this](const CString& prompt, CString& text) { return m_session.askText(prompt, text, false); });
            // The wait before the start is replaced by one that returns at once.
            rd->setStartWait([](DWORD) {});
        }
    }

private:
    ViewSession& m_session;
};

// The options are held by reference and used up as dialogs are answered, so they must outlive the
// session. It also means that what the caller adds after construction is still seen.
ViewSession::ViewSession(ViewSessionArgs& args) : m_args(args), m_host(400, 300)
{
    CKKelmBase::initialize();
    m_setting.loadAll();
    resultUses(&m_setting);
    m_previous = setAppSetting(&m_setting);
    m_reach = std::make_unique<ReachabilityScope>(args.noPing);
    // Installed before a document is opened, so dialogs raised while loading are answered too. The
    // hook captures this session and has to be taken out before the session is gone.
    m_previousHook = platform::setDialogHook([this](platform::DialogRequest& r) { return answer(r); });
    // The virtual RD controller does not answer: every connection fails.
    if (args.unreachable)
        rdcam::planFailure("RD_Open", 1, 1000000);
    if (args.outputToFile)
        setOutputToFile(true);
    if (args.trace)
        setTraceOn(true);
}

ViewSession::~ViewSession()
{
    // The view goes before the document it points to, and both go while the dialog hook, the
    // settings and the kernel are still in place. The hooks object is a member and is destroyed
    // only after this body, so the view never holds a dead one.
    m_view.reset();
    m_doc.reset();
    // Both switches are turned off whatever the options said, including when the constructor did
    // not turn them on.
    setOutputToFile(false);
    setTraceOn(false);
    platform::setDialogHook(std::move(m_previousHook));
    m_reach.reset();
    setAppSetting(m_previous);
    CKKelmBase::cleanUp();
}

// Prepares everything a command needs: settings, then device, then document, then view. False
// means that a message has been printed and the view may not exist, so the caller must not go on.
bool ViewSession::open(const char* docPath)
{
    // Keys of "Setting.ini" for this command only: SECTION/KEY=VALUE.
    for (const std::string& item : m_args.settings) {
        // Splits at the first slash and the first equals sign, so the value may contain either:
        // "View/Grid=a=b" has them at 4 and 9, which gives section "View", a key of 9 - 4 - 1 = 4
        // characters, "Grid", and the value "a=b". An equals sign before the slash is refused.
        const size_t slash = item.find('/');
        const size_t equal = item.find('=');
        if (slash == std::string::npos || equal == std::string::npos || equal < slash ||
            !m_setting.setSettingIniValue(CString(wide(item.substr(0, slash).c_str()).c_str()),
                                          CString(wide(item.substr(slash + 1, equal - slash - 1).c_str()).c_str()),
                                          CString(wide(item.substr(equal + 1).c_str()).c_str()))) {
            fail(2, "no such setting: " + item);
            return false;
        }
    }
    if (m_args.device >= 0) {
        // Checked before the change, so an unknown number leaves the current device as it was.
        if (m_setting.getDevice(static_cast<int>(m_args.device)) == nullptr) {
            fail(1, "there is no device " + std::to_string(m_args.device));
            return false;
        }
        m_setting.setCurrentDevice(static_cast<int>(m_args.device));
    }
    m_doc = std::make_unique<CKDoc>();
    // An MFC document deletes itself when its last view closes; here the unique_ptr owns it, and
    // both together would delete it twice.
    m_doc->m_bAutoDelete = FALSE;
    // A null path leaves the new document empty and without a path name, and the view is still
    // built on it.
    if (docPath != nullptr) {
        const std::wstring path = filePath(docPath);
        if (!openDocumentFile(*m_doc, path)) {
            fail(1, std::string("cannot open ") + docPath);
            return false;
        }
        m_doc->SetPathName(path.c_str(), FALSE);
        m_doc->setOpenedFilePath(CString(path.c_str()));
    }
    m_view = std::make_unique<CKView>(&m_host, m_doc.get(), &m_setting, nullptr);
    m_host.setView(m_view.get());
    // Made after the view but set before any command runs, since the commands ask these hooks for
    // their dialogs, picture and runner setup.
    m_hooks = std::make_unique<ToolJobHooks>(*this);
    m_view->setJobHooks(m_hooks.get());
    m_view->m_jobStepLog = [](const CString& line) { printLine(utf8(line.GetString())); };
    // The view's transformer draws the work area at 2 px/mm (the preview
    // picture of --png).
    const CKRect area = m_setting.getWorkArea();
    // Offsets take the corner of the work area to pixel (0, 0): with left = 10, x = 10 gives 20 -
    // 20 = 0 and x = 60 gives 120 - 20 = 100.
    m_view->getTransformer()->set(2.0, 0.0, -2.0 * area.left, 0.0, 2.0, -2.0 * area.top);
    if (m_args.modeSet)
        m_view->setMode(static_cast<DWORD>(m_args.mode));
    if (!m_args.select.empty()) {
        CKRootCompound* root = m_doc->getRootCompound();
        CKObList* children = root->getChildElementList();
        // The numbers of --select count the direct children of the root from 0; elements inside a
        // group cannot be reached this way. One number out of range fails the whole command.
        for (int index : m_args.select) {
            POSITION pos = children != nullptr ? children->FindIndex(index) : nullptr;
            if (pos == nullptr) {
                fail(1, "there is no element " + std::to_string(index));
                return false;
            }
            m_doc->addToSelection(static_cast<CKElement*>(children->GetAt(pos)));
        }
    }
    return true;
}

bool ViewSession::askText(const CString& prompt, CString& text, bool masked)
{
    // The proposed text goes into the line now, because text may be replaced by the answer further
    // down.
    std::string line = "ask " + quoted(prompt) + " " + quoted(text) + " -> ";
    // With no answers left the proposed text is accepted unchanged, so a run without --text does
    // not stop at a question.
    bool ok = true;
    if (!m_args.texts.empty()) {
        const std::string next = m_args.texts.front();
        m_args.texts.pop_front();
        // An empty entry is the cancel and leaves text alone. Otherwise the first character is the
        // "=" mark and is skipped: "=part" answers "part", and "=" answers with an empty text.
        if (next.empty())
            ok = false;
        else
            text = CString(wide(next.c_str() + 1).c_str());
    }
    // A masked answer is printed as one star for each character, so "abc" appears as "***", while
    // the caller still receives the real text.
    line += ok ? (masked ? quoted(CString(L'*', text.GetLength())) : quoted(text)) : std::string("cancel");
    printLine(line);
    return ok;
}

platform::DialogAnswer ViewSession::answer(platform::DialogRequest& r)
{
    platform::DialogAnswer out;
    // Cancel is the answer unless a branch below sets another, so a kind of dialog without a case
    // is cancelled without a line being printed.
    out.result = IDCANCEL;
    switch (r.kind) {
    case platform::DialogKind::MessageBox: {
        // Questions take the answers of the command line in order (the
        // parameter and offline questions of the ARM runner their options),
        // else the first button.
        const bool question = (r.type & MB_TYPEMASK) != MB_OK;
        // Zero is not the id of a button, so a question that nothing below answers falls through
        // to the default answer of its box.
        int given = 0;
        if (question) {
            if (r.text == armLinkString(IDS_PARAMETERS_MISMATCH)) {
                given = m_args.paramsOk ? IDOK : IDCANCEL;
            } else if (r.text == armLinkString(IDS_SAVE_OFFLINE)) {
                given = m_args.offline.empty() ? IDCANCEL : IDOK;
            } else if (!m_args.answers.empty()) {
                // An entry is used up even when the box has no such button: "yes" given to an
                // OK/Cancel box is dropped and the default taken. Boxes with only an OK button,
                // and the two link questions above, use no entry.
                given = m_args.answers.front();
                m_args.answers.pop_front();
            }
        }
        out.result = question && platform::isMessageBoxButton(r.type, given) ? given
                                                                              : platform::defaultMessageBoxAnswer(r.type);
        std::string line = "box: " + utf8(r.text.GetString());
        if (question) {
            const char* name = out.result == IDOK       ? "OK"
                               : out.result == IDCANCEL ? "Cancel"
                               : out.result == IDYES    ? "Yes"
                               : out.result == IDNO     ? "No"
                                                        : "?";
            line += std::string(" [") + name + "]";
        }
        std::fprintf(stderr, "%s\n", line.c_str());
        std::fflush(stderr);
        // Counted so that jobViewCommand knows whether a reason for a failure has already been
        // shown.
        ++m_boxesShown;
        return out;
    }
    case platform::DialogKind::Modal:
        if (auto* input = dynamic_cast<CKInputStringModel*>(r.model)) {
            CString text = input->getText(input->primaryEditId());
            if (askText(input->getPrompt(), text, input->isMasked())) {
                // The answer is typed and confirmed through the dialog's model as a user would do
                // it, and the result is then read back from the model instead of being assumed.
                input->typeText(input->primaryEditId(), text);
                input->click(IDOK);
            } else {
                input->click(IDCANCEL);
            }
            out.result = input->getResult();
        } else {
            printLine("dialog " + std::to_string(r.resourceId));
            // Only a model that is still open is ended, so a result it already has is kept.
            if (r.model != nullptr && r.model->getResult() == platform::CDialogModel::RESULT_OPEN)
                r.model->endDialog(IDCANCEL);
        }
        return out;
    case platform::DialogKind::FileSave: {
        std::string line = "dialog save " + quoted(r.fileName) + " " + quoted(r.defaultExt) + " " + quoted(r.filter) + " -> ";
        std::string path;
        // The queue comes first: jobViewCommand puts the path of --offline there, and each entry
        // serves one dialog. The path of -o is not used up and answers every later save dialog,
        // unless --cancel is given.
        if (!m_args.savePaths.empty()) {
            path = m_args.savePaths.front();
            m_args.savePaths.pop_front();
        } else if (!m_args.savePath.empty() && !m_args.saveCancel) {
            path = m_args.savePath;
        }
        if (path.empty()) {
            printLine(line + "cancel");
            return out;
        }
        const std::wstring full = filePath(path.c_str());
        printLine(line + utf8(full));
        out.result = IDOK;
        out.paths.push_back(CString(full.c_str()));
        return out;
    }
    case platform::DialogKind::Folder: {
        std::string line = "dialog folder " + quoted(r.text) + " -> ";
        // --folder-cancel wins over --folder when both are given.
        if (m_args.folder.empty() || m_args.folderCancel) {
            printLine(line + "cancel");
            return out;
        }
        const std::wstring full = filePath(m_args.folder.c_str());
        printLine(line + utf8(full));
        out.result = IDOK;
        out.paths.push_back(CString(full.c_str()));
        return out;
    }
    default: return out;
    }
}

namespace {

const char* stateName(int state)
{
    // A negative state means that the view's update rule left the command as it was, which is
    // neither on nor off.
    return state < 0 ? "unchanged" : state > 0 ? "on" : "off";
}

int usage()
{
    return fail(2, "usage: job check DOC [--device N] [--select I,J]\n"
                   "       job enabled DOC [--device N] [--mode HEX]\n"
                   "       job run download|runsetting|preview|start DOC [--device N] [--host H] [--port P] [--no-ping]\n"
                   "           [--timeout MS] [--select I,J] [--mode HEX] [--output-to-file] [--trace] [--params-ok]\n"
                   "           [--offline PATH] [--png OUT] [--answer ok|cancel|yes|no]... [--text T|--text-cancel]...\n"
                   "           [--unreachable] [--setting SECTION/KEY=VALUE]...\n"
                   "       job offline DOC [--device N] (-o PATH|--cancel)");
}

} // namespace

int jobViewCommand(int argc, char** argv)
{
    if (argc < 1)
        return usage();
    const std::string cmd = argv[0];
    // Where the options begin: after the command word, or after the second word for run, which
    // also names the step.
    int first = 1;
    std::string what;
    if (cmd == "run") {
        if (argc < 2)
            return usage();
        what = argv[1];
        if (what != "download" && what != "runsetting" && what != "preview" && what != "start")
            return usage();
        first = 2;
    } else if (cmd != "check" && cmd != "enabled" && cmd != "offline") {
        return usage();
    }
    ViewSessionArgs a;
    const char* docPath = nullptr;
    for (int i = first; i < argc; ++i) {
        // The first argument without a dash is the document. A second one goes to take(), which
        // does not know it, and is reported as a bad argument.
        if (argv[i][0] != '-' && docPath == nullptr)
            docPath = argv[i];
        else if (!a.take(i, argc, argv))
            return fail(2, "job " + cmd + ": bad argument " + argv[i]);
    }
    if (docPath == nullptr)
        return fail(2, "job " + cmd + ": no document");
    if (cmd == "offline" && a.savePath.empty() && !a.saveCancel)
        return fail(2, "job offline: -o PATH or --cancel");
    ViewSession session(a);
    if (!session.open(docPath))
        return 1;
    CKView& view = session.view();
    CKDoc& doc = session.doc();
    if (cmd == "check") {
        CKRootCompound* root = doc.getRootCompound();
        // The two overlap checks look at the selection when there is one and at all children of
        // the root otherwise; the work area check always covers the whole drawing.
        const CKObList* list = doc.getSelectCount() > 0 ? doc.getSelectList() : root->getChildElementList();
        printLine(std::string("outside ") + (view.isOutsideWorkArea(root) ? "yes" : "no"));
        printLine(std::string("bitmaps ") + (CKView::hasOverlappingBitmaps(list) ? "yes" : "no"));
        printLine(std::string("areas ") + (CKView::hasOverlappingEngraveAreas(list) ? "yes" : "no"));
        return 0;
    }
    if (cmd == "enabled") {
        printLine(std::string("download ") + stateName(view.downloadState()));
        printLine(std::string("runsetting ") + stateName(view.runSettingState()));
        printLine(std::string("preview ") + stateName(view.previewState()));
        printLine(std::string("start ") + stateName(view.startState()));
        return 0;
    }
    if (cmd == "offline") {
        // The runner reports a refusal or failure as a box; nothing written
        // is a failure of the command, unless the save dialog was cancelled.
        if (view.saveAsOfflineFile() || a.saveCancel)
            return 0;
        return fail(1, "job offline: no job written to " + utf8(filePath(a.savePath.c_str())));
    }
    // The offline offer after a failed download: the path of --offline.
    if (!a.offline.empty())
        a.savePaths.push_back(a.offline);
    int state = 1;
    if (what == "download")
        state = view.downloadState();
    else if (what == "preview")
        state = view.previewState();
    else if (what == "start")
        state = view.startState();
    else
        state = view.runSettingState();
    // Only 0 stops the command. A negative state, printed as "unchanged" by job enabled, lets it
    // run.
    if (state == 0) {
        printLine("disabled");
        return fail(1, "job run " + what + ": the command is disabled for this drawing and device");
    }
    // Success: the run dialog was shown, or the runner ran and finished its
    // job (a refusal, failure or cancel of the runner exits 1).
    bool ran = false;
    bool dialog = false;
    // The first logger is copied before it is replaced, and the new one holds that copy; calling
    // the view's member from inside would make it call itself without end.
    auto log = view.m_jobStepLog;
    view.m_jobStepLog = [&ran, &dialog, log](const CString& line) {
        // The step lines are the only sign here of what the view did: a line starting with "run "
        // means a runner was started.
        if (line.Left(4) == L"run ")
            ran = true;
        if (line == L"dialog 203")
            dialog = true;
        log(line);
    };
    if (what == "download")
        view.onDownload();
    else if (what == "runsetting")
        view.onRunSetting();
    else if (what == "preview")
        view.onPreview();
    else
        view.onStart();
    // Asked before the job's own result, so a picture that could not be written fails the command
    // even when the job was finished.
    if (session.pictureFailed())
        return 1;
    // The result of the last job counts only if this command started a run; otherwise a command
    // that returned early could not be told from one that finished.
    if (dialog || (ran && view.lastJobDone()))
        return 0;
    // The boxes shown say why (a refusal, a failure); a run that ended
    // without one (a cancel) says what was not done.
    if (session.boxesShown() > 0)
        return 1;
    return fail(1, "job run " + what + (ran ? ": the job was not done" : ": no job was run"));
}

} // namespace orvextool
