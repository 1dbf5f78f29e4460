// The arrow button window (see direction_bt.h).
#include "orvex/controls/ui/direction_bt.h"

#include "platform/dc_cairo.h"
#include "platform/ui/wx_support.h"

#include <wx/dcclient.h>
#include <wx/region.h>

// Passes mouse events to the arrow model and draws the picture for the state the model reports.
// After a press, move, release or leave, afterMouse brings the window's mouse capture in line with
// the model's and asks for a repaint. Painting builds the four pictures on first use and clips the
// chosen one to the model's triangle.
CKDirectionBt::CKDirectionBt(wxWindow* parent, int id, const CString& caption, const wxRect& rect, int direction,
                             int borderStyle, const Colours& colours, CKDirectionButton::Notify notify)
    : wxWindow(parent, id, rect.GetPosition(), rect.GetSize(), wxBORDER_NONE),
      m_model(direction, rect.width, rect.height, std::move(notify)), m_sCaption(caption), m_colours(colours)
{
    m_model.m_iBorderStyle = borderStyle;
    // The whole window is painted: nothing to erase first.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, &CKDirectionBt::onPaint, this);
    auto press = [this](wxMouseEvent& e) {
        if (!m_model.contains(e.GetX(), e.GetY()))
            return;
        m_model.buttonDown(e.GetX(), e.GetY());
        afterMouse();
    };
    Bind(wxEVT_LEFT_DOWN, press);
    // A double click presses again, so quick clicks each press.
    Bind(wxEVT_LEFT_DCLICK, press);
    Bind(wxEVT_MOTION, [this](wxMouseEvent& e) {
        m_model.mouseMove(e.GetX(), e.GetY());
        afterMouse();
    });
    Bind(wxEVT_LEFT_UP, [this](wxMouseEvent& e) {
        // A release that belongs to no press of this button is not passed on.
        if (!m_model.isPressed() && !m_model.hasCapture())
            return;
        m_model.buttonUp(e.GetX(), e.GetY());
        afterMouse();
    });
    Bind(wxEVT_LEAVE_WINDOW, [this](wxMouseEvent&) {
        // With the capture held, motion events still arrive from outside the window, so the model
        // follows the pointer through those.
        if (HasCapture())
            return;
        // (-1, -1) lies outside the client area, so the model sees the pointer as gone.
        m_model.mouseMove(-1, -1);
        afterMouse();
    });
    Bind(wxEVT_MOUSE_CAPTURE_LOST, [this](wxMouseCaptureLostEvent&) {
        // The capture is already gone here, so this only repaints; afterMouse could try to take it
        // again.
        m_model.mouseMove(-1, -1);
        Refresh(false);
    });
}

CKDirectionBt::~CKDirectionBt()
{
    // wxWidgets requires a window to give up the mouse capture before it is destroyed.
    if (HasCapture())
        ReleaseMouse();
}

bool CKDirectionBt::Enable(bool enable)
{
    const bool changed = wxWindow::Enable(enable);
    Refresh(false);
    return changed;
}

// The window holds the capture exactly while the model does.
void CKDirectionBt::afterMouse()
{
    if (m_model.hasCapture() && !HasCapture())
        CaptureMouse();
    else if (!m_model.hasCapture() && HasCapture())
        ReleaseMouse();
    Refresh(false);
}

CImageDC& CKDirectionBt::picture(CKDirectionButton::State state)
{
    if (m_bRebuild)
        buildPictures();
    return *m_pictures[state];
}

CKDirectionButton::State CKDirectionBt::shownState() const
{
    return m_model.stateToDraw(IsEnabled());
}

void CKDirectionBt::buildPictures()
{
    const wxSize size = GetClientSize();
    const COLORREF faces[4] = {m_colours.normal, m_colours.pressed, m_colours.hover, m_colours.disabled};
    // The caption in the parent's font.
    LOGFONTW font{};
    // A negative lfHeight asks for the character height without internal leading: a pixel size of
    // 13 gives -13.
    font.lfHeight = -GetParent()->GetFont().GetPixelSize().y;
    const std::wstring face = GetParent()->GetFont().GetFaceName().ToStdWstring();
    // At most LF_FACESIZE - 1 characters are copied, so the last element of the zeroed struct
    // still ends a long name.
    wcsncpy(font.lfFaceName, face.c_str(), LF_FACESIZE - 1);
    HFONT hFont = m_sCaption.IsEmpty() ? nullptr : CreateFontIndirectW(&font);
    for (int s = 0; s < 4; ++s) {
        // The State values index both faces and m_pictures, so the order of the colours must
        // follow that enum.
        m_pictures[s] = std::make_unique<CImageDC>(size.x, size.y, 0);
        m_model.drawState(*m_pictures[s], static_cast<CKDirectionButton::State>(s), faces[s], m_sCaption, hFont);
    }
    if (hFont != nullptr)
        DeleteObject(hFont);
    m_bRebuild = false;
}

void CKDirectionBt::onPaint(wxPaintEvent&)
{
    wxPaintDC dc(this);
    // Outside the triangle the parent shows through.
    dc.SetBackground(wxBrush(GetParent()->GetBackgroundColour()));
    // Clearing comes before the clipping, so the parent's colour also reaches the corners outside
    // the triangle.
    dc.Clear();
    int x[3], y[3];
    m_model.corners(x, y);
    const wxPoint points[3] = {{x[0], y[0]}, {x[1], y[1]}, {x[2], y[2]}};
    dc.SetDeviceClippingRegion(wxRegion(3, points));
    dc.DrawBitmap(platform::ui::imageBitmap(picture(shownState())), 0, 0);
}
