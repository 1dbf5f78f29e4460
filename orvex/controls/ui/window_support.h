// What the program's windows share: a picture as a wx bitmap, the program's
// cursors, the mouse flags of a wx mouse event and the scroll bars of a
// window.
#pragma once

// The platform's types first: its _T is the one the program's code uses.
#include "platform/types.h"

#include <wx/bitmap.h>
#include <wx/cursor.h>
#include <wx/event.h>

#include <functional>

class CImageDC;
class CWnd;

// The picture's pixels (of the part from (x0, y0), width by height) as a
// wx bitmap.
wxBitmap toBitmap(CImageDC& picture, int x0, int y0, int width, int height);
wxBitmap toBitmap(CImageDC& picture);
// A cursor resource of the program by id (-1 the wait cursor, -2 none, an
// unknown id the arrow).
wxCursor programCursor(int resourceId);
// MK_* flags of the buttons and keys held during a mouse event.
UINT wxMouseFlags(const wxMouseEvent& e);
// The scroll bar events of a window with scroll bars, bound for `owner`
// (see CWnd::BindWx): each reaches `scroll` with its scroll code (SB_LINEUP
// to SB_BOTTOM, SB_THUMBPOSITION when the thumb is let go and, with
// `thumbTrack`, SB_THUMBTRACK while it is dragged).
void bindWindowScrolls(CWnd& owner, wxWindow* window, std::function<void(wxScrollWinEvent&, UINT code)> scroll,
                       bool thumbTrack);
