// CDRUClassFactory: creation of objects by class word while a document text
// is read. The geometry library's classes come first (CKBaseClassFactory);
// then the program's own kinds, by exact (case-sensitive) word. The factory
// answers framework objects as their CObject, as the library's lists expect.
#pragma once

#include "orvex/document/generation_budget.h"
#include "shapecore/model/class_factory.h"

#include <memory>

class CObject;

class CDRUClassFactory : public CKBaseClassFactory {
public:
    CDRUClassFactory() = default;
    ~CDRUClassFactory() override = default;

    using IKClassFactory::create;
    // A new default object of that class (owned by the caller), or null for
    // a word nobody knows.
    void* create(const CString& name) override;

    // The generation budget of the text read with this factory (one
    // document): made with the given limits by the first element that asks,
    // shared by every later one.
    CKGenerationBudget& generationBudget(size_t pieces, size_t steps);

private:
    std::unique_ptr<CKGenerationBudget> m_pBudget;
};

// Element kinds of the subsystems above the document (the light-guide
// plate's grids) join the factory through this when the core library loads,
// so that the document reads them without knowing them. They are looked up
// after the document's own kinds; every word is registered once.
void registerProgramClass(const wchar_t* word, CObject* (*create)());
