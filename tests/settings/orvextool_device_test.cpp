// orvextool device: create, list, show and remove on a program folder of
// their own.
#include "orvextool_run.h"

#include <filesystem>
#include <string>

using namespace tooltest;

TEST_F(OrvextoolTest, DeviceCreateListShowRemove)
{
    ToolRun r = run({"device", "create", "--type", "56140000", "--name", "Wé"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "0\n");
    r = run({"device", "create", "--type", "52220000", "--name", "rd", "--ip", "10.1.2.3"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "1\n");
    EXPECT_EQ(run({"device", "create", "--type", "68140000", "--name", "g"}).out, "2\n");

    // A name in use and malformed arguments are refused; nothing changes.
    r = run({"device", "create", "--type", "1", "--name", "rd"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("exists"), std::string::npos);
    for (const std::vector<std::string>& bad :
         {std::vector<std::string>{"device", "create", "--type", "5x", "--name", "n"},
          {"device", "create", "--type", "5", "--name", "n", "--ip", "1.2.3.256"},
          {"device", "create", "--type", "5", "--name", "n", "--ip", "1.2.3"},
          {"device", "create", "--name", "n"},
          {"device", "show", "x"},
          {"device", "frob"}}) {
        r = run(bad);
        EXPECT_EQ(r.status, 2) << bad[1];
        EXPECT_TRUE(r.out.empty());
        EXPECT_FALSE(r.err.empty());
    }
    EXPECT_EQ(run({"device", "show", "3"}).status, 1);

    EXPECT_EQ(run({"device", "list"}).out,
              "0\t56140000\tW-TORQ-OX\tWé\n1\t52220000\tNRTD-KE\trd\n2\t68140000\tG-TORQ-OX\tg\t*\n");
    r = run({"device", "show", "1"});
    EXPECT_EQ(r.out, "id=1\nname=rd\ntype=52220000\nfamily=52\nedition=22\nmodel=NRTD-KE\nfirmware=KE\\NORMAL\n"
                     "tests=asksDefaultParameters isNrtdKe isRdController\nmotors=X Y U Z\n"
                     "advanced=CKRDOthersSetting\nmaxcut=1666.667\nmaxengrave=1666.667\nworkarea=600x600\n"
                     "paramfile=" +
                         home + "/Syspara.USP\n");
    // 10.1.2.3 as the signed 32-bit number the network file keeps.
    EXPECT_NE(readFile(home + "/ini/Device/1/NetSetting.ini").find("Ipaddress=167838211"), std::string::npos);
    r = run({"device", "show", "0"});
    EXPECT_NE(r.out.find("\ntests=isWTorqOx isOwnController\nmotors=X Y U\nadvanced=none\nmaxcut=1666.667\n"),
              std::string::npos);

    // Removing device 1 of 3: folder 1 goes, folder 2 becomes 1, the current
    // index becomes 0.
    ASSERT_EQ(run({"device", "remove", "1"}).status, 0);
    EXPECT_EQ(run({"device", "list"}).out, "0\t56140000\tW-TORQ-OX\tWé\t*\n1\t68140000\tG-TORQ-OX\tg\n");
    EXPECT_FALSE(std::filesystem::exists(home + "/ini/Device/2"));
    EXPECT_TRUE(std::filesystem::exists(home + "/ini/Device/1/TWYSetting.ini"));
}

TEST_F(OrvextoolTest, DeviceConnectOpensTheRdConnection)
{
    ASSERT_EQ(run({"device", "create", "--type", "52220000", "--name", "rd", "--ip", "192.168.10.100"}).status, 0);
    ASSERT_EQ(run({"device", "create", "--type", "52220000", "--name", "far", "--ip", "192.168.10.7"}).status, 0);
    ASSERT_EQ(run({"device", "create", "--type", "56140000", "--name", "own"}).status, 0);
    ToolRun r = run({"device", "connect", "0"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "connected\n");
    // The log's last entry is the total of the one successful try.
    const std::string log = readFile(home + "/log.tmp");
    EXPECT_EQ(log.compare(0, 2, "\xff\xfe"), 0);
    std::string ascii;
    for (size_t i = 2; i < log.size(); i += 2)
        ascii += log[i];
    EXPECT_NE(ascii.find("Total: ->192.168.10.100 "), std::string::npos);
    EXPECT_NE(ascii.find("ms Success\r\n"), std::string::npos);
    EXPECT_EQ(ascii.find("Result: "), std::string::npos);

    r = run({"device", "connect", "1"});  // nobody answers there
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "failed\n");
    r = run({"device", "connect", "2"});  // an own controller has no RD link
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "failed\n");
}

// A device of a type code outside the controller families the program
// drives is created and listed back as it was made (families 90 and 99 are
// "OX" for every edition but 22; a family's cell outside its editions has no
// name), with its motors' 600 x 600 mm work area. Only a text that is not a
// whole number in the int range is refused, as the device record refuses it.
TEST_F(OrvextoolTest, DevicesOfAnyWholeTypeCodeReadBack)
{
    for (const char* code : {"99140000", "99220000", "57240000", "-99140000"})
        ASSERT_EQ(run({"device", "create", "--type", code, "--name", std::string("d") + code}).status, 0) << code;
    const std::string listed = "0\t99140000\tOX\td99140000\n1\t99220000\tGU-TORQ-KE\td99220000\n"
                               "2\t57240000\t\td57240000\n3\t-99140000\t\td-99140000\t*\n";
    EXPECT_EQ(run({"device", "list"}).out, listed);
    const std::string shown = run({"device", "show", "2"}).out;
    EXPECT_NE(shown.find("\nfamily=57\nedition=24\nmodel=\nfirmware=UnKnown\\FYN\n"), std::string::npos) << shown;
    EXPECT_NE(shown.find("\nmotors=X Y U Z\n"), std::string::npos) << shown;
    EXPECT_NE(shown.find("\nworkarea=600x600\n"), std::string::npos) << shown;
    for (const char* bad : {"", "5x", "+", "1.5", "2147483648", "-2147483649"}) {
        const ToolRun r = run({"device", "create", "--type", bad, "--name", "refused"});
        EXPECT_EQ(r.status, 2) << "'" << bad << "'";
        EXPECT_NE(r.err.find("bad type code"), std::string::npos) << r.err;
    }
    EXPECT_EQ(run({"device", "list"}).out, listed);
}

// A device file found damaged is told on standard error (naming the file,
// "are" for the process lists), the file is left as it is, and however many
// runs read it, one copy of it is kept. The list, which uses only the
// devices' names and types, runs as usual; the resave, which writes every
// record back, ends with status 2.
TEST_F(OrvextoolTest, DamagedDeviceFilesAreToldKeptOnceAndLeftAsTheyAre)
{
    ASSERT_EQ(run({"device", "create", "--type", "68140000", "--name", "g"}).status, 0);
    const std::string folder = home + "/ini/Device/0/";
    struct Case {
        const char* file;
        const char* text;
    };
    for (const Case& c : {Case{"ProcessCtrl", "are damaged ("}, Case{"MotorSetting.ini", "are damaged ("},
                          Case{"EnergyTable/table0.txt", "is damaged ("}}) {
        SCOPED_TRACE(c.file);
        const std::string whole = readFile(folder + c.file);
        ASSERT_GT(whole.size(), 10u);
        const std::string cut = whole.substr(0, whole.size() / 2);
        writeFile(folder + c.file, cut);
        for (int i = 0; i < 2; ++i) {
            ToolRun r = run({"device", "list"});
            EXPECT_EQ(r.status, 0);
            EXPECT_EQ(r.out, "0\t68140000\tG-TORQ-OX\tg\t*\n");
            EXPECT_NE(r.err.find(folder + c.file + " " + c.text), std::string::npos) << r.err;
            EXPECT_EQ(r.err.find("()"), std::string::npos) << r.err;
            r = run({"settings", "resave"});
            EXPECT_EQ(r.status, 2) << r.err;
        }
        EXPECT_EQ(readFile(folder + c.file), cut);
        int copies = 0;
        const std::filesystem::path path(folder + c.file);
        for (const auto& e : std::filesystem::directory_iterator(path.parent_path()))
            if (e.path().filename().string().rfind(path.filename().string() + ".damaged-", 0) == 0) {
                ++copies;
                EXPECT_EQ(readFile(e.path().string()), cut);
            }
        EXPECT_EQ(copies, 1);
        writeFile(folder + c.file, whole);
        EXPECT_EQ(run({"device", "list"}).status, 0);
    }
}

// A device told "not used" (its Device.ini holds no type code) is listed as
// such and no command builds on it: a job compiled or sent for it, its
// connect and its settings pages are refused with exit 1, naming the
// device, the file and why; nothing is written.
TEST_F(OrvextoolTest, ADeviceNotUsedIsNeitherCompiledForNorOffered)
{
    ASSERT_EQ(run({"device", "create", "--type", "90140000", "--name", "good"}).status, 0);
    ASSERT_EQ(run({"device", "create", "--type", "90140000", "--name", "typeless"}).status, 0);
    ASSERT_EQ(run({"ini", "delete", "ini/Device/1/Device.ini", "Deviceinfo", "DeviceType"}).status, 0);
    ASSERT_EQ(run({"lgp", "gen", "dot", "m_dGridWidth=20", "m_dGridHeight=20", "-o", "grid.dru"}).status, 0);
    const std::string device = home + "/ini/Device/1/Device.ini";
    const std::string made = readFile(device);
    ToolRun r = run({"device", "list"});
    EXPECT_NE(r.out.find("1\t0\t"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("typeless\tnot used\n"), std::string::npos) << r.out;
    const std::string why = "device 1 \"typeless\" is not used: its record " + device +
                            " is damaged (it holds no device type (\"DeviceType\"))";
    for (const std::vector<std::string>& command :
         {std::vector<std::string>{"job", "compile", "grid.dru", "-o", "typeless.vru", "--device", "1"},
          std::vector<std::string>{"device", "connect", "1"},
          std::vector<std::string>{"machine-settings", "page", "laser", "--device", "1", "record"}}) {
        SCOPED_TRACE(command[0] + " " + command[1]);
        r = run(command);
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_NE(r.err.find(why), std::string::npos) << r.err;
    }
    EXPECT_FALSE(std::filesystem::exists(home + "/typeless.vru"));
    EXPECT_EQ(readFile(device), made);
    // The device used compiles as before.
    r = run({"job", "compile", "grid.dru", "-o", "good.vru", "--device", "0"});
    EXPECT_EQ(r.status, 0) << r.err;
}
