// The program's window resources: the main menu (128) with its
// accelerators, the eleven toolbars, and the dialog templates of the shell
// (about box 100, tuning dialog 161, wait box 264, attribute bar host 279).
// Registered once at start, before any window is made.
#pragma once

#include "orvex/res/command_ids.h"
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
inline constexpr ToolbarIds kMainToolbar{AFX_IDW_TOOLBAR, 128};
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

// Control ids of the shell's bars (the commands: orvex/res/command_ids.h).
inline constexpr UINT ID_CONSOLE_BAR = 113;
inline constexpr UINT ID_INDICATOR_130 = 130;

// The main toolbar's buttons in order (0 a separator); the last is the
// place of the preview-speed slider.
const std::vector<UINT>& mainToolbarButtons();

void registerWindowResources();
