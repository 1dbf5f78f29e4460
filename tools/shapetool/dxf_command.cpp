// shapetool dxf [options] FILE [-o OUT]: imports a DXF drawing through the
// import library, opened by its file name from the program's folder as the
// program opens it, and writes the drawing in the text form, followed by the
// palette entries the import added.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "intake/exports.h"
#include "platform/cstring.h"
#include "platform/library_loader.h"
#include "platform/message_box.h"
#include "shapecore/model/palette.h"
#include "shapecore/model/root_compound.h"
#include "tools/common/command_table.h"
#include "tools/shapetool/commands.h"
#include "tools/shapetool/stdio_feeder.h"

namespace {

// A palette that starts empty and keeps every colour asked for.
class ListPalette : public IKColorPalette {
public:
    int findColor(COLORREF rgb) override
    {
        // Entries are unique because findOrAddColor appends a colour only after this search fails,
        // so the first match is the only one. The comparison is exact.
        for (size_t i = 0; i < m_colors.size(); ++i) {
            if (m_colors[i] == rgb)
                return static_cast<int>(i);
        }
        return -1;
    }
    // Indexes follow the order of first request: asking for red, blue, then red again returns 0,
    // 1, 0. Entries are never removed or moved, so an index once handed out stays valid for the
    // life of the palette.
    int findOrAddColor(COLORREF rgb) override
    {
        const int found = findColor(rgb);
        if (found >= 0)
            return found;
        m_colors.push_back(rgb);
        return static_cast<int>(m_colors.size() - 1);
    }
    COLORREF getColor(int index) override
    {
        // The sign is tested before the cast, since a negative index would turn into a huge
        // size_t. An index outside the list gives white instead of reading past the vector.
        if (index < 0 || static_cast<size_t>(index) >= m_colors.size())
            return 0xFFFFFF;
        return m_colors[static_cast<size_t>(index)];
    }
    const std::vector<COLORREF>& colors() const { return m_colors; }

private:
    std::vector<COLORREF> m_colors;
};

int usageError()
{
    std::fputs("usage: shapetool dxf [--scale S] [--keep-arcs] [--drop-text] [--merge] FILE [-o OUT]\n", stderr);
    return 2;
}

} // namespace

int runDxf(int argc, char** argv)
{
    double scale = 1.0;
    BYTE keepArcs = 0;
    BYTE dropText = 0;
    BYTE mergeOpen = 0;
    const char* path = nullptr;
    const char* outPath = nullptr;
    // The whole command line is checked before the library is opened. A repeated --scale or -o
    // overrides the earlier one, while a second input file is a usage error.
    for (int i = 0; i < argc; ++i) {
        const char* arg = argv[i];
        // A --scale with no value after it fails this test and ends in the unknown option branch,
        // as does a trailing -o.
        if (std::strcmp(arg, "--scale") == 0 && i + 1 < argc) {
            char* end = nullptr;
            scale = std::strtod(argv[++i], &end);
            // The whole argument must be a number: "2.5" passes, while "2.5x" stops strtod at the
            // x and "abc" leaves end at the start. The index already points at the value here, so
            // the message quotes it.
            if (end == argv[i] || *end != 0) {
                std::fprintf(stderr, "shapetool dxf: bad scale '%s'\n", argv[i]);
                return 2;
            }
        } else if (std::strcmp(arg, "--keep-arcs") == 0) {
            keepArcs = 1;
        } else if (std::strcmp(arg, "--drop-text") == 0) {
            dropText = 1;
        } else if (std::strcmp(arg, "--merge") == 0) {
            mergeOpen = 1;
        } else if (std::strcmp(arg, "-o") == 0 && i + 1 < argc) {
            // A lone "-" does not count as an option and is taken as the input path.
            outPath = argv[++i];
        } else if (arg[0] == '-' && arg[1] != 0) {
            std::fprintf(stderr, "shapetool dxf: unknown option '%s'\n", arg);
            return usageError();
        } else if (path == nullptr) {
            path = arg;
        } else {
            return usageError();
        }
    }
    if (path == nullptr)
        return usageError();

    // The reader tells about malformed files in a message box: here the box
    // is a line on standard error.
    platform::setMessageBoxHandler([](const CString& text, UINT) {
        std::fprintf(stderr, "shapetool dxf: %s\n", text.ToUtf8().c_str());
        return IDOK;
    });

    // The palette and the drawing are declared outside the block below because both are used after
    // the library is closed.
    ListPalette palette;
    std::unique_ptr<CKRootCompound> drawing;
    {
        platform::ScopedLibrary library(INTAKE_LIBRARY_NAME);
        if (!library.isLoaded()) {
            std::fprintf(stderr, "shapetool dxf: cannot open the import library beside the program\n");
            return 1;
        }
        auto setDxf = library.function<IntakeSetUnionDxfFunc>("intake_setUnionDXF");
        auto parse = library.function<IntakeParseFunc>("intake_parse");
        if (parse == nullptr) {
            std::fprintf(stderr, "shapetool dxf: the import library has no intake_parse\n");
            return 1;
        }
        // The options go in through a call of their own, so it has to come before the parse they
        // apply to.
        if (setDxf != nullptr)
            setDxf(scale, keepArcs, dropText, mergeOpen);
        CKRootCompound* result = parse(&palette, CString::FromUtf8(path), CString(L".dxf"));
        if (result == nullptr) {
            std::fprintf(stderr, "shapetool dxf: %s: no drawing imported\n", path);
            return 1;
        }
        // The returned tree was built inside the library: keep a copy and
        // destroy the original before the library is closed.
        drawing.reset(result->duplicate());
        delete result;
    }

    std::FILE* out = stdout;
    if (outPath != nullptr) {
        // OUT is opened only once the import has succeeded, so a failed import leaves an existing
        // file untouched. Binary mode keeps line ends as the feeder writes them.
        out = std::fopen(outPath, "wb");
        if (out == nullptr) {
            std::fprintf(stderr, "shapetool dxf: cannot create '%s'\n", outPath);
            return 1;
        }
    }
    StdioTextFeeder feeder(out);
    feeder.begin(true);
    drawing->writeText(&feeder);
    feeder.write("\n");
    // The result is kept rather than tested at once, so that the file is closed even after a
    // failed write. fclose is checked too, as it flushes buffered data and can fail by itself.
    const bool written = feeder.end();
    if (out != stdout && std::fclose(out) != 0) {
        std::fprintf(stderr, "shapetool dxf: cannot write '%s'\n", outPath);
        return 1;
    }
    if (!written) {
        std::fprintf(stderr, "shapetool dxf: cannot write the drawing\n");
        return 1;
    }
    // The list goes to standard output even with -o; without it, it follows the drawing text. The
    // palette began empty, so its size is the number added.
    std::printf("palette: %zu entries added\n", palette.colors().size());
    for (size_t i = 0; i < palette.colors().size(); ++i) {
        // A COLORREF holds red in its low byte: 0x0000FF prints as RGB(255, 0, 0).
        const COLORREF c = palette.colors()[i];
        std::printf("  %zu: RGB(%u, %u, %u)\n", i, static_cast<unsigned>(GetRValue(c)),
                    static_cast<unsigned>(GetGValue(c)), static_cast<unsigned>(GetBValue(c)));
    }
    // Buffered output may fail only when flushed, so the exit code waits for that.
    return std::fflush(stdout) == 0 ? 0 : 1;
}

TOOL_COMMAND("dxf",
            "dxf [--scale S] [--keep-arcs] [--drop-text] [--merge] FILE [-o OUT]\n"
            "                         import a DXF drawing through the import library and\n"
            "                         write it in the text form (to OUT with -o), then list\n"
            "                         the palette entries the import added",
             runDxf);
