// shapetool hanzi-shx DATA OUT.shx [--keep BIGFONT.shx]: turns stroke data
// of Chinese characters into the double-byte single-line font (a bigfont
// keyed by GBK codes).
//
// DATA is a folder of one JSON file a character, named by the character in
// UTF-8 ("我.json"), whose "medians" array holds each stroke's centre line
// as points [x, y] in a 1024-unit em square, y upward, the baseline's
// descent at y = -124. A centre line is what a single-line engraving font
// draws, so every median becomes one stroke of the shape.
//
// Font units: the em square maps onto 250 units (x' = x / 4.096, y' = (y +
// 124) / 4.096, rounded), so every character stands on the baseline at
// y' = 0 and fits in 0..250. Each shape: pen up; per stroke a pen-up code-9
// run to its first point, pen down, a code-9 run through its other points,
// pen up; then a pen-up move to the advance (250, 0) and the end code.
// Displacements beyond a signed byte are cut into equal collinear pieces.
//
// A character of a single nearly level stroke (rising by less than an
// eighth of its width: "one", U+4E00) becomes one level line at the
// stroke's mean height, as a single-line font draws it: the text layout
// sizes a flat character by its width, any other by its height, and a
// slight rise would blow the stroke up to many times the text height.
//
// Characters whose name is not one character with a two-byte GBK code are
// left out. --keep carries over the shapes of another bigfont whose codes
// the data does not have (the project's Greek row A6).
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "intake/shx_writer.h"
#include "platform/atomic_file.h"
#include "platform/codepage.h"
#include "platform/file.h"
#include "tools/common/command_table.h"

namespace {

constexpr double kUnit = 1024.0 / 250.0;   // data units per font unit
constexpr double kDescent = 124.0;         // data units below the baseline
constexpr int kEm = 250;
constexpr int kByteStep = 127;

using Point = std::pair<int, int>;
using Stroke = std::vector<Point>;

// The "medians" array of a character's JSON text: strokes of points.
bool readMedians(const std::string& text, std::vector<std::vector<std::pair<double, double>>>& strokes,
                 std::string& error)
{
    const size_t key = text.find("\"medians\"");
    if (key == std::string::npos) {
        error = "no \"medians\"";
        return false;
    }
    size_t i = text.find('[', key);
    if (i == std::string::npos) {
        error = "\"medians\" holds no array";
        return false;
    }
    // Depth 1: the strokes; depth 2: a stroke's points; depth 3: x, y.
    int depth = 0;
    std::vector<double> numbers;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '[') {
            ++depth;
            if (depth == 2)
                strokes.emplace_back();
            if (depth == 3)
                numbers.clear();
            if (depth > 3) {
                error = "\"medians\" nested too deep";
                return false;
            }
        } else if (c == ']') {
            if (depth == 3) {
                if (numbers.size() != 2) {
                    error = "a median point is not [x, y]";
                    return false;
                }
                strokes.back().emplace_back(numbers[0], numbers[1]);
            }
            if (--depth == 0)
                return true;
        } else if (depth == 3 && (c == '-' || c == '.' || (c >= '0' && c <= '9'))) {
            char* end = nullptr;
            numbers.push_back(std::strtod(text.c_str() + i, &end));
            i = static_cast<size_t>(end - text.c_str()) - 1;
        } else if (c != ',' && c != ' ' && c != '\n' && c != '\r' && c != '\t') {
            error = std::string("unexpected '") + c + "' in \"medians\"";
            return false;
        }
    }
    error = "\"medians\" is not closed";
    return false;
}

// The medians in font units, repeated points dropped. A median that rounds
// to one point keeps a stroke one unit long, so that every median draws.
std::vector<Stroke> fontStrokes(const std::vector<std::vector<std::pair<double, double>>>& medians)
{
    auto x = [](double v) { return static_cast<int>(std::lround(v / kUnit)); };
    auto y = [](double v) { return static_cast<int>(std::lround((v + kDescent) / kUnit)); };
    if (medians.size() == 1 && !medians[0].empty()) {
        double left = medians[0][0].first, right = left, low = medians[0][0].second, high = low, sum = 0.0;
        for (const auto& [px, py] : medians[0]) {
            left = std::min(left, px);
            right = std::max(right, px);
            low = std::min(low, py);
            high = std::max(high, py);
            sum += py;
        }
        if ((high - low) * 8.0 < right - left) {
            const int level = y(sum / static_cast<double>(medians[0].size()));
            return {Stroke{Point(x(left), level), Point(x(right), level)}};
        }
    }
    std::vector<Stroke> out;
    for (const auto& median : medians) {
        Stroke s;
        for (const auto& [px, py] : median) {
            const Point p(x(px), y(py));
            if (s.empty() || s.back() != p)
                s.push_back(p);
        }
        if (s.empty())
            continue;
        if (s.size() == 1)
            s.emplace_back(s[0].first + 1, s[0].second);
        out.push_back(s);
    }
    return out;
}

void push(std::string& out, int v) { out.push_back(static_cast<char>(static_cast<int8_t>(v))); }

// The pairs of one displacement, each within a signed byte.
void pushDisplacement(std::string& out, int dx, int dy)
{
    const int n = (std::max(std::abs(dx), std::abs(dy)) + kByteStep - 1) / kByteStep;
    int doneX = 0, doneY = 0;
    for (int k = 1; k <= n; ++k) {
        const int x = static_cast<int>(std::lround(static_cast<double>(dx) * k / n));
        const int y = static_cast<int>(std::lround(static_cast<double>(dy) * k / n));
        push(out, x - doneX);
        push(out, y - doneY);
        doneX = x;
        doneY = y;
    }
}

std::string glyphShape(const std::vector<Stroke>& strokes)
{
    std::string out;
    Point at(0, 0);
    push(out, 2);
    for (const Stroke& s : strokes) {
        if (s[0] != at) {
            push(out, 9);
            pushDisplacement(out, s[0].first - at.first, s[0].second - at.second);
            push(out, 0);
            push(out, 0);
        }
        push(out, 1);
        push(out, 9);
        for (size_t k = 1; k < s.size(); ++k)
            pushDisplacement(out, s[k].first - s[k - 1].first, s[k].second - s[k - 1].second);
        push(out, 0);
        push(out, 0);
        push(out, 2);
        at = s.back();
    }
    if (at != Point(kEm, 0)) {
        push(out, 9);
        pushDisplacement(out, kEm - at.first, -at.second);
        push(out, 0);
        push(out, 0);
    }
    push(out, 0);
    return out;
}

bool readFile(const std::filesystem::path& path, std::string& out)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::stringstream text;
    text << in.rdbuf();
    out = text.str();
    return true;
}

int usage()
{
    std::fputs("usage: shapetool hanzi-shx DATA OUT.shx [--keep BIGFONT.shx]\n", stderr);
    return 2;
}

int runHanziShx(int argc, char** argv)
{
    if (argc != 2 && !(argc == 4 && std::strcmp(argv[2], "--keep") == 0))
        return usage();
    std::error_code ec;
    std::map<uint32_t, ShxShape> byCode;
    for (const auto& entry : std::filesystem::directory_iterator(argv[0], ec)) {
        const std::filesystem::path& path = entry.path();
        if (path.extension() != ".json")
            continue;
        const std::wstring name = platform::fromUtf8(path.stem().string());
        if (name.size() != 1)
            continue;
        const std::string gbk = platform::toNarrow(name);
        if (gbk.size() != 2 || !platform::isNarrowLeadByte(static_cast<unsigned char>(gbk[0])))
            continue;
        std::string text, error;
        std::vector<std::vector<std::pair<double, double>>> medians;
        if (!readFile(path, text) || !readMedians(text, medians, error)) {
            std::fprintf(stderr, "shapetool hanzi-shx: %s: %s\n", path.string().c_str(),
                         error.empty() ? "cannot read" : error.c_str());
            return 1;
        }
        const uint32_t code = (static_cast<uint8_t>(gbk[0]) << 8) | static_cast<uint8_t>(gbk[1]);
        byCode[code] = ShxShape{code, std::string(), glyphShape(fontStrokes(medians))};
    }
    if (ec) {
        std::fprintf(stderr, "shapetool hanzi-shx: cannot list '%s'\n", argv[0]);
        return 1;
    }
    if (byCode.empty()) {
        std::fprintf(stderr, "shapetool hanzi-shx: '%s' holds no character data\n", argv[0]);
        return 1;
    }
    const size_t fromData = byCode.size();
    size_t kept = 0;
    if (argc == 4) {
        std::string bytes, error;
        std::vector<ShxShape> shapes;
        if (!readFile(argv[3], bytes) || !readBigfontShapes(bytes, shapes, error)) {
            std::fprintf(stderr, "shapetool hanzi-shx: %s: %s\n", argv[3], error.empty() ? "cannot read" : error.c_str());
            return 1;
        }
        for (ShxShape& s : shapes)
            if (byCode.emplace(s.number, s).second)
                ++kept;
    }
    std::vector<ShxShape> shapes;
    size_t gb2312 = 0;
    for (auto& [code, shape] : byCode) {
        const uint32_t lead = code >> 8, trail = code & 0xFF;
        if (lead >= 0xB0 && lead <= 0xF7 && trail >= 0xA1 && trail <= 0xFE)
            ++gb2312;
        shapes.push_back(shape);
    }
    ShxFontInfo info;
    info.name = "Chin2";
    info.above = kEm;
    info.below = 0;
    const std::string bytes = writeShxFont(ShxFormat::Bigfont, info, shapes);
    // Whole or not at all: an earlier font stays when the write fails.
    if (!platform::replaceFile(argv[1], bytes)) {
        std::fprintf(stderr, "shapetool hanzi-shx: cannot write '%s': %s\n", argv[1],
                     fileErrorReason(errno).ToUtf8().c_str());
        return 1;
    }
    std::printf("%zu characters from the data (%zu in GB2312's rows B0..F7), %zu shapes kept\n", fromData, gb2312,
                kept);
    return 0;
}

} // namespace

TOOL_COMMAND("hanzi-shx",
             "hanzi-shx DATA OUT.shx [--keep BIGFONT.shx]\n"
             "                         turn stroke medians of Chinese characters (a folder of\n"
             "                         CHAR.json files) into a bigfont keyed by GBK codes;\n"
             "                         --keep carries over another bigfont's other shapes",
             runHanziShx);
