// Values set in the System Setting window survive the program's end and its
// next start, in the program itself under a window manager, driven through
// the X server with xdotool: the RD laser page's pre-ignition frequency
// (5000 Hz, which the ARM pre-burning range of 0 to 100 would cut), the ARM
// network page's address and port typed in the upper group (both groups
// then show them), each read back in the window after the restart; an OK
// that changes nothing writes the device's files back byte for byte; and a
// Download to that address names the address and port it could not reach.
// The program tells what its windows show through its window report
// (ORVEX_WINDOW_REPORT): the controls, their texts, the tabs and the boxes.
#include "managed_ui/ui/window_report.h"
#include "orvex/editing/input_dialogs.h"
#include "orvex/res/command_ids.h"
#include "platform/icmp_echo.h"
#include "support/program_process.h"
// After the program's headers: X11's own names (None, Status) are macros.
#include "managed_ui/ui/window_manager.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <map>
#include <set>

using namespace programtest;

namespace {

// What the report says: the shown windows, their controls (id, enabled,
// middle, text) and tabs (label, middle), the boxes asked and answered.
struct Shown {
    struct Control {
        bool enabled = false;
        int x = 0, y = 0;
        std::string text;
    };
    long written = 0;
    int highlight = 0;
    size_t answered = 0;
    std::vector<std::string> boxes;
    std::map<std::string, std::string> windows;                  // title to xid
    std::map<std::string, unsigned> modals;                      // xid to template
    std::map<std::string, std::map<unsigned, Control>> controls; // xid, id
    std::map<std::string, std::map<std::string, std::pair<int, int>>> tabs;
    std::map<std::string, std::string> selectedTab;              // xid to label
    std::map<std::string, std::map<std::string, std::pair<int, int>>> labelled; // buttons by label

    bool boxPending() const { return boxes.size() > answered; }
    const Control* control(const std::string& title, unsigned id) const
    {
        const auto w = windows.find(title);
        if (w == windows.end())
            return nullptr;
        const auto c = controls.find(w->second);
        if (c == controls.end())
            return nullptr;
        const auto it = c->second.find(id);
        return it == c->second.end() ? nullptr : &it->second;
    }
};

// The report in the form these steps look things up: windows by title,
// controls by id and tabs by label, each control and tab at its middle.
Shown readShown(const fs::path& path)
{
    const Report report = readReport(path);
    Shown r;
    r.written = report.written;
    r.highlight = report.highlight;
    r.answered = report.answered;
    r.boxes = report.boxes;
    for (const ShownWindow& w : report.windows) {
        r.windows[w.title] = w.xid;
        if (w.kind == "modal")
            r.modals[w.xid] = w.templateId;
    }
    for (const ShownControl& c : report.controls) {
        const Shown::Control control{c.enabled, c.x + c.width / 2, c.y + c.height / 2, c.label};
        r.controls[c.xid][c.id] = control;
        r.labelled[c.xid][c.label] = {control.x, control.y};
    }
    for (const ShownTab& t : report.tabs) {
        r.tabs[t.xid][t.label] = {t.x, t.y};
        if (t.selected)
            r.selectedTab[t.xid] = t.label;
    }
    return r;
}

const std::string kSetting = "System Setting";

// The program on a program folder the test made, with a drawing of its own
// opened on its command line and its window report; ended with File > Exit.
class Program {
public:
    Program(const fs::path& folder, const fs::path& drawing) : m_report(folder / "windows.report")
    {
        fs::remove(m_report);
        m_process = std::make_unique<ProgramProcess>(folder, drawing, fs::path(), std::vector<std::string>{},
                                                     std::vector<std::string>{"ORVEX_WINDOW_REPORT=" +
                                                                              m_report.string()});
        // Started once the main window shows the Console and nothing asks.
        poll([&] {
            const Shown r = shown();
            for (const auto& [title, xid] : r.windows)
                if (title.find(drawing.stem().string()) != std::string::npos &&
                    r.labelled.count(xid) != 0 && r.labelled.at(xid).count("Refresh") != 0 && !r.boxPending())
                    m_main = xid;
            return !m_main.empty();
        }, 60);
    }
    bool started() const { return !m_main.empty(); }
    Shown shown() const { return readShown(m_report); }

    // System Setting opened with F8 on the tab of that label.
    bool openSetting(const std::string& tab)
    {
        xdotool("windowactivate --sync " + m_main + " key F8");
        std::pair<int, int> at;
        std::string window;
        if (!poll([&] {
                const Shown r = shown();
                const auto w = r.windows.find(kSetting);
                if (w == r.windows.end() || r.tabs.count(w->second) == 0 || r.tabs.at(w->second).count(tab) == 0)
                    return false;
                window = w->second;
                at = r.tabs.at(w->second).at(tab);
                return true;
            }, 30))
            return false;
        // Clicked again while the window did not take it (just shown, it
        // may not be the active one yet); the page is up once a report
        // written after the tab's shows it laid out.
        for (int attempt = 0; attempt < 3; ++attempt) {
            xdotool("windowactivate --sync " + window + " mousemove " + std::to_string(at.first) + " " +
                    std::to_string(at.second) + " click 1");
            long selected = 0;
            if (poll([&] {
                    const Shown r = shown();
                    const auto it = r.selectedTab.find(window);
                    if (selected == 0 && it != r.selectedTab.end() && it->second == tab)
                        selected = r.written;
                    return selected != 0 && r.written > selected + 1;
                }, 3))
                return true;
        }
        return false;
    }
    // Types into the edit of that id of System Setting (its text replaced).
    bool type(unsigned id, const std::string& text)
    {
        const Shown r = shown();
        const Shown::Control* c = r.control(kSetting, id);
        if (c == nullptr || !c->enabled)
            return false;
        xdotool("windowactivate --sync " + r.windows.at(kSetting) + " mousemove " + std::to_string(c->x) + " " +
                std::to_string(c->y) + " click --repeat 3 1");
        xdotool("key ctrl+a BackSpace");
        xdotool("type --delay 20 '" + text + "'");
        return poll([&] {
            const Shown now = shown();
            const Shown::Control* typed = now.control(kSetting, id);
            return typed != nullptr && typed->text == text;
        }, 10);
    }
    // Clicks the button of that label in System Setting.
    void press(const std::string& label)
    {
        const Shown r = shown();
        const std::string& xid = r.windows.at(kSetting);
        const auto at = r.labelled.at(xid).at(label);
        xdotool("windowactivate --sync " + xid + " mousemove " + std::to_string(at.first) + " " +
                std::to_string(at.second) + " click 1");
    }
    bool settingClosed()
    {
        return poll([&] { return shown().windows.count(kSetting) == 0; }, 30);
    }
    // Each box as it comes, answered with Return (Escape for the offer of
    // an offline file), and the job's name as proposed, until `count` were
    // asked; their texts.
    std::vector<std::string> answerBoxes(size_t from, size_t count)
    {
        size_t pressed = from;
        std::set<std::string> named;
        poll([&] {
            const Shown r = shown();
            for (const auto& [xid, templateId] : r.modals)
                if (templateId == IDD_INPUT_STRING && named.insert(xid).second)
                    xdotool("windowactivate --sync " + xid + " key Return");
            if (r.boxPending() && r.answered >= pressed) {
                for (const std::string& w : m_process->windows())
                    if (w != m_main && !known(r, w)) {
                        const bool offline = r.boxes[r.answered].find("offline file") != std::string::npos;
                        xdotool("windowactivate --sync " + w + " key " + (offline ? "Escape" : "Return"));
                        pressed = r.answered + 1;
                        break;
                    }
            }
            return r.boxes.size() >= from + count && !r.boxPending();
        }, 60);
        const Shown r = shown();
        return std::vector<std::string>(r.boxes.begin() + static_cast<std::ptrdiff_t>(std::min(from, r.boxes.size())),
                                        r.boxes.end());
    }
    void key(const std::string& keys) { xdotool("windowactivate --sync " + m_main + " key " + keys); }
    // File > Exit; true once the program ended with status 0.
    bool exit()
    {
        xdotool("windowactivate --sync " + m_main + " key alt+f");
        poll([&] { return shown().highlight == static_cast<int>(ID_FILE_NEW); }, 10);
        const size_t asked = shown().boxes.size();
        xdotool("key x");
        // A question about the drawing is answered No.
        int status = -1;
        bool ended = false;
        size_t pressedFor = asked;
        poll([&] {
            ended = m_process->ended(0, status);
            const Shown r = shown();
            if (!ended && r.boxPending() && r.answered >= pressedFor)
                for (const std::string& w : m_process->windows())
                    if (w != m_main && !known(r, w)) {
                        xdotool("windowactivate --sync " + w + " key alt+n");
                        pressedFor = r.answered + 1;
                        break;
                    }
            return ended;
        }, 60);
        return ended && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }

private:
    static bool known(const Shown& r, const std::string& xid)
    {
        for (const auto& [title, w] : r.windows)
            if (w == xid)
                return true;
        return false;
    }

    fs::path m_report;
    std::unique_ptr<ProgramProcess> m_process;
    std::string m_main;
};

// The bytes of every file under a folder.
std::map<std::string, std::string> folderBytes(const fs::path& folder)
{
    std::map<std::string, std::string> bytes;
    for (const auto& e : fs::recursive_directory_iterator(folder))
        if (e.is_regular_file()) {
            std::ifstream in(e.path(), std::ios::binary);
            bytes[e.path().string()] = std::string(std::istreambuf_iterator<char>(in), {});
        }
    return bytes;
}

class SettingsRestartTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!haveXdotool())
            GTEST_SKIP() << "needs xdotool and a display (run under xvfb-run)";
        if (!managedtest::WindowManager::ensure())
            GTEST_SKIP() << "needs openbox on the display";
        m_folder = fs::temp_directory_path() / ("orvex-restart-" + std::to_string(::getpid()));
        fs::remove_all(m_folder);
        fs::create_directories(m_folder);
        m_drawing = m_folder / "grid.dru";
        EXPECT_EQ(tool("lgp gen dot m_dGridWidth=20 m_dGridHeight=20 -o '" + m_drawing.string() + "'"), 0);
    }
    void TearDown() override
    {
        std::error_code ec;
        fs::remove_all(m_folder, ec);
    }
    int tool(const std::string& arguments) const
    {
        return std::system(("cd '" + m_folder.string() + "' && ORVEX_HOME='" + m_folder.string() + "' '" +
                            std::string(ORVEX_BIN_DIR) + "/orvextool' " + arguments + " >/dev/null 2>&1")
                               .c_str());
    }
    fs::path m_folder, m_drawing;
};

} // namespace

// The laser type that enables the pre-ignition fields is stored already:
// the page opens with them enabled, takes 5000 Hz, and after the restart
// shows 5000 (not 100) in an enabled field; OK then leaves every file of
// the device as it was.
TEST_F(SettingsRestartTest, TheRdPreIgnitionFrequencySurvivesARestart)
{
    ASSERT_EQ(tool("device create --type 52220000 --name rd --ip 192.168.10.100"), 0);
    const fs::path device = m_folder / "ini" / "Device" / "0";
    ASSERT_EQ(tool("ini set '" + (device / "LaserPara.ini").string() + "' LaserPara Lasercontrol 2"), 0);
    constexpr unsigned PRE_FREQUENCY = 1723, LASER_TYPE = 1194;
    {
        Program program(m_folder, m_drawing);
        ASSERT_TRUE(program.started()) << "the program showed no main window";
        ASSERT_TRUE(program.openSetting("Laser"));
        const Shown r = program.shown();
        ASSERT_NE(r.control(kSetting, PRE_FREQUENCY), nullptr);
        EXPECT_TRUE(r.control(kSetting, PRE_FREQUENCY)->enabled) << "the stored type enables the field";
        EXPECT_EQ(r.control(kSetting, LASER_TYPE)->text, "RF laser(preginition)");
        ASSERT_TRUE(program.type(PRE_FREQUENCY, "5000"));
        program.press("OK");
        ASSERT_TRUE(program.settingClosed());
        EXPECT_TRUE(program.exit()) << "the program did not end with status 0";
    }
    std::ifstream laser(device / "LaserPara.ini", std::ios::binary);
    EXPECT_NE(std::string(std::istreambuf_iterator<char>(laser), {}).find("Laserpreeergy=5000.000"),
              std::string::npos);
    const auto stored = folderBytes(device);
    {
        Program program(m_folder, m_drawing);
        ASSERT_TRUE(program.started());
        ASSERT_TRUE(program.openSetting("Laser"));
        const Shown r = program.shown();
        ASSERT_NE(r.control(kSetting, PRE_FREQUENCY), nullptr);
        EXPECT_EQ(r.control(kSetting, PRE_FREQUENCY)->text, "5000");
        EXPECT_TRUE(r.control(kSetting, PRE_FREQUENCY)->enabled);
        program.press("OK");
        ASSERT_TRUE(program.settingClosed());
        EXPECT_TRUE(program.exit());
    }
    EXPECT_EQ(folderBytes(device), stored) << "an OK that changed nothing rewrote the device's files";
}

// The address and port typed under "Currently Network Parameters": Apply
// shows them in both groups, OK stores them, and after the restart both
// groups show them; an untouched OK keeps the files; Download then names
// the address and port it could not reach.
TEST_F(SettingsRestartTest, TheNetworkPortTypedIsStoredAndNamedByTheConnectFailure)
{
    ASSERT_EQ(tool("device create --type 90140000 --name arm"), 0);
    const fs::path device = m_folder / "ini" / "Device" / "0";
    // A port on the loopback address nobody listens on.
    int port = 0;
    {
        const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
        socklen_t n = sizeof a;
        ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &n);
        port = ntohs(a.sin_port);
        ::close(s);
    }
    const std::string portText = std::to_string(port);
    constexpr unsigned CURRENT_IP = 1579, CURRENT_PORT = 1580, NEW_IP = 1179, NEW_PORT = 1182;
    {
        Program program(m_folder, m_drawing);
        ASSERT_TRUE(program.started()) << "the program showed no main window";
        ASSERT_TRUE(program.openSetting("Communication"));
        ASSERT_TRUE(program.type(CURRENT_IP, "127.0.0.1"));
        ASSERT_TRUE(program.type(CURRENT_PORT, portText));
        const long before = program.shown().written;
        program.press("Apply");
        poll([&] {
            const Shown r = program.shown();
            return r.written > before + 2 && r.control(kSetting, NEW_PORT) != nullptr &&
                   r.control(kSetting, NEW_PORT)->text == portText;
        }, 10);
        const Shown applied = program.shown();
        for (unsigned id : {CURRENT_PORT, NEW_PORT}) {
            ASSERT_NE(applied.control(kSetting, id), nullptr) << id;
            EXPECT_EQ(applied.control(kSetting, id)->text, portText) << id;
        }
        EXPECT_EQ(applied.control(kSetting, NEW_IP)->text, "127.0.0.1");
        program.press("OK");
        ASSERT_TRUE(program.settingClosed());
        EXPECT_TRUE(program.exit()) << "the program did not end with status 0";
    }
    std::ifstream net(device / "NetSetting.ini", std::ios::binary);
    const std::string netText((std::istreambuf_iterator<char>(net)), {});
    EXPECT_NE(netText.find("Port=" + portText + "\r\n"), std::string::npos) << netText;
    EXPECT_NE(netText.find("Ipaddress=2130706433\r\n"), std::string::npos) << netText;
    const auto stored = folderBytes(device);
    {
        Program program(m_folder, m_drawing);
        ASSERT_TRUE(program.started());
        ASSERT_TRUE(program.openSetting("Communication"));
        const Shown r = program.shown();
        for (unsigned id : {CURRENT_PORT, NEW_PORT})
            EXPECT_EQ(r.control(kSetting, id) != nullptr ? r.control(kSetting, id)->text : "", portText) << id;
        for (unsigned id : {CURRENT_IP, NEW_IP})
            EXPECT_EQ(r.control(kSetting, id) != nullptr ? r.control(kSetting, id)->text : "", "127.0.0.1") << id;
        program.press("OK");
        ASSERT_TRUE(program.settingClosed());
        EXPECT_EQ(folderBytes(device), stored) << "an OK that changed nothing rewrote the device's files";
        // Every connect first asks whether the host answers an echo.
        if (platform::icmpEcho("127.0.0.1", 1, 500) == platform::EchoResult::Reply) {
            const size_t asked = program.shown().boxes.size();
            program.key("F6");
            const std::vector<std::string> boxes = program.answerBoxes(asked, 3);
            EXPECT_EQ(boxes, (std::vector<std::string>{
                                 "Can not connect to the server! (127.0.0.1, port " + portText + ")",
                                 "Connections is failed,please check the communication setting is all right.",
                                 "Whether to save as offline file?"}));
        }
        EXPECT_TRUE(program.exit());
    }
}
