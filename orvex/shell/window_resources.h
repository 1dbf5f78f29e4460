// The program's window resources: the main menu (128) with its
// accelerators, the eleven toolbars, and the dialog templates of the shell
// (about box 100, tuning dialog 161, wait box 264, attribute bar host 279).
// Registered once at start, before any window is made.
#pragma once

#include "platform/types.h"

#include <vector>

// Resource and control ids of the shell.
inline constexpr UINT IDR_MAINFRAME = 128;
inline constexpr UINT IDR_ORVEXTYPE = 273;
inline constexpr UINT IDD_ABOUTBOX = 100;
inline constexpr UINT IDD_SETTING = 161;
inline constexpr UINT IDD_WAIT = 264;
inline constexpr UINT IDD_ELE_ATTRIBUTE = 279;

// The toolbars: control id, toolbar resource.
struct ToolbarIds {
    UINT control;
    UINT resource;
};
inline constexpr ToolbarIds kMainToolbar{59392, 128};
inline constexpr ToolbarIds kDrawToolbar{108, 201};
inline constexpr ToolbarIds kNodeToolbar{109, 223};
inline constexpr ToolbarIds kAlignToolbar{106, 199};
inline constexpr ToolbarIds kLgpToolbar{103, 348};
inline constexpr ToolbarIds kRunToolbar{107, 214};
inline constexpr ToolbarIds kEngraveToolbar{114, 244};
inline constexpr ToolbarIds kBridgeToolbar{112, 245};
inline constexpr ToolbarIds kVisionToolbar{169, 251};
inline constexpr ToolbarIds kColorToolbar{110, 293};
inline constexpr ToolbarIds kBitmapToolbar{115, 326};

// Commands of the shell.
inline constexpr UINT ID_HELP_MANUAL = 32852;
inline constexpr UINT ID_OPTIONS = 32884;
inline constexpr UINT ID_GRID_SETTING = 32888;
inline constexpr UINT ID_SYSTEM_SETTING = 33018;
inline constexpr UINT ID_FIRMWARE_UPGRADE = 33019;
inline constexpr UINT ID_PREVIEW_SLIDER = 33015;
inline constexpr UINT ID_VIEW_DRAW_BAR = 32909;
inline constexpr UINT ID_VIEW_NODE_BAR = 32934;
inline constexpr UINT ID_VIEW_ALIGN_BAR = 32907;
inline constexpr UINT ID_VIEW_LGP_BAR = 33104;
inline constexpr UINT ID_VIEW_ENGRAVE_BAR = 32969;
inline constexpr UINT ID_VIEW_BRIDGE_BAR = 32974;
inline constexpr UINT ID_VIEW_VISION_BAR = 32920;
inline constexpr UINT ID_VIEW_COLOR_BAR = 33017;
inline constexpr UINT ID_VIEW_BITMAP_BAR = 33038;
inline constexpr UINT ID_VIEW_CONSOLE = 32952;
inline constexpr UINT ID_VIEW_ATTRIBUTE_BAR = 32999;
inline constexpr UINT ID_CONSOLE_BAR = 113;
inline constexpr UINT ID_INDICATOR_130 = 130;

// The main toolbar's buttons in order (0 a separator); the last is the
// place of the preview-speed slider.
const std::vector<UINT>& mainToolbarButtons();

void registerWindowResources();
