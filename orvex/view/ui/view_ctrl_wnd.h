// CKViewCtrlWnd: the preview control's window, a child window its owner
// creates over a placeholder control of a dialog. It owns the control
// (CKViewCtrl, orvex/view/view_ctrl.h), is its window (IKViewHost) and
// passes the paint, scroll, wheel, mouse, cursor and timer messages to it.
#pragma once

#include <memory>

#include "orvex/view/view_ctrl.h"
#include "orvex/view/view_host.h"
#include "platform/ui/window.h"

class CImageDC;

class CKViewCtrlWnd : public CWnd, public IKViewHost {
public:
    CKViewCtrlWnd();
    ~CKViewCtrlWnd() override;

    CKViewCtrl& ctrl() { return m_ctrl; }

    // The child window (style CKViewCtrl::WINDOW_STYLE) over the rectangle
    // (in the parent's client coordinates), double-buffered; shows both
    // scroll bars for good.
    BOOL Create(LPCTSTR className, LPCTSTR windowName, DWORD style, const RECT& rect, CWnd* parent,
                UINT id) override;
    // Over the placeholder control `placeholderId` of the parent, with its
    // rectangle and id.
    BOOL createOver(CWnd* parent, int placeholderId);
    void OnTimer(UINT_PTR id) override;
    // Paints the control into the picture now.
    void paintPicture();
    CImageDC* getPicture() const { return m_pPicture.get(); }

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
    int trackPopupMenu(UINT, int, POINT, const CKPopupState&) override { return 0; }
    void setStatusText(int, const CString&) override {}
    void refreshAttributeBar(CKDoc*) override {}

private:
    void showPicture();

    CKViewCtrl m_ctrl;
    std::unique_ptr<CImageDC> m_pPicture;
    POINT m_ptMouse{0, 0};
    bool m_bMouseKnown = false;
};
