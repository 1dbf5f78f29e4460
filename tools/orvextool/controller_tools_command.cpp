// orvextool syslog, firmware and speedcurve: the controller's system log and
// error file, firmware information, versions and upgrade, and speed curves,
// through the same models the dialogs use, on device N of the settings
// folder (else its current device, else the default ARM device).
#include "orvex/armctl/arm_cmd_io.h"
#include "orvex/armctl/socket_io_job_exporter.h"
#include "orvex/jobs/progress.h"
#include "orvex/machine/controller_dialogs.h"
#include "orvex/machine/firmware.h"
#include "orvex/machine/firmware_page.h"
#include "orvex/machine/speed_curve.h"
#include "orvex/machine/speed_view_dialog.h"
#include "orvex/settings/device.h"
#include "orvex/settings/output_switch.h"
#include "platform/dc_cairo.h"
#include "platform/file_dialog.h"
#include "platform/message_box.h"
#include "platform/path_map.h"
#include "tools/common/command_table.h"
#include "tools/orvextool/arm_tool.h"
#include "tools/orvextool/tool_args.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace orvextool;

// The common options of the three commands. -1 for device or port means not given; parseArgs
// accepts no negative value for either. After a successful parse, rest holds the command word at
// index 0 and that command's own arguments behind it.
struct ControllerArgs {
    long device = -1;
    long port = -1; // --port P: another port than the device's
    bool noPing = false;
    bool cancel = false;
    std::vector<std::string> rest;
};

// Accepts a whole decimal number within lo to hi and leaves value alone on failure, so a default
// set by the caller survives a bad text.
bool parseLong(const char* text, long lo, long hi, long& value)
{
    if (text == nullptr || *text == '\0')
        return false;
    char* end = nullptr;
    long v = std::strtol(text, &end, 10);
    // Overflow needs no errno test: strtol returns the largest or smallest long, and the callers'
    // limits lie well inside that range. A text of thirty nines comes back as LONG_MAX and fails
    // against hi.
    if (*end != '\0' || v < lo || v > hi)
        return false;
    value = v;
    return true;
}

// Parses the common options; false after a message for a bad one.
bool parseArgs(int argc, char** argv, ControllerArgs& a)
{
    // Shared by both loops, since the second goes on where the first stopped. Common options must
    // therefore stand before the command word: in "--cancel read --save F" the scan ends at
    // "read", and "--save F" is left for the command to parse.
    int i = 0;
    for (; i < argc; ++i) {
        std::string opt = argv[i];
        const char* v = i + 1 < argc ? argv[i + 1] : nullptr;
        // A missing or bad value makes this test false, and the option then reaches the "--" test
        // below. "--port 99999" is thus reported as "bad option --port".
        if (opt == "--device" && parseLong(v, 0, 1000000, a.device))
            ++i;
        else if (opt == "--port" && parseLong(v, 0, 65535, a.port))
            ++i;
        else if (opt == "--no-ping")
            a.noPing = true;
        else if (opt == "--cancel")
            a.cancel = true;
        else if (opt == "--output-to-file")
            setOutputToFile(true);
        else if (opt.rfind("--", 0) == 0) {
            fail(2, "bad option " + opt);
            return false;
        } else
            break;
    }
    for (; i < argc; ++i)
        a.rest.push_back(argv[i]);
    // The commands read rest[0] without a test of their own, so an empty list has to stop here.
    if (a.rest.empty()) {
        fail(2, "no command");
        return false;
    }
    return true;
}

// The device with the port override applied.
struct ToolDevice {
    ArmToolDevice chosen;
    explicit ToolDevice(const ControllerArgs& a) : chosen(a.device)
    {
        // The override changes the loaded device object, so code that later asks this device for
        // its port sees the new one. The null test comes first because no device may have been
        // found; port 0 is a real override.
        if (chosen.device != nullptr && a.port >= 0)
            chosen.device->getNetSetting()->m_iPort = static_cast<int>(a.port);
    }
    CKDevice* get() const { return chosen.device; }
};

class LineProgress : public CKProgress {
public:
    void setText(CString) override {}
    // Flushes after each line so that a reader on a pipe sees the progress while the upgrade is
    // still running.
    int setPercent(int percent) override
    {
        std::printf("progress %d\n", percent);
        std::fflush(stdout);
        return 0;
    }
};

// A value option "NAME VALUE" at r[i]; advances i.
bool option(const std::vector<std::string>& r, size_t& i, const char* name, std::string& value)
{
    // A name without a value also returns false with i unmoved, so the caller can still name r[i]
    // in its message. On success i rests on the value and the caller's ++i steps past it: with "-o
    // F" at 1 and 2, i ends at 2 and the loop goes on at 3.
    if (r[i] != name || i + 1 >= r.size())
        return false;
    value = r[++i];
    return true;
}

std::string realPath(const std::string& arg)
{
    // Used for the chart image, which is written directly and not through a file dialog answer.
    return platform::mapPath(filePath(arg.c_str()));
}

// ------------------------------------------------------------------ syslog

// The file dialogs answer `path` (IDCANCEL when empty) while it lives.
struct FileAnswer {
    explicit FileAnswer(const std::string& path)
    {
        const CString answer = path.empty() ? CString() : CString(filePath(path.c_str()).c_str());
        // The lambda keeps its own copy of the answer, so the handler does not depend on the
        // caller's path string. Each dialog opened during the object's life gets the same answer.
        m_previous = platform::setFileDialogHandler([answer](const platform::FileDialogRequest&, CString& out) {
            out = answer;
            return answer.IsEmpty() ? IDCANCEL : IDOK;
        });
    }
    // Puts back the handler found at construction, so nested objects must end in reverse order, as
    // block scopes make them do.
    ~FileAnswer() { platform::setFileDialogHandler(m_previous); }
    platform::FileDialogHandler m_previous;
};

// The "System Log" dialog's model does the work: its buttons, with the save
// dialog answered by the file given.
int syslogCommand(int argc, char** argv)
{
    ControllerArgs a;
    if (!parseArgs(argc, argv, a))
        return 2;
    ToolDevice dev(a);
    if (dev.get() == nullptr)
        return 1;
    // Holds a by reference, which works because a is declared earlier and outlives the script.
    // Where a box has no OK or Cancel button, BoxScript turns the answer into that box's default.
    BoxScript boxes([&](const CString&) { return a.cancel ? IDCANCEL : IDOK; });
    ReachabilityScope reach(a.noPing);
    // Created after the box script and the reachability scope, and so destroyed before them; both
    // cover the dialog's whole life.
    CKTabSyslogDlg dlg(dev.get());
    dlg.init();
    const std::vector<std::string>& r = a.rest;
    if (r[0] == "read") {
        std::string save;
        // The arguments are checked in full before readLog, so a mistyped option ends the command
        // before the log is read.
        for (size_t i = 1; i < r.size(); ++i)
            if (!option(r, i, "--save", save))
                return fail(2, "syslog read: bad argument " + r[i]);
        if (!dlg.readLog())
            return 1;
        std::string text = dlg.getText(CKTabSyslogDlg::ID_LOG).ToUtf8();
        // Written by length, not as a format string, so a percent sign in the log does no harm. No
        // line end is added.
        std::fwrite(text.data(), 1, text.size(), stdout);
        // The log is already on standard output at this point; a failed save changes only the exit
        // code.
        if (!save.empty()) {
            FileAnswer answer(save);
            if (!dlg.saveLog())
                return 1;
        }
        return 0;
    }
    if (r[0] == "error") {
        std::string out;
        bool cancelSave = false;
        for (size_t i = 1; i < r.size(); ++i) {
            if (r[i] == "--cancel-save")
                cancelSave = true;
            else if (!option(r, i, "-o", out))
                return fail(2, "syslog error: bad argument " + r[i]);
        }
        if (out.empty() && !cancelSave)
            return fail(2, "syslog error: -o FILE is needed");
        // --cancel-save wins over -o: the empty path makes FileAnswer reply IDCANCEL even when a
        // file was named. The object must stay alive through readErrorFile, which is where the
        // save dialog is answered.
        FileAnswer answer(cancelSave ? std::string() : out);
        return dlg.readErrorFile() ? 0 : 1;
    }
    return fail(2, "syslog: unknown command " + r[0]);
}

// ---------------------------------------------------------------- firmware

int firmwareCommand(int argc, char** argv)
{
    ControllerArgs a;
    if (!parseArgs(argc, argv, a))
        return 2;
    const std::vector<std::string>& r = a.rest;
    // This command and "newest" are handled before a ToolDevice is made, so they work without any
    // device. With no names it prints nothing and succeeds.
    if (r[0] == "check") {
        for (size_t i = 1; i < r.size(); ++i)
            std::printf("%s %s\n", r[i].c_str(), isMatchingFirmwareFile(CString::FromUtf8(r[i])) ? "match" : "no");
        return 0;
    }
    if (r[0] == "newest") {
        std::string folder, fw, fpga, panel;
        for (size_t i = 1; i < r.size(); ++i) {
            // The || chain stops at the first match, so i advances past one option and its value
            // per round.
            if (option(r, i, "--firmware", fw) || option(r, i, "--fpga", fpga) || option(r, i, "--panel", panel))
                continue;
            // Takes one plain word as the folder. A second one is refused, and so is an option
            // that lacks its value, since it still starts with "--".
            if (folder.empty() && r[i].rfind("--", 0) != 0)
                folder = r[i];
            else
                return fail(2, "firmware newest: bad argument " + r[i]);
        }
        const CString dir = CString(filePath(folder.c_str()).c_str());
        // One list serves two searches: the main and the panel firmware are both picked from the
        // "bup" files, the FPGA firmware from the "rbf" files.
        const std::vector<CString> bup = listFolderFiles(dir, L"bup");
        auto show = [](const char* what, const CKFirmwareCandidate& c) {
            // name and newer are used only for a found candidate; a missing one still gets its
            // line, so the output has three lines in a fixed order.
            if (c.found)
                std::printf("%s %s %s\n", what, c.name.ToUtf8().c_str(), c.newer ? "newer" : "old");
            else
                std::printf("%s missing\n", what);
        };
        show("main", findMainFirmware(bup, firmwareVersionNumber(CString::FromUtf8(fw))));
        show("fpga", findFpgaFirmware(listFolderFiles(dir, L"rbf"), firmwareVersionNumber(CString::FromUtf8(fpga))));
        show("panel", findPanelFirmware(bup, labelNumber(CString::FromUtf8(panel))));
        return 0;
    }
    // From here on a device is required, even for a command word that turns out to be unknown at
    // the end.
    ToolDevice dev(a);
    if (dev.get() == nullptr)
        return 1;
    BoxScript boxes([&](const CString&) { return a.cancel ? IDCANCEL : IDOK; });
    ReachabilityScope reach(a.noPing);
    CKDevice* device = dev.get();
    if (r[0] == "info") {
        // The "FirmwareInfo" dialog's Read.
        CKFirmwareInfoDlg dlg(device);
        dlg.init();
        if (!dlg.readInfo())
            return 1;
        // Each row: its index (column "#") and its word (column "Data").
        for (const platform::ModelRow& row : dlg.rows(CKFirmwareInfoDlg::ID_LIST))
            std::printf("%s %s\n", !row.cells.empty() ? row.cells[0].text.ToUtf8().c_str() : "",
                        row.cells.size() > 1 ? row.cells[1].text.ToUtf8().c_str() : "");
        return 0;
    }
    // The System Setting console's Firmware page: Read Info and Upgrade.
    CKFirmwareUpgraderDlg page(nullptr, device);
    page.init();
    if (r[0] == "versions") {
        if (!page.readVersions(false))
            return 1;
        using P = CKFirmwareUpgraderDlg;
        // The UTF-8 strings are temporaries that live until the end of the whole printf call, so
        // their c_str pointers hold while it prints. Do not move them into pointer variables set
        // beforehand.
        std::printf("Device No.=%s\nFirmware Version=%s\nFPGA Version=%s\nThird Version=%s\n"
                    "Firmware Programme Time=%s\nPanel=%s\n",
                    page.getText(P::ID_DEVICE_NO).ToUtf8().c_str(), page.getText(P::ID_FIRMWARE).ToUtf8().c_str(),
                    page.getText(P::ID_FPGA).ToUtf8().c_str(), page.getText(P::ID_THIRD).ToUtf8().c_str(),
                    page.getText(P::ID_TIME).ToUtf8().c_str(), page.getText(P::ID_PANEL).ToUtf8().c_str());
        for (const auto& [title, path] : page.upgrader().matchingFiles())
            std::printf("match %s %s\n", title.ToUtf8().c_str(), path.ToUtf8().c_str());
        return 0;
    }
    // Exactly one path is accepted, so a path with blanks must arrive as a single argument. Any
    // other count falls through to the message at the end.
    if (r[0] == "upgrade" && r.size() == 2) {
        page.setText(CKFirmwareUpgraderDlg::ID_PATH, CString(filePath(r[1].c_str()).c_str()));
        // The page gets only a pointer to this object, so it has to exist until upgrade returns.
        LineProgress progress;
        page.setProgress(&progress);
        return page.upgrade() ? 0 : 1;
    }
    return fail(2, "firmware: unknown command " + r[0]);
}

// -------------------------------------------------------------- speedcurve

void printCurve(const CKSpeedCurve& c)
{
    // The loop reads all four channels up to samples(), so each channel must hold at least that
    // many values.
    std::printf("samples %zu\n", c.samples());
    for (size_t i = 0; i < c.samples(); ++i)
        std::printf("sample %zu %u %u %u %u\n", i, c.channel[0][i], c.channel[1][i], c.channel[2][i], c.channel[3][i]);
}

// Splits at commas and at "x", so one routine reads both sizes and points. "640x480" is cut at
// index 3 into "640" and, from index 4, "480"; no separator follows, the loop ends, and the count
// of 2 matches. On failure out may hold the numbers read so far.
bool parseInts(const std::string& text, std::vector<int>& out, size_t count)
{
    out.clear();
    size_t at = 0;
    // The <= matters for a trailing separator. After "10," at equals the length 3, the part is
    // empty and parseLong refuses it; with < the loop would end quietly and accept the text as one
    // number.
    while (at <= text.size()) {
        size_t comma = text.find_first_of(",x", at);
        std::string part = text.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
        long v = 0;
        if (!parseLong(part.c_str(), -1000000, 1000000, v))
            return false;
        out.push_back(static_cast<int>(v));
        if (comma == std::string::npos)
            break;
        at = comma + 1;
    }
    return out.size() == count;
}

void printChartState(const CKReverseView& view)
{
    const CKChartScroll h = view.horizontalScroll(), v = view.verticalScroll();
    std::printf("zoom %g step %g\n", view.chart().scale(), CKSpeedChartModel::rulerStep(view.chart().scale()));
    std::printf("scroll h %d %d v %d %d\n", h.page, h.pos, v.page, v.pos);
}

// speedcurve chart FILE --size WxH [--show LIST] [--zoom-out K] [--click X,Y]
// [--drag X1,Y1,X2,Y2] -o OUT.png: the actions run in the order given.
int speedcurveChart(const std::vector<std::string>& r)
{
    std::string in, out, size;
    // Kept as name and value pairs in the order typed, because the actions can run only after the
    // file has been opened, while --size or -o may still follow them on the command line.
    std::vector<std::pair<std::string, std::string>> actions;
    std::string show = "x,y";
    for (size_t i = 1; i < r.size(); ++i) {
        std::string value;
        if (option(r, i, "-o", out) || option(r, i, "--size", size) || option(r, i, "--show", show))
            continue;
        if (r[i] == "--zoom-out" || r[i] == "--click" || r[i] == "--drag") {
            // The option is compared with its own text, so the name matches and false can mean
            // only that no value follows.
            if (!option(r, i, r[i].c_str(), value))
                return fail(2, "speedcurve chart: " + r[i] + " needs a value");
            // option has moved i onto the value, so the name is now one step back.
            actions.emplace_back(r[i - 1], value);
        } else if (in.empty() && r[i].rfind("-", 0) != 0) {
            in = r[i];
        } else {
            return fail(2, "speedcurve chart: bad argument " + r[i]);
        }
    }
    std::vector<int> wh;
    // The order of the tests matters: wh is indexed only after parseInts has confirmed exactly two
    // numbers. Each side must be larger than both rulers together and at most 8000; a missing
    // --size fails in parseInts and gives the usage text.
    if (in.empty() || out.empty() || !parseInts(size, wh, 2) || wh[0] <= 2 * CKSpeedChartModel::RULER ||
        wh[1] <= 2 * CKSpeedChartModel::RULER || wh[0] > 8000 || wh[1] > 8000)
        return fail(2, "usage: speedcurve chart FILE --size WxH [--show x,y,xy,3,4] [--zoom-out K] [--click X,Y] "
                       "[--drag X1,Y1,X2,Y2] -o OUT.png (W and H 41 to 8000)");
    // Needs no device, as the curve comes from a file.
    CKSpeedViewDlg dlg(nullptr);
    dlg.init();
    CKReverseView& view = dlg.view();
    view.setClientSize(wh[0], wh[1]);
    // Indexed like names below: 0 to 3 are the channels x, y, 3 and 4, and 4 is the magnitude
    // curve "xy". The loop that applies the flags relies on this order.
    bool flags[5] = {};
    size_t at = 0;
    while (at <= show.size()) {
        size_t comma = show.find(',', at);
        std::string item = show.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
        const char* names[5] = {"x", "y", "3", "4", "xy"};
        // An empty item counts as known and sets no flag, so "x,,y" and "x," are accepted.
        bool known = item.empty();
        for (int k = 0; k < 5; ++k)
            if (item == names[k])
                known = flags[k] = true;
        if (!known)
            return fail(2, "speedcurve chart: --show takes x, y, xy, 3 and 4");
        if (comma == std::string::npos)
            break;
        at = comma + 1;
    }
    {
        // The block ends the file answer as soon as the curve is open, so it cannot answer a later
        // dialog.
        FileAnswer answer(in);
        if (!dlg.openCurveFile())
            return 1;
    }
    // The view counts its channels from 1 and flags from 0: flags[2], set by "3", shows channel 3.
    for (int k = 0; k < 4; ++k)
        view.setChannelVisible(k + 1, flags[k]);
    view.setMagnitudeVisible(flags[4]);
    // Printed before the first action, so it gives the view as it stands after opening the file, a
    // base to compare the later zoom lines with.
    std::printf("fit scale %.6f x0 %.6f y0 %.6f\n", view.chart().scale(), view.chart().x0(), view.chart().y0());
    for (const auto& [name, value] : actions) {
        std::vector<int> v;
        bool ok = true;
        if (name == "--zoom-out") {
            long k = 0;
            if (!parseLong(value.c_str(), 1, 1000, k))
                return fail(2, "speedcurve chart: --zoom-out takes a count 1 to 1000");
            // zoomOut stands first so that it runs on each round even after a failure. With "ok &&
            // view.zoomOut()" the first failure would stop the remaining steps. One failed step
            // leaves ok false for the whole action.
            for (long n = 0; n < k; ++n)
                ok = view.zoomOut() && ok;
        } else {
            // Point lists are checked only when their turn comes, so the actions before a bad one
            // have already run and printed their state.
            if (!parseInts(value, v, name == "--click" ? 2 : 4))
                return fail(2, "speedcurve chart: bad point list " + value);
            // A click is a drag that ends where it began: "30,40" becomes 30, 40, 30, 40, and the
            // mouse calls below need no second case.
            if (name == "--click")
                v.insert(v.end(), {v[0], v[1]});
            // Presses the zoom tool only while no mouse mode is on, so a later click or drag does
            // not press it again if the mode is still set.
            if (view.mouseMode() == 0)
                dlg.click(CKSpeedViewDlg::ID_ZOOM_TOOL);
            // Press, move and release go in the order a real mouse would send them; the result of
            // the release decides about the beep line.
            view.leftButtonDown(v[0], v[1]);
            view.mouseMove(v[2], v[3]);
            ok = view.leftButtonUp(v[2], v[3]);
        }
        // A refused action does not end the run. The state is printed anyway, and the next action
        // starts from there.
        if (!ok)
            std::printf("beep\n");
        printChartState(view);
    }
    // Painted once after the last action, so the image shows the final view and no steps in
    // between.
    std::unique_ptr<CImageDC> image = renderChart(view);
    // errno is passed on straight after the failed save, before another call can change it.
    if (!image->SaveAsPng(realPath(out).c_str()))
        return fail(1, "speedcurve chart: " + cannotWrite(out, errno));
    return 0;
}

int speedcurveCommand(int argc, char** argv)
{
    ControllerArgs a;
    if (!parseArgs(argc, argv, a))
        return 2;
    const std::vector<std::string>& r = a.rest;
    // Installed before the branch to speedcurveChart, so the boxes of the chart command are
    // answered by the same script.
    BoxScript boxes([&](const CString&) { return a.cancel ? IDCANCEL : IDOK; });
    // Branches off before the loop below, which would refuse the chart's own options.
    if (r[0] == "chart")
        return speedcurveChart(r);
    bool fromFile = false, saveToFile = false;
    std::string out, in;
    // A plain word is taken as the file only for "open", and only once; "read" refuses it. As the
    // command word is checked after this loop, a bad argument is reported before an unknown
    // command.
    for (size_t i = 1; i < r.size(); ++i) {
        if (r[i] == "--from-file")
            fromFile = true;
        else if (r[i] == "--save-to-file")
            saveToFile = true;
        else if (option(r, i, "-o", out))
            continue;
        else if (r[0] == "open" && in.empty() && r[i].rfind("-", 0) != 0)
            in = r[i];
        else
            return fail(2, "speedcurve: bad argument " + r[i]);
    }
    if (r[0] != "open" && r[0] != "read")
        return fail(2, "speedcurve: unknown command " + r[0]);
    if (r[0] == "open" && in.empty())
        return fail(2, "speedcurve open: no file");
    // The dialog's model does the work: Readin with its check boxes, or the
    // tool bar's open; -o is the tool bar's save of the kept curve.
    ToolDevice dev(a);
    // Only a read from the controller needs a device. "open" and "read --from-file" go on without
    // one, and the dialog is then given a null device.
    if (r[0] == "read" && !fromFile && dev.get() == nullptr)
        return 1;
    ReachabilityScope reach(a.noPing);
    CKSpeedViewDlg dlg(dev.get());
    dlg.init();
    dlg.view().setClientSize(600, 400);
    if (r[0] == "open") {
        // Lives only for the opening; the save further down installs its own answer with a
        // different file.
        FileAnswer answer(in);
        if (!dlg.openCurveFile())
            return 1;
    } else {
        dlg.setCheck(CKSpeedViewDlg::ID_READ_FROM_FILE, fromFile ? 1 : 0);
        dlg.setCheck(CKSpeedViewDlg::ID_SAVE_TO_FILE, saveToFile ? 1 : 0);
        if (!dlg.readin())
            return 1;
    }
    // Comes before the save, so the samples are on standard output even when saving fails and the
    // exit code is 1.
    printCurve(dlg.keptCurve());
    if (!out.empty()) {
        FileAnswer answer(out);
        if (!dlg.saveCurveFile())
            return 1;
    }
    return 0;
}

// Exit codes are 2 for bad arguments and 1 when the device or the work fails. The common options
// must come before CMD, since parseArgs stops at the first word that is not an option.
TOOL_COMMAND("syslog",
             "syslog [--device N] [--port P] [--no-ping] [--cancel] [--output-to-file] CMD\n"
             "the controller's system log and error file; boxes are \"box: TEXT\" lines on standard error;\n"
             "--output-to-file writes the request into the debug command file instead\n"
             "  read [--save FILE]        the log text on standard output; --save writes it as UTF-16\n"
             "  error -o FILE [--cancel-save]  saves the error file as FILE (or cancels the save)\n"
             "FILE answers the save dialog: without an extension it gets \".txt\" (read) or \".dru\" (error)",
             syslogCommand);
// The line formats promised here are built by the printf calls in firmwareCommand, so scripts that
// read them depend on both staying in step.
TOOL_COMMAND("firmware",
             "firmware [--device N] [--port P] [--no-ping] [--cancel] CMD\n"
             "  info                      the twenty words of firmware information, one a line: I 0xXXXXXXXX\n"
             "  versions                  the controller's versions and the matching firmware files\n"
             "  check NAME...             NAME match|no\n"
             "  newest FOLDER --firmware T --fpga T --panel T\n"
             "                            main|fpga|panel NAME newer|old, or main|fpga|panel missing\n"
             "  upgrade PATH              the upgrade of the device's edition (a folder for edition 24)",
             firmwareCommand);
// Options after CMD belong to that command: --no-ping placed behind "read" is refused as a bad
// argument.
TOOL_COMMAND("speedcurve",
             "speedcurve [--device N] [--port P] [--no-ping] [--cancel] CMD\n"
             "  read [--from-file] [--save-to-file] [-o FILE]   the controller's speed curve\n"
             "  open FILE [-o FILE]       a speed-curve file\n"
             "  chart FILE --size WxH [--show x,y,xy,3,4] [--zoom-out K] [--click X,Y] [--drag X1,Y1,X2,Y2] -o OUT.png\n"
             "                            the file's chart painted into OUT.png; prints the fit, then zoom, ruler step\n"
             "                            and scroll bars after each action (in the order given)\n"
             "prints samples N and sample I C1 C2 C3 C4; -o saves the curve as the tool bar's save does: a FILE\n"
             "without an extension gets \".txt\" (a device, a FIFO or /dev/stdout is written as named)",
             speedcurveCommand);

} // namespace
