// The models of the light-guide-plate engraving page, measuring window and
// statistics box: conversions, enable rules, the chamfer copy, the power
// check, measure truncation and the shown statistics.
#include <gtest/gtest.h>

#include "orvex/lgp/lgp_engrave_page.h"
#include "orvex/lgp/lgp_grid.h"
#include "orvex/lgp/lgp_info_dialogs.h"
#include "orvex/lgp/lgp_line_grid_page.h"
#include "orvex/settings/engrave_setting.h"
#include "orvex/settings/lgp_settings.h"
#include "platform/dc_cairo.h"
#include "platform/dialog_hook.h"
#include "shapecore/model/path.h"
#include "shapecore/model/transformer.h"

#include <functional>
#include <vector>

namespace {

using Page = CKLGPEngravePageModel;

// Gathers the message-box texts in the order shown and passes over other kinds of dialog, so a
// test can check both the wording and the number of messages. The list is built anew from the
// script at each call.
std::vector<CString> boxes(const platform::DialogScript& script)
{
    std::vector<CString> out;
    for (const auto& e : script.shown())
        if (e.kind == platform::DialogKind::MessageBox)
            out.push_back(e.text);
    return out;
}

} // namespace

TEST(LgpEngravePage, ConversionsOfSpeedsPowersAndLengths)
{
    // One stored setting and the texts its controls must show. Speeds are stored per second and
    // shown per minute, so 0.5 mm/s reads "30". A power of 150 is shown as "100", and the
    // retraction is rounded to two decimals: 1.236 gives "1.24" and -0.006 gives "-0.01".
    struct Case {
        double speed;        // mm/s
        float power;
        double retraction;
        const wchar_t* speedText;
        const wchar_t* powerText;
        const wchar_t* retractionText;
    };
    const Case cases[] = {
        {0.5, 50.0f, 1.234, L"30", L"50", L"1.23"},
        {0.4, 150.0f, 1.236, L"24", L"100", L"1.24"},
        {250.0, 0.0f, -0.006, L"15000", L"0", L"-0.01"},
    };
    for (const Case& c : cases) {
        CKEngraveSetting s;
        s.m_dWorkSpeedS = c.speed;
        s.m_fEnergy = c.power;
        // Keeps the minimum power from exceeding the power in any row, the last row having a power
        // of 0.
        s.m_fLowEnergy = 0.0f;
        s.m_dCutBBoxRetraction = c.retraction;
        Page page;
        page.loadFrom(s);
        page.init();
        EXPECT_EQ(page.getText(Page::ID_SPEED), CString(c.speedText));
        EXPECT_EQ(page.getText(Page::ID_POWER), CString(c.powerText));
        EXPECT_EQ(page.getText(Page::ID_RETRACTION), CString(c.retractionText));
    }
    // 24 mm/min is below the range: the next read is refused and nothing is
    // stored.
    CKEngraveSetting slow;
    slow.m_dWorkSpeedS = 0.4;
    Page page;
    page.loadFrom(slow);
    page.init();
    platform::DialogScript script;
    // Here 0.4 * 60 = 24, a text the page displays without complaint but does not accept when
    // reading it back.
    EXPECT_FALSE(page.validate(true));
    EXPECT_EQ(boxes(script).size(), 1u);
}

TEST(LgpEngravePage, SavedSettingAndHistories)
{
    CKEngraveSetting s;
    Page page;
    page.loadFrom(s);
    page.init();
    page.typeText(Page::ID_SPEED, L"600");
    page.typeText(Page::ID_CUT_SPEED, L"120");
    // Reads the typed texts into the page. It has to come before saveTo, which would otherwise
    // hand over the values loaded at the start. The speeds come back divided by 60: 600 becomes 10
    // mm/s and 120 becomes 2 mm/s.
    ASSERT_TRUE(page.validate(true));
    CKEngraveSetting out;
    page.saveTo(out);
    EXPECT_DOUBLE_EQ(out.m_dWorkSpeedS, 10.0);
    EXPECT_DOUBLE_EQ(out.m_dCutBboxSpeedS, 2.0);
    // A fatal check, because the next line dereferences the history it finds.
    ASSERT_NE(page.getHistories()->find(Page::ID_SPEED), nullptr);
    EXPECT_EQ(page.getHistories()->find(Page::ID_SPEED)->entries().front(), CString(L"600"));
}

TEST(LgpEngravePage, EnableRules)
{
    CKEngraveSetting s;
    // Border cutting has to be on from the start: with it off the whole group is grey and the
    // finer rules below could not show.
    s.m_bCutBBox = 1;
    s.m_bCutBBoxEngraveFirst = 1;
    // Style 1 opens both chamfer lengths. The clicks below then narrow this: the arc leaves X
    // alone open, and the normal corner closes X as well.
    s.m_iCutBBoxRoundStyle = 1;
    Page page;
    page.loadFrom(s);
    page.init();
    EXPECT_FALSE(page.isVisible(Page::ID_DEFOCUS));
    EXPECT_TRUE(page.isEnabled(Page::ID_MIN_POWER));
    EXPECT_FALSE(page.isEnabled(Page::ID_RETURN_SPEED));
    EXPECT_TRUE(page.isEnabled(Page::ID_CUT_DELAY));
    EXPECT_TRUE(page.isEnabled(Page::ID_ROUND_X));
    EXPECT_TRUE(page.isEnabled(Page::ID_ROUND_Y));
    page.click(Page::ID_ONE_DIRECTION);
    EXPECT_TRUE(page.isEnabled(Page::ID_RETURN_SPEED));
    page.click(Page::ID_ROUND_ARC);
    EXPECT_TRUE(page.isEnabled(Page::ID_ROUND_X));
    EXPECT_FALSE(page.isEnabled(Page::ID_ROUND_Y));
    page.click(Page::ID_ROUND_NORMAL);
    EXPECT_FALSE(page.isEnabled(Page::ID_ROUND_X));
    page.click(Page::ID_OUTLINE);
    EXPECT_FALSE(page.isEnabled(Page::ID_ROUND_LINE));
    EXPECT_FALSE(page.isEnabled(Page::ID_MODE_UD));
    // Clearing "Enable" greys every cut-border control, "Delay" included.
    page.click(Page::ID_CUT_ENABLE);
    // The control id is printed on failure, since the loop shares one expectation among ten
    // controls.
    for (int id : {Page::ID_CUT_SPEED, Page::ID_CUT_POWER, Page::ID_RETRACTION, Page::ID_OFFSET, Page::ID_CUT_AFTER,
                   Page::ID_CUT_DELAY, Page::ID_OUTLINE, Page::ID_DISPLAY, Page::ID_ROUND_NORMAL, Page::ID_ROUND_X})
        EXPECT_FALSE(page.isEnabled(id)) << id;
}

TEST(LgpEngravePage, ArcCopiesTheHorizontalLength)
{
    CKEngraveSetting s;
    s.m_bCutBBox = 1;
    s.m_iCutBBoxRoundStyle = 2;
    Page page;
    page.loadFrom(s);
    page.init();
    EXPECT_EQ(page.getCheck(Page::ID_ROUND_ARC), 1);
    EXPECT_EQ(page.getCheck(Page::ID_ROUND_NORMAL), 0);
    page.typeText(Page::ID_ROUND_X, L"12.5");
    EXPECT_EQ(page.getText(Page::ID_ROUND_Y), CString(L"12.5"));
    // The copy carries text and not a reformatted number, so Y is expected to read "12." here,
    // with its trailing point.
    page.typeText(Page::ID_ROUND_X, L"12");
    EXPECT_EQ(page.getText(Page::ID_ROUND_Y), CString(L"12."));
    // Leaving the arc ends the coupling: the 7 typed into X next must leave Y as it was.
    page.click(Page::ID_ROUND_LINE);
    page.typeText(Page::ID_ROUND_X, L"7");
    EXPECT_EQ(page.getText(Page::ID_ROUND_Y), CString(L"12."));
}

TEST(LgpEngravePage, MinimumPowerAbovePowerFailsOnce)
{
    CKEngraveSetting s;
    Page page;
    page.loadFrom(s);
    page.init();
    page.typeText(Page::ID_POWER, L"20");
    page.typeText(Page::ID_MIN_POWER, L"30");
    platform::DialogScript script;
    // The failing check also repairs the page: it raises the power from 20 to the minimum of 30.
    // The second validate below therefore passes without any further typing, as 30 is not above
    // 30.
    EXPECT_FALSE(page.validate(true));
    ASSERT_EQ(boxes(script).size(), 1u);
    EXPECT_EQ(boxes(script)[0], CString(L"When cutting power is lower than minimum energy, use minimum energy."));
    EXPECT_EQ(page.getText(Page::ID_POWER), CString(L"30"));
    EXPECT_TRUE(page.validate(true));
}

TEST(LgpMeasure, ValuesCutToFourDecimalsAndTheMarker)
{
    struct Case {
        double value;
        const wchar_t* text;
    };
    // Digits past the fourth are cut towards zero, not rounded: -1.23456 gives "-1.2345", where
    // rounding or flooring would give "-1.2346". A negative value cut to nothing must show "0"
    // without a minus sign.
    const Case cases[] = {{0.123456, L"0.1234"}, {-0.00005, L"0"}, {2.0, L"2"}, {-1.23456, L"-1.2345"}};
    for (const Case& c : cases) {
        CKLGPMeasureModel m;
        m.init();
        m.setMeasurement(c.value, c.value, 0, 0, 0, CKPoint(1.5, -2.25), false);
        EXPECT_EQ(m.getText(CKLGPMeasureModel::ID_LENGTH), CString(c.text)) << c.value;
        EXPECT_EQ(m.getText(CKLGPMeasureModel::ID_TOP), CString(c.text)) << c.value;
        EXPECT_EQ(m.getText(CKLGPMeasureModel::ID_POINT), CString(L"(1.500, -2.250)"));
    }
    // A vertical grid's marker runs along Y; closing clears the values and
    // tells the view.
    int closed = 0;
    // The callback captures the counter by reference, so the counter is declared before the model
    // and outlives it.
    CKLGPMeasureModel m([&] { ++closed; });
    m.init();
    m.setMeasurement(20.0, 0, 0, 0, 0, CKPoint(10, 10), true);
    CImageDC dc(60, 60, RGB(255, 255, 255));
    // Without smoothing the pixels hold the pure pen colours, which the exact comparisons below
    // rely on.
    dc.SetAntialias(false);
    // Scale 2 with an offset of 10 takes the point (10, 10) to pixel (30, 30). The arm's sample 8
    // mm above it lies 16 pixels higher, at (30, 14). The same distance to the left, (14, 30),
    // must stay white, which tells a vertical marker from a horizontal one.
    CKTransformer view(2.0, 0.0, 10.0, 0.0, 2.0, 10.0);
    m.drawMarker(&dc, &view);
    EXPECT_EQ(dc.GetPixel(30, 14), RGB(255, 0, 0));  // 8 mm above the point
    EXPECT_EQ(dc.GetPixel(14, 30), RGB(255, 255, 255));
    EXPECT_EQ(dc.GetPixel(30, 30), RGB(0, 0, 0));    // the ring's black inside
    m.click(IDCANCEL);
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(m.m_dLength, 0.0);
    // A fresh image is needed because the first still holds the marker drawn before closing.
    CImageDC clean(60, 60, RGB(255, 255, 255));
    m.drawMarker(&clean, &view);
    EXPECT_EQ(clean.GetPixel(30, 30), RGB(255, 255, 255));
}

TEST(LgpStat, ShowsTheStatistics)
{
    CKLgpStats s;
    s.rows = 3;
    s.cols = 7;
    s.width = 120;
    s.height = 50;
    s.count = 21;
    // These values need four decimals: with three, 0.1005 and 0.0005 could not be shown as they
    // are.
    s.minLength = 0.1005;
    s.maxLength = 0.3005;
    s.minGap = 0.0005;
    s.maxGap = 0.0005;
    CKLGPStatModel m;
    m.setStats(s);
    m.init();
    EXPECT_EQ(m.getText(CKLGPStatModel::ID_ROWS), CString(L"3"));
    EXPECT_EQ(m.getText(CKLGPStatModel::ID_COLS), CString(L"7"));
    EXPECT_EQ(m.getText(CKLGPStatModel::ID_WIDTH), CString(L"120"));
    EXPECT_EQ(m.getText(CKLGPStatModel::ID_MIN_LENGTH), CString(L"0.1005"));
    EXPECT_EQ(m.getText(CKLGPStatModel::ID_MAX_GAP), CString(L"0.0005"));
}

TEST(LgpLineGridPage, ValidationOrderAndPitchWalks)
{
    using L = CKLGPLineGridPageModel;
    // A null message means the page must pass silently. For a refused row, focus is the control
    // the page must move to, with 0 where no control is singled out, as when both directions are
    // off.
    struct Case {
        const char* name;
        std::function<void(L&)> set;
        bool ok;
        const wchar_t* message;
        int focus;
    };
    const Case cases[] = {
        {"defaults", [](L&) {}, true, nullptr, 0},
        {"board X", [](L& p) { p.m_dWidth = 0; }, false, L"Please enter an number bigger than 0!", L::ID_WIDTH},
        {"board Y", [](L& p) { p.m_dHeight = -1; }, false, L"Please enter an number bigger than 0!", L::ID_HEIGHT},
        {"hor base", [](L& p) { p.m_dHorBase = 0; }, false, L"Please enter an number bigger than 0!", L::ID_HOR_BASE},
        {"neither", [](L& p) { p.m_bHorLine = p.m_bVerLine = 0; }, false, L"Must choose VerLine or HorLine", 0},
        // 0.1 mm less 1 µm a line reaches 0 at the 101st line of 300 mm.
        {"hor walk",
         [](L& p) {
             // The shrinking pitches 0.1, 0.099, 0.098 and so on add up to only about 5 mm before
             // they run out, far short of the 300 mm board, so the walk cannot reach the edge.
             p.m_dHeight = 300;
             p.m_dHorBase = 0.1;
             p.m_dHorIncrement = -1;
             p.m_iHorDir = 0;
         },
         false, L"Gradient is too large, the Dot can not generate", L::ID_HOR_INCREMENT},
        {"hor walk steady",
         [](L& p) {
             // Same board and pitch without the gradient, some 3000 lines: it passes, so the
             // refusal above comes from the increment and not from the number of lines.
             p.m_dHeight = 300;
             p.m_dHorBase = 0.1;
             p.m_dHorIncrement = 0;
         },
         true, nullptr, 0},
        // An unchecked direction is not walked (nor its base checked).
        {"unchecked ver",
         [](L& p) {
             p.m_bVerLine = 0;
             p.m_dVerBase = 0;
             p.m_dVerIncrement = -1000;
         },
         true, nullptr, 0},
        // A pitch under 0.001 mm is refused as generation refuses it.
        {"tiny pitch", [](L& p) { p.m_dVerBase = 0.0005; }, false,
         L"Gradient is too large, the Dot can not generate", L::ID_VER_INCREMENT},
    };
    for (const Case& c : cases) {
        L page;
        // The row changes the page's members, so it must run before init puts them into the
        // controls that validate(true) reads back.
        c.set(page);
        page.init();
        platform::DialogScript script;
        EXPECT_EQ(page.validate(true), c.ok) << c.name;
        const auto shown = boxes(script);
        if (c.message == nullptr) {
            EXPECT_TRUE(shown.empty()) << c.name;
        } else {
            // Stops the test here if no message came, as the next line indexes the first one.
            ASSERT_EQ(shown.size(), 1u) << c.name;
            EXPECT_EQ(shown[0], CString(c.message)) << c.name;
            EXPECT_EQ(page.getFocus(), c.focus) << c.name;
        }
    }
}

TEST(LgpLineGridPage, LockedBoardAndDirectionControls)
{
    using L = CKLGPLineGridPageModel;
    CKLGPGrid grid(1);
    grid.m_dWidth = 40;
    grid.m_dHeight = 30;
    grid.m_iHorDir = 1;  // "D-side"
    grid.m_iHorEnergyMode = 2;
    // The fill area is what locks the board size: the page reports itself locked once it is loaded
    // from this grid.
    grid.setFillArea(new CKPath(CKRect(0, 0, 40, 30)));
    L page;
    page.loadFrom(grid);
    EXPECT_TRUE(page.isLocked());
    CKLGPGridSetting preset;
    // A size unlike the grid's own, so that the "40" expected below proves the preset did not
    // overwrite the locked board.
    preset.m_dWidth = preset.m_dHeight = 500;
    // Switches the horizontal lines off through the preset, which greys their base until the click
    // below turns them on again.
    preset.m_bGridHorizon = 0;
    preset.m_iHorDir = 1;
    preset.m_iHorEnergyMode = 2;
    page.loadFromPreset(preset, false);
    page.init();
    EXPECT_EQ(page.getCheck(L::ID_HOR_D_SIDE), 1);
    EXPECT_EQ(page.getCheck(L::ID_HOR_S_SIDE), 0);
    EXPECT_EQ(page.getCheck(L::ID_HOR_DECREASE), 1);
    EXPECT_EQ(page.getText(L::ID_WIDTH), CString(L"40"));
    EXPECT_FALSE(page.isEnabled(L::ID_WIDTH));
    EXPECT_FALSE(page.isEnabled(L::ID_HOR_BASE));
    EXPECT_TRUE(page.isEnabled(L::ID_VER_BASE));
    page.click(L::ID_HOR_LINE);
    EXPECT_TRUE(page.isEnabled(L::ID_HOR_BASE));
    page.typeText(L::ID_HOR_BASE, L"2.5");
    ASSERT_TRUE(page.validate(true));
    // A new grid, so the values checked below must have come through the page: side and energy
    // mode unchanged by the trip through the controls, the pitch as typed, and the width still the
    // locked 40.
    CKLGPGrid out(1);
    page.saveTo(out);
    EXPECT_EQ(out.m_bGridHorizon, 1);
    EXPECT_EQ(out.m_iHorDir, 1);
    EXPECT_EQ(out.m_iHorEnergyMode, 2);
    EXPECT_DOUBLE_EQ(out.m_dHorDistance, 2.5);
    EXPECT_DOUBLE_EQ(out.m_dWidth, 40.0);
}
