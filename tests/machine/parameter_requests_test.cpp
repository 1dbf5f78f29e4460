// The bytes of the parameter-block requests (group 12) the controller pages
// send, as the simulator receives them: each page's write and its read.
#include "settings_test_support.h"

#include "orvex/machine/laser_page.h"
#include "orvex/machine/model_pages.h"
#include "orvex/machine/motion_page.h"
#include "orvex/machine/motor_page.h"
#include "orvex/machine/network_page.h"

#include <memory>

namespace {

constexpr int QY = 64140000;
constexpr int RGD = 58140000;
constexpr int XAB = 43140000;

// The group 12 requests the simulator received, in order, with their bytes.
std::vector<std::string> parameterRequests(Sim& sim)
{
    std::vector<std::string> out;
    for (const std::string& line : sim.lines())
        if (line.rfind("rx 12/", 0) == 0)
            out.push_back(line);
    return out;
}

} // namespace

TEST(ParameterRequests, EveryPageWritesAndReadsItsBlock)
{
    clearHome();
    armsim::Options options;
    options.hex = true;
    SimLink link(options);
    Answers answers;
    CKArmCmdIO io(kLinkTimeoutMs);
    // The pages talk over the link handed to them; the devices' own address
    // (127.0.0.1, port 5005) is what the network block carries.
    std::unique_ptr<CKDevice> device(newSimDevice(5005, L"A", XAB));
    std::unique_ptr<CKDevice> twoHeads(newSimDevice(5005, L"r", RGD));
    std::unique_ptr<CKDevice> zOrigin(newSimDevice(5005, L"q", QY));

    CKNetworkSettingDlg network(device.get());
    network.init();
    network.writeParameters(link.sink.get(), nullptr, io);
    network.readFromController(link.sink.get(), io);
    CKLaserParaDlg laser(device.get(), nullptr);
    laser.init();
    laser.writeParameters(link.sink.get(), nullptr, io);
    laser.readFromController(link.sink.get(), io);
    CKMotionParaDlg motion(device.get());
    motion.init();
    motion.writeParameters(link.sink.get(), nullptr, io);
    motion.readFromController(link.sink.get(), io);
    // X, Y and U (this model has no Z).
    CKMotorsettingdlg motor(nullptr, device.get());
    motor.init();
    motor.writeParameters(link.sink.get(), nullptr, io);
    motor.readFromController(link.sink.get(), io);
    CKRGXAdvancedSettingDlg head(nullptr, twoHeads.get());
    head.init();
    head.writeParameters(link.sink.get(), nullptr, io);
    head.readParameters(link.sink.get(), io);
    CKJOVAdvancedSettingdlg origin(nullptr, zOrigin.get());
    origin.init();
    origin.writeParameters(link.sink.get(), nullptr, io);
    origin.readParameters(link.sink.get(), io);
    EXPECT_TRUE(answers.boxes.empty());

    // Page by page (network, laser, motion, the motor axes X, Y and U, the
    // right head, the Z origin): the writes with their blocks, then the reads.
    const std::vector<std::string> expected = {
        "rx 12/9 29 ok aa550c001d0009007f000001ffffff00c0a80a01ffffffffffff8d13bb",
        "rx 12/10 9 ok aa550c0009000a001e",
        "rx 12/11 29 ok aa550c001d000b00000000008813000000000a000000000005000000dd",
        "rx 12/12 9 ok aa550c0009000c0020",
        "rx 12/21 73 ok aa550c0049001500204e000064000000b80b0000b80b0000e8030000e8030000f4010000b80b000000000"
        "0000a00000000000000f4010000e8030000000000000a0000000000000043",
        "rx 12/22 9 ok aa550c00090016002a",
        "rx 12/1 85 ok aa550c0055000100010000000019480059000000d6b9f200ffdc0200000001000000010055d00000000000"
        "00000000000100000000190000000090420000803f50c30000b80b00005802000000000000000000007c",
        "rx 12/3 85 ok aa550c0055000300010000000019480059000000d6b9f200ffdc0200000001000000010055d00000000000"
        "00000000000100000000190000000090420000803f50c30000b80b00005802000000000000000000007e",
        "rx 12/7 85 ok aa550c0055000700010000000019480059000000d6b9f200ffdc0200000001000000010055d00000000000"
        "00000000000100000000190000000090420000803f50c30000b80b000058020000000000000000000082",
        "rx 12/2 9 ok aa550c000900020016",
        "rx 12/4 9 ok aa550c000900040018",
        "rx 12/8 9 ok aa550c00090008001c",
        "rx 12/13 29 ok aa550c001d000d0010000000401f0000100000000a0000006400000022",
        "rx 12/14 9 ok aa550c0009000e0022",
        "rx 12/19 17 ok aa550c0011001300000000000100010031",
        "rx 12/20 9 ok aa550c000900140028",
    };
    EXPECT_EQ(parameterRequests(link.sim), expected);
}
