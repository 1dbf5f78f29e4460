// The frame, grid and input dialog models: the grid's corrections, the
// integer range, the masked text input, and the frame's checks in order.
#include "orvex/editing/input_dialogs.h"
#include "orvex/document/die_position.h"
#include "orvex/document/document.h"
#include "orvex/document/palettes.h"
#include "orvex/settings/app_setting.h"
#include "orvex/settings/setting.h"
#include "platform/dialog_hook.h"

#include <gtest/gtest.h>

namespace {

using platform::DialogKind;

// Keeps the order in which the boxes came up and skips other kinds of dialog. The script gathers
// them over the whole test, so an expected list names the boxes of earlier steps too.
std::vector<CString> boxTexts(const platform::DialogScript& script)
{
    std::vector<CString> out;
    for (const auto& e : script.shown())
        if (e.kind == DialogKind::MessageBox)
            out.push_back(e.text);
    return out;
}

TEST(GridDialog, CorrectsStoredValuesAndWritesThemOnOk)
{
    platform::DialogScript script;
    CKSetting setting;
    // Each of the five stored values is one the dialog does not take over as it stands: 0 and 501
    // lie just outside 1 to 500 on either side, and the other three match no choice.
    setting.m_iGridSpaceX = 0;
    setting.m_iGridSpaceY = 501;
    setting.m_iGridStyle = 3;
    setting.m_iShowGrid = 2;
    setting.m_iSnapMode = 2;
    CKGridModel dlg(&setting);
    dlg.init();
    // A spacing outside the range is replaced by 20, whether it was too small or too large, and is
    // not moved to the nearest limit.
    EXPECT_EQ(dlg.getText(1156), CString(L"20"));
    EXPECT_EQ(dlg.getText(1157), CString(L"20"));
    EXPECT_EQ(dlg.getCheck(1158), 1);
    EXPECT_EQ(dlg.getCheck(1161), 0);
    EXPECT_EQ(dlg.getCheck(1165), 1);
    dlg.typeText(1156, L"0");
    dlg.click(IDOK);
    EXPECT_EQ(boxTexts(script), std::vector<CString>{CString(L"Please enter an integer between 1 and 500.")});
    // Still the raw 0 and not the 20 that was shown: init corrects what the dialog holds, and the
    // setting is written when an OK passes its checks.
    EXPECT_EQ(setting.m_iGridSpaceX, 0);
    dlg.typeText(1156, L"15");
    dlg.click(1160);
    dlg.click(1161);
    dlg.click(1166);
    dlg.click(IDOK);
    EXPECT_EQ(dlg.getResult(), IDOK);
    EXPECT_EQ(setting.m_iGridSpaceX, 15);
    // This spacing was never typed. The 20 is the correction of 501 made by init, so an accepted
    // OK also repairs stored values the user left alone.
    EXPECT_EQ(setting.m_iGridSpaceY, 20);
    EXPECT_EQ(setting.m_iGridStyle, 2);
    EXPECT_EQ(setting.m_iShowGrid, 1);
    EXPECT_EQ(setting.m_iSnapMode, 3);
}

TEST(InputDialogs, IntegerRangeCaptionAndMaskedText)
{
    platform::DialogScript script;
    CKInputIntegerModel number(L"", L"Please type in a new order number:", 0, 10000);
    number.init();
    // An empty caption falls back to the program's name.
    EXPECT_EQ(number.getCaption(), CString(L"Orvex"));
    EXPECT_EQ(number.getText(1086), CString(L"Please type in a new order number:"));
    // One past the upper limit. Enter in the edit acts as OK, and the refusal leaves the dialog
    // open, so the next entry goes to the same model.
    number.typeText(1087, L"10001");
    number.key(1087, VK_RETURN);
    EXPECT_EQ(number.getResult(), platform::CDialogModel::RESULT_OPEN);
    EXPECT_EQ(boxTexts(script), std::vector<CString>{CString(L"Please enter an integer between 0 and 10000.")});
    number.typeText(1087, L"42");
    number.key(1087, VK_RETURN);
    EXPECT_EQ(number.getResult(), IDOK);
    EXPECT_EQ(number.getValue(), 42);

    CKInputStringModel password(L"Log", L"Password", true);
    password.init();
    ASSERT_NE(password.findControl(1087), nullptr);
    EXPECT_TRUE(password.findControl(1087)->password);
    password.typeText(1087, L"secret");
    password.click(IDOK);
    // Masked text can be taken once: the first call hands it over and wipes both the model's copy
    // and the edit, so a caller must keep the result.
    EXPECT_EQ(password.takeText(), CString(L"secret"));
    EXPECT_EQ(password.takeText(), CString(L""));
    EXPECT_EQ(password.getText(1087), CString(L""));

    CKInputStringModel plain(L"", L"Name", false);
    plain.init();
    plain.typeText(1087, L"kept");
    plain.click(IDOK);
    // Without the mask nothing is wiped, and the text can be read again and again.
    EXPECT_EQ(plain.takeText(), CString(L"kept"));
    EXPECT_EQ(plain.takeText(), CString(L"kept"));

    CKBridgeInputModel bridge(L"", L"");
    bridge.init();
    EXPECT_EQ(bridge.getText(1802), CString(L"1"));
    bridge.typeText(1802, L"50.5");
    bridge.click(IDOK);
    // The script still holds the box from the integer dialog above, hence back() and not the whole
    // list.
    EXPECT_EQ(boxTexts(script).back(), CString(L"Please enter a number between 0 and 50."));
}

// The document and dialogs run against this fixture's own setting. The destructor body puts the
// previous one back before the members are destroyed, so the application setting never points to a
// dead object.
class FrameDialog : public ::testing::Test {
protected:
    FrameDialog()
    {
        // The setting must be in place before OnNewDocument, so that the new document is set up
        // under it.
        m_previous = setAppSetting(&setting);
        doc.OnNewDocument();
    }
    ~FrameDialog() override { setAppSetting(m_previous); }

    platform::DialogScript script;
    CKSetting setting;
    CKDoc doc;
    CKDiePosition frame;
    CKSetting* m_previous = nullptr;
};

TEST_F(FrameDialog, ChecksSizesInOrderThenThePinholes)
{
    CKDiePositionModel dlg(&frame, 1, &doc);
    dlg.init();
    // A new document has one layer.
    ASSERT_EQ(dlg.getItemCount(1383), 1);
    EXPECT_EQ(dlg.getItemData(1383, 0), static_cast<DWORD_PTR>(RGB(255, 255, 255)));
    EXPECT_EQ(dlg.getText(1294), CString(L"300"));
    // Two bad values at once show the order: the first OK complains of the bridge size alone, and
    // the width has its turn when the bridge size is right.
    dlg.typeText(1301, L"0");
    dlg.typeText(1293, L"-1");
    dlg.click(IDOK);
    dlg.typeText(1301, L"1");
    dlg.click(IDOK);
    dlg.typeText(1293, L"500");
    // With the width valid the pinhole checks are reached: 280 + 30 = 310 passes the height of
    // 300.
    dlg.typeText(1298, L"280");
    dlg.click(IDOK);
    // Three refused OKs give three boxes, so each OK stops at its first failing check.
    EXPECT_EQ(boxTexts(script),
              (std::vector<CString>{CString(L"Size of bridge locationnot more than zero!"),
                                    CString(L"Widthnot more than zero!"),
                                    CString(L"The pinhole is out of the height of localized frame!")}));
    EXPECT_EQ(dlg.getResult(), platform::CDialogModel::RESULT_OPEN);
    dlg.typeText(1298, L"135");  // 135 + 30 = 165 fits a height of 300
    // 490 itself lies inside the width of 500, so the refusal shows that the pinhole's extent
    // counts and not just its position.
    dlg.typeText(1297, L"490");
    dlg.click(IDOK);
    EXPECT_EQ(boxTexts(script).back(), CString(L"The pinhole is out of the width of localized frame"));
    dlg.typeText(1297, L"10");
    dlg.click(IDOK);
    EXPECT_EQ(dlg.getResult(), IDOK);
    EXPECT_DOUBLE_EQ(frame.m_dBridgePosDist, 1.0);
    EXPECT_EQ(frame.getColorIndex(), 0);
}

TEST_F(FrameDialog, MoreColourCancelledStillSelectsTheLastLayer)
{
    doc.getColorPalette()->findOrAddColor(RGB(255, 0, 0));
    doc.getColorPalette()->findOrAddColor(RGB(0, 255, 0));
    frame.setColorIndex(0);
    CKDiePositionModel dlg(&frame, 0, &doc);
    dlg.init();
    EXPECT_EQ(dlg.getSel(1383), 0);
    // No answer is scripted for the colour dialog yet, so it counts as cancelled. The selection
    // still goes from 0 to the last of the three layers, index 2.
    dlg.click(1384);
    EXPECT_EQ(dlg.getSel(1383), 2);
    EXPECT_EQ(dlg.getLayerIndex(), 2);
    // From here on the colour dialog returns OK with a colour the palette lacks, which adds a
    // fourth layer and selects it as index 3.
    script.answer(DialogKind::Colour, [](platform::DialogRequest&) {
        platform::DialogAnswer a;
        a.result = IDOK;
        a.colour = RGB(1, 2, 3);
        return a;
    });
    dlg.click(1384);
    EXPECT_EQ(dlg.getItemCount(1383), 4);
    EXPECT_EQ(dlg.getLayerIndex(), 3);
}

// The layer list built again as it drops down still shows the layer the
// frame takes on OK (it showed the first layer and kept another index).
TEST_F(FrameDialog, LayerListDroppedDownKeepsTheFramesLayer)
{
    doc.getColorPalette()->findOrAddColor(RGB(255, 0, 0));
    doc.getColorPalette()->findOrAddColor(RGB(0, 255, 0));
    frame.setColorIndex(1);
    CKDiePositionModel dlg(&frame, 0, &doc);
    dlg.init();
    EXPECT_EQ(dlg.getSel(1383), 1);
    dlg.click(1383);
    // Three again and not six: the list is emptied before it is filled.
    EXPECT_EQ(dlg.getItemCount(1383), 3);
    EXPECT_EQ(dlg.getSel(1383), 1);
    // The frame still holds 1 at this point. The rebuilt list has to follow the choice made in the
    // dialog, or dropping it down would undo that choice.
    dlg.select(1383, 2);
    dlg.click(1383);
    EXPECT_EQ(dlg.getSel(1383), 2);
    dlg.click(IDOK);
    EXPECT_EQ(dlg.getResult(), IDOK);
    EXPECT_EQ(frame.getColorIndex(), 2);
}

} // namespace
