// The engraving layer dialog models: the border-cut edits following the
// row's check, the stamp and vertical rules, Apply To All, the power checks
// of Apply and OK, the "Default" preset entry and the named presets after it.
#include "damage_test_support.h"
#include "orvex/layers/engrave_layer_dialogs.h"
#include "orvex/document/document.h"
#include "orvex/document/palettes.h"
#include "orvex/settings/app_setting.h"
#include "orvex/settings/engrave_setting.h"
#include "orvex/settings/record_check.h"
#include "orvex/settings/setting.h"
#include "platform/dialog_hook.h"
#include "platform/folders.h"

#include <gtest/gtest.h>

namespace {

using platform::DialogKind;

// Stands in for the owning view and counts the calls, so that a test can tell that pressing OK hid
// the dialog exactly once.
class QuietView : public IKLayerDialogView {
public:
    void redrawView() override { ++redraws; }
    void layerDialogHidden(UINT) override { ++hidden; }
    int redraws = 0;
    int hidden = 0;
};

// Each test gets its own settings, document and dialog script. The settings are installed as the
// application's for the test's lifetime, and the engraving palette holds two layers, so that
// copying from one layer to another can be seen.
class EngraveDialogs : public ::testing::Test {
protected:
    EngraveDialogs()
    {
        m_previous = setAppSetting(&setting);
        doc.OnNewDocument();
        // A new document brings one engraving layer; this adds the second, at index 1.
        palette().findOrAddColor(RGB(0, 128, 0));
    }
    // The setting is a member and dies with the fixture, so the earlier pointer goes back before
    // the members are destroyed.
    ~EngraveDialogs() override { setAppSetting(m_previous); }

    CKEngravingPalette& palette() { return *doc.getEngravingPalette(); }
    CKEngraveSetting& layer(int i) { return *palette().getEngraveSetting(i); }
    // Keeps the message boxes out of everything the script has shown, in the order shown. The list
    // grows through the whole test, so a test compares either the full list or its last entry.
    std::vector<CString> boxTexts() const
    {
        std::vector<CString> out;
        for (const auto& e : script.shown())
            if (e.kind == DialogKind::MessageBox)
                out.push_back(e.text);
        return out;
    }

    // Members are destroyed from the bottom up: the document goes before the settings, and the
    // script outlives both.
    platform::DialogScript script;
    CKSetting setting;
    CKDoc doc;
    QuietView view;
    CKSetting* m_previous = nullptr;
};

TEST_F(EngraveDialogs, CutBorderCheckDrivesTheBorderEditsAndTheRecord)
{
    ASSERT_EQ(palette().getCount(), 2);
    CKEngravingSettingModel dlg(&view, &setting, &doc);
    dlg.init();
    EXPECT_FALSE(dlg.isEnabled(1048));
    // Column 3 of list 1544 is the cut border check. The toggle writes the layer's record at once,
    // without Apply, and enables the border edits; the second toggle below disables them again.
    dlg.toggleCell(1544, 0, 3);
    EXPECT_EQ(layer(0).m_bCutBBox, 1);
    EXPECT_TRUE(dlg.isEnabled(1048));
    EXPECT_TRUE(dlg.isEnabled(1057));
    dlg.toggleCell(1544, 0, 3);
    EXPECT_FALSE(dlg.isEnabled(1051));
    // Column 1 is the bottom start flag. Row 1 writes to layer 1, so the row index is the layer
    // index.
    dlg.toggleCell(1544, 1, 1);
    EXPECT_EQ(layer(1).m_bStartBottom, 1);
}

TEST_F(EngraveDialogs, StampVerticalAndOneDirectionRules)
{
    CKEngravingSettingModel dlg(&view, &setting, &doc);
    dlg.init();
    EXPECT_FALSE(dlg.isEnabled(1046));  // "Uni-Directional" off
    dlg.click(1054);                    // Stamp Mode on
    EXPECT_TRUE(dlg.isEnabled(1055));
    EXPECT_FALSE(dlg.isEnabled(1058));
    // Vertical engraving excludes stamp mode: it clears the check as well as disabling it, and the
    // edit 1055 that stamp mode had enabled goes with it. Switching it off makes the stamp check
    // available again.
    dlg.click(1280);                    // Vertical Engraving on
    EXPECT_EQ(dlg.getCheck(1054), 0);
    EXPECT_FALSE(dlg.isEnabled(1054));
    EXPECT_FALSE(dlg.isEnabled(1055));
    dlg.click(1280);
    EXPECT_TRUE(dlg.isEnabled(1054));
}

TEST_F(EngraveDialogs, PowerChecksOfApplyAndOk)
{
    CKEngravingSettingModel dlg(&view, &setting, &doc);
    dlg.init();
    // Edit 1058 holds the minimum power, 1044 the engraving power and 1051 the border power. Here
    // 20 lies below the minimum of 30, and so does the border's 10.
    dlg.typeText(1058, L"30");
    dlg.typeText(1044, L"20");
    dlg.typeText(1051, L"10");
    // Apply raises the engraving power from 20 to 30 with one message and stores the border power
    // as typed, 10.
    dlg.click(1422);
    EXPECT_FLOAT_EQ(layer(0).m_fEnergy, 30.0f);
    EXPECT_FLOAT_EQ(layer(0).m_fCutBBoxEnergy, 10.0f);
    EXPECT_EQ(boxTexts(), std::vector<CString>{
                              CString(L"Engraving energy is smaller than minimum energy, use minimum energy.")});
    // OK also checks the border power, raising 10 to 30, although this test never switches the cut
    // border on.
    dlg.click(IDOK);
    EXPECT_FLOAT_EQ(layer(0).m_fCutBBoxEnergy, 30.0f);
    EXPECT_EQ(boxTexts().back(), CString(L"Frame energy is less than the minimum energy, use minimum energy."));
    EXPECT_EQ(dlg.getResult(), IDOK);
    EXPECT_EQ(view.hidden, 1);
    // Stored values become the default for new layers.
    EXPECT_FLOAT_EQ(setting.getDefaultEngraveSetting()->m_fEnergy, 30.0f);
}

TEST_F(EngraveDialogs, ApplyToAllKeepsColourAndCutBorderAndCopiesReverseAndNegative)
{
    // Layer 0 is the source of the copy. Its two flags must reach layer 1, whereas layer 1's cut
    // border, off in layer 0, must survive.
    layer(0).m_bStartBottom = 1;
    layer(0).m_femaleEngraving = 1;
    layer(1).m_bCutBBox = 1;
    const int colour = layer(1).getColor();
    CKEngravingSettingModel dlg(&view, &setting, &doc);
    dlg.init();
    // The edit takes speed per minute and the record keeps it per second: 6000 / 60 = 100. The
    // row's text is again in the edit's unit.
    dlg.typeText(1043, L"6000");
    dlg.click(1709);
    EXPECT_DOUBLE_EQ(layer(1).m_dWorkSpeedS, 100.0);
    EXPECT_EQ(layer(1).m_bStartBottom, 1);
    EXPECT_EQ(layer(1).m_femaleEngraving, 1);
    EXPECT_EQ(layer(1).m_bCutBBox, 1);
    EXPECT_EQ(layer(1).getColor(), colour);
    EXPECT_EQ(dlg.rows(1544)[1].cells[5].text, CString(L"6000"));
}

TEST_F(EngraveDialogs, DefaultPresetEntryAppliedToTheCurrentLayer)
{
    // The layers were made before this change, so 1000 has to come from the "Default" entry:
    // selecting it fills the edit, and Apply stores the edit in the layer.
    setting.getDefaultEngraveSetting()->m_iScanDpi = 1000;
    CKEngravingSettingModel dlg(&view, &setting, &doc);
    dlg.init();
    EXPECT_EQ(dlg.getItem(1807, 0), CString(L"Default"));
    dlg.select(1807, 0);
    EXPECT_EQ(dlg.getText(1045), CString(L"1000"));
    dlg.click(1422);
    EXPECT_EQ(layer(0).m_iScanDpi, 1000);
    // "Delete" does nothing for the "Default" entry.
    dlg.click(1088);
    EXPECT_EQ(dlg.getItemCount(1807), 1);
}

TEST_F(EngraveDialogs, PresetsFollowTheDefaultEntryAndRefuseDuplicatesAndTheEleventh)
{
    CKEngravingSettingModel dlg(&view, &setting, &doc);
    dlg.init();
    // Queues the answer to the name dialog. It runs later, inside the click that opens the dialog,
    // so the name is captured by value; the pointer stays valid because it is given string
    // literals.
    auto answerName = [this](const wchar_t* name) {
        script.answer(DialogKind::Modal, [name](platform::DialogRequest& r) {
            EXPECT_EQ(r.model->getText(1086), CString(L"Please input name"));
            r.model->typeText(1087, name);
            r.model->click(IDOK);
            return platform::DialogAnswer{};
        });
    };
    // The preset's own dialog: OK with a new speed, or Cancel.
    auto presetDialog = [this](int button) {
        script.answer(DialogKind::Modal, [button](platform::DialogRequest& r) {
            EXPECT_EQ(r.resourceId, IDD_DEFAULT_ENGRAVE);
            r.model->typeText(1043, L"3000");
            r.model->click(button);
            return platform::DialogAnswer{};
        });
    };
    // Answers are used in the order queued: the click on 1100 asks for the name first and then
    // opens the preset's own dialog. The blanks around the name are trimmed.
    answerName(L" fine ");
    presetDialog(IDOK);
    dlg.click(1100);
    ASSERT_EQ(setting.getEngraveSettingPresets().GetCount(), 1);
    EXPECT_EQ(setting.getEngraveSettingPreset(0)->m_sName, CString(L"fine"));
    EXPECT_DOUBLE_EQ(setting.getEngraveSettingPreset(0)->m_dWorkSpeedS, 50.0);
    // After "Default", selected and shown on the pages.
    ASSERT_EQ(dlg.getItemCount(1807), 2);
    EXPECT_EQ(dlg.getItem(1807, 1), CString(L"fine"));
    // Entry 0 is "Default", so preset n stands at entry n + 1.
    EXPECT_EQ(dlg.getSel(1807), 1);
    EXPECT_EQ(dlg.getText(1043), CString(L"3000"));

    // A cancelled preset dialog keeps nothing.
    answerName(L"coarse");
    presetDialog(IDCANCEL);
    dlg.click(1100);
    EXPECT_EQ(setting.getEngraveSettingPresets().GetCount(), 1);
    EXPECT_EQ(dlg.getItemCount(1807), 2);

    // A duplicate or blank name is refused before the preset's dialog opens, so just the name is
    // answered for these two clicks.
    answerName(L"fine");
    dlg.click(1100);
    answerName(L"  ");
    dlg.click(1100);
    EXPECT_EQ(boxTexts(), (std::vector<CString>{CString(L"This name has existed"), CString(L"ID cannot be empty.")}));
    EXPECT_EQ(setting.getEngraveSettingPresets().GetCount(), 1);

    // Nine presets, p1 to p9, join "fine" to make ten. They go straight into the settings' list,
    // past the dialog, so the limit has to be checked against that list and not against the
    // entries in the box.
    for (int i = 1; i < 10; ++i) {
        CString name;
        name.Format(L"p%d", i);
        setting.getEngraveSettingPresets().AddTail(new CKEngraveSetting(name));
    }
    // No answer is queued: at ten presets the click is refused before a name is asked for.
    dlg.click(1100);
    EXPECT_EQ(boxTexts().back(), CString(L"No more than 10 Preset Setting."));
    // Nothing left pending means that each dialog expected above did open.
    EXPECT_EQ(script.pending(), 0u);
    EXPECT_EQ(setting.getEngraveSettingPresets().GetCount(), 10);
}

// Two preset files found damaged: the preset edited in its own dialog
// (double-click on its row, after "Default", and OK) writes its file, and
// only that one.
TEST_F(EngraveDialogs, EditingADamagedPresetWritesOnlyItsFile)
{
    const CString folder = CKSetting::getPresetFolder(CKSetting::ENGRAVE_PRESET_FOLDER);
    // Files left in the folder by an earlier run must not mix with the two saved here.
    platform::deleteTree(folder.GetString());
    for (const wchar_t* name : {L"a", L"b"})
        setting.getEngraveSettingPresets().AddTail(new CKEngraveSetting(name));
    // Presets are saved by position: "a" becomes 0.ini and "b" becomes 1.ini.
    setting.savePresetList(*setting.getDefaultEngraveSetting(), setting.getEngraveSettingPresets(),
                           CKSetting::ENGRAVE_PRESET_FOLDER);
    // The damaged bytes are kept, to tell later which file was written again.
    const std::string damaged[2] = {cutInsideLastLine(folder + L"0.ini"), cutInsideLastLine(folder + L"1.ini")};
    // Has to exist before the load, since damage is reported while the files are read.
    ToldDamage told;
    setting.loadPresetList(*setting.getDefaultEngraveSetting(), setting.getEngraveSettingPresets(),
                           CKSetting::ENGRAVE_PRESET_FOLDER);
    EXPECT_EQ(told.texts.size(), 2u);
    CKEngravingSettingModel dlg(&view, &setting, &doc);
    dlg.init();
    script.answer(DialogKind::Modal, [](platform::DialogRequest& r) {
        r.model->typeText(1043, L"1200");
        r.model->click(IDOK);
        return platform::DialogAnswer{};
    });
    // Entry 2 is "b": "Default" is 0 and "a" is 1. So preset 1 is edited, which is file 1.ini.
    dlg.doubleClick(1807, 2);
    EXPECT_EQ(script.pending(), 0u);
    EXPECT_EQ(fileBytes(folder + L"0.ini"), damaged[0]);
    EXPECT_NE(fileBytes(folder + L"1.ini"), damaged[1]);
    told.texts.clear();
    beginDamageRun();  // a later start of the program
    // Fresh settings, so the values checked below come from the files and not from memory.
    CKSetting again;
    again.loadPresetList(*again.getDefaultEngraveSetting(), again.getEngraveSettingPresets(),
                         CKSetting::ENGRAVE_PRESET_FOLDER);
    EXPECT_EQ(told.texts.size(), 1u) << "preset 0 is still damaged";
    ASSERT_NE(again.getEngraveSettingPreset(1), nullptr);
    // 1200 typed per minute is 1200 / 60 = 20 per second.
    EXPECT_DOUBLE_EQ(again.getEngraveSettingPreset(1)->m_dWorkSpeedS, 20.0);
}

// Adds access to the bitmap layers, which have a palette of their own; the engraving layers made
// by the base fixture play no part in these tests.
class BitmapDialogs : public EngraveDialogs {
protected:
    CKBmpPalette& bitmaps() { return *doc.getBmpPalette(); }
    CKEngraveSetting& bitmap(int i) { return *bitmaps().getEngraveSetting(i); }
};

TEST_F(BitmapDialogs, BorderPowerCorrectedOnlyWithCutBorderAndApplyToAllCopiesColour)
{
    bitmaps().findOrAddColor(RGB(9, 9, 9));
    ASSERT_EQ(bitmaps().getCount(), 2);
    bitmap(0).setColor(RGB(1, 2, 3));
    CKBmpSettingModel dlg(&view, &setting, &doc);
    dlg.init();
    ASSERT_EQ(dlg.rows(1712).size(), 2u);
    // Minimum 40, power 50, border 20: just the border power is too low. With the cut border off,
    // Apply stores 20 without a message.
    dlg.typeText(1058, L"40");
    dlg.typeText(1044, L"50");
    dlg.typeText(1051, L"20");
    dlg.click(1422);
    EXPECT_FLOAT_EQ(bitmap(0).m_fCutBBoxEnergy, 20.0f);
    EXPECT_TRUE(boxTexts().empty());
    // In the bitmap list the cut border is column 2, not column 3 as in the engraving list. With
    // it on, the same Apply raises 20 to 40, tells so and refreshes the edit.
    dlg.toggleCell(1712, 0, 2);
    EXPECT_EQ(bitmap(0).m_bCutBBox, 1);
    EXPECT_TRUE(dlg.isEnabled(1051));
    dlg.click(1422);
    EXPECT_FLOAT_EQ(bitmap(0).m_fCutBBoxEnergy, 40.0f);
    EXPECT_EQ(boxTexts(), std::vector<CString>{CString(L"Frame energy is less than the minimum energy, use minimum energy.")});
    EXPECT_EQ(dlg.getText(1051), CString(L"40"));
    // Unlike the engraving dialog, Apply To All copies colour and cut border here; the name still
    // belongs to the layer and must stay.
    bitmap(1).m_sName = L"kept";
    dlg.click(1716);
    EXPECT_EQ(bitmap(1).getColor(), static_cast<int>(RGB(1, 2, 3)));
    EXPECT_EQ(bitmap(1).m_bCutBBox, 1);
    EXPECT_EQ(bitmap(1).m_sName, CString(L"kept"));
    EXPECT_EQ(dlg.rows(1712)[1].cells[3].backColour, static_cast<LONG>(RGB(1, 2, 3)));
}

TEST_F(BitmapDialogs, NewLayersAppearWhenShownAndDoubleClickRecolours)
{
    CKBmpSettingModel dlg(&view, &setting, &doc);
    dlg.init();
    ASSERT_EQ(dlg.rows(1712).size(), 1u);
    // Added while the dialog exists: its rows are brought up to date when it is shown.
    bitmaps().findOrAddColor(RGB(7, 7, 7));
    dlg.showWindow(true);
    EXPECT_EQ(dlg.rows(1712).size(), 2u);
    // Queued before the double-click, because the colour dialog is answered inside that call.
    script.answer(DialogKind::Colour, [](platform::DialogRequest&) {
        platform::DialogAnswer a;
        a.result = IDOK;
        a.colour = RGB(200, 0, 0);
        return a;
    });
    dlg.doubleClick(1712, 1);
    // The double-click also makes its row the current layer, so the new colour goes to layer 1.
    EXPECT_EQ(dlg.getCurrentLayer(), 1);
    EXPECT_EQ(bitmap(1).getColor(), static_cast<int>(RGB(200, 0, 0)));
    EXPECT_EQ(dlg.rows(1712)[1].cells[3].backColour, static_cast<LONG>(RGB(200, 0, 0)));
}

} // namespace
