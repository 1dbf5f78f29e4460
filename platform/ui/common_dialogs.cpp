// The folder, colour and font pickers, through the dialog hook.
#include "platform/ui/common_dialogs.h"

// Runs the colour, font and folder pickers by filling a DialogRequest, passing it to
// platform::runDialog and copying the answer back only on IDOK. The colour and font objects keep
// one value that both seeds the request and takes the accepted answer. After a cancel it is
// unchanged, and a second DoModal starts from the last accepted choice.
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
    // An IDOK answer without a path counts as a cancel, since front() needs an entry; `folder`
    // then stays as the caller had it.
    if (answer.result != IDOK || answer.paths.empty())
        return false;
    folder = answer.paths.front();
    return true;
}
