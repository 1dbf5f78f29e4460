// shapetool save-tap and save-dxf [--scrambled] FILE -o OUT: reads a drawing
// in the text form and writes it as G-code or DXF through the import
// library's writers, opened by file name as the program opens them. As the
// program does, the output is first created empty and then handed to the
// writer with the drawing's root (its own transformer baked into the
// children). Message boxes and exception texts go to standard error; the
// command fails, and removes OUT, when there was one or OUT stayed empty.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

#include "intake/exports.h"
#include "platform/cstring.h"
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

void complain(const std::string& text)
{
    std::fprintf(stderr, "shapetool %s: %s\n", g_command, text.c_str());
    g_complained = true;
}

int runSave(const char* command, const char* functionName, int argc, char** argv)
{
    g_command = command;
    g_complained = false;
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

    // The program has saved its own document under the name before it calls
    // the writer: the file exists, empty.
    if (std::FILE* empty = std::fopen(outPath, "wb"))
        std::fclose(empty);
    else {
        std::fprintf(stderr, "shapetool %s: cannot create '%s'\n", command, outPath);
        return 1;
    }

    platform::setMessageBoxHandler([](const CString& text, UINT) {
        complain(text.ToUtf8());
        return IDOK;
    });
    // Curves become arcs through the geometry kernel.
    CKKelmBase::initialize();
    {
        platform::ScopedLibrary library(INTAKE_LIBRARY_NAME);
        auto write = library.function<IntakeWriteTapFileFunc>(functionName);
        if (!library.isLoaded() || write == nullptr) {
            complain(std::string("the import library beside the program has no ") + functionName);
        } else {
            try {
                write(CString::FromUtf8(outPath), root.get());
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
    }
    CKKelmBase::cleanUp();
    platform::setMessageBoxHandler(nullptr);

    std::error_code ec;
    const bool empty = std::filesystem::file_size(outPath, ec) == 0 || ec;
    if (!g_complained && !empty)
        return 0;
    if (!g_complained)
        std::fprintf(stderr, "shapetool %s: %s: nothing was written\n", command, outPath);
    std::filesystem::remove(outPath, ec);
    return 1;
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
