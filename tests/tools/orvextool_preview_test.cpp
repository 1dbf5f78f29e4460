// orvextool viewctrl and filepreview run as programs: the preview control's
// state line after each script line (fit and wheel worked out by hand for a
// 400 x 300 stand-in with 20-pixel rulers and a 10-pixel margin), selection
// by a click on a path, a painted PNG; the open dialog's preview re-reading
// rules.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/path_map.h"
#include "tool_steps.h"

namespace {

const std::string kShapes = std::string(ORVEX_TEST_DATA) + "/dxf/shapes.dxf";

std::string home()
{
    const std::string h = platform::programFolder() + "preview-tool-home";
    std::filesystem::create_directories(h);
    return h;
}

std::string writeScript(const std::string& name, const std::string& text)
{
    const std::string path = platform::programFolder() + name;
    std::ofstream(path) << text;
    return path;
}

std::string ctrlState(int n, const char* view, const char* selected, int rotate, int count)
{
    return std::to_string(n) + ": mode=0 " + view + " selected=" + selected + " rotate=" + std::to_string(rotate) +
           " centre=0.000000,0.000000 count=" + std::to_string(count) + "\n";
}

// The drawing of shapes.dxf as a document: seven paths between (380, 325)
// and (500, 400) mm; path 0 the line (400, 400)-(500, 400).
std::string shapesDocument()
{
    const std::string doc = platform::programFolder() + "preview-shapes.dru";
    toolsteps::runSteps({{{"import", kShapes, "-o", doc}, 0, ""}}, home());
    return doc;
}

} // namespace

TEST(OrvextoolViewCtrl, FitWheelAndSelection)
{
    const std::string doc = shapesDocument();
    const std::string png = platform::programFolder() + "viewctrl.png";
    std::filesystem::remove(png);
    // Work 600 x 500 mm in the 380 x 280 drawing area less 10 pixels each
    // side: zoom min(360 / 600, 260 / 500) = 0.52, centred: x0 = 20 + (380 -
    // 312) / 2 = 54, y0 = 20 + (280 - 260) / 2 = 30. Path 0 lies at y = 30 +
    // 400 x 0.52 = 238, x = 54 + 450 x 0.52 = 288 on its middle.
    const std::string script = writeScript("viewctrl1.txt", "add " + doc +
                                                                "\n"
                                                                "fit\n"
                                                                "down 288 238\n"
                                                                "up 288 238\n"
                                                                "down 10 10\n"
                                                                "up 10 10\n"
                                                                "wheel 120 200 150\n"
                                                                "paint " + png + "\n"
                                                                "clear\n");
    const char* fitted = "zoom=0.520000 x0=54.000000 y0=30.000000";
    // The wheel doubles the zoom about (200, 150): (200 - 54) / 0.52 =
    // 280.77 mm stays under x = 200, so x0 = 200 - 280.77 x 1.04 = -92;
    // likewise y0 = 150 - (150 - 30) / 0.52 x 1.04 = -90.
    const char* zoomed = "zoom=1.040000 x0=-92.000000 y0=-90.000000";
    toolsteps::runSteps({{{"viewctrl", "script", script, "--work", "600,500"},
                          0,
                          ctrlState(1, fitted, "-", 1, 7) + ctrlState(2, fitted, "-", 1, 7) +
                              ctrlState(3, fitted, "-", 1, 7) + ctrlState(4, fitted, "0", 0, 7) +
                              ctrlState(5, fitted, "0", 0, 7) + ctrlState(6, fitted, "-", 0, 7) +
                              ctrlState(7, zoomed, "-", 0, 7) + ctrlState(8, zoomed, "-", 0, 7) +
                              ctrlState(9, zoomed, "-", 0, 0)}},
                        home());
    EXPECT_GT(std::filesystem::file_size(png), 0u);
}

TEST(OrvextoolViewCtrl, DefaultWorkAreaAndBadLines)
{
    const std::string doc = shapesDocument();
    // Work 200 x 100 mm: zoom min(360 / 200, 260 / 100) = 1.8, x0 = 20 +
    // (380 - 360) / 2 = 30, y0 = 20 + (280 - 180) / 2 = 70.
    const std::string script = writeScript("viewctrl2.txt", "add " + doc + "\nfit\nfrobnicate\nfit\n");
    toolsteps::runSteps({{{"viewctrl", "script", script},
                          1,
                          ctrlState(1, "zoom=1.800000 x0=30.000000 y0=70.000000", "-", 1, 7) +
                              ctrlState(2, "zoom=1.800000 x0=30.000000 y0=70.000000", "-", 1, 7)}},
                        home());
    const std::string missing = writeScript("viewctrl3.txt", "add /nonexistent/x.dru\n");
    toolsteps::runSteps({{{"viewctrl", "script", missing}, 1, ""}}, home());
}

TEST(OrvextoolFilePreview, ReadsOnceAndAgainAfterThePreviewWasOff)
{
    const std::string splines = std::string(ORVEX_TEST_DATA) + "/dxf/splines.dxf";
    const std::string png = platform::programFolder() + "filepreview.png";
    std::filesystem::remove(png);
    const std::string script = writeScript("filepreview1.txt", "select " + kShapes + "\nselect " + kShapes +
                                                                   "\npreview 0\nselect " + splines +
                                                                   "\npreview 1\nselect /nonexistent/x.dxf\nselect " +
                                                                   kShapes + "\nsetting OPERTION/AutoHoriMirror 1\n"
                                                                   "paint " + png + "\n");
    const std::string box = " box=380.000000,325.000000,500.000000,400.000000";
    // The drawing's four colours; selecting the same file again reads
    // nothing and keeps them. The palette is made anew only by a new read.
    toolsteps::runSteps({{{"filepreview", "script", script},
                          0,
                          "1: reads=1 elements=7" + box + " layers=4\n" +
                              "2: reads=1 elements=7" + box + " layers=4\n" +
                              "3: reads=1 elements=0 box=- layers=4\n" +
                              "4: reads=1 elements=0 box=- layers=4\n" +
                              "5: reads=1 elements=0 box=- layers=4\n" +
                              "6: reads=1 elements=0 box=- layers=4\n" +
                              "7: reads=2 elements=7" + box + " layers=4\n" +
                              "8: reads=2 elements=7" + box + " layers=4\n" +
                              "9: reads=2 elements=7" + box + " layers=4\n"}},
                        home());
    EXPECT_GT(std::filesystem::file_size(png), 0u);
    const std::string bad = writeScript("filepreview2.txt", "setting NOSUCH/Key 1\n");
    toolsteps::runSteps({{{"filepreview", "script", bad}, 1, ""}}, home());
}
