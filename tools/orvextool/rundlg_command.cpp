// orvextool rundlg: the "Run" dialog on a document and the program folder's
// devices, driven by a script: the device's state from the controller, the
// run options, Start into the controller or an offline file, and the send
// of an offline job file.
#include "orvex/document/document.h"
#include "orvex/editing/input_dialogs.h"
#include "orvex/jobs/job_runner.h"
#include "orvex/machine/run_dialog.h"
#include "orvex/settings/device.h"
#include "orvex/settings/setting.h"
#include "orvex/view/view.h"
#include "orvex/view/view_stand_in.h"
#include "platform/file_dialog.h"
#include "tools/common/command_table.h"
#include "tools/orvextool/doc_session.h"
#include "tools/orvextool/run_script.h"
#include "tools/orvextool/tool_args.h"

#include <deque>
#include <string>

namespace {

using namespace orvextool;

// State shared between the script loop and the callbacks that run inside the dialog. The two
// pointers are borrowed from rundlgCommand's locals, and both must be set before a line is run.
struct RunScript {
    ScriptSession* session = nullptr;
    CKRunDlg* dlg = nullptr;
    std::deque<std::string> saveAnswers;   // "save-as" answers: a path or "cancel"
    std::deque<std::string> openAnswers;   // "output-offline" answers
    std::deque<std::string> nameAnswers;   // "name" answers
    // Negative means no automatic cancel, since percentages start at 0.
    long cancelAt = -1;
    // Starts at -1 so that a first progress of 0 differs from it and is printed.
    int lastPrinted = -1;
};

void printRun(RunScript& r)
{
    CKRunDlg& d = *r.dlg;
    CKDevice* dev = d.chosenDevice();
    char tail[256];
    // The numbers go into the fixed buffer, while names and other texts, whose length has no limit
    // here, are joined as strings below. With no chosen device its fields print as -1.
    std::snprintf(tail, sizeof tail, " start=%d combo=%d ready=%d startup=%d repeat=%d interval=%d mode=%d fan=%d",
                  d.isEnabled(CKRunDlg::ID_START) ? 1 : 0, d.isEnabled(CKRunDlg::ID_DEVICE) ? 1 : 0,
                  d.isControllerReady() ? 1 : 0, dev != nullptr ? dev->m_iStartup : -1,
                  dev != nullptr ? dev->m_iRepeatTime : -1, dev != nullptr ? dev->m_iRepeatDelayTime : -1,
                  dev != nullptr ? dev->m_iMachineMode : -1, dev != nullptr ? dev->getFanControl() : -1);
    scriptOut("run device=" + quoted(d.getDeviceName()) + " types=" + quoted(d.getText(CKRunDlg::ID_TYPES)) +
              " ip=" + quoted(d.getText(CKRunDlg::ID_IP)) + " port=" + quoted(d.getText(CKRunDlg::ID_PORT)) +
              " state=" + quoted(d.getText(CKRunDlg::ID_STATE)) + tail);
}

bool onOff(const std::string& text, bool& on)
{
    // Just "0" and "1" are accepted; on anything else the caller's flag is not changed.
    if (text != "0" && text != "1")
        return false;
    on = text == "1";
    return true;
}

bool runLine(RunScript& r, const std::vector<std::string>& w, std::string& error)
{
    using R = CKRunDlg;
    // Returns false for a line that is malformed, unknown or names no existing device, which ends
    // the script. An event refused by a disabled control still returns true, so the script goes on
    // after the printed refusal.
    ScriptSession& s = *r.session;
    CKRunDlg& d = *r.dlg;
    const std::string& c = w[0];
    bool on = false;
    long n = 0;
    // Checks for exactly one argument, so that w[1] may be read after it succeeds, and sets the
    // usage text as the error otherwise.
    auto one = [&](const char* usage) {
        if (w.size() != 2)
            error = usage;
        return w.size() == 2;
    };
    if (c == "select") {
        if (!one("select NAME"))
            return false;
        int index = -1;
        // The loop does not stop at a match: if two devices have the same name, the later one in
        // the list is selected.
        for (int i = 0; i < d.getItemCount(R::ID_DEVICE); ++i)
            if (d.getItem(R::ID_DEVICE, i) == CString::FromUtf8(w[1]))
                index = i;
        if (index < 0)
            return error = "no device named " + w[1], false;
        // Selecting does not go through the session's click, so the check for a disabled control
        // is repeated here.
        if (!d.isEnabled(R::ID_DEVICE))
            scriptOut("refused: disabled");
        else
            d.select(R::ID_DEVICE, index);
    } else if (c == "query") {
        // Waits for the query, so that the state line printed after this event can show its
        // result.
        d.waitStateQuery();
    } else if (c == "range") {
        if (!one("range all|selected") || (w[1] != "all" && w[1] != "selected"))
            return error = "range all|selected", false;
        s.click(d, w[1] == "all" ? R::ID_ALL : R::ID_SELECTED);
    } else if (c == "light" || c == "center" || c == "fan" || c == "save-offline") {
        if (!one("0|1") || !onOff(w[1], on))
            return error = c + " 0|1", false;
        // The chain ends in the offline box because the condition above lets in just these four
        // words.
        const int id = c == "light" ? R::ID_LIGHT_ON : c == "center" ? R::ID_CENTER : c == "fan" ? R::ID_FAN_CONTROL
                                                                                                  : R::ID_SAVE_OFFLINE;
        s.setCheck(d, id, on);
    } else if (c == "power" || c == "bspeed" || c == "interval") {
        if (!one("VALUE"))
            return false;
        s.typeAndLeave(d, c == "power" ? R::ID_POWER : c == "bspeed" ? R::ID_SPEED : R::ID_INTERVAL, w[1]);
    } else if (c == "repeat") {
        // Typed only: Enter or another control takes it.
        if (!one("repeat N"))
            return false;
        s.typeAndLeave(d, R::ID_REPEAT, w[1], false);
    } else if (c == "enter") {
        d.click(IDOK);
    } else if (c == "startup") {
        // A wrong word count gives -1 as well, before w[1] is read, so a single test covers a
        // missing and an unknown word.
        const int id = w.size() != 2 ? -1 : w[1] == "auto" ? R::ID_AUTO : w[1] == "manual" ? R::ID_MANUAL
                                          : w[1] == "series" ? R::ID_SERIES : -1;
        if (id < 0)
            return error = "startup auto|manual|series", false;
        s.click(d, id);
    } else if (c == "mode") {
        const int id = w.size() != 2 ? -1 : w[1] == "plane" ? R::ID_PLANE : w[1] == "rotate" ? R::ID_ROTATE
                                          : w[1] == "camera" ? R::ID_CAMERA : -1;
        if (id < 0)
            return error = "mode plane|rotate|camera", false;
        s.click(d, id);
    } else if (c == "output-offline") {
        if (!one("output-offline PATH|cancel|off"))
            return false;
        if (w[1] == "off") {
            // Clearing the box needs no path, so nothing is queued.
            s.setCheck(d, R::ID_OUTPUT_OFFLINE, false);
        } else {
            // A checked box would be cleared by the next click, so it is cleared first and the
            // click below turns it on again with the new path. If this click is refused the event
            // ends here, with nothing queued.
            if (d.getCheck(R::ID_OUTPUT_OFFLINE) == 1 && !s.click(d, R::ID_OUTPUT_OFFLINE))
                return true;
            // Queued before the click because the open dialog is answered while the click is being
            // handled.
            r.openAnswers.push_back(w[1]);
            if (!s.click(d, R::ID_OUTPUT_OFFLINE))
                r.openAnswers.pop_back();
        }
    } else if (c == "save-as") {
        if (!one("save-as PATH|cancel"))
            return false;
        // Only queued here; the file dialog handler takes it when a save dialog comes up. Several
        // lines are used in the order given.
        r.saveAnswers.push_back(w[1]);
    } else if (c == "name") {
        if (!one("name TEXT|cancel"))
            return false;
        r.nameAnswers.push_back(w[1]);
    } else if (c == "start") {
        s.click(d, R::ID_START);
    } else if (c == "cancel") {
        d.click(IDCANCEL);
    } else if (c == "cancel-at") {
        if (!one("cancel-at PCT") || !scriptInt(w[1], 0, 100, n))
            return error = "cancel-at PCT (0 to 100)", false;
        // Stays in force for later starts too, until another cancel-at replaces it. With 0 the
        // first progress callback during a run cancels.
        r.cancelAt = n;
    } else if (c == "attribute") {
        s.click(d, R::ID_ATTRIBUTE);
    } else if (c == "fan-setting") {
        s.click(d, R::ID_FAN_SETTING);
    } else {
        return error = "unknown event \"" + c + "\"", false;
    }
    return true;
}

int rundlgCommand(int argc, char** argv)
{
    ScriptOptions o;
    int rc = 0;
    if (!parseScriptOptions("rundlg", argc, argv, true, o, rc))
        return rc;
    ScriptSession session("rundlg", o);
    // The session has already printed its reason.
    if (!session.ok())
        return 1;
    CKSetting& setting = session.settings();

    // The document is opened before the dialog is built on it, and a file that cannot be opened
    // ends the command with no dialog shown.
    const std::wstring docPath = filePath(o.doc.c_str());
    CKDoc doc;
    if (!orvextool::openDocumentFile(doc, docPath))
        return fail(1, "rundlg: cannot open " + o.doc);
    doc.SetPathName(docPath.c_str(), FALSE);
    doc.setOpenedFilePath(CString(docPath.c_str()));
    // The view's rasterising of engraving areas, from a view without a window.
    CKImageViewHost host(200, 200);
    CKView view(&host, &doc, &setting, nullptr);
    host.setView(&view);

    // Declared before the dialog and so destroyed after it; the callbacks below keep references to
    // it.
    RunScript r;
    r.session = &session;
    CKRunDlg dlg(&doc, nullptr, &setting);
    r.dlg = &dlg;
    dlg.setRunnerObserver([](const char* name) { scriptOut(std::string("runner ") + name); });
    dlg.setRunnerPreparer([&view](CKJobRunner& runner) {
        // The runner gets a callback into the local view, which is declared before the dialog and
        // therefore outlives it.
        runner.setElementRasterizer(
            [&view](CKElement* e, int width, int height) { return view.rasterizeElement(e, width, height); });
    });
    // The first hook reports polling being switched, the second is called for progress. Both are
    // removed before this function returns.
    setRunHooks({[](bool on) { scriptOut(on ? "polling on" : "polling off"); },
                 [&r] {
                     const int p = r.dlg->getPercent();
                     // Repeated calls at the same percentage print nothing, so the output does not
                     // depend on how often progress is polled.
                     if (p != r.lastPrinted) {
                         scriptOut("progress " + std::to_string(p));
                         r.lastPrinted = p;
                     }
                     // The percentage may jump past the mark: with cancel-at 30 and progress of 25
                     // then 40, the cancel comes at 40. The last two tests keep it from being
                     // clicked when nothing runs or a second time for the same run.
                     if (r.cancelAt >= 0 && p >= r.cancelAt && r.dlg->isRunning() && !r.dlg->isCancelRequested()) {
                         scriptOut("cancel");
                         r.dlg->click(IDCANCEL);
                     }
                 }});
    platform::FileDialogHandler previousFiles =
        platform::setFileDialogHandler([&r](const platform::FileDialogRequest& q, CString& path) {
            // The request is printed before it is answered, so that the script's output shows what
            // the program proposed as name, filter and extension.
            scriptOut(std::string("dialog ") + (q.open ? "open" : "save") + " name=" + quoted(q.fileName) +
                      " filter=" + quoted(q.filter) + " ext=" + quoted(q.defaultExt));
            std::deque<std::string>& answers = q.open ? r.openAnswers : r.saveAnswers;
            // An empty queue cancels the dialog just as "cancel" does, so a script that gave no
            // answer cannot hang; a given "cancel" is used up.
            if (answers.empty() || answers.front() == "cancel") {
                if (!answers.empty())
                    answers.pop_front();
                return IDCANCEL;
            }
            // The answer is turned into a full path the way the tool treats its file arguments,
            // not taken as typed.
            path = CString(filePath(answers.front().c_str()).c_str());
            answers.pop_front();
            return IDOK;
        });
    session.setModalHandler([&r](platform::DialogRequest& q) {
        // Only the text prompt can be answered. For other requests the cast gives null; they are
        // printed with their resource number and cancelled.
        auto* input = dynamic_cast<CKInputStringModel*>(q.model);
        if (input == nullptr) {
            scriptOut("dialog modal " + std::to_string(q.resourceId));
            return IDCANCEL;
        }
        scriptOut("dialog input text=" + quoted(input->getTextValue()));
        if (r.nameAnswers.empty() || r.nameAnswers.front() == "cancel") {
            if (!r.nameAnswers.empty())
                r.nameAnswers.pop_front();
            input->click(IDCANCEL);
            return IDCANCEL;
        }
        input->typeText(input->primaryEditId(), CString::FromUtf8(r.nameAnswers.front()));
        r.nameAnswers.pop_front();
        input->click(IDOK);
        // The prompt may not accept the text, so the result is read back after the click instead
        // of being taken as OK.
        return input->getResult() == IDOK ? IDOK : IDCANCEL;
    });

    dlg.init();
    // The starting state is printed once before the first event, so that a script can compare
    // against it.
    printRun(r);
    for (std::string line; session.nextLine(line);) {
        const std::vector<std::string> w = scriptWords(line);
        std::string error;
        bool handled = false;
        // Shared lines are tried first; runLine sees a line just when commonLine neither handled
        // nor refused it. An error sets rc to 2, with which finish skips saving.
        if (!session.commonLine(w, handled, error) || (!handled && !runLine(r, w, error))) {
            rc = session.fail(error);
            break;
        }
        printRun(r);
        // Checked after the state is printed, so the event that closed the dialog still gets its
        // line. Script lines after it are not read.
        if (dlg.getResult() != platform::CDialogModel::RESULT_OPEN) {
            scriptOut("closed");
            break;
        }
    }
    // A state query still under way is waited for before the hooks are taken out and the dialog is
    // destroyed.
    dlg.waitStateQuery();
    // The callbacks refer to locals of this function, so they must not stay installed after it
    // returns. The same holds for the file dialog handler below, where the earlier one is put
    // back.
    setRunHooks({});
    platform::setFileDialogHandler(std::move(previousFiles));
    return session.finish(rc);
}

} // namespace

TOOL_COMMAND("rundlg",
             "rundlg [--device N] [--port P] [--no-ping] [--output-to-file] [--save] DOC SCRIPT (- : standard input)\n"
             "the Run dialog on the document DOC (as for job compile) and the program folder's devices (device N\n"
             "made current; --port P: every device's port). Each line is echoed \"> LINE\", then what it caused\n"
             "(\"box: TEXT [ANSWER]\", \"rd NAME ARG...\", \"dialog save|open name=\\\"..\\\" filter=\\\"..\\\" ext=\\\"..\\\"\",\n"
             "\"dialog input text=\\\"..\\\"\", \"runner CLASS\", \"progress N\", \"polling off|on\", \"refused: disabled\"),\n"
             "then \"run device=\\\"NAME\\\" types=.. ip=.. port=.. state=.. start=0|1 combo=0|1 ready=0|1 startup=N\n"
             "repeat=N interval=N mode=N fan=N\". Events: select NAME, query (waits for the state query),\n"
             "range all|selected, light 0|1, power P, bspeed S, center 0|1, startup auto|manual|series, repeat N\n"
             "(typed), interval S, enter, mode plane|rotate|camera, fan 0|1, fan-setting, attribute,\n"
             "save-offline 0|1, output-offline PATH|cancel|off, save-as PATH|cancel and name TEXT|cancel (answers\n"
             "to the next save dialog and name prompt), start, cancel, cancel-at PCT, answer OK|Cancel|Yes|No,\n"
             "rd-doc NAME MS, rd-status idle|running|paused, rd-para ID VALUE, rd-pos X Y Z, rd-fail NAME.\n"
             "--save writes the settings and devices back at the end",
             rundlgCommand);
