// CKBaseClassFactory: creation of the geometry library's text classes by
// their class names while text is read. The program's factories of its own
// kinds derive from it and pass every name they do not know to it.
#pragma once

#include "shapecore/model/textable.h"

class CKBaseClassFactory : public IKClassFactory {
public:
    CKBaseClassFactory() = default;
    ~CKBaseClassFactory() override = default;

    using IKClassFactory::create;
    // A new default object for one of the names "CKPoint", "CKVector",
    // "CKRect", "CKObList", "CKTransformer", "CKLineTo", "CKCurveTo",
    // "CKArcTo", "CKPath", "CKCompound", "CKRootCompound" (exact,
    // case-sensitive), or null. The framework classes are answered as their
    // CObject (static_cast<CObject*> of the result gives the object), the
    // value types as themselves. The caller owns the object.
    void* create(const CString& name) override;
};
