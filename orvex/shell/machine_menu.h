// The main menu's "Machine" popup: the controller's System Log and the
// speed-curve dialog ("Speed debug"), for the current device.
#pragma once

#include "platform/types.h"

inline constexpr UINT ID_SYSTEM_LOG = 33012;
inline constexpr UINT ID_SPEED_DEBUG = 33045;

// Adds the popup to the registered main menu (128), once; before the last
// popup (Help).
void registerMachineMenu();
