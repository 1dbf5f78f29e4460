// Import speed of plotter files: a generated HPGL file of about 20 MB
// (200,000 short open paths under eight pens, pen-up moves between them, a
// few of them continuing the path before) read through the import library
// opened by its file name as the program opens it, the final join of open
// paths included. Reports megabytes per second.
//
// BM_ImportAgainstHp2xx reads the same file in the same run with the
// converter `hp2xx -m hpgl` (Debian package hp2xx: `apt-get install hp2xx`;
// the comparison is skipped without it) started as a process, and reports
// both processor times and their ratio (ours over hp2xx's; target 0.3 or
// less), with our peak memory over the file size (target 4 or less). Each
// side is timed on processor time, the least of three runs, so that the
// other work of a shared machine does not count. `model_per_file` is the
// part of the peak that the imported drawing itself holds (its paths,
// segments and list nodes, over the file size): the floor of the peak, as
// the drawing is the result.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>

#include <fcntl.h>
#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "bench/thread_time.h"

#include "intake/exports.h"
#include "platform/chunk_pool.h"
#include "platform/cstring.h"
#include "platform/library_loader.h"
#include "shapecore/model/kelm_base.h"
#include "shapecore/model/lists.h"
#include "shapecore/model/palette.h"
#include "shapecore/model/root_compound.h"

namespace {

constexpr int kPaths = 200000;

class BenchPalette : public IKColorPalette {
public:
    int findColor(COLORREF rgb) override
    {
        for (size_t i = 0; i < colors.size(); ++i) {
            if (colors[i] == rgb)
                return static_cast<int>(i);
        }
        return -1;
    }
    int findOrAddColor(COLORREF rgb) override
    {
        const int i = findColor(rgb);
        if (i >= 0)
            return i;
        colors.push_back(rgb);
        return static_cast<int>(colors.size()) - 1;
    }
    COLORREF getColor(int index) override
    {
        return index >= 0 && static_cast<size_t>(index) < colors.size() ? colors[static_cast<size_t>(index)]
                                                                           : 0xFFFFFF;
    }
    std::vector<COLORREF> colors;
};

std::string makeHpgl()
{
    std::mt19937 random(4711);
    std::uniform_int_distribution<int> coordinate(0, 400000);
    std::uniform_int_distribution<int> step(-400, 400);
    std::string text = "IN;";
    char buffer[64];
    for (int p = 0; p < kPaths; ++p) {
        if (p % 1000 == 0) {
            std::snprintf(buffer, sizeof buffer, "SP%d;", 1 + (p / 1000) % 8);
            text += buffer;
        }
        int x = coordinate(random);
        int y = coordinate(random);
        std::snprintf(buffer, sizeof buffer, "PU%d,%d;PD", x, y);
        text += buffer;
        for (int s = 0; s < 6; ++s) {
            x += step(random);
            y += step(random);
            std::snprintf(buffer, sizeof buffer, s == 0 ? "%d,%d" : ",%d,%d", x, y);
            text += buffer;
        }
        text += ";\n";
    }
    text += "SP0;";
    return text;
}

void BM_ImportHpgl(benchmark::State& state)
{
    CKKelmBase::initialize();
    {
        platform::ScopedLibrary library(INTAKE_LIBRARY_NAME);
        auto parse = library.function<IntakeParseFunc>("intake_parse");
        if (parse == nullptr) {
            state.SkipWithError("the import library cannot be opened beside the benchmark");
        } else {
            const std::string bytes = makeHpgl();
            const std::string file =
                (std::filesystem::temp_directory_path() / ("orvex-bench-" + std::to_string(::getpid()) + ".hpg"))
                    .string();
            std::ofstream(file, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
            size_t children = 0;
            for (auto _ : state) {
                BenchPalette palette;
                std::unique_ptr<CKRootCompound> root(parse(&palette, CString::FromUtf8(file), CString(L".hpg")));
                if (root == nullptr) {
                    state.SkipWithError("the file was not read");
                    break;
                }
                children = root->getChildElementList() != nullptr
                               ? static_cast<size_t>(root->getChildElementList()->GetCount())
                               : 0;
                state.PauseTiming();
                root.reset();
                state.ResumeTiming();
            }
            state.SetBytesProcessed(static_cast<int64_t>(bytes.size()) * state.iterations());
            state.counters["MB"] = static_cast<double>(bytes.size()) / 1e6;
            state.counters["paths"] = static_cast<double>(children);
            std::filesystem::remove(file);
        }
    }
    CKKelmBase::cleanUp();
}

// The resident-set figures of this process, in bytes.
long long statusValue(const char* key)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(key) + ":";
    while (std::getline(status, line)) {
        if (line.rfind(prefix, 0) == 0)
            return std::atoll(line.c_str() + prefix.size()) * 1024;
    }
    return 0;
}

// One import in a child process: its processor time and the peak memory it
// added to the process, written back through a pipe. Negative seconds when
// the import failed.
struct ChildFigures {
    double seconds = -1.0;
    double peakBytes = 0.0;
    double modelBytes = 0.0;
};

ChildFigures importInChild(const std::string& file)
{
    int fds[2];
    if (pipe(fds) != 0)
        return {};
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        ChildFigures f;
        CKKelmBase::initialize();
        {
            platform::ScopedLibrary library(INTAKE_LIBRARY_NAME);
            auto parse = library.function<IntakeParseFunc>("intake_parse");
            malloc_trim(0);
            std::ofstream("/proc/self/clear_refs") << "5";
            const long long before = statusValue("VmRSS");
            const size_t pooledBefore = platform::pooledBytesInUse();
            const double start = threadSeconds();
            BenchPalette palette;
            std::unique_ptr<CKRootCompound> root(parse != nullptr ? parse(&palette, CString::FromUtf8(file),
                                                                          CString(L".hpg"))
                                                                    : nullptr);
            if (root != nullptr) {
                f.seconds = threadSeconds() - start;
                f.peakBytes = static_cast<double>(statusValue("VmHWM") - before);
                f.modelBytes = static_cast<double>(platform::pooledBytesInUse() - pooledBefore);
            }
            root.release();  // the process ends here: nothing to free
        }
        const ssize_t written = ::write(fds[1], &f, sizeof f);
        _exit(written == static_cast<ssize_t>(sizeof f) ? 0 : 1);
    }
    close(fds[1]);
    ChildFigures f;
    if (::read(fds[0], &f, sizeof f) != static_cast<ssize_t>(sizeof f))
        f = ChildFigures{};
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return f;
}

// hp2xx converting the file to HPGL: the processor time of the process
// (user and system), negative when it cannot be run or fails.
double hp2xxSeconds(const std::string& file, const std::string& output)
{
    const pid_t pid = fork();
    if (pid == 0) {
        const int null = ::open("/dev/null", O_WRONLY);
        if (null >= 0) {
            dup2(null, STDOUT_FILENO);
            dup2(null, STDERR_FILENO);
        }
        execlp("hp2xx", "hp2xx", "-m", "hpgl", "-f", output.c_str(), file.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    if (pid < 0)
        return -1.0;
    int status = 0;
    rusage use{};
    if (wait4(pid, &status, 0, &use) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1.0;
    return static_cast<double>(use.ru_utime.tv_sec + use.ru_stime.tv_sec) +
           1e-6 * static_cast<double>(use.ru_utime.tv_usec + use.ru_stime.tv_usec);
}

void BM_ImportAgainstHp2xx(benchmark::State& state)
{
    const std::string bytes = makeHpgl();
    const std::filesystem::path folder = std::filesystem::temp_directory_path();
    const std::string tag = "orvex-bench-" + std::to_string(::getpid());
    const std::string file = (folder / (tag + ".hpg")).string();
    const std::string output = (folder / (tag + "-hp2xx.hpgl")).string();
    std::ofstream(file, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    double ours = 0.0;
    double theirs = 0.0;
    double peak = 0.0;
    double model = 0.0;
    for (auto _ : state) {
        ours = theirs = -1.0;
        for (int run = 0; run < 3; ++run) {
            const ChildFigures f = importInChild(file);
            if (f.seconds < 0.0)
                break;
            ours = ours < 0.0 ? f.seconds : std::min(ours, f.seconds);
            peak = run == 0 ? f.peakBytes : std::min(peak, f.peakBytes);
            model = f.modelBytes;
            const double t = hp2xxSeconds(file, output);
            if (t >= 0.0)
                theirs = theirs < 0.0 ? t : std::min(theirs, t);
        }
    }
    std::filesystem::remove(file);
    std::filesystem::remove(output);
    if (ours < 0.0) {
        state.SkipWithError("the file was not read");
        return;
    }
    const double mb = static_cast<double>(bytes.size()) / 1e6;
    state.counters["MB"] = mb;
    state.counters["ours_s"] = ours;
    state.counters["ours_MB_per_s"] = mb / ours;
    state.counters["peak_per_file"] = peak / static_cast<double>(bytes.size());
    state.counters["model_per_file"] = model / static_cast<double>(bytes.size());
    if (theirs > 0.0) {
        state.counters["hp2xx_s"] = theirs;
        state.counters["ours_per_hp2xx"] = ours / theirs;
    } else {
        state.SetLabel("hp2xx not found: install Debian hp2xx for the comparison");
    }
}

} // namespace

BENCHMARK(BM_ImportHpgl)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ImportAgainstHp2xx)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
