// The bitmap's image operations: mirrors at every depth, quarter and free
// rotations by the decided formula (worked by hand), inverting, the depth
// limits, vectorising, and the same operations against Debian's ImageMagick
// on pictures written by python3-pil.
#include <gtest/gtest.h>

#include <memory>

#include "document/bitmap_test_support.h"
#include "orvex/document/bmp_parser.h"
#include "platform/message_box.h"
#include "shapecore/model/compound.h"
#include "shapecore/model/lists.h"
#include "shapecore/model/path.h"
#include "shapecore/model/transformer.h"

using namespace bmp_test;
using Picture = std::vector<std::vector<uint32_t>>;

namespace {

// 8-bit picture whose table entry i is grey i: colours name the indexes.
DibShape indexed(int w, int h, std::function<uint32_t(int, int)> pixel)
{
    DibShape s;
    s.width = w;
    s.height = h;
    s.bits = 8;
    // A full table of 256 entries is the depth's default size, so infoAndTable() writes 0 as the
    // colour count. Entry 5 is 0x050505, which lets a colour read back name its index.
    s.table.resize(256);
    for (uint32_t i = 0; i < 256; ++i)
        s.table[i] = i * 0x010101;
    s.pixel = std::move(pixel);
    return s;
}

// Takes rows of indexes, top row first, and gives them the shape and colours that colours()
// returns for an indexed() picture: 5 becomes 0x050505.
Picture greys(std::initializer_list<std::initializer_list<uint32_t>> rows)
{
    Picture p;
    for (const auto& r : rows) {
        std::vector<uint32_t> row;
        for (uint32_t v : r)
            row.push_back(v * 0x010101);
        p.push_back(row);
    }
    return p;
}

// Works on whole colours in a copy, so the expected result knows nothing of how the pixels are
// packed at a given depth.
Picture flopped(const Picture& p)
{
    Picture out = p;
    for (auto& row : out)
        std::reverse(row.begin(), row.end());
    return out;
}

// Pictures of every depth with odd widths, from a pattern.
std::vector<DibShape> everyDepth()
{
    std::vector<DibShape> specs;
    // At 13 pixels a row never fills its last bytes: 1 bit a pixel uses 13 of 32 bits, 4 bits use
    // 52 of 64, and 24 bits use 39 of 40 bytes. A mirror that turned whole bytes round would pull
    // this padding into the picture.
    for (int bits : {1, 2, 4, 8, 16, 24}) {
        DibShape s;
        s.bits = bits;
        s.width = 13;
        s.height = 5;
        // The default table is black and white, so it goes first. The factor 0x030507 is odd,
        // which keeps the low 24 bits different for each index; equal colours therefore mean equal
        // indexes. Above 8 bits the table stays empty.
        s.table.clear();
        if (bits <= 8)
            for (uint32_t i = 0; i < (1u << bits); ++i)
                s.table.push_back(i * 0x030507);
        // Indexes must stay inside the table: at 2 bits the values are taken modulo 4. At 16 bits
        // the mask below keeps the top bit clear, which the 5-5-5 layout does not use for colour.
        const uint32_t mod = bits <= 8 ? (1u << bits) : 0xFFFFFFu;
        s.pixel = [mod, bits](int x, int y) {
            const uint32_t v = static_cast<uint32_t>(x * 37 + y * 101 + x * y * 7) % mod;
            return bits == 16 ? v & 0x7FFF : v;
        };
        specs.push_back(s);
    }
    return specs;
}

} // namespace

TEST(BitmapMirror, EveryDepthReversesPixelsNotBytes)
{
    for (const DibShape& s : everyDepth()) {
        std::unique_ptr<CKBitmap> b(element(s));
        const Picture before = colours(*b);
        ASSERT_EQ(b->mirrorHorizontal(), 1) << s.bits;
        EXPECT_EQ(colours(*b), flopped(before)) << s.bits;
        // A second mirror must undo the first. The whole block is compared with a newly built one,
        // so the header, the table and the zero padding bits of each row have to come back too,
        // not just the colours.
        ASSERT_EQ(b->mirrorHorizontal(), 1);
        EXPECT_EQ(Bytes(b->getImage(), b->getImage() + b->getByteCount()), dib(s)) << s.bits;
        // The picture is back in its first state here, so only the order of the rows may differ
        // from `before`.
        ASSERT_EQ(b->mirrorVertical(), 1);
        EXPECT_EQ(colours(*b), Picture(before.rbegin(), before.rend())) << s.bits;
    }
}

TEST(BitmapRotate, QuarterTurnsByHand)
{
    // 3 x 2: top row 0 1 2, bottom row 3 4 5.
    const DibShape s = indexed(3, 2, [](int x, int y) { return static_cast<uint32_t>(x + 3 * y); });
    struct Case {
        double angle;
        Picture expected;
    };
    // A positive angle turns anti-clockwise: at 90 the right column 2, 5 becomes the top row. 270
    // must equal -90, and 360 must give the picture back unchanged.
    const Case cases[] = {
        {90, greys({{2, 5}, {1, 4}, {0, 3}})},          // anti-clockwise as shown
        {-90, greys({{3, 0}, {4, 1}, {5, 2}})},         // clockwise
        {270, greys({{3, 0}, {4, 1}, {5, 2}})},
        {180, greys({{5, 4, 3}, {2, 1, 0}})},
        {-180, greys({{5, 4, 3}, {2, 1, 0}})},
        {360, greys({{0, 1, 2}, {3, 4, 5}})},
    };
    for (const Case& c : cases) {
        // rotate() changes the bitmap in place, so each angle starts from a new element. 30 x 20
        // mm makes the pixels 10 mm square.
        std::unique_ptr<CKBitmap> b(element(s, 30, 20));
        // The white background must not show up: no expected picture contains 255, because a right
        // angle covers the new grid completely.
        ASSERT_EQ(b->rotate(c.angle, RGB(255, 255, 255)), 1) << c.angle;
        EXPECT_EQ(colours(*b), c.expected) << c.angle;
    }
}

TEST(BitmapRotate, RightAnglesMoveEveryPixelAtEveryDepth)
{
    std::vector<DibShape> specs = everyDepth();
    // Wide and tall enough for whole 8 x 8 blocks and ragged edges.
    DibShape big;
    // 37 is four blocks of 8 and 5 over, 29 is three blocks and 5 over. The depth is the default 1
    // bit, where pixels share bytes and a turn has to regroup them.
    big.width = 37;
    big.height = 29;
    big.pixel = [](int x, int y) { return static_cast<uint32_t>((x * 5 + y * 3 + x * y) % 7 < 3); };
    specs.push_back(big);
    for (const DibShape& s : specs) {
        std::unique_ptr<CKBitmap> b(element(s));
        const Picture p = colours(*b);
        // These are the sides before the turn; the turned picture has w rows of h pixels, which is
        // why the loops below run y to w and x to h.
        const size_t w = p[0].size(), h = p.size();
        ASSERT_EQ(b->rotate(90, 0), 1);
        const Picture q = colours(*b);
        ASSERT_EQ(q.size(), w) << s.bits;
        ASSERT_EQ(q[0].size(), h) << s.bits;
        // Row y of the turned picture is column w - 1 - y of the old one, read downwards. At a
        // width of 13, q[0][2] comes from p[2][12], in the last column.
        for (size_t y = 0; y < w; ++y)
            for (size_t x = 0; x < h; ++x)
                ASSERT_EQ(q[y][x], p[x][w - 1 - y]) << s.bits << " " << x << "," << y;
        // Three more turns complete the circle, so the block must equal the first one byte for
        // byte. Stray bits left in the row padding by any turn would fail here even though no
        // colour shows them.
        ASSERT_EQ(b->rotate(90, 0), 1);
        ASSERT_EQ(b->rotate(90, 0), 1);
        ASSERT_EQ(b->rotate(90, 0), 1);
        EXPECT_EQ(Bytes(b->getImage(), b->getImage() + b->getByteCount()), dib(s)) << s.bits;
    }
}

TEST(BitmapRotate, SizesChangeOnlyWithThePixels)
{
    // 40 x 20 mm: a quarter turn exchanges the sides, with the placement
    // baked into the origin.
    std::unique_ptr<CKBitmap> b(element(indexed(4, 2, [](int, int) { return 1u; }), 40, 20));
    // The element's own origin is (0, 0) and the transformer shifts it by 5 in x. After the turn
    // the transformer must be gone and the origin must carry the 5, otherwise the shift would be
    // lost or applied twice.
    b->setTransformer(CKTransformer(1, 0, 5, 0, 1, 7));
    ASSERT_EQ(b->rotate(90, 0), 1);
    EXPECT_DOUBLE_EQ(b->getWidth(), 20.0);
    EXPECT_DOUBLE_EQ(b->getHeight(), 40.0);
    EXPECT_EQ(b->getTransformer(), nullptr);
    EXPECT_EQ(b->getOrigin().x, 5.0);
    EXPECT_EQ(b->getPixelWidth(), 2);
    EXPECT_EQ(b->getPixelHeight(), 4);
    // 180 and 45 keep the size; 45 grows the grid to the turned corners' box.
    ASSERT_EQ(b->rotate(180, 0), 1);
    EXPECT_DOUBLE_EQ(b->getWidth(), 20.0);
    std::unique_ptr<CKBitmap> square(element(indexed(10, 10, [](int, int) { return 7u; }), 10, 10));
    // The box of a turned 10 x 10 square is 10 * (cos 45 + sin 45) = 14.14 pixels wide, hence a
    // grid of 14. The width in millimetres stays 10, so the pixels become smaller on the material.
    ASSERT_EQ(square->rotate(45, RGB(3, 3, 3)), 1);
    EXPECT_EQ(square->getPixelWidth(), 14);
    EXPECT_EQ(square->getPixelHeight(), 14);
    EXPECT_DOUBLE_EQ(square->getWidth(), 10.0);
    const Picture p = colours(*square);
    EXPECT_EQ(p[0][0], 0x030303u);   // background by its table index
    EXPECT_EQ(p[7][7], 0x070707u);   // the picture in the middle
    // A 32-bit picture is refused with the limit, and its size stays.
    DibShape deep;
    deep.bits = 32;
    deep.table.clear();
    std::unique_ptr<CKBitmap> d(element(deep, 40, 20));
    // Shown boxes add up in a list, so it is emptied first; the single entry found below then
    // belongs to the refused rotation.
    platform::clearShownMessageBoxes();
    EXPECT_EQ(d->rotate(90, 0), 0);
    // A quarter turn would exchange 40 and 20 mm. The refusal has to come before any size is
    // touched, so the old width and the default 4 pixels must still be there.
    EXPECT_DOUBLE_EQ(d->getWidth(), 40.0);
    EXPECT_EQ(d->getPixelWidth(), 4);
    ASSERT_EQ(platform::shownMessageBoxes().size(), 1u);
    EXPECT_EQ(platform::shownMessageBoxes()[0].text, CString(L"Does not support more than 24-bit bitmap"));
}

TEST(BitmapRotate, BackgroundByDepth)
{
    struct Case {
        int bits;
        COLORREF background;
        uint32_t corner;
    };
    // At 1 bit only the two table colours exist, so white stays white and the dark (10, 20, 30)
    // ends up black. At 24 bits the colour is kept exactly: 10, 20, 30 is 0x0A141E with red on
    // top. At 16 bits full red survives the five bits of its channel.
    const Case cases[] = {
        {1, RGB(255, 255, 255), 0xFFFFFF},
        {1, RGB(10, 20, 30), 0x000000},
        {24, RGB(10, 20, 30), 0x0A141E},
        {16, RGB(255, 0, 0), 0xFF0000},
    };
    for (const Case& c : cases) {
        DibShape s;
        s.bits = c.bits;
        s.width = s.height = 8;
        if (c.bits > 8)
            s.table.clear();
        s.pixel = [](int, int) { return 0u; };
        std::unique_ptr<CKBitmap> b(element(s));
        // At 30 degrees the turned square leaves the corners of its enclosing box uncovered, so
        // pixel (0, 0) shows the background and not the picture.
        ASSERT_EQ(b->rotate(30, c.background), 1);
        EXPECT_EQ(colours(*b)[0][0], c.corner) << c.bits;
    }
}

TEST(BitmapInvert, OnlyOneBitPictures)
{
    DibShape s;
    s.width = 10;
    s.height = 2;
    // The default shape is a 1-bit chequerboard over a black and white table, so both values occur
    // in each row.
    std::unique_ptr<CKBitmap> b(element(s));
    const Picture p = colours(*b);
    ASSERT_EQ(b->invert(), 1);
    // Colours are compared, not bits: the exclusive or turns 0x000000 into 0xFFFFFF and back. The
    // check holds whether the pixels or the table entries are exchanged.
    const Picture q = colours(*b);
    for (size_t y = 0; y < p.size(); ++y)
        for (size_t x = 0; x < p[y].size(); ++x)
            ASSERT_EQ(q[y][x], p[y][x] ^ 0xFFFFFFu);
    std::unique_ptr<CKBitmap> grey(element(indexed(3, 3, [](int, int) { return 1u; })));
    platform::clearShownMessageBoxes();
    EXPECT_EQ(grey->invert(), 0);
    ASSERT_EQ(platform::shownMessageBoxes().size(), 1u);
    EXPECT_EQ(platform::shownMessageBoxes()[0].text, CString(L"Does not support more than 1-bit bitmap"));
    // A bitmap made by the default constructor holds no picture. Each operation must return 0 on
    // it; message boxes are not looked at here.
    CKBitmap empty;
    EXPECT_EQ(empty.invert(), 0);
    EXPECT_EQ(empty.mirrorHorizontal(), 0);
    EXPECT_EQ(empty.rotate(90, 0), 0);
}

TEST(BitmapVectorize, FilledSquareGivesOneClosedOutlineTheRightWayUp)
{
    // 20 x 20 pixels on 20 x 20 mm, white, with a black square at columns
    // 5..14 and rows 2..11 from the top.
    DibShape s;
    s.width = s.height = 20;
    // The square is value 0, black in the default table, on value 1. It is 10 pixels wide and high
    // and touches no edge of the picture, so its outline can close.
    s.pixel = [](int x, int y) { return (x >= 5 && x <= 14 && y >= 2 && y <= 11) ? 0u : 1u; };
    for (bool oversample : {false, true}) {
        std::unique_ptr<CKBitmap> b(element(s, 20, 20));
        // One pixel is one millimetre, so the origin moves the square's left edge to 100 + 5 = 105
        // and its top edge to 50 + 2 = 52. The box below would miss this if the outline were left
        // in pixel coordinates.
        b->setOrigin(CKPoint(100, 50));
        std::unique_ptr<CKBitmap> source(b->duplicate());
        std::unique_ptr<CKCompound> outline(b->vectorize(source.get(), 1, oversample));
        ASSERT_NE(outline, nullptr) << oversample;
        ASSERT_EQ(outline->getChildElementList()->GetCount(), 1) << oversample;
        CKPath* path = dynamic_cast<CKPath*>(outline->getChildElementList()->GetHead());
        ASSERT_NE(path, nullptr);
        EXPECT_TRUE(path->isClosed()) << oversample;
        EXPECT_EQ(path->getParent(), outline.get());
        // The box is taken from the path itself, so the limits below apply to the traced points
        // after the change from pixels to millimetres.
        const CKRect box = path->getBBox();
        // Near the square's edges (x 105..115, y 52..62 from the top), at
        // most a pixel inside, closer with oversampling.
        const double slack = oversample ? 0.34 : 1.01;
        EXPECT_NEAR(box.left, 105, slack) << oversample;
        EXPECT_NEAR(box.right, 115, slack) << oversample;
        EXPECT_NEAR(box.top, 52, slack) << oversample;
        EXPECT_NEAR(box.bottom, 62, slack) << oversample;
        // These limits are one-sided: the outline may fall short of the square by the slack, but
        // it must not reach past its left or right edge. 1e-9 only absorbs rounding.
        EXPECT_GE(box.left, 105 - 1e-9);
        EXPECT_LE(box.right, 115 + 1e-9);
    }
    // Only 1-bit pictures are traced.
    std::unique_ptr<CKBitmap> deep(element(indexed(4, 4, [](int, int) { return 0u; })));
    EXPECT_EQ(deep->vectorize(deep.get(), 1, false), nullptr);
    // Nothing of the value: no compound.
    DibShape blank;
    blank.width = blank.height = 8;
    blank.pixel = [](int, int) { return 1u; };
    std::unique_ptr<CKBitmap> white(element(blank));
    EXPECT_EQ(white->vectorize(white.get(), 1, false), nullptr);
}

TEST(BitmapOpsAnchors, MatchImageMagickAtOneFourEightAndTwentyFourBits)
{
    if (access("/usr/bin/python3", X_OK) != 0 || run({"/usr/bin/python3", "-c", "import PIL"}) != 0)
        GTEST_SKIP() << "python3-pil is not installed";
    if (access("/usr/bin/convert", X_OK) != 0)
        GTEST_SKIP() << "imagemagick is not installed";
    const std::string dir = scratch("bmp_anchors");
    // The 1-bit picture holds only 0 and 255. The palette picture has 16 greys in steps of 16, and
    // its values are taken modulo 16 so that they stay inside the palette and fit into four bits.
    // The odd width of 13 again leaves padding in the rows.
    const std::string script = R"(
import sys
from PIL import Image
d = sys.argv[1]
w, h = 13, 7
for name, mode in (("b1", "1"), ("b8", "L"), ("b24", "RGB"), ("p16", "P")):
    im = Image.new(mode, (w, h))
    if mode == "P":
        im.putpalette([i * 16 for i in range(16) for _ in range(3)])
    for y in range(h):
        for x in range(w):
            v = (x * 29 + y * 13 + x * y) % 256
            if mode == "1": v = 255 if (x * 3 + y * 5) % 7 < 3 else 0
            if mode == "P": v = v % 16
            if mode == "RGB": v = (v, (v * 7) % 256, (255 - v))
            im.putpixel((x, y), v)
    im.save("%s/%s.%s" % (d, name, "png" if mode == "P" else "bmp"))
)";
    ASSERT_EQ(run({"/usr/bin/python3", "-c", script, dir}), 0);
    // Four bits a pixel: ImageMagick writes the palette picture.
    ASSERT_EQ(run({"/usr/bin/convert", dir + "/p16.png", "-type", "Palette", "-depth", "4", "-colors", "16",
                   "BMP3:" + dir + "/b4.bmp"}),
              0);
    // Pairs the ImageMagick arguments with the call that must give the same picture. monoOnly
    // marks the operation that the bitmap refuses above 1 bit.
    struct Op {
        const char* name;
        std::vector<std::string> im;
        std::function<int(CKBitmap&)> ours;
        bool monoOnly;
    };
    // The signs differ on purpose: ImageMagick turns clockwise for a positive angle, rotate()
    // anti-clockwise. Its -90 therefore stands beside our 90.
    const std::vector<Op> ops = {
        {"flop", {"-flop"}, [](CKBitmap& b) { return b.mirrorHorizontal(); }, false},
        {"flip", {"-flip"}, [](CKBitmap& b) { return b.mirrorVertical(); }, false},
        {"anticlockwise", {"-rotate", "-90"}, [](CKBitmap& b) { return b.rotate(90, 0); }, false},
        {"clockwise", {"-rotate", "90"}, [](CKBitmap& b) { return b.rotate(-90, 0); }, false},
        {"half turn", {"-rotate", "180"}, [](CKBitmap& b) { return b.rotate(180, 0); }, false},
        {"negate", {"-negate"}, [](CKBitmap& b) { return b.invert(); }, true},
    };
    for (const char* name : {"b1", "b4", "b8", "b24"}) {
        const Bytes file = readFile(dir + "/" + name + ".bmp");
        CKBmpParser::Image image;
        ASSERT_EQ(CKBmpParser::readBytes(file.data(), file.size(), image), CKBmpParser::Outcome::Ok) << name;
        for (const Op& op : ops) {
            if (op.monoOnly && image.bits != 1)
                continue;
            // `op` refers to an element inside `ops`, so the pointer difference is its index. The
            // flop of b1 goes to b1_0.bmp, and no two operations share a file.
            const std::string out = dir + "/" + name + "_" + std::to_string(&op - ops.data()) + ".bmp";
            std::vector<std::string> args = {"/usr/bin/convert", dir + "/" + name + ".bmp"};
            args.insert(args.end(), op.im.begin(), op.im.end());
            // The reader accepts only uncompressed files with the 40-byte header, so the
            // compression is switched off and the BMP3 prefix asks for the version 3 header.
            args.push_back("-compress");
            args.push_back("None");
            args.push_back("BMP3:" + out);
            ASSERT_EQ(run(args), 0) << op.name;
            const Bytes anchorFile = readFile(out);
            CKBmpParser::Image anchor;
            ASSERT_EQ(CKBmpParser::readBytes(anchorFile.data(), anchorFile.size(), anchor), CKBmpParser::Outcome::Ok)
                << name << " " << op.name;

            // The operations work in place, so each one gets its own copy of the block and `image`
            // stays the unchanged picture for the next.
            BYTE* block = new BYTE[image.block.size()];
            std::memcpy(block, image.block.data(), image.block.size());
            CKBitmap b(0, CString(), static_cast<int>(image.block.size()), block, image.width, image.height,
                       CKPoint(0, 0));
            ASSERT_EQ(op.ours(b), 1) << name << " " << op.name;
            EXPECT_EQ(b.getBitCount(), image.bits) << name << " " << op.name;
            // Colours are compared and not bytes, because ImageMagick may choose another table
            // order or depth for the same picture. That our depth stays is checked separately
            // above.
            EXPECT_EQ(colours(b), colours(anchor.block.data(), anchor.block.size())) << name << " " << op.name;
        }
    }
}
