// CDRUClassFactory: creation of objects by class word while a document text
// is read. The geometry library's classes come first (CKBaseClassFactory);
// then the program's own kinds, by exact (case-sensitive) word. The factory
// answers framework objects as their CObject, as the library's lists expect.
#pragma once

#include "shapecore/model/class_factory.h"

class CDRUClassFactory : public CKBaseClassFactory {
public:
    CDRUClassFactory() = default;
    ~CDRUClassFactory() override = default;

    using IKClassFactory::create;
    // A new default object of that class (owned by the caller), or null for
    // a word nobody knows.
    void* create(const CString& name) override;
};
