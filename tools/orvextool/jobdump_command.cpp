// orvextool jobdump: an ARM job file dumped as text, one line per command.
#include "orvex/armctl/arm_job_file_reader.h"
#include "orvex/settings/device.h"
#include "orvex/settings/setting.h"
#include "platform/codepage.h"
#include "platform/file.h"
#include "platform/message_box.h"
#include "tools/common/command_table.h"
#include "tools/orvextool/record_use.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

// The pulses per mm and start point of the current device of the program
// folder; without one the record defaults of a device: X and Y 6400 pulses
// per 72 mm, the head starting at (0, 0).
CKArmDumpAxes currentDeviceAxes()
{
    CKArmDumpAxes axes;
    CKSetting settings;
    // The result is kept for the test further down, so that resultUses(nullptr) runs whether or
    // not the devices could be loaded.
    const bool loaded = settings.loadDevices();
    // The current device's records alone.
    orvextool::resultUses(nullptr);
    if (!loaded)
        return axes;
    const CKDevice* device = settings.getCurrentDevice();
    if (device == nullptr)
        return axes;
    axes.xPpm = device->getPulsesPerMm(CKDevice::AXIS_X);
    axes.yPpm = device->getPulsesPerMm(CKDevice::AXIS_Y);
    axes.zPpm = device->getPulsesPerMm(CKDevice::AXIS_Z);
    axes.uPpm = device->getPulsesPerMm(CKDevice::AXIS_U);
    axes.start = device->getStartPoint();
    return axes;
}

// Exit code 2 stands for wrong arguments as well as for a damaged job. The reader does the
// parsing; this function chooses where the dump goes and turns the reader's state into the exit
// code.
int runJobDump(int argc, char** argv)
{
    bool jov = false;
    const char* input = nullptr;
    const char* output = nullptr;
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "--jov") == 0) {
            jov = true;
        } else if (std::strcmp(argv[i], "-o") == 0 && i + 1 < argc) {
            output = argv[++i];
        } else if (argv[i][0] == '-' || input != nullptr) {
            // Besides unknown options this catches a second FILE and an -o with no value after it,
            // which fails the test above.
            std::fprintf(stderr, "orvextool jobdump: unexpected argument '%s'\n", argv[i]);
            return 2;
        } else {
            input = argv[i];
        }
    }
    if (input == nullptr) {
        std::fprintf(stderr, "usage: orvextool jobdump [--jov] FILE [-o OUT]\n");
        return 2;
    }
    // Directories, pipes and missing files are refused here, before a temporary file is made or
    // the settings are loaded.
    if (!std::filesystem::is_regular_file(input)) {
        std::fprintf(stderr, "Cannot open %s\n", input);
        return 1;
    }
    // 2 says the job is damaged; a dump that cannot be written is a
    // failure (1) that names the file and why.
    const auto cannot = [](const char* what, const char* path, int error) {
        std::fprintf(stderr, "orvextool jobdump: cannot %s %s: %s\n", what, path,
                     fileErrorReason(error != 0 ? error : EIO).ToUtf8().c_str());
        return 1;
    };
    // Without an output file the dump goes through a temporary file to
    // standard output.
    std::string dumpPath;
    if (output != nullptr) {
        dumpPath = output;
    } else {
        // mkstemp writes the chosen name over the X's, so this has to be a writable array and not
        // a pointer to a literal. The descriptor is closed at once because the reader opens the
        // file by its name.
        char tmpl[] = "/tmp/orvextool-jobdump-XXXXXX";
        const int fd = mkstemp(tmpl);
        if (fd < 0)
            return cannot("make", tmpl, errno);
        close(fd);
        dumpPath = tmpl;
    }
    // Installed before the settings are loaded, so that message boxes from there on go to standard
    // error and do not mix with a dump on standard output. The IsEmpty test comes first because an
    // empty text has no last character to look at.
    platform::setMessageBoxHandler([](const CString& text, UINT) {
        std::fprintf(stderr, "%s", text.ToUtf8().c_str());
        if (text.IsEmpty() || text[text.GetLength() - 1] != L'\n')
            std::fputc('\n', stderr);
        return IDOK;
    });
    const CKArmDumpAxes axes = currentDeviceAxes();
    const std::wstring in = platform::fromUtf8(input);
    const std::wstring out = platform::fromUtf8(dumpPath);
    bool sound = false;
    bool ran = false;
    int inputError = 0;
    int outputError = 0;
    {
        // The reader lives in this block alone: its results are copied out, and it is destroyed
        // before the dump is read back or removed.
        std::unique_ptr<CKArmJobFileReader> reader;
        if (jov)
            reader = std::make_unique<CKArmJOVJobFileReader>(in.c_str(), out.c_str(), axes, CKArmUnitFactors::standard());
        else
            reader = std::make_unique<CKArmJobFileReader>(in.c_str(), out.c_str(), axes, CKArmUnitFactors::standard());
        ran = reader->run();
        sound = reader->isSound();
        inputError = reader->inputError();
        outputError = reader->outputError();
    }
    if (inputError != 0)
        return cannot("open", input, inputError);
    // The error number was copied from the reader, so removing the temporary file first cannot
    // change the reason that is reported.
    if (outputError != 0) {
        if (output == nullptr)
            std::remove(dumpPath.c_str());
        return cannot("write", output != nullptr ? output : dumpPath.c_str(), outputError);
    }
    // This runs for a damaged job too: what the reader managed to dump is printed, and the damage
    // shows in the exit code alone.
    if (output == nullptr) {
        std::ifstream dump(dumpPath, std::ios::binary);
        std::cout << dump.rdbuf();
        std::cout.flush();
        std::remove(dumpPath.c_str());
    }
    return ran && sound ? 0 : 2;
}

} // namespace

TOOL_COMMAND("jobdump",
            "jobdump [--jov] FILE [-o OUT]\n"
            "                         dump an ARM job file as text, one line per command (with\n"
            "                         --jov as the JOV reader does); exit 0 when every sum is\n"
            "                         right, 2 when the file is damaged, 1 when FILE cannot be\n"
            "                         read or the dump cannot be written",
             runJobDump);
