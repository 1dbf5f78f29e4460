// What the settings store's dialogs accept for the numeric keys of its
// records: the layer presets and layer tables (the cut, engraving and bitmap
// setting pages), the light-guide-plate presets (their engraving pages) and
// "Setting.ini" (the options sheet, the grid, run, cutting-order, inner
// outline and graphics-fill dialogs, the element attribute bar). The dialogs
// bind their edits with these ranges, and the store's readers hold a file's
// value to them as a device's readers hold its records to theirs (see
// device_ranges.h): a value outside, empty or holding no number is told with
// file, key and range and takes its default alone.
//
// Keys whose reader makes a flag of any number (on for 1 only, or for any
// value but 0), radio choices that show any value as one of them and edits
// without a range take any number and are not listed; they are still told
// when they hold no number at all.
#pragma once

#include "orvex/settings/device_ranges.h"

#include <cstdint>
#include <limits>
#include <vector>

namespace storeRange {

// The cut setting pages; the speed in mm/min, as the file keeps it.
inline constexpr CKRange CUT_SPEED{0, 72000, 1, true};
inline constexpr CKRange CUT_RESERVE{-2, 2};
inline constexpr CKRange POWER{0, 100};
inline constexpr CKRange CUT_HEADS_DISTANCE{-1000, 1000};
inline constexpr CKRange DASH_LENGTH{0.001, 100};
inline constexpr CKRange LEAD_LENGTH{1, 20};
inline constexpr CKRange PEN_WIDTH{0, 100};

// The engraving and bitmap setting pages (the bitmap page leaves the slope
// width unbounded).
inline constexpr CKRange ENGRAVE_SPEED{25, 120000, 1, true};
inline constexpr CKRange SCAN_DPI{10, 2500, 1, true};
inline constexpr CKRange SLOPE_SIZE{0, 4};
inline constexpr CKRange ENGRAVE_HEADS_DISTANCE{0, 1000};
inline constexpr CKRange BORDER_SPEED{25, 50000, 1, true};
inline constexpr CKRange RETRACTION{-100, 100};

// The light-guide-plate engraving pages' cut border.
inline constexpr CKRange LGP_HUFF_DELAY{1, 5000, 1, true};
inline constexpr CKRange LGP_BORDER_OFFSET{-300, 300};
inline constexpr CKRange LGP_ROUND{0, 100};
inline constexpr CKRange LGP_BORDER_DELAY{1, 180, 1, true};

// "Setting.ini": the options sheet, the grid dialog, the run dialog's
// border, the attribute bar's polygon sides, the inner outline dialog, the
// cutting-order dialog and the graphics-fill dialog.
inline constexpr CKRange AUTOSAVE_MINUTES{1, 1000, 1, true};
inline constexpr CKRange LINE_MERGE_DISTANCE{0.02, 5};
inline constexpr CKRange GRID_SPACE{1, 500, 1, true};
inline constexpr CKRange GRID_STYLE{0, 2, 1, true};
inline constexpr CKRange SNAP_MODE{0, 3, 1, true};
inline constexpr CKRange RUN_BORDER_SPEED{25, 75000, 1, true};
inline constexpr CKRange POLYGON_SIDES{3, 10000, 1, true};
inline constexpr CKRange OUTLINE_DISTANCE{-2, 2};
inline constexpr CKRange ORDER_TYPE{0, 2, 1, true};
inline constexpr CKRange ORDER_RADIUS{0.1, 1000};
inline constexpr CKRange ORDER_CELL{0.1, 100};
inline constexpr CKRange FILL_LENGTH{0, 1000};
inline constexpr CKRange FILL_DISTANCE{0.01, std::numeric_limits<double>::infinity()};
inline constexpr CKRange FILL_ANGLE{0, 360, 1, true};

} // namespace storeRange

// The records of the store whose keys have ranges.
enum class CKStoreRecord : uint8_t {
    CutSetting,     // a cut preset, the default cut record, a cut layer table's block
    EngraveSetting, // an engraving preset or layer table block
    BitmapSetting,  // a bitmap preset or layer table block
    DotGrid,        // a dot-grid preset (its engraving record in the same section)
    LineGrid,       // a line-grid preset (its two engraving records in sections of their own)
    Settings,       // "Setting.ini"
};

// The ranged keys of a record (each for every section the record keeps it
// in; the line grid's engraving keys in their own sections).
std::vector<CKKeyRange> storeKeyRanges(CKStoreRecord record);
