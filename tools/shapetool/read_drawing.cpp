#include <cstdio>
#include <memory>

#include "platform/cstring.h"
#include "platform/object.h"
#include "shapecore/model/exception.h"
#include "shapecore/model/root_compound.h"
#include "tools/shapetool/commands.h"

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
        delete e;
    } catch (const CKException& e) {
        std::fprintf(stderr, "shapetool %s: %s: %s\n", command, path, e.getMessage().ToUtf8().c_str());
    } catch (CException* e) {
        std::fprintf(stderr, "shapetool %s: %s: %s\n", command, path, exceptionText(e).c_str());
        e->Delete();
    }
    return nullptr;
}
