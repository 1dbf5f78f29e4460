// orvextool record: a device folder's parameter records and speed-limit
// tables, written new, loaded and printed as the device loads them, or
// loaded and saved again; and the look-ups of the tables.
#include "orvex/settings/device.h"
#include "orvex/settings/laser_para.h"
#include "orvex/settings/limit_diameter.h"
#include "orvex/settings/model_advanced_settings.h"
#include "orvex/settings/record_check.h"
#include "orvex/settings/scan_para_setting.h"
#include "orvex/settings/setting.h"
#include "orvex/settings/settings_write.h"
#include "platform/folders.h"
#include "tools/common/command_table.h"
#include "tools/orvextool/entry_print.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>

namespace {

// Defaults writes freshly constructed records without reading their files, Dump reads and prints
// without saving, and Resave reads and saves back. The run functions therefore test "not Defaults"
// for loading and "not Dump" for saving.
enum class Action { Defaults, Dump, Resave };

// Indexed by axis number: runMotor pairs entry n with its record n, and deviceOf takes entry 0 for
// motor X, so the order must stay as it is.
const wchar_t* const MOTOR_SECTIONS[4] = {L"MotorX", L"MotorY", L"MotorU", L"MotorZ"};

// Puts the separator in itself, so the folder comes without a trailing one. A name may end in a
// backslash, as runLaser's "EnergyTable\\" does, to give a folder prefix instead of a file.
CString file(const CString& folder, const wchar_t* name)
{
    return folder + L"\\" + name;
}

// The program key with full access (made when missing); null on failure.
HKEY openProgramKey()
{
    HKEY key = nullptr;
    DWORD disposition = 0;
    // A key returned from here is open and belongs to the caller, who must close it as runFyn
    // does.
    if (RegCreateKeyExW(HKEY_CURRENT_USER, CKSetting::getRegistryRoot().GetString(), 0, nullptr,
                        REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &key, &disposition) != ERROR_SUCCESS)
        return nullptr;
    return key;
}

// Whether the folder holds an RD device's records (its Device.ini names an
// RD machine): the RD pages bound some keys otherwise.
bool rdFolder(const CString& folder)
{
    int code = 0;
    const CString text = readIniText(file(folder, L"Device.ini").GetString(), L"Deviceinfo", L"DeviceType", L"", 64);
    // A type text that does not parse ends the test at the first operand, so such a folder counts
    // as not RD and its code is never looked up.
    return CKDevice::parseTypeCode(text, code) && CKDevice::isRdEdition(CKDevice::editionOf(code));
}

// Reads a record's file as the device reads it: a damaged file is told (a
// copy kept beside it) and read for its whole lines only, a section of
// another version is told and not read, and a value outside what its page
// accepts, left empty or holding no number is told and takes its default.
// False when anything was told: a resave then leaves the file as it is, as
// the program's end does.
bool readJudged(const CString& path, const wchar_t* what, const std::function<void(const wchar_t*)>& read,
                const std::function<void(const wchar_t*)>& write)
{
    // The later of the two separators splits the path, so both kinds may be mixed. For
    // C:\rec\a.ini the searches give 6 and -1; the folder is the first 6 characters, C:\rec, and
    // the name starts at 7, a.ini.
    const CString folder = path.Left(std::max(path.ReverseFind(L'\\'), path.ReverseFind(L'/')));
    const CString name = path.Mid(std::max(path.ReverseFind(L'\\'), path.ReverseFind(L'/')) + 1);
    CKIniRecordIo io;
    io.read = read;
    io.write = write;
    // The accepted ranges depend on the bare file name and on the folder's Device.ini, which is
    // why the path was split above.
    io.ranges = deviceKeyRanges(name, rdFolder(folder));
    io.versioned = true;
    io.numbersTold = true;
    CString otherVersions;
    const CString reason = readIniRecordWhole(path, io, &otherVersions);
    // Damage is judged before versions: when both were found, one report carries the two texts
    // joined by "; ". The separate version report below is reached only for a file with no damage
    // reason.
    if (!reason.IsEmpty()) {
        reportDamagedFile(what, true, path, otherVersions.IsEmpty() ? reason : reason + L"; " + otherVersions);
        return false;
    }
    if (otherVersions.IsEmpty())
        return true;
    reportOtherVersion(what, true, path, otherVersions,
                       L"The record holds its defaults in their place, and the file is left as it is.", false);
    return false;
}

// What a resave of a file told damaged or of another version does: nothing,
// said on standard error.
void leftAsItIs(const CString& path)
{
    // Goes to standard error, so the printed entries on standard output stay free of messages.
    std::fprintf(stderr, "record: %s is left as it is\n", systemPath(path).ToUtf8().c_str());
}

// Prints one row as name/a=b, the same shape as a record's Section/Key=value lines, with the row's
// first number standing where the key would. Rows of one table thus share the name and differ in
// the number.
void printTable(const wchar_t* name, double a, double b)
{
    std::printf("%s/%s=%s\n", CString(name).ToUtf8().c_str(), iniNumberText(a).ToUtf8().c_str(),
                iniNumberText(b).ToUtf8().c_str());
}

// A device with motor X read from the folder's "MotorSetting.ini", as the
// choice of a default angle table needs it.
std::unique_ptr<CKDevice> deviceOf(const CString& folder)
{
    auto device = std::make_unique<CKDevice>();
    auto* motorX = new CKMotorSetting;
    device->setMotor(CKDevice::AXIS_X, motorX);
    // The load goes through the pointer already handed to the device, so the settings read here
    // land in the motor the device holds when its angle table is chosen.
    motorX->load(file(folder, L"MotorSetting.ini").GetString(), MOTOR_SECTIONS[0]);
    return device;
}

int runControl(Action action, const CString& folder)
{
    const CString path = file(folder, L"ControlPara.ini");
    CKControlPara record;
    // The chain runs left to right: Defaults never reads, and readJudged tells its findings before
    // the action is looked at. Only Resave stops on a false result; Dump goes on and prints what
    // was loaded, with defaults in place of what was refused.
    if (action != Action::Defaults &&
        !readJudged(
            path, L"control parameters", [&record](const wchar_t* f) { record.load(f); },
            [&record](const wchar_t* f) { record.save(f); }) &&
        action == Action::Resave) {
        leftAsItIs(path);
        // Leaving a file alone still counts as success; the messages on standard error are the
        // only sign of it.
        return 0;
    }
    if (action == Action::Dump)
        printEntries(record.listEntries());
    else
        record.save(path.GetString());
    return 0;
}

int runMotion(Action action, const CString& folder)
{
    // This record loads from the folder but saves to a file path, so the read callback ignores the
    // path it is given while the write callback uses it.
    CKMotionPara record;
    const CString path = file(folder, L"MotionPara.ini");
    if (action != Action::Defaults &&
        !readJudged(
            path, L"motion parameters", [&record, &folder](const wchar_t*) { record.load(folder.GetString()); },
            [&record](const wchar_t* f) { record.save(f); }) &&
        action == Action::Resave) {
        leftAsItIs(path);
        return 0;
    }
    if (action != Action::Dump) {
        record.save(file(folder, L"MotionPara.ini").GetString());
        return 0;
    }
    printEntries(record.listEntries());
    // The two adjustment tables are lists and not part of the entries printed above, so each is
    // printed here row by row in its stored order.
    for (const CKAdjustPair& p : record.m_HorAdjust)
        printTable(L"HorAdjust", p.speed, p.offset);
    for (const CKAdjustPair& p : record.m_VerAdjust)
        printTable(L"VerAdjust", p.speed, p.offset);
    return 0;
}

// A device of the folder's family to judge its tables as the program does
// (the tables' files are told under its name).
std::unique_ptr<CKDevice> judgingDevice(const CString& folder)
{
    int code = 0;
    const CString device = file(folder, L"Device.ini");
    // The parse result is not checked: a folder without a usable type still gets a device, built
    // with whatever code holds after the call.
    CKDevice::parseTypeCode(readIniText(device.GetString(), L"Deviceinfo", L"DeviceType", L"", 64), code);
    const CString name = readIniTextWhole(device.GetString(), L"Deviceinfo", L"Devicename", L"");
    return std::make_unique<CKDevice>(code, name);
}

int runLaser(Action action, const CString& folder)
{
    std::unique_ptr<CKDevice> device = judgingDevice(folder);
    CKLaserPara fresh;
    // For Dump and Resave the record is the device's own, so that readJudged and the device's
    // table loading fill the same object. Defaults uses a separate new record that no file has
    // touched.
    CKLaserPara& record = action == Action::Defaults ? fresh : *device->getLaserPara();
    const CString tables = file(folder, L"EnergyTable\\");
    const CString path = file(folder, L"LaserPara.ini");
    // Speaks for LaserPara.ini alone. The energy tables are judged one by one through the device's
    // list of damaged files.
    bool whole = true;
    if (action != Action::Defaults) {
        whole = readJudged(
            path, L"laser parameters", [&record](const wchar_t* f) { record.load(f); },
            [&record](const wchar_t* f) { record.save(f); });
        device->loadEnergyTablesWhole(tables);
    }
    if (!whole && action == Action::Resave)
        leftAsItIs(path);
    // Tells whether a table file is on the device's damaged list. It is passed to the table saving
    // below, so the answer must come from the same device that loaded the tables.
    const auto keep = [&device](const CString& f) { return device->getDamagedFiles().has(f); };
    for (const auto& [table, reason] : device->getDamagedFiles().files())
        if (action == Action::Resave)
            leftAsItIs(CString::FromUtf8(table.c_str()));
    if (action != Action::Dump) {
        // The parameter file and the tables are decided apart: a damaged LaserPara.ini is skipped
        // here while the tables are still saved, and a damaged table does not stop the parameters
        // from being written.
        if (whole)
            record.save(path.GetString());
        record.saveEnergyTables(tables.GetString(), keep);
        return 0;
    }
    printEntries(record.listEntries());
    printEnergyTables(record);
    return 0;
}

int runMotor(Action action, const CString& folder)
{
    const CString path = file(folder, L"MotorSetting.ini");
    // Four records share one file, one section each. They are read in a single readJudged call, so
    // a finding in one axis makes Resave leave the whole file, with all four sections.
    CKMotorSetting records[4];
    if (action != Action::Defaults &&
        !readJudged(
            path, L"motor settings",
            [&records](const wchar_t* f) {
                for (int axis = 0; axis < 4; ++axis)
                    records[axis].load(f, MOTOR_SECTIONS[axis]);
            },
            [&records](const wchar_t* f) {
                for (int axis = 0; axis < 4; ++axis)
                    records[axis].save(f, MOTOR_SECTIONS[axis]);
            }) &&
        action == Action::Resave) {
        leftAsItIs(path);
        return 0;
    }
    // Each pass saves into the same file under its own section name, so a save has to keep the
    // sections written by the passes before it.
    for (int axis = 0; axis < 4; ++axis) {
        if (action == Action::Dump)
            printEntries(records[axis].listEntries(MOTOR_SECTIONS[axis]));
        else
            records[axis].save(path.GetString(), MOTOR_SECTIONS[axis]);
    }
    return 0;
}

int runNet(Action action, const CString& folder)
{
    const CString path = file(folder, L"NetSetting.ini");
    CKNetSetting record;
    if (action != Action::Defaults &&
        !readJudged(
            path, L"network settings", [&record](const wchar_t* f) { record.load(f); },
            [&record](const wchar_t* f) { record.save(f); }) &&
        action == Action::Resave) {
        leftAsItIs(path);
        return 0;
    }
    if (action == Action::Dump)
        printEntries(record.listEntries());
    else
        record.save(path.GetString());
    return 0;
}

// Serves every model record through the base class; the caller owns the record and passes it newly
// made, since Defaults saves it just as it comes. Load and save both take the folder, and the file
// path is needed only for judging and messages.
int runAdvanced(Action action, const CString& folder, CKAdvancedSetting& record)
{
    // The record reads its file from the folder.
    const CString path = folder + record.fileName();
    if (action != Action::Defaults &&
        !readJudged(
            path, L"model settings", [&record, &folder](const wchar_t*) { record.load(folder.GetString()); },
            [&record, &folder](const wchar_t*) { record.save(folder.GetString()); }) &&
        action == Action::Resave) {
        leftAsItIs(path);
        return 0;
    }
    if (action == Action::Dump)
        printEntries(record.listEntries());
    else
        record.save(folder.GetString());
    return 0;
}

// Handles the file first and then, if asked, the registry. The two are independent: a file left as
// it is does not stop the registry part, and runAdvanced returns 0 on every path, so its result is
// not looked at.
int runFyn(Action action, const CString& folder, bool registry)
{
    CKFYNSetting record;
    runAdvanced(action, folder, record);
    if (!registry)
        return 0;
    HKEY key = openProgramKey();
    if (key == nullptr) {
        std::fprintf(stderr, "record: cannot open the program's registry key\n");
        return 1;
    }
    // A second record keeps the values of the file out of the registry part. With Defaults it is
    // not loaded, so its initial values are what gets written.
    CKFYNSetting fromRegistry;
    if (action != Action::Defaults)
        fromRegistry.loadRegistry(key);
    LONG status = ERROR_SUCCESS;
    if (action == Action::Dump) {
        CKIniEntries entries = fromRegistry.listEntries();
        // Relies on the version being the first entry in the list and on the list not being empty;
        // a new entry placed before it would be dropped in its stead.
        entries.erase(entries.begin());  // "Version" is no registry value
        // The section is replaced so that these lines can be told from the file's entries, which
        // were printed just before with the same keys.
        for (CKIniEntry& e : entries)
            e.section = L"REGISTRY";
        printEntries(entries);
    } else {
        status = fromRegistry.saveRegistry(key);
    }
    // Closed before the status is judged, so the key is released on the failing path as well.
    RegCloseKey(key);
    if (status != ERROR_SUCCESS) {
        std::fprintf(stderr, "record: writing the registry failed (error %d)\n", static_cast<int>(status));
        return 1;
    }
    return 0;
}

int runAngles(Action action, const CString& folder)
{
    const CString path = file(folder, L"LimitAngle.txt");
    // Motor X must be loaded before the angle limits, because the choice of the default table
    // depends on it.
    std::unique_ptr<CKDevice> device = deviceOf(folder);
    if (action != Action::Defaults)
        device->loadAngleLimitsWhole(path);
    // Loading returns nothing that is used here; damage shows only in the device's list, looked up
    // by the same path that was loaded. With Defaults this function loads no table, and the
    // device's present one is saved.
    const bool whole = !device->getDamagedFiles().has(path);
    if (action == Action::Dump) {
        for (const CKAngleLimit& p : device->getAngleLimits())
            printTable(L"AngleLimit", p.angle, p.speed);
    } else if (whole) {
        device->saveLimitAngles(path.GetString());
    } else {
        leftAsItIs(path);
    }
    return 0;
}

int runCircles(Action action, const CString& folder)
{
    const CString path = file(folder, L"circleSpeed.txt");
    // The circle table is an RD device's record.
    CKDevice device(52220000, L"");
    // Whichever branch runs, the device has a circle list afterwards, which the loading and
    // printing below use without a null check. Rows already present are removed first, so they do
    // not mix with those of the file.
    if (device.getCircleLimits() == nullptr)
        device.createCircleLimits();
    else
        device.getCircleLimits()->DeleteAll();
    // The order of the tests matters: Defaults never touches the file, and a missing file counts
    // as whole, so Resave then writes one. Only a file that exists and fails to load gives false.
    const bool whole = action == Action::Defaults || !PathFileExistsW(path.GetString()) ||
                       device.loadRecordFileAt(L"circleSpeed.txt", path);
    if (action == Action::Dump) {
        POSITION pos = device.getCircleLimits()->GetHeadPosition();
        while (pos != nullptr) {
            // GetNext returns the row at pos and moves pos on, to null after the last row, which
            // ends the loop. An empty list starts with null and prints nothing.
            const auto* row = static_cast<const CKLimitDiameter*>(device.getCircleLimits()->GetNext(pos));
            printTable(L"CircleLimit", row->m_dDiameter, row->m_dSpeed);
        }
    } else if (whole) {
        device.saveCircleLimits(path.GetString());
    } else {
        leftAsItIs(path);
    }
    return 0;
}

int runLookup(int argc, char** argv)
{
    // The word "lookup" is already taken off, so the arguments are the kind, the folder and one or
    // two numbers.
    if (argc < 3)
        return 2;
    const char* kind = argv[0];
    const CString folder = toolPath(argv[1]);
    double a = 0.0;
    double b = 0.0;
    // The second number is read only when there are exactly four arguments; otherwise b stays 0.
    // The argument count is checked against the kind further down, so "hor" with two numbers ends
    // in the usage message.
    if (!toolNumber(argv[2], a) || (argc == 4 && !toolNumber(argv[3], b))) {
        std::fprintf(stderr, "record lookup: not a number\n");
        return 2;
    }
    double result = 0.0;
    if ((std::strcmp(kind, "hor") == 0 || std::strcmp(kind, "ver") == 0) && argc == 3) {
        CKMotionPara record;
        record.load(folder.GetString());
        // The test above lets only "hor" and "ver" through, so the first letter is enough to tell
        // them apart.
        result = kind[0] == 'h' ? record.getHorAdjust(a) : record.getVerAdjust(a);
    } else if (std::strcmp(kind, "angle") == 0 && argc == 4) {
        // The angle look-up takes two numbers, a for the angle and b for the speed, and needs
        // motor X loaded first, as in runAngles.
        std::unique_ptr<CKDevice> device = deviceOf(folder);
        device->loadAngleLimits(file(folder, L"LimitAngle.txt").GetString());
        result = device->getAngleLimitSpeed(a, b);
    } else if (std::strcmp(kind, "circle") == 0 && argc == 3) {
        CKDevice device;
        device.createCircleLimits();
        device.loadCircleLimits(file(folder, L"circleSpeed.txt").GetString());
        result = device.getCircleLimitSpeed(a);
    } else {
        std::fprintf(stderr, "record lookup: hor|ver FOLDER SPEED, angle FOLDER ANGLE SPEED or circle FOLDER DIAMETER\n");
        return 2;
    }
    std::printf("%s\n", iniNumberText(result).ToUtf8().c_str());
    return 0;
}

int runRecord(int argc, char** argv)
{
    // Shifts the arguments by one: "lookup hor FOLDER 100" arrives with 4 and is passed on as 3,
    // beginning at "hor". This comes before the count check because a look-up for an angle has 5.
    if (argc >= 1 && std::strcmp(argv[0], "lookup") == 0)
        return runLookup(argc - 1, argv + 1);
    // Exit codes: 2 for wrong usage, 1 when the folder or the registry cannot be used, 0
    // otherwise.
    if (argc < 3 || argc > 4) {
        std::fprintf(stderr, "record: defaults|dump|resave KIND FOLDER [--registry], or lookup\n");
        return 2;
    }
    Action action;
    if (std::strcmp(argv[0], "defaults") == 0)
        action = Action::Defaults;
    else if (std::strcmp(argv[0], "dump") == 0)
        action = Action::Dump;
    else if (std::strcmp(argv[0], "resave") == 0)
        action = Action::Resave;
    else {
        std::fprintf(stderr, "record: unknown action %s\n", argv[0]);
        return 2;
    }
    const char* kind = argv[1];
    const bool registry = argc == 4 && std::strcmp(argv[3], "--registry") == 0;
    // A fourth argument is accepted only if it is exactly --registry and the kind is fyn. It is
    // refused before any folder is made, so "defaults motor FOLDER --registry" changes nothing.
    if (argc == 4 && (!registry || std::strcmp(kind, "fyn") != 0)) {
        std::fprintf(stderr, "record: --registry goes with the kind fyn only\n");
        return 2;
    }
    const CString folder = toolPath(argv[2]);
    // Only Defaults may make the folder, with missing parents; Dump and Resave need one that
    // exists. The run functions rely on this and do not check the folder again.
    if (action == Action::Defaults) {
        const int made = SHCreateDirectoryExW(nullptr, folder.GetString(), nullptr);
        if (made != 0 && made != 183) {
            std::fprintf(stderr, "record: cannot create %s\n", folder.ToUtf8().c_str());
            return 1;
        }
    } else if (!PathIsDirectoryW(folder.GetString())) {
        std::fprintf(stderr, "record: no folder %s\n", folder.ToUtf8().c_str());
        return 1;
    }
    if (std::strcmp(kind, "control") == 0)
        return runControl(action, folder);
    if (std::strcmp(kind, "motion") == 0)
        return runMotion(action, folder);
    if (std::strcmp(kind, "motor") == 0)
        return runMotor(action, folder);
    if (std::strcmp(kind, "laser") == 0)
        return runLaser(action, folder);
    if (std::strcmp(kind, "net") == 0)
        return runNet(action, folder);
    // The model kinds differ only in the record type, so each makes its own record here and shares
    // runAdvanced. The record outlives the call, which takes it by reference.
    if (std::strcmp(kind, "twy") == 0) {
        CKTWYAdvancedSetting record;
        return runAdvanced(action, folder, record);
    }
    if (std::strcmp(kind, "fyn") == 0)
        return runFyn(action, folder, registry);
    if (std::strcmp(kind, "utorq") == 0) {
        CKUTORQSetting record;
        return runAdvanced(action, folder, record);
    }
    if (std::strcmp(kind, "xab") == 0) {
        CKXABAdvancedSetting record;
        return runAdvanced(action, folder, record);
    }
    if (std::strcmp(kind, "qiz") == 0) {
        CKQIZSetting record;
        return runAdvanced(action, folder, record);
    }
    if (std::strcmp(kind, "jov") == 0) {
        CKJOVAdvancedSetting record;
        return runAdvanced(action, folder, record);
    }
    if (std::strcmp(kind, "rgx") == 0) {
        CKRGXAdvancedSetting record;
        return runAdvanced(action, folder, record);
    }
    if (std::strcmp(kind, "scan") == 0) {
        CKScanParaSetting record;
        return runAdvanced(action, folder, record);
    }
    if (std::strcmp(kind, "angles") == 0)
        return runAngles(action, folder);
    if (std::strcmp(kind, "circles") == 0)
        return runCircles(action, folder);
    std::fprintf(stderr, "record: unknown kind %s\n", kind);
    return 2;
}

} // namespace

// The kinds and argument forms in this text repeat what runRecord and runLookup compare by hand,
// so a new kind has to be added in both places.
TOOL_COMMAND("record",
             "record defaults|dump|resave KIND FOLDER [--registry]\n"
             "KIND: control, motion, motor, laser (with the energy tables), net, twy, fyn, utorq, xab, qiz, jov, rgx, scan, angles, circles;\n"
             "defaults writes a new\n"
             "record's file into FOLDER, dump loads it as the device does and prints Section/Key=value,\n"
             "resave loads and saves; --registry (fyn): also the \"FYNSetting\" subkey of the program key\n"
             "record lookup hor|ver FOLDER SPEED | angle FOLDER ANGLE SPEED | circle FOLDER DIAMETER",
             runRecord);
