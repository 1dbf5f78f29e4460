// shapetool shx: draws a text with a shape font (or a TrueType face) and
// writes the result in the text form.
//
//   shx [--raw] [--bigfont BIG.shx] [--height H] [--space S] [--wide] FONT.shx TEXT [-o OUT]
//   shx --face NAME [--height H] [--space S] TEXT [-o OUT]
//
// TEXT is UTF-8 and is converted to the narrow code page (with --wide it
// takes the wide-text route, where CR LF starts a line). --raw: one draw of
// the whole text by the font itself, into a root compound whose children are
// the paths in drawing order, in font units. Otherwise the text outliner
// lays it out, with FONT for single-byte and BIG (default FONT) for
// double-byte characters, height H (default 10), spacing S (default 0.3 H)
// and line spacing 10; the laid-out compound is the root's only child.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "intake/shx_font.h"
#include "intake/text_outline.h"
#include "platform/codepage.h"
#include "platform/cstring.h"
#include "platform/dc.h"
#include "shapecore/model/compound.h"
#include "shapecore/model/root_compound.h"
#include "tools/common/command_table.h"
#include "tools/shapetool/commands.h"

namespace {

int usage()
{
    std::fputs("usage: shapetool shx [--raw] [--bigfont BIG.shx] [--height H] [--space S] [--wide] FONT.shx TEXT "
               "[-o OUT]\n"
               "       shapetool shx --face NAME [--height H] [--space S] TEXT [-o OUT]\n",
               stderr);
    return 2;
}

bool readNumber(const char* text, double& value)
{
    char* end = nullptr;
    value = std::strtod(text, &end);
    return end != text && *end == 0;
}

int writeRoot(CKRootCompound& root, const char* outPath)
{
    return writeDrawing("shx", outPath, root);
}

int runShx(int argc, char** argv)
{
    bool raw = false;
    bool wide = false;
    const char* bigfont = nullptr;
    const char* face = nullptr;
    const char* outPath = nullptr;
    double height = 10.0;
    double space = 0.0;
    bool spaceGiven = false;
    const char* positional[2] = {nullptr, nullptr};
    int positionals = 0;
    for (int i = 0; i < argc; ++i) {
        const char* arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (std::strcmp(arg, "--raw") == 0) {
            raw = true;
        } else if (std::strcmp(arg, "--wide") == 0) {
            wide = true;
        } else if (std::strcmp(arg, "--bigfont") == 0 && hasValue) {
            bigfont = argv[++i];
        } else if (std::strcmp(arg, "--face") == 0 && hasValue) {
            face = argv[++i];
        } else if (std::strcmp(arg, "--height") == 0 && hasValue) {
            if (!readNumber(argv[++i], height)) {
                std::fprintf(stderr, "shapetool shx: bad height '%s'\n", argv[i]);
                return 2;
            }
        } else if (std::strcmp(arg, "--space") == 0 && hasValue) {
            if (!readNumber(argv[++i], space)) {
                std::fprintf(stderr, "shapetool shx: bad spacing '%s'\n", argv[i]);
                return 2;
            }
            spaceGiven = true;
        } else if (std::strcmp(arg, "-o") == 0 && hasValue) {
            outPath = argv[++i];
        } else if (arg[0] == '-' && arg[1] != 0) {
            std::fprintf(stderr, "shapetool shx: unknown option '%s'\n", arg);
            return usage();
        } else if (positionals < 2) {
            positional[positionals++] = arg;
        } else {
            return usage();
        }
    }
    const int needed = face != nullptr ? 1 : 2;
    if (positionals != needed || (face != nullptr && (raw || bigfont != nullptr)))
        return usage();
    const char* fontPath = face != nullptr ? nullptr : positional[0];
    const std::string text = positional[needed - 1];
    const CString wideText = CString::FromUtf8(text);
    const std::string narrow = platform::toNarrow(std::wstring_view(wideText.GetString(), wideText.GetLength()));

    CKRootCompound root;
    if (raw) {
        std::unique_ptr<CKShxProcessor> font(CKShxProcessor::create(CString::FromUtf8(fontPath)));
        if (font == nullptr) {
            std::fprintf(stderr, "shapetool shx: %s: not a shape font that can be loaded\n", fontPath);
            return 1;
        }
        font->drawText(&root, 0, narrow);
        return writeRoot(root, outPath);
    }

    CKFontInfo info;
    info.m_dFontHeight = height;
    info.m_dFontSpace = spaceGiven ? space : 0.3 * height;
    info.m_dLineSpacing = 10.0;
    CDC dc;
    dc.setRecording(false);
    std::unique_ptr<CKTextOutliner> outliner;
    if (face != nullptr) {
        info.m_bSingleLine = 0;
        info.m_sFontFaceName = CString::FromUtf8(face);
        outliner = std::make_unique<CKTextOutliner>(&info, &dc);
    } else {
        info.m_bSingleLine = 1;
        info.m_sFontFaceNameEN = CString::FromUtf8(fontPath);
        info.m_sFontFaceNameCH = CString::FromUtf8(bigfont != nullptr ? bigfont : fontPath);
        outliner = std::make_unique<CKTextOutliner>(&info);
    }
    CKCompound* result = wide ? outliner->outlineWideText(wideText) : outliner->outlineText(narrow);
    if (result == nullptr) {
        if (face != nullptr)
            std::fprintf(stderr, "shapetool shx: no outline from the face '%s'\n", face);
        else
            std::fprintf(stderr, "shapetool shx: a font cannot be loaded (%s%s%s)\n", fontPath,
                         bigfont != nullptr ? ", " : "", bigfont != nullptr ? bigfont : "");
        return 1;
    }
    root.addChildElement(result);
    root.syncParent(nullptr);
    return writeRoot(root, outPath);
}

} // namespace

TOOL_COMMAND("shx",
             "shx [--raw] [--bigfont BIG.shx] [--height H] [--space S] [--wide] FONT.shx TEXT [-o OUT]\n"
             "shx --face NAME [--height H] [--space S] TEXT [-o OUT]\n"
             "                         draw a UTF-8 text with a shape font (--raw: the font's\n"
             "                         own strokes in font units) or a TrueType face, and\n"
             "                         write it in the text form",
             runShx);
