// orvextool dialog on the shell's dialogs and orvextool extendop rdjob, run
// as programs: nested dialogs driven by the script's following lines, what
// the saved library and process lists hold afterwards, the Options sheet,
// the settings password, and the RD job calls of additional operations.
#include "orvextool_run.h"

namespace {

using tooltest::OrvextoolTest;
using tooltest::ToolRun;

// Fixture whose tests write a script of dialog actions, run the tool on it as a program, and
// compare the printed lines and then the files left under home. Nothing passes from one run to the
// next except through those files, so the order of the runs within a test matters.
class ShellDialogsTool : public OrvextoolTest {
protected:
    std::string script(const std::string& text)
    {
        // The counter rises before it is used, so the first script is script1.txt and later ones
        // in the same test get files of their own.
        const std::string path = home + "/script" + std::to_string(++m_scripts) + ".txt";
        tooltest::writeFile(path, text);
        return path;
    }
    // The output's lines that start with one of the prefixes.
    static std::string picked(const std::string& out, const std::vector<std::string>& prefixes)
    {
        std::istringstream in(out);
        std::string kept;
        // Each line is compared at its start only, so the prefix "2081" takes the control's own
        // line and also its items "2081.0" and "2081.1".
        for (std::string line; std::getline(in, line);)
            for (const std::string& p : prefixes)
                if (line.rfind(p, 0) == 0) {
                    kept += line + "\n";
                    // A line that matches two prefixes is still kept once. Lines stay in output
                    // order whatever the order of the prefixes, so the expected texts also check
                    // the sequence of events.
                    break;
                }
        return kept;
    }

private:
    int m_scripts = 0;
};

// The tail of a motor step's record when no script line has changed its values. The last
// parenthesis closes the step itself, so the text that follows must close only the lists and
// objects around it.
const std::string kMotorDefaults = "m_bChooseXZ=0,m_bChooseX=1,m_bChooseYU=0,m_bChooseY=1,m_dDistanceXZ=10.000,"
                                   "m_dDistanceYU=10.000,m_uiSpeed=3000,m_uiAccel=3000,m_bLight=0)";

TEST_F(ShellDialogsTool, LibraryEditorBuildsTheStoredLibrary)
{
    // Lines go to whichever dialog is in front. The refused 32 leaves dialog 373 open, so the next
    // "set 2066 7" still reaches it, and the first dump shows that dialog while the second shows
    // the library. The choice in 2082 decides what 1100 opens: 1 gives 373, 2 gives 375 and 0
    // gives 374. Inside 375, the click on 2085 adds a motor step without opening a dialog. The
    // last "click 1" closes the library itself.
    ToolRun r = run({"dialog", "motion-library",
                     script("select 2082 1\n"
                            "click 1100\n"
                            "set 2065 Blow\n"
                            "set 2066 32\n"
                            "click 1\n"
                            "set 2066 7\n"
                            "click 2068\n"
                            "dump\n"
                            "click 1\n"
                            "# a composite of one motor step\n"
                            "select 2082 2\n"
                            "click 1100\n"
                            "set 2080 Pair\n"
                            "select 2081 0\n"
                            "select 2082 0\n"
                            "click 2085\n"
                            "click 1\n"
                            "# a cancelled motor step is not kept\n"
                            "select 2082 0\n"
                            "click 1100\n"
                            "click 2\n"
                            "dump\n"
                            "click 1\n"),
                     "--save"});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(picked(r.out, {"open", "closed", "box", "2066", "2068", "2081", "end"}),
              "open 373 \"IO Control\"\n"
              "box: Please enter an integer between 0 and 31.\n"
              "2066 \"7\" en=1 chk=-1\n"
              "2068 \"Delay\" en=1 chk=1\n"
              "closed 373 ok\n"
              "open 375 \"\xE7\xBB\x84\xE5\x90\x88\"\n"
              "closed 375 ok\n"
              "open 374 \"Motor\"\n"
              "closed 374 cancel\n"
              "2081 sel=-1 en=1\n"
              "2081.0 \"Blow\" chk=-1\n"
              "2081.1 \"Pair\" chk=-1\n"
              "end ok\n");
    // A second process reads the library back, so the comparison covers what was stored and not
    // what the dialog held in memory.
    r = run({"motionctrl", "cat", "--scrambled", "ini/Setting/MotionCtrl"});
    ASSERT_EQ(r.status, 0) << r.err;
    // 7 is the second entry, since 32 was refused, and m_bDelay=1 comes from the click on 2068.
    // The 1000 ms was never set by the script. The cancelled motor step is absent: the only motor
    // step is the one inside Pair. The four closing parentheses end Pair's list, Pair, the source
    // list and the manager.
    EXPECT_EQ(r.out, "CKMotionCtrlManager(m_sourceList=CKObList("
                     "e=CKMotionCtrlIO(PRD=CKMotionCtrl(m_iIndex=0,m_sName=\"Blow\"),m_iBits=7,m_bHighValue=1,"
                     "m_bDelay=1,m_dwTimeMS=1000,m_bDelayBefore=0),"
                     "e=CKMotionCtrlComp(PRD=CKMotionCtrl(m_iIndex=0,m_sName=\"Pair\"),m_CtrlList=CKObList("
                     "e=CKMotionCtrlMotor(PRD=CKMotionCtrl(m_iIndex=0,m_sName=\"\xB5\xE7\xBB\xFA\xBF\xD8\xD6\xC6\"),"
                     + kMotorDefaults + "))))\n");
}

TEST_F(ShellDialogsTool, ProcessListsOfTheDevice)
{
    // The printed number is the device's index, used below both for --device and in the path
    // ini/Device/0.
    ASSERT_EQ(run({"device", "create", "--type", "56140000", "--name", "arm"}).out, "0\n");
    // Three additions, each through dialog 384, which closes before the chosen step's dialog
    // opens. The one started by 2089 ends in the before list and the last one, started by 2092, in
    // the after list; the motor step between them is cancelled. Escape then ends the outer dialog.
    ToolRun r = run({"dialog", "process-run", "--device", "0",
                     script("click 2089\n"
                            "select 2082 1\n"
                            "click 1\n"
                            "set 2065 Open\n"
                            "click 1\n"
                            "click 2092\n"
                            "select 2082 0\n"
                            "click 1\n"
                            "click 2\n"
                            "click 2092\n"
                            "select 2082 1\n"
                            "click 1\n"
                            "set 2066 3\n"
                            "click 2067\n"
                            "click 1\n"
                            "key 2086 Escape\n"),
                     "--save"});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(picked(r.out, {"open", "closed", "end"}),
              "open 384 \"Control source\"\nclosed 384 ok\nopen 373 \"IO Control\"\nclosed 373 ok\n"
              "open 384 \"Control source\"\nclosed 384 ok\nopen 374 \"Motor\"\nclosed 374 cancel\n"
              "open 384 \"Control source\"\nclosed 384 ok\nopen 373 \"IO Control\"\nclosed 373 ok\n"
              "end cancel\n");
    r = run({"motionctrl", "cat", "--scrambled", "ini/Device/0/ProcessCtrl"});
    ASSERT_EQ(r.status, 0) << r.err;
    // Both lists are stored although the outer dialog ended with cancel, so leaving it that way
    // does not drop steps already confirmed. The click on 2067 turns m_bHighValue to 0 in the
    // second step; the first keeps 1 and the bit number 0, neither of which was set.
    EXPECT_EQ(r.out, "CKProcessControl("
                     "m_DeviceProcessBeforeList=CKObList(e=CKMotionCtrlIO(PRD=CKMotionCtrl(m_iIndex=0,m_sName=\"Open\"),"
                     "m_iBits=0,m_bHighValue=1,m_bDelay=0,m_dwTimeMS=1000,m_bDelayBefore=0)),"
                     "m_DeviceProcessAfterList=CKObList(e=CKMotionCtrlIO(PRD=CKMotionCtrl(m_iIndex=0,"
                     "m_sName=\"\xBF\xD8\xD6\xC6\xCE\xBB\"),m_iBits=3,m_bHighValue=0,m_bDelay=0,m_dwTimeMS=1000,"
                     "m_bDelayBefore=0)))\n");
    // A device that does not exist has no lists to edit.
    EXPECT_EQ(run({"dialog", "process-file", "--device", "4", script("dump\n")}).status, 1);
}

TEST_F(ShellDialogsTool, OptionsSheet)
{
    ASSERT_EQ(run({"device", "create", "--type", "52220000", "--name", "rd", "--ip", "10.1.2.3"}).out, "0\n");
    std::filesystem::create_directories(home + "/keep");
    // The first dump shows 1881 disabled, and the one after the click on 1880 shows it enabled.
    // The 0 is refused when the field is left, before OK is pressed, which is why the box comes
    // ahead of the second dump. After two arrows up and one down the field holds 11.
    ToolRun r = run({"dialog", "options", "--device", "0",
                     script("dump\n"
                            "select 2063 2\n"
                            "click 1880\n"
                            "spin 1882 -3\n"
                            "answer folder " + home + "/keep\n"
                            "click 1851\n"
                            "click 1853\n"
                            "set 1881 0\n"
                            "leave 1881\n"
                            "arrow 1882 up\n"
                            "arrow 1882 up\n"
                            "arrow 1882 down\n"
                            "dump\n"
                            "click 1\n"),
                     "--save"});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(picked(r.out, {"2063", "1881", "1882", "box", "shell", "bus", "end"}),
              "1881 \"1\" en=0 chk=-1\n"
              "1882 \"\" en=0 chk=-1\n"
              "2063 sel=0 \"StartUp\",\"File Import\",\"Save\",\"Process\" en=1\n"
              "shell open " + home + "/keep\n"
              "box: Please enter an integer between 1 and 1000.\n"
              "1881 \"11\" en=1 chk=-1\n"
              "1882 \"\" en=1 chk=-1\n"
              "2063 sel=2 \"StartUp\",\"File Import\",\"Save\",\"Process\" en=1\n"
              "bus 1131\n"
              "end ok\n");
    // The same 11 that the second dump showed must reach the settings file.
    EXPECT_NE(tooltest::readFile(home + "/ini/Setting/Setting.ini").find("TimeSpin=11"), std::string::npos);
}

TEST_F(ShellDialogsTool, Password)
{
    // No password file: its box, and nothing else.
    ToolRun r = run({"dialog", "password", script("click 1\n")});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("box: "), std::string::npos);
    EXPECT_NE(r.out.find("code.txt does not exist."), std::string::npos);
    // The search covers the whole output, so no text printed in this case may contain "end", not
    // even within a longer word.
    EXPECT_EQ(r.out.find("end"), std::string::npos);

    // A clear first line left by an older installation: compared once, then
    // replaced by its hashed form.
    tooltest::writeFile(home + "/code.txt", "old\nsecond line\n");
    r = run({"dialog", "password", script("set 1706 old\nclick 1\n")});
    EXPECT_EQ(picked(r.out, {"box", "passed", "end"}), "passed 1\nend ok\n");
    // rfind from position 0 matches only at the start of the file, so the clear first line must be
    // gone, not merely followed by the hash.
    EXPECT_EQ(tooltest::readFile(home + "/code.txt").rfind("pbkdf2-sha256$", 0), 0u);
    // The same password again, this time compared with the hashed form that the run before wrote.
    r = run({"dialog", "password", script("set 1706 old\nclick 1\n")});
    EXPECT_EQ(picked(r.out, {"passed"}), "passed 1\n");

    ASSERT_EQ(run({"password", "set", "s3cret"}).status, 0);
    // The first "click 1" fails without closing the dialog, so the script can go on to type the
    // right password. New and repeated entries that differ are refused in the same way, and
    // correcting 1708 alone is enough for the next OK.
    r = run({"dialog", "password",
             script("dump\nclick 1\nset 1706 s3cret\nclick 1577\nset 1707 new\nset 1708 nwe\nclick 1\n"
                    "set 1708 new\nclick 1\n")});
    ASSERT_EQ(r.status, 0) << r.err;
    // Changing the password ends with ok but reports passed 0: only a plain check of the password
    // grants.
    EXPECT_EQ(picked(r.out, {"1706", "1707", "box", "passed", "end"}),
              "1706 \"*\" en=1 chk=-1\n"
              "1707 \"*\" en=0 chk=-1\n"
              "box: Password Error!\n"
              "box: Enter a new password inconsistent\n"
              "passed 0\n"
              "end ok\n");
    // The new password grants; the old one no longer does.
    r = run({"dialog", "password", script("set 1706 s3cret\nclick 1\nset 1706 new\nclick 1\n")});
    EXPECT_EQ(picked(r.out, {"box", "passed", "end"}), "box: Password Error!\npassed 1\nend ok\n");
    EXPECT_EQ(tooltest::readFile(home + "/code.txt").rfind("pbkdf2-sha256$", 0), 0u);
    r = run({"dialog", "password", script("click 2\n")});
    EXPECT_EQ(picked(r.out, {"passed", "end"}), "passed 0\nend cancel\n");
}

TEST_F(ShellDialogsTool, ExtendOpRdJob)
{
    // A delay operation prints only its own time, 250 becoming 250000, while port and axis
    // operations stand between two delays of 300000. writePort 2 and 1 each set a different
    // argument of wEnExIO.
    const struct {
        std::vector<std::string> args;
        // The whole output, the closing position included. Speeds are divided by 60, so 600 gives
        // 10. In the Y case 20 + 50 = 70 is the position reported, while wLineTo gets the
        // transformed point: 2 * 10 = 20 and 70 + 5 = 75. Axis indexes 2 and 3 become axes 3 and 4
        // and leave the position alone, and with autoaxisMove=1 the height 30 replaces the 12.340.
        std::string out;
    } cases[] = {
        {{"(name=,type=1,delay=250)"}, "wAddDelay 250000\nposition 0.000 0.000\n"},
        {{"(name=p,type=0,writePort=2,writePortHighPulse=1)", "(name=,type=0,writePort=1,writePortHighPulse=1)"},
         "wAddDelay 300000\nwEnExIO 0 1 0 0\nwAddDelay 300000\n"
         "wAddDelay 300000\nwEnExIO 1 0 0 0\nwAddDelay 300000\nposition 0.000 0.000\n"},
        // Y by 50 from (10, 20), through a transformer that doubles x and
        // moves y by 5.
        {{"--pos", "10,20", "--transform", "2,0,0,0,1,5",
          "(name=,type=2,axisIndex=1,axisMoveDist=50.000,axisMoveSpeed=600.000,autoaxisMove=0,autoaxisMoveReverse=1)"},
         "wAddDelay 300000\nwSetForceEngVel 10\nwLineTo 20 75\nwAddDelay 300000\nposition 10.000 70.000\n"},
        // The automatic distance is the job height, negated with reverse.
        {{"--job-height", "30", "(name=,type=2,axisIndex=0,axisMoveDist=5.000,axisMoveSpeed=6000.000,"
                                "autoaxisMove=1,autoaxisMoveReverse=1)"},
         "wAddDelay 300000\nwSetForceEngVel 100\nwLineTo -30 0\nwAddDelay 300000\nposition -30.000 0.000\n"},
        {{"--job-height", "30", "(name=,type=2,axisIndex=3,axisMoveDist=12.340,axisMoveSpeed=120.000,"
                                "autoaxisMove=1,autoaxisMoveReverse=0)"},
         "wAddDelay 300000\nwSetAxisVel 2\nwAxisMove 4 30 0 2\nwAddDelay 300000\nposition 0.000 0.000\n"},
        {{"(name=,type=2,axisIndex=2,axisMoveDist=-1.500,axisMoveSpeed=60.000,autoaxisMove=0,autoaxisMoveReverse=0)"},
         "wAddDelay 300000\nwSetAxisVel 1\nwAxisMove 3 -1.5 0 2\nwAddDelay 300000\nposition 0.000 0.000\n"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"extendop", "rdjob", "ops.rd"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const ToolRun r = run(args);
        EXPECT_EQ(r.status, 0) << r.err;
        // The last argument is the operation's text, which tells the failing case apart from the
        // others.
        EXPECT_EQ(r.out, c.out) << c.args.back();
    }
    // Calls refused with status 2: no operation at all, a --pos with one number instead of two,
    // and an operation without its parentheses.
    EXPECT_EQ(run({"extendop", "rdjob", "ops.rd"}).status, 2);
    EXPECT_EQ(run({"extendop", "rdjob", "ops.rd", "--pos", "1", "(name=,type=1,delay=1)"}).status, 2);
    EXPECT_EQ(run({"extendop", "rdjob", "ops.rd", "type=1"}).status, 2);
}

} // namespace
