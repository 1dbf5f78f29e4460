// What the "Console" bar does without its window: the bus numbers it hands
// to the machine panel, and the vertical scrolling of the container that
// holds the panel when the bar is shorter than the panel.
#pragma once

class CKTabFacePlateModel;

// The bar's bus handler: 1124 to 1127 press the jog of direction 0 to 3
// (window message 1129, wparam 1), 1128 releases it (wparam 0, lparam 0),
// 1130 reloads the current device into the panel; other numbers do
// nothing. Answers whether the number did something.
bool forwardConsoleBus(int id, CKTabFacePlateModel* plate);

// The container's scrolling along one axis: offsets in pixels, page and
// position in percent of the panel's extent. The vertical scrolling starts
// at an offset of 1, the horizontal one at 0. The offset never passes the
// panel's end: at most the panel's extent less the container's, so the
// last step and the thumb at the end of the bar show the panel's far edge
// at the container's edge, never an empty container.
class CKPanelScroll {
public:
    explicit CKPanelScroll(int startOffset = 1) : m_iOffset(startOffset) {}
    // The container was placed: its height and the panel's height.
    void layout(int containerHeight, int panelHeight);
    void lineUp();
    void lineDown();
    void pageUp();
    void pageDown();
    // The position the scroll bar reports while its thumb is dragged.
    void thumb(int position);
    // The mouse wheel: one line a notch, down for negative notches.
    void wheel(int notches);

    void setFloating(bool floating) { m_bFloating = floating; }
    int offset() const { return m_iOffset; }
    // Where the panel's top goes in the container.
    int panelY() const { return -m_iOffset; }
    int page() const { return m_iPage; }
    int position() const { return m_iPos; }
    bool barShown() const { return m_bBar; }
    int panelHeight() const { return m_iPanel; }

private:
    void updatePosition();
    int maxOffset() const;

    int m_iOffset;
    int m_iPanel = 0;  // the scrolled extent
    int m_iClient = 0;
    int m_iPage = 0;
    int m_iPos = 0;
    bool m_bBar = false;
    bool m_bFloating = false;
};
