// Settings files kept as symbolic links, with modes of their own or made
// read-only: an end of the run writes through each link to the file it
// leads to and keeps that file's mode, leaves a file whose content is the
// same untouched, and leaves a read-only file as it is and names it in the
// message of the end.
#include "app_test_support.h"
#include "orvex/settings/device.h"
#include "orvex/settings/index_color.h"
#include "orvex/settings/laser_para.h"
#include "orvex/settings/motion_ctrl.h"
#include "orvex/settings/process_control.h"
#include "orvex/settings/setting.h"
#include "platform/atomic_file.h"
#include "platform/message_box.h"
#include "platform/registry.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

using namespace apptest;

namespace {

namespace fs = std::filesystem;

std::string settingFile(const wchar_t* name)
{
    return platform::mapPath((CKSetting::getSettingFolder() + name).GetString());
}

std::string deviceFile(const wchar_t* name)
{
    return platform::mapPath((CKDevice::folderOf(0) + L"\\" + name).GetString());
}

// The files the issue names: the step library, the three layer tables, a
// device's process lists and energy table, the ini files and the registry
// store.
std::vector<std::string> keptFiles()
{
    return {settingFile(L"MotionCtrl"),          settingFile(L"CutLayers.ini"),
            settingFile(L"EngraveLayers.ini"),   settingFile(L"BmpLayers.ini"),
            settingFile(L"Setting.ini"),         deviceFile(L"ProcessCtrl"),
            deviceFile(L"EnergyTable/mine.txt"), deviceFile(L"MotorSetting.ini"),
            platform::registryFilePath()};
}

std::string bytes(const std::string& path)
{
    std::string b;
    platform::readWholeFile(path, b);
    return b;
}

struct stat statOf(const std::string& path)
{
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st;
}

// Changes that reach every kept file.
void changeEverything(CKSetting& setting, int round)
{
    setting.getCutLayers().AddTail(new CKIndexColor(0x000100 * round));
    setting.getEngraveLayers().AddTail(new CKEngraveSetting);
    setting.getBmpLayers().AddTail(new CKEngraveSetting);
    setting.getMotionCtrlManager()->getSourceList().AddTail(new CKMotionCtrlIO);
    setting.setPolygonSides(6 + round);
    setting.m_dLowAcceleration = 300.0 + round;
    CKDevice* device = setting.getCurrentDevice();
    device->getProcessControl()->getList(1).AddTail(new CKMotionCtrlIO);
    device->getMotorX()->m_uiWorkArea = 700 + static_cast<unsigned>(round);
    CKLaserPara* laser = device->getLaserPara();
    const int index = laser->findTable(L"mine");
    if (index >= 0) {
        laser->m_EnergyTables[static_cast<size_t>(index)].values[3] = round;
    } else {
        CKEnergyTable table;
        CKLaserPara::makeIdentityTable(table);
        table.name = L"mine";
        table.values[3] = round;
        laser->insertTable(table);
    }
}

// A program folder with a device, layers, steps and an energy table; each
// kept file then moved into a folder of its own ("store") with mode 0600,
// a symbolic link (relative) left in its place.
class SettingsKeptAsLinks : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The links an earlier test left go first, with the files they
        // lead to.
        std::error_code ec;
        for (const std::string& file : keptFiles())
            if (fs::is_symlink(file, ec))
                fs::remove(file, ec);
        platform::deleteTree((getModuleFolder() + L"ini").GetString());
        RegDeleteTreeW(HKEY_CURRENT_USER, CKSetting::getRegistryRoot().GetString());
        m_store = fs::path(platform::programFolder()) / "store";
        fs::remove_all(m_store);
        fs::create_directories(m_store);
        {
            CKSetting setting;
            setting.loadAll();
            setting.addDevice(new CKDevice(56140000, L"first"));
            setting.renumberDevices();
            setting.setCurrentDevice(0);
            changeEverything(setting, 1);
            ASSERT_TRUE(setting.saveAll());
        }
        platform::clearShownMessageBoxes();
        int n = 0;
        for (const std::string& file : keptFiles()) {
            ASSERT_TRUE(fs::is_regular_file(file)) << file;
            const fs::path target = m_store / (std::to_string(n++) + "-" + fs::path(file).filename().string());
            fs::rename(file, target);
            fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write);
            fs::create_symlink(fs::relative(target, fs::path(file).parent_path()), file);
            m_targets[file] = target.string();
        }
    }
    void TearDown() override
    {
        std::error_code ec;
        for (const auto& [file, target] : m_targets)
            fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write, ec);
    }

    std::map<std::string, std::string> contents() const
    {
        std::map<std::string, std::string> c;
        for (const auto& [file, target] : m_targets)
            c[file] = bytes(target);
        return c;
    }

    fs::path m_store;
    std::map<std::string, std::string> m_targets;  // kept file -> the file its link leads to
};

std::string shownText()
{
    const auto& boxes = platform::shownMessageBoxes();
    return boxes.empty() ? std::string() : boxes.back().text.ToUtf8();
}

} // namespace

TEST_F(SettingsKeptAsLinks, AChangedFileIsWrittenThroughItsLinkAndKeepsItsMode)
{
    const auto before = contents();
    {
        CKSetting setting;
        setting.loadAll();
        changeEverything(setting, 2);
        EXPECT_TRUE(setting.saveAll()) << shownText();
    }
    const auto after = contents();
    for (const auto& [file, target] : m_targets) {
        EXPECT_TRUE(fs::is_symlink(file)) << file << " is a link still";
        EXPECT_NE(after.at(file), before.at(file)) << file << ": its target holds the new content";
        EXPECT_EQ(statOf(target).st_mode & 07777, 0600u) << target;
    }
    // And the next start reads what was written, through the links.
    CKSetting again;
    again.loadAll();
    EXPECT_EQ(again.m_iPolygonSides, 8);
    EXPECT_EQ(again.getCurrentDevice()->getMotorX()->m_uiWorkArea, 702u);
}

TEST_F(SettingsKeptAsLinks, AnUnchangedFileIsNotTouched)
{
    // An old time on every target: a rewrite would give it the time of now.
    // Every other one is made read-only too: a file that would not change
    // is no failure and is not named at the end.
    const struct timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
    std::map<std::string, ino_t> inodes;
    bool readOnly = false;
    for (const auto& [file, target] : m_targets) {
        ASSERT_EQ(::utimensat(AT_FDCWD, target.c_str(), old, 0), 0);
        inodes[file] = statOf(target).st_ino;
        if ((readOnly = !readOnly))
            fs::permissions(target, fs::perms::owner_read);
    }
    platform::clearShownMessageBoxes();
    {
        CKSetting setting;
        setting.loadAll();
        EXPECT_TRUE(setting.saveAll()) << shownText();
    }
    EXPECT_EQ(shownText(), "");
    for (const auto& [file, target] : m_targets) {
        EXPECT_TRUE(fs::is_symlink(file)) << file;
        const struct stat st = statOf(target);
        EXPECT_EQ(st.st_mtim.tv_sec, 1000000000) << file << " was rewritten";
        EXPECT_EQ(st.st_ino, inodes[file]) << file << " was replaced";
    }
}

TEST_F(SettingsKeptAsLinks, AReadOnlyFileIsLeftAsItIsAndNamedAtTheEnd)
{
    // Two made read-only: one behind its link, one a plain file.
    const std::string linked = settingFile(L"Setting.ini");
    const std::string plain = settingFile(L"CutLayers.ini");
    fs::remove(plain);
    fs::copy_file(m_targets[plain], plain);
    m_targets.erase(plain);
    const auto ro = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
    fs::permissions(m_targets[linked], ro);
    fs::permissions(plain, ro);
    const auto before = contents();
    const std::string plainBefore = bytes(plain);
    {
        CKSetting setting;
        setting.loadAll();
        changeEverything(setting, 3);
        EXPECT_FALSE(setting.saveAll());
    }
    EXPECT_EQ(bytes(m_targets[linked]), before.at(linked));
    EXPECT_EQ(bytes(plain), plainBefore);
    EXPECT_EQ(statOf(m_targets[linked]).st_mode & 07777, 0444u);
    EXPECT_EQ(statOf(plain).st_mode & 07777, 0444u);
    EXPECT_TRUE(fs::is_symlink(linked));
    // The other files were written.
    const auto after = contents();
    for (const auto& [file, target] : m_targets)
        EXPECT_TRUE(file == linked || after.at(file) != before.at(file)) << file;
    // The end names exactly the two, each as read-only.
    const std::string text = shownText();
    std::vector<std::string> lines;
    for (size_t at = text.find('\n'); at != std::string::npos;) {
        const size_t next = text.find('\n', at + 1);
        lines.push_back(text.substr(at + 1, next == std::string::npos ? std::string::npos : next - at - 1));
        at = next;
    }
    const std::string mark = " (read-only: make it writable to save into it)";
    EXPECT_EQ(lines, (std::vector<std::string>{linked + mark, plain + mark})) << text;
}
