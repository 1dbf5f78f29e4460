// TEXT entities drawn with the project's shape fonts, and the conversion of
// their strings.
#include <gtest/gtest.h>

#include "intake/dxf_test_support.h"

using namespace dxf_test;

namespace {

// The box of the single text compound the entity gives, in file coordinates.
CKRect textBox(const std::string& entity, int* colour = nullptr)
{
    SectionReader reader(1.0, 0, 0, 0);
    ListPalette palette;
    palette.findOrAddColor(RGB(255, 255, 255));
    CKCompound target;
    reader.readEntitiesOnly(&palette, std::string(), entity + g(0, "ENDSEC"), &target);
    EXPECT_EQ(childCount(&target), 1);
    auto* text = dynamic_cast<CKCompound*>(target.getChildElementList()->GetHead());
    if (text == nullptr)
        return CKRect();
    if (colour != nullptr) {
        auto* character = dynamic_cast<CKCompound*>(text->getChildElementList()->GetHead());
        auto* path = character != nullptr ? dynamic_cast<CKPath*>(character->getChildElementList()->GetHead()) : nullptr;
        *colour = path != nullptr ? path->getColorIndex() : -99;
    }
    return text->getBBox();
}

std::string text(const std::string& value, const std::string& extra)
{
    return g(0, "TEXT") + g(8, "0") + g(10, 0.0) + g(20, 0.0) + g(30, 0.0) + extra + g(1, value);
}

TEST(DxfText, HeightSpacingRotationAndColour)
{
    // Height 10: the first character's box begins after the spacing 0.3 h,
    // and the text stands above its insertion point.
    const CKRect plain = textBox(text("H", g(40, 10.0)));
    EXPECT_NEAR(plain.left, 3.0, 1e-6);
    EXPECT_NEAR(std::max(plain.top, plain.bottom), 10.0, 1e-6);
    EXPECT_NEAR(std::min(plain.top, plain.bottom), 0.0, 1e-6);
    // ".5" is 0.5 high; without group 40 the height is 10.
    const CKRect half = textBox(text("H", g(40, ".5")));
    EXPECT_NEAR(std::fabs(half.bottom - half.top), 0.5, 1e-6);
    const CKRect standard = textBox(text("H", ""));
    EXPECT_NEAR(std::fabs(standard.bottom - standard.top), 10.0, 1e-6);
    // Turned by 90 degrees about the insertion point: the text runs up, left
    // of the point.
    const CKRect turned = textBox(text("H", g(40, 10.0) + g(50, 90.0)));
    EXPECT_NEAR(std::min(turned.top, turned.bottom), 3.0, 1e-6);
    EXPECT_NEAR(turned.right, 0.0, 1e-6);
    EXPECT_NEAR(turned.left, -10.0, 1e-6);
    // The outlines take the entity's colour like every other entity.
    int colour = -1;
    textBox(text("H", g(40, 10.0) + g(62, 1)), &colour);
    EXPECT_EQ(colour, 1);
}

TEST(DxfText, StringsBecomeTheOutlinersBytes)
{
    struct Case {
        const char* what;
        std::string raw;
        bool utf8;
        std::string bytes;
    };
    const Case cases[] = {
        {"plain", "Plate 3", false, "Plate 3"},
        {"narrow text as it is", "\xd6\xd0", false, "\xd6\xd0"},
        {"UTF-8 from AC1021 on", "\xe4\xb8\xad A", true, "\xd6\xd0 A"},
        {"escape", "x\\U+4E2Dy", false, "x\xd6\xd0y"},
        {"escape in UTF-8", "\\U+00B1", true, "\xa1\xc0"},
        {"not an escape", "\\U+4Z", false, "\\U+4Z"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CKDxfParser::textBytes(c.raw, c.utf8), c.bytes) << c.what;
}

} // namespace
