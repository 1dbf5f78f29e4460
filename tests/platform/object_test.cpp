// Run-time classes, the class registry and the exception base.
#include "platform/afx.h"

#include <gtest/gtest.h>

#include <string>

namespace object_test {

// Stacks three classes under CObject, each with a stronger run-time macro than its base, so that
// the tests can see what CRuntimeClass reports, finds by name and creates for each kind. Class
// records are found through a registry keyed by name, and a test may add a record for the length
// of a scope. The exception tests cover who frees an exception and which text it reports, read
// back from the list of shown message boxes.
class CKShape : public CObject {
    DECLARE_DYNAMIC(CKShape)
};
IMPLEMENT_DYNAMIC(CKShape, CObject)

class CKCircleShape : public CKShape {
    DECLARE_DYNCREATE(CKCircleShape)
};
IMPLEMENT_DYNCREATE(CKCircleShape, CKShape)

class CKRingShape : public CKCircleShape {
    DECLARE_SERIAL(CKRingShape)
public:
    // The value 3 shows later that creation by name ran the constructor and did not just hand out
    // memory.
    int m_iWidth = 3;
};
IMPLEMENT_SERIAL(CKRingShape, CKCircleShape, 4)

TEST(RuntimeClass, DescribesTheClassChain)
{
    const CRuntimeClass* ring = RUNTIME_CLASS(CKRingShape);
    EXPECT_STREQ(ring->m_lpszClassName, "CKRingShape");
    EXPECT_EQ(ring->m_nObjectSize, static_cast<int>(sizeof(CKRingShape)));
    EXPECT_EQ(ring->m_wSchema, 4u);
    EXPECT_EQ(ring->m_pBaseClass, RUNTIME_CLASS(CKCircleShape));
    EXPECT_EQ(RUNTIME_CLASS(CKShape)->m_pBaseClass, RUNTIME_CLASS(CObject));
    EXPECT_EQ(RUNTIME_CLASS(CObject)->m_pBaseClass, nullptr);

    EXPECT_TRUE(ring->IsDerivedFrom(RUNTIME_CLASS(CKShape)));
    EXPECT_TRUE(ring->IsDerivedFrom(RUNTIME_CLASS(CObject)));
    EXPECT_TRUE(ring->IsDerivedFrom(ring));
    EXPECT_FALSE(RUNTIME_CLASS(CKShape)->IsDerivedFrom(ring));
    EXPECT_FALSE(ring->IsDerivedFrom(nullptr));

    CKRingShape r;
    // Asking through a base reference shows that the class is found from the object, not from the
    // declared type.
    const CObject& asObject = r;
    EXPECT_EQ(asObject.GetRuntimeClass(), ring);
    EXPECT_TRUE(asObject.IsKindOf(RUNTIME_CLASS(CKCircleShape)));
    EXPECT_FALSE(asObject.IsKindOf(RUNTIME_CLASS(CFile)));
    EXPECT_TRUE(r.IsSerializable());
    EXPECT_FALSE(CKCircleShape().IsSerializable());
}

TEST(RuntimeClass, CreatesObjectsByRegisteredName)
{
    EXPECT_EQ(CRuntimeClass::FromName("CKRingShape"), RUNTIME_CLASS(CKRingShape));
    EXPECT_EQ(CRuntimeClass::FromName(L"CKRingShape"), RUNTIME_CLASS(CKRingShape));
    EXPECT_EQ(CRuntimeClass::FromName("ckringshape"), nullptr);  // names are case-sensitive
    EXPECT_EQ(CRuntimeClass::FromName("CKNoSuchShape"), nullptr);
    // The cast picks the narrow overload; a bare nullptr would fit the narrow and the wide one
    // alike.
    EXPECT_EQ(CRuntimeClass::FromName(static_cast<const char*>(nullptr)), nullptr);
    // The layer's own classes are registered too.
    EXPECT_EQ(CRuntimeClass::FromName("CObList"), RUNTIME_CLASS(CObList));

    // The caller owns the object it gets, hence the delete below.
    CObject* made = CRuntimeClass::CreateObject("CKRingShape");
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->GetRuntimeClass(), RUNTIME_CLASS(CKRingShape));
    EXPECT_EQ(static_cast<CKRingShape*>(made)->m_iWidth, 3);
    delete made;

    made = RUNTIME_CLASS(CKCircleShape)->CreateObject();
    ASSERT_NE(made, nullptr);
    delete made;
    // No creator: nothing.
    EXPECT_EQ(CRuntimeClass::CreateObject("CKShape"), nullptr);
    EXPECT_EQ(CRuntimeClass::CreateObject(L"CKNoSuchShape"), nullptr);
}

TEST(RuntimeClass, LaterRegistrationOfANameWinsUntilRemoved)
{
    // What a library loaded later and unloaded again does to the registry.
    CRuntimeClass other = {"CKRingShape", 8, 1, nullptr, RUNTIME_CLASS(CObject)};
    {
        // Leaving the block runs the destructor, which takes the record out again. The record is
        // declared outside the block so that it outlives its registration.
        CClassRegistration reg(&other);
        EXPECT_EQ(CRuntimeClass::FromName("CKRingShape"), &other);
    }
    // The earlier record was only hidden, not replaced, so it answers again.
    EXPECT_EQ(CRuntimeClass::FromName("CKRingShape"), RUNTIME_CLASS(CKRingShape));

    CRuntimeClass fresh = {"CKOnlyWhileLoaded", 8, 1, nullptr, RUNTIME_CLASS(CObject)};
    {
        CClassRegistration reg(&fresh);
        EXPECT_EQ(CRuntimeClass::FromName("CKOnlyWhileLoaded"), &fresh);
    }
    EXPECT_EQ(CRuntimeClass::FromName("CKOnlyWhileLoaded"), nullptr);
}

TEST(Exception, HeapExceptionsAreFreedAndStackOnesLeftAlone)
{
    try {
        AfxThrowInvalidArgException();
    } catch (CException* e) {
        EXPECT_TRUE(e->IsKindOf(RUNTIME_CLASS(CInvalidArgException)));
        // Room for seven letters and the terminator, which is just the length of "Invalid".
        wchar_t text[8];
        EXPECT_TRUE(e->GetErrorMessage(text, 8));
        EXPECT_EQ(std::wstring(text), L"Invalid");  // cut to fit, terminated
        e->Delete();  // frees (LeakSanitizer checks)
    }
    CFileException onStack(CFileException::fileNotFound);
    onStack.Delete();  // must not free a stack object
    EXPECT_EQ(onStack.m_cause, CFileException::fileNotFound);

    // A copy on the heap is a heap exception again.
    auto* copy = new CFileException(onStack);
    // Had the copy taken over the stack state of its source, Delete would leave it allocated and
    // the leak check would report it.
    copy->Delete();
}

TEST(Exception, ReportErrorShowsTheMessage)
{
    // The list of shown boxes outlives a test, so it is emptied first; the counts 1 and 2 below
    // then cover only this test's reports.
    platform::clearShownMessageBoxes();
    CFileException e(CFileException::accessDenied, 13, L"C:\\data\\a.dru");
    EXPECT_EQ(e.ReportError(), IDOK);
    auto shown = platform::shownMessageBoxes();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_NE(shown[0].text.Find(L"C:\\data\\a.dru"), -1);
    EXPECT_NE(shown[0].text.Find(L"Access"), -1);

    CException plain;
    plain.ReportError();
    shown = platform::shownMessageBoxes();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[1].text, CString(L"No error message is available."));
    platform::clearShownMessageBoxes();
}

} // namespace object_test
