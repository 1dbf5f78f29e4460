// The settings' device list: current device, look-ups, removal and
// renumbering, and the numbered folders on disk.
#include "app_test_support.h"
#include "orvex/settings/device.h"
#include "orvex/settings/setting.h"

#include <gtest/gtest.h>

using namespace apptest;

namespace {

// Three devices named a, b, c of one model.
void addThree(CKSetting& setting)
{
    for (const wchar_t* name : {L"a", L"b", L"c"})
        setting.addDevice(new CKDevice(56140000, name));
    setting.renumberDevices();
}

} // namespace

TEST(DeviceList, CurrentDeviceAndWorkAreaInMemory)
{
    CKSetting setting;
    EXPECT_EQ(setting.getCurrentDevice(), nullptr);
    EXPECT_FALSE(setting.setCurrentDevice(0));
    const CKRect none = setting.getWorkArea();
    EXPECT_EQ(none.right, 1200.0);
    EXPECT_EQ(none.bottom, 1000.0);
    EXPECT_EQ(setting.getWorkAreaSize().x, 1200.0);

    addThree(setting);
    EXPECT_EQ(setting.getDevice(2)->getId(), 2);
    EXPECT_TRUE(setting.setCurrentDevice(7));  // outside: the first device
    EXPECT_EQ(setting.getCurrentDevice()->getName(), L"a");
    EXPECT_TRUE(setting.setCurrentDevice(2));
    setting.getCurrentDevice()->getMotorX()->m_uiWorkArea = 700;
    EXPECT_EQ(setting.getWorkArea().right, 700.0);
    EXPECT_EQ(setting.findDevice(L"b"), setting.getDevice(1));
    EXPECT_EQ(setting.findDevice(L"B"), nullptr);

    // An index outside the list changes nothing.
    EXPECT_EQ(setting.removeDevice(5), 5);
    EXPECT_EQ(setting.getDeviceCount(), 3);
    EXPECT_EQ(setting.removeDevice(0), 0);
    EXPECT_EQ(setting.removeDevice(0), 0);
    EXPECT_EQ(setting.removeDevice(0), -1);
    EXPECT_EQ(setting.getCurrentDevice(), nullptr);
    EXPECT_EQ(setting.getWorkArea().right, 1200.0);
}
