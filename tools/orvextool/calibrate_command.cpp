// orvextool calibrate: the workbench calibration job of a GU-TORQ-OX device
// (one Z move of the test length), written to an offline file or
// downloaded as "MovePlat".
#include "orvex/armctl/calibration_runner.h"
#include "orvex/document/document.h"
#include "orvex/settings/app_setting.h"
#include "orvex/settings/device.h"
#include "orvex/settings/setting.h"
#include "shapecore/model/kelm_base.h"
#include "tools/common/command_table.h"
#include "tools/orvextool/arm_tool.h"
#include "tools/orvextool/record_use.h"
#include "tools/orvextool/tool_args.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

using namespace orvextool;

namespace {

// Takes the text only when all of it is a number within low to high. On failure out keeps its
// value, which lets runCalibrate use -1 for "not given".
bool readNumber(const char* text, double low, double high, double& out)
{
    if (text == nullptr || *text == 0)
        return false;
    char* end = nullptr;
    // strtod sets errno on an error but never clears it, so an old value would reject a good
    // number.
    errno = 0;
    const double v = std::strtod(text, &end);
    // The end test refuses trailing text such as "5mm" and errno catches "1e999". isfinite is
    // needed for "nan", which would pass both range comparisons.
    if (*end != 0 || errno != 0 || !std::isfinite(v) || v < low || v > high)
        return false;
    out = v;
    return true;
}

int usage()
{
    return fail(2, "usage: calibrate --length L [--light-out] [--device N] (--offline OUT | --port P [--host H] "
                   "[--no-ping])");
}

int runCalibrate(int argc, char** argv)
{
    // -1 cannot be typed for device or port, as both ranges start at 0, so a negative value later
    // means the option was absent.
    double length = 0, device = -1, port = -1;
    bool haveLength = false, lightOut = false, noPing = false;
    const char* offline = nullptr;
    std::string host = "127.0.0.1";
    for (int i = 0; i < argc; ++i) {
        const std::string opt = argv[i];
        const char* v = i + 1 < argc ? argv[i + 1] : nullptr;
        // A value that fails its test falls through to the last else and gives the usage text. For
        // example, "--port 80.5" parses as a number but fails the floor test, and no later branch
        // matches it.
        if (opt == "--length" && readNumber(v, -1e6, 1e6, length)) {
            haveLength = true;
            ++i;
        } else if (opt == "--device" && readNumber(v, 0, 1000000, device) && device == std::floor(device)) {
            ++i;
        } else if (opt == "--port" && readNumber(v, 0, 65535, port) && port == std::floor(port)) {
            ++i;
        } else if (opt == "--host" && v != nullptr && *v != 0) {
            host = argv[++i];
        } else if (opt == "--offline" && v != nullptr && *v != 0) {
            offline = argv[++i];
        } else if (opt == "--light-out") {
            lightOut = true;
        } else if (opt == "--no-ping") {
            noPing = true;
        } else {
            return usage();
        }
    }
    // The two sides are equal when both targets or neither was given, so exactly one of --offline
    // and --port must be present. Port 0 counts as given.
    if (!haveLength || (offline == nullptr) == (port < 0))
        return usage();
    // The dialog refuses a test length of (nearly) nothing.
    if (std::fabs(length) <= 0.01)
        return fail(1, "calibrate: the test length must not be 0");

    CKKelmBase::initialize();
    CKSetting setting;
    setting.loadAll();
    orvextool::resultUses(&setting);
    CKSetting* previous = setAppSetting(&setting);
    // Declared after setting but before the document and runner. Locals are destroyed in reverse
    // order, so on every return below those two go first, then the old application setting comes
    // back, and only then does setting itself die.
    struct Restore {
        CKSetting* previous;
        ~Restore()
        {
            setAppSetting(previous);
            CKKelmBase::cleanUp();
        }
    } restore{previous};

    CKDevice* d = device >= 0 ? setting.getDevice(static_cast<int>(device)) : setting.getCurrentDevice();
    orvextool::resultUses(nullptr, d);
    if (d == nullptr)
        return fail(1, device >= 0 ? "calibrate: there is no device " + std::to_string(static_cast<long>(device))
                                   : std::string("calibrate: there is no current device"));
    if (!d->isGuTorqOx())
        return fail(1, "calibrate: device model " + utf8(d->getModelName().GetString()) + " is no GU-TORQ-OX");

    // Answering 0 makes BoxScript give each question its default answer, so the run never waits
    // for a user.
    BoxScript boxes([](const CString&) { return 0; });
    CKDoc doc;
    CKCalibrationRunner runner(&doc, CString(L"MovePlat"), nullptr, &setting, nullptr);
    runner.useDevice(d);
    runner.setTestLength(length);
    runner.setLightOut(lightOut);
    if (offline != nullptr) {
        // The path stays in a local because run gets only a pointer to its characters.
        const std::wstring out = filePath(offline);
        runner.run(0.0, 100.0, out.c_str());
    } else {
        // Must be alive while run downloads the job; with --no-ping it replaces the default
        // reachability check for just this block.
        ReachabilityScope reach(noPing);
        runner.setDownloadTarget(CString(wide(host.c_str()).c_str()), static_cast<int>(port), 2000);
        runner.run(0.0, 100.0, nullptr);
    }
    // Success is read from the runner after either branch, so the file and the download share one
    // failure test.
    if (!runner.isJobDone())
        return fail(1, offline != nullptr ? "calibrate: no job written to " + utf8(filePath(offline))
                                          : std::string("calibrate: no job downloaded"));
    std::printf("%s \"MovePlat\" %u bytes\n", offline != nullptr ? "compiled" : "downloaded", runner.getJobLength());
    return 0;
}

} // namespace

// The text repeats the rules runCalibrate enforces, so a changed option or range has to be changed
// in both places.
TOOL_COMMAND("calibrate",
             "calibrate --length L [--light-out] [--device N] (--offline OUT | --port P [--host H] [--no-ping])\n"
             "                         the workbench calibration job of a GU-TORQ-OX device (one Z move of L mm)\n"
             "                         into OUT (read it with jobdump) or downloaded as \"MovePlat\"",
             runCalibrate);
