/*
 * Reads AI vector files into a root compound and writes drawings back out in the same line-based
 * form. On reading, each layer goes through one loop that recognises a line by its last token,
 * builds paths and text outlines and scales them; they are mirrored in y before they join the
 * root. On writing, a fixed prolog and trailer enclose one layer, and elements are written
 * recursively with their transformers combined. The palette, the ruler unit and the last text
 * height are members shared by these steps, so they carry over from one line or object to the
 * next. A save leaves its outcome in members, from which the error text is built afterwards.
 */
#include "intake/ai_file.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <deque>
#include <optional>

#include "intake/export_kinds.h"
#include "platform/codepage.h"
#include "platform/file.h"
#include "platform/message_box.h"
#include "shapecore/model/arc_to.h"
#include "shapecore/model/compound.h"
#include "shapecore/model/curve_to.h"
#include "shapecore/model/exception.h"
#include "shapecore/model/line_to.h"
#include "shapecore/model/lists.h"
#include "shapecore/model/palette.h"
#include "shapecore/model/path.h"
#include "shapecore/model/transformer.h"

namespace {

// One millimetre in points. unitsScale holds the reciprocal for unit 1, so 10 mm is written as
// 28.3465 and comes back as 10; change the two together.
constexpr double kPointsPerMm = 2.83465;
// The height in points where the drawing's y = 0 lands on the page. formatFile also negates y, so
// y = 10 mm becomes 650 - 28.3465 = 621.6535.
constexpr double kPageTop = 650.0;
constexpr double kJoinTolerance = 0.01;
// The element kind of the program's text element.
constexpr int kTypeText = 0x80;

// NUL counts as blank too, so padding bytes vanish in trim and separate words in tokens.
bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v' || c == '\0';
}

std::string_view trim(std::string_view s)
{
    while (!s.empty() && isBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && isBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

bool endsWith(std::string_view s, std::string_view tail)
{
    return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

bool startsWithNoCase(std::string_view s, std::string_view head)
{
    if (s.size() < head.size())
        return false;
    for (size_t i = 0; i < head.size(); ++i) {
        // tolower is undefined for negative values other than EOF, and a plain char above 0x7F may
        // be negative, hence the casts.
        if (std::tolower(static_cast<unsigned char>(s[i])) != std::tolower(static_cast<unsigned char>(head[i])))
            return false;
    }
    return true;
}

bool endsWithNoCase(std::string_view s, std::string_view tail)
{
    // Without this check the subtraction below would wrap for a short line and substr would throw.
    if (s.size() < tail.size())
        return false;
    return startsWithNoCase(s.substr(s.size() - tail.size()), tail);
}

// The last token: the text after the last space (all of it without one).
std::string_view operatorOf(std::string_view line)
{
    // Lines from Reader are trimmed, so no trailing blank can hide the operator; only an empty
    // line gives an empty one.
    const size_t space = line.find_last_of(" \t");
    return space == std::string_view::npos ? line : line.substr(space + 1);
}

// The blank-separated tokens of a line.
std::vector<std::string_view> tokens(std::string_view line)
{
    std::vector<std::string_view> out;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && isBlank(line[i]))
            ++i;
        const size_t start = i;
        while (i < line.size() && !isBlank(line[i]))
            ++i;
        if (i > start)
            out.push_back(line.substr(start, i - start));
    }
    return out;
}

// A decimal number; 0 when the text does not start with one.
double number(std::string_view s)
{
    // from_chars takes a minus sign but no plus sign, so "+12.5" would otherwise read as 0.
    if (!s.empty() && s.front() == '+')
        s.remove_prefix(1);
    double v = 0.0;
    const auto result = std::from_chars(s.data(), s.data() + s.size(), v);
    // Out-of-range numbers and the words for infinity and NaN also end as 0, so coordinates built
    // from this are finite.
    if (result.ec != std::errc() || !std::isfinite(v))
        return 0.0;
    return v;
}

// The leading digits of an operand as an integer, 0 when there are none.
int leadingInteger(std::string_view s)
{
    unsigned value = 0;
    for (char c : s) {
        if (c < '0' || c > '9')
            break;
        // The mask keeps a long run of digits from overflowing: the value stays below 2^24 before
        // it is multiplied by ten again. A sign or a point stops the loop, so "255.0" gives 255
        // and "-5" gives 0.
        value = (value * 10 + static_cast<unsigned>(c - '0')) & 0xFFFFFFu;
    }
    return static_cast<int>(value);
}

// The operands of an operator line (every token but the last).
std::vector<double> operands(std::string_view line, size_t count)
{
    std::vector<std::string_view> t = tokens(line);
    std::vector<double> out(count, 0.0);
    // Operands are counted from the front of the line, and i + 1 leaves out the operator itself.
    // Missing ones stay 0: "10 m" read with count 2 gives 10 and 0.
    for (size_t i = 0; i < count && i + 1 < t.size(); ++i)
        out[i] = number(t[i]);
    return out;
}

int channel(double v)
{
    // The test is negated so that NaN, which compares false with everything, also gives 0. In
    // between, values are rounded: 0.5 becomes 127.5 and then 128.
    if (!(v > 0.0))
        return 0;
    if (v >= 1.0)
        return 255;
    return static_cast<int>(std::lround(255.0 * v));
}

bool isNumericChar(char c)
{
    return (c >= '0' && c <= '9') || c == '.' || c == '+' || c == '-' || c == ' ' || c == '\t';
}

// Splitting a line before its operator's operands: when something other
// than numbers stands before the operands, the line is cut behind it.
// Answers the leading part (empty when there is none) and leaves the
// trailing part, which the operator reads, in line.
std::string splitLeading(std::string& line)
{
    const size_t space = line.find_last_of(" \t");
    if (space == std::string::npos)
        return std::string();
    // Walks back from the operator over digits, signs, points and blanks. In "foo 10 20 m" it
    // stops behind "foo", so "foo" is returned and line becomes "10 20 m". Without the cut,
    // operands would take "foo" as the first number.
    size_t i = space;
    while (i > 0 && isNumericChar(line[i - 1]))
        --i;
    if (i == 0)
        return std::string();
    std::string leading = line.substr(0, i);
    line = std::string(trim(std::string_view(line).substr(i)));
    return std::string(trim(leading));
}

void appendLine(std::string& out, std::string_view text)
{
    out.append(text);
    out.append("\r\n");
}

// Takes at most six values, the size of v, and the format may only ask for doubles. All six are
// passed each time; printf ignores those the format does not use.
void appendFormatted(std::string& out, const char* format, std::initializer_list<double> values)
{
    char buffer[256];
    double v[6] = {0, 0, 0, 0, 0, 0};
    size_t n = 0;
    for (double x : values)
        v[n++] = x;
    std::snprintf(buffer, sizeof buffer, format, v[0], v[1], v[2], v[3], v[4], v[5]);
    appendLine(out, buffer);
}

} // namespace

// The lines of the file: CR, LF or CR LF end a line; lines queued by a split
// come before the next line of the file.
struct CKAIFileParser::Reader {
    // A view only: the bytes handed to the parser must outlive the reader.
    std::string_view bytes;
    size_t pos = 0;
    std::deque<std::string> queued;

    bool next(std::string& line)
    {
        // Queued lines come first, so text cut off by splitLeading is handled before the file goes
        // on. A cut piece is shorter than the line it came from, so repeated splitting comes to an
        // end.
        if (!queued.empty()) {
            line = std::move(queued.front());
            queued.pop_front();
            return true;
        }
        if (pos >= bytes.size())
            return false;
        size_t end = pos;
        while (end < bytes.size() && bytes[end] != '\n' && bytes[end] != '\r')
            ++end;
        line = std::string(trim(bytes.substr(pos, end - pos)));
        // CR LF is taken as one line end; otherwise each pair would yield an extra empty line.
        // Empty lines in the file are still returned, with true.
        if (end < bytes.size() && bytes[end] == '\r' && end + 1 < bytes.size() && bytes[end + 1] == '\n')
            ++end;
        pos = end + 1;
        return true;
    }
};

// What one text object gathers between its opening and its "TO". The sign flags repeat the signs
// of the matrix operands, because outlineTextObject chooses its corrections by them. The text
// height is not here but in m_dTextHeight.
struct CKAIFileParser::TextObject {
    std::wstring text;
    bool vertical = false;
    double spacing = 0.0;
    std::optional<CKTransformer> matrix;
    bool cNegative = false;
    bool bNegative = false;
    bool aNegative = false;
};

CKAIFileParser::CKAIFileParser() = default;
CKAIFileParser::~CKAIFileParser() = default;

COLORREF CKAIFileParser::colorFromRgb(double r, double g, double b)
{
    return RGB(channel(r), channel(g), channel(b));
}

COLORREF CKAIFileParser::colorFromCmyk(double c, double m, double y, double k)
{
    const auto part = [k](double v) {
        const double cv = std::clamp(std::isfinite(v) ? v : 0.0, 0.0, 1.0);
        const double kv = std::clamp(std::isfinite(k) ? k : 0.0, 0.0, 1.0);
        return static_cast<int>(std::lround(255.0 * (1.0 - cv) * (1.0 - kv)));
    };
    return RGB(part(c), part(m), part(y));
}

void CKAIFileParser::strokeValues(COLORREF color, double values[3])
{
    // White is written as full ink, the same values as black. On reading, 1 1 1 0 turns into RGB
    // 0, which lookUp changes to white, so a white palette colour survives the round trip.
    if ((color & 0xFFFFFF) == 0xFFFFFF) {
        values[0] = values[1] = values[2] = 1.0;
        return;
    }
    values[0] = 1.0 - GetRValue(color) / 255.0;
    values[1] = 1.0 - GetGValue(color) / 255.0;
    values[2] = 1.0 - GetBValue(color) / 255.0;
}

// Tests only what follows the first blank, so the first word may be anything and a line without a
// blank passes. A tab fails the test. For "10 20 L" the answer is false and bad is set to 6, the
// index of the L.
bool CKAIFileParser::isNumericTail(std::string_view text, size_t* bad)
{
    const size_t space = text.find(' ');
    if (space == std::string_view::npos)
        return true;
    for (size_t i = space + 1; i < text.size(); ++i) {
        const char c = text[i];
        if (!((c >= '0' && c <= '9') || c == '.' || c == '+' || c == '-' || c == ' ')) {
            if (bad != nullptr)
                *bad = i;
            return false;
        }
    }
    return true;
}

// Turns the string in parentheses into text, stopping at the first closing one so that the
// operator is left out. Backslash escapes are octal bytes and are collected separately, because
// one character may need two of them: \316\304 gives 0xCE and 0xC4, which are converted together
// at the end.
std::wstring CKAIFileParser::decodeTx(std::string_view line)
{
    std::wstring text;
    std::string bytes;
    bool escape = false;
    int pending = 0;
    const auto store = [&]() {
        if (pending != 0)
            bytes.push_back(static_cast<char>(pending & 0xFF));
        // Reset for the next escape. A pending value of 0 is not stored, so calling this with
        // nothing gathered adds no byte.
        pending = 0;
    };
    for (char c : line) {
        if (c == ')')
            break;
        if (c == '\\') {
            store();
            escape = true;
        } else if (c == ' ') {
            if (escape)
                store();
            escape = false;
        } else if (escape) {
            const int digit = c >= '0' && c <= '9' ? c - '0' : 0;
            // Three octal digits build one byte: 3, 1, 6 gives 3, 25, 206. The mask bounds longer
            // runs, and store keeps the low eight bits.
            pending = (8 * pending + digit) & 0xFFFF;
        } else if (c != '(') {
            text.push_back(static_cast<wchar_t>(static_cast<unsigned char>(c)));
        }
    }
    store();
    text += platform::fromNarrow(bytes);
    return text;
}

// The factor from file units to drawing units for the current ruler unit. An unlisted unit gives
// 0, which scale takes as "leave the element as it is", not as a factor to shrink by.
double CKAIFileParser::unitsScale() const
{
    switch (m_iRulerUnits) {
    case 0:
        return 0.03937007874015748;
    case 1:
        return 0.35277723881255185;
    case 4:
        return 0.035277723881255184;
    default:
        return 0.0;
    }
}

void CKAIFileParser::scale(CKElement* element) const
{
    const double k = unitsScale();
    if (k == 0.0)
        return;
    CKTransformer t(k, 0.0, 0.0, 0.0, k, 0.0);
    element->transform(&t);
}

int CKAIFileParser::lookUp(COLORREF color)
{
    // Black is looked up as white, so both share one palette entry. strokeValues relies on this
    // when it writes white as full ink.
    if ((color & 0xFFFFFF) == 0)
        color = 0xFFFFFF;
    return m_pPalette != nullptr ? m_pPalette->findOrAddColor(color) : -1;
}

// ------------------------------------------------------------------ reading

CKRootCompound* CKAIFileParser::parse(IKColorPalette* palette, const CString& path)
{
    CFile file;
    // The exception is thrown by pointer, so whoever catches it must delete it, as read does with
    // those it catches.
    if (!file.Open(path.GetString(), CFile::modeRead | CFile::typeBinary))
        throw new CKException("File does not exist.", CKException::TYPE_FILE_NOT_FOUND);
    std::string bytes;
    try {
        char block[65536];
        for (;;) {
            const UINT got = file.Read(block, sizeof block);
            if (got == 0)
                break;
            bytes.append(block, got);
        }
    } catch (CException* e) {
        // What could be read is read; the failure is told once.
        AfxMessageBox(L"The file could not be read to its end.", MB_OK);
        e->Delete();
    }
    // Closes the file without throwing; nothing was written, so there is no flush whose failure
    // could matter.
    file.Abort();
    return parseBytes(palette, bytes);
}

CKRootCompound* CKAIFileParser::parseBytes(IKColorPalette* palette, std::string_view bytes)
{
    // The palette is kept for the colour lookups of the whole read. With a null palette, lookUp
    // answers -1 as the colour index.
    m_pPalette = palette;
    return read(bytes);
}

CKRootCompound* CKAIFileParser::read(std::string_view bytes)
{
    auto root = std::make_unique<CKRootCompound>();
    Reader reader;
    reader.bytes = bytes;
    try {
        std::string line;
        // Reading stops at the end marker even if bytes follow it. Lines between layers are
        // ignored apart from the two kinds tested below.
        while (reader.next(line) && line != "%%EOF") {
            if (endsWith(line, "BeginLayer")) {
                std::unique_ptr<CKObList> list(readLayer(reader));
                // Negates y, since the file counts y upwards. It runs after readLayer has scaled
                // the elements, and it is the counterpart of the negative y factor in formatFile's
                // page transformer.
                CKTransformer mirror(1.0, 0.0, 0.0, 0.0, -1.0, 0.0);
                while (!list->IsEmpty()) {
                    auto* element = static_cast<CKElement*>(list->RemoveHead());
                    element->transform(&mirror);
                    root->addChildElement(element);
                }
            } else if (endsWith(line, "RulerUnits:")) {
                // The integer value of the line's last character.
                m_iRulerUnits = leadingInteger(std::string_view(line).substr(line.size() - 1));
            }
        }
    } catch (CKException* e) {
        // A failure inside a layer is shown, and the layers already added are still returned, so
        // the caller gets a root in this case too.
        AfxMessageBox(e->getMessage().GetString(), MB_OK);
        delete e;
    }
    return root.release();
}

CKObList* CKAIFileParser::readLayer(Reader& reader)
{
    auto result = std::make_unique<CKObList>(10);
    std::unique_ptr<CKPath> open;
    int color = 0;
    CKPoint current(0.0, 0.0);
    std::string pending;
    bool armed = false;

    std::string line;
    while (reader.next(line)) {
        // A path that no paint operator has finished when the layer ends is still kept, in the
        // current colour.
        if (endsWith(line, "EndLayer--")) {
            if (open != nullptr) {
                open->setColorIndex(color);
                if (m_iRulerUnits == 1 || m_iRulerUnits == 4)
                    scale(open.get());
                result->AddTail(open.release());
            }
            return result.release();
        }
        // Such lines are dropped before operators are matched, so a word at their end cannot act
        // as one.
        if (line.size() >= 2 && line[0] == '%' && line[1] == '_')
            continue;
        // A copy, not a view: line is reassigned below by the join and by splitLeading, which
        // would leave a view dangling.
        const std::string op(operatorOf(line));
        const bool segmentOp = op == "m" || op == "L" || op == "l" || op == "c" || op == "C" || op == "v" ||
                               op == "V" || op == "y" || op == "Y";
        // Rejoins a segment whose operands were cut by a stream break. The parts are joined
        // without a blank, so a number cut in two is whole again: "10 2" and "0 L" give "10 20 L".
        if (segmentOp && armed) {
            line = pending + line;
            pending.clear();
            armed = false;
        }
        if (op == "Lb") {
            // The colour is read from the end, as the three tokens before the operator. In the
            // line formatFile writes, "1 1 1 1 0 0 0 0 0 0 Lb", these are 0 0 0, which lookUp
            // turns into white.
            const std::vector<std::string_view> t = tokens(line);
            if (t.size() >= 4) {
                const int r = leadingInteger(t[t.size() - 4]) & 0xFF;
                const int g = leadingInteger(t[t.size() - 3]) & 0xFF;
                const int b = leadingInteger(t[t.size() - 2]) & 0xFF;
                color = lookUp(RGB(r, g, b));
            }
        } else if (op == "Xa" || op == "XA") {
            // Also counted from the end, so operands standing before the red, green and blue ones
            // do no harm.
            const std::vector<std::string_view> t = tokens(line);
            if (t.size() >= 4)
                color = lookUp(colorFromRgb(number(t[t.size() - 4]), number(t[t.size() - 3]), number(t[t.size() - 2])));
        } else if (op == "k" || op == "K") {
            const std::vector<double> v = operands(line, 4);
            color = lookUp(colorFromCmyk(v[0], v[1], v[2], v[3]));
        } else if (op == "m") {
            // The cut must come before operands is called, since that counts from the front. The
            // leading part is queued and becomes the next line read.
            std::string leading = splitLeading(line);
            const std::vector<double> v = operands(line, 2);
            current = CKPoint(v[0], v[1]);
            open = std::make_unique<CKPath>(current);
            if (!leading.empty())
                reader.queued.push_front(std::move(leading));
        } else if (op == "L" || op == "l") {
            // A segment without a preceding "m" has no path to join and is ignored; the same holds
            // for the curve operators below.
            if (open != nullptr) {
                const std::vector<double> v = operands(line, 2);
                current = CKPoint(v[0], v[1]);
                open->addSegment(new CKLineTo(current));
            }
        } else if (op == "c" || op == "C") {
            if (open != nullptr) {
                const std::vector<double> v = operands(line, 6);
                open->addSegment(new CKCurveTo(CKPoint(v[0], v[1]), CKPoint(v[2], v[3]), CKPoint(v[4], v[5])));
                current = CKPoint(v[4], v[5]);
            }
        } else if (op == "v" || op == "V") {
            if (open != nullptr) {
                const std::vector<double> v = operands(line, 4);
                // This form leaves out the first control point, which is the current point. Every
                // segment must therefore update current, or the next such curve bends wrongly.
                open->addSegment(new CKCurveTo(current, CKPoint(v[0], v[1]), CKPoint(v[2], v[3])));
                current = CKPoint(v[2], v[3]);
            }
        } else if (op == "y" || op == "Y") {
            if (open != nullptr) {
                const std::vector<double> v = operands(line, 4);
                // Here the second control point is left out and coincides with the end point.
                open->addSegment(new CKCurveTo(CKPoint(v[0], v[1]), CKPoint(v[2], v[3]), CKPoint(v[2], v[3])));
                current = CKPoint(v[2], v[3]);
            }
        } else if (op == "S" || op == "s" || op == "B" || op == "b" || op == "F" || op == "f") {
            if (open != nullptr) {
                open->setColorIndex(color);
                // Scaling waits until the path is complete, so current and the operands stay in
                // file units throughout. A path with only a start point is not added, and the
                // reset frees it.
                scale(open.get());
                if (open->getSegmentCount() > 0)
                    result->AddTail(open.release());
                open.reset();
            }
        } else if (op == "N" || op == "n") {
            open.reset();
        } else if (op.size() == 2 && (op[0] == 'T' || op[0] == 't') && (op[1] == 'o' || op[1] == 'O')) {
            // From here readTextObject takes lines from the same reader up to the closing "TO", so
            // this loop does not see them. Null means there was nothing to outline.
            if (CKCompound* text = readTextObject(reader)) {
                scale(text);
                text->setColorIndex(0);
                result->AddTail(text);
            }
        } else if (startsWithNoCase(line, "endstream") && endsWithNoCase(line, "stream")) {
            // Arms the join above: the line remembered in pending is put before the next segment
            // line.
            armed = true;
        } else if (isNumericTail(line)) {
            pending = line;
            armed = false;
        }
    }
    // The end of the file ends the layer.
    if (open != nullptr) {
        open->setColorIndex(color);
        if (m_iRulerUnits == 1 || m_iRulerUnits == 4)
            scale(open.get());
        result->AddTail(open.release());
    }
    return result.release();
}

CKCompound* CKAIFileParser::readTextObject(Reader& reader)
{
    TextObject text;
    std::string line;
    while (reader.next(line)) {
        const std::string op(operatorOf(line));
        if (op == "TO")
            return outlineTextObject(text);
        if (op == "Tx") {
            text.text += decodeTx(line);
        } else if (op == "Tv") {
            // Only the first character counts; a value of 0 does not clear a flag set earlier in
            // the object.
            if (!line.empty() && line[0] == '1')
                text.vertical = true;
        } else if (op == "Tm") {
            const std::vector<double> v = operands(line, 6);
            // The two offsets come last in the file but stand third and sixth in the transformer,
            // hence the changed order of v.
            text.matrix = CKTransformer(v[0], v[1], v[4], v[2], v[3], v[5]);
            text.cNegative = v[2] < 0.0;
            text.bNegative = v[1] < 0.0;
            text.aNegative = v[0] < 0.0;
        } else if (op == "Tf") {
            const std::vector<std::string_view> t = tokens(line);
            // The height is a member, so a text object without its own "Tf" uses the height of an
            // earlier one.
            if (t.size() >= 4)
                m_dTextHeight = number(t[t.size() - 4]);
        } else if (op.size() == 2 && (op[0] == 'T' || op[0] == 't') && (op[1] == 'c' || op[1] == 'C')) {
            text.spacing = operands(line, 1)[0];
        } else if (op == "Tk") {
            // Another operator may stand on the same line: "(ab) Tx 1 0 Tk" queues "(ab) Tx",
            // which the next pass decodes as text.
            std::string leading = splitLeading(line);
            if (!leading.empty())
                reader.queued.push_front(std::move(leading));
        }
    }
    // The file ended without "TO"; what was gathered is still outlined.
    return outlineTextObject(text);
}

CKCompound* CKAIFileParser::outlineTextObject(const TextObject& text)
{
    // The letter shapes come from the m_outliner callback. Without one, texts are left out of the
    // drawing.
    if (!m_outliner || text.text.empty())
        return nullptr;
    const double h = m_dTextHeight;
    std::unique_ptr<CKCompound> compound(m_outliner(CString(text.text.c_str()), h, text.spacing));
    if (compound == nullptr)
        return nullptr;
    // Measured before placePunctuation moves the outline, so the flip below uses the middle of the
    // outline as it was delivered.
    const CKRect box = compound->getBBox();
    const double cy = CKElement::isBBoxValid(box) ? (box.top + box.bottom) / 2.0 : 0.0;
    // Only a lone character is repositioned, and only when it is neither a letter nor a digit: one
    // narrow byte, or two with a lead byte of A1 or A3. Longer texts keep the outliner's layout.
    if (text.text.size() == 1) {
        const std::string narrow = platform::toNarrow(text.text);
        const auto lead = static_cast<unsigned char>(narrow.empty() ? 0 : narrow[0]);
        const bool letter =
            (lead >= '0' && lead <= '9') || (lead >= 'A' && lead <= 'Z') || (lead >= 'a' && lead <= 'z');
        if ((narrow.size() == 1 && !letter) || (narrow.size() == 2 && (lead == 0xA1 || lead == 0xA3)))
            placePunctuation(compound.get(), text.text);
    }
    // Mirrors the outline about its middle and moves it by h. With cy = 5 and h = 10, y = 2
    // becomes -2 + 10 + 10 = 18. The mirror in read turns the outline over once more, so this one
    // is needed to keep letters upright.
    CKTransformer flip(1.0, 0.0, 0.0, 0.0, -1.0, 2.0 * cy + h);
    compound->transform(&flip);
    if (text.cNegative) {
        CKTransformer t(1.0, 0.0, 0.0, 0.0, 1.0, h / 2.0);
        compound->transform(&t);
    }
    // Corrections for horizontal text with a negative third and a non-negative second matrix
    // operand. With a non-negative first operand the outline turns by half a circle; otherwise it
    // moves back by h, so with h = 10 the two shifts add up to 5 - 10 = -5.
    if (!text.vertical && text.cNegative && !text.bNegative) {
        if (!text.aNegative) {
            CKTransformer t(-1.0, 0.0, 0.0, 0.0, -1.0, 0.0);
            compound->transform(&t);
        } else {
            CKTransformer t(1.0, 0.0, 0.0, 0.0, 1.0, -h);
            compound->transform(&t);
        }
    }
    // Applied last, because the steps above work in the text's own coordinates around its unplaced
    // box.
    if (text.matrix) {
        CKTransformer m = *text.matrix;
        compound->transform(&m);
    }
    if (compound->isEmpty())
        return nullptr;
    return compound.release();
}

// Puts the bottom of a lone mark's box at a height that depends on the mark, given as a fraction
// of the text height. Double-byte marks are first mapped to a plain character so that one table
// serves both.
void CKAIFileParser::placePunctuation(CKCompound* compound, const std::wstring& text)
{
    const double h = m_dTextHeight;
    const double shift = text == L" " ? 2.0 * h / 3.0 : 0.0;
    const std::string narrow = platform::toNarrow(text);
    char mapped = narrow.empty() ? ' ' : narrow[0];
    if (narrow.size() == 2) {
        const unsigned code = (static_cast<unsigned char>(narrow[0]) << 8) | static_cast<unsigned char>(narrow[1]);
        switch (code) {
        case 0xA1A3:
        case 0xA1E3:
            mapped = '.';
            break;
        case 0xA1B0:
        case 0xA1B1:
            mapped = '"';
            break;
        case 0xA1AE:
        case 0xA1AF:
            mapped = '\'';
            break;
        case 0xA1AA:
            mapped = '-';
            break;
        case 0xA1A2:
            mapped = ',';
            break;
        case 0xA1BE:
            mapped = '[';
            break;
        case 0xA1BF:
            mapped = ']';
            break;
        case 0xA1FD:
            mapped = '|';
            break;
        case 0xA6C8:
            mapped = 'Q';
            break;
        default:
            // For the remaining codes the second byte less 128 is the plain character: 0xA3BA
            // gives 0xBA - 0x80 = 0x3A, a colon.
            mapped = static_cast<char>(static_cast<unsigned char>(narrow[1]) - 128);
            break;
        }
    }
    double offset = 0.0;
    switch (mapped) {
    case ';':
    case ':':
        offset = h / 3.0;
        break;
    case '.':
        offset = 2.0 * h / 3.0;
        break;
    case '^':
    case '\'':
    case '~':
        offset = -2.0 * h / 3.0;
        break;
    case '"':
    case '*':
    case '=':
    case '-':
        offset = -h / 3.0;
        break;
    default:
        break;
    }
    compound->mergeOpenElements(kJoinTolerance);
    const CKRect box = compound->getBBox();
    if (!CKElement::isBBoxValid(box))
        return;
    // Moves by the difference, so the bottom ends exactly at offset: for a full stop with h = 9
    // the target is 6, and a box with its bottom at 2 moves by 4. Unlisted marks end at 0.
    CKTransformer move(1.0, 0.0, shift, 0.0, 1.0, offset - box.bottom);
    compound->transform(&move);
}

// ------------------------------------------------------------------ writing

void CKAIFileParser::writeElement(std::string& out, CKElement* element, CKTransformer* current)
{
    if (element == nullptr)
        return;
    // placement may point into combined, so it is valid only during this call; the recursion for
    // children below stays within that time.
    CKTransformer combined;
    CKTransformer* placement = CKTransformer::getCombinedTransformer(element->getTransformer(), current, combined);
    const auto map = [placement](CKPoint p) {
        if (placement != nullptr)
            placement->transform(p);
        return p;
    };
    if (element->isElementType(CKElement::TYPE_PATH)) {
        auto* path = dynamic_cast<CKPath*>(element);
        if (path == nullptr)
            return;
        // Without a palette the stroke counts as white, which strokeValues writes as full ink.
        const COLORREF color =
            m_pPalette != nullptr ? m_pPalette->getColor(path->getColorIndex()) : static_cast<COLORREF>(0xFFFFFF);
        double v[3];
        strokeValues(color, v);
        appendLine(out, "1 XR");
        appendLine(out, "0 R");
        appendFormatted(out, "%.5f %.5f %.5f 0.0000 K", {v[0], v[1], v[2]});
        appendLine(out, "0 J");
        appendLine(out, "0 j");
        appendLine(out, "0.5 w");
        appendLine(out, "[]0 d");
        const CKPoint start = map(path->getStartPt());
        appendFormatted(out, "%.5f %.5f m", {start.x, start.y});
        // Kept in the path's own coordinates, unmapped, because an arc needs its start point there
        // to be turned into curves. It must advance after every kind of segment, or a following
        // arc starts in the wrong place.
        CKPoint at = path->getStartPt();
        if (CKObList* segments = path->getSegmentList()) {
            for (POSITION pos = segments->GetHeadPosition(); pos != nullptr;) {
                CObject* object = segments->GetNext(pos);
                if (auto* line = dynamic_cast<CKLineTo*>(object)) {
                    const CKPoint e = map(line->getEndPt());
                    appendFormatted(out, "%.5f %.5f L", {e.x, e.y});
                } else if (auto* curve = dynamic_cast<CKCurveTo*>(object)) {
                    const CKPoint c1 = map(curve->getControlPt1());
                    const CKPoint c2 = map(curve->getControlPt2());
                    const CKPoint e = map(curve->getEndPt());
                    appendFormatted(out, "%.5f %.5f %.5f %.5f %.5f %.5f c", {c1.x, c1.y, c2.x, c2.y, e.x, e.y});
                } else if (auto* arc = dynamic_cast<CKArcTo*>(object)) {
                    CKObList pieces(10);
                    // Arcs are written as curves. They are split first and each point is mapped
                    // afterwards, so a placement that skews or stretches also holds for them.
                    arc->toCurve(pieces, &at, nullptr);
                    for (POSITION p = pieces.GetHeadPosition(); p != nullptr;) {
                        if (auto* piece = dynamic_cast<CKCurveTo*>(pieces.GetNext(p))) {
                            const CKPoint c1 = map(piece->getControlPt1());
                            const CKPoint c2 = map(piece->getControlPt2());
                            const CKPoint e = map(piece->getEndPt());
                            appendFormatted(out, "%.5f %.5f %.5f %.5f %.5f %.5f c",
                                            {c1.x, c1.y, c2.x, c2.y, e.x, e.y});
                        }
                    }
                }
                if (auto* segment = dynamic_cast<CKSegment*>(object))
                    at = segment->getEndPt();
            }
        }
        appendLine(out, "S");
    } else if (CKCompound* compound = export_kinds::heldPaths(element)) {
        // A group, and every kind made of one, by its children. A text is
        // written as its outline, the paths the job burns, in a group of
        // its own so that its letters stay together in other programs (a
        // text object would carry neither its font nor its strokes).
        const bool text = element->isElementType(kTypeText);
        if (text)
            appendLine(out, "u");
        if (CKObList* children = compound->getChildElementList()) {
            for (POSITION pos = children->GetHeadPosition(); pos != nullptr;)
                writeElement(out, dynamic_cast<CKElement*>(children->GetNext(pos)), placement);
        }
        if (text)
            appendLine(out, "U");
    } else {
        // Pictures, marks and grids have no form here (see export_kinds).
        ++m_iLeftOut;
    }
}

std::string CKAIFileParser::formatFile(CKObList* elements, IKColorPalette* palette)
{
    m_pPalette = palette;
    static constexpr const char* kProlog[] = {
        "%!PS-Adobe-3.0",
        "%%Creator:Adobe Illustrator (TM) 7.000000 Exported from C",
        "%%Title:",
        "%%CreationDate: Thu Nov 11 10:03:59 2010",
        "%%BoundingBox:45 273 480 650",
        "%%DocumentProcessColors: Cyan Magenta Yellow Black",
        "%%DocumentSuppliedResources: procset Adobe_level2_AI5 1.2 0",
        "%%+ procset Adobe_typography_AI5 1.0 1",
        "%%+ procset Adobe_ColorImage_AI6 1.1 0",
        "%%+ procset Adobe_Illustrator_AI5 1.2 0",
        "%%+ procset Adobe_cshow 2.0 8",
        "%AI3_ColorUsage: Color",
        "%AI3_TemplateBox:297 421 297 421",
        "%AI3_DocumentPreview: None",
        "%AI5_ArtSize: 595 842",
        "%AI5_RulerUnits: 1",
        "%AI5_NumLayers: 1",
        "%AI5_FileFormat 2.0",
        "%%EndComments",
        "%%BeginProlog",
        "%%EndProlog",
    };
    static constexpr const char* kTrailer[] = {
        "%%PageTrailer",
        "gsave annotatepage grestore showpage",
        "%%Trailer",
        "Adobe_Illustrator_AI5 /terminate get exec",
        "Adobe_ColorImage_AI6 /terminate get exec",
        "Adobe_typography_AI5 /terminate get exec",
        "Adobe_cshow /terminate get exec",
        "Adobe_level2_AI5 /terminate get exec",
        "%%EOF",
    };
    // Counts the elements without a written form, those inside groups included, for this one call;
    // writeElement adds to it.
    m_iLeftOut = 0;
    std::string out;
    for (const char* line : kProlog)
        appendLine(out, line);
    // This line and the "EndLayer--" line below are what read and readLayer look for; without them
    // nothing would be read back.
    appendLine(out, "%AI5_BeginLayer");
    appendLine(out, "1 1 1 1 0 0 0 0 0 0 Lb");
    // The layer's name: the word for layer in the narrow code page.
    appendLine(out, "(\xCD\xBC\xB2\xE3 1) Ln");
    // From millimetres with y downwards to points with y upwards: (10, 20) becomes (28.3465,
    // 593.307). A null list still gives a complete file with an empty layer.
    CKTransformer page(kPointsPerMm, 0.0, 0.0, 0.0, -kPointsPerMm, kPageTop);
    if (elements != nullptr) {
        for (POSITION pos = elements->GetHeadPosition(); pos != nullptr;)
            writeElement(out, dynamic_cast<CKElement*>(elements->GetNext(pos)), &page);
    }
    appendLine(out, "LB");
    appendLine(out, "%AI5_EndLayer--");
    for (const char* line : kTrailer)
        appendLine(out, line);
    return out;
}

bool CKAIFileParser::saveFile(const CString& path, CKObList* elements, IKColorPalette* palette)
{
    // Cleared first, so getSaveErrorText speaks of this save and not of an earlier one.
    m_saveError = SaveError::None;
    m_iSaveErrno = 0;
    if (elements == nullptr || elements->IsEmpty()) {
        m_saveError = SaveError::EmptyList;
        return false;
    }
    // The whole text is built before the file is opened, so formatting is over by the time
    // anything on disk is touched.
    const std::string bytes = formatFile(elements, palette);
    CFile file;
    CFileException error;
    if (!file.Open(path.GetString(), CFile::modeCreate | CFile::modeWrite | CFile::typeBinary | CFile::modeReplace,
                   &error)) {
        m_saveError = SaveError::CannotCreate;
        m_iSaveErrno = static_cast<int>(error.m_lOsError);
        return false;
    }
    // Close stands inside the try because it can fail while the last data is written, and that
    // counts as a failed write too.
    try {
        file.Write(bytes.data(), static_cast<UINT>(bytes.size()));
        file.Close();
    } catch (CFileException* e) {
        // The system error code is copied before Delete frees the exception that holds it.
        m_iSaveErrno = static_cast<int>(e->m_lOsError);
        e->Delete();
        file.Abort();
        m_saveError = SaveError::WriteFailed;
        return false;
    }
    return true;
}

CString CKAIFileParser::getSaveErrorText(const CString& path) const
{
    CString text;
    switch (m_saveError) {
    case SaveError::CannotCreate:
    case SaveError::WriteFailed: {
        // The reason comes from the error code the last save stored. When it is empty, the colon
        // before it is left out as well, so the sentence still reads properly.
        const CString reason = fileErrorReason(m_iSaveErrno);
        // An earlier file is said to be kept only where there is one.
        const CString kept =
            m_saveError == SaveError::WriteFailed ? earlierFileNote(path, L"; it is left as it was") : CString();
        text.Format(m_saveError == SaveError::CannotCreate ? L"Cannot create the file %s%s%s%s."
                                                           : L"Cannot write the file %s%s%s%s.",
                    path.GetString(), reason.IsEmpty() ? L"" : L": ", reason.GetString(), kept.GetString());
        break;
    }
    case SaveError::EmptyList:
        text = L"There is nothing to save.";
        break;
    case SaveError::None:
        break;
    }
    return text;
}
