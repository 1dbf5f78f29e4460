// The file open and save dialogs, one class for the core and the windows.
// There is no screen in the core: a dialog is answered by the handler a
// driver installed (tests and tools answer with a path); with none it goes
// through the dialog hook (the windowed program shows the real dialog, a
// test's script answers), and with neither it is cancelled. Every dialog
// shown is recorded for tests to read.
#pragma once

#include "platform/cstring.h"
#include "platform/types.h"

#include <functional>
#include <vector>

class CWnd;

// Flags of the dialogs (recorded and passed to the handler).
inline constexpr DWORD OFN_READONLY = 0x00000001;
inline constexpr DWORD OFN_OVERWRITEPROMPT = 0x00000002;
inline constexpr DWORD OFN_HIDEREADONLY = 0x00000004;
inline constexpr DWORD OFN_NOCHANGEDIR = 0x00000008;
inline constexpr DWORD OFN_ALLOWMULTISELECT = 0x00000200;
inline constexpr DWORD OFN_PATHMUSTEXIST = 0x00000800;
inline constexpr DWORD OFN_FILEMUSTEXIST = 0x00001000;

namespace platform {

// What a dialog asks: open or save, the default extension (without the
// dot), the initial file name, the flags and the filter text
// ("Name|pattern|...||").
struct FileDialogRequest {
    bool open = true;
    CString defaultExt;
    CString fileName;
    DWORD flags = 0;
    CString filter;
};

// The answering hook: IDOK with the chosen path in `path`, or IDCANCEL.
// An empty function restores the default (cancel). Returns the previous one.
using FileDialogHandler = std::function<int(const FileDialogRequest& request, CString& path)>;
FileDialogHandler setFileDialogHandler(FileDialogHandler handler);

// Every dialog shown since the last clear, oldest first.
std::vector<FileDialogRequest> shownFileDialogs();
void clearShownFileDialogs();

} // namespace platform

class CFileDialog {
public:
    explicit CFileDialog(BOOL openFileDialog, LPCTSTR defaultExt = nullptr, LPCTSTR fileName = nullptr,
                         DWORD flags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, LPCTSTR filter = nullptr,
                         CWnd* parent = nullptr);
    virtual ~CFileDialog() = default;

    // IDOK when a path was chosen, else IDCANCEL. A name chosen in a save
    // dialog without an extension gets the default extension, unless it
    // names something a write goes straight into (a device, a FIFO,
    // /dev/stdout: platform::writesDirectly); an open dialog answers the file
    // as picked.
    virtual INT_PTR DoModal();

    CString GetPathName() const { return m_paths.empty() ? CString() : m_paths.front(); }
    // The chosen path's last component, and its extension without the dot.
    CString GetFileName() const;
    CString GetFileExt() const;
    // With OFN_ALLOWMULTISELECT: every chosen path.
    const std::vector<CString>& GetPathNames() const { return m_paths; }

    CString m_strTitle;
    CString m_strInitialFolder;

protected:
    // A dialog of its own that the windowed program shows instead of the
    // plain one (answers IDOK with the chosen paths); empty: the plain one.
    std::function<int(std::vector<CString>& paths)> m_realDialog;

private:
    platform::FileDialogRequest m_request;
    CString m_strGivenExt;  // the default extension as the caller gave it
    std::vector<CString> m_paths;
};
