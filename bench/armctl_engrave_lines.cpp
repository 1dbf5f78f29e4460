// Encoding engraving rows: runs queued on the runner, then flushEngraveLines
// writes their line commands and the row end into a null sink. The mix has
// short runs (byte form), medium runs that mostly follow each other within
// 63 pulses (halfword delta form) and a few long ones (word form).
#include <benchmark/benchmark.h>

#include "orvex/armctl/arm_runner_base.h"
#include "orvex/jobs/job_exporter.h"

#include <random>
#include <vector>

namespace {

class BenchRunner : public CKArmRunnerBase {
public:
    BenchRunner() : CKArmRunnerBase(L"bench", new CKJobExporter, nullptr, nullptr) {}
    void run(double, double, const wchar_t*) override {}
    void compileElements(CKObList*, void*) override {}
    void beginLayer(CKEngraveSetting*, CKDevice*) override {}
};

std::vector<int> runMix(int n)
{
    std::mt19937 rng(10);
    std::vector<int> runs(static_cast<size_t>(n));
    int medium = 500;
    for (int& p : runs) {
        const unsigned kind = rng() % 16;
        if (kind < 10) {
            p = 1 + static_cast<int>(rng() % 127);
        } else if (kind < 15) {
            medium += static_cast<int>(rng() % 101) - 50;
            medium = medium < 128 ? 128 : (medium > 32000 ? 32000 : medium);
            p = medium;
        } else {
            p = 32768 + static_cast<int>(rng() % 1000000);
        }
    }
    return runs;
}

void BM_FlushEngraveLines(benchmark::State& state)
{
    const int perRow = static_cast<int>(state.range(0));
    const bool grey = state.range(1) != 0;
    const std::vector<int> runs = runMix(perRow);
    BenchRunner runner;
    runner.setGreyLevel(grey);
    for (auto _ : state) {
        state.PauseTiming();
        for (size_t i = 0; i < runs.size(); ++i)
            runner.queueEngraveRun(runs[i], (i & 1) != 0, static_cast<int>(i & 0xFF));
        state.ResumeTiming();
        runner.flushEngraveLines();
    }
    state.SetItemsProcessed(state.iterations() * perRow);
    state.counters["bytes"] = static_cast<double>(runner.getByteCount()) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_FlushEngraveLines)->Args({10000, 0})->Args({10000, 1})->Unit(benchmark::kMicrosecond);

// Queueing and flushing together: what a compiled row costs end to end.
void BM_QueueAndFlush(benchmark::State& state)
{
    const int perRow = static_cast<int>(state.range(0));
    const std::vector<int> runs = runMix(perRow);
    BenchRunner runner;
    for (auto _ : state) {
        for (size_t i = 0; i < runs.size(); ++i)
            runner.queueEngraveRun(runs[i], (i & 1) != 0, -1);
        runner.flushEngraveLines();
    }
    state.SetItemsProcessed(state.iterations() * perRow);
}
BENCHMARK(BM_QueueAndFlush)->Arg(10000)->Unit(benchmark::kMicrosecond);

} // namespace
