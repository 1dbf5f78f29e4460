// The three layer palettes: entry 0, new layers from the settings' default
// records, the index rules and the text and archive forms.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include "model/tree_text.h"
#include "orvex/document/dru_class_factory.h"
#include "orvex/document/palettes.h"
#include "orvex/settings/app_setting.h"
#include "orvex/settings/cut_setting.h"
#include "orvex/settings/engrave_setting.h"
#include "orvex/settings/index_color.h"
#include "orvex/settings/setting.h"

using tree_text::toText;

namespace {

// Runs the call and tells whether it threw CInvalidArgException. A normal return gives false; an
// exception of another type passes through and fails the test.
bool throwsInvalidArg(const std::function<void()>& call)
{
    try {
        call();
    } catch (CInvalidArgException* e) {
        // The exception is thrown as a pointer, so the handler has to release it itself through
        // Delete.
        e->Delete();
        return true;
    }
    return false;
}

// Reads a palette from the text that follows its class word, so callers strip "CKColorPalette" or
// the like first. The reader's code is returned, and the message buffer is copied out on success
// as well as on failure.
int read(IKTextable& palette, const std::string& textAfterClassWord, std::string* error = nullptr)
{
    CDRUClassFactory factory;
    // Starts empty, so a read that writes no message hands back an empty string rather than stray
    // bytes.
    char err[IKTextable::ERROR_SIZE] = "";
    const int r = tree_text::fromText(palette, textAfterClassWord, err, &factory);
    if (error != nullptr)
        *error = err;
    return r;
}

// Settings whose default records are told apart from the records' own
// defaults.
class PaletteTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The three speeds differ, so a palette that copied the wrong default record would show
        // it: 12.5 for cutting, 77 for engraving, 55 for bitmaps.
        setting.getDefaultCutSetting()->m_dCuttingSpeedS = 12.5;
        setting.getDefaultCutSetting()->m_sName = L"default cut";
        setting.getDefaultEngraveSetting()->m_dWorkSpeedS = 77.0;
        setting.getDefaultBitmapSetting()->m_dWorkSpeedS = 55.0;
        // Must happen before a test builds a palette, because the constructor already fills entry
        // 0 from these defaults. The earlier settings are kept for TearDown.
        previous = setAppSetting(&setting);
    }
    // Puts the earlier settings back while the fixture still exists; otherwise the application
    // would keep a pointer to a destroyed member.
    void TearDown() override { setAppSetting(previous); }

    CKSetting setting;
    CKSetting* previous = nullptr;
};

} // namespace

TEST_F(PaletteTest, EachPaletteStartsWithOneWhiteLayerAndAppendsNewColours)
{
    CKColorPalette cut;
    CKEngravingPalette engraving;
    CKBmpPalette bitmap;
    // The shared interface lets the same colour checks run on all three classes.
    IKColorPalette* palettes[] = {&cut, &engraving, &bitmap};
    for (IKColorPalette* p : palettes) {
        EXPECT_EQ(p->findColor(0xFFFFFF), 0);
        // A plain search adds nothing, which is why the first findOrAddColor of this colour below
        // still gets index 1.
        EXPECT_EQ(p->findColor(0x0000FF), -1);
        EXPECT_EQ(p->findOrAddColor(0xFFFFFF), 0);
        EXPECT_EQ(p->findOrAddColor(0x0000FF), 1);
        EXPECT_EQ(p->findOrAddColor(0x00FF00), 2);
        EXPECT_EQ(p->findOrAddColor(0x0000FF), 1);
        EXPECT_EQ(p->getColor(2), 0x00FF00u);
        EXPECT_EQ(p->getColor(-1), 0xFFFFFFu);
    }
    // Four findOrAddColor calls leave three entries, since white and the repeated 0x0000FF were
    // found and not added again.
    EXPECT_EQ(cut.getCount(), 3);
    EXPECT_EQ(engraving.getCount(), 3);
    EXPECT_EQ(bitmap.getCount(), 3);

    // New layers copy the default records; the cut layer keeps its own name.
    EXPECT_DOUBLE_EQ(cut.getIndexColor(1)->m_CutSetting.m_dCuttingSpeedS, 12.5);
    EXPECT_EQ(cut.getIndexColor(1)->m_CutSetting.m_sName, CString());
    // Entry 0, made by the constructor, takes the default record just as later layers do.
    EXPECT_DOUBLE_EQ(cut.getIndexColor(0)->m_CutSetting.m_dCuttingSpeedS, 12.5);
    EXPECT_DOUBLE_EQ(engraving.getEngraveSetting(1)->m_dWorkSpeedS, 77.0);
    // The colour asked for replaces whatever colour the default record carries.
    EXPECT_EQ(engraving.getEngraveSetting(1)->getColor(), 0x0000FF);
    EXPECT_DOUBLE_EQ(bitmap.getEngraveSetting(2)->m_dWorkSpeedS, 55.0);
    EXPECT_EQ(bitmap.getEngraveSetting(2)->getColor(), 0x00FF00);
}

TEST_F(PaletteTest, IndexRules)
{
    CKColorPalette cut;
    CKEngravingPalette engraving;
    CKBmpPalette bitmap;
    // Each palette now holds two entries, so 0 and 1 are valid and 2 is the first index past the
    // end.
    cut.findOrAddColor(0x0000FF);
    engraving.findOrAddColor(0x0000FF);
    bitmap.findOrAddColor(0x0000FF);
    // Hiding layer 1 tells a real lookup from the answer for a bad index, which counts as
    // displayed.
    cut.getIndexColor(1)->m_bDisplayIncluded = 0;

    // The cut-layer palette answers an index outside the list like a
    // negative one and never reads outside it.
    for (int index : {-1, 2, 100}) {
        SCOPED_TRACE(index);
        EXPECT_EQ(cut.getColor(index), 0xFFFFFFu);
        EXPECT_EQ(cut.getIndexColor(index), nullptr);
        EXPECT_EQ(cut.getPen(index, false), nullptr);
        EXPECT_TRUE(cut.isLayerDisplayed(index));
        EXPECT_FALSE(cut.setColor(index, 0x123456));
    }
    EXPECT_FALSE(cut.isLayerDisplayed(1));
    EXPECT_TRUE(cut.isLayerDisplayed(0));
    EXPECT_NE(cut.getPen(1, false), nullptr);
    // The flag selects between two distinct pens of the same layer.
    EXPECT_NE(cut.getPen(1, true), cut.getPen(1, false));
    EXPECT_TRUE(cut.setColor(1, 0x123456));
    EXPECT_EQ(cut.getColor(1), 0x123456u);

    // Engraving: a negative index is entry 0, past the end throws.
    EXPECT_EQ(engraving.getEngraveSetting(-1), engraving.getEngraveSetting(0));
    EXPECT_TRUE(throwsInvalidArg([&] { engraving.getEngraveSetting(2); }));
    EXPECT_TRUE(throwsInvalidArg([&] { engraving.getColor(2); }));
    EXPECT_EQ(engraving.getColor(-5), 0xFFFFFFu);
    // Bitmap: any index outside the list throws for the record.
    EXPECT_TRUE(throwsInvalidArg([&] { bitmap.getEngraveSetting(-1); }));
    EXPECT_TRUE(throwsInvalidArg([&] { bitmap.getEngraveSetting(2); }));
    EXPECT_TRUE(throwsInvalidArg([&] { bitmap.getColor(2); }));
    EXPECT_FALSE(throwsInvalidArg([&] { bitmap.getEngraveSetting(1); }));
    // For a negative index the bitmap palette still answers white as a colour, although asking for
    // the record throws.
    EXPECT_EQ(bitmap.getColor(-1), 0xFFFFFFu);
}

TEST_F(PaletteTest, TextFormsAndReading)
{
    CKColorPalette cut;
    cut.findOrAddColor(0x0000FF);
    CKIndexColor white(0xFFFFFF);
    // The expected text is built from separate records prepared as the palette prepares its own:
    // the default values with the layer's colour.
    white.m_CutSetting.copyFrom(*setting.getDefaultCutSetting());
    CKIndexColor blue(0x0000FF);
    blue.m_CutSetting.copyFrom(*setting.getDefaultCutSetting());
    EXPECT_EQ(toText(cut), "CKColorPalette(m_IndexColorList=CKObList(e=" + toText(white) + ",e=" + toText(blue) + "))");

    CKEngravingPalette engraving;
    CKEngraveSetting entry(*setting.getDefaultEngraveSetting());
    // Set after the copy, since the copy starts with the default record's colour.
    entry.setColor(0xFFFFFF);
    EXPECT_EQ(toText(engraving), "CKEngravingPalette(m_EngraveSettingList=CKObList(e=" + toText(entry) + "))");
    CKBmpPalette bitmap;
    CKEngraveSetting bmpEntry(*setting.getDefaultBitmapSetting());
    bmpEntry.setColor(0xFFFFFF);
    EXPECT_EQ(toText(bitmap), "CKBmpPalette(m_settingList=CKObList(e=" + toText(bmpEntry) + "))");

    // Reading replaces the entries.
    CKColorPalette back;
    // This extra entry must vanish: a read that appended instead of replacing would leave it in
    // the text compared below.
    back.findOrAddColor(0x00FF00);
    const std::string text = toText(cut);
    ASSERT_EQ(read(back, text.substr(std::strlen("CKColorPalette"))), 1);
    EXPECT_EQ(toText(back), text);

    // One damaged or unusual text with its expected result. A code of 1 means success and negative
    // codes mean failure; count and first describe the palette even after a failed read.
    struct Case {
        const char* palette;  // "cut", "engraving", "bitmap"
        const char* text;     // after the class word
        int code;
        int count;
        COLORREF first;  // the colour of entry 0 afterwards
        const char* error;
    };
    const Case cases[] = {
        // An empty list reads back as one white layer.
        {"cut", "(m_IndexColorList=CKObList())", 1, 1, 0xFFFFFF, ""},
        {"engraving", "(m_EngraveSettingList=CKObList())", 1, 1, 0xFFFFFF, ""},
        {"bitmap", "(m_settingList=CKObList())", 1, 1, 0xFFFFFF, ""},
        {"cut", "()", 1, 1, 0xFFFFFF, ""},
        // Unknown properties are skipped; a list may come without commas.
        {"cut", "(x=1,m_IndexColorList=CKObList(e=CKIndexColor(m_Color=255) e=CKIndexColor(m_Color=65280)),y=\"z\")",
         1, 2, 255, ""},
        // Entries of another class are dropped.
        {"bitmap", "(m_settingList=CKObList(e=CKPath(sx=1,sy=2),e=CKEngraveSetting(m_color=255)))", 1, 1, 255, ""},
        {"engraving", "(m_ColorList=CKObList())", -12, 1, 0xFFFFFF,
         "CKEngravingPalette: Wrong property name. (m_ColorList)"},
        {"cut", "m_IndexColorList=CKObList()", -10, 1, 0xFFFFFF, "CKColorPalette: Missing (. (m_IndexColorList)"},
        {"cut", "(m_IndexColorList=CKList())", -10, 1, 0xFFFFFF, "CKColorPalette: Wrong value. (CKList)"},
        // A failed read keeps what it read before the damage.
        {"cut", "(m_IndexColorList=CKObList(e=CKIndexColor(m_Color=255),e=CKIndexColor(m_Color=x)))", -10, 1, 255,
         "CKIndexColor"},
        {"bitmap", "(m_settingList=CKObList()", -10, 1, 0xFFFFFF, "CKBmpPalette: Wrong property name."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.palette) + c.text);
        CKColorPalette cp;
        CKEngravingPalette ep;
        CKBmpPalette bp;
        // Each palette starts a row with two entries, white and colour 1. A row expecting one
        // entry therefore also proves that the old ones were dropped, even where the read fails.
        cp.findOrAddColor(1);
        ep.findOrAddColor(1);
        bp.findOrAddColor(1);
        const std::string p = c.palette;
        // target and palette are two views of the same object, one for reading text and one for
        // asking colours. A word other than "cut" or "engraving" selects the bitmap palette.
        CKTextableObj& target = p == "cut" ? static_cast<CKTextableObj&>(cp)
                                : p == "engraving" ? static_cast<CKTextableObj&>(ep)
                                                   : static_cast<CKTextableObj&>(bp);
        IKColorPalette& palette = p == "cut" ? static_cast<IKColorPalette&>(cp)
                                  : p == "engraving" ? static_cast<IKColorPalette&>(ep)
                                                     : static_cast<IKColorPalette&>(bp);
        std::string error;
        EXPECT_EQ(read(target, c.text, &error), c.code);
        // Only the beginning of the message is compared, so "CKIndexColor" accepts any ending, and
        // a row with an empty text puts no demand on the message.
        EXPECT_EQ(error.substr(0, std::strlen(c.error)), c.error);
        const int count = p == "cut" ? cp.getCount() : p == "engraving" ? ep.getCount() : bp.getCount();
        EXPECT_EQ(count, c.count);
        EXPECT_EQ(palette.getColor(0), c.first);
    }
}

TEST_F(PaletteTest, CutPaletteArchiveFormRoundTrips)
{
    CKColorPalette cut;
    cut.findOrAddColor(0x0000FF);
    // A name beyond ASCII checks that wide characters survive the archive.
    cut.getIndexColor(1)->m_CutSetting.m_sName = L"层 1";
    std::unique_ptr<CKColorPalette> back(tree_text::archiveRoundTrip(cut));
    ASSERT_NE(back, nullptr);
    // Equality is judged by the text form, so a field missing from that form would not be compared
    // here.
    EXPECT_EQ(toText(*back), toText(cut));
}
