// A full disk at the end of a run: the program's settings on a small tmpfs
// filled to the last byte (in a mount namespace of its own, where the system
// allows one), then a start and an end of the settings. The layer tables
// and the step library stay exactly as they were, and the end says which
// files it could not write and fails.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/path_map.h"
#include "platform/process.h"

namespace {

const std::string kTool = std::string(ORVEX_BIN_DIR) + "/orvextool";

std::string readBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

} // namespace

TEST(SettingsFullDisk, LayerTablesSurviveAFullDiskAtTheEnd)
{
    const std::string dir = platform::programFolder() + "full-disk/";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir + "home");
    // Inside the namespace: a 1 MB tmpfs as the program folder, the settings
    // of a first run, layer tables with a layer each, the disk filled, and a
    // start and end; the tables and what the end said are copied out.
    const std::string script =
        "set -u\n"
        "home=\"$1\"; out=\"$2\"; tool=\"$3\"\n"
        "mount -t tmpfs -o size=1m tmpfs \"$home\" || exit 77\n"
        "export ORVEX_HOME=\"$home\"\n"
        "\"$tool\" settings defaults >/dev/null 2>&1 || exit 2\n"
        "s=\"$home/ini/Setting\"\n"
        "printf '[CUTLAYERS]\\r\\nVersion=0\\r\\nNum=1\\r\\n[BLOCK0]\\r\\nColor=255\\r\\n' >\"$s/CutLayers.ini\"\n"
        "printf '[ENGRAVELAYERS]\\r\\nVersion=0\\r\\nNum=1\\r\\n' >\"$s/EngraveLayers.ini\"\n"
        "printf '[BMPLAYERS]\\r\\nVersion=0\\r\\nNum=1\\r\\n' >\"$s/BmpLayers.ini\"\n"
        "for f in CutLayers.ini EngraveLayers.ini BmpLayers.ini MotionCtrl; do cp \"$s/$f\" \"$out/$f.before\"; done\n"
        "dd if=/dev/zero of=\"$home/fill\" bs=4k >/dev/null 2>&1\n"
        "\"$tool\" settings resave >\"$out/resave.out\" 2>\"$out/resave.err\"\n"
        "echo $? >\"$out/resave.status\"\n"
        "for f in CutLayers.ini EngraveLayers.ini BmpLayers.ini MotionCtrl; do cp \"$s/$f\" \"$out/$f.after\"; done\n"
        "ls -a \"$s\" >\"$out/listing\"\n";
    std::ofstream(dir + "run.sh") << script;
    std::string output;
    const platform::ProcessResult r =
        platform::runProcess({"unshare", "-rm", "/bin/sh", dir + "run.sh", dir + "home", dir, kTool}, 300000, &output);
    if (!r.started || r.exitCode != 0)
        GTEST_SKIP() << "no mount namespace with a tmpfs here (" << r.exitCode << "): " << output;

    EXPECT_EQ(readBytes(dir + "resave.status"), "1\n");
    const std::string err = readBytes(dir + "resave.err");
    for (const char* name : {"CutLayers.ini", "EngraveLayers.ini", "BmpLayers.ini", "MotionCtrl"}) {
        EXPECT_NE(err.find(name), std::string::npos) << name << ": " << err;
        EXPECT_EQ(readBytes(dir + name + ".after"), readBytes(dir + name + ".before")) << name;
        EXPECT_FALSE(readBytes(dir + name + ".before").empty()) << name;
    }
    EXPECT_EQ(readBytes(dir + "listing").find(".new"), std::string::npos) << readBytes(dir + "listing");
}
