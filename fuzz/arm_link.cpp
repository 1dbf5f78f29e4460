// Fuzz target: arbitrary controller bytes through the link's receiver, the
// request/reply engine and every reply handler.
#include "orvex/armctl/arm_cmd_io.h"
#include "orvex/armctl/arm_file_list.h"
#include "tests/armctl/scripted_channel.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    // The first byte picks the form and the template length, the second how
    // the rest arrives (chunk size, whether the peer closes at the end).
    const bool shortForm = data[0] & 1;
    const size_t templateLength = 7 + data[0] % 64;
    const size_t chunk = 1 + data[1] % 16;
    ScriptedChannel channel(1000);
    channel.closeWhenDrained = data[1] & 0x80;
    for (size_t i = 2; i < size; i += chunk)
        channel.incoming.emplace_back(data + i, data + std::min(size, i + chunk));

    CKArmCmdIO io(1000);
    io.setClock([&] { return channel.now * 1000; });
    Bytes request(9);
    Bytes reply(templateLength);
    if (shortForm) {
        initArmShortPacket(request, 3, 9);
        initArmShortPacket(reply, 4, static_cast<uint16_t>(templateLength));
    } else {
        initArmPacket(request, 15, 9, 1);
        initArmPacket(reply, 15, static_cast<uint16_t>(templateLength), 1);
    }
    for (const ArmReplyHandlerEntry& e : armReplyHandlers()) {
        io.setReplyHandler(e.handler);
        io.setShortReplyHandler(e.handler);
        CString message;
        e.handler(reply, 1, message);
    }
    io.setReplyHandler(replyRunState);
    io.setShortReplyHandler(replyTransportOnly);
    if (shortForm)
        io.exchangeRetryShort(&channel, request, reply, 2);
    else
        io.exchangeRetry(&channel, request, reply, 2);
    for (const ArmReplyHandlerEntry& e : armReplyHandlers()) {
        CString message;
        e.handler(reply, 1, message);
    }
    io.waitReply(&channel, reply);
    io.waitReply(&channel, reply, 1);
    std::vector<CKArmFileRecord> records;
    readArmFileList(io, &channel, records);
    for (const CKArmFileRecord& r : records)
        r.getName();
    BYTE raw[64];
    io.receiveBytes(&channel, raw, sizeof raw);
    return 0;
}
