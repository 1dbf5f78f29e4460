// The device's speed-limit tables: corner angles with their default tables,
// and small circles in text-mode files.
#include "app_test_support.h"
#include "orvex/settings/device.h"
#include "orvex/settings/limit_diameter.h"
#include "platform/path_map.h"

#include <gtest/gtest.h>

using namespace apptest;

namespace {

CKDevice* deviceWithOrigin(CKDevice& device, double origin)
{
    auto* motor = new CKMotorSetting;
    motor->m_dOrig = origin;
    device.setMotor(CKDevice::AXIS_X, motor);
    return &device;
}

// Default tables 03, 06 and 09 (each a single pair naming its number), and a
// file whose name is no number.
void makeDefaultTables()
{
    const CString folder = CKDevice::getDefaultLimitFolder();
    platform::deleteTree(folder.GetString());
    SHCreateDirectoryExW(nullptr, folder.GetString(), nullptr);
    writeBytes(folder + L"09.txt", "90.000000\t9.000000\r\n");
    writeBytes(folder + L"03.TXT", "90.000000\t3.000000\r\n");
    writeBytes(folder + L"06.txt", "90.000000\t6.000000\r\n");
    writeBytes(folder + L"notes.txt", "90.000000\t0.500000\r\n");
    SHCreateDirectoryExW(nullptr, (folder + L"12.txt").GetString(), nullptr);  // a folder: no table
}

} // namespace

TEST(SpeedLimits, AngleLookUpInterpolatesBetweenPairs)
{
    CKDevice device;
    EXPECT_DOUBLE_EQ(device.getAngleLimitSpeed(90, 100), 0.0);
    EXPECT_DOUBLE_EQ(device.getAngleLimitSpeed(0, 100), 100.0);
    EXPECT_DOUBLE_EQ(device.getAngleLimitSpeed(45, 100), 50.0);

    device.insertAngleLimit(90, 600);
    device.insertAngleLimit(30, 6000);
    device.insertAngleLimit(60, 1200);
    device.insertAngleLimit(60 + 1e-9, 3000);  // the same angle within 1e-8
    device.insertAngleLimit(120, 600);
    ASSERT_EQ(device.getAngleLimits().size(), 4u);
    struct Case {
        double angle;
        double limit;  // mm/s
    };
    const Case cases[] = {
        {10, 100},         // below the first pair
        {30, 100},         // on a pair
        {45, 75},          // halfway between 6000 and 3000 mm/min
        {60, 50},          // replaced speed
        {75, 30},          // between 3000 and 600
        {100, 10},         // equal speeds around it
        {150, 10},         // above the last pair
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(device.getAngleLimitSpeed(c.angle, 500), c.limit) << c.angle;
}

TEST(SpeedLimits, AngleFileRoundTripAndSkippedLines)
{
    const CString folder = freshFolder(L"angles");
    const CString path = folder + L"\\LimitAngle.txt";
    CKDevice device;
    device.insertAngleLimit(45.5, 1234.25);
    device.insertAngleLimit(10, 3000);
    device.saveLimitAngles(path.GetString());
    EXPECT_EQ(bytesOf(path), "10.000000\t3000.000000\r\n45.500000\t1234.250000\r\n");

    writeBytes(path, "20\t100\nno tab\n\t5\n30\t\nx\ty\n10\t200\r\r\n20\t150\r\n");
    CKDevice loaded;
    loaded.insertAngleLimit(1, 1);  // replaced by the file's pairs
    loaded.loadAngleLimits(path.GetString());
    ASSERT_EQ(loaded.getAngleLimits().size(), 2u);
    EXPECT_DOUBLE_EQ(loaded.getAngleLimits()[0].angle, 10);
    EXPECT_DOUBLE_EQ(loaded.getAngleLimits()[0].speed, 200);
    EXPECT_DOUBLE_EQ(loaded.getAngleLimits()[1].speed, 150);
}

TEST(SpeedLimits, MissingAngleFileTakesTheDefaultTableOfTheMachineSize)
{
    makeDefaultTables();
    struct Case {
        double origin;
        double speed;  // the default table's one speed; 0 leaves the table
    };
    const Case cases[] = {
        {650.0, 6.0},   // n = 6
        {600.0, 6.0},
        {900.0, 9.0},
        {1200.0, 9.0},  // above every number: the largest
        {300.0, 3.0},
        {250.0, 0.0},   // below every number: unchanged
        {-700.0, 0.0},
    };
    const CString missing = freshFolder(L"nolimit") + L"\\LimitAngle.txt";
    for (const Case& c : cases) {
        CKDevice device;
        deviceWithOrigin(device, c.origin);
        device.insertAngleLimit(5, 1);
        device.loadAngleLimits(missing.GetString());
        ASSERT_EQ(device.getAngleLimits().size(), 1u) << c.origin;
        if (c.speed == 0.0)
            EXPECT_DOUBLE_EQ(device.getAngleLimits()[0].angle, 5) << c.origin;
        else
            EXPECT_DOUBLE_EQ(device.getAngleLimits()[0].speed, c.speed) << c.origin;
    }

    CKDevice device;
    EXPECT_EQ(device.scanDefaultLimitTables(), 3);
    EXPECT_EQ(device.chooseDefaultLimitTable(7), 6);
    EXPECT_EQ(device.chooseDefaultLimitTable(2), -1);

    // Listed by name, 100 comes before 20; the choice goes by number.
    const CString folder = CKDevice::getDefaultLimitFolder();
    platform::deleteTree(folder.GetString());
    SHCreateDirectoryExW(nullptr, folder.GetString(), nullptr);
    writeBytes(folder + L"100.txt", "90\t100\n");
    writeBytes(folder + L"20.txt", "90\t20\n");
    for (const Case& c : {Case{5000.0, 20.0}, Case{15000.0, 100.0}}) {
        CKDevice sized;
        deviceWithOrigin(sized, c.origin);
        sized.loadAngleLimits(missing.GetString());
        ASSERT_EQ(sized.getAngleLimits().size(), 1u) << c.origin;
        EXPECT_DOUBLE_EQ(sized.getAngleLimits()[0].speed, c.speed) << c.origin;
    }

    // Without a motor X there is no machine size: the table stays.
    CKDevice noMotor;
    noMotor.loadAngleLimits(missing.GetString());
    EXPECT_TRUE(noMotor.getAngleLimits().empty());
    platform::deleteTree(CKDevice::getDefaultLimitFolder().GetString());
}

TEST(SpeedLimits, CircleTableRowsLookUpAndTextModeFile)
{
    CKDevice device;
    EXPECT_DOUBLE_EQ(device.getCircleLimitSpeed(1.0), -1.0);  // no table
    device.createCircleLimits();
    EXPECT_DOUBLE_EQ(device.getCircleLimitSpeed(1.0), -1.0);
    CKObList* table = device.getCircleLimits();
    CKDevice::insertCircleLimit(new CKLimitDiameter(4.1, 1800), table);
    CKDevice::insertCircleLimit(new CKLimitDiameter(1.1, 900), table);
    CKDevice::insertCircleLimit(new CKLimitDiameter(2.1, 1000), table);
    CKDevice::insertCircleLimit(new CKLimitDiameter(2.1, 1200), table);  // replaces the speed
    ASSERT_EQ(table->GetCount(), 3);
    struct Case {
        double diameter;
        double limit;
    };
    const Case cases[] = {
        {0.5, 15},        // below the first row: its speed
        {1.1, 15},
        {1.6, 17.5},      // halfway between 900 and 1200
        {2.1, 20},        // an inner row: its speed
        {4.1, -1},        // the last row: no limit
        {9.0, -1},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(device.getCircleLimitSpeed(c.diameter), c.limit, 1e-12) << c.diameter;

    device.setId(7);
    SHCreateDirectoryExW(nullptr, (getDeviceIniFolder() + L"7").GetString(), nullptr);
    device.saveCircleLimits();
    const CString path = getDeviceIniFolder() + L"7\\circleSpeed.txt";
    EXPECT_EQ(bytesOf(path), "1.10=900.00\r\r\n2.10=1200.00\r\r\n4.10=1800.00\r\r\n");

    // Rows that do not parse or give a zero are dropped; equal diameters merge.
    writeBytes(path, bytesOf(path) + "0=100\r\r\nbad\r\r\n3=0\r\n2.10=1300\n");
    CKDevice loaded;
    loaded.createCircleLimits();
    CKDevice::insertCircleLimit(new CKLimitDiameter(50, 50), loaded.getCircleLimits());
    loaded.loadCircleLimits(path.GetString());
    ASSERT_EQ(loaded.getCircleLimits()->GetCount(), 3);
    EXPECT_DOUBLE_EQ(loaded.getCircleLimitSpeed(2.1), 1300.0 / 60.0);

    // A device without the table neither reads nor writes one.
    CKDevice arm;
    arm.loadCircleLimits(path.GetString());
    EXPECT_EQ(arm.getCircleLimits(), nullptr);
}

TEST(SpeedLimits, LimitDiameterText)
{
    struct Case {
        const wchar_t* text;
        bool ok;
        double diameter;
        double speed;
    };
    const Case cases[] = {
        {L"1.5=900", true, 1.5, 900},   {L" 2 = 1200.5", true, 2, 1200.5}, {L"0=900", false, 0, 0},
        {L"1.5=0", false, 0, 0},        {L"1.5", false, 0, 0},             {L"a=b", false, 0, 0},
        {L"3=4=5", true, 3, 4},
    };
    for (const Case& c : cases) {
        CKLimitDiameter row;
        EXPECT_EQ(row.fromString(c.text), c.ok) << CString(c.text).ToUtf8();
        EXPECT_DOUBLE_EQ(row.m_dDiameter, c.diameter);
        EXPECT_DOUBLE_EQ(row.m_dSpeed, c.speed);
    }
    EXPECT_EQ(CKLimitDiameter(1.105, 900).toText(), L"1.10=900.00");
}

TEST(SpeedLimits, ShippedDefaultTablesFollowTheNoTableRuleByMachineSize)
{
    // No tables in the home folder: the ones beside the executable are read.
    platform::deleteTree(CKDevice::getDefaultLimitFolder().GetString());
    const CString missing = freshFolder(L"shipped") + L"\\LimitAngle.txt";
    struct Case {
        double origin;
        double top;  // mm/min at 0 degrees
    };
    // Up to 600 mm the top corner speed is 24000 mm/min, then it falls with
    // the size (rounded to 100): 9 -> 16000, 12 -> 12000, 13 -> 11100,
    // 16 (and beyond) -> 9000.
    const Case cases[] = {{300, 24000}, {650, 24000}, {900, 16000}, {1250, 12000},
                          {1300, 11100}, {1600, 9000}, {3000, 9000}};
    for (const Case& c : cases) {
        CKDevice device;
        deviceWithOrigin(device, c.origin);
        device.loadAngleLimits(missing.GetString());
        const auto& table = device.getAngleLimits();
        ASSERT_EQ(table.size(), 19u) << c.origin;  // 0 to 180 degrees in tens
        EXPECT_DOUBLE_EQ(table.front().speed, c.top) << c.origin;
        // speed x (1 - angle / 90), never below 600 mm/min.
        EXPECT_NEAR(device.getAngleLimitSpeed(45, 1000) * 60.0, c.top / 2.0, 1e-3) << c.origin;
        EXPECT_DOUBLE_EQ(device.getAngleLimitSpeed(90, 1000), 10.0) << c.origin;
        EXPECT_DOUBLE_EQ(device.getAngleLimitSpeed(180, 1000), 10.0) << c.origin;
        for (size_t i = 1; i < table.size(); ++i)
            EXPECT_LE(table[i].speed, table[i - 1].speed) << c.origin << " at " << table[i].angle;
    }
    // Below the smallest size the table stays as it is.
    CKDevice small;
    deviceWithOrigin(small, 250);
    small.loadAngleLimits(missing.GetString());
    EXPECT_TRUE(small.getAngleLimits().empty());
}
