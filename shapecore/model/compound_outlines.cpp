// The offset generators of compounds: thin wrappers over the outline
// bridges that turn a failure or an empty result into null.
#include "shapecore/kernel/offset_bridges.h"
#include "shapecore/model/compound.h"
#include "shapecore/model/lists.h"

namespace {

// Takes over out on success: the caller gets either null or a compound with at least one child,
// which it then holds.
CKCompound* nullWhenEmpty(GeoStatus st, CKCompound* out)
{
    if (geoFailed(st) || out == nullptr)
        return nullptr;
    // A missing child list counts as empty, and it has to be tested first because IsEmpty is
    // called through that pointer.
    if (out->getChildElementList() == nullptr || out->getChildElementList()->IsEmpty()) {
        delete out;
        return nullptr;
    }
    return out;
}

} // namespace

// The unnamed int is ignored, so its value cannot change the result; the other generators forward
// a cap in that place.
CKCompound* CKCompound::genWrapupLine(CKObList& list, CKTransformer* t, double distance, int connection, int,
                                      int colour)
{
    try {
        // Starts as null so that a bridge reporting success without setting it still ends as null
        // in nullWhenEmpty.
        CKCompound* out = nullptr;
        const GeoStatus st = geoGenWrapupLine(&list, t, distance, connection, colour, GeoOffsetOptions{}, out);
        return nullWhenEmpty(st, out);
    } catch (...) {
        // Exceptions of every type end here, so a caller cannot tell an error from an empty
        // outline.
        return nullptr;
    }
}

CKCompound* CKCompound::genInOutline(CKObList& list, CKTransformer* t, double distance, int connection, int cap,
                                     int colour)
{
    try {
        CKCompound* out = nullptr;
        const GeoStatus st = geoGenInOutlineList(&list, t, distance, connection, cap, colour, GeoOffsetOptions{}, out);
        return nullWhenEmpty(st, out);
    } catch (...) {
        return nullptr;
    }
}

CKCompound* CKCompound::genInOutline(CKPath* path, CKTransformer* t, double distance, int connection, int cap,
                                     int colour)
{
    try {
        CKCompound* out = nullptr;
        const GeoStatus st = geoGenInOutlinePath(path, t, distance, connection, cap, colour, GeoOffsetOptions{}, out);
        return nullWhenEmpty(st, out);
    } catch (...) {
        return nullptr;
    }
}

// The width reaches the bridge as given, neither halved nor scaled by t here.
CKCompound* CKCompound::genPenWidthLine(CKPath* path, CKTransformer* t, double width, int connection, int cap,
                                        int colour)
{
    try {
        CKCompound* out = nullptr;
        const GeoStatus st = geoGenPenWidthLine(path, t, width, connection, cap, colour, GeoOffsetOptions{}, out);
        return nullWhenEmpty(st, out);
    } catch (...) {
        return nullptr;
    }
}
