// shapetool spline and thin: the spline through points with its Bezier
// chain merging, and the first thinning of the curve fitter with its
// sharp-corner pass, on drawings in the text form.
//
//   spline [--start DX,DY] [--end DX,DY] [--merge T] [-o OUT] X,Y X,Y ...
//       the path of cubic curves through the points (end tangents 0,0
//       unless given), written as a drawing; with --merge T its Bezier
//       chain is then merged with tolerance T on the spline's knots;
//   thin [--tolerance T] [--roughness K] [--converted] [--corners LEVEL]
//        FILE [-o OUT]
//       every path made only of lines is thinned (a closed one as a ring,
//       an open one as a run) and, with a corner level above 0, passed
//       through the sharp-corner pass; other paths are written unchanged.
//
// Exit codes: 0 done, 1 a file cannot be read or written or the kernel
// failed, 2 a wrong command line.
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "shapecore/kernel/bezier_merge.h"
#include "shapecore/kernel/movable_memory.h"
#include "shapecore/kernel/spline.h"
#include "shapecore/model/compound.h"
#include "shapecore/model/curve_to.h"
#include "shapecore/model/kelm_base.h"
#include "shapecore/model/line_to.h"
#include "shapecore/model/lists.h"
#include "shapecore/model/path.h"
#include "shapecore/model/root_compound.h"
#include "shapecore/vectorize/point_chain.h"
#include "shapecore/vectorize/thinning.h"
#include "tools/common/command_table.h"
#include "tools/shapetool/commands.h"

namespace {

const char* const kSplineUsage = "spline [--start DX,DY] [--end DX,DY] [--merge T] [-o OUT] X,Y X,Y ...";
const char* const kThinUsage =
    "thin [--tolerance T] [--roughness K] [--converted] [--corners LEVEL] FILE [-o OUT]";

// A finite number filling the whole text.
bool parseNumber(const char* text, double& value)
{
    if (text == nullptr || *text == 0)
        return false;
    char* end = nullptr;
    errno = 0;
    value = std::strtod(text, &end);
    return end != text && *end == 0 && errno == 0 && std::isfinite(value);
}

// "X,Y" with two finite numbers.
bool parsePair(const char* text, double& x, double& y)
{
    const char* comma = std::strchr(text, ',');
    if (comma == nullptr)
        return false;
    const std::string first(text, comma);
    return parseNumber(first.c_str(), x) && parseNumber(comma + 1, y);
}

// An argument that starts like a number is a point, not an option.
bool looksNumeric(const char* a)
{
    return a[0] == '-' && (std::isdigit(static_cast<unsigned char>(a[1])) || a[1] == '.');
}

int usage(const char* text)
{
    std::fprintf(stderr, "usage: shapetool %s\n", text);
    return 2;
}

// The curves of a path as a chain of (x, y) points: start, then per curve
// both controls and the end.
std::vector<GeoXY> chainOf(CKPath* path)
{
    std::vector<GeoXY> chain;
    chain.push_back({path->getStartPt().x, path->getStartPt().y});
    CKObList* list = path->getSegmentList();
    for (POSITION pos = list != nullptr ? list->GetHeadPosition() : nullptr; pos != nullptr;) {
        auto* c = static_cast<CKCurveTo*>(list->GetNext(pos));
        chain.push_back({c->getControlPt1().x, c->getControlPt1().y});
        chain.push_back({c->getControlPt2().x, c->getControlPt2().y});
        chain.push_back({c->getEndPt().x, c->getEndPt().y});
    }
    return chain;
}

// Replaces the path's segments by lines through the points (the start
// being the first); a closed ring gets a line back to its first point.
void replaceByLines(CKPath* path, const GeoXY* points, int32_t count, bool ring)
{
    if (CKObList* list = path->getSegmentList())
        list->DeleteAll();
    path->setStartPt(CKPoint(points[0].x, points[0].y));
    for (int32_t i = 1; i < count; ++i)
        path->addSegment(new CKLineTo(points[i].x, points[i].y));
    if (ring)
        path->addSegment(new CKLineTo(points[0].x, points[0].y));
    path->invalidateBBox();
}

struct ThinOptions {
    double tolerance = 0.15;
    int roughness = 1;
    bool converted = false;
    int corners = 0;
};

// The points of a path made only of lines (at least one), without the
// closing point of a closed one; false for any other path.
bool linePoints(CKPath* path, std::vector<GeoXY>& points, bool& closed)
{
    CKObList* list = path->getSegmentList();
    if (list == nullptr || list->IsEmpty())
        return false;
    points.clear();
    points.push_back({path->getStartPt().x, path->getStartPt().y});
    for (POSITION pos = list->GetHeadPosition(); pos != nullptr;) {
        auto* line = dynamic_cast<CKLineTo*>(list->GetNext(pos));
        if (line == nullptr)
            return false;
        points.push_back({line->getEndPt().x, line->getEndPt().y});
    }
    closed = path->isClosed();
    if (closed)
        points.pop_back();
    return true;
}

// Thins one path; false when the kernel failed.
bool thinPath(CKPath* path, const ThinOptions& o)
{
    std::vector<GeoXY> pts;
    bool closed = false;
    if (!linePoints(path, pts, closed))
        return true; // passes through unchanged
    int32_t n = static_cast<int32_t>(pts.size());
    if (n < 2)
        return true;
    HGLOBAL block = geoMovableAllocArray(static_cast<int64_t>(n) + 3, sizeof(GeoXY));
    HGLOBAL chords = nullptr;
    if (block == nullptr)
        return false;
    {
        GeoLocked<GeoXY> p(block);
        std::copy(pts.begin(), pts.end(), p.get());
    }
    const int flags = o.converted ? 0x19 : 9;
    bool ok = geoThinChain(n, flags, o.roughness, closed ? 1 : 0, block, chords, o.tolerance) == GEO_OK;
    if (ok) {
        GeoLocked<GeoXY> p(block);
        pts.assign(p.get(), p.get() + n);
    }
    geoMovableFree(chords);
    geoMovableFree(block);
    if (ok && o.corners > 0 && n >= 3) {
        GeoPointChain chain;
        geoPointChainReset(chain, n);
        ok = geoComputePointChain(GEO_CHAIN_ANGLES | GEO_CHAIN_CODES | GEO_CHAIN_TURNS, chain, pts.data(),
                                  closed ? 1 : 0) == 1;
        int moved = 0;
        if (ok)
            ok = !geoFailed(geoSharpenCorners(o.corners, chain, o.roughness, closed ? 1 : 0, pts.data(), n, moved,
                                              o.tolerance, o.converted ? 0x10 : 0));
        geoPointChainFree(chain);
    }
    if (ok)
        replaceByLines(path, pts.data(), n, closed);
    return ok;
}

// Thins every path of the tree; false at the first kernel failure.
bool thinTree(CKElement* element, const ThinOptions& o)
{
    if (auto* path = dynamic_cast<CKPath*>(element))
        return thinPath(path, o);
    auto* compound = dynamic_cast<CKCompound*>(element);
    if (compound == nullptr || compound->getChildElementList() == nullptr)
        return true;
    CKObList* children = compound->getChildElementList();
    for (POSITION pos = children->GetHeadPosition(); pos != nullptr;) {
        if (auto* e = dynamic_cast<CKElement*>(children->GetNext(pos)))
            if (!thinTree(e, o))
                return false;
    }
    compound->invalidateBBox();
    return true;
}

} // namespace

int runSpline(int argc, char** argv)
{
    CKVector start(0, 0), end(0, 0);
    double merge = 0.0;
    bool merging = false;
    const char* output = nullptr;
    std::vector<CKPoint> points;
    for (int i = 0; i < argc; ++i) {
        const char* a = argv[i];
        auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
        if (std::strcmp(a, "--start") == 0 || std::strcmp(a, "--end") == 0) {
            CKVector& t = a[2] == 's' ? start : end;
            const char* v = value();
            if (v == nullptr || !parsePair(v, t.x, t.y)) {
                std::fprintf(stderr, "shapetool spline: %s needs DX,DY\n", a);
                return 2;
            }
        } else if (std::strcmp(a, "--merge") == 0) {
            const char* v = value();
            if (v == nullptr || !parseNumber(v, merge) || merge < 0) {
                std::fprintf(stderr, "shapetool spline: --merge needs a tolerance of 0 or more\n");
                return 2;
            }
            merging = true;
        } else if (std::strcmp(a, "-o") == 0) {
            if ((output = value()) == nullptr)
                return usage(kSplineUsage);
        } else if (a[0] == '-' && a[1] != 0 && !looksNumeric(a)) {
            std::fprintf(stderr, "shapetool spline: unknown option '%s'\n", a);
            return 2;
        } else {
            double x = 0, y = 0;
            if (!parsePair(a, x, y)) {
                std::fprintf(stderr, "shapetool spline: '%s' is not a point X,Y\n", a);
                return 2;
            }
            points.push_back(CKPoint(x, y));
        }
    }
    if (points.size() < 2) {
        std::fprintf(stderr, "shapetool spline: at least two points are needed\n");
        return usage(kSplineUsage);
    }
    KernelSession kernel;
    std::unique_ptr<CKPath> path(
        CKPath::splineInterpolate(points.data(), static_cast<int>(points.size()), start, end));
    if (path == nullptr) {
        std::fprintf(stderr, "shapetool spline: no spline through these points\n");
        return 1;
    }
    if (merging) {
        std::vector<GeoXY> chain = chainOf(path.get());
        std::vector<double> xs, ys, knots(points.size());
        for (const CKPoint& p : points) {
            xs.push_back(p.x);
            ys.push_back(p.y);
        }
        geoSplineKnots(knots.data(), xs.data(), ys.data(), static_cast<int32_t>(points.size()));
        int32_t count = static_cast<int32_t>(chain.size());
        if (geoFailed(geoMergeBezierChain(chain.data(), knots.data(), count, merge))) {
            std::fprintf(stderr, "shapetool spline: the merge failed\n");
            return 1;
        }
        auto merged = std::make_unique<CKPath>(chain[0].x, chain[0].y);
        for (int32_t i = 1; i + 2 < count; i += 3)
            merged->addSegment(new CKCurveTo(CKPoint(chain[i].x, chain[i].y), CKPoint(chain[i + 1].x, chain[i + 1].y),
                                             CKPoint(chain[i + 2].x, chain[i + 2].y)));
        path = std::move(merged);
    }
    CKRootCompound root;
    root.addChildElement(path.release());
    root.syncParent(nullptr);
    return writeDrawing("spline", output, root);
}

int runThin(int argc, char** argv)
{
    ThinOptions o;
    const char* file = nullptr;
    const char* output = nullptr;
    for (int i = 0; i < argc; ++i) {
        const char* a = argv[i];
        const char* v = nullptr;
        auto needValue = [&]() { return (v = i + 1 < argc ? argv[++i] : nullptr) != nullptr; };
        double number = 0;
        if (std::strcmp(a, "--tolerance") == 0) {
            if (!needValue() || !parseNumber(v, number) || number <= 0) {
                std::fprintf(stderr, "shapetool thin: --tolerance needs a number above 0\n");
                return 2;
            }
            o.tolerance = number;
        } else if (std::strcmp(a, "--roughness") == 0) {
            if (!needValue() || !parseNumber(v, number) || number != std::floor(number) || number < 1 || number > 3) {
                std::fprintf(stderr, "shapetool thin: --roughness needs 1, 2 or 3\n");
                return 2;
            }
            o.roughness = static_cast<int>(number);
        } else if (std::strcmp(a, "--corners") == 0) {
            if (!needValue() || !parseNumber(v, number) || number != std::floor(number) || number < 0 || number > 4) {
                std::fprintf(stderr, "shapetool thin: --corners needs a level 0..4\n");
                return 2;
            }
            o.corners = static_cast<int>(number);
        } else if (std::strcmp(a, "--converted") == 0) {
            o.converted = true;
        } else if (std::strcmp(a, "-o") == 0) {
            if (!needValue())
                return usage(kThinUsage);
            output = v;
        } else if (a[0] == '-' && a[1] != 0) {
            std::fprintf(stderr, "shapetool thin: unknown option '%s'\n", a);
            return 2;
        } else if (file == nullptr) {
            file = a;
        } else {
            return usage(kThinUsage);
        }
    }
    if (file == nullptr)
        return usage(kThinUsage);
    std::unique_ptr<CKRootCompound> root = readDrawing("thin", file, false);
    if (root == nullptr)
        return 1;
    KernelSession kernel;
    if (!thinTree(root.get(), o)) {
        std::fprintf(stderr, "shapetool thin: %s: the thinning failed (out of memory)\n", file);
        return 1;
    }
    return writeDrawing("thin", output, *root);
}

TOOL_COMMAND("spline",
             "spline [--start DX,DY] [--end DX,DY] [--merge T] [-o OUT] X,Y X,Y ...\n"
             "                         the smooth path of curves through the points as a drawing;\n"
             "                         --merge T merges its pieces within tolerance T",
             runSpline);
TOOL_COMMAND("thin",
             "thin [--tolerance T] [--roughness K] [--converted] [--corners LEVEL] FILE [-o OUT]\n"
             "                         thins every path of lines of a drawing by chord tests and,\n"
             "                         with LEVEL above 0, restores its sharp corners",
             runThin);
