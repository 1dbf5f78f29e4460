// CArchive: byte layouts worked out by hand, object graphs, string forms,
// counts and damaged archives.
#include "platform/afx.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace archive_test {

using Bytes = std::vector<BYTE>;

// Test objects do not own each other; every live one is tracked so a test
// can free whatever a (possibly damaged) archive produced.
std::set<CObject*>& live()
{
    // Being local to the function, the set is built on first use and exists before the first
    // object registers itself.
    static std::set<CObject*> objects;
    return objects;
}

void freeAll()
{
    // Each destructor erases its object from live(), which would invalidate the iterator of a loop
    // over that same set. After the swap the loop walks a private copy and the erasures find
    // nothing to remove.
    std::set<CObject*> all;
    all.swap(live());
    for (CObject* ob : all)
        delete ob;
}

class CKTest : public CObject {
    // The macro also declares the typed extraction operator that lets the tests write ar >> p1
    // with a CKTest pointer. Loading creates objects through the default constructor, so that one
    // must stay.
    DECLARE_SERIAL(CKTest)
public:
    CKTest() { live().insert(this); }
    explicit CKTest(int32_t v) : m_iValue(v) { live().insert(this); }
    ~CKTest() override { live().erase(this); }
    void Serialize(CArchive& ar) override
    {
        if (ar.IsStoring())
            ar << m_iValue;
        else
            ar >> m_iValue;
    }
    int32_t m_iValue = 0;
};
// Schema 1 is the word that follows the new-class tag in the stored bytes. Without
// VERSIONABLE_SCHEMA a file with another number is refused with badSchema before Serialize runs.
IMPLEMENT_SERIAL(CKTest, CObject, 1)

// A node with a value, a list of children and a link to any object.
class CKTestNode : public CObject {
    DECLARE_SERIAL(CKTestNode)
public:
    CKTestNode() { live().insert(this); }
    ~CKTestNode() override { live().erase(this); }
    // The order is value, link, children, and both directions must keep it. Reading the link runs
    // the linked object's own Serialize to its end before this node's children are read, so a
    // chain of links nests one call level per node.
    void Serialize(CArchive& ar) override
    {
        if (ar.IsStoring()) {
            ar << m_dValue;
            ar << m_pLink;
        } else {
            ar >> m_dValue;
            ar >> m_pLink;
        }
        // The list tests the archive's direction itself, so one call serves both storing and
        // loading.
        m_children.Serialize(ar);
    }
    double m_dValue = 0;
    // The node does not own its link or its children. They may be shared or point back up the
    // tree, and deleting them here would free objects twice; freeAll releases them instead.
    CObject* m_pLink = nullptr;
    CObList m_children;
};
IMPLEMENT_SERIAL(CKTestNode, CObject, 1)

class CKVersioned : public CObject {
    DECLARE_SERIAL(CKVersioned)
public:
    CKVersioned() { live().insert(this); }
    ~CKVersioned() override { live().erase(this); }
    void Serialize(CArchive& ar) override
    {
        if (ar.IsStoring()) {
            ar << m_iExtra;
        } else {
            // The schema is kept in a member because the call yields it once: CArchive resets it
            // to -1 after handing it out. A second call in the same Serialize would not see the
            // stored number.
            m_nLoadedSchema = ar.GetObjectSchema();
            // A file of schema 1 holds no extra field, so nothing is read and m_iExtra keeps its
            // initial 7. Reading unconditionally would take bytes that belong to whatever follows.
            if (m_nLoadedSchema >= 2)
                ar >> m_iExtra;
        }
    }
    int32_t m_iExtra = 7;
    UINT m_nLoadedSchema = 0;
};
// The flag lets Serialize receive objects of other schema numbers instead of having the archive
// refuse them. Raising the number needs a matching branch in Serialize for files stored before.
IMPLEMENT_SERIAL(CKVersioned, CObject, VERSIONABLE_SCHEMA | 2)

// A class that is not serialisable, to be named in a damaged archive.
class CKPlain : public CObject {
    DECLARE_DYNAMIC(CKPlain)
};
// The class has runtime information, so it has a name and can be type-checked, but the archive
// cannot create it. Its schema is 0xFFFF, the number that the damaged case naming CKPlain stores.
IMPLEMENT_DYNAMIC(CKPlain, CObject)

template <class Fn>
Bytes store(Fn fn)
{
    CMemFile file;
    {
        CArchive ar(&file, CArchive::store);
        fn(ar);
        // The archive buffers its output, so the bytes must be flushed by Close before GetBytes
        // looks at the file. The scope also ends the archive while its file still exists.
        ar.Close();
    }
    return file.GetBytes();
}

// Runs fn on a loading archive over the bytes; answers the cause of the
// CArchiveException it throws, or -1 when it throws none.
template <class Fn>
int loadCause(const Bytes& bytes, Fn fn)
{
    // CMemFile works on the caller's buffer through a non-const pointer, so it gets a copy that
    // outlives both file and archive. They are destroyed in reverse order: archive, file, bytes.
    Bytes copy = bytes;
    CMemFile file(copy.empty() ? nullptr : copy.data(), static_cast<UINT>(copy.size()));
    CArchive ar(&file, CArchive::load);
    try {
        fn(ar);
    } catch (CArchiveException* e) {
        // The exception is thrown by pointer and Delete frees it, so the cause is copied out
        // first. Other exception types are not caught here and fail the test that called.
        int cause = e->m_cause;
        e->Delete();
        return cause;
    }
    return -1;
}

// For input that must load without an exception. An ASSERT inside fn leaves only fn, so the
// calling test still goes on to its freeAll.
template <class Fn>
void load(const Bytes& bytes, Fn fn)
{
    EXPECT_EQ(loadCause(bytes, fn), -1);
}

Bytes cat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// The start of a stored CKTest when its class is new to the archive: the new-class tag 0xFFFF,
// schema 1, name length 6, then the name without a terminator. The object's four data bytes follow
// directly.
const Bytes kTestClass = {0xFF, 0xFF, 0x01, 0x00, 0x06, 0x00, 'C', 'K', 'T', 'e', 's', 't'};

TEST(Archive, PersistentObjectTagsByHand)
{
    auto* a = new CKTest(0x11223344);
    auto* b = new CKTest(0x55);
    auto* c = new CKTest(-1);
    Bytes bytes = store([&](CArchive& ar) {
        ar << a;                                // new class (index 1), object index 2
        ar << b;                                // class back-reference, object index 3
        ar << a;                                // object back-reference
        ar << static_cast<CObject*>(nullptr);  // null tag
        ar.WriteObject(c);                      // object index 4
        ar << b;
    });
    // Tags are little-endian words. 0x8000 plus a class index announces a new object of a known
    // class, so b begins with 01 80. A plain index stands for an object already stored: 02 00 is a
    // again and 03 00 is b. Classes and objects share one numbering, and null is 0.
    Bytes expected = cat({kTestClass,
                          {0x44, 0x33, 0x22, 0x11},
                          {0x01, 0x80, 0x55, 0x00, 0x00, 0x00},
                          {0x02, 0x00},
                          {0x00, 0x00},
                          {0x01, 0x80, 0xFF, 0xFF, 0xFF, 0xFF},
                          {0x03, 0x00}});
    EXPECT_EQ(bytes, expected);

    load(bytes, [&](CArchive& ar) {
        CKTest *p1 = nullptr, *p2 = nullptr, *p3 = nullptr, *p5 = nullptr, *p6 = nullptr;
        // This pointer starts out non-null so that the check below proves the null tag really
        // overwrites it.
        CObject* p4 = a;
        ar >> p1 >> p2 >> p3 >> p4 >> p5 >> p6;
        ASSERT_NE(p1, nullptr);
        ASSERT_NE(p2, nullptr);
        EXPECT_EQ(p1->m_iValue, 0x11223344);
        EXPECT_EQ(p2->m_iValue, 0x55);
        // The same address is expected, not just an equal value: a back-reference must yield the
        // object already read.
        EXPECT_EQ(p3, p1);
        EXPECT_EQ(p4, nullptr);
        EXPECT_EQ(p5->m_iValue, -1);
        EXPECT_EQ(p6, p2);
    });
    freeAll();
}

TEST(Archive, BigIndicesUseTheEscapedTag)
{
    // 0x7FFF objects: the class takes index 1, the objects 2 .. 0x8000, so
    // the last ones and their back-references need the 0x7FFF escape.
    std::vector<CKTest*> obs;
    // Object i gets index i + 2, so obs[0x7FFC] has 0x7FFE, the largest index that fits a plain
    // tag, and the last object, i = 0x7FFE, has 0x8000.
    for (int i = 0; i < 0x7FFF; ++i)
        obs.push_back(new CKTest(i));
    auto* extra = new CKVersioned;
    auto* other = new CKVersioned;
    Bytes bytes = store([&](CArchive& ar) {
        for (CKTest* ob : obs)
            ar << ob;
        ar << obs.back();  // index 0x8000
        ar << obs[0x7FFC];  // index 0x7FFE
        ar << extra;        // new class, index 0x8001
        ar << extra;        // object 0x8002
        ar << other;        // class back-reference with a big index
    });
    // The escape is the word 0x7FFF followed by a 32-bit index, whose top bit marks a class. Class
    // 0x8001 is therefore the number 0x80008001, stored as 01 80 00 80. New-class tags need no
    // index and stay short.
    Bytes expectedTail = {0xFF, 0x7F, 0x00, 0x80, 0x00, 0x00,  // object 0x8000
                          0xFE, 0x7F,                          // object 0x7FFE
                          0xFF, 0xFF, 0x02, 0x00, 0x0B, 0x00, 'C', 'K', 'V', 'e', 'r', 's', 'i', 'o', 'n', 'e', 'd',
                          0x07, 0x00, 0x00, 0x00,
                          0xFF, 0x7F, 0x02, 0x80, 0x00, 0x00,  // object 0x8002
                          0xFF, 0x7F, 0x01, 0x80, 0x00, 0x80,  // class 0x8001
                          0x07, 0x00, 0x00, 0x00};
    ASSERT_GE(bytes.size(), expectedTail.size());
    EXPECT_EQ(Bytes(bytes.end() - static_cast<std::ptrdiff_t>(expectedTail.size()), bytes.end()), expectedTail);
    load(bytes, [&](CArchive& ar) {
        // The leading objects must be read first, because indices are handed out in reading order
        // and the references behind them would otherwise name nothing.
        std::vector<CObject*> read(0x7FFF);
        for (CObject*& ob : read)
            ar >> ob;
        CObject *last = nullptr, *mid = nullptr, *v1 = nullptr, *v2 = nullptr, *v3 = nullptr;
        ar >> last >> mid >> v1 >> v2 >> v3;
        EXPECT_EQ(last, read.back());
        EXPECT_EQ(mid, read[0x7FFC]);
        EXPECT_EQ(static_cast<CKTest*>(read[1234])->m_iValue, 1234);
        EXPECT_EQ(v1, v2);
        EXPECT_NE(v3, v1);
        EXPECT_TRUE(v3->IsKindOf(RUNTIME_CLASS(CKVersioned)));
    });
    freeAll();
}

// A tree of nodes with repeated classes, a shared leaf, a null child and a
// link back up to the root.
CKTestNode* makeGraph(CKTest*& shared)
{
    // Stored from the root, the class takes index 1, the root 2 and the first child 3. That
    // child's link brings in CKTest as 4 and the shared leaf as 5. Later uses of the leaf are
    // written as 05 00, and the second child's link to the root as 02 00.
    auto* root = new CKTestNode;
    root->m_dValue = 1.5;
    shared = new CKTest(42);
    for (int i = 0; i < 3; ++i) {
        auto* child = new CKTestNode;
        child->m_dValue = 10 + i;
        // The second child refers to the root while the root's own Serialize is still running.
        // This works only because an object gets its index before its contents are stored or
        // loaded; otherwise the cycle would never end.
        child->m_pLink = i == 1 ? static_cast<CObject*>(root) : shared;
        child->m_children.AddTail(new CKTest(100 + i));
        child->m_children.AddTail(nullptr);
        root->m_children.AddTail(child);
    }
    root->m_children.AddTail(shared);
    return root;
}

TEST(Archive, ObjectGraphRoundTripKeepsIdentity)
{
    CKTest* shared = nullptr;
    CKTestNode* root = makeGraph(shared);
    Bytes bytes = store([&](CArchive& ar) { ar << root; });
    // The originals are freed before loading, so the final count of live objects covers only what
    // the archive created. The pointers root and shared must not be used after this.
    freeAll();

    load(bytes, [&](CArchive& ar) {
        CKTestNode* back = nullptr;
        ar >> back;
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->m_dValue, 1.5);
        ASSERT_EQ(back->m_children.GetCount(), 4);
        POSITION pos = back->m_children.GetHeadPosition();
        // The last element is the shared leaf itself, which gives the loop an address to compare
        // the children's links with.
        CKTest* sharedBack = static_cast<CKTest*>(back->m_children.GetTail());
        EXPECT_EQ(sharedBack->m_iValue, 42);
        for (int i = 0; i < 3; ++i) {
            auto* child = static_cast<CKTestNode*>(back->m_children.GetNext(pos));
            ASSERT_TRUE(child->IsKindOf(RUNTIME_CLASS(CKTestNode)));
            EXPECT_EQ(child->m_dValue, 10 + i);
            EXPECT_EQ(child->m_pLink, i == 1 ? static_cast<CObject*>(back) : sharedBack);
            ASSERT_EQ(child->m_children.GetCount(), 2);
            EXPECT_EQ(static_cast<CKTest*>(child->m_children.GetHead())->m_iValue, 100 + i);
            EXPECT_EQ(child->m_children.GetTail(), nullptr);
        }
        // Everything read: root, 3 children, 3 leaves, the shared leaf.
        EXPECT_EQ(live().size(), 8u);
    });
    freeAll();
}

TEST(Archive, ExpectedClassAndSchemaAreChecked)
{
    auto* t = new CKTest(5);
    Bytes bytes = store([&](CArchive& ar) { ar << t; });

    // Asking for a node gets a CKTest: badClass.
    EXPECT_EQ(loadCause(bytes, [](CArchive& ar) { ar.ReadObject(RUNTIME_CLASS(CKTestNode)); }),
              CArchiveException::badClass);
    // The stored schema is 1; a stored 2 is refused.
    Bytes wrongSchema = bytes;
    // Bytes 0 and 1 are the new-class tag, so byte 2 is the low byte of the schema word.
    wrongSchema[2] = 2;
    // With a null class the archive accepts any object type, so the schema is the only thing left
    // to object to.
    EXPECT_EQ(loadCause(wrongSchema, [](CArchive& ar) { ar.ReadObject(nullptr); }), CArchiveException::badSchema);
    freeAll();
}

TEST(Archive, VersionableSchemaReachesSerialize)
{
    auto* v = new CKVersioned;
    v->m_iExtra = 9;
    Bytes bytes = store([&](CArchive& ar) { ar << v; });
    // Stored with the schema number alone.
    EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 4), (Bytes{0xFF, 0xFF, 0x02, 0x00}));

    load(bytes, [](CArchive& ar) {
        CKVersioned* back = nullptr;
        ar >> back;
        EXPECT_EQ(back->m_nLoadedSchema, 2u);
        EXPECT_EQ(back->m_iExtra, 9);
        // Once the object has been read there is no current schema any more, and the archive
        // answers -1.
        EXPECT_EQ(ar.GetObjectSchema(), static_cast<UINT>(-1));
    });
    // An older file of schema 1 without the extra field.
    Bytes old = {0xFF, 0xFF, 0x01, 0x00, 0x0B, 0x00, 'C', 'K', 'V', 'e', 'r', 's', 'i', 'o', 'n', 'e', 'd'};
    load(old, [](CArchive& ar) {
        CKVersioned* back = nullptr;
        ar >> back;
        EXPECT_EQ(back->m_nLoadedSchema, 1u);
        EXPECT_EQ(back->m_iExtra, 7);
    });
    freeAll();
}

TEST(Archive, DamagedArchivesThrowCleanly)
{
    struct Case {
        const char* what;
        Bytes bytes;
        int cause;
    };
    // All 64 announced name bytes are present, so the refusal concerns the name and cannot be an
    // early end of the data.
    const Bytes longName = [] {
        Bytes b = {0xFF, 0xFF, 0x01, 0x00, 0x40, 0x00};
        b.insert(b.end(), 64, 'A');
        return b;
    }();
    // In the cases that begin with kTestClass and four data bytes, the first object loads properly
    // and takes index 2, its class index 1. The tag 0x8002 then names an object where a class is
    // needed, and 0x0001 a class where an object is needed. The big-index cases test the same
    // lookup behind the 0x7FFF escape.
    const Case cases[] = {
        {"empty", {}, CArchiveException::endOfFile},
        {"half a tag", {0xFF}, CArchiveException::endOfFile},
        {"class name cut", {0xFF, 0xFF, 0x01, 0x00, 0x06, 0x00, 'C', 'K'}, CArchiveException::endOfFile},
        {"object data cut", cat({kTestClass, {0x01, 0x02}}), CArchiveException::endOfFile},
        {"unknown class", {0xFF, 0xFF, 0x01, 0x00, 0x04, 0x00, 'C', 'K', 'N', 'o'}, CArchiveException::badClass},
        {"class name of 64 bytes", longName, CArchiveException::badClass},
        {"class without archive form", {0xFF, 0xFF, 0xFF, 0xFF, 0x07, 0x00, 'C', 'K', 'P', 'l', 'a', 'i', 'n'},
         CArchiveException::badClass},
        {"class index never defined", {0x05, 0x80}, CArchiveException::badIndex},
        {"class index 0", {0x00, 0x80}, CArchiveException::badIndex},
        {"object index never defined", {0x07, 0x00}, CArchiveException::badIndex},
        {"class index naming an object", cat({kTestClass, {1, 0, 0, 0}, {0x02, 0x80}}), CArchiveException::badIndex},
        {"object index naming a class", cat({kTestClass, {1, 0, 0, 0}, {0x01, 0x00}}), CArchiveException::badIndex},
        {"big object index", {0xFF, 0x7F, 0x00, 0x00, 0x00, 0x40}, CArchiveException::badIndex},
        {"big class index", {0xFF, 0x7F, 0x09, 0x00, 0x00, 0x80}, CArchiveException::badIndex},
    };
    for (const Case& c : cases) {
        // Objects are read until the archive throws; the first throw counts.
        EXPECT_EQ(loadCause(c.bytes,
                            [](CArchive& ar) {
                                // The loop has no exit of its own and ends by the exception. Cases
                                // with a sound first object fail in the second round.
                                for (;;)
                                    ar.ReadObject(nullptr);
                            }),
                  c.cause)
            << c.what;
        // Some cases create a complete object before they throw, and it must not be counted in the
        // next case or in the check after the loop.
        freeAll();
    }
    // The half-read object is freed by the archive, not handed out.
    loadCause(cat({kTestClass, {0x01, 0x02}}), [](CArchive& ar) { ar.ReadObject(nullptr); });
    // freeAll is deliberately not called before this check. CKTest needs four data bytes and gets
    // two, so it is created and registered before its Serialize throws.
    EXPECT_TRUE(live().empty());
}

TEST(Archive, EveryTruncationAndByteDamageOfAGraphFailsCleanly)
{
    CKTest* shared = nullptr;
    CKTestNode* root = makeGraph(shared);
    Bytes bytes = store([&](CArchive& ar) { ar << root; });
    freeAll();

    // The complete archive is left out, so every length tried is too short. None of them may be
    // reported as a bad class or index, since the bytes that are there are sound.
    for (size_t len = 0; len < bytes.size(); ++len) {
        Bytes cut(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(len));
        EXPECT_EQ(loadCause(cut, [](CArchive& ar) { ar.ReadObject(nullptr); }), CArchiveException::endOfFile)
            << len;
        freeAll();
    }
    // Any single damaged byte either still loads or throws an archive
    // exception; the sanitizers watch for the rest.
    const BYTE values[] = {0x00, 0x01, 0x7F, 0x80, 0xFE, 0xFF};
    // The cause is ignored because many damaged bytes, such as those inside a double, still give a
    // valid archive. An exception of another type would escape loadCause and fail the test.
    for (size_t at = 0; at < bytes.size(); ++at) {
        for (BYTE v : values) {
            Bytes damaged = bytes;
            damaged[at] = v;
            loadCause(damaged, [](CArchive& ar) {
                ar.ReadObject(nullptr);
                BYTE rest[16];
                // Damage can make the object end early, so reading goes on behind it. Read returns
                // a short count at the end of the data instead of throwing.
                ar.Read(rest, sizeof rest);
            });
            freeAll();
        }
    }
}

TEST(Archive, HugeLengthsAndCountsFailAtTheEnd)
{
    // A string claiming 0xFFFFFFF0 wide characters with four bytes behind it.
    Bytes str = {0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xF0, 0xFF, 0xFF, 0xFF, 'a', 0, 'b', 0};
    // The claimed length is 0x1FFFFFFE0 bytes, more than 32 bits can hold. The expected cause
    // requires that the missing data is noticed, rather than a wrapped size or a failed
    // allocation.
    EXPECT_EQ(loadCause(str, [](CArchive& ar) { CString s; ar >> s; }), CArchiveException::endOfFile);
    // A list claiming 0x7FFFFFFF elements with one null element behind it.
    Bytes list = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F, 0x00, 0x00};
    // The first element is a valid null tag, so the failure comes when the second one is read. The
    // count alone must not lead to a reservation of that size.
    EXPECT_EQ(loadCause(list, [](CArchive& ar) { CObList l; l.Serialize(ar); }), CArchiveException::endOfFile);
    Bytes array = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F, 1, 2, 3, 4};
    // Here the elements are plain numbers of four bytes, so the claim is 0x1FFFFFFFC bytes and
    // again exceeds 32 bits, with a single element present.
    EXPECT_EQ(loadCause(array, [](CArchive& ar) { CDWordArray a; a.Serialize(ar); }), CArchiveException::endOfFile);
}

TEST(Archive, DeepNestingIsRefusedBeforeTheStackRunsOut)
{
    // Node 1 holds node 2 as its link, which holds node 3, ... without end.
    Bytes bytes = {0xFF, 0xFF, 0x01, 0x00, 0x0A, 0x00, 'C', 'K', 'T', 'e', 's', 't', 'N', 'o', 'd', 'e'};
    // Each repetition opens one more node through the link of the node before it: two bytes of
    // class tag 0x8001 and eight of double. No children are ever reached.
    Bytes nested = {0x01, 0x80, 0, 0, 0, 0, 0, 0, 0, 0};  // the link's class tag, then its double
    bytes.insert(bytes.end(), 8, 0);  // the first node's double
    for (int i = 0; i < 5000; ++i)
        bytes.insert(bytes.end(), nested.begin(), nested.end());
    // The cause tells the depth limit apart from running out of data: without a limit, 5000 levels
    // would either exhaust the stack or end in endOfFile.
    EXPECT_EQ(loadCause(bytes, [](CArchive& ar) { ar.ReadObject(nullptr); }), CArchiveException::genericException);
    // Every node of the chain was only half read, so all of them must have been freed while the
    // exception passed up through the nested reads.
    EXPECT_TRUE(live().empty());
    freeAll();
}

TEST(Archive, NumbersAreLittleEndianWithFixedWidths)
{
    Bytes bytes = store([](CArchive& ar) {
        ar << static_cast<BYTE>(0xAB) << static_cast<WORD>(0x1234) << static_cast<DWORD>(0x89ABCDEF);
        // wchar_t is stored as two bytes whatever its size in memory, so U+4E2D becomes 2D 4E.
        ar << static_cast<LONG>(-2) << static_cast<short>(-3) << 'x' << L'\u4E2D';
        // bool takes one byte but BOOL four, so changing one into the other in a Serialize shifts
        // everything behind it.
        ar << 1.0f << 1.0 << true << static_cast<BOOL>(TRUE) << static_cast<LONGLONG>(-1);
    });
    Bytes expected = {0xAB, 0x34, 0x12, 0xEF, 0xCD, 0xAB, 0x89, 0xFE, 0xFF, 0xFF, 0xFF, 0xFD, 0xFF, 'x', 0x2D, 0x4E,
                      0x00, 0x00, 0x80, 0x3F, 0, 0, 0, 0, 0, 0, 0xF0, 0x3F, 0x01, 0x01, 0, 0, 0,
                      0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    EXPECT_EQ(bytes, expected);
    load(bytes, [](CArchive& ar) {
        BYTE by;
        WORD w;
        DWORD dw;
        LONG l;
        short s;
        char c;
        wchar_t wc;
        float f;
        double d;
        bool b;
        BOOL B;
        LONGLONG ll;
        // The variable's type selects the width that is read. The sequence must therefore repeat
        // the stored types exactly, not just types that can hold the values.
        ar >> by >> w >> dw >> l >> s >> c >> wc >> f >> d >> b >> B >> ll;
        EXPECT_EQ(by, 0xAB);
        EXPECT_EQ(w, 0x1234);
        EXPECT_EQ(dw, 0x89ABCDEFu);
        EXPECT_EQ(l, -2);
        EXPECT_EQ(s, -3);
        EXPECT_EQ(c, 'x');
        EXPECT_EQ(wc, L'\u4E2D');
        EXPECT_EQ(f, 1.0f);
        EXPECT_EQ(d, 1.0);
        EXPECT_TRUE(b);
        EXPECT_EQ(B, TRUE);
        EXPECT_EQ(ll, -1);
    });
    EXPECT_EQ(loadCause(bytes,
                        [](CArchive& ar) {
                            // The numbers above add up to 41 bytes, so the next read starts
                            // exactly at the end and finds nothing.
                            BYTE skip[41];
                            ar.EnsureRead(skip, sizeof skip);
                            BYTE more;
                            ar >> more;
                        }),
              CArchiveException::endOfFile);
}

TEST(Archive, CountsWithEscapes)
{
    // The word 0xFFFF announces a 32-bit count, so the count 0xFFFF itself needs the long form: FF
    // FF, then FF FF 00 00. 0xFFFE is the largest short one.
    const struct {
        DWORD_PTR count;
        Bytes bytes;
    } cases[] = {
        {0, {0x00, 0x00}},
        {0xFFFE, {0xFE, 0xFF}},
        {0xFFFF, {0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00}},
        {0x12345, {0xFF, 0xFF, 0x45, 0x23, 0x01, 0x00}},
    };
    for (const auto& c : cases) {
        Bytes bytes = store([&](CArchive& ar) { ar.WriteCount(c.count); });
        EXPECT_EQ(bytes, c.bytes) << c.count;
        load(bytes, [&](CArchive& ar) { EXPECT_EQ(ar.ReadCount(), c.count); });
    }
}

TEST(Archive, StringFormsByHand)
{
    // The two lengths reach the longer length fields: 300 (0x12C) no longer fits a byte, and 70000
    // (0x11170) no longer fits a word.
    const std::wstring s300(300, L'a');
    const std::wstring s70000(70000, L'b');
    // A wide string starts with the mark FF FE FF, a narrow one directly with its length. The
    // length is one byte, or FF and a word, or FF FF FF and a 32-bit number. Wide lengths count
    // 16-bit units, so the character beyond the first plane has length 2. Only the prefix is
    // compared byte by byte; reading back checks the rest.
    const struct {
        const char* what;
        std::function<void(CArchive&)> write;
        Bytes prefix;
        std::wstring text;
    } cases[] = {
        {"wide", [](CArchive& ar) { ar << CString(L"ab"); }, {0xFF, 0xFE, 0xFF, 0x02, 'a', 0, 'b', 0}, L"ab"},
        {"wide empty", [](CArchive& ar) { ar << CString(); }, {0xFF, 0xFE, 0xFF, 0x00}, L""},
        {"wide non-ASCII", [](CArchive& ar) { ar << CString(L"\u4E2D\u6587"); },
         {0xFF, 0xFE, 0xFF, 0x02, 0x2D, 0x4E, 0x87, 0x65}, L"\u4E2D\u6587"},
        {"wide beyond the first plane", [](CArchive& ar) { ar << CString(L"\U0001F600"); },
         {0xFF, 0xFE, 0xFF, 0x02, 0x3D, 0xD8, 0x00, 0xDE}, L"\U0001F600"},
        {"wide 300", [&](CArchive& ar) { ar << CString(s300.c_str()); }, {0xFF, 0xFE, 0xFF, 0xFF, 0x2C, 0x01, 'a', 0}, s300},
        {"wide 70000", [&](CArchive& ar) { ar << CString(s70000.c_str()); },
         {0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0x70, 0x11, 0x01, 0x00, 'b', 0}, s70000},
        {"narrow", [](CArchive& ar) { ar << "ab"; }, {0x02, 'a', 'b'}, L"ab"},
        {"narrow CP936", [](CArchive& ar) { ar.WriteNarrowString("\xD6\xD0\xCE\xC4", 4); },
         {0x04, 0xD6, 0xD0, 0xCE, 0xC4}, L"\u4E2D\u6587"},
        {"narrow 300", [&](CArchive& ar) { ar << std::string(300, 'a').c_str(); }, {0xFF, 0x2C, 0x01, 'a'}, s300},
        {"narrow 70000", [&](CArchive& ar) { ar << std::string(70000, 'b').c_str(); },
         {0xFF, 0xFF, 0xFF, 0x70, 0x11, 0x01, 0x00, 'b'}, s70000},
    };
    for (const auto& c : cases) {
        Bytes bytes = store(c.write);
        ASSERT_GE(bytes.size(), c.prefix.size()) << c.what;
        EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(c.prefix.size())), c.prefix)
            << c.what;
        load(bytes, [&](CArchive& ar) {
            CString s;
            ar >> s;
            EXPECT_TRUE(s.Str() == c.text) << c.what;
            BYTE extra;
            // Nothing may be left over: a reader that took a wrong length or width would leave
            // bytes behind or run into the end.
            EXPECT_EQ(ar.Read(&extra, 1), 0u) << c.what;
        });
    }
    // A wide string of exactly 0xFFFE units takes the DWORD length.
    std::wstring edge(0xFFFE, L'c');
    // As a word length, 0xFFFE would be the same bytes, FE FF, that mark a wide string after the
    // first FF. The word form therefore stops below it.
    Bytes bytes = store([&](CArchive& ar) { ar << CString(edge.c_str()); });
    EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 10), (Bytes{0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0, 0}));
}

TEST(Archive, TextLinesAndRawBytes)
{
    Bytes bytes = store([](CArchive& ar) {
        // WriteString stores bare 16-bit units with neither length nor terminator, so the reader
        // has only the line breaks to go by.
        ar.WriteString(L"first\r\n\u4E2Dsecond\nthird");
        ar.Write("\x01\x02", 2);
    });
    EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 4), (Bytes{'f', 0, 'i', 0}));
    load(bytes, [](CArchive& ar) {
        CString line;
        EXPECT_TRUE(ar.ReadString(line));
        EXPECT_EQ(line, CString(L"first"));
        wchar_t buf[4];
        EXPECT_NE(ar.ReadString(buf, 4), nullptr);
        EXPECT_EQ(std::wstring(buf), L"\u4E2Dse");  // nMax-1 characters and the terminator
        // The line continues where the full buffer stopped, so this read yields the rest of the
        // second line.
        EXPECT_TRUE(ar.ReadString(line));
        EXPECT_EQ(line, CString(L"cond"));
        // The last line has no line break, but a line that ends with the data still counts as
        // read. Only a call that finds nothing at all answers FALSE or null.
        EXPECT_TRUE(ar.ReadString(line));
        EXPECT_EQ(line, CString(L"third\u0201"));  // the raw bytes 01 02 read as one unit
        EXPECT_FALSE(ar.ReadString(line));
        EXPECT_EQ(ar.ReadString(buf, 4), nullptr);
    });
}

TEST(Archive, BufferedLoadGivesUnreadBytesBackOnClose)
{
    CMemFile file;
    {
        CArchive ar(&file, CArchive::store);
        for (int i = 0; i < 3000; ++i)
            ar << static_cast<DWORD>(i);
        // Larger than the buffer: written through.
        std::vector<BYTE> big(10000, 0x5A);
        ar.Write(big.data(), static_cast<UINT>(big.size()));
    }  // the destructor flushes
    EXPECT_EQ(file.GetLength(), 3000u * 4 + 10000);
    file.SeekToBegin();
    {
        // The small buffer makes the archive read ahead of the caller: 2000 numbers take 8000
        // bytes, which is not a multiple of 256, so unread bytes remain in the buffer at the end.
        CArchive ar(&file, CArchive::load, 256);
        DWORD v = 0;
        for (int i = 0; i < 2000; ++i) {
            ar >> v;
            ASSERT_EQ(v, static_cast<DWORD>(i));
        }
        ar.Close();
    }
    // Close has moved the file back over the unread part of the buffer. Otherwise the position
    // would be a multiple of 256, and code reading the file after the archive would miss data.
    EXPECT_EQ(file.GetPosition(), 2000u * 4);
}

TEST(Archive, WrongDirectionThrows)
{
    CMemFile file;
    CArchive ar(&file, CArchive::store);
    int v = 0;
    try {
        // The direction is checked before anything is read, so v stays untouched and the cause
        // names the archive as write-only.
        ar >> v;
        FAIL();
    } catch (CArchiveException* e) {
        EXPECT_EQ(e->m_cause, CArchiveException::writeOnly);
        wchar_t text[200];
        EXPECT_TRUE(e->GetErrorMessage(text, 200));
        e->Delete();
    }
    // Abort detaches the archive from its file without flushing and without throwing, which is why
    // GetFile answers null afterwards.
    ar.Abort();
    EXPECT_EQ(ar.GetFile(), nullptr);
}

} // namespace archive_test
