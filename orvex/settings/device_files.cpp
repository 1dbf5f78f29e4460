// A device's folder: save and load of every record in a fixed order,
// Device.ini, and the defaults of a model's parameter folder.
#include "orvex/res/string_ids.h"
#include "orvex/settings/device.h"

#include "orvex/res/string_table.h"
#include "orvex/settings/cut_material_para.h"
#include "orvex/settings/device_ranges.h"
#include "orvex/settings/ini_values.h"
#include "orvex/settings/laser_para.h"
#include "orvex/settings/limit_diameter.h"
#include "orvex/settings/module_folder.h"
#include "orvex/settings/rd_motion_para.h"
#include "orvex/settings/rd_motor_setting.h"
#include "orvex/settings/record_check.h"
#include "orvex/settings/settings_write.h"
#include "orvex/settings/text_table_file.h"
#include "platform/atomic_file.h"
#include "platform/folders.h"
#include "platform/message_box.h"
#include "platform/path_map.h"

#include <algorithm>
#include <array>
#include <climits>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <type_traits>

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
        m_DamagedFiles.moveFolder(from, to);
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

// The keys of Device.ini that hold numbers (the type code is judged apart).
bool isDeviceNumberKey(const std::wstring& section, const std::wstring& key)
{
    static const wchar_t* const KEYS[] = {L"Version",  L"Startup", L"Repeattime", L"Repeatdelaytime", L"Sysparatofile",
                                          L"Machinemode", L"RealZRl", L"ZRlRatio"};
    if (CString(section.c_str()).CompareNoCase(SECTION) != 0)
        return false;
    return std::any_of(std::begin(KEYS), std::end(KEYS),
                       [&key](const wchar_t* k) { return CString(key.c_str()).CompareNoCase(k) == 0; });
}

} // namespace

int CKDevice::loadDeviceIni(const wchar_t* path)
{
    m_sDamage.Empty();
    m_sIniDamage.Empty();
    // A missing file is no damage: the device keeps its defaults. A file
    // whose bytes show damage (its last line cut) is read for every line
    // that is whole, in memory; the cut value takes its default. So is a
    // file with values the run dialog would refuse or left empty: each takes
    // its default alone.
    CString bytesDamage;
    std::string usable;
    std::vector<CKUnusableValue> unusable;
    std::optional<platform::IniOverlay> whole;
    if (PathFileExistsW(path) && !PathIsDirectoryW(path)) {
        std::string bytes;
        std::string readable;
        if (platform::readWholeFile(platform::mapPathForRead(path), bytes))
            bytesDamage = textBytesDamage(bytes, &readable);
        usable = bytesDamage.IsEmpty() ? bytes : readable;
        // The ranges of an RD device's pages where the type code names one.
        int code = 0;
        for (const platform::IniEntry& e : platform::listIniEntries(usable)) {
            if (CString(e.section.c_str()).CompareNoCase(SECTION) == 0 &&
                CString(e.key.c_str()).CompareNoCase(L"DeviceType") == 0)
                parseTypeCode(CString(e.value.c_str()), code);
        }
        unusable = unusableIniValues(usable, deviceKeyRanges(L"Device.ini", isRdEdition(editionOf(code))),
                                     isDeviceNumberKey, true);
        if (!bytesDamage.IsEmpty() || !unusable.empty())
            whole.emplace(path, iniBytesWithout(CString(path), usable, unusable));
    }
    m_sIniDamage = bytesDamage;
    const auto tellUnusable = [&] {
        if (unusable.empty())
            return;
        // What the device took in their place, as its writer writes it.
        whole.reset();
        const CString values = unusableValuesText(
            usable, unusable, iniEntriesWritten(CString(path), [this](const wchar_t* file) { saveDeviceIni(file); }));
        m_sIniDamage = m_sIniDamage.IsEmpty() ? values : m_sIniDamage + L"; " + values;
    };
    if (!m_DeviceIniVersion.load(path, SECTION, BUFFER)) {
        // Nothing of it is read, not even the type code: no machine to use.
        // The device is not used and its folder is left as it is.
        m_sDamage.Format(L"[%s] holds version %d", SECTION, m_DeviceIniVersion.value);
        return m_DeviceIniVersion.value - 1;
    }
    const CString file(path);
    // The type code first: it decides which records the rest fills. A type
    // code lost leaves no machine to use: the device is not used and its
    // folder is left as it is. The writer always writes it, so a file
    // without it was cut before it or made by hand without it; either way
    // the machine is not known (type 0 would be a machine of four axes
    // that none of the folder's records were made for). A missing file
    // holds nothing of a machine: the device keeps its defaults.
    const CString typeText = readKey(file, L"DeviceType", ABSENT);
    if (typeText == ABSENT && PathFileExistsW(path))
        m_sDamage = bytesDamage.IsEmpty() ? CString(L"it holds no device type (\"DeviceType\")")
                                          : bytesDamage + L" (its device type is lost)";
    // The type code names the machine: one that is no whole number (not a
    // code the program wrote) leaves no machine to use either.
    int typeCode = 0;
    if (m_sDamage.IsEmpty() && typeText != ABSENT && !parseTypeCode(typeText, typeCode))
        m_sDamage.Format(L"its device type \"%s\" is not a whole number", typeText.GetString());
    if (!m_sDamage.IsEmpty()) {
        const CString name = readIniTextWhole(path, SECTION, L"Devicename", ABSENT);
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
    tellUnusable();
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
    // Files found damaged at the load stay as they are (their records hold
    // defaults) until the device is saved deliberately.
    const auto keep = [this](const CString& file) { return m_DamagedFiles.has(file); };
    const CString deviceIni = folder + L"\\Device.ini";
    const CString message = keep(deviceIni) ? CString() : saveDeviceIni(deviceIni.GetString());
    const CString limitFile = folder + L"\\LimitAngle.txt";
    if (!keep(limitFile))
        saveLimitAngles(limitFile.GetString());
    if (!message.IsEmpty()) {
        CString text;
        text.Format(L"\u8bbe\u5907%d%s", id, message.GetString());
        AfxMessageBox(text.GetString());
        return false;
    }
    const CString motorFile = folder + L"\\MotorSetting.ini";
    if (!keep(motorFile)) {
        for (int axis = 0; axis < 4; ++axis) {
            if (m_pMotors[axis] != nullptr)
                m_pMotors[axis]->save(motorFile.GetString(), MOTOR_SECTIONS[axis]);
        }
    }
    const auto saveIni = [&](const CString& file, const std::function<void(const wchar_t*)>& write) {
        if (!keep(file))
            write(file.GetString());
    };
    saveIni(folder + L"\\MotionPara.ini", [this](const wchar_t* f) { m_pMotionPara->save(f); });
    saveIni(folder + L"\\NetSetting.ini", [this](const wchar_t* f) { m_NetSetting.save(f); });
    saveIni(folder + L"\\LaserPara.ini", [this](const wchar_t* f) { m_pLaserPara->save(f); });
    m_pLaserPara->saveEnergyTables((folder + L"\\EnergyTable\\").GetString(), keep);
    saveIni(folder + L"\\ControlPara.ini", [this](const wchar_t* f) { m_pControlPara->save(f); });
    if (m_pAdvancedSetting != nullptr && !keep(folder + m_pAdvancedSetting->fileName()))
        m_pAdvancedSetting->save(folder.GetString());
    saveProcessControl((folder + L"\\ProcessCtrl").GetString());
    if (isRdController()) {
        saveIni(folder + CKRDMotionPara::FILE_NAME, [this](const wchar_t* f) { m_pRDMotionPara->save(f); });
        const CString circleFile = folder + L"\\circleSpeed.txt";
        if (!keep(circleFile))
            saveCircleLimits(circleFile.GetString());
    }
    return true;
}

void CKDevice::markDamaged(const CString& file, const wchar_t* what, bool plural, const CString& reason)
{
    m_DamagedFiles.mark(file, reason);
    CString record;
    record.Format(L"%s of the device \"%s\"", what, m_sName.GetString());
    reportDamagedFile(record, plural, file, reason);
}

bool CKDevice::readRecordFile(const CString& file, const wchar_t* what, bool plural, const CKIniRecordIo& io)
{
    CString otherVersions;
    const CString reason = readIniRecordWhole(file, io, &otherVersions);
    if (!reason.IsEmpty()) {
        markDamaged(file, what, plural, otherVersions.IsEmpty() ? reason : reason + L"; " + otherVersions);
        return false;
    }
    if (otherVersions.IsEmpty())
        return true;
    // The file is left as it is whenever the device is saved (nothing of it
    // is lost, but its values are not used) until the operator changes the
    // record and confirms it: it is then written as version 1, the copy
    // kept here holding the file of the other version.
    m_DamagedFiles.mark(file, otherVersions);
    CString record;
    record.Format(L"%s of the device \"%s\"", what, m_sName.GetString());
    reportOtherVersion(record, plural, file, otherVersions,
                       L"The record holds its defaults in their place, and the file is left as it is until that record "
                       L"is changed and confirmed in its settings page: it is then written as this program reads it, "
                       L"with the values the page holds.",
                       true);
    return false;
}

bool CKDevice::readTableFile(const CString& file, const wchar_t* what, const CKTableIo& io, bool* missing)
{
    const CString reason = readTableWhole(file, io, missing);
    if (reason.IsEmpty())
        return true;
    markDamaged(file, what, false, reason);
    return false;
}

namespace {

// What the record pages accept, checked after a read: a value beyond them
// is told (key and range) and takes back the value the record held before
// the read (its default), so it costs only itself.
template <class T>
void keepInside(CString& reason, const CString& key, T& value, T before, double low, double high)
{
    // An unsigned field holds a negative number of the file as its 32-bit
    // pattern: it is shown as the file has it.
    const double v = std::is_unsigned_v<T> ? static_cast<double>(static_cast<int32_t>(value)) : static_cast<double>(value);
    if (v >= low && v <= high)
        return;
    CString why;
    why.Format(L"its \"%s\" is %s, outside %s to %s", key.GetString(), iniNumberText(v).GetString(),
               iniNumberText(low).GetString(), iniNumberText(high).GetString());
    reason = reason.IsEmpty() ? why : reason + L"; " + why;
    value = before;
}

// Whether a table row's values lie within what the row's dialog accepts;
// each one outside is named in `reason` (the row then costs only itself:
// the caller leaves it out).
bool rowInside(CString& reason, std::initializer_list<std::tuple<const wchar_t*, double, const CKRange*>> values)
{
    bool inside = true;
    for (const auto& [what, value, range] : values) {
        if (insideRange(*range, value))
            continue;
        CString why;
        why.Format(L"a row's %s of %s is outside %s (the row is left out)", what, iniNumberText(value).GetString(),
                   rangeText(*range).GetString());
        reason = reason.IsEmpty() ? why : reason + L"; " + why;
        inside = false;
    }
    return inside;
}

// The rows of a correction table that its dialog accepts.
CString keepCorrectionRows(CKAdjustList& rows)
{
    CString reason;
    CKAdjustList kept;
    for (const CKAdjustPair& row : rows) {
        if (rowInside(reason, {{L"speed", row.speed, &deviceRange::CORRECTION_SPEED},
                               {L"length", row.offset, &deviceRange::CORRECTION_LENGTH}}))
            kept.push_back(row);
    }
    rows = std::move(kept);
    return reason;
}

} // namespace

std::vector<CKDevice::RecordFile> CKDevice::recordFiles() const
{
    // The records in the order the device reads them; each io works on the
    // device's own records.
    auto* self = const_cast<CKDevice*>(this);
    std::vector<RecordFile> files;

    RecordFile motors{L"MotorSetting.ini", L"motor settings"};
    motors.ini.read = [self](const wchar_t* file) {
        for (int axis = 0; axis < 4; ++axis) {
            if (CKMotorSetting* motor = self->m_pMotors[axis])
                motor->load(file, MOTOR_SECTIONS[axis]);
        }
    };
    motors.ini.write = [self](const wchar_t* file) {
        for (int axis = 0; axis < 4; ++axis) {
            if (self->m_pMotors[axis] != nullptr)
                self->m_pMotors[axis]->save(file, MOTOR_SECTIONS[axis]);
        }
    };
    for (CKMotorSetting* motor : m_pMotors)
        if (motor != nullptr)
            motors.versions.push_back(&motor->m_Version);
    files.push_back(motors);

    RecordFile motion{L"MotionPara.ini", L"motion parameters"};
    motion.ini.read = [self](const wchar_t* file) { self->m_pMotionPara->loadIni(file); };
    motion.ini.write = [self](const wchar_t* file) { self->m_pMotionPara->save(file); };
    motion.versions = {&self->m_pMotionPara->m_Version};
    files.push_back(motion);
    for (const bool hor : {true, false}) {
        RecordFile table{hor ? L"OX-HorAdjustListFile.txt" : L"OX-VerAdjustListFile.txt",
                         hor ? L"horizontal correction table" : L"vertical correction table", false};
        CKAdjustList& rows = hor ? m_pMotionPara->m_HorAdjust : m_pMotionPara->m_VerAdjust;
        table.isTable = true;
        table.table.read = [&rows](const std::vector<CString>& lines) { CKMotionPara::readAdjustLines(lines, rows); };
        table.table.write = [&rows] { return CKMotionPara::adjustLines(rows); };
        table.table.check = [&rows] { return keepCorrectionRows(rows); };
        files.push_back(table);
    }

    RecordFile net{L"NetSetting.ini", L"network settings"};
    net.ini.read = [self](const wchar_t* file) { self->m_NetSetting.load(file); };
    net.ini.write = [self](const wchar_t* file) { self->m_NetSetting.save(file); };
    net.versions = {&self->m_NetSetting.m_Version};
    files.push_back(net);

    RecordFile laser{L"LaserPara.ini", L"laser parameters"};
    // An RD device's page keeps a pre-ignition frequency under the key of the
    // pre-burning energy: each family's values are held to its own page.
    laser.ini.read = [self](const wchar_t* file) { self->m_pLaserPara->load(file, !self->isRdController()); };
    laser.ini.write = [self](const wchar_t* file) { self->m_pLaserPara->save(file); };
    laser.versions = {&self->m_pLaserPara->m_Version};
    files.push_back(laser);

    RecordFile control{L"ControlPara.ini", L"control parameters"};
    control.ini.read = [self](const wchar_t* file) { self->m_pControlPara->load(file); };
    control.ini.write = [self](const wchar_t* file) { self->m_pControlPara->save(file); };
    control.versions = {&self->m_pControlPara->m_Version};
    files.push_back(control);

    if (m_pAdvancedSetting != nullptr) {
        RecordFile model{CString(m_pAdvancedSetting->fileName()).Mid(1), L"model settings"};
        const CString folder = folderOf(m_iFolder);
        model.ini.read = [self, folder](const wchar_t*) { self->m_pAdvancedSetting->load(folder.GetString()); };
        model.ini.write = [self, folder](const wchar_t*) { self->m_pAdvancedSetting->save(folder.GetString()); };
        if (CKIniVersion* version = m_pAdvancedSetting->version())
            model.versions = {version};
        files.push_back(model);
    }
    if (isGTorqOx() && m_pCutMaterialPara != nullptr) {
        RecordFile material{CString(CKCutMaterialPara::FILE_NAME).Mid(1), L"cut-material parameters"};
        material.ini.read = [self](const wchar_t* file) { self->m_pCutMaterialPara->load(file); };
        material.ini.write = [self](const wchar_t* file) { self->m_pCutMaterialPara->save(file); };
        files.push_back(material);
    }
    if (isRdController()) {
        RecordFile rdMotion{CString(CKRDMotionPara::FILE_NAME).Mid(1), L"RD motion parameters"};
        rdMotion.ini.read = [self](const wchar_t* file) { self->m_pRDMotionPara->loadIni(file); };
        rdMotion.ini.write = [self](const wchar_t* file) { self->m_pRDMotionPara->save(file); };
        files.push_back(rdMotion);
        for (const bool hor : {true, false}) {
            RecordFile table{hor ? L"RD-HorAdjustListFile.txt" : L"RD-VerAdjustListFile.txt",
                             hor ? L"horizontal correction table" : L"vertical correction table", false};
            CKAdjustList& rows = hor ? m_pRDMotionPara->m_HorAdjust : m_pRDMotionPara->m_VerAdjust;
            table.isTable = true;
            table.table.read = [&rows](const std::vector<CString>& lines) {
                CKMotionPara::readAdjustLines(lines, rows);
            };
            table.table.write = [&rows] { return CKMotionPara::adjustLines(rows); };
            table.table.check = [&rows] { return keepCorrectionRows(rows); };
            files.push_back(table);
        }
        if (m_pCircleLimits != nullptr) {
            RecordFile circle{L"circleSpeed.txt", L"circle speed limits", false};
            circle.isTable = true;
            circle.table.read = [self](const std::vector<CString>& lines) { self->readCircleLines(lines); };
            circle.table.write = [self] { return self->circleLimitLines(); };
            circle.table.check = [self] {
                CString reason;
                CKObList& rows = *self->m_pCircleLimits;
                for (POSITION pos = rows.GetHeadPosition(); pos != nullptr;) {
                    const POSITION at = pos;
                    auto* row = static_cast<CKLimitDiameter*>(rows.GetNext(pos));
                    if (!rowInside(reason, {{L"diameter", row->m_dDiameter, &deviceRange::CIRCLE_DIAMETER},
                                            {L"speed", row->m_dSpeed, &deviceRange::CIRCLE_SPEED}})) {
                        rows.RemoveAt(at);
                        delete row;
                    }
                }
                return reason;
            };
            files.push_back(circle);
        }
    }
    // What the device's pages accept of each record.
    for (RecordFile& record : files) {
        if (!record.isTable) {
            record.ini.ranges = deviceKeyRanges(record.name, isRdController());
            record.ini.versioned = true;
            record.ini.emptyNumbersTold = true;
        }
    }
    return files;
}

bool CKDevice::loadRecordFile(const RecordFile& record)
{
    return readRecordFileAt(record, folderOf(m_iFolder) + L"\\" + record.name);
}

bool CKDevice::loadRecordFileAt(const CString& name, const CString& file)
{
    for (const RecordFile& record : recordFiles()) {
        if (record.name.CompareNoCase(name) == 0)
            return readRecordFileAt(record, file);
    }
    return false;
}

bool CKDevice::readRecordFileAt(const RecordFile& record, const CString& file)
{
    m_DamagedFiles.release(file);
    return record.isTable ? readTableFile(file, record.what, record.table)
                          : readRecordFile(file, record.what, record.plural, record.ini);
}

bool CKDevice::loadRecordFile(const CString& name)
{
    if (name.CompareNoCase(L"LimitAngle.txt") == 0) {
        loadAngleLimitsWhole(folderOf(m_iFolder) + L"\\LimitAngle.txt");
        return !m_DamagedFiles.has(folderOf(m_iFolder) + L"\\LimitAngle.txt");
    }
    if (name.Left(12).CompareNoCase(L"EnergyTable\\") == 0) {
        loadEnergyTablesWhole(folderOf(m_iFolder) + L"\\EnergyTable\\");
        return !m_DamagedFiles.has(folderOf(m_iFolder) + L"\\" + name);
    }
    if (name.CompareNoCase(L"ProcessCtrl") == 0)
        return loadProcessFile(folderOf(m_iFolder) + L"\\ProcessCtrl");
    for (const RecordFile& record : recordFiles()) {
        if (record.name.CompareNoCase(name) == 0)
            return loadRecordFile(record);
    }
    return false;
}

bool CKDevice::loadProcessFile(const CString& file)
{
    m_DamagedFiles.release(file);
    m_ProcessControl.loadFile(file.GetString());
    if (!m_ProcessControl.keepsDamagedFile())
        return true;
    m_DamagedFiles.mark(file, L"damaged");
    return false;
}

namespace {

// The level a power-table line names ("%55: 60" names 55 % = level 11), or
// -1 when it names none.
int labelledLevel(const CString& line)
{
    CString text = line;
    text.Trim();
    const int colon = text.Find(L':');
    if (text.GetLength() < 3 || text[0] != L'%' || colon < 2)
        return -1;
    int percent = 0;
    for (int i = 1; i < colon; ++i) {
        if (text[i] < L'0' || text[i] > L'9' || percent > 100)
            return -1;
        percent = percent * 10 + (text[i] - L'0');
    }
    return percent % 5 == 0 && percent <= 100 ? percent / 5 : -1;
}

// A power table's lines are read in their order. When a labelled line
// stands where another level's line belongs (a damaged line left out of the
// read moved the later ones up), each labelled line gives its own level and
// a level no line names keeps its identity value: no level takes the value
// of another.
void placeLabelledLevels(const std::vector<CString>& lines, CKEnergyTable& table)
{
    bool moved = false;
    for (size_t i = 0; i < lines.size() && !moved; ++i) {
        const int level = labelledLevel(lines[i]);
        moved = level >= 0 && static_cast<size_t>(level) != i;
    }
    if (!moved)
        return;
    for (int i = 0; i < CKEnergyTable::POINTS; ++i)
        table.values[i] = 5 * i;
    for (const CString& line : lines) {
        const int level = labelledLevel(line);
        if (level >= 0)
            table.values[level] = iniPlainInt(line.Mid(line.Find(L':') + 1).GetString());
    }
}

} // namespace

void CKDevice::loadEnergyTablesWhole(const CString& folder)
{
    m_pLaserPara->loadEnergyTables(folder.GetString());
    // Each table file judged: a damaged one keeps its place (so that the
    // current index names the same table) with the identity values.
    for (CKEnergyTable& table : m_pLaserPara->m_EnergyTables) {
        const CString file = CKLaserPara::energyTableFile(folder.GetString(), table.name);
        m_DamagedFiles.release(file);
        if (!PathFileExistsW(file.GetString()))
            continue;
        CKTableIo io;
        io.read = [&table](const std::vector<CString>& lines) {
            CKLaserPara::readEnergyTableLines(lines, table);
            // The levels the file lacks (its end cut away) keep the identity
            // values of the built-in table.
            size_t rows = lines.size();
            while (rows > 0 && CString(lines[rows - 1]).Trim().IsEmpty())
                --rows;
            for (size_t i = rows; i < static_cast<size_t>(CKEnergyTable::POINTS); ++i)
                table.values[i] = static_cast<int>(5 * i);
            placeLabelledLevels(lines, table);
        };
        io.write = [&table] { return CKLaserPara::energyTableLines(table); };
        io.rowsAlwaysWritten = CKEnergyTable::POINTS;
        io.check = [&table] {
            CString reason;
            for (int i = 0; i < CKEnergyTable::POINTS; ++i) {
                CString key;
                key.Format(L"%d%%", 5 * i);
                keepInside(reason, key, table.values[i], 5 * i, fileLow(deviceRange::POWER_TABLE_VALUE),
                       fileHigh(deviceRange::POWER_TABLE_VALUE));
            }
            return reason;
        };
        readTableFile(file, L"power table", io);
    }
}

CString CKDevice::dropAngleLimitsOutside()
{
    CString reason;
    std::vector<CKAngleLimit> kept;
    for (const CKAngleLimit& row : m_AngleLimits) {
        if (rowInside(reason, {{L"angle", row.angle, &deviceRange::CORNER_ANGLE}}))
            kept.push_back(row);
    }
    m_AngleLimits = std::move(kept);
    return reason;
}

void CKDevice::loadAngleLimitsWhole(const CString& file)
{
    CKTableIo io;
    io.read = [this](const std::vector<CString>& lines) {
        clearAngleLimits();
        for (const CString& line : lines) {
            double angle = 0.0;
            double speed = 0.0;
            if (readTabPair(line, angle, speed))
                insertAngleLimit(angle, speed);
        }
    };
    io.write = [this] { return angleLimitLines(); };
    io.check = [this] { return dropAngleLimitsOutside(); };
    bool missing = false;
    m_DamagedFiles.release(file);
    readTableFile(file, L"corner speed limits", io, &missing);
    if (missing)
        loadAngleLimits(file.GetString());  // a model's default table
}

void CKDevice::load(int id)
{
    m_iFolder = id;
    m_DamagedFiles.clear();
    const CString folder = folderOf(id);
    const CString deviceIni = folder + L"\\Device.ini";
    loadDeviceIni(deviceIni.GetString());
    if (isDamaged())
        return;
    if (!m_sIniDamage.IsEmpty())
        markDamaged(deviceIni, L"device record", false, m_sIniDamage);
    loadAngleLimitsWhole(folder + L"\\LimitAngle.txt");
    const std::vector<RecordFile> files = recordFiles();
    for (const RecordFile& record : files) {
        loadRecordFile(record);
        // The power tables follow the laser record.
        if (record.name == L"LaserPara.ini")
            loadEnergyTablesWhole(folder + L"\\EnergyTable\\");
        // The process lists follow the model's records.
        if (record.name == L"ControlPara.ini")
            loadProcessFile(folder + L"\\ProcessCtrl");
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
