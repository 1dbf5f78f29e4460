// shapetool save-tap and save-dxf [--scrambled] FILE -o OUT: reads a drawing
// in the text form and writes it as G-code or DXF through the import
// library's writers, opened by file name as the program opens them, with
// the drawing's root (its own transformer baked into the children). The
// output is written whole or not at all: the writer writes a new file
// beside OUT, which replaces OUT only when the writer succeeded and wrote
// something, so a failed save leaves an earlier OUT exactly as it was.
// Message boxes and exception texts go to standard error; the command fails
// when there was one or nothing was written.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "intake/exports.h"
#include "platform/atomic_file.h"
#include "platform/cstring.h"
#include "platform/file.h"
#include "platform/library_loader.h"
#include "platform/message_box.h"
#include "shapecore/model/exception.h"
#include "shapecore/model/kelm_base.h"
#include "shapecore/model/root_compound.h"
#include "tools/common/command_table.h"
#include "tools/shapetool/commands.h"

namespace {

const char* g_command = "save";
bool g_complained = false;
// The new file the writer writes, and OUT, which messages name instead.
std::string g_scratch;
std::string g_out;

void complain(std::string text)
{
    for (size_t at = 0; !g_scratch.empty() && (at = text.find(g_scratch, at)) != std::string::npos;) {
        text.replace(at, g_scratch.size(), g_out);
        at += g_out.size();
    }
    std::fprintf(stderr, "shapetool %s: %s\n", g_command, text.c_str());
    g_complained = true;
}

} // namespace

int runLibraryExport(const char* command, const char* outPath,
                     const std::function<std::string(platform::ScopedLibrary&, const CString&)>& write)
{
    g_command = command;
    g_complained = false;
    // The new file beside OUT: the writer writes it (replacing it in turn),
    // and it replaces OUT at the end only when all went well.
    platform::ReplacingFile out;
    if (!out.open(outPath)) {
        std::fprintf(stderr, "shapetool %s: cannot create '%s': %s\n", command, outPath,
                     fileErrorReason(errno).ToUtf8().c_str());
        return 1;
    }
    const std::string scratch = out.temporaryPath();
    g_scratch = scratch;
    g_out = outPath;
    platform::setMessageBoxHandler([](const CString& text, UINT) {
        complain(text.ToUtf8());
        return IDOK;
    });
    // Curves become arcs (or Bezier curves) through the geometry kernel.
    CKKelmBase::initialize();
    {
        platform::ScopedLibrary library(INTAKE_LIBRARY_NAME);
        try {
            const std::string refused = write(library, CString::FromUtf8(scratch));
            if (!refused.empty())
                complain(refused);
        } catch (CKException* e) {
            complain(e->getMessage().ToUtf8());
            delete e;
        } catch (const CKException& e) {
            complain(e.getMessage().ToUtf8());
        } catch (CException* e) {
            complain(exceptionText(e));
            e->Delete();
        }
    }
    CKKelmBase::cleanUp();
    platform::setMessageBoxHandler(nullptr);

    std::string bytes;
    const bool empty = !platform::readWholeFile(scratch, bytes) || bytes.empty();
    if (!g_complained && !empty) {
        if (out.commit())
            return 0;
        std::fprintf(stderr, "shapetool %s: cannot write '%s': %s\n", command, outPath,
                     fileErrorReason(errno).ToUtf8().c_str());
        return 1;
    }
    if (!g_complained)
        std::fprintf(stderr, "shapetool %s: %s: nothing was written\n", command, outPath);
    out.abandon();
    return 1;
}

namespace {

int runSave(const char* command, const char* functionName, int argc, char** argv)
{
    // "-o OUT" first, the rest is "[--scrambled] FILE".
    const char* outPath = nullptr;
    std::vector<char*> rest;
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "-o") == 0 && i + 1 < argc && outPath == nullptr)
            outPath = argv[++i];
        else
            rest.push_back(argv[i]);
    }
    bool scrambled = false;
    const char* path = nullptr;
    if (const int rc = parseDrawingArgs(command, static_cast<int>(rest.size()), rest.data(), scrambled, path); rc != 0)
        return rc;
    if (outPath == nullptr) {
        std::fprintf(stderr, "usage: shapetool %s [--scrambled] FILE -o OUT\n", command);
        return 2;
    }
    std::unique_ptr<CKRootCompound> root = readDrawing(command, path, scrambled);
    if (root == nullptr)
        return 1;
    root->syncParent(nullptr);
    root->pushDownTransformer(nullptr);
    return runLibraryExport(command, outPath, [&](platform::ScopedLibrary& library, const CString& file) {
        const std::string missing = std::string("the import library beside the program has no ") + functionName;
        if (!library.isLoaded())
            return missing;
        // The G-code writer raises its failures; the DXF writer tells them
        // in its own message box.
        if (std::strcmp(functionName, "intake_writeDxfFile") == 0) {
            auto write = library.function<IntakeWriteDxfFileFunc>(functionName);
            if (write == nullptr)
                return missing;
            write(file, root.get());
        } else {
            auto write = library.function<IntakeWriteTapFileFunc>(functionName);
            if (write == nullptr)
                return missing;
            write(file, root.get());
        }
        return std::string();
    });
}

} // namespace

int runSaveTap(int argc, char** argv)
{
    return runSave("save-tap", "intake_writeTapFile", argc, argv);
}

int runSaveDxf(int argc, char** argv)
{
    return runSave("save-dxf", "intake_writeDxfFile", argc, argv);
}

TOOL_COMMAND("save-tap",
             "save-tap [--scrambled] FILE -o OUT.tap\n"
             "                         write the drawing as G-code through the import library:\n"
             "                         rapid moves, lines and arcs, every coordinate relative to\n"
             "                         the position before, no header and no mode word (other\n"
             "                         CNC programs must run it in incremental mode)",
             runSaveTap);

TOOL_COMMAND("save-dxf",
             "save-dxf [--scrambled] FILE -o OUT.dxf\n"
             "                         write the drawing as a DXF 2004 file of LINE and ARC\n"
             "                         entities through the import library, upright, on the\n"
             "                         template DXFMoldBoard/2004.dxf beside the program",
             runSaveDxf);
