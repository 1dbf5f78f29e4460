// Clean-up of one-bit packed DIBs for outside callers: holes of one pixel
// are filled, or single-pixel noise is removed, in place.
#pragma once

#include "platform/int_geometry.h"

class CKBmpUtil {
public:
    CKBmpUtil() = default;
    CKBmpUtil(const CKBmpUtil&) = default;
    CKBmpUtil& operator=(const CKBmpUtil&) = default;
    virtual ~CKBmpUtil() = default;

    // The DIB is a packed one-bit DIB (info header, palette, rows bottom-up)
    // whose length follows from its header. The rectangle (rows from the
    // top) is shrunk by one pixel on each side; null means the whole image
    // less its one-pixel border. False when the DIB is null, unreadable or
    // not one bit per pixel, or the pass fails (the DIB is then unchanged).
    static bool bmpHoleFilling(void* dib, CRect* rect);
    static bool bmpNoiseCleaning(void* dib, CRect* rect);
};
