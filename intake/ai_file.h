// CKAIFileParser: the reader and writer of AI drawings, the PostScript-based
// form with "%AI5_" comments.
//
// Reading is line by line and looks only inside layers: path operators build
// paths, colour operators pick the palette index of the following paths, and
// text objects become outline paths through the single-line shape fonts.
// Coordinates are points; they are scaled to millimetres by the ruler units
// and mirrored in y, so the drawing comes out upright in y-down coordinates.
// Lines end at CR, LF or CR LF and are read whole, however long.
//
// Writing puts every path of a list of elements, stroked in its palette
// colour, into one layer between a fixed prolog and trailer, in points with
// y up (650 points at the top of the drawing). Groups and the kinds made of
// one are written by their paths, a text as its outline in a group of its
// own; what holds no paths (pictures, marks) is left out and counted
// (export_kinds.h names it for the operator).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/cstring.h"
#include "shapecore/model/root_compound.h"

class CKCompound;
class CKElement;
class CKObList;
class CKPath;
class CKTransformer;
class IKColorPalette;

// Outlines a text at unit layout (see intake/text_outline.h): a compound of
// outline paths h high with the character spacing given, or null.
using AITextOutliner = std::function<CKCompound*(const CString& text, double height, double spacing)>;

class CKAIFileParser : public CKParser {
public:
    // Why the last saveFile answered false.
    enum class SaveError { None, EmptyList, CannotCreate, WriteFailed };

    CKAIFileParser();
    ~CKAIFileParser() override;

    // Reads the file into a new root (possibly empty) owned by the caller.
    // A file that cannot be opened throws a pointer to a new CKException
    // "File does not exist." of type 2.
    CKRootCompound* parse(IKColorPalette* palette, const CString& path) override;
    // The same on the bytes of a whole file.
    CKRootCompound* parseBytes(IKColorPalette* palette, std::string_view bytes);

    // Writes the elements as an AI file, whole or not at all (it replaces an
    // earlier file only once it is all written). False when the list is
    // empty (no file is made), when the file cannot be created, or when
    // writing fails (an earlier file stays as it was); getSaveError tells
    // which and getSaveErrorText names the file and the reason.
    bool saveFile(const CString& path, CKObList* elements, IKColorPalette* palette);
    // The bytes saveFile writes.
    std::string formatFile(CKObList* elements, IKColorPalette* palette);
    SaveError getSaveError() const { return m_saveError; }
    // How many elements the last write left out: those that hold no paths.
    int getLeftOutCount() const { return m_iLeftOut; }
    // A message naming the file for the last failure.
    CString getSaveErrorText(const CString& path) const;

    // How texts become outlines; without one, text objects draw nothing.
    void setTextOutliner(AITextOutliner outliner) { m_outliner = std::move(outliner); }

    double getTextHeight() const { return m_dTextHeight; }
    int getRulerUnits() const { return m_iRulerUnits; }

    // The colour of "r g b Xa" with reals 0..1: round(255 v) per channel.
    static COLORREF colorFromRgb(double r, double g, double b);
    // The colour of "c m y k k": each channel round(255 (1 - v)(1 - k)).
    static COLORREF colorFromCmyk(double c, double m, double y, double k);
    // The three stroke values the writer gives a colour.
    static void strokeValues(COLORREF color, double values[3]);

    // True when every character after the first space of text is a digit,
    // ".", "+", "-" or a space; otherwise false with the index of the first
    // other character in *bad (when given).
    static bool isNumericTail(std::string_view text, size_t* bad = nullptr);
    // The text of a "Tx" line: characters up to the first ")", octal escapes
    // as bytes of the narrow code page (after the plain characters).
    static std::wstring decodeTx(std::string_view line);

private:
    struct Reader;
    struct TextObject;

    CKRootCompound* read(std::string_view bytes);
    CKObList* readLayer(Reader& reader);
    CKCompound* readTextObject(Reader& reader);
    CKCompound* outlineTextObject(const TextObject& text);
    void placePunctuation(CKCompound* compound, const std::wstring& text);
    // The units scale (codes 0, 1 and 4), or 0 when none applies.
    double unitsScale() const;
    void scale(CKElement* element) const;
    int lookUp(COLORREF color);

    void writeElement(std::string& out, CKElement* element, CKTransformer* current);

    IKColorPalette* m_pPalette = nullptr;
    double m_dTextHeight = 12.0;
    int m_iRulerUnits = 1;
    AITextOutliner m_outliner;
    SaveError m_saveError = SaveError::None;
    int m_iSaveErrno = 0;
    int m_iLeftOut = 0;
};
