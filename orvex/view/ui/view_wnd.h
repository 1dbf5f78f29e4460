// CKViewWnd: the main view's window, the view class the document template
// registers. It owns the view (CKView, orvex/view/view.h), is its window
// (IKViewHost) and passes every message and command through to it: the
// view's own handlers first, then the document's.
#pragma once

#include <memory>

#include "orvex/view/view.h"
#include "orvex/view/view_host.h"
#include "platform/ui/frame.h"

class CImageDC;
class CKViewWndHooks;
class CKViewWndJobHooks;

class CKViewWnd : public CView, public IKViewHost {
    DECLARE_DYNCREATE(CKViewWnd)
public:
    CKViewWnd();
    ~CKViewWnd() override;

    // A window with both scroll bars inside the frame; the view is made on
    // the document, the application's settings and its bus.
    BOOL Create(CFrameWnd* frame, CCreateContext* context) override;
    void OnDraw(CDC* pDC) override;
    BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, void* pHandlerInfo) override;

    CKView* getView() const { return m_pView.get(); }
    void OnTimer(UINT_PTR id) override;
    // The window's picture as last painted (for tests and screenshots).
    CImageDC* getPicture() const { return m_pPicture.get(); }
    // Paints the view into the picture now (made anew when the window's
    // size changed).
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
    int trackPopupMenu(UINT menuId, int subMenu, POINT client, const CKPopupState& state) override;
    void setStatusText(int pane, const CString& text) override;
    void refreshAttributeBar(CKDoc* doc) override;

    // Puts a part of a picture of the client area's size onto the window at
    // once (a job drawn live into the view).
    void showPicturePart(CImageDC& picture, const RECT& part);
    // The picture a job draws into live (null: none); repaints show it
    // instead of the drawing while it is set.
    void setLivePicture(CImageDC* picture) { m_pLivePicture = picture; }

private:
    // Shows the picture on the window.
    void showPicture();

    std::unique_ptr<CKView> m_pView;
    std::unique_ptr<CKViewWndHooks> m_pHooks;
    std::unique_ptr<CImageDC> m_pPicture;
    CImageDC* m_pLivePicture = nullptr;  // not owned
    // Where the last mouse message found the cursor.
    POINT m_ptMouse{0, 0};
    bool m_bMouseKnown = false;

public:
    // The cursor resource last set (for tests).
    int m_iCursor = 0;
    // The job and service commands' share of the window.
    std::unique_ptr<CKViewWndJobHooks> m_pJobHooks;
};
