// Settings files made by hand or key by key with the tool's "ini set" and
// "ini delete", run through the commands that read them: a missing key,
// block or row takes its reader's default without a word, a value is read
// as its reader reads it, and only a file whose bytes show damage is told,
// with what was found.
#include "orvextool_run.h"

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

using namespace tooltest;

namespace {

// The copies of damaged files kept anywhere under the settings folder.
std::vector<std::string> keptCopies(const std::string& home)
{
    std::vector<std::string> copies;
    std::error_code ec;
    for (const auto& e : std::filesystem::recursive_directory_iterator(home + "/ini", ec))
        if (e.path().filename().string().find(".damaged-") != std::string::npos)
            copies.push_back(e.path().string());
    return copies;
}

} // namespace

// A model record, a device record and the options file each lacking keys
// the program writes: every command that reads them runs without a word,
// and the keys still there are used.
TEST_F(OrvextoolTest, KeysDeletedByTheToolTakeTheirDefaultsAndCostNothingElse)
{
    ASSERT_EQ(run({"device", "create", "--type", "65140000", "--name", "metal"}).status, 0);
    const std::string qiz = "ini/Device/0/QIZSetting.ini";
    for (const auto& [key, value] : {std::pair<const char*, const char*>{"AdjustHead", "0"}, {"MotionRpm", "900"},
                                     {"UpDist", "25"}})
        ASSERT_EQ(run({"ini", "set", qiz, "QIZSetting", key, value}).status, 0);
    ASSERT_EQ(run({"ini", "delete", qiz, "QIZSetting", "RL"}).status, 0);
    ASSERT_EQ(run({"ini", "delete", "ini/Device/0/Device.ini", "Deviceinfo", "Tofilepath"}).status, 0);
    for (const std::vector<std::string>& command :
         {std::vector<std::string>{"device", "list"}, {"device", "show", "0"},
          {"device", "create", "--type", "56140000", "--name", "other"}}) {
        const ToolRun r = run(command);
        EXPECT_EQ(r.status, 0) << command[1] << ": " << r.err;
        EXPECT_EQ(r.err, "") << command[1];
    }
    // The missing path names the default parameter file.
    EXPECT_EQ(line(run({"device", "show", "0"}).out, "paramfile="), "paramfile=" + home + "/Syspara.USP");
    // The device uses the values the file holds, "RL" at its default.
    const ToolRun record = run({"machine-settings", "page", "specific", "--device", "0", "record"});
    EXPECT_EQ(record.status, 0) << record.err;
    EXPECT_EQ(record.out, "QIZSetting/Version=1\nQIZSetting/AdjustHead=0\nQIZSetting/MotionRpm=900\n"
                          "QIZSetting/RL=1.6667\nQIZSetting/UpDist=25\n");

    // The options file of a first start (only the keys its reader writes
    // when they are missing) with one more key set by the tool: read
    // without a word, the key used, no copy kept however often it is read.
    ASSERT_EQ(run({"settings", "show"}).status, 0);
    const std::string ini = home + "/ini/Setting/Setting.ini";
    ASSERT_EQ(readFile(ini).rfind("[OPERTION]\r\n", 0), 0u) << readFile(ini);
    ASSERT_EQ(run({"ini", "set", "ini/Setting/Setting.ini", "DIVIDEELEMENT", "DRectWidth", "100"}).status, 0);
    for (int i = 0; i < 2; ++i) {
        const ToolRun r = run({"settings", "show"});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(line(r.out, "DIVIDEELEMENT/DRectWidth"), "DIVIDEELEMENT/DRectWidth=100");
    }
    EXPECT_TRUE(keptCopies(home).empty());
}

// A key set by the tool after a compile (the compile leaves the options
// file of a first start) is used by the next one.
TEST_F(OrvextoolTest, OptionSetAfterACompileIsUsedByTheNext)
{
    ASSERT_EQ(run({"device", "create", "--type", "56140000", "--name", "m"}).status, 0);
    writeFile(home + "/two.dxf", "0\nSECTION\n2\nENTITIES\n0\nLINE\n8\n0\n62\n1\n10\n0\n20\n0\n11\n40\n21\n0\n"
                                 "0\nENDSEC\n0\nEOF\n");
    ASSERT_EQ(run({"doc", "roundtrip", "two.dxf", "two.dru"}).status, 0);
    ToolRun r = run({"job", "compile", "two.dru", "-o", "two.vru"});
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_EQ(run({"ini", "set", "ini/Setting/Setting.ini", "OPERTION", "BmpCompound", "1"}).status, 0);
    r = run({"job", "compile", "two.dru", "-o", "two.vru"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(line(run({"settings", "show"}).out, "OPERTION/BmpCompound"), "OPERTION/BmpCompound=1");
    EXPECT_TRUE(keptCopies(home).empty());
}

// Small records made by hand, each holding a few of its keys, do not stop
// the commands that read them: the DXF import, the light-guide-plate rows,
// the dot-grid dialog and a compile. A block the layer table counts but
// lacks is an entry of colour 0 with the reader's defaults.
TEST_F(OrvextoolTest, SmallHandMadeRecordsReadWithTheReadersDefaults)
{
    ASSERT_EQ(run({"device", "create", "--type", "56140000", "--name", "m"}).status, 0);
    const std::string setting = home + "/ini/Setting/";
    writeFile(setting + "LGPSetting/Option.ini", "[LGPSetting]\r\nVersion=1\r\nStandardByStep=1\r\n");
    writeFile(setting + "LGPSetting/GridDotSetting/Default.ini", "[GridDotSetting]\r\nVersion=1\r\nName=\r\n");
    writeFile(setting + "CutLayers.ini", "[CUTLAYERS]\r\nNum=2\r\n[BLOCK0]\r\nColor=255\r\nSpeedMin=600\r\n");
    writeFile(setting + "BmpLayers.ini", "[BMPLAYERS]\r\nNum=1\r\n[BLOCK0]\r\nScanDpi=300\r\n");
    writeFile(setting + "Setting.ini", "[ORDERPARA]\r\nRowHeight=2.5\r\n");
    writeFile(home + "/two.dxf", "0\nSECTION\n2\nENTITIES\n0\nLINE\n8\n0\n62\n1\n10\n0\n20\n0\n11\n40\n21\n0\n"
                                 "0\nENDSEC\n0\nEOF\n");
    writeFile(home + "/dot.txt", "dump\nclick 2\n");
    const std::vector<std::vector<std::string>> commands = {
        {"import", "two.dxf", "-o", "two.dru"},
        {"lgp", "gen", "dot", "m_dGridWidth=10", "m_dGridHeight=10", "m_dRowDistance=5", "-o", "grid.lgp"},
        {"lgp", "rows", "grid.lgp"},
        {"dialog", "lgp-dot", "dot.txt"},
        {"job", "compile", "two.dru", "-o", "two.vru"},
    };
    for (const std::vector<std::string>& command : commands) {
        const ToolRun r = run(command);
        EXPECT_EQ(r.status, 0) << command[0] << " " << command[1] << ": " << r.err;
        EXPECT_EQ(r.err.find("damaged"), std::string::npos) << r.err;
    }
    const ToolRun table = run({"layer", "table", "cut"});
    EXPECT_EQ(table.status, 0) << table.err;
    std::istringstream rows(table.out);
    std::string first, second;
    std::getline(rows, first);
    std::getline(rows, second);
    EXPECT_EQ(first.rfind("CKIndexColor(m_Color=255,", 0), 0u) << first;
    EXPECT_NE(first.find("m_dCuttingSpeedS=10.000000"), std::string::npos) << first;
    EXPECT_EQ(second.rfind("CKIndexColor(m_Color=0,", 0), 0u) << second;
    EXPECT_TRUE(keptCopies(home).empty());
}

// Odd values in a hand-made options file, each read as the number rule
// reads it; the version of its sections is not looked at, and a section
// the program does not know stays when the program writes the file again.
TEST_F(OrvextoolTest, OddValuesReadByTheNumberRuleAndUnknownSectionsKept)
{
    const std::string ini = home + "/ini/Setting/Setting.ini";
    writeFile(ini, "[SMOOTHPARA]\r\nVersion=7\r\nTolerance=0.25xyz\r\nSharpCorner=7.8\r\n[GRIDSETTING]\r\n"
                   "GridStyle=  2  \r\n[OPERTION]\r\nPauseSpeed=\r\n[MINE]\r\nmine=kept\r\n");
    ToolRun r = run({"settings", "show"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(line(r.out, "SMOOTHPARA/Tolerance"), "SMOOTHPARA/Tolerance=0.25");
    EXPECT_EQ(line(r.out, "SMOOTHPARA/SharpCorner"), "SMOOTHPARA/SharpCorner=7");
    EXPECT_EQ(line(r.out, "GRIDSETTING/GridStyle"), "GRIDSETTING/GridStyle=2");
    // An empty value is no value: its default, written into the file.
    EXPECT_EQ(line(r.out, "OPERTION/PauseSpeed"), "OPERTION/PauseSpeed=16.667");
    r = run({"settings", "resave"});
    EXPECT_EQ(r.status, 0) << r.err;
    const std::string text = readFile(ini);
    EXPECT_NE(text.find("[MINE]\r\nmine=kept\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("[SMOOTHPARA]\r\nVersion=0\r\nTolerance=0.25000\r\nSharpCorner=7\r\n"), std::string::npos)
        << text;
    EXPECT_TRUE(keptCopies(home).empty());
}

// A file cut inside its last line is told with the line as found; a key
// that is merely missing is not called a cut. The whole lines keep their
// values, the cut one takes its default.
TEST_F(OrvextoolTest, CutFileToldWithTheLineFound)
{
    ASSERT_EQ(run({"device", "create", "--type", "56140000", "--name", "m"}).status, 0);
    const std::string motor = "ini/Device/0/MotorSetting.ini";
    ASSERT_EQ(run({"ini", "set", motor, "MotorX", "Motortype", "0"}).status, 0);
    ASSERT_EQ(run({"ini", "set", motor, "MotorX", "Rl", "55.125"}).status, 0);
    ASSERT_EQ(run({"ini", "delete", motor, "MotorY", "Rl"}).status, 0);
    ToolRun r = run({"machine-settings", "page", "motor", "--device", "0", "record"});
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(line(r.out, "MotorX/Rl="), "MotorX/Rl=55.125");

    const std::string whole = readFile(home + "/" + motor);
    writeFile(home + "/" + motor, whole.substr(0, whole.find("Rl=55.125") + 7));
    r = run({"machine-settings", "page", "motor", "--device", "0", "record"});
    EXPECT_NE(r.err.find("MotorSetting.ini are damaged (the last line, \"Rl=55.1\", has no line end)"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(r.err.find("cut"), std::string::npos) << r.err;
    EXPECT_EQ(line(r.out, "MotorX/Motortype="), "MotorX/Motortype=0");
    EXPECT_EQ(line(r.out, "MotorX/Rl="), "MotorX/Rl=72");
    // Kept as it is, one copy beside it.
    EXPECT_EQ(readFile(home + "/" + motor), whole.substr(0, whole.find("Rl=55.125") + 7));
    EXPECT_EQ(keptCopies(home).size(), 1u);
}
