// The System Setting dialog, the controller-specific tab and its factory,
// and the settings password.
#include "settings_test_support.h"

#include "orvex/machine/console_dialog.h"
#include "orvex/machine/laser_page.h"
#include "orvex/machine/motion_page.h"
#include "orvex/machine/motor_page.h"
#include "orvex/machine/network_page.h"
#include "orvex/machine/op_usp.h"
#include "shapecore/model/exception.h"

#include <csignal>
#include <memory>
#include <set>
#include <sys/resource.h>

namespace fs = std::filesystem;

namespace {

// A page that records what the dialog asks of it.
class FakePage : public IKConsolePage {
public:
    // The log is kept by reference, so it must outlive the page. The pages of one dialog share it,
    // which is what makes the order of calls across pages comparable; the name in front of each
    // entry tells the pages apart.
    FakePage(const char* name, std::vector<std::string>& log) : m_name(name), m_log(log) {}
    platform::CDialogModel* pageModel() override { return &m_model; }
    void setDevice(CKDevice* device) override { m_pDevice = device; }
    void setToFileMode(int flag) override { toFile = flag; }
    // The call is noted before the answer, so a page that refuses still leaves its entry. A log
    // that ends in "laser:validate" therefore means the laser page was asked and the pages after
    // it were not.
    bool validate() override
    {
        note("validate");
        return !refuse;
    }
    void storeToDevice() override { note("store"); }
    // The entry depends on the state of the file at the moment of the call, so a plain "readFile"
    // in a log also proves that the dialog had opened the file before handing it to the page.
    void readFromFile(CKOpUsp& file) override { note(file.isFileOpen() ? "readFile" : "readFile(closed)"); }
    // The entry is written before the throw, so a failing page shows up as the last one asked and
    // whatever is missing after it was skipped by the dialog.
    void readFromController(CKSocketIOJobExporter*, CKArmCmdIO&) override
    {
        note("read");
        if (failRead)
            throw CKException(CString(L"Wrong data"));
    }
    // The file wins over the link, but only together with a nonzero flag. A file passed while the
    // flag is 0 falls through to the link: "write" with a link, "write(nothing)" without one, so a
    // dialog that forgets to set the flag produces a different log.
    void writeParameters(CKSocketIOJobExporter* link, CKOpUsp* file, CKArmCmdIO&) override
    {
        note(file != nullptr && toFile != 0 ? "writeFile" : link != nullptr ? "write" : "write(nothing)");
    }

    // -1 means that no flag has arrived yet. It is nonzero, so a write to a file would still log
    // "writeFile"; tests that care about the flag must compare it with 1 themselves.
    int toFile = -1;
    bool refuse = false;
    bool failRead = false;
    CKDevice* m_pDevice = nullptr;

private:
    void note(const char* what) { m_log.push_back(m_name + ":" + what); }

    std::string m_name;
    std::vector<std::string>& m_log;
    platform::CDialogModel m_model{0};
};

// Every own-controller page of the dialog is a fake while it lives.
class FakePages {
public:
    // Each maker is saved before it is replaced, so the destructor can put it back. The new makers
    // capture this object and the pages write to its log, so it has to be declared before the
    // dialog that uses it and is then destroyed after it.
    FakePages()
    {
        for (auto [slot, name] : kSlots) {
            m_saved.push_back(CKConsoleDlg::pageMaker(slot));
            CKConsoleDlg::registerPageMaker(slot, [this, slot, name](CKSetting*, CKDevice* device) {
                auto page = std::make_unique<FakePage>(name, log);
                page->setDevice(device);
                // The plain pointer must be taken before the move below empties the unique_ptr. It
                // is only a view: the dialog's side owns the page, and a second dialog built under
                // the same object overwrites the entry.
                pages[slot] = page.get();
                return std::unique_ptr<IKConsolePage>(std::move(page));
            });
        }
    }
    // The registry belongs to the class and not to a dialog, so fakes left in it would reach later
    // tests with a pointer to a destroyed object. The saved makers were pushed in the order of
    // kSlots, so the same index finds each pair again.
    ~FakePages()
    {
        for (size_t i = 0; i < std::size(kSlots); ++i)
            CKConsoleDlg::registerPageMaker(kSlots[i].first, m_saved[i]);
    }
    // Swapping returns the entries and leaves the log empty, so each step of a test sees its own
    // calls only. The log object itself stays the same one, which keeps the references held by the
    // pages valid.
    std::vector<std::string> take()
    {
        std::vector<std::string> out;
        out.swap(log);
        return out;
    }

    std::vector<std::string> log;
    std::map<CKConsoleDlg::Slot, FakePage*> pages;

private:
    // The order here ties each slot to its saved maker in m_saved. The order of calls seen in the
    // logs comes from the dialog and not from this table.
    static constexpr std::pair<CKConsoleDlg::Slot, const char*> kSlots[] = {
        {CKConsoleDlg::NETWORK, "network"}, {CKConsoleDlg::MOTOR, "motor"}, {CKConsoleDlg::LASER, "laser"},
        {CKConsoleDlg::MODE, "mode"},       {CKConsoleDlg::MOTION, "motion"}};
    std::vector<CKConsoleDlg::PageMaker> m_saved;
};

using Log = std::vector<std::string>;

// Every test starts from a cleared home folder, so files found later were made by the test itself.
// The hooks are reset afterwards because a test may install lambdas that refer to its own local
// variables.
class Console : public ::testing::Test {
protected:
    void SetUp() override { clearHome(); }
    void TearDown() override { CKConsoleDlg::setAppHooks({}); }
};

// A controller-specific page that says when it was asked.
class FakeSpecial : public CKSpecialDialog {
public:
    explicit FakeSpecial(CKDevice* device) : CKSpecialDialog(0), device(device) {}
    void loadRecord() override {}
    void saveRecord() override { ++saves; }
    void enableControls() override {}
    void readParameters(CKSocketIOJobExporter*, CKArmCmdIO&) override { ++reads; }
    int writeParameters(CKSocketIOJobExporter*, CKOpUsp*, CKArmCmdIO&) override
    {
        ++writes;
        return 1;
    }
    CKDevice* device;
    // The counters are never reset, so an expectation on them is a total since the page was made.
    // They say how often the page was asked, but not when in relation to the logged pages.
    int saves = 0, reads = 0, writes = 0;
};

// The variable exists only so that its initializer runs: the registration happens during static
// initialization and holds for the whole test program. The class name must be the one the factory
// table gives for 68140000, otherwise the fake is never picked.
const bool fakeSpecialRegistered = [] {
    // G-TORQ devices get the fake page in these tests.
    registerSpecificPageMaker("CKGTORQAdvancedeSettingdlg",
                              [](CKSetting*, CKDevice* device) { return new FakeSpecial(device); });
    return true;
}();

// This is the type code used wherever a test needs a device with a controller-specific page;
// 90140000 serves as the one without.
constexpr int GTORQ = 68140000;

// Each node becomes one line with two blanks per level, and " *" marks the selected one: a
// selected device on level 1 reads "  A(90140000) *". The index is cast to int so that a negative
// selection, should there be one, matches no node.
std::vector<std::string> treeText(const CKConsoleDlg& d)
{
    std::vector<std::string> out;
    for (size_t i = 0; i < d.treeNodes().size(); ++i)
        out.push_back(std::string(2 * static_cast<size_t>(d.treeNodes()[i].level), ' ') +
                      d.treeNodes()[i].text.ToUtf8() + (static_cast<int>(i) == d.selectedNode() ? " *" : ""));
    return out;
}

// Tabs are written like the tree nodes but without indentation, so one string comparison checks
// captions, order and the active tab together.
std::vector<std::string> tabsText(const CKConsoleDlg& d)
{
    std::vector<std::string> out;
    for (int i = 0; i < d.tabCount(); ++i)
        out.push_back(d.tabCaption(i).ToUtf8() + (i == d.activeTab() ? " *" : ""));
    return out;
}

} // namespace

TEST(SpecificFactory, TestsInTheirOrder)
{
    // Codes that satisfy several tests take the first of the table.
    const std::pair<int, const char*> cases[] = {
        {58220000, "CKRDOtherdlg"},          // RGD on an RD controller: RD first
        {69230000, "CKRDOtherdlg"},
        {43140000, "CKXABAdvancedSettingDlg"}, {47140000, "CKXABAdvancedSettingDlg"},
        {57140000, "CKFYNSettingDlg"},       {64140000, "CKJOVAdvancedSettingdlg"},
        {58140000, "CKRGXAdvancedSettingDlg"}, {58130000, "CKRGXAdvancedSettingDlg"},
        {65140000, "CKFocusHeadDlg"},        {66140000, "CKUTORQSettingDlg"},
        {68140000, "CKGTORQAdvancedeSettingdlg"}, {70140000, "CKTWYAdvancedSettingDlg"},
        {59140000, "CKUTORQSettingDlg"},     {90140000, nullptr},
        {51140000, nullptr},                 {56140000, nullptr},
    };
    // EXPECT_STREQ takes two null pointers as equal and a null against a string as a failure, so
    // the codes without a page are checked by the same line as the others.
    for (auto [code, name] : cases) {
        CKDevice device(code, CString(L"x"));
        const CKSpecificPageKind* kind = findSpecificPageKind(device);
        EXPECT_STREQ(kind != nullptr ? kind->className : nullptr, name) << code;
    }
}

TEST_F(Console, SpecificPagesPerDevice)
{
    // Two devices share a type code on purpose: pages belong to a device and not to a kind, so A
    // and B must each get their own. C has a code the factory knows no page for.
    CKSetting setting;
    setting.addDevice(new CKDevice(GTORQ, CString(L"A")));
    setting.addDevice(new CKDevice(GTORQ, CString(L"B")));
    setting.addDevice(new CKDevice(90140000, CString(L"C")));
    CKSpecificSetting tab(&setting, nullptr);
    tab.init();
    ASSERT_EQ(tab.pageCount(), 2u) << "a kind without a page gets no entry";
    CKDevice* a = setting.getDevice(0);
    CKDevice* b = setting.getDevice(1);
    // Choosing a device shows its page and hides the one before. The pointer is kept so that
    // returning to A can be told apart from building a fresh page.
    tab.setDevice(a);
    CKSpecialDialog* pageA = tab.shownPage();
    ASSERT_NE(pageA, nullptr);
    EXPECT_TRUE(pageA->isShown());
    tab.setDevice(b);
    EXPECT_FALSE(pageA->isShown());
    tab.setDevice(a);
    EXPECT_EQ(tab.shownPage(), pageA) << "switching back shows the same page";
    tab.setToFileMode(1);
    EXPECT_EQ(tab.findPage(a)->getToFile(), 1);
    EXPECT_EQ(tab.findPage(b)->getToFile(), 1) << "every device's page";
    // A device without a page: nothing forwarded, data exchange true.
    tab.setDevice(setting.getDevice(2));
    // With no page to forward to, the tab gives neutral answers: true for the data exchange, so a
    // caller does not take it for a refusal, and 0 for a write.
    EXPECT_EQ(tab.shownPage(), nullptr);
    EXPECT_TRUE(tab.updatePageData(true));
    CKArmCmdIO io(0);
    EXPECT_EQ(tab.writeParameters(nullptr, nullptr, io), 0);
    tab.removePage(a);
    // Removing a page needs no selection: C is the current device here, and A's page still goes,
    // taking the count from 2 to 1.
    EXPECT_EQ(tab.findPage(a), nullptr);
    EXPECT_EQ(tab.pageCount(), 1u);
}

// A device whose record lost its type code keeps its place in the list
// but is not used: System Setting does not offer it, nor a page for it, and
// it never becomes current.
TEST_F(Console, ADeviceNotUsedIsNotOffered)
{
    // The record is written by hand into the folder of index 1 and holds a name but no type code.
    // Loading it through load(1) gives the damaged device, which is then added second so that its
    // place in the list matches its folder.
    const CString folder = CKDevice::folderOf(1);
    SHCreateDirectoryExW(nullptr, folder.GetString(), nullptr);
    ASSERT_TRUE(
        WritePrivateProfileStringW(L"Deviceinfo", L"Devicename", L"broken", (folder + L"\\Device.ini").GetString()));
    CKSetting setting;
    setting.addDevice(new CKDevice(GTORQ, CString(L"A")));
    auto* broken = new CKDevice;
    broken->load(1);
    ASSERT_TRUE(broken->isDamaged());
    setting.addDevice(broken);
    setting.addDevice(new CKDevice(GTORQ, CString(L"C")));
    setting.renumberDevices();
    // The list is now A, broken, C. The unusable device can be addressed by its index, but both
    // ways of getting at it refuse, and the second also says why, naming index and device.
    EXPECT_FALSE(setting.setCurrentDevice(1));
    CString why;
    EXPECT_EQ(setting.getUsableDevice(1, &why), nullptr);
    EXPECT_NE(why.ToUtf8().find("device 1 \"broken\" is not used: its record "), std::string::npos) << why.ToUtf8();
    CKConsoleDlg dialog(&setting, setting.getDevice(0), 0);
    dialog.init();
    // The nodes are compared by device pointer and not by text, so the page nodes below a device
    // are covered as well as the device's own node.
    for (const CKConsoleDlg::Node& n : dialog.treeNodes())
        EXPECT_NE(n.device, broken) << n.text.ToUtf8();
    CKSpecificSetting tab(&setting, nullptr);
    tab.init();
    EXPECT_EQ(tab.findPage(broken), nullptr);
    EXPECT_EQ(tab.pageCount(), 2u);
    // Removing the device before it does not make it current.
    EXPECT_EQ(setting.removeDevice(0), 1);
    // After A is gone the damaged device sits at index 0 and C at index 1. The current device must
    // be C, so the choice skips over the unusable one and does not simply take the freed place.
    EXPECT_EQ(setting.getCurrentDevice()->getName(), CString(L"C"));
}

TEST_F(Console, EmptyListLeavesOnlyAddAndCancel)
{
    CKSetting setting;
    CKConsoleDlg dialog(&setting, nullptr, 0);
    dialog.init();
    EXPECT_EQ(treeText(dialog), Log{"Device Info"});
    EXPECT_EQ(dialog.tabCount(), 0);
    // The casts give the list one element type: the dialog's enumerators and IDOK differ in type,
    // and a braced list in a loop cannot be deduced from a mix.
    for (int id : {int(CKConsoleDlg::ID_DELETE), int(CKConsoleDlg::ID_READ_ALL), int(CKConsoleDlg::ID_OUTPUT_ALL),
                   int(CKConsoleDlg::ID_APPLY), int(CKConsoleDlg::ID_LOAD_SAVE_FILE), int(IDOK)})
        EXPECT_FALSE(dialog.isEnabled(id)) << id;
    EXPECT_TRUE(dialog.isEnabled(CKConsoleDlg::ID_ADD));
    EXPECT_TRUE(dialog.isEnabled(IDCANCEL));
    // Closing without a device and without a main window: no quit.
    dialog.click(IDCANCEL);
    EXPECT_EQ(dialog.getResult(), IDCANCEL);
    EXPECT_FALSE(dialog.getQuitFlag());
}

TEST_F(Console, QuitFlag)
{
    int closes = 0;
    // The first hook answers whether there is a main window and the second counts requests to
    // close it; the third stays empty. The counter runs through the three blocks below, so each
    // block expects the total so far: 1, then still 1, then 2.
    CKConsoleDlg::setAppHooks({[] { return true; }, [&closes] { ++closes; }, {}});
    {
        CKSetting setting;
        CKConsoleDlg dialog(&setting, nullptr, 0);
        dialog.init();
        dialog.click(IDCANCEL);
        EXPECT_TRUE(dialog.getQuitFlag()) << "no device while the program has a main window";
        EXPECT_EQ(closes, 1);
    }
    {
        // A usable device in the list is enough to leave by Cancel without quitting, even with a
        // main window present, so the count of closes does not move.
        CKSetting setting;
        setting.addDevice(new CKDevice(90140000, CString(L"A")));
        setting.renumberDevices();
        CKConsoleDlg dialog(&setting, nullptr, 0);
        dialog.init();
        dialog.click(IDCANCEL);
        EXPECT_FALSE(dialog.getQuitFlag());
        EXPECT_EQ(closes, 1);
    }
    {
        // A device that is not in the list cannot be made current.
        CKSetting setting;
        setting.addDevice(new CKDevice(90140000, CString(L"A")));
        // The stray has the same type code as the listed device, so only its absence from the list
        // can make the difference. OK raises the quit flag yet leaves the dialog open, and Cancel
        // is then what ends it; the two clicks together add one close.
        CKDevice stray(90140000, CString(L"S"));
        CKConsoleDlg dialog(&setting, &stray, 0);
        dialog.init();
        dialog.click(IDOK);
        EXPECT_TRUE(dialog.getQuitFlag());
        EXPECT_EQ(dialog.getResult(), platform::CDialogModel::RESULT_OPEN) << "OK keeps the dialog open";
        dialog.click(IDCANCEL);
        EXPECT_TRUE(dialog.getQuitFlag());
        EXPECT_EQ(closes, 2);
    }
}

TEST_F(Console, TreeTabsAndStartPage)
{
    CKSetting setting;
    setting.addDevice(new CKDevice(90140000, CString(L"A")));
    setting.addDevice(new CKDevice(51220000, CString(L"R")));
    setting.renumberDevices();
    // The start page is a zero-based tab index. For device A the tabs are Basic 0, Motion 1,
    // Communication 2, Laser 3, Option 4 and Firmware 5, hence the star on Firmware below.
    CKConsoleDlg dialog(&setting, nullptr, 5);
    dialog.init();
    EXPECT_EQ(treeText(dialog), (Log{"Device Info", "  A(90140000) *", "    Basic", "    Motion", "    Communication",
                                     "    Laser", "    Option", "    Firmware", "    Others", "  R(51220000)",
                                     "    Basic", "    Motion", "    Communication", "    Laser", "    Firmware",
                                     "    User parameters"}));
    EXPECT_EQ(tabsText(dialog),
              (Log{"Basic", "Motion", "Communication", "Laser", "Option", "Firmware *", "Others"}));
    // A page node of the RD device: its family's tabs, that tab, that device.
    dialog.select(CKConsoleDlg::ID_TREE, 9 + 1 + 4);
    // Node 9 is device R and its first page is node 10, so node 14 is its fifth page, Firmware.
    // This family has no Option tab, which puts Firmware at tab 4 here and at 5 for A: a tab index
    // must not be carried over between families.
    EXPECT_EQ(tabsText(dialog), (Log{"Basic", "Motion", "Communication", "Laser", "Firmware *", "User parameters"}));
    EXPECT_EQ(dialog.getDevice(), setting.getDevice(1));
    // The buttons for transferring everything are hidden for an RD device and return as soon as a
    // device of the other family is selected, as the check after the next selection shows.
    EXPECT_FALSE(dialog.isVisible(CKConsoleDlg::ID_READ_ALL));
    EXPECT_FALSE(dialog.isVisible(CKConsoleDlg::ID_OUTPUT_ALL));
    EXPECT_FALSE(dialog.isVisible(CKConsoleDlg::ID_LOAD_SAVE_FILE));
    dialog.select(CKConsoleDlg::ID_TREE, 1 + 2);
    // Node 3 is A's second page, Motion. One selection in the tree changes device, tab set and
    // active tab together.
    EXPECT_EQ(dialog.getDevice(), setting.getDevice(0));
    EXPECT_EQ(tabsText(dialog)[1], "Motion *");
    EXPECT_TRUE(dialog.isVisible(CKConsoleDlg::ID_READ_ALL));
    // The motion tab's page is the device's motion page.
    auto* motion = dynamic_cast<CKMotionParaDlg*>(dialog.shownPage());
    ASSERT_NE(motion, nullptr);
    EXPECT_EQ(motion->getDevice(), setting.getDevice(0));
}

TEST_F(Console, ApplyAndOkOrders)
{
    // The fakes must be in place before the dialog is built, because the dialog gets its pages
    // from the registered makers, and they must outlive it because its pages write to their log.
    FakePages fakes;
    CKSetting setting;
    setting.addDevice(new CKDevice(GTORQ, CString(L"A")));
    setting.renumberDevices();
    CKConsoleDlg dialog(&setting, nullptr, 0);
    dialog.init();
    // Whatever building the dialog has logged is dropped here, so the next comparison holds only
    // the calls made by the click.
    fakes.take();
    auto* special = dynamic_cast<FakeSpecial*>(dialog.specific().shownPage());
    ASSERT_NE(special, nullptr);
    dialog.click(CKConsoleDlg::ID_APPLY);
    // Every page is validated before the first one stores. If validating and storing alternated, a
    // refusal by a later page would leave the device with part of the edits.
    EXPECT_EQ(fakes.take(), (Log{"network:validate", "motor:validate", "laser:validate", "mode:validate",
                                 "motion:validate", "network:store", "motor:store", "laser:store", "mode:store",
                                 "motion:store"}));
    EXPECT_EQ(special->saves, 1);
    EXPECT_FALSE(fs::exists(homeFolder() / "ini" / "Device" / "0" / "Device.ini")) << "Apply writes nothing";
    // A refusal ends validation and keeps the dialog open on OK.
    fakes.pages[CKConsoleDlg::LASER]->refuse = true;
    dialog.click(IDOK);
    // The laser page is the third asked and refuses, so mode and motion are not asked and no page
    // stores. The dialog stays open with the typed values.
    EXPECT_EQ(fakes.take(), (Log{"network:validate", "motor:validate", "laser:validate"}));
    EXPECT_EQ(dialog.getResult(), platform::CDialogModel::RESULT_OPEN);
    fakes.pages[CKConsoleDlg::LASER]->refuse = false;
    // Once nothing refuses, the same dialog accepts OK. Unlike Apply before it, this also writes
    // the device file, which did not exist until now.
    dialog.click(IDOK);
    EXPECT_EQ(dialog.getResult(), IDOK);
    EXPECT_TRUE(fs::exists(homeFolder() / "ini" / "Device" / "0" / "Device.ini")) << "OK saves the device";
}

TEST_F(Console, TransferOrders)
{
    setPassword();
    FakePages fakes;
    Sim sim;
    CKAlwaysReachable reach;
    // The class keeps a pointer to this local object as its default, so the pointer has to be
    // cleared at the end of the test before the object goes out of scope.
    CKSocketIOJobExporter::setDefaultReachability(&reach);
    CKSetting setting;
    setting.addDevice(newSimDevice(sim.port(), L"A", GTORQ));
    setting.renumberDevices();
    CKConsoleDlg dialog(&setting, nullptr, 0);
    dialog.init();
    auto* special = dynamic_cast<FakeSpecial*>(dialog.specific().shownPage());
    ASSERT_NE(special, nullptr);
    Answers answers;
    answers.password = L"secret";
    answers.havePassword = true;
    fakes.take();

    // Reading asks the pages in the order of the slots, without validating first, since the values
    // on screen are about to be replaced.
    dialog.click(CKConsoleDlg::ID_READ_ALL);
    EXPECT_EQ(fakes.take(), (Log{"network:read", "motor:read", "laser:read", "mode:read", "motion:read"}));
    EXPECT_EQ(special->reads, 1);

    dialog.click(CKConsoleDlg::ID_OUTPUT_ALL);
    Log log = fakes.take();
    // The click validates the five pages first, one entry each. They are cut off so that the
    // comparison covers the transfer alone.
    log.erase(log.begin(), log.begin() + 5);  // the validation
    // The mode page is stored into the device in its turn while the others write to the link.
    // Changing this to a write would send settings that are meant to stay on this side.
    EXPECT_EQ(log, (Log{"network:write", "motor:write", "laser:write", "mode:store", "motion:write"}))
        << "the mode settings are not sent";
    EXPECT_EQ(special->writes, 1);
    EXPECT_EQ(special->saves, 1);

    // A failed read ends the reads after it and is shown.
    fakes.pages[CKConsoleDlg::LASER]->failRead = true;
    // Old messages are cleared so that the last box, checked below, can only come from this read.
    answers.boxes.clear();
    dialog.click(CKConsoleDlg::ID_READ_ALL);
    // The laser page logs its call and then throws. The exception ends the loop, so mode and
    // motion keep what they had, and its text reaches the operator as a message box.
    EXPECT_EQ(fakes.take(), (Log{"network:read", "motor:read", "laser:read"}));
    EXPECT_EQ(answers.boxes.back(), "Wrong data");
    fakes.pages[CKConsoleDlg::LASER]->failRead = false;

    // With Load/Save File: every page's flag, then the file orders.
    dialog.click(CKConsoleDlg::ID_LOAD_SAVE_FILE);
    // The flag goes to the pages at the moment of the click and not at the transfer. The fakes
    // rely on this: without it a write to a file would not be logged as one unless the flag was
    // never set.
    EXPECT_EQ(fakes.pages[CKConsoleDlg::MOTION]->toFile, 1);
    EXPECT_EQ(special->getToFile(), 1);
    answers.path = CString::FromUtf8(uspPath("all.USP"));
    dialog.click(CKConsoleDlg::ID_OUTPUT_ALL);
    log = fakes.take();
    log.erase(log.begin(), log.begin() + 5);
    // In a file the mode settings are written too, and they come last, after motion. Reading a
    // file asks mode before motion, as over the link, so the two directions do not share one
    // order.
    EXPECT_EQ(log, (Log{"network:writeFile", "motor:writeFile", "laser:writeFile", "motion:writeFile",
                        "mode:writeFile"}));
    dialog.click(CKConsoleDlg::ID_READ_ALL);
    EXPECT_EQ(fakes.take(), (Log{"network:readFile", "motor:readFile", "laser:readFile", "mode:readFile",
                                 "motion:readFile"}));
    // Cancelling the file dialog changes nothing.
    answers.path.Empty();
    dialog.click(CKConsoleDlg::ID_READ_ALL);
    // An empty path stands for a cancelled file dialog. It is noticed before a page is asked, and
    // the button must be usable again afterwards.
    EXPECT_TRUE(fakes.take().empty());
    EXPECT_TRUE(dialog.isEnabled(CKConsoleDlg::ID_READ_ALL));
    CKSocketIOJobExporter::setDefaultReachability(nullptr);
}

TEST_F(Console, RealPagesAgainstTheSimulator)
{
    // Output All over the link with the built pages: the laser and motion
    // blocks reach the controller; Read All brings them back.
    setPassword();
    Sim sim;
    CKAlwaysReachable reach;
    CKSocketIOJobExporter::setDefaultReachability(&reach);
    CKSetting setting;
    setting.addDevice(newSimDevice(sim.port()));
    setting.renumberDevices();
    // Start page 1 is the Motion tab, so the shown page is the motion page and the typing below
    // lands in its idle speed.
    CKConsoleDlg dialog(&setting, nullptr, 1);
    dialog.init();
    Answers answers;
    answers.password = L"secret";
    answers.havePassword = true;
    dialog.shownPage()->typeText(CKMotionParaDlg::ID_IDLE_SPEED, CString(L"4321"));
    dialog.click(CKConsoleDlg::ID_OUTPUT_ALL);
    EXPECT_TRUE(sim.saw("rx 12/11 29 ok"));
    EXPECT_TRUE(sim.saw("rx 12/21 73 ok"));
    EXPECT_EQ(sim.count("rx 13/"), 0u);
    // The field is overwritten before reading. If it still held 4321, the last check would pass
    // even if nothing came back from the controller.
    dialog.shownPage()->typeText(CKMotionParaDlg::ID_IDLE_SPEED, CString(L"1000"));
    dialog.click(CKConsoleDlg::ID_READ_ALL);
    EXPECT_EQ(dialog.shownPage()->getText(CKMotionParaDlg::ID_IDLE_SPEED).ToUtf8(), "4321");
    CKSocketIOJobExporter::setDefaultReachability(nullptr);
}

TEST_F(Console, AddAndDelete)
{
    CKSetting setting;
    Answers answers;
    {
        CKConsoleDlg dialog(&setting, nullptr, 0);
        dialog.init();
        // The blanks around the name are there to be trimmed: the tree shows the device as plain
        // A.
        answers.name = L"  A  ";
        dialog.click(CKConsoleDlg::ID_ADD);
        ASSERT_EQ(setting.getDeviceCount(), 1);
        // With no device being edited there is no type to start from, so the default type code is
        // used.
        EXPECT_EQ(setting.getDevice(0)->getTypeCode(), CKConsoleDlg::DEFAULT_TYPE_CODE);
        EXPECT_EQ(treeText(dialog)[1], "  A(90140000) *");
        EXPECT_TRUE(dialog.isEnabled(IDOK));
        EXPECT_EQ(dialog.tabCount(), 7);
        EXPECT_TRUE(fs::exists(homeFolder() / "ini" / "Device" / "0" / "Device.ini")) << "Add saves all devices";
        // The new device takes the edited device's type code.
        setting.getDevice(0)->createParameterRecords(GTORQ);
        answers.name = L"B";
        dialog.click(CKConsoleDlg::ID_ADD);
        ASSERT_EQ(setting.getDeviceCount(), 2);
        // Device A was given a new type code just before, and B follows it. B also becomes the
        // current device and gets its own entry in the controller-specific tab while the dialog
        // stays open.
        EXPECT_EQ(setting.getDevice(1)->getTypeCode(), GTORQ);
        EXPECT_EQ(setting.getCurrentDeviceIndex(), 1);
        EXPECT_NE(dialog.specific().findPage(setting.getDevice(1)), nullptr);
        // A name of blanks is empty after trimming, and B is already taken. Each is refused with
        // its own message, and the count of devices stays at 2.
        answers.name = L"   ";
        dialog.click(CKConsoleDlg::ID_ADD);
        answers.name = L"B";
        dialog.click(CKConsoleDlg::ID_ADD);
        EXPECT_EQ(answers.boxes, (Log{"ID cannot be empty.", "This ID has been used."}));
        EXPECT_EQ(setting.getDeviceCount(), 2);

        // Delete A (after a Cancel of the question): B moves to folder 0.
        dialog.select(CKConsoleDlg::ID_TREE, 1);
        // A Cancel of the question must leave both devices in place; the deletion happens only
        // when the same click is answered with OK.
        answers.questions = {IDCANCEL};
        dialog.click(CKConsoleDlg::ID_DELETE);
        EXPECT_EQ(setting.getDeviceCount(), 2);
        answers.questions = {IDOK};
        dialog.click(CKConsoleDlg::ID_DELETE);
        ASSERT_EQ(setting.getDeviceCount(), 1);
        // Index, id and folder move together: B was device 1 and becomes device 0, so the folder
        // of index 1 must be gone. A folder left behind would be an extra device at the next
        // start.
        EXPECT_EQ(setting.getDevice(0)->getName().ToUtf8(), "B");
        EXPECT_EQ(setting.getDevice(0)->getId(), 0);
        EXPECT_EQ(dialog.getDevice(), setting.getDevice(0));
        EXPECT_EQ(treeText(dialog)[1], "  B(68140000) *");
        EXPECT_FALSE(fs::exists(homeFolder() / "ini" / "Device" / "1"));
        // Deleting the last device brings the dialog back to its empty state: no device, no tabs,
        // and nothing left to delete.
        answers.questions = {IDOK};
        dialog.click(CKConsoleDlg::ID_DELETE);
        EXPECT_EQ(setting.getDeviceCount(), 0);
        EXPECT_EQ(dialog.getDevice(), nullptr);
        EXPECT_FALSE(dialog.isEnabled(CKConsoleDlg::ID_DELETE));
        EXPECT_EQ(dialog.tabCount(), 0);
    }
}

// Add asks the machine type: a machine of either family is made from the
// dialog, with the tabs of its family.
TEST_F(Console, AddMakesAMachineOfTheChosenType)
{
    CKSetting setting;
    Answers answers;
    // One dialog is used for the three additions, so from the second on the edited device is of
    // another type. The type chosen in the question has to win over the one taken from that
    // device.
    CKConsoleDlg dialog(&setting, nullptr, 0);
    dialog.init();
    struct Case {
        const wchar_t* name;
        int type;
        bool rd;
        int tabs;
        const char* tree;
    };
    const Case cases[] = {
        {L"rd", 53220000, true, 6, "  rd(53220000) *"},
        {L"arm", 59140000, false, 7, "  arm(59140000) *"},
        {L"op", 51230000, true, 6, "  op(51230000) *"},
    };
    for (const Case& c : cases) {
        answers.name = c.name;
        answers.machineType = c.type;
        dialog.click(CKConsoleDlg::ID_ADD);
        CKDevice* added = setting.getDevice(setting.getDeviceCount() - 1);
        ASSERT_NE(added, nullptr);
        EXPECT_EQ(added->getTypeCode(), c.type);
        EXPECT_EQ(added->isRdController(), c.rd);
        EXPECT_EQ(dialog.getDevice(), added);
        EXPECT_EQ(dialog.tabCount(), c.tabs);
        // The expected line includes the star, so the new device must be in the tree and also be
        // the selected node.
        const auto tree = treeText(dialog);
        EXPECT_NE(std::find(tree.begin(), tree.end(), c.tree), tree.end()) << c.tree;
    }
    // Kept as made: the next start reads the same types.
    CKSetting reread;
    // The test itself never saves. The second setting can only find the three devices because each
    // addition wrote them to the device folders.
    reread.loadDevices();
    ASSERT_EQ(reread.getDeviceCount(), 3);
    EXPECT_EQ(reread.getDevice(0)->getTypeCode(), 53220000);
    EXPECT_TRUE(reread.getDevice(0)->isRdController());
}

// The question lists every model name of the table once, own controllers
// first, and starts at the edited machine's type; a type the table does not
// name leads the list.
TEST(NewDevice, MachineTypesOfBothFamilies)
{
    const auto& types = CKNewDeviceDlg::machineTypes();
    ASSERT_FALSE(types.empty());
    EXPECT_EQ(types.front().typeCode, CKDevice::DEFAULT_ARM_TYPE_CODE);
    std::set<std::string> names;
    bool seenRd = false;
    for (const auto& t : types) {
        EXPECT_FALSE(t.name.IsEmpty());
        // insert reports false for a name already in the set, so this finds duplicates while the
        // set is being built for the lookup further down.
        EXPECT_TRUE(names.insert(t.name.ToUtf8()).second) << "listed twice: " << t.name.ToUtf8();
        EXPECT_EQ(CKDevice::modelNameOf(t.typeCode), t.name);
        EXPECT_EQ(t.rd, CKDevice::editionOf(t.typeCode) != 14);
        // The flag still describes the entries before this one, since it is updated on the next
        // line. Once an RD type has been seen, one own controller after it makes the check fail.
        EXPECT_FALSE(seenRd && !t.rd) << "own controllers come first";
        seenRd = seenRd || t.rd;
    }
    for (const char* name : {"NRTA-KE", "VN", "LGP-KE", "U-TORQ-OP", "G-TORQ-OX", "W-TORQ-OX"})
        EXPECT_EQ(names.count(name), 1u) << name;
    CKNewDeviceDlg startsAtRd(L"Enter ID:", 69220000);
    EXPECT_EQ(startsAtRd.getTypeCode(), 69220000);
    // The table has no name for 43140000, so the question offers one entry more than the table, at
    // index 0, with the code itself as text. Without it the edited machine's type could not be
    // kept.
    CKNewDeviceDlg unnamed(L"Enter ID:", 43140000);
    EXPECT_EQ(unnamed.getTypeCode(), 43140000);
    EXPECT_EQ(unnamed.offeredTypes().size(), types.size() + 1);
    EXPECT_EQ(unnamed.getItem(CKNewDeviceDlg::ID_TYPE, 0).ToUtf8(), "43140000 (ARM controller)");
}

// A device file found damaged at the start is written by the dialog only
// when the operator changed its record in the pages: OK after an edit of
// the network page leaves the damaged motor file as it is (also at the
// end); an edit of the motor page, applied, writes it.
TEST_F(Console, OkAndApplyWriteOnlyTheDamagedRecordsThePagesChanged)
{
    {
        // This block writes a complete device and ends, so the setting further down knows only
        // what it reads from the files.
        CKSetting first;
        first.addDevice(new CKDevice(56140000, CString(L"A")));
        first.renumberDevices();
        first.saveDevices();
    }
    const fs::path folder = homeFolder() / "ini" / "Device" / "0";
    const fs::path motor = folder / "MotorSetting.ini";
    const auto whole = fileBytes(motor);
    // The cut below steps back 4 bytes from the end, so the file has to be longer than that for
    // the range to be valid.
    ASSERT_GT(whole.size(), 8u);
    // Cut inside its last line.
    const std::vector<uint8_t> damaged(whole.begin(), whole.end() - 4);
    // The stream is a temporary and closes at the end of the statement, so the shortened file is
    // complete on disk before loadAll reads it.
    std::ofstream(motor, std::ios::binary).write(reinterpret_cast<const char*>(damaged.data()),
                                                 static_cast<std::streamsize>(damaged.size()));
    Answers answers;
    CKSetting setting;
    setting.loadAll();
    CKDevice* device = setting.getCurrentDevice();
    ASSERT_NE(device, nullptr);
    ASSERT_TRUE(device->getDamagedFiles().has(CKDevice::folderOf(0) + L"\\MotorSetting.ini"));
    {
        CKConsoleDlg dialog(&setting, nullptr, 0);
        dialog.init();
        // The page is reached by its slot and needs no tab change. Only the network record is
        // edited, so OK has a reason to write that record and none to write the motor record.
        dialog.page(CKConsoleDlg::NETWORK)->pageModel()->typeText(CKNetworkSettingDlg::ID_TIMEOUT, L"4321");
        dialog.click(IDOK);
        EXPECT_EQ(dialog.getResult(), IDOK);
    }
    EXPECT_EQ(device->getNetSetting()->m_iTimeout, 4321);
    EXPECT_EQ(fileBytes(motor), damaged);
    // Saving everything at the end follows the same rule. If it wrote the damaged record anyway,
    // values that could not be read would replace what is left in the file.
    setting.saveAll();
    EXPECT_EQ(fileBytes(motor), damaged) << "written at the end";
    {
        CKConsoleDlg dialog(&setting, nullptr, 0);
        dialog.init();
        dialog.page(CKConsoleDlg::MOTOR)->pageModel()->typeText(CKMotorsettingdlg::ID_RANGE.x, L"777");
        // Apply puts the edit into the device in memory, and the Cancel after it does not take it
        // back. This is why the file is still unchanged after the dialog but is written by the
        // next saveAll.
        dialog.click(CKConsoleDlg::ID_APPLY);
        dialog.click(IDCANCEL);
    }
    EXPECT_EQ(fileBytes(motor), damaged) << "Apply writes nothing";
    setting.saveAll();
    EXPECT_NE(fileBytes(motor), damaged);
    // A changed file alone would not prove much. Loading it again shows that it is complete, and
    // the value 777 then comes from the file.
    EXPECT_TRUE(device->loadRecordFile(CString(L"MotorSetting.ini"))) << "the written file reads whole";
    EXPECT_EQ(device->getMotorX()->m_uiWorkArea, 777u);
}

TEST_F(Console, DeleteBindsTheDeviceThatTakesTheDeletedPlace)
{
    CKSetting setting;
    Answers answers;
    CKConsoleDlg dialog(&setting, nullptr, 0);
    dialog.init();
    for (const wchar_t* name : {L"A", L"B", L"C", L"D", L"E"}) {
        answers.name = name;
        dialog.click(CKConsoleDlg::ID_ADD);
    }
    ASSERT_EQ(setting.getDeviceCount(), 5);
    auto names = [&] {
        std::string out;
        for (int i = 0; i < setting.getDeviceCount(); ++i)
            out += setting.getDevice(i)->getName().ToUtf8();
        return out;
    };
    // A device node is found by its name followed by an opening bracket, which keeps the page
    // nodes out. FAIL leaves only this lambda, so the caller checks the dialog's device afterwards
    // before it deletes something.
    auto selectDevice = [&](const char* name) {
        const auto& nodes = dialog.treeNodes();
        for (size_t i = 0; i < nodes.size(); ++i)
            if (nodes[i].text.ToUtf8().rfind(std::string(name) + "(", 0) == 0) {
                dialog.select(CKConsoleDlg::ID_TREE, static_cast<int>(i));
                return;
            }
        FAIL() << name;
    };
    // The cases build on each other: ABCDE becomes BCDE, then BDE, then BD. Removing C at index 1
    // binds D, which moves to index 1; removing E at index 2 leaves nothing there, so the last
    // index, 1, is used and D stays bound.
    struct Case {
        const char* removed;
        const char* left;
        const char* bound;
    } cases[] = {
        {"A", "BCDE", "B"},  // first: the next one moves into its place
        {"C", "BDE", "D"},   // middle
        {"E", "BD", "D"},    // last: the new last one
    };
    for (const Case& c : cases) {
        selectDevice(c.removed);
        ASSERT_EQ(dialog.getDevice()->getName().ToUtf8(), c.removed);
        answers.questions = {IDOK};
        dialog.click(CKConsoleDlg::ID_DELETE);
        ASSERT_EQ(names(), c.left) << c.removed;
        ASSERT_NE(dialog.getDevice(), nullptr) << c.removed;
        EXPECT_EQ(dialog.getDevice()->getName().ToUtf8(), c.bound) << c.removed;
        // Three places hold the selection: the dialog, the controller-specific tab and the tree.
        // They are checked together because one left behind would still point to the deleted
        // device.
        EXPECT_EQ(dialog.specific().getDevice(), dialog.getDevice()) << c.removed;
        const int selected = dialog.selectedNode();
        ASSERT_GE(selected, 0);
        EXPECT_EQ(dialog.treeNodes()[static_cast<size_t>(selected)].text.ToUtf8().rfind(std::string(c.bound) + "(", 0),
                  0u)
            << c.removed;
    }
}

// ------------------------------------------------------------- password

TEST_F(Console, PasswordFromLegacyFileAndChange)
{
    Answers answers;
    {
        CKPassWord p;
        // Without a file there is nothing to compare with, so preparing fails and says so, and the
        // caller must not go on to show the dialog.
        EXPECT_FALSE(p.preparePasswordFile());
        ASSERT_EQ(answers.boxes.size(), 1u);
        EXPECT_NE(answers.boxes[0].find("code.txt does not exist."), std::string::npos);
    }
    {
        std::ofstream legacy(homeFolder() / "code.txt");
        legacy << "open sesame\nsecond line\n";
    }
    CKPassWord p;
    ASSERT_TRUE(p.preparePasswordFile());
    // A wrong try leaves the clear file; the right one replaces it by its
    // hashed form, private to the owner.
    EXPECT_FALSE(CKPassWord::checkPassword(CString(L"second line")));
    // The clear file has two lines of 11 characters, each with a line end, so 24 bytes. The same
    // size after the wrong try shows that the file was not replaced. Only the first line counts as
    // the password.
    EXPECT_EQ(fileBytes(homeFolder() / "code.txt").size(), std::string("open sesame\nsecond line\n").size());
    // Checking is not a pure question here: a match against a clear file rewrites it in hashed
    // form. The bytes are therefore read again afterwards.
    EXPECT_TRUE(CKPassWord::checkPassword(CString(L"open sesame")));
    const auto bytes = fileBytes(homeFolder() / "code.txt");
    const std::string stored(bytes.begin(), bytes.end());
    EXPECT_EQ(stored.find("open sesame"), std::string::npos);
    EXPECT_EQ(stored.rfind("pbkdf2-sha256$200000$", 0), 0u) << stored;
    // The mask drops the special bits, so exactly read and write for the owner must remain.
    EXPECT_EQ(fs::status(homeFolder() / "code.txt").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    // The earlier match was made against clear text. This one runs against the hashed line and
    // shows that the conversion kept the password.
    EXPECT_TRUE(CKPassWord::checkPassword(CString(L"open sesame")));
    EXPECT_FALSE(CKPassWord::checkPassword(CString(L"second line")));
    // OK without typing compares "0"; a wrong try, then the right one.
    p.init();
    p.click(IDOK);
    EXPECT_FALSE(p.isPassed());
    EXPECT_EQ(answers.boxes.back(), "Password Error!");
    EXPECT_EQ(p.getResult(), platform::CDialogModel::RESULT_OPEN);
    p.typeText(CKPassWord::ID_PASSWORD, CString(L"open sesame"));
    p.click(IDOK);
    EXPECT_TRUE(p.isPassed());
    EXPECT_EQ(p.getResult(), IDOK);
    // A change: confirmation must match; the operation does not go ahead.
    CKPassWord change;
    // The new fields stay disabled until the change button is used, so a plain password question
    // cannot alter the file.
    ASSERT_TRUE(change.preparePasswordFile());
    change.init();
    EXPECT_FALSE(change.isEnabled(CKPassWord::ID_NEW));
    change.typeText(CKPassWord::ID_PASSWORD, CString(L"open sesame"));
    change.click(CKPassWord::ID_CHANGE);
    EXPECT_TRUE(change.isEnabled(CKPassWord::ID_NEW));
    change.typeText(CKPassWord::ID_NEW, CString(L"new one"));
    change.typeText(CKPassWord::ID_CONFIRM, CString(L"new 1"));
    // The mismatch is reported and the dialog stays open with its other fields intact, so
    // correcting the confirmation alone is enough for the next OK.
    change.click(IDOK);
    EXPECT_EQ(answers.boxes.back(), "Enter a new password inconsistent");
    change.typeText(CKPassWord::ID_CONFIRM, CString(L"new one"));
    change.click(IDOK);
    EXPECT_EQ(change.getResult(), IDOK);
    // A change ends with IDOK just like a correct password, but it does not count as passed. Code
    // that guards an operation must ask isPassed and not look at the result.
    EXPECT_FALSE(change.isPassed());
    EXPECT_TRUE(CKPassWord::checkPassword(CString(L"new one")));
    EXPECT_FALSE(CKPassWord::checkPassword(CString(L"open sesame")));
}

TEST_F(Console, PasswordFailsClosedAndAFailedChangeKeepsTheOldFile)
{
    Answers answers;
    // A file that exists but cannot be read matches nothing, not even an
    // emptied edit.
    fs::create_directory(homeFolder() / "code.txt");
    {
        CKPassWord p;
        // The directory made above has the name of the password file, so the path exists but
        // cannot be read as a file. Preparing succeeds because it is there, and the refusal has to
        // come from the comparison.
        ASSERT_TRUE(p.preparePasswordFile());
        p.init();
        for (const wchar_t* typed : {L"", L"0"}) {
            p.typeText(CKPassWord::ID_PASSWORD, CString(typed));
            p.click(IDOK);
            EXPECT_FALSE(p.isPassed());
            EXPECT_EQ(answers.boxes.back(), "Password Error!");
            EXPECT_EQ(p.getResult(), platform::CDialogModel::RESULT_OPEN);
        }
    }
    // The directory has to go before the streams below can create a file of that name.
    fs::remove(homeFolder() / "code.txt");
    // A malformed hashed line is not taken for a clear password.
    for (const char* line : {"pbkdf2-sha256$x$00$11", "pbkdf2-sha256$0$00$" , "pbkdf2-sha256$1$$00"}) {
        std::ofstream(homeFolder() / "code.txt") << line << "\n";
        // The line itself is typed as the password. If a malformed hashed line were treated as
        // clear text, exactly this input would match.
        EXPECT_FALSE(CKPassWord::checkPassword(CString::FromNarrow(line))) << line;
        EXPECT_FALSE(CKPassWord::checkPassword(CString())) << line;
    }
    // A change that cannot be written says so and leaves the old file.
    ASSERT_TRUE(CKPassWord::storePassword(CString(L"old")));
    const auto before = fileBytes(homeFolder() / "code.txt");
    CKPassWord change;
    change.init();
    change.typeText(CKPassWord::ID_PASSWORD, CString(L"old"));
    change.click(CKPassWord::ID_CHANGE);
    change.typeText(CKPassWord::ID_NEW, CString(L"new"));
    change.typeText(CKPassWord::ID_CONFIRM, CString(L"new"));
    {
        // No file may grow: every write fails.
        struct rlimit saved;
        ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
        // A write beyond the size limit also raises SIGXFSZ, whose default action ends the
        // process. It is ignored first, so the write merely returns an error that the code can
        // report.
        auto previous = std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit none = saved;
        // Only the soft limit is lowered. The hard limit stays, which is what allows the process
        // to raise the soft one again afterwards.
        none.rlim_cur = 0;
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &none), 0);
        change.click(IDOK);
        // The limit is restored before the signal handling, so no write can meet the limit while
        // the signal is deadly again. Both come before the checks, which may need to write output.
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, previous);
    }
    // Only the beginning of the message is compared, because the text in the brackets gives the
    // cause and may differ between systems.
    EXPECT_EQ(answers.boxes.back().rfind("The new password could not be saved (", 0), 0u) << answers.boxes.back();
    EXPECT_EQ(change.getResult(), platform::CDialogModel::RESULT_OPEN);
    EXPECT_FALSE(change.isPassed());
    EXPECT_EQ(fileBytes(homeFolder() / "code.txt"), before);
    EXPECT_TRUE(CKPassWord::checkPassword(CString(L"old")));
    EXPECT_FALSE(CKPassWord::checkPassword(CString(L"new")));
    // Names that merely contain the file name are collected too, so a temporary file with
    // something added before or after it would be found.
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(homeFolder()))
        if (entry.path().filename().string().find("code.txt") != std::string::npos)
            left.push_back(entry.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{"code.txt"}) << "no temporary file is left";
}

// A password file emptied, or holding only a line end or blanks on its
// first line, holds no password: nothing matches (the empty password
// included), the file is never replaced by a hashed empty password, and
// the dialog says how to get the default back.
TEST_F(Console, AnEmptyPasswordFileAcceptsNothing)
{
    Answers answers;
    const std::string path = (homeFolder() / "code.txt").string();
    for (const char* content : {"", "\n", "\r\n", " \t\r\n", "\nsecond line\n"}) {
        // Binary mode keeps the line ends as listed, and truncation removes what the round before
        // left. The bytes are then saved to compare with at the end of the round.
        std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
        const auto before = fileBytes(homeFolder() / "code.txt");
        // The second line is a real candidate only for the last content: an empty first line must
        // not make the check move on to the next one.
        for (const wchar_t* typed : {L"", L" \t", L"second line"})
            EXPECT_FALSE(CKPassWord::checkPassword(CString(typed))) << testing::PrintToString(content);
        // checkPassword can only say no. This call keeps a missing password apart from a wrong
        // one, which the dialog needs to show its longer message.
        EXPECT_EQ(CKPassWord::checkPasswordFile(CString()), CKPassWord::Check::NoPassword);
        CKPassWord p;
        ASSERT_TRUE(p.preparePasswordFile());
        p.init();
        p.typeText(CKPassWord::ID_PASSWORD, CString());
        p.click(IDOK);
        EXPECT_FALSE(p.isPassed());
        EXPECT_EQ(p.getResult(), platform::CDialogModel::RESULT_OPEN);
        EXPECT_EQ(answers.boxes.back(),
                  "The password file " + path +
                      " holds no password (its first line is empty), so no password is accepted. To restore the "
                      "default password, delete that file and start the program again (or write a new one with "
                      "\"orvextool password set\").");
        // Nor does a change go through it.
        p.click(CKPassWord::ID_CHANGE);
        // The change is tried with an empty current password. If that matched the empty file,
        // anyone could set a new password through it, so the dialog stays open and the file keeps
        // its bytes.
        p.typeText(CKPassWord::ID_NEW, CString(L"taken"));
        p.typeText(CKPassWord::ID_CONFIRM, CString(L"taken"));
        p.click(IDOK);
        EXPECT_EQ(p.getResult(), platform::CDialogModel::RESULT_OPEN);
        EXPECT_EQ(fileBytes(homeFolder() / "code.txt"), before) << testing::PrintToString(content);
    }
    // Deleted, the next start puts the default back.
    fs::remove(path);
    // The shipped file is installed only where none exists, so the empty one had to be removed
    // first.
    ASSERT_TRUE(CKPassWord::installShippedFile());
    EXPECT_TRUE(CKPassWord::checkPassword(CString(L"123456")));
}

// A fresh program folder gets the password file shipped beside the
// programs (the default password "123456", hashed, private to the owner);
// a folder with its own file keeps it, so the operator's change lasts.
TEST_F(Console, FreshProgramFolderGetsTheShippedDefaultPassword)
{
    Answers answers;
    // This is the condition for the installation below: with a file already in the folder the call
    // would return false and copy nothing.
    ASSERT_FALSE(fs::exists(homeFolder() / "code.txt"));
    ASSERT_TRUE(CKPassWord::installShippedFile());
    const auto bytes = fileBytes(homeFolder() / "code.txt");
    const std::string stored(bytes.begin(), bytes.end());
    EXPECT_EQ(stored.rfind("pbkdf2-sha256$200000$", 0), 0u) << stored;
    EXPECT_EQ(stored.find("123456"), std::string::npos);
    EXPECT_EQ(fs::status(homeFolder() / "code.txt").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_TRUE(CKPassWord::checkPassword(CString(L"123456")));
    // The dialog's initial "0" is not the default: OK alone is refused.
    CKPassWord guard;
    ASSERT_TRUE(guard.preparePasswordFile());
    guard.init();
    guard.click(IDOK);
    EXPECT_FALSE(guard.isPassed());
    EXPECT_EQ(answers.boxes.back(), "Password Error!");

    CKPassWord change;
    ASSERT_TRUE(change.preparePasswordFile());
    change.init();
    change.typeText(CKPassWord::ID_PASSWORD, CString(L"123456"));
    change.click(CKPassWord::ID_CHANGE);
    change.typeText(CKPassWord::ID_NEW, CString(L"mine"));
    change.typeText(CKPassWord::ID_CONFIRM, CString(L"mine"));
    change.click(IDOK);
    ASSERT_EQ(change.getResult(), IDOK);
    // The same call that succeeded at the start now returns false, because the folder has a file.
    // Were it to copy again, each start would undo the operator's change.
    EXPECT_FALSE(CKPassWord::installShippedFile()) << "the folder's own file stays";
    EXPECT_TRUE(CKPassWord::checkPassword(CString(L"mine")));
    EXPECT_FALSE(CKPassWord::checkPassword(CString(L"123456")));
}

// ---------------------------------------------------------------- start-up

TEST_F(Console, StartUpWithoutADeviceOpensTheDialog)
{
    int opened = 0;
    bool goOn = true;
    // The handler belongs to the class and refers to the two local variables, so it is cleared
    // before they go out of scope. Changing goOn later changes the answer without installing it
    // again.
    CKSetting::setNoDeviceHandler([&](CKSetting&) {
        ++opened;
        return goOn;
    });
    {
        CKSetting setting;
        // With no device folder loadAll calls the handler once and returns its answer, so the same
        // empty start gives true here and false for the second setting.
        EXPECT_TRUE(setting.loadAll());
        EXPECT_EQ(opened, 1);
        goOn = false;
        CKSetting again;
        EXPECT_FALSE(again.loadAll()) << "the dialog's quit flag ends start-up";
    }
    CKSetting::setNoDeviceHandler({});
    // The dialog closed with no device at all (nothing answers it): start-up
    // goes on.
    CKSetting setting;
    EXPECT_TRUE(runStartupSystemSetting(setting));
    // With a device folder nothing opens.
    {
        // The setting in this block exists only to leave a device folder on disk; the one loaded
        // below finds the device there.
        CKSetting withDevice;
        withDevice.addDevice(new CKDevice(90140000, CString(L"A")));
        withDevice.renumberDevices();
        ASSERT_TRUE(withDevice.saveDevices());
    }
    opened = 0;
    // This handler would refuse, so a true from loadAll and a count of 0 both show that it was not
    // asked.
    CKSetting::setNoDeviceHandler([&](CKSetting&) {
        ++opened;
        return false;
    });
    CKSetting loaded;
    EXPECT_TRUE(loaded.loadAll());
    EXPECT_EQ(opened, 0);
    CKSetting::setNoDeviceHandler({});
}
