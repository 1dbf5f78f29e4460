// CKViewCtrlWnd: the preview control's window, a child window its owner
// creates over a placeholder control of a dialog. It owns the control
// (CKViewCtrl, orvex/view/view_ctrl.h), is its window (IKViewHost, the
// calls shared with the main view's window in CKWxViewHost) and passes the
// paint, scroll, wheel, mouse, cursor and timer messages to it.
#pragma once

#include <memory>

#include "orvex/view/ui/wx_view_host.h"
#include "orvex/view/view_ctrl.h"
#include "platform/ui/window.h"

class CKViewCtrlWnd : public CWnd, public CKWxViewHost {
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

    // IKViewHost: a control has no menus, status bar or attribute bar.
    int trackPopupMenu(UINT, int, POINT, const CKPopupState&) override { return 0; }
    void setStatusText(int, const CString&) override {}
    void refreshAttributeBar(CKDoc*) override {}

protected:
    void paintView(CImageDC* picture) override { m_ctrl.onPaint(picture); }

private:
    CKViewCtrl m_ctrl;
};
