// shapetool hershey-shx roman|greek-bigfont JHF OUT.shx: turns glyphs of a
// Hershey font in the ".jhf" text format into a compiled shape font.
//
//   roman          the glyphs at the positions of ASCII 32 to 126 become the
//                  shapes of those codes in a shapes 1.1 file (romans.shx);
//   greek-bigfont  the 24 capital and 24 small Greek letters of a Hershey
//                  Greek set (glyphs 527..550 and 627..650, in alphabet
//                  order) become GBK codes A6A1.. and A6C1.. of a bigfont
//                  (Chin2.shx).
//
// Each glyph becomes: pen up; for each stroke a pen-up move (code 8) to its
// first point, pen down, one code-9 run of its displacements, pen up; then
// a move to the glyph's advance, and the end code. Hershey y grows downward
// with the baseline at 9: shape y = 9 - y, x from the glyph's left edge.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "intake/shx_writer.h"
#include "platform/atomic_file.h"
#include "platform/file.h"
#include "tools/common/command_table.h"

namespace {

constexpr int kBaseline = 9;

struct Glyph {
    int number = 0;
    int left = 0;
    int right = 0;
    std::vector<std::vector<std::pair<int, int>>> strokes;  // shape coordinates, y up
};

// Parses the file: per glyph a 5-column number, a 3-column vertex count,
// then the vertices as character pairs (which may continue on the next line).
bool readJhf(const std::string& text, std::vector<Glyph>& glyphs, std::string& error)
{
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && (text[i] == '\n' || text[i] == '\r'))
            ++i;
        if (i >= text.size())
            break;
        if (text.size() - i < 8) {
            error = "truncated glyph header";
            return false;
        }
        Glyph g;
        g.number = std::atoi(text.substr(i, 5).c_str());
        const int count = std::atoi(text.substr(i + 5, 3).c_str());
        i += 8;
        std::string pairs;
        while (i < text.size() && pairs.size() < 2 * static_cast<size_t>(count)) {
            if (text[i] != '\n' && text[i] != '\r')
                pairs.push_back(text[i]);
            ++i;
        }
        if (count < 1 || pairs.size() < 2 * static_cast<size_t>(count)) {
            error = "truncated glyph " + std::to_string(g.number);
            return false;
        }
        g.left = pairs[0] - 'R';
        g.right = pairs[1] - 'R';
        std::vector<std::pair<int, int>> stroke;
        for (int v = 1; v < count; ++v) {
            const char cx = pairs[2 * v];
            const char cy = pairs[2 * v + 1];
            if (cx == ' ' && cy == 'R') {
                if (!stroke.empty())
                    g.strokes.push_back(stroke);
                stroke.clear();
                continue;
            }
            stroke.emplace_back((cx - 'R') - g.left, kBaseline - (cy - 'R'));
        }
        if (!stroke.empty())
            g.strokes.push_back(stroke);
        glyphs.push_back(g);
        // The rest of the line, if any, belongs to nothing.
        while (i < text.size() && text[i] != '\n')
            ++i;
    }
    return true;
}

void push(std::string& out, int v) { out.push_back(static_cast<char>(static_cast<int8_t>(v))); }

// The shape bytes of one glyph.
std::string glyphShape(const Glyph& g)
{
    std::string out;
    int x = 0;
    int y = 0;
    push(out, 2);
    for (const auto& stroke : g.strokes) {
        if (stroke.size() < 2)
            continue;  // a lone point draws nothing
        if (stroke[0].first != x || stroke[0].second != y) {
            push(out, 8);
            push(out, stroke[0].first - x);
            push(out, stroke[0].second - y);
        }
        x = stroke[0].first;
        y = stroke[0].second;
        push(out, 1);
        push(out, 9);
        for (size_t k = 1; k < stroke.size(); ++k) {
            const int dx = stroke[k].first - x;
            const int dy = stroke[k].second - y;
            if (dx == 0 && dy == 0)
                continue;
            push(out, dx);
            push(out, dy);
            x = stroke[k].first;
            y = stroke[k].second;
        }
        push(out, 0);
        push(out, 0);
        push(out, 2);
    }
    const int advance = g.right - g.left;
    if (advance != x || y != 0) {
        push(out, 8);
        push(out, advance - x);
        push(out, -y);
    }
    push(out, 0);
    return out;
}

int usage()
{
    std::fputs("usage: shapetool hershey-shx roman|greek-bigfont JHF OUT.shx\n", stderr);
    return 2;
}

int runHersheyShx(int argc, char** argv)
{
    if (argc != 3)
        return usage();
    const std::string mode = argv[0];
    if (mode != "roman" && mode != "greek-bigfont")
        return usage();
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "shapetool hershey-shx: cannot open '%s'\n", argv[1]);
        return 1;
    }
    std::stringstream text;
    text << in.rdbuf();
    std::vector<Glyph> glyphs;
    std::string error;
    if (!readJhf(text.str(), glyphs, error)) {
        std::fprintf(stderr, "shapetool hershey-shx: %s: %s\n", argv[1], error.c_str());
        return 1;
    }
    std::vector<ShxShape> shapes;
    ShxFontInfo info;
    info.above = 21;
    info.below = 7;
    std::string bytes;
    if (mode == "roman") {
        // The file's glyphs stand at the positions of ASCII 32 onward.
        for (size_t k = 0; k < glyphs.size() && 32 + k <= 126; ++k) {
            ShxShape s;
            s.number = static_cast<uint32_t>(32 + k);
            s.bytes = glyphShape(glyphs[k]);
            shapes.push_back(s);
        }
        if (shapes.size() != 95) {
            std::fprintf(stderr, "shapetool hershey-shx: %s: fewer than 95 glyphs\n", argv[1]);
            return 1;
        }
        info.name = "romans";
        bytes = writeShxFont(ShxFormat::Shapes11, info, shapes);
    } else {
        for (int row = 0; row < 2; ++row) {
            const int firstGlyph = row == 0 ? 527 : 627;
            const uint32_t firstCode = row == 0 ? 0xA6A1 : 0xA6C1;
            for (int k = 0; k < 24; ++k) {
                const Glyph* found = nullptr;
                for (const Glyph& g : glyphs) {
                    if (g.number == firstGlyph + k) {
                        found = &g;
                        break;
                    }
                }
                if (found == nullptr) {
                    std::fprintf(stderr, "shapetool hershey-shx: %s: no glyph %d\n", argv[1], firstGlyph + k);
                    return 1;
                }
                ShxShape s;
                s.number = firstCode + static_cast<uint32_t>(k);
                s.bytes = glyphShape(*found);
                shapes.push_back(s);
            }
        }
        info.name = "Chin2";
        bytes = writeShxFont(ShxFormat::Bigfont, info, shapes);
    }
    // Whole or not at all: an earlier font stays when the write fails.
    if (!platform::replaceFile(argv[2], bytes)) {
        std::fprintf(stderr, "shapetool hershey-shx: cannot write '%s': %s\n", argv[2],
                     fileErrorReason(errno).ToUtf8().c_str());
        return 1;
    }
    return 0;
}

} // namespace

TOOL_COMMAND("hershey-shx",
             "hershey-shx roman|greek-bigfont JHF OUT.shx\n"
             "                         turn Hershey glyphs (.jhf) into a shape font: ASCII\n"
             "                         32..126 as shapes 1.1, or the Greek letters as GBK\n"
             "                         row A6 of a bigfont",
             runHersheyShx);
