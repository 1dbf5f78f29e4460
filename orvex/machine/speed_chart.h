// The arithmetic of the speed-curve chart without its window: fitting a
// world rectangle into the drawing area, the scroll bars' pages and
// positions, zooming by click, drag and the zoom-out command, the rulers'
// 1-2-5 step and mark lengths, and the magnitude curve. Logical
// coordinates have their origin at the client area's bottom-left corner
// with y growing upwards; the drawing area leaves a 20-pixel ruler strip at
// the left and at the bottom. World to logical is a pure scale (the zoom
// factor) with offsets.
#pragma once

#include <cstdint>

struct CKChartRect {
    double left = 0, top = 0, right = 1000, bottom = 1000;
};

struct CKChartScroll {
    int page = 0;
    int pos = 0;
};

class CKSpeedChartModel {
public:
    static constexpr int RULER = 20;
    static constexpr double MAX_ZOOM = 100;
    static constexpr double MIN_ZOOM_OUT = 0.05;

    void setClientSize(int width, int height)
    {
        m_iWidth = width;
        m_iHeight = height;
    }
    void setDataRect(const CKChartRect& rect) { m_data = rect; }
    const CKChartRect& getDataRect() const { return m_data; }

    // Fits the world rectangle into the drawing area (nothing for one
    // smaller than 0.0001 both ways).
    void fitRect(const CKChartRect& world);
    void fitData() { fitRect(m_data); }

    double scale() const { return m_dScale; }
    double x0() const { return m_dX0; }
    double y0() const { return m_dY0; }
    double toLogicalX(double x) const { return m_dX0 + m_dScale * x; }
    double toLogicalY(double y) const { return m_dY0 + m_dScale * y; }
    double toWorldX(double u) const { return (u - m_dX0) / m_dScale; }
    double toWorldY(double v) const { return (v - m_dY0) / m_dScale; }

    // The bars' pages and positions (range 0 to 100).
    CKChartScroll horizontalScroll() const;
    CKChartScroll verticalScroll() const;

    // Zoom by the mouse in client points (y downwards): a drag of more than
    // 3 pixels both ways fits its rectangle, anything else doubles the zoom
    // about the point. False (a beep) when the zoom is already above 100.
    bool zoomByMouse(int x1, int y1, int x2, int y2);
    // Halves the zoom about the client area's centre; false (a beep) below 0.05.
    bool zoomOut();
    // A scroll bar's request (SB_ codes; only the thumb's final position
    // counts, with `thumbPos` 0 to 100): true when the view moved. Line and
    // page steps move only while the extent (the data grown by half its
    // size each way) reaches past the drawing area in that direction.
    bool scroll(bool horizontal, unsigned code, int thumbPos);

    // The ruler step for a zoom factor and a mark's length.
    static double rulerStep(double zoom);
    static int markLength(double x, double step);
    static double floorToStep(double x, double step);
    // The magnitude of channels 1 and 2.
    static double magnitude(uint16_t ch1, uint16_t ch2);

private:
    struct Extent {
        double left, right, lower, upper;
    };
    Extent scrollExtent() const;
    void zoomAbout(double u, double v, double factor);

    int m_iWidth = 0, m_iHeight = 0;
    CKChartRect m_data;
    double m_dScale = 1, m_dX0 = 0, m_dY0 = 0;
};
