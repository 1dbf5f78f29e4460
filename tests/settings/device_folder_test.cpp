// A device's whole folder: save and load of every record kind, the failure
// of Device.ini, the defaults of a model folder, and the device list's
// numbered folders on disk.
#include "app_test_support.h"
#include "orvex/settings/cut_material_para.h"
#include "orvex/settings/device.h"
#include "orvex/settings/laser_para.h"
#include "orvex/settings/limit_diameter.h"
#include "orvex/settings/rd_motion_para.h"
#include "orvex/settings/rd_motor_setting.h"
#include "orvex/settings/rd_others_setting.h"
#include "orvex/settings/setting.h"
#include "platform/atomic_file.h"
#include "platform/message_box.h"

#include <gtest/gtest.h>

#include <climits>

using namespace apptest;

namespace {

// Every value a device writes, as one text, so two devices compare whole.
std::string everything(const CKDevice& d)
{
    // The text holds only what a save keeps for the device's type, and records a type lacks are
    // skipped. A field added to a record's own entry list is compared without a change here; one
    // kept outside those lists has to be added by hand.
    std::string out;
    auto add = [&](const CKIniEntries& entries) {
        for (const CKIniEntry& e : entries)
            out += (e.section + L"/" + e.key + L"=" + e.text + L"\n").ToUtf8();
    };
    // Indexed by the Axis value, so the names must stay in the order of that enum.
    static const wchar_t* const SECTIONS[4] = {L"MotorX", L"MotorY", L"MotorU", L"MotorZ"};
    out += "type=" + std::to_string(d.getTypeCode()) + " name=" + d.getName().ToUtf8() + "\n";
    // to_string gives a double six decimals; a smaller difference does not show.
    out += "startup=" + std::to_string(d.m_iStartup) + " repeat=" + std::to_string(d.m_iRepeatTime) + "/" +
           std::to_string(d.m_iRepeatDelayTime) + " tofile=" + std::to_string(d.m_bParaToFile) + " " +
           d.m_sParaFilePath.ToUtf8() + " mode=" + std::to_string(d.m_iMachineMode) + " z=" +
           std::to_string(d.m_dRealZRl) + "/" + std::to_string(d.m_dZRlRatio) + "\n";
    for (int axis = 0; axis < 4; ++axis) {
        const CKMotorSetting* m = d.getMotor(static_cast<CKDevice::Axis>(axis));
        // An RD motor is listed through its own class, so that the values it adds, such as the top
        // speed, are asked for there.
        if (const auto* rd = dynamic_cast<const CKRdMotorSetting*>(m))
            add(rd->listEntries(SECTIONS[axis]));
        else if (m != nullptr)
            add(m->listEntries(SECTIONS[axis]));
    }
    add(d.getMotionPara()->listEntries());
    add(d.getNetSetting()->listEntries());
    add(d.getLaserPara()->listEntries());
    add(d.getControlPara()->listEntries());
    if (d.getAdvancedSetting() != nullptr)
        add(d.getAdvancedSetting()->listEntries());
    // changeEverything alters the RD motion values of every device, but only an RD controller
    // writes them. Listing them for the others would make the loaded device differ from the saved
    // one.
    if (d.isRdController())
        add(d.getRDMotionPara()->listEntries());
    for (const CKAngleLimit& a : d.getAngleLimits())
        out += "angle " + std::to_string(a.angle) + "=" + std::to_string(a.speed) + "\n";
    // Only the number of circle limits is compared, not their values.
    if (d.getCircleLimits() != nullptr)
        out += "circles " + std::to_string(d.getCircleLimits()->GetCount()) + "\n";
    // Value 20 stands for the whole table; it is the one changeEverything sets in the first table.
    for (const CKEnergyTable& t : d.getLaserPara()->m_EnergyTables)
        out += "table " + t.name.ToUtf8() + " " + std::to_string(t.values[20]) + "\n";
    return out;
}

// Changes a value of every record the device has.
void changeEverything(CKDevice& d)
{
    // A value that equals its default proves nothing, because a field that is never saved would
    // also come back equal. Choose a value other than the default when adding a field.
    d.m_iStartup = 2;
    d.m_iRepeatTime = 3;
    d.m_iRepeatDelayTime = 4;
    d.m_bParaToFile = true;
    d.m_sParaFilePath = L"C:\\out\\x.USP";
    d.m_iMachineMode = 1;
    d.m_dRealZRl = 90.0;
    d.m_dZRlRatio = 1.25;
    for (int axis = 0; axis < 4; ++axis) {
        // Not every device has all four motors. Each axis gets its own numbers (700 to 703, 9000
        // to 9003), so sections swapped between axes show up.
        if (CKMotorSetting* m = d.getMotor(static_cast<CKDevice::Axis>(axis))) {
            m->m_uiWorkArea = 700 + axis;
            if (auto* rd = dynamic_cast<CKRdMotorSetting*>(m))
                rd->m_uiMaxSpeed = 9000 + axis;
        }
    }
    d.getMotionPara()->m_dLowSpeed = 155.5;
    d.setIpAddress(0x0A000001u);
    d.setLaserFrequency(20000);
    d.setSlope(33.0f, 9);
    d.getLaserPara()->m_EnergyTables[0].values[20] = 88;
    d.setBuzzerOpen(0);
    d.insertAngleLimit(45.0, 3000.0);
    // Records that only some types have are tested for null first, so the same function serves
    // every model.
    if (auto* others = d.getRDOthersSetting())
        others->m_dHeadSpace = 91.25;
    if (d.getCircleLimits() != nullptr)
        CKDevice::insertCircleLimit(new CKLimitDiameter(3.0, 1100.0), d.getCircleLimits());
    CKRDMotionPara* rd = d.getRDMotionPara();
    rd->m_iBackOrgSpeed = 4321;
    // Thirds do not survive "%.3f"; the file keeps what it can.
    rd->m_dNoloadSpeeds = 300.0;
    rd->m_dEngravePresetFls = 8.5;
    rd->m_dEngravePresetFlsY = 9.5;
}

} // namespace

// Saves a changed device of each kind under its own id, from 10 upwards, and loads it into an
// empty device. The type and the records must therefore come from the folder alone.
TEST(DeviceFolder, EveryRecordKindComesBackEqual)
{
    // One model of each record kind: generic, QIZ, JOV, RGX, XAB, FYN,
    // U-TORQ, G-TORQ (with the cut-material record) and an RD controller.
    const int codes[] = {0, 65140000, 64140000, 58140000, 47140000, 57140000, 59140000, 68140000, 52220000};
    int id = 10;
    for (int code : codes) {
        SCOPED_TRACE(code);
        // Files of an earlier run would upset the checks below for files that must not exist.
        platform::deleteTree(CKDevice::folderOf(id).GetString());
        CKDevice saved(code, L"dev-" + CString(std::to_string(code).c_str()));
        changeEverything(saved);
        ASSERT_TRUE(saved.save(id));
        // This value is set after the device was saved, so the 42.0 read below can only come from
        // the record's own save into the same folder.
        if (saved.getCutMaterialPara() != nullptr) {
            saved.getCutMaterialPara()->m_dCutDist = 42.0;
            saved.getCutMaterialPara()->save((CKDevice::folderOf(id) + CKCutMaterialPara::FILE_NAME).GetString());
        }
        CKDevice loaded;
        loaded.load(id);
        EXPECT_EQ(everything(loaded), everything(saved));
        if (loaded.getCutMaterialPara() != nullptr) {
            EXPECT_EQ(loaded.getCutMaterialPara()->m_dCutDist, 42.0);
        }
        // Only RD devices write their RD motion file and circle table.
        const bool rd = saved.isRdController();
        // Checked both ways: an RD controller must have the two files and any other device must
        // not.
        EXPECT_EQ(PathFileExistsW((CKDevice::folderOf(id) + L"\\RDMotionPara.ini").GetString()) != 0, rd);
        EXPECT_EQ(PathFileExistsW((CKDevice::folderOf(id) + L"\\circleSpeed.txt").GetString()) != 0, rd);
        ++id;
    }
}

// Any whole type code is a device: it reads back from its folder with its
// type, the model name of the model table (worked out by hand) and its
// motors' work area. A type code that is not a whole number in the int
// range is a damaged record.
TEST(DeviceFolder, EveryWholeTypeCodeReadsBack)
{
    platform::DeferredFileSync sync;  // the disk is waited for once
    const int id = 5;
    const struct {
        int code;
        const char* model;
    } codes[] = {
        {99140000, "OX"},    {99220000, "GU-TORQ-KE"}, {99990000, "OX"}, {99240000, "OX"}, {90240000, "OX"},
        {57240000, ""},      {62140000, ""},           {71230000, "ZU-OP"}, {59230000, "U-TORQ-OP"},
        {0, ""},             {-99140000, ""},          {INT_MAX, ""},       {INT_MIN, ""},
    };
    for (const auto& c : codes) {
        SCOPED_TRACE(c.code);
        platform::deleteTree(CKDevice::folderOf(id).GetString());
        // The same folder is used for every code and emptied before each, so nothing of the code
        // before can be read back.
        ASSERT_TRUE(CKDevice(c.code, L"any").save(id));
        CKDevice read;
        read.load(id);
        ASSERT_FALSE(read.isDamaged()) << read.getDamage().ToUtf8();
        EXPECT_EQ(read.getTypeCode(), c.code);
        EXPECT_EQ(read.getModelName().ToUtf8(), c.model);
        // The work area is the same for all these codes, also for those without a model name.
        EXPECT_EQ(read.getWorkAreaSize(), CKPoint(600.0, 600.0));
    }
    const CString file = CKDevice::folderOf(id) + L"\\Device.ini";
    // Empty, trailing letter, sign alone, fraction, hexadecimal, and one step beyond each end of
    // the int range. The ends themselves, 2147483647 and -2147483648, read back in the loop above.
    for (const wchar_t* text : {L"", L"5x", L"+", L"-", L"1.5", L"0x10", L"2147483648", L"-2147483649"}) {
        SCOPED_TRACE(CString(text).ToUtf8());
        // Only the type is replaced; the rest of the file is still the good record of the last
        // save, so the damage told is that of the type.
        setIni(file, L"Deviceinfo", L"DeviceType", text);
        CKDevice read;
        read.load(id);
        EXPECT_NE(read.getDamage().Find(L"is not a whole number"), -1) << read.getDamage().ToUtf8();
    }
}

// Pins the order of a save: the angle table goes first, then Device.ini, and a failure there ends
// the save before the motor and laser files. The angle table on disk is then already the new one.
TEST(DeviceFolder, DeviceIniThatCannotBeWrittenStopsAfterTheAngleTable)
{
    const int id = 40;
    const CString folder = CKDevice::folderOf(id);
    platform::deleteTree(folder.GetString());
    SHCreateDirectoryExW(nullptr, (folder + L"\\Device.ini").GetString(), nullptr);  // a folder: no file
    CKDevice device(56140000, L"x");
    device.insertAngleLimit(90.0, 600.0);
    // The shown boxes are kept for the whole process, and the count of one below must hold for
    // this save only.
    platform::clearShownMessageBoxes();
    EXPECT_FALSE(device.save(id));
    const auto boxes = platform::shownMessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, L"\u8bbe\u590740Fail to save version");
    // Angle and speed are parted by a tab, with six decimals each and a CR LF at the end.
    EXPECT_EQ(bytesOf(folder + L"\\LimitAngle.txt"), "90.000000\t600.000000\r\n");
    EXPECT_FALSE(PathFileExistsW((folder + L"\\MotorSetting.ini").GetString()));
    EXPECT_FALSE(PathFileExistsW((folder + L"\\LaserPara.ini").GetString()));
}

namespace {

// Stands in for the dialog that asks for the machine type. It gives fixed values and records
// whether and for which type code it was asked.
class FixedChooser : public IKMachineTypeChooser {
public:
    void chooseMachineType(const CKDevice& device, CKMachineTypeValues& values) override
    {
        ++calls;
        lastCode = device.getTypeCode();
        // In order: Rl of X, Rl of Y, work area of X, work area of Y, as the checks on the asking
        // device show. All four differ, so a mix-up is seen.
        values = {72.0, 24.0, 1210, 910};
    }
    int calls = 0;
    int lastCode = 0;
};

} // namespace

// Covers three cases: an RD type with fixed values, an RD type that asks the chooser, and an own
// controller with no folder. The files hold just a few keys, which shows what is read and what is
// filled in.
TEST(DeviceFolder, DefaultParametersOfAModelFolder)
{
    const CString folder = freshFolder(L"model");
    setIni(folder + L"\\MotorSetting.ini", L"MotorX", L"Rp", L"1000");
    setIni(folder + L"\\MotorSetting.ini", L"MotorY", L"m_uiMaxAccel", L"777");
    setIni(folder + L"\\MotionPara.ini", L"MotionPara", L"Lowspeed", L"66");
    setIni(folder + L"\\RDMotionPara.ini", L"MotionPara", L"BackOrgSpeed", L"1234");

    // An RD device of a family without a choice: the fixed RD values.
    FixedChooser chooser;
    // The chooser is shared by all devices and held as a pointer to this local object, so it has
    // to be taken away again before the test ends.
    CKDevice::setMachineTypeChooser(&chooser);
    CKDevice plain(54230000, L"p");
    plain.loadDefaultParameters(folder.GetString());
    EXPECT_EQ(chooser.calls, 0);
    EXPECT_DOUBLE_EQ(plain.m_dRealZRl, 72.0);  // no "RealZRl": kept
    auto* x = dynamic_cast<CKRdMotorSetting*>(plain.getMotorX());
    auto* y = dynamic_cast<CKRdMotorSetting*>(plain.getMotor(CKDevice::AXIS_Y));
    ASSERT_TRUE(x != nullptr && y != nullptr);
    // Rp comes from the file; the values below that the file does not name for X are the fixed RD
    // ones.
    EXPECT_EQ(x->m_uiRp, 1000u);
    EXPECT_EQ(x->m_uiMaxSpeed, 80000u);
    EXPECT_EQ(x->m_uiMaxAccel, 20000u);
    EXPECT_EQ(x->m_uiRunJumpSpeed, 2100u);
    EXPECT_EQ(x->m_bEnableReset, 1);
    EXPECT_EQ(x->m_bOpenReset, 1);
    EXPECT_DOUBLE_EQ(x->m_dRl, 36.0);
    EXPECT_EQ(x->m_uiWorkArea, 600u);
    // Y has its own set of fixed values: half the top speed of X, and a smaller Rl and work area.
    EXPECT_EQ(y->m_uiMaxSpeed, 40000u);
    EXPECT_EQ(y->m_uiMaxAccel, 777u);  // the file's value stays
    EXPECT_DOUBLE_EQ(y->m_dRl, 30.0);
    EXPECT_EQ(y->m_uiWorkArea, 400u);
    EXPECT_DOUBLE_EQ(plain.getMotionPara()->m_dLowSpeed, 66.0);
    EXPECT_EQ(plain.getRDMotionPara()->m_iBackOrgSpeed, 1234);

    // A family that asks: the chooser's values.
    setIni(folder + L"\\Device.ini", L"Deviceinfo", L"RealZRl", L"80.5");
    CKDevice asks(52220000, L"a");
    asks.loadDefaultParameters(folder.GetString());
    EXPECT_EQ(chooser.calls, 1);
    EXPECT_EQ(chooser.lastCode, 52220000);
    // From the Device.ini written just above; the first device was loaded before that file existed
    // and kept 72.0.
    EXPECT_DOUBLE_EQ(asks.m_dRealZRl, 80.5);
    // The chooser's answer takes the place of the fixed 36.0 and 600 that the first device got for
    // X.
    EXPECT_DOUBLE_EQ(asks.getMotorX()->m_dRl, 72.0);
    EXPECT_EQ(asks.getMotorX()->m_uiWorkArea, 1210u);
    EXPECT_DOUBLE_EQ(asks.getMotor(CKDevice::AXIS_Y)->m_dRl, 24.0);
    EXPECT_EQ(asks.getMotor(CKDevice::AXIS_Y)->m_uiWorkArea, 910u);
    CKDevice::setMachineTypeChooser(nullptr);

    // An empty folder reads no file; an own controller keeps its motors.
    CKDevice own(56140000, L"o");
    own.loadDefaultParameters(L"");
    EXPECT_EQ(own.getMotorX()->m_uiRp, 6400u);
    EXPECT_DOUBLE_EQ(own.getMotorX()->m_dRl, 72.0);
    EXPECT_DOUBLE_EQ(own.m_dRealZRl, 72.0);
}

TEST(DeviceFolder, ListRemovesAndRenumbersFoldersOnDisk)
{
    platform::deleteTree(getDeviceIniFolder().GetString());
    {
        // The block ends the first setting before the second one loads, so the second knows only
        // what is on disk.
        CKSetting setting;
        for (const wchar_t* name : {L"a", L"b", L"c"})
            setting.addDevice(new CKDevice(56140000, name));
        setting.setCurrentDevice(2);
        EXPECT_TRUE(setting.saveDevices());
        // A file the device does not write itself moves with its folder.
        writeBytes(CKDevice::folderOf(2) + L"\\extra.txt", "c");
        // The System Setting dialog's four calls.
        const int current = setting.removeDevice(1);
        // The order matters: the list loses the device first, then the ids close the gap, and the
        // folder is removed last, when folder 2 moves down to where device c now has its id.
        setting.renumberDevices();
        setting.setCurrentDevice(current);
        setting.removeDeviceFolder(1);
        // Device c was current at index 2; after a removal the first device is current, not the
        // one chosen before.
        EXPECT_EQ(current, 0);
        EXPECT_EQ(setting.getDevice(1)->getId(), 1);
        EXPECT_FALSE(PathFileExistsW(CKDevice::folderOf(2).GetString()));
        // No save has run since the removal, so the name in folder 1 shows that the folder itself
        // was moved and not written anew.
        EXPECT_EQ(iniValue(CKDevice::folderOf(1) + L"\\Device.ini", L"Deviceinfo", L"Devicename"), L"c");
        EXPECT_EQ(bytesOf(CKDevice::folderOf(1) + L"\\extra.txt"), "c");
        setting.saveDevices();
    }
    CKSetting again;
    EXPECT_TRUE(again.loadDevices());
    ASSERT_EQ(again.getDeviceCount(), 2);
    EXPECT_EQ(again.getDevice(0)->getName(), L"a");
    EXPECT_EQ(again.getDevice(1)->getName(), L"c");
    EXPECT_EQ(again.getCurrentDevice(), again.getDevice(0));
}

// Loads folders 0, 3 and 12, two of them with the same device name, beside a folder whose name is
// no number. Loading gives ids without gaps, and the next save brings the folders into line.
TEST(DeviceFolder, GapsOtherNamesAndTwinNamesOnLoad)
{
    platform::deleteTree(getDeviceIniFolder().GetString());
    {
        CKDevice a(56140000, L"same");
        CKDevice b(68140000, L"same");
        CKDevice c(52220000, L"rd");
        a.save(0);
        b.save(3);
        c.save(12);
    }
    writeBytes(CKDevice::folderOf(3) + L"\\RD-kept.txt", "kept");
    SHCreateDirectoryExW(nullptr, (getDeviceIniFolder() + L"old").GetString(), nullptr);
    // "current" beyond the list gives the first device.
    HKEY key = nullptr;
    DWORD disposition = 0;
    // Writes the stored choice directly, since a setting would not hold an index beyond its own
    // list: 7 is out of range for three devices.
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, CKSetting::getRegistryRoot().GetString(), 0, nullptr, 0,
                              KEY_ALL_ACCESS, nullptr, &key, &disposition),
              ERROR_SUCCESS);
    const DWORD seven = 7;
    RegSetValueExW(key, L"current", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&seven), 4);
    RegCloseKey(key);

    CKSetting setting;
    ASSERT_TRUE(setting.loadDevices());
    ASSERT_EQ(setting.getDeviceCount(), 3);
    EXPECT_EQ(setting.getCurrentDeviceIndex(), 0);
    // The type is checked here because both devices are named "same" and the name could not tell
    // them apart.
    EXPECT_EQ(setting.getDevice(1)->getTypeCode(), 68140000);  // folder 3, second in numeric order
    EXPECT_EQ(setting.getDevice(2)->getName(), L"rd");         // folder 12 after 3
    // The id is already the place in the list, while the folder on disk is still 12 until the save
    // below.
    EXPECT_EQ(setting.getDevice(2)->getId(), 2);
    setting.saveDevices();
    // Each folder moved down to its id, with the files the save does not write.
    EXPECT_EQ(bytesOf(CKDevice::folderOf(1) + L"\\RD-kept.txt"), "kept");
    EXPECT_FALSE(PathFileExistsW(CKDevice::folderOf(3).GetString()));
    EXPECT_FALSE(PathFileExistsW(CKDevice::folderOf(12).GetString()));
    EXPECT_EQ(iniValue(CKDevice::folderOf(2) + L"\\Device.ini", L"Deviceinfo", L"Devicename"), L"rd");
    // A folder without a number as its name is neither loaded nor removed.
    EXPECT_TRUE(PathIsDirectoryW((getDeviceIniFolder() + L"old").GetString()));
}

// With no device at all, loading reports false, there is no current device, and the work area
// still has a usable default width of 1200.
TEST(DeviceFolder, EmptyDeviceFolderLoadsNothing)
{
    platform::deleteTree(getDeviceIniFolder().GetString());
    CKSetting setting;
    EXPECT_FALSE(setting.loadDevices());
    EXPECT_EQ(setting.getCurrentDevice(), nullptr);
    EXPECT_EQ(setting.getWorkArea().right, 1200.0);
}
