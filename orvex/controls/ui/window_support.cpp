// What the program's windows share (see window_support.h).
#include "orvex/controls/ui/window_support.h"

#include "orvex/res/cursor_resources.h"
#include "platform/dc_cairo.h"
#include "platform/resources.h"
#include "platform/scroll_info.h"
#include "platform/ui/window.h"

#include <wx/dcmemory.h>
#include <wx/image.h>
#include <wx/window.h>

#include <cstdint>
#include <cstring>

// The picture's pixels (of the part from (x0, y0), width by height) as a
// wx bitmap.
wxBitmap toBitmap(CImageDC& picture, int x0, int y0, int width, int height)
{
    // The wxImage takes three bytes a pixel in the order red, green, blue, with no padding between
    // rows, so one running pointer can fill it from start to end.
    wxImage image(width, height, false);
    int stride = 0;
    const unsigned char* rows = picture.GetPixelRows(stride);
    unsigned char* rgb = image.GetData();
    for (int y = 0; y < height && rows != nullptr; ++y) {
        // The source start is (y0 + y) whole strides plus four bytes for each skipped column: with
        // a stride of 400, x0 = 2 and y0 = 3, the first row begins at byte 3 * 400 + 8 = 1208.
        // Nothing here limits the part to the picture, so the caller must pass one that lies
        // inside it.
        const unsigned char* row = rows + static_cast<size_t>(y0 + y) * static_cast<size_t>(stride) +
                                   static_cast<size_t>(x0) * 4;
        for (int x = 0; x < width; ++x) {
            uint32_t word;
            // Copying the four bytes avoids reading them through a cast pointer. Red sits in bits
            // 16 to 23, green in 8 to 15 and blue in 0 to 7, so the word 0x00FF8000 gives 255,
            // 128, 0; the top byte is dropped.
            std::memcpy(&word, row + static_cast<size_t>(x) * 4, sizeof word);
            *rgb++ = static_cast<unsigned char>(word >> 16);
            *rgb++ = static_cast<unsigned char>(word >> 8);
            *rgb++ = static_cast<unsigned char>(word);
        }
    }
    return wxBitmap(image);
}

wxBitmap toBitmap(CImageDC& picture)
{
    return toBitmap(picture, 0, 0, picture.GetWidth(), picture.GetHeight());
}

namespace {

// One of the program's cursors drawn from its resource description.
wxCursor makeCursor(const CursorResource& r)
{
    wxBitmap bitmap(32, 32, 24);
    {
        // The inner block ends the DC's life before the bitmap is converted, because a bitmap must
        // not be read while a memory DC still has it selected.
        wxMemoryDC dc(bitmap);
        dc.SetBackground(*wxWHITE_BRUSH);
        dc.Clear();
        dc.SetPen(wxPen(*wxBLACK, 1));
        dc.SetBrush(*wxTRANSPARENT_BRUSH);
        // A double-ended arrow is a line with a circle of radius 2 at each end in place of arrow
        // heads.
        auto arrow = [&dc](int x0, int y0, int x1, int y1) {
            dc.DrawLine(x0, y0, x1, y1);
            dc.DrawCircle(x0, y0, 2);
            dc.DrawCircle(x1, y1, 2);
        };
        switch (r.figure) {
        case CursorFigure::Cross: dc.DrawLine(15, 3, 15, 28); dc.DrawLine(3, 15, 28, 15); break;
        case CursorFigure::Magnifier:
            dc.DrawCircle(12, 12, 9);
            dc.DrawLine(19, 19, 29, 29);
            dc.DrawLine(8, 12, 17, 12);
            // The lens already holds a horizontal stroke, a minus; the mark '+' adds the vertical
            // one that makes it a plus.
            if (r.mark == '+')
                dc.DrawLine(12, 8, 12, 17);
            break;
        case CursorFigure::Hourglass:
            dc.DrawLine(8, 4, 23, 4); dc.DrawLine(8, 27, 23, 27);
            dc.DrawLine(8, 4, 23, 27); dc.DrawLine(23, 4, 8, 27);
            break;
        case CursorFigure::ArrowsWE: arrow(3, 15, 28, 15); break;
        case CursorFigure::ArrowsNS: arrow(15, 3, 15, 28); break;
        case CursorFigure::ArrowsNWSE: arrow(5, 5, 26, 26); break;
        case CursorFigure::ArrowsNESW: arrow(26, 5, 5, 26); break;
        case CursorFigure::Rotate: dc.DrawArc(26, 15, 15, 4, 15, 15); dc.DrawCircle(26, 15, 2); break;
        case CursorFigure::Hand:
            dc.DrawRectangle(9, 12, 14, 14);
            // Four fingers, at x = 10, 14, 18 and 22, rise from the top edge of the palm.
            for (int x = 10; x < 23; x += 4)
                dc.DrawLine(x, 12, x, 5);
            break;
        case CursorFigure::Pen: dc.DrawLine(2, 29, 20, 11); dc.DrawLine(5, 29, 22, 13); break;
        case CursorFigure::Node: dc.DrawLine(2, 2, 14, 20); dc.DrawLine(2, 2, 20, 12); dc.DrawRectangle(20, 20, 7, 7); break;
        case CursorFigure::Bridge: dc.DrawLine(3, 20, 12, 20); dc.DrawLine(19, 20, 28, 20); dc.DrawArc(19, 20, 12, 20, 15, 20); break;
        }
        // The magnifier has used its mark above, so it gets no letter. The cast to unsigned char
        // keeps a mark above 127 from turning into a negative character code.
        if (r.mark != 0 && r.figure != CursorFigure::Magnifier) {
            dc.SetFont(wxFont(wxFontInfo(9)));
            dc.DrawText(wxString(wxUniChar(static_cast<unsigned char>(r.mark))), 20, 0);
        }
    }
    wxImage image = bitmap.ConvertToImage();
    // The background was cleared to white, so making white the mask colour leaves only the strokes
    // visible.
    image.SetMaskColour(255, 255, 255);
    // The hot spot travels as image options and must be set before the wxCursor is built from the
    // image, which reads them then.
    image.SetOption(wxIMAGE_OPTION_CUR_HOTSPOT_X, r.hotX);
    image.SetOption(wxIMAGE_OPTION_CUR_HOTSPOT_Y, r.hotY);
    return wxCursor(image);
}

}  // namespace

// The two negative ids are settled before the table is searched. No cursor is kept here, so a
// resource cursor is drawn anew on each call.
wxCursor programCursor(int resourceId)
{
    if (resourceId == -1)
        return wxCursor(wxCURSOR_WAIT);
    if (resourceId == -2)
        return wxCursor(wxCURSOR_BLANK);
    if (const CursorResource* r = findCursorResource(resourceId))
        return makeCursor(*r);
    return wxCursor(wxCURSOR_ARROW);
}

// The bits are independent and are joined by OR: the left button with Ctrl held gives MK_LBUTTON |
// MK_CONTROL, 1 + 8 = 9, and nothing held gives 0.
UINT wxMouseFlags(const wxMouseEvent& e)
{
    UINT flags = 0;
    if (e.LeftIsDown())
        flags |= MK_LBUTTON;
    if (e.RightIsDown())
        flags |= MK_RBUTTON;
    if (e.MiddleIsDown())
        flags |= MK_MBUTTON;
    if (e.ShiftDown())
        flags |= MK_SHIFT;
    if (e.ControlDown())
        flags |= MK_CONTROL;
    return flags;
}

void bindWindowScrolls(CWnd& owner, wxWindow* window, std::function<void(wxScrollWinEvent&, UINT code)> scroll,
                       bool thumbTrack)
{
    const std::pair<wxEventTypeTag<wxScrollWinEvent>, UINT> codes[] = {{wxEVT_SCROLLWIN_LINEUP, SB_LINEUP},
                                                                       {wxEVT_SCROLLWIN_LINEDOWN, SB_LINEDOWN},
                                                                       {wxEVT_SCROLLWIN_PAGEUP, SB_PAGEUP},
                                                                       {wxEVT_SCROLLWIN_PAGEDOWN, SB_PAGEDOWN},
                                                                       {wxEVT_SCROLLWIN_TOP, SB_TOP},
                                                                       {wxEVT_SCROLLWIN_BOTTOM, SB_BOTTOM},
                                                                       {wxEVT_SCROLLWIN_THUMBRELEASE, SB_THUMBPOSITION},
                                                                       {wxEVT_SCROLLWIN_THUMBTRACK, SB_THUMBTRACK}};
    for (const auto& [type, code] : codes) {
        // Without thumbTrack the drag events stay unbound, so the callback hears of the thumb only
        // once it is let go.
        if (code == SB_THUMBTRACK && !thumbTrack)
            continue;
        // The handler holds its own copy of scroll, because the parameter is gone by the time
        // events arrive. The code is captured by an initializer since C++17 does not let a lambda
        // capture a structured binding by its name alone.
        owner.BindWx(window, type, [scroll, code = code](wxScrollWinEvent& e) { scroll(e, code); });
    }
}
