// Talking to a controller keeps the program answering, in the program
// itself under a window manager, driven through the X server with xdotool.
// An ARM device at 127.0.0.1 is pointed at five peers in turn, one program
// each: the controller simulator, a closed port, a listener that accepts
// and never answers, one that accepts and closes at once, and one whose
// queue of connections is full, so that a connect hangs until its time-out.
// Every operation that talks to the controller is run through the windows
// as the operator runs it (keys, menus, tabs and buttons); each box it
// shows comes and is answered, with the texts the table expects, in their
// order; where its worker waits (the connect, the self-check, deleting and
// formatting stored files, reading the system log) the wait box is up,
// modal, it stays up through Escape, Return and its close button, and the
// main window repaints behind it when the window manager resizes it; the
// wait boxes wake up only for their polls and a few frames of their bar.
// Where the interface thread waits without a wait box (a jog's connect, the
// panel's status poll after a download, and every connect of an RD device
// whose address is not its controller's, through all its tries) the main
// window repaints while it waits. Afterwards the drawing is saved and the
// program ends with status 0. The program tells what its windows show through its window
// report (ORVEX_WINDOW_REPORT): the controls the test clicks, the message
// boxes and its paint count.
#include "armctl/armsim_fixture.h"
#include "managed_ui/ui/window_report.h"
#include "orvex/document/document.h"
#include "orvex/editing/input_dialogs.h"
#include "orvex/res/command_ids.h"
#include "orvex/settings/password.h"
#include "orvex/shell/window_resources.h"
#include "platform/codepage.h"
#include "platform/icmp_echo.h"
#include "shapecore/model/path.h"
#include "shapecore/model/root_compound.h"
#include "support/loopback_peers.h"
#include "support/program_process.h"
// After the program's headers: X11's own names (None, Status) are macros.
#include "managed_ui/ui/window_manager.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <map>
#include <optional>
#include <set>

using namespace programtest;
using testsupport::FakePeer;

namespace {


// ----------------------------------------------------- the operations

// The peers; the table's columns of expectations are in this order. The
// last is no peer of an ARM device: an RD device whose address is not its
// controller's, so that each connect goes through all its tries.
enum PeerKind { Simulator, ClosedPort, NeverAnswers, ClosesAtOnce, ConnectHangs, WrongRdAddress, PeerKinds };

const char* peerName(PeerKind kind)
{
    static const char* const names[] = {"the simulator",
                                        "a closed port",
                                        "a listener that never answers",
                                        "a listener that closes at once",
                                        "a connect that hangs",
                                        "an RD device at a wrong address"};
    return names[kind];
}

// What the operator does: a key or a menu item in the main window, a tab,
// a button or the first row of a list in a window (the main window when
// none is named).
// A jog is a key of the keypad (its press and release): no command begins.
struct Step {
    enum Kind { Key, Menu, Tab, Button, Row, Jog } kind;
    std::string what;     // the key, the menu's key, the tab's or the button's label
    std::string where;    // the window's title
    int command = 0;      // the command of the key or the menu item; the list's control id
};

// The windows the operations run in: their titles and how they open.
struct Host {
    std::string title;
    Step open;
};

const Host kSystemSetting{"System Setting", {Step::Key, "F8", "", static_cast<int>(ID_SYSTEM_SETTING)}};
const Host kSpeedCurve{"Speed Curve", {Step::Menu, "alt+m", "", static_cast<int>(ID_SPEED_DEBUG)}};
const Host kSystemLog{"System Log", {Step::Menu, "alt+m", "", static_cast<int>(ID_SYSTEM_LOG)}};

using Boxes = std::vector<std::string>;

// One operation: the window it runs in (none: the main window), its steps,
// and for each peer the boxes it shows in their order (nullopt: not run on
// that peer), and whether its worker waits there long enough for the main
// window to be resized and repainted behind the wait box (a wait box shows
// for every operation on every peer, for half a second at least). A quiet
// operation waits on the interface thread with no wait box (the Parts put
// none there: an RD connect's tries, a jog's connect): the main window is
// resized while it waits and repaints before the wait is over. After an
// operation that turns the panel's status poll on, the poll's connect (no
// box either) repaints the same way where `pollAfter` says so.
struct Operation {
    std::string name;
    const Host* host = nullptr;
    std::vector<Step> steps;
    std::array<std::optional<Boxes>, PeerKinds> boxes;
    std::array<bool, PeerKinds> longWait{};
    std::array<bool, PeerKinds> quiet{};
    std::array<bool, PeerKinds> pollAfter{};
};

const std::string kCannot = "Can not connect to the server!";
const std::string kFailed = "Connections is failed,please check the communication setting is all right.";
const std::string kConnectFailed = "Connect failed";
const std::string kSure = "Are you sure to read and overwrite curr Setting?";

// Whether the boxes shown are the ones expected, in their order: an
// expected text that begins with "*" stands for any text that ends with the
// rest (the self-check's question begins with the controller's state, which
// the panel's status poll may have read once already).
bool sameBoxes(const Boxes& shown, const Boxes& expected)
{
    if (shown.size() != expected.size())
        return false;
    for (size_t i = 0; i < shown.size(); ++i) {
        const std::string& e = expected[i];
        const bool any = !e.empty() && e[0] == '*';
        const std::string tail = any ? e.substr(1) : e;
        if (any ? shown[i].size() < tail.size() || shown[i].compare(shown[i].size() - tail.size(), tail.size(), tail) != 0
                : shown[i] != e)
            return false;
    }
    return true;
}

// The device a program runs: its type code and its address (first octet
// most significant; NetSetting.ini holds it as a signed 32-bit number).
struct Machine {
    int typeCode;
    uint32_t address;
};
const Machine kArmOnLoopback{90140000, 0x7F000001}; // 127.0.0.1
const Machine kRdElsewhere{52220000, 0xC0A80A65};   // 192.168.10.101: no controller there

// The program on one peer: its folder (the device made by orvextool, its
// address, the peer's port and the time-out given), a drawing of one square
// opened on its command line, and its window report.
class DrivenProgram {
public:
    DrivenProgram(const std::string& name, const Machine& machine, int port, int timeoutMs)
        : m_folder(fs::temp_directory_path() / name), m_machine(machine), m_port(port)
    {
        fs::remove_all(m_folder);
        fs::create_directories(m_folder);
        const std::string create = "ORVEX_HOME='" + m_folder.string() + "' '" + std::string(ORVEX_BIN_DIR) +
                                   "/orvextool' device create --type " + std::to_string(machine.typeCode) +
                                   " --name Machine >/dev/null 2>&1";
        EXPECT_EQ(std::system(create.c_str()), 0) << create;
        const fs::path net = m_folder / "ini" / "Device" / "0" / "NetSetting.ini";
        const std::map<std::string, std::string> values = {
            {"Ipaddress", std::to_string(static_cast<int32_t>(machine.address))},
            {"Port", std::to_string(port)},
            {"Timeout", std::to_string(timeoutMs)}};
        std::istringstream in(fileText(net));
        std::string text;
        for (std::string line; std::getline(in, line);) {
            const auto it = values.find(line.substr(0, line.find('=')));
            text += (it != values.end() ? it->first + "=" + it->second + "\r" : line) + "\n";
        }
        std::ofstream(net, std::ios::binary) << text;
        m_drawing = m_folder / "square.dru";
        {
            CKDoc source;
            source.getRootCompound()->addChildElement(new CKPath(CKRect(20, 20, 60, 60)));
            EXPECT_TRUE(source.OnSaveDocument(platform::fromUtf8(m_drawing.string()).c_str()));
        }
        m_report = m_folder / "windows.report";
        m_program = std::make_unique<ProgramProcess>(m_folder, m_drawing, fs::path(), std::vector<std::string>{},
                                                     std::vector<std::string>{"ORVEX_WINDOW_REPORT=" +
                                                                              m_report.string()});
        // Started once the main window shows the Console and the drawing
        // (the start's last step opens it), and the program has gone on
        // writing its report since: it waits for the operator.
        long shown = 0;
        poll([&] {
            const Report r = report();
            const ShownWindow* main = r.window([](const ShownWindow& w) {
                return w.kind == "frame" && w.width > 400 && w.title.find("square") != std::string::npos;
            });
            const bool ready = main != nullptr && r.control(main->xid, "Refresh") != nullptr && !r.boxPending();
            if (!ready || shown == 0)
                shown = ready ? r.written : 0;
            m_main = ready && r.written > shown + 2 ? main->xid : std::string();
            return !m_main.empty();
        }, 60);
    }
    ~DrivenProgram()
    {
        m_program.reset(); // ended first: it writes into its folder to the end
        std::error_code ec;
        fs::remove_all(m_folder, ec);
    }
    DrivenProgram(const DrivenProgram&) = delete;
    DrivenProgram& operator=(const DrivenProgram&) = delete;

    bool started() const { return !m_main.empty(); }
    Report report() const { return readReport(m_report); }

    // Runs one operation as the operator does, in its window (opened
    // first, and the window of the one before closed), answering what it
    // shows, and checks the boxes and the wait box.
    void run(const Operation& op, PeerKind peer)
    {
        SCOPED_TRACE(op.name + " on " + peerName(peer));
        const auto start = std::chrono::steady_clock::now();
        struct Told {
            const std::chrono::steady_clock::time_point& start;
            const std::string& name;
            PeerKind peer;
            ~Told()
            {
                const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                                    std::chrono::steady_clock::now() - start)
                                    .count();
                std::printf("%s on %s: %lld ms\n", name.c_str(), peerName(peer), static_cast<long long>(ms));
                std::fflush(stdout);
            }
        } told{start, op.name, peer};
        if (!enter(op.host))
            return;
        // The last step starts the operation: the command it gives marks
        // its beginning, and the operation has ended when that command has
        // and nothing it showed is still up.
        for (size_t i = 0; i + 1 < op.steps.size(); ++i)
            if (perform(op.steps[i]) < 0)
                return;
        const Report before = report();
        const int trigger = perform(op.steps.back());
        if (trigger < 0)
            return;
        bool sawWait = false, modalWait = true, repainted = false, sawQuiet = false;
        std::set<std::string> handled;
        std::optional<size_t> pressedFor;
        const bool ended = poll(
            [&] {
                const Report r = report();
                if (!r.read)
                    return false;
                // Each box is answered as it comes: the offer of an offline
                // file with Cancel, any other with its default button.
                if (r.boxPending()) {
                    if (pressedFor != r.answered && activateBox(r)) {
                        const bool offline = r.boxes[r.answered].find("offline file") != std::string::npos;
                        xdotool(std::string("key ") + (offline ? "Escape" : "Return"));
                        pressedFor = r.answered;
                    }
                    return false;
                }
                // The settings password, and the job's name as proposed.
                for (const ShownWindow& w : r.windows)
                    if (w.kind == "modal" && handled.count(w.xid) == 0 &&
                        (w.templateId == IDD_PASSWORD || w.templateId == IDD_INPUT_STRING)) {
                        handled.insert(w.xid);
                        xdotool("windowactivate --sync " + w.xid + " key " +
                                (w.templateId == IDD_PASSWORD ? "1 2 3 4 5 6 Return" : "Return"));
                        return false;
                    }
                // A report written from inside a wait of the interface
                // thread: the window is resized, and repaints before the
                // wait is over.
                if (op.quiet[peer] && r.waiting && r.waitBox() == nullptr) {
                    sawQuiet = true;
                    if (!repainted)
                        repainted = repaintsWhileWaiting(r.paints);
                    return false;
                }
                if (const ShownWindow* wait = r.waitBox()) {
                    sawWait = true;
                    modalWait = modalWait && wait->kind == "modal";
                    if (op.longWait[peer] && !m_closingTried) {
                        m_closingTried = true;
                        EXPECT_TRUE(staysUp(*wait, r.begun)) << "the wait box closed on Escape, Return or its close button";
                    }
                    if (op.longWait[peer] && !repainted)
                        repainted = repaintsBehind(r.paints);
                    return false;
                }
                // A jog begins no command: it has ended once its boxes have
                // come and the interface thread waits no more.
                if (op.steps.back().kind == Step::Jog)
                    return !r.waiting && r.boxes.size() >= before.boxes.size() + op.boxes[peer]->size();
                return r.began(static_cast<unsigned>(trigger), before.begun) && r.running() == before.running();
            },
            60);
        if (!ended) {
            saveScreen(op.name + " on " + peerName(peer));
            recover(op.host);
        }
        ASSERT_TRUE(ended) << "the operation did not end";
        const Report after = report();
        const Boxes shown(after.boxes.begin() + static_cast<std::ptrdiff_t>(before.boxes.size()), after.boxes.end());
        // The connect's failure names the address (and an ARM device's
        // port) it tried.
        Boxes expected = *op.boxes[peer];
        for (std::string& e : expected)
            if (e == kCannot || (m_machine.typeCode == kRdElsewhere.typeCode && (e == kFailed || e == kConnectFailed)))
                e += " (" + linkText() + ")";
        EXPECT_TRUE(sameBoxes(shown, expected))
            << "the boxes shown: " << ::testing::PrintToString(shown) << ", expected "
            << ::testing::PrintToString(expected);
        if (op.quiet[peer]) {
            EXPECT_FALSE(sawWait) << "a wait box where the operation waits without one";
            EXPECT_TRUE(sawQuiet) << "no wait of the interface thread was seen";
            EXPECT_TRUE(repainted) << "the main window did not repaint while the interface thread waited";
        } else {
            EXPECT_TRUE(sawWait) << "no wait box";
            EXPECT_TRUE(modalWait) << "a wait box that was not modal";
            if (op.longWait[peer]) {
                EXPECT_TRUE(repainted) << "the main window did not repaint behind the wait box";
            }
        }
        if (op.pollAfter[peer])
            pollRepaints();
    }

    // What the wait boxes shown so far cost: they woke up for their polls
    // (every 500 or 1000 ms) and for a few frames of the bar in between, at
    // most ten a poll, twice that for late timers.
    void expectCheapWaitBoxes()
    {
        const Report r = report();
        EXPECT_GT(r.waitBoxes, 0);
        EXPECT_LE(r.waitBoxFrames, 2 * 10 * (r.waitBoxPolls + r.waitBoxes))
            << r.waitBoxes << " wait boxes woke up " << r.waitBoxPolls << " times to poll and " << r.waitBoxFrames
            << " times for the bar";
    }

    // Saves the drawing with Ctrl+S (the file written again) and ends the
    // program with File > Exit, No to the question about the opened
    // drawing: status 0.
    void saveAndExit(const fs::path& drawing)
    {
        enter(nullptr);
        const auto old = fs::file_time_type::clock::now() - std::chrono::hours(24);
        fs::last_write_time(drawing, old);
        xdotool("windowactivate --sync " + m_main + " key ctrl+s");
        EXPECT_TRUE(poll([&] { return fs::last_write_time(drawing) > old && fs::file_size(drawing) > 0; }, 30))
            << "the drawing was not saved";
        const size_t asked = report().boxes.size();
        xdotool("windowactivate --sync " + m_main + " key alt+f");
        poll([&] { return report().highlight == static_cast<int>(ID_FILE_NEW); }, 10);
        xdotool("key x");
        if (poll([&] { return report().boxes.size() > asked && activateBox(report()); }, 30))
            xdotool("key alt+n");
        int status = -1;
        ASSERT_TRUE(m_program->ended(60, status)) << "the program did not end after File > Exit";
        ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
        EXPECT_EQ(WEXITSTATUS(status), 0);
    }

    const fs::path& drawing() const { return m_drawing; }

private:
    // The operation's window up (the one before closed by its Cancel).
    bool enter(const Host* host)
    {
        if (host == m_host)
            return true;
        if (m_host != nullptr) {
            perform({Step::Button, "Cancel", m_host->title});
            EXPECT_TRUE(poll([&] { return report().titled(m_host->title) == nullptr; }, 30))
                << m_host->title << " stayed";
        }
        m_host = host;
        if (host == nullptr)
            return true;
        if (perform(host->open) < 0)
            return false;
        const bool up = poll([&] { return report().titled(host->title) != nullptr; }, 30);
        EXPECT_TRUE(up) << host->title << " did not open";
        return up;
    }

    // Performs the step; the command id it gives (-1: it could not be
    // done).
    int perform(const Step& step)
    {
        if (step.kind == Step::Key) {
            // Given again when the window did not take it (just shown, it
            // may not have the keyboard yet).
            const long begun = report().begun;
            for (int attempt = 0; attempt < 3; ++attempt) {
                xdotool("windowactivate --sync " + m_main + " key " + step.what);
                if (poll([&] { return report().began(static_cast<unsigned>(step.command), begun); }, 3))
                    return step.command;
            }
            ADD_FAILURE() << "the key " << step.what << " was not taken";
            return -1;
        }
        if (step.kind == Step::Menu)
            return pickMenu(step.what, step.command) ? step.command : -1;
        if (step.kind == Step::Jog) {
            xdotool("windowactivate --sync " + m_main + " key " + step.what);
            return 0;
        }
        // Clicked in the middle (a list at its first row; an empty list is
        // left as it is) once shown and enabled, where the latest report
        // places it.
        std::pair<int, int> at;
        bool empty = false;
        int id = 0;
        std::string window;
        auto locate = [&](int seconds) {
            return poll(
                [&] {
                    const Report r = report();
                    const ShownWindow* w = step.where.empty()
                                               ? r.window([&](const ShownWindow& s) { return s.xid == m_main; })
                                               : r.titled(step.where);
                    if (w == nullptr || r.boxPending() || r.waitBox() != nullptr)
                        return false;
                    window = w->xid;
                    if (step.kind == Step::Tab) {
                        const ShownTab* t = r.tab(w->xid, step.what);
                        at = t != nullptr ? std::make_pair(t->x, t->y) : at;
                        return t != nullptr;
                    }
                    if (step.kind == Step::Row) {
                        const ShownRows* l = r.rows(w->xid, static_cast<unsigned>(step.command));
                        if (l == nullptr)
                            return false;
                        empty = l->count == 0;
                    }
                    for (const ShownControl& c : r.controls)
                        if (c.xid == w->xid && c.enabled &&
                            (step.kind == Step::Row ? c.id == static_cast<unsigned>(step.command)
                                                    : c.label == step.what)) {
                            at = step.kind == Step::Row ? std::make_pair(c.x + 30, c.y + 10)
                                                        : std::make_pair(c.x + c.width / 2, c.y + c.height / 2);
                            id = static_cast<int>(c.id);
                            return true;
                        }
                    return false;
                },
                seconds);
        };
        // A click the window did not take (it was not yet the active one
        // again after a box, or the control had moved) is given again: a tab
        // until it is selected, a row until the list has one selected, a
        // button until its command has begun.
        const long begun = report().begun;
        // A click taken late is not given again.
        auto lateTaken = [&] { return step.kind == Step::Button && report().began(static_cast<unsigned>(id), begun); };
        for (int attempt = 0; attempt < 3; ++attempt) {
            if (attempt > 0 && lateTaken())
                return id;
            if (!locate(attempt == 0 ? 30 : 5)) {
                ADD_FAILURE() << "no " << step.what << " in "
                              << (step.where.empty() ? "the main window" : step.where);
                saveScreen("no " + step.what);
                return -1;
            }
            if (empty || (attempt > 0 && lateTaken()))
                return id;
            xdotool("windowactivate --sync " + window + " mousemove " + std::to_string(at.first) + " " +
                    std::to_string(at.second) + " click 1");
            long shown = 0;
            const bool taken = poll(
                [&] {
                    const Report r = report();
                    if (step.kind == Step::Row) {
                        const ShownRows* l = r.rows(window, static_cast<unsigned>(id));
                        return l != nullptr && l->selected > 0;
                    }
                    if (step.kind == Step::Button)
                        return r.began(static_cast<unsigned>(id), begun);
                    // The page shown, and laid out in a report written after.
                    const ShownWindow* w = r.titled(step.where);
                    const ShownTab* t = w != nullptr ? r.tab(w->xid, step.what) : nullptr;
                    if (shown == 0 && t != nullptr && t->selected)
                        shown = r.written;
                    return shown != 0 && r.written > shown + 1;
                },
                step.kind == Step::Tab ? 1 : 3);
            if (taken)
                return id;
        }
        ADD_FAILURE() << "the click on " << step.what << " was not taken";
        saveScreen("not taken " + step.what);
        return -1;
    }

    // After a failure: Esc on each box and window the operation left up
    // (not its own window), so that the operations after it can run.
    void recover(const Host* host)
    {
        for (int i = 0; i < 10; ++i) {
            const Report r = report();
            const ShownWindow* stray = r.window([&](const ShownWindow& w) {
                return w.kind == "modal" && (host == nullptr || w.title != host->title);
            });
            if (r.boxPending() && activateBox(r))
                xdotool("key Escape");
            else if (stray != nullptr)
                xdotool("windowactivate --sync " + stray->xid + " key Escape");
            else
                return;
            poll([&] { return report().written > r.written + 1; }, 5);
        }
    }

    // The screen and the report, for a person to look at, when a step
    // failed: build/screenshots/waits-NAME.png and .report.
    void saveScreen(std::string name)
    {
        for (char& c : name)
            if (c == ' ' || c == '/')
                c = '-';
        const fs::path folder = fs::path(ORVEX_BIN_DIR).parent_path() / "screenshots";
        fs::create_directories(folder);
        std::system(("import -window root '" + (folder / ("waits-" + name + ".png")).string() + "' 2>/dev/null").c_str());
        std::error_code ec;
        fs::copy_file(m_report, folder / ("waits-" + name + ".report"), fs::copy_options::overwrite_existing, ec);
    }

    // A menu of the main window opened by its key, then Down until the
    // item of the command is highlighted, then Return.
    bool pickMenu(const std::string& key, int command)
    {
        int highlighted = report().highlight;
        xdotool("windowactivate --sync " + m_main + " key " + key);
        for (int i = 0; i < 16; ++i) {
            // The item the menu highlighted after the key.
            poll([&] { return report().highlight != highlighted; }, 2);
            highlighted = report().highlight;
            if (highlighted == command) {
                xdotool("key Return");
                return true;
            }
            xdotool("key Down");
        }
        ADD_FAILURE() << "the menu item of command " << command << " was never highlighted";
        xdotool("key Escape Escape");
        return false;
    }

    // Activates the message box now up (a window of the program's that the
    // report does not list: the toolkit's own box); false while it is not
    // on the screen yet.
    bool activateBox(const Report& r)
    {
        std::set<std::string> known = {m_main};
        for (const ShownWindow& w : r.windows)
            known.insert(w.xid);
        for (const std::string& w : m_program->windows())
            if (known.count(w) == 0) {
                xdotool("windowactivate --sync " + w);
                return true;
            }
        return false;
    }

    // Escape, Return and the close button of its frame given to the wait box
    // (once a program: it has no button and closes only when its worker is
    // done): true once the box has taken all three (Cancel, OK and Cancel
    // begun in it after command number `after`) and is still up.
    bool staysUp(const ShownWindow& wait, long after)
    {
        xdotool("windowactivate --sync " + wait.xid + " key Escape Return");
        EXPECT_TRUE(testsupport::requestCloseOfXWindow(std::stoul(wait.xid)));
        bool stayed = false;
        poll(
            [&] {
                const Report r = report();
                int cancels = 0, oks = 0;
                for (const auto& [number, id] : r.commands)
                    if (number > after) {
                        cancels += id == IDCANCEL ? 1 : 0;
                        oks += id == IDOK ? 1 : 0;
                    }
                if (cancels >= 2 && oks >= 1) {
                    stayed = r.waitBox() != nullptr;
                    return true;
                }
                return r.waitBox() == nullptr;
            },
            10);
        return stayed;
    }

    // The window manager resizes the main window (its width toggles by a
    // few pixels); true once the program has painted it again while the
    // wait box is still up.
    bool repaintsBehind(long paints)
    {
        m_narrow = !m_narrow;
        const Geometry g = geometryOf(m_main);
        xdotool("windowsize " + m_main + " " + std::to_string(g.width + (m_narrow ? -24 : 24)) + " " +
                std::to_string(g.height));
        bool repainted = false;
        poll(
            [&] {
                const Report r = report();
                repainted = r.waitBox() != nullptr && r.paints > paints;
                return repainted || r.waitBox() == nullptr;
            },
            10);
        return repainted;
    }

    // The window manager resizes the main window while the interface thread
    // waits without a wait box: true once a report written inside the wait
    // counts paints the program made since.
    bool repaintsWhileWaiting(long paints)
    {
        m_narrow = !m_narrow;
        const Geometry g = geometryOf(m_main);
        xdotool("windowsize " + m_main + " " + std::to_string(g.width + (m_narrow ? -24 : 24)) + " " +
                std::to_string(g.height));
        bool repainted = false;
        poll(
            [&] {
                const Report r = report();
                repainted = r.waiting && r.paints > paints;
                return repainted || !r.waiting;
            },
            10);
        return repainted;
    }

    // The panel's status poll, turned on by the operation: it connects a
    // second later, silently (no box, no wait box), and the main window
    // repaints while that connect waits; the poll then ends.
    void pollRepaints()
    {
        bool waited = false, repainted = false, shown = false;
        poll(
            [&] {
                const Report r = report();
                if (r.boxPending() || r.waitBox() != nullptr) {
                    shown = true;
                    return true;
                }
                if (!r.waiting)
                    return false;
                waited = true;
                repainted = repaintsWhileWaiting(r.paints);
                return true;
            },
            20);
        EXPECT_FALSE(shown) << "the status poll put up a box";
        EXPECT_TRUE(waited) << "the status poll's connect was not seen waiting";
        EXPECT_TRUE(repainted) << "the main window did not repaint while the status poll waited";
        EXPECT_TRUE(poll([&] { return !report().waiting; }, 20)) << "the poll's wait did not end";
    }

    // The device's link as the program names it in a failed connect: the
    // address, and the port for an ARM device.
    std::string linkText() const
    {
        const uint32_t a = m_machine.address;
        std::string text = std::to_string(a >> 24) + "." + std::to_string((a >> 16) & 0xFF) + "." +
                           std::to_string((a >> 8) & 0xFF) + "." + std::to_string(a & 0xFF);
        if (m_machine.typeCode != kRdElsewhere.typeCode)
            text += ", port " + std::to_string(m_port);
        return text;
    }

    fs::path m_folder, m_drawing, m_report;
    Machine m_machine{};
    int m_port = 0;
    std::unique_ptr<ProgramProcess> m_program;
    std::string m_main;
    const Host* m_host = nullptr;
    bool m_narrow = false;
    bool m_closingTried = false;
};

// The table: every operation that talks to the ARM controller, grouped by
// the window it runs in, with the boxes each peer makes it show. A peer's
// column lists the boxes in order; "unreachable" is the connect that failed
// (refused, or hanging until its time-out) with the operation's own text.
std::vector<Operation> operations()
{
    auto tab = [](const char* label) { return Step{Step::Tab, label, kSystemSetting.title}; };
    auto in = [](const Host& host, const char* label) { return Step{Step::Button, label, host.title}; };
    auto console = [](const char* label) { return Step{Step::Button, label, ""}; };
    const Step firstFile{Step::Row, "the first stored file", "", 1319};
    std::vector<Operation> ops;
    // Columns: simulator, closed port, never answers, closes at once, connect
    // hangs, the RD device at a wrong address. The connect that hangs runs
    // one operation of each window and kind (the others connect through the
    // same procedure), three seconds each (time for the window manager to
    // resize the main window and the program to repaint it behind the wait
    // box). Every RD operation waits through the connect's tries, about two
    // seconds, on the interface thread without a wait box.
    auto add = [&](std::string name, const Host* host, std::vector<Step> steps,
                   std::array<std::optional<Boxes>, PeerKinds> boxes, bool longOnSimulator = false) {
        Operation op;
        op.name = std::move(name);
        op.host = host;
        op.steps = std::move(steps);
        op.boxes = std::move(boxes);
        op.longWait[Simulator] = longOnSimulator;
        op.longWait[ConnectHangs] = true;
        op.quiet[WrongRdAddress] = op.boxes[WrongRdAddress].has_value();
        ops.push_back(std::move(op));
        return &ops.back(); // for the flags set at once, before the next add
    };
    const Boxes none;
    const Boxes unreachable = {kCannot, kFailed};
    const Boxes overtime = {"Connection overtime"};
    const Boxes cut = {"Fail to communicate"};
    auto after = [](Boxes first, const Boxes& then) {
        first.insert(first.end(), then.begin(), then.end());
        return first;
    };
    const Boxes sure = {kSure};
    const std::optional<Boxes> notRun;
    const Boxes rdFailed = {kFailed};
    const Boxes rdPageFailed = {kCannot};

    // The main window: the Console's stored files (the simulator holds one:
    // it is run, stopped and deleted), then the job. (The job last: after a
    // download the panel polls the controller's state and lists its files
    // again once it is idle, which would take a row chosen meanwhile.)
    add("Console Refresh", nullptr, {console("Refresh")}, {none, unreachable, overtime, cut, unreachable, rdFailed});
    add("Console Run", nullptr, {firstFile, console("Run")}, {none, unreachable, overtime, cut, unreachable, rdFailed});
    add("Console Connection Test", nullptr, {console("Connection Test")},
        {notRun, notRun, notRun, notRun, notRun, rdFailed});
    // A jog (the keypad's arrow up, pressed and released): its connect runs
    // on the interface thread, as the operator holds the key.
    Operation* jog = add("Jog", nullptr, {{Step::Jog, "KP_Up"}}, {notRun, notRun, notRun, notRun, Boxes{kCannot}});
    jog->longWait[ConnectHangs] = false;
    jog->quiet[ConnectHangs] = true;
    add("Console Stop", nullptr, {console("Stop")}, {none, notRun, notRun, notRun, notRun});
    add("Console Delete", nullptr, {firstFile, console("Delete")}, {none, notRun, notRun, notRun, notRun}, true);
    const Boxes format = {"All the files stored in the device will lose after formatting,so make sure whether to format?"};
    add("Console Delet all files", nullptr, {console("Delet all files")},
        {format, after(format, unreachable), after(format, overtime), after(format, cut), after(format, unreachable)},
        true);
    const Boxes offline = {"Whether to save as offline file?"};
    Operation* download = add("Download", nullptr, {{Step::Key, "F6", "", static_cast<int>(ID_JOB_DOWNLOAD)}},
                              {none, after(unreachable, offline), after(overtime, offline), after(cut, offline),
                               after(unreachable, offline), Boxes{kConnectFailed}});
    // After the download the panel polls the controller: its connect hangs.
    download->pollAfter[ConnectHangs] = true;

    // System Setting: each page's Readin and Output, the self-check, the
    // firmware's information, Read All and Output All.
    // (Output first: the simulator then holds values the page accepts,
    // its own address among them, and Readin reads them back.)
    for (const char* page : {"Basic", "Motion", "Communication", "Laser"}) {
        const std::string name = page;
        // The RD device's Communication page has no Readin or Output (its
        // Connection Test makes one try, no wait), and its Laser page's
        // Output waits for a Readin that worked.
        const bool rdOutput = name == "Basic" || name == "Motion";
        add(name + " Output", &kSystemSetting, {tab(page), in(kSystemSetting, "Output")},
            {none, unreachable, overtime, cut, name == "Motion" ? unreachable : notRun,
             rdOutput ? std::optional<Boxes>(rdPageFailed) : notRun});
        add(name + " Readin", &kSystemSetting, {tab(page), in(kSystemSetting, "Readin")},
            {sure, after(sure, unreachable), after(sure, overtime), after(sure, cut),
             name == "Basic" ? after(sure, unreachable) : notRun,
             name != "Communication" ? std::optional<Boxes>(after(sure, rdPageFailed)) : notRun});
    }

    add("Option Readin", &kSystemSetting, {tab("Option"), in(kSystemSetting, "Readin")},
        {sure, after(sure, unreachable), after(sure, overtime), after(sure, cut), notRun});
    add("Option System Self-check", &kSystemSetting, {tab("Option"), in(kSystemSetting, "System Self-check")},
        {Boxes{"*, Be sure to self-check??", "System is normal"}, unreachable, overtime, cut,
         unreachable},
        true);
    add("Firmware Read Info", &kSystemSetting, {tab("Firmware"), in(kSystemSetting, "Read Info")},
        {none, unreachable, overtime, cut, unreachable});
    add("Firmware Readin", &kSystemSetting, {tab("Firmware"), in(kSystemSetting, "Readin")},
        {notRun, notRun, notRun, notRun, notRun, rdPageFailed});
    add("Output All", &kSystemSetting, {in(kSystemSetting, "Output All")}, {none, unreachable, overtime, cut, unreachable});
    add("Read All", &kSystemSetting, {in(kSystemSetting, "Read All")},
        {sure, after(sure, unreachable), after(sure, overtime), after(sure, cut), notRun});

    // Machine > Speed debug and Machine > System Log.
    add("Speed debug Readin", &kSpeedCurve, {in(kSpeedCurve, "Readin")}, {none, unreachable, overtime, cut, unreachable});
    add("System Log Read Log", &kSystemLog, {in(kSystemLog, "Read Log")}, {none, unreachable, overtime, cut, unreachable},
        true);
    add("System Log Read Error File", &kSystemLog, {in(kSystemLog, "Read Error File")},
        {Boxes{"No error file"}, unreachable, overtime, cut, notRun});
    return ops;
}

class ControllerWaitsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!haveXdotool())
            GTEST_SKIP() << "needs xdotool and a display (run under xvfb-run)";
        if (!managedtest::WindowManager::ensure())
            GTEST_SKIP() << "needs openbox on the display";
        // Every connect first asks whether the host answers an echo.
        if (platform::icmpEcho("127.0.0.1", 1, 500) != platform::EchoResult::Reply)
            GTEST_SKIP() << "ICMP echo to the loopback address is not permitted here";
    }
};

} // namespace

TEST_F(ControllerWaitsTest, EveryControllerOperationAnswersOnEveryPeer)
{
    armsim::Options options;
    options.haveSelfCheck = true;
    options.selfCheckMs = 2000;
    options.finalMs = 2000;
    options.haveLog = true;
    options.log = armsim::Bytes{'b', 'o', 'o', 't', 'e', 'd'};
    options.logMs = 2000;
    options.jobMs = 120000; // a stored file runs until it is stopped
    // One stored file, "A" at index 1 (a 72-byte record: the name, then the
    // index at byte 20).
    armsim::Bytes stored(72, 0);
    stored[0] = 'A';
    stored[20] = 1;
    options.records = {stored};
    Sim sim(options);
    FakePeer silent(FakePeer::Silent), closing(FakePeer::Closing), hanging(FakePeer::Hanging);
    int closedPort = 0;
    {
        FakePeer gone(FakePeer::Closing);
        closedPort = gone.port();
    }
    const struct {
        PeerKind kind;
        const Machine& machine;
        int port;
        int timeoutMs;
    } peers[] = {
        {Simulator, kArmOnLoopback, sim.port(), 2000},        {ClosedPort, kArmOnLoopback, closedPort, 2000},
        {NeverAnswers, kArmOnLoopback, silent.port(), 900},   {ClosesAtOnce, kArmOnLoopback, closing.port(), 900},
        {ConnectHangs, kArmOnLoopback, hanging.port(), 3000}, {WrongRdAddress, kRdElsewhere, 0, 3000},
    };
    const std::vector<Operation> ops = operations();
    const char* only = std::getenv("ORVEX_WAITS_PEER"); // a developer's run of one peer
    for (const auto& peer : peers) {
        if (only != nullptr && std::atoi(only) != peer.kind)
            continue;
        SCOPED_TRACE(peerName(peer.kind));
        DrivenProgram program("orvex-waits-" + std::to_string(::getpid()) + "-" + std::to_string(peer.kind),
                              peer.machine, peer.port, peer.timeoutMs);
        ASSERT_TRUE(program.started()) << "the program showed no main window";
        for (const Operation& op : ops)
            if (op.boxes[peer.kind].has_value())
                program.run(op, peer.kind);
        if (peer.kind != WrongRdAddress)
            program.expectCheapWaitBoxes();
        program.saveAndExit(program.drawing());
    }
}
