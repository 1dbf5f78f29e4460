#include "shapecore/model/lists.h"

#include "platform/archive.h"
#include "shapecore/model/element.h"
#include "shapecore/model/exception.h"
#include "shapecore/model/point.h"
#include "shapecore/model/text_feeder.h"

#include <cstring>
#include <new>

IMPLEMENT_SERIAL(CKObList, CObList, 1)

namespace {

constexpr const char* kListClass = "CKObList";

// Passes an element's text to the real feeder, writing the pair's prefix
// (",e=" or "e=") only once the element writes something: an element that
// has no text form then leaves no trace, where a bare "e=" would make the
// rest of the document unreadable.
class PairPrefixFeeder : public IKTextFeeder {
public:
    PairPrefixFeeder(IKTextFeeder* inner, const char* prefix) : m_pInner(inner), m_prefix(prefix)
    {
        setVersion(inner->getMajorVersion(), inner->getMinorVersion());
    }

    bool wroteSomething() const { return m_bWrote; }

    using IKTextFeeder::write;
    bool write(const char* data, int length) override
    {
        if (length <= 0 || data == nullptr)
            return m_pInner->write(data, length);
        if (!m_bWrote) {
            m_bWrote = true;
            m_pInner->write(m_prefix);
        }
        return m_pInner->write(data, length);
    }
    bool begin(bool writing) override { return m_pInner->begin(writing); }
    bool end() override { return m_pInner->end(); }
    int read(char* buffer, int length) override { return m_pInner->read(buffer, length); }
    char getChar() override { return m_pInner->getChar(); }
    bool putbackChar(char c) override { return m_pInner->putbackChar(c); }
    bool isEnd() override { return m_pInner->isEnd(); }

private:
    IKTextFeeder* m_pInner;
    const char* m_prefix;
    bool m_bWrote = false;
};

// Depth of the list readers currently running (the library works on one
// thread at a time, but each thread keeps its own count).
thread_local int t_textNesting = 0;

class NestingGuard {
public:
    NestingGuard() { ++t_textNesting; }
    ~NestingGuard() { --t_textNesting; }
    NestingGuard(const NestingGuard&) = delete;
    NestingGuard& operator=(const NestingGuard&) = delete;
};

}  // namespace

// ---------------------------------------------------------------- CKObList

CKObList::CKObList(int blockSize) : CObList(blockSize) {}

CKObList::CKObList(const CKObList& other) : CObList(10), IKTextable(other)
{
    for (POSITION pos = other.GetHeadPosition(); pos != nullptr;)
        AddTail(other.GetNext(pos));
}

CKObList::~CKObList()
{
    DeleteAll();
}

void CKObList::DeleteAll()
{
    // Each entry leaves the list before it is deleted, so the list stays
    // consistent whatever a destructor does.
    while (!IsEmpty())
        delete RemoveHead();
}

POSITION CKObList::InsertSort(CObject* obj, int (*compare)(CObject*, CObject*))
{
    for (POSITION pos = GetHeadPosition(); pos != nullptr;) {
        const POSITION current = pos;
        CObject* element = GetNext(pos);
        if (compare(obj, element) <= 0)
            return InsertBefore(current, obj);
    }
    return AddTail(obj);
}

void CKObList::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) {
        CObList::Serialize(ar);
        return;
    }
    DWORD_PTR count = ar.ReadCount();
    // One by one, so a damaged count ends at the archive's end; what was
    // read before an error stays in (and is owned by) the list.
    while (count-- > 0)
        AddTail(readOwnedObject(ar, RUNTIME_CLASS(CObject)));
}

void CKObList::writeText(IKTextFeeder* f)
{
    f->write("CKObList(");
    bool first = true;
    for (POSITION pos = GetHeadPosition(); pos != nullptr;) {
        CObject* object = GetNext(pos);
        const char* prefix = first ? "e=" : ",e=";
        if (object == nullptr) {
            f->write(prefix);
            f->write("******");
            throw CKException("Failed in CKObList::toText.");
        }
        // The library's own objects without a cross-cast; anything else by one.
        IKTextable* textable = object->IsKindOf(RUNTIME_CLASS(CKTextableObj)) ? static_cast<CKTextableObj*>(object)
                                                                               : dynamic_cast<IKTextable*>(object);
        if (textable == nullptr)
            continue;
        PairPrefixFeeder pair(f, prefix);
        textable->writeText(&pair);
        if (pair.wroteSomething())
            first = false;
    }
    f->write(")");
}

int CKObList::fromText(IKTextFeeder* f, char* errorBuffer, IKClassFactory* factory)
{
    NestingGuard guard;
    char tok[TOKEN_SIZE] = {};
    if (t_textNesting > MAX_TEXT_NESTING) {
        itReportError(errorBuffer, kListClass, "Lists nested too deeply", tok);
        return PARSE_SYNTAX_ERROR;
    }
    int rc = itCheckLP(kListClass, f, tok, errorBuffer);
    if (rc != PARSE_OK)
        return rc;
    int kind = itGetToken(f, tok);
    for (;;) {
        if (kind == TK_RP)
            return PARSE_OK;
        const int index = itParseName(kListClass, errorBuffer, kind, tok, "e");
        if (index < 0) {
            rc = itSkipUnknownProp(index, kListClass, f, tok, errorBuffer, kind);
            if (rc != PARSE_OK)
                return rc;
            continue;
        }
        rc = itCheckEqual(kListClass, f, tok, errorBuffer);
        if (rc != PARSE_OK)
            return rc;
        if (itGetToken(f, tok) != TK_WORD) {
            itReportError(errorBuffer, kListClass, "Wrong value", tok);
            return PARSE_SYNTAX_ERROR;
        }
        rc = readElement(tok, f, errorBuffer, factory);
        if (rc < 0)
            return rc;
        kind = itGetTokenSkipComma(f, tok);
    }
}

namespace {

// Reads a value type's text into a scratch object and drops it: the value
// types have a text form but are no elements of a list.
template <class T>
int readAndDropValue(void* made, IKTextFeeder* f, char* err, IKClassFactory* factory)
{
    T* value = static_cast<T*>(made);
    const int rc = value->fromText(f, err, factory);
    delete value;
    return rc < 0 ? rc : IKTextable::PARSE_OK;
}

}  // namespace

int CKObList::readElement(char* tok, IKTextFeeder* f, char* err, IKClassFactory* factory)
{
    void* made = factory != nullptr ? factory->create(static_cast<const char*>(tok)) : nullptr;
    if (made != nullptr) {
        if (std::strcmp(tok, "CKPoint") == 0)
            return readAndDropValue<CKPoint>(made, f, err, factory);
        if (std::strcmp(tok, "CKVector") == 0)
            return readAndDropValue<CKVector>(made, f, err, factory);
        if (std::strcmp(tok, "CKRect") == 0)
            return readAndDropValue<CKRect>(made, f, err, factory);
        CObject* object = static_cast<CObject*>(made);
        if (IKTextable* textable = dynamic_cast<IKTextable*>(object)) {
            int rc = PARSE_OK;
            try {
                rc = textable->fromText(f, err, factory);
            } catch (...) {
                delete object;
                throw;
            }
            if (rc < 0) {
                delete object;
                return rc;
            }
            AddTail(object);
            return PARSE_OK;
        }
        // A framework object without a text form: skipped like an unknown class.
        delete object;
    }
    if (itGetToken(f, tok) != TK_LP) {
        itReportError(err, kListClass, "No left parenthesis for unknown class value", tok);
        return PARSE_SYNTAX_ERROR;
    }
    if (!itSkipAfterPairedRP(f)) {
        itReportError(err, kListClass, "No right parenthesis for unknown class value", tok);
        return PARSE_SYNTAX_ERROR;
    }
    return PARSE_OK;
}

// ---------------------------------------------------------------- CKPtrList

CKPtrList::CKPtrList(int blockSize) : CPtrList(blockSize) {}

CKPtrList::CKPtrList(const CKPtrList& other) : CPtrList(10)
{
    for (POSITION pos = other.GetHeadPosition(); pos != nullptr;)
        AddTail(other.GetNext(pos));
}

CKPtrList::~CKPtrList()
{
    DeleteAll();
}

void CKPtrList::DeleteAll()
{
    while (!IsEmpty()) {
        void* item = RemoveHead();
        if (item != nullptr)
            ::operator delete(item);
    }
}

POSITION CKPtrList::InsertSort(void* p, int (*compare)(void*, void*))
{
    for (POSITION pos = GetHeadPosition(); pos != nullptr;) {
        const POSITION current = pos;
        void* item = GetNext(pos);
        if (compare(p, item) <= 0)
            return InsertBefore(current, p);
    }
    return AddTail(p);
}
