// orvextool's settings and record commands, run as a program on a program
// folder of their own.
#include "orvextool_run.h"

#include <filesystem>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

using namespace tooltest;

// Compares the written options file byte for byte with a stored first-start file, after fitting
// that file to this run's folder and line ends. Then follows what each further command does to a
// file that is already there.
TEST_F(OrvextoolTest, SettingsDefaultsRefuseExistingSettingsUnlessReplaced)
{
    ASSERT_EQ(run({"settings", "defaults"}).status, 0);
    const std::string ini = home + "/ini/Setting/Setting.ini";
    std::string expected = readFile(std::string(ORVEX_TEST_DATA) + "/settings/first_start_Setting.ini");
    // The save path depends on the test's folder, so the stored file holds a 10-character mark in
    // its place. The mark must be there: on npos, replace throws.
    expected.replace(expected.find("@SAVEPATH@"), 10, home + "/Temp\\");
    std::string crlf;
    // The stored file must have bare LF ends. One saved with CR LF would come out here as CR CR LF
    // and fail the comparison.
    for (char c : expected)
        crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    EXPECT_EQ(readFile(ini), crlf);

    ToolRun again = run({"settings", "defaults"});
    EXPECT_EQ(again.status, 1);
    EXPECT_NE(again.err.find("--replace"), std::string::npos);

    // A file of one key (made by hand) is no damaged file: resave keeps
    // that key and writes the others with their defaults.
    writeFile(ini, "[OTHER]\r\nPolygonSides=9\r\n");
    ToolRun few = run({"settings", "resave"});
    EXPECT_EQ(few.status, 0) << few.err;
    EXPECT_EQ(few.err, "");
    // An rfind from position 0 that gives 0 means "starts with". The hand-made key stays first and
    // "Version" comes after it, so missing keys are added behind those present.
    EXPECT_EQ(readFile(ini).rfind("[OTHER]\r\nPolygonSides=9\r\nVersion=0\r\n", 0), 0u) << readFile(ini);
    EXPECT_NE(readFile(ini).find("[SMOOTHPARA]\r\nVersion=0\r\nTolerance=0.10000\r\n"), std::string::npos);

    ASSERT_EQ(run({"settings", "defaults", "--replace"}).status, 0);
    // The same bytes as on the first start: nothing of the hand-made [OTHER] section outlives the
    // replacement.
    EXPECT_EQ(readFile(ini), crlf);
    // An unknown option ends with 2, apart from the 1 of a refusal to overwrite.
    EXPECT_EQ(run({"settings", "defaults", "--bogus"}).status, 2);
}

TEST_F(OrvextoolTest, SettingsShowPrintsWhatTheStartUpLoads)
{
    // The program's own file, with values in other number forms.
    ASSERT_EQ(run({"settings", "defaults"}).status, 0);
    const std::string ini = home + "/ini/Setting/Setting.ini";
    std::string text = readFile(ini);
    // Each pair changes the first match in the text, and the check before each replace turns a
    // renamed key into a readable failure instead of an exception.
    for (const auto& [from, to] : std::vector<std::pair<std::string, std::string>>{
             {"GridSpaceX=10", "GridSpaceX=12.7"}, {"BorderLightOut=0", "BorderLightOut=1.0"},
             {"OpenSplash=0", "OpenSplash=1"}}) {
        ASSERT_NE(text.find(from), std::string::npos) << from;
        text.replace(text.find(from), from.size(), to);
    }
    writeFile(ini, text);
    ToolRun r = run({"settings", "show"});
    ASSERT_EQ(r.status, 0) << r.err;
    // The bare section prefix picks the section's first printed line, so this checks that
    // "Tolerance" leads it as well as its value.
    EXPECT_EQ(line(r.out, "SMOOTHPARA/"), "SMOOTHPARA/Tolerance=0.1");
    // A whole-number key drops the fraction: 12.7 is read as 12, and "1.0" below as 1.
    EXPECT_EQ(line(r.out, "GRIDSETTING/GridSpaceX"), "GRIDSETTING/GridSpaceX=12");
    EXPECT_EQ(line(r.out, "OPERTION/OpenSplash"), "OPERTION/OpenSplash=1");
    EXPECT_EQ(line(r.out, "OPERTION/PauseSpeed"), "OPERTION/PauseSpeed=16.667");
    EXPECT_EQ(line(r.out, "OPERTION/PauseCmd"), "OPERTION/PauseCmd=0");
    EXPECT_EQ(line(r.out, "OPERTION/SavePath"), "OPERTION/SavePath=" + home + "/Temp\\");
    EXPECT_EQ(line(r.out, "OTHER/BorderLightOut"), "OTHER/BorderLightOut=1");
    EXPECT_EQ(line(r.out, "OTHER/BorderEnergy"), "OTHER/BorderEnergy=90");
    EXPECT_EQ(line(r.out, "OTHER/LimitAngle"), "OTHER/LimitAngle=5");
    EXPECT_EQ(line(r.out, "ORDERPARA/AutoOrder"), "ORDERPARA/AutoOrder=1");
    EXPECT_EQ(line(r.out, "GRAPHICSFILL/FillType"), "GRAPHICSFILL/FillType=0");
    EXPECT_EQ(line(r.out, "REGISTRY/del_deg_tol"), "REGISTRY/del_deg_tol=1e-06");
    EXPECT_EQ(line(r.out, "REGISTRY/ArmSystemClock"), "REGISTRY/ArmSystemClock=50");
    // The 14 characters are the length of "isDebugMode=0\n", so this pins the very end of the
    // output.
    EXPECT_EQ(r.out.substr(r.out.size() - 14), "isDebugMode=0\n");
    // A power beyond what the run dialog takes is told and takes its
    // default; it costs no other value.
    text.replace(text.find("BorderEnergy=90.000"), 19, "BorderEnergy=250");
    // The text still carries the three changes made above. That is why GridSpaceX must again be 12
    // below, beside the refused power.
    writeFile(ini, text);
    r = run({"settings", "show"});
    // Status 2 here does not mean that the command stopped: the values are still printed, with the
    // default in place of the refused one.
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_NE(r.err.find("its \"BorderEnergy\" is 250, outside 0 to 100; 90 is used"), std::string::npos) << r.err;
    EXPECT_EQ(line(r.out, "OTHER/BorderEnergy"), "OTHER/BorderEnergy=90");
    EXPECT_EQ(line(r.out, "GRIDSETTING/GridSpaceX"), "GRIDSETTING/GridSpaceX=12");
    // The load wrote the keys it reads without a default.
    EXPECT_NE(readFile(home + "/ini/Setting/Setting.ini").find("SpecialFileName=1\r\n"), std::string::npos);
}

TEST_F(OrvextoolTest, RecordDefaultsDumpAndResave)
{
    // "dev" is relative, and the tool runs in the test's home, so the record lands in home/dev,
    // where the later steps edit it.
    ASSERT_EQ(run({"record", "defaults", "control", "dev"}).status, 0);
    ToolRun dump = run({"record", "dump", "control", "dev"});
    ASSERT_EQ(dump.status, 0) << dump.err;
    // The whole output is compared, so a new, missing or reordered key fails here.
    EXPECT_EQ(dump.out,
              "ControlPara/Version=1\nControlPara/Backtoorigin=0\nControlPara/Backtooriginrunning=0\n"
              "ControlPara/Selfcheck=0\nControlPara/Alarmlamp=0\nControlPara/Softlimit=0\nControlPara/Ampopen=0\n"
              "ControlPara/Buzzeropen=1\nControlPara/Watercheck=1\nControlPara/Originpostype=0\n"
              "ControlPara/ControlType=0\nControlPara/Control=0\nControlPara/ControlTime=1\n"
              "ControlPara/Laserstartpostype=0\nControlPara/Laserstartposx=0\nControlPara/Laserstartposy=0\n"
              "ControlPara/m_bFinishNOBackOrg=0\n");

    // A speed the motor page refuses is told (the record's default in its
    // place) and the resave leaves the file as it is; one it takes is kept.
    writeFile(home + "/dev/MotorSetting.ini", "[MotorY]\r\nRunspeed=0.5\r\n");
    ToolRun resave = run({"record", "resave", "motor", "dev"});
    EXPECT_EQ(resave.status, 2);
    EXPECT_NE(resave.err.find("its \"Runspeed\" is 0.5, outside 1.667 to 1666.667; 100.000 is used"), std::string::npos)
        << resave.err;
    EXPECT_EQ(readFile(home + "/dev/MotorSetting.ini"), "[MotorY]\r\nRunspeed=0.5\r\n");
    for (const auto& copy : std::filesystem::directory_iterator(home + "/dev"))
        if (copy.path().filename().string().find(".damaged-") != std::string::npos)
            std::filesystem::remove(copy.path());
    writeFile(home + "/dev/MotorSetting.ini", "[MotorY]\r\nRunspeed=10.5\r\n");
    // 10.5 lies within 1.667 to 1666.667, so this resave ends with 0 and the value comes back from
    // the file unchanged.
    ASSERT_EQ(run({"record", "resave", "motor", "dev"}).status, 0);
    EXPECT_EQ(line(run({"record", "dump", "motor", "dev"}).out, "MotorY/Runspeed"), "MotorY/Runspeed=10.5");

    // The laser record and its power table: a power limit left empty or
    // holding text, a level holding text, each told; the resave leaves those
    // files as they are.
    ASSERT_EQ(run({"record", "defaults", "laser", "dev"}).status, 0);
    const std::string laser = readFile(home + "/dev/LaserPara.ini");
    const std::string table = readFile(home + "/dev/EnergyTable/table0.txt");
    ASSERT_NE(laser.find("\nMaxenergyratio=90.000\r\n"), std::string::npos) << laser;
    ASSERT_NE(table.find("%50: 50"), std::string::npos) << table;
    for (const char* value : {"", "abc"}) {
        SCOPED_TRACE(std::string("Maxenergyratio=") + value);
        // Each pass starts from the untouched record and table, so the second does not build on
        // the damage of the first.
        std::string text = laser;
        text.replace(text.find("Maxenergyratio=90.000"), 21, std::string("Maxenergyratio=") + value);
        writeFile(home + "/dev/LaserPara.ini", text);
        std::string levels = table;
        // The file writes the level as "%50", while the message checked below names it "50%".
        levels.replace(levels.find("%50: 50"), 7, "%50: half");
        writeFile(home + "/dev/EnergyTable/table0.txt", levels);
        ToolRun r = run({"record", "resave", "laser", "dev"});
        EXPECT_EQ(r.status, 2) << r.err;
        // The first character is 0 just for the empty string, which picks the "is empty" wording;
        // "abc" gets the "not a number" one.
        EXPECT_NE(r.err.find(*value == 0 ? "its \"Maxenergyratio\" is empty (it takes 0 to 100); 90.000 is used"
                                         : "its \"Maxenergyratio\" is \"abc\", not a number (it takes 0 to 100)"),
                  std::string::npos)
            << r.err;
        EXPECT_NE(r.err.find("its \"50%\" is \"half\", not a number"), std::string::npos) << r.err;
        EXPECT_EQ(readFile(home + "/dev/LaserPara.ini"), text);
        EXPECT_EQ(readFile(home + "/dev/EnergyTable/table0.txt"), levels);
        // The file on disk still holds the bad value, so the 90 comes from the reader's default,
        // not from a repair by the resave.
        r = run({"record", "dump", "laser", "dev"});
        EXPECT_EQ(line(r.out, "LaserPara/Maxenergyratio"), "LaserPara/Maxenergyratio=90");
        // directory_iterator does not go into subfolders, so the power table's folder is listed
        // beside the record's.
        for (const std::string folder : {home + "/dev", home + "/dev/EnergyTable"})
            for (const auto& copy : std::filesystem::directory_iterator(folder))
                if (copy.path().filename().string().find(".damaged-") != std::string::npos)
                    std::filesystem::remove(copy.path());
    }

    writeFile(home + "/dev/MotionPara.ini", "[MotionPara]\r\nVersion=1\r\n");
    writeFile(home + "/dev/OX-HorAdjustListFile.txt", "600.000\t0.250\r\n1200.000\t0.500\r\n");
    ToolRun motion = run({"record", "dump", "motion", "dev"});
    EXPECT_EQ(line(motion.out, "MotionPara/JumpNoloadspeedX"), "MotionPara/JumpNoloadspeedX=20000");
    EXPECT_EQ(line(motion.out, "HorAdjust/"), "HorAdjust/600=0.25");
    // 0.375 is halfway between 0.250 at 600 and 0.500 at 1200, that is at 900: the argument 15 is
    // multiplied by 60 before the table is searched.
    EXPECT_EQ(run({"record", "lookup", "hor", "dev", "15"}).out, "0.375\n");
    // This test writes no list for "ver", and the look-up then prints 0 instead of failing.
    EXPECT_EQ(run({"record", "lookup", "ver", "dev", "15"}).out, "0\n");

    // A folder that is not there gives 1; the two refused argument forms after it give 2.
    EXPECT_EQ(run({"record", "dump", "twy", "missing-folder"}).status, 1);
    EXPECT_EQ(run({"record", "dump", "gear", "dev"}).status, 2);
    EXPECT_EQ(run({"record", "dump", "net", "dev", "--registry"}).status, 2);
}

// Gives the file and the registry form different numbers for one key, so a dump that mixed the two
// would show.
TEST_F(OrvextoolTest, RecordFynKeepsItsRegistryForm)
{
    ASSERT_EQ(run({"record", "defaults", "fyn", "dev", "--registry"}).status, 0);
    // Replaces the file alone. The registry form written by the line before keeps its 1000.
    writeFile(home + "/dev/FYNSetting.ini", "[FYNSetting]\r\nVersion=1\r\nHeadDelayTime=250\r\n");
    ToolRun dump = run({"record", "dump", "fyn", "dev", "--registry"});
    ASSERT_EQ(dump.status, 0) << dump.err;
    EXPECT_EQ(line(dump.out, "FYNSetting/HeadDelayTime"), "FYNSetting/HeadDelayTime=250");
    EXPECT_EQ(line(dump.out, "REGISTRY/HeadDelayTime"), "REGISTRY/HeadDelayTime=1000");
    EXPECT_NE(readFile(home + "/registry.reg").find("FYNSetting"), std::string::npos);
}

TEST_F(OrvextoolTest, RecordLookUpsOfTheSpeedLimitTables)
{
    // The two tables differ by a factor of three, so a wrong choice shows: at 45, halfway, 09
    // gives 4950 / 60 = 82.5, where 03 would give 1650 / 60 = 27.5.
    writeFile(home + "/DefaulLMTSpeed/03.txt", "0.000000\t3000.000000\n90.000000\t300.000000\n");
    writeFile(home + "/DefaulLMTSpeed/09.txt", "0.000000\t9000.000000\n90.000000\t900.000000\n");
    writeFile(home + "/dev/MotorSetting.ini", "[MotorX]\r\nm_dOrig=1200.0\r\n");
    // Without "LimitAngle.txt" the machine's size picks 09.
    EXPECT_EQ(run({"record", "lookup", "angle", "dev", "45", "100"}).out, "82.5\n");
    // The dump prints the table's own number, 900, without the division by 60 that the look-up
    // makes.
    EXPECT_EQ(line(run({"record", "dump", "angles", "dev"}).out, "AngleLimit/90"), "AngleLimit/90=900");

    writeFile(home + "/dev/circleSpeed.txt", "1.10=900.00\r\r\n2.10=1200.00\r\r\n");
    // 1.6 is halfway between 1.10 and 2.10, so the speed is 1050, and 1050 / 60 = 17.5.
    EXPECT_EQ(run({"record", "lookup", "circle", "dev", "1.6"}).out, "17.5\n");
    // The last entry's own size already counts as outside the table and gives -1, not 1200 / 60 =
    // 20.
    EXPECT_EQ(run({"record", "lookup", "circle", "dev", "2.1"}).out, "-1\n");
    ASSERT_EQ(run({"record", "resave", "circles", "dev"}).status, 0);
    // The doubled CR is part of this file's form, and the resave must write it back as it was.
    EXPECT_EQ(readFile(home + "/dev/circleSpeed.txt"), "1.10=900.00\r\r\n2.10=1200.00\r\r\n");
    EXPECT_EQ(run({"record", "lookup", "circle", "dev", "wide"}).status, 2);
}
