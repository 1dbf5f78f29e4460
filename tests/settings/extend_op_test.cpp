// Extension operations: text form, positional reader, display texts.
#include "orvex/settings/extend_op.h"

#include <gtest/gtest.h>

namespace {

TEST(ExtendOp, TextFormsAndDisplayTexts)
{
    struct Case {
        const wchar_t* text;  // read into a default record
        const wchar_t* written;
        const wchar_t* display;
        const wchar_t* kindName;
    };
    // A name takes the place of the computed display text, as Cut does in the second row. Without
    // one the text depends on the type: port 1 with a low pulse gives 1-L, and a distance of 12.34
    // is cut to one decimal in U-12.3mm. Axis index 7 yields no letter, so only -1.0mm is left.
    // Type 9 is kept when written but has no further fields and no texts.
    const Case cases[] = {
        {L"", L"(name=,type=0,writePort=1,writePortHighPulse=0)", L"1-L", L"Output"},
        {L"(name=Cut,type=1,delay=500)", L"(name=Cut,type=1,delay=500)", L"Cut", L"Delay"},
        {L"(name=,type=2,axisIndex=3,axisMoveDist=12.34,axisMoveSpeed=600,autoaxisMove=1,autoaxisMoveReverse=1)",
         L"(name=,type=2,axisIndex=3,axisMoveDist=12.340,axisMoveSpeed=600.000,autoaxisMove=1,autoaxisMoveReverse=1)",
         L"U-12.3mm", L"AxisMove"},
        {L"(name=,type=0,writePort=2,writePortHighPulse=1)", L"(name=,type=0,writePort=2,writePortHighPulse=1)",
         L"2-H", L"Output"},
        // values by position, whatever the keys say
        {L"(a=,b=1,c=250)", L"(name=,type=1,delay=250)", L"250ms", L"Delay"},
        {L"(name=,type=2,axisIndex=7,axisMoveDist=1)",
         L"(name=,type=2,axisIndex=7,axisMoveDist=1.000,axisMoveSpeed=6000.000,autoaxisMove=0,autoaxisMoveReverse=0)",
         L"-1.0mm", L"AxisMove"},
        {L"(name=,type=9)", L"(name=,type=9)", L"", L""},
    };
    for (const Case& c : cases) {
        CKExtendOp op;
        op.fromText(c.text);
        EXPECT_EQ(op.toText(), c.written) << c.text;
        EXPECT_EQ(op.getDisplayText(), c.display) << c.text;
        EXPECT_EQ(op.getKindName(), c.kindName) << c.text;
        // Writing, reading and writing again must give the same text, so saving a record
        // repeatedly does not change it.
        CKExtendOp back;
        back.fromText(op.toText());
        EXPECT_EQ(back.toText(), op.toText()) << c.text;
    }
}

TEST(ExtendOp, NamesThatWouldShiftTheValuesAreRefused)
{
    CKExtendOp op;
    // The reader goes by position, so a separator or line break inside a name would move the
    // values after it.
    for (const wchar_t* bad : {L"a,b", L"a=b", L"(a", L"a)", L"two\nlines"}) {
        EXPECT_FALSE(op.setName(bad)) << bad;
        EXPECT_TRUE(op.getName().IsEmpty());
    }
    ASSERT_TRUE(op.setName(L"Lift \u4E0A"));
    CKExtendOp back;
    back.fromText(op.toText());
    EXPECT_EQ(back.getName(), L"Lift \u4E0A");
}

} // namespace
