// CKWxViewHost: the window side of a view (IKViewHost) over a wx window,
// shared by the main view's window (CKViewWnd) and the preview control's
// (CKViewCtrlWnd). It keeps the picture the view is painted into, shows it
// on the window, and answers the client size, scroll bars, timers, cursor
// and keys from the window. The window class owns the view and says how it
// paints (paintView) and which menus, status and attribute bar it has.
#pragma once

#include <memory>

#include "orvex/view/view_host.h"

class CImageDC;
class CWnd;

class CKWxViewHost : public IKViewHost {
public:
    ~CKWxViewHost() override;

    // The window's picture as last painted (for tests and screenshots).
    CImageDC* getPicture() const { return m_pPicture.get(); }
    // Paints the view into the picture now (made anew, white, when the
    // window's size changed); nothing while the window has no area.
    void paintPicture();

    // IKViewHost
    void getClientRect(RECT* rect) const override;
    CDC* getDC() override;
    void releaseDC(CDC* dc) override;
    void invalidate(bool erase) override;
    void updateWindow() override;
    void setScrollInfo(int bar, const SCROLLINFO& info, bool redraw) override;
    void showScrollBars() override;
    UINT_PTR setTimer(UINT_PTR id, UINT elapseMs) override;
    void killTimer(UINT_PTR id) override;
    void setCursor(int resourceId) override;
    bool getCursorPos(POINT* client) const override;
    bool screenToClient(POINT* point) const override;
    bool isShiftDown() const override;
    bool isCtrlDown() const override;
    void beep(UINT type) override;

protected:
    // The window the host answers for (the window class itself).
    explicit CKWxViewHost(CWnd* window);
    // Paints the view into the picture.
    virtual void paintView(CImageDC* picture) = 0;
    // Shows the picture on the window.
    void showPicture();

    std::unique_ptr<CImageDC> m_pPicture;
    // Where the last mouse message found the cursor; not known outside the
    // window, where the cursor is read from the system again.
    POINT m_ptMouse{0, 0};
    bool m_bMouseKnown = false;

private:
    CWnd* m_pHostWindow;
};
