// orvextool layer, preset and motionctrl run as a program on the test's
// program folder: each step's output and exit code.
#include "platform/path_map.h"
#include "platform/process.h"
#include "tools/tool_steps.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using toolsteps::kTool;
using toolsteps::runSteps;
using toolsteps::Step;

// The relative name is appended straight onto programFolder(), which therefore has to end with a
// separator. Parent folders are made first because a stream does not create them, and an existing
// file is overwritten.
void writeFile(const std::string& relative, const std::string& bytes)
{
    const std::string path = platform::programFolder() + relative;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    // The unnamed stream is closed at the end of this statement, so the bytes are on disk before a
    // tool step reads them. Binary mode keeps them unchanged, including leading spaces and a final
    // newline.
    std::ofstream(path, std::ios::binary) << bytes;
}

// Builds the complete one-line text expected for a cut setting, without a line end. The parameters
// are the values that vary between steps: the defaults 25.000000, 0 and 500 belong to a setting
// read from partial text, while 85.000000, 1 and 100 come from a table block that holds only a
// colour.
std::string cutText(const std::string& name, const std::string& lightOut = "25.000000", int fixed = 0,
                    int huffDelay = 500)
{
    // One lightOut argument fills both light-out fields, so the two cannot be set apart here. It
    // is text rather than a number, so its six decimals must be written out by the caller.
    return "CKCutSetting(m_sName=\"" + name + "\",m_fEnergy=100.000000,m_fEnergy2=100.000000,m_fEnergyLightOut=" +
           lightOut + ",m_fEnergyLightOut2=" + lightOut + ",m_bConstantSpeed=0,m_bFixedEnergy=" +
           std::to_string(fixed) + ",m_iHeadType=1,m_iSubHeadType=4,m_bHuff=0,m_iHuffType=1,m_uiHuffDelaytime=" +
           std::to_string(huffDelay) +
           ",m_bUsePen=0,m_bDashed=0,m_bLeadCutting=0,m_bDoPenWidth=0,m_dCuttingSpeedS=83.333333,"
           "m_dCuttingReserve=0.000000,m_dLineLength=1.000000,m_dDashedLength=1.000000,m_dLeadLength=1.000000,"
           "m_dPenWidth=1.000000,m_dHeadsDis=500.000000,m_dHeadsDisY=0.000000)";
}

// Wraps a finished cut text in the index colour that owns it. The colour is printed in decimal,
// and like cutText it adds no line end, so the steps append their own.
std::string indexText(int color, const std::string& cut)
{
    return "CKIndexColor(m_Color=" + std::to_string(color) + ",m_bCutIncluded=1,m_bDisplayIncluded=1,m_CutSetting=" +
           cut + ")";
}

// The steps build on each other: a roundtrip stores its setting in rec/t.ini under section S or B,
// and the next print step reads that section back with --from-ini. Moving a print step ahead of
// its roundtrip would leave it nothing to read.
TEST(OrvextoolLayer, PrintRoundtripAndTables)
{
    // "\xc3\xa9" is the UTF-8 of an e with an acute accent, 0xA8 0xA6 in GBK.
    writeFile("rec/cut.txt", "CKCutSetting(m_sName=\"A\",m_fEnergy=100)\n");
    // The x is not a number, so this text is expected to fail with exit code 1 and no output, the
    // same code as for a file that is not there. Wrong arguments, such as an unknown kind of
    // setting, give 2.
    writeFile("rec/bad.txt", "CKCutSetting(m_fEnergy=x)");
    writeFile("rec/eng.txt", "CKEngraveSetting(m_iScanDpi=300)");
    std::filesystem::create_directories(platform::programFolder() + "ini/Setting");
    // The leading space and the space in place of a comma are deliberate variations of the format.
    // The expected output is still the full, comma-separated form, with the fields left out filled
    // in by their defaults.
    writeFile("rec/index.txt", " CKIndexColor(m_Color=255 m_CutSetting=CKCutSetting(m_sName=\"L\"))");
    // Each roundtrip with both --ini and --archive expects the same line twice. The table steps
    // come after the two ini steps that set Num to 1 and give BLOCK0 its colour, which is why
    // table cut prints exactly one line and table bitmap none.
    const std::vector<Step> steps = {
        {{"layer", "print", "index", "--color", "255"}, 0, indexText(255, cutText("")) + "\n"},
        {{"layer", "print", "cut", "--name", "\xc3\xa9"}, 0, cutText("\xa8\xa6") + "\n"},
        {{"layer", "print", "cut", "--color", "1"}, 2, ""},
        {{"layer", "print", "other"}, 2, ""},
        {{"layer", "roundtrip", "rec/cut.txt", "--ini", "rec/t.ini", "S", "--archive", "rec/cut.arc"}, 0,
         cutText("A") + "\n" + cutText("A") + "\n"},
        {{"layer", "print", "cut", "--from-ini", "rec/t.ini", "S"}, 0, cutText("A") + "\n"},
        {{"layer", "roundtrip", "rec/index.txt", "--ini", "rec/t.ini", "B", "--archive", "rec/index.arc"}, 0,
         indexText(255, cutText("L")) + "\n" + indexText(255, cutText("L")) + "\n"},
        {{"layer", "print", "index", "--from-ini", "rec/t.ini", "B"}, 0, indexText(255, cutText("L")) + "\n"},
        {{"layer", "roundtrip", "rec/bad.txt"}, 1, ""},
        {{"layer", "roundtrip", "rec/eng.txt", "--archive", "rec/e.arc"}, 2, ""},
        {{"layer", "roundtrip", "rec/missing.txt"}, 1, ""},
        {{"ini", "set", "ini\\Setting\\CutLayers.ini", "CUTLAYERS", "Num", "1"}, 0, ""},
        {{"ini", "set", "ini\\Setting\\CutLayers.ini", "BLOCK0", "Color", "255"}, 0, ""},
        // A block holding only its colour: the cut reader's own defaults.
        {{"layer", "table", "cut"}, 0, indexText(255, cutText("", "85.000000", 1, 100)) + "\n"},
        {{"layer", "table", "bitmap"}, 0, ""},
    };
    runSteps(steps);
}

// Each kind of preset has its own numbering from 0, so the first cut is 0 although two engraves
// exist. Positions close up after a removal: with E1 gone, E2 moves from 1 to 0, and index 5 is
// then refused with exit code 1.
TEST(OrvextoolLayer, PresetsAndDump)
{
    std::filesystem::create_directories(platform::programFolder() + "ini/Setting/ExtendSetting");
    // PreOpCount is 2 but only Op2 is written, and the list shows that entry as number 1. The
    // printed number is thus a position among the entries found, not the number in the key. Type 2
    // prints axis fields that its stored text never gave.
    const std::vector<Step> steps = {
        {{"preset", "add", "engrave", "E1"}, 0, "0\n"},
        {{"preset", "add", "engrave", "E2"}, 0, "1\n"},
        {{"preset", "add", "cut", "C1"}, 0, "0\n"},
        {{"preset", "list", "engrave"}, 0, "0\tE1\n1\tE2\n"},
        {{"preset", "remove", "engrave", "0"}, 0, ""},
        {{"preset", "list", "engrave"}, 0, "0\tE2\n"},
        {{"preset", "remove", "engrave", "5"}, 1, ""},
        {{"preset", "list", "cut"}, 0, "0\tC1\n"},
        {{"preset", "list", "bitmap"}, 0, ""},
        {{"ini", "set", "ini\\Setting\\ExtendSetting\\Default.ini", "ExtendSetting", "PreOpCount", "2"}, 0, ""},
        {{"ini", "set", "ini\\Setting\\ExtendSetting\\Default.ini", "PreOp", "Op2", "(name=W,type=1,delay=9)"}, 0,
         ""},
        {{"ini", "set", "ini\\Setting\\ExtendSetting\\Default.ini", "ExtendSetting", "NextOpCount", "1"}, 0, ""},
        {{"ini", "set", "ini\\Setting\\ExtendSetting\\Default.ini", "NextOp", "Op1", "(name=,type=2)"}, 0, ""},
        {{"preset", "list", "extend"}, 0,
         "PreOp\t1\t(name=W,type=1,delay=9)\nNextOp\t1\t(name=,type=2,axisIndex=0,axisMoveDist=100.000,"
         "axisMoveSpeed=6000.000,autoaxisMove=0,autoaxisMoveReverse=0)\n"},
        {{"preset", "dump", "dump.txt"}, 0, ""},
        {{"preset", "add", "none", "x"}, 2, ""},
    };
    runSteps(steps);
    // If the dump step wrote no file, this stream fails to open, the text stays empty and the
    // search below fails the test.
    std::ifstream in(platform::programFolder() + "dump.txt");
    std::stringstream dump;
    dump << in.rdbuf();
    // Only one section is searched for instead of comparing the whole dump. The line breaks at
    // both ends matter: they pin the heading to the start of a line and stop a value such as
    // 150000 from matching.
    EXPECT_NE(dump.str().find("\n[Bitmap engraving]\nBitmapEngravingSpeed = 15000\n"), std::string::npos);
}

// The first step prints the library as plain text and also stores it through -o in scrambled form.
// That stored file must read back the same with --scrambled, even after the settings have
// rewritten it, and must fail with exit code 1 when read as plain text.
TEST(OrvextoolLayer, MotionCtrlCat)
{
    // Every field the tool prints is already written out here in its printed order, so the same
    // string serves as both input and expected output.
    const std::string library =
        "CKMotionCtrlManager(m_sourceList=CKObList(e=CKMotionCtrlIO(PRD=CKMotionCtrl(m_iIndex=0,m_sName=\"o\"),"
        "m_iBits=2,m_bHighValue=1,m_bDelay=0,m_dwTimeMS=1000,m_bDelayBefore=1)))";
    std::filesystem::create_directories(platform::programFolder() + "ini/Setting");
    writeFile("mc/lib.txt", library);
    writeFile("mc/pc.txt", "CKProcessControl(m_FileEndList=CKObList())");
    writeFile("mc/other.txt", "CKPath()");
    const std::vector<Step> steps = {
        {{"motionctrl", "cat", "mc/lib.txt", "-o", "ini/Setting/MotionCtrl"}, 0, library + "\n"},
        // The settings read the stored library and write it back.
        {{"settings", "resave"}, 0, ""},
        {{"motionctrl", "cat", "--scrambled", "ini/Setting/MotionCtrl"}, 0, library + "\n"},
        {{"motionctrl", "cat", "ini/Setting/MotionCtrl"}, 1, ""},
        {{"motionctrl", "cat", "mc/pc.txt"}, 0, "CKProcessControl()\n"},
        {{"motionctrl", "cat", "mc/other.txt"}, 1, ""},
        {{"motionctrl", "cat"}, 2, ""},
    };
    runSteps(steps);
}

} // namespace
