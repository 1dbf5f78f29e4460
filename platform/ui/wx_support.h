// Internals of the window layer shared by its files: text conversion, the
// two-way map between the program's command ids and wx ids, the map from wx
// windows to the layer's window objects, and starting wx.
#pragma once

#include "platform/cstring.h"
#include "platform/types.h"

#include <wx/string.h>

class wxBitmap;
class wxWindow;
class CImageDC;
class CWnd;

namespace platform::ui {

inline wxString toWx(const CString& s)
{
    return wxString(s.GetString());
}
inline wxString toWx(const wchar_t* s)
{
    return wxString(s != nullptr ? s : L"");
}
inline CString fromWx(const wxString& s)
{
    return CString(s.wc_str());
}

// A command's string split as the framework's string table holds it: the
// status-bar prompt before '\n', the tooltip after it; a string without
// '\n' is both. Empty texts when the command has no string.
inline void commandTexts(UINT id, CString& prompt, CString& tip)
{
    CString text;
    if (!text.LoadString(id)) {
        prompt.Empty();
        tip.Empty();
        return;
    }
    int nl = text.Find(L'\n');
    prompt = nl >= 0 ? text.Left(nl) : text;
    tip = nl >= 0 ? text.Mid(nl + 1) : text;
}

// wx refuses menu ids at or above 0x7FFF and gives ids in its own reserved
// range a meaning of their own; the program's command ids reach 59393. Every
// id the layer hands to wx goes through this map: ids below 0x7FFF outside
// wx's reserved range stay as they are, the others get an id wx reserves for
// us, the same one each time.
int toWxId(UINT id);
UINT fromWxId(int wxId);

// The layer's object of a wx window (null when it has none).
CWnd* windowOf(const wxWindow* window);
void attach(wxWindow* window, CWnd* wnd);
void detach(wxWindow* window);
// The picture of an image device context as a wx bitmap of its size.
wxBitmap imageBitmap(CImageDC& picture);
// True while the object exists (posted messages check it before delivery).
bool isLive(const CWnd* wnd);

// A file dialog's filter ("Name|*.a;*.b|Name|*.c||") in the toolkit's form:
// without the closing bars, each pattern without the blanks around it (the
// toolkit would match them as part of the name) and without empty patterns
// (a trailing ';'); a last description without patterns takes those it names
// in parentheses ("Font(*.shx)|"); the descriptions stay as written. An
// empty filter lists every file.
wxString fileDialogFilter(const CString& filter);

// Shows the scroll bars of a window made with both scroll styles and
// wxALWAYS_SHOW_SB beside its client area at all times: the toolkit's
// overlay bars would show only while the mouse moves over the window.
void keepScrollBarsShown(wxWindow* window);

// Dialog units to pixels on the given window's font.
int dluX(wxWindow* window, int x);
int dluY(wxWindow* window, int y);

} // namespace platform::ui
