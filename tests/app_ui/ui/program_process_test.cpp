// The program itself, started as a user starts it and driven through the X
// server with xdotool: right clicks open the view's pop-up menus, then File >
// Exit ends the process with status 0 and the session's settings and recent
// files written. (The other window tests run the program's windows inside
// the test process; only a process of its own shows how it ends.)
#include "app_ui_test_support.h"
#include "document/export_drawing.h"
#include "support/burned_paths.h"
#include "support/program_process.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace programtest;

namespace {

// File > Save As with the keys, the pointer at (x, y) over the view: the
// toolkit's save dialog it opened, the pointer moved over it so that keys
// reach it, once its name field is filled; empty when none opened.
std::string openSaveAsDialog(const ProgramProcess& program, const std::string& main, int x, int y)
{
    const size_t alone = program.windows().size();
    std::system(("xdotool mousemove " + std::to_string(x) + " " + std::to_string(y) + " key alt+f").c_str());
    if (!waitFor([&] { return program.windows().size() > alone; }))
        return std::string();
    std::system("xdotool key a");
    std::string dialog;
    if (!waitFor([&] {
            for (const std::string& w : program.windows())
                if (w != main && output("xdotool getwindowname " + w).find("Save") != std::string::npos)
                    dialog = w;
            return !dialog.empty();
        }))
        return std::string();
    const Geometry d = geometryOf(dialog);
    std::system(("xdotool mousemove " + std::to_string(d.x + d.width / 2) + " " + std::to_string(d.y + 10)).c_str());
    // The toolkit's dialog fills its name field once it is up.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    return dialog;
}

// Closes with Return the next box the program shows (a window titled with
// the program's name, not `main`); false when none showed.
bool closeBox(const ProgramProcess& program, const std::string& main = std::string())
{
    std::string box;
    if (!waitFor([&] {
            for (const std::string& w : program.windows())
                if (w != main && output("xdotool getwindowname " + w) == "Orvex\n")
                    box = w;
            return !box.empty();
        }))
        return false;
    // The box takes the keys once it has the focus (the main window may
    // still hold it at the end).
    std::system(("xdotool windowfocus --sync " + box + " >/dev/null 2>&1").c_str());
    const Geometry b = geometryOf(box);
    std::system(("xdotool mousemove " + std::to_string(b.x + b.width / 2) + " " + std::to_string(b.y + 10) +
                 " key Return")
                    .c_str());
    return true;
}

// File > Exit with the keys, No to the question about the opened drawing;
// true once the question has gone. `whileAsked` runs while the question is
// up, before it is answered.
bool exitProgram(const ProgramProcess& program, const std::string& main,
                 const std::function<void(const std::string& question)>& whileAsked = {})
{
    const Geometry g = geometryOf(main);
    std::system(("xdotool mousemove " + std::to_string(g.x + g.width * 2 / 5) + " " +
                 std::to_string(g.y + g.height / 2) + " key alt+f")
                    .c_str());
    // The menu (a window titled with the program's name too) is up before
    // its item is chosen; the question is a window that came after it.
    std::vector<std::string> withMenu;
    if (!waitFor([&] { return (withMenu = program.windows()).size() > 1; }))
        return false;
    std::system("xdotool key x");
    std::string question;
    if (!waitFor([&] {
            for (const std::string& w : program.windows())
                if (w != main && std::find(withMenu.begin(), withMenu.end(), w) == withMenu.end() &&
                    output("xdotool getwindowname " + w) == "Orvex\n")
                    question = w;
            return !question.empty();
        }))
        return false;
    if (whileAsked)
        whileAsked(question);
    // The question takes the keys once it has the focus.
    std::system(("xdotool windowfocus --sync " + question + " >/dev/null 2>&1").c_str());
    std::system("xdotool key alt+n");
    return waitFor([&] {
        const std::vector<std::string> shown = program.windows();
        return std::find(shown.begin(), shown.end(), question) == shown.end();
    });
}

std::vector<fs::path> copiesOf(const fs::path& file)
{
    std::vector<fs::path> copies;
    for (const auto& entry : fs::directory_iterator(file.parent_path()))
        if (entry.path().filename().string().rfind(file.filename().string() + ".damaged-", 0) == 0)
            copies.push_back(entry.path());
    return copies;
}

// The start's boxes, each closed with Return, then the main window (the
// window whose title holds `title`): its window, empty when none came.
// `boxes` (may be null) gets the number of boxes closed.
std::string mainAfterBoxes(const ProgramProcess& program, const std::string& title, int* boxes = nullptr)
{
    std::string main;
    for (int round = 0; round < 10; ++round) {
        std::string box;
        if (!waitFor([&] {
                for (const std::string& w : program.windows()) {
                    const std::string name = output("xdotool getwindowname " + w);
                    if (name.find(title) != std::string::npos)
                        main = w;
                    else if (name == "Orvex\n")
                        box = w;
                }
                return !main.empty() || !box.empty();
            }))
            return std::string();
        if (!main.empty())
            return main;
        if (!closeBox(program) || !waitFor([&] {
                const std::vector<std::string> now = program.windows();
                return std::find(now.begin(), now.end(), box) == now.end();
            }))
            return std::string();
        if (boxes != nullptr)
            ++*boxes;
    }
    return std::string();
}

// Whether the program ended within a minute, with status 0.
::testing::AssertionResult endedWithStatusZero(ProgramProcess& program)
{
    int status = -1;
    if (!program.ended(60, status))
        return ::testing::AssertionFailure() << "the program did not end";
    if (!WIFEXITED(status))
        return ::testing::AssertionFailure() << "ended by signal " << WTERMSIG(status);
    if (WEXITSTATUS(status) != 0)
        return ::testing::AssertionFailure() << "ended with status " << WEXITSTATUS(status);
    return ::testing::AssertionSuccess();
}

} // namespace

// The program opens a drawing given on its command line; right clicks on
// the view open its edit menu (closed with Esc, as the operator does) and
// again (closed by a click elsewhere); File > Exit, answered No to the
// question about the opened drawing, then ends the process, status 0, the
// window placement and the recent files written.
TEST(ProgramProcess, ExitAfterPopupMenusEndsTheProcessAndWritesTheSettings)
{
    if (!haveXdotool())
        GTEST_SKIP() << "needs xdotool and a display (run under xvfb-run)";
    const fs::path folder = fs::temp_directory_path() / ("orvex-process-" + std::to_string(::getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder / "ini" / "Device" / "0");
    // An empty drawing file opens as an empty drawing.
    const fs::path drawing = folder / "opened drawing.dru";
    std::ofstream(drawing).close();
    ProgramProcess program(folder, drawing);
    ASSERT_GT(program.pid(), 0);
    std::string main;
    ASSERT_TRUE(waitFor([&] {
        const std::vector<std::string> shown = program.windows();
        for (const std::string& w : shown)
            if (geometryOf(w).width > 400)
                main = w;
        return !main.empty();
    })) << "the program showed no window";
    // The drawing is open once the title names it.
    ASSERT_TRUE(waitFor([&] {
        return output("xdotool getwindowname " + main).find("opened drawing") != std::string::npos;
    })) << output("xdotool getwindowname " + main);
    const Geometry g = geometryOf(main);
    // The middle of the drawing: left of the Console bar on the right.
    const int x = g.x + g.width * 2 / 5, y = g.y + g.height / 2;
    const size_t alone = program.windows().size();
    auto menuShown = [&] { return program.windows().size() > alone; };
    auto menuGone = [&] { return program.windows().size() == alone; };
    for (const char* close : {"key Escape", "click 1"}) {
        std::system(("xdotool mousemove " + std::to_string(x) + " " + std::to_string(y) + " click 3").c_str());
        ASSERT_TRUE(waitFor(menuShown)) << "no pop-up menu on the right click";
        // A person's next click comes later than the toolkit's guard time,
        // within which a click is taken for the end of the opening one.
        std::this_thread::sleep_for(std::chrono::milliseconds(600));
        // The menu opens right of and below the pointer: the click goes to
        // the view left of it.
        if (std::string(close) == "click 1")
            std::system(("xdotool mousemove " + std::to_string(x - 40) + " " + std::to_string(y) + " click 1").c_str());
        else
            std::system(("xdotool " + std::string(close)).c_str());
        ASSERT_TRUE(waitFor(menuGone)) << "the pop-up menu stayed after " << close << ": " << program.windows().size()
                                        << " windows, " << alone << " before";
    }
    // File > Exit with the keys.
    std::system(("xdotool mousemove " + std::to_string(x) + " " + std::to_string(y) + " key alt+f").c_str());
    ASSERT_TRUE(waitFor(menuShown)) << "the File menu did not open";
    const std::vector<std::string> withMenu = program.windows();
    std::system("xdotool key x");
    // An opened drawing asks before the program ends, in a box with the
    // program's title (a window that came after the menu): No.
    std::string question;
    ASSERT_TRUE(waitFor([&] {
        for (const std::string& w : program.windows())
            if (w != main && std::find(withMenu.begin(), withMenu.end(), w) == withMenu.end())
                question = w;
        return !question.empty();
    })) << "no question before the end";
    EXPECT_EQ(output("xdotool getwindowname " + question), "Orvex\n");
    std::system(("xdotool windowfocus --sync " + question + " >/dev/null 2>&1").c_str());
    std::system("xdotool key alt+n");
    int status = -1;
    ASSERT_TRUE(program.ended(60, status)) << "the program did not end after File > Exit";
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // The window's place and the recent files are written at the end of
    // the session.
    std::string written;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file() && entry.path() != drawing)
            written += fileText(entry.path());
    EXPECT_NE(written.find("winpos"), std::string::npos) << "no window placement written";
    EXPECT_NE(written.find(drawing.string()), std::string::npos) << "no recent file written";
    fs::remove_all(folder);
}

// The program started on a damaged settings file (its last line lost its
// end): a message box with the program's title is its first and only
// window; Return closes it, the main window comes up, and no other box
// follows while the program runs on. File > Exit ends it with status 0 and
// leaves the damaged file as it was, a copy kept beside it.
TEST(ProgramProcess, ADamagedSettingsFileIsToldInOneBoxAndTheProgramRunsOn)
{
    if (!haveXdotool())
        GTEST_SKIP() << "needs xdotool and a display (run under xvfb-run)";
    const fs::path folder = fs::temp_directory_path() / ("orvex-damaged-" + std::to_string(::getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder / "ini" / "Device" / "0");
    fs::create_directories(folder / "ini" / "Setting");
    const fs::path settings = folder / "ini" / "Setting" / "Setting.ini";
    const std::string cut = "[OTHER]\r\nPolygonSides=9";
    std::ofstream(settings, std::ios::binary) << cut;
    const fs::path drawing = folder / "opened drawing.dru";
    std::ofstream(drawing).close();
    ProgramProcess program(folder, drawing);
    ASSERT_GT(program.pid(), 0);
    std::vector<std::string> shown;
    ASSERT_TRUE(waitFor([&] { return !(shown = program.windows()).empty(); })) << "the program showed no window";
    ASSERT_EQ(shown.size(), 1u);
    const std::string box = shown[0];
    EXPECT_EQ(output("xdotool getwindowname " + box), "Orvex\n");
    const Geometry b = geometryOf(box);
    std::system(("xdotool mousemove " + std::to_string(b.x + b.width / 2) + " " + std::to_string(b.y + 10) +
                 " key Return")
                    .c_str());
    std::string main;
    ASSERT_TRUE(waitFor([&] {
        for (const std::string& w : program.windows())
            if (w != box && output("xdotool getwindowname " + w).find("opened drawing") != std::string::npos)
                main = w;
        return !main.empty();
    })) << "no main window after the box";
    // The program runs on with its main window alone.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    EXPECT_EQ(program.windows(), std::vector<std::string>{main});
    // File > Exit; the opened drawing asks first: No.
    ASSERT_TRUE(exitProgram(program, main)) << "File > Exit and its question";
    EXPECT_TRUE(endedWithStatusZero(program));
    EXPECT_EQ(fileText(settings), cut);
    EXPECT_EQ(copiesOf(settings).size(), 1u);
    fs::remove_all(folder);
}

// A drawing opened from a DXF file (the program started in the DXF's folder,
// as from a file manager): File > Save As proposes the drawing's own format
// beside the source, "shapes.dru" in the DXF's folder, so Return in the
// toolkit's save dialog writes it there at once: no question to replace the
// DXF, none about an odd name; the DXF is untouched and the window's title
// names the new file.
TEST(ProgramProcess, SaveAsOfADxfDrawingProposesTheDruBesideIt)
{
    if (!haveXdotool())
        GTEST_SKIP() << "needs xdotool and a display (run under xvfb-run)";
    const fs::path folder = fs::temp_directory_path() / ("orvex-saveas-" + std::to_string(::getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder / "ini" / "Device" / "0");
    const fs::path sources = folder / "drawings";
    fs::create_directories(sources);
    const fs::path dxf = sources / "shapes.dxf";
    fs::copy_file(fs::path(ORVEX_TEST_DATA) / "dxf" / "shapes.dxf", dxf);
    const std::string dxfText = fileText(dxf);
    ProgramProcess program(folder, dxf, sources);
    ASSERT_GT(program.pid(), 0);
    const std::string main = mainWindowOf(program);
    ASSERT_FALSE(main.empty()) << "the program showed no window";
    ASSERT_TRUE(waitFor([&] { return output("xdotool getwindowname " + main).find("shapes") != std::string::npos; }))
        << output("xdotool getwindowname " + main);
    const Geometry g = geometryOf(main);
    const int x = g.x + g.width * 2 / 5, y = g.y + g.height / 2;
    const size_t alone = program.windows().size();
    // File > Save As with the keys; the save dialog's proposed name taken
    // with Return.
    ASSERT_FALSE(openSaveAsDialog(program, main, x, y).empty()) << "no save dialog";
    std::system("xdotool key Return");
    const fs::path dru = sources / "shapes.dru";
    const bool saved = waitFor([&] { return fs::exists(dru) && fs::file_size(dru) > 0; }, 30);
    std::string others;
    for (const std::string& w : program.windows())
        if (w != main)
            others += output("xdotool getwindowname " + w);
    EXPECT_TRUE(saved) << "shapes.dru was not written beside the DXF; windows shown: " << others;
    EXPECT_EQ(fileText(dxf), dxfText) << "the DXF was changed";
    EXPECT_FALSE(fs::exists(sources / "shapes.dxf.dru"));
    if (saved) {
        EXPECT_TRUE(waitFor([&] { return program.windows().size() == alone; }, 30))
            << "a window stayed open after the save: " << others;
        EXPECT_TRUE(waitFor([&] {
            return output("xdotool getwindowname " + main).find("shapes.dru") != std::string::npos;
        })) << output("xdotool getwindowname " + main);
        // File > Exit; the drawing opened from a file asks first: No.
        std::system(("xdotool mousemove " + std::to_string(x) + " " + std::to_string(y) + " key alt+f").c_str());
        if (waitFor([&] { return program.windows().size() > alone; })) {
            std::system("xdotool key x");
            if (waitFor([&] { return program.windows().size() > alone; }))
                std::system("xdotool key alt+n");
        }
        int status = -1;
        EXPECT_TRUE(program.ended(60, status)) << "the program did not end after File > Exit";
    }
    fs::remove_all(folder);
}

// The crash report's steps in the program itself, through the X server with
// xdotool, each key held as a hand holds it: F11 and Mouse Guided Sorting
// from the ordering menu, the mouse over the view, a right click whose menu
// Esc closes (the mode stays on: that Esc was the menu's), Esc in the view
// (which leaves the mode and ends the sorting), F11 and Mouse Guided Sorting
// again, the mouse over the view. The program paints and runs on (it painted
// the freed sorting's numbers and died here before) and File > Exit ends it
// with status 0. Which menu a right click opened tells the mode: the
// ordering menu is not as tall as the edit menu.
TEST(ProgramProcess, MouseGuidedSortingLeftAndStartedAgainRunsOn)
{
    if (!haveXdotool())
        GTEST_SKIP() << "needs xdotool and a display (run under xvfb-run)";
    const fs::path folder = fs::temp_directory_path() / ("orvex-sorting-" + std::to_string(::getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder / "ini" / "Device" / "0");
    const fs::path drawing = folder / "squares.dru";
    {
        CKDoc source;
        for (double left : {50.0, 200.0, 350.0}) {
            auto* square = new CKPath(CKRect(left, 50, left + 100, 150));
            source.getRootCompound()->addChildElement(square);
        }
        ASSERT_TRUE(source.OnSaveDocument(platform::fromUtf8(drawing.string()).c_str()));
    }
    ProgramProcess program(folder, drawing);
    ASSERT_GT(program.pid(), 0);
    std::string main;
    ASSERT_TRUE(waitFor([&] {
        for (const std::string& w : program.windows())
            if (geometryOf(w).width > 400)
                main = w;
        return !main.empty();
    })) << "the program showed no window";
    ASSERT_TRUE(waitFor([&] { return output("xdotool getwindowname " + main).find("squares") != std::string::npos; }));
    const Geometry g = geometryOf(main);
    const int x = g.x + g.width * 2 / 5, y = g.y + g.height / 2;
    const std::string at = std::to_string(x) + " " + std::to_string(y);
    const std::vector<std::string> before = program.windows();
    auto run = [](const std::string& command) { return std::system(("xdotool " + command).c_str()) == 0; };
    auto press = [&](const std::string& key) { run("keydown " + key + " sleep 0.15 keyup " + key); };
    // The pop-up menu or box now shown (empty: none): the tallest new
    // window (the toolkit keeps a small one of its own beside a menu).
    auto menu = [&]() -> std::string {
        std::string tallest;
        int height = 0;
        for (const std::string& w : program.windows())
            if (std::find(before.begin(), before.end(), w) == before.end() && geometryOf(w).height > height) {
                tallest = w;
                height = geometryOf(w).height;
            }
        return tallest;
    };
    // A right click; the height of the menu it opened (0: none).
    auto rightClick = [&]() -> int {
        run("mousemove " + at + " click 3");
        if (!waitFor([&] { return !menu().empty(); }))
            return 0;
        // A person's key comes later than the toolkit's guard time after
        // the opening click.
        std::this_thread::sleep_for(std::chrono::milliseconds(600));
        return geometryOf(menu()).height;
    };
    auto closed = [&] { return waitFor([&] { return menu().empty(); }); };
    auto wander = [&] {
        for (int i = 1; i <= 6; ++i)
            run("mousemove " + std::to_string(x + 20 * i) + " " + std::to_string(y - 10 * i) + " sleep 0.05");
        run("mousemove " + at);
    };
    // Home, Down, Down: the third enabled item of the ordering menu with
    // nothing selected, Mouse Guided Sorting.
    auto pickMouseSorting = [&] {
        run("key Home Down Down Return");
        ASSERT_TRUE(closed()) << "the ordering menu stayed";
    };

    run("mousemove " + at + " click 1");
    const int editMenu = rightClick();
    ASSERT_GT(editMenu, 0) << "no pop-up menu on the right click";
    press("Escape");
    ASSERT_TRUE(closed());

    press("F11");
    int shown = rightClick();
    ASSERT_GT(shown, 0);
    ASSERT_NE(shown, editMenu) << "F11 did not start the ordering mode";
    pickMouseSorting();
    wander();
    shown = rightClick();
    ASSERT_NE(shown, editMenu) << "the ordering mode ended before its menu opened";
    press("Escape");
    ASSERT_TRUE(closed());
    // The menu's Esc left the mode on: the menu again is the ordering menu.
    shown = rightClick();
    EXPECT_NE(shown, editMenu) << "the Esc that closed the menu left the ordering mode";
    press("Escape");
    ASSERT_TRUE(closed());

    // Esc in the view leaves the mode; F11 and Mouse Guided Sorting start
    // a new sorting.
    press("Escape");
    shown = rightClick();
    EXPECT_EQ(shown, editMenu) << "Esc in the view did not leave the ordering mode";
    press("Escape");
    ASSERT_TRUE(closed());
    press("F11");
    shown = rightClick();
    ASSERT_NE(shown, editMenu) << "F11 did not start the ordering mode again";
    pickMouseSorting();
    wander();
    shown = rightClick();
    EXPECT_GT(shown, 0) << "no menu after the new sorting: the program died";
    EXPECT_NE(shown, editMenu);
    press("Escape");
    closed();

    // File > Exit, No to the question about the opened drawing.
    run("mousemove " + at + " key alt+f");
    ASSERT_TRUE(waitFor([&] { return !menu().empty(); })) << "the File menu did not open";
    run("key x");
    ASSERT_TRUE(waitFor([&] { return !menu().empty() && output("xdotool getwindowname " + menu()) == "Orvex\n"; }))
        << "no question before the end";
    run("key alt+n");
    int status = -1;
    ASSERT_TRUE(program.ended(60, status)) << "the program did not end after File > Exit";
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    fs::remove_all(folder);
}

// Save As G-code onto a full disk, in the program itself: the drawing's
// folder is a small file system filled to the last byte (in a mount
// namespace of the program's own, where the system allows one). The
// toolkit's save dialog takes a ".tap" name there; the program tells that
// the file could not be written and runs on (it ended here before), leaves
// nothing on the disk, and File > Exit then ends it with status 0.
TEST(ProgramProcess, SaveAsGcodeOnAFullDiskToldAndTheProgramRunsOn)
{
    if (!haveXdotool())
        GTEST_SKIP() << "needs xdotool and a display (run under xvfb-run)";
    if (std::system("unshare -rm /bin/sh -c 'mount -t tmpfs -o size=64k tmpfs /mnt' >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "no mount namespace with a tmpfs here";
    const fs::path folder = fs::temp_directory_path() / ("orvex-full-" + std::to_string(::getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder / "ini" / "Device" / "0");
    const fs::path disk = folder / "disk";
    fs::create_directories(disk);
    const fs::path drawing = folder / "squares.dru";
    {
        CKDoc source;
        source.getRootCompound()->addChildElement(new CKPath(CKRect(50, 50, 150, 150)));
        ASSERT_TRUE(source.OnSaveDocument(platform::fromUtf8(drawing.string()).c_str()));
    }
    // The launcher mounts the disk, fills it and starts the program.
    const std::string script = "mount -t tmpfs -o size=1m tmpfs \"$0\" || exit 77\n"
                               "dd if=/dev/zero of=\"$0/fill\" bs=4k >/dev/null 2>&1\n"
                               "exec \"$1\" \"$2\"\n";
    ProgramProcess program(folder, drawing, {}, {"unshare", "-rm", "/bin/sh", "-c", script, disk.string()});
    ASSERT_GT(program.pid(), 0);
    const std::string main = mainWindowOf(program);
    ASSERT_FALSE(main.empty()) << "the program showed no window";
    ASSERT_TRUE(waitFor([&] { return output("xdotool getwindowname " + main).find("squares") != std::string::npos; }));
    // The disk as the program sees it.
    const fs::path seen = fs::path("/proc") / std::to_string(program.pid()) / "root" / disk.relative_path();
    ASSERT_TRUE(waitFor([&] { return fs::exists(seen / "fill"); })) << "the disk was not filled";
    const Geometry g = geometryOf(main);
    const int x = g.x + g.width * 2 / 5, y = g.y + g.height / 2;
    const size_t alone = program.windows().size();
    // File > Save As with the keys; the name typed into the toolkit's dialog.
    const std::string dialog = openSaveAsDialog(program, main, x, y);
    ASSERT_FALSE(dialog.empty()) << "no save dialog";
    const fs::path tap = disk / "cut.tap";
    std::system("xdotool key ctrl+a BackSpace");
    std::system(("xdotool type --delay 20 '" + tap.string() + "'").c_str());
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    std::system("xdotool key Return");
    // The program's box (its title the program's name) says the file could
    // not be written; the program is still there.
    std::string box;
    const bool told = waitFor(
        [&] {
            for (const std::string& w : program.windows())
                if (w != main && w != dialog && output("xdotool getwindowname " + w) == "Orvex\n")
                    box = w;
            return !box.empty();
        },
        30);
    int status = -1;
    if (!told && program.ended(1, status))
        FAIL() << "the program ended on the failed save (status " << status << ")";
    ASSERT_TRUE(told) << "no box told the failed save";
    EXPECT_FALSE(fs::exists(seen / "cut.tap"));
    for (const auto& entry : fs::directory_iterator(seen))
        EXPECT_EQ(entry.path().filename(), "fill") << "left on the disk";
    const Geometry b = geometryOf(box);
    std::system(("xdotool mousemove " + std::to_string(b.x + b.width / 2) + " " + std::to_string(b.y + b.height / 2) +
                 " key Return")
                    .c_str());
    ASSERT_TRUE(waitFor([&] { return program.windows().size() == alone; }, 30)) << "the box stayed";
    // File > Exit; the opened drawing asks first: No.
    std::system(("xdotool mousemove " + std::to_string(x) + " " + std::to_string(y) + " key alt+f").c_str());
    ASSERT_TRUE(waitFor([&] { return program.windows().size() > alone; })) << "the File menu did not open";
    std::system("xdotool key x");
    ASSERT_TRUE(waitFor([&] { return program.windows().size() > alone; })) << "no question before the end";
    std::system("xdotool key alt+n");
    ASSERT_TRUE(program.ended(60, status)) << "the program did not end after File > Exit";
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    fs::remove_all(folder);
}

namespace {

// The texts of the message boxes the program's window report lists (its
// double quotes written as single ones), in the order shown.
std::vector<std::string> reportedBoxes(const fs::path& report)
{
    std::vector<std::string> boxes;
    std::ifstream in(report);
    for (std::string line; std::getline(in, line);) {
        const size_t a = line.find('"'), b = line.rfind('"');
        if (line.rfind("box ", 0) == 0 && a != std::string::npos && b > a)
            boxes.push_back(line.substr(a + 1, b - a - 1));
    }
    return boxes;
}

} // namespace

// Save As AI in the program itself, with the keys and the toolkit's save
// dialog: a drawing of a single-line and a TrueType text, a picture and
// three shapes is written with each text as its outline, which the file
// gives back, path for path where the job burns it, when it is imported;
// the program's box names the picture the file cannot hold (by its size
// and place: a drawing read back keeps no picture's file name), and File >
// Exit then ends the program with status 0.
TEST(ProgramProcess, SaveAsAiKeepsTheTextsAndNamesThePictureLeftOut)
{
    if (!haveXdotool())
        GTEST_SKIP() << "needs xdotool and a display (run under xvfb-run)";
    const fs::path folder = fs::temp_directory_path() / ("orvex-ai-" + std::to_string(::getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder / "ini" / "Device" / "0");
    const fs::path drawing = folder / "lettering.dru";
    std::vector<CKRect> burned;
    {
        CKDoc source;
        ASSERT_TRUE(export_drawing::fill(source.getRootCompound(), L"shop front.bmp"));
        burned = burned_paths::boxes(source.getRootCompound());
        ASSERT_TRUE(source.OnSaveDocument(platform::fromUtf8(drawing.string()).c_str()));
    }
    const fs::path report = folder / "windows.txt";
    ProgramProcess program(folder, drawing, {}, {}, {"ORVEX_WINDOW_REPORT=" + report.string()});
    ASSERT_GT(program.pid(), 0);
    const std::string main = mainWindowOf(program);
    ASSERT_FALSE(main.empty()) << "the program showed no window";
    ASSERT_TRUE(waitFor([&] { return output("xdotool getwindowname " + main).find("lettering") != std::string::npos; }));
    const Geometry g = geometryOf(main);
    const std::string dialog = openSaveAsDialog(program, main, g.x + g.width * 2 / 5, g.y + g.height / 2);
    ASSERT_FALSE(dialog.empty()) << "no save dialog";
    const fs::path ai = folder / "lettering.ai";
    std::system("xdotool key ctrl+a BackSpace");
    std::system(("xdotool type --delay 20 '" + ai.string() + "'").c_str());
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    std::system("xdotool key Return");
    ASSERT_TRUE(waitFor([&] { return !reportedBoxes(report).empty(); }, 30)) << "no box after the save";
    const std::vector<std::string> boxes = reportedBoxes(report);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].rfind("The file " + ai.string() +
                                 " holds the drawing's paths and the outlines of its texts; the AI format has no form "
                                 "for the rest, which is not in it: the picture of 4.0 x 3.0 mm at (",
                             0),
              0u)
        << boxes[0];
    ASSERT_TRUE(closeBox(program, main)) << "the box did not show";
    ASSERT_TRUE(waitFor([&] { return fs::exists(ai); }, 30)) << "no file was written";

    CKDoc reader;
    std::unique_ptr<CKRootCompound> back(reader.importFile(CString(platform::fromUtf8(ai.string()).c_str())));
    ASSERT_NE(back, nullptr);
    const std::vector<CKRect> read = burned_paths::boxes(back.get());
    ASSERT_EQ(read.size(), burned.size());
    // x kept, y up by the page's 650 points.
    const double dy = -650.0 / 2.83465;
    for (size_t i = 0; i < read.size(); ++i) {
        EXPECT_NEAR(read[i].left, burned[i].left, 1e-4) << i;
        EXPECT_NEAR(read[i].right, burned[i].right, 1e-4) << i;
        EXPECT_NEAR(read[i].top, burned[i].top + dy, 1e-4) << i;
        EXPECT_NEAR(read[i].bottom, burned[i].bottom + dy, 1e-4) << i;
    }

    ASSERT_TRUE(exitProgram(program, main)) << "File > Exit asked nothing";
    int status = -1;
    ASSERT_TRUE(program.ended(60, status)) << "the program did not end after File > Exit";
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    fs::remove_all(folder);
}

namespace {

// A program folder with two machines and a registry store that does not
// read whole: the line before the current device's value ("first") does not
// read, or, with `keyLine`, the program key's own line is garbled and the
// values under it (the current device "second", a tuning value written by
// hand with blanks around its "=") belong to it all the same.
std::string damagedRegistryFolder(const fs::path& folder, bool keyLine = false)
{
    fs::remove_all(folder);
    for (const char* name : {"first", "second"}) {
        const fs::path device = folder / "ini" / "Device" / (std::string(name) == "first" ? "0" : "1");
        fs::create_directories(device);
        std::ofstream(device / "Device.ini", std::ios::binary)
            << "[Deviceinfo]\r\nVersion=1\r\nDeviceType=56140000\r\nDevicename=" << name << "\r\n";
    }
    const std::string registry = keyLine ? "Windows Registry Editor Version 5.00\r\n\r\n"
                                           "[HKEY_CURRENT_USER\\Software\\Kelm\\Orv\x01"
                                           "ex\r\n"
                                           "\"current\"=dword:00000001\r\n"
                                           "\"ArmAAccelX\" = dword:00000384 \r\n\r\n"
                                         : "Windows Registry Editor Version 5.00\r\n\r\n"
                                           "[HKEY_CURRENT_USER\\Software\\Kelm\\Orvex]\r\n"
                                           "\"cur\"rent\"=dwor:zz\r\n"
                                           "\"current\"=dword:00000000\r\n"
                                           "\"ArmAAccelX\"=dword:00000384\r\n\r\n";
    std::ofstream(folder / "registry.reg", std::ios::binary) << registry;
    return registry;
}

} // namespace

// The program started on a registry store with a line that does not read
// (a value line, or the program key's own line): one box tells it, the
// program runs on with the values that read (the current device among
// them), and the session's registry changes (the drawing among the recent
// files, the window's place, the program key's values) are stored at the
// end with every other value, under the program key; the line lives on in
// the copy kept beside the file, and the next start says nothing.
TEST(ProgramProcess, ADamagedRegistryLineIsToldOnceAndTheSessionIsStored)
{
    if (!haveXdotool())
        GTEST_SKIP() << "needs xdotool and a display (run under xvfb-run)";
    for (const bool keyLine : {false, true}) {
        SCOPED_TRACE(keyLine ? "the key line" : "a value line");
        const fs::path folder = fs::temp_directory_path() / ("orvex-registry-" + std::to_string(::getpid()));
        const std::string damaged = damagedRegistryFolder(folder, keyLine);
        const fs::path registry = folder / "registry.reg";
        const fs::path drawing = folder / "opened drawing.dru";
        std::ofstream(drawing).close();
        for (int start = 0; start < 2; ++start) {
            SCOPED_TRACE(start == 0 ? "damaged" : "the next start");
            ProgramProcess program(folder, drawing);
            ASSERT_GT(program.pid(), 0);
            if (start == 0) {
                ASSERT_TRUE(closeBox(program)) << "no box told the damage first";
            }
            std::string main;
            ASSERT_TRUE(waitFor([&] {
                for (const std::string& w : program.windows())
                    if (output("xdotool getwindowname " + w).find("opened drawing") != std::string::npos)
                        main = w;
                return !main.empty();
            })) << "no main window";
            std::this_thread::sleep_for(std::chrono::milliseconds(1000));
            EXPECT_EQ(program.windows(), std::vector<std::string>{main}) << "a box besides the main window";
            ASSERT_TRUE(exitProgram(program, main));
            ASSERT_TRUE(endedWithStatusZero(program));
            const std::string stored = fileText(registry);
            const std::string key = "[HKEY_CURRENT_USER\\Software\\Kelm\\Orvex]\r\n";
            ASSERT_NE(stored.find(key), std::string::npos) << stored;
            const std::string values =
                stored.substr(stored.find(key), stored.find("\r\n\r\n", stored.find(key)) - stored.find(key));
            EXPECT_NE(values.find(keyLine ? "\"current\"=dword:00000001" : "\"current\"=dword:00000000"),
                      std::string::npos)
                << stored;
            EXPECT_NE(values.find("\"ArmAAccelX\"=dword:00000384"), std::string::npos) << stored;
            EXPECT_NE(stored.find(drawing.string()), std::string::npos) << "the recent file was not stored: " << stored;
            EXPECT_NE(stored.find("winpos"), std::string::npos) << "the window's place was not stored: " << stored;
            EXPECT_EQ(stored.find("dwor:zz"), std::string::npos) << stored;
            EXPECT_EQ(stored.find("Orv\x01"
                                  "ex"),
                      std::string::npos)
                << stored;
            const std::vector<fs::path> copies = copiesOf(registry);
            ASSERT_EQ(copies.size(), 1u);
            EXPECT_EQ(fileText(copies[0]), damaged);
        }
        fs::remove_all(folder);
    }
}

// A damaged registry store the program cannot write (a read-only file): the
// start tells the damage, and the end tells in a box that the session's
// changes could not be stored; the file keeps what it held.
TEST(ProgramProcess, ADamagedRegistryThatCannotBeWrittenIsToldAtTheEnd)
{
    if (!haveXdotool())
        GTEST_SKIP() << "needs xdotool and a display (run under xvfb-run)";
    const fs::path folder = fs::temp_directory_path() / ("orvex-registry-ro-" + std::to_string(::getpid()));
    const std::string damaged = damagedRegistryFolder(folder);
    const fs::path registry = folder / "registry.reg";
    fs::permissions(registry, fs::perms::owner_read | fs::perms::group_read);
    const fs::path drawing = folder / "opened drawing.dru";
    std::ofstream(drawing).close();
    ProgramProcess program(folder, drawing);
    ASSERT_GT(program.pid(), 0);
    ASSERT_TRUE(closeBox(program)) << "no box told the damage first";
    std::string main;
    ASSERT_TRUE(waitFor([&] {
        for (const std::string& w : program.windows())
            if (output("xdotool getwindowname " + w).find("opened drawing") != std::string::npos)
                main = w;
        return !main.empty();
    })) << "no main window";
    // The close stores the window's place first, which fails too: that is
    // told at the end, not in a box on top of the save question (which
    // would take the answer meant for the question).
    ASSERT_TRUE(exitProgram(program, main, [&](const std::string&) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1000));
        EXPECT_EQ(program.windows().size(), 2u) << "another box besides the question and the main window";
    }));
    // The end's box: the changes of the session were not stored; once it is
    // closed the program ends.
    ASSERT_TRUE(closeBox(program, main)) << "no box told the unwritten registry at the end";
    EXPECT_TRUE(endedWithStatusZero(program));
    EXPECT_EQ(fileText(registry), damaged);
    fs::remove_all(folder);
}

// The program started on settings files of another version (the
// light-guide-plate options and a dot-grid preset) and a cut layer table
// with a block beyond its count: the files of another version are told in
// one box that lists them before the main window (Return closes it), the
// table is not. The run's change (the drawing opened, a recent file) is stored at
// File > Exit, and every one of those files is as it was, the block beyond
// the count included.
TEST(ProgramProcess, FilesOfAnotherVersionAreToldAndKeptThroughARun)
{
    if (!haveXdotool())
        GTEST_SKIP() << "needs xdotool and a display (run under xvfb-run)";
    const fs::path folder = fs::temp_directory_path() / ("orvex-version-" + std::to_string(::getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder / "ini" / "Device" / "0");
    const fs::path setting = folder / "ini" / "Setting";
    const fs::path lgp = setting / "LGPSetting";
    fs::create_directories(lgp / "GridDotSetting");
    const std::vector<std::pair<fs::path, std::string>> files = {
        {lgp / "Option.ini", "[LGPSetting]\r\nVersion=2\r\nDotStyle=3\r\nFutureKey=x\r\n"},
        {lgp / "GridDotSetting" / "0.ini", "[GridDotSetting]\r\nVersion=2\r\nName=future\r\nGridWidth=77.000\r\n"}};
    for (const auto& [path, bytes] : files)
        std::ofstream(path, std::ios::binary) << bytes;
    const fs::path table = setting / "CutLayers.ini";
    std::ofstream(table, std::ios::binary) << "[CUTLAYERS]\r\nVersion=0\r\nNum=1\r\n[BLOCK0]\r\nColor=255\r\n"
                                              "[BLOCK1]\r\nColor=65280\r\nFuture=kept\r\n";
    const fs::path drawing = folder / "opened drawing.dru";
    std::ofstream(drawing).close();
    ProgramProcess program(folder, drawing);
    ASSERT_GT(program.pid(), 0);
    // One box before the main window.
    int boxes = 0;
    const std::string main = mainAfterBoxes(program, "opened drawing", &boxes);
    ASSERT_FALSE(main.empty()) << "no main window after the boxes";
    EXPECT_EQ(boxes, 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    EXPECT_EQ(program.windows(), std::vector<std::string>{main});
    // File > Exit; the opened drawing asks first: No.
    ASSERT_TRUE(exitProgram(program, main)) << "File > Exit and its question";
    ASSERT_TRUE(endedWithStatusZero(program));
    for (const auto& [path, bytes] : files)
        EXPECT_EQ(fileText(path), bytes) << path;
    // The table is written again, every key of its layer; the block beyond
    // its count as it was.
    EXPECT_NE(fileText(table).find("Num=1\r\n"), std::string::npos) << fileText(table);
    EXPECT_NE(fileText(table).find("[BLOCK1]\r\nColor=65280\r\nFuture=kept\r\n"), std::string::npos)
        << fileText(table);
    // The change of the run: the opened drawing among the recent files.
    std::string written;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file() && entry.path() != drawing)
            written += fileText(entry.path());
    EXPECT_NE(written.find(drawing.string()), std::string::npos) << "no recent file written";
    fs::remove_all(folder);
}

// A machine made with the tool and changed as an operator changes its files
// by hand: a laser frequency beyond what its page accepts, and an X axis
// whose travel and pulses the motor page each takes but whose pulse speed an
// ARM job's 16-bit field cannot hold. The program (its boxes' texts on its
// standard error) tells the frequency at the start in a box that names the
// file, the key, the range and the value used; Preview (F7) over a drawing
// is refused in a box that names the machine, the values and the ranges,
// and the program runs on. File > Exit ends it with status 0, the files left
// as the operator made them.
TEST(ProgramProcess, DeviceValuesToldAtTheStartAndAJobTheyWouldWrapRefused)
{
    if (!haveXdotool())
        GTEST_SKIP() << "needs xdotool and a display (run under xvfb-run)";
    const fs::path folder = fs::temp_directory_path() / ("orvex-values-" + std::to_string(::getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    const auto tool = [&folder](const std::string& args) {
        return std::system(("cd '" + folder.string() + "' && ORVEX_HOME='" + folder.string() + "' '" + ORVEX_BIN_DIR +
                            "/orvextool' " + args + " >/dev/null 2>&1")
                               .c_str());
    };
    ASSERT_EQ(tool("device create --type 90140000 --name arm"), 0);
    ASSERT_EQ(tool("ini set ini/Device/0/LaserPara.ini LaserPara Laserfrequency 20"), 0);
    ASSERT_EQ(tool("ini set ini/Device/0/MotorSetting.ini MotorX Rl 1000.000"), 0);
    ASSERT_EQ(tool("ini set ini/Device/0/MotorSetting.ini MotorX Rp 200"), 0);
    const fs::path laser = folder / "ini" / "Device" / "0" / "LaserPara.ini";
    const fs::path motor = folder / "ini" / "Device" / "0" / "MotorSetting.ini";
    const std::string laserMade = fileText(laser);
    const std::string motorMade = fileText(motor);
    const fs::path drawing = folder / "squares.dru";
    {
        CKDoc source;
        source.getRootCompound()->addChildElement(new CKPath(CKRect(50, 50, 150, 150)));
        ASSERT_TRUE(source.OnSaveDocument(platform::fromUtf8(drawing.string()).c_str()));
    }
    const fs::path err = folder / "stderr.txt";
    ProgramProcess program(folder, drawing, {},
                           {"/bin/sh", "-c", "ORVEX_DEBUG=1 exec \"$0\" \"$1\" 2>'" + err.string() + "'"});
    ASSERT_GT(program.pid(), 0);
    // The boxes shown so far (each box's text is a line of standard error).
    const auto boxes = [&err] {
        std::vector<std::string> out;
        std::istringstream in(fileText(err));
        for (std::string line; std::getline(in, line);)
            if (line.rfind("message box: ", 0) == 0)
                out.push_back(line);
        return out;
    };
    // The start's boxes, each closed with Return, then the main window.
    const std::string main = mainAfterBoxes(program, "squares");
    ASSERT_FALSE(main.empty()) << "no main window after the boxes";
    const std::vector<std::string> atStart = boxes();
    ASSERT_EQ(atStart.size(), 1u) << fileText(err);
    EXPECT_NE(atStart[0].find("LaserPara.ini"), std::string::npos) << atStart[0];
    EXPECT_NE(atStart[0].find("its \"Laserfrequency\" is 20, outside 31 to 4000000; 5000 is used"),
              std::string::npos)
        << atStart[0];

    // Preview with the keys, the pointer over the drawing.
    const Geometry g = geometryOf(main);
    std::system(("xdotool mousemove " + std::to_string(g.x + g.width * 2 / 5) + " " +
                 std::to_string(g.y + g.height / 2) + " key F7")
                    .c_str());
    ASSERT_TRUE(closeBox(program, main)) << "no box told the refused job";
    ASSERT_TRUE(waitFor([&] { return program.windows() == std::vector<std::string>{main}; })) << "the box stayed";
    const std::vector<std::string> shown = boxes();
    ASSERT_EQ(shown.size(), 2u) << fileText(err);
    EXPECT_NE(shown[1].find("Job failed because of a value of the device \"arm\", the motor settings' X axis of 1000 "
                            "mm over 200 pulses a revolution (\"Rl\" and \"Rp\"), which an ARM job cannot hold: it "
                            "makes a pulse speed of 91552, and the job's field holds 0 to 65535 (the travel per "
                            "revolution may be at most "),
              std::string::npos)
        << shown[1];

    ASSERT_TRUE(exitProgram(program, main));
    EXPECT_TRUE(endedWithStatusZero(program));
    EXPECT_EQ(fileText(laser), laserMade);
    EXPECT_EQ(fileText(motor), motorMade);
    fs::remove_all(folder);
}

namespace {

// One window report read from the FIFO: opened for reading, read until the
// program closes it again (each report is written whole, then closed);
// empty when none came within the (generous) limit.
std::string reportFromFifo(const fs::path& fifo)
{
    const int fd = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return std::string();
    std::string text;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < until) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 200) <= 0)
            continue;
        char block[4096];
        const ssize_t n = ::read(fd, block, sizeof block);
        if (n > 0)
            text.append(block, static_cast<size_t>(n));
        else if (n == 0 && !text.empty())
            break;  // the report is whole
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(20));  // no writer yet
    }
    ::close(fd);
    return text;
}

// The number of a report ("written N", its first line); 0 for none.
long reportNumber(const std::string& report)
{
    return report.rfind("written ", 0) == 0 ? std::atol(report.c_str() + 8) : 0;
}

std::vector<std::string> entriesOf(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

// The window report named as a FIFO, and as a device node of the test's
// own: written as every output is. The FIFO gets one whole report each time
// a reader has it open, the program never waits for a reader (its reports
// count on while nobody reads), and the FIFO and the node stay what they
// are, with nothing made beside them.
TEST(ProgramProcess, TheWindowReportIsWrittenIntoAFifoOrADeviceNode)
{
    if (!haveXdotool())
        GTEST_SKIP() << "needs xdotool and a display (run under xvfb-run)";
    const fs::path folder = fs::temp_directory_path() / ("orvex-report-" + std::to_string(::getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder / "ini" / "Device" / "0");
    const fs::path drawing = folder / "report.dru";
    std::ofstream(drawing).close();
    const fs::path targets = folder / "targets";
    fs::create_directories(targets);
    const fs::path fifo = targets / "report";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0640), 0);
    const fs::path node = targets / "null";
    const bool withNode = ::geteuid() == 0 && ::mknod(node.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;

    ProgramProcess program(folder, drawing, {}, {}, {"ORVEX_WINDOW_REPORT=" + fifo.string()});
    ASSERT_GT(program.pid(), 0);
    // Reports come until one shows the main window.
    std::string report;
    ASSERT_TRUE(waitFor([&] {
        report = reportFromFifo(fifo);
        return report.find(" frame ") != std::string::npos;
    })) << "no report showed the main window: " << report;
    const long first = reportNumber(report);
    EXPECT_GT(first, 0) << report;
    EXPECT_NE(report.find("\nboxes "), std::string::npos) << "a whole report: " << report;
    // Nobody reads for a while: the program goes on writing (and missing)
    // its reports in place of waiting for a reader.
    std::this_thread::sleep_for(std::chrono::seconds(2));
    report = reportFromFifo(fifo);
    EXPECT_GT(reportNumber(report), first + 2) << report;
    struct stat st {};
    ASSERT_EQ(::lstat(fifo.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    EXPECT_EQ(st.st_mode & 07777, 0640u);

    if (withNode) {
        struct stat before {};
        ASSERT_EQ(::lstat(node.c_str(), &before), 0);
        ProgramProcess second(folder, drawing, {}, {}, {"ORVEX_WINDOW_REPORT=" + node.string()});
        ASSERT_FALSE(mainWindowOf(second).empty()) << "the second program showed no window";
        // Reports went into the node meanwhile (each 50 ms).
        std::this_thread::sleep_for(std::chrono::seconds(1));
        ASSERT_EQ(::lstat(node.c_str(), &st), 0);
        EXPECT_TRUE(S_ISCHR(st.st_mode));
        EXPECT_EQ(st.st_rdev, makedev(1, 3));
        EXPECT_EQ(st.st_ino, before.st_ino);
    }
    const std::vector<std::string> kept = withNode ? std::vector<std::string>{"null", "report"}
                                                   : std::vector<std::string>{"report"};
    EXPECT_EQ(entriesOf(targets), kept) << "nothing made beside the targets";
    fs::remove_all(folder);
}
