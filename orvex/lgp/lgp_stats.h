// The statistics of a dot grid that the "Info of LGP" box shows: rows and
// columns, size, number of dots, and the extremes of dot length and gap.
#pragma once

class CKGridDot;

struct CKLgpStats {
    int rows = 0;        // rows (the largest dots per row for a vertical grid)
    int cols = 0;        // largest dots per row (rows for a vertical grid)
    int width = 0;       // box width, whole mm (truncated)
    int height = 0;      // box height, whole mm (truncated)
    int count = 0;       // dots of all rows
    double minLength = 0.0;  // each of the four with 0.0005 added
    double maxLength = 0.0;
    double minGap = 0.0;     // positive gaps between neighbours of a row
    double maxGap = 0.0;
};

// Walks the grid's rows: a dot's length is end - start, the gap before it
// its start less the previous dot's end when positive (none before a row's
// first dot). Extremes without any dot or gap are 0.
CKLgpStats computeLgpStats(CKGridDot& grid);
