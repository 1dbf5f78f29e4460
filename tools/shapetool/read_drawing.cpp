/*
 * Moves drawings between text and CKRootCompound trees for the tool's commands, reporting failures
 * on standard error under the command's name. parseDrawingArgs can supply the path and the
 * scrambled flag that readDrawing takes; the tree readDrawing returns belongs to the caller, and
 * writeDrawing turns a tree back into text. No state is kept between calls.
 */
#include <cstdio>
#include <cstring>
#include <memory>

#include "platform/cstring.h"
#include "platform/object.h"
#include "shapecore/model/exception.h"
#include "shapecore/model/root_compound.h"
#include "tools/shapetool/commands.h"
#include "tools/shapetool/stdio_feeder.h"
#include "tools/shapetool/whole_output.h"

// A null result means the cause has already been printed, so callers just return 1. Failure
// arrives either as a null root, explained by the parser's last error, or as an exception.
std::unique_ptr<CKRootCompound> readDrawing(const char* command, const char* path, bool scrambled)
{
    CKTextFileParser parser(scrambled);
    CKParser& reader = parser;
    try {
        std::unique_ptr<CKRootCompound> root(reader.parse(nullptr, CString::FromUtf8(path)));
        if (root == nullptr)
            std::fprintf(stderr, "shapetool %s: %s: %s\n", command, path, parser.getLastError());
        return root;
    } catch (CKException* e) {
        std::fprintf(stderr, "shapetool %s: %s: %s\n", command, path, e->getMessage().ToUtf8().c_str());
        // Thrown by pointer, so the handler owns it; the message has to be printed before this.
        delete e;
    } catch (const CKException& e) {
        std::fprintf(stderr, "shapetool %s: %s: %s\n", command, path, e.getMessage().ToUtf8().c_str());
    } catch (CException* e) {
        std::fprintf(stderr, "shapetool %s: %s: %s\n", command, path, exceptionText(e).c_str());
        e->Delete();
    }
    return nullptr;
}

int parseDrawingArgs(const char* command, int argc, char** argv, bool& scrambled, const char*& path)
{
    scrambled = false;
    path = nullptr;
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "--scrambled") == 0) {
            scrambled = true;
        } else if (argv[i][0] == '-' && argv[i][1] != 0) {
            std::fprintf(stderr, "shapetool %s: unknown option '%s'\n", command, argv[i]);
            return 2;
        } else if (path == nullptr) {
            // A lone "-" also lands here, since an option needs a second character. The pointer
            // refers into argv; nothing is copied.
            path = argv[i];
        } else {
            std::fprintf(stderr, "shapetool %s: one file only\n", command);
            return 2;
        }
    }
    if (path == nullptr) {
        std::fprintf(stderr, "usage: shapetool %s [--scrambled] FILE\n", command);
        return 2;
    }
    return 0;
}

bool holdsDrawing(CKRootCompound& root)
{
    // The box is asked for only when the root is not empty.
    return !root.isEmpty() && root.getBBox().isValid();
}

int writeDrawing(const char* command, const char* output, CKRootCompound& root)
{
    // Whole or not at all: an earlier file stays when the write fails.
    WholeOutput file(output);
    if (file.stream() == nullptr) {
        std::fprintf(stderr, "shapetool %s: cannot create '%s': %s\n", command, output, file.reason().c_str());
        return 1;
    }
    BufferedStdioFeeder out(file.stream());
    out.begin(true);
    root.writeText(&out);
    out.write("\n");
    // The feeder ends before the file is finished, because its result decides whether finish() may
    // keep the output.
    const bool written = out.end();
    if (!file.finish(written)) {
        if (output != nullptr)
            std::fprintf(stderr, "shapetool %s: cannot write '%s': %s\n", command, output, file.reason().c_str());
        else
            std::fprintf(stderr, "shapetool %s: cannot write standard output: %s\n", command, file.reason().c_str());
        return 1;
    }
    return 0;
}
