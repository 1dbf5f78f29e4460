// The bitmap element: its text form with the image as raw bytes (the layer
// kept, blocks that do not match their header refused), its archive form,
// copies with their insets, the image made from a 1-bit section, and
// drawing (mirrored by its transformer, insets greyed by the alternate rule,
// the layer frame).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "document/bitmap_test_support.h"
#include "model/tree_text.h"
#include "platform/dc_cairo.h"
#include "shapecore/model/lists.h"
#include "shapecore/model/palette.h"
#include "shapecore/model/path.h"
#include "shapecore/model/root_compound.h"
#include "shapecore/model/transformer.h"

using namespace bmp_test;

namespace {

std::string textOf(IKTextable& t)
{
    return tree_text::toText(t);
}

// A picture whose bytes include the text form's own punctuation and zeros.
DibShape awkward()
{
    DibShape s;
    s.width = 16;
    s.height = 3;
    s.bits = 8;
    s.table = {0x000000, 0x292929, 0x222222, 0xFFFFFF};
    s.pixel = [](int x, int y) { return static_cast<uint32_t>((x + y) % 4); };
    s.xppm = 0x29282C22;  // the bytes " , ( )" inside the header
    return s;
}

class FixedPalette : public IKColorPalette {
public:
    int findColor(COLORREF) override { return -1; }
    int findOrAddColor(COLORREF) override { return 0; }
    COLORREF getColor(int index) override { return index == 2 ? RGB(0, 0, 255) : RGB(255, 0, 0); }
};

CKPath* square(double l, double t, double r, double b)
{
    return new CKPath(CKRect(l, t, r, b));
}

} // namespace

TEST(BitmapText, RoundTripKeepsImageBytesLayerTransformerAndInsets)
{
    std::unique_ptr<CKBitmap> b(element(awkward(), 32, 6));
    b->setOrigin(CKPoint(1.5, -2));
    b->setColorIndex(2);
    b->setTransformer(CKTransformer(1, 0, 10, 0, 1, 20));
    b->addInsertElement(square(2, 1, 4, 3));
    b->setOutSet(1);
    const std::string text = textOf(*b);
    EXPECT_EQ(text.rfind("CKBitmap(sx=1.500000,sy=-2.000000,w=32.000000,h=6.000000,clr=2,trf=", 0), 0u) << text;
    EXPECT_NE(text.find(",OutSet=1,InsertEle=CKObList(e=CKPath("), std::string::npos);
    const std::string bytesTag = ",bytes=" + std::to_string(b->getByteCount()) + "(";
    const size_t at = text.find(bytesTag);
    ASSERT_NE(at, std::string::npos);
    EXPECT_EQ(text.substr(at + bytesTag.size(), static_cast<size_t>(b->getByteCount())),
              std::string(reinterpret_cast<const char*>(b->getImage()), static_cast<size_t>(b->getByteCount())));
    EXPECT_EQ(text.substr(text.size() - 2), "))");

    ElementFactory factory;
    CKBitmap back;
    char err[IKTextable::ERROR_SIZE] = "";
    ASSERT_EQ(tree_text::fromText(back, text.substr(8), err, &factory), 1) << err;
    EXPECT_EQ(textOf(back), text);
    EXPECT_EQ(back.getColorIndex(), 2);
    EXPECT_EQ(back.getOutSet(), 1);
    ASSERT_NE(back.getInsertList(), nullptr);
    EXPECT_EQ(back.getInsertList()->GetCount(), 1);
    EXPECT_EQ(colours(back), colours(*b));

    // Layer 0 is not written and reads back as 0.
    std::unique_ptr<CKBitmap> plain(element(DibShape()));
    EXPECT_EQ(textOf(*plain).find("clr="), std::string::npos);
}

TEST(BitmapText, ReaderTakesOldEngravingRecordsAndRefusesBadBlocks)
{
    ElementFactory factory;
    char err[IKTextable::ERROR_SIZE] = "";
    CKBitmap withRecord;
    ASSERT_EQ(tree_text::fromText(withRecord,
                                  "(sx=1,sy=2,w=3,h=4,engraveSetting=CKEngraveSetting(speed=100,name=\"a (b)\"),"
                                  "unknown=CKFoo(x=1),OutSet=0)",
                                  err, &factory),
              1)
        << err;
    EXPECT_EQ(withRecord.getTransformer(), nullptr);
    EXPECT_DOUBLE_EQ(withRecord.getBBox().bottom, 6.0);

    const Bytes good = dib(DibShape());
    auto withBlock = [](const Bytes& block, int count) {
        return "(sx=0,bytes=" + std::to_string(count) + "(" + std::string(block.begin(), block.end()) + "))";
    };
    Bytes badDepth = good;
    badDepth[14] = 3;
    Bytes compressed = good;
    compressed[16] = 1;
    Bytes topDown = good;
    topDown[8] = 0xFD;
    topDown[9] = topDown[10] = topDown[11] = 0xFF;
    Bytes bigTable = good;
    bigTable[32] = 3;
    struct Case {
        const char* what;
        std::string text;
        const char* message;
    };
    const std::vector<Case> cases = {
        {"fine", withBlock(good, static_cast<int>(good.size())), nullptr},
        {"depth 3", withBlock(badDepth, static_cast<int>(good.size())), "CKBitmap: Wrong value. (bytes)"},
        {"compressed", withBlock(compressed, static_cast<int>(good.size())), "CKBitmap: Wrong value. (bytes)"},
        {"top-down", withBlock(topDown, static_cast<int>(good.size())), "CKBitmap: Wrong value. (bytes)"},
        {"3 colours at 1 bit", withBlock(bigTable, static_cast<int>(good.size())), "CKBitmap: Wrong value. (bytes)"},
        {"rows cut", withBlock(Bytes(good.begin(), good.end() - 4), static_cast<int>(good.size()) - 4),
         "CKBitmap: Wrong value. (bytes)"},
        {"count beyond the text", withBlock(good, 1 << 30), "CKBitmap: Missing right parenthesis in bytes. (()"},
        {"negative count", "(bytes=-5(x))", "CKBitmap: Wrong value. (bytes)"},
        {"no parenthesis", "(bytes=5 x)", "CKBitmap: Missing (. (x)"},
        {"other class in trf", "(trf=CKPath(clr=0))", "CKBitmap: Wrong value. (CKPath)"},
    };
    for (const Case& c : cases) {
        CKBitmap b;
        err[0] = 0;
        const int rc = tree_text::fromText(b, c.text, err, &factory);
        if (c.message == nullptr) {
            EXPECT_EQ(rc, 1) << c.what << ": " << err;
            EXPECT_EQ(b.getByteCount(), static_cast<int>(good.size()));
        } else {
            EXPECT_EQ(rc, -10) << c.what;
            EXPECT_STREQ(err, c.message) << c.what;
            EXPECT_EQ(b.getImage(), nullptr) << c.what;
        }
    }
}

TEST(BitmapArchive, RoundTripAndDamagedCounts)
{
    std::unique_ptr<CKBitmap> b(element(awkward(), 8, 4));
    b->setName(L"C:\\pics\\a.bmp");
    b->setOrigin(CKPoint(3, 4));
    std::unique_ptr<CKBitmap> back(tree_text::archiveRoundTrip(*b));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->getName(), b->getName());
    EXPECT_EQ(back->getOrigin().x, 3.0);
    EXPECT_EQ(back->getWidth(), 8.0);
    EXPECT_EQ(colours(*back), colours(*b));

    // A count larger than what follows ends the archive early instead of
    // allocating it.
    CMemFile file;
    {
        CArchive ar(&file, CArchive::store);
        b->Serialize(ar);
        ar.Close();
    }
    std::vector<BYTE> bytes = file.GetBytes();
    const size_t countAt = bytes.size() - static_cast<size_t>(b->getByteCount()) - 4;
    bytes[countAt + 3] = 0x7F;
    CMemFile in(bytes.data(), static_cast<UINT>(bytes.size()));
    CArchive ar(&in, CArchive::load);
    CKBitmap damaged;
    EXPECT_THROW(
        {
            try {
                damaged.Serialize(ar);
            } catch (CArchiveException* e) {
                e->Delete();
                throw 1;
            }
        },
        int);
    EXPECT_EQ(damaged.getImage(), nullptr);
}

TEST(BitmapElement, DuplicateKeepsInsetsOutSetAndName)
{
    std::unique_ptr<CKBitmap> b(element(DibShape()));
    b->setName(L"pic.bmp");
    b->setOutSet(1);
    b->addInsertElement(square(0, 0, 1, 1));
    b->addInsertElement(square(2, 0, 3, 1));
    std::unique_ptr<CKBitmap> copy(b->duplicate());
    EXPECT_EQ(copy->getName(), CString(L"pic.bmp"));
    EXPECT_EQ(copy->getOutSet(), 1);
    ASSERT_NE(copy->getInsertList(), nullptr);
    EXPECT_EQ(copy->getInsertList()->GetCount(), 2);
    EXPECT_NE(copy->getInsertList()->GetHead(), b->getInsertList()->GetHead());
    EXPECT_EQ(textOf(*copy), textOf(*b));
}

TEST(BitmapElement, BoxesAndHitTests)
{
    std::unique_ptr<CKBitmap> b(element(DibShape(), 40, 20));
    b->setOrigin(CKPoint(10, 5));
    EXPECT_EQ(b->getBBox(), CKRect(10, 5, 50, 25));
    CKTransformer shift(1, 0, 100, 0, 1, 0);
    CKRect box;
    b->updateBBox(box, &shift);
    EXPECT_EQ(box, CKRect(110, 5, 150, 25));
    // A pick inside the picture meets its area but none of its sides.
    EXPECT_TRUE(b->InteractRect(CKRect(20, 10, 22, 12), nullptr, false));
    EXPECT_FALSE(b->InteractRect(CKRect(20, 10, 22, 12), nullptr, true));
    EXPECT_TRUE(b->InteractRect(CKRect(5, 10, 12, 12), nullptr, true));
    b->transform(&shift);
    EXPECT_EQ(b->getOrigin().x, 110.0);
    EXPECT_EQ(b->getWidth(), 40.0);
}

TEST(BitmapElement, MonochromeSectionResolutionByWholeMillimetres)
{
    struct Case {
        int w, h;
        double mmW, mmH;
        int32_t xppm, yppm;
    };
    const Case cases[] = {
        {1000, 500, 100.5, 50.9, 10000, 10000},
        {64, 30, 16.0, 3.9, 4000, 10000},
        {8, 8, 0.5, 0.99, 0, 0},
    };
    for (const Case& c : cases) {
        struct {
            BITMAPINFOHEADER h;
            RGBQUAD q[2];
        } bi{};
        bi.h = BITMAPINFOHEADER{40, c.w, c.h, 1, 1, 0, 0, 0, 0, 2, 0};
        CBitmap section;
        void* bits = nullptr;
        ASSERT_TRUE(section.CreateDIBSection(reinterpret_cast<BITMAPINFO*>(&bi), DIB_RGB_COLORS, &bits));
        static_cast<BYTE*>(bits)[0] = 0x80;  // bottom row, first pixel
        CKBitmap b;
        ASSERT_TRUE(b.setFromMonochromeBitmap(&section, CKRect(2, 3, 2 + c.mmW, 3 + c.mmH)));
        const BITMAPINFOHEADER* h = reinterpret_cast<const BITMAPINFOHEADER*>(b.getImage());
        EXPECT_EQ(h->biXPelsPerMeter, c.xppm) << c.w;
        EXPECT_EQ(h->biYPelsPerMeter, c.yppm) << c.w;
        EXPECT_EQ(b.getByteCount(), 48 + static_cast<int>(((c.w + 31) / 32) * 4) * c.h);
        EXPECT_EQ(b.getOrigin().x, 2.0);
        EXPECT_DOUBLE_EQ(b.getWidth(), c.mmW);
        const auto px = colours(b);
        EXPECT_EQ(px.back()[0], 0xFFFFFFu);
        EXPECT_EQ(px.back()[1], 0x000000u);
    }
}

TEST(BitmapDraw, MirroredByItsTransformerWithInsetsAndFrame)
{
    // 2 x 1 picture: left black, right white, on 20 x 10 mm.
    DibShape s;
    s.width = 2;
    s.height = 1;
    s.pixel = [](int x, int) { return static_cast<uint32_t>(x); };
    std::unique_ptr<CKBitmap> b(element(s, 20, 10));
    {
        CImageDC dc(20, 10, RGB(0, 255, 0));
        b->draw(&dc, nullptr, nullptr, 0, nullptr);
        EXPECT_EQ(dc.GetPixel(2, 5), RGB(0, 0, 0));
        EXPECT_EQ(dc.GetPixel(17, 5), RGB(255, 255, 255));
    }
    {
        // Mirrored about x = 10 by the element's own transformer.
        b->setTransformer(CKTransformer(-1, 0, 20, 0, 1, 0));
        CImageDC dc(20, 10, RGB(0, 255, 0));
        b->draw(&dc, nullptr, nullptr, 0, nullptr);
        EXPECT_EQ(dc.GetPixel(2, 5), RGB(255, 255, 255));
        EXPECT_EQ(dc.GetPixel(17, 5), RGB(0, 0, 0));
        ASSERT_FALSE(dc.getCalls().empty());
    }
    // Insets: out-set 0 greys all but their inside, out-set 1 only their inside.
    DibShape white;
    white.width = 40;
    white.height = 20;
    white.pixel = [](int, int) { return 1u; };
    for (int outSet : {0, 1}) {
        std::unique_ptr<CKBitmap> w(element(white, 40, 20));
        w->addInsertElement(square(5, 5, 15, 15));
        w->addInsertElement(square(25, 5, 35, 15));
        w->setOutSet(outSet);
        CImageDC dc(40, 20, RGB(0, 255, 0));
        dc.SetAntialias(false);
        FixedPalette palette;
        w->draw(&dc, &palette, nullptr, 0, nullptr);
        const COLORREF grey = RGB(144, 144, 144), whiteRgb = RGB(255, 255, 255);
        EXPECT_EQ(dc.GetPixel(10, 10), outSet == 0 ? whiteRgb : grey) << outSet;
        EXPECT_EQ(dc.GetPixel(30, 10), outSet == 0 ? whiteRgb : grey) << outSet;
        EXPECT_EQ(dc.GetPixel(20, 10), outSet == 0 ? grey : whiteRgb) << outSet;
        // The frame in the layer's colour (red for layer 0), dash-dot.
        int red = 0;
        for (int x = 0; x < 40; ++x)
            red += dc.GetPixel(x, 0) == RGB(255, 0, 0);
        EXPECT_GT(red, 10) << outSet;
        EXPECT_LT(red, 40) << outSet;
        // The device context's state came back.
        EXPECT_EQ(dc.GetPolyFillMode(), ALTERNATE);
        EXPECT_EQ(dc.GetStretchBltMode(), BLACKONWHITE);
    }
}

namespace {

// An affine map x' = a x + b y + c, y' = d x + e y + f, worked out here
// apart from the transformer class.
struct Affine {
    double a, b, c, d, e, f;
    CKPoint map(const CKPoint& p) const { return CKPoint(a * p.x + b * p.y + c, d * p.x + e * p.y + f); }
    // This map, then `after`.
    Affine then(const Affine& after) const
    {
        return Affine{after.a * a + after.b * d, after.a * b + after.b * e, after.a * c + after.b * f + after.c,
                      after.d * a + after.e * d, after.d * b + after.e * e, after.d * c + after.e * f + after.f};
    }
    Affine inverse() const
    {
        const double det = a * e - b * d;
        return Affine{e / det, -b / det, (b * f - e * c) / det, -d / det, a / det, (d * c - a * f) / det};
    }
    CKTransformer transformer() const { return CKTransformer(a, b, c, d, e, f); }
};

// Turning by `degrees` about (cx, cy).
Affine turn(double degrees, double cx, double cy)
{
    const double c = std::cos(degrees * M_PI / 180), s = std::sin(degrees * M_PI / 180);
    return Affine{c, -s, cx - cx * c + cy * s, s, c, cy - cx * s - cy * c};
}

} // namespace

// A picture turned, sheared or given a quarter turn by its placement is
// drawn as placed: every device pixel whose centre lies over the picture
// shows the picture's pixel under that centre (through the inverse of the
// placement, worked out here), every other pixel keeps the background, the
// corners of the picture's box among them; the placement may be the
// element's own or the caller's. A picture of 4 x 3 pixels in twelve
// colours on 40 x 30 mm, drawn at 2 pixels a mm with its centre at
// (100, 100). Pixels whose centre lies within a hundredth of a picture pixel
// of a pixel's edge are not judged. Before, it was drawn upright between
// two of its turned corners.
TEST(BitmapDraw, TurnedShearedAndMirroredPicturesAreDrawnAsPlaced)
{
    DibShape s;
    s.width = 4;
    s.height = 3;
    s.bits = 24;
    s.table.clear();
    s.pixel = [](int x, int y) { return static_cast<uint32_t>(((40 + 60 * x) << 16) | ((30 + 100 * y) << 8) | 0x50); };
    const Affine view{2, 0, 60, 0, 2, 70};
    const Affine shear{1, 0.5, -7.5, 0, 1, 0};
    const Affine mirror{-1, 0, 40, 0, 1, 0};
    struct Case {
        const char* name;
        Affine own;
        bool ownIsTheCallers; // the placement handed in by the caller instead
    } cases[] = {
        {"30 degrees", turn(30, 20, 15), false},   {"45 degrees", turn(45, 20, 15), false},
        {"90 degrees", turn(90, 20, 15), false},   {"137 degrees", turn(137, 20, 15), false},
        {"sheared", shear, false},                 {"mirrored and turned", mirror.then(turn(-20, 20, 15)), false},
        {"30 degrees by the caller", turn(30, 20, 15), true},
    };
    for (const Case& c : cases) {
        std::unique_ptr<CKBitmap> b(element(s, 40, 30));
        CKTransformer caller = c.ownIsTheCallers ? c.own.then(view).transformer() : view.transformer();
        if (!c.ownIsTheCallers)
            b->setTransformer(c.own.transformer());
        CImageDC dc(200, 200, RGB(0, 255, 0));
        b->draw(&dc, nullptr, &caller, 0, nullptr);
        const Affine back = c.own.then(view).inverse();
        int over = 0, wrong = 0;
        for (int y = 0; y < 200; ++y) {
            for (int x = 0; x < 200; ++x) {
                const CKPoint p = back.map(CKPoint(x + 0.5, y + 0.5));
                const double column = p.x / 10.0, row = p.y / 10.0;
                const auto nearEdge = [](double v) { return std::fabs(v - std::round(v)) < 0.01; };
                if (nearEdge(column) || nearEdge(row))
                    continue;
                const bool inside = column > 0 && column < 4 && row > 0 && row < 3;
                const uint32_t rgb = inside ? s.pixel(static_cast<int>(column), static_cast<int>(row)) : 0x00FF00;
                const COLORREF expected = RGB((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
                over += inside ? 1 : 0;
                if (dc.GetPixel(x, y) != expected && ++wrong <= 3)
                    ADD_FAILURE() << c.name << ": pixel (" << x << ", " << y << ")";
            }
        }
        EXPECT_EQ(wrong, 0) << c.name;
        // The picture's area, 40 x 30 mm at 4 pixels a square mm, less the
        // pixels not judged.
        EXPECT_GT(over, 4400) << c.name;
        EXPECT_LE(over, 4800) << c.name;
    }
}

// The insets of a turned picture are filled over it as placed: with
// out-set 0 the picture shows inside its turned inset square and is grey
// elsewhere over the picture, and the corners of its box beside the
// picture stay as they were; the layer's frame runs along its turned edges.
TEST(BitmapDraw, InsetsAndFrameOfATurnedPictureFollowIt)
{
    DibShape white;
    white.width = 40;
    white.height = 30;
    white.pixel = [](int, int) { return 1u; };
    std::unique_ptr<CKBitmap> b(element(white, 40, 30));
    b->addInsertElement(square(15, 10, 25, 20));
    const Affine own = turn(30, 20, 15);
    b->setTransformer(own.transformer());
    const Affine view{2, 0, 60, 0, 2, 70};
    CKTransformer caller = view.transformer();
    CImageDC dc(200, 200, RGB(0, 255, 0));
    dc.SetAntialias(false);
    FixedPalette palette;
    b->draw(&dc, &palette, &caller, 0, nullptr);
    const auto at = [&](double x, double y) {
        const CKPoint p = own.then(view).map(CKPoint(x, y));
        return dc.GetPixel(static_cast<int>(p.x), static_cast<int>(p.y));
    };
    EXPECT_EQ(at(20, 15), RGB(255, 255, 255));   // inside the inset
    EXPECT_EQ(at(5, 25), RGB(144, 144, 144));    // over the picture, beside the inset
    EXPECT_EQ(at(35, 5), RGB(144, 144, 144));
    // The corners of the turned picture's box, beside the picture: (-3, -6)
    // and (43, 36) mm.
    EXPECT_EQ(dc.GetPixel(54, 58), RGB(0, 255, 0));
    EXPECT_EQ(dc.GetPixel(146, 142), RGB(0, 255, 0));
    // The frame: red pixels along the turned top edge, within a pixel of it.
    int red = 0, redFar = 0;
    for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 200; ++x) {
            if (dc.GetPixel(x, y) != RGB(255, 0, 0))
                continue;
            const CKPoint p = own.then(view).inverse().map(CKPoint(x + 0.5, y + 0.5));
            const double toEdge = std::min({std::fabs(p.x), std::fabs(p.x - 40), std::fabs(p.y), std::fabs(p.y - 30)});
            (toEdge <= 1.0 ? red : redFar) += 1;
        }
    }
    EXPECT_GT(red, 100);
    EXPECT_EQ(redFar, 0);
}
