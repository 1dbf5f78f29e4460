// shapetool dst FILE: reads an embroidery stitch file with the geometry
// library's reader and writes the tree in the text form to standard output.
// The palette starts empty, so the thread colours get the indexes 0, 1, ...
// in the order they first appear; they are listed on standard error, with
// what the reader noticed about the file (invalid records, a missing end
// record, a cut record).
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/cstring.h"
#include "platform/object.h"
#include "shapecore/model/dst_parser.h"
#include "shapecore/model/exception.h"
#include "shapecore/model/palette.h"
#include "tools/common/command_table.h"
#include "tools/shapetool/commands.h"
#include "tools/shapetool/growing_palette.h"

int runDst(int argc, char** argv)
{
    if (argc != 1 || (argv[0][0] == '-' && argv[0][1] != 0)) {
        std::fprintf(stderr, "usage: shapetool dst FILE\n");
        return 2;
    }
    const char* path = argv[0];
    GrowingPalette palette;
    CKDstParser parser;
    std::unique_ptr<CKRootCompound> root;
    try {
        root.reset(parser.parse(&palette, CString::FromUtf8(path)));
    } catch (CKException* e) {
        std::fprintf(stderr, "shapetool dst: %s: %s\n", path, e->getMessage().ToUtf8().c_str());
        delete e;
        return 1;
    } catch (CException* e) {
        std::fprintf(stderr, "shapetool dst: %s: %s\n", path, exceptionText(e).c_str());
        e->Delete();
        return 1;
    }

    // What the reader noticed about the file, told whatever it gave.
    const auto tellNotices = [&] {
        if (parser.isHeaderTruncated())
            std::fprintf(stderr, "shapetool dst: %s: the file ends inside its header\n", path);
        if (parser.getInvalidRecordCount() > 0)
            std::fprintf(stderr, "shapetool dst: %s: %s\n", path, parser.getWarning().ToUtf8().c_str());
        if (parser.getTrailingByteCount() > 0)
            std::fprintf(stderr, "shapetool dst: %s: the last record is cut after %d byte(s)\n", path,
                         parser.getTrailingByteCount());
        else if (!parser.hasEndRecord() && !parser.isHeaderTruncated())
            std::fprintf(stderr, "shapetool dst: %s: no end record\n", path);
    };
    // No stitch with a size is no drawing, as for every import.
    if (root == nullptr || !holdsDrawing(*root)) {
        tellNotices();
        if (root == nullptr)
            std::fprintf(stderr, "shapetool dst: %s: no drawing imported\n", path);
        else
            std::fprintf(stderr, "shapetool dst: %s: no drawing imported (%s)\n", path, kNothingWithASize);
        return 1;
    }
    if (const int rc = writeDrawing("dst", nullptr, *root); rc != 0)
        return rc;

    for (size_t i = 0; i < palette.colors.size(); ++i) {
        const COLORREF c = palette.colors[i];
        std::fprintf(stderr, "colour %zu: #%02x%02x%02x\n", i, c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
    }
    tellNotices();
    return 0;
}

TOOL_COMMAND("dst",
            "dst FILE                 read an embroidery stitch file and write the tree in the\n"
            "                         text form; the thread colours go to standard error",
             runDst);
