// Cut and engraving layer records: text forms, ini forms, copies and the
// power limit.
#include <gtest/gtest.h>

#include "model/tree_text.h"
#include "orvex/settings/cut_setting.h"
#include "orvex/settings/device.h"
#include "orvex/settings/energy.h"
#include "orvex/settings/engrave_setting.h"
#include "orvex/settings/laser_para.h"
#include "settings/app_test_support.h"

#include <algorithm>
#include <cmath>

namespace {

using tree_text::toText;

// The speed is in mm/s: 83.333333 is 5000 mm/min divided by 60. These are the constructor's
// values; the ini reader uses some different ones for missing keys, such as 85 in place of 25 for
// the light-out powers.
const char* const kDefaultCutText =
    "CKCutSetting(m_sName=\"\",m_fEnergy=100.000000,m_fEnergy2=100.000000,m_fEnergyLightOut=25.000000,"
    "m_fEnergyLightOut2=25.000000,m_bConstantSpeed=0,m_bFixedEnergy=0,m_iHeadType=1,m_iSubHeadType=4,m_bHuff=0,"
    "m_iHuffType=1,m_uiHuffDelaytime=500,m_bUsePen=0,m_bDashed=0,m_bLeadCutting=0,m_bDoPenWidth=0,"
    "m_dCuttingSpeedS=83.333333,m_dCuttingReserve=0.000000,m_dLineLength=1.000000,m_dDashedLength=1.000000,"
    "m_dLeadLength=1.000000,m_dPenWidth=1.000000,m_dHeadsDis=500.000000,m_dHeadsDisY=0.000000)";

// Unlike the cut record's text, this one has no name field, so a name does not survive a trip
// through it.
const char* const kDefaultEngraveText =
    "CKEngraveSetting(m_dWorkSpeedS=250.000000,m_dCutBboxSpeedS=16.666667,m_dSlopeSize=0.500000,"
    "m_dOneDirBackSpeedS=250.000000,m_dHeadsDis=500.000000,m_dCutBBoxRetraction=0.000000,"
    "m_fCutBBoxEnergy=100.000000,m_fEnergy=100.000000,m_fLowEnergy=25.000000,m_iScanDpi=500,m_bHuff=0,"
    "m_uiHuffDelaytime=100,m_color=0,m_bCutBBox=0,m_bEngvOptimize=0,m_bDoSlope=0,m_femaleEngraving=0,"
    "m_bOneDirectionEngrave=0,m_bVertEngrave=0,m_bStartBottom=0,m_iHeadType=1,m_iSubHeadType=4,"
    "m_iCutBBoxRetractionMode=0,m_iCutBBoxRoundStyle=0,m_dCutBBoxRoundLenX=0.000000,m_dCutBBoxRoundLenY=0.000000,"
    "m_dCutBBoxOffset=0.000000,m_bCutBBoxEngraveFirst=1,m_bCutBBOXDisplay=0,m_bCutOutLine=0,m_bHorEnergyAdjust=0,"
    "m_uiCutBBoxDelayTimeS=5)";

// The text after the class word, read by the record's own reader.
template <class R>
int readAfterWord(R& record, const std::string& text, std::string* error = nullptr)
{
    // A text without an opening bracket is passed on whole, so that the reader itself reports the
    // missing bracket. Using npos directly in substr would throw instead.
    const std::string::size_type found = text.find('(');
    const std::string::size_type lp = found == std::string::npos ? 0 : found;
    char err[IKTextable::ERROR_SIZE] = "";
    const int rc = tree_text::fromText(record, text.substr(lp), err, nullptr);
    if (error != nullptr)
        *error = err;
    // The caller gets the reader's own code, and the record keeps whatever was read before a
    // failure.
    return rc;
}

// Loads an expected file for a comparison byte by byte. It goes through crlf first because the ini
// files are written with CR LF line ends.
std::string golden(const char* name)
{
    return apptest::crlf(apptest::bytesOf(CString::FromUtf8(std::string(ORVEX_TEST_DATA) + "/layers/" + name)));
}

TEST(LayerRecordText, DefaultsWriteByteForByte)
{
    CKCutSetting cut;
    EXPECT_EQ(toText(cut), kDefaultCutText);
    CKEngraveSetting engrave;
    EXPECT_EQ(toText(engrave), kDefaultEngraveText);
}

TEST(LayerRecordText, RoundTripsEveryField)
{
    CKCutSetting cut(L"\u5207\u5272 A");  // a name of several characters, two of them double-byte
    // The fractions chosen here are exact in binary and fit into six decimals, so the text loses
    // nothing. Each value also differs from the default, so a field the reader skipped would show
    // up in the comparison.
    cut.m_dCuttingSpeedS = 12.5;
    cut.m_fEnergy = 55.5f;
    cut.m_fEnergyLightOut2 = 7.25f;
    cut.m_bDashed = 1;
    cut.m_uiHuffDelaytime = 750;
    cut.m_dHeadsDisY = -3.5;
    CKCutSetting cutBack;
    ASSERT_EQ(readAfterWord(cutBack, toText(cut)), 1);
    EXPECT_EQ(toText(cutBack), toText(cut));
    EXPECT_EQ(cutBack.m_sName, cut.m_sName);

    CKEngraveSetting engrave(L"ignored");
    engrave.m_dWorkSpeedS = 300.0;
    engrave.m_color = 0x00FF8040;
    // Set to 0 because the default is 1; leaving it alone would not prove that the flag is read.
    engrave.m_bCutBBoxEngraveFirst = 0;
    engrave.m_uiCutBBoxDelayTimeS = 9;
    engrave.m_dCutBBoxRoundLenY = 2.25;
    CKEngraveSetting engraveBack;
    ASSERT_EQ(readAfterWord(engraveBack, toText(engrave)), 1);
    EXPECT_EQ(toText(engraveBack), toText(engrave));
    // The document text of an engraving layer carries no name.
    EXPECT_TRUE(engraveBack.m_sName.IsEmpty());
}

TEST(LayerRecordText, NamesWithQuoteOrBackslashPassThrough)
{
    CKCutSetting cut(L"say \"hi\" \\ there");
    const std::string text = toText(cut);
    // Unescaped from C++, the text holds a backslash before each quote and each backslash of the
    // name. The comma at the end of the search string makes sure that the closing quote really
    // ends the value.
    EXPECT_NE(text.find("m_sName=\"say \\\"hi\\\" \\\\ there\","), std::string::npos) << text;
    CKCutSetting back;
    ASSERT_EQ(readAfterWord(back, text), 1);
    EXPECT_EQ(back.m_sName, cut.m_sName);
}

TEST(LayerRecordText, ReaderIsLenient)
{
    struct Case {
        const char* text;
        int rc;
        const char* error;
    };
    // The text reader refuses 2.5 for an integer field, whereas the ini reader truncates such a
    // value. The first row is used again after the loop to check the values it sets, so it has to
    // stay first.
    const Case cases[] = {
        // absent fields keep their values; unknown properties are skipped
        {"(m_fEnergy=50 m_unknown=CKPoint(x=1,y=2),m_iHeadType=2)", 1, ""},
        {"m_fEnergy=50)", -10, "CKCutSetting: Missing (. (m_fEnergy)"},
        {"(m_iHeadType=2.5)", -10, "CKCutSetting: Wrong value. (2.5)"},
        {"(m_sName=12)", -10, "CKCutSetting: Wrong value. (12)"},
        {"(m_fEnergy 50)", -10, "CKCutSetting: Missing =. (50)"},
    };
    for (const Case& c : cases) {
        CKCutSetting cut;
        std::string error;
        EXPECT_EQ(readAfterWord(cut, c.text, &error), c.rc) << c.text;
        EXPECT_EQ(error, c.error) << c.text;
    }
    CKCutSetting cut;
    ASSERT_EQ(readAfterWord(cut, cases[0].text), 1);
    EXPECT_FLOAT_EQ(cut.m_fEnergy, 50.0f);
    EXPECT_EQ(cut.m_iHeadType, 2);
    // The second power was not in the text and keeps the constructor's 100.
    EXPECT_FLOAT_EQ(cut.m_fEnergy2, 100.0f);

    // A value error stops at once; what was read before it stays.
    CKEngraveSetting engrave;
    std::string error;
    EXPECT_EQ(readAfterWord(engrave, "(m_iScanDpi=300,m_color=red,m_bHuff=1)", &error), -10);
    EXPECT_EQ(error, "CKEngraveSetting: Wrong value. (red)");
    EXPECT_EQ(engrave.m_iScanDpi, 300);
    EXPECT_EQ(engrave.m_bHuff, 0);
}

TEST(LayerRecordIni, DefaultsWriteTheGoldenSections)
{
    const CString folder = apptest::freshFolder(L"golden");
    const CString cutFile = folder + L"\\cut.ini";
    // The two records take their arguments in opposite order: the cut record wants the section and
    // then the file, the engraving record the file and then the section. Both are wide strings, so
    // the compiler does not notice a swap.
    CKCutSetting().writeIni(L"CutSetting", cutFile.GetString());
    EXPECT_EQ(apptest::bytesOf(cutFile), golden("cut_default.ini"));

    const CString engraveFile = folder + L"\\engrave.ini";
    CKEngraveSetting().writeIni(engraveFile.GetString(), L"EngraveSetting");
    EXPECT_EQ(apptest::bytesOf(engraveFile), golden("engrave_default.ini"));
}

TEST(LayerRecordIni, CutReaderDefaultsAndNumberRule)
{
    const CString file = apptest::freshFolder(L"cutread") + L"\\c.ini";

    // Written defaults read back as written, not as the reader's defaults.
    CKCutSetting().writeIni(L"S", file.GetString());
    CKCutSetting back;
    // Moved away from the constructor's 25 on purpose. Otherwise the check below would pass even
    // if the key were never read.
    back.m_fEnergyLightOut = 1.0f;
    back.readIni(L"S", file.GetString());
    // The file holds whole mm/min, so 5000 comes back as 5000 / 60, which differs from the
    // six-decimal literal by about 3e-7. The tolerance covers that.
    EXPECT_NEAR(back.m_dCuttingSpeedS, 83.333333, 1e-6);
    EXPECT_FLOAT_EQ(back.m_fEnergyLightOut, 25.0f);
    EXPECT_EQ(back.m_uiHuffDelaytime, 500u);

    // A section with only its version takes the reader's own defaults.
    apptest::setIni(file, L"Empty", L"Version", L"1");
    CKCutSetting empty;
    empty.readIni(L"Empty", file.GetString());
    EXPECT_FLOAT_EQ(empty.m_fEnergy, 100.0f);
    EXPECT_FLOAT_EQ(empty.m_fEnergy2, 100.0f);
    // The reader's defaults are not the constructor's: 85 against 25 here, fixed energy 1 against
    // 0, and a delay of 100 against 500. A missing key therefore changes a fresh record, and
    // making the two sets equal would alter how sparse files read.
    EXPECT_FLOAT_EQ(empty.m_fEnergyLightOut, 85.0f);
    EXPECT_FLOAT_EQ(empty.m_fEnergyLightOut2, 85.0f);
    EXPECT_EQ(empty.m_bFixedEnergy, 1);
    EXPECT_EQ(empty.m_uiHuffDelaytime, 100u);

    // Flags are on only for exactly 1; integer fields truncate a fraction;
    // a fractional speed is truncated to whole mm/min.
    apptest::setIni(file, L"Odd", L"ConstantSpeed", L"2");
    apptest::setIni(file, L"Odd", L"Dashed", L"1.0");
    apptest::setIni(file, L"Odd", L"HeadType", L"2.9");
    apptest::setIni(file, L"Odd", L"SpeedMin", L"1234.9");
    CKCutSetting odd;
    odd.readIni(L"Odd", file.GetString());
    EXPECT_EQ(odd.m_bConstantSpeed, 0);
    // The flag is compared as a number, so 1.0 counts as 1 and switches it on.
    EXPECT_EQ(odd.m_bDashed, 1);
    EXPECT_EQ(odd.m_iHeadType, 2);
    // The fraction goes before the division: 1234.9 becomes 1234 mm/min and then about 20.567
    // mm/s.
    EXPECT_DOUBLE_EQ(odd.m_dCuttingSpeedS, 1234 / 60.0);

    // 83.3 mm/s is 4998 mm/min; a flag of 2 is written as 1.
    CKCutSetting slow;
    slow.m_dCuttingSpeedS = 83.3;
    slow.m_bConstantSpeed = 2;
    slow.writeIni(L"Slow", file.GetString());
    EXPECT_EQ(apptest::iniValue(file, L"Slow", L"SpeedMin"), L"4998");
    EXPECT_EQ(apptest::iniValue(file, L"Slow", L"ConstantSpeed"), L"1");
}

TEST(LayerRecordIni, EngraveReaderKeepsValuesAsRead)
{
    const CString file = apptest::freshFolder(L"engread") + L"\\e.ini";
    CKEngraveSetting written;
    written.m_bCutBBoxEngraveFirst = 0;
    // Neither writing nor reading reduces this flag to 0 or 1, so the 2 comes back as 2. The cut
    // record behaves differently and writes a 2 as 1.
    written.m_bStartBottom = 2;
    written.writeIni(file.GetString(), L"S");
    EXPECT_EQ(apptest::iniValue(file, L"S", L"EngravingCutBBoxEngraveFirs"), L"0");
    CKEngraveSetting back;
    back.readIni(file.GetString(), L"S");
    EXPECT_EQ(back.m_bCutBBoxEngraveFirst, 0);
    EXPECT_EQ(back.m_bStartBottom, 2);  // stored as read
    EXPECT_DOUBLE_EQ(back.m_dWorkSpeedS, 250.0);
    EXPECT_DOUBLE_EQ(back.m_dOneDirBackSpeedS, 250.0);
    EXPECT_NEAR(back.m_dCutBboxSpeedS, 16.666667, 1e-6);
}

TEST(LayerRecordIni, UnknownVersionKeepsTheSectionAsRead)
{
    const CString file = apptest::freshFolder(L"version") + L"\\v.ini";
    // The section carries a version the readers do not know and a key they have no field for. Both
    // must survive, in the same order, when a record is read and written again.
    const std::string original = "[S]\r\nVersion=2\r\nName=Future\r\nSpeedMin=77\r\nNewKey=x y\r\n";
    apptest::writeBytes(file, original);

    CKCutSetting cut;
    cut.readIni(L"S", file.GetString());
    EXPECT_EQ(cut.m_nVersion, 2);
    EXPECT_TRUE(cut.m_sName.IsEmpty());  // nothing else is read
    EXPECT_TRUE(cut.isSectionKept());
    // Writing into a new folder proves that the section comes from the record itself and not from
    // text already in the target file.
    const CString copy = apptest::freshFolder(L"version2") + L"\\v.ini";
    cut.writeIni(L"S", copy.GetString());
    EXPECT_EQ(apptest::bytesOf(copy), original);

    CKEngraveSetting engrave;
    engrave.readIni(file.GetString(), L"S");
    EXPECT_EQ(engrave.m_nVersion, 2);
    const CString copy2 = apptest::freshFolder(L"version3") + L"\\v.ini";
    engrave.writeIni(copy2.GetString(), L"S");
    EXPECT_EQ(apptest::bytesOf(copy2), original);

    // readIniKeys reads the keys whatever the version.
    CKEngraveSetting keys;
    keys.readIniKeys(file.GetString(), L"S");
    EXPECT_EQ(keys.m_sName, L"Future");
}

// Key names that fill the first key list to its last character, with one
// more key after them: the list is cut there and read again larger.
TEST(LayerRecordIni, KeptSectionWhoseKeyNamesFillTheListBuffer)
{
    const CString file = apptest::freshFolder(L"fill") + L"\\f.ini";
    std::string original = "[S]\r\nVersion=2\r\n";
    // Counts the characters of the key list, where each name takes its length plus one terminator.
    // Version accounts for 7 + 1 = 8.
    size_t listed = std::string("Version").size() + 1;
    for (char c = 'a'; listed < 1023; ++c) {
        // Names of 200 characters are used until the rest is shorter. Five of them take 5 * 201
        // and bring the count from 8 to 1013, then a last name of 1023 - 1013 - 1 = 9 characters
        // brings it to exactly 1023. Each name repeats its own letter, so no two keys are the
        // same.
        const size_t length = std::min<size_t>(200, 1023 - listed - 1);
        original += std::string(length, c) + "=" + c + "\r\n";
        listed += length + 1;
    }
    ASSERT_EQ(listed, 1023u);
    // This key lies past the filled list, so it reaches the copy only if the list is read again
    // with more room.
    original += "Last=end\r\n";
    apptest::writeBytes(file, original);

    CKEngraveSetting engrave;
    engrave.readIni(file.GetString(), L"S");
    const CString copy = apptest::freshFolder(L"fill2") + L"\\f.ini";
    engrave.writeIni(copy.GetString(), L"S");
    EXPECT_EQ(apptest::bytesOf(copy), original);

    // The cut record has to keep the same section too, since version 2 is unknown to both records.
    CKCutSetting cut;
    cut.readIni(L"S", file.GetString());
    const CString copy2 = apptest::freshFolder(L"fill3") + L"\\f.ini";
    cut.writeIni(L"S", copy2.GetString());
    EXPECT_EQ(apptest::bytesOf(copy2), original);
}

TEST(LayerRecordCopy, CopyRules)
{
    CKCutSetting source(L"src");
    source.m_bLeadCutting = 1;
    source.m_dLeadLength = 9.0;
    source.m_fEnergy = 42.0f;
    source.m_nVersion = 3;
    CKCutSetting target(L"dst");
    // The power is taken over, but the target keeps its own name. The lead cutting fields end at
    // their defaults of 0 and 1.0, and the version is 1 whatever the source had.
    target.copyFrom(source);
    EXPECT_EQ(target.m_sName, L"dst");
    EXPECT_EQ(target.m_bLeadCutting, 0);
    EXPECT_DOUBLE_EQ(target.m_dLeadLength, 1.0);
    EXPECT_EQ(target.m_nVersion, 1);
    EXPECT_FLOAT_EQ(target.m_fEnergy, 42.0f);

    CKEngraveSetting es(L"src");
    es.m_color = 0x123456;
    es.m_nVersion = 4;
    es.m_iScanDpi = 254;
    // The copy constructor has no earlier name to keep, so the name ends empty, while copyFrom
    // below leaves the target's name alone. In both cases the colour comes along and the source's
    // version does not.
    const CKEngraveSetting copy(es);
    EXPECT_TRUE(copy.m_sName.IsEmpty());
    EXPECT_EQ(copy.m_nVersion, 1);
    EXPECT_EQ(copy.m_color, 0x123456);
    EXPECT_EQ(copy.m_iScanDpi, 254);
    CKEngraveSetting named(L"keep");
    named.copyFrom(es);
    EXPECT_EQ(named.m_sName, L"keep");
    EXPECT_EQ(named.getColor(), 0x123456);
}

TEST(ClampEnergy, LimitsWithoutADevice)
{
    // With no device there is no table to map through, so only the maximum applies and the map
    // flag makes no difference.
    EXPECT_FLOAT_EQ(clampEnergy(80.0f, 60.0f, 0), 60.0f);
    EXPECT_FLOAT_EQ(clampEnergy(40.0f, 60.0f, 1), 40.0f);
    // Comparisons with NaN are false, so the form of the limit matters: a NaN power must come out
    // as NaN, and a NaN maximum must leave the 50 alone. Reversing a comparison could break either
    // case.
    EXPECT_TRUE(std::isnan(clampEnergy(NAN, 60.0f, 0)));
    EXPECT_FLOAT_EQ(clampEnergy(50.0f, NAN, 0), 50.0f);
    CKEngraveSetting es;
    es.m_fEnergy = 120.0f;
    EXPECT_FLOAT_EQ(es.getEnergy(100.0f, 0), 100.0f);
    CKCutSetting cs;
    // The default light-out power of 25 lies above the maximum of 10 and is limited to it.
    EXPECT_FLOAT_EQ(cs.getEnergyLightOut2(10.0f, 0), 10.0f);
}

// An RD device whose power table doubles the power; a device of another
// kind with the same table.
TEST(ClampEnergy, MapsThroughTheCurrentRdDevicesTable)
{
    // Entry i stands for a power of 5 * i percent and holds 10 * i. A power of 20 falls on entry 4
    // and gives 40; 12.5 lies halfway between entries 2 and 3, so it gives 25, midway between 20
    // and 30.
    CKEnergyTable doubling;
    doubling.name = L"double";
    for (int i = 0; i < CKEnergyTable::POINTS; ++i)
        doubling.values[i] = 10 * i;  // 5 % steps map to 10 % steps
    CKDevice rd(58220000, L"rd");
    CKDevice other(56140000, L"arm");
    // These are assertions because the expected values below rest on the two devices being of
    // different kinds.
    ASSERT_TRUE(rd.isRdController());
    ASSERT_FALSE(other.isRdController());
    rd.getLaserPara()->m_EnergyTables = {doubling};
    // Both devices get the same table, so a different result can only come from the kind of
    // controller.
    other.getLaserPara()->m_EnergyTables = {doubling};

    struct Case {
        const CKDevice* device;
        int map;
        float energy, maximum, expected;
    };
    // The third row fixes the order of the steps. Limiting 80 to 60 first and mapping afterwards
    // would give 120, twice the permitted maximum.
    const Case cases[] = {
        {&rd, 1, 20.0f, 100.0f, 40.0f},    // mapped
        {&rd, 1, 12.5f, 100.0f, 25.0f},    // between two points
        {&rd, 1, 80.0f, 60.0f, 60.0f},     // mapped to 160, then limited
        {&rd, 0, 20.0f, 100.0f, 20.0f},    // map flag off
        {&other, 1, 20.0f, 100.0f, 20.0f}, // not an RD device
        {nullptr, 1, 80.0f, 60.0f, 60.0f}, // no device
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(clampEnergy(c.energy, c.maximum, c.map, c.device), c.expected) << c.energy;

    // The records' getters map through the current device.
    static const CKDevice* current = nullptr;
    // The variable is static, so the lambda can read it without a capture, and assigning to it
    // switches the device without registering the source again.
    setEnergyDeviceSource([]() { return current; });
    current = &rd;
    CKEngraveSetting es;
    es.m_fLowEnergy = 30.0f;
    // 30 percent is entry 6 of the table, which holds 60, still below the maximum of 100.
    EXPECT_FLOAT_EQ(es.getLowEnergy(100.0f, 1), 60.0f);
    EXPECT_FLOAT_EQ(es.getLowEnergy(100.0f, 0), 30.0f);
    current = &other;
    EXPECT_FLOAT_EQ(es.getLowEnergy(100.0f, 1), 30.0f);
    // The source outlives this test, while the devices it points to are locals. Without the reset,
    // later tests would map through a destroyed device.
    setEnergyDeviceSource(nullptr);
}

} // namespace
