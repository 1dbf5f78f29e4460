// What the text, font and numbering-label dialogs share: the lists of
// TrueType faces and single-line font files they offer, a font file added
// to the process's font table for a dialog's life, and their colour list
// (the document's cut-layer colours).
#pragma once

#include "platform/cstring.h"
#include "platform/dialog_model.h"

#include <vector>

class CKColorPalette;

namespace font_dialogs {

// Every font family of every character set, sorted without regard to
// letter case, with adjacent duplicates dropped (the text dialog's list).
std::vector<CString> sortedFaceNames();
// The TrueType families of the ANSI character set in the font table's
// order (the font dialog's list).
std::vector<CString> trueTypeFaceNames();

// The single-line font files "Font\<subFolder>\*.shx" of the program: the
// user's program folder first, then beside the executable (a file name
// found in the first is not taken again from the second), each in listing
// order; only files the font manager loads (with that merge tolerance) are
// kept. Full paths.
std::vector<CString> shxFontFiles(const wchar_t* subFolder, double mergeTolerance);

// The file name without folder and extension.
CString fileTitle(const CString& path);
// Whether the name ends in ".shx" (letter case ignored).
bool isShxFile(const CString& path);

// Fills a colour combo with the palette's colours ("%d" items, each with
// its colour as item data), adding white to an empty palette first.
void fillColourItems(platform::CDialogModel& model, int id, CKColorPalette* palette);
// A description's colour index as the dialogs take it: negative values as
// 0, and 0 when the palette has no such colour.
int paletteIndex(CKColorPalette* palette, int index);

// A font file in the process's font table while the object lives. The
// face it brought is the first family of the table not listed before it
// was added.
class CKAddedFontFile {
public:
    CKAddedFontFile() = default;
    CKAddedFontFile(const CKAddedFontFile&) = delete;
    CKAddedFontFile& operator=(const CKAddedFontFile&) = delete;
    ~CKAddedFontFile();

    // Adds the file (a file added before is taken back first); answers the
    // new face's name, empty when the file brought no face or no new one.
    CString add(const CString& path);
    bool isAdded() const { return !m_sPath.IsEmpty(); }
    void remove();

private:
    CString m_sPath;
};

} // namespace font_dialogs
