/*
 * Checks how the two pointer lists own, sort, filter, print, parse and archive what they hold. The
 * element classes here count their live instances, and the fixture compares those counters with
 * zero after a test, so an element that is not deleted shows up as a failure. Text tests print a
 * list into a string feeder and read it back, with a test factory creating the objects named in
 * the text. Archive tests store a list into a memory file and load it from the bytes. An entry may
 * be null, and the paths treat that differently: deletion and the archive accept it, while the
 * text writer throws.
 */
#include "shapecore/model/lists.h"

#include "platform/archive.h"
#include "platform/cstring.h"
#include "platform/file.h"
#include "shapecore/model/element.h"
#include "shapecore/model/exception.h"
#include "shapecore/model/point.h"
#include "shapecore/model/text_feeder.h"
#include "shapecore/model/transformer.h"

#include <gtest/gtest.h>

#include "model/tree_text.h"
#include <cstring>
#include <string>
#include <vector>

namespace lists_test_support {

// A list element with a text form "ListTag(n=%d)" and an archive form,
// counting the live instances so that ownership shows. It lives in a named
// namespace so that its typed archive extraction operator is not an unused
// internal function.
class ListTag : public CKElement {
    // Pairs with IMPLEMENT_SERIAL below and lets the archive create a ListTag by its class name,
    // which requires the default constructor.
    DECLARE_SERIAL(ListTag)
public:
    static int live;
    // Stays 0 when the element is built by the factory and its text names no n.
    int n = 0;

    ListTag() { ++live; }
    explicit ListTag(int value) : n(value) { ++live; }
    ~ListTag() override { --live; }

    // Base fields go first and n last, in both directions. ArchiveFormByHandAndBack spells out
    // this byte order, so changing it breaks that test.
    void Serialize(CArchive& ar) override
    {
        CKElement::Serialize(ar);
        if (ar.IsStoring())
            ar << n;
        else
            ar >> n;
    }
    void writeText(IKTextFeeder* f) override { f->writeFormat("ListTag(n=%d)", n); }
    // Reads (n=...); n=-1 makes the reader throw, as a reader of the program may.
    int fromText(IKTextFeeder* f, char* err, IKClassFactory*) override
    {
        // The class name has already been consumed by the caller, so reading starts at the left
        // bracket.
        char tok[TOKEN_SIZE] = {};
        int rc = itCheckLP("ListTag", f, tok, err);
        if (rc != PARSE_OK)
            return rc;
        int kind = itGetToken(f, tok);
        // For "(n=7)" the loop sees the name n, reads "=7" as a value, then fetches the right
        // bracket and ends.
        while (kind != TK_RP) {
            const int index = itParseName("ListTag", err, kind, tok, "n");
            if (index < 0) {
                // The continue goes back to the loop test without fetching a token, so this call
                // has to leave the next one in kind.
                rc = itSkipUnknownProp(index, "ListTag", f, tok, err, kind);
                if (rc != PARSE_OK)
                    return rc;
                continue;
            }
            rc = itParseEquValInt("ListTag", f, tok, err, n);
            if (rc != PARSE_OK)
                return rc;
            // By now the element exists but its reader has not returned, which is the state
            // ReaderReleasesAnElementWhoseReaderThrows needs.
            if (n == -1)
                throw CKException("ListTag refused");
            kind = itGetTokenSkipComma(f, tok);
        }
        return PARSE_OK;
    }
};
// The schema number 1 is part of the stored class record and appears there as the bytes 01 00.
IMPLEMENT_SERIAL(ListTag, CKElement, 1)
int ListTag::live = 0;

}  // namespace lists_test_support

using lists_test_support::ListTag;

namespace {

using tree_text::StringFeeder;


// An element without a text form (like a mark).
class SilentElement : public CKElement {
public:
    static int live;
    SilentElement() { ++live; }
    ~SilentElement() override { --live; }
};
int SilentElement::live = 0;

// A framework object that is no IKTextable.
class PlainObject : public CObject {
public:
    static int live;
    PlainObject() { ++live; }
    ~PlainObject() override { --live; }
};
int PlainObject::live = 0;

// The library's names for the value types and the list, plus the test's own.
class TestFactory : public IKClassFactory {
public:
    using IKClassFactory::create;
    // Elements are converted to CObject* before they become void*, because a void pointer keeps
    // only an address and a base class may lie at another offset. Whoever takes the result must
    // cast it back to that same type.
    void* create(const CString& name) override
    {
        if (name == L"ListTag")
            return static_cast<CObject*>(new ListTag);
        if (name == L"CKObList")
            return static_cast<CObject*>(new CKObList);
        if (name == L"CKTransformer")
            return static_cast<CObject*>(new CKTransformer);
        if (name == L"PlainObject")
            return static_cast<CObject*>(new PlainObject);
        // The value types are returned under their own type, with no CObject conversion. The
        // reader has to tell them from list elements.
        if (name == L"CKPoint")
            return new CKPoint;
        if (name == L"CKVector")
            return new CKVector;
        if (name == L"CKRect")
            return new CKRect;
        // Null marks an unknown name, and the list reader then skips the whole bracketed value.
        return nullptr;
    }
};

// Gives one number per entry in list order. A null entry or one of another class yields -999, so
// its place in the list stays visible.
std::vector<int> tagsOf(const CKObList& list)
{
    std::vector<int> out;
    // GetNext returns the current entry and moves pos on, hence the loop header has no step.
    for (POSITION pos = list.GetHeadPosition(); pos != nullptr;) {
        CObject* o = list.GetNext(pos);
        auto* tag = dynamic_cast<ListTag*>(o);
        out.push_back(tag != nullptr ? tag->n : -999);
    }
    return out;
}

// The result starts with the class name, which tests cut off before handing the text to fromText.
std::string textOf(CKObList& list)
{
    StringFeeder f;
    list.writeText(&f);
    return f.text();
}

// TearDown runs after the test body has destroyed its locals, so lists on the stack have released
// their elements by then. The counters are static and are not reset: a leak in one test also fails
// the later ones in the same run.
class ListsTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        EXPECT_EQ(ListTag::live, 0);
        EXPECT_EQ(SilentElement::live, 0);
        EXPECT_EQ(PlainObject::live, 0);
    }
};

// ------------------------------------------------------------- ownership

TEST_F(ListsTest, DestroyingTheListDeletesItsElements)
{
    {
        CKObList list;
        list.AddTail(new ListTag(1));
        // The destructor must pass over a null entry.
        list.AddTail(nullptr);
        list.AddTail(new SilentElement);
        auto* nested = new CKObList;
        nested->AddTail(new ListTag(2));
        // In MFC, AddTail also has an overload that appends the elements of another list. The cast
        // selects the one for a single object, so the nested list becomes one entry.
        list.AddTail(static_cast<CObject*>(nested));
        EXPECT_EQ(ListTag::live, 2);
    }
    EXPECT_EQ(ListTag::live, 0);
    EXPECT_EQ(SilentElement::live, 0);

    CKObList list;
    list.AddTail(new ListTag(3));
    // Deletes the elements and also empties the list, otherwise its destructor would delete them a
    // second time.
    list.DeleteAll();
    EXPECT_TRUE(list.IsEmpty());
    EXPECT_EQ(ListTag::live, 0);
}

TEST_F(ListsTest, ACopySharesTheElementPointers)
{
    auto* original = new CKObList(32);
    original->AddTail(new ListTag(1));
    original->AddTail(new ListTag(2));
    {
        // Both lists now hold the same two pointers, and a list deletes its entries when
        // destroyed. One of them has to drop its entries with RemoveAll, which deletes nothing.
        CKObList copy(*original);
        ASSERT_EQ(copy.GetCount(), 2);
        EXPECT_EQ(copy.GetHead(), original->GetHead());
        EXPECT_EQ(copy.GetTail(), original->GetTail());
        copy.RemoveAll();  // the copy lets go before it is destroyed
    }
    EXPECT_EQ(ListTag::live, 2);
    EXPECT_EQ(tagsOf(*original), (std::vector<int>{1, 2}));
    delete original;
}

TEST_F(ListsTest, InsertSort)
{
    // A negative result puts a before b. The casts are unchecked, so this comparison only suits
    // lists made up of ListTag entries.
    auto byValue = [](CObject* a, CObject* b) { return static_cast<ListTag*>(a)->n - static_cast<ListTag*>(b)->n; };
    CKObList list;
    for (int v : {5, 1, 9, 5, 3})
        list.InsertSort(new ListTag(v), byValue);
    EXPECT_EQ(tagsOf(list), (std::vector<int>{1, 3, 5, 5, 9}));
    // A new element goes before the ones that compare equal.
    auto* second5 = new ListTag(5);
    // The list is 1, 3, 5, 5, 9 at this point. The new 5 goes before both others, at index 2
    // counted from zero, and the returned position points to it.
    const POSITION at = list.InsertSort(second5, byValue);
    EXPECT_EQ(list.GetAt(at), second5);
    EXPECT_EQ(list.GetAt(list.FindIndex(2)), second5);

    CKObList heads;
    // With everything equal, a new element lands at the head, so inserting 1, 2, 3 reads back as
    // 3, 2, 1.
    auto allEqual = [](CObject*, CObject*) { return 0; };
    for (int v : {1, 2, 3})
        heads.InsertSort(new ListTag(v), allEqual);
    EXPECT_EQ(tagsOf(heads), (std::vector<int>{3, 2, 1}));
}

TEST_F(ListsTest, DeleteIfNotKeepsOneKind)
{
    CKObList list;
    list.AddTail(new ListTag(1));
    list.AddTail(new CKTransformer);
    list.AddTail(nullptr);
    list.AddTail(new SilentElement);
    list.AddTail(new ListTag(2));
    // Of the five entries only the transformer is not a CKElement. It is deleted, the return value
    // counts it, and four entries remain.
    EXPECT_EQ(list.DeleteIfNot<CKElement>(), 1);
    EXPECT_EQ(list.GetCount(), 4);
    // Now the silent element goes, leaving tag 1, the null entry and tag 2.
    EXPECT_EQ(list.DeleteIfNot<ListTag>(), 1);
    EXPECT_EQ(tagsOf(list), (std::vector<int>{1, -999, 2}));  // the null entry stays
}

TEST_F(ListsTest, PointerListFreesRawItemsAndSorts)
{
    // Returns a sign rather than the difference, since a difference such as 0.5 would become 0
    // when converted to int.
    auto byX = [](void* a, void* b) {
        const double d = static_cast<CKPoint*>(a)->x - static_cast<CKPoint*>(b)->x;
        return d < 0 ? -1 : (d > 0 ? 1 : 0);
    };
    auto* list = new CKPtrList;
    for (double x : {3.0, -1.0, 2.0})
        list->InsertSort(new CKPoint(x, 0), byX);
    list->AddTail(nullptr);
    // A void pointer carries no type, so the list can release an item's memory but cannot run its
    // destructor. A plain block is therefore as valid an item as a point.
    list->AddTail(::operator new(64));
    std::vector<double> xs;
    POSITION pos = list->GetHeadPosition();
    // Stops after the three points, because the last two entries are null and the raw block.
    for (int i = 0; i < 3; ++i)
        xs.push_back(static_cast<CKPoint*>(list->GetNext(pos))->x);
    EXPECT_EQ(xs, (std::vector<double>{-1, 2, 3}));

    // The copy shares the five pointers and must let go of them, or its destructor would free them
    // again after the original is deleted.
    CKPtrList copy(*list);
    EXPECT_EQ(copy.GetCount(), 5);
    EXPECT_EQ(copy.GetHead(), list->GetHead());
    copy.RemoveAll();
    delete list;  // frees every item; the sanitizer reports any leak
}

// ------------------------------------------------------------- text form

TEST_F(ListsTest, WriterIsByteExact)
{
    CKObList empty;
    // An empty list still writes its name and both brackets, so that it can be read back.
    EXPECT_EQ(textOf(empty), "CKObList()");

    CKObList list;
    list.AddTail(new ListTag(1));
    list.AddTail(new ListTag(-20));
    EXPECT_EQ(textOf(list), "CKObList(e=ListTag(n=1),e=ListTag(n=-20))");

    CKObList nested;
    auto* inner = new CKObList;
    inner->AddTail(new ListTag(7));
    nested.AddTail(static_cast<CObject*>(inner));
    nested.AddTail(static_cast<CObject*>(new CKObList));
    // A nested list writes itself as an ordinary value, including its class name, and an empty one
    // remains an entry.
    EXPECT_EQ(textOf(nested), "CKObList(e=CKObList(e=ListTag(n=7)),e=CKObList())");
}

TEST_F(ListsTest, WriterLeavesOutElementsWithoutTextForm)
{
    // Writing "e=" with no value would make the rest of a document unreadable.
    struct Case {
        std::vector<int> layout;  // 0 silent element, 1 plain object, n > 1 tag n
        const char* text;
    };
    // The omitted element stands first, in the middle and last, because the commas must depend on
    // what has been written and not on an entry's index.
    const Case cases[] = {
        {{0, 2, 3}, "CKObList(e=ListTag(n=2),e=ListTag(n=3))"},
        {{2, 0, 3}, "CKObList(e=ListTag(n=2),e=ListTag(n=3))"},
        {{2, 3, 0}, "CKObList(e=ListTag(n=2),e=ListTag(n=3))"},
        {{0, 1, 0}, "CKObList()"},
    };
    for (const Case& c : cases) {
        CKObList list;
        for (int v : c.layout) {
            if (v == 0)
                list.AddTail(new SilentElement);
            else if (v == 1)
                list.AddTail(new PlainObject);
            else
                list.AddTail(new ListTag(v));
        }
        const std::string text = textOf(list);
        EXPECT_EQ(text, c.text);

        // And the text reads back.
        CKObList back;
        TestFactory factory;
        // Cuts the eight characters of the class name, so the reader starts at the left bracket.
        StringFeeder in(text.substr(std::strlen("CKObList")));
        char err[IKTextable::ERROR_SIZE] = {};
        EXPECT_EQ(back.fromText(&in, err, &factory), 1) << err;
    }
}

TEST_F(ListsTest, WriterThrowsOnANullEntry)
{
    CKObList list;
    list.AddTail(new ListTag(1));
    list.AddTail(nullptr);
    list.AddTail(new ListTag(2));
    StringFeeder f;
    try {
        list.writeText(&f);
        FAIL() << "a null entry must throw";
    } catch (const CKException& e) {
        EXPECT_EQ(e.getMessage(), CString(L"Failed in CKObList::toText."));
        EXPECT_EQ(e.getType(), 0);
    }
    // The writer had already put out "e=" when it met the null entry. The text breaks off there,
    // without tag 2 or the closing bracket.
    EXPECT_EQ(f.text(), "CKObList(e=ListTag(n=1),e=******");
}

TEST_F(ListsTest, ReaderBuildsElementsThroughTheFactory)
{
    struct Case {
        const char* text;
        int rc;
        // On failure the list keeps the elements completed before the error: with n=x in the
        // second of three tags, only tag 1 remains.
        std::vector<int> tags;
        // Names the class whose reader failed, then the reason and the token in brackets. An error
        // inside an element therefore carries the element's class, not the list's.
        const char* error;
    };
    const Case cases[] = {
        {"(e=ListTag(n=1),e=ListTag(n=2))", 1, {1, 2}, ""},
        {"()", 1, {}, ""},
        {"(e=ListTag(n=1) e=ListTag(n=2),)", 1, {1, 2}, ""},
        {"(q=5,e=ListTag(n=3),z=Foo(a=\")\"))", 1, {3}, ""},
        // Marks and other names the factory does not know are skipped whole.
        {"(e=CKMark(p=\"(\",q=(1,(2))),e=ListTag(n=4))", 1, {4}, ""},
        // The value types are no list elements; a plain object has no text form.
        {"(e=CKPoint(x=1,y=2),e=CKRect(l=1),e=CKVector(),e=PlainObject(a=1),e=ListTag(n=5))", 1, {5}, ""},
        {"e=ListTag(n=1)", -10, {}, "CKObList: Missing (. (e)"},
        {"(e ListTag(n=1))", -10, {}, "CKObList: Missing =. (ListTag)"},
        {"(e=\"ListTag\")", -10, {}, "CKObList: Wrong value. (\"ListTag\")"},
        {"(,e=ListTag(n=1))", -10, {}, "CKObList: Wrong property name. (,)"},
        {"(e=Nothing x)", -10, {}, "CKObList: No left parenthesis for unknown class value. (x)"},
        {"(e=Nothing(a=(1)", -10, {}, "CKObList: No right parenthesis for unknown class value. (()"},
        {"(e=ListTag(n=1),e=ListTag(n=x),e=ListTag(n=3))", -10, {1}, "ListTag: Wrong value. (x)"},
        {"(e=ListTag(n=1),e=CKPoint(x=?))", -10, {1}, "CKPoint: Wrong value. (?)"},
        {"(e=ListTag(n=1)", -10, {1}, "CKObList: Wrong property name. (ListTag)"},
    };
    TestFactory factory;
    for (const Case& c : cases) {
        CKObList list;
        StringFeeder in(c.text);
        // Starts out empty, so a successful read must leave it untouched to match the empty string
        // in the table.
        char err[IKTextable::ERROR_SIZE] = {};
        EXPECT_EQ(list.fromText(&in, err, &factory), c.rc) << c.text;
        EXPECT_EQ(tagsOf(list), c.tags) << c.text;
        EXPECT_STREQ(err, c.error) << c.text;
    }

    // Without a factory every element is an unknown class.
    CKObList list;
    StringFeeder in("(e=ListTag(n=1))");
    char err[IKTextable::ERROR_SIZE] = {};
    EXPECT_EQ(list.fromText(&in, err, nullptr), 1);
    EXPECT_TRUE(list.IsEmpty());
}

TEST_F(ListsTest, ReaderReleasesAnElementWhoseReaderThrows)
{
    CKObList list;
    StringFeeder in("(e=ListTag(n=1),e=ListTag(n=-1))");
    TestFactory factory;
    char err[IKTextable::ERROR_SIZE] = {};
    EXPECT_THROW(list.fromText(&in, err, &factory), CKException);
    // Tag 1 was complete and stays in the list. The second tag never got in, so the reader itself
    // must delete it, which the counter check in TearDown confirms.
    EXPECT_EQ(tagsOf(list), (std::vector<int>{1}));
}

TEST_F(ListsTest, TextRoundTripKeepsOrderAndNesting)
{
    CKObList list;
    list.AddTail(new ListTag(10));
    auto* inner = new CKObList;
    inner->AddTail(new ListTag(11));
    inner->AddTail(new ListTag(12));
    list.AddTail(static_cast<CObject*>(inner));
    list.AddTail(new ListTag(13));
    const std::string text = textOf(list);

    CKObList back;
    TestFactory factory;
    StringFeeder in(text.substr(std::strlen("CKObList")));
    char err[IKTextable::ERROR_SIZE] = {};
    ASSERT_EQ(back.fromText(&in, err, &factory), 1) << err;
    ASSERT_EQ(back.GetCount(), 3);
    EXPECT_EQ(static_cast<ListTag*>(back.GetHead())->n, 10);
    // The inner list came from the factory as a CObject and must still be recognisable as a
    // CKObList.
    auto* innerBack = dynamic_cast<CKObList*>(back.GetAt(back.FindIndex(1)));
    ASSERT_NE(innerBack, nullptr);
    EXPECT_EQ(tagsOf(*innerBack), (std::vector<int>{11, 12}));
    EXPECT_EQ(static_cast<ListTag*>(back.GetTail())->n, 13);
    EXPECT_EQ(textOf(back), text);
}

TEST_F(ListsTest, DeeplyNestedTextIsRefusedWithoutExhaustingTheStack)
{
    // Depth counts the outermost list too: depth 2 gives "(e=CKObList(e=ListTag(n=1)))".
    auto nestedText = [](int depth) {
        std::string text = "(";
        for (int i = 1; i < depth; ++i)
            text += "e=CKObList(";
        text += "e=ListTag(n=1)";
        text += std::string(static_cast<size_t>(depth), ')');
        return text;
    };
    TestFactory factory;
    {
        CKObList list;
        StringFeeder in(nestedText(50));
        char err[IKTextable::ERROR_SIZE] = {};
        EXPECT_EQ(list.fromText(&in, err, &factory), 1) << err;
    }
    {
        CKObList list;
        // Written relative to the limit, so the text stays too deep if the constant is changed.
        StringFeeder in(nestedText(CKObList::MAX_TEXT_NESTING + 50));
        char err[IKTextable::ERROR_SIZE] = {};
        EXPECT_EQ(list.fromText(&in, err, &factory), -10);
        EXPECT_NE(std::strstr(err, "CKObList: Lists nested too deeply."), nullptr) << err;
    }
}

// --------------------------------------------------------------- archive

std::vector<BYTE> storeObject(const CObject* object)
{
    CMemFile file;
    {
        CArchive ar(&file, CArchive::store);
        ar.WriteObject(object);
        // Closing flushes the archive's buffer into the file; the bytes are taken only afterwards.
        ar.Close();
    }
    return file.GetBytes();
}

// The object read, or null with the archive exception's cause in `cause`.
CObject* loadObject(std::vector<BYTE> bytes, int& cause)
{
    CMemFile file(bytes.data(), static_cast<UINT>(bytes.size()));
    CArchive ar(&file, CArchive::load);
    cause = 0;
    try {
        // Passing null asks for no particular class. A stored null object also comes back as null,
        // so callers look at cause to tell it from a failure. The caller owns the returned object.
        return ar.ReadObject(nullptr);
    } catch (CArchiveException* e) {
        cause = e->m_cause;
        // MFC exceptions are caught by pointer and released through their own Delete.
        e->Delete();
    }
    return nullptr;
}

TEST_F(ListsTest, ArchiveFormByHandAndBack)
{
    CKObList list;
    list.AddTail(new ListTag(7));
    list.AddTail(nullptr);
    list.AddTail(new ListTag(8));
    const std::vector<BYTE> bytes = storeObject(&list);

    // A class met for the first time is written as the tag FFFF, its schema, the name's length and
    // the name, with 16-bit numbers low byte first.
    std::vector<BYTE> expected = {0xFF, 0xFF, 0x01, 0x00, 8, 0};
    for (char c : std::string("CKObList"))
        expected.push_back(static_cast<BYTE>(c));
    expected.insert(expected.end(), {3, 0});  // count
    expected.insert(expected.end(), {0xFF, 0xFF, 0x01, 0x00, 7, 0});
    for (char c : std::string("ListTag"))
        expected.push_back(static_cast<BYTE>(c));
    auto appendInt = [&expected](int32_t v) {
        BYTE raw[4];
        std::memcpy(raw, &v, 4);
        expected.insert(expected.end(), raw, raw + 4);
    };
    auto appendTag = [&](int n) {
        appendInt(0);                               // type
        expected.insert(expected.end(), {0, 0});    // no transformer: the null tag
        appendInt(-1);                              // colour index
        appendInt(0);                               // hasRefPoint
        expected.insert(expected.end(), 16, 0);     // reference point (0, 0)
        appendInt(n);                               // the tag's own field
    };
    appendTag(7);
    expected.insert(expected.end(), {0, 0});     // the null entry
    // The archive numbers classes and objects together: the list's class is 1, the list 2,
    // ListTag's class 3 and the first tag 4. The high bit marks a class index, so 3 becomes 8003,
    // stored as 03 80.
    expected.insert(expected.end(), {0x03, 0x80});  // ListTag again: class index 3
    appendTag(8);
    EXPECT_EQ(bytes, expected);

    int cause = 0;
    CObject* read = loadObject(bytes, cause);
    ASSERT_EQ(cause, 0);
    auto* back = dynamic_cast<CKObList*>(read);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(tagsOf(*back), (std::vector<int>{7, -999, 8}));
    delete read;
}

TEST_F(ListsTest, ArchiveEntryReferringBackIsRefused)
{
    // The same element twice: the second entry is a back-reference, which
    // would make the list delete that element twice.
    auto* tag = new ListTag(1);
    CKObList list;
    list.AddTail(tag);
    list.AddTail(tag);
    const std::vector<BYTE> bytes = storeObject(&list);
    // The list holds the same pointer twice and would delete it twice, so it is emptied and the
    // tag deleted by hand.
    list.RemoveAll();
    delete tag;

    int cause = 0;
    EXPECT_EQ(loadObject(bytes, cause), nullptr);
    EXPECT_EQ(cause, CArchiveException::badIndex);

    // A count beyond the data ends at the archive's end, freeing what was read.
    CKObList two;
    two.AddTail(new ListTag(1));
    std::vector<BYTE> cut = storeObject(&two);
    // The count follows 2 bytes of tag, 2 of schema, 2 of length and 8 of name, so its low byte is
    // at offset 14. The list then claims 200 entries where one is stored.
    cut[14] = 200;  // the count
    EXPECT_EQ(loadObject(cut, cause), nullptr);
    EXPECT_EQ(cause, CArchiveException::endOfFile);
}

}  // namespace
