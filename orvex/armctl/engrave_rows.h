// The shared row writing of the ARM raster writers: what differs between
// the members of the family (the axis, the rows, the steps around the first
// travel) is a plan, and where the spans of a row come from is a source.
#pragma once

#include "shapecore/model/point.h"

#include <vector>

class CKEngraveSetting;

// One laser-on run of a row in mm along the row, with its power index.
struct CKEngraveRun {
    double start;
    double end;
    int level;
};

class CKEngraveRowSource {
public:
    virtual ~CKEngraveRowSource() = default;
    // The scan coordinate of row i (y of a row, x of a column).
    virtual double position(int i) = 0;
    // The cleaned-up runs of row i at the scan coordinate, ascending.
    virtual void runs(int i, double scan, std::vector<CKEngraveRun>& out) = 0;
};

struct CKEngraveRowPlan {
    CKEngraveSetting* layer = nullptr;
    bool columns = false;       // Y columns instead of X rows
    double low = 0.0;           // the source's extent along the rows (mm)
    double high = 0.0;
    int count = 0;              // rows
    double firstScan = 0.0;     // scan coordinate of the first travel
    bool noload = false;        // "Noload before" and "after" around it
    bool lightOut = true;       // the light-out level is set
    bool grey = false;          // runs carry levels
    bool trace = false;         // the pulse file is written
    double progressStart = 0.0;
    double progressEnd = 0.0;
};
