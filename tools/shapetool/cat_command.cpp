// shapetool cat [--scrambled] FILE: reads a drawing in the text form (through
// the scrambling feeder with --scrambled) with the library's reader and class
// factory, and writes it back as plain text on standard output.
#include <cstdio>
#include <cstring>
#include <memory>

#include "platform/cstring.h"
#include "shapecore/model/root_compound.h"
#include "tools/shapetool/commands.h"
#include "tools/shapetool/stdio_feeder.h"

int runCat(int argc, char** argv)
{
    bool scrambled = false;
    const char* path = nullptr;
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "--scrambled") == 0) {
            scrambled = true;
        } else if (argv[i][0] == '-' && argv[i][1] != 0) {
            std::fprintf(stderr, "shapetool cat: unknown option '%s'\n", argv[i]);
            return 2;
        } else if (path == nullptr) {
            path = argv[i];
        } else {
            std::fprintf(stderr, "shapetool cat: one file only\n");
            return 2;
        }
    }
    if (path == nullptr) {
        std::fprintf(stderr, "usage: shapetool cat [--scrambled] FILE\n");
        return 2;
    }

    std::unique_ptr<CKRootCompound> root = readDrawing("cat", path, scrambled);
    if (root == nullptr)
        return 1;
    StdioTextFeeder out(stdout);
    out.begin(true);
    root->writeText(&out);
    out.write("\n");
    if (!out.end()) {
        std::fprintf(stderr, "shapetool cat: cannot write to standard output\n");
        return 1;
    }
    return 0;
}
