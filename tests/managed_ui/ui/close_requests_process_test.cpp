// A close request sent to the main window the way scripts and test drivers
// send it (the WM_DELETE_WINDOW client message straight to the window, not
// through the window manager) is answered every time, in the program itself
// under a window manager: after a drawing is opened, System Setting opened
// and cancelled, a picture imported through the toolkit's modal file dialog
// and placed, and everything selected with a dragged rectangle, twenty
// requests in a row each bring the save question (Cancel keeps the program,
// the last one's No ends it with status 0); and a request sent the moment a
// freshly started program's main window shows brings it too. A request
// that reaches one of the program's helper windows, which carry its name
// and process as its main window does (the toolkit's group leader, the
// first window a script finds by the program's name and process; the
// toolkit's hidden pop-up; a tooltip), is the main window's: it brings the
// question as well, and the helper stays (tooltips still show afterwards).
// The program tells what its windows show through its window report
// (ORVEX_WINDOW_REPORT).
#include "managed_ui/ui/window_report.h"
#include "support/program_process.h"
// After the program's headers: X11's own names (None, Status) are macros.
#include "managed_ui/ui/window_manager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

using namespace programtest;

namespace {

const std::string kSaveQuestion = "do you want to save before you exit?";

// The program on a copy of a DXF drawing and a picture, in a program folder
// of its own (one default machine), with its window report.
class ClosingProgram {
public:
    explicit ClosingProgram(const std::string& name) : m_folder(fs::temp_directory_path() / name)
    {
        fs::remove_all(m_folder);
        fs::create_directories(m_folder / "ini" / "Device" / "0");
        fs::copy_file(fs::path(ORVEX_TEST_DATA) / "dxf" / "shapes.dxf", m_folder / "shapes.dxf");
        fs::copy_file(fs::path(ORVEX_TEST_DATA) / "pictures" / "camera-24bit.bmp", m_folder / "camera.bmp");
        m_report = m_folder / "windows.report";
        m_program =
            std::make_unique<ProgramProcess>(m_folder, m_folder / "shapes.dxf", fs::path(), std::vector<std::string>{},
                                             std::vector<std::string>{"ORVEX_WINDOW_REPORT=" + m_report.string()});
    }
    ~ClosingProgram()
    {
        m_program.reset(); // ended first: it writes into its folder to the end
        std::error_code ec;
        fs::remove_all(m_folder, ec);
    }
    ClosingProgram(const ClosingProgram&) = delete;
    ClosingProgram& operator=(const ClosingProgram&) = delete;

    Report report() const { return readReport(m_report); }
    std::vector<std::string> windows() const { return m_program->windows(); }
    std::vector<std::string> tooltips() const { return m_program->tooltips(); }
    const fs::path& folder() const { return m_folder; }

    // The main window's X window the moment it is on the screen, found
    // through the X server alone (the report may not have told it yet).
    std::string mainShown()
    {
        waitFor([&] {
            for (const std::string& w : m_program->windows())
                if (geometryOf(w).width > 400)
                    m_main = w;
            return !m_main.empty();
        });
        return m_main;
    }

    // The main window once the drawing is open and the program has gone on
    // writing its report since: it waits for the operator.
    std::string mainReady()
    {
        long shown = 0;
        std::string ready;
        poll(
            [&] {
                const Report r = report();
                const ShownWindow* main = r.window([](const ShownWindow& w) {
                    return w.kind == "frame" && w.width > 400 && w.title.find("shapes.dxf") != std::string::npos;
                });
                if (main == nullptr || r.boxPending()) {
                    shown = 0;
                    return false;
                }
                if (shown == 0)
                    shown = r.written;
                ready = r.written > shown + 2 ? main->xid : std::string();
                return !ready.empty();
            },
            60);
        m_main = ready;
        return ready;
    }

    // The window of the program titled `title` (found through the X
    // server); empty when none showed.
    std::string windowTitled(const std::string& title)
    {
        std::string found;
        waitFor(
            [&] {
                for (const std::string& w : m_program->windows())
                    if (output("xdotool getwindowname " + w) == title + "\n")
                        found = w;
                return !found.empty();
            },
            30);
        return found;
    }
    bool gone(const std::string& window, int seconds = 30)
    {
        return waitFor(
            [&] {
                const std::vector<std::string> shown = m_program->windows();
                return std::find(shown.begin(), shown.end(), window) == shown.end();
            },
            seconds);
    }

    // The program's X windows named "Orvex", in the order a script finds
    // them by the program's process and name; those on the screen left out
    // when asked.
    std::vector<std::string> namedWindows(bool hiddenOnly) const
    {
        std::istringstream in(
            output("xdotool search --pid " + std::to_string(m_program->pid()) + " --name '^Orvex$' 2>/dev/null"));
        const std::vector<std::string> shown = m_program->windows();
        std::vector<std::string> out;
        for (std::string line; std::getline(in, line);)
            if (!line.empty() && (!hiddenOnly || std::find(shown.begin(), shown.end(), line) == shown.end()))
                out.push_back(line);
        return out;
    }

    // The toolkit's group leader as a script finds it: the first of those
    // windows, never shown, 10 by 10 pixels (the toolkit makes it before any
    // other); empty when the first window found is another.
    std::string leader() const
    {
        const std::vector<std::string> named = namedWindows(false);
        if (named.empty())
            return std::string();
        const std::vector<std::string> shown = m_program->windows();
        const Geometry g = geometryOf(named.front());
        const bool hidden = std::find(shown.begin(), shown.end(), named.front()) == shown.end();
        return hidden && g.width == 10 && g.height == 10 ? named.front() : std::string();
    }

    // Sends the window (the main window when none is named) the close
    // request; true once the save question has come (within a generous
    // limit: a request the program left alone never brings it).
    bool requestClose(const std::string& window = std::string())
    {
        const size_t asked = report().boxes.size();
        if (!testsupport::requestCloseOfXWindow(std::stoul(window.empty() ? m_main : window)))
            return false;
        return poll(
            [&] {
                const Report r = report();
                return r.boxes.size() > asked && r.boxPending() &&
                       r.boxes.back().find(kSaveQuestion) != std::string::npos;
            },
            20);
    }

    // Answers the box shown with the keys (Escape: Cancel; alt+n: No);
    // true once the report tells it answered.
    bool answerBox(const std::string& keys)
    {
        const size_t answered = report().answered;
        std::string box;
        if (!waitFor(
                [&] {
                    for (const std::string& w : m_program->windows())
                        if (w != m_main && output("xdotool getwindowname " + w) == "Orvex\n" &&
                            geometryOf(w).width > 200)
                            box = w;
                    return !box.empty();
                },
                30))
            return false;
        xdotool("windowactivate --sync " + box + " key " + keys);
        return poll([&] { return report().answered > answered; }, 30) && (keys == "alt+n" || gone(box));
    }

    ::testing::AssertionResult endedWithStatusZero()
    {
        int status = -1;
        if (!m_program->ended(60, status))
            return ::testing::AssertionFailure() << "the program did not end";
        if (!WIFEXITED(status))
            return ::testing::AssertionFailure() << "ended by signal " << WTERMSIG(status);
        if (WEXITSTATUS(status) != 0)
            return ::testing::AssertionFailure() << "ended with status " << WEXITSTATUS(status);
        return ::testing::AssertionSuccess();
    }

    // A point of the main window's drawing area, as parts of its width and
    // height.
    std::pair<int, int> inView(double across, double down) const
    {
        const Geometry g = geometryOf(m_main);
        return {g.x + static_cast<int>(g.width * across), g.y + static_cast<int>(g.height * down)};
    }

    // The screen and the report, for a person to look at, when a step
    // failed: build/screenshots/close-NAME.png and .report.
    void saveScreen(const std::string& name) const
    {
        const fs::path folder = fs::path(ORVEX_BIN_DIR).parent_path() / "screenshots";
        fs::create_directories(folder);
        std::system(
            ("import -window root '" + (folder / ("close-" + name + ".png")).string() + "' 2>/dev/null").c_str());
        std::error_code ec;
        fs::copy_file(m_report, folder / ("close-" + name + ".report"), fs::copy_options::overwrite_existing, ec);
    }

private:
    fs::path m_folder, m_report;
    std::unique_ptr<ProgramProcess> m_program;
    std::string m_main;
};

class CloseRequestsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!haveXdotool() || !managedtest::WindowManager::ensure())
            GTEST_SKIP() << "needs xdotool and a display with openbox (run under xvfb-run)";
    }
};

std::string at(const std::pair<int, int>& point)
{
    return std::to_string(point.first) + " " + std::to_string(point.second);
}

} // namespace

TEST_F(CloseRequestsTest, TwentyRequestsInARowAfterModalDialogsEachBringTheSaveQuestion)
{
    ClosingProgram program("orvex-close-requests-" + std::to_string(::getpid()));
    const std::string main = program.mainReady();
    ASSERT_FALSE(main.empty()) << "the main window did not show";

    // System Setting opened and cancelled.
    xdotool("windowactivate --sync " + main + " key F8");
    ASSERT_TRUE(poll([&] { return program.report().titled("System Setting") != nullptr; }, 30))
        << "System Setting did not open";
    const Report setting = program.report();
    const ShownControl* cancel = setting.control(setting.titled("System Setting")->xid, "Cancel");
    ASSERT_NE(cancel, nullptr);
    xdotool("mousemove " + std::to_string(cancel->x + cancel->width / 2) + " " +
            std::to_string(cancel->y + cancel->height / 2) + " click 1");
    ASSERT_TRUE(poll([&] { return program.report().titled("System Setting") == nullptr; }, 30))
        << "System Setting stayed";

    // The picture imported through the toolkit's file dialog (its name typed
    // into the location field) and placed in the drawing.
    xdotool("windowactivate --sync " + main + " mousemove " + at(program.inView(0.3, 0.5)) + " key ctrl+i");
    const std::string files = program.windowTitled("Select a file");
    ASSERT_FALSE(files.empty()) << "the import's file dialog did not open";
    // The toolkit's dialog fills its fields once it is up, and completes a
    // typed name while it is typed: each step is given a moment, and Return
    // again while the dialog stays.
    xdotool("windowactivate --sync " + files + " key ctrl+l");
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    xdotool("type --delay 10 '" + (program.folder() / "camera.bmp").string() + "'");
    bool opened = false;
    for (int attempt = 0; attempt < 5 && !opened; ++attempt) {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        xdotool("windowactivate --sync " + files + " key Return");
        opened = program.gone(files, 5);
    }
    if (!opened)
        program.saveScreen("file-dialog");
    ASSERT_TRUE(opened) << "the file dialog stayed";
    xdotool("windowactivate --sync " + main + " mousemove " + at(program.inView(0.3, 0.5)));
    xdotool("mousemove " + at(program.inView(0.32, 0.52)) + " click 1");

    // Everything selected with a dragged rectangle.
    xdotool("mousemove " + at(program.inView(0.06, 0.2)) + " mousedown 1");
    xdotool("mousemove " + at(program.inView(0.3, 0.5)));
    xdotool("mousemove " + at(program.inView(0.54, 0.78)) + " mouseup 1");

    // Twenty requests in a row, every other one to the toolkit's group
    // leader as a script finds it: each brings the question, Cancel keeps
    // the program; the last is answered No and the program ends.
    const std::string leader = program.leader();
    ASSERT_FALSE(leader.empty()) << "the first window named Orvex is not the toolkit's group leader";
    int answeredRequests = 0;
    for (int request = 0; request < 20; ++request) {
        SCOPED_TRACE(request);
        const bool toLeader = request % 2 == 1;
        SCOPED_TRACE(toLeader ? "to the group leader" : "to the main window");
        if (!program.requestClose(toLeader ? leader : std::string())) {
            program.saveScreen("request-" + std::to_string(request + 1));
            ADD_FAILURE() << "close request " << request + 1 << " brought no save question";
            continue;
        }
        ++answeredRequests;
        ASSERT_TRUE(program.answerBox(request < 19 ? "Escape" : "alt+n")) << "the save question was not answered";
    }
    EXPECT_EQ(answeredRequests, 20);
    EXPECT_TRUE(program.endedWithStatusZero());
}

TEST_F(CloseRequestsTest, ARequestTheMomentAFreshProgramShowsBringsTheSaveQuestion)
{
    // The request goes to the main window, or to the toolkit's group leader
    // as a script finds it by the program's process and name.
    const bool toLeader[] = {true, false, true};
    for (int start = 0; start < 3; ++start) {
        SCOPED_TRACE(start);
        SCOPED_TRACE(toLeader[start] ? "to the group leader" : "to the main window");
        ClosingProgram program("orvex-close-fresh-" + std::to_string(::getpid()));
        const std::string main = program.mainShown();
        ASSERT_FALSE(main.empty()) << "the main window did not show";
        const std::string target = toLeader[start] ? program.leader() : main;
        ASSERT_FALSE(target.empty()) << "the first window named Orvex is not the toolkit's group leader";
        ASSERT_TRUE(program.requestClose(target)) << "the first close request brought no save question";
        ASSERT_TRUE(program.answerBox("alt+n"));
        EXPECT_TRUE(program.endedWithStatusZero());
    }
}

TEST_F(CloseRequestsTest, ARequestToAHelperWindowOfTheProgramIsTheMainWindows)
{
    ClosingProgram program("orvex-close-helpers-" + std::to_string(::getpid()));
    const std::string main = program.mainReady();
    ASSERT_FALSE(main.empty()) << "the main window did not show";
    // Each window of the program's name never shown, in the order a script
    // finds them: the toolkit's group leader first, its hidden pop-up (a
    // window larger than the leader) among the others.
    const std::vector<std::string> hidden = program.namedWindows(true);
    ASSERT_FALSE(hidden.empty());
    EXPECT_EQ(hidden.front(), program.leader()) << "the first window named Orvex is not the toolkit's group leader";
    EXPECT_TRUE(std::any_of(hidden.begin(), hidden.end(), [](const std::string& w) {
        return geometryOf(w).width > 10;
    })) << "no hidden pop-up window";
    for (const std::string& w : hidden) {
        SCOPED_TRACE(w);
        ASSERT_TRUE(program.requestClose(w)) << "a request to a hidden window brought no save question";
        ASSERT_TRUE(program.answerBox("Escape"));
    }

    // A tooltip: the pointer rests on the first button of the tool bar.
    const Report r = program.report();
    const ShownControl* bar = nullptr;
    for (const ShownControl& c : r.controls)
        if (c.xid == main && c.className == "wxToolBar" && (bar == nullptr || c.width > bar->width))
            bar = &c;
    ASSERT_NE(bar, nullptr);
    auto tooltipShown = [&](std::string& tip) {
        xdotool("mousemove " + std::to_string(bar->x + 12) + " " + std::to_string(bar->y + bar->height / 2));
        xdotool("mousemove_relative 1 1");
        return waitFor(
            [&] {
                for (const std::string& w : program.tooltips())
                    tip = w;
                return !tip.empty();
            },
            10);
    };
    std::string tip;
    ASSERT_TRUE(tooltipShown(tip)) << "no tooltip on the tool bar";
    EXPECT_TRUE(program.requestClose(tip)) << "a request to a tooltip brought no save question";
    ASSERT_TRUE(program.answerBox("Escape"));
    // The tooltips still show.
    xdotool("mousemove " + at(program.inView(0.3, 0.5)));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    std::string again;
    EXPECT_TRUE(tooltipShown(again)) << "the tooltips went with the request";

    ASSERT_TRUE(program.requestClose()) << "the main window's request brought no save question";
    ASSERT_TRUE(program.answerBox("alt+n"));
    EXPECT_TRUE(program.endedWithStatusZero());
}
