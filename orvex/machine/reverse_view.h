// The speed-curve chart (`CKReverseView`) without its window: up to four
// channels of unsigned 16-bit samples and the magnitude of the first two,
// plotted against the sample position (sample i at world x = 2 + 2i), with
// rulers, zoom by click, rubber band and the zoom-out command, scrolling, a
// cross-hair on the rulers and the world coordinates under the mouse.
// `paint` draws the whole client area through a CDC in device pixels, so the
// window and `renderChart`'s image are painted by the same code.
#pragma once

#include "orvex/machine/speed_chart.h"
#include "platform/pen.h"
#include "platform/types.h"

#include <cstdint>
#include <memory>
#include <vector>

class CDC;
class CImageDC;

class CKReverseView {
public:
    CKReverseView();

    // Channel colours: 1 white, 2 red, 3 green, 4 blue; magnitude yellow.
    static COLORREF channelColor(int channel);
    static COLORREF magnitudeColor();

    void setClientSize(int width, int height);
    int clientWidth() const { return m_iWidth; }
    int clientHeight() const { return m_iHeight; }

    // Channel 1 to 4 takes the samples (replacing what it held).
    void setChannel(int channel, std::vector<uint16_t> samples);
    const std::vector<uint16_t>& getChannel(int channel) const;
    void setChannelVisible(int channel, bool visible);
    bool isChannelVisible(int channel) const;
    void setMagnitudeVisible(bool visible) { m_bMagnitude = visible; }
    bool isMagnitudeVisible() const { return m_bMagnitude; }

    const CKChartRect& getDataRect() const { return m_chart.getDataRect(); }
    void setDataRect(const CKChartRect& rect) { m_chart.setDataRect(rect); }

    // Fits the data extent (the bars follow the model).
    void fitData();
    // False (a beep) when the zoom factor is below 0.05.
    bool zoomOut();
    void toggleZoomTool() { m_iMouseMode = m_iMouseMode == 0 ? 1 : 0; }
    int mouseMode() const { return m_iMouseMode; }
    // The cursor over client point (x, y): the zoom cursor (resource 142)
    // in mode 1 inside the client area, else 0 (the default cursor).
    static constexpr int ZOOM_CURSOR = 142;
    int cursorAt(int x, int y) const
    {
        return m_iMouseMode == 1 && x >= 0 && y >= 0 && x < m_iWidth && y < m_iHeight ? ZOOM_CURSOR : 0;
    }

    // A scroll request of a bar (SB_ codes; only the thumb's final position
    // counts): true when the view moved.
    bool scroll(bool horizontal, UINT code, int thumbPos);
    CKChartScroll horizontalScroll() const { return m_chart.horizontalScroll(); }
    CKChartScroll verticalScroll() const { return m_chart.verticalScroll(); }

    // Mouse in client points (y downwards). `mouseMove` keeps the point for
    // the cross-hair and computes the world coordinates; `leftButtonUp`
    // answers false when a zoom was refused (a beep).
    void leftButtonDown(int x, int y);
    void mouseMove(int x, int y);
    bool leftButtonUp(int x, int y);
    bool isDragging() const { return m_bDragging; }
    double worldX() const { return m_dWorldX; }
    double worldY() const { return m_dWorldY; }

    // The first paint fits the data extent.
    bool isFitPending() const { return m_bFitPending; }
    const CKSpeedChartModel& chart() const { return m_chart; }

    // Paints the client area: rulers, drawing area, data extent, curves,
    // the drag rectangle while dragging and the cross-hair.
    void paint(CDC& dc);

private:
    void drawRulers(CDC& dc);
    void drawCrossHair(CDC& dc);
    void polyline(CDC& dc, int pen, const std::vector<double>& ys);
    int devX(double u) const;
    int devY(double v) const;
    bool inCrossHairArea(int x, int y) const;

    CKSpeedChartModel m_chart;
    int m_iWidth = 0, m_iHeight = 0;
    bool m_bFitPending = true;
    std::vector<uint16_t> m_channel[4];
    bool m_bVisible[4] = {true, true, false, false};
    bool m_bMagnitude = false;
    int m_iMouseMode = 0;
    bool m_bDragging = false, m_bMoved = false, m_bReleased = false;
    int m_dragX = -1, m_dragY = -1, m_curX = -1, m_curY = -1;
    int m_mouseX = 0, m_mouseY = 0;
    double m_dWorldX = 0, m_dWorldY = 0;
    // Pens of a paint: black, channels 1 to 4, magnitude.
    enum { PEN_BLACK, PEN_MAGNITUDE = 5, PEN_COUNT };
    CPen m_pens[PEN_COUNT];
};

// The chart painted into an image of the client size (hard pixel edges):
// what the window shows and what a PNG is written from.
std::unique_ptr<CImageDC> renderChart(CKReverseView& view);
