#include "orvex/settings/setting.h"

#include "orvex/res/string_table.h"
#include "orvex/settings/module_folder.h"
#include "orvex/settings/settings_write.h"
#include "platform/folders.h"
#include "platform/framework_ids.h"

#include <cstring>

namespace {

// The application title's string number.

// A REG_BINARY double: the 8 bytes of a little-endian IEEE double.
void doubleToBytes(double value, BYTE (&bytes)[8])
{
    uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof(bits));
    for (int i = 0; i < 8; ++i)
        bytes[i] = static_cast<BYTE>(bits >> (8 * i));
}

double bytesToDouble(const BYTE (&bytes)[8])
{
    uint64_t bits = 0;
    for (int i = 0; i < 8; ++i)
        bits |= static_cast<uint64_t>(bytes[i]) << (8 * i);
    double value = 0.0;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

// A DWORD value: true only for a REG_DWORD of 4 bytes.
bool queryDword(HKEY key, const wchar_t* name, int& value)
{
    DWORD type = 0;
    DWORD data = 0;
    DWORD size = sizeof(data);
    if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&data), &size) != ERROR_SUCCESS ||
        type != REG_DWORD || size != sizeof(data))
        return false;
    value = static_cast<int32_t>(data);
    return true;
}

// A REG_BINARY double: true only for 8 bytes of REG_BINARY.
bool queryDouble(HKEY key, const wchar_t* name, double& value)
{
    DWORD type = 0;
    BYTE data[8] = {};
    DWORD size = sizeof(data);
    if (RegQueryValueExW(key, name, nullptr, &type, data, &size) != ERROR_SUCCESS || type != REG_BINARY ||
        size != sizeof(data))
        return false;
    value = bytesToDouble(data);
    return true;
}

void setDword(HKEY key, const wchar_t* name, int value)
{
    const DWORD data = static_cast<DWORD>(value);
    RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&data), sizeof(data));
}

void setDouble(HKEY key, const wchar_t* name, double value)
{
    BYTE data[8];
    doubleToBytes(value, data);
    RegSetValueExW(key, name, 0, REG_BINARY, data, sizeof(data));
}

// The program key with full access, made when missing; null on failure.
HKEY createProgramKey()
{
    HKEY key = nullptr;
    DWORD disposition = 0;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, CKSetting::getRegistryRoot().GetString(), 0, nullptr,
                        REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &key, &disposition) != ERROR_SUCCESS)
        return nullptr;
    return key;
}

void ensureFolder(const CString& folder)
{
    SHCreateDirectoryExW(nullptr, folder.GetString(), nullptr);
}

} // namespace

CKSetting::CKSetting()
    : m_pGraphicsFillPara(std::make_unique<CKGraphicsFillPara>()),
      m_pMotionCtrlManager(std::make_unique<CKMotionCtrlManager>())
{
    // The settings' own smoothing default, finer than the fitter's.
    m_SmoothingPara.setTolerance(0.1);
    m_SmoothingPara.setSharpCorner(4);
    m_SmoothingPara.setApproxType(0);
    m_SmoothingPara.setRoundCorner(false);
    m_sSavePath = getModuleFolder() + L"Temp\\";
    installCommLogSource();
}

CKSetting::~CKSetting()
{
    // The device list deletes its devices.
    uninstallCommLogSource();
}

CString CKSetting::getRegistryRoot()
{
    return LoadString(AFX_IDS_APP_TITLE) == L"Orvex" ? CString(L"Software\\Kelm\\Orvex")
                                                     : CString(L"Software\\Tessaly\\OX");
}

CString CKSetting::getSettingFolder()
{
    return getModuleFolder() + L"ini\\Setting\\";
}

CString CKSetting::getSettingIniPath()
{
    return getSettingFolder() + L"Setting.ini";
}

namespace {

CKSetting::NoDeviceHandler& noDeviceHandler()
{
    static CKSetting::NoDeviceHandler handler;
    return handler;
}

} // namespace

void CKSetting::setNoDeviceHandler(NoDeviceHandler handler)
{
    noDeviceHandler() = std::move(handler);
}

bool CKSetting::loadAll()
{
    ensureFolder(getSettingFolder());
    beginDamageRun();
    m_DamagedFiles.clear();
    {
        // The files of another version found are told in one message.
        CKOtherVersionsTogether together;
        loadRegistryValues();
        loadSettingIni();
        loadPresetsAndTables();
        loadMotionCtrl();
        // The device list comes last. Without a usable device the handler
        // (the System Setting dialog) decides; without one the program still
        // starts and the work area has its default size.
        loadDevices();
    }
    if (getDevice(m_iCurrentDevice) == nullptr && noDeviceHandler())
        return noDeviceHandler()(*this);
    return true;
}

bool CKSetting::saveAll()
{
    // Writes of the run that failed before the end (a dialog's own file, the
    // registry) are told with those of the end.
    ensureFolder(getSettingFolder());
    saveRegistryValues();
    saveSettingIni();
    savePresetsAndTables();
    saveDevices();
    saveMotionCtrl();
    const std::vector<CString> failed = takeSettingsWriteFailures();
    if (failed.empty())
        return true;
    AfxMessageBox(settingsWriteFailureText(failed).GetString(), MB_OK | MB_ICONERROR);
    return false;
}

void CKSetting::loadRegistryValues()
{
    // A damaged store is told at the start that finds it: it uses every
    // line that reads and, once it keeps a copy of the file, stores every
    // change without the damaged lines.
    platform::RegistryDamage damage;
    if (platform::registryDamage(damage))
        tellRegistryDamage(damage, true);
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, getRegistryRoot().GetString(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return;
    int value = 0;
    queryDword(key, L"min_engrave_dpi", m_iMinEngraveDpi);
    queryDword(key, L"ngrv_skip_pulses", m_iEngraveSkipPulses);
    if (queryDword(key, L"ngrv_count_pulses", value))
        m_bEngraveCountPulses = value == 1;
    queryDword(key, L"hotspot_time", m_iHotspotTime);
    queryDword(key, L"hotspot_shift", m_iHotspotShift);
    queryDword(key, L"trace_delay", m_iTraceDelay);
    if (queryDword(key, L"del_deg_tol", value)) {
        const double tolerance = value / 1000.0;
        m_dDelDegTol = tolerance * tolerance;
    }
    queryDouble(key, L"LowAcceleration", m_dLowAcceleration);
    queryDouble(key, L"LowAccelLength", m_dLowAccelLength);
    queryDouble(key, L"SrcMarkerDiameterLimit", m_dSrcMarkerDiameterLimit);
    queryDouble(key, L"NewMarkerDiameter", m_dNewMarkerDiameter);
    // These three always start from the controller's fixed values; a change
    // made in the tuning dialog lasts for the run.
    if (queryDword(key, L"ArmSystemClock", value))
        m_iArmSystemClock = 50;
    if (queryDword(key, L"ArmSpeedCounterRange", value))
        m_iArmSpeedCounterRange = 32;
    if (queryDword(key, L"ArmAccelTimerRange", value))
        m_iArmAccelTimerRange = 16;
    queryDword(key, L"ArmAAccelX", m_iArmAAccelX);
    queryDword(key, L"ArmAAccelY", m_iArmAAccelY);
    queryDword(key, L"ArmAccelTimerRepeatTime", m_iArmAccelTimerRepeatTime);
    RegCloseKey(key);
}

void CKSetting::saveRegistryValues() const
{
    HKEY key = createProgramKey();
    if (key == nullptr)
        return;
    setDouble(key, L"LowAcceleration", m_dLowAcceleration);
    setDouble(key, L"LowAccelLength", m_dLowAccelLength);
    setDouble(key, L"SrcMarkerDiameterLimit", m_dSrcMarkerDiameterLimit);
    setDouble(key, L"NewMarkerDiameter", m_dNewMarkerDiameter);
    setDword(key, L"ArmSystemClock", m_iArmSystemClock);
    setDword(key, L"ArmSpeedCounterRange", m_iArmSpeedCounterRange);
    setDword(key, L"ArmAccelTimerRange", m_iArmAccelTimerRange);
    setDword(key, L"ArmAccelTimerRepeatTime", m_iArmAccelTimerRepeatTime);
    setDword(key, L"ArmAAccelX", m_iArmAAccelX);
    setDword(key, L"ArmAAccelY", m_iArmAAccelY);
    setDword(key, L"Debug", 0);
    RegCloseKey(key);
}

bool CKSetting::isDebugMode() const
{
    HKEY key = createProgramKey();
    if (key == nullptr)
        return m_bDebug;
    // Up to 10 bytes of whatever type the value has; it counts as set when
    // any of the bytes read is non-zero.
    BYTE data[10] = {};
    DWORD size = sizeof(data);
    DWORD type = 0;
    bool set = false;
    if (RegQueryValueExW(key, L"Debug", nullptr, &type, data, &size) == ERROR_SUCCESS) {
        for (DWORD i = 0; i < size && i < sizeof(data); ++i)
            set = set || data[i] != 0;
    }
    RegCloseKey(key);
    return set || m_bDebug;
}

CKIniEntries CKSetting::listRegistryValues() const
{
    const wchar_t* const R = L"REGISTRY";
    return CKIniEntries{
        {R, L"min_engrave_dpi", iniNumberText(m_iMinEngraveDpi)},
        {R, L"ngrv_skip_pulses", iniNumberText(m_iEngraveSkipPulses)},
        {R, L"ngrv_count_pulses", iniNumberText(m_bEngraveCountPulses ? 1 : 0)},
        {R, L"hotspot_time", iniNumberText(m_iHotspotTime)},
        {R, L"hotspot_shift", iniNumberText(m_iHotspotShift)},
        {R, L"trace_delay", iniNumberText(m_iTraceDelay)},
        {R, L"del_deg_tol", iniNumberText(m_dDelDegTol)},
        {R, L"LowAcceleration", iniNumberText(m_dLowAcceleration)},
        {R, L"LowAccelLength", iniNumberText(m_dLowAccelLength)},
        {R, L"SrcMarkerDiameterLimit", iniNumberText(m_dSrcMarkerDiameterLimit)},
        {R, L"NewMarkerDiameter", iniNumberText(m_dNewMarkerDiameter)},
        {R, L"ArmSystemClock", iniNumberText(m_iArmSystemClock)},
        {R, L"ArmSpeedCounterRange", iniNumberText(m_iArmSpeedCounterRange)},
        {R, L"ArmAccelTimerRange", iniNumberText(m_iArmAccelTimerRange)},
        {R, L"ArmAAccelX", iniNumberText(m_iArmAAccelX)},
        {R, L"ArmAAccelY", iniNumberText(m_iArmAAccelY)},
        {R, L"ArmAccelTimerRepeatTime", iniNumberText(m_iArmAccelTimerRepeatTime)},
    };
}

void CKSetting::noteFilesUsed() const
{
    noteRecordUsed(getSettingFolder());
    noteRecordUsed(CString::FromUtf8(platform::registryFilePath().c_str()));
}

void CKSetting::noteSettingIniUsed() const
{
    noteRecordUsed(getSettingIniPath());
    noteRecordUsed(CString::FromUtf8(platform::registryFilePath().c_str()));
}
