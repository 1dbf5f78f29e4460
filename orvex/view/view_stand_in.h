// CKImageViewHost: a window stand-in for the main view without a display.
// Its client area is W x H pixels and its picture an image in memory; it
// keeps what the view asked of the window (beeps, timers, scroll bars,
// repaint requests, status texts), so that tests and the developers' tool
// can drive the view and look at it.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "orvex/view/view_host.h"

class CImageDC;
class CKView;

class CKImageViewHost : public IKViewHost {
public:
    CKImageViewHost(int width, int height);
    ~CKImageViewHost() override;

    void setView(CKView* view) { m_pView = view; }
    // Another window's paint (the preview control's) instead of a view's.
    void setPainter(std::function<void(CDC*)> painter) { m_painter = std::move(painter); }
    // A new client size; the picture is made anew (white).
    void resize(int width, int height);
    // The view's paint into the picture (as a paint message does); clears
    // the repaint request.
    void paint();
    CImageDC* getPicture() const { return m_pPicture.get(); }
    int getWidth() const { return m_iWidth; }
    int getHeight() const { return m_iHeight; }

    // What happened since the last takeEvents: "beep", "timer set ID MS",
    // "timer kill ID", "popup MENU IDS" lines.
    std::vector<std::string> takeEvents();
    void addEvent(const std::string& event) { m_events.push_back(event); }
    bool isInvalidated() const { return m_bInvalid; }
    int getBeepCount() const { return m_iBeeps; }
    const SCROLLINFO& getScrollInfo(int bar) const { return bar == SB_VERT ? m_vScroll : m_hScroll; }
    bool areScrollBarsShown() const { return m_bBarsShown; }
    void setCursorPos(POINT p) { m_ptCursor = p; }
    void setKeys(bool shift, bool ctrl)
    {
        m_bShift = shift;
        m_bCtrl = ctrl;
    }
    int getCursor() const { return m_iCursor; }
    const CString& getStatusText() const { return m_sStatus; }
    int getDCsOut() const { return m_iDCsOut; }

    // IKViewHost
    void getClientRect(RECT* rect) const override;
    CDC* getDC() override;
    void releaseDC(CDC* dc) override;
    void invalidate(bool erase) override;
    void updateWindow() override;
    void setScrollInfo(int bar, const SCROLLINFO& info, bool redraw) override;
    void showScrollBars() override { m_bBarsShown = true; }
    UINT_PTR setTimer(UINT_PTR id, UINT elapseMs) override;
    void killTimer(UINT_PTR id) override;
    void setCursor(int resourceId) override { m_iCursor = resourceId; }
    bool getCursorPos(POINT* client) const override;
    bool screenToClient(POINT* /*point*/) const override { return true; }
    bool isShiftDown() const override { return m_bShift; }
    bool isCtrlDown() const override { return m_bCtrl; }
    void beep(UINT type) override;
    // Records "popup MENU ID,..." (the enabled items in menu order) and
    // answers the next queued choice (0, none, when nothing is queued).
    int trackPopupMenu(UINT menuId, int subMenu, POINT client, const CKPopupState& state) override;
    void setStatusText(int /*pane*/, const CString& text) override { m_sStatus = text; }
    void refreshAttributeBar(CKDoc* /*doc*/) override { ++m_iAttributeRefreshes; }

    int m_iAttributeRefreshes = 0;
    std::vector<int> m_popupAnswers;

private:
    CKView* m_pView = nullptr;
    std::function<void(CDC*)> m_painter;
    std::unique_ptr<CImageDC> m_pPicture;
    int m_iWidth = 0;
    int m_iHeight = 0;
    std::vector<std::string> m_events;
    bool m_bInvalid = false;
    int m_iBeeps = 0;
    SCROLLINFO m_hScroll;
    SCROLLINFO m_vScroll;
    bool m_bBarsShown = false;
    POINT m_ptCursor{0, 0};
    bool m_bShift = false;
    bool m_bCtrl = false;
    int m_iCursor = 0;
    CString m_sStatus;
    int m_iDCsOut = 0;
};
