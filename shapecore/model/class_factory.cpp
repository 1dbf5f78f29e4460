/*
 * Turns a class name met while reading text into a new default object by comparing it with fixed
 * names in turn. The answer is an untyped pointer, so the caller has to know which static type to
 * cast it back to.
 */
#include "shapecore/model/class_factory.h"

#include "platform/cstring.h"
#include "shapecore/model/arc_to.h"
#include "shapecore/model/curve_to.h"
#include "shapecore/model/line_to.h"
#include "shapecore/model/lists.h"
#include "shapecore/model/path.h"
#include "shapecore/model/point.h"
#include "shapecore/model/root_compound.h"
#include "shapecore/model/transformer.h"

namespace {

// Framework objects are handed out as their CObject, which is what the list
// reader and the other callers turn the answer back into.
void* asObject(CObject* object)
{
    // The pointer becomes a CObject pointer before its type is lost; a caller casting back to
    // CObject could otherwise get a wrong address if CObject were not at the start of the object.
    return object;
}

}  // namespace

void* CKBaseClassFactory::create(const CString& name)
{
    if (name == L"CKPoint")
        return new CKPoint(0.0, 0.0);
    if (name == L"CKVector")
        return new CKVector(0.0, 0.0);
    if (name == L"CKRect")
        return new CKRect();
    if (name == L"CKObList")
        return asObject(new CKObList(10));
    if (name == L"CKTransformer")
        return asObject(new CKTransformer());
    if (name == L"CKLineTo")
        return asObject(new CKLineTo());
    if (name == L"CKCurveTo")
        return asObject(new CKCurveTo());
    if (name == L"CKArcTo")
        return asObject(new CKArcTo());
    if (name == L"CKPath")
        return asObject(new CKPath());
    if (name == L"CKCompound")
        return asObject(new CKCompound());
    if (name == L"CKRootCompound")
        return asObject(new CKRootCompound());
    return nullptr;
}
