// The motion-control step dialogs as models: the list buttons, the library
// editor's Add, Delete and editing, the composite editor's rebuild on
// destruction, the picker, the process-list dialogs and the output-bit
// editor's checks. Nested dialogs are answered through the dialog hook.
#include "orvex/settings/motion_ctrl_dlg.h"
#include "orvex/settings/process_control.h"
#include "platform/dialog_hook.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using platform::CDialogModel;
using platform::DialogAnswer;
using platform::DialogKind;
using platform::DialogRequest;
using platform::DialogScript;

std::vector<std::wstring> names(CKObList& list)
{
    std::vector<std::wstring> out;
    for (POSITION pos = list.GetHeadPosition(); pos != nullptr;)
        out.emplace_back(static_cast<CKMotionCtrl*>(list.GetNext(pos))->getName().GetString());
    return out;
}

std::vector<std::wstring> rowNames(CDialogModel& m, int id)
{
    std::vector<std::wstring> out;
    for (const platform::ModelRow& r : m.rows(id))
        out.emplace_back(r.cells.at(0).text.GetString());
    return out;
}

// Queues a modal answer that runs `drive` on the nested model.
void onModal(DialogScript& script, std::function<void(CDialogModel&)> drive)
{
    script.answer(DialogKind::Modal, [drive](DialogRequest& r) {
        DialogAnswer a;
        drive(*r.model);
        if (r.model->getResult() == CDialogModel::RESULT_OPEN)
            r.model->endDialog(IDCANCEL);
        a.result = r.model->getResult();
        return a;
    });
}

CKMotionCtrlIO* io(const wchar_t* name)
{
    auto* step = new CKMotionCtrlIO;
    step->setName(name);
    return step;
}

TEST(MotionCtrlDialogs, UpDownAndDeleteFollowTheListRules)
{
    CKMotionCtrlManager library;
    CKProcessControl process;
    for (const wchar_t* n : {L"a", L"b", L"c"})
        process.m_DeviceProcessBeforeList.AddTail(io(n));
    process.m_DeviceProcessAfterList.AddTail(io(L"z"));
    {
        CKMotionCtrlDeviceProcessDlg dialog(&process, &library);
        dialog.init();
        dialog.select(2086, 0);
        dialog.click(2087);  // Up on the first row
        EXPECT_EQ(rowNames(dialog, 2086), (std::vector<std::wstring>{L"a", L"b", L"c"}));
        dialog.click(2088);  // Down
        EXPECT_EQ(rowNames(dialog, 2086), (std::vector<std::wstring>{L"b", L"a", L"c"}));
        EXPECT_EQ(dialog.getSel(2086), 1);
        dialog.select(2086, 2);
        dialog.click(2088);  // Down on the last row
        EXPECT_EQ(rowNames(dialog, 2086), (std::vector<std::wstring>{L"b", L"a", L"c"}));
        // The other group's buttons never move these rows.
        dialog.click(2090);
        dialog.click(2091);
        EXPECT_EQ(rowNames(dialog, 2086), (std::vector<std::wstring>{L"b", L"a", L"c"}));
        dialog.select(2086, 0);
        dialog.click(2067);  // Delete "b"
        // Until the dialog goes, the record keeps its old lists.
        EXPECT_EQ(process.m_DeviceProcessBeforeList.GetCount(), 3);
        dialog.key(2086, VK_ESCAPE);
        EXPECT_EQ(dialog.getResult(), IDCANCEL);
    }
    // Escape keeps every change: the lists are the rows.
    EXPECT_EQ(names(process.m_DeviceProcessBeforeList), (std::vector<std::wstring>{L"a", L"c"}));
    EXPECT_EQ(names(process.m_DeviceProcessAfterList), (std::vector<std::wstring>{L"z"}));
}

TEST(MotionCtrlDialogs, LibraryAddKeepsOnlyEditedClones)
{
    CKMotionCtrlManager library;
    DialogScript script;
    CKMotionCtrlModelEditDlg dialog(&library);
    dialog.init();
    // A cancelled editor adds nothing, for every kind.
    for (int kind = 0; kind < 3; ++kind) {
        onModal(script, [](CDialogModel& m) { m.click(IDCANCEL); });
        dialog.select(2082, kind);
        dialog.click(1100);
        EXPECT_TRUE(library.getSourceList().IsEmpty()) << kind;
    }
    // A composite with no child is not kept, even after OK.
    onModal(script, [](CDialogModel& m) { m.click(IDOK); });
    dialog.select(2082, 2);
    dialog.click(1100);
    EXPECT_TRUE(library.getSourceList().IsEmpty());
    // An output bit edited to the end is appended to the rows and the list.
    onModal(script, [](CDialogModel& m) {
        m.typeText(CKMotionCtrlIODlg::ID_NAME, L"Blow");
        m.typeText(CKMotionCtrlIODlg::ID_BITS, L"7");
        m.click(IDOK);
    });
    dialog.select(2082, 1);
    dialog.click(1100);
    // A composite with one child from the prototypes.
    onModal(script, [](CDialogModel& m) {
        m.typeText(CKMotionCtrlCompDlg::ID_NAME, L"Pair");
        m.select(CKMotionCtrlCompDlg::ID_LIBRARY, 0);
        m.select(CKMotionCtrlCompDlg::ID_PROTOTYPES, 0);  // the prototype wins
        EXPECT_EQ(m.getSel(CKMotionCtrlCompDlg::ID_LIBRARY), -1);
        m.click(CKMotionCtrlCompDlg::ID_ADD);
        m.click(IDOK);
    });
    dialog.select(2082, 2);
    dialog.click(1100);
    ASSERT_EQ(names(library.getSourceList()), (std::vector<std::wstring>{L"Blow", L"Pair"}));
    EXPECT_EQ(rowNames(dialog, 2081), (std::vector<std::wstring>{L"Blow", L"Pair"}));
    auto* pair = static_cast<CKMotionCtrlComp*>(library.getSourceList().GetTail());
    ASSERT_EQ(pair->m_CtrlList.GetCount(), 1);
    EXPECT_EQ(static_cast<CKMotionCtrl*>(pair->m_CtrlList.GetHead())->getMotionType(), CKMotionCtrl::TYPE_MOTOR);
    EXPECT_EQ(static_cast<CKMotionCtrlIO*>(library.getSourceList().GetHead())->m_iBits, 7);
    // Deleting the new row removes exactly that step.
    dialog.select(2081, 1);
    dialog.click(1088);
    EXPECT_EQ(names(library.getSourceList()), (std::vector<std::wstring>{L"Blow"}));
    EXPECT_EQ(script.unexpected(), 0u);
}

TEST(MotionCtrlDialogs, CompositeEditorRebuildsOnDestruction)
{
    CKMotionCtrlManager library;
    auto* comp = new CKMotionCtrlComp;
    comp->setName(L"Combo");
    comp->m_CtrlList.AddTail(io(L"first"));
    comp->m_CtrlList.AddTail(io(L"second"));
    library.getSourceList().AddTail(comp);
    library.getSourceList().AddTail(io(L"other"));
    DialogScript script;
    {
        CKMotionCtrlCompDlg dialog(comp, &library);
        dialog.init();
        EXPECT_EQ(dialog.getCaption(), CString(L"Combo"));
        dialog.typeText(CKMotionCtrlCompDlg::ID_NAME, L"Renamed");
        dialog.select(CKMotionCtrlCompDlg::ID_CHILDREN, 1);
        dialog.click(CKMotionCtrlCompDlg::ID_UP);
        // Adding itself is refused with its box.
        script.answerButton(DialogKind::MessageBox, IDOK);
        dialog.select(CKMotionCtrlCompDlg::ID_LIBRARY, 0);
        dialog.click(CKMotionCtrlCompDlg::ID_ADD);
        ASSERT_EQ(script.shown().size(), 1u);
        EXPECT_EQ(script.shown()[0].text, CString(L"\u4e0d\u80fd\u6dfb\u52a0\u672c\u8eab"));
        // Another library step is added as an independent copy.
        dialog.select(CKMotionCtrlCompDlg::ID_LIBRARY, 1);
        dialog.click(CKMotionCtrlCompDlg::ID_ADD);
        // A double-click on empty space opens nothing.
        dialog.doubleClick(CKMotionCtrlCompDlg::ID_CHILDREN, -1);
        dialog.key(CKMotionCtrlCompDlg::ID_NAME, VK_ESCAPE);
    }
    // Escape keeps the children's new order and the added copy, not the name.
    EXPECT_EQ(names(comp->m_CtrlList), (std::vector<std::wstring>{L"second", L"first", L"other"}));
    EXPECT_NE(comp->m_CtrlList.GetTail(), library.getSourceList().GetTail());
    EXPECT_EQ(comp->getName(), CString(L"Combo"));
    EXPECT_EQ(script.unexpected(), 0u);
}

TEST(MotionCtrlDialogs, EditingAnEmptiedCompositeInTheLibraryDropsIt)
{
    CKMotionCtrlManager library;
    auto* comp = new CKMotionCtrlComp;
    comp->m_CtrlList.AddTail(io(L"only"));
    library.getSourceList().AddTail(comp);
    library.getSourceList().AddTail(io(L"kept"));
    DialogScript script;
    CKMotionCtrlModelEditDlg dialog(&library);
    dialog.init();
    onModal(script, [](CDialogModel& m) {
        m.select(CKMotionCtrlCompDlg::ID_CHILDREN, 0);
        m.click(CKMotionCtrlCompDlg::ID_DELETE);
        m.click(IDOK);
    });
    dialog.doubleClick(2081, 0);
    EXPECT_EQ(names(library.getSourceList()), (std::vector<std::wstring>{L"kept"}));
    EXPECT_EQ(rowNames(dialog, 2081), (std::vector<std::wstring>{L"kept"}));
}

TEST(MotionCtrlDialogs, ProcessAddClonesThroughPickerAndEditor)
{
    CKMotionCtrlManager library;
    library.getSourceList().AddTail(io(L"lib"));
    CKProcessControl process;
    DialogScript script;
    {
        CKMotionCtrlFileProcessDlg dialog(&process, &library);
        dialog.init();
        // Picked twice from the library, edited once.
        for (int i = 0; i < 2; ++i) {
            onModal(script, [](CDialogModel& m) {
                m.select(CKMotionCtrlSourceDlg::ID_LIBRARY, 0);
                m.click(IDOK);
            });
            onModal(script, [i](CDialogModel& m) {
                if (i == 1)
                    m.typeText(CKMotionCtrlIODlg::ID_NAME, L"edited");
                m.click(IDOK);
            });
            dialog.click(2099);
        }
        // A cancelled editor adds nothing; a picker without a choice neither.
        onModal(script, [](CDialogModel& m) {
            m.select(CKMotionCtrlSourceDlg::ID_PROTOTYPES, 2);
            m.click(IDOK);
        });
        onModal(script, [](CDialogModel& m) { m.click(IDCANCEL); });
        dialog.click(2099);
        onModal(script, [](CDialogModel& m) { m.click(IDOK); });
        dialog.click(2089);
        // A composite without children is added from the prototypes.
        onModal(script, [](CDialogModel& m) {
            m.select(CKMotionCtrlSourceDlg::ID_PROTOTYPES, 2);
            m.click(IDOK);
        });
        onModal(script, [](CDialogModel& m) { m.click(IDOK); });
        dialog.click(2093);
        dialog.click(IDOK);
    }
    EXPECT_EQ(names(process.m_FileEndList), (std::vector<std::wstring>{L"lib", L"edited"}));
    EXPECT_NE(process.m_FileEndList.GetHead(), library.getSourceList().GetHead());
    EXPECT_EQ(names(library.getSourceList()), (std::vector<std::wstring>{L"lib"}));
    EXPECT_TRUE(process.m_FileNoloadBeforeList.IsEmpty());
    EXPECT_EQ(process.m_FileNoloadAfterList.GetCount(), 1);
    EXPECT_EQ(script.pending(), 0u);
}

TEST(MotionCtrlDialogs, EditorsCheckAndWriteBack)
{
    DialogScript script;
    CKMotionCtrlIO step;
    {
        CKMotionCtrlIODlg dialog(&step);
        dialog.init();
        // The output word has bits 0 to 31.
        script.answerButton(DialogKind::MessageBox, IDOK);
        dialog.typeText(CKMotionCtrlIODlg::ID_BITS, L"32");
        dialog.click(IDOK);
        EXPECT_EQ(dialog.getResult(), CDialogModel::RESULT_OPEN);
        ASSERT_EQ(script.shown().size(), 1u);
        EXPECT_EQ(script.shown()[0].text, CString(L"Please enter an integer between 0 and 31."));
        dialog.typeText(CKMotionCtrlIODlg::ID_BITS, L"31");
        dialog.click(CKMotionCtrlIODlg::ID_DELAY);
        dialog.typeText(CKMotionCtrlIODlg::ID_TIME, L"250");
        dialog.click(IDOK);
        EXPECT_EQ(dialog.getResult(), IDOK);
    }
    EXPECT_EQ(step.m_iBits, 31);
    EXPECT_TRUE(step.m_bDelay);
    EXPECT_EQ(step.m_dwTimeMS, 250u);

    CKMotionCtrlMotor motor;
    {
        CKMotionCtrlMotorDlg dialog(&motor);
        dialog.init();
        dialog.click(CKMotionCtrlMotorDlg::ID_CHOOSE_YU);
        dialog.click(CKMotionCtrlMotorDlg::ID_U);
        dialog.typeText(CKMotionCtrlMotorDlg::ID_DISTANCE_YU, L"-2.5");
        dialog.typeText(CKMotionCtrlMotorDlg::ID_SPEED, L"1200");
        dialog.click(IDCANCEL);
    }
    EXPECT_FALSE(motor.m_bChooseYU);
    {
        CKMotionCtrlMotorDlg dialog(&motor);
        dialog.init();
        dialog.click(CKMotionCtrlMotorDlg::ID_CHOOSE_YU);
        dialog.click(CKMotionCtrlMotorDlg::ID_U);
        dialog.typeText(CKMotionCtrlMotorDlg::ID_DISTANCE_YU, L"-2.5");
        dialog.typeText(CKMotionCtrlMotorDlg::ID_SPEED, L"1200");
        dialog.click(IDOK);
    }
    EXPECT_TRUE(motor.m_bChooseYU);
    EXPECT_FALSE(motor.m_bChooseY);
    EXPECT_TRUE(motor.m_bChooseX);
    EXPECT_DOUBLE_EQ(motor.m_dDistanceYU, -2.5);
    EXPECT_EQ(motor.m_uiSpeed, 1200u);
}

} // namespace
