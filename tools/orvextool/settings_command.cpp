// orvextool settings: the settings store's start-up and shut-down on the
// program folder, and what a start-up loads.
#include "orvex/settings/setting.h"
#include "orvex/settings/settings_write.h"
#include "platform/folders.h"
#include "platform/message_box.h"
#include "platform/registry.h"
#include "tools/common/command_table.h"
#include "tools/orvextool/entry_print.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

bool programKeyExists()
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, CKSetting::getRegistryRoot().GetString(), 0, KEY_READ, &key) !=
        ERROR_SUCCESS)
        return false;
    RegCloseKey(key);
    return true;
}

// What a first start and a normal end do: the splash flag, loadAll, saveAll.
// A save that could not write a file says which and fails.
int startAndEnd()
{
    CKSetting setting;
    setting.readOpenSplash();
    setting.loadAll();
    platform::clearShownMessageBoxes();
    if (setting.saveAll())
        return 0;
    for (const auto& box : platform::shownMessageBoxes())
        std::fprintf(stderr, "%s\n", box.text.ToUtf8().c_str());
    return 1;
}

// The settings file moved aside while a replacing start and end run, so
// that they find none; put back unless the new one was written.
class SettingIniAside {
public:
    explicit SettingIniAside(const CString& ini) : m_ini(ini), m_aside(ini + L".replaced")
    {
        DeleteFileW(m_aside.GetString());
        m_moved = MoveFileW(m_ini.GetString(), m_aside.GetString()) != FALSE;
    }
    ~SettingIniAside()
    {
        if (m_moved && !m_done)
            MoveFileExW(m_aside.GetString(), m_ini.GetString(), MOVEFILE_REPLACE_EXISTING);
    }
    bool moved() const { return m_moved; }
    // The new file was written: the old one goes.
    void done()
    {
        m_done = true;
        if (m_moved)
            DeleteFileW(m_aside.GetString());
    }

private:
    CString m_ini;
    CString m_aside;
    bool m_moved = false;
    bool m_done = false;
};

int runDefaults(int argc, char** argv)
{
    bool replace = false;
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "--replace") == 0) {
            replace = true;
        } else {
            std::fprintf(stderr, "settings defaults: unknown argument %s\n", argv[i]);
            return 2;
        }
    }
    const CString ini = CKSetting::getSettingIniPath();
    const bool iniExists = PathFileExistsW(ini.GetString()) != FALSE;
    const bool keyExists = programKeyExists();
    if ((iniExists || keyExists) && !replace) {
        std::fprintf(stderr, "settings defaults: %s exists; use --replace to start afresh\n",
                     iniExists ? systemPath(ini).ToUtf8().c_str() : "the program's registry key");
        return 1;
    }
    if (!iniExists && !keyExists)
        return startAndEnd();
    // The new files are written before the old ones go: the program key is
    // removed and written anew in one write of the registry store, and the
    // settings file is moved aside (not removed) until its new one is
    // written. A failure leaves both as they were.
    platform::RegistryBatch batch;
    if (keyExists) {
        const LSTATUS status = RegDeleteTreeW(HKEY_CURRENT_USER, CKSetting::getRegistryRoot().GetString());
        if (status != ERROR_SUCCESS) {
            std::fprintf(stderr, "settings defaults: cannot remove the program's registry key (error %d)\n",
                         static_cast<int>(status));
            return 1;
        }
    }
    SettingIniAside aside(ini);
    if (iniExists && !aside.moved()) {
        std::fprintf(stderr, "settings defaults: cannot move %s aside\n", systemPath(ini).ToUtf8().c_str());
        return 1;
    }
    const int status = startAndEnd();
    const CString registry = CString::FromUtf8(platform::registryFilePath().c_str());
    if (status != 0) {
        batch.abandon();
        std::fprintf(stderr,
                     "settings defaults: nothing was replaced: %s and the program's registry key in %s keep "
                     "what they held\n",
                     systemPath(ini).ToUtf8().c_str(), systemPath(registry).ToUtf8().c_str());
        return status;
    }
    if (!batch.commit()) {
        std::fprintf(stderr,
                     "settings defaults: %s could not be written (%s): nothing was replaced; it and %s keep "
                     "what they held\n",
                     systemPath(registry).ToUtf8().c_str(), std::strerror(errno), systemPath(ini).ToUtf8().c_str());
        return 1;
    }
    aside.done();
    return 0;
}

int runResave(int argc, char**)
{
    if (argc != 0)
        return 2;
    return startAndEnd();
}

int runShow(int argc, char**)
{
    if (argc != 0)
        return 2;
    CKSetting setting;
    setting.readOpenSplash();
    setting.loadAll();
    // What is printed: "Setting.ini" and the registry values.
    noteRecordUseKnown();
    setting.noteSettingIniUsed();
    printEntries(setting.listSettingIni());
    printEntries(setting.listRegistryValues());
    std::printf("isDebugMode=%d\n", setting.isDebugMode() ? 1 : 0);
    return 0;
}

int runSettings(int argc, char** argv)
{
    if (argc < 1) {
        std::fprintf(stderr, "settings: defaults, resave or show\n");
        return 2;
    }
    const char* what = argv[0];
    if (std::strcmp(what, "defaults") == 0)
        return runDefaults(argc - 1, argv + 1);
    if (std::strcmp(what, "resave") == 0)
        return runResave(argc - 1, argv + 1);
    if (std::strcmp(what, "show") == 0)
        return runShow(argc - 1, argv + 1);
    std::fprintf(stderr, "settings: unknown subcommand %s\n", what);
    return 2;
}

} // namespace

TOOL_COMMAND("settings",
             "settings defaults [--replace] | resave | show\n"
             "defaults: a first start and a normal end of the settings on a program folder without\n"
             "\"ini\\Setting\\Setting.ini\" and registry key (--replace puts new ones in place of both, the old\n"
             "ones kept until the new are written: a failure leaves both as they were); resave: the\n"
             "same on the settings present (a file the end cannot write fails either: exit 1, which files on\n"
             "standard error); show: load as the start-up does and print SECTION/Key=value,\n"
             "REGISTRY/Name=value and isDebugMode",
             runSettings);
