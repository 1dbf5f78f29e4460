// The folder, colour and font pickers (the file dialogs are the core's,
// platform/file_dialog.h). Each goes through the dialog hook: the windowed
// program shows the real picker, a test's script answers.
#pragma once

#include "platform/dialog_hook.h"
#include "platform/file_dialog.h"
#include "platform/ui/window.h"

#include <vector>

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
