// orvextool arm download / arm jog: the job download and the head jog of
// the program, run against a controller (or armsim). Message boxes and the
// offline file's save dialog are answered from the options; each box is
// echoed as a line on standard error.
#include "orvex/armctl/arm_move_coor.h"
#include "orvex/armctl/arm_output_data.h"
#include "orvex/armctl/link_texts.h"
#include "orvex/armctl/socket_io_job_exporter.h"
#include "orvex/jobs/file_job_exporter.h"
#include "orvex/jobs/progress.h"
#include "orvex/res/string_ids.h"
#include "orvex/settings/device.h"
#include "orvex/settings/motor_setting.h"
#include "orvex/settings/setting.h"
#include "platform/file.h"
#include "platform/file_dialog.h"
#include "platform/message_box.h"
#include "tools/orvextool/arm_tool.h"
#include "tools/orvextool/record_use.h"
#include "tools/orvextool/tool_args.h"

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace orvextool {

namespace {

// Prints every progress report and asks to cancel from a percentage on.
class PrintingProgress : public CKProgress {
public:
    explicit PrintingProgress(long cancelAt) : m_lCancelAt(cancelAt) {}
    void setText(CString) override {}
    int setPercent(int percent) override
    {
        std::printf("progress %d\n", percent);
        std::fflush(stdout);
        return m_lCancelAt >= 0 && percent >= m_lCancelAt ? 1 : 0;
    }

private:
    long m_lCancelAt;
};

bool number(const char* text, double& value)
{
    if (text == nullptr || *text == '\0')
        return false;
    char* end = nullptr;
    errno = 0;
    value = std::strtod(text, &end);
    return errno == 0 && *end == '\0' && std::isfinite(value);
}

bool integer(const char* text, long lo, long hi, long& value)
{
    double v = 0;
    if (!number(text, v) || v != static_cast<double>(static_cast<long>(v)) || v < lo || v > hi)
        return false;
    value = static_cast<long>(v);
    return true;
}

// Copies the job file into the cached sink's temporary file; its length.
bool cacheJob(const std::wstring& path, CKFileCachedJobExporter& job, uint32_t& length)
{
    CFile in;
    if (!in.Open(path.c_str(), CFile::modeRead))
        return false;
    if (!job.open())
        return false;
    bool ok = true;
    uint64_t total = 0;
    try {
        std::vector<BYTE> block(1 << 20);
        UINT n;
        while ((n = in.Read(block.data(), static_cast<UINT>(block.size()))) > 0) {
            if (!job.write(block.data(), static_cast<int>(n))) {
                ok = false;
                break;
            }
            total += n;
        }
    } catch (CFileException* e) {
        e->Delete();
        ok = false;
    }
    if (!job.close() || total > 0xFFFFFFFFull)
        ok = false;
    if (!ok)
        job.removeTempFile();
    length = static_cast<uint32_t>(total);
    return ok;
}

} // namespace

ArmToolDevice::ArmToolDevice(long index) : settings(std::make_unique<CKSetting>())
{
    settings->loadDevices();
    // The command uses the device's records alone.
    orvextool::resultUses(nullptr);
    if (index >= 0) {
        CString why;
        device = settings->getUsableDevice(static_cast<int>(index), &why);
        if (device == nullptr)
            std::fprintf(stderr, "orvextool: %s\n", why.ToUtf8().c_str());
        else
            device->noteFilesUsed();
        return;
    }
    device = settings->getCurrentDevice();
    if (device == nullptr) {
        owned.reset(CKDevice::newDefaultArmDevice());
        device = owned.get();
    }
}

ArmToolDevice::~ArmToolDevice() = default;

int armDownload(const ArmArgs& a)
{
    const std::vector<char*>& r = a.rest;
    bool stored = false;
    const char* job = nullptr;
    std::string name;
    bool nameGiven = false, paramsOk = false;
    const char* offline = nullptr;
    long cancelAt = -1;
    for (size_t i = 1; i < r.size(); ++i) {
        std::string opt = r[i];
        const char* v = i + 1 < r.size() ? r[i + 1] : nullptr;
        if (opt == "--stored")
            stored = true;
        else if (opt == "--name" && v != nullptr) {
            name = v;
            nameGiven = true;
            ++i;
        } else if (opt == "--params-ok")
            paramsOk = true;
        else if (opt == "--offline" && v != nullptr && *v != '\0') {
            offline = v;
            ++i;
        } else if (opt == "--cancel-at" && integer(v, 0, 100, cancelAt))
            ++i;
        else if (opt.rfind("--", 0) != 0 && job == nullptr)
            job = r[i];
        else
            return fail(2, "arm download: bad argument " + opt);
    }
    if (job == nullptr)
        return fail(2, "arm download: no job file");
    if (stored && nameGiven)
        return fail(2, "arm download: a stored file is sent under its own name");
    const std::wstring jobPath = filePath(job);
    if (!nameGiven) {
        std::string j = job;
        size_t slash = j.find_last_of("/\\");
        name = slash == std::string::npos ? j : j.substr(slash + 1);
    }

    ArmToolDevice chosen(a.device);
    CKDevice* device = chosen.device;
    if (device == nullptr)
        return 1;

    const CString mismatch = armLinkString(IDS_PARAMETERS_MISMATCH);
    const CString offlineQuestion = armLinkString(IDS_SAVE_OFFLINE);
    BoxScript boxes([&](const CString& text) {
        if (text == mismatch)
            return paramsOk ? IDOK : IDCANCEL;
        if (text == offlineQuestion)
            return offline != nullptr ? IDOK : IDCANCEL;
        return 0;
    });
    const std::wstring offlinePath = offline != nullptr ? filePath(offline) : std::wstring();
    platform::FileDialogHandler previousDialog =
        platform::setFileDialogHandler([&](const platform::FileDialogRequest&, CString& path) {
            if (offline == nullptr)
                return IDCANCEL;
            path = offlinePath.c_str();
            return IDOK;
        });
    ReachabilityScope reach(a.noPing);

    PrintingProgress progress(cancelAt);
    CKSocketIOJobExporter sink(CString(a.host.c_str()), static_cast<int>(a.port), static_cast<int>(a.timeout));
    CKArmOutputData output;
    bool ok = false;
    uint32_t length = 0;
    int rc = 1;
    if (stored) {
        CKFileCachedJobExporter file(CString(jobPath.c_str()), false);
        file.setProgress(&progress);
        CFile in;
        if (in.Open(jobPath.c_str(), CFile::modeRead))
            length = static_cast<uint32_t>(in.GetLength());
        ok = output.sendStoredFile(&sink, &file, device, CString(jobPath.c_str()));
        rc = ok ? 0 : 1;
    } else {
        CKFileCachedJobExporter cached(CString(L""), true);
        if (!cacheJob(jobPath, cached, length)) {
            rc = fail(1, std::string("arm download: cannot read ") + job);
        } else {
            cached.setProgress(&progress);
            ok = output.download(&sink, &cached, device, CString(wide(name.c_str()).c_str()), length);
            rc = ok ? 0 : 1;
        }
    }
    platform::setFileDialogHandler(std::move(previousDialog));
    if (ok)
        std::printf("downloaded \"%s\" %u bytes\n", name.c_str(), length);
    return rc;
}

int armJog(const ArmArgs& a)
{
    const std::vector<char*>& r = a.rest;
    if (r.size() < 2)
        return fail(2, "arm jog: no direction");
    const std::string dir = r[1];
    uint16_t direction;
    CKDevice::Axis axis;
    if (dir == "up") {
        direction = CKArmMoveCoor::DIRECTION_UP;
        axis = CKDevice::AXIS_Y;
    } else if (dir == "down") {
        direction = CKArmMoveCoor::DIRECTION_DOWN;
        axis = CKDevice::AXIS_Y;
    } else if (dir == "left") {
        direction = CKArmMoveCoor::DIRECTION_LEFT;
        axis = CKDevice::AXIS_X;
    } else if (dir == "right") {
        direction = CKArmMoveCoor::DIRECTION_RIGHT;
        axis = CKDevice::AXIS_X;
    } else {
        return fail(2, "arm jog: bad direction " + dir);
    }
    double mm = 0;
    bool relative = false;
    long hold = 200, presses = 1;
    for (size_t i = 2; i < r.size(); ++i) {
        std::string opt = r[i];
        const char* v = i + 1 < r.size() ? r[i + 1] : nullptr;
        if (opt == "--mm" && number(v, mm)) {
            relative = true;
            ++i;
        } else if (opt == "--hold" && integer(v, 0, 3600000, hold))
            ++i;
        else if (opt == "--presses" && integer(v, 1, 1000, presses))
            ++i;
        else
            return fail(2, "arm jog: bad argument " + opt);
    }
    ArmToolDevice chosen(a.device);
    CKDevice* device = chosen.device;
    if (device == nullptr)
        return 1;
    uint32_t pulses = 0;
    if (relative) {
        const CKMotorSetting defaults;
        const CKMotorSetting* motor = device->getMotor(axis);
        pulses = CKArmMoveCoor::pulsesFor(mm, motor != nullptr ? *motor : defaults);
    }

    BoxScript boxes([](const CString&) { return 0; });
    ReachabilityScope reach(a.noPing);
    CKArmMoveCoor coor;
    bool firstStarted = false;
    for (long k = 0; k < presses; ++k) {
        const bool wasMoving = coor.isMoving();
        const bool started =
            coor.startMove(CString(a.host.c_str()), static_cast<int>(a.port), static_cast<int>(a.timeout), direction,
                           relative, pulses);
        std::printf("%s\n", started ? "start ok" : wasMoving ? "start ignored" : "start failed");
        std::fflush(stdout);
        if (k == 0)
            firstStarted = started;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(hold));
    const bool stopped = coor.stopMove(relative);
    std::printf("%s\n", stopped ? "stop ok" : "stop failed");
    return firstStarted && stopped ? 0 : 1;
}

} // namespace orvextool
