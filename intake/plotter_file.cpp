/*
 * Turns a plotter command stream into a root compound of paths, circles and labels. run() resets
 * the drawing state and chooses one of three loops, which take tokens from nextToken(); a token
 * that a number reader cannot use is pushed back and becomes the loop's next command. m_open is
 * the path being drawn, and it moves to m_root when it ends. Coordinates stay in plotter units
 * until finish() scales the whole drawing, joins open elements and gives it to the caller.
 * finish() also drops the byte source, so a new one must be set before each run().
 */
#include "intake/plotter_file.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "platform/codepage.h"
#include "platform/file.h"
#include "platform/message_box.h"
#include "shapecore/model/arc_to.h"
#include "shapecore/model/compound.h"
#include "shapecore/model/line_to.h"
#include "shapecore/model/palette.h"
#include "shapecore/model/path.h"
#include "shapecore/model/transformer.h"

namespace {

// Entry 0 belongs to pen 1. It also colours whatever is drawn before a pen is selected, and the
// label characters whatever the pen.
constexpr COLORREF kPenColors[8] = {
    0xFFFFFF, 0xFF0000, 0x0000FF, 0x00FF00, 0x8000FF, 0x00FFFF, 0xDD9300, 0x678195,
};

constexpr double kPi = 3.14159265358979323846;
// Integers are held below this so that long digit runs cannot overflow.
constexpr long long kIntegerLimit = 1000000000LL;

// Takes an int so that the -1 peekByte() answers at the end of the data is simply not a digit;
// isWhitespace() does likewise.
bool isDigit(int c)
{
    return c >= '0' && c <= '9';
}

bool isWhitespace(int c)
{
    return c == ' ' || c == '\n' || c == '\r' || c == '\t';
}

// The leading decimal number of a text (blanks first), 0 when there is none.
double leadingNumber(std::string_view text)
{
    // strtod needs a terminating zero, which a view into a longer text does not have. Unlike
    // readNumber() it also takes a sign "+", a leading "." and an exponent.
    std::string copy(text);
    return std::strtod(copy.c_str(), nullptr);
}

} // namespace

COLORREF plotterPenColor(int pen)
{
    // Pens repeat every eight: 1 gives entry 0, 8 gives 7 and 9 gives 0 again. The remainder keeps
    // the sign of a negative pen, so -8 gives -1, which the next step turns into 7.
    int entry = (pen + 7) % 8;
    if (entry < 0)
        entry += 8;
    return kPenColors[entry];
}

// The bytes of the file through a window of WINDOW_SIZE bytes, or bytes held
// in memory.
struct CKPlotterReader::Source {
    // Null when the bytes come from memory. That memory is only viewed, so it has to outlive the
    // parse.
    std::unique_ptr<CFile> file;
    std::string_view memory;
    size_t memoryPos = 0;

    unsigned char window[WINDOW_SIZE];
    size_t count = 0;  // bytes held
    size_t pos = 0;    // next byte
    bool endOfFile = false;

    // Moves the unread bytes to the front and fills the rest.
    void refill()
    {
        if (pos > 0) {
            std::memmove(window, window + pos, count - pos);
            count -= pos;
            pos = 0;
        }
        // Once the end has been seen no further read is tried; the unread bytes have still been
        // moved to the front.
        if (endOfFile || count == WINDOW_SIZE)
            return;
        const size_t want = WINDOW_SIZE - count;
        size_t got = 0;
        if (file != nullptr) {
            got = file->Read(window + count, static_cast<UINT>(want));
        } else {
            got = std::min(want, memory.size() - memoryPos);
            std::memcpy(window + count, memory.data() + memoryPos, got);
            memoryPos += got;
        }
        count += got;
        // A read that brings less than was asked for counts as the end of the data.
        if (got < want)
            endOfFile = true;
    }

    void rewind()
    {
        if (file != nullptr)
            file->SeekToBegin();
        memoryPos = 0;
        count = 0;
        pos = 0;
        // Without this, refill() would read nothing after a scan that had reached the end.
        endOfFile = false;
    }
};

CKPlotterReader::CKPlotterReader(bool plt, BYTE inchUnits, BYTE mirrorY)
    : m_bPlt(plt), m_bInchUnits(inchUnits), m_bMirrorY(mirrorY)
{
}

// Defined here because destroying the source needs the complete Source type, which the header does
// not have.
CKPlotterReader::~CKPlotterReader() = default;

// ------------------------------------------------------------------ bytes

int CKPlotterReader::peekByte()
{
    Source& s = *m_source;
    // Refills only when no unread byte is left. If the window is still empty the data has ended,
    // and every later call answers -1 too. The window holds unsigned bytes, so a byte 0xFF comes
    // out as 255 and is not mistaken for the end.
    if (s.pos == s.count) {
        s.refill();
        if (s.pos == s.count)
            return -1;
    }
    return s.window[s.pos];
}

int CKPlotterReader::getByte()
{
    const int c = peekByte();
    if (c >= 0)
        ++m_source->pos;
    return c;
}

// Tops the window up between tokens. A token longer than the bytes at hand is still read whole, as
// peekByte() refills an empty window by itself.
void CKPlotterReader::refillBeforeToken()
{
    Source& s = *m_source;
    if (s.count - s.pos < REFILL_BELOW)
        s.refill();
}

void CKPlotterReader::skipWhitespace()
{
    while (isWhitespace(peekByte()))
        ++m_source->pos;
}

void CKPlotterReader::openBytes(std::string_view bytes)
{
    m_source = std::make_unique<Source>();
    m_source->memory = bytes;
    // A token left from the former source would otherwise be the first one read from the new
    // bytes.
    m_iPushed = -1;
}

void CKPlotterReader::rewind()
{
    m_source->rewind();
    m_iPushed = -1;
}

// There is one slot, with -1 for empty, and a second token pushed before the first is taken is
// dropped. Values are not stored with it: a pushed-back PLOT_SP finds its pen still in m_iValue
// because nothing is read in between.
void CKPlotterReader::pushBack(int token)
{
    if (m_iPushed < 0)
        m_iPushed = token;
}

// Digits, and after a "." the fraction. The PLT reader lets line breaks
// stand between the digits of the integer part.
int CKPlotterReader::readNumber(bool negative)
{
    long long integer = 0;
    for (;;) {
        int c = peekByte();
        if (!isDigit(c))
            break;
        ++m_source->pos;
        // Digits after the limit is reached are consumed but not counted. "12345678901" stops at
        // 1234567890; m_iValue is then clamped to 1000000000 while m_dValue keeps 1234567890.
        if (integer < kIntegerLimit)
            integer = integer * 10 + (c - '0');
        // "12", a line break and "34" are the one number 1234 in a PLT file, but two numbers, 12
        // and 34, in an HPGL file.
        if (m_bPlt) {
            while ((c = peekByte()) == '\r' || c == '\n')
                ++m_source->pos;
        }
    }
    double value = static_cast<double>(integer);
    int code = PLOT_INTEGER;
    if (peekByte() == '.') {
        ++m_source->pos;
        code = PLOT_DECIMAL;
        // Each digit weighs a tenth of the one before: "2.75" is 2 + 0.7 + 0.05. m_iValue keeps
        // only the 2, so callers must take m_dValue for PLOT_DECIMAL.
        double weight = 0.1;
        while (isDigit(peekByte())) {
            value += weight * (getByte() - '0');
            weight *= 0.1;
        }
    }
    // The sign is applied last, to the whole value, so "-0.5" keeps its sign although its integer
    // part is 0.
    if (negative) {
        integer = -integer;
        value = -value;
    }
    m_iValue = static_cast<int>(std::clamp(integer, -kIntegerLimit, kIntegerLimit));
    m_dValue = value;
    return code;
}

int CKPlotterReader::nextToken()
{
    if (m_iPushed >= 0) {
        const int token = m_iPushed;
        m_iPushed = -1;
        return token;
    }
    refillBeforeToken();
    skipWhitespace();
    const int c = getByte();
    if (c < 0)
        return PLOT_END;
    if (c == '-' && isDigit(peekByte()))
        return readNumber(true);
    if (isDigit(c)) {
        // Gives the first digit back to readNumber(). No peek comes between getByte() and this
        // step for a digit, so no refill can have moved the window and pos is at least 1.
        --m_source->pos;
        return readNumber(false);
    }
    if (c == ',')
        return PLOT_COMMA;
    if (c == ';')
        return PLOT_SEMICOLON;
    // In the HPGL form only PU, PD and SP have tokens of their own; PA, SI, LB and the other PLT
    // commands come out as PLOT_OTHER there.
    const bool commandLetter = c == 'P' || c == 'S' || (m_bPlt && (c == 'L' || c == 'D' || c == 'C'));
    if (!commandLetter) {
        // The second byte is only peeked at, so a ";" or line break in that place still stops
        // skipCommand().
        noteOther(c, peekByte());
        return PLOT_OTHER;
    }
    const int d = getByte();
    if (c == 'P') {
        if (d == 'U')
            return PLOT_PU;
        if (d == 'D')
            return PLOT_PD;
        if (d == 'A' && m_bPlt)
            return PLOT_PA;
    } else if (c == 'S') {
        if (d == 'P') {
            // The pen: blanks, then decimal digits; none is pen 0.
            while (peekByte() == ' ' || peekByte() == '\t')
                ++m_source->pos;
            long long pen = 0;
            while (isDigit(peekByte())) {
                const int digit = getByte() - '0';
                if (pen < kIntegerLimit)
                    pen = pen * 10 + digit;
            }
            m_iValue = static_cast<int>(std::min(pen, kIntegerLimit));
            m_dValue = static_cast<double>(pen);
            return PLOT_SP;
        }
        if (m_bPlt && d == 'I')
            return PLOT_SI;
        if (m_bPlt && d == 'C')
            return PLOT_SC;
    } else if (c == 'L') {
        if (d == 'B')
            return PLOT_LB;
    } else if (c == 'D') {
        if (d == 'T')
            return PLOT_DT;
        if (d == 'I')
            return PLOT_DI;
    } else if (c == 'C') {
        if (d == 'I')
            return PLOT_CI;
    }
    noteOther(c, d);
    return PLOT_OTHER;
}

// Keeps the two letters for noteSkippedDrawing(). There is no terminating zero, so the name must
// be built with length 2; a blank stands in when the data ended after the first letter.
void CKPlotterReader::noteOther(int first, int second)
{
    m_otherName[0] = static_cast<char>(first);
    m_otherName[1] = static_cast<char>(second > 0 ? second : ' ');
}

// An unknown command: bytes up to its terminator, which stays for the
// tokenizer.
void CKPlotterReader::skipCommand()
{
    for (;;) {
        const int c = peekByte();
        // A line break ends the command as well as ";", so an unknown command without its ";"
        // takes no more than the rest of its line.
        if (c < 0 || c == ';' || c == '\n')
            return;
        ++m_source->pos;
    }
}

// The raw bytes of an argument up to ";" (consumed), whatever their length.
std::string CKPlotterReader::readArgument()
{
    std::string text;
    for (;;) {
        const int c = getByte();
        if (c < 0 || c == ';')
            return text;
        text.push_back(static_cast<char>(c));
    }
}

// ---------------------------------------------------------------- geometry

bool CKPlotterReader::readNumberAfterComma(double& v)
{
    int token = nextToken();
    if (token == PLOT_COMMA) {
        // The comma is optional, but one seen here changes the type from the 1 set by run() to 2,
        // and runRelative() then places the drawing without the offset of 297.
        m_root->setSrcFileType(2);
        token = nextToken();
    }
    if (token == PLOT_INTEGER || token == PLOT_DECIMAL) {
        v = token == PLOT_INTEGER ? m_iValue : m_dValue;
        return true;
    }
    // v stays as it was. A comma already read is not given back, only the token after it.
    pushBack(token);
    return false;
}

bool CKPlotterReader::readPoint(CKPoint& p)
{
    const int token = nextToken();
    if (token != PLOT_INTEGER && token != PLOT_DECIMAL) {
        pushBack(token);
        return false;
    }
    const double x = token == PLOT_INTEGER ? m_iValue : m_dValue;
    double y = 0.0;
    // With an x but no y the x is used up and p is left untouched.
    if (!readNumberAfterComma(y))
        return false;
    p = CKPoint(x, y);
    return true;
}

void CKPlotterReader::appendLines()
{
    for (;;) {
        double x = 0.0;
        double y = 0.0;
        // x must be read before y, which the order of the tests ensures. "PD10,0,10,10;" adds
        // lines to (10,0) and (10,10) and stops at the ";", which is pushed back; an x without a y
        // adds nothing. m_open must be set.
        if (!readNumberAfterComma(x) || !readNumberAfterComma(y))
            return;
        m_open->addSegment(new CKLineTo(x, y));
    }
}

// The default colour enters the palette only when something is drawn before the first pen
// selection. Without a palette the index is -1.
int CKPlotterReader::currentColor()
{
    if (!m_bColorSet) {
        m_iColor = m_pPalette != nullptr ? m_pPalette->findOrAddColor(kPenColors[0]) : -1;
        m_bColorSet = true;
    }
    return m_iColor;
}

void CKPlotterReader::startPath(const CKPoint& p)
{
    // Replaces the open path, destroying one that was not handed over, so callers end it with
    // finishPath() first or know that there is none.
    m_open = std::make_unique<CKPath>(p);
    m_open->setColorIndex(currentColor());
}

void CKPlotterReader::finishPath()
{
    if (m_open == nullptr)
        return;
    // Drops a path without extent, such as a pen-up move that no line followed. Either way m_open
    // is null afterwards, and a kept path belongs to m_root.
    if (m_open->isDegenerated(DEGENERATE_TOLERANCE))
        m_open.reset();
    else
        m_root->addChildElement(m_open.release());
}

// A pen-up move onto the open path's end keeps it open; any other ends it
// and starts a new path there.
void CKPlotterReader::penUpTo(const CKPoint& p)
{
    // The distance is in plotter units here, whereas finish() uses the same tolerance after
    // scaling. A joined path goes on from its own end point, not from p.
    if (m_open != nullptr && m_bJoinPenUp != 0 && m_open->getEndPt().distance(p) <= JOIN_TOLERANCE)
        return;
    finishPath();
    startPath(p);
}

void CKPlotterReader::selectPen(int pen, bool testDegenerate)
{
    // The PLT loops test the path and may drop it; the HPGL loop keeps it even when it has no
    // extent. No path is open afterwards, so a pen-down command that follows starts one at its
    // first pair, in the new colour.
    if (testDegenerate) {
        finishPath();
    } else if (m_open != nullptr) {
        m_root->addChildElement(m_open.release());
    }
    m_iColor = m_pPalette != nullptr ? m_pPalette->findOrAddColor(plotterPenColor(pen)) : -1;
    m_bColorSet = true;
}

// "SI width,height" in centimetres; the height is the label size.
void CKPlotterReader::readSize()
{
    const std::string text = readArgument();
    if (text.empty())
        return;
    const size_t comma = text.find(',');
    // Centimetres become millimetres: "SI0.3,0.5" gives a width of 3 and a size of 5. Without a
    // comma the whole text is the width and the former size stays, and an empty argument changes
    // neither.
    m_dCharWidth = leadingNumber(std::string_view(text).substr(0, comma)) * 10.0;
    if (comma != std::string::npos)
        m_dCharSize = leadingNumber(std::string_view(text).substr(comma + 1)) * 10.0;
}

void CKPlotterReader::readDirection()
{
    const std::string text = readArgument();
    // A bare DI goes back to horizontal. Otherwise the pair is stored as read and drawLabel()
    // divides it by its length, so "DI0,1" and "DI0,5" turn a label alike.
    if (text.empty()) {
        m_dRun = 1.0;
        m_dRise = 0.0;
        return;
    }
    const size_t comma = text.find(',');
    m_dRun = leadingNumber(std::string_view(text).substr(0, comma));
    if (comma != std::string::npos)
        m_dRise = leadingNumber(std::string_view(text).substr(comma + 1));
}

void CKPlotterReader::readStyle()
{
    const std::string text = readArgument();
    double values[4] = {0.0, 0.0, 0.0, 0.0};
    size_t start = 0;
    // Missing values stay 0. After a trailing comma start equals the text's size, which substr
    // still accepts; anything beyond would throw. Only the first two values are used:
    // "SC0,1000,0,800" gives the range 1000.
    for (int i = 0; i < 4 && start <= text.size(); ++i) {
        const size_t comma = text.find(',', start);
        values[i] = leadingNumber(std::string_view(text).substr(start, comma == std::string::npos ? comma : comma - start));
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    CKPltStyle style;
    style.range = values[1] - values[0];
    m_styles.push_back(style);
}

// "CI r,x": a full circle of radius (r + 1) / 2 around the label origin.
void CKPlotterReader::drawCircle()
{
    const int token = nextToken();
    if (token != PLOT_INTEGER && token != PLOT_DECIMAL) {
        pushBack(token);
        return;
    }
    // An integer radius is halved in whole numbers: 20 gives 10, while "20.0" gives 10.5.
    const double radius = token == PLOT_INTEGER ? static_cast<double>((static_cast<long long>(m_iValue) + 1) / 2)
                                                : (m_dValue + 1.0) / 2.0;
    double unused = 0.0;
    // The second number is required though its value is not used; without it no circle is drawn.
    if (!readNumberAfterComma(unused))
        return;
    // A circle after lines starts a path of its own, so that the lines keep
    // their start.
    if (m_open != nullptr && m_open->getSegmentCount() > 0)
        finishPath();
    if (m_open == nullptr) {
        m_open = std::make_unique<CKPath>();
        m_open->setColorIndex(currentColor());
    }
    // Two half circles, so that neither arc begins and ends on the same point.
    auto* first = new CKArcTo(m_labelOrigin.x, m_labelOrigin.y, radius, kPi, 2.0 * kPi, false);
    auto* second = new CKArcTo(m_labelOrigin.x, m_labelOrigin.y, radius, 2.0 * kPi, kPi, false);
    // An open path that holds only its start from a pen-up move is reused, and its start has to
    // move onto the circle.
    m_open->setStartPt(first->getStartPt());
    m_open->addSegment(first);
    m_open->addSegment(second);
}

// One label character scaled to targetHeight millimetres (40 plotter units
// a millimetre), its box's left edge leftGap after the pen and its top at
// the pen's y plus rise. Null when nothing was drawn.
CKCompound* CKPlotterReader::drawLabelChar(std::string_view ch, double targetHeight, double leftGap, double rise)
{
    // Labels need the glyph callback; without it no character is drawn. The compound it answers is
    // owned here until it is released to the caller.
    if (!m_glyphs)
        return nullptr;
    const bool doubleByte = ch.size() == 2;
    const CString shapeFile = doubleByte ? CString(L"CH\\Chin2.shx") : CString(L"EN\\romans.shx");
    const int color = m_pPalette != nullptr ? m_pPalette->findOrAddColor(kPenColors[0]) : -1;
    std::unique_ptr<CKCompound> glyph(m_glyphs(ch, shapeFile, color));
    if (glyph == nullptr || glyph->isEmpty())
        return nullptr;
    glyph->mergeOpenElements(JOIN_TOLERANCE);
    CKRect box = glyph->getBBox();
    if (!CKElement::isBBoxValid(box))
        return nullptr;
    double measure = box.bottom - box.top;
    // A flat character is measured by its width instead of its height. One with neither takes the
    // plain factor below, which avoids dividing by zero. For a box 2 high and a target of 5 mm, k
    // is 40 * 5 / 2 = 100.
    if (std::fabs(measure) <= 1e-8)
        measure = box.right - box.left;
    const double k = measure > 1e-12 ? 40.0 * targetHeight / measure : 40.0 * targetHeight;
    // The negative y factor turns the glyph over, so its box must be taken again before the move
    // is worked out from it.
    CKTransformer scale(k, 0.0, 0.0, 0.0, -k, 0.0);
    glyph->transform(&scale);
    box = glyph->getBBox();
    // A negative gap asks for a quarter of the scaled character's width, which is what drawLabel()
    // passes for letters and digits.
    const double gap = leftGap < 0.0 ? (box.right - box.left) / 4.0 : leftGap;
    CKTransformer move(1.0, 0.0, m_labelPen.x + gap - box.left, 0.0, 1.0, m_labelPen.y + rise - box.top);
    glyph->transform(&move);
    // The next character starts from this right edge. The early returns leave the pen alone, so a
    // character that draws nothing takes no room.
    m_labelPen.x = glyph->getBBox().right;
    return glyph.release();
}

void CKPlotterReader::drawLabel()
{
    // The text runs to the end-of-text byte (consumed) or the end of the file.
    std::string text;
    // Read byte by byte rather than with readArgument(), because a ";" is ordinary text inside a
    // label.
    for (;;) {
        const int c = getByte();
        if (c < 0 || c == 3)
            break;
        text.push_back(static_cast<char>(c));
    }
    const double s = m_dCharSize;
    auto label = std::make_unique<CKCompound>();
    m_labelPen = m_labelOrigin;
    for (size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        // A lead byte at the very end of the text has no partner and is taken as a single byte.
        const size_t length = platform::isNarrowLeadByte(lead) && i + 1 < text.size() ? 2 : 1;
        const std::string_view ch = std::string_view(text).substr(i, length);
        i += length;
        const bool letter = length == 1 && ((lead >= '0' && lead <= '9') || (lead >= 'A' && lead <= 'Z') ||
                                            (lead >= 'a' && lead <= 'z'));
        // Two-byte characters with lead 0xA1 or 0xA3 take the punctuation branch, where they are
        // drawn from the single-byte font; other pairs go to the double-byte font whole.
        const bool punctuation = (length == 1 && !letter) || (length == 2 && (lead == 0xA1 || lead == 0xA3));
        CKCompound* glyph = nullptr;
        if (!punctuation) {
            glyph = drawLabelChar(ch, s, -1.0, 0.0);
        } else if (ch == " ") {
            // A space advances by two thirds of the size (in plotter units,
            // as every other advance of the label).
            m_labelPen.x += 40.0 * 2.0 * s / 3.0;
        } else {
            char mapped = ch[0];
            double rise = 0.0;
            if (length == 2) {
                const auto second = static_cast<unsigned char>(ch[1]);
                const unsigned code = (static_cast<unsigned>(lead) << 8) | second;
                // Subtracting 128 from the second byte gives the single-byte character: for
                // 0xA3AC, 172 - 128 = 44, a comma. The two codes tested here become a dot instead,
                // and 0xA1E3 is raised by two thirds of the size.
                if (code == 0xA1A3 || code == 0xA1E3)
                    mapped = '.';
                else
                    mapped = static_cast<char>(second - 128);
                if (code == 0xA1E3)
                    rise = 2.0 * s / 3.0;
            }
            // Small marks are scaled to less than the full size, since drawLabelChar() would
            // otherwise stretch them to the height of a letter. At size 9 a comma is 3 high, a
            // colon 6, a "^" 3 and raised by 6, and a "-" 6 and raised by 4.5.
            double target = s;
            if (mapped == '.' || mapped == ',')
                target = s / 3.0;
            else if (mapped == ';' || mapped == ':' || mapped == '-')
                target = 2.0 * s / 3.0;
            else if (mapped == '^')
                target = s / 3.0;
            if (mapped == '^')
                rise += 2.0 * s / 3.0;
            else if (mapped == '-')
                rise += s / 2.0;
            const char one[1] = {mapped};
            // target is in millimetres, but the gap and the rise are in plotter units: 10 * s is a
            // quarter of the size, and the rise is multiplied by 40.
            glyph = drawLabelChar(std::string_view(one, 1), target, 10.0 * s, 40.0 * rise);
        }
        if (glyph != nullptr)
            label->addChildElement(glyph);
    }
    if (label->isEmpty())
        return;
    double run = m_dRun;
    double rise = m_dRise;
    double length = std::sqrt(run * run + rise * rise);
    // Written as a negation so that a length that is not a number is caught along with 0.
    if (!(length > 0.0) || !std::isfinite(length)) {
        // No direction: the label stays horizontal.
        run = 1.0;
        rise = 0.0;
        length = 1.0;
    }
    const double c = run / length;
    const double d = rise / length;
    const double x0 = m_labelOrigin.x;
    const double y0 = m_labelOrigin.y;
    // Turns the label around its origin, not around (0, 0). With origin (100,50) and direction
    // (0,1), the point (140,50) goes to (100,90).
    CKTransformer turn(c, -d, x0 + d * y0 - c * x0, d, c, y0 - c * y0 - d * x0);
    label->transform(&turn);
    m_root->addChildElement(label.release());
}

// ------------------------------------------------------------- main loops

CKRootCompound* CKPlotterReader::finish(double xx, double x0, double yy, double y0)
{
    // The last path must join the root before the transform, or it would be left out of the
    // drawing. Merging comes after it, so that its tolerance applies to the final units.
    finishPath();
    m_source.reset();
    CKTransformer place(xx, 0.0, x0, 0.0, yy, y0);
    m_root->transform(&place);
    m_root->mergeOpenElements(JOIN_TOLERANCE);
    // The caller owns the drawing from here and m_root is null, so anything needed from the root
    // must be read before finish().
    return m_root.release();
}

void CKPlotterReader::drawPenDownLines()
{
    if (m_open != nullptr) {
        appendLines();
        return;
    }
    // Plotting down with no path yet: the path starts at the first pair.
    CKPoint p;
    if (readPoint(p)) {
        startPath(p);
        appendLines();
    }
}

CKRootCompound* CKPlotterReader::runHpgl()
{
    // Drawing commands passed over, in the order first met.
    std::vector<std::string> skipped;
    for (;;) {
        const int token = nextToken();
        if (token == PLOT_END)
            break;
        if (token == PLOT_PU) {
            CKPoint p;
            if (readPoint(p))
                penUpTo(p);
        } else if (token == PLOT_PD) {
            drawPenDownLines();
        } else if (token == PLOT_SP) {
            // Pen 0, which is also what SP without a number gives, ends the drawing; whatever
            // follows it is not read.
            if (m_iValue == 0)
                break;
            selectPen(m_iValue, false);
        } else if (token == PLOT_OTHER) {
            noteSkippedDrawing(skipped);
            skipCommand();
        }
    }
    // A unit is a thousandth of an inch or a fortieth of a millimetre. With 0.025 the point
    // (1000,1000) lands at x = 25 + 297 = 322 and y = 297 - 25 = 272.
    const double u = m_bInchUnits != 0 ? 0.0254 : 0.025;
    CKRootCompound* drawing = finish(u, 297.0, -u, 297.0);
    if (!skipped.empty() && (drawing->getChildElementList() == nullptr || drawing->getChildElementList()->IsEmpty())) {
        // Nothing drawn while the file draws with commands this form does
        // not read: the user learns which, instead of an empty drawing.
        CString names;
        for (const std::string& name : skipped)
            names += CString(names.IsEmpty() ? L"" : L", ") + CString::FromUtf8(name);
        CString text;
        text.Format(L"Nothing was drawn: the file draws with commands that the HPGL (.hpg) reader does not read "
                    L"(%s). The PLT (.plt) reader reads absolute moves (PA).",
                    names.GetString());
        AfxMessageBox(text.GetString(), MB_OK);
    }
    return drawing;
}

void CKPlotterReader::noteSkippedDrawing(std::vector<std::string>& skipped) const
{
    static const char* const kDrawing[] = {"PA", "PR", "AA", "AR", "CI"};
    const std::string name(m_otherName, 2);
    for (const char* d : kDrawing) {
        // Names outside the list are skipped without a message, and a listed one is kept once
        // however often it occurs.
        if (name == d) {
            if (std::find(skipped.begin(), skipped.end(), name) == skipped.end())
                skipped.push_back(name);
            return;
        }
    }
}

// The commands both PLT loops share. The answer is false only for pen 0, which tells the loop to
// stop and finish the drawing.
bool CKPlotterReader::runPenAndLabelCommand(int token, bool circles)
{
    switch (token) {
    case PLOT_SP:
        if (m_iValue == 0)
            return false;
        selectPen(m_iValue, true);
        break;
    case PLOT_LB:
        drawLabel();
        break;
    case PLOT_SI:
        readSize();
        break;
    case PLOT_DI:
        readDirection();
        break;
    case PLOT_SC:
        readStyle();
        break;
    case PLOT_CI:
        if (circles)
            drawCircle();
        break;
    case PLOT_OTHER:
        skipCommand();
        break;
    // Separators, stray numbers and DT end up here and are passed over one token at a time.
    default:
        break;
    }
    return true;
}

CKRootCompound* CKPlotterReader::runRelative()
{
    for (;;) {
        const int token = nextToken();
        if (token == PLOT_END)
            break;
        switch (token) {
        case PLOT_PU: {
            CKPoint p;
            if (readPoint(p)) {
                // A pen-up point serves both as path start and as the origin of labels and
                // circles. Pen-down lines do not move that origin.
                m_labelOrigin = p;
                penUpTo(p);
            }
            break;
        }
        case PLOT_PD:
            drawPenDownLines();
            break;
        default:
            if (!runPenAndLabelCommand(token, true))
                goto done;
            break;
        }
    }
done:
    const double s = m_bMirrorY != 0 ? -1.0 : 1.0;
    // The type is 2 once a comma stood before a number. Such a drawing takes the fixed factor
    // 0.025 and no offset, whatever the inch setting: (1000,1000) lands at (25,25), or at (25,-25)
    // when mirrored.
    if (m_root->getSrcFileType() == 2)
        return finish(0.025, 0.0, s * 0.025, 0.0);
    const double u = m_bInchUnits != 0 ? 0.0254 : 0.025;
    return finish(u, 297.0, s * u, 297.0);
}

// Whether the file plots with "PA" anywhere (after blanks, byte by byte, a
// "P" taking the byte after it too).
bool CKPlotterReader::hasAbsoluteMoves()
{
    bool found = false;
    for (;;) {
        skipWhitespace();
        const int c = getByte();
        if (c < 0)
            break;
        if (c == 'P' && getByte() == 'A') {
            found = true;
            break;
        }
    }
    // The scan may have used up the whole source, and the real parse has to start again at the
    // first byte.
    rewind();
    return found;
}

// Leaves the source just behind the first "IN", so nothing before it is drawn. An "I" takes the
// byte after it along, whatever that is.
bool CKPlotterReader::skipToIN()
{
    for (;;) {
        skipWhitespace();
        const int c = getByte();
        if (c < 0)
            return false;
        if (c == 'I' && getByte() == 'N')
            return true;
    }
}

CKRootCompound* CKPlotterReader::runAbsolute()
{
    // Without an "IN" the answer is null rather than an empty drawing, so callers must be ready
    // for null.
    if (!skipToIN()) {
        m_source.reset();
        m_root.reset();
        return nullptr;
    }
    // The flags tell PA whether to move or to draw; while both are false PA does neither. In
    // "PU;PA0,0;PD;PA100,0;" the bare PU sets penUp, the first PA starts a path at (0,0), PD finds
    // that path and sets penDown, and the second PA draws the line to (100,0).
    bool penUp = false;
    bool penDown = false;
    for (;;) {
        const int token = nextToken();
        if (token == PLOT_END)
            break;
        switch (token) {
        case PLOT_PU: {
            CKPoint p;
            if (readPoint(p)) {
                penUpTo(p);
                m_labelOrigin = p;
            } else {
                penUp = true;
                penDown = false;
            }
            break;
        }
        case PLOT_PD:
            if (m_open != nullptr) {
                appendLines();
                penUp = false;
                penDown = true;
            } else {
                CKPoint p;
                if (readPoint(p)) {
                    startPath(p);
                    m_labelOrigin = p;
                }
            }
            break;
        case PLOT_PA:
            if (!penUp && penDown) {
                // A pen change may have closed the path while the pen is down; the pairs then
                // start a new one.
                drawPenDownLines();
            } else if (penUp && !penDown) {
                // Each PA with the pen up begins afresh, without the joining that penUpTo() does.
                finishPath();
                CKPoint p;
                if (readPoint(p)) {
                    startPath(p);
                    m_labelOrigin = p;
                }
            }
            break;
        default:
            if (!runPenAndLabelCommand(token, false))
                goto done;
            break;
        }
    }
done:
    const double s = m_bMirrorY != 0 ? -1.0 : 1.0;
    return finish(0.025, 0.0, s * 0.025, 0.0);
}

CKRootCompound* CKPlotterReader::run(IKColorPalette* palette)
{
    // The drawing state is reset here so that one reader can parse several times; the byte source
    // is the caller's to set beforehand.
    m_pPalette = palette;
    m_root = std::make_unique<CKRootCompound>();
    m_root->setSrcFileType(1);
    m_open.reset();
    m_bColorSet = false;
    m_iColor = -1;
    m_labelOrigin = CKPoint(0.0, 0.0);
    m_dCharSize = 10.0;
    m_dCharWidth = 10.0;
    m_dRun = 1.0;
    m_dRise = 0.0;
    m_styles.clear();
    if (!m_bPlt)
        return runHpgl();
    if (hasAbsoluteMoves())
        return runAbsolute();
    return runRelative();
}

CKRootCompound* CKPlotterReader::parse(IKColorPalette* palette, const CString& path)
{
    // A file that cannot be opened raises the platform's file exception
    // (CFileException*) to the caller.
    auto file = std::make_unique<CFile>(path.GetString(), CFile::modeRead | CFile::typeBinary);
    // The file is open by now, so an exception from opening it leaves the reader's former source
    // in place.
    m_source = std::make_unique<Source>();
    m_source->file = std::move(file);
    m_iPushed = -1;
    return run(palette);
}

// The bytes are not copied and must stay valid until the call returns. The caller owns the
// drawing, or gets null when a PLT text has absolute moves but no "IN".
CKRootCompound* CKPlotterReader::parseBytes(IKColorPalette* palette, std::string_view bytes)
{
    openBytes(bytes);
    return run(palette);
}
