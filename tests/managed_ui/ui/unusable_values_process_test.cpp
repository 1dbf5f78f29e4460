// Values a settings file holds that the program cannot use, met in the
// program itself under a window manager, driven through the X server with
// xdotool: a laser record whose power limit is text, a cut preset whose
// power was left empty, and two engraving presets of another version. The
// start tells each damaged file in a box naming the file, the key and the
// value used in its place, and the files of another version in one box that
// lists them; the Cut Setting dialog shows the preset's power as its default
// (100, not 0), and the laser page of System Setting the power limit's (90,
// not 0). The end leaves every one of these files as the operator left it.
#include "managed_ui/ui/window_report.h"
#include "orvex/layers/cut_layer_dialogs.h"
#include "orvex/machine/laser_page.h"
#include "orvex/res/command_ids.h"
#include "orvex/settings/password.h"
#include "support/program_process.h"
// After the program's headers: X11's own names (None, Status) are macros.
#include "managed_ui/ui/window_manager.h"

#include <gtest/gtest.h>

#include <set>

using namespace programtest;

namespace {

// The file's text with the value of `key` replaced by `value`.
std::string withValue(const std::string& text, const std::string& key, const std::string& value)
{
    const size_t at = text.find("\n" + key + "=");
    if (at == std::string::npos)
        return "<" + key + " not found>";
    const size_t begin = at + key.size() + 2;
    return text.substr(0, begin) + value + text.substr(text.find('\r', begin));
}

std::vector<fs::path> copiesBeside(const fs::path& file)
{
    std::vector<fs::path> copies;
    for (const auto& e : fs::directory_iterator(file.parent_path()))
        if (e.path().filename().string().rfind(file.filename().string() + ".", 0) == 0)
            copies.push_back(e.path());
    return copies;
}

class UnusableValuesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!haveXdotool())
            GTEST_SKIP() << "needs xdotool and a display (run under xvfb-run)";
        if (!managedtest::WindowManager::ensure())
            GTEST_SKIP() << "needs openbox on the display";
        m_folder = fs::temp_directory_path() / ("orvex-unusable-" + std::to_string(::getpid()));
        fs::remove_all(m_folder);
        fs::create_directories(m_folder);
    }
    void TearDown() override
    {
        m_program.reset();
        std::error_code ec;
        fs::remove_all(m_folder, ec);
    }

    Report report() const { return readReport(m_report); }

    // Activates the message box now up (a window of the program's that the
    // report does not list: the toolkit's own box); false while none is.
    bool activateBox(const Report& r)
    {
        std::set<std::string> known;
        for (const ShownWindow& w : r.windows)
            known.insert(w.xid);
        for (const std::string& w : m_program->windows())
            if (known.count(w) == 0) {
                xdotool("windowactivate --sync " + w);
                return true;
            }
        return false;
    }

    // A real click in the middle of a control of a window.
    void click(const ShownControl& c) const
    {
        xdotool("mousemove " + std::to_string(c.x + c.width / 2) + " " + std::to_string(c.y + c.height / 2) +
                " click 1");
    }

    fs::path m_folder, m_report;
    std::unique_ptr<ProgramProcess> m_program;
};

} // namespace

TEST_F(UnusableValuesTest, TheStartTellsEachAndTheDialogsShowTheDefaults)
{
    const std::string tool = "ORVEX_HOME='" + m_folder.string() + "' '" + std::string(ORVEX_BIN_DIR) + "/orvextool' ";
    ASSERT_EQ(std::system((tool + "device create --type 90140000 --name Arm >/dev/null 2>&1").c_str()), 0);
    const fs::path laser = m_folder / "ini" / "Device" / "0" / "LaserPara.ini";
    const std::string laserText = withValue(fileText(laser), "Maxenergyratio", "abc");
    std::ofstream(laser, std::ios::binary) << laserText;
    const fs::path setting = m_folder / "ini" / "Setting";
    fs::create_directories(setting / "CutSetting");
    fs::create_directories(setting / "EngraveSetting");
    const fs::path preset = setting / "CutSetting" / "0.ini";
    const std::string presetText = "[CutSetting]\r\nVersion=1\r\nName=steel\r\nSpeedMin=3000\r\nEnergy=\r\n";
    std::ofstream(preset, std::ios::binary) << presetText;
    const std::string other = "[EngraveSetting]\r\nVersion=2\r\nName=oak\r\n";
    for (const char* name : {"0.ini", "1.ini"})
        std::ofstream(setting / "EngraveSetting" / name, std::ios::binary) << other;
    const fs::path drawing = m_folder / "square.dru";
    std::ofstream(drawing).close();
    m_report = m_folder / "windows.report";
    m_program = std::make_unique<ProgramProcess>(m_folder, drawing, fs::path(), std::vector<std::string>{},
                                                 std::vector<std::string>{"ORVEX_WINDOW_REPORT=" + m_report.string()});

    // The start's boxes, each answered with Return as it comes, then the
    // main window.
    std::string main;
    size_t pressedFor = SIZE_MAX;
    ASSERT_TRUE(poll(
        [&] {
            const Report r = report();
            if (r.boxPending()) {
                if (pressedFor != r.answered && activateBox(r)) {
                    xdotool("key Return");
                    pressedFor = r.answered;
                }
                return false;
            }
            const ShownWindow* frame = r.window(
                [](const ShownWindow& w) { return w.kind == "frame" && w.title.find("square") != std::string::npos; });
            main = frame != nullptr && r.boxes.size() >= 3 ? frame->xid : std::string();
            return !main.empty();
        },
        90))
        << "the start's boxes and the main window";
    const std::vector<std::string> boxes = report().boxes;
    ASSERT_EQ(boxes.size(), 3u) << ::testing::PrintToString(boxes);
    const auto toldIn = [&](const std::string& file) {
        for (const std::string& b : boxes)
            if (b.find(file) != std::string::npos)
                return b;
        return std::string("<no box names ") + file + ">";
    };
    const std::string laserBox = toldIn(laser.string());
    EXPECT_NE(laserBox.find("its 'Maxenergyratio' is 'abc', not a number (it takes 0 to 100); 90.000 is used"),
              std::string::npos)
        << laserBox;
    const std::string presetBox = toldIn(preset.string());
    EXPECT_NE(presetBox.find("its 'Energy' is empty (it takes 0 to 100); 100.000 is used"), std::string::npos)
        << presetBox;
    // One box for both files of another version.
    const std::string otherBox = toldIn((setting / "EngraveSetting" / "0.ini").string());
    EXPECT_NE(otherBox.find((setting / "EngraveSetting" / "1.ini").string()), std::string::npos) << otherBox;
    EXPECT_NE(otherBox.find("2 files are of a version this program does not read"), std::string::npos) << otherBox;

    // Cut Setting (F2), the preset clicked in its list: the basic page
    // shows the power the preset uses.
    xdotool("windowactivate --sync " + main + " key F2");
    std::string cut;
    ASSERT_TRUE(poll(
        [&] {
            const Report r = report();
            const ShownWindow* w = r.titled("Cut Setting");
            cut = w != nullptr ? w->xid : std::string();
            return !cut.empty();
        },
        30))
        << "no Cut Setting window";
    ShownControl list;
    ASSERT_TRUE(poll(
        [&] {
            const Report r = report();
            for (const ShownControl& c : r.controls)
                if (c.xid == cut && c.id == 1807)
                    list = c;
            return list.width > 0;
        },
        10));
    xdotool("mousemove " + std::to_string(list.x + list.width / 2) + " " + std::to_string(list.y + 8) + " click 1");
    // The preset is shown once its speed (3000, the layer's is 5000) is.
    std::string power;
    EXPECT_TRUE(poll(
        [&] {
            const Report r = report();
            const ShownRows* rows = r.rows(cut, 1807);
            const std::string* speed = r.text(cut, 1076);
            const std::string* text = r.text(cut, 1079);
            power = text != nullptr ? *text : std::string();
            return rows != nullptr && rows->selected == 1 && speed != nullptr && *speed == "3000" && !power.empty();
        },
        10))
        << "the preset was not shown: " << power;
    EXPECT_EQ(std::stod(power), 100.0) << power;
    xdotool("windowactivate --sync " + cut + " key Escape");
    ASSERT_TRUE(poll([&] { return report().titled("Cut Setting") == nullptr; }, 10));

    // System Setting (F8, the settings password typed when asked), its
    // laser page: the power limit it uses.
    xdotool("windowactivate --sync " + main + " key F8");
    std::string system;
    bool typed = false;
    ASSERT_TRUE(poll(
        [&] {
            const Report r = report();
            for (const ShownWindow& w : r.windows)
                if (w.kind == "modal" && w.templateId == IDD_PASSWORD && !typed) {
                    typed = true;
                    xdotool("windowactivate --sync " + w.xid + " key 1 2 3 4 5 6 Return");
                }
            const ShownWindow* w = r.titled("System Setting");
            system = w != nullptr ? w->xid : std::string();
            return !system.empty();
        },
        30))
        << "no System Setting window";
    ShownTab tab;
    ASSERT_TRUE(poll(
        [&] {
            const Report r = report();
            const ShownTab* t = r.tab(system, "Laser");
            if (t != nullptr)
                tab = *t;
            return t != nullptr;
        },
        10));
    xdotool("mousemove " + std::to_string(tab.x) + " " + std::to_string(tab.y) + " click 1");
    std::string limit;
    EXPECT_TRUE(poll(
        [&] {
            const Report r = report();
            const std::string* text = r.text(system, CKLaserParaDlg::ID_ENERGY_LIMIT);
            limit = text != nullptr ? *text : std::string();
            return !limit.empty();
        },
        10))
        << "the laser page did not show";
    EXPECT_EQ(std::stod(limit), 90.0) << limit;
    xdotool("windowactivate --sync " + system + " key Escape");
    ASSERT_TRUE(poll([&] { return report().titled("System Setting") == nullptr; }, 10));

    // File > Exit: status 0, and the files as the operator left them, each
    // with its copy.
    const size_t asked = report().boxes.size();
    xdotool("windowactivate --sync " + main + " key alt+f");
    poll([&] { return report().highlight == static_cast<int>(ID_FILE_NEW); }, 10);
    xdotool("key x");
    if (poll([&] { return report().boxes.size() > asked && activateBox(report()); }, 30))
        xdotool("key alt+n");
    int status = -1;
    ASSERT_TRUE(m_program->ended(60, status)) << "the program did not end after File > Exit";
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(fileText(laser), laserText);
    EXPECT_EQ(fileText(preset), presetText);
    for (const char* name : {"0.ini", "1.ini"})
        EXPECT_EQ(fileText(setting / "EngraveSetting" / name), other) << name;
    EXPECT_EQ(copiesBeside(laser).size(), 1u);
    EXPECT_EQ(copiesBeside(preset).size(), 1u);
}
