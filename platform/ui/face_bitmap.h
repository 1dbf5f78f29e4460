// The picture of a command's button face (toolbar buttons and the icons of
// dialog buttons share it): the desktop's standard picture, the drawn one
// at any size, or a lettered tile (see platform::ButtonFace).
#pragma once

#include "platform/cstring.h"
#include "platform/types.h"

#include <wx/bitmap.h>
#include <wx/bmpbndl.h>

namespace platform::ui {

// The picture at 16 pixels (24 on a display scaled by 1.5, and any size
// the bundle is asked for); `tip` gives the tile's letter without a face.
wxBitmapBundle buttonPicture(UINT id, const CString& tip);
// The picture at 16 x 16.
wxBitmap faceBitmap(UINT id);

} // namespace platform::ui
