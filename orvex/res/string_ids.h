// The string table's numbers by name: the messages, prompts, titles and
// list texts of orvex/res/strings.txt that the program looks up (message
// boxes, LoadString, AfxFormatString1). Each name says what its text says;
// the numbers are the table's and never change. The framework's own texts
// (AFX_IDS_APP_TITLE, AFX_IDS_IDLEMESSAGE) are named in
// platform/framework_ids.h.
#pragma once

#include "platform/framework_ids.h"
#include "platform/types.h"

// ---- Files and documents
inline constexpr UINT IDS_BITMAP_READ_ERROR = 63446;      // "Error when reading bitmap."
inline constexpr UINT IDS_FILE_NOT_EXIST = 63448;         // "File does not exist."
inline constexpr UINT IDS_JOB_FAILED = 63451;             // "Job failed because of %1"
inline constexpr UINT IDS_PATH_NOT_EXIST = 63469;         // "%1 does not exist."
inline constexpr UINT IDS_LIGHT_LENGTHS = 63475;          // "Length of Light_on: %dmm; ..."
inline constexpr UINT IDS_SAVE_MODIFIED = 63499;          // "File '%1' has been modified, ..."
inline constexpr UINT IDS_SAVE_WITH_NAME = 63500;         // "You cannot save with this name, ..."
inline constexpr UINT IDS_BITMAP_DEPTH = 63669;           // "Does not support more than %d-bit bitmap"
inline constexpr UINT IDS_FAIL_SAVE_VERSION = 63687;      // "Fail to save version"

// ---- The view and its commands
inline constexpr UINT IDS_IMPORT_FILE = 33065;            // "Import File" (status bar)
inline constexpr UINT IDS_RECT_NO_INTERSECT = 63455;      // "This rectangle cannot intersect with any graphics."
inline constexpr UINT IDS_OUTSIDE_BREADTH = 63482;        // "The graph is outside of breadth."
inline constexpr UINT IDS_CLOSEST_NODE = 63483;           // "The closest node is at (%.3f,%.3f)."
inline constexpr UINT IDS_NOT_ENGRAVE_AREA = 63486;       // "Some elements you selected cannot be defined ..."
inline constexpr UINT IDS_NEW_ORDINAL = 63495;            // "Please type in a new order number:"
inline constexpr UINT IDS_MM = 63513;                     // "mm"
inline constexpr UINT IDS_SAME_POINT = 63523;             // "Cannot be the same point"
inline constexpr UINT IDS_RELEASE_COMPOUND = 63676;       // "Please release compound first"

// ---- Layers and their presets
inline constexpr UINT IDS_PRESETS_FULL = 63492;           // "No more than 10 Preset Setting."
inline constexpr UINT IDS_CUT_PRESET_NAME = 63493;        // "Please type in a name for the Cutting parameter:"
inline constexpr UINT IDS_CUT_PRESET_USED = 63494;        // "This name is already used for Cutting parameter."
inline constexpr UINT IDS_CUT_POWER_MINIMUM = 63553;      // "When cutting power is lower than minimum energy, ..."
inline constexpr UINT IDS_ENGRAVE_POWER_MINIMUM = 63592;  // "Engraving energy is smaller than minimum energy, ..."
inline constexpr UINT IDS_FRAME_POWER_MINIMUM = 63659;    // "Frame energy is less than the minimum energy, ..."
inline constexpr UINT IDS_BASIC_SETTING = 63627;          // "Basic Setting"
inline constexpr UINT IDS_ADVANCED_SETTING = 63628;       // "Advanced Setting"
inline constexpr UINT IDS_COLUMN_DISPLAY = 63654;         // "Display"
inline constexpr UINT IDS_COLUMN_CUTTING = 63655;         // "cutting"
inline constexpr UINT IDS_COLUMN_COLOR = 63656;           // "Color"
inline constexpr UINT IDS_COLUMN_SPEED = 63657;           // "Speed"
inline constexpr UINT IDS_COLUMN_POWER = 63658;           // "power level(%)"
inline constexpr UINT IDS_COLUMN_PRECISION = 63666;       // "Precision"
inline constexpr UINT IDS_COLUMN_CUT_BORDER = 63670;      // "Cut border"
inline constexpr UINT IDS_COLUMN_REVERSE = 63672;         // "Reverse"
inline constexpr UINT IDS_COLUMN_NEGATIVE = 63673;        // "Negative"
inline constexpr UINT IDS_INPUT_NAME = 63686;             // "Please input name"
inline constexpr UINT IDS_NAME_EXISTED = 63690;           // "This name has existed"

// ---- Editing dialogs
inline constexpr UINT IDS_NOT_MORE_THAN_ZERO = 63593;     // "not more than zero!"
inline constexpr UINT IDS_PINHOLE_OUT_OF_HEIGHT = 63595;  // "The pinhole is out of the height of localized frame!"
inline constexpr UINT IDS_PINHOLE_OUT_OF_WIDTH = 63596;   // "The pinhole is out of the width of localized frame"
inline constexpr UINT IDS_ILLEGAL_CHARACTER = 63597;      // "Illegal character!"
inline constexpr UINT IDS_NO_SEPARATOR = 63602;           // "No separator!"
inline constexpr UINT IDS_INPUT_POSITIVE = 63653;         // "please input positive number"
inline constexpr UINT IDS_CONNECTION_LINE = 63568;        // "Line"
inline constexpr UINT IDS_CONNECTION_ROUND = 63569;       // "Round Corner"
inline constexpr UINT IDS_CONNECTION_EXTEND = 63570;      // "Extend"
inline constexpr UINT IDS_ADD_FONT = 63551;               // "Add Font..."
inline constexpr UINT IDS_FONT_SPACE_TOO_BIG = 63552;     // "Font space should be smaller than half of the font height."

// ---- Devices and the machine settings pages
inline constexpr UINT IDS_VALUE_BETWEEN = 63501;          // "The value you input must be between %d and %d."
inline constexpr UINT IDS_ENTER_ID = 63503;               // "Enter ID:"
inline constexpr UINT IDS_ID_USED = 63505;                // "This ID has been used."
inline constexpr UINT IDS_ID_EMPTY = 63506;               // "ID cannot be empty."
inline constexpr UINT IDS_LOAD_PARAMETER_FAILED = 63540;  // "Failed to load parameter."
inline constexpr UINT IDS_READ_SUCCESSFULLY = 63541;      // "Read successfully"
inline constexpr UINT IDS_DELETE_DEVICE = 63546;          // "Are you sure to delete the device?"
inline constexpr UINT IDS_RADIO_TUBE = 63588;             // "radio tube"
inline constexpr UINT IDS_GLASS_TUBE = 63589;             // "glass tube"
inline constexpr UINT IDS_MAX_POWER_BELOW_ORIGINAL = 63590; // "Maximal power should not be less than original power."
inline constexpr UINT IDS_TAB_DEVICE_INFO = 63629;        // "Device Info"
inline constexpr UINT IDS_TAB_BASIC = 63630;              // "Basic"
inline constexpr UINT IDS_TAB_COMMUNICATION = 63631;      // "Communication"
inline constexpr UINT IDS_TAB_LASER = 63632;              // "Laser"
inline constexpr UINT IDS_TAB_OPTION = 63633;             // "Option"
inline constexpr UINT IDS_TAB_MOTION = 63634;             // "Motion"
inline constexpr UINT IDS_TAB_OTHERS = 63635;             // "Others"
inline constexpr UINT IDS_TAB_FIRMWARE = 63636;           // "Firmware"
inline constexpr UINT IDS_RECOVER_DEFAULT = 63641;        // "Be sure to recover Windows default?"
inline constexpr UINT IDS_FRONT_LESS_THAN_BACK = 63652;   // "Frontal numerical value should be less than the posteriority"
inline constexpr UINT IDS_TABLE_EXISTED = 63677;          // "Table %s is existed"
inline constexpr UINT IDS_MODIFY_TABLE = 63678;           // "Please modify the table %s directly"
inline constexpr UINT IDS_NAME_TOO_LONG = 63679;          // "The name is too long"
inline constexpr UINT IDS_INPUT_TABLE_NAME = 63680;       // "Please input the table name"
inline constexpr UINT IDS_DIRECTION_POSITIVE = 63694;     // "Positive"
inline constexpr UINT IDS_DIRECTION_NEGATIVE = 63695;     // "Negative"
inline constexpr UINT IDS_PORT_AUTO = 63698;              // "Auto"
inline constexpr UINT IDS_KEY_START_SPEED = 63701;        // "Key Start Speed should be lower than Max. Start Speed!"

// ---- The controller link
inline constexpr UINT IDS_SOCKET_INIT_FAILED = 63514;     // "Winsock cannot be intialized!"
inline constexpr UINT IDS_SOCKET_CREATE_FAILED = 63515;   // "Can not create server socket!"
inline constexpr UINT IDS_INVALID_ADDRESS = 63516;        // "Invalid IP address!"
inline constexpr UINT IDS_CANNOT_CONNECT = 63517;         // "Can not connect to the server!"
inline constexpr UINT IDS_NOT_CONNECTED = 63518;          // "Can not connect to the server!"
inline constexpr UINT IDS_SEND_FAILED = 63519;            // "Error when sending data."
inline constexpr UINT IDS_SEND_FILE_FAILED = 63529;       // "Failed to send the file."
inline constexpr UINT IDS_PARAMETERS_MISMATCH = 63547;    // "The parameters of device do not match ..."
inline constexpr UINT IDS_CONNECTING = 63650;             // "network is connecting"
inline constexpr UINT IDS_SAVE_OFFLINE = 63662;           // "Whether to save as offline file?"

// ---- Running a job and the machine panel
inline constexpr UINT IDS_PROCESSING = 63521;             // "Processing..."
inline constexpr UINT IDS_OUTPUT = 63522;                 // "Output..."
inline constexpr UINT IDS_READING = 63530;                // "reading"
inline constexpr UINT IDS_CONSOLE = 63554;                // "Console"
inline constexpr UINT IDS_RETURN_ORIGIN = 63638;          // "Be sure to return the origin?"
inline constexpr UINT IDS_START_AUTO = 63642;             // "Auto"
inline constexpr UINT IDS_START_MANUAL = 63643;           // "Manual"
inline constexpr UINT IDS_START_SERIES = 63644;           // "Series"
inline constexpr UINT IDS_PROCESS_PLANE = 63645;          // "Plane"
inline constexpr UINT IDS_PROCESS_ROTATE = 63646;         // "Rotate"
inline constexpr UINT IDS_PROCESS_CAMERA = 63647;         // "Camera Process"
inline constexpr UINT IDS_ORIGIN_LOST = 63649;            // "origin message will lost after setting the origin"
inline constexpr UINT IDS_MODE_ERROR = 63660;             // "Processing mode error"
inline constexpr UINT IDS_CONTINUE_RUNNING = 63661;       // "Whether to continue running?"
inline constexpr UINT IDS_BITMAP_OVERLAP = 63671;         // "Bitmap staggered"
inline constexpr UINT IDS_AREA_OVERLAP = 63675;           // "EngraveArea Interlace"
inline constexpr UINT IDS_FILE_TIME = 63699;              // "File:%s,Time:(%s)"
inline constexpr UINT IDS_CUT_SPEED_OUT_OF_RANGE = 63509;     // "The speed (%d mm/min) out of range. ..."
inline constexpr UINT IDS_ENGRAVE_SPEED_OUT_OF_RANGE = 63510; // "The speed (%d mm/min) out of range. ..."
inline constexpr UINT IDS_SEND_SUCCESSFULLY = 63539;      // "Send successfully"

// ---- Smoothing levels (lists filled from the first to the last)
inline constexpr UINT IDS_SHARP_NONE = 63571;             // "None" .. "Most"
inline constexpr UINT IDS_SHARP_MOST = 63575;
inline constexpr UINT IDS_APPROX_VERY_GOOD = 63576;       // "Very good" .. "Normal"
inline constexpr UINT IDS_APPROX_NORMAL = 63578;

// ---- Focus test
inline constexpr UINT IDS_TESTED_OVER = 63621;            // "Data has completely tested over"
inline constexpr UINT IDS_EQUAL_VALUES = 63622;           // "Value of data can not be equal"
inline constexpr UINT IDS_USE_TEST_DATA = 63623;          // "Focus test have not be rectified, whether to use test data?"

// ---- Settings password
inline constexpr UINT IDS_PASSWORD_FILE = 63663;          // "code.txt"
inline constexpr UINT IDS_PASSWORD_ERROR = 63664;         // "Password Error!"
inline constexpr UINT IDS_PASSWORD_MISMATCH = 63665;      // "Enter a new password inconsistent"
inline constexpr UINT IDS_PASSWORD_NOT_SAVED = 63700;     // "The new password could not be saved (%1); ..."
inline constexpr UINT IDS_PASSWORD_EMPTY = 63740;         // "The password file %1 holds no password ..."

// ---- Light-guide plates
inline constexpr UINT IDS_LGP_GRID_SETTING = 63625;       // "Grid Setting"
inline constexpr UINT IDS_LGP_ENGRAVE_SETTING = 63667;    // "Engrave Setting"
inline constexpr UINT IDS_LGP_LASER_TIME = 63702;         // "(Laser time)"
inline constexpr UINT IDS_LGP_CURRENT = 63703;            // "(Current)"
inline constexpr UINT IDS_LGP_NEW_PROJECT = 63704;        // "New project name:"
inline constexpr UINT IDS_LGP_LINE_PROJECT_EXISTS = 63705; // "This project is existed, replace?"
inline constexpr UINT IDS_LGP_DELETE_PROJECT = 63706;     // "Are you sure you want to delete Project %s?"
inline constexpr UINT IDS_LGP_PROJECT_SAVED = 63707;      // "Project %s saved successfully"
inline constexpr UINT IDS_LGP_DOT_PROJECT_EXISTS = 63708; // "This project is existed, replace?"
