// Clean-up passes over a rectangle of a one-bit image. Each pixel's eight
// neighbours are scored by one rule table: hole filling sets clear pixels
// enclosed by set ones, noise cleaning clears set pixels isolated among
// clear ones. A second look at every candidate, with its neighbours in
// their flipped state, vetoes flips that would just create the opposite
// defect.
#pragma once

#include <cstdint>

#include "shapecore/kernel/status.h"

struct GeoBitmap;

// Neighbour bits of a 3x3 window index (the centre, bit 4, takes no part).
inline constexpr unsigned GEO_NB_NW = 1u << 8, GEO_NB_W = 1u << 7, GEO_NB_SW = 1u << 6, GEO_NB_N = 1u << 5,
                          GEO_NB_C = 1u << 4, GEO_NB_S = 1u << 3, GEO_NB_NE = 1u << 2, GEO_NB_E = 1u << 1,
                          GEO_NB_SE = 1u << 0;

// The rule on a 9-bit window index: 1 when the cells set in it make the
// centre flip, else 0.
int geoNeighbourhoodRule(unsigned index);
// Fills the 512-entry rule table.
void geoNeighbourhoodTable(uint8_t table[512]);

// The passes over columns x0 .. x1-1 and rows y0 .. y1-1 (from the top).
// The rectangle must leave a one-pixel border of the image around it
// (-4 otherwise); the holder must be one bit per pixel.
GeoStatus geoBmpHoleFilling(GeoBitmap* bmp, int32_t x0, int32_t x1, int32_t y0, int32_t y1);
GeoStatus geoBmpNoiseCleaning(GeoBitmap* bmp, int32_t x0, int32_t x1, int32_t y0, int32_t y1);
