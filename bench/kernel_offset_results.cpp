// Not a timing: writes the exact results of a fixed set of offsets to a
// file, so that a change made for speed can be checked to leave every
// result bit for bit as it was (compare two runs' files with cmp). The set:
// the polygons of the public offset cases (tests/data/clipper2), each case
// grown and shrunk by 1% and 3% of its box diagonal with straight, round
// and mitre joints; and some hundreds of random polygons (stars, wavy
// blobs, integer staircases) offset in the list form, as single paths and
// as pen outlines of their open form, at random distances in and out.
// The file is named by ORVEX_OFFSET_RESULTS (default
// offset_results.txt in the working directory); the benchmark's counters
// carry the number of offsets and a hash of the file's text.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "bench/bench_polygons.h"
#include "bench/offset_bench.h"
#include "shapecore/kernel/memory_manager.h"
#include "shapecore/model/arc_to.h"
#include "shapecore/model/compound.h"
#include "shapecore/model/curve_to.h"
#include "shapecore/model/line_to.h"
#include "shapecore/model/lists.h"
#include "shapecore/model/path.h"

namespace {

Polygon blobPolygon(int32_t n, std::mt19937& rng)
{
    std::uniform_real_distribution<double> amp(0.0, 15.0);
    std::uniform_int_distribution<int> wave(2, 30);
    const double a1 = amp(rng), a2 = amp(rng);
    const int w1 = wave(rng), w2 = wave(rng);
    Polygon p;
    for (int32_t i = 0; i < n; ++i) {
        const double a = 2.0 * M_PI * i / n;
        const double r = 100.0 + a1 * std::sin(w1 * a) + a2 * std::cos(w2 * a);
        p.push_back({round3(r * std::cos(a)), round3(r * std::sin(a))});
    }
    return p;
}

// A closed rectilinear outline on whole numbers, as the scanned outlines
// of the public cases are: a band over random x steps whose floor walks up
// and down and whose ceiling stays above the floors of its neighbours.
Polygon staircasePolygon(int32_t steps, std::mt19937& rng)
{
    std::uniform_int_distribution<int> width(1, 4), walk(-2, 2), height(1, 5);
    std::vector<double> xs{0.0}, low, high;
    for (int32_t i = 0; i < steps; ++i) {
        xs.push_back(xs.back() + width(rng));
        low.push_back((low.empty() ? 0.0 : low.back()) + walk(rng));
    }
    for (int32_t i = 0; i < steps; ++i) {
        double top = low[static_cast<size_t>(i)];
        if (i > 0)
            top = std::max(top, low[static_cast<size_t>(i - 1)]);
        if (i + 1 < steps)
            top = std::max(top, low[static_cast<size_t>(i + 1)]);
        high.push_back(top + height(rng));
    }
    Polygon p;
    for (int32_t i = 0; i < steps; ++i) {
        p.push_back({xs[static_cast<size_t>(i)], low[static_cast<size_t>(i)]});
        p.push_back({xs[static_cast<size_t>(i + 1)], low[static_cast<size_t>(i)]});
    }
    for (int32_t i = steps - 1; i >= 0; --i) {
        p.push_back({xs[static_cast<size_t>(i + 1)], high[static_cast<size_t>(i)]});
        p.push_back({xs[static_cast<size_t>(i)], high[static_cast<size_t>(i)]});
    }
    // Level neighbours leave a point twice.
    p.erase(std::unique(p.begin(), p.end(), [](const Point& a, const Point& b) { return a.x == b.x && a.y == b.y; }),
            p.end());
    return p;
}

void writeDouble(std::string& out, double v)
{
    char buf[40];
    std::snprintf(buf, sizeof buf, " %a", v);
    out += buf;
}

void writeResult(std::string& out, CKCompound* c)
{
    if (c == nullptr || c->getChildElementList() == nullptr) {
        out += " null\n";
        return;
    }
    CKObList* list = c->getChildElementList();
    out += '\n';
    for (POSITION pos = list->GetHeadPosition(); pos != nullptr;) {
        CKPath* p = dynamic_cast<CKPath*>(static_cast<CKElement*>(list->GetNext(pos)));
        if (p == nullptr || p->getSegmentList() == nullptr) {
            out += "  element\n";
            continue;
        }
        out += "  path";
        writeDouble(out, p->getStartPt().x);
        writeDouble(out, p->getStartPt().y);
        out += '\n';
        CKObList* segments = p->getSegmentList();
        for (POSITION sp = segments->GetHeadPosition(); sp != nullptr;) {
            CKSegment* seg = static_cast<CKSegment*>(segments->GetNext(sp));
            if (CKCurveTo* b = dynamic_cast<CKCurveTo*>(seg)) {
                out += "   C";
                writeDouble(out, b->getControlPt1().x);
                writeDouble(out, b->getControlPt1().y);
                writeDouble(out, b->getControlPt2().x);
                writeDouble(out, b->getControlPt2().y);
            } else if (CKArcTo* a = dynamic_cast<CKArcTo*>(seg)) {
                out += "   A";
                writeDouble(out, a->getCenter().x);
                writeDouble(out, a->getCenter().y);
                writeDouble(out, a->getRadius());
                writeDouble(out, a->getCurvature());
            } else {
                out += "   L";
            }
            const CKPoint end = seg->getEndPt();
            writeDouble(out, end.x);
            writeDouble(out, end.y);
            out += '\n';
        }
    }
}

struct Writer {
    std::string text;
    int count = 0;

    // One result under its heading (kind, name, join, distance); the
    // result is freed.
    void record(const char* kind, const std::string& name, int connection, double d, CKCompound* out)
    {
        text += std::string(kind) + " " + name + " c" + std::to_string(connection);
        writeDouble(text, d);
        writeResult(text, out);
        delete out;
        ++count;
    }

    void list(const std::string& name, const std::vector<Polygon>& polys, double d, int connection)
    {
        CKObList l;
        for (const Polygon& p : polys)
            l.AddTail(toPath(p, true));
        record("list", name, connection, d, CKCompound::genInOutline(l, nullptr, d, connection, connection, 1));
        freeList(l);
    }

    void single(const std::string& name, const Polygon& poly, double d, int connection)
    {
        CKPath* p = toPath(poly, true);
        record("path", name, connection, d, CKCompound::genInOutline(p, nullptr, d, connection, connection, 1));
        delete p;
    }

    void pen(const std::string& name, const Polygon& poly, double w, int connection)
    {
        CKPath* p = toPath(poly, false);
        record("pen", name, connection, w, CKCompound::genPenWidthLine(p, nullptr, w, connection, connection, 1));
        delete p;
    }

    void wrapup(const std::string& name, const std::vector<Polygon>& polys, double d, int connection)
    {
        CKObList l;
        for (const Polygon& p : polys)
            l.AddTail(toPath(p, true));
        CKCompound* out = CKCompound::genWrapupLine(l, nullptr, d, connection, 0, 1);
        record("wrapup", name, connection, d, out);
        freeList(l);
    }
};

void results(benchmark::State& state)
{
    geoMemInit();
    Writer w;
    for (auto _ : state) {
        w = Writer{};
        for (int which = 1; which <= 2; ++which) {
            const std::vector<Polygon> polys = dataPolygons(which);
            const double diag = diagonal(polys);
            for (double f : {0.01, -0.01, 0.03, -0.03, 0.002, -0.002})
                for (int c : {0, 1, 2})
                    w.list("data" + std::to_string(which), polys, f * diag, c);
        }
        std::mt19937 rng(20261216);
        std::uniform_int_distribution<int> kind(0, 2);
        std::uniform_int_distribution<int> size(20, 400);
        std::uniform_real_distribution<double> frac(0.001, 0.06);
        std::uniform_int_distribution<int> conn(0, 2);
        for (int i = 0; i < 300; ++i) {
            const int k = kind(rng);
            const int n = size(rng);
            Polygon p = k == 0 ? starPolygon(n, 0.0, 0.0, 100.0, 0.5, 1.0, rng) : k == 1 ? blobPolygon(n, rng)
                                                                      : staircasePolygon(n / 4 + 5, rng);
            const double diag = diagonal({p});
            const double d = round3(frac(rng) * diag);
            const int c = conn(rng);
            const std::string name = std::to_string(i) + (k == 0 ? "star" : k == 1 ? "blob" : "stair");
            w.list(name, {p}, d, c);
            w.list(name, {p}, -d, c);
            if (i % 3 == 0) {
                w.single(name, p, d, c);
                w.single(name, p, -d, c);
            }
            if (i % 5 == 0 && n <= 200)
                w.pen(name, p, d, c);
            if (i % 10 == 0) {
                std::vector<Polygon> ps{p};
                for (Point& q : p)
                    q.x += 0.3 * diag;
                ps.push_back(p);
                w.wrapup(name, ps, d, c);
            }
        }
    }
    const char* name = std::getenv("ORVEX_OFFSET_RESULTS");
    std::ofstream(name != nullptr ? name : "offset_results.txt") << w.text;
    uint32_t h = 2166136261u;
    for (char ch : w.text) {
        h ^= static_cast<unsigned char>(ch);
        h *= 16777619u;
    }
    state.counters["offsets"] = w.count;
    state.counters["hash"] = static_cast<double>(h);
    geoMemCleanUp();
}

} // namespace

BENCHMARK(results)->Unit(benchmark::kSecond)->Iterations(1);
