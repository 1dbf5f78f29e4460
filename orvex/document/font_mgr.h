// The font manager: the one place where characters become geometry. It
// keeps the single-line shape fonts loaded so far (each a CKShxProcessor,
// known by the name it was loaded under, compared exactly), draws their
// characters into compounds, and turns TrueType characters of the font
// selected into a device context into closed paths of lines and cubic
// Bezier curves.
//
// One manager exists per process: the program makes it at start-up
// (startUp) and deletes it at exit (shutDown); get() answers it, making it
// on first use for a process that did not start it.
#pragma once

#include <string_view>

#include "platform/afx.h"
#include "platform/font.h"

class CDC;
class CKCompound;
class CKFontInfo;
class CKObList;
class CKShxProcessor;

class CKFontMgr {
public:
    CKFontMgr() = default;
    CKFontMgr(const CKFontMgr&) = delete;
    CKFontMgr& operator=(const CKFontMgr&) = delete;
    // Deletes the font list and every font in it.
    virtual ~CKFontMgr();

    // The process's manager.
    static CKFontMgr* get();
    // Makes the process's manager (once).
    static CKFontMgr* startUp();
    // Deletes it.
    static void shutDown();

    // The loaded font of that name, or null.
    CKShxProcessor* findFont(const CString& name) const;
    // True when the font is loaded already or now; a file that cannot be
    // opened or is no single-line font is not kept. The font keeps the merge
    // tolerance it was loaded with (callers pass the settings'
    // MergToLerance): its strokes shorter than that are dropped.
    bool loadShxFont(const CString& name, double mergeTolerance);
    // Draws one character (its one or two bytes) of a loaded font into the
    // compound, each path with the colour index, with the pen starting at the
    // origin; nothing when no font of that name is loaded. The strokes keep
    // the font's own proportions: callers scale the result to size. Answers
    // the pen's advance, in font units: where the font's shapes leave the pen
    // for the next character (0 when nothing was drawn).
    double drawShxChar(CKCompound* out, std::string_view bytes, const CString& name, int colorIndex, double size,
                       double spacing);
    // The same for a whole wide text, converted to the narrow code page
    // (no length limit).
    double drawShxText(CKCompound* out, const CString& text, const CString& name, int colorIndex, double size,
                       double spacing);
    // Appends one closed path per glyph contour of each character, in the
    // font selected into the device context, to the compound (y downward);
    // the pen advances by each glyph's cell increment plus the spacing.
    void genTrueTypeOutline(CDC* dc, CKCompound* out, const CString& text, int colorIndex, double spacing);

    int getFontCount() const;

    // 16.16 fixed point: times 65536 truncated to 32 bits, and back.
    static int32_t doubleToFixed32(double value);
    static double fixed32ToDouble(int32_t value);

private:
    CKObList* m_pFonts = nullptr;  // CKShxProcessor objects, owned
};

// The merge tolerance single-line fonts are loaded with: the current
// settings' MergToLerance, the settings' default without a store.
double settingsMergeTolerance();

// The logical font of a description, created and selected into a device
// context for the lifetime of this object; the previous font is selected
// back and the created one deleted at the end.
class CKSelectedFont {
public:
    CKSelectedFont(CDC* dc, const CKFontInfo& fontInfo);
    CKSelectedFont(const CKSelectedFont&) = delete;
    CKSelectedFont& operator=(const CKSelectedFont&) = delete;
    ~CKSelectedFont();
    // Whether a font was created and selected.
    bool isSelected() const { return m_pDC != nullptr && m_font != nullptr; }

private:
    CDC* m_pDC;
    HFONT m_font = nullptr;
    HFONT m_previous = nullptr;
};
