// orvextool device: the device list of the program folder: create, list,
// show and remove devices as the System Setting dialog does, and connect to
// a device's RD controller.
#include "orvex/settings/device.h"
#include "orvex/settings/setting.h"
#include "orvex/settings/settings_write.h"
#include "platform/folders.h"
#include "tools/common/command_table.h"
#include "tools/orvextool/record_use.h"
#include "tools/orvextool/tool_args.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

using orvextool::fail;

// A whole decimal number in the int range; false for anything else.
bool parseInt(const char* text, int& value)
{
    if (text == nullptr || *text == 0)
        return false;
    char* end = nullptr;
    errno = 0;
    const long long n = std::strtoll(text, &end, 10);
    if (*end != 0 || errno != 0 || n < INT32_MIN || n > INT32_MAX)
        return false;
    value = static_cast<int>(n);
    return true;
}

// "A.B.C.D" with four numbers 0 to 255; the first is the high byte.
bool parseAddress(const char* text, uint32_t& address)
{
    uint32_t value = 0;
    const char* p = text;
    for (int part = 0; part < 4; ++part) {
        if (*p < '0' || *p > '9')
            return false;
        unsigned n = 0;
        int digits = 0;
        while (*p >= '0' && *p <= '9') {
            n = n * 10 + static_cast<unsigned>(*p++ - '0');
            if (++digits > 3)
                return false;
        }
        if (n > 255)
            return false;
        value = value << 8 | n;
        if (part < 3 && *p++ != '.')
            return false;
    }
    if (*p != 0)
        return false;
    address = value;
    return true;
}

// The list index of a command's argument: 0 with the index, else the exit
// code after a message (2 for no number, 1 for no such device).
int deviceIndex(const CKSetting& setting, const char* text, const char* command, int& index)
{
    if (!parseInt(text, index))
        return fail(2, std::string("device ") + command + ": bad device index '" + text + "'");
    if (setting.getDevice(index) == nullptr)
        return fail(1, std::string("device ") + command + ": no device " + text);
    return 0;
}

int runCreate(int argc, char** argv)
{
    const char* code = nullptr;
    const char* name = nullptr;
    const char* ip = nullptr;
    for (int i = 0; i < argc; ++i) {
        const char** target = std::strcmp(argv[i], "--type") == 0   ? &code
                              : std::strcmp(argv[i], "--name") == 0 ? &name
                              : std::strcmp(argv[i], "--ip") == 0   ? &ip
                                                                    : nullptr;
        if (target == nullptr || i + 1 >= argc)
            return fail(2, std::string("device create: unexpected argument '") + argv[i] + "'");
        *target = argv[++i];
    }
    int typeCode = 0;
    if (code == nullptr || name == nullptr)
        return fail(2, "device create: --type CODE and --name NAME are needed");
    // The type code as the device record reads it back: any whole number.
    if (!CKDevice::parseTypeCode(CString(orvextool::wide(code).c_str()), typeCode))
        return fail(2, std::string("device create: bad type code '") + code + "' (a whole number is needed)");
    uint32_t address = 0;
    if (ip != nullptr && !parseAddress(ip, address))
        return fail(2, std::string("device create: bad address '") + ip + "'");
    const CString deviceName(orvextool::wide(name).c_str());
    if (deviceName.IsEmpty())
        return fail(2, "device create: the name is empty");

    CKSetting setting;
    setting.loadDevices();
    // The new device is made from nothing: no record of another device
    // (a damaged one keeps its file as it is) goes into it.
    orvextool::resultUses(nullptr);
    if (setting.findDevice(deviceName) != nullptr)
        return fail(1, std::string("device create: a device named '") + name + "' exists");
    auto* device = new CKDevice(typeCode, deviceName);
    if (ip != nullptr)
        device->setIpAddress(address);
    const int previous = setting.getCurrentDeviceIndex();
    const int id = setting.addDevice(device);
    setting.renumberDevices();
    setting.setCurrentDevice(id);
    const CString folder = CKDevice::folderOf(id);
    const bool folderExisted = PathIsDirectoryW(folder.GetString()) != FALSE;
    const size_t failuresBefore = settingsWriteFailureCount();
    setting.saveDevices();
    if (settingsWriteFailureCount() != failuresBefore) {
        // Not written whole (a full disk, a read-only file): the device is
        // not created. What of its folder this run made goes, so that the
        // next start does not read a half-written device; the current
        // device stays the one it was. The files that failed are named at
        // the end of the command, which then fails.
        setting.removeDevice(id);
        setting.renumberDevices();
        if (previous >= 0 && previous < setting.getDeviceCount())
            setting.setCurrentDevice(previous);
        if (!folderExisted)
            platform::deleteTree(folder.GetString());
        setting.saveDevices();
        std::fprintf(stderr, "device create: the device could not be written; it is not created\n");
        return 1;
    }
    std::printf("%d\n", id);
    return 0;
}

int runList(int argc, char**)
{
    if (argc != 0)
        return fail(2, "device list: no arguments expected");
    CKSetting setting;
    setting.loadDevices();
    // The list shows each device's name and type, from its "Device.ini".
    orvextool::resultUses(nullptr);
    const CKDevice* current = setting.getDevice(setting.getCurrentDeviceIndex());
    for (int i = 0; i < setting.getDeviceCount(); ++i) {
        const CKDevice* d = setting.getDevice(i);
        d->noteDeviceIniUsed();
        // A device that is not used (its record damaged) is marked so.
        std::printf("%d\t%d\t%s\t%s%s%s\n", d->getId(), d->getTypeCode(), d->getModelName().ToUtf8().c_str(),
                    d->getName().ToUtf8().c_str(), d == current ? "\t*" : "", d->isDamaged() ? "\tnot used" : "");
    }
    return 0;
}

int runShow(int argc, char** argv)
{
    if (argc != 1)
        return fail(2, "device show: one device index expected");
    CKSetting setting;
    setting.loadDevices();
    int index = 0;
    if (const int code = deviceIndex(setting, argv[0], "show", index))
        return code;
    const CKDevice* d = setting.getDevice(index);
    orvextool::resultUses(nullptr, d);
    std::string tests;
    for (const CKDevice::ModelTest& t : CKDevice::modelTests()) {
        if ((d->*t.test)())
            tests += (tests.empty() ? "" : " ") + std::string(t.name);
    }
    static const char* const AXES[] = {"X", "Y", "U", "Z"};
    std::string motors;
    for (int axis = 0; axis < 4; ++axis) {
        if (d->getMotor(static_cast<CKDevice::Axis>(axis)) != nullptr)
            motors += (motors.empty() ? "" : " ") + std::string(AXES[axis]);
    }
    const CKPoint size = d->getWorkAreaSize();
    std::printf("id=%d\nname=%s\ntype=%d\nfamily=%d\nedition=%d\nmodel=%s\nfirmware=%s\ntests=%s\nmotors=%s\n"
                "advanced=%s\nmaxcut=%.3f\nmaxengrave=%.3f\nworkarea=%ux%u\nparamfile=%s\n",
                d->getId(), d->getName().ToUtf8().c_str(), d->getTypeCode(), d->getFamily(), d->getEdition(),
                d->getModelName().ToUtf8().c_str(), CKDevice::getFolderName(d->getTypeCode()).ToUtf8().c_str(),
                tests.c_str(), motors.c_str(), d->getAdvancedSettingName().ToUtf8().c_str(), d->getMaxCutSpeed(false),
                d->getMaxEngraveSpeed(), static_cast<unsigned>(size.x), static_cast<unsigned>(size.y),
                d->m_sParaFilePath.ToUtf8().c_str());
    return 0;
}

int runRemove(int argc, char** argv)
{
    if (argc != 1)
        return fail(2, "device remove: one device index expected");
    CKSetting setting;
    setting.loadDevices();
    int index = 0;
    if (const int code = deviceIndex(setting, argv[0], "remove", index))
        return code;
    // Removing takes no record's values: the other devices' files are
    // written back as they were read (a damaged one is left as it is).
    orvextool::resultUses(nullptr);
    // The System Setting dialog's four calls, then the list is saved.
    const int current = setting.removeDevice(index);
    setting.renumberDevices();
    setting.setCurrentDevice(current);
    setting.removeDeviceFolder(index);
    setting.saveDevices();
    return 0;
}

int runConnect(int argc, char** argv)
{
    if (argc != 1)
        return fail(2, "device connect: one device index expected");
    CKSetting setting;
    setting.loadDevices();
    int index = 0;
    if (const int code = deviceIndex(setting, argv[0], "connect", index))
        return code;
    CString why;
    CKDevice* device = setting.getUsableDevice(index, &why);
    if (device == nullptr)
        return fail(1, "device connect: " + orvextool::utf8(why.GetString()));
    orvextool::resultUses(nullptr, device);
    const bool connected = device->connectRd();
    std::printf("%s\n", connected ? "connected" : "failed");
    device->closeRd();
    return connected ? 0 : 1;
}

int runDevice(int argc, char** argv)
{
    if (argc < 1)
        return fail(2, "device: create, list, show, remove or connect");
    const char* what = argv[0];
    if (std::strcmp(what, "create") == 0)
        return runCreate(argc - 1, argv + 1);
    if (std::strcmp(what, "list") == 0)
        return runList(argc - 1, argv + 1);
    if (std::strcmp(what, "show") == 0)
        return runShow(argc - 1, argv + 1);
    if (std::strcmp(what, "remove") == 0)
        return runRemove(argc - 1, argv + 1);
    if (std::strcmp(what, "connect") == 0)
        return runConnect(argc - 1, argv + 1);
    return fail(2, std::string("device: unknown subcommand ") + what);
}

} // namespace

TOOL_COMMAND("device",
             "device create --type CODE --name NAME [--ip A.B.C.D] | list | show N | remove N | connect N\n"
             "create: a new device of the type code (any whole number) appended to the program folder's\n"
             "device list, made current and saved (prints its id; a name in use is refused); list: id,\n"
             "type, model and name of each device, \"*\" on the current one; show: the device's model,\n"
             "firmware folder, model tests, motors, model record, speed limits, work area and parameter\n"
             "file; remove: the device and its folder, later folders renumbered; connect: opens and closes\n"
             "the RD connection of the device (prints \"connected\", or \"failed\" with exit code 1)",
             runDevice);
