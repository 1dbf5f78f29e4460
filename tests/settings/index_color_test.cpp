// The cut layer record: text form, reader, archive form and pens.
#include <gtest/gtest.h>

#include "model/tree_text.h"
#include "orvex/settings/index_color.h"

namespace {

using tree_text::toText;

// A COLORREF holds red in its lowest byte, so 255 is pure red. The cut setting is nested as a
// complete record with its own brackets, which is why the text ends in two of them.
const std::string kRedText =
    "CKIndexColor(m_Color=255,m_bCutIncluded=1,m_bDisplayIncluded=1,m_CutSetting=CKCutSetting(m_sName=\"\","
    "m_fEnergy=100.000000,m_fEnergy2=100.000000,m_fEnergyLightOut=25.000000,m_fEnergyLightOut2=25.000000,"
    "m_bConstantSpeed=0,m_bFixedEnergy=0,m_iHeadType=1,m_iSubHeadType=4,m_bHuff=0,m_iHuffType=1,"
    "m_uiHuffDelaytime=500,m_bUsePen=0,m_bDashed=0,m_bLeadCutting=0,m_bDoPenWidth=0,m_dCuttingSpeedS=83.333333,"
    "m_dCuttingReserve=0.000000,m_dLineLength=1.000000,m_dDashedLength=1.000000,m_dLeadLength=1.000000,"
    "m_dPenWidth=1.000000,m_dHeadsDis=500.000000,m_dHeadsDisY=0.000000))";

// Reads a record from text that starts at the opening bracket, without the class word. The
// reader's code is passed back unchanged: 1 for success, -10 for the failures tested here. The
// buffer starts empty so that a successful read leaves an empty error.
int readBody(CKIndexColor& r, const std::string& body, std::string& error)
{
    char err[IKTextable::ERROR_SIZE] = "";
    const int rc = tree_text::fromText(r, body, err, nullptr);
    error = err;
    return rc;
}

TEST(IndexColorText, RedLayerWritesByteForByteAndReadsBack)
{
    CKIndexColor red(255);
    EXPECT_EQ(toText(red), kRedText);

    CKIndexColor layer(0x00336699);
    layer.m_bCutIncluded = 0;
    layer.m_CutSetting.m_sName = L"layer";
    layer.m_CutSetting.m_fEnergy = 33.0f;
    CKIndexColor back;
    std::string error;
    const std::string text = toText(layer);
    // toText puts the class word first, but the reader wants the bracket first, so the word is cut
    // off here.
    ASSERT_EQ(readBody(back, text.substr(text.find('(')), error), 1) << error;
    EXPECT_EQ(toText(back), text);
}

TEST(IndexColorText, ReaderCases)
{
    struct Case {
        const char* body;
        int rc;
        const char* error;
        // Expected values after the read. Each row starts from colour 0 with both flags at 1, so a
        // 0 flag or another colour can only come from the text.
        int color, cut, display;
    };
    // The error names the token at which reading stopped. Failure does not undo earlier
    // properties: the row with m_Color=3 and a dangling comma returns -10, yet the colour stays 3.
    const Case cases[] = {
        // any order, absent properties keep their values
        {"(m_bDisplayIncluded=0,m_Color=65280)", 1, "", 65280, 1, 0},
        // blanks in place of commas
        {"(m_Color=5 m_bCutIncluded=0)", 1, "", 5, 0, 1},
        // an unknown property with a parenthesised value is skipped whole
        {"(m_Other=CKPoint(x=1,y=(2)),m_Color=7)", 1, "", 7, 1, 1},
        // a property given twice takes its last value
        {"(m_Color=1,m_Color=2)", 1, "", 2, 1, 1},
        {"(m_CutSetting=CKEngraveSetting())", -10, "CKIndexColor: Wrong value. (CKEngraveSetting)", 0, 1, 1},
        {"(m_Color=red)", -10, "CKIndexColor: Wrong value. (red)", 0, 1, 1},
        {"(m_Color 12)", -10, "CKIndexColor: Missing =. (12)", 0, 1, 1},
        {"(m_Color=3,", -10, "CKIndexColor: Wrong property name. (,)", 3, 1, 1},
        {"m_Color=3)", -10, "CKIndexColor: Missing (. (m_Color)", 0, 1, 1},
        // the cut setting's own error is passed up
        {"(m_CutSetting=CKCutSetting(m_fEnergy=x))", -10, "CKCutSetting: Wrong value. (x)", 0, 1, 1},
    };
    for (const Case& c : cases) {
        CKIndexColor r(0);
        std::string error;
        EXPECT_EQ(readBody(r, c.body, error), c.rc) << c.body;
        EXPECT_EQ(error, c.error) << c.body;
        EXPECT_EQ(r.m_Color, c.color) << c.body;
        EXPECT_EQ(r.m_bCutIncluded, c.cut) << c.body;
        EXPECT_EQ(r.m_bDisplayIncluded, c.display) << c.body;
    }
    CKIndexColor green(0);
    std::string error;
    ASSERT_EQ(readBody(green, "(m_bDisplayIncluded=0 m_Color=65280)", error), 1);
    // The text did not mention the cut setting, so it must still equal a freshly constructed one.
    EXPECT_EQ(toText(green.m_CutSetting), toText(*std::make_unique<CKCutSetting>()));
}

TEST(IndexColorArchive, StoresCutSettingThenColourAndFlags)
{
    CKIndexColor layer(0x0000FF00);
    layer.m_bDisplayIncluded = 0;
    layer.m_CutSetting.m_sName = L"ab";
    layer.m_CutSetting.m_uiHuffDelaytime = 321;
    CMemFile file;
    {
        CArchive ar(&file, CArchive::store);
        layer.Serialize(ar);
        // Closing flushes the archive's buffer into the file; the bytes taken below would
        // otherwise be incomplete.
        ar.Close();
    }
    // The expected size works out as 64 + 16 + 44 + 8 + 12 = 144 bytes.
    const std::vector<BYTE> bytes = file.GetBytes();
    // 8 doubles, 4 floats, 11 ints and the name's wide form (a 0xFF tag,
    // 0xFFFE, a length byte 2 and two UTF-16 units), then three ints.
    ASSERT_EQ(bytes.size(), 8u * 8 + 4 * 4 + 11 * 4 + (1 + 2 + 1 + 4) + 3 * 4);
    // The name follows speed, powers and reserve: 8 + 4 + 4 + 8 bytes.
    const BYTE name[8] = {0xFF, 0xFE, 0xFF, 2, 'a', 0, 'b', 0};
    EXPECT_TRUE(std::equal(std::begin(name), std::end(name), bytes.begin() + 24));
    // Integers are stored low byte first, so 0x0000FF00 becomes 00 FF 00 00. The cut flag 1 and
    // the display flag 0 follow.
    const BYTE tail[12] = {0x00, 0xFF, 0x00, 0x00, 1, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_TRUE(std::equal(std::begin(tail), std::end(tail), bytes.end() - 12));

    // The round trip hands back a heap object that the caller owns, hence the delete at the end.
    CKIndexColor* back = tree_text::archiveRoundTrip(layer);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(toText(*back), toText(layer));
    delete back;
}

TEST(IndexColorPens, MadeOnFirstRequestAndDroppedOnColourChange)
{
    CKIndexColor layer(0x000000FF);
    CPen* dot = layer.getPen(true);
    ASSERT_NE(dot, nullptr);
    // The same pointer on the second call shows that the pen is kept and not built anew for each
    // request.
    EXPECT_EQ(layer.getPen(true), dot);
    LOGPEN log{};
    ASSERT_TRUE(dot->GetLogPen(&log));
    EXPECT_EQ(log.lopnStyle, static_cast<UINT>(PS_DOT));
    EXPECT_EQ(log.lopnColor, 0x000000FFu);
    // GDI draws a pen of width 0 one pixel wide at any scale, and the dotted style needs a pen no
    // wider than that.
    EXPECT_EQ(log.lopnWidth.x, 0);

    // A solid pen must exist in the old colour before the change. Without this call the later
    // request would make its first solid pen in blue anyway, and the test would pass even if
    // setColor kept old pens.
    layer.getPen(false);
    layer.setColor(0x00FF0000);
    CPen* solid = layer.getPen(false);
    ASSERT_NE(solid, nullptr);
    ASSERT_TRUE(solid->GetLogPen(&log));
    EXPECT_EQ(log.lopnStyle, static_cast<UINT>(PS_SOLID));
    EXPECT_EQ(log.lopnColor, 0x00FF0000u);
}

} // namespace
