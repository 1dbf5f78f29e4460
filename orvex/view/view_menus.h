// The main view's context menus as menu resources: 381 ("RBUTTON", the edit
// menu), 168 ("Debug...") and 159 ("order", the ordering mode's menu).
// Their first pop-up is what the view tracks. Registered once, by the first
// view made.
#pragma once

#include <vector>

#include "orvex/view/view_host.h"
#include "platform/types.h"

void registerViewMenus();
// The command ids of a context menu's first pop-up that the state enables,
// in menu order (sub-menus walked in place).
std::vector<UINT> enabledPopupItems(UINT menuId, const CKPopupState& state);
