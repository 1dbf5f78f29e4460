/*
 * Answers open and save dialogs without drawing one itself. The constructor packs the caller's
 * arguments into a request; DoModal records it, passes it to the installed handler or else to the
 * dialog hook, and keeps the chosen paths, from which the name getters work. The handler and the
 * record are shared by the whole process under one mutex, while the paths belong to the dialog
 * object and stay empty until DoModal has stored some.
 */
#include "platform/file_dialog.h"

#include "platform/atomic_file.h"
#include "platform/dialog_hook.h"
#include "platform/message_box.h"
#include "platform/path_map.h"

#include <mutex>

namespace {

std::mutex g_mutex;
platform::FileDialogHandler g_handler;
std::vector<platform::FileDialogRequest> g_shown;

// Answers the index of the last separator of either kind, or -1 without one. Callers add 1, so a
// bare name starts at 0; in "a/b\c.txt" the separator is at 3 and the name starts at 4.
int lastSeparator(const CString& path)
{
    const int slash = path.ReverseFind(L'/');
    const int backslash = path.ReverseFind(L'\\');
    return slash > backslash ? slash : backslash;
}

} // namespace

namespace platform {

FileDialogHandler setFileDialogHandler(FileDialogHandler handler)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    FileDialogHandler previous = std::move(g_handler);
    g_handler = std::move(handler);
    return previous;
}

std::vector<FileDialogRequest> shownFileDialogs()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_shown;
}

void clearShownFileDialogs()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_shown.clear();
}

} // namespace platform

CFileDialog::CFileDialog(BOOL openFileDialog, LPCTSTR defaultExt, LPCTSTR fileName, DWORD flags, LPCTSTR filter,
                         CWnd* /*parent*/)
{
    m_request.open = openFileDialog != 0;
    // Kept with its dot, since the hook gets the extension as given while the handler and the
    // record get it stripped.
    m_strGivenExt = defaultExt != nullptr ? defaultExt : L"";
    m_request.defaultExt = m_strGivenExt;
    // The extension may be given with its dot.
    if (!m_request.defaultExt.IsEmpty() && m_request.defaultExt[0] == L'.')
        m_request.defaultExt = m_request.defaultExt.Mid(1);
    m_request.fileName = fileName != nullptr ? fileName : L"";
    m_request.flags = flags;
    m_request.filter = filter != nullptr ? filter : L"";
}

INT_PTR CFileDialog::DoModal()
{
    platform::FileDialogHandler handler;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        g_shown.push_back(m_request);
        // A copy, so replacing the handler meanwhile does not destroy the function being run.
        handler = g_handler;
    }
    // The handler and the hook run without the lock, so they may show
    // dialogs of their own.
    m_paths.clear();
    if (handler) {
        CString path;
        if (handler(m_request, path) == IDOK && !path.IsEmpty())
            m_paths.push_back(path);
    } else {
        platform::DialogRequest request;
        request.kind = m_request.open ? platform::DialogKind::FileOpen : platform::DialogKind::FileSave;
        request.text = m_strTitle;
        request.type = m_request.flags;
        request.defaultExt = m_strGivenExt;
        request.fileName = m_request.fileName;
        request.filter = m_request.filter;
        std::vector<CString> chosen;
        // The lambda refers to this call's local list, so it must not run after DoModal returns.
        if (m_realDialog)
            request.runReal = [this, &chosen] { return m_realDialog(chosen); };
        platform::DialogAnswer answer = platform::runDialog(request);
        // Paths in the answer win over those in chosen. Empty ones are dropped, so IDOK without a
        // usable path still ends as a cancel.
        if (answer.result == IDOK)
            for (const CString& path : answer.paths.empty() ? chosen : answer.paths)
                if (!path.IsEmpty())
                    m_paths.push_back(path);
    }
    if (m_paths.empty())
        return IDCANCEL;
    // A name that is there and is no regular file (a device, a FIFO,
    // /dev/stdout) is written as given: it gets no extension.
    CString& first = m_paths.front();
    // The dot is looked for in the last component alone: with "txt" as default, "v1.2/report"
    // becomes "v1.2/report.txt".
    if (!m_request.open && !m_request.defaultExt.IsEmpty() && first.Mid(lastSeparator(first) + 1).Find(L'.') < 0 &&
        !platform::writesDirectly(platform::mapPath(first.View())))
        first += CString(L".") + m_request.defaultExt;
    return IDOK;
}

CString CFileDialog::GetFileName() const
{
    CString path = GetPathName();
    return path.Mid(lastSeparator(path) + 1);
}

CString CFileDialog::GetFileExt() const
{
    CString name = GetFileName();
    int dot = name.ReverseFind(L'.');
    return dot < 0 ? CString() : name.Mid(dot + 1);
}
