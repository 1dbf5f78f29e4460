// Run-time classes, the class registry and the exception base classes.
#include "platform/object.h"

#include <cstring>
#include <cwchar>
#include <map>
#include <mutex>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "platform/archive.h"
#include "platform/codepage.h"
#include "platform/message_box.h"

namespace {

// The registry is a function-local static, so libraries loaded in any order
// can register from their static initialisers. Several classes may share a
// name (the same class in two libraries); the most recent one answers.
struct ClassRegistry {
    std::mutex lock;
    // Each list keeps registration order, and the pointers in it are not owned. std::less<> lets
    // find() take a string_view without building a std::string.
    std::map<std::string, std::vector<CRuntimeClass*>, std::less<>> byName;
};

ClassRegistry& registry()
{
    // A registration's constructor reaches this line, so the map is complete before that
    // registration object is; static destruction runs in reverse, which keeps the map alive for
    // the matching AfxUnregisterClass.
    static ClassRegistry instance;
    return instance;
}

CRuntimeClass* lookup(std::string_view name)
{
    ClassRegistry& reg = registry();
    std::lock_guard<std::mutex> guard(reg.lock);
    auto it = reg.byName.find(name);
    if (it == reg.byName.end() || it->second.empty())
        return nullptr;
    // The lock covers only the search; the caller uses the pointer after it is released, so the
    // library holding the class must stay loaded meanwhile.
    return it->second.back();
}

std::string narrowName(const wchar_t* name)
{
    // Class names are ASCII identifiers; anything else cannot match.
    std::string out;
    for (; *name != 0; ++name) {
        if (*name <= 0 || *name > 0x7E)
            return std::string();
        out.push_back(static_cast<char>(*name));
    }
    return out;
}

// Exceptions allocated by their operator new are marked so that Delete()
// frees them while one built on the stack is left alone.
thread_local void* t_pendingHeapException = nullptr;

// Works for derived classes as long as their CException part starts at the allocated address. A
// match clears the mark, so a later object at the same address is not taken for a heap one; a
// stack exception built in between has another address and leaves the mark in place.
bool consumeHeapMark(const void* self)
{
    bool heap = self == t_pendingHeapException;
    if (heap)
        t_pendingHeapException = nullptr;
    return heap;
}

} // namespace

BOOL CException::CopyErrorText(const wchar_t* text, LPTSTR error, UINT maxChars, UINT* helpContext)
{
    if (helpContext != nullptr)
        *helpContext = 0;
    if (error == nullptr || maxChars == 0)
        return FALSE;
    size_t n = std::wcslen(text);
    // maxChars is at least 1 here, so the subtraction cannot wrap. With maxChars 8, the 14
    // characters of "Out of memory." are cut to 7 and the zero goes into error[7].
    if (n > maxChars - 1)
        n = maxChars - 1;
    std::wmemcpy(error, text, n);
    error[n] = 0;
    return TRUE;
}

// ---------------------------------------------------------------- registry

void AfxRegisterClass(CRuntimeClass* cls)
{
    if (cls == nullptr || cls->m_lpszClassName == nullptr)
        return;
    ClassRegistry& reg = registry();
    std::lock_guard<std::mutex> guard(reg.lock);
    reg.byName[cls->m_lpszClassName].push_back(cls);
}

void AfxUnregisterClass(CRuntimeClass* cls)
{
    if (cls == nullptr || cls->m_lpszClassName == nullptr)
        return;
    ClassRegistry& reg = registry();
    std::lock_guard<std::mutex> guard(reg.lock);
    auto it = reg.byName.find(std::string_view(cls->m_lpszClassName));
    if (it == reg.byName.end())
        return;
    std::vector<CRuntimeClass*>& list = it->second;
    // Searches from the back and removes one entry per call, so a class registered twice needs two
    // removals. With A and then B under one name, removing B lets A answer again. The break is
    // needed because erase() invalidates p.
    for (auto p = list.end(); p != list.begin();) {
        --p;
        if (*p == cls) {
            list.erase(p);
            break;
        }
    }
    if (list.empty())
        reg.byName.erase(it);
}

CObject* CRuntimeClass::CreateObject() const
{
    if (m_pfnCreateObject == nullptr)
        return nullptr;
    return m_pfnCreateObject();
}

BOOL CRuntimeClass::IsDerivedFrom(const CRuntimeClass* base) const
{
    if (base == nullptr)
        return FALSE;
    // Starts at the class itself, so a class counts as derived from itself. Pointers are compared,
    // not names: same-named classes from two libraries differ here.
    for (const CRuntimeClass* cls = this; cls != nullptr; cls = cls->m_pBaseClass) {
        if (cls == base)
            return TRUE;
    }
    return FALSE;
}

CRuntimeClass* CRuntimeClass::FromName(const char* className)
{
    if (className == nullptr)
        return nullptr;
    return lookup(className);
}

CRuntimeClass* CRuntimeClass::FromName(const wchar_t* className)
{
    if (className == nullptr)
        return nullptr;
    std::string name = narrowName(className);
    // An empty name stands for both empty and non-ASCII input; neither is looked up.
    return name.empty() ? nullptr : lookup(name);
}

CObject* CRuntimeClass::CreateObject(const char* className)
{
    CRuntimeClass* cls = FromName(className);
    return cls == nullptr ? nullptr : cls->CreateObject();
}

CObject* CRuntimeClass::CreateObject(const wchar_t* className)
{
    CRuntimeClass* cls = FromName(className);
    return cls == nullptr ? nullptr : cls->CreateObject();
}

void CRuntimeClass::Store(CArchive& ar) const
{
    size_t len = std::strlen(m_lpszClassName);
    // The order must match Load. The flag is bit 31, so a schema of 0x80000001 is stored as plain
    // 1.
    ar << static_cast<WORD>(m_wSchema & ~VERSIONABLE_SCHEMA) << static_cast<WORD>(len);
    ar.Write(m_lpszClassName, static_cast<UINT>(len));
}

CRuntimeClass* CRuntimeClass::Load(CArchive& ar, UINT* schema)
{
    WORD storedSchema = 0;
    WORD len = 0;
    ar >> storedSchema >> len;
    // Set before the name is checked, so the caller gets the stored schema even when the result is
    // null.
    if (schema != nullptr)
        *schema = storedSchema;
    // The framework keeps class names below 64 bytes; a longer one is damage.
    if (len >= 64)
        return nullptr;
    char name[64];
    ar.EnsureRead(name, len);
    // The buffer has no terminating zero, so the length has to go with it.
    return lookup(std::string_view(name, len));
}

// ---------------------------------------------------------------- CObject

CRuntimeClass CObject::classCObject = {"CObject", static_cast<int>(sizeof(CObject)), 0xFFFF, nullptr, nullptr};
static const CClassRegistration orvexClassRegistration_CObject(&CObject::classCObject);

CRuntimeClass* CObject::GetRuntimeClass() const { return &classCObject; }
void CObject::Serialize(CArchive&) {}
void CObject::AssertValid() const {}
void CObject::Dump(CDumpContext&) const {}

BOOL CObject::IsSerializable() const { return GetRuntimeClass()->m_wSchema != 0xFFFF ? TRUE : FALSE; }

BOOL CObject::IsKindOf(const CRuntimeClass* cls) const { return GetRuntimeClass()->IsDerivedFrom(cls); }

// ---------------------------------------------------------------- exceptions

IMPLEMENT_DYNAMIC(CException, CObject)
IMPLEMENT_DYNAMIC(CMemoryException, CException)
IMPLEMENT_DYNAMIC(CNotSupportedException, CException)
IMPLEMENT_DYNAMIC(CInvalidArgException, CException)

void* CException::operator new(size_t size)
{
    void* p = ::operator new(size);
    t_pendingHeapException = p;
    return p;
}

void CException::operator delete(void* p) { ::operator delete(p); }

CException::CException() : m_bHeap(consumeHeapMark(this)) {}

// The flag comes from the new object's own address, not from other; otherwise Delete() on a stack
// copy of a heap exception would try to free stack memory.
CException::CException(const CException& other) : CObject(other), m_bHeap(consumeHeapMark(this)) {}

BOOL CException::GetErrorMessage(LPTSTR error, UINT maxChars, UINT* helpContext) const
{
    if (helpContext != nullptr)
        *helpContext = 0;
    if (error != nullptr && maxChars > 0)
        error[0] = 0;
    return FALSE;
}

int CException::ReportError(UINT type, UINT messageId)
{
    wchar_t text[512];
    // A class that keeps the base GetErrorMessage gets FALSE here, so a nonzero messageId, or else
    // the fixed sentence, supplies the text.
    if (GetErrorMessage(text, 512))
        return AfxMessageBox(text, type);
    if (messageId != 0)
        return AfxMessageBox(messageId, type);
    return AfxMessageBox(L"No error message is available.", type);
}

void CException::Delete()
{
    // The virtual destructor inherited from CObject makes this destroy the whole derived object.
    // The caller must not use a heap exception's pointer afterwards.
    if (m_bHeap)
        delete this;
}

BOOL CMemoryException::GetErrorMessage(LPTSTR error, UINT maxChars, UINT* helpContext) const
{
    return CopyErrorText(L"Out of memory.", error, maxChars, helpContext);
}

BOOL CNotSupportedException::GetErrorMessage(LPTSTR error, UINT maxChars, UINT* helpContext) const
{
    return CopyErrorText(L"Unsupported operation was attempted.", error, maxChars, helpContext);
}

BOOL CInvalidArgException::GetErrorMessage(LPTSTR error, UINT maxChars, UINT* helpContext) const
{
    return CopyErrorText(L"Invalid argument.", error, maxChars, helpContext);
}

// The inherited operator new marks these objects as heap ones; whoever catches the pointer
// releases it.
void AfxThrowMemoryException() { throw new CMemoryException; }
void AfxThrowNotSupportedException() { throw new CNotSupportedException; }
void AfxThrowInvalidArgException() { throw new CInvalidArgException; }
