// shapetool loops: the loop removal of offset contours on the paths of a
// drawing in the text form.
//
//   loops [--side 0|1] [--tolerance T] [--fallback] [--scrambled] FILE [-o OUT]
//       each path of the drawing (tree order, under its effective
//       transformer) is one contour: lines stay lines, arcs and Beziers
//       become arcs (curves fitted within T), in separated form. The main
//       method runs with the side (default 1), the path's open flag, the
//       contour's signed area (-1e-13 when open) and T (default 0.1); with
//       --fallback the fallback pair runs instead (reversed loops cut out,
//       then the contour cut at all its crossings). The result is one
//       compound per path holding the result contours, arcs written as
//       Beziers of at most a quarter turn.
//
// A kernel failure exits with 1 and the status on standard error; a wrong
// command line with 2.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "shapecore/kernel/arc_convert.h"
#include "shapecore/kernel/element_bridges.h"
#include "shapecore/kernel/offset_loops.h"
#include "shapecore/kernel/path_ops.h"
#include "shapecore/kernel/regions.h"
#include "shapecore/model/compound.h"
#include "shapecore/model/curve_to.h"
#include "shapecore/model/line_to.h"
#include "shapecore/model/lists.h"
#include "shapecore/model/path.h"
#include "shapecore/model/root_compound.h"
#include "shapecore/model/transformer.h"
#include "tools/common/command_table.h"
#include "tools/shapetool/commands.h"

namespace {

const char* const kUsage = "loops [--side 0|1] [--tolerance T] [--fallback] [--scrambled] FILE [-o OUT]";

struct Options {
    int side = 1;
    double tolerance = 0.1;
    bool fallback = false;
    bool scrambled = false;
    const char* output = nullptr;
    const char* file = nullptr;
};

int usage()
{
    std::fprintf(stderr, "usage: shapetool %s\n", kUsage);
    return 2;
}

int parse(int argc, char** argv, Options& o)
{
    for (int i = 0; i < argc; ++i) {
        const char* a = argv[i];
        if (std::strcmp(a, "--side") == 0) {
            if (i + 1 >= argc)
                return usage();
            const char* v = argv[++i];
            if (std::strcmp(v, "0") != 0 && std::strcmp(v, "1") != 0)
                return usage();
            o.side = v[0] - '0';
        } else if (std::strcmp(a, "--tolerance") == 0) {
            if (i + 1 >= argc)
                return usage();
            char* end = nullptr;
            const double v = std::strtod(argv[++i], &end);
            if (end == argv[i] || *end != 0 || !std::isfinite(v) || !(v > 0.0))
                return usage();
            o.tolerance = v;
        } else if (std::strcmp(a, "--fallback") == 0) {
            o.fallback = true;
        } else if (std::strcmp(a, "--scrambled") == 0) {
            o.scrambled = true;
        } else if (std::strcmp(a, "-o") == 0) {
            if (i + 1 >= argc || o.output != nullptr)
                return usage();
            o.output = argv[++i];
        } else if (a[0] == '-' && a[1] != 0) {
            std::fprintf(stderr, "shapetool loops: unknown option '%s'\n", a);
            return 2;
        } else if (o.file == nullptr) {
            o.file = a;
        } else {
            return usage();
        }
    }
    return o.file == nullptr ? usage() : 0;
}

// A kernel path of lines, arcs and Beziers as a new CKPath; arcs become
// Beziers of at most a quarter turn. Null when the path is empty.
CKPath* toElement(const GeoPath* path)
{
    if (path == nullptr || path->pointCount < 2 || path->points == nullptr || path->codes == nullptr)
        return nullptr;
    std::unique_ptr<CKPath> out(new CKPath(path->points[0].x, path->points[0].y));
    int32_t pos = 0;
    while (pos < path->pointCount - 1) {
        const GeoCode next = path->codes[pos + 1];
        // The step check comes first: it also rejects codes outside the table.
        const int16_t step = geoStep(path->codes[pos], next);
        if (step <= 0)
            break;
        const int16_t count = geoSegmentPointsTable[next];
        if (count <= 0 || pos + count > path->pointCount)
            break;
        const GeoPathPoint* s = path->points + pos;
        if (next == GEO_CODE_LINE_END) {
            out->addSegment(new CKLineTo(s[1].x, s[1].y));
        } else if (next == GEO_CODE_BEZIER_CONTROL) {
            out->addSegment(new CKCurveTo(CKPoint(s[1].x, s[1].y), CKPoint(s[2].x, s[2].y), CKPoint(s[3].x, s[3].y)));
        } else if (next == GEO_CODE_ARC_MID) {
            const double start = s[3].x, sweep = s[3].y;
            GeoXY pairs[GEO_ARC_BEZIER_MAX_PAIRS];
            int32_t n = 0;
            const bool clockwise = sweep < 0.0;
            const GeoStatus st = geoArcToBeziers(n, geoDistance(s[0], s[2]), s[2].x, s[2].y,
                                                 clockwise ? start + sweep : start, std::fabs(sweep), pairs,
                                                 GEO_ARC_BEZIER_MAX_PAIRS);
            if (geoFailed(st))
                return nullptr;
            if (clockwise)
                geoReverseXY(n, pairs);
            for (int32_t k = 0; 3 * k + 4 < n; ++k) {
                const GeoXY& c1 = pairs[3 * k + 2];
                const GeoXY& c2 = pairs[3 * k + 3];
                // The last piece ends exactly at the arc's stored end.
                const bool last = 3 * k + 7 >= n;
                const GeoXY end = last ? GeoXY{s[4].x, s[4].y} : pairs[3 * k + 4];
                out->addSegment(new CKCurveTo(CKPoint(c1.x, c1.y), CKPoint(c2.x, c2.y), CKPoint(end.x, end.y)));
            }
        }
        pos += step;
    }
    return out.release();
}

// The contour of a path as the kernel sees it for loop removal.
GeoStatus contourOf(CKPath* path, CKTransformer* t, double tolerance, GeoPath*& out)
{
    out = geoPathFromElement(path, t, 0);
    if (out == nullptr)
        return GEO_BAD_ARG;
    GeoStatus st = geoPathCurvesToArcs(&out, tolerance);
    if (!geoFailed(st))
        st = geoSeparateSegments(&out);
    if (geoFailed(st))
        geoFreePath(&out);
    return st;
}

// The regions of one contour by the chosen method.
GeoStatus loopsOf(GeoPath*& contour, const Options& o, GeoRegion*& out)
{
    const int open = geoPathIsOpen(contour);
    GeoEdge* edge = nullptr;
    GeoStatus st = geoAppendPathEdge(contour, edge);
    if (geoFailed(st))
        return st;
    contour = nullptr;
    double area = -1e-13;
    if (!open) {
        int orientation = 0;
        st = geoSignedArea(edge, orientation, area);
    }
    if (!geoFailed(st) && !o.fallback) {
        st = geoOffsetLoopsToRegions(edge, o.side, open, out, area, o.tolerance);
        geoFreeEdgeRing(edge);
        return st;
    }
    if (!geoFailed(st)) {
        st = geoRemoveReversedLoops(edge, o.side, open);
        if (st == GEO_NOTHING_TO_DO)
            st = GEO_OK;
    }
    GeoRegion* region = nullptr;
    if (!geoFailed(st))
        st = geoCreateRegion(edge, nullptr, open, &region);
    if (geoFailed(st)) {
        geoFreeEdgeRing(edge);
        return st;
    }
    edge = nullptr;
    geoRegionBoxFromEdges(region);
    st = geoRegionsFromSelfCrossings(region, out);
    if (st == GEO_NOTHING_TO_DO) {
        // No crossing left: the contour is the only result.
        out = region;
        return GEO_OK;
    }
    geoFreeRegionList(region);
    return st;
}

struct Walker {
    const Options& o;
    std::vector<CKElement*> results;
    int number = 0;
    int failure = 0;

    ~Walker()
    {
        for (CKElement* e : results)
            delete e;
    }

    void path(CKPath* p, CKTransformer* t)
    {
        ++number;
        GeoPath* contour = nullptr;
        GeoStatus st = contourOf(p, t, o.tolerance, contour);
        GeoRegion* regions = nullptr;
        if (!geoFailed(st))
            st = loopsOf(contour, o, regions);
        geoFreePath(&contour);
        if (geoFailed(st)) {
            geoFreeRegionList(regions);
            std::fprintf(stderr, "shapetool loops: path %d: kernel status %d\n", number, static_cast<int>(st));
            failure = 1;
            return;
        }
        CKCompound* c = new CKCompound();
        GeoRegion* r = regions;
        for (int32_t i = 0, n = geoRingCount(regions); i < n; ++i, r = r->next) {
            if (r->edges == nullptr || geoFailed(geoMergeEdgeRing(r->edges)))
                continue;
            if (CKPath* e = toElement(r->edges->path)) {
                e->setColorIndex(p->getColorIndex());
                c->addChildElement(e);
            }
        }
        geoFreeRegionList(regions);
        results.push_back(c);
    }

    void walk(CKElement* e, CKTransformer* t)
    {
        if (failure)
            return;
        if (CKPath* p = dynamic_cast<CKPath*>(e)) {
            path(p, t);
            return;
        }
        CKCompound* c = dynamic_cast<CKCompound*>(e);
        if (c == nullptr)
            return;
        CKTransformer scratch;
        CKTransformer* own = CKTransformer::getCombinedTransformer(c->getTransformer(), t, scratch);
        CKObList* children = c->getChildElementList();
        for (POSITION pos = children != nullptr ? children->GetHeadPosition() : nullptr; pos != nullptr;)
            walk(static_cast<CKElement*>(children->GetNext(pos)), own);
    }
};

} // namespace

int runLoops(int argc, char** argv)
{
    Options o;
    if (int rc = parse(argc, argv, o))
        return rc;
    std::unique_ptr<CKRootCompound> root = readDrawing("loops", o.file, o.scrambled);
    if (root == nullptr)
        return 1;
    KernelSession kernel;
    Walker w{o, {}};
    w.walk(root.get(), nullptr);
    if (w.failure)
        return 1;
    std::vector<CKElement*> results;
    results.swap(w.results);
    return writeElements("loops", o.output, results);
}

TOOL_COMMAND("loops",
             "loops [--side 0|1] [--tolerance T] [--fallback] [--scrambled] FILE [-o OUT]\n"
             "                         the loop removal of offset contours on each path of\n"
             "                         the drawing, one compound of result contours per path",
             runLoops);
