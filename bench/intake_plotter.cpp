// Import speed of plotter files: a generated HPGL file of about 20 MB
// (200,000 short open paths under eight pens, pen-up moves between them, a
// few of them continuing the path before) read through the import library
// opened by its file name as the program opens it, the final join of open
// paths included. Reports megabytes per second.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>

#include <unistd.h>

#include "intake/exports.h"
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

} // namespace

BENCHMARK(BM_ImportHpgl)->Unit(benchmark::kMillisecond)->Iterations(3);
