// The application's profile: settings the framework keeps for the program
// (window placement, bar state, recent files) and that the program reads and
// writes by section and entry. With a registry key set (SetRegistryKey) they
// live in the registry at HKCU\Software\<key>\<application>\<section>;
// without one, in "<application>.ini" in the program folder.
#pragma once

#include "platform/cstring.h"
#include "platform/registry.h"
#include "platform/types.h"

#include <vector>

// The most recently used files, newest first, at most `size` entries. Read
// from and written to the profile section as "File1".."FileN".
class CRecentFileList {
public:
    CRecentFileList(UINT start, LPCTSTR section, LPCTSTR entryFormat, int size);

    int GetSize() const { return m_nSize; }
    // Entries in use (the list's leading non-empty entries).
    int GetCount() const;
    // The entry at index (empty past the last).
    CString operator[](int index) const;
    // Puts the path at the top; a path already listed (letter case ignored)
    // moves there, otherwise the oldest entry drops off a full list.
    virtual void Add(LPCTSTR path);
    virtual void Remove(int index);
    virtual ~CRecentFileList() = default;

    class CAppProfile* m_pProfile = nullptr;
    UINT m_nStart;
    CString m_strSectionName;
    CString m_strEntryFormat;

    void ReadList();
    // Clears the section first, then writes the entries in order.
    void WriteList();

private:
    int m_nSize;
    std::vector<CString> m_arrNames;
};

class CAppProfile {
public:
    explicit CAppProfile(LPCTSTR appName = L"Orvex");
    virtual ~CAppProfile();
    CAppProfile(const CAppProfile&) = delete;
    CAppProfile& operator=(const CAppProfile&) = delete;

    // Keeps the profile in the registry under Software\<key>\<app name>.
    void SetRegistryKey(LPCTSTR key);

    UINT GetProfileInt(LPCTSTR section, LPCTSTR entry, int defaultValue);
    BOOL WriteProfileInt(LPCTSTR section, LPCTSTR entry, int value);
    CString GetProfileString(LPCTSTR section, LPCTSTR entry, LPCTSTR defaultValue = nullptr);
    // value null deletes the entry; entry null deletes the section.
    BOOL WriteProfileString(LPCTSTR section, LPCTSTR entry, LPCTSTR value);
    // *data receives a new[] copy of the bytes (release with delete[]).
    BOOL GetProfileBinary(LPCTSTR section, LPCTSTR entry, BYTE** data, UINT* bytes);
    BOOL WriteProfileBinary(LPCTSTR section, LPCTSTR entry, const BYTE* data, UINT bytes);

    // Reads the recent-file list (maxRecent entries; 0: none).
    void LoadStdProfileSettings(UINT maxRecent = 4);
    // Writes the recent-file list back.
    void SaveStdProfileSettings();
    virtual void AddToRecentFileList(LPCTSTR path);

    // Registry handles of the application's key and of a section's key
    // (created when missing; null on failure); the caller closes them.
    HKEY GetAppRegistryKey();
    HKEY GetSectionKey(LPCTSTR section);

    CString m_strAppName;
    CString m_strRegistryKey;  // empty: the profile is an ini file
    CString m_strProfileName;  // the ini file's path
    CRecentFileList* m_pRecentFileList = nullptr;
};
