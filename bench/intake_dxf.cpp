// Import speed of the DXF reader: a generated drawing of about 50 MB of
// LINE, LWPOLYLINE and CIRCLE entities, imported through the import library
// opened by its file name as the program opens it. Reports bytes per second.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

#include "intake/exports.h"
#include "platform/cstring.h"
#include "platform/library_loader.h"
#include "shapecore/model/kelm_base.h"
#include "shapecore/model/lists.h"
#include "shapecore/model/palette.h"
#include "shapecore/model/root_compound.h"

namespace {

class BenchPalette : public IKColorPalette {
public:
    int findColor(COLORREF rgb) override
    {
        for (size_t i = 0; i < m_colors.size(); ++i) {
            if (m_colors[i] == rgb)
                return static_cast<int>(i);
        }
        return -1;
    }
    int findOrAddColor(COLORREF rgb) override
    {
        const int i = findColor(rgb);
        if (i >= 0)
            return i;
        m_colors.push_back(rgb);
        return static_cast<int>(m_colors.size()) - 1;
    }
    COLORREF getColor(int index) override
    {
        return index >= 0 && static_cast<size_t>(index) < m_colors.size() ? m_colors[static_cast<size_t>(index)]
                                                                          : 0xFFFFFF;
    }

private:
    std::vector<COLORREF> m_colors;
};

void group(std::string& out, int code, const char* value)
{
    char line[128];
    std::snprintf(line, sizeof line, "%3d\r\n%s\r\n", code, value);
    out += line;
}

void group(std::string& out, int code, double value)
{
    char line[128];
    std::snprintf(line, sizeof line, "%3d\r\n%.6f\r\n", code, value);
    out += line;
}

void group(std::string& out, int code, int value)
{
    char line[64];
    std::snprintf(line, sizeof line, "%3d\r\n%d\r\n", code, value);
    out += line;
}

// A drawing laid out as a 2000 release writer lays it out: a header, a
// layer table and the entities with handles and subclass markers.
std::string makeDrawing(size_t targetBytes)
{
    std::string out;
    out.reserve(targetBytes + (1u << 20));
    group(out, 0, "SECTION");
    group(out, 2, "HEADER");
    group(out, 9, "$ACADVER");
    group(out, 1, "AC1015");
    group(out, 0, "ENDSEC");
    group(out, 0, "SECTION");
    group(out, 2, "TABLES");
    group(out, 0, "TABLE");
    group(out, 2, "LAYER");
    group(out, 70, 4);
    const char* layers[] = {"0", "Cut", "Engrave", "Mark"};
    for (int i = 0; i < 4; ++i) {
        group(out, 0, "LAYER");
        group(out, 2, layers[i]);
        group(out, 70, 0);
        group(out, 62, i + 1);
        group(out, 6, "CONTINUOUS");
    }
    group(out, 0, "ENDTAB");
    group(out, 0, "ENDSEC");
    group(out, 0, "SECTION");
    group(out, 2, "ENTITIES");
    std::mt19937 random(12345);
    std::uniform_real_distribution<double> coordinate(0.0, 1000.0);
    int handle = 0x100;
    char text[32];
    auto common = [&](const char* kind, const char* subclass, int layer) {
        group(out, 0, kind);
        std::snprintf(text, sizeof text, "%X", handle++);
        group(out, 5, text);
        group(out, 330, "1F");
        group(out, 100, "AcDbEntity");
        group(out, 8, layers[layer]);
        group(out, 100, subclass);
    };
    int n = 0;
    while (out.size() < targetBytes) {
        const int kind = n++ % 3;
        const double x = coordinate(random);
        const double y = coordinate(random);
        if (kind == 0) {
            common("LINE", "AcDbLine", 1);
            group(out, 10, x);
            group(out, 20, y);
            group(out, 30, 0.0);
            group(out, 11, x + 5.0);
            group(out, 21, y + 3.0);
            group(out, 31, 0.0);
        } else if (kind == 1) {
            common("LWPOLYLINE", "AcDbPolyline", 2);
            group(out, 90, 5);
            group(out, 70, 1);
            group(out, 43, 0.0);
            for (int v = 0; v < 5; ++v) {
                group(out, 10, x + v * 2.0);
                group(out, 20, y + (v % 2) * 3.0);
                if (v == 2)
                    group(out, 42, 0.5);
            }
        } else {
            common("CIRCLE", "AcDbCircle", 3);
            group(out, 62, 5);
            group(out, 10, x);
            group(out, 20, y);
            group(out, 30, 0.0);
            group(out, 40, 1.0 + x / 100.0);
        }
    }
    group(out, 0, "ENDSEC");
    group(out, 0, "EOF");
    return out;
}

class DrawingFile {
public:
    explicit DrawingFile(size_t bytes)
    {
        m_path = std::filesystem::temp_directory_path() / ("orvex-bench-" + std::to_string(::getpid()) + ".dxf");
        const std::string text = makeDrawing(bytes);
        m_size = text.size();
        std::ofstream(m_path, std::ios::binary).write(text.data(), static_cast<std::streamsize>(text.size()));
    }
    ~DrawingFile()
    {
        std::error_code ec;
        std::filesystem::remove(m_path, ec);
    }
    std::string path() const { return m_path.string(); }
    size_t size() const { return m_size; }

private:
    std::filesystem::path m_path;
    size_t m_size = 0;
};

void BM_ImportDxf(benchmark::State& state)
{
    static const DrawingFile file(50u << 20);
    CKKelmBase::initialize();
    platform::ScopedLibrary library(INTAKE_LIBRARY_NAME);
    auto parse = library.function<IntakeParseFunc>("intake_parse");
    auto setDxf = library.function<IntakeSetUnionDxfFunc>("intake_setUnionDXF");
    if (parse == nullptr || setDxf == nullptr) {
        state.SkipWithError("the import library cannot be opened beside the benchmark");
        return;
    }
    const CString path = CString::FromUtf8(file.path());
    size_t children = 0;
    for (auto _ : state) {
        BenchPalette palette;
        setDxf(1.0, static_cast<BYTE>(state.range(0)), 0, 0);
        std::unique_ptr<CKRootCompound> root(parse(&palette, path, CString(L".dxf")));
        if (root == nullptr) {
            state.SkipWithError("the drawing was not imported");
            break;
        }
        children = root->getChildElementList() != nullptr ? root->getChildElementList()->GetCount() : 0;
        benchmark::DoNotOptimize(root.get());
        // Destroying the drawing is the caller's business, not the import's.
        state.PauseTiming();
        root.reset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(file.size()));
    state.counters["MB"] = static_cast<double>(file.size()) / 1e6;
    state.counters["paths"] = static_cast<double>(children);
    CKKelmBase::cleanUp();
}

} // namespace

// Argument: keep arcs (0 turns bulges into Bezier curves, as by default).
BENCHMARK(BM_ImportDxf)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
