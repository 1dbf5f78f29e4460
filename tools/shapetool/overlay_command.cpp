// shapetool overlay: the kernel's outline union and contour clipping on
// drawings in the text form.
//
//   overlay [--scrambled] [--color N] FILE... [-o OUT]
//       every top-level closed path is a region without holes; every
//       top-level compound is one region whose first closed path is its
//       outline and whose other closed paths are its holes (wherever they
//       lie); outlines and holes are oriented, each region's crossings
//       between its own contours are resolved, and the regions are united.
//       The result is one compound (colour N, default -1) of outlines and
//       holes.
//   overlay --clip [--scrambled] A B [-o OUT]
//       the clipping of the first closed path of A with the first closed
//       path of B, each with its own orientation (counter-clockwise with the
//       y axis up is an outline, clockwise a hole); the kept loops as they
//       come. When nothing crosses: an empty compound and "no crossing" on
//       standard error.
//
// Root and compound transformers are applied. A kernel failure exits with 1
// and the status on standard error; a wrong command line with 2.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "shapecore/kernel/contour_overlay.h"
#include "shapecore/kernel/element_bridges.h"
#include "shapecore/kernel/regions.h"
#include "shapecore/model/compound.h"
#include "shapecore/model/lists.h"
#include "shapecore/model/path.h"
#include "shapecore/model/root_compound.h"
#include "shapecore/model/transformer.h"
#include "tools/common/command_table.h"
#include "tools/shapetool/commands.h"

namespace {

const char* const kUsage = "overlay [--clip] [--scrambled] [--color N] FILE... [-o OUT]";

struct Options {
    bool clip = false;
    bool scrambled = false;
    int colour = -1;
    const char* output = nullptr;
    std::vector<const char*> files;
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
        if (std::strcmp(a, "--clip") == 0) {
            o.clip = true;
        } else if (std::strcmp(a, "--scrambled") == 0) {
            o.scrambled = true;
        } else if (std::strcmp(a, "--color") == 0) {
            if (i + 1 >= argc)
                return usage();
            char* end = nullptr;
            const long v = std::strtol(argv[++i], &end, 10);
            if (end == argv[i] || *end != 0 || v < -1 || v > 100000)
                return usage();
            o.colour = static_cast<int>(v);
        } else if (std::strcmp(a, "-o") == 0) {
            if (i + 1 >= argc || o.output != nullptr)
                return usage();
            o.output = argv[++i];
        } else if (a[0] == '-' && a[1] != 0) {
            std::fprintf(stderr, "shapetool overlay: unknown option '%s'\n", a);
            return 2;
        } else {
            o.files.push_back(a);
        }
    }
    if (o.files.empty() || (o.clip && o.files.size() != 2))
        return usage();
    return 0;
}

// A ring of regions that frees itself.
struct Ring {
    GeoRegion* head = nullptr;
    ~Ring() { geoFreeRegionList(head); }
};

// The region of a closed path under the transformer; null when the path is
// open or cannot be converted.
GeoRegion* regionOfPath(CKPath* path, CKTransformer* t)
{
    if (!path->isClosed())
        return nullptr;
    GeoPath* gp = geoPathFromElement(path, t, 0);
    if (gp == nullptr)
        return nullptr;
    GeoRegion* r = nullptr;
    if (geoFailed(geoRegionFromPath(gp, &r))) {
        geoFreePath(&gp);
        return nullptr;
    }
    return r;
}

// The regions of one drawing's top level (see the command's description).
void collectRegions(CKRootCompound* root, const char* file, GeoRegion*& ring)
{
    CKObList* children = root->getChildElementList();
    int number = 0;
    for (POSITION pos = children != nullptr ? children->GetHeadPosition() : nullptr; pos != nullptr;) {
        CKElement* e = static_cast<CKElement*>(children->GetNext(pos));
        ++number;
        if (CKCompound* c = dynamic_cast<CKCompound*>(e)) {
            CKTransformer scratch;
            CKTransformer* t = CKTransformer::getCombinedTransformer(c->getTransformer(), root->getTransformer(), scratch);
            GeoRegion* region = nullptr;
            CKObList* parts = c->getChildElementList();
            for (POSITION p = parts != nullptr ? parts->GetHeadPosition() : nullptr; p != nullptr;) {
                CKElement* part = static_cast<CKElement*>(parts->GetNext(p));
                CKPath* path = dynamic_cast<CKPath*>(part);
                GeoRegion* r = path != nullptr ? regionOfPath(path, t) : nullptr;
                if (r == nullptr) {
                    std::fprintf(stderr, "shapetool overlay: %s: element %d: a part that is no closed path is passed over\n",
                                 file, number);
                    continue;
                }
                if (region == nullptr)
                    region = r;
                else
                    geoRingAppend(r, region->children);
            }
            geoRingAppend(region, ring);
            continue;
        }
        CKPath* path = dynamic_cast<CKPath*>(e);
        GeoRegion* r = path != nullptr ? regionOfPath(path, root->getTransformer()) : nullptr;
        if (r == nullptr) {
            std::fprintf(stderr, "shapetool overlay: %s: element %d is no closed path or compound; passed over\n",
                         file, number);
            continue;
        }
        geoRingAppend(r, ring);
    }
}

// The first closed path of a drawing (tree order), as a region with its own
// orientation.
GeoRegion* firstClosedRegion(CKElement* e, CKTransformer* t)
{
    if (CKPath* path = dynamic_cast<CKPath*>(e))
        return regionOfPath(path, t);
    CKCompound* c = dynamic_cast<CKCompound*>(e);
    if (c == nullptr)
        return nullptr;
    CKTransformer scratch;
    CKTransformer* own = CKTransformer::getCombinedTransformer(c->getTransformer(), t, scratch);
    CKObList* children = c->getChildElementList();
    for (POSITION pos = children != nullptr ? children->GetHeadPosition() : nullptr; pos != nullptr;) {
        if (GeoRegion* r = firstClosedRegion(static_cast<CKElement*>(children->GetNext(pos)), own))
            return r;
    }
    return nullptr;
}

int kernelFailure(const char* step, GeoStatus status)
{
    std::fprintf(stderr, "shapetool overlay: %s failed: kernel status %d\n", step, static_cast<int>(status));
    return 1;
}

int writeRing(const Options& o, GeoRegion* ring)
{
    CKCompound* out = ring != nullptr ? geoRegionsToCompound(ring, o.colour) : new CKCompound();
    if (out == nullptr)
        return kernelFailure("writing", GEO_NO_MEMORY);
    out->setColorIndex(o.colour);
    return writeElements("overlay", o.output, {out});
}

int runClip(const Options& o, std::vector<std::unique_ptr<CKRootCompound>>& roots)
{
    Ring a, b;
    a.head = firstClosedRegion(roots[0].get(), nullptr);
    b.head = firstClosedRegion(roots[1].get(), nullptr);
    for (int i = 0; i < 2; ++i) {
        if ((i == 0 ? a.head : b.head) == nullptr) {
            std::fprintf(stderr, "shapetool overlay: %s: no closed path\n", o.files[static_cast<size_t>(i)]);
            return 1;
        }
    }
    Ring kept;
    const GeoStatus st = geoClipRegions(a.head, b.head, kept.head);
    if (geoFailed(st))
        return kernelFailure("clipping", st);
    if (st == GEO_NOTHING_TO_DO)
        std::fprintf(stderr, "no crossing\n");
    return writeRing(o, kept.head);
}

} // namespace

int runOverlay(int argc, char** argv)
{
    Options o;
    if (int rc = parse(argc, argv, o))
        return rc;
    std::vector<std::unique_ptr<CKRootCompound>> roots;
    for (const char* file : o.files) {
        std::unique_ptr<CKRootCompound> root = readDrawing("overlay", file, o.scrambled);
        if (root == nullptr)
            return 1;
        roots.push_back(std::move(root));
    }
    KernelSession kernel;
    if (o.clip)
        return runClip(o, roots);
    Ring ring;
    for (size_t i = 0; i < roots.size(); ++i)
        collectRegions(roots[i].get(), o.files[i], ring.head);
    if (ring.head == nullptr) {
        std::fprintf(stderr, "shapetool overlay: nothing to overlay (no closed path)\n");
        return 1;
    }
    // Outlines negative, holes positive; then each region's own crossings,
    // then the union of all.
    GeoStatus st = geoOrientByNesting(ring.head, 1);
    if (geoFailed(st))
        return kernelFailure("orienting", st);
    st = geoResolveSelfOverlaps(ring.head);
    if (geoFailed(st))
        return kernelFailure("resolving self-overlaps", st);
    st = geoUnionForOutlines(ring.head);
    if (geoFailed(st))
        return kernelFailure("union", st);
    geoFlattenRegions(ring.head);
    return writeRing(o, ring.head);
}

TOOL_COMMAND("overlay",
             "overlay [--scrambled] [--color N] FILE... [-o OUT]\n"
             "                         the union of the regions of the drawings (closed\n"
             "                         paths; compounds as an outline with holes), with\n"
             "                         crossings between outlines and holes resolved\n"
             "  overlay --clip [--scrambled] A B [-o OUT]\n"
             "                         the loops that clipping the first closed path of A\n"
             "                         with that of B keeps, by their orientations",
             runOverlay);
