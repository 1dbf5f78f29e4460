// The RD library's job writing and download: a million laser lines written
// into a job file, and a 10 MB job file downloaded into the virtual
// controller in 1024-byte pieces.
#include "bench/bench_home.h"
#include "rdcam/job_format.h"
#include "rdcam/rdcam.h"
#include "rdcam/virtual_controller.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

void BM_RdLineToJobFile(benchmark::State& state)
{
    const std::string path = benchHome() + "lines.rd";
    rdcam::resetVirtualController();
    const int lines = static_cast<int>(state.range(0));
    for (auto _ : state) {
        if (RD_StrtWFile(path.c_str()) != RD_OK) {
            // SkipWithError only marks the run as failed; the break is what leaves the loop.
            state.SkipWithError("RD_StrtWFile failed");
            break;
        }
        for (int i = 0; i < lines; ++i)
            RD_wLineTo(i * 0.013, 1000.0 - i * 0.007);
        if (RD_wSetFileEnd() != RD_OK) {
            state.SkipWithError("RD_wSetFileEnd failed");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * lines);
}
BENCHMARK(BM_RdLineToJobFile)->Arg(1000000)->Unit(benchmark::kMillisecond);

// A valid job of about `bytes` bytes.
std::string jobOfSize(size_t bytes)
{
    std::string job(rdcam::JOB_FILE_HEADER);
    long long count = 0;
    // The size is tested before each line is added and leaves out the end line, so the job comes
    // out slightly larger than asked.
    while (job.size() < bytes) {
        job += "wLineTo ";
        rdcam::appendDouble(job, count * 0.013);
        job += ' ';
        rdcam::appendDouble(job, 500.0 - count * 0.011);
        job += '\n';
        ++count;
    }
    // The end line carries the line count and a CRC-32 of everything before it, header included,
    // so it can only be made once the body is complete.
    return job + rdcam::jobEndLine(count, rdcam::crc32Of(job.data(), job.size()));
}

void BM_RdDownload(benchmark::State& state)
{
    benchHome();
    const std::string job = jobOfSize(static_cast<size_t>(state.range(0)));
    for (auto _ : state) {
        // The controller is reset with the clock stopped; opening, sending and closing are
        // measured.
        state.PauseTiming();
        rdcam::resetVirtualController();
        state.ResumeTiming();
        RD_Open(1, 50200, rdcam::VIRTUAL_ADDRESS);
        RD_StrtWFile(nullptr);
        RD_StrtDownFile("bench");
        for (size_t at = 0; at < job.size(); at += RD_WRITE_PORT_MAX) {
            // The last piece is whatever remains: 2,500 bytes would go out as 1,024, 1,024 and
            // 452.
            const size_t n = std::min<size_t>(RD_WRITE_PORT_MAX, job.size() - at);
            if (RD_WritePort(job.data() + at, static_cast<int>(n)) != RD_OK) {
                state.SkipWithError("RD_WritePort failed");
                // Leaves only the loop over the pieces, so the port is still closed below.
                break;
            }
        }
        RD_Close();
    }
    // Counts the real length of the job, not the requested size.
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(job.size()));
}
BENCHMARK(BM_RdDownload)->Arg(10 << 20)->Unit(benchmark::kMillisecond);

} // namespace
