// shapetool save-ai [--scrambled] [--palette '#RRGGBB,...'] FILE -o OUT.ai:
// reads a drawing in the text form and writes it as an AI file through the
// import library, opened by file name as the program opens it. The writer
// gets the root's list of children (the root's own transformer baked into
// them) and a palette whose entry i is the i-th colour given (any other index
// reads white). Message boxes go to standard error; the command fails when
// there was one or nothing was written, and OUT is then left exactly as it
// was (see runLibraryExport).
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "intake/exports.h"
#include "platform/cstring.h"
#include "platform/library_loader.h"
#include "shapecore/model/palette.h"
#include "shapecore/model/root_compound.h"
#include "tools/common/command_table.h"
#include "tools/shapetool/commands.h"

namespace {

// A fixed palette: the colours given, white past their end.
class FixedPalette : public IKColorPalette {
public:
    std::vector<COLORREF> colors;

    int findColor(COLORREF rgb) override
    {
        for (size_t i = 0; i < colors.size(); ++i) {
            if (colors[i] == rgb)
                return static_cast<int>(i);
        }
        return -1;
    }
    int findOrAddColor(COLORREF rgb) override
    {
        const int i = findColor(rgb);
        return i >= 0 ? i : 0;
    }
    COLORREF getColor(int index) override
    {
        return index >= 0 && static_cast<size_t>(index) < colors.size() ? colors[static_cast<size_t>(index)]
                                                                           : 0xFFFFFF;
    }
};

// "#RRGGBB,#RRGGBB,...": false for anything else.
bool parsePalette(const char* text, std::vector<COLORREF>& out)
{
    std::string s(text);
    size_t start = 0;
    while (start <= s.size()) {
        size_t comma = s.find(',', start);
        if (comma == std::string::npos)
            comma = s.size();
        const std::string item = s.substr(start, comma - start);
        if (item.size() != 7 || item[0] != '#')
            return false;
        unsigned value = 0;
        for (size_t i = 1; i < 7; ++i) {
            const char c = item[i];
            const int digit = c >= '0' && c <= '9'   ? c - '0'
                              : c >= 'a' && c <= 'f' ? c - 'a' + 10
                              : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                     : -1;
            if (digit < 0)
                return false;
            value = value * 16 + static_cast<unsigned>(digit);
        }
        out.push_back(RGB((value >> 16) & 0xFF, (value >> 8) & 0xFF, value & 0xFF));
        start = comma + 1;
    }
    return true;
}

} // namespace

int runSaveAi(int argc, char** argv)
{
    const char* outPath = nullptr;
    FixedPalette palette;
    std::vector<char*> rest;
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "-o") == 0 && i + 1 < argc && outPath == nullptr) {
            outPath = argv[++i];
        } else if (std::strcmp(argv[i], "--palette") == 0 && i + 1 < argc) {
            if (!parsePalette(argv[++i], palette.colors)) {
                std::fprintf(stderr, "shapetool save-ai: bad palette '%s' (want #RRGGBB,...)\n", argv[i]);
                return 2;
            }
        } else {
            rest.push_back(argv[i]);
        }
    }
    bool scrambled = false;
    const char* path = nullptr;
    if (const int rc = parseDrawingArgs("save-ai", static_cast<int>(rest.size()), rest.data(), scrambled, path);
        rc != 0)
        return rc;
    if (outPath == nullptr) {
        std::fprintf(stderr, "usage: shapetool save-ai [--scrambled] [--palette '#RRGGBB,...'] FILE -o OUT\n");
        return 2;
    }
    std::unique_ptr<CKRootCompound> root = readDrawing("save-ai", path, scrambled);
    if (root == nullptr)
        return 1;
    root->syncParent(nullptr);
    root->pushDownTransformer(nullptr);

    return runLibraryExport("save-ai", outPath, [&](platform::ScopedLibrary& library, const CString& file) {
        auto save = library.function<IntakeSaveAIFileFunc>("intake_saveAIFile");
        if (!library.isLoaded() || save == nullptr)
            return std::string("the import library beside the program has no intake_saveAIFile");
        // Its failures are told in its own message box; an empty list
        // writes nothing.
        save(file, root->getChildElementList(), &palette);
        return std::string();
    });
}

TOOL_COMMAND("save-ai",
             "save-ai [--scrambled] [--palette '#RRGGBB,...'] FILE -o OUT.ai\n"
             "                         write the drawing's paths as an AI file through the\n"
             "                         import library, stroked in the palette's colours\n"
             "                         (entry i the i-th colour given, white past the end)",
             runSaveAi);
