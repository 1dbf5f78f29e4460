// Plotter files: CKHPGParser reads ".hpg" files (pen up, pen down, pen
// select) and CKPltParser ".plt" files, which add labels, character size and
// direction, scaling records, circles and a second mode for files that plot
// with absolute moves ("PA"). Both share one tokenizer over a read window of
// the file and turn the drawing into paths, one palette colour per pen; at
// the end the whole drawing is scaled from plotter units to millimetres,
// placed, and open paths whose ends meet are joined.
//
// The window is only a buffer: a token, a label or a command argument that
// runs across a refill is read whole, whatever its length.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/cstring.h"
#include "platform/types.h"
#include "shapecore/model/point.h"
#include "shapecore/model/root_compound.h"

class CKCompound;
class CKPath;
class IKColorPalette;

// Token codes of the tokenizer.
enum PlotterToken : int {
    PLOT_END = 0,
    PLOT_OTHER = 1,
    PLOT_INTEGER = 2,
    PLOT_DECIMAL = 3,
    PLOT_SP = 101,
    PLOT_PU = 102,
    PLOT_PD = 103,
    PLOT_SEMICOLON = 104,
    PLOT_COMMA = 105,
    PLOT_PA = 106,
    PLOT_LB = 107,
    PLOT_DT = 108,
    PLOT_SI = 109,
    PLOT_DI = 110,
    PLOT_SC = 111,
    PLOT_CI = 112,
};

// The pen colours (RGB words, red in the low byte); pen n >= 1 takes entry
// (n + 7) mod 8.
COLORREF plotterPenColor(int pen);

// One "SC" record: the second value minus the first (the x range).
struct CKPltStyle {
    CString name = L"PltStyle";
    double range = 0.0;
};

// Draws one label character at unit scale: the character's bytes (one, or
// two for a double-byte character) from the shape file named (the font
// folder's "EN\romans.shx" or "CH\Chin2.shx"), with the colour index given.
// Null when the font cannot be had or nothing is drawn.
using PlotterGlyphSource = std::function<CKCompound*(std::string_view ch, const CString& shapeFile, int colorIndex)>;

class CKPlotterReader : public CKParser {
public:
    static constexpr size_t WINDOW_SIZE = 1024;
    // Fewer unread bytes than this before a token refill the window.
    static constexpr size_t REFILL_BELOW = 100;
    static constexpr double DEGENERATE_TOLERANCE = 0.00005;
    static constexpr double JOIN_TOLERANCE = 0.01;

    // inchUnits: a plotter unit is 0.0254 mm instead of 0.025 mm;
    // mirrorY: the PLT reader turns y over.
    CKPlotterReader(bool plt, BYTE inchUnits, BYTE mirrorY);
    ~CKPlotterReader() override;

    // Reads the file; null when it cannot be opened (and, PLT, when a file
    // with absolute moves holds no "IN").
    CKRootCompound* parse(IKColorPalette* palette, const CString& path) override;
    // The same on bytes held in memory.
    CKRootCompound* parseBytes(IKColorPalette* palette, std::string_view bytes);

    // The label glyphs; without one, labels draw nothing.
    void setGlyphSource(PlotterGlyphSource source) { m_glyphs = std::move(source); }
    const std::vector<CKPltStyle>& getStyles() const { return m_styles; }

    // The tokenizer, public for tests: the next token's code; a number's
    // value is in getInteger / getReal.
    int nextToken();
    int getInteger() const { return m_iValue; }
    double getReal() const { return m_dValue; }
    void openBytes(std::string_view bytes);

private:
    struct Source;

    CKRootCompound* run(IKColorPalette* palette);
    CKRootCompound* runHpgl();
    CKRootCompound* runRelative();
    // The commands both PLT passes handle alike: pens (SP 0 ends the plot:
    // false), labels and their size, direction and style, circles (CI only
    // when `circles`), and skipping the others.
    bool runPenAndLabelCommand(int token, bool circles);
    // Pen down: the pairs that follow extend the open path, or start one at
    // the first pair when none is open.
    void drawPenDownLines();
    CKRootCompound* runAbsolute();
    bool hasAbsoluteMoves();
    bool skipToIN();
    void rewind();

    // Bytes.
    int peekByte();
    int getByte();
    void refillBeforeToken();
    void skipWhitespace();
    int readNumber(bool negative);
    void skipCommand();
    // Keeps the two letters of a command the tokenizer answers PLOT_OTHER
    // for, and adds them to `skipped` when they name a drawing command.
    void noteOther(int first, int second);
    void noteSkippedDrawing(std::vector<std::string>& skipped) const;
    void pushBack(int token);
    std::string readArgument();

    // Geometry.
    bool readPoint(CKPoint& p);
    bool readNumberAfterComma(double& v);
    void appendLines();
    int currentColor();
    void startPath(const CKPoint& p);
    void finishPath();
    void penUpTo(const CKPoint& p);
    void selectPen(int pen, bool testDegenerate);
    void readSize();
    void readDirection();
    void readStyle();
    void drawCircle();
    void drawLabel();
    CKCompound* drawLabelChar(std::string_view ch, double targetHeight, double leftGap, double rise);
    CKRootCompound* finish(double xx, double x0, double yy, double y0);

    bool m_bPlt;
    char m_otherName[2] = {' ', ' '};
    BYTE m_bInchUnits;
    BYTE m_bMirrorY;
    BYTE m_bJoinPenUp = 1;

    IKColorPalette* m_pPalette = nullptr;
    std::unique_ptr<Source> m_source;

    int m_iValue = 0;
    double m_dValue = 0.0;
    int m_iPushed = -1;

    std::unique_ptr<CKRootCompound> m_root;
    std::unique_ptr<CKPath> m_open;
    int m_iColor = -1;
    bool m_bColorSet = false;

    // Label state.
    CKPoint m_labelOrigin{0.0, 0.0};
    CKPoint m_labelPen{0.0, 0.0};
    double m_dCharSize = 10.0;
    double m_dCharWidth = 10.0;
    double m_dRun = 1.0;
    double m_dRise = 0.0;
    std::vector<CKPltStyle> m_styles;
    PlotterGlyphSource m_glyphs;
};

class CKHPGParser : public CKPlotterReader {
public:
    CKHPGParser(BYTE inchUnits, BYTE mirrorY) : CKPlotterReader(false, inchUnits, mirrorY) {}
};

class CKPltParser : public CKPlotterReader {
public:
    CKPltParser(BYTE inchUnits, BYTE mirrorY) : CKPlotterReader(true, inchUnits, mirrorY) {}
};
