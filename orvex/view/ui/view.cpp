// The main view's place on the bus.
#include "orvex/view/ui/view.h"

#include "orvex/app/ui/app.h"

// Subscribes the view to the application's bus on creation and records the numbers it answers; of
// these, only KM_OPTIONS_CHANGED also requests a repaint.
IMPLEMENT_DYNCREATE(CKView, CView)

CKView::CKView()
{
    if (CKApp* app = getApp())
        subscribe(app);
}

CKView::~CKView() = default;

bool CKView::onMessage(CKMessage* message, CView* /*view*/, int /*value*/)
{
    switch (message->getId()) {
    case KM_SYSTEM_CHANGED:
    case KM_RESERVED:
        m_received.push_back(message->getId());
        return true;
    case KM_OPTIONS_CHANGED:
        m_received.push_back(message->getId());
        Invalidate();
        return true;
    // Unlisted numbers are reported as not handled and not recorded.
    default:
        return false;
    }
}
