// Run-time classes and the common object base: every persistent class names
// itself, its base class, its schema number and how to create a default
// instance, and registers under its class name so that an archive can create
// objects by the name it reads. Also the exception base classes the layer
// throws (as heap pointers, caught as `CException*` and released with
// `Delete()`).
#pragma once

#include "platform/types.h"

class CArchive;
class CObject;
class CDumpContext;
class CString;

// A class whose schema carries this flag accepts any stored schema when
// loading; its Serialize asks the archive with GetObjectSchema().
inline constexpr UINT VERSIONABLE_SCHEMA = 0x80000000u;

// The description of one run-time class. It is an aggregate so that the
// macros below initialise it as a constant (no static-initialisation order
// problem across shared libraries).
struct CRuntimeClass {
    const char* m_lpszClassName;      // the name written into archives
    int m_nObjectSize;                // sizeof the class
    UINT m_wSchema;                   // 0xFFFF for classes that cannot be archived
    CObject* (*m_pfnCreateObject)();  // null for classes without dynamic creation
    CRuntimeClass* m_pBaseClass;      // null only for CObject

    // A new default instance, or null when the class has no creator.
    CObject* CreateObject() const;
    // True when this class is `base` or derives from it.
    BOOL IsDerivedFrom(const CRuntimeClass* base) const;

    // The registered class of that name (case-sensitive), or null.
    static CRuntimeClass* FromName(const char* className);
    static CRuntimeClass* FromName(const wchar_t* className);
    // Creates an object of the registered class of that name; null when
    // unknown or not creatable.
    static CObject* CreateObject(const char* className);
    static CObject* CreateObject(const wchar_t* className);

    // Archive form of a class reference: WORD schema, WORD name length and
    // the name's bytes. Load returns null for a name of 64 bytes or more or
    // an unregistered name; the schema read is returned through `schema`.
    void Store(CArchive& ar) const;
    static CRuntimeClass* Load(CArchive& ar, UINT* schema);
};

// Adds a class to the registry (done by the IMPLEMENT_ macros at load time)
// and removes it again when its library is unloaded. When two classes share
// a name, the later registration wins until it is removed.
void AfxRegisterClass(CRuntimeClass* cls);
void AfxUnregisterClass(CRuntimeClass* cls);

// Registration object placed by the IMPLEMENT_ macros.
class CClassRegistration {
public:
    explicit CClassRegistration(CRuntimeClass* cls) : m_pClass(cls) { AfxRegisterClass(cls); }
    ~CClassRegistration() { AfxUnregisterClass(m_pClass); }
    CClassRegistration(const CClassRegistration&) = delete;
    CClassRegistration& operator=(const CClassRegistration&) = delete;

private:
    CRuntimeClass* m_pClass;
};

// Reads an object expecting the given class (used by DECLARE_SERIAL's typed
// extraction operator; defined with the archive).
CObject* AfxReadObject(CArchive& ar, const CRuntimeClass* expected);

class CObject {
public:
    virtual CRuntimeClass* GetRuntimeClass() const;
    virtual ~CObject() = default;
    // Stores or loads the object's own data; the base stores nothing.
    virtual void Serialize(CArchive& ar);
    virtual void AssertValid() const;
    virtual void Dump(CDumpContext& dc) const;

    BOOL IsSerializable() const;
    BOOL IsKindOf(const CRuntimeClass* cls) const;

    static CRuntimeClass classCObject;

protected:
    CObject() = default;
    CObject(const CObject&) = default;
    CObject& operator=(const CObject&) = default;
};

#define RUNTIME_CLASS(class_name) (&class_name::class##class_name)

// Declarations inside a class deriving (directly or not) from CObject.
#define DECLARE_DYNAMIC(class_name)             \
public:                                         \
    static CRuntimeClass class##class_name;     \
    CRuntimeClass* GetRuntimeClass() const override;

#define DECLARE_DYNCREATE(class_name) \
    DECLARE_DYNAMIC(class_name)       \
    static CObject* CreateObject();

#define DECLARE_SERIAL(class_name)                                                   \
    DECLARE_DYNCREATE(class_name)                                                    \
    friend CArchive& operator>>(CArchive& ar, class_name*& pOb)                      \
    {                                                                                \
        pOb = static_cast<class_name*>(AfxReadObject(ar, RUNTIME_CLASS(class_name))); \
        return ar;                                                                   \
    }

// Definitions, once per class at namespace scope in a .cpp file.
#define IMPLEMENT_RUNTIMECLASS(class_name, base_class_name, wSchema, pfnNew)                           \
    CRuntimeClass class_name::class##class_name = {#class_name, static_cast<int>(sizeof(class_name)), \
                                                   static_cast<UINT>(wSchema), pfnNew,                \
                                                   RUNTIME_CLASS(base_class_name)};                   \
    CRuntimeClass* class_name::GetRuntimeClass() const { return RUNTIME_CLASS(class_name); }           \
    static const CClassRegistration orvexClassRegistration_##class_name(RUNTIME_CLASS(class_name));

#define IMPLEMENT_DYNAMIC(class_name, base_class_name) \
    IMPLEMENT_RUNTIMECLASS(class_name, base_class_name, 0xFFFF, nullptr)

#define IMPLEMENT_DYNCREATE(class_name, base_class_name)       \
    CObject* class_name::CreateObject() { return new class_name; } \
    IMPLEMENT_RUNTIMECLASS(class_name, base_class_name, 0xFFFF, class_name::CreateObject)

#define IMPLEMENT_SERIAL(class_name, base_class_name, wSchema)     \
    CObject* class_name::CreateObject() { return new class_name; } \
    IMPLEMENT_RUNTIMECLASS(class_name, base_class_name, wSchema, class_name::CreateObject)

// Exceptions of the layer derive from CException and are thrown as heap
// pointers: `catch (CException* e) { ...; e->Delete(); }`.
class CException : public CObject {
    DECLARE_DYNAMIC(CException)
public:
    CException();
    CException(const CException& other);
    CException& operator=(const CException&) { return *this; }
    // Marks heap instances, so that Delete() frees them and leaves an
    // exception object built on the stack (for CFile::Open) alone.
    static void* operator new(size_t size);
    static void operator delete(void* p);
    // Copies the description into `error` (at most `maxChars` including the
    // terminating zero); false when the exception has none.
    virtual BOOL GetErrorMessage(LPTSTR error, UINT maxChars, UINT* helpContext = nullptr) const;
    // Shows the description to the user (trace output in this layer; a
    // dialog front end may hook it) and returns the button result (IDOK = 1).
    virtual int ReportError(UINT type = 0, UINT messageId = 0);
    // Frees a heap exception; safe to call on every caught pointer.
    void Delete();

protected:
    // Copies text into the caller's buffer, cut to fit; FALSE without a buffer.
    static BOOL CopyErrorText(const wchar_t* text, LPTSTR error, UINT maxChars, UINT* helpContext);

private:
    bool m_bHeap;
};

class CMemoryException : public CException {
    DECLARE_DYNAMIC(CMemoryException)
public:
    BOOL GetErrorMessage(LPTSTR error, UINT maxChars, UINT* helpContext = nullptr) const override;
};

class CNotSupportedException : public CException {
    DECLARE_DYNAMIC(CNotSupportedException)
public:
    BOOL GetErrorMessage(LPTSTR error, UINT maxChars, UINT* helpContext = nullptr) const override;
};

// Thrown by the collections for an index or position outside the container
// and for reading the head or tail of an empty list.
class CInvalidArgException : public CException {
    DECLARE_DYNAMIC(CInvalidArgException)
public:
    BOOL GetErrorMessage(LPTSTR error, UINT maxChars, UINT* helpContext = nullptr) const override;
};

[[noreturn]] void AfxThrowMemoryException();
[[noreturn]] void AfxThrowNotSupportedException();
[[noreturn]] void AfxThrowInvalidArgException();
