/*
 * Keeps a program's settings either in the registry, under the current user's Software key, or in
 * an ini file. An empty m_strRegistryKey selects the ini file, and this is checked afresh on each
 * call, so SetRegistryKey has to run before the first read or write that is meant for the
 * registry. Registry reads open keys without creating them, while writes create what is missing.
 * The recent file list holds its names in memory, newest first, and loads and saves them through
 * the same profile calls; a change to it is stored only when WriteList runs.
 */
#include "platform/app_profile.h"

#include "platform/codepage.h"
#include "platform/numbers.h"
#include "platform/path_map.h"
#include "platform/profile_ini.h"

#include <cstring>
#include <string>

namespace {

// Closes a registry handle when it goes out of scope.
struct KeyHolder {
    // Null means there is nothing to close. The holder owns the handle, so a copy of it would
    // close the same key twice.
    HKEY key = nullptr;
    ~KeyHolder()
    {
        if (key != nullptr)
            RegCloseKey(key);
    }
};

CString readIniString(LPCTSTR section, LPCTSTR entry, LPCTSTR defaultValue, LPCTSTR file)
{
    std::wstring buffer(256, L'\0');
    for (;;) {
        DWORD n = GetPrivateProfileStringW(section, entry, defaultValue, buffer.data(),
                                           static_cast<DWORD>(buffer.size()), file);
        // The call reports the characters copied without the terminator, and a cut value fills the
        // buffer to one less than its size. With 256 characters, a result of 255 may therefore be
        // cut, so the buffer doubles to 512 and the read repeats.
        if (n + 1 < buffer.size())
            return CString(buffer.c_str(), static_cast<int>(n));
        buffer.assign(buffer.size() * 2, L'\0');
    }
}

std::string textBytes(LPCTSTR text)
{
    // Adds the two-byte UTF-16 terminator, which the stored size of a REG_SZ value has to include:
    // "ab" becomes 4 + 2 = 6 bytes.
    return platform::toUtf16le(text) + std::string(2, '\0');
}

} // namespace

CAppProfile::CAppProfile(LPCTSTR appName) : m_strAppName(appName) {}

CAppProfile::~CAppProfile()
{
    delete m_pRecentFileList;
}

void CAppProfile::SetRegistryKey(LPCTSTR key)
{
    m_strRegistryKey = key;
}

// Creates the program's key if it is missing. The caller must close the returned handle; null
// means that no registry key is set or that the key could not be created.
HKEY CAppProfile::GetAppRegistryKey()
{
    if (m_strRegistryKey.IsEmpty())
        return nullptr;
    CString path = CString(L"Software\\") + m_strRegistryKey + L"\\" + m_strAppName;
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) != 0)
        return nullptr;
    return key;
}

// A section's key opened for reading only: a read of a value never creates
// the key (an empty key would change the registry store's file, and a store
// made read-only would count that as a change it could not write).
namespace {
// The caller closes the handle. Readers answer a null result with their default value or with
// failure.
HKEY openSectionKeyForReading(const CAppProfile& app, LPCTSTR section)
{
    if (app.m_strRegistryKey.IsEmpty() || section == nullptr)
        return nullptr;
    const CString path = CString(L"Software\\") + app.m_strRegistryKey + L"\\" + app.m_strAppName + L"\\" + section;
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, path, 0, KEY_READ, &key) != 0)
        return nullptr;
    return key;
}
} // namespace

HKEY CAppProfile::GetSectionKey(LPCTSTR section)
{
    // The program's key is needed only to reach the section below it. It closes on return, while
    // the section's handle stays valid and passes to the caller.
    KeyHolder app{GetAppRegistryKey()};
    if (app.key == nullptr || section == nullptr)
        return nullptr;
    HKEY key = nullptr;
    if (RegCreateKeyExW(app.key, section, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) != 0)
        return nullptr;
    return key;
}

namespace {
CString iniFile(CAppProfile& p)
{
    // The path is built on first use and then kept, so a name set beforehand wins and a later
    // change of m_strAppName does not move the file.
    if (p.m_strProfileName.IsEmpty())
        p.m_strProfileName = CString::FromUtf8(platform::programFolder()) + p.m_strAppName + L".ini";
    return p.m_strProfileName;
}
} // namespace

UINT CAppProfile::GetProfileInt(LPCTSTR section, LPCTSTR entry, int defaultValue)
{
    if (m_strRegistryKey.IsEmpty())
        return GetPrivateProfileIntW(section, entry, defaultValue, iniFile(*this));
    KeyHolder key{openSectionKeyForReading(*this, section)};
    if (key.key == nullptr)
        return static_cast<UINT>(defaultValue);
    DWORD value = 0;
    DWORD type = 0;
    DWORD size = sizeof value;
    // A value longer than four bytes makes the query fail, and a shorter one is caught by the size
    // test, so a partly filled number is never returned.
    if (RegQueryValueExW(key.key, entry, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) != 0 ||
        type != REG_DWORD || size != sizeof value)
        return static_cast<UINT>(defaultValue);
    return value;
}

BOOL CAppProfile::WriteProfileInt(LPCTSTR section, LPCTSTR entry, int value)
{
    if (m_strRegistryKey.IsEmpty()) {
        std::wstring text = platform::format(L"%d", value);
        return WritePrivateProfileStringW(section, entry, text.c_str(), iniFile(*this));
    }
    KeyHolder key{GetSectionKey(section)};
    if (key.key == nullptr)
        return FALSE;
    // A negative number keeps its bit pattern: -1 is stored as 0xFFFFFFFF, and casting the result
    // of GetProfileInt back to int gives -1 again.
    DWORD v = static_cast<DWORD>(value);
    return RegSetValueExW(key.key, entry, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), sizeof v) == 0;
}

CString CAppProfile::GetProfileString(LPCTSTR section, LPCTSTR entry, LPCTSTR defaultValue)
{
    if (m_strRegistryKey.IsEmpty())
        return readIniString(section, entry, defaultValue, iniFile(*this));
    KeyHolder key{openSectionKeyForReading(*this, section)};
    DWORD type = 0;
    DWORD size = 0;
    // The first query passes no buffer and only fetches the type and the byte count for the
    // allocation below. REG_EXPAND_SZ text is returned with its variables unexpanded.
    if (key.key == nullptr || RegQueryValueExW(key.key, entry, nullptr, &type, nullptr, &size) != 0 ||
        (type != REG_SZ && type != REG_EXPAND_SZ))
        return CString(defaultValue);
    std::string bytes(size, '\0');
    if (RegQueryValueExW(key.key, entry, nullptr, &type, reinterpret_cast<BYTE*>(bytes.data()), &size) != 0)
        return CString(defaultValue);
    std::wstring text = platform::fromUtf16le(std::string_view(bytes).substr(0, size));
    // The stored bytes normally include the terminator, which must not become part of the text.
    // Cutting at the first null also copes with values stored without one.
    size_t nul = text.find(L'\0');
    if (nul != std::wstring::npos)
        text.resize(nul);
    return CString(text.c_str());
}

BOOL CAppProfile::WriteProfileString(LPCTSTR section, LPCTSTR entry, LPCTSTR value)
{
    if (m_strRegistryKey.IsEmpty())
        return WritePrivateProfileStringW(section, entry, value, iniFile(*this));
    // A null entry removes the whole section, and further down a null value removes a single
    // entry. The ini call above follows the same convention by itself.
    if (entry == nullptr) {
        KeyHolder app{GetAppRegistryKey()};
        if (app.key == nullptr)
            return FALSE;
        LSTATUS status = RegDeleteTreeW(app.key, section);
        // Status 2 is ERROR_FILE_NOT_FOUND: deleting something that is already absent counts as
        // success.
        return status == 0 || status == 2;
    }
    KeyHolder key{GetSectionKey(section)};
    if (key.key == nullptr)
        return FALSE;
    if (value == nullptr) {
        LSTATUS status = RegDeleteValueW(key.key, entry);
        return status == 0 || status == 2;
    }
    std::string bytes = textBytes(value);
    return RegSetValueExW(key.key, entry, 0, REG_SZ, reinterpret_cast<const BYTE*>(bytes.data()),
                          static_cast<DWORD>(bytes.size())) == 0;
}

// On success the caller owns *data and must release it with delete[]. Both outputs are cleared
// first, so a failure after that leaves null and 0.
BOOL CAppProfile::GetProfileBinary(LPCTSTR section, LPCTSTR entry, BYTE** data, UINT* bytes)
{
    if (data == nullptr || bytes == nullptr)
        return FALSE;
    *data = nullptr;
    *bytes = 0;
    std::string value;
    if (m_strRegistryKey.IsEmpty()) {
        // In an ini file the bytes are hex digits.
        CString text = readIniString(section, entry, L"", iniFile(*this));
        std::string hex = text.ToUtf8();
        // A missing entry reads as empty text and fails here, as does an odd number of digits.
        if (hex.empty() || hex.size() % 2 != 0)
            return FALSE;
        for (size_t i = 0; i < hex.size(); i += 2) {
            int v = 0;
            for (char c : hex.substr(i, 2)) {
                // Only the upper-case digits that WriteProfileBinary produces are accepted. "1F"
                // gives 1 * 16 + 15 = 31.
                int d = c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
                if (d < 0)
                    return FALSE;
                v = v * 16 + d;
            }
            value.push_back(static_cast<char>(v));
        }
    } else {
        KeyHolder key{openSectionKeyForReading(*this, section)};
        DWORD type = 0;
        DWORD size = 0;
        if (key.key == nullptr || RegQueryValueExW(key.key, entry, nullptr, &type, nullptr, &size) != 0 ||
            type != REG_BINARY)
            return FALSE;
        value.resize(size);
        if (RegQueryValueExW(key.key, entry, nullptr, &type, reinterpret_cast<BYTE*>(value.data()), &size) != 0)
            return FALSE;
        value.resize(size);
    }
    *data = new BYTE[value.size() > 0 ? value.size() : 1];
    // The array has at least one byte, so an empty registry value still yields a non-null pointer,
    // with a count of 0.
    if (!value.empty())
        std::memcpy(*data, value.data(), value.size());
    *bytes = static_cast<UINT>(value.size());
    return TRUE;
}

BOOL CAppProfile::WriteProfileBinary(LPCTSTR section, LPCTSTR entry, const BYTE* data, UINT bytes)
{
    if (data == nullptr && bytes != 0)
        return FALSE;
    if (m_strRegistryKey.IsEmpty()) {
        std::wstring hex;
        static const wchar_t digits[] = L"0123456789ABCDEF";
        for (UINT i = 0; i < bytes; ++i) {
            // The high half of the byte goes first, matching the reader: 0x1F is written as "1F".
            hex.push_back(digits[data[i] >> 4]);
            hex.push_back(digits[data[i] & 15]);
        }
        return WritePrivateProfileStringW(section, entry, hex.c_str(), iniFile(*this));
    }
    KeyHolder key{GetSectionKey(section)};
    if (key.key == nullptr)
        return FALSE;
    return RegSetValueExW(key.key, entry, 0, REG_BINARY, data, bytes) == 0;
}

void CAppProfile::LoadStdProfileSettings(UINT maxRecent)
{
    // Any earlier list is dropped along with names not yet saved. With maxRecent 0 no list exists,
    // and adding or saving then does nothing.
    delete m_pRecentFileList;
    m_pRecentFileList = nullptr;
    if (maxRecent == 0)
        return;
    m_pRecentFileList = new CRecentFileList(0, L"Recent File List", L"File%d", static_cast<int>(maxRecent));
    // Must be set before ReadList, which returns at once without a profile.
    m_pRecentFileList->m_pProfile = this;
    m_pRecentFileList->ReadList();
}

void CAppProfile::SaveStdProfileSettings()
{
    if (m_pRecentFileList != nullptr)
        m_pRecentFileList->WriteList();
}

void CAppProfile::AddToRecentFileList(LPCTSTR path)
{
    if (m_pRecentFileList != nullptr)
        m_pRecentFileList->Add(path);
}

CRecentFileList::CRecentFileList(UINT start, LPCTSTR section, LPCTSTR entryFormat, int size)
    : m_nStart(start), m_strSectionName(section), m_strEntryFormat(entryFormat), m_nSize(size > 0 ? size : 0)
{
    // m_arrNames holds exactly m_nSize strings from here on, with unused places empty. The other
    // methods index it on that basis.
    m_arrNames.resize(static_cast<size_t>(m_nSize));
}

int CRecentFileList::GetCount() const
{
    int n = 0;
    // Names are packed at the front, so the first empty place ends the count.
    while (n < m_nSize && !m_arrNames[static_cast<size_t>(n)].IsEmpty())
        ++n;
    return n;
}

CString CRecentFileList::operator[](int index) const
{
    if (index < 0 || index >= m_nSize)
        return CString();
    return m_arrNames[static_cast<size_t>(index)];
}

void CRecentFileList::Add(LPCTSTR path)
{
    if (path == nullptr || *path == 0 || m_nSize == 0)
        return;
    // Copied before the shift, because path may point into an entry that is about to be
    // overwritten.
    CString name(path);
    int at = m_nSize - 1;  // a new name pushes the oldest out
    for (int i = 0; i < m_nSize; ++i) {
        // A name already listed moves to the front instead of appearing twice, whatever its case.
        // With A, B, C, adding C gives C, A, B, while adding D gives D, A, B.
        if (m_arrNames[static_cast<size_t>(i)].CompareNoCase(name) == 0) {
            at = i;
            break;
        }
    }
    // Runs from the back so that each name is copied before its place is overwritten.
    for (int i = at; i > 0; --i)
        m_arrNames[static_cast<size_t>(i)] = m_arrNames[static_cast<size_t>(i - 1)];
    m_arrNames[0] = name;
}

void CRecentFileList::Remove(int index)
{
    if (index < 0 || index >= m_nSize)
        return;
    m_arrNames.erase(m_arrNames.begin() + index);
    // Refills the end with an empty place to bring the array back to m_nSize.
    m_arrNames.emplace_back();
}

void CRecentFileList::ReadList()
{
    if (m_pProfile == nullptr)
        return;
    std::vector<CString> names;
    for (int i = 0; i < m_nSize; ++i) {
        CString entry;
        // Entries are numbered from 1. If File1 and File3 exist without File2, they land at
        // indexes 0 and 1.
        entry.Format(m_strEntryFormat, i + 1);
        CString name = m_pProfile->GetProfileString(m_strSectionName, entry, L"");
        if (!name.IsEmpty())
            names.push_back(name);  // gaps close up
    }
    names.resize(static_cast<size_t>(m_nSize));
    m_arrNames = std::move(names);
}

void CRecentFileList::WriteList()
{
    if (m_pProfile == nullptr)
        return;
    // Clears the whole section first. Otherwise, after a list shrinks from three names to two, the
    // old File3 would return at the next read.
    m_pProfile->WriteProfileString(m_strSectionName, nullptr, nullptr);
    for (int i = 0; i < m_nSize; ++i) {
        const CString& name = m_arrNames[static_cast<size_t>(i)];
        if (name.IsEmpty())
            continue;
        CString entry;
        entry.Format(m_strEntryFormat, i + 1);
        m_pProfile->WriteProfileString(m_strSectionName, entry, name);
    }
}
