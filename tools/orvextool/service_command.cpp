// orvextool service: the view's service commands (System Log, System Test,
// the Debug menu's items, the cursor pane) as the program's view runs them,
// on a view without a window. Modal dialogs print "dialog ID"; the steps
// are lines on standard output (see job_view_command.h for the answers).
#include "orvex/settings/output_switch.h"
#include "orvex/view/view.h"
#include "platform/path_map.h"
#include "tools/common/command_table.h"
#include "tools/orvextool/job_view_command.h"
#include "tools/orvextool/tool_args.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

using orvextool::fail;

int usage()
{
    return fail(2, "usage: service syslog|systest|jobfile|speed|change-settings|output-settings|test|timetest [--device N]\n"
                   "       service syslog [--doc DOC] [--folder DIR|--folder-cancel] [--text T|--text-cancel]...\n"
                   "       service jobfile [--open-result CODE]\n"
                   "       service cursor X Y [--device N]");
}

// The service name is matched only in the chain at the end, after the options are read and the
// session is open. A bad option or a failed open is therefore reported before an unknown name gets
// the usage text.
int serviceCommand(int argc, char** argv)
{
    if (argc < 1)
        return usage();
    const std::string cmd = argv[0];
    orvextool::ViewSessionArgs a;
    double x = 0.0, y = 0.0;
    // Options start after the service name. The cursor form moves this to 3, since X and Y come
    // first: in "cursor 10 20 --device 1" the first option is argv[3].
    int first = 1;
    if (cmd == "cursor") {
        if (argc < 3)
            return usage();
        char* end1 = nullptr;
        char* end2 = nullptr;
        x = std::strtod(argv[1], &end1);
        y = std::strtod(argv[2], &end2);
        // strtod stops at the first character it cannot use, so "12mm" leaves its end pointer on
        // the "m" and is refused.
        if (*end1 != '\0' || *end2 != '\0')
            return usage();
        first = 3;
    }
    for (int i = first; i < argc; ++i) {
        // take is not told which service runs, so an option meant for another service is not
        // refused here.
        if (!a.take(i, argc, argv))
            return fail(2, "service " + cmd + ": bad argument " + argv[i]);
    }
    orvextool::ViewSession session(a);
    // Without a document open gets null, not an empty path.
    if (!session.open(a.doc.empty() ? nullptr : a.doc.c_str()))
        return 1;
    CKView& view = session.view();
    if (cmd == "syslog") {
        view.onSystemLog();
    } else if (cmd == "systest") {
        view.onSystemTest();
    } else if (cmd == "jobfile") {
        view.onJobFile();
    } else if (cmd == "speed") {
        view.onSpeedDebug();
    } else if (cmd == "change-settings") {
        view.onChangeSettings();
    } else if (cmd == "output-settings") {
        view.onOutputSettings();
        std::printf("%s\n", platform::mapPath(L"C:\\jobsetting.txt").c_str());
    } else if (cmd == "test") {
        view.onDebugTest();
    } else if (cmd == "timetest") {
        view.onTimeTest();
    } else if (cmd == "cursor") {
        // transform changes the point in place, from document units to pixels. Rounding then takes
        // 99.7 to 100, where a bare cast would cut it to 99. The mouse position must be stored
        // before cursorPositionText is called, as that takes no argument.
        CKPoint pixel(x, y);
        view.transformer().transform(pixel);
        view.m_ptMouse = CPoint(static_cast<int>(std::lround(pixel.x)), static_cast<int>(std::lround(pixel.y)));
        std::printf("%s\n", orvextool::utf8(view.cursorPositionText().GetString()).c_str());
    } else {
        return usage();
    }
    // Buffered step lines are written out while the session still exists.
    std::fflush(stdout);
    return 0;
}

} // namespace

TOOL_COMMAND("service",
             "service syslog|systest|jobfile|speed|change-settings|output-settings|test|timetest|cursor [--device N]\n"
             "the view's service commands on device N (else the current device), one line per step:\n"
             "syslog [--doc DOC] [--folder DIR|--folder-cancel] asks the password (--text) for an RD device\n"
             "and exports the support files into DIR/log/, else opens dialog 239; jobfile [--open-result CODE]\n"
             "reads the job dump into text ('reader CLASS', 'open PATH', CODE the shell's answer);\n"
             "output-settings prints the dump's path; cursor X Y prints the pane text of document point X,Y;\n"
             "modal dialogs print 'dialog ID'",
             serviceCommand);
