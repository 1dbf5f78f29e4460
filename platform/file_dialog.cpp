#include "platform/file_dialog.h"

#include "platform/message_box.h"

#include <mutex>

namespace {

std::mutex g_mutex;
platform::FileDialogHandler g_handler;
std::vector<platform::FileDialogRequest> g_shown;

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

CFileDialog::CFileDialog(BOOL openFileDialog, LPCTSTR defaultExt, LPCTSTR fileName, DWORD flags, LPCTSTR filter)
{
    m_request.open = openFileDialog != 0;
    m_request.defaultExt = defaultExt != nullptr ? defaultExt : L"";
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
        handler = g_handler;
    }
    // The handler runs without the lock, so it may itself show a dialog.
    CString path;
    const int answer = handler ? handler(m_request, path) : IDCANCEL;
    if (answer != IDOK || path.IsEmpty())
        return IDCANCEL;
    if (!m_request.defaultExt.IsEmpty() && path.Mid(lastSeparator(path) + 1).Find(L'.') < 0)
        path += CString(L".") + m_request.defaultExt;
    m_sPath = path;
    return IDOK;
}

CString CFileDialog::GetFileName() const
{
    return m_sPath.Mid(lastSeparator(m_sPath) + 1);
}
