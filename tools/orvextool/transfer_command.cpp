// orvextool transfer: a file written through the cached job sink into a
// temporary file, then streamed in blocks into a file sink, showing every
// port write and progress report (and a cancel from a given percentage on).
#include "orvex/jobs/file_job_exporter.h"
#include "orvex/jobs/progress.h"
#include "platform/codepage.h"
#include "tools/common/command_table.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

namespace {

// The file sink on OUT, telling each write.
class ShowingPort : public CKFileJobExporter {
public:
    using CKFileJobExporter::CKFileJobExporter;
    bool write(const void* bytes, int length) override
    {
        // The line goes out before the write, so a write that fails is still shown, as the last
        // one tried.
        std::printf("write %d\n", length);
        return CKFileJobExporter::write(bytes, length);
    }
};

// Tells each percentage; answers cancel from `cancelFrom` on.
class ShowingListener : public CKProgress {
public:
    explicit ShowingListener(long cancelFrom) : m_cancelFrom(cancelFrom) {}
    void setText(CString) override {}
    int setPercent(int percent) override
    {
        std::printf("progress %d\n", percent);
        // The flag is set once and stays set, while the answer is worked out anew for each report.
        // runTransfer reads the flag after the transfer to tell a cancel from a failure.
        if (percent >= m_cancelFrom)
            m_cancelled = true;
        return percent >= m_cancelFrom ? 1 : 0;
    }
    bool cancelled() const { return m_cancelled; }

private:
    long m_cancelFrom;
    bool m_cancelled = false;
};

// True only when the whole text is one decimal number: "12x" stops at the x, an empty text fails
// the first test, and an overflow is seen through errno, which is why errno is cleared first.
// `value` is written even when the answer is false.
bool parseLong(const char* text, long& value)
{
    char* end = nullptr;
    errno = 0;
    value = std::strtol(text, &end, 10);
    return *text != 0 && *end == 0 && errno == 0;
}

int runTransfer(int argc, char** argv)
{
    const char* input = nullptr;
    const char* output = nullptr;
    // Zero means "not given": the loop accepts only 1 to 1073741824 (1 << 30), so a zero after it
    // shows that --block is missing.
    long block = 0;
    long cancelFrom = 1000;  // never
    for (int i = 0; i < argc; ++i) {
        // An option that is the last word has no value to take. It falls through to the dash test
        // below and is reported as an unexpected argument.
        if (std::strcmp(argv[i], "--block") == 0 && i + 1 < argc) {
            if (!parseLong(argv[++i], block) || block <= 0 || block > (1L << 30)) {
                std::fprintf(stderr, "orvextool transfer: bad block size '%s'\n", argv[i]);
                return 2;
            }
        } else if (std::strcmp(argv[i], "--cancel-at") == 0 && i + 1 < argc) {
            if (!parseLong(argv[++i], cancelFrom)) {
                std::fprintf(stderr, "orvextool transfer: bad percentage '%s'\n", argv[i]);
                return 2;
            }
        } else if (argv[i][0] == '-' && argv[i][1] != 0) {
            // A lone "-" does not come here, since its second character is the terminating zero;
            // it is taken as a file name.
            std::fprintf(stderr, "orvextool transfer: unexpected argument '%s'\n", argv[i]);
            return 2;
        } else if (input == nullptr) {
            input = argv[i];
        } else if (output == nullptr) {
            output = argv[i];
        } else {
            std::fprintf(stderr, "orvextool transfer: unexpected argument '%s'\n", argv[i]);
            return 2;
        }
    }
    if (input == nullptr || output == nullptr || block == 0) {
        std::fprintf(stderr, "usage: orvextool transfer IN OUT --block N [--cancel-at P]\n");
        return 2;
    }
    std::ifstream in(input, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "orvextool transfer: cannot open %s: %s\n", input, std::strerror(errno));
        return 1;
    }
    // The inner parentheses keep this from being read as a function declaration.
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());

    CKFileCachedJobExporter cache(CString(), true);
    if (!cache.open()) {
        std::fprintf(stderr, "orvextool transfer: cannot make the temporary file\n");
        return 1;
    }
    // An empty input has nothing to write and counts as written, so the transfer still runs and
    // shows what an empty file does.
    const bool written = bytes.empty() || cache.write(bytes.data(), static_cast<int>(bytes.size()));
    // Closed on both paths: before the temporary file is removed after a failed write, and before
    // transferTo works on it after a good one.
    cache.close();
    if (!written) {
        cache.removeTempFile();
        std::fprintf(stderr, "orvextool transfer: cannot write the temporary file\n");
        return 1;
    }
    ShowingListener listener(cancelFrom);
    cache.setProgress(&listener);
    ShowingPort port(CString(platform::fromUtf8(output).c_str()));
    const bool ok = cache.transferTo(0.0, 100.0, static_cast<int>(block), &port, true);
    // A port left open by a failed transfer is closed here.
    port.close();
    // The outcome goes to standard output and the reason to standard error. The exit code is 0
    // when done and 1 when failed; 2 is kept for bad arguments.
    std::printf("%s\n", ok ? "done" : "failed");
    if (ok)
        return 0;
    // Why: a cancel, or the file and what kept it from being written.
    const CString why = port.getFailure().IsEmpty() ? cache.getFailure() : port.getFailure();
    // The cancel is asked first, so it is named even when the port or the cache also holds a
    // failure text.
    if (listener.cancelled())
        std::fprintf(stderr, "orvextool transfer: cancelled; %s was not written\n", output);
    else if (!why.IsEmpty())
        std::fprintf(stderr, "orvextool transfer: %s\n", why.ToUtf8().c_str());
    else
        std::fprintf(stderr, "orvextool transfer: %s was not written\n", output);
    return 1;
}

} // namespace

TOOL_COMMAND("transfer",
             "transfer IN OUT --block N [--cancel-at P]\n"
             "                         IN through the cached job sink's temporary file into a file\n"
             "                         sink on OUT in blocks of N bytes: 'write N' per port write,\n"
             "                         'progress P' per report (cancelling from P on), then 'done'\n"
             "                         or 'failed'",
             runTransfer);
