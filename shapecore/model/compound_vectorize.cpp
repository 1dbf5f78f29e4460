/*
 * Forwards to the vectorizing bridge, turning exceptions into null but passing even an empty
 * result through.
 */
#include "shapecore/model/compound.h"
#include "shapecore/vectorize/vectorize_bridge.h"

CKCompound* CKCompound::vectorize(void* dib, CKVectorizingPara* para, CKRect& imageRect, CKRect& clipRect, int colour)
{
    try {
        return geoVectorize(dib, para, imageRect, clipRect, colour);
    } catch (...) {
        return nullptr;
    }
}
