/*
 * Runs either clean-up pass on a packed DIB for outside callers, who get a plain bool: a length of
 * zero, a failed pass and an exception all come back as false.
 */
#include "shapecore/vectorize/bmp_util.h"

#include <cstdint>

#include "shapecore/vectorize/dib_bridges.h"
#include "shapecore/vectorize/vectorize_bridge.h"

namespace {

bool clean(void* dib, const CRect* rect, bool holes)
{
    const size_t bytes = geoDibByteLength(dib);
    if (bytes == 0)
        return false;
    // Order is left, top, right, bottom; a null rectangle is passed on as null.
    int32_t r[4] = {};
    if (rect != nullptr) {
        r[0] = rect->left;
        r[1] = rect->top;
        r[2] = rect->right;
        r[3] = rect->bottom;
    }
    const int32_t* given = rect != nullptr ? r : nullptr;
    try {
        return holes ? geoBmpHoleFillingDib(dib, bytes, given) : geoBmpNoiseCleaningDib(dib, bytes, given);
    } catch (...) {
        return false;
    }
}

} // namespace

bool CKBmpUtil::bmpHoleFilling(void* dib, CRect* rect) { return clean(dib, rect, true); }

bool CKBmpUtil::bmpNoiseCleaning(void* dib, CRect* rect) { return clean(dib, rect, false); }
