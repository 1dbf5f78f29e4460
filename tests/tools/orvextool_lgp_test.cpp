// orvextool lgp run as a program: a continuous-line dot grid made, stored as
// a light-guide-plate document, listed and viewed with an inset; a line
// grid; a bad field value.
#include "orvex/document/document.h"
#include "orvex/lgp/lgp_grid.h"
#include "platform/path_map.h"
#include "shapecore/model/root_compound.h"
#include "tools/tool_steps.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace {

using toolsteps::runSteps;

std::string writeFile(const std::string& name, const std::string& bytes)
{
    const std::string path = platform::programFolder() + name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

std::string run(double y) { return "  run 0.000000 9.999000 4.999500 " + std::to_string(y) + " 10\n"; }

} // namespace

TEST(OrvextoolLgp, GenerateListAndView)
{
    const std::string grid = platform::programFolder() + "grid.lgp";
    const std::string inset = writeFile(
        "inset.txt",
        "root=CKRootCompound(clr=0,cl=CKObList(e=CKPath(clr=0,sx=2,sy=-1,sl=CKObList(e=CKLineTo(x=4,y=-1),"
        "e=CKLineTo(x=4,y=11),e=CKLineTo(x=2,y=11),e=CKLineTo(x=2,y=-1)))))");
    const std::string gridArgs[] = {"m_dGridWidth=10", "m_dGridHeight=10", "m_iDotDirection=1", "m_iLGPMode=1",
                                    "m_dRowDistance=5"};
    std::vector<std::string> gen = {"lgp", "gen", "dot"};
    gen.insert(gen.end(), std::begin(gridArgs), std::end(gridArgs));
    std::vector<std::string> genInset = gen;
    genInset.insert(genInset.end(), {"--inset", inset, "-o", grid});
    runSteps({
        {genInset, 0, "generated 1 rows 3 items 3\n"},
        {{"lgp", "rows", grid},
         0,
         "grid rows=3 items=3 extent=10.000000,10.000000 box=0.000000,0.000000,10.000000,10.000000\n"
         "row 0 y=0.000000 energy=100.000000 items=1\n" +
             run(0) + "row 1 y=5.000000 energy=100.000000 items=1\n" + run(5) +
             "row 2 y=10.000000 energy=100.000000 items=1\n" + run(10)},
        {{"lgp", "output", grid, "--element", "0"},
         0,
         "transformer 1.000000 0.000000 0.000000 0.000000 1.000000 0.000000\n"
         "box 0.000000 0.000000 10.000000 10.000000\nrows 3\n"
         "row 0 y=0.000000 energy=100.000000 runs=1\n  2.000000 4.000000 3.000000\n"
         "row 1 y=5.000000 energy=100.000000 runs=1\n  2.000000 4.000000 3.000000\n"
         "row 2 y=10.000000 energy=100.000000 runs=1\n  2.000000 4.000000 3.000000\n"},
        {{"lgp", "gen", "line", "m_dWidth=10", "m_dHeight=10", "m_dHorDistance=5", "m_bGridVertical=0"},
         0,
         "generated 1 rows 3 items 3\n"},
        {{"lgp", "gen", "dot", "m_dGridWidth=wide"}, 2, ""},
        {{"lgp", "rows", grid, "--element", "3"}, 1, ""},
        {{"lgp", "stats", grid},
         0,
         "rows=3 cols=1 width=10 height=10 count=3 minlen=9.999500 maxlen=9.999500 mingap=0.000500 "
         "maxgap=0.000500\n"},
        {{"lgp", "draw", grid, "-o", platform::programFolder() + "grid.png"}, 0, "image 80 80\n"},
        {{"lgp", "draw", grid, "--scale", "2", "--option", "DrawBitmap=0", "-o", platform::programFolder() + "g2.png"},
         0,
         "image 60 60\n"},
        {{"lgp", "draw", grid, "--option", "NoSuchKey=1", "-o", platform::programFolder() + "g3.png"}, 2, ""},
        {{"lgp", "draw", grid, "--scale", "0", "-o", platform::programFolder() + "g4.png"}, 2, ""},
    });
}

// A light-guide-plate document whose grids need more rows and dots than any
// machine's budget allows (a line grid of 1,000 x 1,000 m with lines 1 um
// apart: 10^9 lines each way, in a file of a few hundred bytes) is refused
// with the program's message: beyond this machine's budget, with the memory
// it would take; not called damaged. (The document commands open it the same
// way.)
TEST(OrvextoolLgp, ADocumentBeyondTheMachinesBudgetIsRefusedAsSuch)
{
    const std::string path = platform::programFolder() + "beyond.lgp";
    {
        CKDoc doc;
        auto* grid = new CKLGPGrid(1);
        grid->m_dWidth = grid->m_dHeight = 1000000;
        grid->m_dVerDistance = grid->m_dHorDistance = 0.001;
        doc.getRootCompound()->addChildElement(grid);
        ASSERT_TRUE(doc.writeCopy(CString::FromUtf8(path.c_str())));
    }
    int rc = -1;
    const std::string said = toolsteps::runCommand({"/bin/sh", "-c", "exec \"$0\" \"$@\" 2>&1", toolsteps::kTool},
                                                   {"lgp", "rows", path}, rc);
    EXPECT_NE(rc, 0);
    EXPECT_NE(said.find("The document " + path +
                        " was not opened: its grids need more rows and dots than this machine's budget allows "
                        "(Line grid 1e+06 x 1e+06 mm, vertical lines: more than "),
              std::string::npos)
        << said;
    EXPECT_NE(said.find(" GB of memory at 96 bytes each); the document would need more than "), std::string::npos)
        << said;
    EXPECT_EQ(said.find("damaged"), std::string::npos) << said;
}
