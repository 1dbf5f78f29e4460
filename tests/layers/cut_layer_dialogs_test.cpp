// The cut layer dialog models: conversions and roundings of the pages, the
// power check, enable rules per device model, presets, Apply To All, the
// layer list's check cells and the histories of the number edits.
#include "damage_test_support.h"
#include "orvex/layers/cut_layer_dialogs.h"
#include "orvex/document/document.h"
#include "orvex/document/palettes.h"
#include "orvex/settings/advanced_setting.h"
#include "orvex/settings/app_setting.h"
#include "orvex/settings/device.h"
#include "orvex/settings/index_color.h"
#include "orvex/settings/setting.h"
#include "platform/dialog_hook.h"
#include "platform/folders.h"
#include "shapecore/model/exception.h"

#include <gtest/gtest.h>

namespace {

using platform::DialogKind;
using platform::DialogRequest;

// Counts the dialog's calls to its view and does nothing else, so tests can check that a change
// asked for a redraw or that closing was reported once.
class CountingView : public IKLayerDialogView {
public:
    void redrawView() override { ++redraws; }
    void layerDialogHidden(UINT) override { ++hidden; }
    int redraws = 0;
    int hidden = 0;
};

// Gives each test its own setting, document and dialog script. The script is declared first and so
// destroyed last, after the document and the setting.
class CutDialogs : public ::testing::Test {
protected:
    CutDialogs()
    {
        // Installed before the new document is made, so the document starts while this setting is
        // the application's. The old pointer is kept for the destructor.
        m_previous = setAppSetting(&setting);
        doc.OnNewDocument();
        // Red becomes layer(1) and blue layer(2). Tests rely on these indexes, with layer(0) being
        // the one the new document brings.
        palette().findOrAddColor(RGB(255, 0, 0));
        palette().findOrAddColor(RGB(0, 0, 255));
    }
    // Puts the previous pointer back before the members are destroyed, so the application is not
    // left pointing at a dead setting.
    ~CutDialogs() override { setAppSetting(m_previous); }

    CKColorPalette& palette() { return *doc.getColorPalette(); }
    CKIndexColor& layer(int i) { return *palette().getIndexColor(i); }
    // Makes the last device in the list current, which relies on addDevice appending. Call it
    // before the dialog model is built, as the model gets the setting in its constructor.
    void useDevice(int code)
    {
        setting.addDevice(new CKDevice(code, L"d"));
        setting.setCurrentDevice(setting.getDeviceCount() - 1);
    }
    // Leaves out modal dialogs and keeps the order shown. The list grows over the whole test, so
    // later checks look at its size or last entry.
    std::vector<CString> boxTexts() const
    {
        std::vector<CString> out;
        for (const auto& e : script.shown())
            if (e.kind == DialogKind::MessageBox)
                out.push_back(e.text);
        return out;
    }

    platform::DialogScript script;
    CKSetting setting;
    CKDoc doc;
    CountingView view;
    CKSetting* m_previous = nullptr;
};

TEST_F(CutDialogs, SpeedAndReserveConvertAndRound)
{
    CKIndexColorModel dlg(&view, &setting, &doc);
    dlg.init();
    struct Case {
        const wchar_t* speed;
        const wchar_t* reserve;
        double storedSpeed;
        double storedReserve;
        const wchar_t* shownSpeed;
    };
    // Speed is typed per minute and stored per second, so 72000 becomes 1200. The reserve is
    // rounded to two decimals with halves going away from zero: 0.125 gives 0.13 and -0.125 gives
    // -0.13.
    const Case cases[] = {
        {L"5000", L"-0.125", 5000.0 / 60.0, -0.13, L"5000"},
        {L"5000", L"0.125", 5000.0 / 60.0, 0.13, L"5000"},
        {L"1", L"2", 1.0 / 60.0, 2.0, L"1"},
        {L"72000", L"-2", 1200.0, -2.0, L"72000"},
    };
    for (const Case& c : cases) {
        dlg.typeText(1076, c.speed);
        dlg.typeText(1078, c.reserve);
        dlg.click(1543);
        EXPECT_DOUBLE_EQ(layer(0).m_CutSetting.m_dCuttingSpeedS, c.storedSpeed);
        EXPECT_DOUBLE_EQ(layer(0).m_CutSetting.m_dCuttingReserve, c.storedReserve);
        // The shown speed is checked after a refresh, so the stored 83.33... per second has to
        // come back as 5000, with nothing lost to the division by 60.
        dlg.refreshLayers();
        EXPECT_EQ(dlg.getText(1076), CString(c.shownSpeed));
    }
    EXPECT_TRUE(boxTexts().empty());
    // Out of range: the framework's message, nothing stored.
    dlg.typeText(1076, L"72001");
    dlg.click(1543);
    EXPECT_EQ(boxTexts(), std::vector<CString>{CString(L"Please enter an integer between 0 and 72000.")});
    // 1200 is what the last table row stored, so the refused 72001 changed nothing.
    EXPECT_DOUBLE_EQ(layer(0).m_CutSetting.m_dCuttingSpeedS, 1200.0);
}

TEST_F(CutDialogs, MinimumPowerAbovePowerIsCorrectedReportedAndStored)
{
    CKIndexColorModel dlg(&view, &setting, &doc);
    dlg.init();
    // Control 1079 is the power and 1208 the minimum power. With 50 below 60 the power is raised
    // to 60, in the layer as well as in the edit box.
    dlg.typeText(1079, L"50");
    dlg.typeText(1208, L"60");
    dlg.click(1543);
    EXPECT_EQ(boxTexts(),
              std::vector<CString>{CString(L"When cutting power is lower than minimum energy, use minimum energy.")});
    EXPECT_FLOAT_EQ(layer(0).m_CutSetting.m_fEnergy, 60.0f);
    EXPECT_EQ(dlg.getText(1079), CString(L"60"));
    // The layer list shows the new power.
    EXPECT_EQ(dlg.rows(1544)[0].cells[5].text, CString(L"60.00"));
    // With "Fixed Power" the values stand as typed.
    dlg.click(1324);
    // 10 is below the minimum of 60 but is stored as it is, and the box count stays at the one
    // message from the first apply.
    dlg.typeText(1079, L"10");
    dlg.click(1543);
    EXPECT_FLOAT_EQ(layer(0).m_CutSetting.m_fEnergy, 10.0f);
    EXPECT_EQ(boxTexts().size(), 1u);
}

TEST_F(CutDialogs, ApplyToAllCopiesParametersButKeepsColourNameAndFlags)
{
    // Set apart from the defaults before the dialog opens, so a copy that also took the flag or
    // the name would show up below.
    layer(2).m_bCutIncluded = 0;
    layer(2).m_CutSetting.m_sName = L"second";
    CKIndexColorModel dlg(&view, &setting, &doc);
    dlg.init();
    dlg.typeText(1076, L"1200");
    dlg.typeText(1079, L"77");
    dlg.click(1371);  // Head 2
    // Copies the page's values to the other layers without a click on 1543 first. The typed 1200
    // per minute arrives in layer 2 as 20 per second.
    dlg.click(1422);
    EXPECT_DOUBLE_EQ(layer(2).m_CutSetting.m_dCuttingSpeedS, 20.0);
    EXPECT_FLOAT_EQ(layer(2).m_CutSetting.m_fEnergy, 77.0f);
    EXPECT_EQ(layer(2).m_CutSetting.m_iHeadType, 2);
    EXPECT_EQ(layer(2).m_CutSetting.m_sName, CString(L"second"));
    EXPECT_EQ(layer(2).getColor(), static_cast<int>(RGB(0, 0, 255)));
    EXPECT_EQ(layer(2).m_bCutIncluded, 0);
    // Layers made later start from the stored values.
    EXPECT_DOUBLE_EQ(setting.getDefaultCutSetting()->m_dCuttingSpeedS, 20.0);
    // The list cell shows the speed per minute again, so the rows were updated along with the
    // layers.
    EXPECT_EQ(dlg.rows(1544)[2].cells[4].text, CString(L"1200"));
}

TEST_F(CutDialogs, CheckCellChangesTheLayerAtOnce)
{
    CKIndexColorModel dlg(&view, &setting, &doc);
    dlg.init();
    // A new document starts with one layer; red and blue follow.
    ASSERT_EQ(dlg.rows(1544).size(), 3u);
    EXPECT_EQ(dlg.rows(1544)[2].cells[0].text, CString(L"3"));
    EXPECT_EQ(dlg.rows(1544)[2].cells[3].backColour, static_cast<LONG>(RGB(0, 0, 255)));
    // Taken after init, so redraws caused by opening the dialog do not count.
    const int before = view.redraws;
    // Column 2 is the cut flag. The layer changes without the apply button, and its display flag
    // stays on.
    dlg.toggleCell(1544, 2, 2);
    EXPECT_EQ(layer(2).m_bCutIncluded, 0);
    EXPECT_EQ(layer(2).m_bDisplayIncluded, 1);
    EXPECT_EQ(view.redraws, before + 1);
    // A click on a row makes it current and selects its elements.
    dlg.select(1544, 1);
    EXPECT_EQ(dlg.getCurrentLayer(), 1);
    // Selecting no row is ignored: the current layer and the list's selection both stay at 1.
    dlg.select(1544, -1);
    EXPECT_EQ(dlg.getCurrentLayer(), 1);
    EXPECT_EQ(dlg.getSel(1544), 1);
}

TEST_F(CutDialogs, PresetsRefuseTheEleventhAndDuplicateNames)
{
    CKIndexColorModel dlg(&view, &setting, &doc);
    dlg.init();
    // Queues the reply to the name dialog. Replies are used in the order they are queued, so this
    // has to come before the one for the parameter dialog that follows it.
    auto answerName = [this](const wchar_t* name) {
        script.answer(DialogKind::Modal, [name](DialogRequest& r) {
            r.model->typeText(1087, name);
            r.model->click(IDOK);
            return platform::DialogAnswer{};
        });
    };
    auto okDefaultDialog = [this] {
        script.answer(DialogKind::Modal, [](DialogRequest& r) {
            EXPECT_EQ(r.resourceId, IDD_DEFAULT_CUT);
            r.model->typeText(1076, L"3000");
            r.model->click(IDOK);
            return platform::DialogAnswer{};
        });
    };
    // The blanks around the name are trimmed before it is stored. The 3000 typed in the second
    // dialog becomes 50 per second, and the new preset is selected and shown on the page.
    answerName(L"  thin  ");
    okDefaultDialog();
    dlg.click(1100);
    ASSERT_EQ(setting.getCutSettingPresets().GetCount(), 1);
    EXPECT_EQ(setting.getCutSettingPreset(0)->m_sName, CString(L"thin"));
    EXPECT_DOUBLE_EQ(setting.getCutSettingPreset(0)->m_dCuttingSpeedS, 50.0);
    EXPECT_EQ(dlg.getSel(1807), 0);
    EXPECT_EQ(dlg.getText(1076), CString(L"3000"));

    // Only a name reply is queued here and for the blank name, because a refused name ends the
    // command before the parameter dialog opens.
    answerName(L"thin");
    dlg.click(1100);
    answerName(L"   ");
    dlg.click(1100);
    EXPECT_EQ(boxTexts(), (std::vector<CString>{CString(L"This name is already used for Cutting parameter."),
                                                CString(L"ID cannot be empty.")}));
    EXPECT_EQ(setting.getCutSettingPresets().GetCount(), 1);

    // Fills the list directly from one preset to ten, so the next add meets the limit.
    for (int i = 1; i < 10; ++i) {
        CString name;
        name.Format(L"p%d", i);
        setting.getCutSettingPresets().AddTail(new CKCutSetting(name));
    }
    // No reply is queued: the limit is checked before the name dialog would open.
    dlg.click(1100);
    EXPECT_EQ(boxTexts().back(), CString(L"No more than 10 Preset Setting."));
    EXPECT_EQ(script.pending(), 0u);
    EXPECT_EQ(setting.getCutSettingPresets().GetCount(), 10);
}

// A preset file found damaged waits for its own save: adding another preset
// in the dialog leaves it as it is; the preset edited and confirmed
// (double-click, OK) writes it, and it reads whole again.
TEST_F(CutDialogs, ADamagedPresetIsWrittenOnlyWhenItIsEdited)
{
    const CString folder = CKSetting::getPresetFolder(CKSetting::CUT_PRESET_FOLDER);
    // Removes preset files left by earlier tests or runs, so the folder holds just the two saved
    // below.
    platform::deleteTree(folder.GetString());
    for (const wchar_t* name : {L"a", L"b"})
        setting.getCutSettingPresets().AddTail(new CKCutSetting(name));
    setting.saveCutSettingPresets();
    // File names count from 0, so 1.ini holds the second preset, b. The returned bytes are
    // compared with the file later to see whether it was rewritten.
    const std::string damaged = cutInsideLastLine(folder + L"1.ini");
    ToldDamage told;
    setting.loadCutSettingPresets();
    EXPECT_EQ(told.texts.size(), 1u);

    CKIndexColorModel dlg(&view, &setting, &doc);
    dlg.init();
    const auto speedDialog = [this](const wchar_t* speed) {
        script.answer(DialogKind::Modal, [speed](DialogRequest& r) {
            EXPECT_EQ(r.resourceId, IDD_DEFAULT_CUT);
            r.model->typeText(1076, speed);
            r.model->click(IDOK);
            return platform::DialogAnswer{};
        });
    };
    script.answer(DialogKind::Modal, [](DialogRequest& r) {
        r.model->typeText(1087, L"c");
        r.model->click(IDOK);
        return platform::DialogAnswer{};
    });
    speedDialog(L"3000");
    // Adding c saves the presets, yet 1.ini must keep its damaged bytes.
    dlg.click(1100);
    EXPECT_EQ(fileBytes(folder + L"1.ini"), damaged);
    // A fresh setting reads from disk, so finding c at index 2 shows that the new preset was
    // really written and not just held in memory.
    CKSetting added;
    added.loadCutSettingPresets();
    ASSERT_NE(added.getCutSettingPreset(2), nullptr);
    EXPECT_EQ(added.getCutSettingPreset(2)->m_sName, CString(L"c"));

    speedDialog(L"1200");
    // Row 1 is the damaged preset. Confirming its dialog with OK counts as the edit that allows
    // 1.ini to be written.
    dlg.doubleClick(1807, 1);
    EXPECT_EQ(script.pending(), 0u);
    EXPECT_NE(fileBytes(folder + L"1.ini"), damaged);
    // Drops the message from the first load, so an empty list afterwards speaks for the second
    // load alone.
    told.texts.clear();
    CKSetting again;
    again.loadCutSettingPresets();
    EXPECT_TRUE(told.texts.empty());
    ASSERT_NE(again.getCutSettingPreset(1), nullptr);
    EXPECT_DOUBLE_EQ(again.getCutSettingPreset(1)->m_dCuttingSpeedS, 20.0);
}

TEST_F(CutDialogs, EnableRulesPerDeviceModel)
{
    struct Case {
        int code;
        int autoCal;
        // expected enabled states
        bool constantSpeed, power2, minPower2, lead, bothHead, interval, penWidth;
    };
    // The last two rows share a device code and differ only in autoCal, so the loss of Both Head
    // and the interval comes from automatic calibration.
    const Case cases[] = {
        {62140000, 0, true, false, false, false, true, true, true},   // plain OX: no lead cutting
        {52220000, 0, false, true, true, false, true, false, true},   // RD: power 2, no huff, interval on head 2
        {64140000, 0, true, false, true, true, false, true, false},   // QY-OX: minimum power 2 while free
        {65140000, 0, true, false, false, true, true, true, true},    // QIZ-OX: lead cutting
        {70140000, 0, true, false, false, true, true, true, true},    // GU-TORQ-OX, manual calibration
        {70140000, 1, true, false, false, true, false, false, true},  // GU-TORQ-OX, automatic calibration
    };
    for (const Case& c : cases) {
        // Joins code and flag into one number, for example 701400001, so a failure tells the two
        // rows with the same code apart.
        SCOPED_TRACE(c.code * 10 + c.autoCal);
        // A new setting for each row keeps devices from piling up. It is handed to the model
        // directly, while the fixture's own setting stays installed.
        CKSetting s;
        s.addDevice(new CKDevice(c.code, L"d"));
        s.setCurrentDevice(0);
        // The flag exists only in this type of advanced setting. For other devices the cast gives
        // null and the flag is skipped.
        if (auto* twy = dynamic_cast<CKTWYAdvancedSetting*>(s.getCurrentDevice()->getAdvancedSetting()))
            twy->m_iAutoCal = c.autoCal;
        // Lead cutting is on in the layer for each row, so differences at control 1460 come from
        // the device.
        layer(0).m_CutSetting.m_bLeadCutting = 1;
        CKIndexColorModel dlg(&view, &s, &doc);
        dlg.init();
        EXPECT_EQ(dlg.isEnabled(1153), c.constantSpeed);
        EXPECT_EQ(dlg.isEnabled(1080), c.power2);
        EXPECT_EQ(dlg.isEnabled(1209), c.minPower2);
        EXPECT_EQ(dlg.isEnabled(1460), c.lead);
        EXPECT_EQ(dlg.isEnabled(1369), c.bothHead);
        EXPECT_EQ(dlg.isEnabled(1869), c.interval);
        EXPECT_EQ(dlg.isEnabled(1286), c.penWidth);
        EXPECT_EQ(isAutoCalibrating(s.getCurrentDevice()), c.autoCal == 1);
    }
}

TEST_F(CutDialogs, HeadRadiosDriveTheSubHeadsAndRdInterval)
{
    useDevice(52220000);
    CKIndexColorModel dlg(&view, &setting, &doc);
    dlg.init();
    // The sub-head controls wait for Both Head. On this device the interval works the other way:
    // it is off for Both Head and on for Head 2.
    EXPECT_FALSE(dlg.isEnabled(1838));
    dlg.click(1369);  // Both Head
    EXPECT_TRUE(dlg.isEnabled(1838));
    EXPECT_FALSE(dlg.isEnabled(1869));
    dlg.click(1371);  // Head 2
    EXPECT_TRUE(dlg.isEnabled(1869));
    EXPECT_FALSE(dlg.isEnabled(1840));
    // 1 is IDOK. It stores the head choice in the layer, ends the dialog and tells the view once
    // that it was hidden.
    dlg.click(1);
    EXPECT_EQ(layer(0).m_CutSetting.m_iHeadType, 2);
    EXPECT_EQ(dlg.getResult(), IDOK);
    EXPECT_EQ(view.hidden, 1);
}

// A page whose reading fails with the system's exception.
class FaultyBasicPage : public CKCutBasicPage {
public:
    void doDataExchange(platform::CModelExchange& dx) override
    {
        // The base exchange runs first, so the typed values have already been read when the
        // exception comes. Loading does not throw, which lets the page fill its controls normally.
        CKCutBasicPage::doDataExchange(dx);
        if (dx.isSaving())
            throw CKException("controls unreadable");
    }
};

TEST_F(CutDialogs, AnExceptionWhileReadingIsARefusal)
{
    CKCutSetting record;
    FaultyBasicPage page;
    page.init();
    page.setRecord(&record);
    page.typeText(1076, L"600");
    // The exception must not escape validate: it becomes a message box with its text and a false
    // result.
    EXPECT_FALSE(page.validate());
    EXPECT_EQ(boxTexts(), std::vector<CString>{CString(L"controls unreadable")});
    // The typed 600 would be 10 per second. The record still holds its default, so values read
    // before the failure did not reach it.
    EXPECT_DOUBLE_EQ(record.m_dCuttingSpeedS, 5000.0 / 60.0);
}

TEST_F(CutDialogs, DefaultDialogWritesOnlyOnOkAndAddsHistories)
{
    // Declared outside both blocks because each model works on it by pointer, and the second
    // dialog must find it unchanged by the cancelled one.
    CKCutSetting record;
    {
        CKDefaultCutSettingModel dlg(&record);
        dlg.init();
        EXPECT_EQ(dlg.getText(1076), CString(L"5000"));
        EXPECT_TRUE(dlg.isEnabled(1153));
        EXPECT_FALSE(dlg.isEnabled(1080));
        dlg.typeText(1076, L"900");
        dlg.click(IDCANCEL);
        EXPECT_DOUBLE_EQ(record.m_dCuttingSpeedS, 5000.0 / 60.0);
    }
    {
        CKDefaultCutSettingModel dlg(&record);
        dlg.init();
        dlg.typeText(1076, L"900");
        // The speed of 900 is valid, but one bad field holds back the whole OK: the dialog stays
        // open until the length is corrected. Only then does 900 become 15 per second.
        dlg.typeText(1461, L"25");  // lead length out of 1..20: refused first
        dlg.click(IDOK);
        EXPECT_EQ(dlg.getResult(), platform::CDialogModel::RESULT_OPEN);
        EXPECT_EQ(boxTexts().back(), CString(L"Please enter a number between 1 and 20."));
        dlg.typeText(1461, L"2");
        dlg.click(IDOK);
        EXPECT_EQ(dlg.getResult(), IDOK);
        EXPECT_DOUBLE_EQ(record.m_dCuttingSpeedS, 15.0);
        EXPECT_DOUBLE_EQ(record.m_dLeadLength, 2.0);
        ASSERT_NE(dlg.getHistories()->find(1076), nullptr);
        EXPECT_EQ(dlg.getHistories()->find(1076)->entries().front(), CString(L"900"));
    }
    // A separate history object reads the entry back after the dialog is gone, so OK must have
    // saved it and not just kept it in the model.
    CKEditHistory stored(271, 1076);
    stored.read();
    ASSERT_FALSE(stored.entries().empty());
    EXPECT_EQ(stored.entries().front(), CString(L"900"));
}

} // namespace
