// The settings' device list: the configured machines, the current one, and
// their numbered folders under "ini\Device\".
#include "orvex/settings/comm_log.h"
#include "orvex/settings/default_work_area.h"
#include "orvex/settings/device.h"
#include "orvex/settings/module_folder.h"
#include "orvex/settings/setting.h"
#include "orvex/settings/settings_write.h"
#include "platform/folders.h"
#include "platform/message_box.h"

#include <algorithm>
#include <vector>

namespace {

constexpr const wchar_t* CURRENT_VALUE = L"current";

// A folder name made only of decimal digits (at most 9), as a number; -1
// for any other name.
int folderNumber(const CString& name)
{
    if (name.IsEmpty() || name.GetLength() > 9)
        return -1;
    for (int i = 0; i < name.GetLength(); ++i) {
        if (name[i] < L'0' || name[i] > L'9')
            return -1;
    }
    return _wtoi(name.GetString());
}

// The numbers of the device folders, ascending.
std::vector<int> deviceFolderNumbers()
{
    std::vector<int> numbers;
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileW((getDeviceIniFolder() + L"*.*").GetString(), &data);
    if (find == INVALID_HANDLE_VALUE)
        return numbers;
    do {
        if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
            continue;
        const int number = folderNumber(CString(data.cFileName));
        if (number >= 0)
            numbers.push_back(number);
    } while (FindNextFileW(find, &data));
    FindClose(find);
    std::sort(numbers.begin(), numbers.end());
    return numbers;
}

// The settings whose current device the communication log asks about.
const CKSetting* commLogSettings = nullptr;

} // namespace

void CKSetting::installCommLogSource()
{
    commLogSettings = this;
    setCommLogConnectTypeSource([]() -> std::optional<int> {
        const CKDevice* device = commLogSettings != nullptr ? commLogSettings->getCurrentDevice() : nullptr;
        if (device == nullptr)
            return std::nullopt;
        return device->getNetSetting()->m_iConnectType;
    });
}

void CKSetting::uninstallCommLogSource()
{
    if (commLogSettings != this)
        return;
    commLogSettings = nullptr;
    setCommLogConnectTypeSource(nullptr);
}

CKDevice* CKSetting::getDevice(int index) const
{
    if (index < 0 || index >= getDeviceCount())
        return nullptr;
    return static_cast<CKDevice*>(m_Devices.GetAt(m_Devices.FindIndex(index)));
}

CKDevice* CKSetting::getUsableDevice(int index, CString* why) const
{
    CKDevice* device = getDevice(index);
    CString reason;
    if (device == nullptr) {
        reason.Format(L"there is no device %d", index);
    } else if (device->isDamaged()) {
        reason.Format(L"device %d \"%s\" is not used: its record %s %s (%s)", index, device->getName().GetString(),
                      systemPath(CKDevice::folderOf(device->getFolder()) + L"\\Device.ini").GetString(),
                      device->isOfAnotherVersion() ? L"is of a version this program does not read" : L"is damaged",
                      device->getDamage().GetString());
        device = nullptr;
    }
    if (why != nullptr)
        *why = reason;
    return device;
}

CKDevice* CKSetting::getCurrentDevice() const
{
    // Whatever asks for the current device goes on to use its records.
    CKDevice* device = getDevice(m_iCurrentDevice);
    if (device != nullptr)
        device->noteFilesUsed();
    return device;
}

bool CKSetting::setCurrentDevice(int index)
{
    if (m_Devices.IsEmpty())
        return false;
    // A device that is not used is never made current.
    const CKDevice* chosen = getDevice(index >= 0 && index < getDeviceCount() ? index : 0);
    if (chosen != nullptr && chosen->isDamaged())
        return false;
    // Making a device current uses none of its records: the devices are
    // taken by number, not through getCurrentDevice, which notes them used.
    const CKDevice* before = getDevice(m_iCurrentDevice);
    m_iCurrentDevice = index >= 0 && index < getDeviceCount() ? index : 0;
    // Another device made current: the damaged one that "current" kept
    // naming is given up.
    if (getDevice(m_iCurrentDevice) != before)
        m_pKeptCurrent = nullptr;
    return true;
}

CKDevice* CKSetting::findDevice(const CString& name) const
{
    POSITION pos = m_Devices.GetHeadPosition();
    while (pos != nullptr) {
        auto* device = static_cast<CKDevice*>(m_Devices.GetNext(pos));
        if (device->getName() == name)
            return device;
    }
    return nullptr;
}

int CKSetting::addDevice(CKDevice* device)
{
    m_Devices.AddTail(device);
    return getDeviceCount() - 1;
}

CKRect CKSetting::getWorkArea() const
{
    const CKDevice* device = getCurrentDevice();
    if (device == nullptr)
        return noDeviceWorkArea();
    return device->getWorkArea();
}

CKPoint CKSetting::getWorkAreaSize() const
{
    const CKDevice* device = getCurrentDevice();
    if (device == nullptr)
        return noDeviceWorkAreaSize();
    return device->getWorkAreaSize();
}

void CKSetting::renumberDevices()
{
    int id = 0;
    POSITION pos = m_Devices.GetHeadPosition();
    while (pos != nullptr)
        static_cast<CKDevice*>(m_Devices.GetNext(pos))->setId(id++);
}

int CKSetting::removeDevice(int index)
{
    if (index < 0 || index >= getDeviceCount())
        return index;
    const POSITION pos = m_Devices.FindIndex(index);
    auto* device = static_cast<CKDevice*>(m_Devices.GetAt(pos));
    m_Devices.RemoveAt(pos);
    m_iRemovedFolder = device->getFolder();
    if (device == m_pKeptCurrent)
        m_pKeptCurrent = nullptr;
    delete device;
    m_iCurrentDevice = m_Devices.IsEmpty() ? -1 : std::max(index - 1, 0);
    // A device that is not used does not become current: the first that is
    // takes its place (none: no current device).
    if (m_iCurrentDevice >= 0 && getDevice(m_iCurrentDevice)->isDamaged()) {
        m_iCurrentDevice = -1;
        for (int i = 0; i < getDeviceCount() && m_iCurrentDevice < 0; ++i)
            if (!getDevice(i)->isDamaged())
                m_iCurrentDevice = i;
    }
    return m_iCurrentDevice;
}

void CKSetting::removeDeviceFolder(int index)
{
    // The removed device's files are where it was loaded from or last saved
    // to; a device never saved is taken to live in the folder of its index.
    const int removed = m_iRemovedFolder >= 0 ? m_iRemovedFolder : index;
    m_iRemovedFolder = -1;
    const CString folder = CKDevice::folderOf(removed);
    if (!PathIsDirectoryW(folder.GetString()))
        return;
    platform::deleteTree(folder.GetString());
    // The devices after it move down one place: each one's folder follows.
    for (int k = std::max(index, 0); k < getDeviceCount(); ++k)
        getDevice(k)->moveFolderTo(k);
}

bool CKSetting::saveDevices()
{
    int id = 0;
    POSITION pos = m_Devices.GetHeadPosition();
    bool stopped = false;
    while (pos != nullptr) {
        auto* device = static_cast<CKDevice*>(m_Devices.GetNext(pos));
        const int at = id++;
        // After a device that could not be saved the later ones are not
        // written either; the message at the end names their records.
        if (stopped) {
            if (!device->isDamaged())
                noteSettingsWriteFailure(CKDevice::folderOf(at) + L"\\Device.ini");
            continue;
        }
        stopped = !device->save(at);
    }
    // While the current device's record is damaged another one stands in
    // for it; "current" still names the damaged one, so that it is current
    // again once its record is repaired.
    int current = m_iCurrentDevice;
    for (int i = 0; i < getDeviceCount() && m_pKeptCurrent != nullptr; ++i) {
        if (getDevice(i) == m_pKeptCurrent)
            current = i;
    }
    HKEY key = nullptr;
    DWORD disposition = 0;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, getRegistryRoot().GetString(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                        KEY_ALL_ACCESS, nullptr, &key, &disposition) == ERROR_SUCCESS) {
        const DWORD stored = static_cast<DWORD>(current);
        RegSetValueExW(key, CURRENT_VALUE, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&stored), sizeof(stored));
        RegCloseKey(key);
    }
    return true;
}

bool CKSetting::loadDevices()
{
    m_pKeptCurrent = nullptr;
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, getRegistryRoot().GetString(), 0, KEY_READ, &key) == ERROR_SUCCESS) {
        BYTE data[10] = {};
        DWORD size = sizeof(data);
        DWORD type = 0;
        if (RegQueryValueExW(key, CURRENT_VALUE, nullptr, &type, data, &size) == ERROR_SUCCESS)
            m_iCurrentDevice = static_cast<int32_t>(static_cast<uint32_t>(data[0]) | static_cast<uint32_t>(data[1]) << 8 |
                                                    static_cast<uint32_t>(data[2]) << 16 |
                                                    static_cast<uint32_t>(data[3]) << 24);
        RegCloseKey(key);
    }
    // Two devices of one name are both kept: dropping one would overwrite
    // its folder at the next save.
    // A damaged device record keeps its place in the list (so that no other
    // device is saved into its folder) but is told of, never current and
    // never written.
    for (int number : deviceFolderNumbers()) {
        auto* device = new CKDevice;
        device->load(number);
        m_Devices.AddTail(device);
        // Told as every damaged record is, with a copy of it kept beside it.
        if (device->isOfAnotherVersion())
            reportOtherVersion(L"device record", false, CKDevice::folderOf(number) + L"\\Device.ini",
                               device->getDamage(), L"The device is not used, and its folder is left as it is on disk.",
                               false);
        else if (device->isDamaged())
            reportDamagedFile(L"device record", false, CKDevice::folderOf(number) + L"\\Device.ini",
                              device->getDamage(),
                              L"The device is not used, and its folder is left as it is on disk.");
    }
    if (m_Devices.IsEmpty())
        return false;
    renumberDevices();
    if (m_iCurrentDevice < 0 || m_iCurrentDevice >= getDeviceCount())
        m_iCurrentDevice = 0;
    if (getDevice(m_iCurrentDevice)->isDamaged()) {
        m_pKeptCurrent = getDevice(m_iCurrentDevice);
        m_iCurrentDevice = -1;
        for (int i = 0; i < getDeviceCount() && m_iCurrentDevice < 0; ++i) {
            if (!getDevice(i)->isDamaged())
                m_iCurrentDevice = i;
        }
        if (m_iCurrentDevice < 0)
            return false;
    }
    return setCurrentDevice(m_iCurrentDevice);
}
