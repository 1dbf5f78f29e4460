// orvextool view run as a program: scripted view lines with the state line
// after each, worked out by hand for an 800 x 600 window over the default
// work area (0, 0)-(1200, 1000); the ruler arithmetic.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/path_map.h"
#include "tool_steps.h"

namespace {

// Each run gets an empty program folder of its own, so that devices and
// settings other tests leave behind change nothing: the work area is the
// default (0, 0)-(1200, 1000).
void runSteps(const std::vector<toolsteps::Step>& steps)
{
    const std::string home = platform::programFolder() + "viewtool-home";
    for (const toolsteps::Step& step : steps) {
        std::error_code ec;
        std::filesystem::remove_all(home, ec);
        std::filesystem::create_directories(home);
        toolsteps::runSteps({step}, home);
    }
}

std::string writeScript(const std::string& name, const std::string& text)
{
    const std::string path = platform::programFolder() + name;
    std::ofstream(path) << text;
    return path;
}

std::string state(int n, const char* rest)
{
    return std::to_string(n) + ": mode=0x80000000 prev=0x80000000 " + rest +
           " undo=0 redo=0 children=- selected=-\n";
}

TEST(OrvextoolView, ScriptFitsZoomsAndAnswers)
{
    const std::string script = writeScript("view1.txt",
                                           "# fit a small box, then zoom about its corner\n"
                                           "fit 0 0 100 50\n"
                                           "wheel 120 30 120\n"
                                           "\n"
                                           "setting GRIDSETTING/GridSpaceX 0.5\n"
                                           "bus 1133\n"
                                           "update 32771\n"
                                           "topixel 10 10\n");
    runSteps({{{"view", "script", "new", script},
               0,
               state(2, "zoom=7.600000 x0=30.000000 y0=120.000000 hscroll=24/4 vscroll=24/3") +
                   state(3, "zoom=15.200000 x0=30.000000 y0=120.000000 hscroll=24/2 vscroll=24/3") +
                   state(5, "zoom=15.200000 x0=30.000000 y0=120.000000 hscroll=24/2 vscroll=24/3") +
                   "  bus 1133 handled=0\n" +
                   state(6, "zoom=15.200000 x0=30.000000 y0=120.000000 hscroll=24/2 vscroll=24/3") +
                   "  update 32771 enabled=0 checked=0\n" +
                   state(7, "zoom=15.200000 x0=30.000000 y0=120.000000 hscroll=24/2 vscroll=24/3") +
                   "  pixel 182.000000 272.000000\n" +
                   state(8, "zoom=15.200000 x0=30.000000 y0=120.000000 hscroll=24/2 vscroll=24/3")}});
}

TEST(OrvextoolView, RefusedZoomBeepsAndABadLineStops)
{
    const std::string script = writeScript("view2.txt",
                                           "fit 0 0 1 1\n"
                                           "wheel 120 0 0\n"
                                           "frobnicate\n"
                                           "fit 0 0 2 2\n");
    runSteps({{{"view", "script", "new", script},
               1,
               state(1, "zoom=560.000000 x0=130.000000 y0=30.000000 hscroll=24/2 vscroll=24/3") + "  beep\n" +
                   state(2, "zoom=560.000000 x0=130.000000 y0=30.000000 hscroll=24/2 vscroll=24/3")}});
}

TEST(OrvextoolView, CalcPrintsTheRulerArithmetic)
{
    runSteps({
        {{"view", "calc", "tickstep", "1"}, 0, "5\n"},
        {{"view", "calc", "tickstep", "200"}, 0, "0.10000000000000001\n"},
        {{"view", "calc", "floor", "-12", "5"}, 0, "-15\n"},
        {{"view", "calc", "ticklength", "25", "5"}, 0, "3\n"},
        {{"view", "calc", "angle", "0", "-1"}, 0, "-1.5707963267948966\n"},
        {{"view", "calc", "tickstep", "0"}, 2, ""},
    });
}

}  // namespace
