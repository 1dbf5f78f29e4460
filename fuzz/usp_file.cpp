// libFuzzer target: arbitrary bytes as a system-parameter file (".USP"),
// searched record by record and read by every settings page that takes
// its values from one (motor, laser, motion, mode and network pages), for
// devices of two models. Any crash, overrun or endless loop is a fault.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "orvex/machine/laser_page.h"
#include "orvex/machine/mode_page.h"
#include "orvex/machine/motion_page.h"
#include "orvex/machine/motor_page.h"
#include "orvex/machine/network_page.h"
#include "orvex/machine/op_usp.h"
#include "orvex/settings/device.h"
#include "platform/message_box.h"
#include "shapecore/model/kelm_base.h"

namespace {

template <class Page>
void readInto(Page& page, const CString& path)
{
    page.init();
    CKOpUsp file;
    if (file.openPathForRead(path))
        page.readFromFile(file);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    CKKelmBase::initialize();
    platform::setMessageBoxHandler([](const CString&, UINT) { return IDOK; });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string path = [] {
        const char* tmp = std::getenv("TMPDIR");
        return std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/orvex-fuzz-usp-" +
               std::to_string(getpid()) + ".USP";
    }();
    if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    const CString file = CString::FromUtf8(path);
    {
        CKOpUsp usp;
        if (usp.openPathForRead(file)) {
            for (uint16_t group : {11, 12, 13, 14})
                for (uint16_t sub = 0; sub < 40; ++sub) {
                    std::array<BYTE, 128> record{};
                    usp.findRecord(record, group, sub);
                }
        }
    }
    // A generic own controller and a model with its own records.
    for (int code : {90140000, 56140000}) {
        CKDevice device(code, CString(L"fuzz"));
        {
            CKMotorsettingdlg page(nullptr, &device);
            readInto(page, file);
        }
        {
            CKLaserParaDlg page(&device, nullptr);
            readInto(page, file);
        }
        {
            CKMotionParaDlg page(&device);
            readInto(page, file);
        }
        {
            CKModeSettingDlg page(&device);
            readInto(page, file);
        }
        {
            CKNetworkSettingDlg page(&device);
            readInto(page, file);
        }
    }
    std::remove(path.c_str());
    platform::clearShownMessageBoxes();
    return 0;
}
