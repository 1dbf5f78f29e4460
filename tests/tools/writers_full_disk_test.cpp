// The tools' writers of documents, exports and jobs on a full disk: the
// outputs' folder a small tmpfs filled to the last byte (in a mount
// namespace of its own, where the system allows one), each output there
// already. Every command fails, names its file, and leaves the earlier file
// byte for byte with nothing beside it: G-code, AI and DXF exports, an ARM
// job compiled and one saved as an offline file, and an RD job saved as an
// offline file and built.
#include "platform/path_map.h"
#include "tools/tool_steps.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

namespace {

using toolsteps::fileBytes;

const std::string kShapetool = std::string(ORVEX_BIN_DIR) + "/shapetool";
const std::string kSample = std::string(ORVEX_TEST_DATA) + "/../../samples/drawing.txt";

} // namespace

TEST(WritersFullDisk, EveryOutputIsKeptWhenItCannotBeWritten)
{
    const std::string dir = platform::programFolder() + "writers-full-disk/";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir + "home");
    std::filesystem::create_directories(dir + "disk");
    std::ofstream(dir + "home/two.dxf", std::ios::binary)
        << "0\nSECTION\n2\nENTITIES\n0\nLINE\n8\n0\n62\n1\n10\n0\n20\n0\n11\n40\n21\n0\n"
           "0\nLINE\n8\n0\n62\n5\n10\n0\n20\n10\n11\n40\n21\n30\n0\nENDSEC\n0\nEOF\n";
    const char* outputs[] = {"out.tap", "out.ai", "out.dxf", "compiled.vru", "offline.VRU", "offline.rd", "built.rd"};
    // Inside the namespace: the settings and the document outside the disk,
    // the earlier outputs on it, the disk filled, each command run again;
    // what they said and left is copied out.
    const std::string script =
        "set -u\n"
        "home=\"$1\"; disk=\"$2\"; out=\"$3\"; orvextool=\"$4\"; shapetool=\"$5\"; sample=\"$6\"\n"
        "mount -t tmpfs -o size=1m tmpfs \"$disk\" || exit 77\n"
        "export ORVEX_HOME=\"$home\"\n"
        "\"$orvextool\" doc roundtrip \"$home/two.dxf\" \"$home/two.dru\" >/dev/null 2>&1 || exit 2\n"
        "\"$orvextool\" device create --type 59140000 --name Arm >/dev/null 2>&1 || exit 3\n"
        "\"$orvextool\" device create --type 90220000 --name Rd >/dev/null 2>&1 || exit 3\n"
        "index() { \"$orvextool\" device list | awk -F '\\t' -v n=\"$1\" '{for (i = 2; i <= NF; ++i) if ($i == n) "
        "print $1}'; }\n"
        "arm=$(index Arm); rd=$(index Rd)\n"
        "[ -n \"$arm\" ] && [ -n \"$rd\" ] || exit 4\n"
        "for f in out.tap out.ai out.dxf compiled.vru offline.VRU offline.rd built.rd; do\n"
        "  printf 'the earlier %s\\n' \"$f\" >\"$disk/$f\"; cp \"$disk/$f\" \"$out/$f.before\"\n"
        "done\n"
        "dd if=/dev/zero of=\"$disk/fill\" bs=4k >/dev/null 2>&1\n"
        "run() {\n"
        "  name=\"$1\"; shift; \"$@\" >\"$out/$name.out\" 2>\"$out/$name.err\"; echo $? >\"$out/$name.status\"\n"
        "}\n"
        "run out.tap \"$shapetool\" save-tap \"$sample\" -o \"$disk/out.tap\"\n"
        "run out.ai \"$shapetool\" save-ai \"$sample\" -o \"$disk/out.ai\"\n"
        "run out.dxf \"$shapetool\" save-dxf \"$sample\" -o \"$disk/out.dxf\"\n"
        "run compiled.vru \"$orvextool\" job compile \"$home/two.dru\" --device \"$arm\" -o \"$disk/compiled.vru\"\n"
        "run offline.VRU \"$orvextool\" job offline \"$home/two.dru\" --device \"$arm\" -o \"$disk/offline.VRU\"\n"
        "run offline.rd \"$orvextool\" job offline \"$home/two.dru\" --device \"$rd\" -o \"$disk/offline.rd\"\n"
        "run built.rd \"$orvextool\" rd build \"$home/two.dru\" --device \"$rd\" -o \"$disk/built.rd\"\n"
        "for f in out.tap out.ai out.dxf compiled.vru offline.VRU offline.rd built.rd; do\n"
        "  cp \"$disk/$f\" \"$out/$f.after\"\n"
        "done\n"
        "ls -a \"$disk\" >\"$out/listing\"\n";
    std::string output;
    int exitCode = -1;
    if (!toolsteps::runInMountNamespace(
            dir, script, {dir + "home", dir + "disk", dir, toolsteps::kTool, kShapetool, kSample}, output, exitCode))
        GTEST_SKIP() << "no mount namespace with a tmpfs here (" << exitCode << "): " << output;
    ASSERT_EQ(exitCode, 0) << output;

    for (const char* name : outputs) {
        SCOPED_TRACE(name);
        const std::string said = fileBytes(dir + name + ".out") + fileBytes(dir + name + ".err");
        EXPECT_NE(fileBytes(dir + name + ".status"), "0\n") << said;
        EXPECT_NE(said.find(dir + "disk/" + name), std::string::npos) << said;
        EXPECT_EQ(fileBytes(dir + name + ".after"), fileBytes(dir + name + ".before"));
        EXPECT_FALSE(fileBytes(dir + name + ".before").empty());
    }
    // Nothing beside them: no new file of a write that failed.
    std::istringstream listing(fileBytes(dir + "listing"));
    int names = 0;
    for (std::string name; std::getline(listing, name); ++names)
        EXPECT_TRUE(name == "." || name == ".." || name[0] != '.') << name;
    EXPECT_EQ(names, 2 + 1 + static_cast<int>(std::size(outputs)));
}
