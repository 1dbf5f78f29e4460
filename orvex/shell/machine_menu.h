// The main menu's "Machine" popup: the controller's System Log and the
// speed-curve dialog ("Speed debug"), for the current device.
#pragma once

#include "orvex/res/command_ids.h"
#include "platform/types.h"

// Adds the popup to the registered main menu (128), once; before the last
// popup (Help).
void registerMachineMenu();
