// The BMP reader: every header field that places bytes is checked, pictures
// of every depth and either row order read to the right block and size in
// millimetres, and files written by Debian's python3-pil read as PIL sees
// them.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "document/bitmap_test_support.h"
#include "orvex/document/bmp_parser.h"
#include "platform/message_box.h"
#include "shapecore/model/lists.h"

using namespace bmp_test;
using Outcome = CKBmpParser::Outcome;

namespace {

// Runs the shape through a complete file in memory, so the reader sees the file header too. Offset
// 0 puts the rows directly behind the table.
Outcome readShape(const DibShape& s, CKBmpParser::Image& image, uint32_t offset = 0)
{
    const Bytes file = bmpFile(s, offset);
    return CKBmpParser::readBytes(file.data(), file.size(), image);
}

} // namespace

TEST(BmpReader, RefusesFieldsThatMakeNoSense)
{
    struct Case {
        const char* what;
        DibShape shape;
        Outcome outcome;
    };
    // The table has the full 16 entries, so the compression field is the only thing to object to
    // and the outcome must be Compressed.
    DibShape rle;
    rle.bits = 4;
    rle.table.assign(16, 0);
    rle.compression = 2;
    // infoAndTable() pads the header with zeros up to headerSize, so these files are complete; it
    // is the size field, 108 or 124 in place of 40, that gets them refused.
    DibShape v4;
    v4.headerSize = 108;
    DibShape v5;
    v5.headerSize = 124;
    DibShape noWidth;
    noWidth.width = 0;
    DibShape noHeight;
    noHeight.height = 0;
    DibShape depth3;
    depth3.bits = 3;
    // Three entries are not the default for 1 bit, so the count 3 is written into the header,
    // while one bit can only choose between two.
    DibShape tooManyColours;
    tooManyColours.table = {0, 0xFFFFFF, 0x808080};
    DibShape deepWithBigTable;
    // The table of a 24-bit shape is never written, so the 257 entries are only announced. They
    // would not fit into this small file, yet the answer must be Unrecognized and not Short: the
    // count is judged before the length.
    deepWithBigTable.bits = 24;
    deepWithBigTable.clrUsed = 257;
    const std::vector<Case> cases = {
        {"4-bit RLE", rle, Outcome::Compressed},
        {"version 4 header", v4, Outcome::Unrecognized},
        {"version 5 header", v5, Outcome::Unrecognized},
        {"width 0", noWidth, Outcome::Unrecognized},
        {"height 0", noHeight, Outcome::Unrecognized},
        {"3 bits", depth3, Outcome::Unrecognized},
        {"3 colours at 1 bit", tooManyColours, Outcome::Unrecognized},
        {"257 colours at 24 bits", deepWithBigTable, Outcome::Unrecognized},
    };
    for (const Case& c : cases) {
        CKBmpParser::Image image;
        EXPECT_EQ(readShape(c.shape, image), c.outcome) << c.what;
        // A refusal must leave no half-read picture behind.
        EXPECT_TRUE(image.block.empty()) << c.what;
    }
    Bytes notBmp = bmpFile(DibShape());
    notBmp[1] = 'X';
    CKBmpParser::Image image;
    EXPECT_EQ(CKBmpParser::readBytes(notBmp.data(), notBmp.size(), image), Outcome::Unrecognized);
}

TEST(BmpReader, AFileShorterThanItsFieldsIsAReadErrorWithoutAllocating)
{
    // The file has 14 + 40 + 8 + 3 * 4 = 74 bytes. The cuts at 10, 30, 58 and 73 each end in a
    // different part, and each must be noticed before that part is used.
    const Bytes whole = bmpFile(DibShape());
    // Cut inside the file header, the information header, the table, the rows.
    for (size_t cut : {size_t{10}, size_t{30}, size_t{58}, whole.size() - 1}) {
        CKBmpParser::Image image;
        EXPECT_EQ(CKBmpParser::readBytes(whole.data(), cut, image), Outcome::Short) << cut;
    }
    // A header announcing 2^31 rows of 2^27 bytes in a file of a few bytes.
    DibShape huge;
    // Row size times height comes to nearly 2^60 bytes, which would wrap in 32 bits. The reader
    // has to hold the true product against the file's length before it asks for memory.
    huge.width = 0x3FFFFFFF;
    huge.height = 0x7FFFFFFF;
    huge.bits = 4;
    huge.table.assign(16, 0);
    // Only the header and table are built. bmpFile() would call rows(), which really allocates the
    // pixels.
    Bytes file = infoAndTable(huge);
    // The 14-byte file header by hand: the signature, then size, reserved field and pixel offset,
    // all left at 0.
    Bytes withHeader = {'B', 'M'};
    put32(withHeader, 0);
    put32(withHeader, 0);
    put32(withHeader, 0);
    withHeader.insert(withHeader.end(), file.begin(), file.end());
    CKBmpParser::Image image;
    EXPECT_EQ(CKBmpParser::readBytes(withHeader.data(), withHeader.size(), image), Outcome::Short);
    // An offset beyond the end.
    image = {};
    const Bytes ok = bmpFile(DibShape());
    Bytes far = ok;
    // The pixel offset is stored at bytes 10 to 13, low byte first. It now reads 65535, far behind
    // the end of the 74-byte file.
    far[10] = 0xFF;
    far[11] = 0xFF;
    EXPECT_EQ(CKBmpParser::readBytes(far.data(), far.size(), image), Outcome::Short);
}

TEST(BmpReader, ReadsEveryDepthToTheBlockAndSize)
{
    struct Case {
        int bits;
        int width, height;
        int32_t xppm, yppm;
        double widthMm, heightMm;
        size_t tableEntries;
    };
    // The size is pixels * 1000 / pixels per metre: 2 rows at 2000 give 1 mm. Without a resolution
    // a pixel counts as a millimetre. In the 16-bit case one bad field is enough for that on both
    // axes: the width is 3 mm, not the 0.6 mm that 5000 would give.
    const std::vector<Case> cases = {
        {1, 300, 300, 11811, 11811, 300 * 1000.0 / 11811, 300 * 1000.0 / 11811, 2},
        {2, 5, 3, 0, 0, 5, 3, 4},
        {4, 7, 2, 1000, 2000, 7, 1, 16},
        {8, 640, 480, 0, 0, 640, 480, 256},
        {16, 3, 3, 5000, -1, 3, 3, 0},
        {24, 6, 2, 0, 0, 6, 2, 0},
        {32, 2, 2, 0, 0, 2, 2, 0},
    };
    for (const Case& c : cases) {
        DibShape s;
        s.bits = c.bits;
        s.width = c.width;
        s.height = c.height;
        s.xppm = c.xppm;
        s.yppm = c.yppm;
        s.table.assign(c.tableEntries, 0);
        for (size_t i = 0; i < c.tableEntries; ++i)
            s.table[i] = static_cast<uint32_t>(i * 0x010203);
        // Up to 8 bits the values stay below the table's size; deeper pictures take them modulo
        // 251.
        s.pixel = [&c](int x, int y) { return static_cast<uint32_t>((x * 7 + y * 3) % (c.bits <= 8 ? (1 << c.bits) : 251)); };
        CKBmpParser::Image image;
        ASSERT_EQ(readShape(s, image), Outcome::Ok) << c.bits;
        EXPECT_EQ(image.width, c.width);
        EXPECT_EQ(image.height, c.height);
        EXPECT_NEAR(image.widthMm, c.widthMm, 1e-9) << c.bits;
        EXPECT_NEAR(image.heightMm, c.heightMm, 1e-9) << c.bits;
        // The block is the file without its 14-byte header (a negative
        // resolution reads as 0).
        Bytes expected = dib(s);
        // The vertical resolution lies 28 bytes into the information header. Only this field is
        // cleared; the horizontal 5000 must stay in the block although the size does not use it.
        if (c.yppm < 0)
            std::memset(expected.data() + 28, 0, 4);
        EXPECT_EQ(image.block, expected) << c.bits;
    }
    // 300 dots per inch: about 25.4 mm.
    DibShape s;
    s.width = s.height = 300;
    s.xppm = s.yppm = 11811;
    CKBmpParser::Image image;
    ASSERT_EQ(readShape(s, image), Outcome::Ok);
    EXPECT_NEAR(image.widthMm, 25.4, 0.001);
}

TEST(BmpReader, TopDownFilesAreStoredBottomUpAndTheOffsetFieldIsHonoured)
{
    DibShape down;
    down.width = 3;
    down.height = -4;
    down.bits = 8;
    down.table = {0x000000, 0x111111, 0x222222, 0x333333};
    down.pixel = [](int, int y) { return static_cast<uint32_t>(y); };
    // `up` shares the pixel function, so it is the same picture with its rows stored bottom first
    // and a positive height: the form in which the reader must deliver both.
    DibShape up = down;
    up.height = 4;
    CKBmpParser::Image image;
    ASSERT_EQ(readShape(down, image), Outcome::Ok);
    EXPECT_EQ(image.block, dib(up));

    // Rows 20 bytes behind the table, where the offset field says.
    CKBmpParser::Image gapped;
    // The field says 90, while the table ends at 14 + 40 + 16 = 70. bmpFile() fills the gap with
    // 0xEE, so reading straight on after the table would put those bytes into the block.
    ASSERT_EQ(readShape(up, gapped, 14 + 40 + 16 + 20), Outcome::Ok);
    EXPECT_EQ(gapped.block, dib(up));
    // An offset inside the table is not believed: the rows follow the table.
    CKBmpParser::Image early;
    const Bytes file = bmpFile(up);
    Bytes lying = file;
    // The rows really start at 70. An offset of 20 lies before the end of the table and would make
    // header bytes into pixels.
    lying[10] = 20;
    lying[11] = lying[12] = lying[13] = 0;
    ASSERT_EQ(CKBmpParser::readBytes(lying.data(), lying.size(), early), Outcome::Ok);
    EXPECT_EQ(early.block, dib(up));
}

TEST(BmpReader, ParseGivesOneBitmapOrTheReadersMessage)
{
    const std::string dir = scratch("bmp_parse");
    DibShape s;
    s.xppm = s.yppm = 1000;
    writeFile(dir + "/ok.bmp", bmpFile(s));
    Bytes rle = bmpFile(s);
    // Byte 30 is the low byte of the compression field: 14 bytes of file header and 16 into the
    // information header.
    rle[30] = 1;
    writeFile(dir + "/rle.bmp", rle);
    const Bytes whole = bmpFile(s);
    // Two bytes less cut into the last stored row, while the header and table stay whole.
    writeFile(dir + "/short.bmp", Bytes(whole.begin(), whole.end() - 2));

    platform::clearShownMessageBoxes();
    CKBmpParser parser;
    std::unique_ptr<CKRootCompound> root(parser.parse(nullptr, CString((dir + "/ok.bmp").c_str())));
    ASSERT_NE(root, nullptr);
    ASSERT_EQ(root->getChildElementList()->GetCount(), 1);
    CKBitmap* bitmap = dynamic_cast<CKBitmap*>(root->getChildElementList()->GetHead());
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(bitmap->getColorIndex(), 0);
    EXPECT_EQ(bitmap->getParent(), root.get());
    // 1000 pixels a metre is one a millimetre, so the 4 x 3 picture measures 4 x 3 mm.
    EXPECT_DOUBLE_EQ(bitmap->getWidth(), 4.0);
    EXPECT_DOUBLE_EQ(bitmap->getHeight(), 3.0);
    EXPECT_EQ(Bytes(bitmap->getImage(), bitmap->getImage() + bitmap->getByteCount()), dib(s));
    EXPECT_TRUE(platform::shownMessageBoxes().empty());

    struct Case {
        const char* file;
        const wchar_t* message;
    };
    // A null message means that the text is not compared as a whole; the box only has to name the
    // missing file.
    const Case cases[] = {
        {"/rle.bmp", L"unsupported bitmap compression format."},
        {"/short.bmp", L"Error when reading bitmap."},
        {"/missing.bmp", nullptr},
    };
    for (const Case& c : cases) {
        // Cleared for each case, so that the count of 1 shows that this failure alone raised
        // exactly one box.
        platform::clearShownMessageBoxes();
        EXPECT_EQ(parser.parse(nullptr, CString((dir + c.file).c_str())), nullptr) << c.file;
        const auto boxes = platform::shownMessageBoxes();
        ASSERT_EQ(boxes.size(), 1u) << c.file;
        if (c.message != nullptr)
            EXPECT_EQ(boxes[0].text, CString(c.message)) << c.file;
        else
            EXPECT_NE(boxes[0].text.Find(L"missing.bmp"), -1) << static_cast<const wchar_t*>(boxes[0].text);
    }
}

TEST(BmpReader, ReadsWhatPythonPilWrites)
{
    if (access("/usr/bin/python3", X_OK) != 0 || run({"/usr/bin/python3", "-c", "import PIL"}) != 0)
        GTEST_SKIP() << "python3-pil is not installed";
    const std::string dir = scratch("bmp_pil");
    // Mode, size, dpi: PIL writes 1-, 8- and 24-bit and 32-bit BMPs.
    const std::string script = R"(
import sys
from PIL import Image
d = sys.argv[1]
for mode, w, h in (("1", 13, 7), ("L", 9, 5), ("P", 6, 4), ("RGB", 5, 3), ("RGBA", 3, 2)):
    im = Image.new(mode, (w, h))
    for y in range(h):
        for x in range(w):
            v = (x * 31 + y * 17) % 256
            if mode == "1": v = 255 if (x + 2 * y) % 3 == 0 else 0
            if mode in ("RGB",): v = (v, (v * 3) % 256, 255 - v)
            if mode == "RGBA": v = (v, 40, 200, 255)
            im.putpixel((x, y), v)
    im.save("%s/%s.bmp" % (d, mode), dpi=(254, 127))
    im.convert("RGB").save("%s/%s.ppm" % (d, mode))
)";
    // Each picture is saved twice, as a BMP for the reader and as a PPM that serves as the
    // expected result.
    ASSERT_EQ(run({"/usr/bin/python3", "-c", script, dir}), 0);
    for (const char* mode : {"1", "L", "P", "RGB", "RGBA"}) {
        const Bytes file = readFile(dir + "/" + mode + ".bmp");
        CKBmpParser::Image image;
        ASSERT_EQ(CKBmpParser::readBytes(file.data(), file.size(), image), Outcome::Ok) << mode;
        // 254 dpi is 10000 pixels a metre: a tenth of a millimetre a pixel;
        // 127 dpi a fifth.
        EXPECT_NEAR(image.widthMm, image.width / 10.0, 0.01) << mode;
        EXPECT_NEAR(image.heightMm, image.height / 5.0, 0.01) << mode;
        // PIL's own RGB rendering, a binary PPM, pixel for pixel.
        const Bytes ppm = readFile(dir + "/" + mode + ".ppm");
        const std::string head = "P6\n" + std::to_string(image.width) + " " + std::to_string(image.height) + "\n255\n";
        ASSERT_GE(ppm.size(), head.size());
        // The header is compared first, because the pixel bytes are found by its length: `at`
        // starts right behind it.
        ASSERT_EQ(std::string(ppm.begin(), ppm.begin() + static_cast<long>(head.size())), head) << mode;
        const auto pixels = colours(image.block.data(), image.block.size());
        ASSERT_EQ(pixels.size(), static_cast<size_t>(image.height));
        size_t at = head.size();
        for (int y = 0; y < image.height; ++y)
            for (int x = 0; x < image.width; ++x, at += 3) {
                // A PPM stores red, green, blue from the top row on and has no row padding, so
                // `at` simply advances by 3. Packing red on top gives the form of colours(). For
                // RGBA neither side carries the alpha value.
                const uint32_t rgb = (uint32_t{ppm[at]} << 16) | (uint32_t{ppm[at + 1]} << 8) | ppm[at + 2];
                ASSERT_EQ(pixels[y][x], rgb) << mode << " " << x << "," << y;
            }
    }
}
