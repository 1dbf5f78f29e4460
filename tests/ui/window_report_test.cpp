// The window report that the tests driving the program from outside read:
// the middle of each tab follows its window when the window moves (the
// tabs' places are found once per size of the control, in its own
// coordinates), and a report written inside a wait that runs the paint
// events says so.
#include "ui_test_support.h"

#include "platform/paint_pump.h"
#include "platform/ui/window_report.h"

#include <wx/dialog.h>
#include <wx/notebook.h>
#include <wx/panel.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>

#include <unistd.h>

using uitest::UiTest;

namespace {

namespace fs = std::filesystem;

struct Read {
    std::map<int, std::pair<int, int>> tabs; // index: the middle on the screen
    std::pair<int, int> book{-1, -1};        // the tab control's place on the screen
    bool waiting = false;
};

Read readReport(const fs::path& file)
{
    Read r;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        std::string word;
        words >> word;
        if (word == "waiting") {
            int w = 0;
            words >> w;
            r.waiting = w != 0;
        } else if (word == "control") {
            std::string xid, className;
            unsigned id = 0;
            int enabled = 0, x = 0, y = 0, w = 0, h = 0;
            words >> xid >> id >> enabled >> x >> y >> w >> h >> className;
            if (className == "wxNotebook")
                r.book = {x, y};
        } else if (word == "tab") {
            std::string xid;
            unsigned id = 0;
            int index = 0, x = 0, y = 0;
            words >> xid >> id >> index >> x >> y;
            r.tabs[index] = {x, y};
        }
    }
    return r;
}

} // namespace

TEST_F(UiTest, WindowReportTabsFollowTheirWindowAndWaitsAreTold)
{
    const fs::path file = fs::temp_directory_path() / ("orvex-window-report-" + std::to_string(::getpid()));
    ::setenv("ORVEX_WINDOW_REPORT", file.c_str(), 1);
    platform::ui::startWindowReport();
    auto* dialog = new wxDialog(nullptr, wxID_ANY, "tabs", wxPoint(100, 100), wxSize(400, 300));
    auto* book = new wxNotebook(dialog, wxID_ANY);
    book->AddPage(new wxPanel(book), "One");
    book->AddPage(new wxPanel(book), "Two");
    dialog->Show();
    Read before;
    EXPECT_TRUE(pump(10000, [&] {
        before = readReport(file);
        return before.tabs.size() == 2;
    })) << "no tabs reported";
    // Where the window has settled.
    pump(300);
    before = readReport(file);

    dialog->Move(160, 140);
    Read after;
    const bool moved = pump(10000, [&] {
        after = readReport(file);
        return after.tabs.size() == 2 && after.tabs[0] != before.tabs[0];
    });
    EXPECT_TRUE(moved) << "the tabs stayed where the window was";
    pump(300);
    after = readReport(file);
    // As far as the control itself moved.
    const int dx = after.book.first - before.book.first, dy = after.book.second - before.book.second;
    EXPECT_TRUE(dx != 0 || dy != 0) << "the window did not move";
    for (const auto& [index, middle] : before.tabs) {
        EXPECT_EQ(after.tabs[index].first - middle.first, dx) << index;
        EXPECT_EQ(after.tabs[index].second - middle.second, dy) << index;
    }
    EXPECT_FALSE(after.waiting) << "written by the loop";

    // A wait's paint pump, a report being due.
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    platform::pumpPaint();
    EXPECT_TRUE(readReport(file).waiting) << "the report written inside the wait";
    EXPECT_TRUE(pump(5000, [&] { return !readReport(file).waiting; }));

    dialog->Destroy();
    pump(30);
    platform::ui::stopWindowReport();
    ::unsetenv("ORVEX_WINDOW_REPORT");
    std::error_code ec;
    fs::remove(file, ec);
}
