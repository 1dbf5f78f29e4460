// A device's folder: save and load of every record in a fixed order,
// Device.ini, and the defaults of a model's parameter folder.
#include "orvex/res/string_ids.h"
#include "orvex/settings/device.h"

#include "orvex/res/string_table.h"
#include "orvex/settings/cut_material_para.h"
#include "orvex/settings/laser_para.h"
#include "orvex/settings/module_folder.h"
#include "orvex/settings/rd_motion_para.h"
#include "orvex/settings/rd_motor_setting.h"
#include "orvex/settings/settings_write.h"
#include "platform/atomic_file.h"
#include "platform/folders.h"
#include "platform/message_box.h"
#include "platform/path_map.h"

#include <climits>
#include <string>

namespace {

constexpr int BUFFER = 128;
constexpr const wchar_t* SECTION = L"Deviceinfo";
constexpr UINT IDS_SAVE_DEVICE_ID_FAILED = 140;

const wchar_t* const MOTOR_SECTIONS[4] = {L"MotorX", L"MotorY", L"MotorU", L"MotorZ"};

IKMachineTypeChooser* machineTypeChooser = nullptr;

CString intText(int value)
{
    CString text;
    text.Format(L"%d", value);
    return text;
}

CString decimalText(double value)
{
    CString text;
    text.Format(L"%.3f", value);
    return text;
}

// Writes one key; a key that cannot be written is noted for the message at
// the end of the run.
bool writeKey(const CString& file, const wchar_t* key, const CString& value)
{
    if (WritePrivateProfileStringW(SECTION, key, value.GetString(), file.GetString()) != 0)
        return true;
    noteSettingsWriteFailure(file);
    return false;
}

CString readKey(const CString& file, const wchar_t* key, const wchar_t* def)
{
    return readIniText(file.GetString(), SECTION, key, def, BUFFER);
}

// The default that tells a key missing from the file (the writer never
// writes this character as a value).
constexpr const wchar_t* ABSENT = L"\x1";

// The keys the writer writes after the type code and the name, in its order.
const wchar_t* const LATER_KEYS[] = {L"Startup",     L"Repeattime", L"Repeatdelaytime", L"Sysparatofile",
                                     L"Tofilepath",  L"Machinemode", L"RealZRl",        L"ZRlRatio"};

// Whether the file's last line holds a value ('=') without a line end: the
// file was cut inside that line, and the value may be cut (the writer ends
// every line it writes). UTF-16 files are looked at by code unit.
bool endsInsideAValue(const wchar_t* path)
{
    std::string bytes;
    if (!platform::readWholeFile(platform::mapPathForRead(path), bytes))
        return false;
    const bool wide =
        bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF && static_cast<unsigned char>(bytes[1]) == 0xFE;
    const size_t unit = wide ? 2 : 1;
    const auto is = [&](size_t i, char c) { return bytes[i] == c && (unit == 1 || bytes[i + 1] == 0); };
    size_t lastLine = wide ? 2 : 0;
    for (size_t i = lastLine; i + unit <= bytes.size(); i += unit) {
        if (is(i, '\n') || is(i, '\r'))
            lastLine = i + unit;
    }
    for (size_t i = lastLine; i + unit <= bytes.size(); i += unit) {
        if (is(i, '='))
            return true;
    }
    return false;
}

} // namespace

CString CKDevice::folderOf(int id)
{
    return getDeviceIniFolder() + intText(id);
}

void CKDevice::setMachineTypeChooser(IKMachineTypeChooser* chooser)
{
    machineTypeChooser = chooser;
}

IKMachineTypeChooser* CKDevice::getMachineTypeChooser()
{
    return machineTypeChooser;
}

void CKDevice::moveFolderTo(int id)
{
    if (m_iFolder >= 0 && m_iFolder != id) {
        const CString from = folderOf(m_iFolder);
        const CString to = folderOf(id);
        if (PathIsDirectoryW(from.GetString()) && !PathFileExistsW(to.GetString()))
            MoveFileW(from.GetString(), to.GetString());
    }
    m_iFolder = id;
}

CString CKDevice::saveDeviceIni(const wchar_t* path)
{
    // A file of another layout is left as it was found.
    if (m_DeviceIniVersion.unread)
        return CString();
    const CString file(path);
    if (!writeKey(file, L"Version", intText(m_DeviceIniVersion.value)))
        return LoadString(IDS_FAIL_SAVE_VERSION);
    writeKey(file, L"DeviceType", intText(m_iTypeCode));
    if (!writeKey(file, L"Devicename", m_sName))
        return LoadString(IDS_SAVE_DEVICE_ID_FAILED);
    writeKey(file, L"Startup", intText(m_iStartup));
    writeKey(file, L"Repeattime", intText(m_iRepeatTime));
    writeKey(file, L"Repeatdelaytime", intText(m_iRepeatDelayTime));
    writeKey(file, L"Sysparatofile", intText(m_bParaToFile ? 1 : 0));
    writeKey(file, L"Tofilepath", m_sParaFilePath);
    writeKey(file, L"Machinemode", intText(m_iMachineMode));
    writeKey(file, L"RealZRl", decimalText(m_dRealZRl));
    writeKey(file, L"ZRlRatio", decimalText(m_dZRlRatio));
    return CString();
}

bool CKDevice::parseTypeCode(const CString& text, int& typeCode)
{
    const int length = text.GetLength();
    int i = length > 0 && (text[0] == L'-' || text[0] == L'+') ? 1 : 0;
    if (i >= length)
        return false;
    const bool negative = text[0] == L'-';
    long long value = 0;
    for (; i < length; ++i) {
        if (text[i] < L'0' || text[i] > L'9')
            return false;
        value = value * 10 + (text[i] - L'0');
        if (value > static_cast<long long>(INT_MAX) + 1)
            return false;
    }
    if (negative)
        value = -value;
    if (value < INT_MIN || value > INT_MAX)
        return false;
    typeCode = static_cast<int>(value);
    return true;
}

namespace {

// The reason a present Device.ini of version 1 is damaged (empty for none),
// and its type code.
CString deviceIniDamage(const wchar_t* path, const CString& typeText, int& typeCode)
{
    const CString file(path);
    CString reason;
    if (typeText == ABSENT)
        return L"it has no device type";
    if (!CKDevice::parseTypeCode(typeText, typeCode)) {
        reason.Format(L"its device type \"%s\" is not a whole number", typeText.GetString());
        return reason;
    }
    if (readKey(file, L"Devicename", ABSENT) == ABSENT)
        return L"it has no device name";
    for (const wchar_t* key : LATER_KEYS) {
        if (readKey(file, key, ABSENT) == ABSENT) {
            reason.Format(L"it has no \"%s\" (the file was cut short)", key);
            return reason;
        }
    }
    if (endsInsideAValue(path))
        return L"its last line has no line end (the file was cut inside a value)";
    return reason;
}

} // namespace

int CKDevice::loadDeviceIni(const wchar_t* path)
{
    const CString file(path);
    m_sDamage.Empty();
    // A missing file is no damage: the device keeps its defaults.
    const bool present = PathFileExistsW(path) != FALSE;
    if (present) {
        const CString version = readKey(file, L"Version", ABSENT);
        if (version == ABSENT)
            m_sDamage = L"it has no \"Version\"";
        else if (version.IsEmpty())
            m_sDamage = L"its \"Version\" is empty (the file was cut short)";
    }
    if (m_sDamage.IsEmpty() && !m_DeviceIniVersion.load(path, SECTION, BUFFER))
        return m_DeviceIniVersion.value - 1;
    // The type code first: it decides which records the rest fills. The
    // writer writes every key: a file that lacks one, or ends inside a
    // value, was cut short or damaged, and is neither used nor written back
    // (read, its later keys would take their defaults and a cut name or path
    // its cut text, and the next save would keep them).
    const CString typeText = readKey(file, L"DeviceType", ABSENT);
    int typeCode = 0;
    if (present && m_sDamage.IsEmpty())
        m_sDamage = deviceIniDamage(path, typeText, typeCode);
    const CString name = readIniTextWhole(path, SECTION, L"Devicename", ABSENT);
    if (!m_sDamage.IsEmpty()) {
        if (name != ABSENT)
            m_sName = name;
        return 0;
    }
    createParameterRecords(typeCode);
    // Texts are read whole: a long name or path cut short here would be
    // written back cut short.
    m_sName = readIniTextWhole(path, SECTION, L"Devicename", L"dev1");
    m_iStartup = iniRuleInt(readKey(file, L"Startup", L"0").GetString());
    m_iRepeatTime = iniRuleInt(readKey(file, L"Repeattime", L"1").GetString());
    m_iRepeatDelayTime = iniRuleInt(readKey(file, L"Repeatdelaytime", L"0").GetString());
    m_bParaToFile = iniRuleInt(readKey(file, L"Sysparatofile", L"0").GetString()) == 1;
    // A missing path names the default parameter file (never Device.ini,
    // which parameters written to file would overwrite).
    m_sParaFilePath = readIniTextWhole(path, SECTION, L"Tofilepath", defaultParameterFile().GetString());
    m_iMachineMode = iniRuleInt(readKey(file, L"Machinemode", L"0").GetString());
    m_dRealZRl = iniRuleDecimal(readKey(file, L"RealZRl", L"72").GetString());
    m_dZRlRatio = iniRuleDecimal(readKey(file, L"ZRlRatio", L"1.0").GetString());
    return 0;
}

bool CKDevice::save(int id)
{
    moveFolderTo(id);
    // A damaged device record stays on disk as it was found.
    if (isDamaged())
        return true;
    const CString folder = folderOf(id);
    SHCreateDirectoryExW(nullptr, folder.GetString(), nullptr);
    const CString message = saveDeviceIni((folder + L"\\Device.ini").GetString());
    saveLimitAngles((folder + L"\\LimitAngle.txt").GetString());
    if (!message.IsEmpty()) {
        CString text;
        text.Format(L"\u8bbe\u5907%d%s", id, message.GetString());
        AfxMessageBox(text.GetString());
        return false;
    }
    const CString motorFile = folder + L"\\MotorSetting.ini";
    for (int axis = 0; axis < 4; ++axis) {
        if (m_pMotors[axis] != nullptr)
            m_pMotors[axis]->save(motorFile.GetString(), MOTOR_SECTIONS[axis]);
    }
    m_pMotionPara->save((folder + L"\\MotionPara.ini").GetString());
    m_NetSetting.save((folder + L"\\NetSetting.ini").GetString());
    m_pLaserPara->save((folder + L"\\LaserPara.ini").GetString());
    m_pLaserPara->saveEnergyTables((folder + L"\\EnergyTable\\").GetString());
    m_pControlPara->save((folder + L"\\ControlPara.ini").GetString());
    if (m_pAdvancedSetting != nullptr)
        m_pAdvancedSetting->save(folder.GetString());
    saveProcessControl((folder + L"\\ProcessCtrl").GetString());
    if (isRdController()) {
        m_pRDMotionPara->save((folder + CKRDMotionPara::FILE_NAME).GetString());
        saveCircleLimits((folder + L"\\circleSpeed.txt").GetString());
    }
    return true;
}

void CKDevice::load(int id)
{
    m_iFolder = id;
    const CString folder = folderOf(id);
    loadDeviceIni((folder + L"\\Device.ini").GetString());
    if (isDamaged())
        return;
    loadAngleLimits((folder + L"\\LimitAngle.txt").GetString());
    const CString motorFile = folder + L"\\MotorSetting.ini";
    for (int axis = 0; axis < 4; ++axis) {
        if (m_pMotors[axis] != nullptr)
            m_pMotors[axis]->load(motorFile.GetString(), MOTOR_SECTIONS[axis]);
    }
    m_pMotionPara->load(folder.GetString());
    m_NetSetting.load((folder + L"\\NetSetting.ini").GetString());
    m_pLaserPara->load((folder + L"\\LaserPara.ini").GetString());
    m_pLaserPara->loadEnergyTables((folder + L"\\EnergyTable\\").GetString());
    m_pControlPara->load((folder + L"\\ControlPara.ini").GetString());
    if (m_pAdvancedSetting != nullptr)
        m_pAdvancedSetting->load(folder.GetString());
    if (isGTorqOx() && m_pCutMaterialPara != nullptr)
        m_pCutMaterialPara->load((folder + CKCutMaterialPara::FILE_NAME).GetString());
    loadProcessControl((folder + L"\\ProcessCtrl").GetString());
    if (isRdController()) {
        m_pRDMotionPara->load(folder.GetString());
        if (m_pCircleLimits != nullptr)
            loadCircleLimits((folder + L"\\circleSpeed.txt").GetString());
    }
}

void CKDevice::loadDefaultParameters(const wchar_t* path)
{
    const CString folder(path != nullptr ? path : L"");
    // An empty folder names no files: "\Device.ini" would be a path at the
    // root of the file system.
    if (!folder.IsEmpty()) {
        // A missing "RealZRl" keeps the current value (0 would make the Z
        // axis' pulses per mm infinite).
        const CString realZ =
            readIniText((folder + L"\\Device.ini").GetString(), SECTION, L"RealZRl", L"", BUFFER);
        if (!realZ.IsEmpty())
            m_dRealZRl = iniRuleDecimal(realZ.GetString());
        m_pMotionPara->load(folder.GetString());
        m_pRDMotionPara->load(folder.GetString());
    }

    CKMachineTypeValues chosen;
    bool shown = false;
    if (asksDefaultParameters() && machineTypeChooser != nullptr) {
        machineTypeChooser->chooseMachineType(*this, chosen);
        shown = true;
    }

    const CString motorFile = folder + L"\\MotorSetting.ini";
    const bool rd = isRdController();
    auto loadAxis = [&](Axis axis) {
        if (m_pMotors[axis] != nullptr && !folder.IsEmpty())
            m_pMotors[axis]->load(motorFile.GetString(), MOTOR_SECTIONS[axis]);
    };
    loadAxis(AXIS_X);
    if (rd) {
        if (auto* x = dynamic_cast<CKRdMotorSetting*>(m_pMotors[AXIS_X])) {
            x->m_uiMaxSpeed = 80000;
            x->m_uiMaxAccel = 20000;
            x->m_uiRunJumpSpeed = 2100;
            x->m_bEnableReset = 1;
            x->m_bOpenReset = 1;
            x->m_dRl = shown ? chosen.xRl : 36.0;
            x->m_uiWorkArea = static_cast<UINT>(shown ? chosen.xRange : 600);
        }
    }
    loadAxis(AXIS_Y);
    if (rd) {
        if (auto* y = dynamic_cast<CKRdMotorSetting*>(m_pMotors[AXIS_Y])) {
            y->m_uiMaxSpeed = 40000;
            y->m_uiRunJumpSpeed = 2100;
            y->m_bEnableReset = 1;
            y->m_bOpenReset = 1;
            y->m_dRl = shown ? chosen.yRl : 30.0;
            y->m_uiWorkArea = static_cast<UINT>(shown ? chosen.yRange : 400);
        }
    }
    loadAxis(AXIS_Z);
    loadAxis(AXIS_U);
}
