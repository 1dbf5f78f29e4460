// The pickers, through the dialog hook.
#include "platform/ui/common_dialogs.h"

#include <algorithm>

CFileDialog::CFileDialog(BOOL openFileDialog, LPCTSTR defaultExt, LPCTSTR fileName, DWORD flags, LPCTSTR filter,
                         CWnd* /*parent*/)
    : m_bOpen(openFileDialog), m_strDefaultExt(defaultExt), m_strFileName(fileName), m_strFilter(filter),
      m_dwFlags(flags)
{
}

INT_PTR CFileDialog::DoModal()
{
    platform::DialogRequest request;
    request.kind = m_bOpen ? platform::DialogKind::FileOpen : platform::DialogKind::FileSave;
    request.text = m_strTitle;
    request.type = m_dwFlags;
    request.defaultExt = m_strDefaultExt;
    request.fileName = m_strFileName;
    request.filter = m_strFilter;
    platform::DialogAnswer answer = platform::runDialog(request);
    m_paths.clear();
    if (answer.result != IDOK || answer.paths.empty())
        return IDCANCEL;
    m_paths = answer.paths;
    // A name without an extension gets the default one.
    CString& first = m_paths.front();
    int slash = std::max(first.ReverseFind(L'/'), first.ReverseFind(L'\\'));
    if (!m_bOpen && !m_strDefaultExt.IsEmpty() && first.Find(L'.', slash + 1) < 0) {
        CString ext = m_strDefaultExt;
        if (ext[0] != L'.')
            ext = L"." + ext;
        first += ext;
    }
    return IDOK;
}

CString CFileDialog::GetPathName() const
{
    return m_paths.empty() ? CString() : m_paths.front();
}

CString CFileDialog::GetFileName() const
{
    CString path = GetPathName();
    int slash = std::max(path.ReverseFind(L'/'), path.ReverseFind(L'\\'));
    return path.Mid(slash + 1);
}

CString CFileDialog::GetFileExt() const
{
    CString name = GetFileName();
    int dot = name.ReverseFind(L'.');
    return dot < 0 ? CString() : name.Mid(dot + 1);
}

CColorDialog::CColorDialog(COLORREF initial, DWORD /*flags*/, CWnd* /*parent*/) : m_color(initial) {}

INT_PTR CColorDialog::DoModal()
{
    platform::DialogRequest request;
    request.kind = platform::DialogKind::Colour;
    request.colour = m_color;
    platform::DialogAnswer answer = platform::runDialog(request);
    if (answer.result != IDOK)
        return IDCANCEL;
    m_color = answer.colour;
    return IDOK;
}

CFontDialog::CFontDialog(const LOGFONTW* initial, DWORD /*flags*/, CWnd* /*parent*/)
{
    if (initial != nullptr)
        m_font = *initial;
}

INT_PTR CFontDialog::DoModal()
{
    platform::DialogRequest request;
    request.kind = platform::DialogKind::Font;
    request.font = m_font;
    platform::DialogAnswer answer = platform::runDialog(request);
    if (answer.result != IDOK)
        return IDCANCEL;
    m_font = answer.font;
    return IDOK;
}

bool BrowseForFolder(const CString& title, const CString& initial, CString& folder)
{
    platform::DialogRequest request;
    request.kind = platform::DialogKind::Folder;
    request.text = title;
    request.fileName = initial;
    platform::DialogAnswer answer = platform::runDialog(request);
    if (answer.result != IDOK || answer.paths.empty())
        return false;
    folder = answer.paths.front();
    return true;
}
