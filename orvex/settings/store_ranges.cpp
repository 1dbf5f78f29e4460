/*
 * Ties the keys of the stored settings records to the ranges their values must keep. One constant
 * table holds a row for each ranged key, and a single query picks the rows of one record and hands
 * them out in the general key-range form. The table refers to the range constants by address and
 * holds no limits itself, so a limit is changed where the constant is defined and then applies to
 * every key that shares it. Nothing here reads or checks a value; that is left to the caller.
 */
#include "orvex/settings/store_ranges.h"

namespace {

using namespace storeRange;

// One ranged key of a store record; `section` null: every section the
// record keeps it in.
struct StoreKey {
    // Needed to tell rows apart, since key names repeat between records: "HeadDistance" has one
    // range for cutting and another for engraving and bitmaps.
    CKStoreRecord record;
    const wchar_t* section;
    const wchar_t* key;
    // Points at a shared constant and is not owned. Several keys may use the same one, as the
    // energy keys do with POWER.
    const CKRange* range;
    // How the key's text is turned into a number. Rows that leave it out get Rule, so a key read
    // as Integer or Decimal must say so in its row.
    IniConv conv = IniConv::Rule;
};

// Short names that keep each row of the table on one line.
constexpr CKStoreRecord CUT = CKStoreRecord::CutSetting;
constexpr CKStoreRecord ENGRAVE = CKStoreRecord::EngraveSetting;
constexpr CKStoreRecord BITMAP = CKStoreRecord::BitmapSetting;
constexpr CKStoreRecord DOTS = CKStoreRecord::DotGrid;
constexpr CKStoreRecord LINES = CKStoreRecord::LineGrid;
constexpr CKStoreRecord SETTINGS = CKStoreRecord::Settings;

// Rows are matched by record alone, so their order matters only for the order of the result. A
// record with a null section must not rely on the section to tell equal keys apart; the line grid
// names its sections because "EngravingSpeed" and three other keys occur in both directions. In
// the Settings rows every section is named, and most state their conversion, while "BorderSpeed",
// "BorderEnergy" and "OpDistance" use the default Rule.
const StoreKey KEYS[] = {
    // The cut setting pages.
    {CUT, nullptr, L"SpeedMin", &CUT_SPEED},
    {CUT, nullptr, L"CutReserve", &CUT_RESERVE},
    {CUT, nullptr, L"Energy", &POWER},
    {CUT, nullptr, L"Energy2", &POWER},
    {CUT, nullptr, L"EnergyLightOut", &POWER},
    {CUT, nullptr, L"EnergyLightOut2", &POWER},
    {CUT, nullptr, L"HeadDistance", &CUT_HEADS_DISTANCE},
    {CUT, nullptr, L"HeadDistanceY", &CUT_HEADS_DISTANCE},
    {CUT, nullptr, L"SolidLine", &DASH_LENGTH},
    {CUT, nullptr, L"DashedLine", &DASH_LENGTH},
    {CUT, nullptr, L"LeadLength", &LEAD_LENGTH},
    {CUT, nullptr, L"PenWidth", &PEN_WIDTH},

    // The engraving setting pages.
    {ENGRAVE, nullptr, L"EngravingSpeed", &ENGRAVE_SPEED},
    {ENGRAVE, nullptr, L"EngravingEnergy", &POWER},
    {ENGRAVE, nullptr, L"EngravingScanDpi", &SCAN_DPI},
    {ENGRAVE, nullptr, L"EngravingLowEnergy", &POWER},
    {ENGRAVE, nullptr, L"OneDirBackSpeed", &ENGRAVE_SPEED},
    {ENGRAVE, nullptr, L"SlopeSize", &SLOPE_SIZE},
    {ENGRAVE, nullptr, L"HeadDistance", &ENGRAVE_HEADS_DISTANCE},
    {ENGRAVE, nullptr, L"EngravingCutBboxSpeed", &BORDER_SPEED},
    {ENGRAVE, nullptr, L"CutBBoxEnergy", &POWER},
    {ENGRAVE, nullptr, L"EngravingCutBBoxRetraction", &RETRACTION},

    // The bitmap setting pages: the same but the slope width.
    {BITMAP, nullptr, L"EngravingSpeed", &ENGRAVE_SPEED},
    {BITMAP, nullptr, L"EngravingEnergy", &POWER},
    {BITMAP, nullptr, L"EngravingScanDpi", &SCAN_DPI},
    {BITMAP, nullptr, L"EngravingLowEnergy", &POWER},
    {BITMAP, nullptr, L"OneDirBackSpeed", &ENGRAVE_SPEED},
    {BITMAP, nullptr, L"HeadDistance", &ENGRAVE_HEADS_DISTANCE},
    {BITMAP, nullptr, L"EngravingCutBboxSpeed", &BORDER_SPEED},
    {BITMAP, nullptr, L"CutBBoxEnergy", &POWER},
    {BITMAP, nullptr, L"EngravingCutBBoxRetraction", &RETRACTION},

    // The dot-grid dialog's engraving page, with its cut border.
    {DOTS, nullptr, L"EngravingSpeed", &ENGRAVE_SPEED},
    {DOTS, nullptr, L"EngravingEnergy", &POWER},
    {DOTS, nullptr, L"EngravingLowEnergy", &POWER},
    {DOTS, nullptr, L"OneDirBackSpeed", &ENGRAVE_SPEED},
    {DOTS, nullptr, L"HuffDelaytime", &LGP_HUFF_DELAY},
    {DOTS, nullptr, L"EngravingCutBboxSpeed", &BORDER_SPEED},
    {DOTS, nullptr, L"CutBBoxEnergy", &POWER},
    {DOTS, nullptr, L"EngravingCutBBoxRetraction", &RETRACTION},
    {DOTS, nullptr, L"EngravingCutBBoxOffset", &LGP_BORDER_OFFSET},
    {DOTS, nullptr, L"EngravingCutBBoxRoundLenX", &LGP_ROUND},
    {DOTS, nullptr, L"EngravingCutBBoxRoundLenY", &LGP_ROUND},
    {DOTS, nullptr, L"EngravingCutBBoxDelayTimeS", &LGP_BORDER_DELAY},

    // The line-grid dialog's engraving pages, one record for each direction.
    {LINES, L"VerEngraveSetting", L"EngravingSpeed", &ENGRAVE_SPEED},
    {LINES, L"VerEngraveSetting", L"EngravingEnergy", &POWER},
    {LINES, L"VerEngraveSetting", L"EngravingLowEnergy", &POWER},
    {LINES, L"VerEngraveSetting", L"OneDirBackSpeed", &ENGRAVE_SPEED},
    {LINES, L"HorEngraveSetting", L"EngravingSpeed", &ENGRAVE_SPEED},
    {LINES, L"HorEngraveSetting", L"EngravingEnergy", &POWER},
    {LINES, L"HorEngraveSetting", L"EngravingLowEnergy", &POWER},
    {LINES, L"HorEngraveSetting", L"OneDirBackSpeed", &ENGRAVE_SPEED},

    // "Setting.ini".
    {SETTINGS, L"GRIDSETTING", L"GridSpaceX", &GRID_SPACE, IniConv::Integer},
    {SETTINGS, L"GRIDSETTING", L"GridSpaceY", &GRID_SPACE, IniConv::Integer},
    {SETTINGS, L"GRIDSETTING", L"GridStyle", &GRID_STYLE, IniConv::Integer},
    {SETTINGS, L"GRIDSETTING", L"ShowGrid", &deviceRange::FLAG, IniConv::Integer},
    {SETTINGS, L"GRIDSETTING", L"SnapToGrid", &deviceRange::FLAG, IniConv::Integer},
    {SETTINGS, L"GRIDSETTING", L"SnapMode", &SNAP_MODE, IniConv::Integer},
    {SETTINGS, L"OPERTION", L"TimeSpin", &AUTOSAVE_MINUTES, IniConv::Integer},
    {SETTINGS, L"OPERTION", L"LineMergDist", &LINE_MERGE_DISTANCE, IniConv::Decimal},
    {SETTINGS, L"OTHER", L"BorderSpeed", &RUN_BORDER_SPEED},
    {SETTINGS, L"OTHER", L"BorderEnergy", &POWER},
    {SETTINGS, L"OTHER", L"PolygonSides", &POLYGON_SIDES, IniConv::Integer},
    {SETTINGS, L"INNEROUTLINE", L"OpDistance", &OUTLINE_DISTANCE},
    {SETTINGS, L"ORDERPARA", L"OrderType", &ORDER_TYPE, IniConv::Integer},
    {SETTINGS, L"ORDERPARA", L"RowHeight", &ORDER_CELL, IniConv::Decimal},
    {SETTINGS, L"ORDERPARA", L"ColWidth", &ORDER_CELL, IniConv::Decimal},
    {SETTINGS, L"ORDERPARA", L"Radius", &ORDER_RADIUS, IniConv::Decimal},
    {SETTINGS, L"GRAPHICSFILL", L"ColumnDis", &FILL_DISTANCE, IniConv::Decimal},
    {SETTINGS, L"GRAPHICSFILL", L"RowDis", &FILL_DISTANCE, IniConv::Decimal},
    {SETTINGS, L"GRAPHICSFILL", L"XLength", &FILL_LENGTH, IniConv::Decimal},
    {SETTINGS, L"GRAPHICSFILL", L"YLength", &FILL_LENGTH, IniConv::Decimal},
    {SETTINGS, L"GRAPHICSFILL", L"RotateAngle", &FILL_ANGLE, IniConv::Integer},
};

} // namespace

// Walks the whole table on each call and returns a new vector in table order. DotGrid gives 12
// entries, all with a null section, and LineGrid gives 8, four for each of its two sections. A
// record without rows gives an empty vector, not an error.
std::vector<CKKeyRange> storeKeyRanges(CKStoreRecord record)
{
    std::vector<CKKeyRange> out;
    for (const StoreKey& k : KEYS) {
        // The first field stays null and the devices are ALL_DEVICES, because these rows depend on
        // neither. The section is passed on as it stands, so the caller must handle null as every
        // section. The key texts are literals and stay valid for the life of the program.
        if (k.record == record)
            out.push_back({nullptr, k.section, k.key, k.range, ALL_DEVICES, k.conv});
    }
    return out;
}
