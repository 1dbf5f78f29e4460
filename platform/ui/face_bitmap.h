// The 16 x 16 picture of a registered button face (toolbar buttons and the
// icons of dialog buttons share it).
#pragma once

#include "platform/types.h"

#include <wx/bitmap.h>

namespace platform::ui {

wxBitmap faceBitmap(UINT id);

} // namespace platform::ui
