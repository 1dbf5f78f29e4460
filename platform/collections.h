// The framework's containers: doubly linked lists walked by POSITION (an
// opaque pointer to a node, valid until that node is removed), hash maps
// walked the same way, and growable arrays. Reading the head of an empty
// list, passing a null POSITION or an index outside an array throws
// CInvalidArgException* instead of touching memory.
#pragma once

#include <cstddef>
#include <cstring>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/archive.h"
#include "platform/chunk_pool.h"
#include "platform/object.h"

#include "platform/cstring.h"

struct OrvexPositionTag;
using POSITION = OrvexPositionTag*;

#define BEFORE_START_POSITION (reinterpret_cast<POSITION>(static_cast<intptr_t>(-1)))

// Element helpers used by the templates; overloadable per element type.
template <class TYPE>
inline void SerializeElements(CArchive& ar, TYPE* elements, INT_PTR count)
{
    static_assert(std::is_trivially_copyable_v<TYPE>, "give SerializeElements an overload for this type");
    if (count <= 0)
        return;
    // Plain data is stored as its bytes, element after element.
    for (INT_PTR i = 0; i < count; ++i) {
        if (ar.IsStoring())
            ar.Write(&elements[i], sizeof(TYPE));
        else
            ar.EnsureRead(&elements[i], sizeof(TYPE));
    }
}

// Persistent objects (CObArray) are stored in the object form, strings in the
// string form; both are defined with the collections.
template <>
void SerializeElements<CObject*>(CArchive& ar, CObject** elements, INT_PTR count);
template <>
void SerializeElements<CString>(CArchive& ar, CString* elements, INT_PTR count);

template <class TYPE, class ARG_TYPE>
inline BOOL CompareElements(const TYPE* a, const ARG_TYPE* b)
{
    return *a == *b;
}

// ---------------------------------------------------------------- CList

template <class TYPE, class ARG_TYPE = const TYPE&>
class CList : public CObject {
protected:
    struct CNode {
        CNode* pNext;
        CNode* pPrev;
        TYPE data;
    };

public:
    // The block size is accepted for the interface: nodes come from the
    // shared pools of their size instead.
    explicit CList(INT_PTR /*nBlockSize*/ = 10) {}
    CList(const CList&) = delete;
    CList& operator=(const CList&) = delete;
    ~CList() override { RemoveAll(); }

    INT_PTR GetCount() const { return m_nCount; }
    INT_PTR GetSize() const { return m_nCount; }
    BOOL IsEmpty() const { return m_nCount == 0; }

    TYPE& GetHead() { return checkedNode(m_pNodeHead)->data; }
    const TYPE& GetHead() const { return checkedNode(m_pNodeHead)->data; }
    TYPE& GetTail() { return checkedNode(m_pNodeTail)->data; }
    const TYPE& GetTail() const { return checkedNode(m_pNodeTail)->data; }

    TYPE RemoveHead()
    {
        CNode* node = checkedNode(m_pNodeHead);
        TYPE value = std::move(node->data);
        unlink(node);
        return value;
    }
    TYPE RemoveTail()
    {
        CNode* node = checkedNode(m_pNodeTail);
        TYPE value = std::move(node->data);
        unlink(node);
        return value;
    }

    POSITION AddHead(ARG_TYPE newElement) { return toPos(linkBefore(m_pNodeHead, newElement)); }
    POSITION AddTail(ARG_TYPE newElement) { return toPos(linkAfter(m_pNodeTail, newElement)); }
    // Adds copies of another list's elements (the list may be this one).
    void AddHead(CList* pNewList)
    {
        if (pNewList == nullptr)
            AfxThrowInvalidArgException();
        INT_PTR n = pNewList->m_nCount;
        CNode* node = pNewList->m_pNodeTail;
        for (INT_PTR i = 0; i < n; ++i, node = node->pPrev)
            AddHead(node->data);
    }
    void AddTail(CList* pNewList)
    {
        if (pNewList == nullptr)
            AfxThrowInvalidArgException();
        INT_PTR n = pNewList->m_nCount;
        CNode* node = pNewList->m_pNodeHead;
        for (INT_PTR i = 0; i < n; ++i, node = node->pNext)
            AddTail(node->data);
    }

    void RemoveAll()
    {
        CNode* node = m_pNodeHead;
        while (node != nullptr) {
            CNode* next = node->pNext;
            freeNode(node);
            node = next;
        }
        m_pNodeHead = m_pNodeTail = nullptr;
        m_nCount = 0;
    }

    // Exchanges the whole contents with another list: the nodes move with
    // their elements, so positions stay valid and belong to the other list.
    void SwapContents(CList& other) noexcept
    {
        std::swap(m_pNodeHead, other.m_pNodeHead);
        std::swap(m_pNodeTail, other.m_pNodeTail);
        std::swap(m_nCount, other.m_nCount);
    }

    POSITION GetHeadPosition() const { return toPos(m_pNodeHead); }
    POSITION GetTailPosition() const { return toPos(m_pNodeTail); }

    // Returns the element at rPosition and moves rPosition to the next one
    // (null after the tail).
    TYPE& GetNext(POSITION& rPosition)
    {
        CNode* node = checkedNode(fromPos(rPosition));
        rPosition = toPos(node->pNext);
        return node->data;
    }
    const TYPE& GetNext(POSITION& rPosition) const
    {
        CNode* node = checkedNode(fromPos(rPosition));
        rPosition = toPos(node->pNext);
        return node->data;
    }
    TYPE& GetPrev(POSITION& rPosition)
    {
        CNode* node = checkedNode(fromPos(rPosition));
        rPosition = toPos(node->pPrev);
        return node->data;
    }
    const TYPE& GetPrev(POSITION& rPosition) const
    {
        CNode* node = checkedNode(fromPos(rPosition));
        rPosition = toPos(node->pPrev);
        return node->data;
    }

    TYPE& GetAt(POSITION position) { return checkedNode(fromPos(position))->data; }
    const TYPE& GetAt(POSITION position) const { return checkedNode(fromPos(position))->data; }
    void SetAt(POSITION pos, ARG_TYPE newElement) { checkedNode(fromPos(pos))->data = newElement; }
    void RemoveAt(POSITION position) { unlink(checkedNode(fromPos(position))); }

    // A null position inserts at the head (InsertBefore) or tail (InsertAfter).
    POSITION InsertBefore(POSITION position, ARG_TYPE newElement)
    {
        if (position == nullptr)
            return AddHead(newElement);
        return toPos(linkBefore(checkedNode(fromPos(position)), newElement));
    }
    POSITION InsertAfter(POSITION position, ARG_TYPE newElement)
    {
        if (position == nullptr)
            return AddTail(newElement);
        return toPos(linkAfter(checkedNode(fromPos(position)), newElement));
    }

    // The first position after startAfter (or from the head) holding an
    // element equal to searchValue; null when there is none.
    POSITION Find(ARG_TYPE searchValue, POSITION startAfter = nullptr) const
    {
        CNode* node = startAfter == nullptr ? m_pNodeHead : checkedNode(fromPos(startAfter))->pNext;
        for (; node != nullptr; node = node->pNext) {
            if (CompareElements<TYPE, TYPE>(&node->data, &searchValue))
                return toPos(node);
        }
        return nullptr;
    }
    // The position of the element with that zero-based index; null when out of range.
    POSITION FindIndex(INT_PTR nIndex) const
    {
        if (nIndex < 0 || nIndex >= m_nCount)
            return nullptr;
        CNode* node;
        if (nIndex <= m_nCount / 2) {
            node = m_pNodeHead;
            while (nIndex-- > 0)
                node = node->pNext;
        } else {
            node = m_pNodeTail;
            for (INT_PTR i = m_nCount - 1; i > nIndex; --i)
                node = node->pPrev;
        }
        return toPos(node);
    }

    void Serialize(CArchive& ar) override
    {
        CObject::Serialize(ar);
        if (ar.IsStoring()) {
            ar.WriteCount(static_cast<DWORD_PTR>(m_nCount));
            for (CNode* node = m_pNodeHead; node != nullptr; node = node->pNext)
                SerializeElements<TYPE>(ar, &node->data, 1);
        } else {
            DWORD_PTR n = ar.ReadCount();
            // Elements are read one by one, so a damaged count ends at the
            // archive's end instead of allocating it up front.
            while (n-- > 0) {
                TYPE value{};
                SerializeElements<TYPE>(ar, &value, 1);
                AddTail(value);
            }
        }
    }

protected:
    static POSITION toPos(CNode* node) { return reinterpret_cast<POSITION>(node); }
    static CNode* fromPos(POSITION pos)
    {
        if (pos == BEFORE_START_POSITION)
            AfxThrowInvalidArgException();
        return reinterpret_cast<CNode*>(pos);
    }
    static CNode* checkedNode(CNode* node)
    {
        if (node == nullptr)
            AfxThrowInvalidArgException();
        return node;
    }
    // Nodes come from the pool of their size: no allocator header per node,
    // and the nodes of a list made in one go lie side by side.
    static CNode* newNode(CNode* next, CNode* prev, ARG_TYPE value)
    {
        void* chunk = platform::objectAllocate(sizeof(CNode));
        try {
            return new (chunk) CNode{next, prev, value};
        } catch (...) {
            platform::objectRelease(chunk, sizeof(CNode));
            throw;
        }
    }
    static void freeNode(CNode* node) noexcept
    {
        node->~CNode();
        platform::objectRelease(node, sizeof(CNode));
    }
    CNode* linkBefore(CNode* next, ARG_TYPE value)
    {
        CNode* node = newNode(next, next != nullptr ? next->pPrev : nullptr, value);
        if (node->pPrev != nullptr)
            node->pPrev->pNext = node;
        else
            m_pNodeHead = node;
        if (next != nullptr)
            next->pPrev = node;
        else
            m_pNodeTail = node;
        ++m_nCount;
        return node;
    }
    CNode* linkAfter(CNode* prev, ARG_TYPE value)
    {
        CNode* node = newNode(prev != nullptr ? prev->pNext : nullptr, prev, value);
        if (node->pNext != nullptr)
            node->pNext->pPrev = node;
        else
            m_pNodeTail = node;
        if (prev != nullptr)
            prev->pNext = node;
        else
            m_pNodeHead = node;
        ++m_nCount;
        return node;
    }
    void unlink(CNode* node)
    {
        if (node->pPrev != nullptr)
            node->pPrev->pNext = node->pNext;
        else
            m_pNodeHead = node->pNext;
        if (node->pNext != nullptr)
            node->pNext->pPrev = node->pPrev;
        else
            m_pNodeTail = node->pPrev;
        --m_nCount;
        freeNode(node);
    }

    CNode* m_pNodeHead = nullptr;
    CNode* m_pNodeTail = nullptr;
    INT_PTR m_nCount = 0;
};

// A list of object pointers. It does not own them: RemoveAll and the
// destructor leave the objects alone. Its archive form is the count
// (WriteCount) followed by each object in the persistent-object form.
class CObList : public CList<CObject*, CObject*> {
    DECLARE_SERIAL(CObList)
public:
    explicit CObList(INT_PTR nBlockSize = 10) : CList<CObject*, CObject*>(nBlockSize) {}
    using CList<CObject*, CObject*>::AddHead;
    using CList<CObject*, CObject*>::AddTail;
    // A null element (the list overloads would otherwise be ambiguous).
    POSITION AddHead(std::nullptr_t) { return AddHead(static_cast<CObject*>(nullptr)); }
    POSITION AddTail(std::nullptr_t) { return AddTail(static_cast<CObject*>(nullptr)); }
    void Serialize(CArchive& ar) override;
};

// A list of untyped pointers; it does not own them and has no archive form.
class CPtrList : public CList<void*, void*> {
    DECLARE_DYNAMIC(CPtrList)
public:
    explicit CPtrList(INT_PTR nBlockSize = 10) : CList<void*, void*>(nBlockSize) {}
    using CList<void*, void*>::AddHead;
    using CList<void*, void*>::AddTail;
    POSITION AddHead(std::nullptr_t) { return AddHead(static_cast<void*>(nullptr)); }
    POSITION AddTail(std::nullptr_t) { return AddTail(static_cast<void*>(nullptr)); }
    void Serialize(CArchive& ar) override;
};

// ---------------------------------------------------------------- CMap

// Hash of a key; overloadable per key type.
template <class ARG_KEY>
inline UINT HashKey(ARG_KEY key)
{
    if constexpr (std::is_pointer_v<std::decay_t<ARG_KEY>>) {
        auto v = reinterpret_cast<uintptr_t>(key);
        return static_cast<UINT>((v >> 4) ^ (v >> 32));
    } else {
        auto v = static_cast<uint64_t>(key);
        return static_cast<UINT>((v >> 4) ^ v ^ (v >> 32));
    }
}
UINT HashKey(const wchar_t* key);
UINT HashKey(const char* key);
inline UINT HashKey(const CString& key) { return HashKey(key.GetString()); }

template <class KEY, class ARG_KEY, class VALUE, class ARG_VALUE>
class CMap : public CObject {
protected:
    struct CAssoc {
        CAssoc* pNext;
        UINT nHashValue;
        KEY key;
        VALUE value;
    };

public:
    explicit CMap(INT_PTR nBlockSize = 10) : m_nBlockSize(nBlockSize) {}
    CMap(const CMap&) = delete;
    CMap& operator=(const CMap&) = delete;
    ~CMap() override { RemoveAll(); }

    INT_PTR GetCount() const { return m_nCount; }
    INT_PTR GetSize() const { return m_nCount; }
    BOOL IsEmpty() const { return m_nCount == 0; }

    BOOL Lookup(ARG_KEY key, VALUE& rValue) const
    {
        const CAssoc* assoc = find(key);
        if (assoc == nullptr)
            return FALSE;
        rValue = assoc->value;
        return TRUE;
    }
    // The value of key, inserted default-constructed when absent.
    VALUE& operator[](ARG_KEY key)
    {
        if (CAssoc* assoc = find(key))
            return assoc->value;
        if (m_buckets.empty() || m_nCount >= static_cast<INT_PTR>(m_buckets.size()) * 2)
            grow();
        UINT hash = HashKey(key);
        size_t b = hash % m_buckets.size();
        CAssoc* assoc = new CAssoc{m_buckets[b], hash, KEY(key), VALUE()};
        m_buckets[b] = assoc;
        ++m_nCount;
        return assoc->value;
    }
    void SetAt(ARG_KEY key, ARG_VALUE newValue) { (*this)[key] = newValue; }
    BOOL RemoveKey(ARG_KEY key)
    {
        if (m_buckets.empty())
            return FALSE;
        UINT hash = HashKey(key);
        CAssoc** link = &m_buckets[hash % m_buckets.size()];
        for (; *link != nullptr; link = &(*link)->pNext) {
            if ((*link)->nHashValue == hash && (*link)->key == key) {
                CAssoc* gone = *link;
                *link = gone->pNext;
                delete gone;
                --m_nCount;
                return TRUE;
            }
        }
        return FALSE;
    }
    void RemoveAll()
    {
        for (CAssoc*& head : m_buckets) {
            while (head != nullptr) {
                CAssoc* next = head->pNext;
                delete head;
                head = next;
            }
        }
        m_buckets.clear();
        m_nCount = 0;
    }

    // Walks every association once, in no particular order. Adding keys
    // during a walk may reorder it; removing the key just returned is safe.
    POSITION GetStartPosition() const
    {
        return m_nCount == 0 ? nullptr : BEFORE_START_POSITION;
    }
    void GetNextAssoc(POSITION& rNextPosition, KEY& rKey, VALUE& rValue) const
    {
        if (rNextPosition == nullptr)
            AfxThrowInvalidArgException();
        const CAssoc* assoc;
        if (rNextPosition == BEFORE_START_POSITION)
            assoc = nextFrom(0);
        else
            assoc = reinterpret_cast<const CAssoc*>(rNextPosition);
        if (assoc == nullptr)
            AfxThrowInvalidArgException();
        rKey = assoc->key;
        rValue = assoc->value;
        const CAssoc* next = assoc->pNext;
        if (next == nullptr)
            next = nextFrom(assoc->nHashValue % m_buckets.size() + 1);
        rNextPosition = reinterpret_cast<POSITION>(const_cast<CAssoc*>(next));
    }

    // Sizes the table for about that many keys (the table also grows by itself).
    void InitHashTable(UINT hashSize, BOOL = TRUE)
    {
        if (hashSize > m_buckets.size())
            rehash(hashSize);
    }
    UINT GetHashTableSize() const { return static_cast<UINT>(m_buckets.size()); }

protected:
    CAssoc* find(ARG_KEY key) const
    {
        if (m_buckets.empty())
            return nullptr;
        UINT hash = HashKey(key);
        for (CAssoc* a = m_buckets[hash % m_buckets.size()]; a != nullptr; a = a->pNext) {
            if (a->nHashValue == hash && a->key == key)
                return a;
        }
        return nullptr;
    }
    const CAssoc* nextFrom(size_t bucket) const
    {
        for (; bucket < m_buckets.size(); ++bucket) {
            if (m_buckets[bucket] != nullptr)
                return m_buckets[bucket];
        }
        return nullptr;
    }
    void grow() { rehash(m_buckets.empty() ? 17 : m_buckets.size() * 2 + 1); }
    void rehash(size_t size)
    {
        std::vector<CAssoc*> buckets(size, nullptr);
        for (CAssoc* head : m_buckets) {
            while (head != nullptr) {
                CAssoc* next = head->pNext;
                size_t b = head->nHashValue % size;
                head->pNext = buckets[b];
                buckets[b] = head;
                head = next;
            }
        }
        m_buckets.swap(buckets);
    }

    std::vector<CAssoc*> m_buckets;
    INT_PTR m_nCount = 0;
    INT_PTR m_nBlockSize;
};

class CMapPtrToPtr : public CMap<void*, void*, void*, void*> {
    DECLARE_DYNAMIC(CMapPtrToPtr)
public:
    explicit CMapPtrToPtr(INT_PTR nBlockSize = 10) : CMap<void*, void*, void*, void*>(nBlockSize) {}
};

class CMapWordToPtr : public CMap<WORD, WORD, void*, void*> {
    DECLARE_DYNAMIC(CMapWordToPtr)
public:
    explicit CMapWordToPtr(INT_PTR nBlockSize = 10) : CMap<WORD, WORD, void*, void*>(nBlockSize) {}
};

// Keys compare by their text, case-sensitively.
class CMapStringToPtr : public CMap<CString, LPCTSTR, void*, void*> {
    DECLARE_DYNAMIC(CMapStringToPtr)
public:
    explicit CMapStringToPtr(INT_PTR nBlockSize = 10) : CMap<CString, LPCTSTR, void*, void*>(nBlockSize) {}
};

class CMapStringToString : public CMap<CString, LPCTSTR, CString, LPCTSTR> {
    DECLARE_DYNAMIC(CMapStringToString)
public:
    explicit CMapStringToString(INT_PTR nBlockSize = 10) : CMap<CString, LPCTSTR, CString, LPCTSTR>(nBlockSize) {}
};

// ---------------------------------------------------------------- CArray

template <class TYPE, class ARG_TYPE = const TYPE&>
class CArray : public CObject {
    static_assert(!std::is_same_v<TYPE, bool>, "use BOOL elements");

public:
    CArray() = default;
    CArray(const CArray&) = delete;
    CArray& operator=(const CArray&) = delete;

    INT_PTR GetSize() const { return static_cast<INT_PTR>(m_data.size()); }
    INT_PTR GetCount() const { return static_cast<INT_PTR>(m_data.size()); }
    BOOL IsEmpty() const { return m_data.empty(); }
    INT_PTR GetUpperBound() const { return GetSize() - 1; }

    // New elements are value-initialised (zero for numbers and pointers).
    void SetSize(INT_PTR nNewSize, INT_PTR nGrowBy = -1)
    {
        if (nNewSize < 0)
            AfxThrowInvalidArgException();
        if (nGrowBy > 0)
            m_nGrowBy = nGrowBy;
        m_data.resize(static_cast<size_t>(nNewSize));
    }
    void FreeExtra() { m_data.shrink_to_fit(); }
    void RemoveAll() { m_data.clear(); }

    const TYPE& GetAt(INT_PTR nIndex) const { return m_data[checkedIndex(nIndex)]; }
    TYPE& GetAt(INT_PTR nIndex) { return m_data[checkedIndex(nIndex)]; }
    void SetAt(INT_PTR nIndex, ARG_TYPE newElement) { m_data[checkedIndex(nIndex)] = newElement; }
    const TYPE& ElementAt(INT_PTR nIndex) const { return m_data[checkedIndex(nIndex)]; }
    TYPE& ElementAt(INT_PTR nIndex) { return m_data[checkedIndex(nIndex)]; }
    const TYPE& operator[](INT_PTR nIndex) const { return m_data[checkedIndex(nIndex)]; }
    TYPE& operator[](INT_PTR nIndex) { return m_data[checkedIndex(nIndex)]; }

    // Null when empty.
    const TYPE* GetData() const { return m_data.empty() ? nullptr : m_data.data(); }
    TYPE* GetData() { return m_data.empty() ? nullptr : m_data.data(); }

    // Sets the element, growing the array when nIndex is past the end.
    void SetAtGrow(INT_PTR nIndex, ARG_TYPE newElement)
    {
        if (nIndex < 0)
            AfxThrowInvalidArgException();
        if (nIndex >= GetSize())
            m_data.resize(static_cast<size_t>(nIndex) + 1);
        m_data[static_cast<size_t>(nIndex)] = newElement;
    }
    INT_PTR Add(ARG_TYPE newElement)
    {
        m_data.push_back(TYPE(newElement));
        return GetSize() - 1;
    }
    INT_PTR Append(const CArray& src)
    {
        INT_PTR old = GetSize();
        if (&src == this) {
            std::vector<TYPE> copy(m_data);
            m_data.insert(m_data.end(), copy.begin(), copy.end());
        } else {
            m_data.insert(m_data.end(), src.m_data.begin(), src.m_data.end());
        }
        return old;
    }
    void Copy(const CArray& src)
    {
        if (&src != this)
            m_data = src.m_data;
    }

    // Inserts nCount copies at nIndex; an index past the end grows the array first.
    void InsertAt(INT_PTR nIndex, ARG_TYPE newElement, INT_PTR nCount = 1)
    {
        if (nIndex < 0 || nCount < 0)
            AfxThrowInvalidArgException();
        TYPE value(newElement);  // may refer into this array
        if (nIndex > GetSize())
            m_data.resize(static_cast<size_t>(nIndex));
        m_data.insert(m_data.begin() + nIndex, static_cast<size_t>(nCount), value);
    }
    void InsertAt(INT_PTR nStartIndex, const CArray* pNewArray)
    {
        if (pNewArray == nullptr || nStartIndex < 0)
            AfxThrowInvalidArgException();
        std::vector<TYPE> copy(pNewArray->m_data);
        if (nStartIndex > GetSize())
            m_data.resize(static_cast<size_t>(nStartIndex));
        m_data.insert(m_data.begin() + nStartIndex, copy.begin(), copy.end());
    }
    void RemoveAt(INT_PTR nIndex, INT_PTR nCount = 1)
    {
        if (nIndex < 0 || nCount < 0 || nIndex + nCount > GetSize())
            AfxThrowInvalidArgException();
        m_data.erase(m_data.begin() + nIndex, m_data.begin() + nIndex + nCount);
    }

    void Serialize(CArchive& ar) override
    {
        CObject::Serialize(ar);
        if (ar.IsStoring()) {
            ar.WriteCount(static_cast<DWORD_PTR>(m_data.size()));
            if (!m_data.empty())
                SerializeElements<TYPE>(ar, m_data.data(), GetSize());
        } else {
            DWORD_PTR n = ar.ReadCount();
            m_data.clear();
            // Grown in steps, so a damaged count fails at the archive's end
            // instead of allocating the whole count up front.
            const DWORD_PTR step = 4096;
            for (DWORD_PTR done = 0; done < n;) {
                DWORD_PTR chunk = n - done < step ? n - done : step;
                m_data.resize(static_cast<size_t>(done + chunk));
                SerializeElements<TYPE>(ar, m_data.data() + done, static_cast<INT_PTR>(chunk));
                done += chunk;
            }
        }
    }

protected:
    size_t checkedIndex(INT_PTR nIndex) const
    {
        if (nIndex < 0 || nIndex >= GetSize())
            AfxThrowInvalidArgException();
        return static_cast<size_t>(nIndex);
    }

    std::vector<TYPE> m_data;
    INT_PTR m_nGrowBy = -1;
};

class CByteArray : public CArray<BYTE, BYTE> {
    DECLARE_SERIAL(CByteArray)
};
class CWordArray : public CArray<WORD, WORD> {
    DECLARE_SERIAL(CWordArray)
};
class CDWordArray : public CArray<DWORD, DWORD> {
    DECLARE_SERIAL(CDWordArray)
};
class CUIntArray : public CArray<UINT, UINT> {
    DECLARE_DYNAMIC(CUIntArray)
};
// Pointer arrays do not own their elements.
class CPtrArray : public CArray<void*, void*> {
    DECLARE_DYNAMIC(CPtrArray)
public:
    void Serialize(CArchive& ar) override;
};
class CObArray : public CArray<CObject*, CObject*> {
    DECLARE_SERIAL(CObArray)
};

class CStringArray : public CArray<CString, const CString&> {
    DECLARE_SERIAL(CStringArray)
public:
    INT_PTR Add(const CString& s) { return CArray<CString, const CString&>::Add(s); }
    INT_PTR Add(LPCTSTR s) { return CArray<CString, const CString&>::Add(CString(s)); }
};

class CStringList : public CList<CString, const CString&> {
    DECLARE_SERIAL(CStringList)
public:
    explicit CStringList(INT_PTR nBlockSize = 10) : CList<CString, const CString&>(nBlockSize) {}
};
