// The System Log and FirmwareInfo dialog models against the simulator: the
// log into its edit, the saved log as UTF-16, the twenty rows.
#include "orvex/machine/controller_dialogs.h"
#include "machine_link_fixture.h"
#include "orvex/settings/device.h"
#include "platform/file_dialog.h"
#include "platform/path_map.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

// A simulated controller and a device that points at it. sim is declared before device, so it is
// already running when the constructor body reads its port. The reachability default is shared by
// the whole program and points into this object, so only one SimDevice should be alive at a time.
struct SimDevice {
    explicit SimDevice(armsim::Options o = {}) : sim(std::move(o)), device(90140000, L"ARM")
    {
        CKSocketIOJobExporter::setDefaultReachability(&reach);
        device.setIpAddress(0x7F000001u);
        device.getNetSetting()->m_iPort = sim.port();
    }
    // Runs before the members are destroyed, so the shared default never points at a dead reach.
    ~SimDevice() { CKSocketIOJobExporter::setDefaultReachability(nullptr); }
    Sim sim;
    CKAlwaysReachable reach;
    CKDevice device;
};

} // namespace

TEST(ControllerDialogs, SystemLogReadsIntoTheEditAndSavesIt)
{
    armsim::Options o;
    o.haveLog = true;
    o.log = bytesOf("abc");
    SimDevice s(o);
    Boxes boxes;
    CKTabSyslogDlg dlg(&s.device);
    dlg.init();
    dlg.click(CKTabSyslogDlg::ID_READ_LOG);
    EXPECT_EQ(dlg.getText(CKTabSyslogDlg::ID_LOG).ToUtf8(), "abc");
    // Save Log takes the edit's text (as the user changed it).
    dlg.setText(CKTabSyslogDlg::ID_LOG, L"xy");
    const std::wstring path = L"C:\\log-saved.txt";
    // Stands in for the file dialog: it checks the suggested name and answers with path. It
    // captures path by reference, so the previous handler goes back before path ends.
    auto previous = platform::setFileDialogHandler([&](const platform::FileDialogRequest& r, CString& out) {
        EXPECT_EQ(r.fileName.ToUtf8(), "Logfile");
        out = CString(path.c_str());
        return IDOK;
    });
    dlg.click(CKTabSyslogDlg::ID_SAVE_LOG);
    platform::setFileDialogHandler(previous);
    // "xy" is two characters of two bytes each, with no byte order mark or terminator. The log as
    // read, "abc", would have given 6.
    EXPECT_EQ(std::filesystem::file_size(platform::mapPath(path)), 4u);
    EXPECT_TRUE(boxes.texts().empty());
}

TEST(ControllerDialogs, FirmwareInfoFillsTwentyRows)
{
    armsim::Options o;
    for (uint32_t i = 0; i < 20; ++i)
        o.firmwareWords.push_back(0xA0000000u + i);
    SimDevice s(o);
    Boxes boxes;
    CKFirmwareInfoDlg dlg(&s.device);
    dlg.init();
    dlg.click(CKFirmwareInfoDlg::ID_READ);
    const auto& rows = dlg.rows(CKFirmwareInfoDlg::ID_LIST);
    ASSERT_EQ(rows.size(), 20u);
    EXPECT_EQ(rows[0].cells[0].text.ToUtf8(), "0");
    // Row 19 holds 0xA0000000 + 19, and 19 is 0x13.
    EXPECT_EQ(rows[19].cells[1].text.ToUtf8(), "0xA0000013");
    EXPECT_TRUE(dlg.isEnabled(CKFirmwareInfoDlg::ID_READ));
    EXPECT_TRUE(boxes.texts().empty());
}
