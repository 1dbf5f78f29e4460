// libFuzzer target: arbitrary bytes as every settings file the program
// reads at start-up: "Setting.ini", the layer tables, the layer and
// light-guide-plate presets, the extension operations, and a device folder
// (Device.ini, motor, motion, network, laser, control, model, RD and
// correction files, speed-limit and energy tables), each holding the same
// bytes, so that one input reaches every record's field table (the device
// type it names picks the model records). The settings are loaded as the
// program starts, listed, and saved back as it ends. Any crash, overrun,
// undefined conversion or endless loop is a fault.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "orvex/settings/device.h"
#include "orvex/settings/setting.h"
#include "platform/atomic_file.h"
#include "platform/message_box.h"
#include "platform/path_map.h"
#include "shapecore/model/kelm_base.h"

namespace {

const char* const kSettingFiles[] = {
    "Setting.ini",          "CutLayers.ini",         "EngraveLayers.ini",  "BmpLayers.ini",
    "FontText.ini",         "CutSetting/0.ini",      "CutSetting/Default.ini", "EngraveSetting/0.ini",
    "BitmapSetting/0.ini",  "LGPSetting/GridDotSetting/0.ini",  "LGPSetting/LGPGridSetting/0.ini",
    "LGPSetting/Option.ini", "ExtendSetting/Default.ini", "MotionCtrl",
};
const char* const kDeviceFiles[] = {
    "Device.ini",        "MotorSetting.ini",     "MotionPara.ini",    "NetSetting.ini",    "LaserPara.ini",
    "ControlPara.ini",   "RDMotionPara.ini",     "RDOtherSetting.ini", "TWYSetting.ini",   "FYNSetting.ini",
    "UTORQSetting.ini",  "XABSetting.ini",       "QIZSetting.ini",    "JOVSetting.ini",    "RGXSetting.ini",
    "ScanPara.ini",      "CutMaterialSetting.ini", "LimitAngle.txt",  "circleSpeed.txt",   "EnergyTable/a.txt",
    "RD-HorAdjustListFile.txt", "RD-VerAdjustListFile.txt", "ProcessCtrl",
};

void put(const std::string& path, const uint8_t* data, size_t size)
{
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    CKKelmBase::initialize();
    platform::setMessageBoxHandler([](const CString&, UINT) { return IDOK; });
    // Each input rewrites a hundred files; waiting for the disk at each
    // would make a run of seconds per input. A scope held for the whole run
    // leaves the flushes out (nothing here needs them).
    static auto* noFlush = new platform::DeferredFileSync;
    (void)noFlush;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string ini = platform::programFolder() + "ini";
    std::error_code ec;
    std::filesystem::remove_all(ini, ec);
    const std::string settings = platform::mapPath(CKSetting::getSettingFolder().GetString());
    for (const char* name : kSettingFiles)
        put(settings + "/" + name, data, size);
    const std::string device = platform::mapPath(CKDevice::folderOf(0).GetString());
    for (const char* name : kDeviceFiles)
        put(device + "/" + name, data, size);
    {
        CKSetting setting;
        setting.readOpenSplash();
        setting.loadAll();
        (void)setting.listSettingIni();
        setting.saveAll();
    }
    platform::clearShownMessageBoxes();
    return 0;
}
