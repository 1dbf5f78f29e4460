// The windows of the dialog models: each dialog opens once from its
// template, mirrors its model and passes one user event to it; the Grid
// Setting command runs the grid dialog on the program's settings; the
// history edits and colour combos of the editing dialogs are the custom
// controls.
#include "app_ui_test_support.h"
#include "attached_controls_checks.h"

#include "orvex/document/die_position.h"
#include "orvex/document/document.h"
#include "orvex/document/palettes.h"
#include "orvex/editing/ui/editing_dialogs.h"
#include "orvex/layers/ui/layer_dialogs.h"
#include "orvex/layers/ui/order_dialogs.h"
#include "orvex/settings/app_setting.h"
#include "orvex/settings/engrave_setting.h"
#include "orvex/settings/index_color.h"
#include "orvex/settings/order_para.h"
#include "platform/app_profile.h"
#include "platform/ui/wx_support.h"

#include <wx/checkbox.h>
#include <wx/textctrl.h>

using apptest::AppUiTest;

namespace {

// The wx control of an id inside the dialog.
wxWindow* control(CDialog* dialog, int id)
{
    // FindWindow on a wxWindow also searches nested children, so a control on a tab page is found
    // from the dialog itself. It gives null when no child has the id, which is why the callers
    // check the result before using it.
    return dialog->GetWx()->FindWindow(platform::ui::toWxId(static_cast<UINT>(id)));
}

// Types into an edit as the user does (the edit reports the change).
void typeInto(CDialog* dialog, int id, const wchar_t* text)
{
    // The cast gives null both for a missing control and for one that is no text edit. The
    // assertion then leaves just this helper: the caller still goes on to press its button, so a
    // wrong id also shows up in the checks that follow.
    auto* edit = dynamic_cast<wxTextCtrl*>(control(dialog, id));
    ASSERT_NE(edit, nullptr) << id;
    // SetValue sends the text event that the dialog listens to; ChangeValue would fill the edit
    // silently and the model would keep its old value.
    edit->SetValue(text);
}

// Runs the window modally through the script: the event is driven on the
// live window, then OK is pressed; answers the window's result.
template <class Window>
int openAndDrive(Window& window, const std::function<void(CDialog*)>& event)
{
    platform::DialogScript script;
    // The answer has to be queued before DoModal, which does not return until the dialog has
    // ended. The lambda holds the event by reference, which is fine because both live until this
    // function returns.
    script.answer(platform::DialogKind::Modal, [&](platform::DialogRequest& r) {
        // An EXPECT and not an ASSERT: a fatal assertion returns void and cannot stand in a lambda
        // that returns an answer.
        EXPECT_NE(r.dialog, nullptr);
        event(r.dialog);
        r.dialog->ClickButton(IDOK);
        platform::DialogAnswer a;
        // If OK did not end the dialog, for instance because the typed value was refused, there is
        // no result to read. IDCANCEL then makes the caller's comparison with IDOK fail.
        a.result = r.dialog->IsEnded() ? r.dialog->GetResult() : IDCANCEL;
        return a;
    });
    return static_cast<int>(window.DoModal());
}

// Holds the settings, document and stub view that the dialogs under test share. GoogleTest builds
// a new fixture object for each test, so changes carry over between the blocks of one test but not
// from one test to another.
class ModelWindows : public AppUiTest {
protected:
    void SetUp() override
    {
        AppUiTest::SetUp();
        // A skip in the base class ends just the base SetUp, so it has to be asked for here before
        // anything else is prepared.
        if (IsSkipped())
            return;
        // Makes the fixture's settings the program-wide ones and keeps the pointer that was
        // installed before, so that TearDown can put it back.
        m_previous = setAppSetting(&setting);
        doc.OnNewDocument();
    }
    void TearDown() override
    {
        // Must happen before the fixture is destroyed: the program-wide pointer refers to its
        // setting member and would dangle afterwards.
        setAppSetting(m_previous);
        AppUiTest::TearDown();
    }

    // Stands in for the view behind all three interfaces the dialogs call. Its methods do nothing,
    // so what the tests check comes from the dialog, its model and the document.
    struct NoView : IKLayerDialogView, IKSplitView, IKInnerOutlineRunner {
        void redrawView() override {}
        void layerDialogHidden(UINT) override {}
        void previewSplitBorder() override {}
        void previewSplitMarkers() override {}
        void addSplitMarkers() override {}
        void run(std::vector<CKElement*>&, double, int) override {}
    };

    CKSetting setting;
    CKDoc doc;
    NoView view;
    CKSetting* m_previous = nullptr;
};

// Each block has its own scope, so one dialog is gone before the next is made. Modal dialogs go
// through openAndDrive; the modeless ones are created, driven directly and destroyed by the test.
TEST_F(ModelWindows, EachDialogOpensMirrorsItsModelAndTakesAnEvent)
{
    {
        CKGridDlg dlg(nullptr, &setting);
        EXPECT_EQ(openAndDrive(dlg, [](CDialog* d) { typeInto(d, 1156, L"25"); }), IDOK);
        EXPECT_EQ(setting.m_iGridSpaceX, 25);
    }
    {
        CKInputIntegerDlg dlg(nullptr, L"", L"Order", 0, 10);
        EXPECT_EQ(openAndDrive(dlg, [](CDialog* d) { typeInto(d, 1087, L"7"); }), IDOK);
        EXPECT_EQ(dlg.model().getValue(), 7);
    }
    {
        CKInputStringDlg dlg(nullptr, L"", L"Name", false);
        EXPECT_EQ(openAndDrive(dlg, [](CDialog* d) { typeInto(d, 1087, L"abc"); }), IDOK);
        EXPECT_EQ(dlg.model().getTextValue(), CString(L"abc"));
    }
    {
        CKBridgeInputDlg dlg(nullptr, L"", L"");
        EXPECT_EQ(openAndDrive(dlg, [](CDialog* d) { typeInto(d, 1802, L"2.5"); }), IDOK);
        EXPECT_DOUBLE_EQ(dlg.model().getWidth(), 2.5);
    }
    {
        CKDiePosition frame;
        CKDiePositionDlg dlg(nullptr, &frame, 1, &doc);
        EXPECT_EQ(openAndDrive(dlg, [](CDialog* d) { typeInto(d, 1293, L"450"); }), IDOK);
        EXPECT_DOUBLE_EQ(frame.m_dRectWidth, 450.0);
    }
    {
        CAppProfile profile(L"WindowTest");
        CKBatchReproduceDlg dlg(nullptr, profile);
        EXPECT_EQ(openAndDrive(dlg, [](CDialog* d) { typeInto(d, 1035, L"4"); }), IDOK);
        EXPECT_EQ(dlg.model().m_iHoriCount, 4);
    }
    {
        CKBmpEdgCLRSetting dlg(nullptr);
        EXPECT_EQ(openAndDrive(dlg,
                               [](CDialog* d) {
                                   auto* box = dynamic_cast<wxCheckBox*>(control(d, 1792));
                                   ASSERT_NE(box, nullptr);
                                   // SetValue on a wxCheckBox changes the mark without sending an
                                   // event, so the click has to be reported separately by the next
                                   // call.
                                   box->SetValue(true);
                                   d->ClickButton(1792);
                               }),
                  IDOK);
        EXPECT_EQ(dlg.model().m_bWhiteBorder, 1);
    }
    {
        CKEngraveWrapupLineDlg dlg(nullptr);
        EXPECT_EQ(openAndDrive(dlg, [](CDialog* d) { typeInto(d, 1711, L"3"); }), IDOK);
        EXPECT_DOUBLE_EQ(dlg.model().getThickness(), 3.0);
    }
    {
        CKMarkerConvertDlg dlg(nullptr);
        EXPECT_EQ(openAndDrive(dlg, [](CDialog* d) { typeInto(d, 1250, L"2"); }), IDOK);
        EXPECT_DOUBLE_EQ(dlg.model().m_dNewDiameter, 2.0);
    }
    {
        CKEngraveToBmpSettingDlg dlg(nullptr, 200, 100);
        EXPECT_EQ(openAndDrive(dlg, [](CDialog* d) { typeInto(d, 1866, L"400"); }), IDOK);
        // The other side follows the typed one in proportion: the dialog starts at 200 by 100, so
        // typing 400 gives 400 * 100 / 200 = 200.
        EXPECT_EQ(dlg.model().getY(), 200);
    }
    {
        CKDivideDlg dlg(nullptr, &view, &setting);
        EXPECT_EQ(openAndDrive(dlg, [](CDialog* d) { typeInto(d, 1824, L"800"); }), IDOK);
        EXPECT_EQ(setting.m_iDRectWidth, 800);
    }
    {
        CKGenerateFigureDlg dlg(nullptr, &setting, &doc, nullptr);
        EXPECT_EQ(openAndDrive(dlg, [](CDialog* d) { typeInto(d, 1293, L"4"); }), IDOK);
        EXPECT_DOUBLE_EQ(dlg.model().m_dDistance, 4.0);
    }
    {
        CKInnerOutlineDlg dlg(nullptr, &setting, &doc, &view);
        EXPECT_EQ(openAndDrive(dlg, [](CDialog* d) { typeInto(d, 1874, L"0.3"); }), IDOK);
        EXPECT_DOUBLE_EQ(dlg.model().m_dCompensation, 0.3);
    }
    {
        CKCutSetting record;
        CKDefaultCutSettingDlg dlg(nullptr, &record);
        // The page's edit lives on the tab control's first page.
        EXPECT_EQ(openAndDrive(dlg, [](CDialog* d) { typeInto(d, 1076, L"1200"); }), IDOK);
        // The record keeps a sixtieth of the number typed here: 1200 / 60 = 20.
        EXPECT_DOUBLE_EQ(record.m_dCuttingSpeedS, 20.0);
    }
    {
        // The modeless Cut Setting dialog: made hidden, shown, one Apply.
        CKIndexColorDlg dlg(nullptr, &view, &setting, &doc);
        ASSERT_TRUE(dlg.Create(IDD_INDEX_COLOR));
        dlg.ShowWindow(SW_SHOW);
        typeInto(&dlg, 1079, L"55");
        dlg.ClickButton(1543);
        // Apply writes into the document's palette, so the change is looked up there, in entry 0,
        // which the test relies on being present without adding it.
        EXPECT_FLOAT_EQ(doc.getColorPalette()->getIndexColor(0)->m_CutSetting.m_fEnergy, 55.0f);
        // No modal loop ends this window, so the test destroys it before the dialog object leaves
        // its scope.
        dlg.DestroyWindow();
    }
    {
        CKEngraveSetting record;
        CKDefaultEngraveSettingDlg dlg(nullptr, &record);
        EXPECT_EQ(openAndDrive(dlg, [](CDialog* d) { typeInto(d, 1045, L"600"); }), IDOK);
        EXPECT_EQ(record.m_iScanDpi, 600);
    }
    {
        CKEngravingSettingDlg dlg(nullptr, &view, &setting, &doc);
        ASSERT_TRUE(dlg.Create(IDD_ENGRAVE_SETTING));
        dlg.ShowWindow(SW_SHOW);
        typeInto(&dlg, 1045, L"700");
        dlg.ClickButton(1422);
        EXPECT_EQ(doc.getEngravingPalette()->getEngraveSetting(0)->m_iScanDpi, 700);
        dlg.DestroyWindow();
    }
    {
        CKBmpSettingDlg dlg(nullptr, &view, &setting, &doc);
        ASSERT_TRUE(dlg.Create(IDD_BMP_SETTING));
        dlg.ShowWindow(SW_SHOW);
        typeInto(&dlg, 1045, L"300");
        dlg.ClickButton(1422);
        // The edit and button ids are the same as in the engraving dialog above, but the value
        // must land in the bitmap palette.
        EXPECT_EQ(doc.getBmpPalette()->getEngraveSetting(0)->m_iScanDpi, 300);
        dlg.DestroyWindow();
    }
}

TEST_F(ModelWindows, EditingDialogsAttachHistoryDropDownsAndColourCombos)
{
    using apptest::historyDropDownOpens;
    using apptest::isModelColourCombo;
    {
        // The modeless interval compensation dialog.
        CKInnerOutlineDlg dlg(nullptr, &setting, &doc, &view);
        ASSERT_TRUE(dlg.Create(IDD_INNER_OUTLINE));
        dlg.ShowWindow(SW_SHOW);
        // Lets the events of the newly shown window run before its drop-down is tried.
        pump(30);
        EXPECT_TRUE(historyDropDownOpens(dlg.historyLists(), dlg.model().getHistories(), dlg.GetWx(), 1874));
        dlg.DestroyWindow();
    }
    {
        CKGenerateFigureDlg dlg(nullptr, &setting, &doc, nullptr);
        EXPECT_EQ(openAndDrive(dlg,
                               [&](CDialog* d) {
                                   EXPECT_TRUE(isModelColourCombo(d->GetWx(), dlg.model(), 1350));
                                   EXPECT_TRUE(historyDropDownOpens(dlg.historyLists(), dlg.model().getHistories(),
                                                                    d->GetWx(), 1293));
                               }),
                  IDOK);
        // The expected colour is the palette's last entry: with one colour in it the index is 0,
        // with three it is 2.
        EXPECT_EQ(dlg.model().m_iColorIndex, doc.getColorPalette()->getCount() - 1);
    }
    {
        // Run as a nested dialog of the model layer, it has them too.
        CKGenerateFigureModel model(&setting, &doc, nullptr);
        CKHistoryModelDialog dlg(&model);
        EXPECT_EQ(openAndDrive(dlg,
                               [&](CDialog* d) {
                                   EXPECT_NE(dlg.colourCombo(), nullptr);
                                   EXPECT_TRUE(isModelColourCombo(d->GetWx(), model, 1350));
                               }),
                  IDOK);
    }
    {
        CKDiePosition frame;
        CKDiePositionDlg dlg(nullptr, &frame, 1, &doc);
        EXPECT_EQ(openAndDrive(dlg, [&](CDialog* d) { EXPECT_TRUE(isModelColourCombo(d->GetWx(), dlg.model(), 1383)); }),
                  IDOK);
    }
}

// Built on the plain fixture because the application object brings its own settings, and those are
// what the command has to change.
TEST_F(AppUiTest, GridSettingCommandRunsTheGridDialogOnTheSettings)
{
    CKApp app;
    platform::DialogScript script;
    ASSERT_TRUE(app.InitInstance());
    // Queued after InitInstance, so that the answer is waiting for the command's dialog and not
    // for one shown during the start.
    script.answer(platform::DialogKind::Modal, [](platform::DialogRequest& r) {
        EXPECT_EQ(r.resourceId, IDD_GRID);
        typeInto(r.dialog, 1157, L"40");
        r.dialog->ClickButton(IDOK);
        platform::DialogAnswer a;
        a.result = r.dialog->GetResult();
        return a;
    });
    // The low word carries the command id, and a zero high word marks it as coming from a menu.
    // SendMessage returns after the command has been handled, so the settings can be read straight
    // away.
    app.m_pMainWnd->SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(ID_GRID_SETTING), 0), 0);
    EXPECT_EQ(app.getSetting()->m_iGridSpaceY, 40);
    // An answer still pending here would mean that the command opened no dialog.
    EXPECT_EQ(script.pending(), 0u);
    closeAndExit(app);
}

TEST_F(ModelWindows, CuttingOrderDialogsOpenAndTakeAnEvent)
{
    {
        setting.getOrderPara()->m_iOrderType = 0;
        CKOrderParaDlg dlg(nullptr, &setting);
        EXPECT_EQ(openAndDrive(dlg, [](CDialog* d) { typeInto(d, CKOrderParaModel::ID_ROW_HEIGHT, L"4.5"); }), IDOK);
        EXPECT_DOUBLE_EQ(setting.getOrderPara()->m_dRowHeight, 4.5);
    }
    {
        // Adds a second colour, so that there is an entry below the first one to move up; the
        // result is later expected to hold exactly two.
        doc.getColorPalette()->findOrAddColor(RGB(255, 0, 0));
        CKOrderColorDLg dlg(nullptr, nullptr, &doc, &setting);
        EXPECT_EQ(openAndDrive(dlg,
                               [&dlg](CDialog* d) {
                                   // The row is selected through the model, while the move itself
                                   // is made with a click on the window's button.
                                   dlg.model().select(CKOrderColorModel::ID_LIST, 1);
                                   d->ClickButton(CKOrderColorModel::ID_TOP);
                               }),
                  IDOK);
        CKObList* result = dlg.model().takeResult();
        ASSERT_NE(result, nullptr);
        ASSERT_EQ(result->GetCount(), 2);
        EXPECT_EQ(result->GetHead(), static_cast<CObject*>(doc.getColorPalette()->getIndexColor(1)))
            << "moved to the top";
        // The list passes to the test, but its entries are still the palette's objects. It is
        // emptied first so that deleting it frees the list alone.
        result->RemoveAll();
        delete result;
    }
}

} // namespace
