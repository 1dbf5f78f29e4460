// Block definitions and inserts: placement, names, nesting, the recursion
// guard and the limit, by-block colours and line types, and the counts.
#include <gtest/gtest.h>

#include "intake/dxf_test_support.h"
#include "shapecore/model/transformer.h"

using namespace dxf_test;

namespace {

using Paths = std::vector<std::string>;

// Builds DXF text from pairs of group code and value, reads it and compares the drawing with a
// one-line description. block() and insert() write the records, withBlocks() joins the sections,
// and readFile() runs the reader and collects the tree, the message boxes and the counts. Expected
// strings use the file's coordinates, since readFile() reverses the reader's final placement.
// Colours appear as palette indices such as c1, with white entered first as c0.
std::string block(const std::string& name, const std::string& body, double baseX = 0.0, double baseY = 0.0)
{
    return g(0, "BLOCK") + g(8, "0") + g(2, name) + g(70, 0) + g(10, baseX) + g(20, baseY) + g(30, 0.0) +
           g(3, name) + g(1, "") + body + g(0, "ENDBLK") + g(8, "0");
}

// The pairs in extra come after the standard ones, so a code repeated there, such as layer 8 in
// the by-block test, has to win over the earlier value for that test to hold.
std::string insert(const std::string& name, double x, double y, const std::string& extra = std::string())
{
    return g(0, "INSERT") + g(8, "0") + g(2, name) + g(10, x) + g(20, y) + g(30, 0.0) + extra;
}

std::string withBlocks(const std::string& blocks, const std::string& entities,
                       const std::string& tables = std::string())
{
    std::string text;
    if (!tables.empty())
        text += section("TABLES", tables);
    return text + section("BLOCKS", blocks) + section("ENTITIES", entities) + endOfFile();
}

// The children of a compound in the file's coordinates (the finishing
// steps undone), nested compounds as "[name: ...]".
std::string describeTree(CKCompound* compound)
{
    std::string text;
    CKObList* children = compound->getChildElementList();
    if (children == nullptr)
        return text;
    for (POSITION pos = children->GetHeadPosition(); pos != nullptr;) {
        CObject* child = children->GetNext(pos);
        if (!text.empty())
            text += " | ";
        // A nested block arrives as a root compound, the kind that carries a name here; a plain
        // compound would be printed as "other".
        if (auto* path = dynamic_cast<CKPath*>(child))
            text += describe(path);
        else if (auto* root = dynamic_cast<CKRootCompound*>(child))
            text += "[" + root->getName().ToUtf8() + ": " + describeTree(root) + "]";
        else if (auto* mark = dynamic_cast<CKMark*>(child))
            text += "mark " + fmt(mark->getPosition());
        else
            text += "other";
    }
    return text;
}

// The tree is "null" when the reader returns no drawing and empty when the drawing has no
// children, so the two can be told apart.
struct Read {
    std::string tree;
    std::vector<std::wstring> messages;
    CKDxfReadCounts counts;
};

Read readFile(const std::string& text, const Options& options = Options())
{
    ListPalette palette;
    // White is asked for first so that it takes index 0, which the c0 of the expected strings
    // relies on.
    palette.findOrAddColor(RGB(255, 255, 255));
    platform::clearShownMessageBoxes();
    CKDxfFrontEnd frontEnd(options.scale, options.keepArcs, options.dropText, options.mergeOpen);
    std::unique_ptr<CKRootCompound> root(frontEnd.readBytes(&palette, text));
    Read r;
    for (const auto& box : platform::shownMessageBoxes())
        r.messages.emplace_back(box.text.GetString());
    platform::clearShownMessageBoxes();
    r.counts = frontEnd.getCounts();
    if (root == nullptr) {
        r.tree = "null";
        return r;
    }
    // Maps x to x - 400 and y to 400 - y. The file's (10, 2) arrives as (410, 398) and becomes
    // (10, 2) again.
    CKTransformer back(1.0, 0.0, -400.0, 0.0, -1.0, 400.0);
    root->transform(&back);
    r.tree = describeTree(root.get());
    return r;
}

const std::string kUnitLine = line(0, 0, 1, 0);

TEST(DxfBlocks, InsertsPlaceTheBlockByScaleRotationAndPosition)
{
    struct Case {
        const char* what;
        std::string blocks;
        std::string entities;
        std::string tree;
    };
    // The base point goes to the origin, then the block is scaled, turned and moved to the
    // insertion point. With base (5, 5) the line (5, 5) to (6, 5) becomes (0, 0) to (1, 0), then
    // (0, 0) to (0, 1), and lands at (1, 1) to (1, 2). An extrusion of -1 mirrors x last,
    // insertion point included: 1 + 3 = 4 gives -4.
    const Case cases[] = {
        // Scaled to (2, 0), turned to (0, 2), moved to (10, 2).
        {"scale, rotation, position", block("B", kUnitLine),
         insert("B", 10, 0, g(41, 2.0) + g(42, 1.0) + g(50, 90.0)), "c0 (10,0) L(10,2)"},
        {"defaults", block("B", kUnitLine), insert("B", 5, 6), "c0 (5,6) L(6,6)"},
        {"names ignore case", block("Door", kUnitLine), insert("dOOR", 0, 0), "c0 (0,0) L(1,0)"},
        {"unknown block", block("B", kUnitLine), insert("C", 0, 0), ""},
        {"no name", block("B", kUnitLine), g(0, "INSERT") + g(10, 1.0) + g(20, 1.0), ""},
        {"the first of two definitions", block("B", kUnitLine) + block("b", line(0, 0, 0, 5)), insert("B", 0, 0),
         "c0 (0,0) L(1,0)"},
        // The base point goes to the insertion point.
        {"base point", block("B", line(5, 5, 6, 5), 5.0, 5.0), insert("B", 1, 1, g(50, 90.0)), "c0 (1,1) L(1,2)"},
        {"mirrored by a negative scale", block("B", line(1, 1, 2, 1)), insert("B", 0, 0, g(41, -1.0)),
         "c0 (-1,1) L(-2,1)"},
        {"seen from below", block("B", line(1, 1, 2, 1)), insert("B", 3, 0, g(230, -1.0)), "c0 (-4,1) L(-5,1)"},
        {"side by side", block("B", kUnitLine), insert("B", 0, 0) + insert("B", 0, 3),
         "c0 (0,0) L(1,0) | c0 (0,3) L(1,3)"},
        {"zero scale", block("B", kUnitLine), insert("B", 0, 0, g(41, 0.0)), ""},
        {"not a number", block("B", kUnitLine), insert("B", 0, 0, g(50, "nan")), ""},
        {"a block without ENDBLK ends at the next block",
         g(0, "BLOCK") + g(2, "A") + g(10, 0.0) + g(20, 0.0) + kUnitLine + block("B", line(0, 0, 0, 1)),
         insert("A", 0, 0), "c0 (0,0) L(1,0)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(readFile(withBlocks(c.blocks, c.entities)).tree, c.tree) << c.what;

    // Blocks defined after the entities are found too; without a BLOCKS
    // section an insert adds nothing.
    EXPECT_EQ(readFile(section("ENTITIES", insert("B", 2, 0)) + section("BLOCKS", block("B", kUnitLine)) +
                       endOfFile())
                  .tree,
              "c0 (2,0) L(3,0)");
    // The insert finds no block and is dropped, but the line after it is still read.
    EXPECT_EQ(readFile(drawing(insert("B", 2, 0) + kUnitLine)).tree, "c0 (0,0) L(1,0)");
}

TEST(DxfBlocks, ArcsBecomeCurvesUnderUnequalScales)
{
    Options keep;
    keep.keepArcs = 1;
    const std::string blocks = block("B", g(0, "ARC") + g(10, 0.0) + g(20, 0.0) + g(40, 1.0) + g(50, 0.0) + g(51, 90.0));
    struct Case {
        const char* what;
        std::string scales;
        std::string tree;
    };
    // A circle scaled by 2 both ways is still a circle, so the arc survives, mirrored or not.
    // Scales of 2 and 1 make it an ellipse, which a circular arc cannot follow, so a curve from
    // (2, 0) to (0, 1) takes its place.
    const Case cases[] = {
        {"equal", g(41, 2.0) + g(42, 2.0), "c0 (2,0) A(0,2)"},
        {"mirrored", g(41, -2.0) + g(42, 2.0), "c0 (-2,0) A(0,2)"},
        {"unequal", g(41, 2.0) + g(42, 1.0), "c0 (2,0) C(0,1)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(readFile(withBlocks(blocks, insert("B", 0, 0, c.scales)), keep).tree, c.tree) << c.what;

    // The curve is the exact image of the quarter circle's curve: its middle
    // lies on the ellipse of half axes 2 and 1.
    ListPalette palette;
    CKDxfFrontEnd frontEnd(1.0, 1, 0, 0);
    std::unique_ptr<CKRootCompound> root(
        frontEnd.readBytes(&palette, withBlocks(blocks, insert("B", 0, 0, g(41, 2.0) + g(42, 1.0)))));
    ASSERT_EQ(childCount(root.get()), 1);
    auto* path = static_cast<CKPath*>(root->getChildElementList()->GetHead());
    auto* curve = static_cast<CKCurveTo*>(path->getSegmentList()->GetHead());
    const CKPoint s = path->getStartPt(), c1 = curve->getControlPt1(), c2 = curve->getControlPt2(), e = curve->getEndPt();
    // A cubic Bezier at its middle is (s + 3 c1 + 3 c2 + e) / 8; the 400s undo the reader's
    // placement as in readFile().
    const double mx = (s.x + 3 * c1.x + 3 * c2.x + e.x) / 8 - 400.0;
    const double my = 400.0 - (s.y + 3 * c1.y + 3 * c2.y + e.y) / 8;
    // The wide tolerance covers the small error of a cubic standing in for a circle. The ratio
    // below can be strict: the middle of the quarter circle lies on the diagonal, and doubling x
    // alone makes y / x 0.5.
    EXPECT_NEAR(mx * mx / 4 + my * my, 1.0, 1e-3);
    EXPECT_NEAR(my / mx, 0.5, 1e-9);
}

TEST(DxfBlocks, NestedInsertsBecomeCompoundsNamedAfterTheirBlock)
{
    const std::string blocks = block("Inner", line(0, 0, 1, 0) + line(0, 0, 0, 1)) +
                               block("Outer", line(5, 5, 6, 5) + insert("INNER", 2, 0, g(50, 90.0)));
    // The first inner line turns to (0, 0) to (0, 1), moves to (2, 0) to (2, 1), then doubles and
    // moves by 10 to (14, 0) to (14, 2). The compound's name keeps the spelling of the definition,
    // Inner, though the insert says INNER.
    const Read r = readFile(withBlocks(blocks, insert("outer", 10, 0, g(41, 2.0) + g(42, 2.0))));
    // The outer block's line lands in the drawing by itself; the inner
    // block, turned and moved inside the outer one, then scaled and moved
    // with it, is one compound.
    EXPECT_EQ(r.tree, "c0 (20,10) L(22,10) | [Inner: c0 (14,0) L(14,2) | c0 (14,0) L(12,0)]");
    EXPECT_TRUE(r.messages.empty());
}

TEST(DxfBlocks, ABlockThatInsertsItselfStops)
{
    struct Case {
        const char* what;
        std::string blocks;
        std::string tree;
    };
    // In the second case A draws its line and B, moved by (0, 5); B's insert of A is refused
    // because A is still being expanded. The refused insert sits in a block, so it is counted
    // under IN_BLOCKS, once and without a message.
    const Case cases[] = {
        {"directly", block("A", kUnitLine + insert("A", 5, 0)), "c0 (0,0) L(1,0)"},
        {"through another", block("A", kUnitLine + insert("B", 0, 5)) + block("B", line(0, 0, 0, 1) + insert("A", 9, 9)),
         "c0 (0,0) L(1,0) | [B: c0 (0,5) L(0,6)]"},
    };
    for (const Case& c : cases) {
        const Read r = readFile(withBlocks(c.blocks, insert("A", 0, 0)));
        EXPECT_EQ(r.tree, c.tree) << c.what;
        EXPECT_TRUE(r.messages.empty()) << c.what;
        EXPECT_EQ(r.counts.dropped[CKDxfReadCounts::IN_BLOCKS][CKDxfReadCounts::INSERT][CKDxfReadCounts::SELF_INSERTION], 1)
            << c.what;
    }
}

// A reader whose block limit a test can lower.
class LimitedReader : public CKDxfParser {
public:
    LimitedReader(long limit) : CKDxfParser(1.0, 0, 0, 0) { m_lBlockLimit = limit; }
};

TEST(DxfBlocks, AFanOfInsertsStopsAtTheLimitWithOneMessage)
{
    // Eight levels of ten inserts each: 10^8 lines when expanded in full.
    std::string blocks = block("L0", kUnitLine);
    for (int level = 1; level <= 8; ++level) {
        std::string body;
        for (int i = 0; i < 10; ++i)
            body += insert("L" + std::to_string(level - 1), i, 0);
        blocks += block("L" + std::to_string(level), body);
    }
    const std::string text = withBlocks(blocks, insert("L8", 0, 0));
    ListPalette palette;
    platform::clearShownMessageBoxes();
    // readFile() builds its own front end, so the lowered limit has to be tried by calling this
    // reader directly.
    LimitedReader reader(1000);
    std::unique_ptr<CKRootCompound> root(reader.parseBytes(&palette, text));
    ASSERT_NE(root, nullptr);
    // However many inserts are refused past the limit, one box is shown, and what was expanded
    // before it stays in the drawing.
    ASSERT_EQ(platform::shownMessageBoxes().size(), 1u);
    EXPECT_NE(platform::shownMessageBoxes()[0].text.Find(L"1000"), -1);
    platform::clearShownMessageBoxes();
    EXPECT_GT(childCount(root.get()), 0);
    const CKDxfReadCounts& counts = reader.getCounts();
    EXPECT_GT(counts.dropped[CKDxfReadCounts::IN_BLOCKS][CKDxfReadCounts::INSERT][CKDxfReadCounts::OVER_LIMIT], 0);
}

TEST(DxfBlocks, ByBlockColourAndLineTypeComeFromTheInsert)
{
    // DASHED is 0.5 drawn and 0.25 left out, a period of 0.75. Over a length of 2 the dashes start
    // at 0, 0.75 and 1.5.
    const std::string tables = g(0, "TABLE") + g(2, "LTYPE") + g(0, "LTYPE") + g(2, "DASHED") + g(70, 0) +
                               g(3, "") + g(72, 65) + g(73, 2) + g(40, 0.75) + g(49, 0.5) + g(74, 0) +
                               g(49, -0.25) + g(74, 0) + g(0, "ENDTAB") + g(0, "TABLE") + g(2, "LAYER") +
                               layer("Blue", 5) + g(0, "ENDTAB");
    struct Case {
        const char* what;
        std::string entities;
        std::string tree;
    };
    // Palette: 0 white, then the colours in the order they are asked for.
    const std::string byBlock = block("B", line(0, 0, 2, 0, g(62, 0)) + line(0, 1, 0.5, 1, g(62, 3)));
    // Colour 0 means by block, so the first line takes the insert's colour, or its layer's when
    // the insert has none, while the line of colour 3 keeps its own. That colour is asked for
    // second and so gets index 2.
    const Case cases[] = {
        {"the insert's own colour", insert("B", 0, 0, g(62, 1)), "c1 (0,0) L(2,0) | c2 (0,1) L(0.5,1)"},
        {"the insert's layer", insert("B", 0, 0, g(8, "Blue")), "c1 (0,0) L(2,0) | c2 (0,1) L(0.5,1)"},
        {"the insert's line type", insert("B", 0, 0, g(62, 1)) + g(0, "INSERT") + g(2, "D") + g(6, "DASHED"),
         "c1 (0,0) L(2,0) | c2 (0,1) L(0.5,1) | c0 (0,0) L(0.5,0) | c0 (0.75,0) L(1.25,0) | c0 (1.5,0) L(2,0)"},
    };
    for (const Case& c : cases) {
        const std::string blocks = byBlock + block("D", line(0, 0, 2, 0, g(6, "BYBLOCK")));
        EXPECT_EQ(readFile(withBlocks(blocks, c.entities, tables)).tree, c.tree) << c.what;
    }
    // A nested insert of colour 0 passes on the outer insert's colour.
    const std::string nested = block("Inner", line(0, 0, 1, 0, g(62, 0))) +
                               block("Outer", insert("Inner", 0, 0, g(62, 0)) + insert("Inner", 0, 1, g(62, 3)));
    // The second inner insert has colour 3 of its own and passes that on instead.
    EXPECT_EQ(readFile(withBlocks(nested, insert("Outer", 0, 0, g(62, 1)))).tree,
              "[Inner: c1 (0,0) L(1,0)] | [Inner: c2 (0,1) L(1,1)]");
}

TEST(DxfBlocks, MarksOfNestedBlocksReachTheDrawing)
{
    // A point on the line gives a tick across it, from inside two blocks.
    const std::string blocks = block("Inner", line(0, 0, 4, 0) + g(0, "POINT") + g(10, 2.0) + g(20, 0.0) +
                                                  g(39, 1.0)) +
                               block("Outer", insert("Inner", 0, 0));
    const Read r = readFile(withBlocks(blocks, insert("Outer", 0, 0)));
    // The thickness of 1 gives a tick reaching 1 to each side of the line, from (2, 1) to (2, -1).
    // It stands beside the Inner compound, not in it.
    EXPECT_EQ(r.tree, "[Inner: c0 (0,0) L(4,0)] | c0 (2,1) L(2,-1)");
}

TEST(DxfBlocks, CountsWhatWasReadAndWhy)
{
    // Empty is defined after B, so B's insert of it must be looked up once all blocks are known to
    // count as an empty block and not as an unknown one.
    const std::string blocks = block("B", kUnitLine + insert("missing", 0, 0) + insert("Empty", 0, 0)) +
                               block("Empty", "") + block("Unused", insert("B", 0, 0));
    const Read r = readFile(withBlocks(blocks, insert("B", 0, 0) + insert("B", 1, 0) + insert("nothing", 0, 0)));
    using C = CKDxfReadCounts;
    const int E = C::IN_ENTITIES;
    const int B = C::IN_BLOCKS;
    // The three inserts read are accounted for by two drawn and one dropped.
    EXPECT_EQ(r.counts.read[E][C::INSERT], 3);
    EXPECT_EQ(r.counts.drawn[E][C::INSERT], 2);
    EXPECT_EQ(r.counts.dropped[E][C::INSERT][C::UNKNOWN_BLOCK], 1);
    // The block's own inserts count once, however often it is inserted; the
    // unused block's are not read at all.
    EXPECT_EQ(r.counts.read[B][C::INSERT], 2);
    EXPECT_EQ(r.counts.dropped[B][C::INSERT][C::UNKNOWN_BLOCK], 1);
    EXPECT_EQ(r.counts.dropped[B][C::INSERT][C::EMPTY_BLOCK], 1);
}

} // namespace
