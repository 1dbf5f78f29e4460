// shapetool save-ai [--scrambled] [--palette '#RRGGBB,...'] FILE -o OUT.ai:
// reads a drawing in the text form and writes it as an AI file through the
// import library, opened by file name as the program opens it. As the
// program does, OUT is first created empty, and the writer gets the root's
// list of children (the root's own transformer baked into them) and a
// palette whose entry i is the i-th colour given (any other index reads
// white). Message boxes go to standard error; the command fails, and
// removes OUT, when there was one or OUT stayed empty.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "intake/exports.h"
#include "platform/cstring.h"
#include "platform/library_loader.h"
#include "platform/message_box.h"
#include "shapecore/model/exception.h"
#include "shapecore/model/kelm_base.h"
#include "shapecore/model/palette.h"
#include "shapecore/model/root_compound.h"
#include "tools/common/command_table.h"
#include "tools/shapetool/commands.h"

namespace {

bool g_complained = false;

void complain(const std::string& text)
{
    std::fprintf(stderr, "shapetool save-ai: %s\n", text.c_str());
    g_complained = true;
}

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
    g_complained = false;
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

    if (std::FILE* empty = std::fopen(outPath, "wb")) {
        std::fclose(empty);
    } else {
        std::fprintf(stderr, "shapetool save-ai: cannot create '%s'\n", outPath);
        return 1;
    }

    platform::setMessageBoxHandler([](const CString& text, UINT) {
        complain(text.ToUtf8());
        return IDOK;
    });
    // Arcs become Bezier curves through the geometry kernel.
    CKKelmBase::initialize();
    {
        platform::ScopedLibrary library(INTAKE_LIBRARY_NAME);
        auto save = library.function<IntakeSaveAIFileFunc>("intake_saveAIFile");
        if (!library.isLoaded() || save == nullptr) {
            complain("the import library beside the program has no intake_saveAIFile");
        } else {
            try {
                save(CString::FromUtf8(outPath), root->getChildElementList(), &palette);
            } catch (CKException* e) {
                complain(e->getMessage().ToUtf8());
                delete e;
            } catch (CException* e) {
                complain(exceptionText(e));
                e->Delete();
            }
        }
    }
    CKKelmBase::cleanUp();
    platform::setMessageBoxHandler(nullptr);

    std::error_code ec;
    const bool empty = std::filesystem::file_size(outPath, ec) == 0 || ec;
    if (!g_complained && !empty)
        return 0;
    if (!g_complained)
        std::fprintf(stderr, "shapetool save-ai: %s: nothing was written\n", outPath);
    std::filesystem::remove(outPath, ec);
    return 1;
}

TOOL_COMMAND("save-ai",
             "save-ai [--scrambled] [--palette '#RRGGBB,...'] FILE -o OUT.ai\n"
             "                         write the drawing's paths as an AI file through the\n"
             "                         import library, stroked in the palette's colours\n"
             "                         (entry i the i-th colour given, white past the end)",
             runSaveAi);
