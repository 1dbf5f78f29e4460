// Run-time classes and archive forms of the framework's containers.
#include "platform/collections.h"

// Registers each container with the run-time class system and supplies the archive and hashing
// code that the header's templates leave to a source file. CArray and CList call the two
// SerializeElements specialisations from their own Serialize, while the string-keyed maps use
// HashKey to choose a bucket.
IMPLEMENT_SERIAL(CObList, CObject, 0)
IMPLEMENT_DYNAMIC(CPtrList, CObject)
IMPLEMENT_DYNAMIC(CMapPtrToPtr, CObject)
IMPLEMENT_DYNAMIC(CMapWordToPtr, CObject)
IMPLEMENT_DYNAMIC(CMapStringToPtr, CObject)
IMPLEMENT_DYNAMIC(CMapStringToString, CObject)
IMPLEMENT_SERIAL(CByteArray, CObject, 0)
IMPLEMENT_SERIAL(CWordArray, CObject, 0)
IMPLEMENT_SERIAL(CDWordArray, CObject, 0)
IMPLEMENT_DYNAMIC(CUIntArray, CObject)
IMPLEMENT_DYNAMIC(CPtrArray, CObject)
IMPLEMENT_SERIAL(CObArray, CObject, 0)
IMPLEMENT_SERIAL(CStringArray, CObject, 0)
IMPLEMENT_SERIAL(CStringList, CObject, 0)

void CObList::Serialize(CArchive& ar)
{
    CObject::Serialize(ar);
    if (ar.IsStoring()) {
        ar.WriteCount(static_cast<DWORD_PTR>(GetCount()));
        for (CNode* node = m_pNodeHead; node != nullptr; node = node->pNext)
            ar.WriteObject(node->data);
    } else {
        // Each element is appended as soon as it is read, so a list left
        // behind by a damaged archive holds only whole objects.
        DWORD_PTR n = ar.ReadCount();
        // The test comes before the decrement because n is unsigned; a stored count of zero reads
        // nothing.
        while (n-- > 0)
            AddTail(ar.ReadObject(nullptr));
    }
}

// Untyped pointers have no archive form.
void CPtrList::Serialize(CArchive&) { AfxThrowNotSupportedException(); }
// Without this override CArray::Serialize would store the raw addresses as plain bytes.
void CPtrArray::Serialize(CArchive&) { AfxThrowNotSupportedException(); }

template <>
void SerializeElements<CObject*>(CArchive& ar, CObject** elements, INT_PTR count)
{
    // When loading, the slots must already exist: CArray resizes before the call, and CList passes
    // one local value.
    for (INT_PTR i = 0; i < count; ++i) {
        if (ar.IsStoring())
            ar.WriteObject(elements[i]);
        else
            elements[i] = ar.ReadObject(nullptr);
    }
}

template <>
void SerializeElements<CString>(CArchive& ar, CString* elements, INT_PTR count)
{
    for (INT_PTR i = 0; i < count; ++i) {
        if (ar.IsStoring())
            ar << elements[i];
        else
            ar >> elements[i];
    }
}

UINT HashKey(const wchar_t* key)
{
    UINT hash = 0;
    if (key != nullptr) {
        // Multiplies by 33 and adds, wrapping on overflow: "ab" gives 97 * 33 + 98 = 3299.
        for (; *key != 0; ++key)
            hash = (hash << 5) + hash + static_cast<UINT>(*key);
    }
    return hash;
}

UINT HashKey(const char* key)
{
    UINT hash = 0;
    if (key != nullptr) {
        // The unsigned cast stops bytes from 0x80 up being sign-extended where char is signed.
        for (; *key != 0; ++key)
            hash = (hash << 5) + hash + static_cast<unsigned char>(*key);
    }
    return hash;
}
