// Umbrella header of the window layer: windows, controls, dialogs, menus,
// frames, bars and the application object.
#pragma once

#include "platform/afx.h"
#include "platform/afx_format.h"
#include "platform/cmd_target.h"
#include "platform/dialog_hook.h"
#include "platform/document.h"
#include "platform/resources.h"
#include "platform/thread.h"
#include "platform/ui/bars.h"
#include "platform/ui/common_dialogs.h"
#include "platform/ui/controls.h"
#include "platform/ui/dialog.h"
#include "platform/ui/frame.h"
#include "platform/ui/menu.h"
#include "platform/ui/winapp.h"
#include "platform/ui/window.h"
