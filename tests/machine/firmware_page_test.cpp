// The Firmware page of the System Setting dialog: versions in the labels, the
// matching files and their selection, device changes, and its slot.
#include "orvex/machine/firmware_page.h"
#include "machine_link_fixture.h"
#include "orvex/machine/console_dialog.h"
#include "orvex/settings/device.h"
#include "platform/dialog_hook.h"
#include "platform/path_map.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

TEST(FirmwarePage, ReadInfoShowsTheVersionsAndTheMatchingFiles)
{
    // The folder is derived from the same code, 90140000, that the simulator reports and the
    // device carries, so the page's own lookup lands here. The file's 216 is above the 215 of
    // V2.15, and its ending _0413 is one that counts as matching.
    const std::string folder = platform::mapPath(matchingFirmwareFolder(90140000).GetString());
    std::filesystem::create_directories(folder);
    std::ofstream(folder + "/main216_0413.bup") << "main";

    armsim::Options o;
    o.haveVersions = true;
    o.deviceNumber = 90140000;
    o.firmwareVersion = "V2.15";
    o.fpgaVersion = "V1.5";
    o.thirdVersion = "T3";
    o.programmeTime = "2026-01-02";
    o.panelVersion = 99;
    Sim sim(o);
    CKAlwaysReachable reach;
    // The exporter is given the address of a local object, so the default has to be set back to
    // null before this test returns.
    CKSocketIOJobExporter::setDefaultReachability(&reach);
    CKDevice device(90140000, L"ARM");
    // 0x7F000001 is 127.0.0.1. With the port below, it makes the page's own connection end at the
    // simulator.
    device.setIpAddress(0x7F000001u);
    device.getNetSetting()->m_iPort = sim.port();

    CKFirmwareUpgraderDlg page(nullptr, nullptr);
    page.init();
    EXPECT_FALSE(page.isEnabled(CKFirmwareUpgraderDlg::ID_READ_INFO));
    EXPECT_FALSE(page.isVisible(CKFirmwareUpgraderDlg::ID_PANEL));
    // The folder as this system writes paths: no backslash shown.
    const std::string shown = page.getText(CKFirmwareUpgraderDlg::ID_PATH).ToUtf8();
    EXPECT_NE(shown.find("/Firmware/NORMAL"), std::string::npos) << shown;
    EXPECT_EQ(shown.find('\\'), std::string::npos) << shown;
    page.setDevice(&device);
    EXPECT_TRUE(page.isEnabled(CKFirmwareUpgraderDlg::ID_READ_INFO));

    // Built after the setup, so its list starts empty and holds just what the click shows. A
    // successful read must show no box at all.
    Boxes boxes;
    page.click(CKFirmwareUpgraderDlg::ID_READ_INFO);
    EXPECT_TRUE(boxes.texts().empty());
    EXPECT_EQ(page.getText(CKFirmwareUpgraderDlg::ID_DEVICE_NO).ToUtf8(), "90140000");
    EXPECT_EQ(page.getText(CKFirmwareUpgraderDlg::ID_FIRMWARE).ToUtf8(), "V2.15");
    EXPECT_EQ(page.getText(CKFirmwareUpgraderDlg::ID_FPGA).ToUtf8(), "V1.5");
    EXPECT_EQ(page.getText(CKFirmwareUpgraderDlg::ID_THIRD).ToUtf8(), "T3");
    EXPECT_EQ(page.getText(CKFirmwareUpgraderDlg::ID_TIME).ToUtf8(), "2026-01-02");
    // The panel version 99 is shown as text, not as a number. The label code accepts 100, as the
    // firmware tests check.
    EXPECT_EQ(page.getText(CKFirmwareUpgraderDlg::ID_PANEL).ToUtf8(), "Wrong data");
    ASSERT_EQ(page.getItemCount(CKFirmwareUpgraderDlg::ID_MATCHING), 1);
    // The list shows the name without its extension, while the full path stays in the second half
    // of the matchingFiles() pair.
    EXPECT_EQ(page.getItem(CKFirmwareUpgraderDlg::ID_MATCHING, 0).ToUtf8(), "main216_0413");
    page.select(CKFirmwareUpgraderDlg::ID_MATCHING, 0);
    // Selecting a row is what moves the path: the same string must end up in the path box and in
    // the upgrader, which held the plain folder before.
    EXPECT_EQ(page.getText(CKFirmwareUpgraderDlg::ID_PATH), page.upgrader().matchingFiles()[0].second);
    EXPECT_EQ(std::filesystem::path(page.getText(CKFirmwareUpgraderDlg::ID_PATH).ToUtf8()),
              (std::filesystem::path(folder) / "main216_0413.bup").lexically_normal())
        << "the real file, shown as this system writes it";
    EXPECT_EQ(page.upgrader().upgradePath(), page.upgrader().matchingFiles()[0].second);

    // The same device again changes nothing; none disables the controls.
    page.setDevice(&device);
    EXPECT_TRUE(page.upgrader().versionsRead());
    // Removing the device also drops the versions that were read, so values of one device cannot
    // be used for the next.
    page.setDevice(nullptr);
    EXPECT_FALSE(page.upgrader().versionsRead());
    EXPECT_FALSE(page.isEnabled(CKFirmwareUpgraderDlg::ID_UPGRADE));
    CKSocketIOJobExporter::setDefaultReachability(nullptr);
    std::filesystem::remove_all(folder);
}

TEST(FirmwarePage, JoinsTheFirmwareSlot)
{
    auto maker = CKConsoleDlg::pageMaker(CKConsoleDlg::FIRMWARE);
    // Checked before the call below, because an empty maker has nothing to run.
    ASSERT_TRUE(static_cast<bool>(maker));
    std::unique_ptr<IKConsolePage> page = maker(nullptr, nullptr);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->pageModel()->getTemplateId(), 163u);
    page->setToFileMode(1);
    // static_cast does no check at run time, so this line relies on the slot's maker building a
    // CKFirmwareUpgraderDlg.
    EXPECT_EQ(static_cast<CKFirmwareUpgraderDlg*>(page.get())->toFileMode(), 1);
}

TEST(FirmwarePage, UpgradePathIsKeptInTheProfile)
{
    CKDevice folderDevice(90240000, L"ARM");
    // The edition comes from the type code: 90240000 has 24 after its first two digits. The rest
    // of the test needs a device that upgrades from a folder.
    ASSERT_EQ(folderDevice.getEdition(), FIRMWARE_FOLDER_EDITION);
    // Answers a folder request with OK and one path; other kinds get a default answer. The hook is
    // shared by the whole program, so the earlier one is kept and put back below.
    auto previous = platform::setDialogHook([](platform::DialogRequest& request) {
        platform::DialogAnswer answer;
        if (request.kind == platform::DialogKind::Folder) {
            EXPECT_EQ(request.text.ToUtf8(), "Please select directory: ");
            answer.result = IDOK;
            answer.paths.push_back(L"C:\\fw\\kept");
        }
        return answer;
    });
    {
        // The page lives in its own block so that it is destroyed before the second one is made.
        // The folder can then reach the second page only through what was stored outside the
        // first.
        CKFirmwareUpgraderDlg page(nullptr, &folderDevice);
        page.init();
        page.click(CKFirmwareUpgraderDlg::ID_BROWSE);
        EXPECT_EQ(page.getText(CKFirmwareUpgraderDlg::ID_PATH).ToUtf8(), "C:\\fw\\kept");
    }
    // Restored before the second page is built, so that page gets its path with no dialog answer
    // in play.
    platform::setDialogHook(previous);
    // A page made later starts from the kept folder.
    CKFirmwareUpgraderDlg page(nullptr, &folderDevice);
    page.init();
    EXPECT_EQ(page.getText(CKFirmwareUpgraderDlg::ID_PATH).ToUtf8(), "C:\\fw\\kept");
    EXPECT_EQ(page.upgrader().upgradePath().ToUtf8(), "C:\\fw\\kept");
}
