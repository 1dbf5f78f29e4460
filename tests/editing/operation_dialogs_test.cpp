// The operation parameter dialog models: the batch-replicate profile and
// enable rules, interval compensation's sources and checks, the precision
// ratio and range, the split dialog's stores and the profile dialog's
// registry values.
#include "orvex/editing/operation_dialogs.h"
#include "orvex/document/document.h"
#include "orvex/document/palettes.h"
#include "orvex/settings/app_setting.h"
#include "orvex/settings/setting.h"
#include "platform/app_profile.h"
#include "platform/dialog_hook.h"
#include "shapecore/model/line_to.h"
#include "shapecore/model/path.h"
#include "shapecore/model/root_compound.h"

#include <gtest/gtest.h>

namespace {

using platform::DialogKind;

// Colour and other dialogs are left out, so a test compares just what the user was told, oldest
// first.
std::vector<CString> boxTexts(const platform::DialogScript& script)
{
    std::vector<CString> out;
    for (const auto& e : script.shown())
        if (e.kind == DialogKind::MessageBox)
            out.push_back(e.text);
    return out;
}

TEST(BatchReplicate, FreshProfileGapsInHundredthsAndEnableRules)
{
    platform::DialogScript script;
    CAppProfile profile(L"BatchTest");
    {
        // This model is gone before the second one is built, so the values read back later can
        // have come through the profile alone.
        CKBatchReplicateModel dlg(profile);
        dlg.init();
        EXPECT_EQ(dlg.getText(1035), CString(L"1"));
        EXPECT_EQ(dlg.getText(1037), CString(L"1"));
        // The width edit is closed to input under the type a fresh profile starts with, and opens
        // with Fill Area below.
        EXPECT_FALSE(dlg.isEnabled(1029));
        dlg.click(1765);  // Full in work area
        // Filling the work area settles the quantities by itself, so both quantity edits are
        // closed while the gap stays open.
        EXPECT_FALSE(dlg.isEnabled(1035));
        EXPECT_FALSE(dlg.isEnabled(1038));
        EXPECT_FALSE(dlg.isEnabled(1030));
        EXPECT_TRUE(dlg.isEnabled(1037));
        dlg.click(1766);  // Fill Area
        EXPECT_TRUE(dlg.isEnabled(1029));
        dlg.typeText(1037, L"1.237");
        dlg.typeText(1029, L"300.5");
        dlg.click(IDOK);
        EXPECT_EQ(dlg.getResult(), IDOK);
    }
    // The gap is stored as a whole number of hundredths and the rest is cut off, not rounded:
    // 1.237 gives 123.7 and so 123, which comes back as 1.23.
    EXPECT_EQ(profile.GetProfileInt(L"batchrep", L"hori_gap", 0), 123u);
    CKBatchReplicateModel again(profile);
    again.init();
    EXPECT_DOUBLE_EQ(again.m_dHoriGap, 1.23);
    EXPECT_DOUBLE_EQ(again.m_dWidth, 300.5);
    EXPECT_EQ(again.m_iType, 2);
    // One past the upper limit of 1000. It is the only box of the test, as the first model's OK
    // passed without one.
    again.typeText(1035, L"1001");
    again.click(IDOK);
    EXPECT_EQ(boxTexts(script), std::vector<CString>{CString(L"Please enter an integer between 1 and 1000.")});
}

// Each quantity's up-down counts its edit from 1 to 1000 (the up arrow up),
// while its replicate type lets the quantity be edited; OK takes the count.
TEST(BatchReplicate, QuantityArrowsCountWithinTheRange)
{
    platform::DialogScript script;
    CAppProfile profile(L"BatchArrows");
    // Known starting values: both counts at 1, and type 0, under which the quantities can be
    // edited and the arrows work.
    profile.WriteProfileInt(L"batchrep", L"hori_count", 1);
    profile.WriteProfileInt(L"batchrep", L"ver_count", 1);
    profile.WriteProfileInt(L"batchrep", L"Reproduce_Type", 0);
    CKBatchReplicateModel dlg(profile);
    dlg.init();
    dlg.spinArrow(1036, true);
    dlg.spinArrow(1036, true);
    dlg.spinArrow(1039, true);
    // Up and then down twice: 1, 2, 1, and the last step stays at 1, the lower limit.
    dlg.spinArrow(1039, false);
    dlg.spinArrow(1039, false);
    EXPECT_EQ(dlg.getText(1035), CString(L"3"));
    EXPECT_EQ(dlg.getText(1038), CString(L"1"));
    dlg.typeText(1038, L"1000");
    dlg.spinArrow(1039, true);
    EXPECT_EQ(dlg.getText(1038), CString(L"1000"));
    dlg.click(1765);  // Full in work area: the quantities rest
    dlg.spinArrow(1036, true);
    EXPECT_EQ(dlg.getText(1035), CString(L"3"));
    // Back to the type with editable quantities, so that OK takes the counts 3 and 1000.
    dlg.click(1764);
    dlg.click(IDOK);
    EXPECT_EQ(dlg.getResult(), IDOK);
    EXPECT_EQ(dlg.m_iHoriCount, 3);
    EXPECT_EQ(dlg.m_iVertCount, 1000);
    // The arrows stop at a limit silently; a message belongs to a typed value that OK refuses.
    EXPECT_TRUE(script.shown().empty());
}

// Takes the place of the offset computation and notes what the dialog passed to it. With failLast
// set it removes the last path from the caller's list, which is how a failed offset reaches the
// dialog. That needs a list with at least one path.
class RecordingOutline : public IKInnerOutlineRunner {
public:
    void run(std::vector<CKElement*>& sources, double compensation, int corner) override
    {
        // The record describes the latest run alone, and the colours are noted before failLast
        // shortens the list.
        colours.clear();
        for (CKElement* e : sources)
            colours.push_back(e->getColorIndex());
        distance = compensation;
        cornerOption = corner;
        if (failLast)
            sources.pop_back();
    }
    std::vector<int> colours;
    double distance = 0;
    int cornerOption = -1;
    bool failLast = false;
};

// Puts the fixture's setting in place before the document is made, and the previous one back while
// the members still exist. The runner is shared by the whole test, so its record outlives a single
// click.
class OperationDialogs : public ::testing::Test {
protected:
    OperationDialogs()
    {
        m_previous = setAppSetting(&setting);
        doc.OnNewDocument();
    }
    ~OperationDialogs() override { setAppSetting(m_previous); }

    // A path of the colour, closed or open, appended to the root.
    CKPath* addPath(int colour, bool closed)
    {
        // The rectangle constructor gives a closed path. The other one gives a bare start point,
        // which needs the line to become an open path with something in it.
        auto* path = closed ? new CKPath(CKRect(0, 0, 10, 10)) : new CKPath(0, 0);
        if (!closed)
            path->addSegment(new CKLineTo(10, 0));
        path->setColorIndex(colour);
        doc.getRootCompound()->addChildElement(path);
        return path;
    }

    platform::DialogScript script;
    CKSetting setting;
    CKDoc doc;
    RecordingOutline runner;
    CKSetting* m_previous = nullptr;
};

TEST_F(OperationDialogs, IntervalCompensationSameColourTakesClosedPathsOfTheSelectedColours)
{
    CKPath* openRed = addPath(1, false);
    addPath(1, true);
    CKPath* blue = addPath(2, true);
    addPath(3, true);
    addPath(1, false);
    // Type 1 is the mode "same colour": the selection supplies the colours, and the paths are then
    // looked up in the whole document.
    setting.m_iSelectType = 1;
    setting.m_dOpDistance = 0.25;
    CKInnerOutlineModel dlg(&setting, &doc, &runner);
    dlg.init();
    EXPECT_EQ(dlg.getText(1874), CString(L"0.25"));
    EXPECT_EQ(dlg.getCheck(1873), 1);
    // The open red path is not offset itself, but its colour brings in the closed red one. Of the
    // five paths, the closed ones of colours 1 and 2 qualify; colour 3 is not selected and the
    // open reds drop out.
    doc.addToSelection(openRed);
    doc.addToSelection(blue);
    dlg.click(1422);
    EXPECT_EQ(runner.colours, (std::vector<int>{1, 2}));
    EXPECT_DOUBLE_EQ(runner.distance, 0.25);
    EXPECT_EQ(runner.cornerOption, 2);
    // Applying clears the selection and leaves the dialog open, so the next run needs a new
    // selection.
    EXPECT_EQ(doc.getSelectCount(), 0);
    EXPECT_EQ(dlg.getResult(), platform::CDialogModel::RESULT_OPEN);
    // The applied distance is entered in the history kept under the edit's own id.
    ASSERT_NE(dlg.getHistories()->find(1874), nullptr);
    EXPECT_EQ(dlg.getHistories()->find(1874)->entries().front(), CString(L"0.25"));

    // Mode "Selected" refuses an open path; a failed offset is reported.
    dlg.click(1872);
    doc.addToSelection(openRed);
    dlg.click(1422);
    // Set after the refused click, which does not get as far as the runner.
    runner.failLast = true;
    doc.clearSelection();
    doc.addToSelection(blue);
    dlg.click(IDOK);
    EXPECT_EQ(boxTexts(script), (std::vector<CString>{CString(L"Selected Path should be Closed Path"),
                                                      CString(L"Part of graphics are un_realized")}));
    // OK closes the dialog even though part of the offset failed, and writes the mode, now 0, to
    // the setting.
    EXPECT_EQ(dlg.getResult(), IDOK);
    EXPECT_EQ(setting.m_iSelectType, 0);
}

TEST_F(OperationDialogs, ZeroCompensationDoesNothingAndManyColoursAreCollected)
{
    CKPath* path = addPath(1, true);
    CKInnerOutlineModel dlg(&setting, &doc, &runner);
    dlg.init();
    doc.addToSelection(path);
    // A distance of 0 is accepted but never reaches the runner, neither from the apply button nor
    // from OK, and no path is changed.
    dlg.typeText(1874, L"0");
    dlg.click(1422);
    EXPECT_TRUE(runner.colours.empty());
    dlg.click(IDOK);
    EXPECT_EQ(dlg.getResult(), IDOK);
    EXPECT_TRUE(runner.colours.empty());
    // More distinct colours than the old table of 256 held.
    doc.clearSelection();
    // Every second path is open, and the count of 300 shows that open paths give their colours
    // too.
    for (int colour = 0; colour < 300; ++colour)
        doc.addToSelection(addPath(colour, colour % 2 == 0));
    EXPECT_EQ(CKInnerOutlineModel::selectedColours(&doc).size(), 300u);
}

TEST_F(OperationDialogs, PrecisionKeepsTheRatioAndChecksTheRange)
{
    // The starting pair fixes the ratio at 2 to 1. Typing in either edit works out the other: 400
    // gives 200, and 75 gives 150.
    CKEngraveToBmpModel dlg(200, 100);
    dlg.init();
    dlg.typeText(1866, L"400");
    EXPECT_EQ(dlg.getText(1867), CString(L"200"));
    dlg.typeText(1867, L"75");
    EXPECT_EQ(dlg.getText(1866), CString(L"150"));
    // The 150 worked out for the first edit is under the minimum of 200.
    dlg.click(IDOK);
    EXPECT_EQ(boxTexts(script), std::vector<CString>{CString(L"Please input a number between 200.00 and 200000.00.")});
    EXPECT_EQ(dlg.getResult(), platform::CDialogModel::RESULT_OPEN);
    dlg.typeText(1866, L"300");
    dlg.click(IDOK);
    EXPECT_EQ(dlg.getResult(), IDOK);
    // 150 is accepted here although it is below 200, so the range applies to the first value and
    // the second simply follows the ratio.
    EXPECT_EQ(dlg.getY(), 150);
}

// Adds each call to one string, so a single comparison checks which calls came, how often and in
// what order.
class CountingSplitView : public IKSplitView {
public:
    void previewSplitBorder() override { calls += "border "; }
    void previewSplitMarkers() override { calls += "markers "; }
    void addSplitMarkers() override { calls += "add "; }
    std::string calls;
};

TEST_F(OperationDialogs, SplitStoresEvenOnCancel)
{
    CountingSplitView view;
    CKDivideModel dlg(&view, &setting);
    dlg.init();
    EXPECT_EQ(dlg.getText(1823), CString(L"600"));
    dlg.typeText(1823, L"450");
    dlg.click(1827);
    dlg.click(1833);
    // Typed after the last button press, so Cancel itself must store it: both sizes are kept
    // although the dialog is cancelled.
    dlg.typeText(1824, L"900");
    dlg.click(IDCANCEL);
    EXPECT_EQ(view.calls, "border add ");
    EXPECT_EQ(setting.m_iDRectHeight, 450);
    EXPECT_EQ(setting.m_iDRectWidth, 900);
    EXPECT_EQ(dlg.getResult(), IDCANCEL);
}

TEST_F(OperationDialogs, ProfileStoresRegistryValuesAndRefusesANonPositiveEnvelope)
{
    {
        CKGenerateFigureModel dlg(&setting, &doc, nullptr);
        dlg.init();
        EXPECT_EQ(dlg.getText(1293), CString(L"5"));
        EXPECT_EQ(dlg.getSel(1350), 0);
        EXPECT_EQ(dlg.getItem(1349, 2), CString(L"Extend"));
        dlg.click(1565);
        EXPECT_FALSE(dlg.isEnabled(1324));
        // Zero is refused along with negative values, and the dialog stays open for the next
        // entry.
        dlg.typeText(1293, L"0");
        dlg.click(IDOK);
        EXPECT_EQ(boxTexts(script), std::vector<CString>{CString(L"please input positive number")});
        dlg.typeText(1293, L"2.5");
        dlg.select(1349, 1);
        dlg.click(IDOK);
        EXPECT_EQ(dlg.getResult(), IDOK);
    }
    // A new model on the same document finds the values of the accepted OK. The refused 0 left no
    // trace.
    CKGenerateFigureModel again(&setting, &doc, nullptr);
    again.init();
    EXPECT_DOUBLE_EQ(again.m_dDistance, 2.5);
    EXPECT_EQ(again.m_iConnection, 1);
    EXPECT_EQ(again.m_bEnvelope, 1);
    EXPECT_EQ(again.getSel(1349), 1);
}

} // namespace
