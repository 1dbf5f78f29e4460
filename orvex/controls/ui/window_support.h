// What the program's windows share: a picture as a wx bitmap, the program's
// cursors and the mouse flags of a wx mouse event.
#pragma once

// The platform's types first: its _T is the one the program's code uses.
#include "platform/types.h"

#include <wx/bitmap.h>
#include <wx/cursor.h>
#include <wx/event.h>

class CImageDC;

// The picture's pixels (of the part from (x0, y0), width by height) as a
// wx bitmap.
wxBitmap toBitmap(CImageDC& picture, int x0, int y0, int width, int height);
wxBitmap toBitmap(CImageDC& picture);
// A cursor resource of the program by id (-1 the wait cursor, -2 none, an
// unknown id the arrow).
wxCursor programCursor(int resourceId);
// MK_* flags of the buttons and keys held during a mouse event.
UINT wxMouseFlags(const wxMouseEvent& e);
