// The machine-type, auto clip, fan and smoothing dialogs, the speed-limit
// tables, the value calculator and the correction table.
#include "settings_test_support.h"

#include "orvex/machine/limit_dialogs.h"
#include "orvex/machine/small_dialogs.h"
#include "orvex/settings/limit_diameter.h"
#include "orvex/settings/module_folder.h"
#include "orvex/settings/rd_others_setting.h"
#include "shapecore/kernel/smoothing_para.h"
#include "shapecore/model/lists.h"

#include <fstream>
#include <memory>

namespace {

// Runs the small settings dialogs as models, with no window. A test builds a dialog on a local
// device, record or list, calls init, then types, selects and clicks by control id, and checks
// both the edited object and what the dialog shows. Boxes and nested dialogs that open during a
// click go to the one dialog hook, so an Answers or CalculatorAnswer object has to be alive before
// that click. Several tests then build a second dialog on the same data, to prove what was stored
// rather than what the first dialog still held.
class SmallDialogs : public ::testing::Test {
protected:
    void SetUp() override { clearHome(); }
};

// Copies the diameter and speed of each row, so a result stays valid while later clicks replace or
// delete rows. The cast is unchecked: the list may hold nothing but CKLimitDiameter objects.
std::vector<std::pair<double, double>> circleRows(CKObList* table)
{
    std::vector<std::pair<double, double>> out;
    // GetNext returns the row at pos and moves pos on, becoming null after the last row; an empty
    // list gives an empty result.
    for (POSITION pos = table->GetHeadPosition(); pos != nullptr;) {
        auto* row = static_cast<CKLimitDiameter*>(table->GetNext(pos));
        out.emplace_back(row->m_dDiameter, row->m_dSpeed);
    }
    return out;
}

// Answers the value calculator a step opens with the two values.
struct CalculatorAnswer {
    // Installs the hook and keeps the one it displaced. The lambda captures this, so the object
    // has to outlive every click that may open the calculator.
    CalculatorAnswer(double first, double second)
    {
        m_previous = platform::setDialogHook([this, first, second](platform::DialogRequest& r) {
            platform::DialogAnswer out;
            if (auto* calc = dynamic_cast<CKToolCalculateDlg*>(r.model)) {
                // Taken before anything is typed, so seen holds the presets the calling dialog
                // passed in, not the answer.
                seen.emplace_back(calc->m_dFirst, calc->m_dSecond);
                // std::to_string writes six decimals, so 2.1 is typed as "2.100000"; an answer
                // with finer digits would be rounded.
                calc->typeText(CKToolCalculateDlg::ID_FIRST, CString::FromUtf8(std::to_string(first)));
                calc->typeText(CKToolCalculateDlg::ID_SECOND, CString::FromUtf8(std::to_string(second)));
                calc->click(IDOK);
                out.result = calc->getResult();
            }
            return out;
        });
    }
    // Puts the displaced hook back. Objects that set the hook must therefore end in the reverse
    // order of their creation, as nested scopes do.
    ~CalculatorAnswer() { platform::setDialogHook(std::move(m_previous)); }
    std::vector<std::pair<double, double>> seen;

private:
    platform::DialogHook m_previous;
};

} // namespace

TEST_F(SmallDialogs, MachineTypeTable)
{
    struct Case {
        int code;
        int entry;
        int entries;
        int xRange, yRange;
        double xRl, yRl;
    };
    // The expected ranges follow the entry's label: each pair of digits times 100, plus 10. "
    // 0604" gives 600 + 10 = 610 and 400 + 10 = 410. For " 2515" the pairs swap, so X is 1510 and
    // Y is 2510.
    const Case cases[] = {
        {54220000, 0, 5, 610, 410, 36.0, 24.0},   // family 54, " 0604"
        {52230000, 4, 6, 1610, 1010, 36.0, 30.0}, // family 52 edition 23, " 1610"
        {62230000, 2, 6, 1010, 810, 36.0, 24.0},
        {51230000, 1, 2, 1310, 910, 90.0, 30.0},
        {51140000, 3, 4, 1410, 1010, 72.0, 24.0},
        {69220000, 1, 2, 1510, 2510, 25.0, 40.0}, // " 2515": X 1500, Y 2500
        {90140000, 0, 0, 910, 610, 36.0, 36.0},   // no listed family
    };
    for (const Case& c : cases) {
        CKDevice device(c.code, CString(L"d"));
        CKDefaultParameterDlg dialog(&device);
        dialog.init();
        // Stops the test on a wrong count, since c.entry would then point at a different row or at
        // none and the range checks would mislead.
        ASSERT_EQ(dialog.getItemCount(CKDefaultParameterDlg::ID_SIZES), c.entries) << c.code;
        if (c.entries > 0)
            dialog.select(CKDefaultParameterDlg::ID_SIZES, c.entry);
        // For the code with no list nothing is selected, and OK must still close the dialog with a
        // usable range, 910 by 610.
        dialog.click(IDOK);
        EXPECT_EQ(dialog.getResult(), IDOK);
        EXPECT_EQ(dialog.m_iXRange, c.xRange) << c.code;
        EXPECT_EQ(dialog.m_iYRange, c.yRange) << c.code;
        EXPECT_EQ(dialog.m_dXRl, c.xRl) << c.code;
        EXPECT_EQ(dialog.m_dYRl, c.yRl) << c.code;
    }
    CKDevice device(54220000, CString(L"d"));
    CKDefaultParameterDlg dialog(&device);
    dialog.init();
    EXPECT_EQ(dialog.getItem(CKDefaultParameterDlg::ID_SIZES, 0).ToUtf8(), " 0604");
}

// The three dialogs commit at different moments: the clip and fan dialogs write on OK, while the
// smoothing dialog writes as soon as a field is left or a box is clicked.
TEST_F(SmallDialogs, AutoClipFanAndSmoothing)
{
    Answers answers;
    CKRDOthersSetting record;
    record.m_dBothHeadHalfRatio = 40.0;
    CKBothHeadHalfSettingDlg clip(&record);
    clip.init();
    EXPECT_EQ(clip.getText(CKBothHeadHalfSettingDlg::ID_RATIO).ToUtf8(), "40");
    clip.typeText(CKBothHeadHalfSettingDlg::ID_RATIO, CString(L"150"));
    clip.click(IDOK);
    // 150 is refused: one box is shown, the dialog stays open and the record keeps 40. The same
    // dialog can then take 60.
    EXPECT_EQ(clip.getResult(), platform::CDialogModel::RESULT_OPEN);
    EXPECT_EQ(record.m_dBothHeadHalfRatio, 40.0);
    EXPECT_EQ(answers.boxes.size(), 1u);
    clip.typeText(CKBothHeadHalfSettingDlg::ID_RATIO, CString(L"60"));
    clip.click(IDOK);
    EXPECT_EQ(record.m_dBothHeadHalfRatio, 60.0);

    CKDevice device(CKDevice::DEFAULT_ARM_TYPE_CODE, CString(L"A"));
    {
        CKFanCtrlSettingDlg fan(&device);
        fan.init();
        fan.click(CKFanCtrlSettingDlg::ID_RUNNING_OPEN);
        fan.typeText(CKFanCtrlSettingDlg::ID_DELAY, CString(L"2000"));
        fan.click(IDCANCEL);
        // Mode 0 and delay 1000 survive, although the controls stood at running-open and 2000 when
        // Cancel was clicked.
        EXPECT_EQ(device.getFanMode(), 0);
        EXPECT_EQ(device.getFanDelay(), 1000);
    }
    CKFanCtrlSettingDlg fan(&device);
    fan.init();
    fan.click(CKFanCtrlSettingDlg::ID_RUNNING_OPEN);
    fan.typeText(CKFanCtrlSettingDlg::ID_DELAY, CString(L"2000"));
    fan.click(IDOK);
    EXPECT_EQ(device.getFanMode(), 1);
    EXPECT_EQ(device.getFanDelay(), 2000);

    CKSmoothingPara para;
    para.setTolerance(0.1);
    int hidden = 0;
    CKSmoothingDlg smoothing(&para, [&] { ++hidden; });
    smoothing.init();
    EXPECT_EQ(smoothing.getItemCount(CKSmoothingDlg::ID_SHARP), 5);
    EXPECT_EQ(smoothing.getItem(CKSmoothingDlg::ID_APPROX, 0).ToUtf8(), "Very good");
    smoothing.typeText(CKSmoothingDlg::ID_TOLERANCE, CString(L"0.005"));
    smoothing.leave(CKSmoothingDlg::ID_TOLERANCE);
    // Leaving the field with 0.005 in it changes nothing in para, and the field goes back to the
    // value still in force.
    EXPECT_EQ(para.getTolerance(), 0.1);
    EXPECT_EQ(smoothing.getText(CKSmoothingDlg::ID_TOLERANCE).ToUtf8(), "0.1");
    smoothing.select(CKSmoothingDlg::ID_SHARP, 4);
    smoothing.leave(CKSmoothingDlg::ID_SHARP);
    EXPECT_EQ(para.getSharpCorner(), 4);
    // Reads the flag first, so the check holds whichever way it starts.
    const bool round = para.getRoundCorner();
    smoothing.click(CKSmoothingDlg::ID_ROUND);
    EXPECT_NE(para.getRoundCorner(), round);
    smoothing.click(IDCANCEL);
    // The callback has run once over the dialog's whole life, so the edits before Cancel did not
    // set it off.
    EXPECT_EQ(hidden, 1);
}

TEST_F(SmallDialogs, CalculatorResults)
{
    struct Case {
        int mode;
        double first, second, third;
        double expect;
    };
    // Mode 0 divides the second value by the first: 100.5 / 100 = 1.005. In mode 1 with a third
    // value of 1000, second values of 2000 and 995.5 both end at 1000, and the row with -5 ends at
    // 0.
    const Case cases[] = {
        {0, 100.0, 100.5, 0.0, 1.005},
        {1, 6000.0, 0.0, 1000.0, 5.0},
        {1, 6000.0, 2000.0, 1000.0, 1000.0},
        {1, 6000.0, 995.5, 1000.0, 1000.0},
        {2, 6000.0, 0.0, 1.0, 1000.0},
        {1, 100.0, -5.0, 1000.0, 0.0},
    };
    for (const Case& c : cases) {
        CKToolCalculateDlg dialog(c.mode, c.first, c.second, c.third);
        // compute works from the constructor's values without init. The comparison allows a few
        // units in the last place, as 1.005 has no exact binary form.
        EXPECT_DOUBLE_EQ(dialog.compute(), c.expect) << c.mode << " " << c.second;
    }
    // Mode 1 starts from 6000 and 0 the first time; OK keeps the values in
    // the registry store, where the next dialog (of this run or the next)
    // finds them; Cancel keeps nothing.
    {
        CKToolCalculateDlg dialog(1, 1.0, 0.0, 500.0);
        dialog.init();
        // The constructor was given 1.0, yet the field shows 6000: in mode 1 the remembered or
        // starting value wins over the argument.
        EXPECT_EQ(dialog.getText(CKToolCalculateDlg::ID_FIRST).ToUtf8(), "6000");
        EXPECT_EQ(dialog.getText(CKToolCalculateDlg::ID_SECOND).ToUtf8(), "0");
        EXPECT_EQ(dialog.getText(CKToolCalculateDlg::ID_LABEL2).ToUtf8(), "Compensate");
        dialog.typeText(CKToolCalculateDlg::ID_FIRST, CString(L"7000"));
        dialog.typeText(CKToolCalculateDlg::ID_SECOND, CString(L"2.25"));
        dialog.click(IDOK);
    }
    {
        CKToolCalculateDlg cancelled(1, 1.0, 0.0, 500.0);
        cancelled.init();
        cancelled.typeText(CKToolCalculateDlg::ID_FIRST, CString(L"9000"));
        cancelled.click(IDCANCEL);
    }
    // 7000 and not 9000 shows that the cancelled dialog stored nothing; 0.0 would mean that no
    // value was found.
    EXPECT_EQ(CKToolCalculateDlg::lastValue(CKToolCalculateDlg::LAST_SPEED, 0.0), 7000.0);
    CKToolCalculateDlg next(1, 1.0, 0.0, 500.0);
    next.init();
    EXPECT_EQ(next.getText(CKToolCalculateDlg::ID_FIRST).ToUtf8(), "7000");
    EXPECT_EQ(next.getText(CKToolCalculateDlg::ID_SECOND).ToUtf8(), "2.25");
    // The other modes leave them alone.
    CKToolCalculateDlg length(0, 1.0, 0.0, 0.0);
    length.init();
    // This dialog's second value is 0, so an OK that stored it would turn the remembered 2.25 into
    // 0.
    length.click(IDOK);
    EXPECT_EQ(CKToolCalculateDlg::lastValue(CKToolCalculateDlg::LAST_COMPENSATE, 0.0), 2.25);
}

TEST_F(SmallDialogs, CircleTableStaysInOrder)
{
    CKObList table;
    CKCirclelimitDlg dialog(&table);
    dialog.init();
    dialog.click(CKCirclelimitDlg::ID_RESET);
    ASSERT_EQ(circleRows(&table).size(), 6u);
    EXPECT_EQ(dialog.rows(CKCirclelimitDlg::ID_LIST)[1].cells[0].text.ToUtf8(), "2.10");
    {
        // Add 2.1 = 1000 replaces 1200; the calculator opens preset 1.1, 900.
        CalculatorAnswer answer(2.1, 1000);
        // The click returns only after the nested calculator has closed, so seen and the table can
        // be checked straight away.
        dialog.click(CKCirclelimitDlg::ID_ADD);
        ASSERT_EQ(answer.seen.size(), 1u);
        EXPECT_EQ(answer.seen[0], std::make_pair(1.1, 900.0));
    }
    auto rows = circleRows(&table);
    // Still six rows: an added diameter that is already in the table takes over that row instead
    // of making a second one.
    ASSERT_EQ(rows.size(), 6u);
    EXPECT_EQ(rows[1], std::make_pair(2.1, 1000.0));
    {
        // Editing the first row to 5.0 moves it between 4.1 and 6.1.
        CalculatorAnswer answer(5.0, 1700);
        dialog.doubleClick(CKCirclelimitDlg::ID_LIST, 0);
    }
    rows = circleRows(&table);
    ASSERT_EQ(rows.size(), 6u);
    // Strictly rising diameters rule out duplicates as well as disorder.
    for (size_t i = 1; i < rows.size(); ++i)
        EXPECT_LT(rows[i - 1].first, rows[i].first);
    // The old 1.1 row is gone, so the order runs 2.1, 3.1, 4.1, 5.0, which puts the edited row at
    // index 3.
    EXPECT_EQ(rows[3], std::make_pair(5.0, 1700.0));
    dialog.select(CKCirclelimitDlg::ID_LIST, 0);
    dialog.click(CKCirclelimitDlg::ID_DELETE);
    EXPECT_EQ(circleRows(&table).size(), 5u);
    EXPECT_EQ(circleRows(&table)[0].first, 3.1);
    table.DeleteAll();
}

TEST_F(SmallDialogs, AngleTableEditsAndFiles)
{
    CKDevice device(CKDevice::DEFAULT_ARM_TYPE_CODE, CString(L"A"));
    // Starts from an empty table, so the counts below include only rows this test adds.
    device.clearAngleLimits();
    Answers answers;
    CKLimitSpDlg dialog(&device);
    dialog.init();
    dialog.typeText(CKLimitSpDlg::ID_ANGLE, CString(L"180.5"));
    dialog.typeText(CKLimitSpDlg::ID_SPEED, CString(L"100"));
    dialog.click(CKLimitSpDlg::ID_ADD);
    // 180.5 lies just past the top of the 0 to 180 range, so no row is added.
    EXPECT_TRUE(device.getAngleLimits().empty());
    // The angles go in out of order, so finding 30 first proves that the table sorts them. The
    // speed is typed only once, before the loop.
    for (const wchar_t* a : {L"90", L"30", L"150"}) {
        dialog.typeText(CKLimitSpDlg::ID_ANGLE, CString(a));
        dialog.click(CKLimitSpDlg::ID_ADD);
    }
    ASSERT_EQ(device.getAngleLimits().size(), 3u);
    EXPECT_EQ(dialog.rows(CKLimitSpDlg::ID_LIST)[0].cells[0].text.ToUtf8(), "30.000");
    dialog.select(CKLimitSpDlg::ID_LIST, 1);
    // Selecting a row loads it into the edit fields, where 90 appears without the three decimals
    // used in the list.
    EXPECT_EQ(dialog.getText(CKLimitSpDlg::ID_ANGLE).ToUtf8(), "90");
    dialog.click(CKLimitSpDlg::ID_DELETE);
    ASSERT_EQ(device.getAngleLimits().size(), 2u);
    EXPECT_EQ(device.getAngleLimits()[1].angle, 150.0);
    // Save As and Readin both ask for a file, and Answers gives this same path to each.
    answers.path = CString::FromUtf8(uspPath("angles.txt"));
    dialog.click(CKLimitSpDlg::ID_SAVE_AS);
    // Emptied behind the dialog's back, so the two rows found after Readin can only come from the
    // file.
    device.clearAngleLimits();
    dialog.click(CKLimitSpDlg::ID_READIN);
    EXPECT_EQ(device.getAngleLimits().size(), 2u);
    EXPECT_EQ(dialog.rows(CKLimitSpDlg::ID_LIST).size(), 2u);
}

TEST_F(SmallDialogs, CorrectionDeletesTheSelectedPair)
{
    CKDevice device(CKDevice::DEFAULT_ARM_TYPE_CODE, CString(L"A"));
    device.setId(0);
    // The correction table's file lives in the folder of device 0, so the device is saved before
    // the dialog is opened.
    ASSERT_TRUE(device.save(0));
    CKTwoAdjustDlg dialog(&device, true, false);
    dialog.init();
    ASSERT_NE(dialog.table(), nullptr);
    // 1500 and 1500.50 differ only in the fraction, so matching rows by whole speed would merge
    // them or delete the wrong one. std::pair deduces plain pointers from the literals, which
    // gives all three pairs one type despite their different lengths.
    for (const auto& [speed, length] : {std::pair{L"1500", L"0.5"}, std::pair{L"1500.50", L"0.7"},
                                        std::pair{L"3000", L"1"}}) {
        dialog.typeText(CKTwoAdjustDlg::ID_SPEED, CString(speed));
        dialog.typeText(CKTwoAdjustDlg::ID_LENGTH, CString(length));
        dialog.click(CKTwoAdjustDlg::ID_ADD);
    }
    ASSERT_EQ(dialog.table()->size(), 3u);
    // Deleting the 1500.50 row removes that row, not the 1500 one.
    dialog.select(CKTwoAdjustDlg::ID_LIST, 1);
    EXPECT_EQ(dialog.getText(CKTwoAdjustDlg::ID_SPEED).ToUtf8(), "1500.5");
    dialog.click(CKTwoAdjustDlg::ID_DELETE);
    ASSERT_EQ(dialog.table()->size(), 2u);
    EXPECT_EQ((*dialog.table())[0].speed, 1500.0);
    EXPECT_EQ((*dialog.table())[1].speed, 3000.0);
    // Save&Exit writes the file; a fresh dialog reads it back.
    dialog.click(IDOK);
    EXPECT_EQ(dialog.getResult(), IDOK);
    // Clears the rows held in memory, so the second dialog has to get them from the file.
    device.getMotionPara()->m_HorAdjust.clear();
    CKTwoAdjustDlg again(&device, true, false);
    again.init();
    EXPECT_EQ(again.table()->size(), 2u);
    EXPECT_EQ(again.rows(CKTwoAdjustDlg::ID_LIST)[1].cells[1].text.ToUtf8(), "1.000");
}

// Rows their dialogs would refuse, from a file made by hand: the correction
// table's dialog reads its file judged (the row told with the file and left
// out, the other rows kept), and the corner table's Readin leaves such a row
// out and says so.
TEST_F(SmallDialogs, TableRowsTheDialogsRefuseAreLeftOutAndTold)
{
    CKDevice device(CKDevice::DEFAULT_ARM_TYPE_CODE, CString(L"A"));
    device.setId(0);
    ASSERT_TRUE(device.save(0));
    const std::string correction =
        platform::mapPath((CKDevice::folderOf(0) + L"\\OX-HorAdjustListFile.txt").GetString());
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // dialog reads it. It holds one good row, one with a length of 150 and one that is not a
    // number.
    std::ofstream(correction, std::ios::binary) << "1200.000\t0.250\n6000.000\t150.000\n7000.000\tabc\n";
    Answers answers;
    CKTwoAdjustDlg dialog(&device, true, false);
    dialog.init();
    ASSERT_NE(dialog.table(), nullptr);
    ASSERT_EQ(dialog.table()->size(), 1u);
    EXPECT_EQ((*dialog.table())[0].speed, 1200.0);
    // Both refused rows are told in a single box, not one box each.
    ASSERT_EQ(answers.boxes.size(), 1u);
    EXPECT_NE(answers.boxes[0].find("OX-HorAdjustListFile.txt"), std::string::npos) << answers.boxes[0];
    EXPECT_NE(answers.boxes[0].find("a row's length of 150 is outside -100 to 100 (the row is left out)"),
              std::string::npos)
        << answers.boxes[0];
    // The file's tab is shown as a space in the message.
    EXPECT_NE(answers.boxes[0].find("the row \"7000.000 abc\" does not read (the row is left out)"), std::string::npos)
        << answers.boxes[0];

    const std::string angles = uspPath("angles.txt");
    std::ofstream(angles, std::ios::binary) << "30.000000\t1500.000000\n190.000000\t600.000000\nright\t600\n45\t900";
    // Drops the correction table's box, so the count below covers Readin alone.
    answers.boxes.clear();
    answers.path = CString::FromUtf8(angles);
    CKLimitSpDlg corners(&device);
    corners.init();
    corners.click(CKLimitSpDlg::ID_READIN);
    // The operator's last row, without a line end, is a row like any other.
    ASSERT_EQ(device.getAngleLimits().size(), 2u);
    EXPECT_EQ(device.getAngleLimits()[0].angle, 30.0);
    EXPECT_EQ(device.getAngleLimits()[1].angle, 45.0);
    EXPECT_EQ(corners.rows(CKLimitSpDlg::ID_LIST).size(), 2u);
    ASSERT_EQ(answers.boxes.size(), 1u);
    EXPECT_NE(answers.boxes[0].find("a row's angle of 190 is outside 0 to 180"), std::string::npos)
        << answers.boxes[0];
    EXPECT_NE(answers.boxes[0].find("the row \"right 600\" does not read"), std::string::npos) << answers.boxes[0];
}
