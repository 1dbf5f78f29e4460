/*
 * Tests whole drawings under CKRootCompound: writing the tree as text, reading it back with
 * CKTextFileParser, and the root's own methods for copying, archiving and searching. The reference
 * is a golden file that must match the text of everyClassTree byte for byte, so a change to that
 * builder, the writer or the file has to be matched in the others. Other tests derive their input
 * from the golden text by cutting, altering or scrambling it. Refused text gives a null root plus
 * a code and message held by the parser, whereas a missing file is reported by an exception.
 */
#include "shapecore/model/root_compound.h"

#include "model/tree_text.h"
#include "platform/archive.h"
#include "platform/file.h"
#include "shapecore/model/arc_to.h"
#include "shapecore/model/class_factory.h"
#include "shapecore/model/curve_to.h"
#include "shapecore/model/exception.h"
#include "shapecore/model/line_to.h"
#include "shapecore/model/lists.h"
#include "shapecore/model/path.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using tree_text::RecordingVisitor;
using tree_text::StringFeeder;
using tree_text::toText;

namespace {

const std::string kGoldenPath = std::string(ORVEX_TEST_DATA) + "/tree_every_class.txt";

std::string readFile(const std::string& path)
{
    // Binary mode keeps line ends as they are, which the byte comparisons need. A file that cannot
    // be opened gives an empty string, so tests check for that before they rely on the content.
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// One tree holding every class of the text form: the root with a name and a
// transformer, paths of lines, arcs and curves (one with its own
// transformer), compounds nested in compounds, and a mark (which has no
// text form and leaves no trace).
std::unique_ptr<CKRootCompound> everyClassTree()
{
    auto root = std::make_unique<CKRootCompound>();
    root->setColorIndex(0);
    root->setSrcFileType(3);
    // The quotes inside the name make the writer escape them and the reader undo it.
    root->setName(CString("plate \"A\".dxf"));
    // The arguments are the two rows of the matrix, with the offsets third and sixth: this one
    // moves everything by (5, 5).
    root->setTransformer(CKTransformer(1, 0, 5, 0, 1, 5));

    CKPath* frame = new CKPath(CKRect(0, 0, 120, 80));
    frame->setColorIndex(1);
    root->addChildElement(frame);

    CKPath* slot = new CKPath(20, 30);
    slot->setColorIndex(2);
    slot->addSegment(new CKLineTo(60, 30));
    // Half circles bulging outward: through (70, 40) and (10, 40).
    CKArcTo* right = new CKArcTo(CKPoint(60, 30), CKPoint(60, 50), CKPoint(60, 40));
    right->setCounterClockwise(true);
    slot->addSegment(right);
    slot->addSegment(new CKLineTo(20, 50));
    CKArcTo* left = new CKArcTo(CKPoint(20, 50), CKPoint(20, 30), CKPoint(20, 40));
    left->setCounterClockwise(true);
    slot->addSegment(left);
    root->addChildElement(slot);

    CKCompound* group = new CKCompound();
    group->setColorIndex(3);
    // Halves the group and then moves it by (80, 20), so the wave's start (0, 20) lands at (80,
    // 30) before the root's own move.
    group->setTransformer(CKTransformer(0.5, 0, 80, 0, 0.5, 20));
    CKPath* wave = new CKPath(0, 20);
    wave->setColorIndex(3);
    wave->addSegment(new CKCurveTo(CKPoint(10, 0), CKPoint(30, 40), CKPoint(40, 20)));
    wave->addSegment(new CKCurveTo(CKPoint(50, 0), CKPoint(70, 40), CKPoint(80, 20)));
    group->addChildElement(wave);
    group->addChildElement(new CKMark(40, 20, 2));
    CKCompound* nested = new CKCompound();
    CKPath* tick = new CKPath(35, 40);
    // An eighth of a turn about (40, 40), the middle of the tick: that point maps to x = 40 and y
    // = 80 * 0.707107 - 16.568542, again about 40. The factors have six decimals, so the text form
    // holds them in full.
    tick->setTransformer(CKTransformer(0.707107, -0.707107, 40, 0.707107, 0.707107, -16.568542));
    tick->addSegment(new CKLineTo(45, 40));
    nested->addChildElement(tick);
    group->addChildElement(nested);
    root->addChildElement(group);
    // Called once the tree is complete, with nullptr because the root has no parent.
    root->syncParent(nullptr);
    return root;
}

// Reads a whole drawing from text through the library's factory.
std::unique_ptr<CKRootCompound> readTree(const std::string& text, int* result = nullptr,
                                         std::string* message = nullptr)
{
    CKTextFileParser parser;
    StringFeeder f(text);
    // The caller owns the root that parse returns, hence the unique_ptr; it is null when the text
    // is refused.
    std::unique_ptr<CKRootCompound> root(parser.parse(&f));
    // Code and message live in the parser, which ends with this function, so they are copied out
    // here for callers that ask for them.
    if (result != nullptr)
        *result = parser.getLastResult();
    if (message != nullptr)
        *message = parser.getLastError();
    return root;
}

// What `cat` does: read, then write back; empty when the text is refused.
std::string rewrite(const std::string& text)
{
    auto root = readTree(text);
    return root ? toText(*root) : std::string();
}

// Files made under this path are not removed by the tests; writeScrambled opens them with
// modeCreate, so a later run starts them afresh.
std::string tempPath(const char* name)
{
    const char* home = std::getenv("ORVEX_HOME");
    return std::string(home != nullptr ? home : "/tmp") + "/" + name;
}

void writeScrambled(const std::string& path, CKRootCompound& root)
{
    CFile file(path.c_str(), CFile::modeCreate | CFile::modeWrite | CFile::typeBinary);
    CArchive ar(&file, CArchive::store);
    // The text passes from the tree through the scrambler into the plain feeder, then the archive
    // and the file. Each object holds a pointer to the one before it, so the order of declaration
    // matters.
    CKArchiveTextFeeder plain(&ar);
    CKScrambleTextFeeder scrambler(&plain);
    // All of the text has to go between begin and end, and end must come before the archive is
    // closed.
    scrambler.begin(true);
    root.writeText(&scrambler);
    scrambler.end();
    // Closing flushes the archive while the file is still open; callers read the file by its path
    // as soon as this function returns.
    ar.Close();
}

}  // namespace

// ---------------------------------------------------------------- the golden text

TEST(CKRootCompoundTest, TreeOfEveryClassIsWrittenByteExactly)
{
    auto root = everyClassTree();
    const std::string golden = readFile(kGoldenPath);
    // Without this check a missing data file would show up only as a confusing difference against
    // empty text.
    ASSERT_FALSE(golden.empty()) << kGoldenPath;
    EXPECT_EQ(toText(*root), golden);
}

TEST(CKRootCompoundTest, GoldenTextReadsBackIntoTheSameTree)
{
    const std::string golden = readFile(kGoldenPath);
    CKTextFileParser parser;
    // With no feeder given, the parser opens the file named by the second argument.
    std::unique_ptr<CKRootCompound> root(parser.parse(nullptr, CString::FromUtf8(kGoldenPath)));
    ASSERT_NE(root, nullptr) << parser.getLastError();
    EXPECT_EQ(parser.getLastResult(), 1);
    EXPECT_EQ(toText(*root), golden);
    EXPECT_EQ(root->getSrcFileType(), 3);
    EXPECT_TRUE(root->getName() == CString("plate \"A\".dxf"));

    // The parents are set, down to the segments.
    CKObList* children = root->getChildElementList();
    for (POSITION pos = children->GetHeadPosition(); pos != nullptr;)
        EXPECT_EQ(static_cast<CKElement*>(children->GetNext(pos))->getParent(), root.get());
    // The frame is the first child added to the root, which is what makes this cast to CKPath
    // valid.
    CKPath* frame = static_cast<CKPath*>(children->GetHead());
    EXPECT_EQ(static_cast<CKSegment*>(frame->getSegmentList()->GetHead())->getParent(), frame);

    // Read and built trees draw alike.
    auto built = everyClassTree();
    RecordingVisitor a, b;
    root->visit(&a, nullptr);
    built->visit(&b, nullptr);
    // (The text holds six decimals, so points agree to about 1e-4.)
    ASSERT_EQ(a.calls.size(), b.calls.size());
    // The kind of call, its first character, must match in every position. Coordinates are
    // compared only where both calls carry a point, and then only the first point.
    for (size_t i = 0; i < a.calls.size(); ++i) {
        ASSERT_EQ(a.calls[i][0], b.calls[i][0]) << i;
        double ax = 0, ay = 0, bx = 0, by = 0;
        if (std::sscanf(a.calls[i].c_str() + 1, "(%lf,%lf)", &ax, &ay) == 2 &&
            std::sscanf(b.calls[i].c_str() + 1, "(%lf,%lf)", &bx, &by) == 2) {
            EXPECT_NEAR(ax, bx, 2e-4) << i;
            EXPECT_NEAR(ay, by, 2e-4) << i;
        }
    }
}

TEST(CKRootCompoundTest, ScrambledFilesRoundTrip)
{
    const std::string golden = readFile(kGoldenPath);
    auto root = everyClassTree();
    const std::string first = tempPath("every_class.dru");
    writeScrambled(first, *root);
    const std::string scrambled = readFile(first);
    // Scrambling changes the bytes but not their number, so equal size is expected along with
    // different content.
    EXPECT_EQ(scrambled.size(), golden.size());
    EXPECT_NE(scrambled, golden);

    // The flag tells the parser to undo the scrambling; the parser made with false further down
    // gets the raw bytes.
    CKTextFileParser parser(true);
    std::unique_ptr<CKRootCompound> back(parser.parse(nullptr, CString::FromUtf8(first)));
    ASSERT_NE(back, nullptr) << parser.getLastError();
    EXPECT_EQ(toText(*back), golden);
    const std::string second = tempPath("every_class_again.dru");
    writeScrambled(second, *back);
    // The same text must scramble to the same bytes each time, so a scheme with a random start
    // value would break this.
    EXPECT_EQ(readFile(second), scrambled);

    // Read as plain text the scrambled bytes are refused with a message.
    CKTextFileParser plain(false);
    EXPECT_EQ(plain.parse(nullptr, CString::FromUtf8(first)), nullptr);
    EXPECT_EQ(plain.getLastResult(), -10);
    // rfind with start position 0 can match only at the beginning, so this checks the prefix. The
    // rest of the message depends on the scrambled bytes and is left open.
    EXPECT_EQ(std::string(plain.getLastError()).rfind("text: ", 0), 0u) << plain.getLastError();
}

// ---------------------------------------------------------------- idempotence

TEST(CKRootCompoundTest, ReadingThenWritingIsIdempotent)
{
    // The first rewrite may change a text: blanks and unknown properties go, and a lone element
    // gains a root around it. Only the second rewrite must change nothing. The golden text has to
    // stay first, as the last check of this test uses texts[0].
    const std::vector<std::string> texts = {
        readFile(kGoldenPath),
        // Blanks, missing and trailing commas, unknown properties, pairs in
        // any order, repeated pairs, numbers written differently.
        "CKRootCompound ( name = \"n\" , clr=4 ft=-2,zz=Zed(1,\"(\"),\n"
        "\tcl=CKObList(e=CKPath(sy=2 sx=1.5,clr=-0,sl=CKObList(e=CKLineTo(x=1.5,y=2),e=CKLineTo(y=3,x=0.5),"
        "e=CKArcTo(ccw=1,ex=3)),),e=Unknown(p=(q)),e=CKCompound(),e=CKCompound(cl=CKObList()),"
        "e=CKPath(sl=CKObList())),trf=CKTransformer(x0=1),trf=CKTransformer(y0=-2.),)\n",
        "CKRootCompound(name=\"back\\\\slash \\q\")",
        "CKPath(sx=1,sy=2,sl=CKObList(e=CKLineTo(x=1.0000004,y=2),e=CKLineTo(x=1.0000504,y=2),e=CKLineTo(x=9,y=9)))",
        "CKCompound(cl=CKObList(e=CKRootCompound(ft=1,cl=CKObList(e=CKPath(sx=3)))))",
        "CKRootCompound()",
    };
    for (const std::string& text : texts) {
        std::string message;
        // This extra read serves only to have a message at hand, since rewrite returns an empty
        // string without giving the reason.
        readTree(text, nullptr, &message);
        const std::string once = rewrite(text);
        ASSERT_FALSE(once.empty()) << text << "\n" << message;
        EXPECT_EQ(rewrite(once), once) << text;
    }
    // Canonical text comes back unchanged.
    EXPECT_EQ(rewrite(texts[0]), texts[0]);
}

// ---------------------------------------------------------------- damaged text

TEST(CKRootCompoundTest, EveryCutOfTheGoldenTextIsRefusedWithAMessage)
{
    const std::string golden = readFile(kGoldenPath);
    ASSERT_GT(golden.size(), 100u);
    // The full length is left out, so every text tried is a true prefix. The golden file must end
    // with its closing bracket: after a final newline, the last cut would still be a whole drawing
    // and be accepted.
    for (size_t n = 0; n < golden.size(); ++n) {
        int result = 0;
        std::string message;
        EXPECT_EQ(readTree(golden.substr(0, n), &result, &message), nullptr) << n;
        EXPECT_EQ(result, -10) << n;
        EXPECT_FALSE(message.empty()) << n;
    }
}

TEST(CKRootCompoundTest, DamagedTextGivesTheReadersCodesAndMessages)
{
    struct Case {
        const char* text;
        const char* message;
    };
    // The word before the colon is "text" when the parser itself refuses, otherwise the class
    // whose reader stopped, which is the innermost one: CKArcTo in the nested row. Class names are
    // case-sensitive, 2147483648 is one more than an int holds, and an unclosed quote swallows the
    // text to its end.
    const Case cases[] = {
        {"", "text: Missing class name. ()"},
        {"  \n ", "text: Missing class name. ()"},
        {"123(x=1)", "text: Missing class name. (123)"},
        {"(clr=1)", "text: Missing class name. (()"},
        {"CKBogus(clr=1)", "text: Unknown class. (CKBogus)"},
        {"ckrootcompound()", "text: Unknown class. (ckrootcompound)"},
        {"CKMark(x=1)", "text: Unknown class. (CKMark)"},
        {"CKPoint(x=1,y=2)", "text: Not an object of a drawing. (CKPoint)"},
        {"CKTransformer(xx=1)", "text: Not a drawing. (CKTransformer)"},
        {"CKObList()", "text: Not an object of a drawing. (CKObList)"},
        {"CKRootCompound() CKPath()", "text: Text after the drawing. (CKPath)"},
        {"CKRootCompound(clr=x)", "CKRootCompound: Wrong value. (x)"},
        {"CKRootCompound(ft=2147483648)", "CKRootCompound: Wrong value. (2147483648)"},
        {"CKRootCompound(name=abc)", "CKRootCompound: Wrong value. (abc)"},
        {"CKRootCompound(name=\"abc)", "CKRootCompound: Wrong value. (\"abc))"},
        {"CKRootCompound(trf=CKObList())", "CKRootCompound: Wrong value. (CKObList)"},
        {"CKRootCompound(cl=CKObList(e=CKLineTo()))", "CKRootCompound: Wrong value. (CKLineTo)"},
        {"CKRootCompound(cl=CKObList(e=CKPath(sl=CKObList(e=CKArcTo(r=1,,)))))", "CKArcTo: Wrong property name. (,)"},
        {"CKRootCompound(clr=1 =)", "CKRootCompound: Wrong property name. (=)"},
        {"CKRootCompound(zz)", "CKRootCompound: Missing =. ())"},
        {"CKRootCompound(zz=)", "CKRootCompound: Invalid unknown value. ())"},
        {"CKRootCompound(zz=Foo(()", "CKRootCompound: No right parenthesis for unknown class value. (Foo)"},
    };
    for (const Case& c : cases) {
        // Starts at 0, which is neither the success code 1 nor the refusal code -10, so a result
        // that was not filled in is noticed.
        int result = 0;
        std::string message;
        EXPECT_EQ(readTree(c.text, &result, &message), nullptr) << c.text;
        EXPECT_EQ(result, -10) << c.text;
        EXPECT_EQ(message, c.message) << c.text;
    }
    // Unknown properties and classes inside lists are skipped, not refused.
    int result = 0;
    // CKMark and CKPoint are refused as the outermost object in the table above, but as list
    // elements they are dropped and the path alone remains.
    auto root = readTree("CKRootCompound(zz=9,cl=CKObList(e=CKMark(x=1),e=CKPoint(x=1),e=CKPath(sx=1)))", &result);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->getChildElementList()->GetCount(), 1);
    // A single element becomes the child of a new root.
    auto wrapped = readTree("CKPath(sx=1,sy=2,sl=CKObList(e=CKLineTo(x=3,y=4)))");
    ASSERT_NE(wrapped, nullptr);
    ASSERT_EQ(wrapped->getChildElementList()->GetCount(), 1);
    EXPECT_EQ(static_cast<CKElement*>(wrapped->getChildElementList()->GetHead())->getParent(), wrapped.get());
}

TEST(CKRootCompoundTest, DeepNestingIsRefusedNotFatal)
{
    std::string text;
    // Each pass opens two brackets and none is ever closed, so a refusal is due in any case. What
    // matters is that the reader gets there without exhausting the stack; the wording of the
    // message is left open.
    for (int i = 0; i < 5000; ++i)
        text += "CKCompound(cl=CKObList(e=";
    text = "CKRootCompound(cl=CKObList(e=" + text;
    int result = 0;
    std::string message;
    EXPECT_EQ(readTree(text, &result, &message), nullptr);
    EXPECT_EQ(result, -10);
    EXPECT_FALSE(message.empty());
}

TEST(CKRootCompoundTest, MutatedTextsNeverCrashAndReadOnesAreIdempotent)
{
    const std::string golden = readFile(kGoldenPath);
    ASSERT_FALSE(golden.empty());
    // Mostly characters with a meaning in the text form, so that edits hit brackets, quotes and
    // numbers. The modulus below uses sizeof minus 1 to leave out the terminating zero.
    const char alphabet[] = "()=,\"\\-.09xCKeE \n\r\t";
    uint32_t seed = 12345;
    auto next = [&seed]() {
        // A fixed seed and wrapping unsigned arithmetic give the same texts on every run. The
        // shift drops the lowest bits, which repeat after very few steps in a generator of this
        // kind.
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    int accepted = 0;
    for (int round = 0; round < 3000; ++round) {
        std::string text = golden;
        const int edits = 1 + static_cast<int>(next() % 3);
        for (int e = 0; e < edits; ++e) {
            // The position is drawn against the current length, since an earlier edit may have
            // shortened the text. Position, character and action are drawn for every edit, even
            // when erasing needs no character; changing the number of draws would change all later
            // texts.
            const size_t at = next() % text.size();
            const char c = alphabet[next() % (sizeof alphabet - 1)];
            switch (next() % 3) {
            case 0: text[at] = c; break;
            case 1: text.erase(at, 1); break;
            default: text.insert(at, 1, c); break;
            }
        }
        int result = 0;
        std::string message;
        auto root = readTree(text, &result, &message);
        if (root == nullptr) {
            // Any negative code will do here, as an edit can break the text in many ways; a
            // refusal must still carry a message.
            EXPECT_LT(result, 0);
            EXPECT_FALSE(message.empty());
            continue;
        }
        ++accepted;
        RecordingVisitor v;
        // The recorded calls and the box are not looked at; drawing and measuring only have to
        // survive whatever odd tree was accepted.
        root->visit(&v, nullptr);
        root->getBBox();
        const std::string once = toText(*root);
        EXPECT_EQ(rewrite(once), once) << text;
    }
    // Guards against a reader that refuses nearly everything, which would pass the loop without
    // testing accepted trees.
    EXPECT_GT(accepted, 100);
}

// ---------------------------------------------------------------- the root itself

TEST(CKRootCompoundTest, NameTypeAndColourInTheTextForm)
{
    CKRootCompound root;
    EXPECT_EQ(root.getElementType(), CKElement::TYPE_ROOT_COMPOUND);
    EXPECT_FALSE(root.isElementType(CKElement::TYPE_COMPOUND));
    root.setName(CString("a.dxf"));
    root.setSrcFileType(3);
    root.setColorIndex(2);
    // The removed list is handed to the caller, who must delete it. The text below shows that no
    // cl property is written for the emptied root.
    delete root.removeAllChildElements();  // an empty child list
    const std::string text = toText(root);
    EXPECT_EQ(text, "CKRootCompound(clr=2,ft=3,name=\"a.dxf\")");
    auto back = readTree(text);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->getColorIndex(), 2);
    EXPECT_EQ(back->getSrcFileType(), 3);
    EXPECT_TRUE(back->getName() == CString("a.dxf"));

    // Names with quotes and backslashes come back as they were.
    CKRootCompound odd;
    // The name ends in a backslash: written without escaping, it would take the closing quote with
    // it and the text could not be read back.
    odd.setName(CString("C:\\dir\\\"x\"\\"));
    auto oddBack = readTree(toText(odd));
    ASSERT_NE(oddBack, nullptr);
    EXPECT_TRUE(oddBack->getName() == odd.getName());
}

TEST(CKRootCompoundTest, DuplicateLeavesNameTypeAndColourBehind)
{
    CKRootCompound root;
    root.setName(CString("a.dxf"));
    root.setSrcFileType(3);
    root.setColorIndex(5);
    CKPath* child = new CKPath(1, 1);
    child->addSegment(new CKLineTo(2, 2));
    root.addChildElement(child);
    root.setTransformer(CKTransformer(1, 0, 1, 0, 1, 0));
    std::unique_ptr<CKRootCompound> copy(root.duplicate());
    // The copy has the values of a new root: no name, type 0 and colour -1. Only the transformer
    // and the children are carried over.
    EXPECT_TRUE(copy->getName().IsEmpty());
    EXPECT_EQ(copy->getSrcFileType(), 0);
    EXPECT_EQ(copy->getColorIndex(), -1);
    ASSERT_NE(copy->getTransformer(), nullptr);
    ASSERT_EQ(copy->getChildElementList()->GetCount(), 1);
    CKElement* twin = static_cast<CKElement*>(copy->getChildElementList()->GetHead());
    // The child is copied and not shared, and its parent is the new root, so both trees can be
    // destroyed independently.
    EXPECT_NE(twin, child);
    EXPECT_EQ(twin->getParent(), copy.get());

    // With no children to copy, the transformer stays behind as well, unlike in the case above.
    CKRootCompound bare;
    bare.setName(CString("b"));
    bare.setTransformer(CKTransformer(2, 0, 0, 0, 2, 0));
    std::unique_ptr<CKRootCompound> bareCopy(bare.duplicate());
    EXPECT_EQ(bareCopy->getTransformer(), nullptr);
    EXPECT_EQ(bareCopy->getElementType(), CKElement::TYPE_ROOT_COMPOUND);
}

TEST(CKRootCompoundTest, NearestEndPointOfTheWholeTree)
{
    auto root = everyClassTree();
    CKElement* element = nullptr;
    CKTransformer found;
    // The frame's corner (120, 80) lies at (125, 85) under the root's move.
    std::unique_ptr<CKPoint> best(root->findNearestEndPoint(CKPoint(124, 86), nullptr, nullptr, &element, &found));
    ASSERT_NE(best, nullptr);
    EXPECT_TRUE(*best == CKPoint(125, 85));
    // The search also reports which element the point belongs to, here the frame, and the
    // transformer in effect for it, here the root's move with x0 = 5.
    EXPECT_EQ(element, root->getChildElementList()->GetHead());
    EXPECT_DOUBLE_EQ(found.x0, 5);

    CKRootCompound listless;
    // All the optional pointers may be null. A root without children, or with only a mark, has no
    // end point and gives a null result.
    EXPECT_EQ(listless.findNearestEndPoint(CKPoint(0, 0), nullptr, nullptr, nullptr, nullptr), nullptr);
    CKRootCompound marksOnly;
    marksOnly.addChildElement(new CKMark(1, 1, 1));
    EXPECT_EQ(marksOnly.findNearestEndPoint(CKPoint(0, 0), nullptr, nullptr, nullptr, nullptr), nullptr);
}

TEST(CKRootCompoundTest, ArchiveKeepsTheNameButNotTheType)
{
    auto root = everyClassTree();
    std::unique_ptr<CKRootCompound> back(tree_text::archiveRoundTrip(*root));
    ASSERT_NE(back, nullptr);
    EXPECT_TRUE(back->getName() == root->getName());
    EXPECT_EQ(back->getSrcFileType(), 0);
    // The archive does not store the source type, so the original is set to 0 as well before the
    // texts are compared; otherwise they would differ in ft.
    root->setSrcFileType(0);
    EXPECT_EQ(toText(*back), toText(*root));
}

TEST(CKRootCompoundTest, MissingFileThrowsAFileNotFoundException)
{
    CKTextFileParser parser;
    // The call goes through the base class, as in code that knows only CKParser.
    CKParser& reader = parser;
    try {
        reader.parse(nullptr, CString::FromUtf8(tempPath("no such drawing.txt")));
        FAIL() << "no exception";
    } catch (CKException* e) {
        // The exception is thrown as a pointer and belongs to whoever catches it. EXPECT checks
        // carry on after a failure, so the delete is reached either way.
        EXPECT_EQ(e->getType(), CKException::TYPE_FILE_NOT_FOUND);
        EXPECT_TRUE(e->getMessage() == CString("File does not exist."));
        delete e;
    }
}

namespace {

// The longest word of a text: runs of letters, digits, '-', '_' and '.'.
size_t longestWord(const std::string& text)
{
    size_t longest = 0, run = 0;
    for (char c : text) {
        const bool word = std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == '.';
        // A character outside the set ends the word and resets the count, so brackets, commas and
        // "=" separate numbers from property names.
        run = word ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    return longest;
}

} // namespace

// Numbers whose "%f" text would be longer than a word of the text form may
// be (about 1e247 and up) are written as the nearest number whose text
// fits, and read back as written; smaller numbers are written as before.
TEST(CKRootCompoundTest, HugeNumbersAreWrittenAsTheReaderReadsThem)
{
    // The values lie on both sides of the limit: near 1e247 a number has about 248 digits, and the
    // point and six decimals bring it to about 255 characters. A minus sign takes one more.
    for (double huge : {1e246, 9.99e246, 1e247, 1e248, -1e247, 1e300, -1e300, 1.7976931348623157e308}) {
        SCOPED_TRACE(huge);
        CKRootCompound root;
        root.setTransformer(CKTransformer(1, 0, huge, 0, 1, 0));
        CKPath* path = new CKPath(0, 0);
        path->addSegment(new CKLineTo(huge, -huge));
        path->addSegment(new CKCurveTo(CKPoint(huge, 1), CKPoint(2, huge), CKPoint(3, 3)));
        root.addChildElement(path);
        root.syncParent(nullptr);
        const std::string text = toText(root);
        EXPECT_LE(longestWord(text), 255u);
        int result = 0;
        std::string message;
        auto back = readTree(text, &result, &message);
        ASSERT_NE(back, nullptr) << message;
        // Comparing the texts covers the line and curve coordinates too, while the check below
        // looks at a single number of the transformer.
        EXPECT_EQ(toText(*back), text) << "read back as written";
        const double written = textFormNumber(huge);
        EXPECT_EQ(back->getTransformer()->x0, written);
        if (std::fabs(huge) < 1e246) {
            EXPECT_EQ(written, huge);
        }
    }
    // Below the limit nothing changes.
    EXPECT_EQ(textFormNumber(1e245), 1e245);
    EXPECT_EQ(textFormNumber(-12.5), -12.5);
    EXPECT_EQ(platform::format("%f", textFormNumber(1e300)).size(), 255u);
    // The sign counts toward the 255 characters, so the largest negative number written has one
    // digit less than the largest positive one.
    EXPECT_EQ(platform::format("%f", textFormNumber(-1e300)).size(), 255u);
}
