// The cut-material dialog (linkage, light-out radios, range, the ini file,
// the MovePlat run on G-TORQ machines only), the workbench calibration, the
// system test's RD calls and the additional-operation dialogs.
#include "settings_test_support.h"

#include "orvex/document/document.h"
#include "orvex/machine/cut_material_dlg.h"
#include "orvex/machine/extend_dialogs.h"
#include "orvex/machine/motor_page.h"
#include "orvex/machine/sys_test_dlg.h"
#include "orvex/machine/zcalibration.h"
#include "orvex/settings/advanced_setting.h"
#include "orvex/settings/app_setting.h"
#include "orvex/settings/cut_material_para.h"
#include "orvex/settings/extend_op.h"
#include "orvex/settings/motor_setting.h"
#include "platform/profile_ini.h"
#include "rdcam/virtual_controller.h"
#include "shapecore/model/kelm_base.h"

#include <algorithm>
#include <functional>
#include <initializer_list>
#include <vector>

namespace {

// Gives one test its own settings and document and puts the previous settings back at the end, so
// devices and operations do not pass from test to test. The members outlive the destructor's body,
// so the program's pointer is switched back while these settings still exist.
struct Program {
    Program()
    {
        clearHome();
        CKKelmBase::initialize();
        previous = setAppSetting(&settings);
        doc.OnNewDocument();
    }
    ~Program()
    {
        setAppSetting(previous);
        CKKelmBase::cleanUp();
    }
    // Adds the device and makes it current in one step, and returns the pointer so that the test
    // can read what the dialogs write into the record.
    CKDevice* current(CKDevice* d)
    {
        settings.setCurrentDevice(settings.addDevice(d));
        return d;
    }
    CKSetting settings;
    CKSetting* previous = nullptr;
    CKDoc doc;
};

// Appends delay operations of these lengths to the After Working list.
void addDelays(CKSetting& settings, std::initializer_list<int> delays)
{
    for (int delay : delays) {
        // Each operation is a separate heap object that the list holds by pointer. AddTail keeps
        // the order of the arguments, which delaysOf() then reads back.
        auto* op = new CKExtendOp;
        op->m_iType = CKExtendOp::KIND_DELAY;
        op->m_iDelay = delay;
        settings.getNextOps().AddTail(op);
    }
}

// The delays of the After Working list, in order.
std::vector<int> delaysOf(CKSetting& settings)
{
    std::vector<int> out;
    // GetNext returns the element and moves pos on to the next one, so the loop needs no step of
    // its own and ends when pos becomes null.
    for (POSITION pos = settings.getNextOps().GetHeadPosition(); pos != nullptr;)
        out.push_back(static_cast<CKExtendOp*>(settings.getNextOps().GetNext(pos))->m_iDelay);
    return out;
}

// Reads from the Material section only. The default is an empty string, so a missing key or file
// shows up as "" and fails a comparison with a written value.
std::string iniValue(const CString& file, const wchar_t* key)
{
    wchar_t buffer[64] = {};
    GetPrivateProfileStringW(L"Material", key, L"", buffer, 64, file.GetString());
    return CString(buffer).ToUtf8();
}

} // namespace

TEST(CutMaterialDlg, LinkageRadiosRangeAndTheFile)
{
    Program p;
    SimLink link;
    CKDevice* d = p.current(newSimDevice(link.sim.port(), L"other"));
    Answers answers;
    using C = CKCutMaterialDlg;
    {
        C dlg(&p.settings, &p.doc, nullptr);
        dlg.init(); // no record: the dialog's own defaults
        EXPECT_EQ(dlg.getCheck(C::ID_BOTH), 1);
        // Z and X exclude each other: each click clears the other box. Choosing Y clears U in the
        // same way, which is read from the member here and from the file further down.
        dlg.click(C::ID_USE_X);
        EXPECT_EQ(dlg.getCheck(C::ID_USE_Z), 0);
        dlg.click(C::ID_USE_Z);
        EXPECT_EQ(dlg.getCheck(C::ID_USE_X), 0);
        dlg.click(C::ID_USE_Y);
        EXPECT_EQ(dlg.m_iUseU, 0);
        // The radios stand for a number in the record, the right one for 2. Choosing it must also
        // clear the radio that was set by default.
        dlg.click(C::ID_RIGHT);
        EXPECT_EQ(dlg.m_iLightHead, 2);
        EXPECT_EQ(dlg.getCheck(C::ID_BOTH), 0);
        EXPECT_EQ(dlg.getCheck(C::ID_RIGHT), 1);
        // 299 lies just below the lower limit of 300, so OK shows the range and the dialog stays
        // open for another try.
        dlg.typeText(C::ID_SPEED, L"299");
        dlg.click(IDOK);
        EXPECT_EQ(dlg.getResult(), platform::CDialogModel::RESULT_OPEN);
        ASSERT_EQ(answers.boxes.size(), 1u);
        EXPECT_EQ(answers.boxes[0], "Please enter a number between 300 and 50000.");
        // The file gets this value with three decimals, 4500.500, while the edit of a reopened
        // dialog shows 4500.5.
        dlg.typeText(C::ID_SPEED, L"4500.5");
        dlg.click(IDOK);
        EXPECT_EQ(dlg.getResult(), IDOK);
        EXPECT_FALSE(dlg.ranMovePlat());
    }
    // The dialog writes below the folder of the device, so the path is built from the device's
    // record in the same way.
    const CString file = CKDevice::folderOf(d->getFolder()) + CKCutMaterialPara::FILE_NAME;
    EXPECT_EQ(iniValue(file, L"UseY"), "1");
    EXPECT_EQ(iniValue(file, L"UseU"), "0");
    EXPECT_EQ(iniValue(file, L"LightHead"), "2");
    EXPECT_EQ(iniValue(file, L"RunSpeed"), "4500.500");
    // Every device keeps the edit in its record; reopening shows it.
    ASSERT_NE(d->getCutMaterialPara(), nullptr);
    EXPECT_DOUBLE_EQ(d->getCutMaterialPara()->m_dRunSpeed, 4500.5);
    C again(&p.settings, &p.doc, nullptr);
    again.init();
    EXPECT_EQ(again.getText(C::ID_SPEED).ToUtf8(), "4500.5");
    EXPECT_FALSE(link.sim.saw("file 1 \"MovePlat\" 0 complete"));

    // A head value of 3 checks no light-out radio.
    d->getCutMaterialPara()->m_iLightHead = 3;
    C three(&p.settings, &p.doc, nullptr);
    three.init();
    EXPECT_EQ(three.getCheck(C::ID_BOTH) + three.getCheck(C::ID_LEFT) + three.getCheck(C::ID_RIGHT), 0);
}

TEST(CutMaterialDlg, FailedWriteKeepsTheDialogOpen)
{
    Program p;
    // No simulator runs in this test, so the port is only a filler: the write fails before
    // anything would need a connection.
    CKDevice* d = p.current(newSimDevice(1, L"other"));
    // The device folder's place is taken by a file.
    const CString folder = CKDevice::folderOf(d->getFolder());
    // Only the parent directories are made. The plain file written next takes the folder's own
    // name, so the folder cannot be created and the ini file has nowhere to go.
    std::filesystem::create_directories(std::filesystem::path(platform::mapPath(folder.GetString())).parent_path());
    std::ofstream(platform::mapPath(folder.GetString())) << "x";
    Answers answers;
    CKCutMaterialDlg dlg(&p.settings, &p.doc, nullptr);
    dlg.init();
    dlg.click(IDOK);
    EXPECT_EQ(dlg.getResult(), platform::CDialogModel::RESULT_OPEN);
    ASSERT_EQ(answers.boxes.size(), 1u);
    const std::string file = platform::mapPath((folder + CKCutMaterialPara::FILE_NAME).GetString());
    // rfind with position 0 finds the text only at the very start, so this is a prefix test.
    // Whatever the message adds after the file name is left open.
    EXPECT_EQ(answers.boxes[0].rfind("Fail to create file " + file, 0), 0u) << answers.boxes[0];
}

TEST(CutMaterialDlg, MovePlatReachesTheControllerOnGTorqOnly)
{
    Program p;
    SimLink link;
    // The type 68140000 is what sets this device apart from the one in the first test, where OK
    // ran no MovePlat.
    CKDevice* d = p.current(newSimDevice(link.sim.port(), L"g", 68140000));
    // The cast confirms that a device of this type carries the advanced settings this test has to
    // change. With another kind of settings the test stops at the assertion.
    auto* twy = dynamic_cast<CKTWYAdvancedSetting*>(d->getAdvancedSetting());
    ASSERT_NE(twy, nullptr);
    twy->m_iCutModel = 1;
    Answers answers;
    CKCutMaterialDlg dlg(&p.settings, &p.doc, nullptr);
    dlg.init();
    dlg.typeText(CKCutMaterialDlg::ID_LENGTH, L"250");
    dlg.click(IDOK);
    EXPECT_EQ(dlg.getResult(), IDOK);
    EXPECT_TRUE(dlg.ranMovePlat());
    // The flag in the dialog only tells that the run was made. Waiting for the simulator shows
    // that the job arrived, and only then is it sound to count that exactly one was sent.
    EXPECT_TRUE(link.sim.waitFor("job 1 ok"));
    EXPECT_EQ(link.sim.count("file 1 \"MovePlat\""), 1u);
    EXPECT_DOUBLE_EQ(d->getCutMaterialPara()->m_dCutDist, 250.0);
}

TEST(ZCalibration, RatiosAndTheTestJob)
{
    Program p;
    SimLink link;
    CKDevice* d = p.current(newSimDevice(link.sim.port(), L"gu", 70140000));
    ASSERT_NE(d->getMotor(CKDevice::AXIS_Z), nullptr);
    // A round value to scale: the calibration multiplies it by the ratio, so 0.99 gives 49.5 in
    // m_dRealZRl.
    d->getMotor(CKDevice::AXIS_Z)->m_dRl = 50.0;
    using Z = CKZCalibration;
    Z dlg(&p.settings);
    dlg.init();
    EXPECT_EQ(dlg.getText(Z::ID_RATIO).ToUtf8(), "1.000");
    // The ratio is the fact length over the test length. The results fit a default test length of
    // 200: 198 / 200 = 0.99, shown with three decimals.
    dlg.typeText(Z::ID_FACT_LENGTH, L"198");
    dlg.click(Z::ID_CALCULATE);
    EXPECT_EQ(dlg.getText(Z::ID_RATIO).ToUtf8(), "0.990");
    EXPECT_DOUBLE_EQ(d->m_dZRlRatio, 0.99);
    EXPECT_DOUBLE_EQ(d->m_dRealZRl, 0.99 * 50.0);
    // A fact length of 0 changes nothing.
    dlg.typeText(Z::ID_FACT_LENGTH, L"0");
    dlg.click(Z::ID_CALCULATE);
    EXPECT_DOUBLE_EQ(d->m_dZRlRatio, 0.99);
    // A test length below 0.01 mm runs nothing.
    dlg.typeText(Z::ID_TEST_LENGTH, L"0.005");
    dlg.click(Z::ID_TEST);
    EXPECT_EQ(dlg.testRuns(), 0);

    // Without a Z motor only the ratio changes.
    CKDevice* flat = p.current(newSimDevice(link.sim.port(), L"flat"));
    flat->setMotor(CKDevice::AXIS_Z, nullptr);
    // Noted before the calculation, because without a Z motor there is no value to scale and this
    // one has to stay as it is.
    const double real = flat->m_dRealZRl;
    Z other(&p.settings);
    other.init();
    // The sign is dropped: -100 against 200 gives a ratio of 0.5, not -0.5.
    other.typeText(Z::ID_FACT_LENGTH, L"-100");
    other.click(Z::ID_CALCULATE);
    EXPECT_DOUBLE_EQ(flat->m_dZRlRatio, 0.5);
    EXPECT_DOUBLE_EQ(flat->m_dRealZRl, real);
}

TEST(SysTestDlg, CallTable)
{
    Program p;
    rdcam::resetVirtualController();
    auto* rd = new CKDevice(54220000, CString(L"rd"));
    rd->setIpAddress(192u << 24 | 168u << 16 | 10u << 8 | 100u);
    p.current(rd);
    Answers answers;
    std::vector<std::string> calls;
    // A fixed number of decimals makes the logged calls exact text, such as 50.000, so whole lines
    // can be compared.
    rdcam::setCallLogDecimals(3);
    rdcam::setCallLog([&](const std::string& line) { calls.push_back(line); });
    using S = CSysTestDlg;
    S dlg(rd);
    dlg.init();
    // The three positions are set before the first row reads them. They appear again in the
    // position text checked after the loop, with three decimals each.
    ASSERT_TRUE(rdcam::setVirtualAxes(1.5, 2.25, -3));
    // The two parameters are the ones the Z and X moves read before they start. With 0 stored, Z
    // plus goes out as -100; with 1 stored, X minus goes out as -100.
    ASSERT_TRUE(rdcam::setVirtualParameter(524, 0));
    ASSERT_TRUE(rdcam::setVirtualParameter(12, 1));
    // The rows are steps of one session and cannot be reordered. The light-move box set in the
    // fourth row stays on, which adds the two power calls and changes the last move argument from
    // 2 to 3.
    const struct {
        std::function<void()> act;
        std::vector<std::string> calls;
    } rows[] = {
        {[&] { dlg.click(S::ID_READIN); },
         {"rd RD_Open 1 0 \"192.168.10.100\"", "rd RD_GetAxisPos 1", "rd RD_GetAxisPos 2", "rd RD_GetAxisPos 3",
          "rd RD_Close"}},
        {[&] { dlg.click(S::ID_HOME_Z); },
         {"rd RD_Open 1 0 \"192.168.10.100\"", "rd RD_GetMachineStauts", "rd RD_HomeZ", "rd RD_Close"}},
        {[&] { dlg.click(S::ID_Z_PLUS); },
         {"rd RD_Open 1 0 \"192.168.10.100\"", "rd RD_GetMachineStauts", "rd RD_UploadVendorPara",
          "rd RD_GetMachinePara 524", "rd RD_SetEngVel 50.000", "rd RD_AxisMove 3 -100.000 0.000 2", "rd RD_Close"}},
        {[&] {
             dlg.click(S::ID_LIGHT_MOVE);
             dlg.typeText(S::ID_POWER, L"40");
             dlg.click(S::ID_X_MINUS);
         },
         {"rd RD_Open 1 0 \"192.168.10.100\"", "rd RD_GetMachineStauts", "rd RD_UploadVendorPara",
          "rd RD_GetMachinePara 12", "rd RD_SetEngVel 50.000", "rd RD_ExSetMinPower 40.000 40.000 1",
          "rd RD_ExSetMaxPower 40.000 40.000 1", "rd RD_AxisMove 1 -100.000 0.000 3", "rd RD_Close"}},
        {[&] { dlg.pulseDown(); }, {"rd RD_Open 1 0 \"192.168.10.100\"", "rd RD_KeyDown 24"}},
        {[&] { dlg.releaseHeldKey(); }, {"rd RD_KeyUp 8", "rd RD_Close"}},
        {[&] { dlg.pulseUp(); }, {}},
    };
    for (const auto& row : rows) {
        // Emptied before each step, so a row's list has to match everything that step sends, in
        // order and with nothing extra.
        calls.clear();
        row.act();
        EXPECT_EQ(calls, row.calls) << (row.calls.empty() ? "" : row.calls.back());
    }
    EXPECT_EQ(dlg.getText(S::ID_POSITION).ToUtf8(), "X=1.500, Y=2.250, Z=-3.000");
    EXPECT_TRUE(answers.boxes.empty());

    // A power of 100 is refused; a busy controller moves nothing; a held
    // key is released when the dialog closes.
    dlg.typeText(S::ID_POWER, L"100");
    calls.clear();
    dlg.click(S::ID_Y_PLUS);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "rd RD_AxisMove 2 100.000 0.000 3"), 0);
    ASSERT_FALSE(answers.boxes.empty());
    EXPECT_EQ(answers.boxes.back(), "Please enter a number between 1 and 99.");
    dlg.typeText(S::ID_POWER, L"50");
    ASSERT_TRUE(rdcam::setVirtualStatus(1));
    dlg.click(S::ID_HOME_XY);
    EXPECT_EQ(answers.boxes.back(), "Systems is running");
    ASSERT_TRUE(rdcam::setVirtualStatus(0));
    dlg.pulseDown();
    // Cleared after the key goes down, so the log holds only what closing the dialog does: key up
    // first, then the close of the connection.
    calls.clear();
    dlg.click(IDCANCEL);
    EXPECT_EQ(calls, (std::vector<std::string>{"rd RD_KeyUp 8", "rd RD_Close"}));
    // The log function refers to the local vector calls and the controller is shared by the tests,
    // so the log is removed and the state reset before this test returns.
    rdcam::setCallLog(nullptr);
    rdcam::setCallLogDecimals(-1);
    rdcam::resetVirtualController();
}

TEST(ExtendDialogs, EditorValuesAndLayout)
{
    using O = CKExtendOperationDlg;
    Answers answers;
    CKExtendOp op;
    O dlg(&op, false);
    dlg.init();
    EXPECT_EQ(dlg.getText(O::ID_VALUE_CAPTION).ToUtf8(), "Port");
    // Typing alone checks nothing; the range is tested when the edit is left. The value 3 is above
    // the limit of 2, so a box appears and the field falls back to 1.
    dlg.typeText(O::ID_VALUE, L"3");
    dlg.leave(O::ID_VALUE);
    ASSERT_EQ(answers.boxes.size(), 1u);
    EXPECT_EQ(answers.boxes[0], "Please input a number between  1 and 2");
    EXPECT_EQ(dlg.getText(O::ID_VALUE).ToUtf8(), "1");
    dlg.click(O::ID_AXIS_MOVE);
    EXPECT_EQ(dlg.getText(O::ID_UNIT).ToUtf8(), "mm");
    EXPECT_TRUE(dlg.isVisible(O::ID_AUTO_FEED));
    EXPECT_FALSE(dlg.isVisible(O::ID_REVERSE));
    // With automatic feed on there is no distance to enter, so the value edit is disabled and
    // Reverse appears. The second click undoes this, which the typing of 12.34 below relies on.
    dlg.click(O::ID_AUTO_FEED);
    EXPECT_FALSE(dlg.isEnabled(O::ID_VALUE));
    EXPECT_TRUE(dlg.isVisible(O::ID_REVERSE));
    dlg.click(O::ID_AUTO_FEED);
    dlg.typeText(O::ID_VALUE, L"12.34");
    dlg.leave(O::ID_VALUE);
    // The radios count from 1 and the stored index from 0, so the third radio gives an axis index
    // of 2.
    dlg.click(O::ID_RADIO_3);
    // OK copies the fields into op, the object passed to the constructor, so the results are read
    // from op and not from the dialog.
    dlg.click(IDOK);
    EXPECT_EQ(dlg.getResult(), IDOK);
    EXPECT_EQ(op.m_iType, CKExtendOp::KIND_AXIS_MOVE);
    EXPECT_DOUBLE_EQ(op.m_dAxisMoveDist, 12.34);
    EXPECT_EQ(op.m_iAxisIndex, 2);
    dlg.click(O::ID_DELAY);
    EXPECT_FALSE(dlg.isVisible(O::ID_RADIO_1));
}

TEST(ExtendDialogs, ListsMovesLoadsAndCancel)
{
    Program p;
    using E = CKExtendSettingDlg;
    Answers answers;
    E dlg(&p.settings);
    dlg.init();
    // Takes the text in the second cell of each row, since the first cell holds the row number.
    auto names = [&](int list) {
        std::vector<std::string> out;
        for (const auto& row : dlg.rows(list))
            out.push_back(row.cells[1].text.ToUtf8());
        return out;
    };
    // A new operation cancelled leaves nothing behind (the editor is
    // cancelled by the hook).
    dlg.click(E::ID_ADD_PRE);
    EXPECT_TRUE(p.settings.getPreOps().IsEmpty());
    // One answer is used for each load, in this order. The two buzzer loads are accepted and
    // append three operations each, which makes six; the refused RGD load adds nothing to either
    // list.
    answers.questions = {IDYES, IDYES, IDNO};
    dlg.click(E::ID_LOAD_BUZZER);
    dlg.click(E::ID_LOAD_BUZZER);
    dlg.click(E::ID_LOAD_RGD);
    EXPECT_EQ(p.settings.getNextOps().GetCount(), 6);
    EXPECT_EQ(p.settings.getPreOps().GetCount(), 0);
    dlg.click(E::ID_CLEAR_NEXT);
    answers.questions = {IDYES};
    dlg.click(E::ID_LOAD_BUZZER);
    EXPECT_EQ(names(E::ID_NEXT_LIST), (std::vector<std::string>{"Buzzer on", "1000ms", "Buzzer off"}));
    // The row is taken out first and then put in at the target index, so a move from 0 to 2 in a
    // list of three ends in the last place.
    dlg.moveItem(E::ID_NEXT_LIST, 0, 2);
    EXPECT_EQ(names(E::ID_NEXT_LIST), (std::vector<std::string>{"1000ms", "Buzzer off", "Buzzer on"}));
    // A move onto itself and a move from a row that does not exist both leave the list alone. A
    // target above the top, as in the next move, is brought to the first place instead.
    dlg.moveItem(E::ID_NEXT_LIST, 1, 1);
    dlg.moveItem(E::ID_NEXT_LIST, 5, 0);
    EXPECT_EQ(names(E::ID_NEXT_LIST), (std::vector<std::string>{"1000ms", "Buzzer off", "Buzzer on"}));
    dlg.moveItem(E::ID_NEXT_LIST, 2, -4);
    EXPECT_EQ(names(E::ID_NEXT_LIST), (std::vector<std::string>{"Buzzer on", "1000ms", "Buzzer off"}));
    dlg.beginDrag(E::ID_NEXT_LIST, 0);
    // The rows start at 0, 16 and 32, so a cursor at 40 is over the third one and the first row
    // ends up last.
    dlg.dropAt({0, 16, 32}, 40);
    EXPECT_EQ(names(E::ID_NEXT_LIST), (std::vector<std::string>{"1000ms", "Buzzer off", "Buzzer on"}));
    dlg.deleteOperation(E::ID_NEXT_LIST, 1);
    EXPECT_EQ(names(E::ID_NEXT_LIST), (std::vector<std::string>{"1000ms", "Buzzer on"}));
    // The rows are numbered again after the deletion: "Buzzer on" was third and is now 2.
    EXPECT_EQ(dlg.rows(E::ID_NEXT_LIST)[1].cells[0].text.ToUtf8(), "2");
}

TEST(ExtendDialogs, MoveTableKeepsTheSettingsOrder)
{
    // Five operations A..E in "Before Working"; each case starts afresh.
    const struct {
        // Both indexes count from 0, and the target is the place after the row has been taken out.
        // For 1 to 3, removing B leaves ACDE, and putting it in at 3 gives ACDBE.
        int from;
        int to;
        const char* order;
    } cases[] = {
        {3, 1, "ADBCE"},  // up
        {1, 3, "ACDBE"},  // down
        {4, 0, "EABCD"},  // to the top
        {0, 4, "BCDEA"},  // to the bottom
        {2, 2, "ABCDE"},  // onto itself
        {1, 9, "ACDEB"},  // beyond the end: the last place
        {3, -2, "DABCE"}, // above the top: the first place
        {5, 0, "ABCDE"},  // no such row
        {-1, 2, "ABCDE"}, // no such row
    };
    for (const auto& c : cases) {
        Program p;
        using E = CKExtendSettingDlg;
        // A reference to the settings' own list. The order is read from it after the move without
        // pressing OK, so the dialog has to work on this list directly and not on a copy.
        CObList& ops = p.settings.getPreOps();
        for (const wchar_t* name : {L"A", L"B", L"C", L"D", L"E"}) {
            auto* op = new CKExtendOp;
            op->m_iType = CKExtendOp::KIND_DELAY;
            ASSERT_TRUE(op->setName(name));
            ops.AddTail(op);
        }
        E dlg(&p.settings);
        dlg.init();
        dlg.moveItem(E::ID_PRE_LIST, c.from, c.to);
        std::string order;
        for (POSITION pos = ops.GetHeadPosition(); pos != nullptr;)
            order += static_cast<CKExtendOp*>(ops.GetNext(pos))->getName().ToUtf8();
        EXPECT_EQ(order, c.order) << c.from << " to " << c.to;
        // The rows follow the list: numbered from 1, each carrying its
        // operation, the number in a check cell.
        const auto& rows = dlg.rows(E::ID_PRE_LIST);
        ASSERT_EQ(rows.size(), 5u);
        POSITION pos = ops.GetHeadPosition();
        for (size_t i = 0; i < rows.size(); ++i) {
            // GetNext returns the operation and moves on, so rows and list are walked in step.
            // Comparing pointers shows that each row still belongs to its own operation and not
            // just to one with the same text.
            EXPECT_EQ(rows[i].data, reinterpret_cast<DWORD_PTR>(ops.GetNext(pos)));
            EXPECT_EQ(rows[i].cells[0].text.ToUtf8(), std::to_string(i + 1));
            EXPECT_EQ(rows[i].cells[0].check, 0);
        }
    }
}

TEST(ExtendDialogs, DragHoverCancelAndDrop)
{
    Program p;
    using E = CKExtendSettingDlg;
    addDelays(p.settings, {1, 2, 3});
    auto delays = [&] { return delaysOf(p.settings); };
    E dlg(&p.settings);
    dlg.init();
    // The rows are 18 apart here and the first starts at 20, not 0. The cursor at 51 counts as row
    // 2 although the third top is 56, since 51 / 18 gives 2; taking the last top above the cursor
    // would give row 1.
    const std::vector<int> tops{20, 38, 56};
    // While moving, the row under the cursor is tracked and the dragged
    // row keeps the selection; a given-up drag moves nothing.
    dlg.beginDrag(E::ID_NEXT_LIST, 0);
    dlg.dragTo(tops, 51);
    EXPECT_EQ(dlg.hoverRow(), 2);
    EXPECT_EQ(dlg.getSel(E::ID_NEXT_LIST), 0);
    dlg.cancelDrag();
    EXPECT_FALSE(dlg.isDragging());
    // The drag has already been given up, so this drop has no row to move and the order must stay.
    dlg.dropAt(tops, 51);
    EXPECT_EQ(delays(), (std::vector<int>{1, 2, 3}));
    // Dropped on the last row: the first goes to the bottom.
    dlg.beginDrag(E::ID_NEXT_LIST, 0);
    dlg.dropAt(tops, 51);
    EXPECT_FALSE(dlg.isDragging());
    EXPECT_EQ(delays(), (std::vector<int>{2, 3, 1}));
}

TEST(ExtendDialogs, DropRow)
{
    // The results fit the cursor divided by the row distance, counted from the first row not
    // scrolled off above. For tops -16, 0, 16, 32 and y = 20, 20 / 16 is 1 and one row is hidden,
    // which gives 2. A cursor far below, such as 999, lands on the last row, and a list with a
    // single row gives 0.
    const struct {
        std::vector<int> tops;
        int y;
        int row;
    } rows[] = {
        {{0, 16, 32}, 0, 0},   {{0, 16, 32}, 20, 1},  {{0, 16, 32}, 31, 1}, {{0, 16, 32}, 47, 2},
        {{0, 16, 32}, 999, 2}, {{0, 16, 32}, 8, 0},   {{-16, 0, 16, 32}, 20, 2}, {{-32, -16}, 3, 0},
        {{5}, 100, 0},
    };
    for (const auto& r : rows)
        EXPECT_EQ(CKExtendSettingDlg::dropRow(r.tops, r.y), r.row) << r.y;
}

TEST(ZCalibration, OpensFromTheMotorPage)
{
    Program p;
    CKDevice* d = p.current(newSimDevice(1, L"gu", 70140000));
    // With this value a ratio of 0.5 must give exactly 20.
    d->getMotor(CKDevice::AXIS_Z)->m_dRl = 40.0;
    CKMotorsettingdlg page(&p.settings, d);
    page.init();
    ASSERT_TRUE(page.isEnabled(CKMotorsettingdlg::ID_CALIBRATE));
    // The script has to be in place before the button is clicked, since the modal dialog opens and
    // ends inside that click. The handler plays the user: it types the length, calculates and
    // closes.
    platform::DialogScript script;
    script.answer(platform::DialogKind::Modal, [](platform::DialogRequest& r) {
        EXPECT_EQ(r.resourceId, IDD_Z_CALIBRATION);
        r.model->typeText(CKZCalibration::ID_FACT_LENGTH, L"100");
        r.model->click(CKZCalibration::ID_CALCULATE);
        r.model->click(IDOK);
        platform::DialogAnswer a;
        a.result = IDOK;
        return a;
    });
    page.click(CKMotorsettingdlg::ID_CALIBRATE);
    // No dialog other than the calibration may have opened. The ratio and the scaled value are
    // read from the device, as the calibration writes them there.
    EXPECT_EQ(script.unexpected(), 0u);
    EXPECT_DOUBLE_EQ(d->m_dZRlRatio, 0.5);
    EXPECT_DOUBLE_EQ(d->m_dRealZRl, 20.0);
}

// The right button picks the row the menu acts on: over a row that row is
// selected and the menu's command acts on it; on the empty space no row is
// selected and no menu opens. Moved rows keep the selection, a deleted one
// takes it with it.
TEST(ExtendDialogs, TheRowMenuActsOnTheRowTheRightButtonSelects)
{
    Program p;
    using E = CKExtendSettingDlg;
    addDelays(p.settings, {1, 2, 3, 4});
    auto delays = [&] { return delaysOf(p.settings); };
    E dlg(&p.settings);
    dlg.init();
    platform::DialogScript script;
    dlg.select(E::ID_NEXT_LIST, 1);
    // The empty space: the selection goes, no menu.
    EXPECT_EQ(dlg.pressRightButton(E::ID_NEXT_LIST, -1), -1);
    EXPECT_EQ(dlg.getSel(E::ID_NEXT_LIST), -1);
    // Selected again so that the menu call on the empty space starts from a chosen row. Even then
    // no menu may open, which the empty list of shown dialogs confirms.
    dlg.select(E::ID_NEXT_LIST, 1);
    dlg.contextMenu(E::ID_NEXT_LIST, -1);
    EXPECT_TRUE(script.shown().empty());
    EXPECT_EQ(delays(), (std::vector<int>{1, 2, 3, 4}));
    // (row clicked, command, delays, selected row)
    struct Step {
        int row;
        int command;
        std::vector<int> delays;
        int sel;
    };
    // The steps build on each other. Row 2 of 1, 2, 3, 4 goes to the top and gives 3, 1, 2, 4; row
    // 1 of that goes to the bottom and gives 3, 2, 4, 1. Command 0 is a menu closed without a
    // choice, so only the selection moves to row 0. Deleting row 2 removes the 4 and leaves
    // nothing selected.
    for (const Step& s : {Step{2, E::CMD_TOP, {3, 1, 2, 4}, 0}, Step{1, E::CMD_BOTTOM, {3, 2, 4, 1}, 3},
                          Step{0, 0, {3, 2, 4, 1}, 0}, Step{2, E::CMD_DELETE, {3, 2, 1}, -1}}) {
        // The answer is queued first, because the menu opens and is answered within the
        // contextMenu() call.
        script.answerButton(platform::DialogKind::PopupMenu, s.command);
        dlg.contextMenu(E::ID_NEXT_LIST, s.row);
        EXPECT_EQ(delays(), s.delays) << "row " << s.row << " command " << s.command;
        EXPECT_EQ(dlg.getSel(E::ID_NEXT_LIST), s.sel) << "row " << s.row << " command " << s.command;
    }
    // Every queued answer was used, so the menu opened in all four steps, including the one that
    // chose nothing.
    EXPECT_EQ(script.pending(), 0u);
    // Cleared, the list has no selected row left.
    dlg.select(E::ID_NEXT_LIST, 2);
    dlg.click(E::ID_CLEAR_NEXT);
    EXPECT_EQ(dlg.getSel(E::ID_NEXT_LIST), -1);
}
