// Shared by the kernel commands of shapetool: the kernel's memory manager for
// the length of a command, and the writer of a result drawing.
#include <cstdio>
#include <vector>

#include "shapecore/model/kelm_base.h"
#include "shapecore/model/root_compound.h"
#include "tools/shapetool/commands.h"
#include "tools/shapetool/stdio_feeder.h"

// Keeps the kernel's memory manager for the length of a command.
KernelSession::KernelSession() { CKKelmBase::initialize(); }
KernelSession::~KernelSession() { CKKelmBase::cleanUp(); }

// Writes a root holding the elements (taken over) in the text form.
int writeElements(const char* command, const char* output, std::vector<CKElement*> elements)
{
    CKRootCompound root;
    for (CKElement* e : elements)
        root.addChildElement(e);
    root.syncParent(nullptr);
    std::FILE* stream = stdout;
    if (output != nullptr) {
        stream = std::fopen(output, "wb");
        if (stream == nullptr) {
            std::fprintf(stderr, "shapetool %s: %s: cannot write\n", command, output);
            return 1;
        }
    }
    StdioTextFeeder out(stream);
    out.begin(true);
    root.writeText(&out);
    out.write("\n");
    bool ok = out.end();
    if (output != nullptr)
        ok = std::fclose(stream) == 0 && ok;
    if (!ok) {
        std::fprintf(stderr, "shapetool %s: %s: cannot write\n", command, output != nullptr ? output : "standard output");
        return 1;
    }
    return 0;
}

