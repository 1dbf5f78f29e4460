// shapetool import [options] FILE [-o OUT]: imports a drawing through the
// import library, opened by its file name from the program's folder as the
// program opens it, with the settings the program sets before the parse, and
// writes the drawing in the text form, followed by the palette entries the
// import added. `shapetool dxf` is the same with the extension ".dxf".
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "intake/exports.h"
#include "platform/cstring.h"
#include "platform/library_loader.h"
#include "platform/message_box.h"
#include "shapecore/model/exception.h"
#include "shapecore/model/lists.h"
#include "shapecore/model/palette.h"
#include "shapecore/model/root_compound.h"
#include "tools/common/command_table.h"
#include "tools/shapetool/commands.h"
#include "tools/shapetool/growing_palette.h"
#include "tools/shapetool/kept_drawing.h"

namespace {

struct ImportOptions {
    const char* extension = nullptr;
    double scale = 1.0;
    BYTE keepArcs = 0;
    BYTE dropText = 0;
    BYTE mergeOpen = 0;
    BYTE inchUnits = 0;
    BYTE mirrorY = 0;
    bool plotterFlagGiven = false;
    const char* path = nullptr;
    const char* outPath = nullptr;
};

// The extension the program takes: from the last "." of the path, lowered.
CString extensionOf(const char* path)
{
    const char* dot = std::strrchr(path, '.');
    CString extension = CString::FromUtf8(dot != nullptr ? dot : "");
    extension.MakeLower();
    return extension;
}

int usageError(const char* command, bool withExtension)
{
    std::fprintf(stderr, "usage: shapetool %s %s[--scale S] [--keep-arcs] [--drop-text] [--merge]%s FILE [-o OUT]\n",
                 command, withExtension ? "[--ext .EXT] " : "", withExtension ? " [--inch-units] [--mirror-y]" : "");
    return 2;
}

int parseOptions(const char* command, bool withExtension, int argc, char** argv, ImportOptions& o)
{
    for (int i = 0; i < argc; ++i) {
        const char* arg = argv[i];
        if (std::strcmp(arg, "--scale") == 0 && i + 1 < argc) {
            char* end = nullptr;
            o.scale = std::strtod(argv[++i], &end);
            if (end == argv[i] || *end != 0) {
                std::fprintf(stderr, "shapetool %s: bad scale '%s'\n", command, argv[i]);
                return 2;
            }
        } else if (withExtension && std::strcmp(arg, "--ext") == 0 && i + 1 < argc) {
            o.extension = argv[++i];
        } else if (std::strcmp(arg, "--keep-arcs") == 0) {
            o.keepArcs = 1;
        } else if (std::strcmp(arg, "--drop-text") == 0) {
            o.dropText = 1;
        } else if (std::strcmp(arg, "--merge") == 0) {
            o.mergeOpen = 1;
        } else if (withExtension && std::strcmp(arg, "--inch-units") == 0) {
            o.inchUnits = 1;
            o.plotterFlagGiven = true;
        } else if (withExtension && std::strcmp(arg, "--mirror-y") == 0) {
            o.mirrorY = 1;
            o.plotterFlagGiven = true;
        } else if (std::strcmp(arg, "-o") == 0 && i + 1 < argc) {
            o.outPath = argv[++i];
        } else if (arg[0] == '-' && arg[1] != 0) {
            std::fprintf(stderr, "shapetool %s: unknown option '%s'\n", command, arg);
            return usageError(command, withExtension);
        } else if (o.path == nullptr) {
            o.path = arg;
        } else {
            return usageError(command, withExtension);
        }
    }
    return o.path == nullptr ? usageError(command, withExtension) : 0;
}

// The parse as the program runs it; null after printing why. The tree's
// elements were made inside the library: the caller keeps the library open
// until the drawing is destroyed.
CKRootCompound* parseThroughLibrary(const char* command, const ImportOptions& o, const CString& extension,
                                    GrowingPalette& palette, platform::ScopedLibrary& library)
{
    if (!library.isLoaded()) {
        std::fprintf(stderr, "shapetool %s: cannot open the import library beside the program\n", command);
        return nullptr;
    }
    auto parse = library.function<IntakeParseFunc>("intake_parse");
    if (parse == nullptr) {
        std::fprintf(stderr, "shapetool %s: the import library has no intake_parse\n", command);
        return nullptr;
    }
    if (extension == L".dxf") {
        if (auto set = library.function<IntakeSetUnionDxfFunc>("intake_setUnionDXF"))
            set(o.scale, o.keepArcs, o.dropText, o.mergeOpen);
    } else if (extension == L".plt" || (extension == L".hpg" && o.plotterFlagGiven)) {
        if (auto set = library.function<IntakeSetPltSettingFunc>("intake_setPltSetting"))
            set(o.inchUnits, o.mirrorY);
    }
    CKRootCompound* result = nullptr;
    try {
        result = parse(&palette, CString::FromUtf8(o.path), extension);
    } catch (CKException* e) {
        std::fprintf(stderr, "shapetool %s: %s\n", command, e->getMessage().ToUtf8().c_str());
        delete e;
        return nullptr;
    } catch (const CKException& e) {
        std::fprintf(stderr, "shapetool %s: %s\n", command, e.getMessage().ToUtf8().c_str());
        return nullptr;
    } catch (CException* e) {
        std::fprintf(stderr, "shapetool %s: %s\n", command, exceptionText(e).c_str());
        e->Delete();
        return nullptr;
    }
    if (result == nullptr) {
        std::fprintf(stderr, "shapetool %s: %s: no drawing imported\n", command, o.path);
        return nullptr;
    }
    // A tree that holds nothing with a size is no drawing either (a file cut
    // before its drawing, one of nothing but settings): the same rule.
    if (!holdsDrawing(*result)) {
        std::fprintf(stderr, "shapetool %s: %s: no drawing imported (%s)\n", command, o.path, kNothingWithASize);
        delete result;
        return nullptr;
    }
    return keptdrawing::keptDrawing(result);
}

const char* g_command = "import";

int runImportAs(const char* command, const char* fixedExtension, int argc, char** argv)
{
    ImportOptions o;
    if (const int rc = parseOptions(command, fixedExtension == nullptr, argc, argv, o); rc != 0)
        return rc;
    const CString extension = fixedExtension != nullptr ? CString(fixedExtension)
                              : o.extension != nullptr  ? CString::FromUtf8(o.extension)
                                                        : extensionOf(o.path);

    // The readers tell about malformed files in message boxes: here each box
    // is a line on standard error.
    g_command = command;
    platform::setMessageBoxHandler([](const CString& text, UINT) {
        std::fprintf(stderr, "shapetool %s: %s\n", g_command, text.ToUtf8().c_str());
        return IDOK;
    });

    GrowingPalette palette;
    // Declared first, closed last: the drawing's elements come from the library.
    platform::ScopedLibrary library(INTAKE_LIBRARY_NAME);
    std::unique_ptr<CKRootCompound> drawing(parseThroughLibrary(command, o, extension, palette, library));
    if (drawing == nullptr)
        return 1;

    if (const int rc = writeDrawing(command, o.outPath, *drawing); rc != 0)
        return rc;
    std::printf("palette: %zu entries added\n", palette.colors.size());
    for (size_t i = 0; i < palette.colors.size(); ++i) {
        const COLORREF c = palette.colors[i];
        std::printf("  %zu: RGB(%u, %u, %u)\n", i, static_cast<unsigned>(GetRValue(c)),
                    static_cast<unsigned>(GetGValue(c)), static_cast<unsigned>(GetBValue(c)));
    }
    // What reaches standard output is checked once the command ends.
    return 0;
}

} // namespace

int runImport(int argc, char** argv)
{
    return runImportAs("import", nullptr, argc, argv);
}

int runDxf(int argc, char** argv)
{
    return runImportAs("dxf", ".dxf", argc, argv);
}

TOOL_COMMAND("import",
             "import [--ext .EXT] [--scale S] [--keep-arcs] [--drop-text] [--merge] [--inch-units]\n"
             "       [--mirror-y] FILE [-o OUT]\n"
             "                         import a drawing through the import library by its\n"
             "                         extension (the path's last \".\" lowered, or --ext), with\n"
             "                         the DXF or plotter settings set first, and write it in\n"
             "                         the text form (to OUT with -o), then list the palette\n"
             "                         entries the import added",
             runImport);

TOOL_COMMAND("dxf",
             "dxf [--scale S] [--keep-arcs] [--drop-text] [--merge] FILE [-o OUT]\n"
             "                         import a DXF drawing: import --ext .dxf",
             runDxf);
