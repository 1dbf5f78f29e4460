// orvextool's raster commands run as a program: the resolution fit, an
// engraving area rendered and read as runs and spans, the vector engraver's
// and the intersector's spans of scan lines, and span clipping.
#include "platform/path_map.h"
#include "tools/tool_steps.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace {

using toolsteps::runSteps;

// Checks the raster and span commands through tables of steps, each holding the arguments, the
// expected exit code and the expected output text. The drawings are built as text by squarePath
// and document, written to the program folder by writeFile and handed to the commands by path. The
// fit and clipping tests need no file, as their input is on the command line. In these tables 2
// stands for bad usage and 1 for a drawing or element that cannot be used.
std::string writeFile(const std::string& name, const std::string& bytes)
{
    const std::string path = platform::programFolder() + name;
    // The temporary stream closes at the end of this statement, so the whole file is there before
    // a command opens it.
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

// The fourth line returns to the start point, which closes the outline.
std::string squarePath(int l, int t, int r, int b)
{
    const auto n = [](int v) { return std::to_string(v); };
    return "CKPath(clr=0,sx=" + n(l) + ",sy=" + n(t) + ",sl=CKObList(e=CKLineTo(x=" + n(r) + ",y=" + n(t) +
           "),e=CKLineTo(x=" + n(r) + ",y=" + n(b) + "),e=CKLineTo(x=" + n(l) + ",y=" + n(b) + "),e=CKLineTo(x=" +
           n(l) + ",y=" + n(t) + ")))";
}

// Child 0: a path; child 1: an area of a 4 mm square with a 2 mm hole;
// child 2: an area of a 10 mm square clipped by a 20 mm one.
std::string document()
{
    // The order here fixes the numbers that --element takes. The path at 50 to 60 lies apart from
    // the areas, so a scan line at y 55 meets it alone.
    return "root=CKRootCompound(clr=0,cl=CKObList(e=" + squarePath(50, 50, 60, 60) +
           ",e=CKEngraveArea(engraveIndex=0,m_iEngraveType=0,cl=CKObList(e=" + squarePath(0, 0, 4, 4) + ",e=" +
           squarePath(1, 1, 3, 3) + ")),e=CKEngraveArea(engraveIndex=0,m_iEngraveType=0,cl=CKObList(e=" +
           squarePath(0, 0, 10, 10) + "),clipPath=" + squarePath(-5, -5, 15, 15) + ")))";
}

} // namespace

TEST(OrvextoolRaster, RasterFit)
{
    // Sizes are cut to whole pixels, not rounded: 1000 mm at 832 dpi is 32755.9 and gives 32755.
    // The factor may come out lower than asked, here 3 for 4. With 1000 pulses at 300 dpi, three
    // whole pulses fit a line, so the resolution becomes 1000 / 3 while the dpi stays 300.
    runSteps({
        {{"rasterfit", "400", "200", "600", "4"},
         0,
         "dpi 600.000000 factor 3 resolution 1800.000000 width 28346 height 14173\n"},
        {{"rasterfit", "1000", "10", "1000", "1"},
         0,
         "dpi 832.000000 factor 1 resolution 832.000000 width 32755 height 327\n"},
        {{"rasterfit", "100", "50", "300", "1", "--pulses", "1000"},
         0,
         "dpi 300.000000 factor 1 resolution 333.333333 width 1312 height 656\n"},
        // Beyond twice the pulse resolution: one pulse a line.
        {{"rasterfit", "100", "50", "2500", "1", "--pulses", "1000"},
         0,
         "dpi 2500.000000 factor 1 resolution 1000.000000 width 3937 height 1968\n"},
        {{"rasterfit", "1", "2"}, 2, ""},
        {{"rasterfit", "1", "2", "300", "0"}, 2, ""},
        {{"rasterfit", "1", "2", "300", "1", "--pulses", "x"}, 2, ""},
    });
}

TEST(OrvextoolRaster, RasterRunsAndSpans)
{
    // 25.4 dpi makes a pixel 1 mm, so the runs read as millimetres: rows 1 and 2 skip the hole
    // from 1 to 3, and --invert leaves just that hole.
    const std::string doc = writeFile("raster.txt", document());
    runSteps({
        {{"raster", doc, "--dpi", "25.4", "--pulses", "254", "--runs"},
         0,
         "resolution 25.400000 factor 1 size 4 4 pixel 1.000000,0.000000,0.000000,0.000000,1.000000,0.000000\n"
         "row 0: 0-4\nrow 1: 0-1 3-4\nrow 2: 0-1 3-4\nrow 3: 0-4\n"},
        {{"raster", doc, "--dpi", "25.4", "--pulses", "254", "--invert", "--spans"},
         0,
         "resolution 25.400000 factor 1 size 4 4 pixel 1.000000,0.000000,0.000000,0.000000,1.000000,0.000000\n"
         "row 0:\nrow 1: 1.000000-3.000000\nrow 2: 1.000000-3.000000\nrow 3:\n"},
        // The clipped area, 1 pixel a mm from (-5, -5): the clip white, the
        // square black.
        {{"raster", doc, "--element", "2", "--dpi", "25.4", "--pulses", "254", "--factor", "2"},
         0,
         "resolution 50.800000 factor 2 size 40 40 pixel 0.500000,0.000000,-5.000000,0.000000,0.500000,-5.000000\n"},
        {{"raster", doc, "--dpi", "25.4", "--pulses", "254", "--slope", "3,1", "--runs"},
         0,
         "resolution 25.400000 factor 1 size 4 4 pixel 1.000000,0.000000,0.000000,0.000000,1.000000,0.000000\n"
         "row 0: 0-4:1\nrow 1: 0-1:1 3-4:1\nrow 2: 0-1:1 3-4:1\nrow 3: 0-4:1\n"},
        {{"raster", doc, "--element", "0", "--dpi", "25.4"}, 1, ""},
        {{"raster", doc, "--element", "9"}, 1, ""},
        {{"raster", doc, "--slope", "3"}, 2, ""},
        {{"raster", doc, "--bogus"}, 2, ""},
        {{"raster", "/no/such/file.txt"}, 1, ""},
    });
}

TEST(OrvextoolRaster, EngraveAndIntersect)
{
    // Engraving at y 5 in element 2 fills the clip outside the square, -5 to 0 and 10 to 15.
    // Intersect pairs the sorted crossings of all outlines: y 2 meets 0, 0, 1, 3, 4 and 10, hence
    // the empty span 0-0.
    const std::string doc = writeFile("spans.txt", document());
    runSteps({
        {{"engrave", doc, "--y", "2", "0.5", "7"},
         0,
         "y 2.000000: 0.000000-1.000000 3.000000-4.000000\ny 0.500000: 0.000000-4.000000\ny 7.000000: none\n"},
        {{"engrave", doc, "--element", "2", "--y", "5", "12"},
         0,
         "y 5.000000: -5.000000-0.000000 10.000000-15.000000\ny 12.000000: -5.000000-15.000000\n"},
        {{"engrave", doc, "--element", "0", "--y", "5"}, 1, ""},
        {{"engrave", doc}, 2, ""},
        // Every path of the drawing, clip paths left out.
        {{"intersect", doc, "--y", "2", "55", "20"},
         0,
         "y 2.000000: 0.000000-0.000000 1.000000-3.000000 4.000000-10.000000\n"
         "y 55.000000: 50.000000-60.000000\ny 20.000000: none\n"},
        {{"intersect", doc}, 2, ""},
    });
}

TEST(OrvextoolRaster, ClipSpans)
{
    // A shared edge leaves an empty span, 0-0 in the first step. In -5-5 the first minus is a sign
    // and the second the separator. An empty second list is valid input, but spans out of order
    // are refused.
    runSteps({
        {{"clipspans", "subtract", "0-10", "0-5"}, 0, "0.000000-0.000000\n5.000000-10.000000\n"},
        {{"clipspans", "intersect", "0-10,20-30", "5-25"}, 0, "5.000000-10.000000\n20.000000-25.000000\n"},
        {{"clipspans", "subtract", "-5-5", "-1-1"}, 0, "-5.000000--1.000000\n1.000000-5.000000\n"},
        {{"clipspans", "subtract", "0-10", ""}, 0, "0.000000-10.000000\n"},
        {{"clipspans", "intersect", "0-10", ""}, 0, ""},
        {{"clipspans", "add", "0-1", "0-1"}, 2, ""},
        {{"clipspans", "intersect", "0-1", "x"}, 2, ""},
        {{"clipspans", "intersect", "0-1", "5-6,2-3"}, 2, ""},
    });
}
