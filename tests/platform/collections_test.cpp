// CObList / CPtrList positions, CMapPtrToPtr, CArray and the string containers.
#include "platform/afx.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace collections_test {

// A small object for lists and archives to carry. The list tests hold pointers to it, so an item
// has to outlive the list's use of it. Loading makes an object through the default constructor and
// then calls Serialize, which reads the same four bytes it wrote.
class CKItem : public CObject {
    DECLARE_SERIAL(CKItem)
public:
    CKItem() = default;
    explicit CKItem(int v) : m_iValue(v) {}
    void Serialize(CArchive& ar) override
    {
        if (ar.IsStoring())
            ar << m_iValue;
        else
            ar >> m_iValue;
    }
    int m_iValue = 0;
};
IMPLEMENT_SERIAL(CKItem, CObject, 1)

std::vector<int> values(const CObList& list)
{
    // GetNext returns the item at pos and moves pos to the next one, null after the tail. The
    // result is dereferenced, so the list must hold no null items.
    std::vector<int> out;
    for (POSITION pos = list.GetHeadPosition(); pos != nullptr;)
        out.push_back(static_cast<const CKItem*>(list.GetNext(pos))->m_iValue);
    return out;
}

std::vector<int> valuesBackwards(const CObList& list)
{
    // Follows the links from the tail, so comparing with values() shows a removal or insertion
    // that mended one direction only.
    std::vector<int> out;
    for (POSITION pos = list.GetTailPosition(); pos != nullptr;)
        out.push_back(static_cast<const CKItem*>(list.GetPrev(pos))->m_iValue);
    return out;
}

template <class Fn>
bool throwsInvalidArg(Fn fn)
{
    // The framework throws a pointer, which the catcher frees with Delete. Any other exception
    // passes through and fails the test.
    try {
        fn();
    } catch (CInvalidArgException* e) {
        e->Delete();
        return true;
    }
    return false;
}

TEST(ObList, PositionsStayValidThroughInsertsAndRemovals)
{
    CKItem items[8] = {CKItem(0), CKItem(1), CKItem(2), CKItem(3), CKItem(4), CKItem(5), CKItem(6), CKItem(7)};
    CObList list;
    EXPECT_TRUE(list.IsEmpty());
    POSITION p2 = list.AddTail(&items[2]);
    POSITION p4 = list.AddTail(&items[4]);
    list.AddHead(&items[0]);
    POSITION p3 = list.InsertBefore(p4, &items[3]);
    POSITION p1 = list.InsertAfter(list.GetHeadPosition(), &items[1]);
    list.InsertAfter(p4, &items[5]);
    EXPECT_EQ(values(list), (std::vector<int>{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(valuesBackwards(list), (std::vector<int>{5, 4, 3, 2, 1, 0}));

    list.RemoveAt(p2);  // the others keep their positions
    EXPECT_EQ(list.GetAt(p1), &items[1]);
    EXPECT_EQ(list.GetAt(p3), &items[3]);
    // Walks on a copy because GetNext changes its argument; with 2 gone, the step from 1 lands on
    // 3.
    POSITION walk = p1;
    list.GetNext(walk);
    EXPECT_EQ(walk, p3);
    list.SetAt(p3, &items[6]);
    EXPECT_EQ(values(list), (std::vector<int>{0, 1, 6, 4, 5}));

    EXPECT_EQ(list.RemoveHead(), &items[0]);
    EXPECT_EQ(list.RemoveTail(), &items[5]);
    EXPECT_EQ(list.GetHead(), &items[1]);
    EXPECT_EQ(list.GetTail(), &items[4]);
    EXPECT_EQ(list.GetCount(), 3);
    EXPECT_EQ(list.GetSize(), 3);
    // Removing the head and the tail keeps the ends linked.
    list.RemoveAt(list.GetHeadPosition());
    list.RemoveAt(list.GetTailPosition());
    EXPECT_EQ(list.GetHeadPosition(), list.GetTailPosition());
    EXPECT_EQ(values(list), (std::vector<int>{6}));
    EXPECT_EQ(valuesBackwards(list), (std::vector<int>{6}));
    list.RemoveAll();
    EXPECT_TRUE(list.IsEmpty());
    EXPECT_EQ(list.GetHeadPosition(), nullptr);
    // Null positions insert at the ends.
    list.InsertBefore(nullptr, &items[1]);
    list.InsertAfter(nullptr, &items[2]);
    EXPECT_EQ(values(list), (std::vector<int>{1, 2}));
}

TEST(ObList, FindFindIndexAndAppendingLists)
{
    CKItem a(1), b(2), c(3);
    CObList list;
    list.AddTail(&a);
    list.AddTail(&b);
    list.AddTail(&a);
    POSITION first = list.Find(&a);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, list.GetHeadPosition());
    // The search starts behind the position given, so passing one match finds the next, and
    // passing the last finds none.
    POSITION second = list.Find(&a, first);
    EXPECT_EQ(second, list.GetTailPosition());
    EXPECT_EQ(list.Find(&a, second), nullptr);
    EXPECT_EQ(list.Find(&c), nullptr);
    EXPECT_EQ(list.FindIndex(1), list.Find(&b));
    EXPECT_EQ(list.FindIndex(2), list.GetTailPosition());
    EXPECT_EQ(list.FindIndex(3), nullptr);
    EXPECT_EQ(list.FindIndex(-1), nullptr);

    CObList other;
    other.AddTail(&c);
    list.AddTail(&other);
    list.AddHead(&other);
    EXPECT_EQ(values(list), (std::vector<int>{3, 1, 2, 1, 3}));
    // Five items become ten: the walk has to end at the tail as it was before the first copy was
    // added.
    list.AddTail(&list);  // appending itself doubles it once
    EXPECT_EQ(list.GetCount(), 10);
}

TEST(ObList, EmptyListsAndNullPositionsThrowInsteadOfCrashing)
{
    CObList list;
    EXPECT_TRUE(throwsInvalidArg([&] { list.GetHead(); }));
    EXPECT_TRUE(throwsInvalidArg([&] { list.RemoveTail(); }));
    POSITION none = nullptr;
    EXPECT_TRUE(throwsInvalidArg([&] { list.GetNext(none); }));
    EXPECT_TRUE(throwsInvalidArg([&] { list.RemoveAt(nullptr); }));
    // The cast picks the overload that appends a whole list, where null is an error; a null item
    // is accepted.
    EXPECT_TRUE(throwsInvalidArg([&] { list.AddTail(static_cast<CObList*>(nullptr)); }));
}

TEST(ObList, ArchiveFormIsCountThenObjects)
{
    auto* shared = new CKItem(7);
    CObList list;
    list.AddTail(shared);
    list.AddTail(nullptr);
    list.AddTail(shared);
    CMemFile file;
    {
        // The block closes the archive, which flushes its buffer before the bytes are compared.
        CArchive ar(&file, CArchive::store);
        list.Serialize(ar);
    }
    // Count 3; then FFFF for a new class, schema 1, name length 6 and the name, and the value 7.
    // The null item is 0000. The class took number 1 and the object number 2, so the second use of
    // the object is just 0002.
    std::vector<BYTE> expected = {0x03, 0x00, 0xFF, 0xFF, 0x01, 0x00, 0x06, 0x00, 'C', 'K', 'I', 't', 'e', 'm',
                                  0x07, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02, 0x00};
    EXPECT_EQ(file.GetBytes(), expected);

    file.SeekToBegin();
    CObList back;
    {
        CArchive ar(&file, CArchive::load);
        back.Serialize(ar);
    }
    ASSERT_EQ(back.GetCount(), 3);
    EXPECT_EQ(static_cast<CKItem*>(back.GetHead())->m_iValue, 7);
    EXPECT_EQ(back.GetAt(back.FindIndex(1)), nullptr);
    EXPECT_EQ(back.GetHead(), back.GetTail());  // one object, read once
    // Loading made one new object for both ends, so it is deleted once; the stored original is a
    // separate object with its own delete.
    delete back.GetHead();
    delete shared;
}

TEST(PtrList, HoldsUntypedPointers)
{
    int a = 1, b = 2;
    CPtrList list(10);
    list.AddTail(&a);
    list.AddHead(&b);
    list.AddTail(nullptr);
    EXPECT_EQ(list.GetHead(), &b);
    EXPECT_EQ(list.GetAt(list.FindIndex(1)), &a);
    EXPECT_EQ(list.GetTail(), nullptr);
    EXPECT_EQ(list.Find(&a), list.FindIndex(1));
}

TEST(MapPtrToPtr, LookupSetRemoveAndWalk)
{
    CMapPtrToPtr map;
    // Sized once and not changed, so the addresses used as keys stay put. Values are i + 1, so key
    // 1234 gives 1235 and no stored value is null.
    std::vector<int> keys(5000);
    for (size_t i = 0; i < keys.size(); ++i)
        map.SetAt(&keys[i], reinterpret_cast<void*>(i + 1));
    EXPECT_EQ(map.GetCount(), 5000);
    void* value = nullptr;
    EXPECT_TRUE(map.Lookup(&keys[1234], value));
    EXPECT_EQ(value, reinterpret_cast<void*>(1235));
    int stranger = 0;
    EXPECT_FALSE(map.Lookup(&stranger, value));

    map[&keys[0]] = &stranger;  // replaces
    EXPECT_EQ(map.GetCount(), 5000);
    EXPECT_EQ(map[&keys[0]], &stranger);
    EXPECT_EQ(map[&stranger], nullptr);  // inserts an empty value
    EXPECT_EQ(map.GetCount(), 5001);
    EXPECT_TRUE(map.RemoveKey(&stranger));
    EXPECT_FALSE(map.RemoveKey(&stranger));

    // Each key once; removing the key just returned is allowed.
    std::map<void*, void*> seen;
    // GetNextAssoc has already moved pos on when it hands out a pair, so removing that key leaves
    // the walk intact. keys[10] is seen and then removed: 5000 seen, 4999 left.
    POSITION pos = map.GetStartPosition();
    while (pos != nullptr) {
        void* k;
        void* v;
        map.GetNextAssoc(pos, k, v);
        EXPECT_TRUE(seen.emplace(k, v).second);
        if (k == &keys[10])
            map.RemoveKey(k);
    }
    EXPECT_EQ(seen.size(), 5000u);
    EXPECT_EQ(seen[&keys[4999]], reinterpret_cast<void*>(5000));
    EXPECT_EQ(map.GetCount(), 4999);
    map.RemoveAll();
    EXPECT_TRUE(map.IsEmpty());
    EXPECT_EQ(map.GetStartPosition(), nullptr);
}

TEST(MapStringToString, KeysCompareByText)
{
    CMapStringToString map;
    map.SetAt(L"Speed", L"10");
    CString key(L"Spe");
    key += L"ed";
    CString value;
    EXPECT_TRUE(map.Lookup(key, value));  // another buffer, same text
    EXPECT_EQ(value, CString(L"10"));
    EXPECT_FALSE(map.Lookup(L"speed", value));
    map[L"Power"] = L"80";
    POSITION pos = map.GetStartPosition();
    CString k, v;
    int n = 0;
    while (pos != nullptr) {
        map.GetNextAssoc(pos, k, v);
        ++n;
    }
    EXPECT_EQ(n, 2);
}

TEST(Array, GrowsInsertsRemovesAndChecksIndices)
{
    CArray<int, int> a;
    // Three zeros, then 5 at index 3. Two nines in front give 9 9 0 0 0 5, and the two writes turn
    // it into 9 9 1 2 0 5; removing three from index 1 leaves 9 0 5.
    a.SetSize(3);
    EXPECT_EQ(a.GetSize(), 3);
    EXPECT_EQ(a[2], 0);
    EXPECT_EQ(a.Add(5), 3);
    a.InsertAt(0, 9, 2);
    a.SetAt(2, 1);
    a.ElementAt(3) = 2;
    EXPECT_EQ(std::vector<int>(a.GetData(), a.GetData() + a.GetSize()), (std::vector<int>{9, 9, 1, 2, 0, 5}));
    a.RemoveAt(1, 3);
    EXPECT_EQ(std::vector<int>(a.GetData(), a.GetData() + a.GetCount()), (std::vector<int>{9, 0, 5}));
    // Size 3 grows to 6 with zeros at 3 and 4, then inserting at 8 fills 6 and 7 and makes 9.
    a.SetAtGrow(5, 8);
    EXPECT_EQ(a.GetUpperBound(), 5);
    EXPECT_EQ(a.GetAt(4), 0);
    a.InsertAt(8, 1);  // past the end: grows first
    EXPECT_EQ(a.GetSize(), 9);

    EXPECT_TRUE(throwsInvalidArg([&] { a.GetAt(9); }));
    EXPECT_TRUE(throwsInvalidArg([&] { a[-1]; }));
    // Index 8 is the last one, so a count of 2 reaches past the end.
    EXPECT_TRUE(throwsInvalidArg([&] { a.RemoveAt(8, 2); }));
    EXPECT_TRUE(throwsInvalidArg([&] { a.SetSize(-1); }));
    a.RemoveAll();
    EXPECT_EQ(a.GetData(), nullptr);
}

TEST(Array, ArchiveFormsOfTypedArrays)
{
    CDWordArray dw;
    dw.Add(0x01020304);
    dw.Add(5);
    CStringArray strings;
    strings.Add(L"\u4E2D");
    strings.Add(CString(L"ab"));
    CMemFile file;
    {
        CArchive ar(&file, CArchive::store);
        dw.Serialize(ar);
        strings.Serialize(ar);
    }
    // Each array starts with a two-byte count. Numbers follow low byte first; a string is FF FE
    // FF, its length in characters, then two bytes for each character.
    std::vector<BYTE> expected = {0x02, 0x00, 0x04, 0x03, 0x02, 0x01, 0x05, 0x00, 0x00, 0x00,
                                  0x02, 0x00, 0xFF, 0xFE, 0xFF, 0x01, 0x2D, 0x4E,
                                  0xFF, 0xFE, 0xFF, 0x02, 'a', 0x00, 'b', 0x00};
    EXPECT_EQ(file.GetBytes(), expected);

    file.SeekToBegin();
    CDWordArray dwBack;
    CStringArray stringsBack;
    // Loading replaces the contents: this entry is gone and two remain, not three.
    stringsBack.Add(L"old");
    CArchive ar(&file, CArchive::load);
    dwBack.Serialize(ar);
    stringsBack.Serialize(ar);
    ASSERT_EQ(dwBack.GetSize(), 2);
    EXPECT_EQ(dwBack[0], 0x01020304u);
    ASSERT_EQ(stringsBack.GetSize(), 2);
    EXPECT_EQ(stringsBack[0], CString(L"\u4E2D"));
    EXPECT_EQ(stringsBack[1], CString(L"ab"));
}

} // namespace collections_test
