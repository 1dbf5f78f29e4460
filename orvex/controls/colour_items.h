// The owner-drawn colour items: the swatches of the user's cut-layer
// colours (CKLayersCtrl) and the items of the colour combo and list boxes
// (CKColorComboBox, CKColorListBox), drawn through CDC; and the arrow
// button's triangle (CKDirectionBt): its shape, its four state pictures and
// the press and release it reports as message 1129.
#pragma once

#include "platform/cstring.h"
#include "platform/font.h"
#include "platform/types.h"

#include <functional>

class CDC;

struct ColourItemRect {
    int left = 0, top = 0, right = 0, bottom = 0;
};

// A cut-layer colour swatch: filled with the colour; a selected one gets a
// black frame two pixels wide one pixel inside the item.
void drawLayerSwatch(CDC& dc, const ColourItemRect& item, COLORREF colour, bool selected);
// A colour combo or list item: filled with the colour; a selected one gets
// a dotted focus frame.
void drawColourItem(CDC& dc, const ColourItemRect& item, COLORREF colour, bool selected);
// The height of a colour item: twice its text's while the item's data still
// holds the text, else 20 pixels.
int colourItemHeight(bool dataHoldsText, int textHeight);

// The arrow button.
class CKDirectionButton {
public:
    static constexpr UINT PRESS_MESSAGE = 1129;
    enum Direction { UP = 0, DOWN = 1, LEFT = 2, RIGHT = 3 };
    enum State { NORMAL, PRESSED, HOVERED, DISABLED };

    // The parent hears (1, direction) on a press and (0, 0) on a release.
    using Notify = std::function<void(int first, int second)>;
    CKDirectionButton(int direction, int width, int height, Notify notify);

    // The triangle's corners in the client rectangle.
    void corners(int x[3], int y[3]) const;
    // In the region's bounding box and in the triangle.
    bool contains(int x, int y) const;
    void buttonDown(int x, int y);
    void mouseMove(int x, int y);
    void buttonUp(int x, int y);
    bool isPressed() const { return m_bPressed; }
    bool isHovered() const { return m_bHovered; }
    bool hasCapture() const { return m_bCaptured; }
    // The picture drawn for the button's state.
    State stateToDraw(bool enabled) const;
    // One state's picture: black, the triangle in the state's colour, the
    // caption in the font (none without one) and the edge (raised, or
    // sunken when pressed). The caption is centred on the triangle's centre
    // and bottom-aligned half its height below it, in the button-text
    // colour, moved right and down by the border style when pressed; the
    // disabled picture draws it in the highlight colour one pixel right and
    // down and then in the shadow colour.
    //
    // The edge is made of bands: a band is the triangle minus the triangle
    // moved by (d, d), d = 1 or 2 giving the top-left bands and -1 or -2 the
    // bottom-right ones. Raised: with border style 2 the two-pixel bands in
    // highlight (top-left) and shadow (bottom-right) first; then the
    // one-pixel bands in the 3-D light colour (highlight with border style
    // 1) and dark shadow. Sunken: with border style 2 the two-pixel bands in
    // dark shadow and 3-D light first; then the one-pixel bands in shadow
    // (dark shadow with border style 1) and highlight.
    void drawState(CDC& dc, State state, COLORREF face, const CString& caption = CString(),
                   HFONT font = nullptr) const;

    int m_iBorderStyle = 1;

private:
    // Fills the points of the band of offset d, pixel by pixel.
    void fillBand(CDC& dc, int d, COLORREF colour) const;
    void fillRegion(CDC& dc, COLORREF colour) const;
    void drawEdge(CDC& dc, bool sunken) const;

    int m_iDirection;
    int m_iWidth;
    int m_iHeight;
    Notify m_Notify;
    bool m_bPressed = false;
    bool m_bHovered = false;
    bool m_bCaptured = false;
};
