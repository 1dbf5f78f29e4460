// libFuzzer target: arbitrary controller bytes as the replies of the ARM
// controller's firmware information, versions, speed-curve data, system log
// and error file, read as the machine dialogs read them (through the link's
// request/reply engine over a scripted wire), then decoded: the firmware
// words and version texts, the curve split into its series, the log text.
// The first byte picks how the bytes arrive (chunk size, whether the peer
// closes at the end). Any crash, overrun or endless loop is a fault.
#include <cstddef>
#include <cstdint>

#include "orvex/armctl/arm_cmd_io.h"
#include "orvex/machine/controller_log.h"
#include "orvex/machine/firmware.h"
#include "orvex/machine/speed_curve.h"
#include "tests/armctl/scripted_channel.h"

namespace {

void script(ScriptedChannel& channel, const uint8_t* data, size_t size, size_t chunk)
{
    for (size_t i = 0; i < size; i += chunk)
        channel.incoming.emplace_back(data + i, data + std::min(size, i + chunk));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const size_t chunk = 1 + data[0] % 32;
    const bool closeAtEnd = (data[0] & 0x80) != 0;
    ++data;
    --size;
    // Each reader gets the same wire afresh.
    auto run = [&](auto&& read) {
        ScriptedChannel channel(1000);
        channel.closeWhenDrained = closeAtEnd;
        script(channel, data, size, chunk);
        CKArmCmdIO io(1000);
        io.setClock([&] { return channel.now * 1000; });
        read(io, channel);
    };
    run([](CKArmCmdIO& io, ScriptedChannel& channel) {
        uint32_t words[FIRMWARE_WORDS] = {};
        CString error;
        readArmFirmwareInfo(io, &channel, words, error);
    });
    run([](CKArmCmdIO& io, ScriptedChannel& channel) {
        CKArmVersions versions;
        CString error;
        readArmVersions(io, &channel, versions, error);
    });
    run([](CKArmCmdIO& io, ScriptedChannel& channel) {
        std::vector<BYTE> bytes;
        CString error;
        if (readArmSpeedData(io, &channel, bytes, error))
            (void)splitSpeedData(bytes);
    });
    run([](CKArmCmdIO& io, ScriptedChannel& channel) {
        CString text, error;
        if (requestArmSystemLog(io, &channel, error))
            receiveArmSystemLog(io, &channel, text, error);
    });
    run([](CKArmCmdIO& io, ScriptedChannel& channel) {
        std::vector<BYTE> bytes;
        CString error;
        readArmErrorFile(io, &channel, bytes, error);
    });
    // The decoders on the bytes themselves.
    (void)splitSpeedData(std::vector<BYTE>(data, data + size));
    (void)decodeArmLog(data, size);
    if (size >= 73)
        (void)parseArmVersions(data);  // takes a whole 73-byte reply
    return 0;
}
