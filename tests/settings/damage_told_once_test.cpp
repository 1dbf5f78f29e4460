// A damaged settings file is told once a run, however often it is read
// again, and the files told are judged by whether a command used them.
#include "orvex/settings/record_check.h"
#include "orvex/settings/settings_write.h"
#include "platform/path_map.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

class DamageToldOnce : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char* base = std::getenv("ORVEX_HOME");
        m_folder = fs::path(base != nullptr ? base : "/tmp") /
                   ("told-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(m_folder);
        fs::create_directories(m_folder / "Device" / "1");
        fs::create_directories(m_folder / "Device" / "10");
        m_previous = setDamageReporter([this](const CString& text) { m_told.push_back(text); });
    }
    void TearDown() override
    {
        setDamageReporter(m_previous);
        fs::remove_all(m_folder);
    }
    CString write(const std::string& name, const std::string& bytes)
    {
        std::ofstream(m_folder / name, std::ios::binary) << bytes;
        return CString::FromUtf8((m_folder / name).string().c_str());
    }
    static bool holds(const std::vector<CString>& files, const CString& file)
    {
        return std::find(files.begin(), files.end(), systemPath(file)) != files.end();
    }

    fs::path m_folder;
    std::vector<CString> m_told;
    CKDamageReporter m_previous;
};

} // namespace

TEST_F(DamageToldOnce, TheSameBytesAreToldOnceAndChangedBytesAgain)
{
    const CString file = write("Device/1/MotorSetting.ini", "[X]\r\nRl=55");
    reportDamagedFile(L"motor settings", true, file, L"its last line has no line end");
    // Read again (a device reloaded, a dialog's record read anew).
    reportDamagedFile(L"motor settings", true, file, L"its last line has no line end");
    EXPECT_EQ(m_told.size(), 1u);
    // Repaired and damaged again in another way: a new damage.
    write("Device/1/MotorSetting.ini", "[X]\r\nRl=5");
    reportDamagedFile(L"motor settings", true, file, L"its last line has no line end");
    EXPECT_EQ(m_told.size(), 2u);
    // A device record told by its own text: once as well.
    const CString record = write("Device/10/Device.ini", "[Deviceinfo]\r\nVersion=");
    tellDamage(L"The device record is damaged.", record);
    tellDamage(L"The device record is damaged.", record);
    EXPECT_EQ(m_told.size(), 3u);
    const std::vector<CString> files = damagedFilesTold();
    EXPECT_EQ(std::count(files.begin(), files.end(), systemPath(file)), 1);
    EXPECT_TRUE(holds(files, record));
}

// Once a command's use is known, only the files in what it used count (a
// folder holds the files under it, not a folder whose name starts the
// same). (A command that never says counts every file: see the tool's
// tests.)
TEST_F(DamageToldOnce, OnlyFilesInWhatWasUsedCountOnceTheUseIsKnown)
{
    const CString motor = write("Device/1/MotorSetting.ini", "[X]\r\nRl=7");
    const CString other = write("Device/10/MotorSetting.ini", "[X]\r\nRl=8");
    const CString settings = write("Setting.ini", "[OTHER]\r\nPolygonSides=9");
    for (const CString& f : {motor, other, settings})
        reportDamagedFile(L"record", false, f, L"cut");
    noteRecordUseKnown();
    noteRecordUsed(CString::FromUtf8((m_folder / "Device" / "1").string().c_str()));
    std::vector<CString> used = damagedFilesUsed();
    EXPECT_TRUE(holds(used, motor));
    EXPECT_FALSE(holds(used, other));
    EXPECT_FALSE(holds(used, settings));
    noteRecordUsed(settings);
    used = damagedFilesUsed();
    EXPECT_TRUE(holds(used, settings));
    EXPECT_FALSE(holds(used, other));
}
