// The program's element kinds in documents: created by the document's class
// factory, written and read back byte for byte in the document text, and the
// load-progress driver of the main frame's bar.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "document/bitmap_test_support.h"
#include "model/tree_text.h"
#include "orvex/document/control_progress.h"
#include "orvex/document/document.h"
#include "orvex/document/dru_class_factory.h"
#include "orvex/document/jump_file_label.h"
#include "orvex/document/text_element.h"
#include "shapecore/model/kelm_base.h"
#include "shapecore/model/lists.h"
#include "shapecore/model/path.h"
#include "shapecore/model/root_compound.h"

using namespace bmp_test;

// The cases check that elements survive being created by name, written out and read back. The two
// round-trip cases build a tree under a root compound, call syncParent once every child is
// attached, and then serialise it. The text form is judged by writing the tree a second time and
// comparing strings, the archive form by inspecting the returned children. The progress case needs
// no tree and reads the control's own record of messages.
TEST(ProgramKinds, FactoryMakesEachKind)
{
    CDRUClassFactory factory;
    struct Case {
        const wchar_t* word;
        const char* runtimeName;
    };
    const Case cases[] = {
        {L"CKBitmap", "CKBitmap"},
        {L"CKEngraveArea", "CKEngraveArea"},
        {L"CKSplineTo", "CKSplineTo"},
        {L"CKDiePosition", "CKDiePosition"},
    };
    for (const Case& c : cases) {
        // The factory's result is owned by the unique_ptr, so each made element is freed at the
        // end of its pass. The null check has to be an ASSERT because the next line dereferences
        // the pointer.
        std::unique_ptr<CObject> made(static_cast<CObject*>(factory.create(CString(c.word))));
        ASSERT_NE(made, nullptr);
        EXPECT_STREQ(made->GetRuntimeClass()->m_lpszClassName, c.runtimeName);
    }
    // Words match by exact case: "CKBitmap" makes an element, "ckbitmap" gives null.
    EXPECT_EQ(factory.create(CString(L"ckbitmap")), nullptr);
}

TEST(ProgramKinds, DocumentTextRoundTripIsByteForByte)
{
    CKKelmBase::initialize();
    CKDoc doc;
    CKRootCompound* root = doc.getRootCompound();
    std::unique_ptr<CKBitmap> b(element(DibShape(), 8, 6));
    b->setColorIndex(1);
    b->addInsertElement(new CKPath(CKRect(1, 1, 2, 2)));
    // release() stops the unique_ptr from deleting the bitmap at the end of the test while the
    // root still lists it.
    root->addChildElement(b.release());
    auto* area = new CKEngraveArea(new CKPath(CKRect(0, 0, 10, 10)), 0);
    area->addChildElement(new CKPath(CKRect(2, 2, 3, 3)));
    root->addChildElement(area);
    auto* frame = new CKDiePosition();
    frame->generatePaths();
    root->addChildElement(frame);
    auto* path = new CKPath(CKPoint(0, 0));
    const CKPoint pts[3] = {CKPoint(0, 0), CKPoint(5, 5), CKPoint(10, 0)};
    path->addSegment(new CKSplineTo(pts, 3));
    root->addChildElement(path);
    root->syncParent(nullptr);

    const std::string text = tree_text::toText(doc);
    CKDoc back;
    CDRUClassFactory factory;
    char err[IKTextable::ERROR_SIZE] = "";
    // The factory goes in with the text so that the reader can create the program's own kinds. A
    // failed read ends the test here and prints err.
    ASSERT_EQ(tree_text::fromText(back, text, err, &factory), 1) << err;
    // Comparing the second text with the first catches a field that is written but lost or changed
    // on reading. A field that is never written would go unnoticed.
    EXPECT_EQ(tree_text::toText(back), text);
    ASSERT_NE(back.findRootCompound(), nullptr);
    // Only direct children count: bitmap, area, frame and path. The bitmap's insert and the area's
    // inner path belong to their owners.
    EXPECT_EQ(back.findRootCompound()->getChildElementList()->GetCount(), 4);
}

// The archive form (the framework's persistent objects) creates every kind a
// document holds again by its class name, with the fields each kind's
// archive form carries (documents themselves use the text form: a
// bitmap's insets and a spline's pass points are not archived).
TEST(ProgramKinds, ArchiveRoundTripOfEveryKind)
{
    CKKelmBase::initialize();
    CKRootCompound root;
    std::unique_ptr<CKBitmap> b(element(DibShape(), 8, 6));
    b->setColorIndex(1);
    b->setName(L"pic.bmp");
    b->addInsertElement(new CKPath(CKRect(1, 1, 2, 2)));
    root.addChildElement(b.release());
    auto* area = new CKEngraveArea(new CKPath(CKRect(0, 0, 10, 10)), 0);
    area->addChildElement(new CKPath(CKRect(2, 2, 3, 3)));
    root.addChildElement(area);
    auto* frame = new CKDiePosition();
    frame->generatePaths();
    root.addChildElement(frame);
    auto* path = new CKPath(CKPoint(0, 0));
    const CKPoint pts[3] = {CKPoint(0, 0), CKPoint(5, 5), CKPoint(10, 0)};
    path->addSegment(new CKSplineTo(pts, 3));
    root.addChildElement(path);
    auto* text = new CKText();
    text->setColorIndex(2);
    text->setText(L"AB");
    text->addChildElement(new CKPath(CKRect(0, 0, 4, 2)));
    root.addChildElement(text);
    auto* label = new CKJumpFileLabel();
    label->setColorIndex(5);
    label->setTextHead(L"Head");
    label->setTextMiddle(L"2026");
    label->setTextTail(L"0042");
    label->setSeparator(L"_");
    root.addChildElement(label);
    root.syncParent(nullptr);

    const std::string before = tree_text::toText(root);
    std::unique_ptr<CKRootCompound> back;
    try {
        back.reset(tree_text::archiveRoundTrip(root));
    } catch (CException* e) {
        // The framework throws its exceptions by pointer, so the handler must release this one,
        // and do so before FAIL, which returns from the test.
        e->Delete();
        FAIL() << "the archive could not be read back";
    }
    ASSERT_NE(back, nullptr);
    back->syncParent(nullptr);
    std::vector<std::string> kinds;
    CKObList* children = back->getChildElementList();
    ASSERT_NE(children, nullptr);
    for (POSITION pos = children->GetHeadPosition(); pos != nullptr;)
        kinds.emplace_back(children->GetNext(pos)->GetRuntimeClass()->m_lpszClassName);
    // The comparison covers order as well as kind, and the lookups by position below depend on
    // that order.
    EXPECT_EQ(kinds, (std::vector<std::string>{"CKBitmap", "CKEngraveArea", "CKDiePosition", "CKPath", "CKText",
                                               "CKJumpFileLabel"}));
    auto* bitmap = dynamic_cast<CKBitmap*>(children->GetHead());
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(bitmap->getName(), CString(L"pic.bmp"));
    // FindIndex counts from zero, so 3 is the fourth child, the path that holds the spline.
    auto* spline = dynamic_cast<CKPath*>(children->GetAt(children->FindIndex(3)));
    ASSERT_NE(spline, nullptr);
    // The start point given to the constructor is not a segment, so the count is 1. It is asserted
    // first because GetHead needs a list that is not empty.
    ASSERT_EQ(spline->getSegmentCount(), 1);
    EXPECT_NE(dynamic_cast<CKSplineTo*>(spline->getSegmentList()->GetHead()), nullptr);
    EXPECT_NE(before.find("CKJumpFileLabel("), std::string::npos);
    CKKelmBase::cleanUp();
}

TEST(ControlProgress, StepsUntilTheUpperBoundAndNotAfterTheEnd)
{
    CKControlProgress progress;
    EXPECT_FALSE(progress.isVisible());
    EXPECT_EQ(progress.getMessages().size(), 4u);  // range, step, position, style
    progress.setStep(30);
    progress.begin();
    EXPECT_TRUE(progress.isVisible());
    // Six calls are more than the range takes: four move the position to 30, 60, 90 and 120, and
    // the last two find it past the bound.
    for (int i = 0; i < 6; ++i)
        progress.stepIt();
    // 0, 30, 60, 90: the step from 90 passes 100 once, then stepping stops.
    EXPECT_EQ(progress.getPos(), 120);
    size_t steps = 0;
    for (const auto& m : progress.getMessages())
        steps += m.name == "STEPIT";
    // A refused step records no message, so six calls leave four STEPIT entries.
    EXPECT_EQ(steps, 4u);
    progress.end();
    EXPECT_FALSE(progress.isVisible());
    // end() sets the position to the upper bound, here back from 120 to 100.
    EXPECT_EQ(progress.getPos(), 100);
    const size_t before = progress.getMessages().size();
    progress.stepIt();
    EXPECT_EQ(progress.getMessages().size(), before);
    // The last entry is still the STYLE message from end(), which shows that the late step added
    // nothing after it.
    EXPECT_EQ(progress.getMessages().back().name, "STYLE");
}
