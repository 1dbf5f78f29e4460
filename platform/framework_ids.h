// The framework's own command and string ids: the File, Edit, View and Help
// commands every document program has, the standard bars' ids, and the
// framework's texts in the string table. The program's own ids are named
// beside its string table (orvex/res).
#pragma once

#include "platform/types.h"

// The standard bars.
inline constexpr UINT AFX_IDW_TOOLBAR = 0xE800;    // 59392
inline constexpr UINT AFX_IDW_STATUS_BAR = 0xE801; // 59393
inline constexpr UINT ID_SEPARATOR = 0;
// The application's title ("Orvex").
inline constexpr UINT AFX_IDS_APP_TITLE = 0xE000;  // 57344
// The status bar's text while no command prompt shows ("Ready").
inline constexpr UINT AFX_IDS_IDLEMESSAGE = 0xE001;  // 57345
inline constexpr UINT ID_FILE_NEW = 0xE100;        // 57600
inline constexpr UINT ID_FILE_OPEN = 0xE101;
inline constexpr UINT ID_FILE_CLOSE = 0xE102;
inline constexpr UINT ID_FILE_SAVE = 0xE103;
inline constexpr UINT ID_FILE_SAVE_AS = 0xE104;
inline constexpr UINT ID_FILE_MRU_FILE1 = 0xE110;
inline constexpr UINT ID_EDIT_COPY = 0xE122;       // 57634
inline constexpr UINT ID_EDIT_PASTE = 0xE125;      // 57637
inline constexpr UINT ID_EDIT_SELECT_ALL = 0xE12A; // 57642
inline constexpr UINT ID_EDIT_UNDO = 0xE12B;       // 57643
inline constexpr UINT ID_EDIT_REDO = 0xE12C;       // 57644
inline constexpr UINT ID_APP_ABOUT = 0xE140;       // 57664
inline constexpr UINT ID_APP_EXIT = 0xE141;
inline constexpr UINT ID_VIEW_TOOLBAR = 0xE800;
inline constexpr UINT ID_VIEW_STATUS_BAR = 0xE801;
