// Settings that cannot be written or read whole lose nothing: a full disk at
// the end leaves every settings file as it was and says which could not be
// written; a damaged step library or process-list file is copied aside and
// reported; a damaged device record is reported, not used, and left on disk
// as it is.
#include "app_test_support.h"
#include "orvex/settings/device.h"
#include "orvex/settings/motion_ctrl.h"
#include "orvex/settings/setting.h"
#include "orvex/settings/engrave_setting.h"
#include "orvex/settings/index_color.h"
#include "platform/atomic_file.h"
#include "platform/message_box.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

using namespace apptest;

namespace {

namespace fs = std::filesystem;

std::string iniFolder() { return platform::mapPath((getModuleFolder() + L"ini").GetString()); }

// Every file under the ini tree with its bytes.
std::map<std::string, std::string> snapshot()
{
    std::map<std::string, std::string> files;
    std::error_code ec;
    for (const auto& e : fs::recursive_directory_iterator(iniFolder(), ec)) {
        if (e.is_regular_file())
            files[e.path().string()] = bytesOf(CString::FromUtf8(e.path().string()));
    }
    return files;
}

std::vector<std::string> shownTexts()
{
    std::vector<std::string> out;
    for (const auto& box : platform::shownMessageBoxes())
        out.push_back(box.text.ToUtf8());
    return out;
}

// A started and ended program with two devices, layers and library steps.
// Each end flushes its files once, as the program's does.
class SettingsDamage : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform::DeferredFileSync sync;
        platform::deleteTree((getModuleFolder() + L"ini").GetString());
        RegDeleteTreeW(HKEY_CURRENT_USER, CKSetting::getRegistryRoot().GetString());
        CKSetting setting;
        setting.loadAll();
        setting.addDevice(new CKDevice(56140000, L"first"));
        setting.addDevice(new CKDevice(52220000, L"second"));
        setting.renumberDevices();
        setting.setCurrentDevice(0);
        for (int colour : {0xFF0000, 0x00FF00})
            setting.getCutLayers().AddTail(new CKIndexColor(colour));
        setting.getEngraveLayers().AddTail(new CKEngraveSetting);
        setting.getBmpLayers().AddTail(new CKEngraveSetting);
        for (int i = 0; i < 3; ++i)
            setting.getMotionCtrlManager()->getSourceList().AddTail(new CKMotionCtrlIO);
        setting.getDevice(0)->getProcessControl()->getList(0).AddTail(new CKMotionCtrlIO);
        ASSERT_TRUE(setting.saveAll());
        platform::clearShownMessageBoxes();
    }
    void TearDown() override { platform::setWriteFault(nullptr); }

    platform::DeferredFileSync m_sync;

    static std::string motionCtrl() { return platform::mapPath(CKSetting::getMotionCtrlPath().GetString()); }
    static std::string deviceFile(const char* name)
    {
        return platform::mapPath(CKDevice::folderOf(0).GetString()) + "/" + name;
    }
    static std::vector<std::string> copiesOf(const std::string& file)
    {
        std::vector<std::string> copies;
        const std::string prefix = fs::path(file).filename().string() + ".damaged-";
        for (const auto& e : fs::directory_iterator(fs::path(file).parent_path()))
            if (e.path().filename().string().rfind(prefix, 0) == 0)
                copies.push_back(e.path().string());
        return copies;
    }
};

} // namespace

TEST_F(SettingsDamage, FullDiskAtTheEndLeavesEverySettingsFileAsItWas)
{
    const auto before = snapshot();
    ASSERT_TRUE(before.count(platform::mapPath((CKSetting::getSettingFolder() + L"CutLayers.ini").GetString())));
    platform::setWriteFault([](const std::string&) { return ENOSPC; });
    {
        CKSetting setting;
        setting.loadAll();
        // Changes that every rebuilt file and some keys would carry.
        setting.getCutLayers().AddTail(new CKIndexColor(0x0000FF));
        setting.getEngraveLayers().AddTail(new CKEngraveSetting);
        setting.getBmpLayers().DeleteAll();
        setting.getMotionCtrlManager()->getSourceList().AddTail(new CKMotionCtrlIO);
        setting.getCurrentDevice()->getMotorX()->m_uiWorkArea = 777;
        EXPECT_FALSE(setting.saveAll());
    }
    platform::setWriteFault(nullptr);
    EXPECT_EQ(snapshot(), before);  // every file whole, nothing left beside them
    const auto texts = shownTexts();
    ASSERT_EQ(texts.size(), 1u);
    for (const char* name : {"CutLayers.ini", "EngraveLayers.ini", "BmpLayers.ini", "MotionCtrl", "MotorSetting.ini"})
        EXPECT_NE(texts[0].find(name), std::string::npos) << name;
    // With room again the next end writes them.
    {
        CKSetting setting;
        setting.loadAll();
        setting.getCutLayers().AddTail(new CKIndexColor(0x0000FF));
        EXPECT_TRUE(setting.saveAll());
        EXPECT_EQ(setting.getCutLayers().GetCount(), 3);
    }
    CKSetting reread;
    reread.loadAll();
    EXPECT_EQ(reread.getCutLayers().GetCount(), 3);
}

TEST_F(SettingsDamage, DamagedLibraryAndProcessListsAreCopiedAsideAndReported)
{
    struct Case {
        std::string file;
        const char* what;
    };
    const Case cases[] = {{motionCtrl(), "motion-control library"}, {deviceFile("ProcessCtrl"), "process lists"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string whole = bytesOf(CString::FromUtf8(c.file));
        const std::string cut = whole.substr(0, whole.size() / 2);
        writeBytes(CString::FromUtf8(c.file), cut);
        platform::clearShownMessageBoxes();
        {
            CKSetting setting;
            setting.loadAll();
            const auto texts = shownTexts();
            ASSERT_EQ(texts.size(), 1u);
            EXPECT_NE(texts[0].find(c.what), std::string::npos) << texts[0];
            EXPECT_NE(texts[0].find("damaged"), std::string::npos) << texts[0];
            const auto copies = copiesOf(c.file);
            ASSERT_EQ(copies.size(), 1u);
            EXPECT_NE(texts[0].find(fs::path(copies[0]).filename().string()), std::string::npos);
            EXPECT_EQ(bytesOf(CString::FromUtf8(copies[0])), cut);
            setting.saveAll();
        }
        // The next end writes what was read; the damaged bytes stay aside.
        EXPECT_NE(bytesOf(CString::FromUtf8(c.file)), cut);
        EXPECT_EQ(bytesOf(CString::FromUtf8(copiesOf(c.file)[0])), cut);
        fs::remove(copiesOf(c.file)[0]);
    }
}

TEST_F(SettingsDamage, DamagedFileThatCannotBeCopiedIsNotWrittenOver)
{
    const std::string cut = bytesOf(CString::FromUtf8(motionCtrl())).substr(0, 20);
    writeBytes(CString::FromUtf8(motionCtrl()), cut);
    platform::setWriteFault(
        [](const std::string& path) { return path.find(".damaged-") != std::string::npos ? ENOSPC : 0; });
    {
        CKSetting setting;
        setting.loadAll();
        const auto texts = shownTexts();
        ASSERT_EQ(texts.size(), 1u);
        EXPECT_NE(texts[0].find("not overwritten"), std::string::npos) << texts[0];
        setting.saveAll();
    }
    EXPECT_EQ(bytesOf(CString::FromUtf8(motionCtrl())), cut);
    EXPECT_TRUE(copiesOf(motionCtrl()).empty());
}

TEST_F(SettingsDamage, DamagedDeviceRecordIsReportedNotUsedAndLeftAsItIs)
{
    const std::string whole = bytesOf(CKDevice::folderOf(0) + L"\\Device.ini");
    const size_t type = whole.find("DeviceType=");
    ASSERT_NE(type, std::string::npos);
    struct Case {
        const char* name;
        std::string bytes;
        const char* reason;
    };
    const Case cases[] = {
        {"cut in the type code", whole.substr(0, type + 13), "not one the program knows"},
        {"cut before the type code", whole.substr(0, type), "has no device type"},
        {"type code that is no number", whole.substr(0, type) + "DeviceType=56x40000\r\n", "not one the program knows"},
        {"cut before the name", whole.substr(0, whole.find("Devicename=")), "has no device name"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeBytes(CKDevice::folderOf(0) + L"\\Device.ini", c.bytes);
        const auto before = snapshot();
        platform::clearShownMessageBoxes();
        {
            CKSetting setting;
            setting.loadAll();
            ASSERT_EQ(setting.getDeviceCount(), 2);
            EXPECT_TRUE(setting.getDevice(0)->isDamaged());
            EXPECT_EQ(setting.getCurrentDevice(), setting.getDevice(1));
            const auto texts = shownTexts();
            ASSERT_EQ(texts.size(), 1u);
            EXPECT_NE(texts[0].find("Device.ini is damaged"), std::string::npos) << texts[0];
            EXPECT_NE(texts[0].find(c.reason), std::string::npos) << texts[0];
            setting.saveAll();
        }
        // The damaged device's folder is as it was; the other device saved.
        const auto after = snapshot();
        const std::string folder = platform::mapPath(CKDevice::folderOf(0).GetString());
        for (const auto& [path, bytes] : before) {
            if (path.rfind(folder + "/", 0) == 0) {
                EXPECT_EQ(after.at(path), bytes) << path;
            }
        }
    }
}
