/*
 * Fetches the controller's file records in two steps over one sink: a normal exchange yields the
 * count, then the records are read as raw bytes that follow the reply. The order is fixed by that
 * stream. The record's getters decode its bytes on each call.
 */
#include "orvex/armctl/arm_file_list.h"

#include "orvex/armctl/arm_cmd_io.h"
#include "orvex/armctl/arm_link_commands.h"
#include "orvex/armctl/arm_packet.h"
#include "orvex/armctl/reply_handlers.h"

#include <cstring>

CString CKArmFileRecord::getName() const
{
    // The bound of 20 covers a name that fills its field and has no terminating zero.
    size_t n = 0;
    while (n < 20 && bytes[n] != 0)
        ++n;
    return CString(reinterpret_cast<const char*>(bytes), static_cast<int>(n));
}

uint32_t CKArmFileRecord::getIndex() const
{
    return armU32(std::span<const BYTE>(bytes), 20);
}

int32_t CKArmFileRecord::getSize() const
{
    return static_cast<int32_t>(armU32(std::span<const BYTE>(bytes), 24));
}

bool readArmFileList(CKArmCmdIO& io, CKSocketIOJobExporter* sink, std::vector<CKArmFileRecord>& records)
{
    records.clear();
    CKArmLinkPackets packets(ARM_LINK_LIST_FILES);
    // The handler stays set on io after the call, so later exchanges use it until it is replaced.
    io.setReplyHandler(replyFileList);
    if (!io.exchangeRetry(sink, packets.request(), packets.reply(), 1))
        return false;
    uint32_t count = armU32(packets.reply(), 20);
    // Checked before the resize, so a damaged count cannot request a huge allocation.
    if (count > ARM_MAX_FILES) {
        // Refused like a list that cannot be received; the records are not read.
        io.receiveBytes(sink, nullptr, 1); // no buffer: fails with "Get file failed"
        return false;
    }
    records.resize(count);
    for (CKArmFileRecord& record : records) {
        if (!io.receiveBytes(sink, record.bytes, ARM_FILE_RECORD_SIZE)) {
            // The caller gets the full list or an empty one, never a partly filled one.
            records.clear();
            return false;
        }
    }
    return true;
}
