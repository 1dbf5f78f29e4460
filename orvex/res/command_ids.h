// The program's command ids by name: the items of the main menu and the
// pop-up menus, the toolbar buttons and the accelerators, in the order of
// the main menu. The menus, toolbars, toolbar pictures, the view's handlers
// and the shell all use these names; the numbers never change (they are the
// keys of the string table's prompts and of the toolbar pictures). The
// framework's commands (New, Open, Save, Undo, Redo, About, Exit, the
// standard bars) are named in platform/framework_ids.h.
#pragma once

#include "platform/framework_ids.h"
#include "platform/types.h"

// ---- File
inline constexpr UINT ID_IMPORT = 32773;                  // "Import(&I)..."
inline constexpr UINT ID_SAVE_OFFLINE = 32997;            // "Save As Offline File"

// ---- Edit
inline constexpr UINT ID_COPY = 32994;                    // "Copy"
inline constexpr UINT ID_PASTE = 32992;                   // "Paste"
inline constexpr UINT ID_DELETE = 33244;                  // "Delete"
inline constexpr UINT ID_GROUP = 32781;                   // "Group(&G)"
inline constexpr UINT ID_UNGROUP = 32782;                 // "Ungroup(&N)"
inline constexpr UINT ID_UNGROUP_ALL = 32912;             // "Ungroup All(&Q)"
inline constexpr UINT ID_AUTO_GROUP = 33080;              // "Auto-Group"
inline constexpr UINT ID_CONVERT_TO_VECTOR = 32955;       // "Convert to Vector(&C)"
inline constexpr UINT ID_TO_FRONT = 32946;                // "To Front"
inline constexpr UINT ID_TO_BACK = 32945;                 // "To Back(&F)"

// ---- View
inline constexpr UINT ID_VIEW_ALL = 32771;                // "View All"
inline constexpr UINT ID_VIEW_REGION = 32772;             // "View Region"
inline constexpr UINT ID_VIEW_ZOOM = 32788;               // "Zoom(&Z)"
inline constexpr UINT ID_VIEW_DRAW_BAR = 32909;           // "Insert(&D)"
inline constexpr UINT ID_VIEW_NODE_BAR = 32934;           // "Edit(&E)"
inline constexpr UINT ID_VIEW_ALIGN_BAR = 32907;          // "A&lignment(&A)"
inline constexpr UINT ID_VIEW_LGP_BAR = 33104;            // "LGP"
inline constexpr UINT ID_VIEW_ENGRAVE_BAR = 32969;        // "Engraving"
inline constexpr UINT ID_VIEW_BRIDGE_BAR = 32974;         // "Bridge Location"
inline constexpr UINT ID_VIEW_VISION_BAR = 32920;         // "Vision Bar"
inline constexpr UINT ID_VIEW_COLOR_BAR = 33017;          // "Color"
inline constexpr UINT ID_VIEW_BITMAP_BAR = 33038;         // "Bitmap"
inline constexpr UINT ID_VIEW_CONSOLE = 32952;            // "Console"
inline constexpr UINT ID_VIEW_ATTRIBUTE_BAR = 32999;      // "Pan/Zoom"

// ---- Draw
inline constexpr UINT ID_DRAW_LINE = 33101;               // "Draw Line"
inline constexpr UINT ID_DRAW_CURVE_LINE = 32905;         // "Draw Curve/&Line(&L)"
inline constexpr UINT ID_DRAW_ELLIPSE = 32922;            // "Draw &Ellipse(&E)"
inline constexpr UINT ID_DRAW_RECTANGLE = 32924;          // "Draw &Rectangle(&R)"
inline constexpr UINT ID_DRAW_CIRCLE = 32928;             // "Draw Circle(&I)"
inline constexpr UINT ID_DRAW_ARC = 32933;                // "Draw Arc(&C)"
inline constexpr UINT ID_DRAW_SPLINE = 32947;             // "Draw S&pline(&P)"
inline constexpr UINT ID_DRAW_POLYGON = 33000;            // "Draw Polygon"
inline constexpr UINT ID_INSERT_TEXT = 32954;             // "Text(&T)"
inline constexpr UINT ID_LOCATION_FRAME = 32977;          // "Location Frame"
inline constexpr UINT ID_FILE_NUMBER = 32978;             // "File number"
inline constexpr UINT ID_EDIT_NODE = 32911;               // "Edit Node(&J)"
inline constexpr UINT ID_ADD_NODE = 32929;                // "Add Node(&A)"
inline constexpr UINT ID_DELETE_NODE = 32932;             // "Delete Node(&D)"
inline constexpr UINT ID_MODIFY_START = 32896;            // "Modify Path Start(&M)"
inline constexpr UINT ID_SEPARATE = 32940;                // "Separate Segment"
inline constexpr UINT ID_CONNECT = 32942;                 // "Connect Segment"
inline constexpr UINT ID_TO_CURVE = 32935;                // "To Curve(&T)"
inline constexpr UINT ID_TO_LINE = 32936;                 // "To Line(&G)"
inline constexpr UINT ID_DELETE_SEGMENT = 32937;          // "Delete Segment"
inline constexpr UINT ID_MAKE_CLOSED = 32944;             // "Make Closed"
inline constexpr UINT ID_LOCATE_NODE = 32804;             // "Locate Node(&L)"
inline constexpr UINT ID_CREATE_PROFILE = 32960;          // "Create Profile" ("Generate Figure")
inline constexpr UINT ID_MARKER_CONVERT = 32921;          // "Marker convert"
// Draw > LGP
inline constexpr UINT ID_LGP_NEW_DOT_GRID = 33102;        // "New Dot Grid"
inline constexpr UINT ID_LGP_NEW_LINE_GRID = 33123;       // "New Line Grid"
inline constexpr UINT ID_LGP_FILL = 33105;                // "LGP-Fill"
inline constexpr UINT ID_LGP_GRID_FILL = 33127;           // "LGP-GridFill"
inline constexpr UINT ID_LGP_TABLE = 33189;               // "LGP-Table"
inline constexpr UINT ID_LGP_MEASURE = 33084;             // "Measurement"
inline constexpr UINT ID_LGP_INFO = 33074;                // "Info of LGP"

// ---- Process
// Process > Alignment
inline constexpr UINT ID_ALIGN_LEFT = 32898;              // "Left(&L)"
inline constexpr UINT ID_ALIGN_RIGHT = 32900;             // "Right(&R)"
inline constexpr UINT ID_ALIGN_VCENTER = 32899;           // "Vertical Center(&V)"
inline constexpr UINT ID_ALIGN_TOP = 32901;               // "Top(&T)"
inline constexpr UINT ID_ALIGN_BOTTOM = 32903;            // "Bottom(&B)"
inline constexpr UINT ID_ALIGN_HCENTER = 32906;           // "Horizontal Center(&H)"
inline constexpr UINT ID_ALIGN_CENTER = 32904;            // "Center(&C)"
inline constexpr UINT ID_H_MIRROR = 32806;                // "H-Mirror(&H)"
inline constexpr UINT ID_V_MIRROR = 32807;                // "V-Mirror(&V)"
inline constexpr UINT ID_INTERVAL_COMPENSATION = 33067;   // "Interval Compensation"
inline constexpr UINT ID_BATCH_REPLICATE = 32795;         // "Batch Replicate(&B)"
inline constexpr UINT ID_FILL_GRAPHICS = 33073;           // "Fill Graphics"
inline constexpr UINT ID_SPLIT_GRAPH = 33057;             // "Split Graph"
inline constexpr UINT ID_SMOOTHING = 32842;               // "Smoothing(&S)"
inline constexpr UINT ID_SMOOTHING_SETTING = 32841;       // "Smoo&thing Setting(&T)"
inline constexpr UINT ID_SMOOTH_POLYLINE = 33085;         // "Smooth PolyLine"
inline constexpr UINT ID_MERGE_LINES = 33062;             // "Merge Lines"
inline constexpr UINT ID_OPPOSITE = 33025;                // "Opposite Direction"
inline constexpr UINT ID_DELETE_SUPERPOSITION = 33079;    // "Delete SuperPosition"
inline constexpr UINT ID_SORT = 32776;                    // "Sort(&O)"
// Process > Bitmap
inline constexpr UINT ID_ROTATE_ANTI = 33032;             // "90 degrees anti-clockwise rotation"
inline constexpr UINT ID_ROTATE_CLOCK = 33034;            // "90 degrees clockwise rotation"
inline constexpr UINT ID_ANTI_COLOR = 33037;              // "Anti-color bitmap"
inline constexpr UINT ID_VECTOR_BITMAP = 33054;           // "Vector bitmap"
inline constexpr UINT ID_EXTERNAL_FILTER = 33070;         // "External Filter"
inline constexpr UINT ID_INTERNAL_FILTER = 33071;         // "Internal Filter"
inline constexpr UINT ID_UN_FILTER = 33072;               // "Un_Filter"
inline constexpr UINT ID_CUT_MATERIAL = 33075;            // "Cut Material"

// ---- Layer
inline constexpr UINT ID_CUT_SETTING = 32813;             // "&Cut Setting(&C)"
inline constexpr UINT ID_ENGRAVE_SETTING = 32797;         // "&Engrave Setting(&E)"
inline constexpr UINT ID_BITMAP_SETTING = 33026;          // "Bitmap Setting(&B)"
inline constexpr UINT ID_DEFINE_AREA = 32971;             // "Define Engraving Area"
inline constexpr UINT ID_BATCH_DEFINE_AREA = 33094;       // "Batch Define Engraving Area"
inline constexpr UINT ID_RECT_AREA = 32970;               // "Define Rectangle Engraving Area"
inline constexpr UINT ID_POLY_AREA = 32890;               // "Define Polygon Engraving Area(&P)"
inline constexpr UINT ID_ENVELOPING_AREA = 32988;         // "Define Enveloping Engraving Area"
inline constexpr UINT ID_RELEASE_AREA = 32794;            // "Release Engraving Area(&E)"
inline constexpr UINT ID_AREA_TO_BMP = 33066;             // "EngraveAreaToBmp"
// Layer > Bridge Location
inline constexpr UINT ID_BRIDGE_1_2 = 32968;              // "1.2mm Bridge Location"
inline constexpr UINT ID_BRIDGE_3_0 = 32995;              // "3.0mm Bridge Location"
inline constexpr UINT ID_BRIDGE_5_0 = 32967;              // "5.0mm Bridge Location"
inline constexpr UINT ID_BRIDGE_OTHER = 33055;            // "Other"

// ---- Machine
inline constexpr UINT ID_JOB_DOWNLOAD = 33125;            // "Download"
inline constexpr UINT ID_JOB_PREVIEW = 32883;             // "Preview"
inline constexpr UINT ID_JOB_START = 32815;               // "Start"
inline constexpr UINT ID_JOB_RUN_SETTING = 32882;         // "Run Setting"
inline constexpr UINT ID_SYSTEM_TEST = 33139;             // "System Test"
inline constexpr UINT ID_SYSTEM_LOG = 33012;              // "System Log"
inline constexpr UINT ID_SPEED_DEBUG = 33045;             // "Speed debug"

// ---- Setting
inline constexpr UINT ID_SYSTEM_SETTING = 33018;          // "System Setting"
inline constexpr UINT ID_OPTIONS = 32884;                 // "Options(&O)"
inline constexpr UINT ID_GRID_SETTING = 32888;            // "Grid Setting(&G)"
inline constexpr UINT ID_FIRMWARE_UPGRADE = 33019;        // "Firmware &Upgrade"

// ---- Help
inline constexpr UINT ID_HELP_MANUAL = 32852;             // "User's Manual(&H)"

// ---- Toolbar buttons without a menu item
// The main toolbar's preview-speed slider.
inline constexpr UINT ID_PREVIEW_SLIDER = 33015;          // "Preview Speed"
// The run toolbar.
inline constexpr UINT ID_BUILD_MODEL = 32915;             // "Build Model"
inline constexpr UINT ID_AUTO_RUN = 32916;                // "Auto Run"
inline constexpr UINT ID_MANUAL_RUN = 32963;              // "Manual Run"
// The vision bar.
inline constexpr UINT ID_EMENDATION = 32976;              // "Emendation Setting"
inline constexpr UINT ID_MODEL_BUILDING = 32981;          // "Model Building Setting"
inline constexpr UINT ID_RUN_SETTING_W = 32984;           // "Run Setting" (vision)
// The colour toolbar: a colour each, none of its own, or one chosen.
inline constexpr UINT ID_COLOR_WHITE = 33002;             // 0xFFFFFF
inline constexpr UINT ID_COLOR_RED = 33003;               // 0x0000FF
inline constexpr UINT ID_COLOR_NONE = 33004;              // "Colour button without a colour of its own"
inline constexpr UINT ID_CHOOSE_COLOUR = 33005;           // the system colour dialog
inline constexpr UINT ID_COLOR_SILVER = 33006;            // 0xC0C0C0
inline constexpr UINT ID_COLOR_GREEN = 33007;             // 0x00FF00
inline constexpr UINT ID_COLOR_CYAN = 33008;              // 0xFFFF00
inline constexpr UINT ID_COLOR_MAGENTA = 33009;           // 0xFF00FF
inline constexpr UINT ID_COLOR_BLUE = 33010;              // 0xFF0000
inline constexpr UINT ID_COLOR_OLIVE = 33011;             // 0x008080

// ---- The view's pop-up menus
// Selection pop-up: Engrave > and LGP > repeat commands above.
// Debug pop-up.
inline constexpr UINT ID_DEBUG_OUTPUT_TO_FILE = 32823;    // "Output To File"
inline constexpr UINT ID_DEBUG_JOB_FILE = 32849;          // "Job File"
inline constexpr UINT ID_DEBUG_TRACE = 32824;             // "Trace"
inline constexpr UINT ID_BATCH_COLOR = 33058;             // "Batch color"
inline constexpr UINT ID_DEBUG_CHANGE_SETTINGS = 32836;   // "Change Settings"
inline constexpr UINT ID_DEBUG_OUTPUT_SETTINGS = 32818;   // "Output Settings"
inline constexpr UINT ID_DEBUG_TEST = 33041;              // "test"
inline constexpr UINT ID_DEBUG_TIME_TEST = 33088;         // "KE_TimeTest"
// Sorting pop-up.
inline constexpr UINT ID_ENTER_ORDINAL = 32829;           // "Enter Ordinal"
inline constexpr UINT ID_ENTER_GROUP = 32830;             // "Enter Group"
inline constexpr UINT ID_LEAVE_GROUP = 32831;             // "Leave Group"
inline constexpr UINT ID_START_CLICK_SORT = 32832;        // "Start Click Sorting"
inline constexpr UINT ID_END_CLICK_SORT = 32833;          // "End Click Sorting"
inline constexpr UINT ID_AUTO_SORT = 32953;               // "Auto Sort"
inline constexpr UINT ID_MOUSE_SORT = 32957;              // "Mouse Guided Sorting"
inline constexpr UINT ID_END_MOUSE_SORT = 32958;          // "End Mouse Guided Sorting"
inline constexpr UINT ID_OPTIMIZE_START = 32889;          // "Optimize Path Start"
inline constexpr UINT ID_COLOR_ORDER = 33048;             // "Color order"
