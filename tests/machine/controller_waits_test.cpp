// The machine dialogs' controller operations that wait do so behind the
// program's one wait box: the connect of an operator's command (polled
// every 500 ms), the self-check, deleting and formatting stored files and
// reading the system log (every 1000 ms), each with its text, once per
// wait, on the interface thread. Every box shows on the interface thread:
// a worker's (the connect's failure, the self-check's verdict) once its
// wait has ended, in the order the operation asks them. The waits that show
// no box (the panel's status poll, a jog's connect) repaint the windows
// while they wait.
#include "machine_link_fixture.h"
#include "orvex/machine/controller_dialogs.h"
#include "orvex/machine/controller_log.h"
#include "orvex/machine/face_plate.h"
#include "orvex/machine/firmware.h"
#include "orvex/machine/mode_page.h"
#include "orvex/machine/motor_page.h"
#include "orvex/machine/scan_para_setting_dlg.h"
#include "orvex/machine/speed_view_dialog.h"
#include "orvex/settings/device.h"
#include "orvex/settings/scan_para_setting.h"
#include "orvex/settings/setting.h"
#include "platform/paint_pump.h"
#include "shapecore/model/kelm_base.h"
#include "support/loopback_peers.h"
#include "support/wait_box_recorder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <thread>

namespace {

using F = CKTabFacePlateModel;
using Wait = std::pair<std::string, int>;       // text, poll period
using Shown = std::pair<std::string, size_t>;   // text, waits ended before it

const std::string kConnecting = "network is connecting";
const std::string kCannot = "Can not connect to the server!";
const std::string kFailed = "Connections is failed,please check the communication setting is all right.";

armsim::Bytes storedFile(const std::string& name, uint32_t index)
{
    armsim::Bytes r(72, 0);
    std::memcpy(r.data(), name.data(), name.size());
    r[20] = static_cast<uint8_t>(index);
    return r;
}

// One device on a port, the face plate, the mode page and the system log
// on it; every box answered OK and recorded with the thread it showed on
// and the waits that had ended by then.
struct Rig {
    explicit Rig(int port)
    {
        CKSocketIOJobExporter::setDefaultReachability(&reach);
        auto* d = new CKDevice(90140000, CString(L"arm"));
        d->setIpAddress(0x7F000001);
        d->getNetSetting()->m_iPort = port;
        setting.addDevice(d);
        setting.setCurrentDevice(0);
        plate = std::make_unique<F>(&setting, &clock);
        plate->init();
        mode = std::make_unique<CKModeSettingDlg>(d);
        mode->init();
        log = std::make_unique<CKTabSyslogModel>(CString(L"127.0.0.1"), port, 2000);
        previous = platform::setMessageBoxHandler([this](const CString& text, UINT) {
            shown.emplace_back(text.ToUtf8(), box.waits().size());
            threads.push_back(std::this_thread::get_id());
            return IDOK;
        });
    }
    ~Rig()
    {
        platform::setMessageBoxHandler(previous);
        plate.reset();
        CKSocketIOJobExporter::setDefaultReachability(nullptr);
    }
    std::vector<Wait> waits() const
    {
        std::vector<Wait> out;
        for (const auto& w : box.waits())
            out.emplace_back(w.text, w.pollMs);
        return out;
    }

    testsupport::WaitBoxRecorder box;
    CKAlwaysReachable reach;
    CKSetting setting;
    CKVirtualPanelClock clock;
    std::unique_ptr<F> plate;
    std::unique_ptr<CKModeSettingDlg> mode;
    std::unique_ptr<CKTabSyslogModel> log;
    std::vector<Shown> shown;
    std::vector<std::thread::id> threads;
    platform::MessageBoxHandler previous;
};

struct Case {
    const char* name;
    std::function<void(Rig&)> run;
    std::vector<Wait> waits;
    std::vector<Shown> shown;
};

void check(Rig& rig, const Case& c)
{
    SCOPED_TRACE(c.name);
    rig.box.onPoll = nullptr;
    c.run(rig);
    EXPECT_EQ(rig.waits(), c.waits);
    EXPECT_EQ(rig.shown, c.shown);
    for (const auto& w : rig.box.waits()) {
        EXPECT_EQ(w.thread, std::this_thread::get_id()) << w.text;
        EXPECT_TRUE(w.polls >= 1) << w.text;
    }
    for (const std::thread::id& t : rig.threads)
        EXPECT_EQ(t, std::this_thread::get_id()) << "a box shown on a worker";
}

} // namespace

TEST(ControllerWaits, EachWaitOfTheSimulatorsOperationsRunsBehindTheWaitBox)
{
    armsim::Options o;
    o.finalMs = 50;
    o.haveSelfCheck = true;
    o.selfCheckMs = 50;
    o.haveLog = true;
    o.log = bytesOf("booted");
    o.logMs = 50;
    o.records = {storedFile("A", 1), storedFile("B", 2)};
    const Case cases[] = {
        {"refresh", [](Rig& r) { r.plate->click(F::ID_REFRESH); }, {{kConnecting, 500}}, {}},
        {"delete",
         [](Rig& r) {
             r.plate->click(F::ID_REFRESH);
             r.plate->setSelectedRows({0});
             r.plate->click(F::ID_DELETE);
         },
         {{kConnecting, 500}, {kConnecting, 500}, {"Deleting files", 1000}},
         {}},
        {"format",
         [](Rig& r) { r.plate->click(F::ID_FORMAT); },
         {{kConnecting, 500}, {"Formatting disk", 1000}},
         {{"All the files stored in the device will lose after formatting,so make sure whether to format?", 0}}},
        {"self-check",
         [](Rig& r) { r.mode->click(CKModeSettingDlg::ID_SELF_CHECK); },
         {{kConnecting, 500}, {"System is self-checking", 1000}},
         {{"System is on wait status, Be sure to self-check??", 1}, {"System is normal", 2}}},
        {"system log", [](Rig& r) { r.log->readLog(); }, {{kConnecting, 500}, {"Reading the system log......", 1000}},
         {}},
    };
    for (const Case& c : cases) {
        Sim sim(o);
        Rig rig(sim.port());
        check(rig, c);
    }
}

// A refused connect: the connect worker's box (naming the address and port)
// shows once the wait box has closed, before the command's own, for each command that connects: the
// face plate, the mode page, the system log, a settings page's Readin (the
// pages share one procedure), the firmware's information and versions, the
// speed view and the scan page's focus test.
TEST(ControllerWaits, ARefusedConnectToldAfterTheWaitThenTheCommandsText)
{
    int port = 0;
    {
        Sim gone;
        port = gone.port();
    }
    // The focus test compiles its job in a drawing of its own.
    CKKelmBase::initialize();
    const std::string sure = "Are you sure to read and overwrite curr Setting?";
    // The connect's box names the address and port it tried.
    const std::string kCannotHere = kCannot + " (127.0.0.1, port " + std::to_string(port) + ")";
    const Case cases[] = {
        {"refresh", [](Rig& r) { r.plate->click(F::ID_REFRESH); }, {{kConnecting, 500}},
         {{kCannotHere, 1}, {kFailed, 1}}},
        {"format",
         [](Rig& r) { r.plate->click(F::ID_FORMAT); },
         {{kConnecting, 500}},
         {{"All the files stored in the device will lose after formatting,so make sure whether to format?", 0},
          {kCannotHere, 1},
          {kFailed, 1}}},
        {"self-check", [](Rig& r) { r.mode->click(CKModeSettingDlg::ID_SELF_CHECK); }, {{kConnecting, 500}},
         {{kCannotHere, 1}, {kFailed, 1}}},
        {"system log", [](Rig& r) { r.log->readLog(); }, {{kConnecting, 500}}, {{kCannotHere, 1}, {kFailed, 1}}},
        {"settings page Readin",
         [](Rig& r) {
             CKMotorsettingdlg page(&r.setting, r.setting.getCurrentDevice());
             page.init();
             page.click(CKMotorsettingdlg::ID_READIN);
         },
         {{kConnecting, 500}},
         {{sure, 0}, {kCannotHere, 1}, {kFailed, 1}}},
        {"firmware information",
         [](Rig& r) {
             CKFirmwareInfoDlg dialog(r.setting.getCurrentDevice());
             dialog.init();
             dialog.click(CKFirmwareInfoDlg::ID_READ);
         },
         {{kConnecting, 500}},
         {{kCannotHere, 1}, {kFailed, 1}}},
        {"firmware versions",
         [](Rig& r) { CKFirmwareUpgraderModel(r.setting.getCurrentDevice()).readVersions(false); },
         {{kConnecting, 500}},
         {{kCannotHere, 1}, {kFailed, 1}}},
        {"speed view",
         [](Rig& r) {
             CKSpeedViewDlg dialog(r.setting.getCurrentDevice());
             dialog.init();
             dialog.click(CKSpeedViewDlg::ID_READIN);
         },
         {{kConnecting, 500}},
         {{kCannotHere, 1}, {kFailed, 1}}},
        {"scan page focus test",
         [](Rig& r) {
             CKDevice* device = r.setting.getCurrentDevice();
             device->setAdvancedSetting(new CKScanParaSetting);
             CKScanParaSettingDlg page(&r.setting, device);
             page.init();
             page.click(CKScanParaSettingDlg::ID_RESET); // no points measured yet
             page.click(CKScanParaSettingDlg::ID_TEST);
         },
         {{kConnecting, 500}},
         {{kCannotHere, 1}, {kFailed, 1}}},
    };
    for (const Case& c : cases) {
        Rig rig(port);
        check(rig, c);
    }
    CKKelmBase::cleanUp();
}

// A connect that hangs until its time-out, where no wait box is shown: the
// panel's status poll (silent) and a jog (its connect on the interface
// thread, as the operator holds the arrow). The windows' paint pump runs
// again and again while the connect waits, and a failure's box comes after
// the wait; the poll ends, and neither puts the wait box up.
TEST(ControllerWaits, AConnectThatHangsWithoutTheWaitBoxRepaintsTheWindowsMeanwhile)
{
    testsupport::FakePeer hanging(testsupport::FakePeer::Hanging);
    // The jog's failure names the address and port it tried.
    const std::string kCannotHere = kCannot + " (127.0.0.1, port " + std::to_string(hanging.port()) + ")";
    struct Quiet {
        const char* name;
        std::function<void(Rig&)> run;
        std::vector<std::string> boxes;
    };
    const Quiet cases[] = {
        {"status poll",
         [](Rig& r) {
             r.clock.setOnTick([&r](UINT id) { r.plate->onTimer(id); });
             r.plate->setStatusPolling(true);
             EXPECT_TRUE(r.plate->isPolling());
             r.clock.advance(F::POLL_MS);
             EXPECT_FALSE(r.plate->isPolling()) << "a poll that cannot connect ends the polling";
         },
         {}},
        {"jog",
         [](Rig& r) {
             r.plate->onJog(1, 0);
             r.plate->onJog(0, 0);
         },
         {kCannotHere}},
    };
    for (const Quiet& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig(hanging.port());
        rig.setting.getCurrentDevice()->getNetSetting()->m_iTimeout = 1000;
        // Each run of the pump notes how many boxes had shown by then.
        std::vector<size_t> pumps;
        const platform::PaintPump previous = platform::setPaintPump([&] { pumps.push_back(rig.shown.size()); });
        c.run(rig);
        platform::setPaintPump(previous);
        EXPECT_TRUE(rig.waits().empty()) << "a wait box";
        std::vector<std::string> texts;
        for (const Shown& b : rig.shown)
            texts.push_back(b.first);
        EXPECT_EQ(texts, c.boxes);
        EXPECT_GE(pumps.size(), 2u) << "the windows were not repainted while the connect waited";
        EXPECT_EQ(std::count(pumps.begin(), pumps.end(), size_t{0}), static_cast<long>(pumps.size()))
            << "the pump ran after the failure's box: the wait was not over when it showed";
    }
}
