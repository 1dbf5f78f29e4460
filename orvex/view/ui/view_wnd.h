// CKViewWnd: the main view's window, the view class the document template
// registers. It owns the view (CKView, orvex/view/view.h), is its window
// (IKViewHost, the calls shared with the preview control's window in
// CKWxViewHost) and passes every message and command through to it: the
// view's own handlers first, then the document's.
#pragma once

#include <memory>
#include <set>

#include "orvex/view/ui/wx_view_host.h"
#include "orvex/view/view.h"
#include "platform/ui/frame.h"

class CKViewWndHooks;
class CKViewWndJobHooks;

class CKViewWnd : public CView, public CKWxViewHost {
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

    // IKViewHost: the cursor set is also noted (m_iCursor); the menus,
    // status bar and attribute bar are the main frame's.
    void setCursor(int resourceId) override;
    int trackPopupMenu(UINT menuId, int subMenu, POINT client, const CKPopupState& state) override;
    void setStatusText(int pane, const CString& text) override;
    void refreshAttributeBar(CKDoc* doc) override;

    // Puts a part of a picture of the client area's size onto the window at
    // once (a job drawn live into the view).
    void showPicturePart(CImageDC& picture, const RECT& part);
    // The picture a job draws into live (null: none); repaints show it
    // instead of the drawing while it is set.
    void setLivePicture(CImageDC* picture) { m_pLivePicture = picture; }

protected:
    void paintView(CImageDC* picture) override;

private:
    std::unique_ptr<CKView> m_pView;
    std::unique_ptr<CKViewWndHooks> m_pHooks;
    CImageDC* m_pLivePicture = nullptr;  // not owned
    // The keys (toolkit codes) whose press came to the view and whose
    // release has not yet: the view acts on a release only after its
    // press. A key that closes a pop-up menu or a dialog is pressed there;
    // its release then comes here, where the focus is back, and must not
    // act a second time (Esc would also leave the view's mode).
    std::set<int> m_keysDown;

public:
    // The cursor resource last set (for tests).
    int m_iCursor = 0;
    // The job and service commands' share of the window.
    std::unique_ptr<CKViewWndJobHooks> m_pJobHooks;
};
