// The file, folder, colour and font pickers. Each goes through the dialog
// hook: the windowed program shows the real picker, a test's script
// answers.
#pragma once

#include "platform/dialog_hook.h"
#include "platform/ui/window.h"

#include <vector>

inline constexpr DWORD OFN_READONLY = 0x00000001;
inline constexpr DWORD OFN_OVERWRITEPROMPT = 0x00000002;
inline constexpr DWORD OFN_HIDEREADONLY = 0x00000004;
inline constexpr DWORD OFN_PATHMUSTEXIST = 0x00000800;
inline constexpr DWORD OFN_FILEMUSTEXIST = 0x00001000;
inline constexpr DWORD OFN_ALLOWMULTISELECT = 0x00000200;

class CFileDialog {
public:
    CFileDialog(BOOL openFileDialog, LPCTSTR defaultExt = nullptr, LPCTSTR fileName = nullptr,
                DWORD flags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, LPCTSTR filter = nullptr,
                CWnd* parent = nullptr);
    virtual ~CFileDialog() = default;
    virtual INT_PTR DoModal();
    CString GetPathName() const;
    CString GetFileName() const;
    CString GetFileExt() const;
    // With OFN_ALLOWMULTISELECT: every chosen path.
    const std::vector<CString>& GetPathNames() const { return m_paths; }

    CString m_strTitle;
    CString m_strInitialFolder;

private:
    BOOL m_bOpen;
    CString m_strDefaultExt;
    CString m_strFileName;
    CString m_strFilter;
    DWORD m_dwFlags;
    std::vector<CString> m_paths;
};

class CColorDialog {
public:
    explicit CColorDialog(COLORREF initial = 0, DWORD flags = 0, CWnd* parent = nullptr);
    virtual ~CColorDialog() = default;
    virtual INT_PTR DoModal();
    COLORREF GetColor() const { return m_color; }

private:
    COLORREF m_color;
};

class CFontDialog {
public:
    explicit CFontDialog(const LOGFONTW* initial = nullptr, DWORD flags = 0, CWnd* parent = nullptr);
    virtual ~CFontDialog() = default;
    virtual INT_PTR DoModal();
    void GetCurrentFont(LOGFONTW* font) const { *font = m_font; }
    CString GetFaceName() const { return CString(m_font.lfFaceName); }

private:
    LOGFONTW m_font{};
};

// Asks for a folder (starting in `initial`); true with the folder chosen.
bool BrowseForFolder(const CString& title, const CString& initial, CString& folder);
