// orvextool run as a program: each command's output and exit code, one line
// a step, on a fresh program folder.
#include "platform/path_map.h"
#include "tools/tool_steps.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using toolsteps::Step;

// The rows form one session: what a row reads was stored by rows above it, in the ini file, the
// registry file or the profile. Moving, adding or dropping a row can therefore change what later
// ones must print, such as the recent list or the registry dump.
TEST(Orvextool, CommandTable)
{
    const std::string home = platform::programFolder();
    // The settings folder must exist before the first row, since ini set fails where the folder is
    // missing: the row for no/folder/x.ini expects exit code 1.
    std::filesystem::create_directories(home + "ini/Setting");
    // Other tests of this executable save the settings and the registry
    // into the same home; the steps below expect files of their own keys.
    std::filesystem::remove(home + "ini/Setting/Setting.ini");
    // Removing a file that is not there only returns false, so a first run in a new home gets past
    // this as well.
    std::filesystem::remove(home + "registry.reg");
    // Arguments, exit code, output. Registry values print as type, byte count and bytes in memory
    // order: 450 is 0x1c2, so get shows c2010000 while dump writes dword:000001c2; A"b is three
    // UTF-16 units and a terminator, 8 bytes. With --size 3 the 4-byte value does not fit, and the
    // needed size comes back with exit code 4. Exit code 3 marks a missing key or value. The
    // recent list compares paths without case, so /DOCS/A.dru replaces /docs/a.dru and moves to
    // the front.
    const std::vector<Step> steps = {
        {{"ini", "set", "ini\\Setting\\Setting.ini", "OPERTION", "OpenSplash", "1"}, 0, ""},
        {{"ini", "set", "ini\\Setting\\Setting.ini", "OPERTION", "Version", "0"}, 0, ""},
        {{"ini", "get", "INI/setting/setting.ini", "operTion", "openSplash"}, 0, "1\n"},
        {{"ini", "get", "--size", "2", "ini/Setting/Setting.ini", "OPERTION"}, 0, ""},  // cut list
        {{"ini", "get", "ini/Setting/Setting.ini", "OPERTION"}, 0, "OpenSplash\nVersion\n"},
        {{"ini", "get", "ini/Setting/Setting.ini", "NONE", "Key", "fallback"}, 0, "fallback\n"},
        {{"ini", "sections", "ini/Setting/Setting.ini"}, 0, "OPERTION\n"},
        {{"ini", "delete", "ini/Setting/Setting.ini", "OPERTION", "Version"}, 0, ""},
        {{"ini", "get", "ini/Setting/Setting.ini", "OPERTION"}, 0, "OpenSplash\n"},
        {{"ini", "set", "no/folder/x.ini", "S", "k", "v"}, 1, ""},
        {{"ini", "set", "x.ini", "S", "bad=key", "v"}, 1, ""},
        {{"ini", "get"}, 2, ""},
        {{"reg", "set", "HKCU\\Software\\Kelm\\Orvex", "min_engrave_dpi", "dword", "450"}, 0, ""},
        {{"reg", "get", "HKEY_CURRENT_USER\\software\\kelm\\orvex", "MIN_ENGRAVE_DPI"}, 0, "REG_DWORD 4 c2010000\n"},
        {{"reg", "get", "--size", "3", "HKCU\\Software\\Kelm\\Orvex", "min_engrave_dpi"}, 4, "4\n"},
        {{"reg", "get", "HKCU\\Software\\Kelm\\Orvex", "missing"}, 3, ""},
        {{"reg", "get", "HKCU\\Software\\Nope", "x"}, 3, ""},
        {{"reg", "set", "HKCU\\Software\\Kelm\\Orvex", "LowAcceleration", "double", "300"}, 0, ""},
        {{"reg", "get", "HKCU\\Software\\Kelm\\Orvex", "LowAcceleration"}, 0, "REG_BINARY 8 0000000000c07240\n"},
        {{"reg", "set", "HKCU\\Software\\Kelm\\Orvex", "@", "sz", "A\"b"}, 0, ""},
        {{"reg", "get", "HKCU\\Software\\Kelm\\Orvex", "@"}, 0, "REG_SZ 8 4100220062000000\n"},
        {{"reg", "set", "HKCU\\Software\\Kelm\\Orvex", "e", "binary", ""}, 0, ""},
        {{"reg", "get", "HKCU\\Software\\Kelm\\Orvex", "e"}, 0, "REG_BINARY 0 -\n"},
        {{"reg", "set", "HKCU\\Software\\Kelm\\Orvex", "q", "hex(b)", "01,00,00,00,00,00,00,00"}, 0, ""},
        {{"reg", "get", "HKCU\\Software\\Kelm\\Orvex", "q"}, 0, "REG_QWORD 8 0100000000000000\n"},
        {{"reg", "delete", "HKCU\\Software\\Kelm\\Orvex", "q"}, 0, ""},
        {{"reg", "delete", "HKCU\\Software\\Kelm\\Orvex", "e"}, 0, ""},
        {{"reg", "dump", "HKCU\\Software\\Kelm"}, 0,
         "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\Software\\Kelm]\r\n\r\n"
         "[HKEY_CURRENT_USER\\Software\\Kelm\\Orvex]\r\n\"min_engrave_dpi\"=dword:000001c2\r\n"
         "\"LowAcceleration\"=hex:00,00,00,00,00,c0,72,40\r\n@=\"A\\\"b\"\r\n\r\n"},
        {{"reg", "delete", "HKCU\\Software\\Kelm"}, 0, ""},
        {{"reg", "dump", "HKCU\\Software\\Kelm"}, 3, ""},
        {{"reg", "set", "HKXX\\a", "n", "dword", "1"}, 2, ""},
        {{"profile", "recent", "add", "/docs/a.dru"}, 0, "/docs/a.dru\n"},
        {{"profile", "recent", "add", "/docs/b.dru"}, 0, "/docs/b.dru\n/docs/a.dru\n"},
        {{"profile", "recent", "add", "/DOCS/A.dru"}, 0, "/DOCS/A.dru\n/docs/b.dru\n"},
        {{"profile", "recent"}, 0, "/DOCS/A.dru\n/docs/b.dru\n"},
        {{"profile", "set", "Settings", "Count", "int", "-3"}, 0, ""},
        {{"profile", "get", "Settings", "Count"}, 0, "-3\n"},
        {{"profile", "set", "Settings", "Name", "str", "x y"}, 0, ""},
        {{"profile", "get", "Settings", "Name"}, 0, "x y\n"},
        {{"profile", "get", "Settings", "None"}, 3, ""},
        {{"path", "C:\\job.txt"}, 0, home + "dump/job.txt\n"},
        {{"path", "INI\\\\SETTING\\setting.ini"}, 0, home + "ini/Setting/Setting.ini\n"},
        {{"string", "63469", "/x/code.txt"}, 0, "/x/code.txt does not exist.\n"},
        {{"string", "128"}, 0, "Orvex\n"},
        {{"string", "7"}, 1, ""},
        {{"string", "abc"}, 2, ""},
        {{"nosuch"}, 2, ""},
    };
    // The values q and e are deleted before the dump, which is why it lists three values; deleting
    // the Kelm key takes its Orvex subkey along, so the dump after it exits with 3.
    toolsteps::runSteps(steps);
}

} // namespace

// Relative paths on the command line start at the working folder, as for
// any command-line program, whichever command takes them; the program's
// own files stay in its folder.
TEST(Orvextool, RelativePathsStartAtTheWorkingFolder)
{
    const std::string home = platform::programFolder();
    // The working folder lies inside the program folder but differs from it, so a file placed by
    // the wrong rule turns up at another path and the checks in the loop notice.
    const std::string work = home + "work/";
    std::filesystem::create_directories(work);
    // Here out is only the start of what the command must print, and made is null for a command
    // that writes no file.
    struct Case {
        std::vector<std::string> args;
        std::string out;
        const char* made;  // the file the command writes, relative to the working folder
    };
    // The order counts: roundtrip reads the rel.dru that new wrote, and ini get reads the key set
    // one row above. An empty out accepts any output, and "history undo=" leaves the rest of the
    // text open.
    const Case cases[] = {
        {{"doc", "new", "rel.dru"}, "", "rel.dru"},
        {{"doc", "roundtrip", "rel.dru", "sub_copy.dru"}, "", "sub_copy.dru"},
        {{"ini", "set", "rel.ini", "S", "k", "v"}, "", "rel.ini"},
        {{"ini", "get", "rel.ini", "S", "k"}, "v\n", nullptr},
        {{"order", "rel.txt", "bands", "-o", "ordered.txt"}, "history undo=", "ordered.txt"},
    };
    // A drawing in the text form with one line, for the ordering.
    std::ofstream(work + "rel.txt") << "verMajor=1,verMinor=5,root=CKRootCompound(cl=CKObList("
                                       "e=CKPath(clr=0,sx=0,sy=0,sl=CKObList(e=CKLineTo(x=10,y=0)))))\n";
    for (const Case& c : cases) {
        int rc = -1;
        const std::string out = toolsteps::runToolIn(work, c.args, rc);
        EXPECT_EQ(rc, 0) << c.args[0] << " " << c.args[1];
        // Cutting from position 0 never throws, so an output shorter than expected just compares
        // unequal.
        EXPECT_EQ(out.substr(0, c.out.size()), c.out) << c.args[0] << " " << c.args[1];
        // Finding the file in the working folder is half the proof; its absence from the program
        // folder shows that no second copy was written there.
        if (c.made != nullptr) {
            EXPECT_TRUE(std::filesystem::exists(work + c.made)) << c.made;
            EXPECT_FALSE(std::filesystem::exists(home + c.made)) << c.made;
        }
    }
    // "path" names the program's own files: relative to its folder.
    int rc = -1;
    EXPECT_EQ(toolsteps::runToolIn(work, {"path", "ini/Setting/Setting.ini"}, rc), home + "ini/Setting/Setting.ini\n");
    // The help says so.
    const std::string help = toolsteps::runToolIn(work, {"help"}, rc);
    EXPECT_EQ(rc, 0);
    EXPECT_NE(help.find("relative paths start at the working folder"), std::string::npos) << help;
}
