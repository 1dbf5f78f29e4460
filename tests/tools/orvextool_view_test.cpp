// orvextool view run as a program: scripted view lines with the state line
// after each, worked out by hand for an 800 x 600 window over the default
// work area (0, 0)-(1200, 1000); the ruler arithmetic.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <tuple>
#include <vector>

#include "platform/path_map.h"
#include "tool_steps.h"

namespace {

// Each run gets an empty program folder of its own, so that devices and
// settings other tests leave behind change nothing: the work area is the
// default (0, 0)-(1200, 1000).
void runSteps(const std::vector<toolsteps::Step>& steps)
{
    // The select test at the end uses this same folder and empties it for itself, so no test can
    // count on what an earlier one left in it.
    const std::string home = platform::programFolder() + "viewtool-home";
    for (const toolsteps::Step& step : steps) {
        std::error_code ec;
        // Taking an error code keeps this call from throwing; a folder that does not exist yet is
        // no error and simply removes nothing. The creation on the next line has no error code and
        // throws when it fails, which ends the test.
        std::filesystem::remove_all(home, ec);
        std::filesystem::create_directories(home);
        // The steps are handed over one at a time because the folder has to be emptied between
        // them. A step therefore can't use a file or setting that an earlier step of the same list
        // left in the home; a test that needs this has to call the tool itself.
        toolsteps::runSteps({step}, home);
    }
}

// Returns the full path, ready to be used as the tool's script argument. The file goes beside the
// home folder and not into it, since runSteps empties the home just before it starts the tool.
// Writing the same name again replaces the earlier text, so each test uses names of its own.
std::string writeScript(const std::string& name, const std::string& text)
{
    const std::string path = platform::programFolder() + name;
    // The stream is a temporary, closed at the end of this statement, so the whole text is in the
    // file before the tool opens it.
    std::ofstream(path) << text;
    return path;
}

// Builds the expected state line after script line n for a drawing that is still empty, with the
// mode never changed and nothing to undo. n counts every line of the script, comments and blank
// lines included, although those two print no state. rest holds the fields from zoom to vscroll.
std::string state(int n, const char* rest)
{
    return std::to_string(n) + ": mode=0x80000000 prev=0x80000000 " + rest +
           " undo=0 redo=0 children=- selected=-\n";
}

TEST(OrvextoolView, ScriptFitsZoomsAndAnswers)
{
    // The first line is a comment and the fourth is blank, so the expected states are numbered 2,
    // 3, 5, 6, 7 and 8.
    const std::string script = writeScript("view1.txt",
                                           "# fit a small box, then zoom about its corner\n"
                                           "fit 0 0 100 50\n"
                                           "wheel 120 30 120\n"
                                           "\n"
                                           "setting GRIDSETTING/GridSpaceX 0.5\n"
                                           "bus 1133\n"
                                           "update 32771\n"
                                           "topixel 10 10\n");
    // A step holds the arguments, the exit code and the exact output. The fit takes the smaller of
    // 760 / 100 = 7.6 and 560 / 50 = 11.2, which leaves 20 pixels free at each side. The wheel
    // doubles the zoom about pixel (30, 120), which is the origin itself, so x0 and y0 stay. Then
    // topixel 10 10 gives 30 + 10 * 15.2 = 182 and 120 + 10 * 15.2 = 272. What a line answers is
    // printed before its own state.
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
    // The last fit would change the zoom and print a state 4 if the script ran on after the
    // unknown word in its third line.
    const std::string script = writeScript("view2.txt",
                                           "fit 0 0 1 1\n"
                                           "wheel 120 0 0\n"
                                           "frobnicate\n"
                                           "fit 0 0 2 2\n");
    // Here the height decides the fit: 560 / 1 is smaller than 760 / 1. The wheel step would
    // double that to 1120; it is refused, so state 2 repeats state 1 after the beep. The unknown
    // line prints no state and makes the exit code 1.
    runSteps({{{"view", "script", "new", script},
               1,
               state(1, "zoom=560.000000 x0=130.000000 y0=30.000000 hscroll=24/2 vscroll=24/3") + "  beep\n" +
                   state(2, "zoom=560.000000 x0=130.000000 y0=30.000000 hscroll=24/2 vscroll=24/3")}});
}

TEST(OrvextoolView, CalcPrintsTheRulerArithmetic)
{
    // The output is compared as text, so 0.1 has to appear with its 17 digits. Floor goes down to
    // the next multiple and not towards zero: -12 with step 5 gives -15, not -10. The angle takes
    // x before y: (0, -1) is minus a quarter turn, while the swapped order would give pi. A step
    // for 0 is refused with exit code 2, unlike the 1 of a script that stops.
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

namespace {

// Like state, but with the current and previous mode given by the caller. The undo, children and
// selected fields are still fixed, so it fits only scripts that leave the drawing empty.
std::string stateOf(int n, const char* mode, const char* prev, const char* rest)
{
    return std::to_string(n) + ": mode=" + mode + " prev=" + prev + " " + rest +
           " undo=0 redo=0 children=- selected=-\n";
}

}  // namespace

TEST(OrvextoolView, MouseKeysPopupsAndAnswers)
{
    // Fitted at 7.6 pixels per millimetre with the origin at (30, 120): the
    // middle button pans by the whole drag (+40, +20) on release; the zoom
    // tool's click zooms in by 2 about (100, 100).
    const std::string script = writeScript("view3.txt",
                                           "fit 0 0 100 50\n"
                                           "rup 300 300\n"
                                           "mdown 300 300\n"
                                           "move 320 310\n"
                                           "mup 340 320\n"
                                           "cursor 300 300\n"
                                           "answer file cancel\n"
                                           "cmd 32773\n"
                                           "cmd 32788\n"
                                           "cursor 300 300 shift\n"
                                           "down 100 100\n"
                                           "up 100 100\n"
                                           "key up esc\n"
                                           "show\n");
    // The mode the script starts in, and the one it returns to after the pan and after Esc.
    const char* sel = "0x80000000";
    const char* fitted = "zoom=7.600000 x0=30.000000 y0=120.000000 hscroll=24/4 vscroll=24/3";
    // The drag runs from (300, 300) to (340, 320), so the origin moves from (30, 120) to (70, 140)
    // and the zoom stays.
    const char* panned = "zoom=7.600000 x0=70.000000 y0=140.000000 hscroll=24/4 vscroll=24/3";
    // Pixel (100, 100) keeps its place while distances from it double: x0 = 100 + 2 * (70 - 100) =
    // 40 and y0 = 100 + 2 * (140 - 100) = 180.
    const char* zoomed = "zoom=15.200000 x0=40.000000 y0=180.000000 hscroll=24/2 vscroll=24/3";
    runSteps({{{"view", "script", "new", script},
               0,
               stateOf(1, sel, sel, fitted) + "  popup 381 -\n" + stateOf(2, sel, sel, fitted) +
                   stateOf(3, "0x00080000", sel, fitted) + stateOf(4, "0x00080000", sel, fitted) +
                   stateOf(5, sel, "0x00080000", panned) + "  cursor default\n" +
                   stateOf(6, sel, "0x00080000", panned) + stateOf(7, sel, "0x00080000", panned) +
                   stateOf(8, sel, "0x00080000", panned) + stateOf(9, "0x80000002", sel, panned) +
                   "  cursor 138\n" + stateOf(10, "0x80000002", sel, panned) +
                   stateOf(11, "0x80000002", sel, panned) + stateOf(12, "0x80000002", sel, zoomed) +
                   stateOf(13, sel, "0x80000002", zoomed) +
                   "  view rotate=0 centre=0.000000,0.000000 handle=0 locate=-\n"
                   "  tools draw=0 node=0 bridge=0 width=1.000000 group=- pending=0 clicksort=0 mousesort=0 "
                   "clipboard=0\n" +
                   stateOf(14, sel, "0x80000002", zoomed)}});
}

// An answer has to come before the command that opens its dialog, because the command does not
// return to the script until the dialog is closed. The show lines are there for what a state line
// lacks: the clipboard, the pending reorder, and the bridge and its width.
TEST(OrvextoolView, ToolBridgeSortAndClipboardLines)
{
    // Fitted at 7.6 pixels per millimetre with the origin at (30, 120): the
    // rectangle tool dragged from (10, 10) to (20, 20) mm adds one path (one
    // undo step, the tool then off); Copy fills the clipboard; Sort starts
    // the ordering mode on the root with a pending reorder; Ordering Method
    // cancelled changes nothing; Sort again leaves without an undo step; the
    // 1.2 mm bridge tool is a switch.
    const std::string script = writeScript("view4.txt",
                                           "fit 0 0 100 50\n"
                                           "cmd 32924\n"
                                           "down 106 196\n"
                                           "move 182 272\n"
                                           "up 182 272\n"
                                           "show\n"
                                           "select 0\n"
                                           "cmd 32994\n"
                                           "show\n"
                                           "cmd 32776\n"
                                           "show\n"
                                           "answer dialog 226 cancel\n"
                                           "cmd 32953\n"
                                           "cmd 32776\n"
                                           "cmd 32968\n"
                                           "show\n"
                                           "cmd 32968\n"
                                           );
    runSteps({{{"view", "script", "new", script},
               0,
        "1: mode=0x80000000 prev=0x80000000 zoom=7.600000 x0=30.000000 y0=120.000000 hscroll=24/4 vscroll=24/3 undo=0 redo=0 children=- selected=-\n"
        "2: mode=0x00001000 prev=0x80000000 zoom=7.600000 x0=30.000000 y0=120.000000 hscroll=24/4 vscroll=24/3 undo=0 redo=0 children=- selected=-\n"
        "3: mode=0x00001000 prev=0x80000000 zoom=7.600000 x0=30.000000 y0=120.000000 hscroll=24/4 vscroll=24/3 undo=0 redo=0 children=- selected=-\n"
        "4: mode=0x00001000 prev=0x80000000 zoom=7.600000 x0=30.000000 y0=120.000000 hscroll=24/4 vscroll=24/3 undo=0 redo=0 children=- selected=-\n"
        "5: mode=0x80000000 prev=0x80000000 zoom=7.600000 x0=30.000000 y0=120.000000 hscroll=24/4 vscroll=24/3 undo=1 redo=0 children=0 selected=0\n"
        "  view rotate=0 centre=0.000000,0.000000 handle=0 locate=-\n"
        "  tools draw=0 node=0 bridge=0 width=1.000000 group=- pending=0 clicksort=0 mousesort=0 clipboard=0\n"
        "6: mode=0x80000000 prev=0x80000000 zoom=7.600000 x0=30.000000 y0=120.000000 hscroll=24/4 vscroll=24/3 undo=1 redo=0 children=0 selected=0\n"
        "7: mode=0x80000000 prev=0x80000000 zoom=7.600000 x0=30.000000 y0=120.000000 hscroll=24/4 vscroll=24/3 undo=1 redo=0 children=0 selected=0\n"
        "8: mode=0x80000000 prev=0x80000000 zoom=7.600000 x0=30.000000 y0=120.000000 hscroll=24/4 vscroll=24/3 undo=1 redo=0 children=0 selected=0\n"
        "  view rotate=0 centre=0.000000,0.000000 handle=0 locate=-\n"
        "  tools draw=0 node=0 bridge=0 width=1.000000 group=- pending=0 clicksort=0 mousesort=0 clipboard=1\n"
        "9: mode=0x80000000 prev=0x80000000 zoom=7.600000 x0=30.000000 y0=120.000000 hscroll=24/4 vscroll=24/3 undo=1 redo=0 children=0 selected=0\n"
        "10: mode=0x00000200 prev=0x80000000 zoom=7.600000 x0=30.000000 y0=120.000000 hscroll=24/4 vscroll=24/3 undo=1 redo=0 children=0 selected=-\n"
        "  view rotate=0 centre=0.000000,0.000000 handle=0 locate=-\n"
        "  tools draw=0 node=0 bridge=0 width=1.000000 group=root pending=1 clicksort=0 mousesort=0 clipboard=1\n"
        "11: mode=0x00000200 prev=0x80000000 zoom=7.600000 x0=30.000000 y0=120.000000 hscroll=24/4 vscroll=24/3 undo=1 redo=0 children=0 selected=-\n"
        "12: mode=0x00000200 prev=0x80000000 zoom=7.600000 x0=30.000000 y0=120.000000 hscroll=24/4 vscroll=24/3 undo=1 redo=0 children=0 selected=-\n"
        "  dialog 226\n"
        "13: mode=0x00000200 prev=0x80000000 zoom=7.600000 x0=30.000000 y0=120.000000 hscroll=24/4 vscroll=24/3 undo=1 redo=0 children=0 selected=-\n"
        "14: mode=0x80000000 prev=0x00000200 zoom=7.600000 x0=30.000000 y0=120.000000 hscroll=24/4 vscroll=24/3 undo=1 redo=0 children=0 selected=-\n"
        "15: mode=0x00004000 prev=0x80000000 zoom=7.600000 x0=30.000000 y0=120.000000 hscroll=24/4 vscroll=24/3 undo=1 redo=0 children=0 selected=-\n"
        "  view rotate=0 centre=0.000000,0.000000 handle=0 locate=-\n"
        "  tools draw=0 node=0 bridge=64 width=1.200000 group=- pending=0 clicksort=0 mousesort=0 clipboard=1\n"
        "16: mode=0x00004000 prev=0x80000000 zoom=7.600000 x0=30.000000 y0=120.000000 hscroll=24/4 vscroll=24/3 undo=1 redo=0 children=0 selected=-\n"
        "17: mode=0x80000000 prev=0x00004000 zoom=7.600000 x0=30.000000 y0=120.000000 hscroll=24/4 vscroll=24/3 undo=1 redo=0 children=0 selected=-\n"
               }});
}

// `select` takes only elements in the drawing: after a light-guide-plate
// grid is deleted its number names nothing (the history keeps the grid, its
// parent link still naming the root), so the script stops there instead of
// letting a double click run the grid dialog over it, which put a copy in
// its place and had the history delete the grid twice. Undone, the grid is
// in the drawing again: the double click edits it.
TEST(OrvextoolView, SelectRefusesAnElementNoLongerInTheDrawing)
{
    // The home is set up by hand, once, because the drawing made below has to outlast several runs
    // of the tool; runSteps would delete it before each one.
    const std::string home = platform::programFolder() + "viewtool-home";
    std::error_code ec;
    std::filesystem::remove_all(home, ec);
    std::filesystem::create_directories(home);
    const std::string doc = home + "/grid.dru";
    // Starts at -1 so that a call that never set it could not pass for success.
    int code = -1;
    toolsteps::runToolIn(home, {"lgp", "gen", "dot", "m_dGridWidth=20", "m_dGridHeight=20", "-o", doc}, code);
    ASSERT_EQ(code, 0);
    // The answer for the grid dialog is itself a script, named by its path in the answer line of
    // the scripts below.
    const std::string ok = writeScript("view-grid-ok.txt", "click 1\n");
    // Runs one script on the grid drawing and returns its output with the number of state lines,
    // which tells how many script lines were carried out. Both runs open the same file, so the
    // second relies on the first not having saved its deletion.
    const auto run = [&](const std::string& name, const std::string& text, int& exit) {
        const std::string out = toolsteps::runToolIn(home, {"view", "script", doc, writeScript(name, text)}, exit);
        size_t states = 0;
        // The search goes on one character past the last match, or it would find the same one for
        // ever.
        for (size_t at = out.find(": mode="); at != std::string::npos; at = out.find(": mode=", at + 1))
            ++states;
        return std::make_pair(out, states);
    };
    int exit = -1;
    // The states of the select and the delete are the only two expected; the second select fails
    // without one, and the double click is never reached.
    auto [out, states] = run("view-gone.txt",
                             "select 0\ncmd 33244\nselect 0\nanswer lgp " + ok + "\ndbl 10 10\n", exit);
    EXPECT_EQ(exit, 1) << out;
    EXPECT_EQ(states, 2u) << "the script stops at the second select\n" << out;
    // The tie assigns the new result to the two names bound above. The command added after the
    // delete undoes it, so all six lines run and each gives a state.
    std::tie(out, states) = run("view-back.txt",
                                "select 0\ncmd 33244\ncmd 57643\nselect 0\nanswer lgp " + ok + "\ndbl 10 10\n", exit);
    EXPECT_EQ(exit, 0) << out;
    EXPECT_EQ(states, 6u) << out;
    // The edited grid takes the old one's place as element 1.
    EXPECT_NE(out.find("  dialog 430\n6: "), std::string::npos) << out;
    // redo=0 shows that the edit has dropped the undone delete, which can no longer be redone.
    EXPECT_NE(out.find("undo=1 redo=0 children=1 selected=1\n"), std::string::npos) << out;
}
