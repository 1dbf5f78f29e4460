// The job download over loopback into the controller simulator: a 64 MB job
// from its temporary file through the socket link, with the simulator
// receiving, walking and summing it. The job is made of 23-byte moves, as
// most of a compiled job is. Target: 100 MB/s or more.
//
// BM_LoopbackCeiling sends the same bytes through a plain loopback TCP
// connection in the same run (64 KB writes, a reader that only drains): the
// most any download over this link can reach on this machine.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "bench_home.h"
#include "orvex/armctl/arm_output_data.h"
#include "orvex/armctl/socket_io_job_exporter.h"
#include "orvex/jobs/file_job_exporter.h"
#include "orvex/settings/device.h"
#include "orvex/settings/motor_setting.h"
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

void BM_LoopbackCeiling(benchmark::State& state)
{
    const jobbytes::Bytes job = jobbytes::ofMoves("bench", static_cast<size_t>(state.range(0)) << 20);
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener, 1) != 0 || ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        state.SkipWithError("no loopback socket");
        if (listener >= 0)
            ::close(listener);
        return;
    }
    bool complete = true;
    for (auto _ : state) {
        size_t received = 0;
        std::thread reader([&] {
            const int peer = ::accept(listener, nullptr, nullptr);
            if (peer < 0)
                return;
            static char buffer[1 << 16];
            for (ssize_t n; (n = ::read(peer, buffer, sizeof buffer)) > 0;)
                received += static_cast<size_t>(n);
            ::close(peer);
        });
        const int out = ::socket(AF_INET, SOCK_STREAM, 0);
        if (out >= 0 && ::connect(out, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
            for (size_t sent = 0; sent < job.size();) {
                const ssize_t n = ::write(out, job.data() + sent, std::min<size_t>(1 << 16, job.size() - sent));
                if (n <= 0)
                    break;
                sent += static_cast<size_t>(n);
            }
        }
        if (out >= 0)
            ::close(out);
        reader.join();
        complete = complete && received == job.size();
    }
    ::close(listener);
    if (!complete)
        state.SkipWithError("the loopback reader did not get every byte");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(job.size()));
}
BENCHMARK(BM_LoopbackCeiling)->Arg(64)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
