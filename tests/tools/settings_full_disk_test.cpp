// A full disk at the end of a run: the program's settings on a small tmpfs
// filled to the last byte (in a mount namespace of its own, where the system
// allows one), then a start and an end of the settings. The layer tables
// and the step library stay exactly as they were, and the end says which
// files it could not write and fails. The tool's other writers of settings
// (a new device, a history edit box's texts) fail the same way on a full
// disk or a read-only file, never reporting success.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/path_map.h"
#include "platform/process.h"
#include "tools/tool_steps.h"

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
    // of a first run, layer tables whole but not in the writer's own bytes
    // (a blank line at their end), the disk filled, and a start and end; the
    // tables and what the end said are copied out.
    const std::string script =
        "set -u\n"
        "home=\"$1\"; out=\"$2\"; tool=\"$3\"\n"
        "mount -t tmpfs -o size=1m tmpfs \"$home\" || exit 77\n"
        "export ORVEX_HOME=\"$home\"\n"
        "\"$tool\" settings defaults >/dev/null 2>&1 || exit 2\n"
        "s=\"$home/ini/Setting\"\n"
        "for f in CutLayers.ini EngraveLayers.ini BmpLayers.ini; do printf '\\r\\n' >>\"$s/$f\"; done\n"
        "for f in CutLayers.ini EngraveLayers.ini BmpLayers.ini MotionCtrl; do cp \"$s/$f\" \"$out/$f.before\"; done\n"
        "dd if=/dev/zero of=\"$home/fill\" bs=4k >/dev/null 2>&1\n"
        "\"$tool\" settings resave >\"$out/resave.out\" 2>\"$out/resave.err\"\n"
        "echo $? >\"$out/resave.status\"\n"
        "for f in CutLayers.ini EngraveLayers.ini BmpLayers.ini MotionCtrl; do cp \"$s/$f\" \"$out/$f.after\"; done\n"
        "ls -a \"$s\" >\"$out/listing\"\n";
    std::string output;
    int exitCode = -1;
    if (!toolsteps::runInMountNamespace(dir, script, {dir + "home", dir, kTool}, output, exitCode))
        GTEST_SKIP() << "no mount namespace with a tmpfs here (" << exitCode << "): " << output;
    ASSERT_EQ(exitCode, 0) << "a step before the full disk failed: " << output;

    EXPECT_EQ(readBytes(dir + "resave.status"), "1\n");
    const std::string err = readBytes(dir + "resave.err");
    // The tables differ from what the save writes (its own form) and could
    // not be written; the step library holds what the save would write, so
    // it is not written at all and not named.
    for (const char* name : {"CutLayers.ini", "EngraveLayers.ini", "BmpLayers.ini", "MotionCtrl"}) {
        EXPECT_EQ(err.find(name) != std::string::npos, std::string(name) != "MotionCtrl") << name << ": " << err;
        EXPECT_EQ(readBytes(dir + name + ".after"), readBytes(dir + name + ".before")) << name;
        EXPECT_FALSE(readBytes(dir + name + ".before").empty()) << name;
    }
    EXPECT_EQ(readBytes(dir + "listing").find(".new"), std::string::npos) << readBytes(dir + "listing");
}

TEST(SettingsFullDisk, ToolWritesOfSettingsFailOnAFullDisk)
{
    const std::string dir = platform::programFolder() + "full-disk-tool/";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir + "home");
    const std::string script =
        "set -u\n"
        "home=\"$1\"; out=\"$2\"; tool=\"$3\"\n"
        "mount -t tmpfs -o size=1m tmpfs \"$home\" || exit 77\n"
        "export ORVEX_HOME=\"$home\"\n"
        "\"$tool\" settings defaults >/dev/null 2>&1 || exit 2\n"
        "\"$tool\" edithistory 900 1 --add first >/dev/null 2>&1 || exit 3\n"
        "s=\"$home/ini/Setting\"\n"
        "cp \"$s/KEditSetting.ini\" \"$out/history.before\"\n"
        "dd if=/dev/zero of=\"$home/fill\" bs=4k >/dev/null 2>&1\n"
        "\"$tool\" device create --type 56140000 --name full >\"$out/create.out\" 2>\"$out/create.err\"\n"
        "echo $? >\"$out/create.status\"\n"
        "\"$tool\" edithistory 900 1 --add second >\"$out/history.out\" 2>\"$out/history.err\"\n"
        "echo $? >\"$out/history.status\"\n"
        "cp \"$s/KEditSetting.ini\" \"$out/history.after\"\n"
        "rm \"$home/fill\"\n"
        "\"$tool\" device list >\"$out/list.out\" 2>&1\n"
        "ls \"$home/ini/Device\" >\"$out/devices\" 2>&1\n";
    std::string output;
    int exitCode = -1;
    if (!toolsteps::runInMountNamespace(dir, script, {dir + "home", dir, kTool}, output, exitCode))
        GTEST_SKIP() << "no mount namespace with a tmpfs here (" << exitCode << "): " << output;
    ASSERT_EQ(exitCode, 0) << "a step before the full disk failed: " << output;

    EXPECT_EQ(readBytes(dir + "create.status"), "1\n") << readBytes(dir + "create.out");
    EXPECT_EQ(readBytes(dir + "create.out"), "") << "no device id is printed";
    EXPECT_NE(readBytes(dir + "create.err").find("Device.ini"), std::string::npos) << readBytes(dir + "create.err");
    // The device is not created: nothing of it is left for the next start
    // to read as a device.
    EXPECT_EQ(readBytes(dir + "list.out"), "") << readBytes(dir + "devices");
    EXPECT_EQ(readBytes(dir + "devices").find('0'), std::string::npos) << readBytes(dir + "devices");
    EXPECT_EQ(readBytes(dir + "history.status"), "1\n");
    EXPECT_NE(readBytes(dir + "history.err").find("KEditSetting.ini"), std::string::npos)
        << readBytes(dir + "history.err");
    EXPECT_EQ(readBytes(dir + "history.after"), readBytes(dir + "history.before"));
}

// A settings file the user made read-only is not replaced by the tool
// either, whoever runs it: it is named as read-only and the command fails.
TEST(SettingsFullDisk, ToolWritesOfSettingsRefuseAReadOnlyFile)
{
    const std::string home = platform::programFolder() + "read-only-tool";
    std::filesystem::remove_all(home);
    const auto run = [&](const std::vector<std::string>& args, std::string& said) {
        std::vector<std::string> argv = {"/bin/sh", "-c",
                                         "ORVEX_HOME=\"$1\"; export ORVEX_HOME; shift; exec \"$0\" \"$@\" 2>&1",
                                         kTool, home};
        argv.insert(argv.end(), args.begin(), args.end());
        const platform::ProcessResult r = platform::runProcess(argv, 300000, &said);
        return r.exitCode;
    };
    std::string said;
    ASSERT_EQ(run({"settings", "defaults"}, said), 0) << said;
    ASSERT_EQ(run({"edithistory", "900", "1", "--add", "first"}, said), 0) << said;
    const std::string history = home + "/ini/Setting/KEditSetting.ini";
    const std::string registry = home + "/registry.reg";
    const auto readOnly = std::filesystem::perms::owner_read | std::filesystem::perms::group_read;
    std::filesystem::permissions(history, readOnly);
    std::filesystem::permissions(registry, readOnly);
    const std::string historyBefore = readBytes(history);
    const std::string registryBefore = readBytes(registry);
    const std::string mark = " (read-only: make it writable to save into it)";

    EXPECT_EQ(run({"edithistory", "900", "1", "--add", "second"}, said), 1) << said;
    EXPECT_NE(said.find("\n" + history + mark), std::string::npos) << said;
    EXPECT_EQ(readBytes(history), historyBefore);

    // A new device makes itself the current one in the registry store: the
    // first is device 0, which the store names already (nothing to write),
    // the second changes it.
    EXPECT_EQ(run({"device", "create", "--type", "56140000", "--name", "first"}, said), 0) << said;
    EXPECT_EQ(run({"device", "create", "--type", "56140000", "--name", "second"}, said), 1) << said;
    EXPECT_NE(said.find("\n" + registry + mark), std::string::npos) << said;
    EXPECT_EQ(readBytes(registry), registryBefore);
    // Not made current, the second device is not created at all.
    said.clear();
    EXPECT_EQ(run({"device", "list"}, said), 0) << said;
    EXPECT_EQ(said.find("second"), std::string::npos) << said;
    EXPECT_NE(said.find("first"), std::string::npos) << said;
    EXPECT_FALSE(std::filesystem::exists(home + "/ini/Device/1")) << said;
    EXPECT_EQ(std::filesystem::status(registry).permissions() & std::filesystem::perms::all, readOnly);
}

// "settings defaults --replace" on a full disk: the new settings file and
// registry key are written before the old ones go, so a start and end that
// cannot write them leave both as they were (the program key with every
// value the operator set) and say so; with room again the replace is done.
TEST(SettingsFullDisk, DefaultsReplacedOnAFullDiskLeaveTheOldFiles)
{
    const std::string dir = platform::programFolder() + "full-disk-replace/";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir + "home");
    const std::string script =
        "set -u\n"
        "home=\"$1\"; out=\"$2\"; tool=\"$3\"\n"
        "mount -t tmpfs -o size=1m tmpfs \"$home\" || exit 77\n"
        "export ORVEX_HOME=\"$home\"\n"
        "\"$tool\" settings defaults >/dev/null 2>&1 || exit 2\n"
        "\"$tool\" reg set 'HKCU\\Software\\Kelm\\Orvex' ArmAAccelX dword 900 >/dev/null 2>&1 || exit 3\n"
        "\"$tool\" ini set \"$home/ini/Setting/Setting.ini\" OTHER PolygonSides 9 >/dev/null 2>&1 || exit 4\n"
        "cp \"$home/ini/Setting/Setting.ini\" \"$out/setting.before\"\n"
        "cp \"$home/registry.reg\" \"$out/registry.before\"\n"
        "dd if=/dev/zero of=\"$home/fill\" bs=4k >/dev/null 2>&1\n"
        "\"$tool\" settings defaults --replace >\"$out/replace.out\" 2>\"$out/replace.err\"\n"
        "echo $? >\"$out/replace.status\"\n"
        "cp \"$home/ini/Setting/Setting.ini\" \"$out/setting.after\"\n"
        "cp \"$home/registry.reg\" \"$out/registry.after\"\n"
        "ls -a \"$home/ini/Setting\" >\"$out/listing\"\n"
        "rm \"$home/fill\"\n"
        "\"$tool\" settings defaults --replace >/dev/null 2>\"$out/again.err\"\n"
        "echo $? >\"$out/again.status\"\n"
        "cp \"$home/ini/Setting/Setting.ini\" \"$out/setting.again\"\n"
        "cp \"$home/registry.reg\" \"$out/registry.again\"\n";
    std::string output;
    int exitCode = -1;
    if (!toolsteps::runInMountNamespace(dir, script, {dir + "home", dir, kTool}, output, exitCode))
        GTEST_SKIP() << "no mount namespace with a tmpfs here (" << exitCode << "): " << output;
    ASSERT_EQ(exitCode, 0) << "a step before the full disk failed: " << output;

    EXPECT_EQ(readBytes(dir + "replace.status"), "1\n") << readBytes(dir + "replace.err");
    const std::string err = readBytes(dir + "replace.err");
    EXPECT_NE(err.find("nothing was replaced"), std::string::npos) << err;
    EXPECT_EQ(readBytes(dir + "setting.after"), readBytes(dir + "setting.before"));
    EXPECT_EQ(readBytes(dir + "registry.after"), readBytes(dir + "registry.before"));
    EXPECT_NE(readBytes(dir + "registry.after").find("\"ArmAAccelX\"=dword:00000384"), std::string::npos);
    EXPECT_EQ(readBytes(dir + "listing").find(".replaced"), std::string::npos) << readBytes(dir + "listing");
    // With room again: the defaults in place of both.
    EXPECT_EQ(readBytes(dir + "again.status"), "0\n") << readBytes(dir + "again.err");
    EXPECT_NE(readBytes(dir + "setting.again").find("PolygonSides=6\r\n"), std::string::npos);
    EXPECT_EQ(readBytes(dir + "registry.again").find("\"ArmAAccelX\"=dword:00000384"), std::string::npos);
}
