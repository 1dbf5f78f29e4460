#include "shapecore/vectorize/vectorize_bridge.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

#include "shapecore/kernel/element_bridges.h"
#include "shapecore/kernel/regions.h"
#include "shapecore/kernel/smoothing_para.h"
#include "shapecore/model/compound.h"
#include "shapecore/model/curve_to.h"
#include "shapecore/model/line_to.h"
#include "shapecore/model/path.h"
#include "shapecore/model/point.h"
#include "shapecore/model/transformer.h"
#include "shapecore/vectorize/bitmap.h"
#include "shapecore/vectorize/dib_bridges.h"
#include "shapecore/vectorize/fit_records.h"
#include "shapecore/vectorize/outline_fit.h"

namespace {

uint32_t readU32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16
        | static_cast<uint32_t>(p[3]) << 24;
}

struct DibLayout {
    uint32_t headerSize = 0;
    int64_t width = 0, height = 0;
    uint32_t bits = 0;
    uint64_t paletteEntries = 0;
    uint64_t stride = 0;
    uint64_t total = 0;
};

bool readLayout(const void* dib, DibLayout& out)
{
    if (dib == nullptr)
        return false;
    const auto* p = static_cast<const uint8_t*>(dib);
    out.headerSize = readU32(p);
    if (out.headerSize < 40 || out.headerSize > 4096)
        return false;
    out.width = static_cast<int32_t>(readU32(p + 4));
    out.height = static_cast<int32_t>(readU32(p + 8));
    out.bits = static_cast<uint32_t>(p[14]) | static_cast<uint32_t>(p[15]) << 8;
    const uint32_t compression = readU32(p + 16);
    const uint32_t used = readU32(p + 32);
    if (compression != 0 || out.width <= 0 || out.height <= 0)
        return false;
    if (out.bits != 1 && out.bits != 4 && out.bits != 8 && out.bits != 24)
        return false;
    out.paletteEntries = used != 0 ? used : (out.bits < 24 ? (1u << out.bits) : 0);
    if (out.paletteEntries > 65536)
        return false;
    out.stride = ((static_cast<uint64_t>(out.width) * out.bits + 31) >> 3) & ~uint64_t{3};
    out.total = out.headerSize + 4 * out.paletteEntries + out.stride * static_cast<uint64_t>(out.height);
    return out.total < (uint64_t{1} << 40);
}

// Lightness of a palette entry (blue, green, red, spare).
int lightness(const uint8_t* entry)
{
    return 3 * entry[2] + 6 * entry[1] + entry[0];
}

} // namespace

size_t geoDibByteLength(const void* dib)
{
    DibLayout l;
    return readLayout(dib, l) ? static_cast<size_t>(l.total) : 0;
}

CKCompound* geoVectorize(const void* dib, CKVectorizingPara* para, const CKRect& imageRect, const CKRect& clipRect,
                         int colour)
{
    DibLayout layout;
    if (para == nullptr || !readLayout(dib, layout))
        return nullptr;
    const double imageW = imageRect.right - imageRect.left, imageH = imageRect.bottom - imageRect.top;
    if (!(imageW > 0) || !(imageH > 0) || !std::isfinite(imageW) || !std::isfinite(imageH))
        return nullptr;
    const double W = static_cast<double>(layout.width), H = static_cast<double>(layout.height);
    // Pixels per drawing unit, the mean of both axes rounded half up; at
    // least 1 so that a large image rectangle still has a resolution (the
    // transformer below scales exactly whatever it is).
    const double mean = std::floor((W / imageW + H / imageH) * 0.5 + 0.5);
    const uint32_t resolution = mean < 1 ? 1u : mean > 1e9 ? 1000000000u : static_cast<uint32_t>(mean);

    // A one-bit DIB whose palette makes entry 1 the lighter colour is traced
    // from a copy with its bits inverted, so that the darker colour is ink
    // whatever the palette order.
    const auto* bytes = static_cast<const uint8_t*>(dib);
    std::vector<uint8_t> inverted;
    const void* traced = dib;
    if (layout.bits == 1 && layout.paletteEntries >= 2) {
        const uint8_t* palette = bytes + layout.headerSize;
        if (lightness(palette + 4) > lightness(palette)) {
            try {
                inverted.assign(bytes, bytes + layout.total);
            } catch (const std::bad_alloc&) {
                return nullptr;
            }
            const size_t rows = layout.headerSize + 4 * layout.paletteEntries;
            for (size_t i = rows; i < inverted.size(); ++i)
                inverted[i] = static_cast<uint8_t>(~inverted[i]);
            traced = inverted.data();
        }
    }
    GeoBitmap* bmp = geoBitmapFromDib(traced, static_cast<size_t>(layout.total), resolution);
    if (bmp == nullptr)
        return nullptr;

    GeoFitParams params = geoSmoothingParams(para->getTolerance(), para->getApproxType(), para->getSharpCorner(),
                                             para->getRoundCorner());
    params.flags = GEO_FIT_OUTLINE_A;
    params.outlineSelection = 0;
    params.secondSelection = 0;

    // The clip in the holder's units: columns from the left, rows from the
    // image rectangle's top; the holder measures y up from the bottom row.
    const double res = static_cast<double>(resolution);
    const double c0 = W * (clipRect.left - imageRect.left) / imageW, c1 = W * (clipRect.right - imageRect.left) / imageW;
    const double r0 = H * (clipRect.top - imageRect.top) / imageH, r1 = H * (clipRect.bottom - imageRect.top) / imageH;
    CKCompound* out = new (std::nothrow) CKCompound();
    if (out == nullptr) {
        geoBitmapFree(bmp);
        return nullptr;
    }
    out->setColorIndex(colour);
    // Holder units to drawing units: x = col / res, y = (H + row) / res.
    CKTransformer t(imageW * res / W, 0.0, imageRect.left, 0.0, res * imageH / H,
                    2 * imageRect.top - imageRect.bottom);
    // Each kernel path becomes a CKPath as soon as the fitter finishes it
    // and is freed right away, so that the kernel paths of the whole image
    // are never held at once.
    struct Placement {
        CKCompound* out;
        CKTransformer* t;
        int colour;
    } placement{out, &t, colour};
    GeoPathSink sink;
    sink.context = &placement;
    sink.take = [](void* context, GeoPath* path) -> GeoStatus {
        auto* pl = static_cast<Placement*>(context);
        CKPath* p = geoPathToPlacedCKPath(path, *pl->t);
        geoFreePath(&path);
        if (p == nullptr)
            return GEO_OK;
        p->setColorIndex(pl->colour);
        try {
            pl->out->addChildElement(p);
        } catch (const std::bad_alloc&) {
            delete p;
            return GEO_NO_MEMORY;
        }
        return GEO_OK;
    };
    GeoEdge* ring = nullptr;
    const GeoStatus st =
        geoTraceBitmap(bmp, c0 / res, (H - r1) / res, c1 / res, (H - r0) / res, &params, &ring, &sink);
    geoBitmapFree(bmp);
    geoFreeEdgeRing(ring);
    if (geoFailed(st)) {
        delete out;
        return nullptr;
    }
    return out;
}
