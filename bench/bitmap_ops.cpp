// A 100-Mpixel 1-bit BMP (10000 x 10000) as the bitmap element meets it:
// read from memory by the BMP reader (under 0.5 s), mirrored left to right
// (under 0.5 s), turned by 90 degrees (under 1 s) and by 30 degrees (under
// 4 s), on one core.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "orvex/document/bitmap.h"
#include "orvex/document/bmp_parser.h"

namespace {

constexpr int kSide = 10000;

const std::vector<BYTE>& bmpFile()
{
    // Built once on first use and shared by the benchmarks. The first call must fall outside timed
    // code, or generating the picture would count as the operation's cost.
    static const std::vector<BYTE> file = [] {
        // Rows are padded to whole 4-byte units: (10000 + 31) / 32 gives 313 units, so 1252 bytes,
        // of which the first 1250 hold pixels.
        const size_t row = ((kSide + 31) / 32) * 4;
        // Headers and the two-entry colour table take 62 bytes, the offset where the rows start;
        // the whole file is 62 + 1252 * 10000 = 12,520,062 bytes.
        std::vector<BYTE> f(14 + 40 + 8 + row * kSide);
        BITMAPFILEHEADER fh{};
        fh.bfType = BMP_SIGNATURE;
        fh.bfSize = static_cast<DWORD>(f.size());
        fh.bfOffBits = 14 + 40 + 8;
        BITMAPINFOHEADER ih{};
        ih.biSize = 40;
        ih.biWidth = kSide;
        ih.biHeight = kSide;
        ih.biPlanes = 1;
        ih.biBitCount = 1;
        ih.biXPelsPerMeter = ih.biYPelsPerMeter = 11811;
        std::memcpy(f.data(), &fh, sizeof fh);
        std::memcpy(f.data() + 14, &ih, sizeof ih);
        const RGBQUAD table[2] = {{0, 0, 0, 0}, {255, 255, 255, 0}};
        std::memcpy(f.data() + 54, table, sizeof table);
        // Stripes and a diagonal, so that no pass can skip work.
        for (size_t y = 0; y < static_cast<size_t>(kSide); ++y)
            for (size_t b = 0; b < row; ++b)
                f[62 + y * row + b] = static_cast<BYTE>((y * 7 + b * 13) ^ (b == y / 8 ? 0xFF : 0x00));
        return f;
    }();
    return file;
}

CKBitmap* element()
{
    CKBmpParser::Image image;
    const std::vector<BYTE>& file = bmpFile();
    CKBmpParser::readBytes(file.data(), file.size(), image);
    // The parsed block goes away with image on return, so the element is given its own new[] copy.
    // The caller deletes the element.
    BYTE* block = new BYTE[image.block.size()];
    std::memcpy(block, image.block.data(), image.block.size());
    return new CKBitmap(0, CString(), static_cast<int>(image.block.size()), block, image.widthMm, image.heightMm,
                        CKPoint(0, 0));
}

void BM_ReadBmp(benchmark::State& state)
{
    const std::vector<BYTE>& file = bmpFile();
    for (auto _ : state) {
        CKBmpParser::Image image;
        benchmark::DoNotOptimize(CKBmpParser::readBytes(file.data(), file.size(), image));
    }
}

// An operation may change its bitmap, so each pass gets a new element, built and deleted with the
// clock stopped. op must return a value for DoNotOptimize to hold.
template <class Op>
void runOperation(benchmark::State& state, Op op)
{
    for (auto _ : state) {
        state.PauseTiming();
        CKBitmap* b = element();
        state.ResumeTiming();
        benchmark::DoNotOptimize(op(*b));
        state.PauseTiming();
        delete b;
        state.ResumeTiming();
    }
}

void BM_MirrorHorizontal(benchmark::State& state)
{
    runOperation(state, [](CKBitmap& b) { return b.mirrorHorizontal(); });
}

void BM_Rotate90(benchmark::State& state)
{
    runOperation(state, [](CKBitmap& b) { return b.rotate(90, 0); });
}

void BM_Rotate30(benchmark::State& state)
{
    runOperation(state, [](CKBitmap& b) { return b.rotate(30, 0xFFFFFF); });
}

} // namespace

// Fixed pass counts also bound the untimed set-up, which a count chosen from measured time would
// not see.
BENCHMARK(BM_ReadBmp)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_MirrorHorizontal)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Rotate90)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_Rotate30)->Unit(benchmark::kMillisecond)->Iterations(1);
