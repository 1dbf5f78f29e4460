// The machine panel of the Console bar: run control and status polling,
// stored files, jog, origin, options and maintenance against the controller
// simulator on a virtual clock; the RD flows against the RD library's
// virtual controller; the bar's scrolling and bus table; the stored-file
// information texts.
#include "orvex/machine/face_plate.h"
#include "machine_link_fixture.h"
#include "orvex/armctl/arm_packet.h"
#include "orvex/machine/console_bar.h"
#include "orvex/machine/file_inform.h"
#include "orvex/settings/advanced_setting.h"
#include "orvex/settings/device.h"
#include "orvex/settings/setting.h"
#include "platform/dialog_hook.h"
#include "platform/local_time.h"
#include "platform/paint_pump.h"
#include "rdcam/virtual_controller.h"
#include "settings_test_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <map>
#include <set>

namespace {

using F = CKTabFacePlateModel;

// A 72-byte file record with a name, an index and a size.
armsim::Bytes record(const std::string& name, uint32_t index, uint32_t size = 100)
{
    // Zero-filled, so every byte not written below reads as 0, including the terminator of a short
    // name.
    armsim::Bytes r(72, 0);
    // At most 19 characters are copied, so the name ends at byte 18 and byte 19 stays zero in
    // front of the index at byte 20.
    std::memcpy(r.data(), name.data(), std::min<size_t>(name.size(), 19));
    for (int b = 0; b < 4; ++b) {
        // The index and the size are little-endian 32-bit values: index 120 gives byte 20 = 120
        // and bytes 21 to 23 = 0.
        r[20 + b] = static_cast<uint8_t>(index >> (8 * b));
        r[24 + b] = static_cast<uint8_t>(size >> (8 * b));
    }
    return r;
}

// The panel on one device, its boxes recorded and questions answered in
// order (then OK).
struct Panel {
    // The order matters: the reachability check and the box handler are in place before the plate
    // is built and initialised, so a box raised by init() is already recorded in place of being
    // shown.
    Panel(int typeCode, const char* ip, int port)
    {
        // The exporter keeps this pointer as a process-wide default, and it points into this
        // Panel; the destructor sets it back to null before the member goes away.
        CKSocketIOJobExporter::setDefaultReachability(&reach);
        auto* d = new CKDevice(typeCode, CString(L"first"));
        unsigned a, b, c, e;
        std::sscanf(ip, "%u.%u.%u.%u", &a, &b, &c, &e);
        d->setIpAddress(a << 24 | b << 16 | c << 8 | e);
        d->getNetSetting()->m_iPort = port;
        setting.addDevice(d);
        setting.setCurrentDevice(0);
        previous = platform::setMessageBoxHandler([this](const CString& text, UINT type) {
            boxes.push_back(text.ToUtf8());
            // A plain OK box uses up no queued answer. Tests list answers for the questions alone,
            // whatever notices appear between them.
            if ((type & MB_TYPEMASK) == MB_OK)
                return IDOK;
            int answer = IDOK;
            // With the queue empty a question is answered OK, so a test that lists one IDCANCEL
            // gets Cancel for the first question and OK for the next.
            if (!answers.empty()) {
                answer = answers.front();
                answers.pop_front();
            }
            return answer;
        });
        plate = std::make_unique<F>(&setting, &clock);
        // The virtual clock drives the panel's timers: a status tick happens inside
        // clock.advance(), on the test's own thread, so a check after advance() sees its finished
        // result.
        clock.setOnTick([this](UINT id) { plate->onTimer(id); });
        plate->init();
    }
    ~Panel()
    {
        // The plate goes first, while the setting, the clock and the box handler it works with
        // still exist. The handler captures this Panel and has to be removed before the boxes and
        // answers are destroyed.
        plate.reset();
        platform::setMessageBoxHandler(previous);
        CKSocketIOJobExporter::setDefaultReachability(nullptr);
    }
    CKDevice* device() { return setting.getCurrentDevice(); }
    // Boxes shown since the last call.
    std::vector<std::string> takeBoxes()
    {
        std::vector<std::string> b;
        // Swapping empties the record, so each check compares just the boxes raised since the
        // previous take.
        b.swap(boxes);
        return b;
    }

    CKSetting setting;
    CKVirtualPanelClock clock;
    CKAlwaysReachable reach;
    std::unique_ptr<F> plate;
    std::vector<std::string> boxes;
    std::deque<int> answers;
    platform::MessageBoxHandler previous;
};

armsim::Options simOptions()
{
    armsim::Options o;
    // The byte-by-byte checks need this: they look for the packet in hex at the end of the
    // simulator's log lines.
    o.hex = true;
    o.finalMs = 50;
    o.jobMs = 100000000; // a job that runs for the whole test
    return o;
}

} // namespace

// ------------------------------------------------------------- run control

TEST(FacePlate, RunPauseResumeStopAndPolling)
{
    armsim::Options o = simOptions();
    o.records = {record("A", 5), record("B", 7)};
    Sim sim(o);
    Panel p(90140000, "127.0.0.1", sim.port());

    // Waiting, no row: no file starts, no polling.
    p.plate->click(F::ID_RUN);
    EXPECT_EQ(p.takeBoxes(), std::vector<std::string>{"Please choose a file"});
    EXPECT_FALSE(p.plate->isPolling());
    EXPECT_EQ(sim.count("rx 11/2"), 0u);

    p.plate->click(F::ID_REFRESH);
    ASSERT_EQ(p.plate->getItemCount(F::ID_FILES), 2);
    // The last record received is the first row.
    EXPECT_EQ(p.plate->getItem(F::ID_FILES, 0).ToUtf8(), "B");
    // Row 0 is B, the last of the two records, so the run request has to carry the file's index 7
    // and not the row number.
    p.plate->setSelectedRows({0});
    p.plate->click(F::ID_RUN);
    // The packet reads aa55, command 11 (0b00), length 13 (0d00), subcommand 2 (0200), index 7 as
    // four bytes, then the low byte of the sum of all bytes before it: 0xff + 0x0b + 0x0d + 0x02 +
    // 0x07 = 0x120, sent as 20.
    EXPECT_TRUE(sim.saw("rx 11/2 13 ok aa550b000d0002000700000020"));
    EXPECT_TRUE(p.plate->isPolling());
    EXPECT_EQ(p.plate->getPollPeriod(), 1000u);

    // The tick sees the run.
    p.clock.advance(1000);
    EXPECT_TRUE(p.plate->showsPauseIcon());
    EXPECT_TRUE(p.plate->isEnabled(F::ID_STOP));
    EXPECT_FALSE(p.plate->isEnabled(F::ID_BORDER));

    // The same button starts, pauses and resumes. With the job running it sends 14/2, with the job
    // paused 14/3, and the start request 11/2 is not repeated.
    p.plate->click(F::ID_RUN); // pause
    EXPECT_EQ(sim.count("rx 14/2"), 1u);
    p.clock.advance(1000);
    EXPECT_FALSE(p.plate->showsPauseIcon());
    EXPECT_TRUE(p.plate->isEnabled(F::ID_STOP));
    p.plate->click(F::ID_RUN); // resume
    EXPECT_EQ(sim.count("rx 14/3"), 1u);

    p.plate->click(F::ID_STOP);
    EXPECT_EQ(sim.count("rx 14/4"), 1u);
    EXPECT_FALSE(p.plate->isPolling());
    // No clock advance comes between the click and this check: Stop resets the buttons itself and
    // does not leave it to a later tick, which could not come because polling has ended.
    EXPECT_FALSE(p.plate->isEnabled(F::ID_STOP));
    EXPECT_TRUE(p.plate->isEnabled(F::ID_BORDER));
    EXPECT_TRUE(p.takeBoxes().empty());
}

TEST(FacePlate, RunInProtectionStateAndPollingTable)
{
    armsim::Options o = simOptions();
    // Run reads 12; then the ticks read 12/1, 12/16, 15, 1, 4.
    o.stateSeq = {{12, 1}, {12, 1}, {12, 16}, {15, 0}, {1, 0}, {4, 0}};
    Sim sim(o);
    Panel p(90140000, "127.0.0.1", sim.port());
    // This click uses up the first entry of the sequence. The state is read before the file
    // selection is looked at, so the protection box appears here and not "Please choose a file".
    p.plate->click(F::ID_RUN);
    EXPECT_EQ(p.takeBoxes(), std::vector<std::string>{"Something wrong in protection of system"});
    EXPECT_FALSE(p.plate->isPolling());

    // The refused run started no polling, so it is switched on by hand to feed the remaining five
    // states to the ticks, one each.
    p.plate->setStatusPolling(true);
    const std::vector<std::vector<std::string>> expected = {
        {"Door is opened, please check it"},
        {"Cooling system makes wrong, please check it and the laser power supply"},
        {"Wrong choice of laser"},
        {},
        {"Files run over"},
    };
    // The alarm index for each tick: 12/1 gives 1, 12/16 gives 2 and state 15 gives 5. State 1
    // clears it to 0 without a box, and polling has to survive that tick for the last one to
    // report the end of the files.
    const int alarms[] = {1, 2, 5, 0, 0};
    for (size_t i = 0; i < expected.size(); ++i) {
        p.clock.advance(1000);
        EXPECT_EQ(p.takeBoxes(), expected[i]) << "tick " << i;
        EXPECT_EQ(p.plate->getAlarmIndex(), alarms[i]) << "tick " << i;
    }
    EXPECT_FALSE(p.plate->isPolling());
    // No tick after the stop.
    const size_t reads = sim.count("rx 15/1");
    // Five seconds would hold five ticks at the 1000 ms period, so an unchanged count of state
    // requests proves that the timer has stopped.
    p.clock.advance(5000);
    EXPECT_EQ(sim.count("rx 15/1"), reads);
}

TEST(FacePlate, ContinueQuestionBothWays)
{
    armsim::Options o = simOptions();
    // One entry for each tick, so the question is asked twice and takes one queued answer each
    // time.
    o.stateSeq = {{42, 0}, {42, 0}};
    Sim sim(o);
    Panel p(90140000, "127.0.0.1", sim.port());
    p.plate->setStatusPolling(true);
    p.answers = {IDOK, IDCANCEL};
    p.clock.advance(1000);
    EXPECT_EQ(p.takeBoxes(), std::vector<std::string>{"Whether to continue running?"});
    // OK sends 11/7 with the value 0 and keeps polling.
    EXPECT_TRUE(sim.saw("rx 11/7 13 ok aa550b000d000700000000001e"));
    EXPECT_TRUE(p.plate->isPolling());
    p.clock.advance(1000);
    // Cancel sends the same request with the value 0xaa (170) and ends polling. The sum follows
    // the value: 0x11e becomes 0x1c8, so the last byte goes from 1e to c8.
    EXPECT_TRUE(sim.saw("rx 11/7 13 ok aa550b000d000700aa000000c8"));
    EXPECT_FALSE(p.plate->isPolling());
}

// ------------------------------------------------------------ stored files

TEST(FacePlate, FrameDeleteInProgressThenFinalAndFormat)
{
    armsim::Options o = simOptions();
    o.records = {record("A", 5), record("B", 7), record("C", 9)};
    Sim sim(o);
    Panel p(90140000, "127.0.0.1", sim.port());
    p.plate->click(F::ID_REFRESH);
    ASSERT_EQ(p.plate->getItemCount(F::ID_FILES), 3);

    // Frame: one row (C, index 9).
    p.plate->click(F::ID_BORDER);
    EXPECT_EQ(p.takeBoxes(), std::vector<std::string>{"Please choose a file"});
    // The list runs backwards from the records: row 0 is C (index 9), row 1 is B (7) and row 2 is
    // A (5).
    p.plate->setSelectedRows({0});
    p.plate->click(F::ID_BORDER);
    EXPECT_TRUE(sim.saw("rx 11/6 13 ok aa550b000d0006000900000026"));
    EXPECT_TRUE(p.plate->isPolling());
    p.plate->stopPolling();

    // Delete rows 0 and 2 (indexes 9 and 5), selected together in the list
    // as the window reports them: flags at 8 + index.
    p.plate->selectItems(F::ID_FILES, {2, 0, 7});
    EXPECT_EQ(p.plate->getSelItems(F::ID_FILES), (std::vector<int>{0, 2}));
    EXPECT_EQ(p.plate->getSelectedRows(), (std::set<int>{0, 2}));
    p.plate->click(F::ID_DELETE);
    EXPECT_TRUE(p.takeBoxes().empty());
    const auto lines = sim.lines();
    std::string rx;
    // The prefix is 15 characters long, so substr(15) leaves just the hex of the packet; if
    // several lines match, the last one is kept.
    for (const auto& l : lines)
        if (l.rfind("rx 11/3 108 ok ", 0) == 0)
            rx = l.substr(15);
    // 216 hex digits are the 108 bytes of the delete request: 8 of header, 99 flags and one last
    // byte.
    ASSERT_EQ(rx.size(), 216u);
    // The flag of index i is byte 8 + i, which starts at hex digit 16 + 2i: for index 9 that is
    // digit 34. Checking all 99 also catches a flag set for a file that was not selected.
    for (int i = 0; i < 99; ++i)
        EXPECT_EQ(rx.substr(16 + 2 * i, 2), i == 5 || i == 9 ? "01" : "00") << i;
    // In progress (260), then the final packet (160), then the new list.
    EXPECT_EQ(sim.count("tx 11/3 211 260 "), 1u);
    EXPECT_EQ(sim.count("tx 11/3 211 160 "), 1u);
    ASSERT_EQ(p.plate->getItemCount(F::ID_FILES), 1);
    EXPECT_EQ(p.plate->getItem(F::ID_FILES, 0).ToUtf8(), "B");

    // Format: Cancel sends nothing, OK waits for the end and clears the list.
    p.answers = {IDCANCEL};
    p.plate->click(F::ID_FORMAT);
    EXPECT_EQ(sim.count("rx 11/4"), 0u);
    p.plate->click(F::ID_FORMAT);
    EXPECT_EQ(sim.count("tx 11/4 25 170 "), 1u);
    EXPECT_EQ(p.plate->getItemCount(F::ID_FILES), 0);
    EXPECT_TRUE(p.plate->getRecords().empty());
}

// A delete request names files by flags for the indexes 0 to 98. A file with a higher index cannot
// be named in it, so the panel reports the failure before a packet goes out.
TEST(FacePlate, DeleteOfAnIndexWithoutFlagIsRefusedAndSendsNothing)
{
    armsim::Options o = simOptions();
    o.records = {record("far", 120)};
    Sim sim(o);
    Panel p(90140000, "127.0.0.1", sim.port());
    p.plate->click(F::ID_REFRESH);
    p.plate->setSelectedRows({0});
    p.plate->click(F::ID_DELETE);
    EXPECT_EQ(p.takeBoxes(), std::vector<std::string>{"Fail to delete file"});
    EXPECT_EQ(sim.count("rx 11/3"), 0u);

    std::vector<CKArmFileRecord> recs(2);
    // Byte 20 is the low byte of the record's index, so these two records stand on either side of
    // the limit.
    recs[0].bytes[20] = 98;
    recs[1].bytes[20] = 99;
    BYTE request[F::DELETE_REQUEST_SIZE];
    // Index 98 is the last with a flag, at byte 106. Index 99 would land on byte 107, the last
    // byte of the 108-byte packet.
    EXPECT_TRUE(F::buildDeleteRequest({&recs[0]}, request));
    EXPECT_EQ(request[8 + 98], 1);
    // One index out of range refuses the whole request, even with a valid record beside it, so a
    // delete is not carried out in part.
    EXPECT_FALSE(F::buildDeleteRequest({&recs[0], &recs[1]}, request));
}

// ---------------------------------------------- maintenance and options

TEST(FacePlate, MaintenancePacketsByteByByte)
{
    Sim sim(simOptions());
    Panel p(90140000, "127.0.0.1", sim.port());
    p.plate->click(F::ID_ORIGIN); // asked, OK
    EXPECT_TRUE(sim.saw("rx 14/5 13 ok aa550e000d0005000100000020"));
    p.plate->click(F::ID_SET_ORIGIN);
    EXPECT_TRUE(sim.saw("rx 14/7 13 ok aa550e000d0007000100000022"));
    // A command without a value is 9 bytes long: the sum follows the subcommand directly, and the
    // length field says 9.
    p.plate->click(F::ID_LASER);
    EXPECT_TRUE(sim.saw("rx 14/1 9 ok aa550e000900010017"));
    // Door and fan are switches: the click sends the new state as a value and then shows it in the
    // check state. The on value differs, 17 (0x11) for the door and 255 (0xff) for the fan.
    p.plate->click(F::ID_DOOR); // off -> 17
    EXPECT_TRUE(sim.saw("rx 13/3 13 ok aa550d000d000300110000002d"));
    EXPECT_EQ(p.plate->getCheck(F::ID_DOOR), 1);
    p.plate->click(F::ID_FAN); // off -> 255
    EXPECT_TRUE(sim.saw("rx 13/13 13 ok aa550d000d000d00ff00000025"));
    EXPECT_EQ(p.plate->getCheck(F::ID_FAN), 1);

    // Reboot: the state, the question, then the reboot; Cancel sends nothing more.
    p.takeBoxes();
    p.answers = {IDCANCEL};
    p.plate->click(F::ID_REBOOT);
    EXPECT_EQ(p.takeBoxes(), std::vector<std::string>{"System is on wait status, Need restart??"});
    EXPECT_EQ(sim.count("rx 13/6"), 0u);
    p.plate->click(F::ID_REBOOT);
    EXPECT_TRUE(sim.saw("rx 13/6 9 ok aa550d00090006001b"));

    // Recover: OK resets the device's address and port.
    p.plate->click(F::ID_RECOVER);
    EXPECT_TRUE(sim.saw("rx 13/8 9 ok aa550d00090008001d"));
    EXPECT_EQ(p.device()->getIpAddressText().ToUtf8(), "192.168.10.199");
    EXPECT_EQ(p.device()->getPort(), 5000);
}

TEST(FacePlate, RightHeadRequestOfTheExample)
{
    BYTE request[29];
    // The pulses come from the distance beyond the minimum: (600 - 100) * 6400 / 72 = 44444.4,
    // sent as 44444 (9cad0000). The two distances follow multiplied by 1000, 100 as 100000 and 600
    // as 600000. Head type 4 appears as code 17 at bytes 8 and 16.
    F::buildRightHeadRequest(request, 4, 100.0, 6400, 72.0, 600.0);
    // 44444 pulses, 100000, 600000, head code 17.
    EXPECT_EQ(hexOf(request, 28), "aa550c001d000d00110000009cad000011000000a0860100c0270900");
    int sum = 0;
    for (int i = 0; i < 28; ++i)
        sum += request[i];
    // The last byte is the sum of the 28 before it, cut to its low 8 bits by the cast.
    EXPECT_EQ(request[28], static_cast<BYTE>(sum));

    Sim sim(simOptions());
    Panel p(70140000, "127.0.0.1", sim.port());
    auto* twy = new CKTWYAdvancedSetting;
    twy->m_dMinDistance = 100.0;
    twy->m_iHeadType = 4;
    p.device()->setAdvancedSetting(twy);
    // The plate has to read the device again to pick up the new advanced setting. The test sets
    // just the minimum distance and the head type; the other figures behind the same 29 bytes come
    // from the defaults.
    p.plate->reloadDevice();
    EXPECT_TRUE(p.plate->isVisible(F::ID_OUTPUT));
    p.plate->typeText(F::ID_HEAD_POS, CString(L"600"));
    p.plate->click(F::ID_OUTPUT);
    EXPECT_TRUE(sim.saw("rx 12/13 29 ok " + hexOf(request, 29)));
    // Outside MinDistance .. X range: refused before anything is sent.
    p.plate->typeText(F::ID_HEAD_POS, CString(L"50"));
    p.plate->click(F::ID_OUTPUT);
    EXPECT_EQ(sim.count("rx 12/13"), 1u);
}

TEST(FacePlate, DeviceSelectionStoresTheTypedAddress)
{
    Panel p(90140000, "127.0.0.1", 5000);
    p.setting.addDevice(new CKDevice(53220000, CString(L"second")));
    p.plate->reloadDevice();
    int published = 0;
    // The publisher plays the part of the bar: the id the panel publishes goes straight back to it
    // through forwardConsoleBus, which is how the panel comes to show the newly chosen device.
    p.plate->setPublisher([&](int id) {
        published = id;
        forwardConsoleBus(id, p.plate.get());
    });
    // The text is typed while device 0 is current and has to reach that device before the switch.
    // Saved after it, the address would overwrite that of the second device.
    p.plate->typeText(F::ID_IP, CString(L"10.1.2.3"));
    p.plate->select(F::ID_DEVICE, 1);
    EXPECT_EQ(published, 1130);
    EXPECT_EQ(p.setting.getDevice(0)->getIpAddressText().ToUtf8(), "10.1.2.3");
    EXPECT_EQ(p.setting.getCurrentDeviceIndex(), 1);
    EXPECT_EQ(p.plate->getText(F::ID_IP), p.setting.getDevice(1)->getIpAddressText());
    // The panel now serves an RD device.
    EXPECT_FALSE(p.plate->isEnabled(F::ID_BORDER));
    EXPECT_TRUE(p.plate->isEnabled(F::ID_ADDITIONAL));
    EXPECT_TRUE(p.plate->isVisible(F::ID_SPEED));
}

// A device whose record lost its type code is not offered in the device
// box: its rows are the devices used, and choosing one makes that one
// current.
TEST(FacePlate, ADeviceNotUsedIsNotOffered)
{
    // The broken device is loaded from a file on disk, so leftovers of other tests are removed
    // first.
    clearHome();
    const CString folder = CKDevice::folderOf(1);
    SHCreateDirectoryExW(nullptr, folder.GetString(), nullptr);
    ASSERT_TRUE(
        WritePrivateProfileStringW(L"Deviceinfo", L"Devicename", L"broken", (folder + L"\\Device.ini").GetString()));
    Panel p(90140000, "127.0.0.1", 5000);
    auto* broken = new CKDevice;
    broken->load(1);
    ASSERT_TRUE(broken->isDamaged());
    p.setting.addDevice(broken);
    p.setting.addDevice(new CKDevice(53220000, CString(L"second")));
    p.setting.renumberDevices();
    p.plate->reloadDevice();
    // Three devices are in the setting but two are offered, so from here on a row number and a
    // device index are different things.
    ASSERT_EQ(p.plate->getItemCount(F::ID_DEVICE), 2);
    EXPECT_EQ(p.plate->getItem(F::ID_DEVICE, 0), CString(L"first"));
    EXPECT_EQ(p.plate->getItem(F::ID_DEVICE, 1), CString(L"second"));
    p.plate->select(F::ID_DEVICE, 1);
    // Row 1 of the box is device 2 of the setting, because the damaged device 1 is skipped. The
    // box itself still shows row 1.
    EXPECT_EQ(p.setting.getCurrentDeviceIndex(), 2);
    EXPECT_EQ(p.plate->getSel(F::ID_DEVICE), 1);
}

TEST(FacePlate, EmptyDeviceListDisablesEveryCommand)
{
    CKSetting setting;
    CKVirtualPanelClock clock;
    F plate(&setting, &clock);
    plate.init();
    for (int id : F::commandControls())
        EXPECT_FALSE(plate.isEnabled(id)) << id;
    // Direct calls get past the disabled buttons, so run, jog and the timer each have to cope with
    // having no current device.
    plate.click(F::ID_RUN);
    plate.onJog(1, 0);
    plate.onTimer(F::TIMER_STATUS);
    EXPECT_FALSE(plate.isPolling());
}

// ------------------------------------------------------------------ RD

namespace {

struct RdPanel : Panel {
    // The base class builds and initialises the plate first, so the calls made during init() are
    // not in the log.
    RdPanel() : Panel(53220000, rdcam::VIRTUAL_ADDRESS, 5000)
    {
        rdcam::setCallLogDecimals(3);
        rdcam::setCallLog([this](const std::string& line) {
            // Connecting and disconnecting surround the operations and would clutter each expected
            // list, so opens and closes are left out; tests that need them use the controller's
            // own counter.
            if (line.rfind("rd RD_Open", 0) != 0 && line.rfind("rd RD_Close", 0) != 0)
                calls.push_back(line);
        });
    }
    // This runs before the base destructor takes the plate down, so a call made during that
    // teardown cannot reach the calls vector, which is gone by then.
    ~RdPanel() { rdcam::setCallLog(nullptr); }
    std::vector<std::string> takeCalls()
    {
        std::vector<std::string> c;
        c.swap(calls);
        return c;
    }
    std::vector<std::string> calls;
};

// The virtual controller is shared by the whole process. Declared before the panel, this object is
// destroyed after it, so the last reset comes when the panel has finished with the controller.
struct RdReset {
    RdReset() { rdcam::resetVirtualController(); }
    ~RdReset() { rdcam::resetVirtualController(); }
};

} // namespace

TEST(FacePlateRd, JogTable)
{
    RdReset reset;
    RdPanel p;
    struct Case {
        int lparam;
        double reversedPara; // the axis parameter's value
        bool relative;
        std::vector<std::string> press;
        std::vector<std::string> release;
    };
    // The direction picks the axis and with it the parameter: 0 and 1 read 268, 2 and 3 read 12. A
    // nonzero parameter swaps the two keys of that axis, so direction 0 sends 18 or, reversed, 19.
    // The key-up number follows the direction and not the key: directions 3 and 2 both press 16
    // here, yet release 0 and 1.
    const Case cases[] = {
        {0, 0, false, {"rd RD_GetMachinePara 268", "rd RD_SetEngVel 100.000", "rd RD_KeyDown 18"}, {"rd RD_KeyUp 2"}},
        // A reversed Y axis: up sends key 19.
        {0, 1, false, {"rd RD_GetMachinePara 268", "rd RD_SetEngVel 100.000", "rd RD_KeyDown 19"}, {"rd RD_KeyUp 2"}},
        {3, 0, false, {"rd RD_GetMachinePara 12", "rd RD_SetEngVel 100.000", "rd RD_KeyDown 16"}, {"rd RD_KeyUp 0"}},
        {2, 1, false, {"rd RD_GetMachinePara 12", "rd RD_SetEngVel 100.000", "rd RD_KeyDown 16"}, {"rd RD_KeyUp 1"}},
        // Relative: a move of the axis, negated for keys 16 and 18; no key-up.
        {0, 0, true, {"rd RD_GetMachinePara 268", "rd RD_SetEngVel 100.000", "rd RD_AxisMove 2 -2.500 0.000 2"}, {}},
        {1, 0, true, {"rd RD_GetMachinePara 268", "rd RD_SetEngVel 100.000", "rd RD_AxisMove 2 2.500 0.000 2"}, {}},
        {2, 0, true, {"rd RD_GetMachinePara 12", "rd RD_SetEngVel 100.000", "rd RD_AxisMove 1 1.500 0.000 2"}, {}},
    };
    // Different distances for the two axes, so that a relative move that took the wrong box would
    // show in the expected call.
    p.plate->typeText(F::ID_X_DIST, CString(L"1.5"));
    p.plate->typeText(F::ID_Y_DIST, CString(L"2.5"));
    for (const Case& c : cases) {
        rdcam::setVirtualParameter(268, c.reversedPara);
        rdcam::setVirtualParameter(12, c.reversedPara);
        // The click toggles and the tick carries over from case to case, so it is clicked just
        // when the state has to change.
        if ((p.plate->getCheck(F::ID_RELATIVE) == 1) != c.relative)
            p.plate->click(F::ID_RELATIVE);
        p.takeCalls();
        p.plate->onJog(1, c.lparam);
        std::vector<std::string> press = p.takeCalls();
        ASSERT_FALSE(press.empty());
        EXPECT_EQ(press.front(), "rd RD_UploadVendorPara");
        // Each press starts with this upload; it is checked once here and removed, so that the
        // table lists just the calls that differ.
        press.erase(press.begin());
        EXPECT_EQ(press, c.press) << c.lparam << " " << c.reversedPara;
        // The release passes direction 0 whatever was pressed, so the panel itself has to remember
        // the direction: after a press of 3 the call must still be key-up 0.
        p.plate->onJog(0, 0);
        EXPECT_EQ(p.takeCalls(), c.release) << c.lparam;
    }
}

TEST(FacePlateRd, RowsRunDeleteAndTimeTexts)
{
    RdReset reset;
    // D1 alone gets a time with minutes, seconds and milliseconds; the others are set to exactly
    // one hour.
    for (int i = 1; i <= 6; ++i)
        rdcam::addVirtualDocument("D" + std::to_string(i), i == 1 ? 3723004 : 3600000);
    RdPanel p;
    p.plate->click(F::ID_REFRESH);
    ASSERT_EQ(p.plate->getItemCount(F::ID_FILES), 6);
    EXPECT_EQ(p.plate->getItem(F::ID_FILES, 0).ToUtf8(), "D6"); // row 0 is document n

    // Run with no row selected starts nothing.
    p.takeCalls();
    p.plate->click(F::ID_RUN);
    EXPECT_EQ(p.takeBoxes(), std::vector<std::string>{"Please choose a file"});
    for (const auto& c : p.takeCalls())
        EXPECT_EQ(c.find("RD_StrtSelDocument"), std::string::npos);

    // Rows 2 and 5 are documents 4 and 1; the second delete goes to row 4
    // of the reloaded list, still document 1.
    p.plate->setSelectedRows({2, 5});
    p.takeCalls();
    p.plate->click(F::ID_DELETE);
    std::vector<std::string> deletes;
    for (const auto& c : p.takeCalls())
        if (c.rfind("rd RD_DeleteDocument", 0) == 0)
            deletes.push_back(c);
    EXPECT_EQ(deletes, (std::vector<std::string>{"rd RD_DeleteDocument 4", "rd RD_DeleteDocument 1"}));
    ASSERT_EQ(p.plate->getItemCount(F::ID_FILES), 4);
    std::vector<std::string> names;
    for (int r = 0; r < 4; ++r)
        names.push_back(p.plate->getItem(F::ID_FILES, r).ToUtf8());
    EXPECT_EQ(names, (std::vector<std::string>{"D6", "D5", "D3", "D2"}));

    // Time texts.
    EXPECT_EQ(F::rdTimeText(3723004).ToUtf8(), " 1 Hour 2 min 3 s 4 ms");
    EXPECT_EQ(F::rdTimeText(3600000).ToUtf8(), " 1 Hour 0 ms");
    p.plate->setSelectedRows({3}); // D2
    p.plate->click(F::ID_FILE_INFO);
    EXPECT_EQ(p.takeBoxes(), std::vector<std::string>{"File:D2,Time:( 1 Hour 0 ms)"});

    // Run a row, then the controller pauses only a running job.
    p.plate->setSelectedRows({0});
    p.plate->click(F::ID_RUN);
    EXPECT_TRUE(p.plate->isPolling());
    // A run on an RD device is polled every 1500 ms, against 1000 ms in the run test on the
    // simulator.
    EXPECT_EQ(p.plate->getPollPeriod(), 1500u);
}

TEST(FacePlateRd, StatusTickAndFailures)
{
    RdReset reset;
    RdPanel p;
    // The controller's status and the panel's state are numbered differently: status 1 is shown as
    // state 2, status 2 as state 3, and status 0 after a run as state 5, which ends polling.
    rdcam::setVirtualStatus(1);
    p.plate->setStatusPolling(true);
    p.clock.advance(1000);
    EXPECT_EQ(p.plate->getLastState(), 2);
    EXPECT_TRUE(p.plate->showsPauseIcon());
    rdcam::setVirtualStatus(2);
    p.clock.advance(1000);
    EXPECT_EQ(p.plate->getLastState(), 3);
    EXPECT_TRUE(p.plate->isEnabled(F::ID_STOP));
    p.plate->click(F::ID_RUN); // resume
    EXPECT_EQ(rdcam::virtualState().status[1], 0u);
    rdcam::setVirtualStatus(0);
    // Long enough for a tick at either period, 1000 ms or the 1500 ms that a run on an RD device
    // uses.
    p.clock.advance(1500);
    EXPECT_EQ(p.plate->getLastState(), 5);
    EXPECT_FALSE(p.plate->isPolling());

    // A failed status read on Stop.
    rdcam::failNextCall("RD_GetMachineStauts");
    p.takeBoxes();
    p.plate->stopJob(); // the button is disabled while idle
    EXPECT_EQ(p.takeBoxes(), std::vector<std::string>{"Oh, no, get it failure! Try again"});
}

// A controller that stopped answering: the tick's connect fails through
// all its tries, and the polling ends (no box), in place of waiting through
// every try again at each tick.
TEST(FacePlateRd, ATickThatCannotConnectEndsThePolling)
{
    RdReset reset;
    RdPanel p;
    // Two clocks are at work: p.clock fires the panel's timers, while this one stands behind the
    // pauses between connection tries, so fifteen failed tries take no real time.
    platform::VirtualClock tries;
    platform::ScopedTickClock installed{tries};
    rdcam::setVirtualStatus(1);
    p.plate->setStatusPolling(true);
    p.clock.advance(1000);
    ASSERT_EQ(p.plate->getLastState(), 2);
    ASSERT_TRUE(p.plate->isPolling());
    // More failures than one connect has tries, so none of them can succeed.
    rdcam::failNextOpens(100);
    const int opens = rdcam::virtualState().opens;
    p.takeBoxes();
    p.clock.advance(1000);
    // One tick uses up all 15 tries of a connect. The count stays there after five more seconds,
    // which shows that the timer is off and not merely waiting.
    EXPECT_EQ(rdcam::virtualState().opens, opens + 15);
    EXPECT_FALSE(p.plate->isPolling());
    EXPECT_TRUE(p.takeBoxes().empty());
    p.clock.advance(5000);
    EXPECT_EQ(rdcam::virtualState().opens, opens + 15) << "no tick after the failed one";
}

// The windows' timers run in the pauses between a connect's tries (the
// windows repaint there): a status tick that falls due then waits for the
// next one, so that it never opens and closes the one connection in the
// middle of another operation's tries.
TEST(FacePlateRd, ATickDueDuringAnotherConnectsTriesWaitsForTheNext)
{
    RdReset reset;
    RdPanel p;
    platform::VirtualClock tries;
    platform::ScopedTickClock installed{tries};
    rdcam::setVirtualStatus(1);
    p.plate->setStatusPolling(true);
    int pauses = 0;
    const platform::PaintPump previous = platform::setPaintPump([&] {
        ++pauses;
        // Each slice of a pause moves the panel's clock by a full period, so a status tick falls
        // due in the middle of the connect that ID_TEST has started.
        p.clock.advance(1000);
    });
    // Three failed opens and a fourth that succeeds make three pauses of two slices, hence 6 calls
    // of the pump and 4 opens. A tick that did connect would raise the number of opens.
    rdcam::failNextOpens(3);
    p.takeBoxes();
    p.plate->click(F::ID_TEST);
    // The pump is put back before the last advance, as it refers to this test's local variables.
    platform::setPaintPump(previous);
    EXPECT_EQ(pauses, 6) << "two slices of each of the three pauses";
    EXPECT_EQ(rdcam::virtualState().opens, 4) << "no tick connected during the tries";
    EXPECT_EQ(p.takeBoxes(), std::vector<std::string>{"Connected successfully to execute interfix operation"});
    EXPECT_TRUE(p.plate->isPolling());
    p.clock.advance(1000);
    EXPECT_EQ(rdcam::virtualState().opens, 5) << "the next tick";
    EXPECT_EQ(p.plate->getLastState(), 2);
}

// ----------------------------------------------------- bar and file info

TEST(ConsoleBar, ScrollExamples)
{
    CKPanelScroll s;
    // A container of 250 over a panel of 500 shows half of it, so the thumb is 50 on a range of
    // 100. Position 40 then means 40 * 500 / 100 = 200 pixels, and the panel is moved up by that
    // much.
    s.layout(250, 500);
    EXPECT_TRUE(s.barShown());
    EXPECT_EQ(s.page(), 50);
    s.thumb(40);
    EXPECT_EQ(s.panelY(), -200);
    // The thumb at the end of its bar (range 100, thumb 50: position 50)
    // shows the panel's last 250 pixels, and no position goes past them.
    s.thumb(50);
    EXPECT_EQ(s.panelY(), -250);
    s.thumb(100);
    EXPECT_EQ(s.panelY(), -250);

    CKPanelScroll line;
    line.layout(300, 600);
    const int before = line.offset();
    line.lineDown();
    EXPECT_EQ(line.offset() - before, 30);
    line.pageDown();
    line.pageDown();
    EXPECT_EQ(line.offset(), 300) << "at most the panel's height less the container's";
    // The offset 300 of a 600-pixel panel, on the range of 100: 300 * 100 / 600 = 50.
    EXPECT_EQ(line.position(), 50);
    line.lineDown();
    EXPECT_EQ(line.offset(), 300);
    // The wheel: a notch up is a line up, notches down lines down.
    line.wheel(1);
    EXPECT_EQ(line.offset(), 270);
    // Two lines of 30 from 270 would give 330; the offset stops at 600 - 300 = 300.
    line.wheel(-2);
    EXPECT_EQ(line.offset(), 300);
    line.pageUp();
    line.pageUp();
    line.pageUp();
    EXPECT_EQ(line.offset(), 0);
    // A container grown taller pulls a scrolled panel back to its end.
    line.pageDown();
    line.pageDown();
    line.layout(500, 600);
    // The old offset of 300 would leave empty space below the panel. With a container of 500 the
    // limit is 600 - 500 = 100.
    EXPECT_EQ(line.offset(), 100);

    // Tall enough: the bar hides and a docked container goes back to 0; a
    // floating one keeps its offset.
    CKPanelScroll docked, floating;
    floating.setFloating(true);
    // Both get the same steps, so the floating flag alone accounts for the different offsets at
    // the end.
    for (CKPanelScroll* s2 : {&docked, &floating}) {
        s2->layout(100, 500);
        s2->pageDown();
        s2->layout(800, 500);
        EXPECT_FALSE(s2->barShown());
    }
    EXPECT_EQ(docked.offset(), 0);
    // One page down in a container of 100 moves 101 pixels, and the floating container keeps that
    // offset although the bar is hidden.
    EXPECT_EQ(floating.offset(), 101);
}

TEST(ConsoleBar, BusTable)
{
    CKSetting setting;
    CKVirtualPanelClock clock;
    F plate(&setting, &clock);
    plate.init();
    // The result tells whether the id was meant for the panel. 1129 is a gap inside the range, so
    // a plain check between the lowest and the highest id would be wrong.
    for (int id : {1124, 1125, 1126, 1127, 1128, 1130})
        EXPECT_TRUE(forwardConsoleBus(id, &plate)) << id;
    for (int id : {1129, 1131, 0})
        EXPECT_FALSE(forwardConsoleBus(id, &plate)) << id;
}

TEST(FileInform, SizeModeAndDateTexts)
{
    struct SizeCase {
        int32_t bytes;
        const char* text;
        const char* unit;
    };
    // The limits are exclusive: exactly 1 << 20 bytes is still "1024.00" K and exactly 1024 still
    // counts as bytes, while one byte more moves 1 << 20 on to M. Decimals are cut, not rounded: 1
    // + 40/1024 = 1.039 gives "1.03", and 1 + 41/1024 = 1.04004 gives "1.04".
    const SizeCase sizes[] = {
        {1 << 20, "1024.00", "K"},          {(1 << 20) + 1, "1.00", "M"},
        {3 << 19, "1.50", "M"},             {(1 << 20) + 40 * 1024, "1.03", "M"},
        {(1 << 20) + 41 * 1024, "1.04", "M"}, {1024, "1024", "byte"},
        {1536, "1.50", "K"},                {0, "0", "byte"},
    };
    for (const SizeCase& c : sizes) {
        auto [text, unit] = fileSizeText(c.bytes);
        EXPECT_EQ(text.ToUtf8(), c.text) << c.bytes;
        EXPECT_EQ(unit.ToUtf8(), c.unit) << c.bytes;
    }

    struct ModeCase {
        uint32_t bits;
        const char* startup;
        const char* process;
        const char* timesEnabled;
    };
    // Bits 0 and 1 hold the startup mode (0 Auto, 1 Manual, 2 Series) and bits 2 and 3 the process
    // mode (0 Plane, 1 Rotate, 2 Camera Process). The value 3 has no text in either field. The
    // times count as enabled for startup values 2 and 3, thus whenever bit 1 is set.
    const ModeCase modes[] = {
        {2, "Series", "Plane", "1"}, {4, "Auto", "Rotate", "0"}, {1 | 8, "Manual", "Camera Process", "0"},
        {3 | 12, "", "", "1"},
    };
    for (const ModeCase& m : modes) {
        CKArmFileRecord r;
        std::memcpy(r.bytes, "job1", 4);
        r.bytes[48] = static_cast<BYTE>(m.bits);
        r.bytes[52] = 3;
        // The year is two bytes, low byte first: 0x07E9 = 2025. Month, day, hour, minute and
        // second follow in one byte each.
        r.bytes[56] = 0xE9; // 2025
        r.bytes[57] = 0x07;
        const BYTE when[] = {12, 31, 23, 5, 9};
        std::memcpy(&r.bytes[58], when, 5);
        CKFileInformModel info(&r);
        info.init();
        // Collected by label, so the checks do not depend on the order of the fields.
        std::map<std::string, std::string> f;
        for (const auto& [label, value] : info.fields())
            f[label] = value;
        EXPECT_EQ(f["Startup Mode"], m.startup) << m.bits;
        EXPECT_EQ(f["Process Mode"], m.process) << m.bits;
        EXPECT_EQ(f["Times Enabled"], m.timesEnabled) << m.bits;
        EXPECT_EQ(f["Times"], "3");
        EXPECT_EQ(f["File Name"], "job1");
        // The numbers are printed without leading zeros, so 5 minutes and 9 seconds read "5:9".
        EXPECT_EQ(f["Last time visited"], "2025-12-31,23:5:9");
        // The bytes of the creation time were not set, and a zero date is printed as zeros in
        // place of being left empty.
        EXPECT_EQ(f["Time Created"], "0-0-0,0:0:0");
    }
}

TEST(FacePlate, FirmwareInforRunsTheFirmwareInformationDialog)
{
    armsim::Options o = simOptions();
    for (uint32_t i = 0; i < 20; ++i)
        o.firmwareWords.push_back(0x100u + i);
    Sim sim(o);
    Panel p(90140000, "127.0.0.1", sim.port());
    std::vector<std::string> rows;
    // The hook stands in for the modal dialog: it presses Read on the dialog's model and copies
    // the rows while the request is still there, then answers OK so that the click on ID_FIRMWARE
    // returns.
    auto previous = platform::setDialogHook([&rows](platform::DialogRequest& request) {
        platform::DialogAnswer answer;
        EXPECT_EQ(request.kind, platform::DialogKind::Modal);
        EXPECT_EQ(request.resourceId, 350u);
        EXPECT_EQ(request.caption.ToUtf8(), "FirmwareInfo");
        request.model->click(1281); // Read
        for (const platform::ModelRow& row : request.model->rows(1870))
            rows.push_back(row.cells[1].text.ToUtf8());
        answer.result = IDOK;
        return answer;
    });
    p.plate->click(F::ID_FIRMWARE);
    platform::setDialogHook(previous);
    ASSERT_EQ(rows.size(), 20u);
    EXPECT_EQ(rows.front(), "0x00000100");
    // The last of the 20 words is 0x100 + 19 = 0x113, so the order of the rows is checked along
    // with their number.
    EXPECT_EQ(rows.back(), "0x00000113");
    EXPECT_TRUE(p.takeBoxes().empty());
}

TEST(FacePlateRd, SettingOpensTheRegisteredAdditionalControlDialog)
{
    RdReset reset;
    RdPanel p;
    CKSetting* opened = nullptr;
    // The opener is registered for the whole class and this one writes to a local variable, so the
    // previous one has to be put back before the test ends.
    auto previous = F::setAdditionalControlOpener([&opened](CKSetting* s) { opened = s; });
    // Without this the click on ID_SETTING would first go through the password step.
    p.plate->setSkipPassword(true);
    p.plate->click(F::ID_SETTING); // "Additional Control" not ticked: nothing
    EXPECT_EQ(opened, nullptr);
    p.plate->click(F::ID_ADDITIONAL);
    p.plate->click(F::ID_SETTING);
    EXPECT_EQ(opened, &p.setting);
    F::setAdditionalControlOpener(previous);
}
