// What the program's windows share: a picture as a wx bitmap, the program's
// cursors and the mouse flags of a wx mouse event.
#pragma once

// The platform's types first: its _T is the one the program's code uses.
#include "platform/types.h"

#include <wx/bitmap.h>
#include <wx/cursor.h>
#include <wx/event.h>

class CImageDC;

wxBitmap toBitmap(CImageDC& picture);
// A cursor resource of the program by id (-1 the wait cursor, -2 none, an
// unknown id the arrow).
wxCursor programCursor(int resourceId);
// MK_* flags of the buttons and keys held during a mouse event.
UINT wxMouseFlags(const wxMouseEvent& e);
