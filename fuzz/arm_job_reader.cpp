// Fuzz target: arbitrary bytes dumped by the ARM job-file readers. The first
// byte picks the reader (odd: the JOV model's); the rest is the job file.
// Every input must end in a dump and messages, never in a crash or a read
// past a buffer.
#include "orvex/armctl/arm_job_file_reader.h"
#include "platform/message_box.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool quiet = [] {
        platform::setMessageBoxHandler([](const CString&, UINT) { return IDOK; });
        return true;
    }();
    (void)quiet;
    // The readers take file names: the input and the dump go to two files
    // of this process in the temporary folder, removed again after each run.
    static const std::string base = [] {
        const char* tmp = std::getenv("TMPDIR");
        return std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/orvex-fuzz-armjob-" +
               std::to_string(getpid());
    }();
    const std::string in = base + ".bin", out = base + ".txt";
    if (size < 1)
        return 0;
    const bool jov = (data[0] & 1) != 0;
    if (FILE* f = std::fopen(in.c_str(), "wb")) {
        std::fwrite(data + 1, 1, size - 1, f);
        std::fclose(f);
    }
    const std::wstring win(in.begin(), in.end()), wout(out.begin(), out.end());
    CKArmDumpAxes axes;
    if (jov) {
        axes.zPpm = 0;
        CKArmJOVJobFileReader reader(win.c_str(), wout.c_str(), axes, CKArmUnitFactors::standard());
        reader.run();
    } else {
        CKArmJobFileReader reader(win.c_str(), wout.c_str(), axes, CKArmUnitFactors::standard());
        reader.run();
    }
    std::remove(in.c_str());
    std::remove(out.c_str());
    return 0;
}
