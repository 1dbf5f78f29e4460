// The drawing `shapetool import` keeps of an imported tree, and the feeder
// it writes the text form through.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "shapecore/model/arc_to.h"
#include "shapecore/model/curve_to.h"
#include "shapecore/model/line_to.h"
#include "shapecore/model/text_feeder.h"
#include "tools/shapetool/kept_drawing.h"
#include "tools/shapetool/stdio_feeder.h"

namespace {

// Two trees count as equal when this text matches, so a difference that writeText does not print
// would go unnoticed by the comparisons below.
std::string textOf(CKElement& element)
{
    CKStringTextFeeder f;
    element.writeText(&f);
    return f.text();
}

// What the program keeps, worked out the plain way: the root's duplicate,
// then each nested root compound named after its original.
void restoreNames(CKElement* original, CKElement* copy)
{
    // A leaf, or a compound without a child list, ends the descent here. The root handed in at the
    // top is not renamed either, since names are only set on children.
    auto* from = dynamic_cast<CKCompound*>(original);
    auto* to = dynamic_cast<CKCompound*>(copy);
    if (from == nullptr || to == nullptr || from->getChildElementList() == nullptr ||
        to->getChildElementList() == nullptr)
        return;
    CKObList* a = from->getChildElementList();
    CKObList* b = to->getChildElementList();
    // The loop below tests only p for its end and trusts b to be as long as a. A failed ASSERT
    // leaves just this call; a caller further up the recursion goes on.
    ASSERT_EQ(a->GetCount(), b->GetCount());
    // The lists are walked in step: GetNext returns the current element and moves its position on,
    // so p and q stay on the same index.
    for (POSITION p = a->GetHeadPosition(), q = b->GetHeadPosition(); p != nullptr;) {
        auto* source = static_cast<CKElement*>(a->GetNext(p));
        auto* target = static_cast<CKElement*>(b->GetNext(q));
        // The check is on the copy alone; the original at the same index has to be a root compound
        // too, since its cast is used without a test.
        if (auto* root = dynamic_cast<CKRootCompound*>(target))
            root->setName(dynamic_cast<CKRootCompound*>(source)->getName());
        restoreNames(source, target);
    }
}

// One segment of each kind, with coordinates and a colour that differ from each other, so that a
// dropped or swapped value changes the text. The caller owns the path until it becomes a child.
CKPath* pathWithSegments()
{
    auto* path = new CKPath(CKPoint(1.5, -2.0));
    path->setColorIndex(3);
    path->addSegment(new CKLineTo(CKPoint(4.0, 5.25)));
    path->addSegment(new CKCurveTo(CKPoint(5.0, 6.0), CKPoint(7.0, 8.0), CKPoint(9.0, 1.0)));
    path->addSegment(new CKArcTo(CKPoint(9.0, 1.0), CKPoint(11.0, 1.0), 0.5));
    return path;
}

const CKTransformer kShift(1.0, 0.0, 10.0, 0.0, 1.0, -20.0);

using Maker = std::function<CKElement*()>;

// The child is held as a maker rather than an object because each comparison needs it twice: once
// in the tree that is duplicated and once in the tree handed to keptDrawing.
struct ChildCase {
    const char* what;
    Maker make;
    bool moved;  // kept as the very object the import made
};

const std::vector<ChildCase>& childCases()
{
    // Static, because the tests keep pointers to these entries in their own vectors; a table
    // returned by value would leave them dangling.
    static const std::vector<ChildCase> cases = {
        {"path with segments", [] { return pathWithSegments(); }, true},
        {"path with segments and a transformer",
         [] {
             CKPath* path = pathWithSegments();
             path->setTransformer(kShift);
             return path;
         },
         true},
        {"path without segments", [] { return new CKPath(CKPoint(3.0, 4.0)); }, true},
        // The copy leaves the transformer of a path without segments behind.
        {"path without segments with a transformer",
         [] {
             auto* path = new CKPath(CKPoint(3.0, 4.0));
             path->setTransformer(kShift);
             return path;
         },
         false},
        {"mark",
         [] {
             auto* mark = new CKMark(2.0, 3.0, 0.5);
             mark->setColorIndex(2);
             mark->setTransformer(kShift);
             return mark;
         },
         true},
        {"named block with a nested block",
         [] {
             auto* block = new CKRootCompound();
             block->setName(L"Leaf");
             block->setColorIndex(4);
             block->setSrcFileType(2);
             block->setTransformer(kShift);
             block->addChildElement(pathWithSegments());
             auto* inner = new CKRootCompound();
             inner->setName(L"Inner");
             inner->addChildElement(new CKPath(CKPoint(0.0, 0.0)));
             block->addChildElement(inner);
             return block;
         },
         false},
        {"empty compound with colour and transformer",
         [] {
             auto* group = new CKCompound();
             group->setColorIndex(6);
             group->setTransformer(kShift);
             return group;
         },
         false},
        {"compound of a negative colour",
         [] {
             auto* group = new CKCompound();
             group->setColorIndex(-5);
             group->addChildElement(pathWithSegments());
             return group;
         },
         false},
    };
    return cases;
}

// An imported root as the library returns it, with the given children.
std::unique_ptr<CKRootCompound> importedRoot(const std::vector<const ChildCase*>& children)
{
    auto root = std::make_unique<CKRootCompound>();
    // Name, colour and source type are given values unlike a new root's, so the last checks of the
    // test can tell whether they were left behind.
    root->setName(L"drawing");
    root->setColorIndex(7);
    root->setSrcFileType(1);
    root->setTransformer(CKTransformer(2.0, 0.0, 0.0, 0.0, 2.0, 0.0));
    for (const ChildCase* c : children)
        root->addChildElement(c->make());
    root->syncParent(nullptr);
    return root;
}

// Builds the same tree twice. One is duplicated and renamed to give the expected text, the other
// goes through keptDrawing; then text, child count, order, identity and parent are compared.
void expectKeptAsProgramKeeps(const std::vector<const ChildCase*>& children, const std::string& label)
{
    std::unique_ptr<CKRootCompound> reference = importedRoot(children);
    std::unique_ptr<CKRootCompound> expected(reference->duplicate());
    restoreNames(reference.get(), expected.get());

    // The root is released because keptDrawing takes it over; nothing here deletes it or touches
    // it after the call.
    CKRootCompound* imported = importedRoot(children).release();
    // The addresses are noted before the call and afterwards only compared, never followed, since
    // a child that was copied may no longer exist.
    std::vector<CObject*> made;
    for (POSITION p = imported->getChildElementList()->GetHeadPosition(); p != nullptr;)
        made.push_back(imported->getChildElementList()->GetNext(p));
    std::unique_ptr<CKRootCompound> kept(keptdrawing::keptDrawing(imported));

    EXPECT_EQ(textOf(*kept), textOf(*expected)) << label;
    // ASSERT rather than EXPECT: the loop below indexes made and children by the position in the
    // kept list, so a longer list would read past their ends.
    ASSERT_EQ(kept->getChildElementList()->GetCount(), static_cast<INT_PTR>(children.size())) << label;
    size_t i = 0;
    for (POSITION p = kept->getChildElementList()->GetHeadPosition(); p != nullptr; ++i) {
        auto* child = static_cast<CKElement*>(kept->getChildElementList()->GetNext(p));
        // The text cannot tell a moved child from an equal copy, so the address decides. With the
        // path and the named block as children, the first must be made[0] itself and the second a
        // different object.
        EXPECT_EQ(child == made[i], children[i]->moved) << label << ": " << children[i]->what;
        // A moved child had the imported root as its parent and must have been pointed at the kept
        // one.
        EXPECT_EQ(child->getParent(), kept.get()) << label << ": " << children[i]->what;
    }
}

} // namespace

TEST(KeptDrawing, HoldsWhatTheProgramsCopyHoldsMovingWhatCopiesToItself)
{
    std::vector<const ChildCase*> all;
    for (const ChildCase& c : childCases()) {
        // Each kind alone first, so that a failure names the case; the mixed lists after it can
        // then only add faults of order or of neighbours.
        expectKeptAsProgramKeeps({&c}, c.what);
        all.push_back(&c);
    }
    // Moved and copied children interleaved keep their order.
    expectKeptAsProgramKeeps(all, "all together");
    std::vector<const ChildCase*> reversed(all.rbegin(), all.rend());
    expectKeptAsProgramKeeps(reversed, "all in reverse");

    // The root's own name, colour and source type stay behind; its
    // transformer and the blocks' names do not.
    std::unique_ptr<CKRootCompound> kept(keptdrawing::keptDrawing(importedRoot(all).release()));
    const std::string text = textOf(*kept);
    // rfind with position 0 matches only at the very start, so this reads the outer root and not a
    // nested one. importedRoot set colour 7, type 1 and the name "drawing"; the kept root shows
    // -1, 0 and an empty name.
    EXPECT_EQ(text.rfind("CKRootCompound(clr=-1,ft=0,name=\"\",trf=", 0), 0u) << text;
    EXPECT_NE(text.find("name=\"Leaf\""), std::string::npos);
    EXPECT_NE(text.find("name=\"Inner\""), std::string::npos);

    // A root that never got a child must pass through as well and give a root, not null.
    std::unique_ptr<CKRootCompound> empty(keptdrawing::keptDrawing(new CKRootCompound()));
    EXPECT_TRUE(empty->isEmpty());
}

TEST(BufferedStdioFeeder, HandsTheStreamExactlyWhatWasWritten)
{
    // Piece lengths around the feeder's 64 KiB block: small pieces, one that
    // just fills it, one that crosses it, and pieces at least a block long.
    constexpr int kBlock = 1 << 16;
    // With a block of 65536 bytes, 65535 + 1 fills it exactly and the next byte starts anew; 65526
    // + 20 runs 10 over. In the fourth case 10 small bytes wait when a piece longer than a block
    // arrives, and they must still come out first.
    const std::vector<std::vector<int>> cases = {
        {1, 2, 3},
        {kBlock - 1, 1, 1},
        {kBlock, 0, 5},
        {10, kBlock + 7, 3},
        {kBlock - 10, 20, 3 * kBlock, kBlock - 1},
    };
    for (size_t c = 0; c < cases.size(); ++c) {
        const std::vector<int>& lengths = cases[c];
        std::FILE* stream = std::tmpfile();
        ASSERT_NE(stream, nullptr);
        std::string expected;
        {
            BufferedStdioFeeder feeder(stream);
            for (int length : lengths) {
                std::string piece;
                // The letter follows from the place in the whole text, not in the piece. A lost
                // block shows, because 65536 leaves 16 when divided by 26 and the letters after it
                // would be shifted.
                for (int i = 0; i < length; ++i)
                    piece.push_back(static_cast<char>('a' + (expected.size() + piece.size()) % 26));
                EXPECT_TRUE(feeder.write(piece.data(), length));
                expected += piece;
            }
            // Refused pieces are not added to expected, so the comparison also proves that they
            // left no bytes behind.
            EXPECT_FALSE(feeder.write(nullptr, 3));
            EXPECT_FALSE(feeder.write("x", -1));
            if (c != 0) {
                EXPECT_TRUE(feeder.end());  // the first case is handed over by the destructor
            }
        }
        std::fflush(stream);
        // One byte more than expected is asked for, so that surplus output makes got longer
        // instead of being cut off unseen.
        std::string got(expected.size() + 1, '\0');
        std::rewind(stream);
        got.resize(std::fread(got.data(), 1, got.size(), stream));
        std::fclose(stream);
        EXPECT_EQ(got, expected) << "case " << c;
    }

    // A stream that cannot take the text: end() says so.
    if (std::FILE* full = std::fopen("/dev/full", "wb")) {
        BufferedStdioFeeder feeder(full);
        // These few bytes fit in the buffer, so the result of write says nothing yet. The device
        // refuses them only when they reach it, which is why end() has to report the failure.
        feeder.write("CKRootCompound(");
        EXPECT_FALSE(feeder.end());
        EXPECT_TRUE(feeder.failed());
        std::fclose(full);
    }
}
