// The job download over loopback into the controller simulator: a 64 MB job
// from its temporary file through the socket link, with the simulator
// receiving, walking and summing it. The job is made of 23-byte moves, as
// most of a compiled job is. Target: 100 MB/s or more.
#include <benchmark/benchmark.h>

#include <string>

#include "bench_home.h"
#include "orvex/app/device.h"
#include "orvex/app/motor_setting.h"
#include "orvex/armctl/arm_output_data.h"
#include "orvex/armctl/socket_io_job_exporter.h"
#include "orvex/jobs/file_job_exporter.h"
#include "platform/message_box.h"
#include "tests/armctl/job_bytes.h"
#include "tools/armsim/armsim_core.h"

namespace {

void BM_DownloadJobToSimulator(benchmark::State& state)
{
    benchHome();
    const jobbytes::Bytes job = jobbytes::ofMoves("bench", static_cast<size_t>(state.range(0)) << 20);
    armsim::Server server(armsim::Options{}, [](const std::string&) {});
    std::string error;
    if (!server.start(error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    CKAlwaysReachable reachable;
    CKDevice device;
    device.setMotor(CKDevice::AXIS_X, new CKMotorSetting);
    device.setMotor(CKDevice::AXIS_Y, new CKMotorSetting);
    bool allTaken = true;
    for (auto _ : state) {
        state.PauseTiming();
        // The download removes its temporary file: each pass writes it anew.
        CKFileCachedJobExporter cached(CString(L""), true);
        cached.open();
        cached.write(job.data(), static_cast<int>(job.size()));
        cached.close();
        CKSocketIOJobExporter sink(CString(L"127.0.0.1"), server.port(), 5000);
        sink.setReachability(&reachable);
        state.ResumeTiming();
        CKArmOutputData output;
        allTaken = output.download(&sink, &cached, &device, CString(L"bench"), static_cast<uint32_t>(job.size())) &&
                   allTaken;
    }
    if (!allTaken)
        state.SkipWithError("the simulator did not take the job");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(job.size()));
    server.stop();
}
BENCHMARK(BM_DownloadJobToSimulator)->Arg(64)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
