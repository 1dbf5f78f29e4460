// orvextool import [--open] FILE [-o OUT.dru]: a new document, with the
// program folder's settings loaded as at start-up, takes the root that
// importing FILE gives (with --open: FILE opened as the program opens it,
// placed on the work area); the document is written to OUT or printed as
// its text. Nothing imported is a failure.
#include <cstdio>
#include <cstring>
#include <string>

#include "orvex/document/document.h"
#include "orvex/document/import_file.h"
#include "shapecore/model/kelm_base.h"
#include "shapecore/model/root_compound.h"
#include "tools/common/command_table.h"
#include "tools/orvextool/doc_session.h"
#include "tools/orvextool/drawing_io.h"
#include "tools/orvextool/tool_args.h"
#include "tools/shapetool/stdio_feeder.h"

using namespace orvextool;

namespace {

int runImport(int argc, char** argv)
{
    const char* usage = "usage: import [--open] FILE [-o OUT.dru]";
    bool open = false;
    const char* in = nullptr;
    const char* out = nullptr;
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "--open") == 0)
            open = true;
        else if (std::strcmp(argv[i], "-o") == 0 && i + 1 < argc)
            out = argv[++i];
        else if (in == nullptr)
            in = argv[i];
        else
            return fail(2, usage);
    }
    if (in == nullptr)
        return fail(2, usage);
    CKKelmBase::initialize();
    MessageBoxesToStderr boxes;
    DocumentSession session;
    CKDoc doc;
    const std::wstring path = localPath(in);
    if (open) {
        // A file that gives nothing opens empty after the program's message
        // of what it found; the command fails on it.
        if (!openDocumentFile(doc, path))
            return 1;
    } else {
        CKRootCompound* drawing = doc.importFile(CString(path.c_str()));
        const CString nothing = nothingImportedText(CString(path.c_str()), drawing);
        if (!nothing.IsEmpty()) {
            // What the program tells, then the rule of every importer.
            delete drawing;
            std::fprintf(stderr, "%s\n", utf8(nothing.GetString()).c_str());
            return fail(1, utf8(path) + ": no drawing imported");
        }
        doc.setRootCompound(drawing);
    }
    CKRootCompound* root = doc.findRootCompound();
    if (root == nullptr || root->isEmpty())
        return fail(1, utf8(path) + ": no drawing imported");
    if (out != nullptr) {
        const std::wstring target = localPath(out);
        if (!orvextool::savesDocumentAt(target))
            return fail(2, "the output is a .dru document");
        return doc.OnSaveDocument(target.c_str()) ? 0 : 1;
    }
    StdioTextFeeder feeder(stdout);
    feeder.begin(true);
    doc.writeText(&feeder);
    feeder.write("\n");
    return feeder.end() ? 0 : fail(1, "cannot write the document text");
}

} // namespace

TOOL_COMMAND("import", "import [--open] FILE [-o OUT.dru]\n"
                       "    a new document holding what importing (or opening) FILE gives; prints its text without -o",
             runImport);
