// Single-line shape fonts: CKShxProcessor recognises a compiled shape file
// ("AutoCAD-86 unifont 1.0", "... bigfont 1.0", "... shapes 1.1" and
// "... shapes 1.0"), finds the shape of each character and interprets its
// shape bytes into paths of lines and Bezier curves; CKShxFontList is the
// cache of loaded fonts that the text outliner and the plotter labels use.
//
// Shapes are drawn at unit scale from the origin. Shape coordinates have y
// upward, as the format defines them, and are stored with v = -y, so that v
// grows downward like the layout coordinates of the text outliner.
//
// The whole file is read once when the font is created and kept in memory;
// a draw reads no file. Every read is bounded by the file's bytes and by the
// record it belongs to: a record, table or command cut off by the end of its
// data ends what was being read, never reading beyond it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/cstring.h"
#include "platform/object.h"
#include "shapecore/model/point.h"

class CKCompound;
class CKPath;
class CKArcTo;
class CKObList;

class CKShxProcessor : public CObject {
public:
    // Font types as detected from the first line; 8 and 16 are failures.
    static constexpr int TYPE_UNIFONT = 1;
    static constexpr int TYPE_BIGFONT = 2;
    static constexpr int TYPE_SHAPES = 4;
    static constexpr int TYPE_UNKNOWN = 8;
    static constexpr int TYPE_NO_FILE = 16;

    // The default merge tolerance: paths of at most three segments that are
    // all shorter than the font's tolerance (degenerate) are dropped when
    // finished.
    static constexpr double DEGENERATE_TOLERANCE = 0.00005;

    ~CKShxProcessor() override;
    CKShxProcessor(const CKShxProcessor&) = delete;
    CKShxProcessor& operator=(const CKShxProcessor&) = delete;

    // A new font read from the file, or null when the file cannot be opened
    // or has no known header (a debugger line tells which). The merge
    // tolerance decides which finished paths are degenerate; a negative or
    // non-finite value stands for the default.
    static CKShxProcessor* create(const CString& path, double mergeTolerance = DEGENERATE_TOLERANCE);
    // The same from bytes already in memory; path is the font's key.
    static CKShxProcessor* createFromBytes(const CString& path, std::string bytes,
                                           double mergeTolerance = DEGENERATE_TOLERANCE);

    // Draws the text's shapes into the compound, each new path with the
    // colour index. The position starts at (0, 0) and the scale at 1.0; the
    // pen and skip flags carry over from the previous draw.
    void drawText(CKCompound* out, int colorIndex, std::string_view text);

    const CString& getFilePath() const { return m_sFilePath; }
    double getMergeTolerance() const { return m_dMergeTolerance; }
    int getFontType() const { return m_iFontType; }
    // The name stored in the font's information record ("unspecified" when
    // it is empty or the font has none).
    const std::string& getFontName() const { return m_fontName; }
    // How far the font's capitals reach above the baseline, in font units:
    // the first byte after the name in its information record; 0 when the
    // font has none. The layout takes the font's size from it.
    int getAbove() const { return m_iAbove; }
    // The current position (stored coordinates) and scale, for tests.
    CKPoint getPosition() const { return m_ptPosition; }
    double getScale() const { return m_dScale; }
    bool isPenDown() const { return m_bPenDown != 0; }
    bool isSkipping() const { return m_bSkip != 0; }

    // Interprets shape bytes on their own (no font lookup): the shape
    // interpreter as a draw runs it, for tests and tools. The position, scale
    // and flags are those left by the previous run or draw.
    void runShapeBytes(CKCompound* out, int colorIndex, const uint8_t* data, size_t size);
    // Back to the state of a new font: position (0, 0), scale 1, pen down,
    // skip clear, empty position stack.
    void resetState();

    // An empty font of the given type without shapes (for interpreting
    // shape bytes directly).
    static CKShxProcessor* createEmpty(const CString& path);

protected:
    CKShxProcessor() = default;

    // The type by the first line of the bytes.
    static int detectFontType(std::string_view bytes);
    // Builds the shape index for the font type; false when the font is refused.
    bool readHeader();
    bool readUnifontHeader();
    void readBigfontIndex();
    void readShapesIndex();

    void drawUnifontText(std::string_view text);
    void drawBigfontText(std::string_view text);
    void drawShapesText(std::string_view text);
    // Interprets the shape stored under the code, when there is one.
    void drawCode(uint32_t code);
    // Interprets one shape's record: a NUL-terminated name, then the shape bytes.
    void runRecord(size_t offset, size_t length);

    // The interpreter over [data, data + size).
    void runShape(const uint8_t* data, size_t size);
    // Codes 0 to 14 at data[i]; answers the index after the command, or
    // npos when the shape ends (code 0 or a command cut off by its end).
    size_t runExtendedCode(const uint8_t* data, size_t size, size_t i);
    // The move of a vector byte in stored coordinates.
    CKPoint vectorEnd(uint8_t vector) const;
    // Adds the open path to the output unless it is degenerate.
    void finishPath();
    // Appends the arc as Bezier curves (when drawing) and moves to end.
    void appendArc(const CKArcTo& arc, const CKPoint& end);
    // Moves to the point, drawing a line when the pen is down and the skip
    // flag is clear.
    void lineToPosition(const CKPoint& to);
    // Moves to the point without drawing; an open path ends there.
    void moveWithoutDrawing(const CKPoint& to);
    // Opens a path at the position when drawing starts without one.
    void ensurePath();
    bool drawing() const { return m_bPenDown != 0 && m_bSkip == 0; }
    void octantArc(uint8_t radius, uint8_t octants);
    void fractionalArc(uint8_t startOffset, uint8_t endOffset, uint8_t radiusHigh, uint8_t radiusLow,
                       uint8_t octants);
    void bulgeArc(int8_t dx, int8_t dy, int8_t bulge);

    CString m_sFilePath;
    int m_iFontType = TYPE_UNKNOWN;
    CKCompound* m_pOutput = nullptr;   // not owned
    CKPath* m_pPath = nullptr;         // the open path, owned until finished
    CKPoint m_ptPosition;
    int m_iColorIndex = 0;
    uint8_t m_bPenDown = 1;
    uint8_t m_bSkip = 0;
    double m_dScale = 1.0;
    double m_dMergeTolerance = DEGENERATE_TOLERANCE;
    std::vector<CKPoint> m_stack;      // position stack, most recent last

    std::string m_bytes;               // the whole file
    std::string m_fontName = "unspecified";
    int m_iAbove = 0;
    // Shape code -> the first record of that code (offset and length of its
    // data in m_bytes) in the order a lookup walks them.
    struct Record {
        size_t offset;
        size_t length;
    };
    std::unordered_map<uint32_t, Record> m_index;
    // Unifont: the number of shapes in the header and where records start.
    int m_iShapeCount = 0;
    size_t m_iRecordOffset = 0;
};

// The fonts loaded so far, each owned; compared by their path exactly.
class CKShxFontList {
public:
    CKShxFontList() = default;
    CKShxFontList(const CKShxFontList&) = delete;
    CKShxFontList& operator=(const CKShxFontList&) = delete;
    // Deletes every font.
    ~CKShxFontList();

    // The loaded font whose path equals the text exactly, or null.
    CKShxProcessor* findFont(const CString& path) const;
    // True when the font is in the list afterwards: found, or created and
    // appended.
    bool loadFont(const CString& path);
    // Draws with the font of that path when it is loaded; nothing otherwise.
    void drawText(CKCompound* out, const CString& path, int colorIndex, std::string_view text);
    // Number of fonts loaded.
    int getCount() const;

private:
    CKObList* m_pFonts = nullptr;
};
