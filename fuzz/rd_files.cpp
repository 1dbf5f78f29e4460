// libFuzzer target: arbitrary bytes as the RD library's files: checked as a
// job file and as an update file, and downloaded into the virtual
// controller as a stored document (in blocks, as a download sends them),
// then listed, timed, started and deleted. Any crash, overrun or endless
// loop is a fault.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "rdcam/job_format.h"
#include "rdcam/rdcam.h"
#include "rdcam/virtual_controller.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> lines;
    std::string error;
    (void)rdcam::checkJobFile(bytes, &lines, &error);
    (void)rdcam::endsWithValidJobEnd(bytes);
    std::string version;
    (void)rdcam::checkUpdateFile(bytes, &version, &error);

    rdcam::resetVirtualController();
    if (RD_Open(1, 50200, rdcam::VIRTUAL_ADDRESS) != RD_OK)
        return 0;
    if (RD_StrtWFile(nullptr) == RD_OK && RD_StrtDownFile("fuzz") == RD_OK) {
        for (size_t at = 0; at < size; at += RD_WRITE_PORT_MAX) {
            const int n = static_cast<int>(std::min<size_t>(RD_WRITE_PORT_MAX, size - at));
            if (RD_WritePort(data + at, n) != RD_OK)
                break;
        }
    }
    int count = 0;
    if (RD_GetTotalDocNum(&count) == RD_OK) {
        for (int i = 1; i <= count; ++i) {
            char name[64] = {};
            int ms = 0;
            RD_GetDocumentName(i, name);
            RD_GetDocumentTime(i, &ms);
        }
        if (count > 0)
            RD_StrtSelDocument(1);
    }
    // A direct job streamed without a name.
    if (RD_StrtWFile(nullptr) == RD_OK && size > 0)
        RD_WritePort(data, static_cast<int>(std::min<size_t>(RD_WRITE_PORT_MAX, size)));
    RD_DeleteDocument(0);
    RD_Close();
    return 0;
}
