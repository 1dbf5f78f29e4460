// Vectorising throughput: three 4000 x 4000 one-bit images (300 discs drawn
// with XOR, a page of text-like glyphs without antialiasing, uniform noise)
// through CKCompound::vectorize, from the packed DIB in memory to the
// compound written in the text form (counted, not kept). Counters: Mpx/s
// (from the processor time of the run, as the machine is often shared;
// wall_Mpx/s from the wall time), nodes, segments as drawn, paths and the
// peak memory of the run. Ours has one node per segment; potrace counts a
// corner as one node although it draws two lines there. Each run happens
// in a child process of its own so that its peak memory is its own.
//
// Fidelity, measured after the timing and the peak memory: how far the
// result lies from the pixel boundary (the pixel edges between ink and
// background) in the image's central 2000 x 2000 pixels. out_max/out_mean:
// points sampled along the result (a quarter pixel apart) to the nearest
// pixel edge, exact. in_max/in_mean: the midpoints of the pixel edges to
// the nearest sample of the result (within 1/8 pixel). Distances of 16
// pixels or more count as 16.
//
// With ORVEX_VECTORIZE_OUT set to a folder, each run of ours also writes
// its text form there, after the measurements (<image>_<tolerance x 100>.txt),
// so that a change meant only for speed can be checked to leave every
// result as it was.
//
// When potracelib is found at build time, the same pixels are also traced
// by it with its default parameters in the same run (its road: the pixels
// packed into its word rows, then the trace).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "bench/bench_home.h"
#include "bench/thread_time.h"
#include "platform/collections.h"
#include "shapecore/kernel/smoothing_para.h"
#include "shapecore/model/compound.h"
#include "shapecore/model/curve_to.h"
#include "shapecore/model/kelm_base.h"
#include "shapecore/model/lists.h"
#include "shapecore/model/path.h"
#include "shapecore/model/point.h"
#include "shapecore/model/root_compound.h"
#include "shapecore/model/text_feeder.h"

#ifdef ORVEX_HAVE_POTRACE
#include <potracelib.h>
#endif

namespace {

// The images' side: 4000 pixels. ORVEX_VECTORIZE_SIDE sets another (64 or
// more), for profiling under an instruction counter only: the comparisons
// and the fidelity window are made for 4000.
int sideFromEnvironment()
{
    const char* text = std::getenv("ORVEX_VECTORIZE_SIDE");
    const int side = text != nullptr ? std::atoi(text) : 0;
    return side >= 64 ? side : 4000;
}
const int kSide = sideFromEnvironment();
const int kStride = ((kSide + 31) / 32) * 4;

// A packed one-bit DIB: 40-byte header, palette white then black, rows
// bottom-up; set bits are ink.
struct Image {
    std::vector<uint8_t> dib;
    uint8_t* rows() { return dib.data() + 48; }
    const uint8_t* rows() const { return dib.data() + 48; }
    void flip(int x, int y) { rows()[static_cast<size_t>(kSide - 1 - y) * kStride + (x >> 3)] ^= 0x80 >> (x & 7); }
    void set(int x, int y) { rows()[static_cast<size_t>(kSide - 1 - y) * kStride + (x >> 3)] |= 0x80 >> (x & 7); }
    bool ink(int x, int y) const
    {
        return (rows()[static_cast<size_t>(kSide - 1 - y) * kStride + (x >> 3)] >> (7 - (x & 7))) & 1;
    }
};

Image blank()
{
    Image im;
    im.dib.assign(48 + static_cast<size_t>(kStride) * kSide, 0);
    auto put32 = [&](size_t at, uint32_t v) { std::memcpy(im.dib.data() + at, &v, 4); };
    put32(0, 40);
    put32(4, kSide);
    put32(8, kSide);
    im.dib[12] = 1;
    im.dib[14] = 1;
    put32(32, 2);
    const uint8_t palette[8] = {255, 255, 255, 0, 0, 0, 0, 0};
    std::memcpy(im.dib.data() + 40, palette, 8);
    return im;
}

Image discs()
{
    Image im = blank();
    std::mt19937 rng(300);
    for (int k = 0; k < 300; ++k) {
        const double cx = rng() % kSide, cy = rng() % kSide, r = 20 + rng() % 280;
        const int y0 = std::max(0, static_cast<int>(cy - r)), y1 = std::min(kSide - 1, static_cast<int>(cy + r));
        for (int y = y0; y <= y1; ++y) {
            const double h = std::sqrt(std::max(0.0, r * r - (y + 0.5 - cy) * (y + 0.5 - cy)));
            const int x0 = std::max(0, static_cast<int>(std::ceil(cx - h - 0.5)));
            const int x1 = std::min(kSide - 1, static_cast<int>(std::floor(cx + h - 0.5)));
            for (int x = x0; x <= x1; ++x)
                im.flip(x, y);
        }
    }
    return im;
}

// Glyphs from a 5 x 7 grid, each set cell joined to its set neighbours
// (across and diagonally) by strokes 4 pixels wide with round ends, cells
// of 4 pixels, 26 x 40 pixels per character: about 13,000 glyphs.
Image text()
{
    static const char* const glyphs[] = {
        "01110100011000111111100011000110001", // A
        "11110100011000111110100011000111110", // B
        "01110100011000010000100001000101110", // C
        "11100100101000110001100011001011100", // D
        "11111100001000011110100001000011111", // E
        "10001100011000111111100011000110001", // H
        "01110001000010000100001000010001110", // I
        "10001110011010110011100011000110001", // N
        "01110100011000110001100011000101110", // O
        "11110100011000111110101001001010001", // R
        "01111100001000001110000010000111110", // S
        "11111001000010000100001000010000100", // T
        "10001100011000110001100011000101110", // U
        "10001100011000110101101011101110001", // W
    };
    Image im = blank();
    std::mt19937 rng(7);
    const int cell = 4, advance = 26, line = 40;
    const double radius = 2.1;
    auto segmentDistance = [](double px, double py, double ax, double ay, double bx, double by) {
        const double dx = bx - ax, dy = by - ay, len2 = dx * dx + dy * dy;
        const double t = len2 > 0 ? std::clamp(((px - ax) * dx + (py - ay) * dy) / len2, 0.0, 1.0) : 0.0;
        return std::hypot(px - ax - t * dx, py - ay - t * dy);
    };
    for (int top = 20; top + 7 * cell + 4 < kSide; top += line)
        for (int left = 20; left + 5 * cell + 4 < kSide; left += advance) {
            if (rng() % 7 == 0)
                continue; // a space
            const char* g = glyphs[rng() % (sizeof glyphs / sizeof *glyphs)];
            auto setCell = [&](int gx, int gy) { return gx >= 0 && gx < 5 && gy >= 0 && gy < 7 && g[gy * 5 + gx] == '1'; };
            for (int gy = 0; gy < 7; ++gy)
                for (int gx = 0; gx < 5; ++gx) {
                    if (!setCell(gx, gy))
                        continue;
                    const double cx = left + gx * cell + 2, cy = top + gy * cell + 2;
                    const int ends[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
                    for (const auto& e : ends) {
                        if ((e[0] || e[1]) && !setCell(gx + e[0], gy + e[1]))
                            continue;
                        if (e[0] && e[1] && (setCell(gx + 1, gy) || setCell(gx, gy + 1)))
                            continue; // a diagonal only where no straight stroke turns the corner
                        const double bx = cx + e[0] * cell, by = cy + e[1] * cell;
                        for (int y = static_cast<int>(cy) - 3; y <= static_cast<int>(by) + 3; ++y)
                            for (int x = static_cast<int>(cx) - 3; x <= static_cast<int>(bx) + 3; ++x)
                                if (segmentDistance(x + 0.5, y + 0.5, cx, cy, bx, by) <= radius)
                                    im.set(x, y);
                    }
                    // The diagonal down to the left.
                    if (setCell(gx - 1, gy + 1) && !setCell(gx - 1, gy) && !setCell(gx, gy + 1)) {
                        const double bx = cx - cell, by = cy + cell;
                        for (int y = static_cast<int>(cy) - 3; y <= static_cast<int>(by) + 3; ++y)
                            for (int x = static_cast<int>(bx) - 3; x <= static_cast<int>(cx) + 3; ++x)
                                if (segmentDistance(x + 0.5, y + 0.5, cx, cy, bx, by) <= radius)
                                    im.set(x, y);
                    }
                }
        }
    return im;
}

Image noise()
{
    Image im = blank();
    std::mt19937 rng(1);
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; x += 32) {
            const uint32_t bits = rng();
            for (int k = 0; k < 32 && x + k < kSide; ++k)
                if ((bits >> k) & 1)
                    im.set(x + k, y);
        }
    return im;
}

const Image& image(int which)
{
    static const Image images[3] = {discs(), text(), noise()};
    return images[which];
}

const char* const kNames[3] = {"discs", "text", "noise"};

// The tolerance (hundredths of a pixel) at which ours is compared with
// potrace's defaults: one pixel, the quality bar of the vectoriser (the
// result stays within about a pixel of the shapes). The fidelity columns
// show how far each tolerance actually stays.
constexpr int64_t kComparedTolerance = 100;

// A write-only text feeder that takes the text as a buffered file would
// (copied into a 64 KB buffer, its bytes counted) without keeping it.
class SinkFeeder : public IKTextFeeder {
public:
    using IKTextFeeder::write;
    bool begin(bool writing) override { return writing; }
    bool end() override { return true; }
    bool write(const char* data, int length) override
    {
        while (length > 0) {
            const int room = static_cast<int>(sizeof buffer) - used;
            const int part = std::min(room, length);
            std::memcpy(buffer + used, data, static_cast<size_t>(part));
            used = part == room ? 0 : used + part;
            data += part;
            length -= part;
            bytes += static_cast<size_t>(part);
        }
        return true;
    }
    int read(char*, int) override { return 0; }
    char getChar() override { return 0; }
    bool putbackChar(char) override { return false; }
    bool isEnd() override { return true; }
    size_t bytes = 0;
    char buffer[65536];
    int used = 0;
};

// A text feeder writing to a file (ORVEX_VECTORIZE_OUT).
class FileFeeder : public IKTextFeeder {
public:
    using IKTextFeeder::write;
    explicit FileFeeder(const char* name) : m_file(std::fopen(name, "wb")) {}
    ~FileFeeder() override
    {
        if (m_file != nullptr)
            std::fclose(m_file);
    }
    FileFeeder(const FileFeeder&) = delete;
    FileFeeder& operator=(const FileFeeder&) = delete;
    bool begin(bool writing) override { return writing && m_file != nullptr; }
    bool end() override { return m_file != nullptr && std::fflush(m_file) == 0; }
    bool write(const char* data, int length) override
    {
        if (m_file == nullptr || std::fwrite(data, 1, static_cast<size_t>(length), m_file) != static_cast<size_t>(length))
            m_failed = true;
        return !m_failed;
    }
    int read(char*, int) override { return 0; }
    char getChar() override { return 0; }
    bool putbackChar(char) override { return false; }
    bool isEnd() override { return true; }
    bool ok() const { return m_file != nullptr && !m_failed && std::ferror(m_file) == 0; }

private:
    std::FILE* m_file;
    bool m_failed = false;
};

struct Result {
    double seconds = 0;     // processor time of the run
    double wallSeconds = 0; // wall time of the same run (counts the machine's other work too)
    long segments = 0;      // segments as drawn (potrace: a corner is two lines)
    long nodes = 0;
    long paths = 0;
    long peakKb = 0;
    int ok = 0;
    double outMax = 0, outMean = 0, inMax = 0, inMean = 0;
};

long peakKb()
{
    rusage use{};
    getrusage(RUSAGE_SELF, &use);
    return use.ru_maxrss;
}

constexpr int kWindow0 = 1000, kWindow1 = 3000; // the measured window, pixels
constexpr double kFar = 16;                     // distances are capped here

// Points along a result in pixel units (x right, y down from the image's
// top), a quarter pixel apart at most, those in the window only.
class Sampler {
public:
    void line(double ax, double ay, double bx, double by)
    {
        const int n = std::max(1, static_cast<int>(std::ceil(std::hypot(bx - ax, by - ay) * 4)));
        for (int k = 0; k < n; ++k) {
            const double t = (k + 0.5) / n;
            add(ax + t * (bx - ax), ay + t * (by - ay));
        }
    }
    void cubic(const double* x, const double* y)
    {
        const double hull = std::hypot(x[1] - x[0], y[1] - y[0]) + std::hypot(x[2] - x[1], y[2] - y[1]) +
                            std::hypot(x[3] - x[2], y[3] - y[2]);
        const int n = std::max(1, static_cast<int>(std::ceil(hull * 4)));
        for (int k = 0; k < n; ++k) {
            const double t = (k + 0.5) / n, u = 1 - t;
            const double a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, d = t * t * t;
            add(a * x[0] + b * x[1] + c * x[2] + d * x[3], a * y[0] + b * y[1] + c * y[2] + d * y[3]);
        }
    }
    std::vector<float> points; // x, y pairs

private:
    void add(double x, double y)
    {
        // Tested as stored, so that rounding cannot carry a point out.
        const float fx = static_cast<float>(x), fy = static_cast<float>(y);
        if (fx >= kWindow0 && fx < kWindow1 && fy >= kWindow0 && fy < kWindow1) {
            points.push_back(fx);
            points.push_back(fy);
        }
    }
};

bool inkAt(const Image& im, int x, int y) { return x >= 0 && y >= 0 && x < kSide && y < kSide && im.ink(x, y); }

// Distance from (px, py) to the nearest pixel edge between ink and
// background, searching rings of grid corners outward.
double boundaryDistance(const Image& im, double px, double py)
{
    const int cx = static_cast<int>(std::floor(px)), cy = static_cast<int>(std::floor(py));
    double best = kFar;
    for (int r = 0; r < kFar && best > r - 1; ++r)
        for (int y = cy - r; y <= cy + r; ++y)
            for (int x = cx - r; x <= cx + r; x += (y == cy - r || y == cy + r) ? 1 : 2 * r) {
                // The edge to the right of corner (x, y), and the one below it.
                if (inkAt(im, x, y - 1) != inkAt(im, x, y))
                    best = std::min(best, std::hypot(px - std::clamp(px, double(x), x + 1.0), py - y));
                if (inkAt(im, x - 1, y) != inkAt(im, x, y))
                    best = std::min(best, std::hypot(px - x, py - std::clamp(py, double(y), y + 1.0)));
                if (r == 0)
                    break;
            }
    return best;
}

void measureFidelity(const Image& im, const std::vector<float>& pts, Result& r)
{
    const size_t n = pts.size() / 2;
    double sum = 0;
    for (size_t i = 0; i < n; ++i) {
        const double d = boundaryDistance(im, pts[2 * i], pts[2 * i + 1]);
        r.outMax = std::max(r.outMax, d);
        sum += d;
    }
    r.outMean = n > 0 ? sum / static_cast<double>(n) : 0;

    // The samples bucketed by pixel of the window.
    constexpr int side = kWindow1 - kWindow0;
    std::vector<uint32_t> start(static_cast<size_t>(side) * side + 1, 0);
    auto cellOf = [&](double x, double y) {
        return static_cast<size_t>(static_cast<int>(y) - kWindow0) * side + static_cast<size_t>(static_cast<int>(x) - kWindow0);
    };
    for (size_t i = 0; i < n; ++i)
        ++start[cellOf(pts[2 * i], pts[2 * i + 1]) + 1];
    for (size_t c = 1; c < start.size(); ++c)
        start[c] += start[c - 1];
    std::vector<uint32_t> order(n), fill(start.begin(), start.end() - 1);
    for (size_t i = 0; i < n; ++i)
        order[fill[cellOf(pts[2 * i], pts[2 * i + 1])]++] = static_cast<uint32_t>(i);
    auto nearestSample = [&](double px, double py) {
        const int cx = static_cast<int>(px) - kWindow0, cy = static_cast<int>(py) - kWindow0;
        double best = kFar;
        for (int rr = 0; rr < kFar && best > rr; ++rr)
            for (int y = cy - rr; y <= cy + rr; ++y)
                for (int x = cx - rr; x <= cx + rr; x += (y == cy - rr || y == cy + rr || rr == 0) ? 1 : 2 * rr) {
                    if (x < 0 || y < 0 || x >= side || y >= side)
                        continue;
                    const size_t c = static_cast<size_t>(y) * side + static_cast<size_t>(x);
                    for (uint32_t k = start[c]; k < start[c + 1]; ++k)
                        best = std::min(best, std::hypot(px - pts[2 * order[k]], py - pts[2 * order[k] + 1]));
                }
        return best;
    };
    // Pixel edges well inside the window, so that their nearest samples are in it.
    const int lo = kWindow0 + static_cast<int>(kFar), hi = kWindow1 - static_cast<int>(kFar);
    sum = 0;
    size_t edges = 0;
    for (int y = lo; y < hi; ++y)
        for (int x = lo; x < hi; ++x) {
            if (inkAt(im, x, y - 1) != inkAt(im, x, y)) {
                const double d = nearestSample(x + 0.5, y);
                r.inMax = std::max(r.inMax, d);
                sum += d;
                ++edges;
            }
            if (inkAt(im, x - 1, y) != inkAt(im, x, y)) {
                const double d = nearestSample(x, y + 0.5);
                r.inMax = std::max(r.inMax, d);
                sum += d;
                ++edges;
            }
        }
    r.inMean = edges > 0 ? sum / static_cast<double>(edges) : 0;
}

// Runs `work` in a child process and hands back what it measured.
template <typename Work>
Result inChild(Work work)
{
    int fds[2];
    if (pipe(fds) != 0)
        return {};
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        Result r = work();
        if (r.peakKb == 0)
            r.peakKb = peakKb();
        const ssize_t written = ::write(fds[1], &r, sizeof r);
        _exit(written == static_cast<ssize_t>(sizeof r) ? 0 : 1);
    }
    close(fds[1]);
    Result r;
    const ssize_t got = ::read(fds[0], &r, sizeof r);
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (got != static_cast<ssize_t>(sizeof r))
        r = Result{};
    return r;
}

Result traceOurs(int which, double tolerance)
{
    const Image& im = image(which);
    CKKelmBase::initialize();
    const double start = threadSeconds();
    const auto wallStart = std::chrono::steady_clock::now();
    CKVectorizingPara para;
    para.setTolerance(tolerance);
    CKRect rect(0, 0, kSide, kSide);
    std::vector<uint8_t> dib = im.dib;
    CKCompound* result = CKCompound::vectorize(dib.data(), &para, rect, rect, 0);
    Result r;
    if (result != nullptr) {
        CKRootCompound root;
        root.addChildElement(result);
        root.syncParent(nullptr);
        SinkFeeder out;
        out.begin(true);
        root.writeText(&out);
        out.end();
        benchmark::DoNotOptimize(out.buffer);
        benchmark::DoNotOptimize(out.bytes);
        r.seconds = threadSeconds() - start;
        r.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
        r.peakKb = peakKb();
        // The result as drawn: image rectangle 0,0,side,side puts pixel
        // (col, row) on [col, col+1] x [row, row+1].
        Sampler samples;
        CKObList* children = result->getChildElementList();
        for (POSITION pos = children != nullptr ? children->GetHeadPosition() : nullptr; pos != nullptr;) {
            auto* path = static_cast<CKPath*>(children->GetNext(pos));
            r.nodes += path->getSegmentCount();
            r.segments += path->getSegmentCount();
            ++r.paths;
            CKPoint at = path->getStartPt();
            CKObList* segments = path->getSegmentList();
            for (POSITION sp = segments != nullptr ? segments->GetHeadPosition() : nullptr; sp != nullptr;) {
                auto* segment = static_cast<CKSegment*>(segments->GetNext(sp));
                const CKPoint end = segment->getEndPt();
                if (auto* curve = dynamic_cast<CKCurveTo*>(segment)) {
                    const CKPoint c1 = curve->getControlPt1(), c2 = curve->getControlPt2();
                    const double x[4] = {at.x, c1.x, c2.x, end.x}, y[4] = {at.y, c1.y, c2.y, end.y};
                    samples.cubic(x, y);
                } else {
                    samples.line(at.x, at.y, end.x, end.y);
                }
                at = end;
            }
        }
        measureFidelity(im, samples.points, r);
        r.ok = 1;
        if (const char* folder = std::getenv("ORVEX_VECTORIZE_OUT")) {
            const std::string name = std::string(folder) + "/" + kNames[which] + "_" +
                                     std::to_string(static_cast<int>(std::lround(tolerance * 100))) + ".txt";
            FileFeeder file(name.c_str());
            file.begin(true);
            root.writeText(&file);
            file.end();
            if (!file.ok())
                r.ok = 0;
        }
    }
    CKKelmBase::cleanUp();
    return r;
}

void report(benchmark::State& state, const Result& r)
{
    state.counters["Mpx/s"] = r.seconds > 0 ? kSide * double(kSide) / r.seconds / 1e6 : 0;
    state.counters["wall_Mpx/s"] = r.wallSeconds > 0 ? kSide * double(kSide) / r.wallSeconds / 1e6 : 0;
    state.counters["nodes"] = static_cast<double>(r.nodes);
    state.counters["segments"] = static_cast<double>(r.segments);
    state.counters["paths"] = static_cast<double>(r.paths);
    state.counters["peak_MB"] = r.peakKb / 1024.0;
    state.counters["out_max"] = r.outMax;
    state.counters["out_mean"] = r.outMean;
    state.counters["in_max"] = r.inMax;
    state.counters["in_mean"] = r.inMean;
    if (!r.ok)
        state.SkipWithError("the trace failed");
}

void Ours(benchmark::State& state)
{
    benchHome();
    const int which = static_cast<int>(state.range(0));
    const double tolerance = state.range(1) / 100.0;
    image(which);
    state.SetLabel(std::string(kNames[which]) + " tolerance " + std::to_string(tolerance).substr(0, 4) +
                   (state.range(1) == kComparedTolerance ? " (compared with potrace)" : ""));
    Result last;
    for (auto _ : state) {
        last = inChild([&] { return traceOurs(which, tolerance); });
        state.SetIterationTime(last.seconds);
    }
    report(state, last);
}
BENCHMARK(Ours)
    ->ArgsProduct({{0, 1, 2}, {0, 15, 100, 150, 200}})
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

#ifdef ORVEX_HAVE_POTRACE
Result tracePotrace(int which)
{
    const Image& im = image(which);
    const double start = threadSeconds();
    const auto wallStart = std::chrono::steady_clock::now();
    constexpr int bitsPerWord = 8 * sizeof(potrace_word);
    const int dy = (kSide + bitsPerWord - 1) / bitsPerWord;
    std::vector<potrace_word> map(static_cast<size_t>(dy) * kSide, 0);
    // Its rows count from the bottom, most significant bit first, as the DIB.
    for (int y = 0; y < kSide; ++y) {
        const uint8_t* src = im.rows() + static_cast<size_t>(y) * kStride;
        potrace_word* dst = map.data() + static_cast<size_t>(y) * dy;
        for (int w = 0; w < dy; ++w) {
            potrace_word word = 0;
            for (int b = 0; b < static_cast<int>(sizeof(potrace_word)); ++b) {
                const int at = w * static_cast<int>(sizeof(potrace_word)) + b;
                word = (word << 8) | (at < kStride ? src[at] : 0);
            }
            dst[w] = word;
        }
    }
    potrace_bitmap_t bm{kSide, kSide, dy, map.data()};
    potrace_param_t* param = potrace_param_default();
    potrace_state_t* st = potrace_trace(param, &bm);
    Result r;
    if (st != nullptr && st->status == POTRACE_STATUS_OK) {
        r.seconds = threadSeconds() - start;
        r.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
        r.peakKb = peakKb();
        // Its y runs up from the bottom row.
        Sampler samples;
        for (potrace_path_t* p = st->plist; p != nullptr; p = p->next) {
            r.nodes += p->curve.n;
            ++r.paths;
            const potrace_curve_t& c = p->curve;
            for (int i = 0; i < c.n; ++i)
                r.segments += c.tag[i] == POTRACE_CORNER ? 2 : 1;
            if (c.n == 0)
                continue;
            double ax = c.c[c.n - 1][2].x, ay = kSide - c.c[c.n - 1][2].y;
            for (int i = 0; i < c.n; ++i) {
                const potrace_dpoint_t* q = c.c[i];
                if (c.tag[i] == POTRACE_CORNER) {
                    samples.line(ax, ay, q[1].x, kSide - q[1].y);
                    samples.line(q[1].x, kSide - q[1].y, q[2].x, kSide - q[2].y);
                } else {
                    const double x[4] = {ax, q[0].x, q[1].x, q[2].x};
                    const double y[4] = {ay, kSide - q[0].y, kSide - q[1].y, kSide - q[2].y};
                    samples.cubic(x, y);
                }
                ax = q[2].x;
                ay = kSide - q[2].y;
            }
        }
        measureFidelity(im, samples.points, r);
        r.ok = 1;
    }
    potrace_state_free(st);
    potrace_param_free(param);
    return r;
}

void Potrace(benchmark::State& state)
{
    const int which = static_cast<int>(state.range(0));
    image(which);
    state.SetLabel(std::string(kNames[which]) + " defaults");
    Result last;
    for (auto _ : state) {
        last = inChild([&] { return tracePotrace(which); });
        state.SetIterationTime(last.seconds);
    }
    report(state, last);
}
BENCHMARK(Potrace)->DenseRange(0, 2)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
#endif

} // namespace
