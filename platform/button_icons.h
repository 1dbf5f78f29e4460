// Dialog buttons that show one of the program's icons instead of their
// text: registered per dialog template and control, the icon drawn from the
// button face registered under the icon's id (registerButtonFace).
#pragma once

#include "platform/types.h"

namespace platform {

void registerButtonIcon(UINT templateId, int controlId, UINT iconId);
// The icon of the template's control; 0 when it has none.
UINT findButtonIcon(UINT templateId, int controlId);

} // namespace platform
