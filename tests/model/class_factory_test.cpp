/*
 * Checks the factory that turns a class name into a new object, handed out as a void pointer that
 * the caller owns. Since the type is lost on the way, the caller has to cast back to exactly the
 * pointer type that went in: CObject for the framework classes, the class itself for points,
 * vectors and rectangles. The later tests put a program's own factory in front of the library's
 * and let the text parser create a tree through it.
 */
#include "shapecore/model/class_factory.h"

#include "model/tree_text.h"
#include "platform/cstring.h"
#include "shapecore/model/lists.h"
#include "shapecore/model/path.h"
#include "shapecore/model/point.h"
#include "shapecore/model/root_compound.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

TEST(CKBaseClassFactoryTest, CreatesEveryFrameworkClassByItsExactName)
{
    CKBaseClassFactory factory;
    for (const char* name : {"CKObList", "CKTransformer", "CKLineTo", "CKCurveTo", "CKArcTo", "CKPath",
                             "CKCompound", "CKRootCompound"}) {
        void* made = factory.create(name);
        ASSERT_NE(made, nullptr) << name;
        // Back to CObject first, as that is what the void pointer holds. Other interfaces, such as
        // IKTextable below, are reached from there by dynamic_cast, which can adjust the address.
        std::unique_ptr<CObject> object(static_cast<CObject*>(made));
        EXPECT_STREQ(object->GetRuntimeClass()->m_lpszClassName, name);
        // A default object: its text form has the defaults.
        if (std::strcmp(name, "CKPath") == 0) {
            EXPECT_EQ(tree_text::toText(*dynamic_cast<IKTextable*>(object.get())),
                      "CKPath(clr=-1,sx=0.000000,sy=0.000000)");
        }
    }
    std::unique_ptr<CKObList> list(static_cast<CKObList*>(static_cast<CObject*>(factory.create("CKObList"))));
    EXPECT_TRUE(list->IsEmpty());
}

TEST(CKBaseClassFactoryTest, CreatesTheValueTypesAsThemselves)
{
    CKBaseClassFactory factory;
    // No step through CObject here: the value types come as pointers to themselves.
    std::unique_ptr<CKPoint> point(static_cast<CKPoint*>(factory.create("CKPoint")));
    EXPECT_TRUE(*point == CKPoint(0, 0));
    std::unique_ptr<CKVector> vector(static_cast<CKVector*>(factory.create("CKVector")));
    EXPECT_EQ(vector->x, 0.0);
    std::unique_ptr<CKRect> rect(static_cast<CKRect*>(factory.create(CString("CKRect"))));
    EXPECT_FALSE(rect->isValid());
}

TEST(CKBaseClassFactoryTest, AnswersNullForOtherNames)
{
    CKBaseClassFactory factory;
    // The whole name must match, case included: "ckpoint" and "CKPath " with its trailing space
    // both miss. An unknown name gives null, not an exception.
    for (const char* name : {"ckpoint", "CKMark", "CKElement", "CKSegment", "CKPath ", "", "CKSplineTo"})
        EXPECT_EQ(factory.create(name), nullptr) << name;
}

namespace {

// A factory of a program's own kinds: answers its own names first and passes
// every other one to the library's factory.
class ProgramFactory : public CKBaseClassFactory {
public:
    using CKBaseClassFactory::create;
    int asked = 0;
    void* create(const CString& name) override
    {
        // Counts every request, also those passed on to the library's factory.
        ++asked;
        if (name == L"CKPath") {
            CKPath* path = new CKPath(7, 7);  // the program's own idea of a path
            // The cast to CObject before the pointer turns into void keeps the rule that callers
            // rely on when they cast back.
            return static_cast<CObject*>(path);
        }
        return CKBaseClassFactory::create(name);
    }
};

}  // namespace

TEST(CKBaseClassFactoryTest, ADerivedFactoryAnswersItsOwnNamesFirst)
{
    ProgramFactory factory;
    std::unique_ptr<CObject> path(static_cast<CObject*>(factory.create("CKPath")));
    EXPECT_TRUE(static_cast<CKPath*>(path.get())->getStartPt() == CKPoint(7, 7));
    std::unique_ptr<CObject> compound(static_cast<CObject*>(factory.create("CKCompound")));
    EXPECT_STREQ(compound->GetRuntimeClass()->m_lpszClassName, "CKCompound");
    EXPECT_EQ(factory.create("Nothing"), nullptr);

    // Reading a tree goes through the derived factory for every class name.
    CKTextFileParser parser(false, &factory);
    tree_text::StringFeeder f("CKRootCompound(cl=CKObList(e=CKPath(clr=1)))");
    // The three direct calls above have been counted too, so the count starts afresh for the
    // parse.
    factory.asked = 0;
    std::unique_ptr<CKRootCompound> root(parser.parse(&f));
    ASSERT_NE(root, nullptr) << parser.getLastError();
    EXPECT_EQ(factory.asked, 2);  // the root and the path (their owners make the lists)
    CKPath* read = static_cast<CKPath*>(root->getChildElementList()->GetHead());
    // The text names only the colour, so the start point (7, 7) can only come from the derived
    // factory's path, while the colour was read into it afterwards.
    EXPECT_TRUE(read->getStartPt() == CKPoint(7, 7));
    EXPECT_EQ(read->getColorIndex(), 1);
}
