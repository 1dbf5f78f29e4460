// A device record's values through the tool, as an operator who edits the
// files by hand meets them: a number left empty or beyond what its settings
// page accepts is told (file, key, range and the value used) and the job is
// the job of the file without that key; a value each page takes but an ARM
// job's field cannot hold is refused by the job compile, which exits 1 and
// writes nothing.
#include "orvextool_run.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

using tooltest::OrvextoolTest;

namespace {

// An ARM job without its moments: the date and time (twice in the header,
// once in the file start with the start's sum) and the file sum carry the
// clock.
std::string withoutClock(std::string job)
{
    if (job.size() < 512 + 73 + 2)
        return job;
    for (size_t i = 84; i < 100; ++i)
        job[i] = 0;
    for (size_t i = 512 + 64; i < 512 + 73; ++i)
        job[i] = 0;
    job.resize(job.size() - 2);
    return job;
}

} // namespace

TEST_F(OrvextoolTest, DeviceValuesEmptyOrBeyondTheirPagesAreToldAndJobsNeverWrap)
{
    ASSERT_EQ(run({"device", "create", "--type", "90140000", "--name", "arm"}).status, 0);
    ASSERT_EQ(run({"lgp", "gen", "dot", "m_dGridWidth=20", "m_dGridHeight=20", "-o", "grid.dru"}).status, 0);
    const tooltest::ToolRun base = run({"job", "compile", "grid.dru", "-o", "base.vru"});
    ASSERT_EQ(base.status, 0) << base.err;
    const std::string baseJob = withoutClock(tooltest::readFile(home + "/base.vru"));

    const struct {
        const char* file;
        const char* section;
        const char* key;
        const char* value;
        const char* told;
    } cases[] = {
        // Each once read as 0: a job that burns nothing, X accelerations of
        // 1, water protection off, a period wrapped in 16 bits.
        {"LaserPara.ini", "LaserPara", "Maxenergyratio", "", "its \"Maxenergyratio\" is empty (it takes 0 to 100); 90.000 is used"},
        {"MotionPara.ini", "MotionPara", "Xaccel", "", "its \"Xaccel\" is empty (it takes 100 to 20000); 3000.000 is used"},
        {"LaserPara.ini", "LaserPara", "WaterProtect1", "", "its \"WaterProtect1\" is empty; 1 is used"},
        {"LaserPara.ini", "LaserPara", "Laserfrequency", "", "its \"Laserfrequency\" is empty (it takes 31 to 4000000); 5000 is used"},
        {"LaserPara.ini", "LaserPara", "Laserfrequency", "0", "its \"Laserfrequency\" is 0, outside 31 to 4000000; 5000 is used"},
        {"LaserPara.ini", "LaserPara", "Laserfrequency", "20", "its \"Laserfrequency\" is 20, outside 31 to 4000000; 5000 is used"},
        // A period of 0 (2000000 / f under 0.5).
        {"LaserPara.ini", "LaserPara", "Laserfrequency", "4000001", "its \"Laserfrequency\" is 4000001, outside 31 to 4000000; 5000 is used"},
        {"Device.ini", "Deviceinfo", "Repeattime", "65536", "its \"Repeattime\" is 65536, outside 1 to 65535; 1 is used"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.key) + "=" + c.value);
        const std::string file = "ini/Device/0/" + std::string(c.file);
        const std::string before = tooltest::readFile(home + "/" + file);
        ASSERT_EQ(run({"ini", "set", file, c.section, c.key, c.value}).status, 0);
        const tooltest::ToolRun r = run({"job", "compile", "grid.dru", "-o", "told.vru"});
        // The job used the record told: status 2, the file named.
        EXPECT_EQ(r.status, 2) << r.err;
        EXPECT_NE(r.err.find(c.told), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(c.file), std::string::npos) << r.err;
        EXPECT_EQ(withoutClock(tooltest::readFile(home + "/told.vru")), baseJob);
        // The file is left as it was made.
        EXPECT_NE(tooltest::readFile(home + "/" + file).find(std::string(c.key) + "=" + c.value + "\r\n"),
                  std::string::npos);
        tooltest::writeFile(home + "/" + file, before);
        for (const auto& e : std::filesystem::directory_iterator(home + "/ini/Device/0"))
            if (e.path().filename().string().find(".damaged-") != std::string::npos)
                std::filesystem::remove(e.path());
    }

    // Travel and pulses the motor page takes, whose pulse speed (1000 / 200
    // x 18310.5 = 91552) an ARM job's 16-bit field cannot hold.
    ASSERT_EQ(run({"ini", "set", "ini/Device/0/MotorSetting.ini", "MotorX", "Rl", "1000.000"}).status, 0);
    ASSERT_EQ(run({"ini", "set", "ini/Device/0/MotorSetting.ini", "MotorX", "Rp", "200"}).status, 0);
    const tooltest::ToolRun refused = run({"job", "compile", "grid.dru", "-o", "refused.vru"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find("a value of the device \"arm\": An ARM job cannot hold the motor settings' X axis of "
                               "1000 mm over 200 pulses a revolution (\"Rl\" and \"Rp\"): it makes a pulse speed of "
                               "91552, and the job's field holds 0 to 65535."),
              std::string::npos)
        << refused.err;
    EXPECT_FALSE(std::filesystem::exists(home + "/refused.vru"));
}

namespace {

// The lines of an ini text other than those of `keys`.
std::vector<std::string> linesBut(const std::string& bytes, const std::vector<std::string>& keys)
{
    std::vector<std::string> out;
    std::istringstream in(bytes);
    for (std::string line; std::getline(in, line);) {
        bool skipped = false;
        for (const std::string& k : keys)
            skipped = skipped || line.rfind(k + "=", 0) == 0;
        if (!skipped)
            out.push_back(line);
    }
    return out;
}

} // namespace

// Values the pages refuse, left in two records by hand, then a change made
// with the tool in the laser page of the System Setting dialog and its OK:
// the laser file holds the change, the defaults in place of the values it
// could not use (told with file, key and range) and every other value as it
// was; the motion file, which the dialog did not change, is left as made.
TEST_F(OrvextoolTest, AChangeToARecordWithValuesItsPageRefusesKeepsEveryOtherValue)
{
    ASSERT_EQ(run({"device", "create", "--type", "90140000", "--name", "arm"}).status, 0);
    const std::string laser = home + "/ini/Device/0/LaserPara.ini";
    const std::string motion = home + "/ini/Device/0/MotionPara.ini";
    ASSERT_EQ(run({"ini", "set", laser, "LaserPara", "Laserfrequency", "20"}).status, 0);
    ASSERT_EQ(run({"ini", "set", laser, "LaserPara", "Maxenergyratio", ""}).status, 0);
    ASSERT_EQ(run({"ini", "set", motion, "MotionPara", "Xaccel", ""}).status, 0);
    const std::string laserMade = tooltest::readFile(laser);
    const std::string motionMade = tooltest::readFile(motion);

    // The laser page is tab 3; its switch-on delay is edit 1210.
    const tooltest::ToolRun r = run({"machine-settings", "console", "tab", "3", "page:set", "1210=123", "click", "1"});
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_NE(r.out.find("closed=OK"), std::string::npos) << r.out;
    for (const std::string& said : {laser + " are damaged (its \"Laserfrequency\" is 20, outside 31 to 4000000; "
                                           "5000 is used; its \"Maxenergyratio\" is empty",
                                   motion + " are damaged (its \"Xaccel\" is empty"})
        EXPECT_NE(r.err.find(said), std::string::npos) << said << " in:\n" << r.err;
    const std::string stored = tooltest::readFile(laser);
    for (const char* line : {"\nLaserOnDelay=123\r\n", "\nLaserfrequency=5000\r\n", "\nMaxenergyratio=90.000\r\n"})
        EXPECT_NE(stored.find(line), std::string::npos) << line << " in:\n" << stored;
    const std::vector<std::string> changed = {"LaserOnDelay", "Laserfrequency", "Maxenergyratio"};
    EXPECT_EQ(linesBut(stored, changed), linesBut(laserMade, changed));
    EXPECT_EQ(tooltest::readFile(motion), motionMade);
}
