// The bound on the dash pieces of one path: a dash pattern far finer than
// the path would hold millions of power points in memory at once, so both
// controller back ends count the pieces before they make them.
#pragma once

#include <cstddef>

// The most dash and gap pieces one path is split into.
inline constexpr size_t MAX_DASH_PIECES = 1000000;

// Throws CKException (naming the dash and gap lengths) when splitting a line
// of `length` into dashes and gaps would take a path that has `already`
// pieces beyond MAX_DASH_PIECES; a side of 0 or below does not count.
void checkDashPieces(double length, double dashLength, double gapLength, size_t already);
