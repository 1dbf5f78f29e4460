// CKDirectionBt: the arrow button window. A triangle pointing up, down,
// left or right, drawn from four pictures (normal, pressed, hovered,
// disabled) that the arrow model paints through CDC, built before the first
// drawing and again when the size or colours change; the pointer counts only
// inside the triangle. Pressing it tells the parent (1, direction) and
// releasing it, or leaving the shape while pressed, (0, 0).
#pragma once

#include "orvex/controls/colour_items.h"

#include <wx/window.h>

#include <memory>

class CImageDC;

class CKDirectionBt : public wxWindow {
public:
    // The colours of the four pictures; the machine panel's jog buttons.
    struct Colours {
        COLORREF normal = RGB(250, 207, 194);
        COLORREF pressed = RGB(0, 0, 255);
        COLORREF hover = RGB(0, 120, 0);
        COLORREF disabled = RGB(240, 240, 240);
    };

    // createButton: the button at the rectangle with its caption,
    // direction, border style (2: a two-pixel edge) and colours; `notify`
    // hears what the parent is told.
    CKDirectionBt(wxWindow* parent, int id, const CString& caption, const wxRect& rect, int direction,
                  int borderStyle, const Colours& colours, CKDirectionButton::Notify notify);
    ~CKDirectionBt() override;

    CKDirectionButton& model() { return m_model; }
    // The picture of a state (built on first use).
    CImageDC& picture(CKDirectionButton::State state);
    // The state whose picture is drawn now.
    CKDirectionButton::State shownState() const;

    bool Enable(bool enable = true) override;

private:
    void onPaint(wxPaintEvent& event);
    void buildPictures();
    void afterMouse();

    CKDirectionButton m_model;
    CString m_sCaption;
    Colours m_colours;
    std::unique_ptr<CImageDC> m_pictures[4];
    bool m_bRebuild = true;
};
