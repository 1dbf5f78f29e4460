// The parameter records of a device folder: key orders and formats, read
// defaults, the number rule, limits, versions, and the text functions of the
// network settings.
#include "app_test_support.h"
#include "orvex/settings/advanced_setting.h"
#include "orvex/settings/control_para.h"
#include "orvex/settings/motion_para.h"
#include "orvex/settings/motor_setting.h"
#include "orvex/settings/net_setting.h"
#include "orvex/settings/setting.h"
#include "platform/path_map.h"

#include <gtest/gtest.h>

#include <functional>

using namespace apptest;

namespace {

// The key names of a section, in file order.
std::vector<std::wstring> keysOf(const CString& file, const wchar_t* section)
{
    // With a null key name the profile call returns every key name of the section, each ended by a
    // NUL. The buffer holds 8192 characters, and a longer list would be cut, so a test with more
    // keys than that must raise both numbers.
    std::vector<wchar_t> buffer(8192);
    const DWORD n = GetPrivateProfileStringW(section, nullptr, L"", buffer.data(), 8192, file.GetString());
    std::vector<std::wstring> keys;
    // Each turn reads one name up to its NUL and then steps over that NUL. For the keys "A" and
    // "BC" the index goes 0, 2, 5 and the loop ends. An empty section gives n = 0 and an empty
    // list.
    for (DWORD i = 0; i < n;) {
        std::wstring k(buffer.data() + i);
        i += static_cast<DWORD>(k.size()) + 1;
        keys.push_back(k);
    }
    return keys;
}

// Gives the keys in the order of the entry list, so that a test can compare the list with what
// keysOf finds in the file.
std::vector<std::wstring> entryKeys(const CKIniEntries& entries)
{
    std::vector<std::wstring> keys;
    for (const CKIniEntry& e : entries)
        keys.push_back(e.key.GetString());
    return keys;
}

} // namespace

// Compares whole files byte for byte, so a changed key order, number of decimals, default value or
// line end fails here. Apart from the control time, the records are saved just as constructed,
// which makes the expected texts a list of the constructor defaults as well.
TEST(DeviceRecords, WritersKeepTheirKeyOrderAndFormats)
{
    const CString folder = freshFolder(L"order");
    CKControlPara control;
    // A fraction shows the format of a float field: 2.5 is written as 2.500, while the integer
    // fields around it have no decimals.
    control.m_fControlTime = 2.5f;
    control.save((folder + L"\\ControlPara.ini").GetString());
    const std::string controlText = bytesOf(folder + L"\\ControlPara.ini");
    EXPECT_EQ(controlText, crlf("[ControlPara]\nVersion=1\nBacktoorigin=0\nBacktooriginrunning=0\nSelfcheck=0\n"
                                "Alarmlamp=0\nSoftlimit=0\nAmpopen=0\nBuzzeropen=1\nWatercheck=1\nOriginpostype=0\n"
                                "ControlType=0\nControl=0\nControlTime=2.500\nLaserstartpostype=0\nLaserstartposx=0\n"
                                "Laserstartposy=0\nm_bFinishNOBackOrg=0\n"));

    CKMotionPara motion;
    // The save takes the full file path here, but the load of the same class takes the folder,
    // because it also reads the correction tables that lie beside the ini file.
    motion.save((folder + L"\\MotionPara.ini").GetString());
    EXPECT_EQ(bytesOf(folder + L"\\MotionPara.ini"),
              crlf("[MotionPara]\nVersion=1\nNoloadspeeds=333.333\nJumpNoloadspeedX=20000.000\n"
                   "JumpNoloadspeedY=20000.000\nLowspeed=100.000\nXaccel=3000.000\nXDecel=3000.000\nYaccel=1000.000\n"
                   "YDecel=1000.000\nEngravepresetfls=8.333\nEngraveacceleration=3000.000\n"
                   "Engraveaccelerateextension=10.000\nAccelerateextensionauto=0\nEngravepresetflsy=8.333\n"
                   "Engraveaccelerationy=1000.000\nEngraveaccelerateextensiony=10.000\nAccelerateextensionyauto=0\n"
                   "Compensate=0\nXcom=0.000\nXlimitlenth=5.000\nXheadline=5.000\nYcom=0.000\nYlimitlenth=5.000\n"
                   "Yheadline=5.000\n"));

    CKMotorSetting motor;
    motor.save((folder + L"\\MotorSetting.ini").GetString(), L"MotorX");
    // The second axis goes into the same file. The expected text has one [Motorinfo] section with
    // one Version line, so this save may only add its own [MotorY] section behind the first one.
    motor.save((folder + L"\\MotorSetting.ini").GetString(), L"MotorY");
    EXPECT_EQ(bytesOf(folder + L"\\MotorSetting.ini"),
              crlf("[Motorinfo]\nVersion=1\n[MotorX]\nMotortype=1\nRl=72.000\nRunspeed=100.000\nShiftaccel=3000\n"
                   "Shiftunit=1.000\nHandshiftspeed=50000\nRp=6400\nm_dOrig=0.000\nm_uiWorkArea=600\n"
                   "[MotorY]\nMotortype=1\nRl=72.000\nRunspeed=100.000\nShiftaccel=3000\n"
                   "Shiftunit=1.000\nHandshiftspeed=50000\nRp=6400\nm_dOrig=0.000\nm_uiWorkArea=600\n"));

    // Addresses as signed numbers of their 32-bit value.
    CKNetSetting net;
    net.save((folder + L"\\NetSetting.ini").GetString());
    EXPECT_EQ(bytesOf(folder + L"\\NetSetting.ini"),
              crlf("[NetSetting]\nVersion=1\nConnectType=1\nIpaddress=-1062729116\nSubnetmask=-256\n"
                   "Defaultgateway=-1062729215\nPort=5000\nTimeout=2000\nPA1=255\nPA2=255\nPA3=255\nPA4=255\n"
                   "PA5=255\nPA6=255\n"));
    CKNetSetting back;
    // The constructor already sets the addresses that were just saved. Clearing them first makes
    // sure that the values checked below come from the file.
    back.m_iIpAddress = 0;
    back.m_iSubnetMask = 0;
    back.m_iDefaultGateway = 0;
    back.load((folder + L"\\NetSetting.ini").GetString());
    EXPECT_EQ(back.getIpAddressText(), L"192.168.10.100");
    // The fields are signed, so they are cast back to the unsigned 32-bit value before they are
    // split into four bytes.
    EXPECT_EQ(ipToText(static_cast<uint32_t>(back.m_iSubnetMask)), L"255.255.255.0");
    EXPECT_EQ(ipToText(static_cast<uint32_t>(back.m_iDefaultGateway)), L"192.168.10.1");

    CKFYNSetting fyn;
    // This record and the two after it are given the folder and add their own file name, unlike
    // the control, motor and network records, which are given the file path.
    fyn.save(folder.GetString());
    EXPECT_EQ(bytesOf(folder + L"\\FYNSetting.ini"),
              crlf("[FYNSetting]\nVersion=1\nLightDelayTime=1000\nHeadDelayTime=1000\nLightOpenDelay=1000\n"
                   "LightCloseDelay=1000\nm_bNoloadHeadUp=0\n"));
    CKUTORQSetting utorq;
    utorq.save(folder.GetString());
    EXPECT_EQ(bytesOf(folder + L"\\UTORQSetting.ini"),
              crlf("[UTORQSetting]\nVersion=1\nTwoHeadDistance=0.000\nTwoHeadMinDistance=0.000\nheadtype=4\n"
                   "AutoCal=0\nDegreen=0.100\nRightBack=1\n"));
    CKXABAdvancedSetting xab;
    xab.save(folder.GetString());
    EXPECT_EQ(bytesOf(folder + L"\\XABSetting.ini"), crlf("[XABSetting]\nVersion=1\nDelayTime=1500\n"));
}

TEST(DeviceRecords, TwyFileIsOneSectionWhateverItsSpelling)
{
    const CString folder = freshFolder(L"twy");
    CKTWYAdvancedSetting twy;
    // Thick is the last key in the list, so finding its changed value after the reload shows that
    // the section was read to its end.
    twy.m_dThick = 2.5;
    twy.save(folder.GetString());
    const CString file = folder + L"\\TWYSetting.ini";
    const std::vector<std::wstring> expected = {
        L"Version", L"SendDist", L"PumpDelayTime", L"DivideFileType", L"MultiFileMode", L"HeadDistance",
        L"MinDistance", L"HeadType", L"ManualHeadDis", L"AutoSendZ", L"DownY", L"SendType", L"LightOutSend",
        L"Distance", L"Ratio", L"AutoCal", L"FrontDownHigh", L"BackDownHigh", L"Degree", L"CutDist", L"CutModel",
        L"LargerPIC", L"RePairH", L"RihgtBack", L"ContinuCount", L"FileDelay", L"Thick"};
    EXPECT_EQ(keysOf(file, L"TWYSetting"), expected);
    // The entry list must name the same keys in the same order as the file. A key added to only
    // one of the two fails one of these comparisons.
    EXPECT_EQ(entryKeys(twy.listEntries()), expected);
    const std::string text = bytesOf(file);
    // The search runs backwards from the end, so a result of 0 means that the last "[" is also the
    // first character of the file.
    EXPECT_EQ(text.rfind("[", std::string::npos), 0u);  // one section header
    EXPECT_EQ(text.substr(0, 14), "[TWYSetting]\r\n");
    EXPECT_NE(text.find("Thick=2.500\r\n"), std::string::npos);
    // Decimals are set per key: RePairH is written with two, Thick above with three.
    EXPECT_NE(text.find("RePairH=1.00\r\n"), std::string::npos);

    // A file whose section is spelled in capitals reads completely.
    std::string upper = text;
    // The name has 10 letters and starts after the bracket, so only the section name changes and
    // the keys keep their spelling.
    upper.replace(1, 10, "TWYSETTING");
    writeBytes(file, upper);
    CKTWYAdvancedSetting read;
    // Neither value is in the file, so both must be replaced by the load. An absent HeadType would
    // read as 0, so the 1 expected below also proves that its key was found under the capital
    // spelling.
    read.m_dThick = 0.0;
    read.m_iHeadType = 9;
    read.load(folder.GetString());
    EXPECT_DOUBLE_EQ(read.m_dThick, 2.5);
    EXPECT_EQ(read.m_iHeadType, 1);
    EXPECT_EQ(read.m_Version.value, 1);
}

TEST(DeviceRecords, ReadersFollowTheNumberRuleAndTheirDefaults)
{
    const CString folder = freshFolder(L"read");
    // One row is one key of one record. The load function fills a new record from the folder and
    // returns the field as a double, so that integer and floating fields share one comparison.
    struct Case {
        const wchar_t* file;
        const wchar_t* section;
        const wchar_t* key;
        const wchar_t* text;  // null: key absent (the file holds only "Version=1")
        std::function<double(const CString& folder)> load;
        double expected;
    };
    // Takes a pointer to the member to be checked, so a row only has to name the field. The
    // control record wants the path of its file, the next two helpers pass the folder.
    auto control = [](const CString& f, int CKControlPara::*m) {
        CKControlPara r;
        r.load((f + L"\\ControlPara.ini").GetString());
        return static_cast<double>(r.*m);
    };
    // The member pointer is a generic parameter because the rows use both integer and double
    // fields of this record.
    auto motion = [](const CString& f, auto m) {
        CKMotionPara r;
        r.load(f.GetString());
        return static_cast<double>(r.*m);
    };
    auto twy = [](const CString& f, auto m) {
        CKTWYAdvancedSetting r;
        r.load(f.GetString());
        return static_cast<double>(r.*m);
    };
    // Integer fields drop the fraction: "12.7" gives 12 and "1.9" gives 1. MultiFileMode is
    // stricter, since "1" gives 1 but "1.0" gives 0. Thick understands an exponent and reads "1e1"
    // as 10, whereas Ratio stops at the letter and reads 1. An absent ControlType reads as 1
    // although a new record writes 0, so a missing key is not the same as a saved default.
    const Case cases[] = {
        {L"ControlPara.ini", L"ControlPara", L"Laserstartposx", L"12.7",
         [&](const CString& f) { return control(f, &CKControlPara::m_iLaserstartposx); }, 12},
        {L"ControlPara.ini", L"ControlPara", L"ControlType", nullptr,
         [&](const CString& f) { return control(f, &CKControlPara::m_iControlType); }, 1},
        {L"ControlPara.ini", L"ControlPara", L"Watercheck", nullptr,
         [&](const CString& f) { return control(f, &CKControlPara::m_iWatercheck); }, 1},
        {L"ControlPara.ini", L"ControlPara", L"Softlimit", L"-2",
         [&](const CString& f) { return control(f, &CKControlPara::m_iSoftlimit); }, -2},
        {L"MotionPara.ini", L"MotionPara", L"JumpNoloadspeedX", nullptr,
         [&](const CString& f) { return motion(f, &CKMotionPara::m_dJumpNoloadSpeedX); }, 20000.0},
        {L"MotionPara.ini", L"MotionPara", L"Noloadspeeds", nullptr,
         [&](const CString& f) { return motion(f, &CKMotionPara::m_dNoloadSpeed); }, 333.333},
        {L"MotionPara.ini", L"MotionPara", L"Xcom", L"7",
         [&](const CString& f) { return motion(f, &CKMotionPara::m_dXCompensation); }, 7},
        {L"MotionPara.ini", L"MotionPara", L"Compensate", L"1.9",
         [&](const CString& f) { return motion(f, &CKMotionPara::m_iCompensate); }, 1},
        {L"TWYSetting.ini", L"TWYSetting", L"MultiFileMode", L"1.0",
         [&](const CString& f) { return twy(f, &CKTWYAdvancedSetting::m_iMultiFileMode); }, 0},
        {L"TWYSetting.ini", L"TWYSetting", L"MultiFileMode", L"1",
         [&](const CString& f) { return twy(f, &CKTWYAdvancedSetting::m_iMultiFileMode); }, 1},
        {L"TWYSetting.ini", L"TWYSetting", L"PumpDelayTime", L"12.9",
         [&](const CString& f) { return twy(f, &CKTWYAdvancedSetting::m_iPumpDelayTime); }, 12},
        {L"TWYSetting.ini", L"TWYSetting", L"ContinuCount", L"12.9",
         [&](const CString& f) { return twy(f, &CKTWYAdvancedSetting::m_iContinuCount); }, 12},
        {L"TWYSetting.ini", L"TWYSetting", L"Thick", L"1e1",
         [&](const CString& f) { return twy(f, &CKTWYAdvancedSetting::m_dThick); }, 10},
        {L"TWYSetting.ini", L"TWYSetting", L"Ratio", L"1e1",
         [&](const CString& f) { return twy(f, &CKTWYAdvancedSetting::m_dRatio); }, 1},
        // Read defaults that differ from the constructor's.
        {L"TWYSetting.ini", L"TWYSetting", L"HeadDistance", nullptr,
         [&](const CString& f) { return twy(f, &CKTWYAdvancedSetting::m_dHeadDistance); }, 0.0},
        {L"TWYSetting.ini", L"TWYSetting", L"HeadType", nullptr,
         [&](const CString& f) { return twy(f, &CKTWYAdvancedSetting::m_iHeadType); }, 0},
        {L"TWYSetting.ini", L"TWYSetting", L"ContinuCount", nullptr,
         [&](const CString& f) { return twy(f, &CKTWYAdvancedSetting::m_iContinuCount); }, 1},
        {L"UTORQSetting.ini", L"UTORQSetting", L"headtype", nullptr,
         [](const CString& f) {
             CKUTORQSetting r;
             // The 7 is neither the constructor's 4 nor zero, so getting it back shows that an
             // absent headtype leaves the field as it was before the load.
             r.m_iHeadType = 7;
             r.load(f.GetString());
             return static_cast<double>(r.m_iHeadType);
         },
         7},
        {L"UTORQSetting.ini", L"UTORQSetting", L"AutoCal", L"3.9",
         [](const CString& f) {
             CKUTORQSetting r;
             r.load(f.GetString());
             return static_cast<double>(r.m_iAutoCal);
         },
         3},
        {L"FYNSetting.ini", L"FYNSetting", L"HeadDelayTime", L"250.75",
         [](const CString& f) {
             CKFYNSetting r;
             r.load(f.GetString());
             return static_cast<double>(r.m_iHeadDelayTime);
         },
         250},
        {L"XABSetting.ini", L"XABSetting", L"DelayTime", nullptr,
         [](const CString& f) {
             CKXABAdvancedSetting r;
             // Here an absent key does not keep the old value: the 5 must give way to the read
             // default of 1500. Compare the headtype row, where the old value stays.
             r.m_iDelayTime = 5;
             r.load(f.GetString());
             return static_cast<double>(r.m_iDelayTime);
         },
         1500},
        {L"NetSetting.ini", L"NetSetting", L"Port", L"8080.5",
         [](const CString& f) {
             CKNetSetting r;
             r.load((f + L"\\NetSetting.ini").GetString());
             return static_cast<double>(r.m_iPort);
         },
         8080},
        {L"NetSetting.ini", L"NetSetting", L"PA3", nullptr,
         [](const CString& f) {
             CKNetSetting r;
             // Index 2 belongs to the key PA3, as the indexes start at 0 and the keys at 1. The 17
             // differs from the constructor's 255, so the row shows that a missing key keeps the
             // byte already set.
             r.setMacByte(2, 17);
             r.load((f + L"\\NetSetting.ini").GetString());
             return static_cast<double>(r.getMacByte(2));
         },
         17},
    };
    for (const Case& c : cases) {
        // All rows fail at the same EXPECT line, so the trace names the file and key of the
        // failing one.
        SCOPED_TRACE(CString(c.file).ToUtf8() + " " + CString(c.key).ToUtf8());
        const CString path = folder + L"\\" + c.file;
        // Rows share files, so each starts from a deleted one. Otherwise the ContinuCount row with
        // "12.9" would leave its key behind, and the later row without the key would read 12
        // instead of 1.
        DeleteFileW(path.GetString());
        // Version 1 is the version these records accept. It also gives the section some content in
        // rows whose key is absent.
        setIni(path, c.section, L"Version", L"1");
        if (c.text != nullptr)
            setIni(path, c.section, c.key, c.text);
        EXPECT_DOUBLE_EQ(c.load(folder), c.expected);
    }
}

// The load knows three sources for the control time: the key ControlTime that the save writes, the
// key Platcontroltime, and a default of 1.0 when neither is there.
TEST(DeviceRecords, ControlTimeIsReadBackFromTheKeyItIsWrittenUnder)
{
    const CString folder = freshFolder(L"time");
    const CString path = folder + L"\\ControlPara.ini";
    CKControlPara written;
    written.m_fControlTime = 2.5f;
    written.save(path.GetString());
    CKControlPara read;
    read.load(path.GetString());
    EXPECT_FLOAT_EQ(read.m_fControlTime, 2.5f);

    // An older file with the other key only.
    DeleteFileW(path.GetString());
    // This section has no Version key and is still read, so a missing version is not treated as a
    // foreign one.
    setIni(path, L"ControlPara", L"Platcontroltime", L"3.0");
    read.load(path.GetString());
    EXPECT_FLOAT_EQ(read.m_fControlTime, 3.0f);
    DeleteFileW(path.GetString());
    // The record still holds 3.0 from the load before. Reading 1.0 shows that without either key
    // the field is set to the default and not left alone. Selfcheck is there only to make the
    // section exist.
    setIni(path, L"ControlPara", L"Selfcheck", L"1");
    read.load(path.GetString());
    EXPECT_FLOAT_EQ(read.m_fControlTime, 1.0f);
}

// Loading and then saving a record must leave a section of version 2 as it was, byte for byte.
// Otherwise opening and storing the settings would overwrite data written in a form this code does
// not read.
TEST(DeviceRecords, SectionOfAnotherVersionIsNeitherReadNorOverwritten)
{
    const CString folder = freshFolder(L"version");
    struct Case {
        const wchar_t* file;
        const wchar_t* section;
        const wchar_t* key;  // a key the record writes
        std::function<void(const CString&)> loadAndSave;
    };
    const Case cases[] = {
        {L"ControlPara.ini", L"ControlPara", L"Buzzeropen",
         [](const CString& f) {
             CKControlPara r;
             r.load((f + L"\\ControlPara.ini").GetString());
             // The load keeps the version number it found, even though it reads none of the other
             // fields.
             EXPECT_EQ(r.m_Version.value, 2);
             // The file holds 7.5 for this key, which would be read as 7; the 1 is the
             // constructor's value.
             EXPECT_EQ(r.m_iBuzzeropen, 1);  // not read
             r.save((f + L"\\ControlPara.ini").GetString());
         }},
        {L"MotionPara.ini", L"MotionPara", L"Lowspeed",
         [](const CString& f) {
             CKMotionPara r;
             r.load(f.GetString());
             EXPECT_DOUBLE_EQ(r.m_dLowSpeed, 100.0);
             EXPECT_TRUE(r.m_HorAdjust.empty());  // the tables are not read either
             r.save((f + L"\\MotionPara.ini").GetString());
         }},
        {L"MotorSetting.ini", L"MotorX", L"Rl",
         [](const CString& f) {
             CKMotorSetting r;
             // The motor load reports its outcome: 1 when the version is refused, 0 when the
             // section was read, as the checks further down show.
             EXPECT_EQ(r.load((f + L"\\MotorSetting.ini").GetString(), L"MotorX"), 1);
             // Still the constructor's 72, not the 7.5 from the file.
             EXPECT_DOUBLE_EQ(r.m_dRl, 72.0);
             r.save((f + L"\\MotorSetting.ini").GetString(), L"MotorX");
         }},
        {L"NetSetting.ini", L"NetSetting", L"Port",
         [](const CString& f) {
             CKNetSetting r;
             r.load((f + L"\\NetSetting.ini").GetString());
             EXPECT_EQ(r.m_iPort, 5000);
             r.save((f + L"\\NetSetting.ini").GetString());
         }},
        {L"TWYSetting.ini", L"TWYSetting", L"Thick",
         [](const CString& f) {
             CKTWYAdvancedSetting r;
             r.load(f.GetString());
             r.save(f.GetString());
         }},
        {L"FYNSetting.ini", L"FYNSetting", L"HeadDelayTime",
         [](const CString& f) {
             CKFYNSetting r;
             r.load(f.GetString());
             r.save(f.GetString());
         }},
        {L"UTORQSetting.ini", L"UTORQSetting", L"Degreen",
         [](const CString& f) {
             CKUTORQSetting r;
             r.load(f.GetString());
             r.save(f.GetString());
         }},
        {L"XABSetting.ini", L"XABSetting", L"DelayTime",
         [](const CString& f) {
             CKXABAdvancedSetting r;
             r.load(f.GetString());
             r.save(f.GetString());
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(CString(c.file).ToUtf8());
        const CString path = folder + L"\\" + c.file;
        DeleteFileW(path.GetString());
        // For the motor row this puts the version into [MotorX] itself, so the refusal comes from
        // the axis's own key. The version in [Motorinfo] has its own check after the loop.
        setIni(path, c.section, L"Version", L"2");
        // 7.5 is not the default of any key in the table, so a save that went through would change
        // the bytes.
        setIni(path, c.section, c.key, L"7.5");
        // Taken after the file is complete and before the record touches it. Comparing bytes also
        // catches added keys and a changed order, not just changed values.
        const std::string before = bytesOf(path);
        c.loadAndSave(folder);
        EXPECT_EQ(bytesOf(path), before);
    }

    // The motor file's version lives in "Motorinfo"; an axis's own key wins.
    const CString motorFile = folder + L"\\MotorSetting.ini";
    DeleteFileW(motorFile.GetString());
    setIni(motorFile, L"Motorinfo", L"Version", L"2");
    setIni(motorFile, L"MotorY", L"Version", L"1");
    setIni(motorFile, L"MotorY", L"Rl", L"50.0");
    CKMotorSetting x;
    CKMotorSetting y;
    // MotorX has no version of its own and falls back to the 2 in [Motorinfo], so it is refused.
    // MotorY has its own 1, which counts before the 2, so its Rl of 50 is read.
    EXPECT_EQ(x.load(motorFile.GetString(), L"MotorX"), 1);
    EXPECT_EQ(y.load(motorFile.GetString(), L"MotorY"), 0);
    EXPECT_DOUBLE_EQ(y.m_dRl, 50.0);
}

// The limits apply to a speed read from the file, not to the value the record already holds when
// the key is missing.
TEST(DeviceRecords, MotorRunSpeedIsLimitedWhenPresentOnly)
{
    const CString folder = freshFolder(L"motor");
    const CString path = folder + L"\\MotorSetting.ini";
    struct Case {
        const wchar_t* text;  // null: no "Runspeed" key
        double before;
        double expected;
    };
    // The range runs from 100/60 (about 1.67) to 100000/60 (about 1666.67). So 0.5 is raised to
    // the lower end, 2000 is cut to the upper end, and 1000 passes unchanged. The last two rows
    // hold values outside the range, and without a key they stay as they are.
    const Case cases[] = {
        {L"0.5", 100.0, 100.0 / 60.0},
        {L"2000", 100.0, 100000.0 / 60.0},
        {L"1000", 100.0, 1000.0},
        {nullptr, 5000.0, 5000.0},
        {nullptr, 0.1, 0.1},
    };
    for (const Case& c : cases) {
        DeleteFileW(path.GetString());
        // Present in every row, so the section exists even without Runspeed. The fraction checks
        // that this unsigned field is cut to 6400 and not rounded up.
        setIni(path, L"MotorX", L"Rp", L"6400.9");
        if (c.text != nullptr)
            setIni(path, L"MotorX", L"Runspeed", c.text);
        CKMotorSetting motor;
        motor.m_dRunSpeed = c.before;
        motor.m_dRl = 33.0;
        EXPECT_EQ(motor.load(path.GetString(), L"MotorX"), 0);
        EXPECT_DOUBLE_EQ(motor.m_dRunSpeed, c.expected);
        EXPECT_EQ(motor.m_uiRp, 6400u);
        EXPECT_DOUBLE_EQ(motor.m_dRl, 33.0);  // absent: unchanged
    }

    CKMotorSetting a;
    // Both values differ from a new record's 0 and 1, so the copy shows which fields it takes
    // over: the origin arrives in the target, but the target keeps its own version 1.
    a.m_dOrig = 650.0;
    a.m_Version.value = 3;
    CKMotorSetting b;
    a.copyTo(&b);
    EXPECT_DOUBLE_EQ(b.m_dOrig, 650.0);
    EXPECT_EQ(b.m_Version.value, 1);
}

// The tables hold speeds per minute, while the lookup takes mm/s and so works with 60 times its
// argument. Rows are kept in ascending order of speed, which the lookup, the saved file and the
// checks by index all rely on.
TEST(DeviceRecords, CorrectionTablesInsertRemoveLookUpAndRoundTrip)
{
    CKMotionPara m;
    // An empty table gives an offset of 0 and needs no special handling by the caller.
    EXPECT_DOUBLE_EQ(m.getHorAdjust(10.0), 0.0);
    m.setHorAdjust({1200, 0.4});
    // Added second but expected at index 0, because 600 is below 1200.
    m.setHorAdjust({600, 0.9});
    m.setHorAdjust({600, 0.2});  // same speed: only the offset changes
    ASSERT_EQ(m.m_HorAdjust.size(), 2u);
    EXPECT_DOUBLE_EQ(m.m_HorAdjust[0].speed, 600);
    struct Case {
        double speed;  // mm/s
        double offset;
    };
    // The rows 600 and 1200 stand for 10 and 20 mm/s. A speed of 15 becomes 900, halfway between
    // them, so the offset is halfway between 0.2 and 0.4, that is 0.3. Below the first row (5) and
    // above the last (30) the offset of the nearest row is used, with no extrapolation.
    for (const Case c : {Case{10, 0.2}, Case{15, 0.3}, Case{5, 0.2}, Case{30, 0.4}, Case{20, 0.4}})
        EXPECT_NEAR(m.getHorAdjust(c.speed), c.offset, 1e-12) << c.speed;

    // Removal needs the exact speed of a row. 900 lies between two rows and removes neither of
    // them.
    m.removeHorAdjust(900);  // not in the table
    EXPECT_EQ(m.m_HorAdjust.size(), 2u);
    m.removeHorAdjust(600);
    ASSERT_EQ(m.m_HorAdjust.size(), 1u);
    EXPECT_DOUBLE_EQ(m.m_HorAdjust[0].speed, 1200);

    const CString folder = freshFolder(L"adjust");
    m.setVerAdjust({300.5, -0.125});
    m.setVerAdjust({100, 0.5});
    // The flag picks the table and its file: false is the vertical one, true the horizontal one.
    // The rows went in as 300.5 then 100, but come out in ascending order.
    m.saveAdjustList(folder.GetString(), false);
    EXPECT_EQ(bytesOf(folder + L"\\OX-VerAdjustListFile.txt"), "100.000\t0.500\r\n300.500\t-0.125\r\n");
    // Lines without a tab, with an empty side or without numbers are skipped.
    writeBytes(folder + L"\\OX-HorAdjustListFile.txt",
               "900\t0.3\r\nno tab\r\n\t0.1\r\n50\t\r\nabc\tdef\r\n450.5\t0.15\r\r\n");
    CKMotionPara loaded;
    setIni(folder + L"\\MotionPara.ini", L"MotionPara", L"Version", L"1");
    // One load of the folder reads the ini file and both tables. The Version line written above
    // makes the section one that is accepted; with another version the tables would not be read.
    loaded.load(folder.GetString());
    // Only the lines for 900 and 450.5 have a number on both sides of a tab. They are sorted on
    // loading, so 450.5 comes first and the 0.3 of speed 900 is at index 1. The doubled carriage
    // return after 0.15 does no harm.
    ASSERT_EQ(loaded.m_HorAdjust.size(), 2u);
    EXPECT_DOUBLE_EQ(loaded.m_HorAdjust[0].speed, 450.5);
    EXPECT_DOUBLE_EQ(loaded.m_HorAdjust[1].offset, 0.3);
    ASSERT_EQ(loaded.m_VerAdjust.size(), 2u);
    EXPECT_DOUBLE_EQ(loaded.m_VerAdjust[1].offset, -0.125);
    // A missing file leaves the table.
    loaded.loadAdjustList(freshFolder(L"empty").GetString(), true);
    EXPECT_EQ(loaded.m_HorAdjust.size(), 2u);
}

TEST(DeviceRecords, TextFunctionsOfTheNetworkPage)
{
    struct Hex {
        const wchar_t* text;
        int value;
    };
    // 1aF is 1*256 + 10*16 + 15 = 431, in either letter case. One character that is no hex digit,
    // even a leading blank or a sign, makes the whole result 0, so a bad text cannot be told from
    // a real zero. Eight digits fill all 32 bits, and FFFFFFFF comes out as -1.
    for (const Hex c : {Hex{L"1aF", 431}, Hex{L"1G", 0}, Hex{L"", 0}, Hex{L"ff", 255}, Hex{L" 1", 0},
                        Hex{L"FFFFFFFF", -1}, Hex{L"-1", 0}})
        EXPECT_EQ(hexTextToInt(c.text), c.value) << CString(c.text).ToUtf8();
    struct Bits {
        const wchar_t* text;
        const wchar_t* digit;
    };
    // 1010 is 8 + 2 = 10, the digit A. The text must be exactly four characters of 0 and 1; a
    // shorter or longer one, or another digit, gives "0", the same answer as for 0000.
    for (const Bits c : {Bits{L"1010", L"A"}, Bits{L"10", L"0"}, Bits{L"0000", L"0"}, Bits{L"0001", L"1"},
                         Bits{L"1111", L"F"}, Bits{L"1012", L"0"}, Bits{L"10100", L"0"}})
        EXPECT_EQ(fourBitTextToHexDigit(c.text), c.digit) << CString(c.text).ToUtf8();
    EXPECT_EQ(ipToText(0xC0A80A64u), L"192.168.10.100");
    CKNetSetting net;
    // The address has six bytes with the indexes 0 to 5. Setting index 6 or -1 does nothing, and
    // reading index 6 gives 0.
    net.setMacByte(6, 1);
    net.setMacByte(-1, 1);
    net.setMacByte(5, 0x12);
    EXPECT_EQ(net.getMacByte(5), 0x12);
    EXPECT_EQ(net.getMacByte(6), 0);
    EXPECT_EQ(net.getMacByte(0), 255);
}

// The parent key is opened by the caller; the record keeps its values in a subkey below it, which
// only exists after the first save.
TEST(DeviceRecords, FynRegistryFormKeepsFiveDwords)
{
    HKEY parent = nullptr;
    DWORD disposition = 0;
    // An assertion that ends the test, because everything after it needs this open key.
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\OrvexTest\\Fyn", 0, nullptr, REG_OPTION_NON_VOLATILE,
                              KEY_ALL_ACCESS, nullptr, &parent, &disposition),
              0);
    CKFYNSetting missing;
    missing.m_iHeadDelayTime = 77;
    missing.loadRegistry(parent);  // no subkey: nothing changes
    EXPECT_EQ(missing.m_iHeadDelayTime, 77);

    CKFYNSetting written;
    // The four delays get different numbers, so two values swapped between saving and loading
    // would show up.
    written.m_iLightDelayTime = 1;
    written.m_iHeadDelayTime = 2;
    written.m_iLightOpenDelay = 3;
    written.m_iLightCloseDelay = 4;
    written.m_iNoloadHeadUp = 1;
    EXPECT_EQ(written.saveRegistry(parent), 0);
    CKFYNSetting read;
    read.loadRegistry(parent);
    // Six entries are the five values plus the version, as in the file form of this record.
    EXPECT_EQ(read.listEntries().size(), 6u);
    EXPECT_EQ(entryKeys(read.listEntries()), entryKeys(written.listEntries()));
    EXPECT_EQ(read.m_iLightDelayTime, 1);
    EXPECT_EQ(read.m_iHeadDelayTime, 2);
    EXPECT_EQ(read.m_iLightOpenDelay, 3);
    EXPECT_EQ(read.m_iLightCloseDelay, 4);
    EXPECT_EQ(read.m_iNoloadHeadUp, 1);
    RegCloseKey(parent);
    // The tree goes after its handle is closed. If it stayed, the next run would find the subkey
    // at its first load and read a delay of 2 where 77 is expected.
    RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\OrvexTest");
}
