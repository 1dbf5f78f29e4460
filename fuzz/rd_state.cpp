// libFuzzer target: arbitrary bytes as the virtual RD controller's state
// file. The controller loads it (a damaged one must make every call fail
// with its status, never be taken as valid), and the program reads its
// answers as the RD settings pages do: Readin of the motion, motor, laser,
// other and firmware pages, every parameter through the pages' read rules,
// status, documents, counters and axes. Any crash, overrun, undefined
// conversion or endless loop is a fault.
//
// A damaged state refuses every connection, and each page then retries as
// the program does, sleeping between tries: the target runs on a virtual
// clock, so those waits cost no real time.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "orvex/machine/rd_settings_exchange.h"
#include "orvex/machine/rd_settings_pages.h"
#include "orvex/settings/device.h"
#include "platform/local_time.h"
#include "platform/message_box.h"
#include "rdcam/rdcam.h"
#include "rdcam/virtual_controller.h"
#include "shapecore/model/kelm_base.h"

namespace {

constexpr int RD_CODE = 52220000;

void writeState(const uint8_t* data, size_t size)
{
    const std::string path = rdcam::controllerStatePath();
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
}

void readReplies()
{
    if (RD_Open(1, 50200, rdcam::VIRTUAL_ADDRESS) != RD_OK)
        return;
    unsigned char status[RD_STATUS_BLOCK_SIZE] = {};
    RD_GetMachineStauts(status);
    int count = 0;
    if (RD_GetTotalDocNum(&count) == RD_OK) {
        for (int i = 1; i <= count && i <= 64; ++i) {
            char name[64] = {};
            int ms = 0;
            RD_GetDocumentName(i, name);
            RD_GetDocumentTime(i, &ms);
        }
    }
    int value = 0;
    RD_GetTotalOpenTime(&value);
    RD_GetTotalWorkTime(&value);
    RD_GetTotalLaserWorkTime(&value);
    RD_GetTotalWorkNum(&value);
    RD_GetPreWorkTime(&value);
    double length = 0.0;
    RD_GetTotalWorkLength(1, &length);
    RD_GetTotalWorkLength(2, &length);
    for (int axis = 1; axis <= 4; ++axis)
        RD_GetAxisPos(axis, &length);
    char version[256] = {};
    RD_GetManiboardVer(version);
    RD_UploadVendorPara();
    RD_UploadUserPara();
    for (const CKRdParamRule& rule : rdParamRules()) {
        double v = 0.0;
        if (RD_GetMachinePara(rule.number, &v) == RD_OK)
            (void)rdReadValue(rule, v, v);
    }
    RD_Close();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    CKKelmBase::initialize();
    platform::setMessageBoxHandler([](const CString&, UINT) { return IDOK; });
    static auto* clock = new platform::VirtualClock;
    platform::setTickClock(clock);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    rdcam::resetVirtualController();
    writeState(data, size);
    rdcam::reloadVirtualController();
    readReplies();

    CKDevice device(RD_CODE, CString(L"rd"));
    if (device.getMotor(CKDevice::AXIS_X) == nullptr)
        device.loadDefaultParameters(L"");
    device.setIpAddress(0xC0A80A64u);  // the virtual controller
    {
        CKRDMotionParaDlg page(&device);
        page.init();
        page.click(CKRDMotionParaDlg::ID_READIN);
    }
    {
        CKRDMotorSettingDlg page(&device);
        page.init();
        page.click(CKRDMotorSettingDlg::ID_READIN);
    }
    {
        CKRDLaserSettingDlg page(&device, nullptr);
        page.init();
        page.click(CKRDLaserSettingDlg::ID_READIN);
    }
    {
        CKRDOtherdlg page(nullptr, &device);
        page.init();
        page.click(CKRDOtherdlg::ID_READIN);
    }
    {
        CKRDFirmwaredlg page(&device);
        page.init();
        page.click(CKRDFirmwaredlg::ID_READIN);
    }
    platform::clearShownMessageBoxes();
    return 0;
}
