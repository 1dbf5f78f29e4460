// orvextool panel and console: the machine panel of the Console bar on the
// program folder's devices, driven by a script on a virtual clock, and the
// bar's scrolling of the panel.
#include "orvex/machine/console_bar.h"
#include "orvex/machine/controller_dialogs.h"
#include "orvex/machine/face_plate.h"
#include "orvex/machine/file_inform.h"
#include "orvex/settings/device.h"
#include "orvex/settings/output_switch.h"
#include "orvex/settings/setting.h"
#include "platform/dialog_hook.h"
#include "platform/message_box.h"
#include "platform/path_map.h"
#include "rdcam/virtual_controller.h"
#include "tools/common/command_table.h"
#include "tools/orvextool/arm_tool.h"
#include "tools/orvextool/record_use.h"
#include "tools/orvextool/run_script.h"
#include "tools/orvextool/tool_args.h"

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <iostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace orvextool;

// Flushed line by line, so that a program reading through a pipe sees each event as it happens,
// and the output so far comes before an error written to standard error.
void out(const std::string& line)
{
    std::fprintf(stdout, "%s\n", line.c_str());
    std::fflush(stdout);
}

bool parseNumber(const std::string& text, double& value)
{
    return scriptNumber(text, value);
}

bool parseInt(const std::string& text, long lo, long hi, long& value)
{
    return scriptInt(text, lo, hi, value);
}

// Splits at white space only, with no quoting, so a name that contains a blank counts as two words
// and fails the argument count of its event.
std::vector<std::string> words(const std::string& line)
{
    std::istringstream in(line);
    std::vector<std::string> w;
    for (std::string s; in >> s;)
        w.push_back(s);
    return w;
}

// The state of one script run. The panel model holds pointers to the settings and the clock, so
// both are declared before it and are destroyed after it. The answers are declared last and would
// go first, which is one reason why panelCommand resets the model itself before it returns.
struct PanelRun {
    CKSetting settings;
    CKVirtualPanelClock clock;
    std::unique_ptr<CKTabFacePlateModel> plate;
    std::deque<int> answers;
};

// Prints the state line that follows each accepted event. Without a current device the index is
// -1, the address "-" and the port 0, so the line keeps its form.
void printPanel(PanelRun& r)
{
    CKTabFacePlateModel& p = *r.plate;
    CKDevice* d = p.currentDevice();
    char line[512];
    // The temporary address text lives until the call ends, which is long enough for its c_str().
    // A line beyond the buffer would be cut, not overrun.
    std::snprintf(line, sizeof line,
                  "panel device=%d ip=%s port=%d polling=%d interval=%u run=%s stop=%d border=%d laser=%d door=%d "
                  "fan=%d state=%d alarm=%d",
                  d != nullptr ? r.settings.getCurrentDeviceIndex() : -1,
                  d != nullptr ? d->getIpAddressText().ToUtf8().c_str() : "-", d != nullptr ? d->getPort() : 0,
                  p.isPolling() ? 1 : 0, p.getPollPeriod(), p.showsPauseIcon() ? "pause" : "run",
                  p.isEnabled(CKTabFacePlateModel::ID_STOP) ? 1 : 0,
                  p.isEnabled(CKTabFacePlateModel::ID_BORDER) ? 1 : 0,
                  p.getCheck(CKTabFacePlateModel::ID_LASER) == 1 ? 1 : 0,
                  p.getCheck(CKTabFacePlateModel::ID_DOOR) == 1 ? 1 : 0,
                  p.getCheck(CKTabFacePlateModel::ID_FAN) == 1 ? 1 : 0, p.getLastState(), p.getAlarmIndex());
    out(line);
}

void printShow(PanelRun& r)
{
    CKTabFacePlateModel& p = *r.plate;
    const int rows = p.getItemCount(CKTabFacePlateModel::ID_FILES);
    for (int i = 0; i < rows; ++i) {
        const auto& recs = p.getRecords();
        // The index comes from the record with the same position as the row. A row beyond the
        // records falls back to the data stored with the list item, so the two lists need not have
        // the same length.
        const long index = static_cast<size_t>(i) < recs.size()
                               ? static_cast<long>(recs[static_cast<size_t>(i)].getIndex())
                               : static_cast<long>(p.getItemData(CKTabFacePlateModel::ID_FILES, i));
        out("row " + std::to_string(i) + " " + std::to_string(index) + " \"" +
            p.getItem(CKTabFacePlateModel::ID_FILES, i).ToUtf8() + "\"");
    }
    for (int id : CKTabFacePlateModel::commandControls())
        out("control " + std::to_string(id) + (p.isEnabled(id) ? " on" : " off") +
            (p.isVisible(id) ? " shown" : " hidden"));
}

// One script line; false with a message for a line it does not know.
bool runLine(PanelRun& r, const std::string& line, std::string& error)
{
    using F = CKTabFacePlateModel;
    // Turns one script line into the event the window would send to the panel. The line is split
    // into words, the first picks the event, and the arguments are checked before the panel or the
    // virtual controller is touched. On false, the error holds the text that panelCommand prints
    // before it ends the script.
    CKTabFacePlateModel& p = *r.plate;
    const std::vector<std::string> w = words(line);
    // The test for no words must come first, since the second part reads the first character of
    // the first word.
    if (w.empty() || w[0][0] == '#')
        return true;
    const std::string& c = w[0];
    long n = 0;
    double v = 0;
    // The count includes the event's own name, so an event with one argument asks for 2. Events
    // that never call this, such as "run" or "stop", ignore any further words.
    auto want = [&](size_t count) {
        if (w.size() != count)
            error = "\"" + c + "\" takes " + std::to_string(count - 1) + " argument(s)";
        return w.size() == count;
    };
    if (c == "select") {
        // A wrong number of words has already set its message through want, and that one is kept;
        // the text here is used only when the number itself is bad. Both branches give false. The
        // events below use the same pattern.
        if (!want(2) || !parseInt(w[1], 0, 100000, n))
            return error.empty() ? (error = "bad device index", false) : false;
        p.select(F::ID_DEVICE, static_cast<int>(n));
    } else if (c == "ip") {
        if (!want(2))
            return false;
        // Typing and leaving the field are two events, and the panel gets both, in this order, as
        // it would from a user who fills in the field and moves on. The distance, speed and head
        // events do the same.
        p.typeText(F::ID_IP, CString(w[1].c_str()));
        p.leave(F::ID_IP);
    } else if (c == "test") {
        p.click(F::ID_TEST);
    } else if (c == "run") {
        p.click(F::ID_RUN);
    } else if (c == "stop") {
        p.click(F::ID_STOP);
    } else if (c == "wait") {
        if (!want(2) || !parseInt(w[1], 0, 100000000, n))
            return error.empty() ? (error = "bad wait", false) : false;
        // The script's time passes only here. The clock calls the tick function set in
        // panelCommand, which passes the timer on to the panel, so polling needs a "wait" to go
        // on.
        r.clock.advance(n);
    } else if (c == "refresh") {
        p.click(F::ID_REFRESH);
    } else if (c == "rows") {
        // The set sorts the rows and drops repeats: "3,1,3" selects rows 1 and 3. "rows" without
        // an argument leaves it empty and so clears the selection.
        std::set<int> rows;
        if (w.size() == 2) {
            std::stringstream list(w[1]);
            for (std::string item; std::getline(list, item, ',');) {
                if (!parseInt(item, 0, 100000, n)) {
                    error = "bad row " + item;
                    return false;
                }
                rows.insert(static_cast<int>(n));
            }
        } else if (w.size() != 1) {
            error = "rows R,...";
            return false;
        }
        // The list's selection event, as the window sends it.
        p.selectItems(F::ID_FILES, std::vector<int>(rows.begin(), rows.end()));
    } else if (c == "frame") {
        p.click(F::ID_BORDER);
    } else if (c == "delete") {
        p.click(F::ID_DELETE);
    } else if (c == "format") {
        p.click(F::ID_FORMAT);
    } else if (c == "info") {
        p.click(F::ID_FILE_INFO);
    } else if (c == "jog") {
        static const char* const dirs[] = {"up", "down", "left", "right"};
        if (!want(2))
            return false;
        // The place in the table is the direction code the panel receives: up 0, down 1, left 2,
        // right 3. A word not found leaves -1 and is refused.
        int dir = -1;
        for (int i = 0; i < 4; ++i)
            if (w[1] == dirs[i])
                dir = i;
        if (dir < 0) {
            error = "jog up|down|left|right";
            return false;
        }
        p.onJog(1, dir);
    } else if (c == "release") {
        // The first argument tells a press (1) from a release (0); a release gives no direction of
        // its own.
        p.onJog(0, 0);
    } else if (c == "check") {
        if (!want(3) || (w[2] != "0" && w[2] != "1"))
            return error.empty() ? (error = "check keyboard|relative|additional 0|1", false) : false;
        // An unknown box name gives -1, which is refused below before the panel is asked for its
        // state.
        const int id = w[1] == "keyboard" ? F::ID_KEYBOARD : w[1] == "relative" ? F::ID_RELATIVE
                                                             : w[1] == "additional" ? F::ID_ADDITIONAL : -1;
        if (id < 0) {
            error = "check keyboard|relative|additional 0|1";
            return false;
        }
        // A click toggles: click only when the box is not in that state yet.
        if (p.getCheck(id) != (w[2] == "1" ? 1 : 0))
            p.click(id);
    } else if (c == "xdist" || c == "ydist" || c == "speed" || c == "head") {
        // The number is parsed only to check it. The panel receives the text as written, so
        // rounding and limits are left to its own handling.
        if (!want(2) || !parseNumber(w[1], v))
            return error.empty() ? (error = "bad number", false) : false;
        const int id = c == "xdist" ? F::ID_X_DIST : c == "ydist" ? F::ID_Y_DIST : c == "speed" ? F::ID_SPEED
                                                                                                : F::ID_HEAD_POS;
        p.typeText(id, CString(w[1].c_str()));
        p.leave(id);
    } else if (c == "output") {
        p.click(F::ID_OUTPUT);
    } else if (c == "origin") {
        p.click(F::ID_ORIGIN);
    } else if (c == "set-origin") {
        p.click(F::ID_SET_ORIGIN);
    } else if (c == "laser") {
        p.click(F::ID_LASER);
    } else if (c == "door") {
        p.click(F::ID_DOOR);
    } else if (c == "fan") {
        p.click(F::ID_FAN);
    } else if (c == "reboot") {
        p.click(F::ID_REBOOT);
    } else if (c == "recover") {
        p.click(F::ID_RECOVER);
    } else if (c == "firmware") {
        p.click(F::ID_FIRMWARE);
    } else if (c == "setting") {
        p.click(F::ID_SETTING);
    } else if (c == "bus") {
        // Goes through the same function as the publisher set in panelCommand, so a scripted bus
        // message takes the same way as one the panel sends itself.
        if (!want(2) || !parseInt(w[1], 0, 100000, n))
            return error.empty() ? (error = "bad bus id", false) : false;
        forwardConsoleBus(static_cast<int>(n), &p);
    } else if (c == "answer") {
        // Answers wait in a queue, and each question takes one from the front. An answer must
        // therefore stand in the script before the event that raises its question.
        int a = 0;
        if (!want(2) || !parseAnswer(w[1], a))
            return error.empty() ? (error = "answer OK|Cancel|Yes|No", false) : false;
        r.answers.push_back(a);
    } else if (c == "show") {
        printShow(r);
    } else if (c == "rd-doc") {
        // The virtual controller is called last in the condition, so it is reached only with a
        // complete and valid line. If it refuses, the usage text is given as the error.
        if (!want(3) || !parseInt(w[2], 0, 2147483647L, n) ||
            !rdcam::addVirtualDocument(CString(w[1].c_str()).ToNarrow(), static_cast<int>(n)))
            return error.empty() ? (error = "rd-doc NAME MS", false) : false;
    } else if (c == "rd-status") {
        // The words become 0 for idle, 1 for running and 2 for paused. A missing or unknown word
        // gives -1 and never reaches the controller.
        const int s = w.size() == 2 ? (w[1] == "idle" ? 0 : w[1] == "running" ? 1 : w[1] == "paused" ? 2 : -1) : -1;
        if (s < 0 || !rdcam::setVirtualStatus(s)) {
            error = "rd-status idle|running|paused";
            return false;
        }
    } else if (c == "rd-para") {
        if (!want(3) || !parseInt(w[1], -2147483647L, 2147483647L, n) || !parseNumber(w[2], v) ||
            !rdcam::setVirtualParameter(static_cast<int>(n), v))
            return error.empty() ? (error = "rd-para ID VALUE", false) : false;
    } else if (c == "rd-pos") {
        // All three values must parse before the axes are set, so a bad one does not leave the
        // position half changed.
        double x = 0, y = 0, z = 0;
        if (!want(4) || !parseNumber(w[1], x) || !parseNumber(w[2], y) || !parseNumber(w[3], z) ||
            !rdcam::setVirtualAxes(x, y, z))
            return error.empty() ? (error = "rd-pos X Y Z", false) : false;
    } else if (c == "rd-fail") {
        if (!want(2) || !rdcam::failNextCall(w[1]))
            return error.empty() ? (error = "rd-fail NAME: no such call", false) : false;
    } else {
        error = "unknown event \"" + c + "\"";
        return false;
    }
    return true;
}

// Runs a script against a panel model without a window. The settings and devices are loaded and
// adjusted first, then the handlers for boxes, dialogs and controller calls are installed, and
// only then is the model created and started. After the last line, or the first bad one, the model
// is destroyed and the handlers are put back.
int panelCommand(int argc, char** argv)
{
    // -1 means that the option was not given, as 0 is a valid device index and is accepted as a
    // port.
    long device = -1, port = -1;
    bool noPing = false, toFile = false;
    std::string script;
    for (int i = 0; i < argc; ++i) {
        std::string a = argv[i];
        // Null for the last word. An option whose value is missing or out of range is not consumed
        // and falls through to the "bad option" branch, so "--port 70000" is reported as a bad
        // option. The script must be the last word, after all options.
        const char* v = i + 1 < argc ? argv[i + 1] : nullptr;
        if (a == "--device" && v != nullptr && parseInt(v, 0, 100000, device))
            ++i;
        else if (a == "--port" && v != nullptr && parseInt(v, 0, 65535, port))
            ++i;
        else if (a == "--no-ping")
            noPing = true;
        else if (a == "--output-to-file")
            toFile = true;
        else if (a.rfind("--", 0) == 0)
            return fail(2, "panel: bad option " + a);
        else if (script.empty() && i == argc - 1)
            script = a;
        else
            return fail(2, "panel: one SCRIPT (- for standard input)");
    }
    if (script.empty())
        return fail(2, "panel: no SCRIPT");
    std::ifstream file;
    if (script != "-") {
        claimStandardOutputNamedIn(platform::mapPath(filePath(script.c_str())));
        file.open(platform::mapPath(filePath(script.c_str())));
        if (!file)
            return fail(1, "panel: cannot read " + script);
    }
    std::istream& in = script == "-" ? std::cin : file;

    PanelRun r;
    // The settings (the panel's values) and the device list, as at start-up.
    r.settings.loadAll();
    resultUses(&r.settings);
    if (device >= 0) {
        // The index counts from 0: with three devices, 0 to 2 are accepted. The check needs the
        // device list, so it has to follow loadAll.
        if (device >= r.settings.getDeviceCount())
            return fail(1, "panel: there is no device " + std::to_string(device));
        r.settings.setCurrentDevice(static_cast<int>(device));
    }
    // Every device gets the port, not just the current one, so a "select" in the script keeps the
    // override.
    if (port >= 0)
        for (int i = 0; i < r.settings.getDeviceCount(); ++i)
            r.settings.getDevice(i)->getNetSetting()->m_iPort = static_cast<int>(port);
    setOutputToFile(toFile);
    ReachabilityScope reach(noPing);
    // Stands in for the message boxes and prints each one as a line. A box with just an OK button
    // is answered at once and takes nothing from the queue, so answers stay lined up with the
    // questions.
    const platform::MessageBoxHandler boxes = [&r](const CString& text, UINT type) {
        const bool question = (type & MB_TYPEMASK) != MB_OK;
        int answer = IDOK;
        if (question) {
            // 0 stands for no answer yet. An empty queue, or an answer the box has no button for,
            // gives the box's default. A queued Yes that meets an OK/Cancel box is thus used up
            // and replaced by the default.
            answer = 0;
            if (!r.answers.empty()) {
                answer = r.answers.front();
                r.answers.pop_front();
            }
            if (answer == 0 || !platform::isMessageBoxButton(type, answer))
                answer = platform::defaultMessageBoxAnswer(type);
        }
        std::string line = "box: " + text.ToUtf8();
        if (question)
            line += std::string(" [") + answerText(answer) + "]";
        out(line);
        return answer;
    };
    // The former handler is kept so that it can be put back at the end. The dialog hook refers to
    // the local handler by reference, so it must be removed before this function returns.
    platform::MessageBoxHandler previous = platform::setMessageBoxHandler(boxes);
    // The "FirmwareInfo" dialog the panel runs modally: its caption, then
    // its Read, the rows printed "I DATA"; OK closes it.
    // With a dialog hook installed the message boxes come here too.
    platform::DialogHook previousHook = platform::setDialogHook([&boxes](platform::DialogRequest& request) {
        platform::DialogAnswer answer;
        if (request.kind == platform::DialogKind::MessageBox) {
            answer.result = boxes(request.text, request.type);
            return answer;
        }
        // Other dialogs are cancelled, as without a hook.
        if (request.kind != platform::DialogKind::Modal || request.model == nullptr ||
            request.model->getTemplateId() != CKFirmwareInfoDlg::IDD)
            return answer;
        out("dialog " + request.caption.ToUtf8());
        // The list is filled by this click, so the rows must be read after it.
        request.model->click(CKFirmwareInfoDlg::ID_READ);
        // The second cell of each row is the data. A row with fewer cells prints "I" with nothing
        // after it, so the number of lines still matches the number of rows.
        for (const platform::ModelRow& row : request.model->rows(CKFirmwareInfoDlg::ID_LIST))
            out("I " + (row.cells.size() > 1 ? row.cells[1].text.ToUtf8() : std::string()));
        answer.result = IDOK;
        return answer;
    });
    rdcam::setCallLogDecimals(3);
    // Controller calls go to the same output as the echoed events, so each call appears between
    // the event that caused it and the panel line that follows.
    rdcam::setCallLog([](const std::string& line) { out(line); });

    r.plate = std::make_unique<CKTabFacePlateModel>(&r.settings, &r.clock);
    CKTabFacePlateModel* plate = r.plate.get();
    // The clock keeps a plain pointer to the model. That holds because the clock is advanced only
    // by script events, all of which come before the model is reset.
    r.clock.setOnTick([plate](UINT id) { plate->onTimer(id); });
    plate->setPublisher([plate](int id) { forwardConsoleBus(id, plate); });
    // Where the window would open the file information dialog, its fields are computed from the
    // record and printed, one line each.
    plate->setFileInformOpener([](const CKArmFileRecord& record) {
        CKFileInformModel info(&record);
        info.init();
        for (const auto& [label, value] : info.fields())
            out("field " + label + "=" + value);
    });
    plate->setAdditionalOpener([] { out("open additional-control"); });
    // Called after the tick function, the publisher and the openers are set, so that whatever the
    // start of the panel triggers already finds them.
    plate->init();

    int rc = 0;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // Blank lines are dropped without an echo. A line starting with "#" is echoed, does
        // nothing in runLine and is still followed by a panel line.
        if (words(line).empty())
            continue;
        out("> " + line);
        std::string error;
        // The first bad line ends the script with status 2 and gets no panel line. The loop is
        // left with break, not return, so that the steps below still run.
        if (!runLine(r, line, error)) {
            std::fprintf(stderr, "orvextool: panel: %s\n", error.c_str());
            rc = 2;
            break;
        }
        printPanel(r);
    }
    // Destroyed while the handlers are still installed, so that a box or controller call made on
    // the way out is printed like the others. Only after that are the log and the handlers changed
    // back.
    r.plate.reset();
    rdcam::setCallLog(nullptr);
    rdcam::setCallLogDecimals(-1);
    platform::setMessageBoxHandler(std::move(previous));
    platform::setDialogHook(std::move(previousHook));
    setOutputToFile(false);
    return rc;
}

// Drives the scroll model with the events of the command line. Options come first, and the first
// word without "--" starts the events; an option after that point is reported as an unknown event.
int consoleCommand(int argc, char** argv)
{
    if (argc < 1 || std::string(argv[0]) != "scroll")
        return fail(2, "console scroll --panel H --height C [--floating] EVENT...");
    long panel = -1, height = -1;
    bool floating = false;
    int i = 1;
    for (; i < argc; ++i) {
        std::string a = argv[i];
        const char* v = i + 1 < argc ? argv[i + 1] : nullptr;
        if (a == "--panel" && v != nullptr && parseInt(v, 0, 1000000, panel))
            ++i;
        else if (a == "--height" && v != nullptr && parseInt(v, 0, 1000000, height))
            ++i;
        else if (a == "--floating")
            floating = true;
        else if (a.rfind("--", 0) == 0)
            return fail(2, "console scroll: bad option " + a);
        else
            break;
    }
    // Both sizes start at -1, so leaving one out is noticed, while an explicit 0 is accepted.
    if (panel < 0 || height < 0)
        return fail(2, "console scroll: --panel H and --height C are required");
    // One scroll state serves all the events, so each starts from the offset the last one left.
    // The two sizes reach it only through a "layout" event, which the caller has to give.
    CKPanelScroll scroll;
    scroll.setFloating(floating);
    for (; i < argc; ++i) {
        std::string e = argv[i];
        if (e == "layout") {
            scroll.layout(static_cast<int>(height), static_cast<int>(panel));
        } else if (e == "up") {
            scroll.lineUp();
        } else if (e == "down") {
            scroll.lineDown();
        } else if (e == "pageup") {
            scroll.pageUp();
        } else if (e == "pagedown") {
            scroll.pageDown();
        } else if (e == "thumb") {
            long p = 0;
            // The position is a second word of the same event. It is skipped after the check, so
            // the pair prints one line and the number is not taken for an event.
            if (i + 1 >= argc || !parseInt(argv[i + 1], 0, 100, p))
                return fail(2, "console scroll: thumb P (0 to 100)");
            ++i;
            scroll.thumb(static_cast<int>(p));
        } else {
            return fail(2, "console scroll: unknown event " + e);
        }
        char line[160];
        // Printed after each event, so the lines of the earlier events are already out when a
        // later one turns out to be unknown.
        std::snprintf(line, sizeof line, "offset=%d y=%d page=%d pos=%d bar=%s", scroll.offset(), scroll.panelY(),
                      scroll.page(), scroll.position(), scroll.barShown() ? "shown" : "hidden");
        out(line);
    }
    return 0;
}

} // namespace

TOOL_COMMAND("panel",
             "panel [--device N] [--port P] [--no-ping] [--output-to-file] SCRIPT (- : standard input)\n"
             "the machine panel of the Console bar on the program folder's devices (device N made current;\n"
             "--port P: every device's port for this run), on a virtual clock. Each line is echoed as\n"
             "\"> LINE\", then what it caused: \"box: TEXT\" (questions end in \" [ANSWER]\"), \"rd NAME ARG...\"\n"
             "per RD call, and a \"panel device=K ip=... port=P polling=0|1 interval=MS run=run|pause\n"
             "stop=0|1 border=0|1 laser=0|1 door=0|1 fan=0|1 state=S alarm=A\" line. Events: select K,\n"
             "ip A.B.C.D, test, run, stop, wait MS, refresh, rows R,..., frame, delete, format, info,\n"
             "jog up|down|left|right, release, check keyboard|relative|additional 0|1, xdist MM, ydist MM,\n"
             "speed MMMIN, head MM, output, origin, set-origin, laser, door, fan, reboot, recover, firmware,\n"
             "setting, bus ID, answer OK|Cancel|Yes|No (the next question), show (row R INDEX \"NAME\",\n"
             "control ID on|off shown|hidden), rd-doc NAME MS, rd-status idle|running|paused,\n"
             "rd-para ID VALUE, rd-pos X Y Z, rd-fail NAME",
             panelCommand);
TOOL_COMMAND("console",
             "console scroll --panel H --height C [--floating] EVENT...\n"
             "the Console bar's scrolling of a panel H pixels high in a container C pixels high; EVENTs:\n"
             "layout, up, down, pageup, pagedown, thumb P; per event offset=O y=Y page=P pos=Q bar=shown|hidden",
             consoleCommand);
