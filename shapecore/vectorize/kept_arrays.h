// Work arrays the vectoriser keeps from one outline to the next: a traced
// image has hundreds of thousands of outlines, and fresh arrays for each
// cost more than the work on a small one. An array that a very long outline
// grew is given back afterwards, so that one large outline does not hold
// its memory for the rest of the trace.
#pragma once

#include <cstddef>

// The room kept by the fitter's arrays (points and spans of one run) and by
// the run arrays of the outline passes (runs of one outline).
inline constexpr size_t kGeoKeptPoints = size_t{1} << 12;
inline constexpr size_t kGeoKeptRuns = size_t{1} << 16;

// Gives back the memory of every array whose room exceeds `limit` entries.
template <class... Arrays>
void geoTrimKept(size_t limit, Arrays&... arrays)
{
    ((arrays.capacity() > limit ? Arrays().swap(arrays) : void()), ...);
}
