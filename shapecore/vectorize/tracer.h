// Outline tracing of one-bit images (set bit = ink): every outline of the
// ink areas inside a pixel rectangle becomes a chain code, a byte stream of
// horizontal and vertical pixel-edge moves with repeat counts.
//
// The tracer finds the maximal horizontal runs of ink of every row, links
// the runs of neighbouring rows (8-connectivity: runs touching at a corner
// overlap), classifies each run's ends and then walks the pixel cracks from
// run end to run end. Ink lies on the left of every outline when the image
// is viewed with rows growing downward: outer outlines run round
// counter-clockwise on screen, holes clockwise.
//
// The chain buffer and outline table of the last trace stay in module-wide
// state until geoTraceFreeChains; only one trace runs at a time.
#pragma once

#include <cstdint>
#include <vector>

#include "shapecore/kernel/status.h"

struct GeoBitmap;
struct GeoFitParams;

// Moves of the chain code (the value in bits 4-6 of an element's first byte).
inline constexpr uint8_t GEO_CHAIN_RIGHT = 0; // toward larger x
inline constexpr uint8_t GEO_CHAIN_UP = 2;    // toward smaller row numbers
inline constexpr uint8_t GEO_CHAIN_LEFT = 4;  // toward smaller x
inline constexpr uint8_t GEO_CHAIN_DOWN = 6;  // toward larger row numbers

// Outline kinds.
inline constexpr uint32_t GEO_OUTLINE_HOLE = 1;
inline constexpr uint32_t GEO_OUTLINE_OUTER = 2;

// Largest repeat count one chain element can carry.
inline constexpr int32_t GEO_CHAIN_MAX_REPEAT = 262143;

struct GeoOutline {
    int32_t reserved[3] = {};
    int32_t startX = 0;    // x end of the start run: the outline starts at (startX, startRow)
    int32_t startRow = 0;
    uint32_t kind = 0;     // GEO_OUTLINE_OUTER or GEO_OUTLINE_HOLE
    int32_t chainOffset = 0; // byte offset in the chain buffer
    int32_t chainLength = 0; // bytes
};

// Converts a rectangle in drawing units to pixels of the holder: x0, x1
// (exclusive) columns and y0, y1 (exclusive) rows from the top, clamped to
// the image rectangle. 1 when it meets the image, 0 otherwise.
int geoRectToPixels(const GeoBitmap* bmp, double xMin, double yMin, double xMax, double yMax, int32_t* x0,
                    int32_t* x1, int32_t* y0, int32_t* y1);

// Traces rows yStart .. yEnd-1 and columns xStart .. xEnd-1 of a one-bit
// holder. 10 on success with the chains left in the module-wide state; -1
// on failure with all tracer state freed.
GeoStatus geoTraceChainCodes(int32_t yEnd, const GeoBitmap* bmp, const GeoFitParams* params, int32_t xStart,
                             int32_t xEnd, int32_t yStart);

// The chain buffer and outline table of the last trace.
const uint8_t* geoTraceChainBuffer();
const GeoOutline* geoTraceOutlines();
int32_t geoTraceOutlineCount();

// Appends one chain element (move code, count 1 .. GEO_CHAIN_MAX_REPEAT);
// false for a count out of range.
bool geoChainEncode(std::vector<uint8_t>& out, uint8_t code, int32_t count);
// Decodes `byteCount` bytes of chain code into one move code (0, 2, 4, 6)
// and one repeat count per element; returns the element count. The arrays
// need room for byteCount entries.
int32_t geoChainDecodeBytes(const uint8_t* bytes, int32_t byteCount, uint8_t* codes, int32_t* counts);
// The same over the chain buffer of the last trace, from `chainOffset`.
int32_t geoChainDecode(int32_t byteCount, uint8_t* codes, int32_t chainOffset, int32_t* counts);

// Release the tracer tables; both may be called when nothing is held.
void geoTraceFreeRuns();
void geoTraceFreeChains();
