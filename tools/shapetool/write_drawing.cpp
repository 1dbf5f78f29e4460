// Shared by the kernel commands of shapetool: the kernel's memory manager for
// the length of a command, and the writer of a result drawing.
#include <cstdio>
#include <vector>

#include "shapecore/model/kelm_base.h"
#include "shapecore/model/root_compound.h"
#include "tools/shapetool/commands.h"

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
    return writeDrawing(command, output, root);
}

